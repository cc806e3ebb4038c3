/*
 * Rounds a range inward to whole pages and drops those with madvise.
 */
#include "foundation/page_release.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kavr {

void release_pages(void* begin, void* end)
{
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // A failed sysconf gives -1, huge once cast, so the upper bound catches it.
    if (page == 0 || page > (1u << 24)) return;
    // With 4096-byte pages, 5000 to 9000 becomes 8192 to 8192: nothing is released.
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) / page * page;
    if (last <= first) return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace kavr
