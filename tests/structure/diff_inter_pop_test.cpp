// The exact test of differentiation: chain lengths and batches, the stopping rules, the observed tables, the
// step against 64-bit counts, the chain's P against the exact P of every table with the margins (which R's
// fisher.test confirms), the chain's visits against the tables' probabilities, and the section's texts.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/random.h"
#include "project/samples.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "structure/diff_inter_pop.h"
#include "support/golden.h"
#include "support/converter.h"
#include "support/log_capture.h"

namespace {

using Counts = std::vector<std::vector<int>>;

void reseed(int seed)
{
    int idum = -seed;
    ran3(&idum);
}

// Samples whose haplotype lists give the table `counts` (one sample per row, one definition per column; a zero
// count makes no entry).
struct CountSamples {
    Haplo_DB list;
    Samples samples;
    settings s;
    std::ostringstream out;

    explicit CountSamples(const Counts& counts)
    {
        samples.profile.set_defaults();
        s.ResultStream = &out;
        s.NumDememoPopDiff = 1000;
        const int k = counts.empty() ? 0 : static_cast<int>(counts[0].size());
        for (int c = 0; c < k; ++c) {
            auto* d = new HaploDef;
            d->id = ("h" + std::to_string(c + 1)).c_str();
            list.definitions.Add(d);
        }
        for (std::size_t r = 0; r < counts.size(); ++r) {
            auto* p = new Population;
            p->name = ("pop " + std::to_string(r + 1)).c_str();
            for (int c = 0; c < k; ++c)
                if (counts[r][c] > 0) p->haplotypes.Add(new PHaploDef(list.definitions[c], counts[r][c]));
            samples.populations.Add(p);
        }
    }
};

// Every table with the margins of `t`: P = the summed probability of those not more probable than `t`.
struct ExactP {
    std::vector<int> row_left, col_left;
    std::vector<double> log_probs;
    int rows = 0, cols = 0;

    void fill(int r, int c, double lp)
    {
        if (r == rows - 1) {
            for (int j = 0; j < cols; ++j) lp -= std::lgamma(col_left[j] + 1.0);
            log_probs.push_back(lp);
            return;
        }
        if (c == cols - 1) {
            const int v = row_left[r];
            if (v > col_left[c]) return;
            col_left[c] -= v;
            fill(r + 1, 0, lp - std::lgamma(v + 1.0));
            col_left[c] += v;
            return;
        }
        for (int v = 0; v <= std::min(row_left[r], col_left[c]); ++v) {
            row_left[r] -= v;
            col_left[c] -= v;
            fill(r, c + 1, lp - std::lgamma(v + 1.0));
            row_left[r] += v;
            col_left[c] += v;
        }
    }

    double operator()(const Counts& t)
    {
        rows = static_cast<int>(t.size());
        cols = static_cast<int>(t[0].size());
        row_left.assign(rows, 0);
        col_left.assign(cols, 0);
        double observed = 0.0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                row_left[r] += t[r][c];
                col_left[c] += t[r][c];
                observed -= std::lgamma(t[r][c] + 1.0);
            }
        log_probs.clear();
        fill(0, 0, 0.0);
        double all = 0.0, tail = 0.0;
        for (const double lp : log_probs) {
            all += std::exp(lp);
            if (lp <= observed + 1e-6) tail += std::exp(lp);
        }
        return tail / all;
    }
};

TEST(DiffInterPop, ChainLengthGivesBatches)
{
    const struct {
        int requested, count, size;
    } cases[] = {{-5, 10, 2000},    {0, 10, 2000},    {1, 10, 2000},     {19999, 10, 2000}, {20000, 4, 5000},
                 {34999, 6, 5000},  {50000, 10, 5000}, {50001, 5, 10000}, {55000, 5, 10000}, {100000, 10, 10000}};
    for (const auto& c : cases) {
        const DiffInterPop::Batches b = DiffInterPop::batches_for(c.requested);
        EXPECT_EQ(b.count, c.count) << c.requested;
        EXPECT_EQ(b.size, c.size) << c.requested;
    }
}

