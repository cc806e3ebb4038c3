// The pair sums of the permutation tests over whole-number distances (two bytes a distance, sums in whole
// numbers) against the sums in doubles over the triangle, in the order the AMOVA adds them: equal to the last bit
// on random samples, with rows present in both samples of a pair, single copies, large counts, rows left out
// (as haplotypes a sample lacks) and counts that are not whole (the sums then go back to doubles). The sums of
// many samples made together over tiles of the triangle, and the AMOVA's tests with their permutations drawn
// ahead in batches of several sizes, against the same one sample or one permutation at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "amova/pair_sums.h"
#include "foundation/random.h"
#include "support/amova_world.h"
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

// A random case: rows, distances from 0 to the largest, counts from 1 to the largest (a tenth of them less
// one half with `halves`), the share of the rows a sample holds.
struct Case {
    int rows, largest_distance, largest_count;
    double present_share;
    bool halves;
};

// Fills a triangle of the case's rows with random whole distances, the diagonal 0 or random.
void fill_random(TriMat& d, std::mt19937_64& rng, const Case& c, bool diagonal)
{
    d.allocate_matrix();
    std::uniform_int_distribution<int> distance(0, c.largest_distance);
    for (int i = 0; i < c.rows; ++i)
        for (int j = 0; j <= i; ++j) d(i, j) = i == j && !diagonal ? 0.0 : distance(rng);
}

