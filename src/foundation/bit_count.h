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
