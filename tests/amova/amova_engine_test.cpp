// The AMOVA engine on tiny data built in memory: the design choice, the rounding of the permutation count, the
// configuration lines, the equality tolerance of the test loop, the variance components against a brute-force
// nested analysis of variance, and the permutation P-values against exact enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

#include "amova/amova_tests.h"
#include "foundation/random.h"
#include "output/batch_streams.h"
#include "output/sum_stat.h"
#include "support/amova_world.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::AmovaWorld;

// ---------------------------------------------------------------------------------------------------------------
// Brute force: every pair of gene copies, the textbook coefficients of a nested analysis with unequal sizes.

struct BruteAmova {
    // Fields a design does not have keep their zero: with one group `ssd_groups` is never
    // assigned.
    double ssd_groups = 0, ssd_pops = 0, ssd_within = 0, ssd_total = 0;
    // The meaning shifts with the design. With one group Va is among populations and Vb within
    // them, and Vc stays 0. With several groups Va is among groups, Vb among populations within
    // groups and Vc within populations.
    double Va = 0, Vb = 0, Vc = 0;
};

using Distance = std::vector<std::vector<double>>;

// The sum of squared deviations from pairwise distances: the sum over unordered pairs divided by
// the number of copies. The distances enter as given, without squaring. Copies 0, 1 and 2 under
// kFour give (0.8 + 1.7 + 1.1) / 3 = 1.2. Two copies of one haplotype add d[h][h], so a non-zero
// diagonal counts. The list must not be empty, as that would divide 0 by 0.
double pair_ssd(const std::vector<int>& copies, const Distance& d)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < copies.size(); ++i)
        for (std::size_t j = i + 1; j < copies.size(); ++j) sum += d[copies[i]][copies[j]];
    return sum / static_cast<double>(copies.size());
}

// `pops`: the haplotype row of every gene copy of each population; `groups`: population indices per group.
BruteAmova brute_amova(const std::vector<std::vector<int>>& pops, const std::vector<std::vector<int>>& groups,
                       const Distance& d)
{
    BruteAmova b;
    std::vector<int> all;
    // N counts the gene copies and `sum_np2` sums the squared population sizes. S1 sums, over the
    // groups, the squared population sizes divided by the group size; S3 sums the squared group
    // sizes. Together they give the coefficients for unequal sizes.
    double N = 0, sum_np2 = 0, S1 = 0, S3 = 0;
    double within_groups = 0;
    for (const auto& g : groups) {
        std::vector<int> members;
        double ng = 0, np2 = 0;
        for (int p : g) {
            members.insert(members.end(), pops[p].begin(), pops[p].end());
            const double np = static_cast<double>(pops[p].size());
            ng += np;
            np2 += np * np;
            b.ssd_within += pair_ssd(pops[p], d);
        }
        // The SSD of the group's copies pooled across its populations; it still contains the part
        // within populations, which is subtracted later.
        within_groups += pair_ssd(members, d);
        all.insert(all.end(), members.begin(), members.end());
        N += ng;
        sum_np2 += np2;
        S1 += np2 / ng;
        S3 += ng * ng;
    }
    b.ssd_total = pair_ssd(all, d);
    const double G = static_cast<double>(groups.size());
    double pop_count = 0;
    for (const auto& g : groups) pop_count += static_cast<double>(g.size());
    // One group is handled apart because G - 1 would be 0 in the divisors below.
    if (groups.size() == 1) {
        b.ssd_pops = b.ssd_total - b.ssd_within;
        // The effective population size. For populations of 3 and 4 copies it is (7 - 25 / 7) / 1
        // = 3.4286, a little below the mean of 3.5.
        const double n0 = (N - sum_np2 / N) / (pop_count - 1);
        const double ms_a = b.ssd_pops / (pop_count - 1), ms_b = b.ssd_within / (N - pop_count);
        // Solves the expected mean square among populations, Vb + n0 Va, for Va; the result may be
        // negative and is not cut off at zero.
        b.Va = (ms_a - ms_b) / n0;
        b.Vb = ms_b;
        return b;
    }
    // The total is split from the top: what pooling inside groups does not explain lies among
    // groups, and what pooling inside populations does not explain lies among populations.
    b.ssd_groups = b.ssd_total - within_groups;
    b.ssd_pops = within_groups - b.ssd_within;
    // Populations of 3, 4, 2, 4 and 3 copies in groups of two, one and two give N = 16, S1 = 25/7
    // + 2 + 25/7 = 9.1429, `sum_np2` = 54 and S3 = 49 + 4 + 49 = 102. Then n = 6.8571 / 2 =
    // 3.4286, n1 = (9.1429 - 3.375) / 2 = 2.8839 and n2 = (16 - 6.375) / 2 = 4.8125. Both P - G
    // and N - P must be above 0.
    const double n = (N - S1) / (pop_count - G);
    const double n1 = (S1 - sum_np2 / N) / (G - 1);
    const double n2 = (N - S3 / N) / (G - 1);
    const double ms_a = b.ssd_groups / (G - 1), ms_b = b.ssd_pops / (pop_count - G);
    const double ms_c = b.ssd_within / (N - pop_count);
    // The components are solved from the bottom up, because Vb needs Vc and Va needs both: the
    // mean square among groups is expected to be Vc + n1 Vb + n2 Va.
    b.Vc = ms_c;
    b.Vb = (ms_b - ms_c) / n;
    b.Va = (ms_a - ms_c - n1 * b.Vb) / n2;
    return b;
}

