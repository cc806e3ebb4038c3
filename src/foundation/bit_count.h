// Population counts at the speed of the machine running the program. The build
// targets plain x86-64, where std::popcount is a library call; a hot loop
// marked KAVR_POPCNT_CLONES gets a second copy built for the popcnt
// instruction, chosen once at load time on processors that have it.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KAVR_POPCNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define KAVR_POPCNT_CLONES
#endif

// Whether this processor counts the bits of eight 64-bit words in one instruction (AVX-512 with VPOPCNTDQ),
// asked once.
inline bool wide_popcount_runs()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
    }();
    return wide;
#else
    return false;
#endif
}
