// The heap on large pages: after the call, a block of a few megabytes (the size of a long project's sequences
// taken together) lies in memory the system was asked to back by 2 MB pages. Run in a child process, so that the
// allocator's settings bind it alone.
#include "platform/core/heap_pages.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The VmFlags of the mapping of /proc/self/smaps that holds `address`; empty when none does.
[[maybe_unused]] std::string flags_of_mapping_at(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long first = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &first, &end) == 2 && line.find(':') > line.find(' ')) {
            inside = at >= first && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return {};
}

TEST(HeapPages, ABlockOfTheRunLiesInMemoryAskedForInLargePages)
{
#if !defined(__GLIBC__) || !defined(__linux__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the C library's own allocator on Linux only";
#else
    if (access("/sys/kernel/mm/transparent_hugepage", F_OK) != 0) GTEST_SKIP() << "no large pages on request here";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::use_large_pages_for_heap();
        // Only whole large pages are asked for: the block's last megabyte lies past the first boundary of one.
        constexpr std::size_t size = std::size_t{4} << 20;
        auto* block = static_cast<char*>(std::malloc(size));
        if (!block) _exit(2);
        std::memset(block, 1, size);
        const std::string flags = flags_of_mapping_at(block + size - (std::size_t{1} << 20));
        if (flags.empty()) _exit(3);
        _exit(flags.find(" hg") != std::string::npos ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2 no block, 3 no mapping found, 4 the mapping not asked for in large pages";
#endif
}

}  // namespace