// Builds the world of the populations given as gene copies, numbered in group order.
void build_world(AmovaWorld& world, const std::vector<std::vector<int>>& pops,
                 const std::vector<std::vector<int>>& groups, const Distance& d)
{
    const int rows = static_cast<int>(d.size());
    // Only the lower triangle and the diagonal are passed on, so `d` must be symmetric for the
    // engine and the brute force to see the same distances.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j <= i; ++j) world.set_distance(i, j, d[i][j]);
    std::vector<std::vector<int>> numbered;
    for (const auto& g : groups) {
        numbered.emplace_back();
        for (int p : g) {
            // The samples take counts per haplotype row and not lists of copies: {0, 2, 2, 3} with
            // four rows becomes {1, 0, 2, 1}.
            std::vector<int> counts(static_cast<std::size_t>(rows), 0);
            for (int h : pops[p]) ++counts[h];
            // Read before add_sample(), when the count is still the index the new sample will get;
            // after the call it would be one too high. Numbers thus run in group order: groups {2,
            // 0} and {1} become {0, 1} and {2}, while the names keep the original numbers.
            numbered.back().push_back(world.samples.populations.item_count);
            world.add_sample("pop" + std::to_string(p), counts);
        }
    }
    world.set_groups(numbered);
}

// The tolerance is relative for large values and absolute below 1: 4e-11 for an expected 40, 1e-12
// for an expected 0.02. A component near zero therefore does not demand impossible precision.
void expect_relative(double actual, double expected, const char* what)
{
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
}

// ---------------------------------------------------------------------------------------------------------------

struct DesignRow {
    // The columns are in the order of the braces below. `first_group` is the number of populations
    // in a group, and `design` is the number choose_design() must return.
    int gen, phase, ind, rec, conv, groups, first_group, design;
};