// Every reachable table of [[1,0],[0,1]] is as probable as the observed one: every batch gives 1 and the s.e. is
// 0 from the third batch. At precision 0 the global test (<=) stops there, the pair test (<) runs on. The P of 1
// says nothing of such samples: both read -1 with s.e. 1.
TEST(DiffInterPop, StopRulesAtPrecisionZero)
{
    CountSamples t({{1, 0}, {0, 1}});
    t.s.NumPermutPopDiff = 1;
    t.s.PrecProbPopDiff = 0.0;
    DiffInterPop test(t.s, t.samples);
    reseed(7);
    test.make_global_diff_test();
    EXPECT_EQ(test.steps_done, 3 * 2000);
    EXPECT_EQ(test.p_value, -1.0);
    EXPECT_EQ(test.standard_error, 1.0);
    EXPECT_EQ(test.alike, DiffInterPop::Alike::columns);
    test.first_sample = 1;
    test.second_sample = 0;
    test.make_diff_test();
    EXPECT_EQ(test.steps_done, 10 * 2000);
    EXPECT_EQ(test.p_value, -1.0);
    EXPECT_EQ(test.failure, 0);
    EXPECT_EQ(test.table, nullptr);
}

// The stop rule with positive precisions, on batch shares whose s.e. is exact in binary: after 0.25, 0.75, 0.5 the
// P value is 0.5 and the s.e. of the first two batches sqrt((0.0625 + 0.0625) / 2) = 0.25; with further batches of
// 0.5 it is sqrt(0.125 / (b (b - 1))): 0.1443 at b = 3, 0.1021 at 4, 0.0791 at 5, 0.0472 at 8, 0.0417 at 9.
TEST(DiffInterPop, StopRuleWithPositivePrecision)
{
    const double shares[] = {0.25, 0.75, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    const struct {
        double precision;
        bool global;
        int stop_batch;  // -1: never
    } cases[] = {
        {0.25, true, 2},   {0.25, false, 3},  {0.26, false, 2}, {0.1443, true, 4}, {0.14434, true, 3},
        {0.1, true, 5},    {0.1, false, 5},   {0.05, false, 8}, {0.04, true, -1},   {1.0, false, 2},
    };
    for (const auto& c : cases) {
        int stopped_at = -1;
        double se = -1.0;
        for (int b = 0; b < 10 && stopped_at < 0; ++b) {
            double sum = 0.0;
            for (int i = 0; i <= b; ++i) sum += shares[i];
            if (DiffInterPop::stops_after(shares, b, sum / (b + 1), c.precision, c.global, se)) stopped_at = b;
            if (b < 2) {
                EXPECT_EQ(se, -1.0);
            }
        }
        EXPECT_EQ(stopped_at, c.stop_batch) << c.precision << (c.global ? " global" : " pair");
        if (stopped_at >= 2) {
            EXPECT_NEAR(se, std::sqrt(0.125 / (stopped_at * (stopped_at - 1.0))), 1e-15);
        }
    }
}

// Above a total of 2^20 counts the chain takes the logarithm of each accepted ratio instead of a table of
// logarithms. [[600000, 0], [0, 600000]] is the least probable table of its margins: the chain leaves it at the
// first accepted step and does not come back, so hardly any step counts (a chain that added nothing would count
// every one).
TEST(DiffInterPop, ChainOnATableBeyondTheLogarithmTable)
{
    CountSamples t({{600000, 0}, {0, 600000}});
    t.s.NumPermutPopDiff = 1;
    t.s.NumDememoPopDiff = 0;
    t.s.PrecProbPopDiff = 0.0;
    DiffInterPop test(t.s, t.samples);
    test.first_sample = 1;
    test.second_sample = 0;
    reseed(13);
    test.make_diff_test();
    EXPECT_EQ(test.failure, 0);
    EXPECT_EQ(test.steps_done, 10 * 2000);
    EXPECT_GT(test.p_value, 0.0);  // the observed table counts while the chain has not left it
    EXPECT_LT(test.p_value, 0.01);
}

TEST(DiffInterPop, TablesByFirstAppearance)
{
    CountSamples t({{0, 2, 1}, {3, 0, 4}, {0, 5, 0}});
    DiffInterPop test(t.s, t.samples);
    ASSERT_EQ(test.build_global_all_table(), 1);
    const Counts expected = {{2, 1, 0}, {0, 4, 3}, {5, 0, 0}};  // h2, h3, h1
    ASSERT_EQ(test.columns, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(test.table[r][c], expected[r][c]) << r << "," << c;
    test.free_global_table();
    EXPECT_EQ(test.table, nullptr);
    // Rows: the first sample given, then the second.
    ASSERT_EQ(test.buil_all_table(*t.samples.populations[2], *t.samples.populations[0]), 1);
    EXPECT_EQ(test.table[0][0], 5);
    EXPECT_EQ(test.table[0][1], 0);
    EXPECT_EQ(test.table[1][0], 2);
    EXPECT_EQ(test.table[1][1], 1);
    test.free_table();
    // One column only: no table, no message.
    CountSamples one({{2, 0}, {3, 0}});
    DiffInterPop single(one.s, one.samples);
    kavr_test::LogCapture log;
    EXPECT_EQ(single.buil_all_table(*one.samples.populations[0], *one.samples.populations[1]), 0);
    EXPECT_EQ(single.table, nullptr);
    EXPECT_EQ(log.text(), "");
}

// A move between cells above 46,340: the ratio is formed from 64-bit products and the chain moves.
TEST(DiffInterPop, StepRatioOfLargeCounts)
{
    CountSamples t({{50000, 60000}, {70000, 50000}});
    DiffInterPop test(t.s, t.samples);
    ASSERT_EQ(test.buil_all_table(*t.samples.populations[0], *t.samples.populations[1]), 1);
    reseed(3);
    int seed = 1;
    bool moved = false;
    for (int i = 0; i < 20 && !moved; ++i) {
        const int before = test.table[0][0];
        const double ratio = test.swap_in_table(&seed, 2);
        if (ratio == 1.0) continue;
        moved = true;
        const int a = before, b = 60000 + (50000 - before), c = 70000 - (50000 - before),
                  d = 50000 + (50000 - before);
        // Either exchange: from (0,0),(1,1) to (0,1),(1,0), or back.
        const double forward = static_cast<double>(1LL * a * d) / (1.0 * (b + 1) * (c + 1));
        const double backward = static_cast<double>(1LL * b * c) / (1.0 * (a + 1) * (d + 1));
        EXPECT_TRUE(ratio == forward || ratio == backward) << ratio;
        EXPECT_GT(ratio, 0.0);
    }
    EXPECT_TRUE(moved);
    test.free_table();
}

// Tables whose exact P values R's fisher.test gives (oracle/fisher_exact.R): the enumeration agrees with them,
// and the chain's P, pair and global, lies within 3 s.e. of the enumeration.
TEST(DiffInterPop, ChainAgreesWithEnumeration)
{
    const struct {
        Counts table;
        double fisher, fisher_pair;  // all rows; the first two rows
    } cases[] = {
        {{{3, 1, 2}, {1, 4, 0}}, 0.112554113, 0.112554113},
        {{{4, 2, 1, 0}, {1, 3, 2, 3}}, 0.252622378, 0.252622378},
        {{{2, 1, 0}, {1, 2, 1}, {0, 1, 3}}, 0.401558442, 1.0},
        {{{3, 0, 1, 1}, {1, 2, 2, 0}, {0, 2, 1, 3}}, 0.195090624, 0.380952381},
    };
    ExactP exact;
    for (const auto& c : cases) {
        const double p = exact(c.table);
        EXPECT_NEAR(p, c.fisher, 1e-8);
        CountSamples t(c.table);
        t.s.NumPermutPopDiff = 100000;
        DiffInterPop test(t.s, t.samples);
        reseed(11);
        test.make_global_diff_test();
        EXPECT_EQ(test.steps_done, 100000);
        EXPECT_GT(test.standard_error, 0.0);
        EXPECT_NEAR(test.p_value, p, 3 * test.standard_error) << "global " << p;
        // The pair of the first two rows against its own enumeration.
        const double pair_p = exact({c.table[0], c.table[1]});
        EXPECT_NEAR(pair_p, c.fisher_pair, 1e-8);
        test.first_sample = 1;
        test.second_sample = 0;
        test.make_diff_test();
        // The pair test puts the second sample's row first: the same table turned over.
        EXPECT_NEAR(test.p_value, pair_p, 3 * test.standard_error) << "pair " << pair_p;
        EXPECT_EQ(test.failure, 0);
    }
}

// The chain's visits to the tables of a 2x3 case against their hypergeometric probabilities.
TEST(DiffInterPop, VisitsFollowTableProbabilities)
{
    const Counts observed = {{2, 1, 1}, {1, 1, 2}};
    CountSamples t(observed);
    DiffInterPop test(t.s, t.samples);
    ASSERT_EQ(test.buil_all_table(*t.samples.populations[0], *t.samples.populations[1]), 1);
    // A table is fixed by its first row; the column totals are 3, 2, 3 and the row total 4.
    std::map<std::vector<int>, double> probability;
    double all = 0.0;
    for (int a = 0; a <= 3; ++a)
        for (int b = 0; b <= 2; ++b) {
            const int c = 4 - a - b;
            if (c < 0 || c > 3) continue;
            const double w = 1.0 / (std::tgamma(a + 1.0) * std::tgamma(b + 1.0) * std::tgamma(c + 1.0) *
                                    std::tgamma(4.0 - a) * std::tgamma(3.0 - b) * std::tgamma(4.0 - c));
            probability[{a, b, c}] = w;
            all += w;
        }
    reseed(5);
    int seed = 1;
    std::map<std::vector<int>, double> visits;
    const int steps = 400000;
    for (int i = 0; i < steps; ++i) {
        test.swap_in_table(&seed, 3);
        visits[{test.table[0][0], test.table[0][1], test.table[0][2]}] += 1.0;
    }
    double chi_square = 0.0;
    for (const auto& [row, w] : probability) {
        const double expected = steps * w / all;
        chi_square += (visits[row] - expected) * (visits[row] - expected) / expected;
    }
    EXPECT_EQ(visits.size(), probability.size());
    // 10 tables, 9 degrees of freedom; the steps are correlated, so the bound leaves room for that (the 0.999
    // quantile of chi-square(9) is 27.9).
    EXPECT_LT(chi_square, 60.0) << chi_square;
    test.free_table();
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const kStopped = "\n The exact tests were stopped by the user: the tests that remain are not done\n";

// Restores the run's shared values after a test that requests a stop.
struct StopRequest {
    StopRequest()
    {
        clear_run_requests();
        WorkTotal.store(1e12);
        WorkDone.store(0.0);
    }
    ~StopRequest()
    {
        clear_run_requests();
        WorkTotal.store(0.0);
        WorkDone.store(0.0);
    }
};

// A stop taken during the global test: the stop line in place of its P value, no pair test.
TEST(DiffInterPop, StopDuringGlobalTest)
{
    CountSamples t({{3, 1, 2}, {1, 4, 0}, {2, 2, 2}});
    t.s.NumPermutPopDiff = 1;
    StopRequest stop;
    request_stop();
    t.samples.populations[0]->name = "a<b";
    DiffInterPop test(t.s, t.samples);
    reseed(1);
    test.make_all_tests();
    const std::string page = t.out.str();
    EXPECT_EQ(test.stopped, 1);
    EXPECT_TRUE(has(page, "  1\ta&lt;b\n"));
    EXPECT_TRUE(has(page, "Global test of differentiation among sample:\n" + std::string(44, '-') + "\n" + kStopped))
        << page;
    EXPECT_FALSE(has(page, "Non-differentiation: Exact P value"));
    EXPECT_FALSE(has(page, "Differentiation test between all pairs"));
    EXPECT_EQ(t.s.StopFlag, 1);
}

// A stop taken after the global test: the first pair returns on it; neither its cell nor the rest of the matrix,
// the significance table or the histogram is written. A precision of 1 ends every test after its third batch; the
// stop is requested from the start but only taken over once a work estimate is in force, which the test sets
// when the global test has done its three batches (long uncounted runs leave time for that before the first
// pair's second batch).
TEST(DiffInterPop, StopDuringPairTests)
{
    CountSamples t({{3, 1, 2}, {1, 4, 0}, {2, 2, 2}});
    t.s.NumPermutPopDiff = 1;
    t.s.PrecProbPopDiff = 1.0;
    t.s.NumDememoPopDiff = 3000000;
    StopRequest stop;
    WorkTotal.store(0.0);
    request_stop();
    DiffInterPop test(t.s, t.samples);
    reseed(1);
    std::thread worker([&] { test.make_all_tests(); });
    while (WorkDone.load() < 3 * 2.0) std::this_thread::yield();
    WorkTotal.store(1e12);
    worker.join();
    const std::string page = t.out.str();
    EXPECT_TRUE(has(page, "(6000 Markov steps done)")) << page;
    EXPECT_TRUE(has(page, "Non-differentiation exact P values :\n\n" + std::string(16, ' ') + "1" +
                              std::string(17, ' ') + "2\n\n           2\n" + kStopped))
        << page;
    EXPECT_FALSE(has(page, "+-1.0000"));
    EXPECT_FALSE(has(page, "Table of significant differences"));
    EXPECT_FALSE(has(page, "Histogram"));
}

// A pair that shares its one haplotype cannot be tested: P -1, s.e. 1, "-" in the table, not counted, the note
// and ERROR 58. A P value equal to the level is not significant.
TEST(DiffInterPop, UntestablePairAndTables)
{
    CountSamples t({{4, 0, 0}, {3, 0, 0}, {0, 5, 5}});
    t.s.NumPermutPopDiff = 1;
    t.s.PrintHistoPopDiff = 1;
    DiffInterPop test(t.s, t.samples);
    kavr_test::LogCapture log;
    reseed(2);
    test.make_all_tests();
    const std::string page = t.out.str();
    EXPECT_TRUE(has(page, "           2  -1.00000+-1.0000\n")) << page;
    EXPECT_TRUE(has(page, "\nAt for one population pair the test was not possible to\n"
                          "be done. This is indicated by an absurde P-value of -1:\n"));
    EXPECT_TRUE(has(log.renumbered(), "unable to build haplotype table")) << log.renumbered();
    // Samples 1 and 2 against 3: the observed table is the least probable with its margins (exact P 1/1001 and
    // 1/286), so both pairs differ.
    EXPECT_TRUE(has(page, "           1" + std::string(19, ' ') + "-         +\n")) << page;
    EXPECT_TRUE(has(page, "           3         +         +          \n")) << page;
    EXPECT_TRUE(has(page, "|         1|         1|         2|\n")) << page;
    EXPECT_EQ(test.failure, 1);
}

// Where no haplotype is seen more than once, or no sample holds more than one gene copy, every table with the
// margins is as probable as the observed one and the chain finds P 1 whatever the samples hold: such a test
// reads -1 with s.e. 1, is not significant, and says why, beside the global P, after the pairs and in the log.
TEST(DiffInterPop, TestsWhoseTablesAreAllAlikeGiveNoP)
{
    const std::string global_words =
        "Every table of the samples' counts is as probable as the observed one, as no haplotype is seen more than "
        "once in them: the test cannot tell the samples apart, however they differ, nor any two of them; this is "
        "indicated by a P-value of -1.";
    const struct {
        const char* what;
        Counts counts;
        const char* global;   // the global P line
        std::string words;    // beside the global P, or after the pairs
        const char* cells;    // the rows of the P matrix
        std::string histogram;
        int failure;          // samples of one copy each share a haplotype: that pair is not tested
    } cases[] = {
        {"each haplotype once", {{1, 1, 0, 0, 0}, {0, 0, 1, 1, 0}, {0, 0, 0, 0, 1}},
         "Exact P value = -1.00000 +- 1.00000  (6000 Markov steps done)\n " , global_words + "\n\n",
         "           2  -1.00000+-1.0000\n           3  -1.00000+-1.0000  -1.00000+-1.0000\n",
         "|         0|         0|         0|\n", 0},
        {"one gene copy a sample", {{1, 0}, {0, 1}, {0, 1}},
         "Exact P value = -1.00000 +- 1.00000  (6000 Markov steps done)\n ",
         kavr_test::replace_all(global_words, "no haplotype is seen more than once in them",
                                "no sample holds more than one gene copy") + "\n\n",
         nullptr, "|         0|         0|         0|\n", 1},
        {"one pair whose haplotypes are seen once", {{1, 1, 0, 0}, {0, 0, 1, 1}, {6, 0, 6, 0}}, nullptr,
         "\nFor 1 pair every table of the two samples' counts is as probable as the observed one, as no haplotype is "
         "seen more than once in them: the test cannot tell the two apart, however they differ; this is indicated "
         "by a P-value of -1.\n",
         "           2  -1.00000+-1.0000\n", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CountSamples t(c.counts);
        t.s.NumPermutPopDiff = 1;
        DiffInterPop test(t.s, t.samples);
        kavr_test::LogCapture log;
        reseed(5);
        test.make_all_tests();
        const std::string page = t.out.str();
        if (c.global) {
            EXPECT_TRUE(has(page, c.global + c.words)) << page;
        } else {
            EXPECT_TRUE(has(page, c.words)) << page;
            EXPECT_FALSE(has(page, "Exact P value = -1")) << page;
        }
        if (c.cells) {
            EXPECT_TRUE(has(page, c.cells)) << page;
        }
        if (!c.histogram.empty()) {
            EXPECT_TRUE(has(page, c.histogram)) << page;
        }
        std::string words = c.words.substr(c.words.find_first_not_of('\n'));
        words = words.substr(0, words.find('\n'));
        EXPECT_TRUE(has(log.text(), "\tWarning: exact test of sample differentiation: " + words + "\n")) << log.text();
        EXPECT_EQ(test.failure, c.failure);
    }
}

// No chain below one step: every P reads -1 with s.e. 0 and 0 steps, nothing is significant.
TEST(DiffInterPop, NoChainBelowOneStep)
{
    CountSamples t({{3, 1}, {1, 4}});
    t.s.NumPermutPopDiff = 0;
    DiffInterPop test(t.s, t.samples);
    test.make_all_tests();
    const std::string page = t.out.str();
    EXPECT_TRUE(has(page, "Exact P value = -1.00000 +- 0.00000  (0 Markov steps done)")) << page;
    EXPECT_TRUE(has(page, "Markov chain length : 0 steps\n"));
    EXPECT_TRUE(has(page, "           2  -1.00000+-0.0000\n")) << page;
    EXPECT_TRUE(has(page, "|         0|         0|\n")) << page;
}

TEST(DiffInterPop, NoSectionWithoutTwoSamplesOrForRecessiveGenotypes)
{
    CountSamples one({{3, 1}});
    DiffInterPop single(one.s, one.samples);
    single.make_all_tests();
    EXPECT_EQ(one.out.str(), "");
    CountSamples t({{3, 1}, {1, 4}});
    t.samples.profile.GenotypicData = 1;
    t.samples.profile.GameticPhase = 0;
    t.samples.profile.RecessiveData = 1;
    DiffInterPop recessive(t.s, t.samples);
    recessive.make_all_tests();
    EXPECT_EQ(t.out.str(), "");
}

}  // namespace
