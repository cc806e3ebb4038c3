/*
 * Tallies at how many sites each two distinct rows differ, weighting a pair by the product of its
 * copy numbers. The entry point asks on each call whether the processor has the wide population
 * count, then hands the same arguments to the vector loop or the plain one. Both walk the same
 * pairs and reach the same index, so the choice affects speed, not results. Nothing is kept
 * between calls: counts are added to the caller's pair_counts, which must start at zero for a
 * fresh tally and have an entry for the largest possible difference.
 */
#include "popstats/pair_differences.h"

#include <bit>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "foundation/bit_count.h"

namespace kavr {

KAVR_POPCNT_CLONES
void count_pair_differences_plain(const std::uint64_t* rows, int distinct, int binary_words, int words,
                                  const std::int64_t* copies, std::int64_t* pair_counts)
{
    // Three rows give the pairs (1,0), (2,0) and (2,1); fewer than two give none. Pairs among the
    // copies of one row are not added.
    for (int a = 1; a < distinct; ++a) {
        const std::uint64_t* ra = rows + static_cast<std::size_t>(a) * words;
        const std::int64_t ca = copies[a];
        for (int b = 0; b < a; ++b) {
            const std::uint64_t* rb = rows + static_cast<std::size_t>(b) * words;
            int two_allele = 0;
            int more = 0;
            for (int w = 0; w < binary_words; ++w) two_allele += std::popcount(ra[w] ^ rb[w]);
            for (int w = binary_words; w < words; ++w) more += std::popcount(ra[w] ^ rb[w]);
            // Unequal alleles at a site of more than two set two bits in the XOR, as 001 ^ 100 =
            // 101, hence the halving.
            pair_counts[two_allele + more / 2] += ca * copies[b];
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same eight words at a time. Two sequences have exactly one allele each at a site of more than two, so the
// rest's count is even and the sites number (2 * first part + rest) / 2.
__attribute__((target("avx512f,avx512vpopcntdq"))) void count_pair_differences_wide(
    const std::uint64_t* rows, int distinct, int binary_words, int words, const std::int64_t* copies,
    std::int64_t* pair_counts)
{
    const int binary_full = binary_words / 8 * 8;
    // With 19 words, 16 go in full vectors and the mask is (1 << 3) - 1 = 7 for the other three;
    // with none left over it is 0 and the tail is skipped.
    const __mmask8 binary_tail = static_cast<__mmask8>((1u << (binary_words - binary_full)) - 1u);
    const int more_words = words - binary_words;
    const int more_full = more_words / 8 * 8;
    const __mmask8 more_tail = static_cast<__mmask8>((1u << (more_words - more_full)) - 1u);
    for (int a = 1; a < distinct; ++a) {
        const std::uint64_t* ra = rows + static_cast<std::size_t>(a) * words;
        const std::int64_t ca = copies[a];
        for (int b = 0; b < a; ++b) {
            const std::uint64_t* rb = rows + static_cast<std::size_t>(b) * words;
            __m512i twice = _mm512_setzero_si512();
            int w = 0;
            for (; w < binary_full; w += 8)
                twice = _mm512_add_epi64(twice, _mm512_popcnt_epi64(_mm512_xor_si512(
                                                    _mm512_loadu_si512(ra + w), _mm512_loadu_si512(rb + w))));
            // The masked load reads the lanes past the tail as zero. A full load would take in
            // words of the second part, which would then be counted with the wrong weight.
            if (binary_tail)
                twice = _mm512_add_epi64(twice, _mm512_popcnt_epi64(_mm512_xor_si512(
                                                    _mm512_maskz_loadu_epi64(binary_tail, ra + w),
                                                    _mm512_maskz_loadu_epi64(binary_tail, rb + w))));
            // Doubling the first part lets one sum serve both: 3 two-allele and 2 other
            // differences make 2 * 3 + 4 = 10, halved to 5 below.
            __m512i sum = _mm512_add_epi64(twice, twice);
            const std::uint64_t* ma = ra + binary_words;
            const std::uint64_t* mb = rb + binary_words;
            for (w = 0; w < more_full; w += 8)
                sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(_mm512_xor_si512(_mm512_loadu_si512(ma + w),
                                                                                 _mm512_loadu_si512(mb + w))));
            if (more_tail)
                sum = _mm512_add_epi64(sum, _mm512_popcnt_epi64(_mm512_xor_si512(
                                                _mm512_maskz_loadu_epi64(more_tail, ma + w),
                                                _mm512_maskz_loadu_epi64(more_tail, mb + w))));
            // Summed by hand: gcc 12's _mm512_reduce_add_epi64 warns of an undefined half it never reads.
            alignas(64) std::uint64_t lanes[8];
            _mm512_store_si512(lanes, sum);
            std::uint64_t total = 0;
            for (const std::uint64_t lane : lanes) total += lane;
            pair_counts[total / 2] += ca * copies[b];
        }
    }
}
#else
void count_pair_differences_wide(const std::uint64_t* rows, int distinct, int binary_words, int words,
                                 const std::int64_t* copies, std::int64_t* pair_counts)
{
    count_pair_differences_plain(rows, distinct, binary_words, words, copies, pair_counts);
}
#endif

bool wide_pair_differences() { return wide_popcount_runs(); }

void count_pair_differences(const std::uint64_t* rows, int distinct, int binary_words, int words,
                            const std::int64_t* copies, std::int64_t* pair_counts)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The test must come before the call, since a processor without these instructions would fault
    // on them.
    if (wide_pair_differences()) {
        count_pair_differences_wide(rows, distinct, binary_words, words, copies, pair_counts);
        return;
    }
#endif
    count_pair_differences_plain(rows, distinct, binary_words, words, copies, pair_counts);
}

}  // namespace kavr
