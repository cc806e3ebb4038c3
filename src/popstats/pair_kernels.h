// The plain-base loop of a DNA pair (pair_sites.h): the XOR of the two haplotypes' base planes counted word after
// word, in as wide vectors as the processor has. One copy per instruction set, each giving the same counts; the
// widest the processor runs is chosen once, when the program loads.
#pragma once

#include <cstdint>

enum class DnaDetail;

// The plain-base counts of a pair over the sites of a mask: unequal sites (the transitions once the transversions
// are taken off), transitions C-T, transversions, of which A-C or G-T, of which G-T, and G-C.
enum PlainCount { P_TS, P_TC, P_TV, P_AC_GT, P_GT, P_GC, PLAIN_COUNTS };

// Adds the counts of the pair (a, b) over `words` words (a multiple of 8) of each plane, plane 1 `words` after
// plane 0 in each.
using PlainLoop = void (*)(const std::uint64_t* a, const std::uint64_t* b, int words, int* counts);

// Population counts by the scalar instruction (or the library), by a nibble table in AVX2 registers, or by the
// AVX-512 VPOPCNTDQ instruction.
enum class PairKernel { scalar, avx2, avx512 };

// Whether this processor runs the kernel.
bool pair_kernel_runs(PairKernel kernel);
// The kernel the pairs are counted with: the widest this processor runs.
PairKernel pair_kernel();
PlainLoop plain_loop(PairKernel kernel, DnaDetail detail);

namespace kavr_test_hooks {
// Counts the pairs packed from now on with `kernel` (one this processor runs), so that the tests run every copy.
void use_pair_kernel(PairKernel kernel);
}  // namespace kavr_test_hooks
