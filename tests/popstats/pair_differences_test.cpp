#include "popstats/pair_differences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Rows {
    int distinct, binary_words, words;
    std::vector<std::uint64_t> bits;
    std::vector<std::int64_t> copies;
};

// Random rows: two-allele sites take any bit; the other part holds sites of four alleles, one bit set each.
Rows random_rows(std::mt19937_64& g, int distinct, int binary_words, int more_words)
{
    Rows r{distinct, binary_words, binary_words + more_words, {}, {}};
    r.bits.assign(static_cast<std::size_t>(distinct) * r.words, 0);
    for (int a = 0; a < distinct; ++a) {
        std::uint64_t* row = r.bits.data() + static_cast<std::size_t>(a) * r.words;
        for (int w = 0; w < binary_words; ++w) row[w] = g();
        for (int w = binary_words; w < r.words; ++w)
            for (int site = 0; site < 16; ++site) row[w] |= std::uint64_t{1} << (4 * site + g() % 4);
        r.copies.push_back(1 + static_cast<std::int64_t>(g() % 5));
    }
    return r;
}

// Site by site: a two-allele site differs where its bits differ, a four-allele site where its nibbles differ.
std::vector<std::int64_t> counted_by_sites(const Rows& r)
{
    std::vector<std::int64_t> counts(64 * r.words + 1, 0);
    for (int a = 1; a < r.distinct; ++a)
        for (int b = 0; b < a; ++b) {
            const std::uint64_t* ra = r.bits.data() + static_cast<std::size_t>(a) * r.words;
            const std::uint64_t* rb = r.bits.data() + static_cast<std::size_t>(b) * r.words;
            int sites = 0;
            for (int w = 0; w < r.binary_words; ++w)
                for (int bit = 0; bit < 64; ++bit) sites += ((ra[w] ^ rb[w]) >> bit) & 1;
            for (int w = r.binary_words; w < r.words; ++w)
                for (int site = 0; site < 16; ++site)
                    sites += ((ra[w] >> (4 * site)) & 15) != ((rb[w] >> (4 * site)) & 15);
            counts[sites] += r.copies[a] * r.copies[b];
        }
    return counts;
}

// Both kernels against the sites counted one by one, with row parts shorter, as long as and longer than eight
// words; the wide one where the processor runs it.
TEST(PairDifferences, BothKernelsCountTheDifferingSites)
{
    std::mt19937_64 g(7);
    const int parts[][2] = {{0, 1}, {1, 0}, {3, 2}, {8, 0}, {0, 8}, {9, 11}, {17, 3}, {2, 19}};
    for (const auto& part : parts) {
        SCOPED_TRACE(testing::Message() << part[0] << " + " << part[1] << " words");
        const Rows r = random_rows(g, 23, part[0], part[1]);
        const std::vector<std::int64_t> expected = counted_by_sites(r);
        std::vector<std::int64_t> plain(expected.size(), 0), chosen(expected.size(), 0);
        kavr::count_pair_differences_plain(r.bits.data(), r.distinct, r.binary_words, r.words, r.copies.data(),
                                           plain.data());
        kavr::count_pair_differences(r.bits.data(), r.distinct, r.binary_words, r.words, r.copies.data(),
                                     chosen.data());
        EXPECT_EQ(plain, expected);
        EXPECT_EQ(chosen, expected);
        if (kavr::wide_pair_differences()) {
            std::vector<std::int64_t> wide(expected.size(), 0);
            kavr::count_pair_differences_wide(r.bits.data(), r.distinct, r.binary_words, r.words, r.copies.data(),
                                              wide.data());
            EXPECT_EQ(wide, expected);
        }
    }
}

}  // namespace