TEST(AmovaDesignChoice, FollowsTheDataTheStructureAndTheSettings)
{
    // Neighbouring rows often differ in one input to show what it decides. With individuals of
    // unknown phase in one population, {1, 0, 1, 0, 0, 1, 1} gives design 2, but asking for the
    // conventional FST as well gives 0, no design.
    const DesignRow rows[] = {
        {0, 0, 0, 0, 0, 1, 2, 3}, {0, 0, 0, 0, 0, 2, 1, 5}, {1, 1, 0, 0, 0, 1, 3, 3}, {1, 1, 0, 0, 0, 2, 1, 5},
        {1, 1, 1, 0, 0, 1, 1, 2}, {1, 1, 1, 0, 0, 1, 2, 4}, {1, 1, 1, 0, 0, 3, 1, 6}, {1, 0, 1, 1, 0, 1, 2, 9},
        {1, 0, 1, 1, 0, 2, 2, 10}, {1, 0, 1, 0, 1, 1, 2, 7}, {1, 0, 1, 0, 0, 1, 2, 4}, {1, 0, 1, 0, 1, 1, 1, 0},
        {1, 0, 1, 0, 0, 1, 1, 2}, {1, 0, 1, 0, 1, 2, 2, 8}, {1, 0, 1, 0, 0, 2, 2, 6}, {1, 0, 0, 1, 0, 1, 2, 9},
        {1, 0, 0, 1, 0, 2, 1, 10}, {1, 0, 0, 0, 0, 1, 2, 7}, {1, 0, 0, 0, 0, 2, 1, 8}, {0, 0, 0, 0, 0, 1, 1, 0},
        {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 1, 1, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {1, 0, 1, 1, 0, 1, 1, 0},
    };
    AmovaWorld world(1);
    world.add_sample("a", {2});
    world.set_groups({{0}});
    world.run_settings.TaskNumber = 0;
    amova_results record;
    // The run only supplies an engine object; the inputs of the choice are then overwritten
    // directly, without building data for each row.
    auto amova = world.run(record);
    for (const DesignRow& r : rows) {
        // All seven inputs are set for each row, since the same world and engine serve the whole
        // table and an input left alone would carry over.
        world.samples.profile.GenotypicData = r.gen;
        world.samples.profile.GameticPhase = r.phase;
        amova->individual_level = r.ind;
        world.run_settings.RecessiveAllelesEM = r.rec;
        world.run_settings.ComputeConventionalFST = r.conv;
        amova->G = r.groups;
        // At least one entry is kept even for G = 0, so that a first group size exists. All groups
        // get the same size.
        amova->group_sizes.assign(static_cast<std::size_t>(std::max(r.groups, 1)), r.first_group);
        EXPECT_EQ(amova->choose_design(), r.design) << "gen " << r.gen << " ph " << r.phase << " ind " << r.ind
                                                    << " rec " << r.rec << " conv " << r.conv << " G " << r.groups
                                                    << " m " << r.first_group;
    }
}

TEST(AmovaPermutationCount, RoundsIntoBatchesAndSetsTheHistogramClasses)
{
    struct Row {
        int requested, rounded, batches, classes;
    };
    // For 1000 requested, trunc(sqrt(1000)) = 31 batches; 1000 div 31 = 32, one more is 33, and 33
    // * 31 = 1023. In these rows the number of classes equals the batches held between 3 and 20:
    // 31 gives 20, 10 stays 10 and 1 gives 3.
    const Row rows[] = {{1000, 1023, 31, 20}, {100, 110, 10, 10}, {1, 2, 1, 3}, {3, 4, 1, 3}, {16, 20, 4, 4}};
    AmovaWorld world(1);
    world.add_sample("a", {2});
    world.set_groups({{0}});
    world.run_settings.TaskNumber = 0;
    amova_results record;
    auto amova = world.run(record);
    for (const Row& r : rows) {
        // Must be set before the bench is built, because the constructor reads the request from
        // the engine.
        amova->num_permutations = r.requested;
        TestBench bench(*amova, "test");
        EXPECT_EQ(bench.permutations, r.rounded) << r.requested;
        EXPECT_EQ(bench.batches, r.batches) << r.requested;
        EXPECT_EQ(bench.classes, r.classes) << r.requested;
        // The constructor also writes the rounded count back to the engine, so the request is gone
        // afterwards and each row has to set it anew.
        EXPECT_EQ(amova->num_permutations, r.rounded);
    }
}

TEST(AmovaNullFiles, ConfigurationLineNumbersPopulationsGroupByGroup)
{
    AmovaWorld world(1);
    for (int i = 0; i < 5; ++i) world.add_sample("p" + std::to_string(i), {2});
    world.set_groups({{0, 1}, {2}, {3, 4}});
    world.run_settings.TaskNumber = 0;
    amova_results record;
    auto amova = world.run(record);
    Population* order[5];
    // The order is cut by the group sizes 2, 1 and 2 and printed counting from 1: samples 2 and 0
    // appear as [3,1], sample 4 as [5], samples 1 and 3 as [2,4]. The numbers are those of the
    // samples and not their places in the order.
    const int numbers[5] = {2, 0, 4, 1, 3};
    for (int i = 0; i < 5; ++i) order[i] = world.samples.populations[numbers[i]];
    const double value = 0.25;
    FloatsAndPops configuration(&value, 5, order);
    std::ostringstream line;
    amova->print_group_configuration(configuration, line);
    EXPECT_EQ(line.str(), "[3,1],[5],[2,4]\t\t+0.2500000000\n");
    std::ostringstream negative;
    // A value is written with its sign even when positive, with ten decimals and a line end.
    write_null_distrib_value(-1.5, negative);
    write_null_distrib_value(12.25, negative);
    EXPECT_EQ(negative.str(), "-1.5000000000\n+12.2500000000\n");
}

TEST(AmovaTestLoop, AValueWithin1e10IsEqualNeverGreaterOrLess)
{
    AmovaWorld world(1);
    world.add_sample("a", {2});
    world.set_groups({{0}});
    world.run_settings.TaskNumber = 0;
    amova_results record;
    auto amova = world.run(record);
    amova->num_permutations = 3;  // 4 permutations in one batch
    TestBench bench(*amova, "test");
    const double observed = 0.5;
    // Two values lie inside the tolerance of 1e-10 on either side of the observed one and two lie
    // outside it. Exact comparison would count two in each tail and none as equal.
    const double drawn[4] = {observed + 5e-11, observed - 5e-11, observed + 2e-10, observed - 2e-10};
    // The upper tail must count only observed + 2e-10 and the lower tail only observed - 2e-10, so
    // both passes expect the same figures.
    for (bool upper : {true, false}) {
        NullTest test(0, upper, observed, 1.0f, "", "test", &record.P_FST, &record.null_Va);
        // Starts again for each tail, so both see the same four values. The index stays inside
        // `drawn` because the bench runs exactly four permutations.
        int p = 0;
        std::vector<double> kept;
        ASSERT_EQ(run_permutations(
                      *amova, bench, test, [&] { return drawn[p++]; },
                      [&](double x) {
                          kept.push_back(x);
                          return true;
                      }),
                  1);
        EXPECT_EQ(test.equal, 2);
        EXPECT_EQ(test.counted, 1);
        // Values equal to the observed one are passed on to the collecting function too, not just
        // the counted ones.
        EXPECT_EQ(kept.size(), 4u);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Variance components against the brute force

TEST(AmovaComponents, AgreeWithABruteForceNestedAnalysisOnRandomNonIntegerMatrices)
{
    // A fixed seed repeats the data from run to run. The distribution may produce other numbers
    // with another standard library, which does no harm: nothing is hard-coded, and both
    // calculations get the same data.
    std::mt19937 draw(7);
    std::uniform_real_distribution<double> distance(0.05, 3.0);
    struct Shape {
        std::vector<int> group_sizes;
        // Whether a haplotype has a non-zero distance to itself, in which case identical copies
        // contribute to the sums of squares.
        bool diagonal;
    };
    // The first two shapes have one group and the others several; {1, 2, 2} includes a group with
    // a single population. Each shape with groups has more populations than groups, so the level
    // between them has degrees of freedom.
    const Shape shapes[] = {{{3}, false}, {{4}, true}, {{2, 3}, false}, {{1, 2, 2}, false}, {{2, 2}, true}};
    for (const Shape& shape : shapes) {
        const int rows = 6;
        Distance d(rows, std::vector<double>(rows, 0.0));
        // Both halves are filled because pair_ssd() looks up d[a][b] in whichever order the copies
        // come.
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j <= i; ++j) d[i][j] = d[j][i] = (i == j && !shape.diagonal) ? 0.0 : distance(draw);
        std::vector<std::vector<int>> pops, groups;
        for (int size : shape.group_sizes) {
            groups.emplace_back();
            for (int k = 0; k < size; ++k) {
                // Taken before the new population is appended, so it is that population's index.
                groups.back().push_back(static_cast<int>(pops.size()));
                pops.emplace_back();
                // Between 3 and 8 copies, which keeps N above the number of populations and the
                // sizes unequal, so that the coefficients for unequal sizes matter.
                const int copies = 3 + static_cast<int>(draw() % 6);
                for (int c = 0; c < copies; ++c) pops.back().push_back(static_cast<int>(draw() % rows));
            }
        }
        AmovaWorld world(rows);
        build_world(world, pops, groups, d);
        amova_results record;
        auto amova = world.run(record, 0);
        const BruteAmova b = brute_amova(pops, groups, d);
        // As the record stores it, the SSD of a level sits one row below its component when there
        // is one group, and in the same row when there are several.
        if (groups.size() == 1) {
            ASSERT_EQ(record.results_code, 1);
            expect_relative(record.rows[1].ssd, b.ssd_pops, "SSD among populations (row 2)");
            expect_relative(record.rows[2].ssd, b.ssd_within, "SSD within populations (row 3)");
            expect_relative(record.rows[0].component, b.Va, "Va");
            expect_relative(record.rows[1].component, b.Vb, "Vb");
            expect_relative(record.FST, b.Va / (b.Va + b.Vb), "FST");
        } else {
            ASSERT_EQ(record.results_code, 3);
            expect_relative(record.rows[0].ssd, b.ssd_groups, "SSD among groups");
            expect_relative(record.rows[1].ssd, b.ssd_pops, "SSD among populations");
            expect_relative(record.rows[2].ssd, b.ssd_within, "SSD within populations");
            expect_relative(record.rows[0].component, b.Va, "Va");
            expect_relative(record.rows[1].component, b.Vb, "Vb");
            expect_relative(record.rows[2].component, b.Vc, "Vc");
            expect_relative(record.FCT, b.Va / (b.Va + b.Vb + b.Vc), "FCT");
            // FSC leaves the component among groups out of its denominator, while FCT divides by
            // the whole total.
            expect_relative(record.FSC, b.Vb / (b.Vb + b.Vc), "FSC");
        }
        expect_relative(record.total.ssd, b.ssd_total, "total SSD");
    }
}

// ---------------------------------------------------------------------------------------------------------------
// P-values against exact enumeration, from 100,000 requested permutations (n' = 100,172)

const Distance kFour = {{0, 0.8, 1.7, 2.4}, {0.8, 0, 1.1, 1.9}, {1.7, 1.1, 0, 0.6}, {2.4, 1.9, 0.6, 0}};

// The estimate is a proportion of n random draws, with standard error sqrt(p(1 - p) / n). For p =
// 0.3 and n = 100172 that is 0.00145, so the test allows 0.0058. An exact value of 0 or 1 would
// leave no tolerance at all.
void expect_within_four_se(double p, double exact, int n)
{
    const double se = std::sqrt(exact * (1 - exact) / n);
    EXPECT_NEAR(p, exact, 4 * se) << "exact " << exact;
}

void run_100000_permutations(const std::vector<std::vector<int>>& pops, const std::vector<std::vector<int>>& groups,
                             int seed, amova_results& record)
{
    AmovaWorld world(4);
    build_world(world, pops, groups, kFour);
    // Rounds up to 100172: trunc(sqrt(100000)) = 316, 100000 div 316 = 316, and 317 * 316 =
    // 100172.
    world.run_settings.NumPermutationsAMOVA = 100000;
    int idum = -seed;
    // Seeded just before the run with the negative of `seed`, so the permutations do not depend on
    // what earlier tests have drawn.
    kavr::ran3_seed(&idum);
    world.run(record, 0);
    // One null value is kept per permutation, which confirms the n used for the standard error.
    EXPECT_EQ(record.null_Va.item_count, 100172);
}

TEST(AmovaPValues, GeneCopiesAmongTwoPopulationsMatchTheir35Assignments)
{
    const std::vector<std::vector<int>> pops = {{0, 1, 2}, {0, 2, 2, 3}};
    // The copies of both populations in one list. Copies of the same haplotype stay separate
    // entries, so each assignment has the same weight as under random shuffling.
    const std::vector<int> copies = {0, 1, 2, 0, 2, 2, 3};
    const double observed = brute_amova(pops, {{0, 1}}, kFour).Va;
    int at_least = 0, total = 0;
    // Each mask over seven bits is one assignment: a set bit sends the copy to the first
    // population. Only masks with three bits keep its size of 3, which leaves 7! / (3! 4!) = 35.
    for (int mask = 0; mask < 128; ++mask) {
        if (__builtin_popcount(mask) != 3) continue;
        std::vector<std::vector<int>> split(2);
        for (int i = 0; i < 7; ++i) split[(mask >> i) & 1 ? 0 : 1].push_back(copies[i]);
        const double va = brute_amova(split, {{0, 1}}, kFour).Va;
        ++total;
        // Ties count, with the same tolerance as the engine's test loop. The observed assignment
        // is among the 35, so the count is at least 1.
        if (va > observed || std::fabs(va - observed) < 1e-10) ++at_least;
    }
    ASSERT_EQ(total, 35);
    const double exact = static_cast<double>(at_least) / total;
    // An exact P near 0 or 1 would say little about the permutation test, so the data must give
    // one well inside the range.
    ASSERT_GT(exact, 0.05);
    ASSERT_LT(exact, 0.95);

    amova_results record;
    run_100000_permutations(pops, {{0, 1}}, 31, record);
    expect_within_four_se(record.P_FST, exact, 100172);
}

TEST(AmovaPValues, PopulationsAmongGroupsMatchTheir30Groupings)
{
    const std::vector<std::vector<int>> pops = {{0, 0, 1}, {0, 1, 1, 2}, {2, 3}, {1, 2, 3, 3}, {0, 3, 3}};
    const std::vector<std::vector<int>> observed_groups = {{0, 1}, {2}, {3, 4}};
    const double observed = brute_amova(pops, observed_groups, kFour).Va;
    int at_least = 0, total = 0;
    // Must start in ascending order, since next_permutation() stops after the last ordering and
    // would skip those before the start.
    std::vector<int> order = {0, 1, 2, 3, 4};
    do {
        // Labelled groups of 2, 1 and 2: count each grouping once, its members ascending.
        if (order[0] > order[1] || order[3] > order[4]) continue;
        // Whole populations move between groups of fixed population numbers. As they differ in
        // gene copies, the group sizes in copies change as well, and the coefficients have to be
        // worked out again for each grouping.
        const double va = brute_amova(pops, {{order[0], order[1]}, {order[2]}, {order[3], order[4]}}, kFour).Va;
        ++total;
        if (va > observed || std::fabs(va - observed) < 1e-10) ++at_least;
    } while (std::next_permutation(order.begin(), order.end()));
    // Of the 120 orderings 5! / (2! 1! 2!) = 30 remain.
    ASSERT_EQ(total, 30);
    const double exact = static_cast<double>(at_least) / total;

    amova_results record;
    run_100000_permutations(pops, observed_groups, 57, record);
    expect_within_four_se(record.P_FCT, exact, 100172);
}

// ---------------------------------------------------------------------------------------------------------------
// Edge cases of the designs

TEST(AmovaDesigns, ATotalOfExactlyZeroShowsNoPercentageForNonZeroComponents)
{
    struct Case {
        double diagonal;
        const char* va_row;
        const char* vb_row;
    };
    // With d(h, h) = 1 and d(h, k) = 0 the two components cancel exactly; with all distances 0 they are 0.
    const Case cases[] = {
        {1.0, " populations      1         -0.500       -0.50000 Va             N.A.\n",
         " populations      2          1.000        0.50000 Vb             N.A.\n"},
        {0.0, " populations      1          0.000        0.00000 Va             0.00\n",
         " populations      2          0.000        0.00000 Vb             0.00\n"},
    };
    for (const Case& c : cases) {
        AmovaWorld world(2);
        // With a diagonal of 1, each population of two equal copies has SSD 1 / 2, so 1.0 within.
        // The total is 2 / 4 = 0.5, which leaves -0.5 among. With n0 = 2, Va = (-0.5 - 0.5) / 2 =
        // -0.5 and Vb = 1.0 / 2 = 0.5, and their sum is 0.
        world.set_distance(0, 0, c.diagonal);
        world.set_distance(1, 1, c.diagonal);
        world.add_sample("a", {2, 0});
        world.add_sample("b", {0, 2});
        world.set_groups({{0, 1}});
        amova_results record;
        world.run(record);
        const std::string text = world.result.str();
        EXPECT_NE(text.find(c.va_row), std::string::npos) << text;
        EXPECT_NE(text.find(c.vb_row), std::string::npos) << text;
        // A total of zero is stored as 1e-18 and not as 0, while FST is a plain 0 even where Va is
        // -0.5.
        EXPECT_EQ(record.total.component, 1e-18);
        EXPECT_EQ(record.FST, 0.0);
    }
}

TEST(AmovaDesigns, AStructureWithoutDegreesOfFreedomIsReportedAndStoresNothing)
{
    struct Case {
        // The first structure has 3 copies in 3 populations, so N - P = 0. In the second P - G is
        // 0 as well.
        std::vector<std::vector<int>> groups;
        int code;
    };
    // One gene copy per population (P = N), and groups of one population each.
    const Case cases[] = {{{{0, 1, 2}}, 1}, {{{0}, {1}, {2}}, 3}};
    for (const Case& c : cases) {
        AmovaWorld world(2);
        world.set_distance(1, 0, 1.0);
        world.add_sample("a", {1, 0});
        world.add_sample("b", {0, 1});
        world.add_sample("c", {1, 0});
        world.set_groups(c.groups);
        amova_results record;
        kavr_test::LogCapture log;
        world.run(record);
        EXPECT_NE(log.text().find("ill-defined genetic structure"), std::string::npos) << log.text();
        // The results code is set even though the analysis is given up, so the code alone does not
        // tell that figures were stored; the d.f. and sums of squares keep their zeros.
        EXPECT_EQ(record.results_code, c.code);
        EXPECT_EQ(record.rows[0].df, 0);
        EXPECT_EQ(record.total.ssd, 0.0);
        EXPECT_EQ(world.result.str().find("AMOVA design and results"), std::string::npos);
    }
}

TEST(AmovaSetUp, AHaplotypeRowBeyondTheMatrixIsReportedAndEndsTheAnalysis)
{
    AmovaWorld world(2);
    world.add_sample("first", {1, 1});
    world.add_sample("second", {0, 2});
    world.set_groups({{0, 1}});
    // The matrix has rows 0 and 1 only. Haplotype 1 now points to row 7, and as "first" holds a
    // copy of it, the message names that population.
    world.haplo_db.definitions.slots[1]->label_index = 7;
    amova_results record;
    kavr_test::LogCapture log;
    try {
        world.run(record);
        ADD_FAILURE() << "the analysis went on";
    } catch (ExceptionType exception) {
        EXPECT_EQ(exception, OUT_OF_BOUNDS);
    }
    EXPECT_NE(log.text().find("\nAbnormal behaviour for pop:first\nnb_gene_copies=2\nHDB.Nb_haplo=2\ni=1 H_vect:7\n"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.renumbered().find("[MEMORY # 1]"), std::string::npos);
}

TEST(AmovaNullFiles, AFileThatCannotBeWrittenIsReportedAndTheTestGoesOn)
{
    kavr_test::TempFolder folder;
    AmovaWorld world(2);
    world.set_distance(1, 0, 1.0);
    world.add_sample("a", {3, 1});
    world.add_sample("b", {1, 3});
    world.set_groups({{0, 1}});
    // Rounds up to 12: trunc(sqrt(10)) = 3, 10 div 3 = 3, and 4 * 3 = 12. This count is expected
    // in the record and in the batch row below.
    world.run_settings.NumPermutationsAMOVA = 10;
    world.run_settings.KeepNullDistrib = 1;
    // The folder "missing" is not created, so result.va, whose path is taken from the result
    // file's, cannot be opened.
    std::snprintf(world.run_settings.ResultFileName, sizeof world.run_settings.ResultFileName, "%s",
                  folder.at("missing/result.htm").c_str());
    global_streams.AmovaResFlag = 1;
    std::ostringstream batch;
    // The stream is a global that other tests use too, so the previous pointer is kept and put
    // back.
    std::ofstream* saved = global_streams.AmovaResStream;
    auto* stream = new std::ofstream(folder.at("amovares.sum"));
    global_streams.AmovaResStream = stream;
    amova_results record;
    kavr_test::LogCapture log;
    world.run(record);
    // Restored before the delete, so the global never points to a destroyed stream. The delete
    // also flushes and closes the file, which has to happen before it is read back.
    global_streams.AmovaResStream = saved;
    global_streams.AmovaResFlag = 0;
    delete stream;

    const std::string file = folder.at("missing/result.va");
    EXPECT_NE(log.text().find("\t\tThe null distribution could not be written to file : \"" + file + "\"\n"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("missing file (Var A null distribution)"), std::string::npos);
    EXPECT_EQ(log.text().find("Results in file"), std::string::npos);
    // The failed file costs only the file: the null values stay in memory, and the P-value and the
    // histogram are still printed.
    EXPECT_EQ(record.null_Va.item_count, 12);
    EXPECT_NE(world.result.str().find("Va and FST : P(rand. value > obs. value)  = "), std::string::npos);
    EXPECT_NE(world.result.str().find("Histogram of variance components"), std::string::npos);
    const std::string row = kavr_test::TempFolder::read(folder.at("amovares.sum"));
    EXPECT_NE(row.find("\t12\t"), std::string::npos) << row;
    EXPECT_EQ(row.back(), '\n');
}

TEST(AmovaDesigns, StoreTheirFixationIndicesIntoTheCollectorWhenAskedAndPrinting)
{
    struct Case {
        std::vector<std::vector<int>> groups;
        bool global_fstat;
        int print_results;
        bool fst, fsc, fct;
    };
    // One group has only an FST to store; several groups store all three indices. The last two
    // cases switch off the request and the printing in turn, and either is enough to store
    // nothing.
    const Case cases[] = {{{{0, 1, 2, 3}}, true, 1, true, false, false},
                          {{{0, 1}, {2, 3}}, true, 1, true, true, true},
                          {{{0, 1}, {2, 3}}, false, 1, false, false, false},
                          {{{0, 1}, {2, 3}}, true, 0, false, false, false}};
    for (const Case& c : cases) {
        AmovaWorld world(3);
        world.set_distance(1, 0, 1.0);
        world.set_distance(2, 0, 2.0);
        world.set_distance(2, 1, 1.0);
        for (const std::vector<int>& counts :
             std::vector<std::vector<int>>{{3, 1, 0}, {2, 2, 0}, {0, 1, 3}, {1, 0, 4}})
            world.add_sample("p", counts);
        world.set_groups(c.groups);
        summary_statistics.reset_flags();
        // A fixation index cannot come out as -7 here, so finding it afterwards proves the field
        // was left alone.
        summary_statistics.FST = summary_statistics.FSC = summary_statistics.FCT = -7.0;
        // Set after reset_flags(), so that nothing the reset clears can undo the request.
        summary_statistics.GLOBAL_FSTAT = c.global_fstat;
        amova_results record;
        world.run(record, c.print_results);
        EXPECT_EQ(summary_statistics.has_FST, c.fst);
        EXPECT_EQ(summary_statistics.has_FSC, c.fsc);
        EXPECT_EQ(summary_statistics.has_FCT, c.fct);
        EXPECT_EQ(summary_statistics.FST, c.fst ? record.FST : -7.0);
        EXPECT_EQ(summary_statistics.FSC, c.fsc ? record.FSC : -7.0);
        EXPECT_EQ(summary_statistics.FCT, c.fct ? record.FCT : -7.0);
        EXPECT_FALSE(summary_statistics.has_FIS || summary_statistics.has_FIT);
    }
    // The collector is global; its flags are cleared so that this test's indices do not show up in
    // later ones.
    summary_statistics.reset_flags();
}

TEST(AmovaDesigns, DesignsOfEstimatedHaplotypesKeepTheZerosAndGetTheirResultsCode)
{
    struct Case {
        // The codes are not design numbers: with several groups choose_design() gives 10 for such
        // data, whereas the code expected here is 8.
        int phase, individual_level, recessive, groups, code;
    };
    // Genotypic data of unknown phase with EM haplotypes: codes 9 and 8, with or without the individual level.
    const Case cases[] = {{0, 0, 1, 1, 9}, {0, 0, 1, 2, 8}, {0, 1, 1, 1, 9}, {0, 1, 1, 2, 8}};
    for (const Case& c : cases) {
        AmovaWorld world(1);
        // The samples hold no gene copies, yet the code must still be set, which shows that it
        // does not depend on the data.
        for (int i = 0; i < 4; ++i) world.add_sample("p", {0});
        world.set_groups(c.groups == 1 ? std::vector<std::vector<int>>{{0, 1, 2, 3}}
                                       : std::vector<std::vector<int>>{{0, 1}, {2, 3}});
        world.samples.profile.GenotypicData = 1;
        world.samples.profile.GameticPhase = c.phase;
        world.run_settings.IncludeIndividualLevel = c.individual_level;
        world.run_settings.RecessiveAllelesEM = c.recessive;
        amova_results record;
        // A value that no design reports, so a code left unwritten would be noticed.
        record.results_code = -1;
        world.run(record);
        EXPECT_EQ(record.results_code, c.code);
        EXPECT_EQ(record.rows[0].df, 0);
        EXPECT_EQ(record.null_Va.item_count, 0);
    }
}

TEST(AmovaDriver, OnePopulationRunsNoDesignAfterThePathLine)
{
    kavr_test::TempFolder folder;
    AmovaWorld world(2);
    world.set_distance(1, 0, 1.0);
    world.add_sample("alone", {3, 2});
    world.set_groups({{0}});
    // The driver writes this path to the batch stream before the choice of a design, so the line
    // appears even when no design follows.
    std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", "alone.kzp");
    global_streams.AmovaResFlag = 1;
    std::ofstream* saved = global_streams.AmovaResStream;
    auto* stream = new std::ofstream(folder.at("amovares.sum"));
    global_streams.AmovaResStream = stream;
    amova_results record;
    // With a single population nothing may touch the record, so this arbitrary value has to
    // survive the run.
    record.results_code = 42;
    auto amova = world.run(record);
    global_streams.AmovaResStream = saved;
    global_streams.AmovaResFlag = 0;
    delete stream;
    EXPECT_EQ(amova->design, 0);
    EXPECT_EQ(record.results_code, 42);
    // The path and its line end are the whole content, so no row of results follows. The stream
    // had to be deleted first for the text to be in the file.
    EXPECT_EQ(kavr_test::TempFolder::read(folder.at("amovares.sum")), "alone.kzp\n");
    EXPECT_EQ(world.result.str().find("AMOVA design and results"), std::string::npos);
}

TEST(AmovaResults, StoreCopiesTheFiguresAndAppendsThePerPopulationValues)
{
    amova_results record;
    record.results_code = 5;
    const amova_row rows[4] = {{1, 2.0, 3.0}, {4, 5.0, 6.0}, {7, 8.0, 9.0}, {}};
    // The order is fixed by position: the third value is stored as FCT and the fifth as FIS.
    const double indices[5] = {0.1, 0.2, 0.3, 0.4, 0.5};
    const double p_values[5] = {};
    const double fst[3] = {0.25, 0.5, 0.75};
    // Storing twice shows the difference between the fields: single figures are replaced, while
    // values by population are appended, giving 3 + 3 = 6 with 0.75 last.
    for (int twice = 0; twice < 2; ++twice)
        record.store(rows, {20, 30.0, 40.0}, indices, p_values, fst, nullptr, nullptr, 3);
    // store() sets the code back to 0, so a code assigned before the call is lost and has to be
    // set afterwards.
    EXPECT_EQ(record.results_code, 0);
    EXPECT_EQ(record.rows[1].df, 4);
    EXPECT_EQ(record.rows[2].ssd, 8.0);
    EXPECT_EQ(record.total.component, 40.0);
    EXPECT_EQ(record.FCT, 0.3);
    EXPECT_EQ(record.FIS, 0.5);
    ASSERT_EQ(record.pop_specific_FST.item_count, 6);
    EXPECT_EQ(record.pop_specific_FST.slots[5], 0.75);
    // A null pointer for the values by population leaves their list empty, though the count passed
    // is 3.
    EXPECT_EQ(record.pop_specific_FIS.item_count, 0);
}

}  // namespace

// The rounded count n' = (n div k + 1) k, k = trunc(sqrt(n)), in 64 bits: the largest 32-bit request rounds past
// what an int holds and is refused, with a warning naming the key and the value.
TEST(AmovaPermutationCount, RoundedInSixtyFourBits)
{
    struct Case {
        int requested;
        // Wider than an int, because the last case exceeds 2147483647.
        long long rounded;
        int batches;
    };
    // 2147395599 is 46340 * 46340 - 1, so its root truncates to 46339; the quotient is 46341, and
    // 46342 * 46339 = 2147441938 still fits an int. For 2147483647 the root is 46340, and 46342 *
    // 46340 = 2147488280 does not.
    const Case cases[] = {{1, 2, 1}, {10, 12, 3}, {100, 110, 10}, {1000, 1023, 31},
                          {2147395599, 2147441938, 46339}, {2147483647, 2147488280, 46340}};
    for (const Case& c : cases) {
        int batches = 0;
        EXPECT_EQ(round_permutations(c.requested, batches), c.rounded) << c.requested;
        EXPECT_EQ(batches, c.batches) << c.requested;
    }
    {
        kavr_test::LogCapture log;
        // The largest request in the table that still fits is accepted without a word in the log.
        // The block ends this capture before the next one begins.
        EXPECT_FALSE(permutations_refused("NumPermutationsAMOVA", 2147395599, "f"));
        EXPECT_EQ(log.text(), "");
    }
    kavr_test::LogCapture log;
    EXPECT_TRUE(permutations_refused("NumPermutationsAMOVA", 2147483647, "f"));
    EXPECT_EQ(log.renumbered(), "   1 #[WARNING # 1] from function \"f\" : invalid value assigned to keyword\n"
                                "\tNumPermutationsAMOVA=2147483647 rounds up to 2147488280 permutations, more than "
                                "can be run: the test is not run\n");
}
