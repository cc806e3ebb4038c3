#include "platform/core/heap_pages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

void use_large_pages_for_heap()
{
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t large_page = std::size_t{2} << 20;
    constexpr std::size_t reach = std::size_t{256} << 20;
    constexpr std::size_t largest_from_heap = std::size_t{16} << 20;
    // A block from the heap's fresh top is zeroed by calloc although the system zeroed it already: blocks larger
    // than this are mapped on their own, where calloc leaves the system's zeros.
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(largest_from_heap)) == 0) return;
    // Freed blocks stay in the heap, in the pages already asked for, instead of going back to the system.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * reach));
    mallopt(M_TOP_PAD, static_cast<int>(reach));
    const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // A block the present top of the heap cannot hold: the heap grows by `reach` now.
    // (volatile: the compiler would drop a block freed unused.)
    void* volatile grow = std::malloc(large_page);
    std::free(grow);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t first = (start + large_page - 1) & ~(large_page - 1);
    const std::uintptr_t last = end & ~(large_page - 1);
    if (start == static_cast<std::uintptr_t>(-1) || last <= first) return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace platform
