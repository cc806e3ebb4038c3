// The pair sums of the permutation tests over whole-number distances (two bytes a distance, sums in whole
// numbers) against the sums in doubles over the triangle, in the order the AMOVA adds them: equal to the last bit
// on random samples, with rows present in both samples of a pair, single copies, large counts, rows left out
// (as haplotypes a sample lacks) and counts that are not whole (the sums then go back to doubles).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "amova/pair_sums.h"
#include "foundation/tri_mat.h"

namespace {

struct RandomSample {
    std::vector<int> rows;       // ascending
    std::vector<double> counts;  // by row
};

RandomSample random_sample(std::mt19937_64& rng, int rows, double present_share, int largest_count, bool halves)
{
    RandomSample s;
    s.counts.assign(rows, 0.0);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int h = 0; h < rows; ++h)
        if (u(rng) < present_share) {
            s.rows.push_back(h);
            const int c = 1 + static_cast<int>(u(rng) * u(rng) * u(rng) * largest_count);
            s.counts[h] = halves && u(rng) < 0.1 ? c - 0.5 : c;
        }
    return s;
}

// The sums as the AMOVA made them in doubles, from the triangle.
double double_pair_sum(const TriMat& d, const RandomSample& s)
{
    return pair_sum_over_classes(s.rows.data(), s.counts.data(), static_cast<int>(s.rows.size()),
                                 [&d](int h, int k) { return d(h, k); });
}

double double_cross_sum(const TriMat& d, const RandomSample& a, const RandomSample& b)
{
    double sum = 0.0;
    for (const int h : a.rows)
        for (const int k : b.rows) sum += d(h, k) * a.counts[h] * b.counts[k];
    return sum;
}

TEST(WholeDistanceSums, EqualToTheSumsInDoublesBitForBit)
{
    std::mt19937_64 rng(49);
    struct Case {
        int rows, largest_distance, largest_count;
        double present_share;
        bool halves;
    };
    const Case cases[] = {
        {1, 0, 1, 1.0, false},     {2, 3, 2, 1.0, false},        {60, 12, 1, 0.5, false},
        {300, 1000, 40, 0.3, false}, {300, 65535, 3000, 0.7, false}, {200, 80, 9, 0.4, true},
        {500, 30, 2, 0.05, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, distances to " << c.largest_distance);
        TriMat d(c.rows);
        d.allocate_matrix();
        std::uniform_int_distribution<int> distance(0, c.largest_distance);
        for (int i = 0; i < c.rows; ++i)
            for (int j = 0; j <= i; ++j) d(i, j) = i == j ? 0.0 : distance(rng);
        WholeDistances whole;
        ASSERT_TRUE(whole.take(d, c.rows));
        std::vector<std::uint32_t> work_a, work_b;
        for (int trial = 0; trial < 20; ++trial) {
            const RandomSample a = random_sample(rng, c.rows, c.present_share, c.largest_count, c.halves);
            const RandomSample b = random_sample(rng, c.rows, c.present_share, c.largest_count, c.halves);
            const int na = static_cast<int>(a.rows.size());
            const int nb = static_cast<int>(b.rows.size());
            EXPECT_EQ(std::bit_cast<std::uint64_t>(whole_pair_sum(whole, a.rows.data(), a.counts.data(), na, work_a)),
                      std::bit_cast<std::uint64_t>(double_pair_sum(d, a)));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(whole_cross_sum(whole, a.rows.data(), a.counts.data(), na,
                                                                   b.rows.data(), b.counts.data(), nb, work_a,
                                                                   work_b)),
                      std::bit_cast<std::uint64_t>(double_cross_sum(d, a, b)));
            for (int i = 0; i < c.rows; ++i)
                for (int j = 0; j < c.rows; ++j) ASSERT_EQ(whole(i, j), d(i, j));
        }
    }
}

TEST(WholeDistanceSums, OnlyWholeDistancesInRangeAreTaken)
{
    for (const double odd : {0.5, -1.0, 65536.0, 1e300}) {
        TriMat d(3);
        d.allocate_matrix();
        d(1, 0) = 2.0;
        d(2, 0) = 5.0;
        d(2, 1) = odd;
        WholeDistances whole;
        EXPECT_FALSE(whole.take(d, 3)) << odd;
        EXPECT_TRUE(whole.empty());
    }
    TriMat d(2);
    d.allocate_matrix();
    d(1, 0) = 65535.0;
    WholeDistances whole;
    EXPECT_TRUE(whole.take(d, 2));
    EXPECT_EQ(whole.largest(), 65535);
}

// A matrix large enough to give up its memory while its whole distances are held: the same distances read, and
// every entry written back to the last bit; one -0 keeps the matrix (it could not be written back as it was).
TEST(WholeDistanceSums, ATakenOverMatrixIsWrittenBackBitForBit)
{
    constexpr int rows = 3000;  // 4.5 million entries, above the size a matrix is copied at
    std::mt19937_64 rng(49);
    std::uniform_int_distribution<int> value(0, 65535);
    TriMat d(rows);
    std::vector<std::uint64_t> bits;
    for (int k = 0; k < rows; ++k)
        for (int h = 0; h < k; ++h) d(k, h) = value(rng);
    for (int k = 0; k < rows; ++k)
        for (int h = 0; h <= k; ++h) bits.push_back(std::bit_cast<std::uint64_t>(d(k, h)));
    {
        WholeDistances whole;
        ASSERT_TRUE(whole.take_over(d));
        EXPECT_EQ(whole.largest(), 65535);
        for (int k = 0; k < rows; k += 7)
            for (int h = 0; h < rows; h += 5)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(whole(h, k)),
                          bits[static_cast<std::size_t>(std::max(h, k)) * (std::max(h, k) + 1) / 2 + std::min(h, k)]);
    }  // written back here
    std::size_t at = 0;
    for (int k = 0; k < rows; ++k)
        for (int h = 0; h <= k; ++h) ASSERT_EQ(std::bit_cast<std::uint64_t>(d(k, h)), bits[at++]) << k << " " << h;

    d(2, 1) = -0.0;
    WholeDistances whole;
    ASSERT_TRUE(whole.take_over(d));
    whole.clear();
    EXPECT_TRUE(std::signbit(d(2, 1)));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(d(rows - 1, 0)), bits[static_cast<std::size_t>(rows - 1) * rows / 2]);
}

}  // namespace
