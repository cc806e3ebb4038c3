/*
 * Counts, for two haplotypes stored as two bit planes each, the unequal sites and the kinds of
 * base change, by XOR and population count. The same logic is written three times, for single
 * words, AVX2 and AVX-512, and plain_loop hands out the copy for a given kernel and level of
 * detail. The kernel in use is one shared atomic value, set from the processor's features at first
 * use and replaceable through the test hook. DnaSites::pack reads it and keeps the loops'
 * pointers, so a later change does not reach pairs already packed. Every loop adds to its
 * counters, so the caller clears them first.
 */
#include "popstats/pair_kernels.h"

#include <atomic>
#include <bit>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Guards the vector loops, their tables and the processor test together; without it widest_kernel
// can only answer scalar.
#define KAVR_PAIR_VECTORS 1
#endif

#include "foundation/bit_count.h"
#include "popstats/pair_sites.h"

namespace {

// In the XOR of two bases' planes (A 00, G 01, C 10, T 11) 01 is a transition, 10 the transversions A-C and G-T,
// 11 A-T and G-C; a1 tells the first base's pyrimidines, so a transition with a1 set is C-T.
template <DnaDetail Detail>
[[gnu::always_inline]] inline void scalar_loop(const std::uint64_t* a, const std::uint64_t* b, int words, int* p)
{
    const std::uint64_t* a1 = a + words;
    const std::uint64_t* b1 = b + words;
    for (int w = 0; w < words; ++w) {
        const std::uint64_t x0 = a[w] ^ b[w];
        const std::uint64_t x1 = a1[w] ^ b1[w];
        // Counts every unequal site, transversions included: A-G (00, 01) adds 1 here and 0 to
        // P_TV, while A-T (00, 11) adds 1 to both. finish_counts later subtracts P_TV.
        p[P_TS] += std::popcount(x0 | x1);
        p[P_TV] += std::popcount(x1);
        if constexpr (Detail != DnaDetail::sums) p[P_TC] += std::popcount(x0 & ~x1 & a1[w]);
        if constexpr (Detail == DnaDetail::split) {
            // Only the high bit differs, so the low bit is the same in both bases: 0 for A-C, 1
            // for G-T. That is why a[w] alone picks out G-T below.
            const std::uint64_t v = x1 & ~x0;
            p[P_AC_GT] += std::popcount(v);
            p[P_GT] += std::popcount(v & a[w]);
            // Both bits differ, leaving A-T or G-C. The two bits of one base are unequal for G
            // (01) and C (10) but equal for A (00) and T (11). A-T has no counter; finish_counts
            // gets it by subtraction.
            p[P_GC] += std::popcount(x1 & x0 & (a[w] ^ a1[w]));
        }
    }
}

// scalar_loop is forced inline so that its body is compiled inside each of these three functions,
// under the macro's settings.
KAVR_POPCNT_CLONES void scalar_sums(const std::uint64_t* a, const std::uint64_t* b, int words, int* p)
{
    scalar_loop<DnaDetail::sums>(a, b, words, p);
}
KAVR_POPCNT_CLONES void scalar_purines(const std::uint64_t* a, const std::uint64_t* b, int words, int* p)
{
    scalar_loop<DnaDetail::purines>(a, b, words, p);
}
KAVR_POPCNT_CLONES void scalar_split(const std::uint64_t* a, const std::uint64_t* b, int words, int* p)
{
    scalar_loop<DnaDetail::split>(a, b, words, p);
}

#ifdef KAVR_PAIR_VECTORS

// ---- AVX-512: eight words a vector, counted by VPOPCNTDQ ----

#define KAVR_AVX512 __attribute__((target("avx512f,avx512vpopcntdq")))

KAVR_AVX512 inline std::uint64_t lane_sum(__m512i v)
{
    // Summed by hand: gcc 12's _mm512_reduce_add_epi64 warns of an undefined half it never reads.
    alignas(64) std::uint64_t lanes[8];
    _mm512_store_si512(lanes, v);
    std::uint64_t total = 0;
    for (const std::uint64_t lane : lanes) total += lane;
    return total;
}

// The lane sums of two counters in one, `high` shifted into the upper half of each lane: a pair's counts are
// below 2^31, so neither sum reaches the other's half.
KAVR_AVX512 inline void add_lane_sums(__m512i low, __m512i high, int& low_sum, int& high_sum)
{
    // Low sum 5 and high sum 3 give 3 * 2^32 + 5, which the mask and the shift split again into 5
    // and 3.
    const std::uint64_t total = lane_sum(low + (high << 32));
    low_sum += static_cast<int>(total & 0xffffffffu);
    high_sum += static_cast<int>(total >> 32);
}

// The logic by the vector operators: gcc 12's _mm512_andnot_si512 warns of an undefined operand it never reads.
template <DnaDetail Detail>
KAVR_AVX512 void avx512_loop(const std::uint64_t* a, const std::uint64_t* b, int words, int* p)
{
    __m512i ts = _mm512_setzero_si512(), tv = ts, tc = ts, ac_gt = ts, gt = ts, gc = ts;
    // There is no tail, so `words` must be a multiple of 8, or the last load would run past the
    // plane. SitePlanes pads its planes to that stride with zeros, whose XOR adds nothing.
    for (int w = 0; w < words; w += 8) {
        const __m512i a0 = _mm512_loadu_si512(a + w);
        const __m512i a1 = _mm512_loadu_si512(a + words + w);
        const __m512i x0 = a0 ^ _mm512_loadu_si512(b + w);
        const __m512i x1 = a1 ^ _mm512_loadu_si512(b + words + w);
        ts = _mm512_add_epi64(ts, _mm512_popcnt_epi64(x0 | x1));
        tv = _mm512_add_epi64(tv, _mm512_popcnt_epi64(x1));
        if constexpr (Detail != DnaDetail::sums) tc = _mm512_add_epi64(tc, _mm512_popcnt_epi64(x0 & ~x1 & a1));
        if constexpr (Detail == DnaDetail::split) {
            const __m512i v = x1 & ~x0;
            ac_gt = _mm512_add_epi64(ac_gt, _mm512_popcnt_epi64(v));
            gt = _mm512_add_epi64(gt, _mm512_popcnt_epi64(v & a0));
            gc = _mm512_add_epi64(gc, _mm512_popcnt_epi64(x1 & x0 & (a0 ^ a1)));
        }
    }
    add_lane_sums(ts, tv, p[P_TS], p[P_TV]);
    // With purines there are three counters, so tc is summed alone; with split it shares a sum
    // with ac_gt below and must not be added here too.
    if constexpr (Detail == DnaDetail::purines) p[P_TC] += static_cast<int>(lane_sum(tc));
    if constexpr (Detail == DnaDetail::split) {
        add_lane_sums(tc, ac_gt, p[P_TC], p[P_AC_GT]);
        add_lane_sums(gt, gc, p[P_GT], p[P_GC]);
    }
}

// ---- AVX2: four words a vector, each byte counted by a table of the 16 nibbles ----

#define KAVR_AVX2 __attribute__((target("avx2")))

// Bytes' counts of v added to the byte counters `sum`.
KAVR_AVX2 inline __m256i add_byte_counts(__m256i sum, __m256i v)
{
    // The 16 entries appear twice because the shuffle looks up within each 128-bit half
    // separately.
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2,
                                           2, 3, 2, 3, 3, 4);
    const __m256i low = _mm256_set1_epi8(0x0f);
    // For the byte 0xB6 the nibbles 0110 and 1011 give 2 + 3 = 5. The shift works on 16-bit units
    // and drags in bits of the neighbouring byte, which the mask removes.
    const __m256i counts = _mm256_add_epi8(_mm256_shuffle_epi8(table, _mm256_and_si256(v, low)),
                                           _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), low)));
    return _mm256_add_epi8(sum, counts);
}

