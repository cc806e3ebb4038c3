#include "platform/core/heap_pages.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
// The C library's own settings (mallopt(3)).
constexpr int default_top_pad = 128 * 1024;
constexpr int default_threshold = 128 * 1024;

// A limit on the process's memory, or a system that counts every byte reserved against its whole memory: there the
// heap reserved ahead would make small blocks fail that fit, and the allocator is left as it is.
bool memory_held_tight()
{
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY) return true;
    }
    std::FILE* mode = std::fopen("/proc/sys/vm/overcommit_memory", "r");
    if (!mode) return false;
    const int c = std::fgetc(mode);
    std::fclose(mode);
    return c == '2';
}
#endif

}  // namespace

void use_large_pages_for_heap()
{
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t large_page = std::size_t{2} << 20;
    constexpr std::size_t reach = std::size_t{256} << 20;
    // Larger blocks are mapped on their own where the heap's top cannot hold them (a distance matrix of thousands
    // of haplotypes, which asks for large pages itself).
    constexpr std::size_t largest_from_heap = std::size_t{16} << 20;
    if (memory_held_tight()) return;
    if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(largest_from_heap)) == 0) return;
    // Freed blocks stay in the heap, in the pages already asked for, instead of going back to the system.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * reach));
    mallopt(M_TOP_PAD, static_cast<int>(reach));
    // A block the present top of the heap cannot hold, unless it holds more than blocks cut from the heap: the
    // heap grows by `reach` now. (volatile: the compiler would drop a block freed unused.)
    void* volatile grow = std::malloc(std::min(mallinfo2().keepcost + large_page, largest_from_heap - large_page));
    if (grow == nullptr) {
        // The heap cannot grow so far: the C library's settings again, so that each block asks only for itself.
        mallopt(M_TOP_PAD, default_top_pad);
        mallopt(M_TRIM_THRESHOLD, default_threshold);
        mallopt(M_MMAP_THRESHOLD, default_threshold);
        return;
    }
    std::free(grow);
    // The heap's free top, where the blocks of the run are cut from.
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::size_t top = mallinfo2().keepcost;
    if (end == static_cast<std::uintptr_t>(-1) || top > end) return;
    const std::uintptr_t first = (end - top + large_page - 1) & ~(large_page - 1);
    const std::uintptr_t last = end & ~(large_page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace platform