TEST(WholeDistanceSums, EqualToTheSumsInDoublesBitForBit)
{
    std::mt19937_64 rng(49);
    const Case cases[] = {
        {1, 0, 1, 1.0, false},     {2, 3, 2, 1.0, false},        {60, 12, 1, 0.5, false},
        {300, 1000, 40, 0.3, false}, {300, 65535, 3000, 0.7, false}, {200, 80, 9, 0.4, true},
        {500, 30, 2, 0.05, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, distances to " << c.largest_distance);
        TriMat d(c.rows);
        fill_random(d, rng, c, false);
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

// Many samples summed in one walk of the triangle: each sum the double loop's to the last bit, on triangles of
// one tile and of several (rows not a multiple of the tile), with samples empty, of one row, with counts above
// 1, and with counts that are not whole or sums too large, which the batch leaves to whole_pair_sum.
TEST(WholeDistanceSums, SumsMadeTogetherEqualTheDoubleLoop)
{
    std::mt19937_64 rng(4902);
    const Case cases[] = {
        {1, 0, 1, 1.0, false},        {90, 20, 1, 0.6, false},     {300, 65535, 3000, 0.5, false},
        {700, 60, 4, 0.15, true},     {520, 900, 1, 0.02, false},  {257, 65535, 1, 1.0, false},
    };
    WholePairSumBatch batch;  // one batch for every case: what one case leaves must not reach the next
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, distances to " << c.largest_distance);
        TriMat d(c.rows);
        fill_random(d, rng, c, true);  // the diagonal too, which a pair sum reads
        WholeDistances whole;
        ASSERT_TRUE(whole.take(d, c.rows));
        std::vector<std::uint32_t> work;
        for (const int samples : {1, 13, 40}) {
            std::vector<RandomSample> drawn;
            for (int i = 0; i < samples; ++i)
                drawn.push_back(random_sample(rng, c.rows, i % 7 == 3 ? 0.0 : c.present_share, c.largest_count,
                                              c.halves));
            batch.start(c.rows);
            std::vector<int> lists;
            for (const RandomSample& a : drawn)
                lists.push_back(batch.add(whole, a.rows.data(), a.counts.data(), static_cast<int>(a.rows.size())));
            batch.sum(whole);
            for (int i = 0; i < samples; ++i) {
                const RandomSample& a = drawn[i];
                const int present = static_cast<int>(a.rows.size());
                std::uint64_t total = 0;
                // Left out exactly when the whole-number sum is not possible.
                EXPECT_EQ(lists[i] < 0,
                          !whole_counts(a.rows.data(), a.counts.data(), present, whole.largest(), work, total));
                const double made =
                    lists[i] >= 0 ? batch.result(lists[i])
                                  : whole_pair_sum(whole, a.rows.data(), a.counts.data(), present, work);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(made), std::bit_cast<std::uint64_t>(double_pair_sum(d, a)))
                    << "sample " << i << " of " << samples;
            }
        }
    }
}

// The AMOVA designs whose tests draw permutations ahead: their null distributions, P-values and pages the same,
// bit for bit, whatever the number drawn at once (1: each permutation drawn before its sums). 110 permutations,
// which batches of 7 and 32 do not divide; 300 haplotypes, so the triangle has several tiles; counts above 1;
// haplotypes no sample holds; groups; individuals with the FIS of every population; unknown phase.
TEST(WholeDistanceSums, TestsWithPermutationsDrawnAheadAreUnchanged)
{
    struct Design {
        const char* name;
        int groups;
        bool individuals, unphased;
    };
    const Design designs[] = {
        {"gene copies, one group", 1, false, false},
        {"gene copies, groups", 3, false, false},
        {"individuals, groups, FIS", 2, true, false},
        {"individuals, one group, FIS", 1, true, false},
        {"unknown phase, groups", 2, true, true},
    };
    constexpr int rows = 300, populations = 6;
    for (const Design& design : designs) {
        SCOPED_TRACE(design.name);
        std::mt19937 draw(49);
        kavr_test::AmovaWorld world(rows);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < i; ++j) world.set_distance(i, j, static_cast<double>(draw() % 40));
        std::vector<std::vector<int>> groups(static_cast<std::size_t>(design.groups));
        for (int p = 0; p < populations; ++p) {
            // Gene copies drawn from a stretch of the rows of each population's own, the last rows never.
            const int copies = 30 + static_cast<int>(draw() % 40) * 2;
            std::vector<int> counts(rows, 0);
            std::vector<std::pair<int, int>> pairs;
            for (int c = 0; c < copies; ++c) {
                const int h = draw() % 3 == 0 ? static_cast<int>(draw() % (rows - 20))
                                              : (p * 45 + static_cast<int>(draw() % 60)) % (rows - 20);
                ++counts[h];
                if (c % 2 == 0)
                    pairs.emplace_back(h, h);
                else
                    pairs.back().second = h;
            }
            const std::string name = "pop" + std::to_string(p);
            if (design.individuals)
                world.add_individuals(name, pairs);
            else
                world.add_sample(name, counts);
            groups[static_cast<std::size_t>(p * design.groups / populations)].push_back(p);
        }
        world.set_groups(groups);
        world.run_settings.NumPermutationsAMOVA = 100;
        world.run_settings.PopSpecificFIS = design.individuals ? 1 : 0;
        if (design.unphased) {
            world.samples.profile.GameticPhase = 0;
            world.run_settings.IncludeIndividualLevel = 0;
        }

        struct Run {
            std::vector<std::uint64_t> bits;  // the null distributions and the P-values
            std::string page;
        };
        const auto run = [&world](int ahead) {
            const int most = Amova::most_drawn_ahead;
            const std::size_t from = Amova::ahead_from_entries;
            Amova::most_drawn_ahead = ahead;
            Amova::ahead_from_entries = 0;
            int seed = -23;
            kavr::ran3_seed(&seed);
            amova_results record;
            world.result.str("");
            world.run(record);
            Amova::most_drawn_ahead = most;
            Amova::ahead_from_entries = from;
            Run r;
            for (const auto* nulls : {&record.null_Va, &record.null_Vb, &record.null_Vc, &record.null_Vd})
                for (int i = 0; i < nulls->item_count; ++i)
                    r.bits.push_back(std::bit_cast<std::uint64_t>(nulls->slots[i]));
            for (const double p : {record.P_FST, record.P_FSC, record.P_FCT, record.P_FIT, record.P_FIS})
                r.bits.push_back(std::bit_cast<std::uint64_t>(p));
            r.page = world.result.str();
            return r;
        };
        const Run one = run(1);
        ASSERT_GE(one.bits.size(), 110u + 5u);
        ASSERT_NE(one.page.find("(110 permutations)"), std::string::npos) << one.page;
        for (const int ahead : {2, 7, 32, 1000}) {
            const Run r = run(ahead);
            EXPECT_EQ(r.bits, one.bits) << ahead << " drawn ahead";
            EXPECT_EQ(r.page, one.page) << ahead << " drawn ahead";
        }
    }
}

}  // namespace