// The byte counters moved into the 64-bit ones.
KAVR_AVX2 inline __m256i widen(__m256i total, __m256i& bytes)
{
    // The sum of absolute differences from zero adds up each group of eight bytes into its 64-bit
    // lane. The byte counters are then cleared, so that they are not added again.
    total = _mm256_add_epi64(total, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
    bytes = _mm256_setzero_si256();
    return total;
}

KAVR_AVX2 inline int lane_sum(__m256i v)
{
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    return static_cast<int>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}

template <DnaDetail Detail>
KAVR_AVX2 void avx2_loop(const std::uint64_t* a, const std::uint64_t* b, int words, int* p)
{
    // Slots in use: 0 unequal, 1 transversions, 2 C-T, 3 A-C or G-T, 4 G-T, 5 G-C. This is not the
    // order of PlainCount, so the sums at the end are assigned by name.
    constexpr int counts = Detail == DnaDetail::split ? 6 : Detail == DnaDetail::purines ? 3 : 2;
    __m256i total[counts];
    __m256i bytes[counts];
    for (int k = 0; k < counts; ++k) total[k] = bytes[k] = _mm256_setzero_si256();
    // A byte counter gains at most 8 a vector: 31 vectors fit in it.
    int in_bytes = 0;
    for (int w = 0; w < words; w += 4) {
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + w));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + words + w));
        const __m256i x0 = _mm256_xor_si256(a0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + w)));
        const __m256i x1 = _mm256_xor_si256(a1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + words + w)));
        bytes[0] = add_byte_counts(bytes[0], _mm256_or_si256(x0, x1));
        bytes[1] = add_byte_counts(bytes[1], x1);
        // _mm256_andnot_si256 inverts its first operand, so the argument order matters: (x1, x0)
        // is x0 & ~x1, and (x0, x1) further down is x1 & ~x0.
        if constexpr (Detail != DnaDetail::sums)
            bytes[2] = add_byte_counts(bytes[2], _mm256_and_si256(_mm256_andnot_si256(x1, x0), a1));
        if constexpr (Detail == DnaDetail::split) {
            const __m256i v = _mm256_andnot_si256(x0, x1);
            bytes[3] = add_byte_counts(bytes[3], v);
            bytes[4] = add_byte_counts(bytes[4], _mm256_and_si256(v, a0));
            bytes[5] = add_byte_counts(bytes[5],
                                       _mm256_and_si256(_mm256_and_si256(x1, x0), _mm256_xor_si256(a0, a1)));
        }
        // 31 * 8 = 248 still fits in a byte; a 32nd vector could bring 256, which wraps to 0.
        if (++in_bytes == 31) {
            for (int k = 0; k < counts; ++k) total[k] = widen(total[k], bytes[k]);
            in_bytes = 0;
        }
    }
    // Takes in the vectors since the last flush: 128 words make 32 vectors, 31 flushed in the loop
    // and one here. If none are left, it adds zeros.
    for (int k = 0; k < counts; ++k) total[k] = widen(total[k], bytes[k]);
    p[P_TS] += lane_sum(total[0]);
    p[P_TV] += lane_sum(total[1]);
    if constexpr (Detail != DnaDetail::sums) p[P_TC] += lane_sum(total[2]);
    if constexpr (Detail == DnaDetail::split) {
        p[P_AC_GT] += lane_sum(total[3]);
        p[P_GT] += lane_sum(total[4]);
        p[P_GC] += lane_sum(total[5]);
    }
}

