// The pair counts of a mismatch distribution from bit rows of distinct sequences. A row holds `binary_words`
// words of one bit per two-allele site, then `words - binary_words` words of one bit per allele of the other
// sites (exactly one bit set per such site), so that two rows differ at popcount(xor of the first part) +
// popcount(xor of the rest) / 2 sites. Each adds to pair_counts[m] the pairs of copies (copies[a] x copies[b],
// a > b) of the `distinct` rows that differ at m sites.
#pragma once

#include <cstdint>

namespace kavr {

// Through the widest of the two below that the processor runs.
void count_pair_differences(const std::uint64_t* rows, int distinct, int binary_words, int words,
                            const std::int64_t* copies, std::int64_t* pair_counts);

void count_pair_differences_plain(const std::uint64_t* rows, int distinct, int binary_words, int words,
                                  const std::int64_t* copies, std::int64_t* pair_counts);
// Eight words at a time; only where wide_pair_differences() is true.
void count_pair_differences_wide(const std::uint64_t* rows, int distinct, int binary_words, int words,
                                 const std::int64_t* copies, std::int64_t* pair_counts);
bool wide_pair_differences();

}  // namespace kavr
