// Handing memory back to the system while its block stays allocated: a large table read once in order can give
// up what has been read, so that a copy made from it in another form never holds both whole.
#pragma once

#include <cstddef>

namespace kavr {

// The whole pages inside [begin, end) go back to the system; they read as zeros afterwards, and a write takes a
// fresh page. What lies outside those pages is untouched. Nothing happens where the system cannot do it.
void release_pages(void* begin, void* end);

}  // namespace kavr