#endif

// Tries the widest first. __builtin_cpu_init comes before the feature test because this may run
// during static initialisation, before the compiler's runtime has filled in the processor data.
PairKernel widest_kernel()
{
#ifdef KAVR_PAIR_VECTORS
    if (wide_popcount_runs()) return PairKernel::avx512;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return PairKernel::avx2;
#endif
    return PairKernel::scalar;
}

// A static within the function is set up at first use, once even with several threads, so callers
// in other files' initialisers find it ready.
std::atomic<PairKernel>& chosen_kernel()
{
    static std::atomic<PairKernel> kernel{widest_kernel()};
    return kernel;
}

}  // namespace

// A processor that runs one kernel runs the narrower ones too: with AVX2 as widest, scalar and
// avx2 give true and avx512 false. The widest is kept apart from the chosen kernel, so the test
// hook does not change the answer.
bool pair_kernel_runs(PairKernel kernel)
{
    static const PairKernel widest = widest_kernel();
    return kernel == PairKernel::scalar || (kernel == PairKernel::avx2 && widest != PairKernel::scalar) ||
           widest == PairKernel::avx512;
}

// Relaxed order is enough, as no other data is published along with the value.
PairKernel pair_kernel() { return chosen_kernel().load(std::memory_order_relaxed); }

// The tables are indexed by the number of `detail`, so their entries must follow the order of
// DnaDetail's enumerators. The processor is not checked here: the caller must pass a kernel for
// which pair_kernel_runs is true.
PlainLoop plain_loop(PairKernel kernel, DnaDetail detail)
{
    static constexpr PlainLoop scalar[] = {scalar_sums, scalar_purines, scalar_split};
#ifdef KAVR_PAIR_VECTORS
    static constexpr PlainLoop avx2[] = {avx2_loop<DnaDetail::sums>, avx2_loop<DnaDetail::purines>,
                                         avx2_loop<DnaDetail::split>};
    static constexpr PlainLoop avx512[] = {avx512_loop<DnaDetail::sums>, avx512_loop<DnaDetail::purines>,
                                           avx512_loop<DnaDetail::split>};
    if (kernel == PairKernel::avx512) return avx512[static_cast<int>(detail)];
    if (kernel == PairKernel::avx2) return avx2[static_cast<int>(detail)];
#else
    (void)kernel;
#endif
    return scalar[static_cast<int>(detail)];
}

void kavr_test_hooks::use_pair_kernel(PairKernel kernel)
{
    // A kernel the processor lacks is ignored without notice and the earlier choice stays, so a
    // test should ask pair_kernel_runs first.
    if (pair_kernel_runs(kernel)) chosen_kernel().store(kernel, std::memory_order_relaxed);
}
