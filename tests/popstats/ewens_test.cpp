// Tests of the Ewens-Watterson and Slatkin exact tests: seeded draws against the exact distribution of every
// configuration of n = 10, k = 3 and n = 12, k = 4 (tests/data/popstats/ewens_configurations.py), the draw of one
// allele's count, the reports and batch rows of every case (goldens), the size refusals and the stop request.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/math_funcs.h"
#include "foundation/random.h"
#include "popstats/ewens.h"
#include "popstats/stirling.h"
#include "project/popgenetics.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/batch_row.h"
#include "support/log_capture.h"
#include "support/sample_builder.h"

namespace {

using kavr_test::HaplotypeRow;
using kavr_test::SampleBuilder;

const std::filesystem::path data_dir = std::filesystem::path(KAVR_TEST_DATA) / "popstats";

void reseed(int seed)
{
    int idum = -seed;
    ran3(&idum);
}

// A sample with one haplotype per count and its frequency list filled as the pass does without inferring
// haplotypes: one record per entry, in list order.
struct EwensSample {
    SampleBuilder b;
    std::unique_ptr<PopulStandard> sample;
    AHaplFreqList observed;
    settings run;
    std::ostringstream out;

    explicit EwensSample(const std::vector<int>& counts, int R = 1000)
        : observed(static_cast<int>(counts.size()), 0)
    {
        std::vector<HaplotypeRow> rows;
        for (std::size_t i = 0; i < counts.size(); ++i) rows.push_back({"a" + std::to_string(i), counts[i]});
        sample = b.make<PopulStandard>(rows, 3, ' ');
        sample->name = "pop";
        for (int c : counts) observed.Add(new AHaplFreq(c));
        run.NumIterationsNeutralityTests = R;
        run.InferHaplotypeDefinitionFromDistanceMatrix = 0;
        init_stirling_table();
    }
    void test() { sample->neutrality_tests(run, out, observed); }
};

// The rows of the expected table of a report: number, relative frequency and s.d., mean count and s.d.
std::vector<std::vector<double>> expected_rows(const std::string& report)
{
    std::istringstream in(report.substr(report.find("as predicted by")));
    std::string line;
    for (int i = 0; i < 4; ++i) std::getline(in, line);
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line) && line[0] != '-') {
        std::istringstream cells(line);
        std::vector<double> row(5);
        for (double& x : row) cells >> x;
        rows.push_back(row);
    }
    return rows;
}

// ---- Against the exact distribution ----

struct Exact {
    std::vector<int> config;
    double prob, EF, varF, pw, ps;
    std::vector<double> mean, var;  // of the i-th largest count
};

std::vector<Exact> read_exact()
{
    std::ifstream in(data_dir / "ewens_configurations.txt");
    std::vector<Exact> all;
    std::string word;
    while (in >> word) {
        int n, k;
        in >> n >> k;
        Exact e;
        e.config.resize(k);
        for (int& x : e.config) in >> x;
        in >> e.prob >> e.EF >> e.varF >> e.pw >> e.ps;
        e.mean.resize(k);
        e.var.resize(k);
        for (int i = 0; i < k; ++i) in >> e.mean[i] >> e.var[i];
        all.push_back(e);
    }
    return all;
}

TEST(EwensWatterson, PValuesAndExpectedFrequenciesAgreeWithTheExactDistribution)
{
    const std::vector<Exact> exact = read_exact();
    ASSERT_EQ(exact.size(), 23u);
    const int R = 100000;
    // Extremes, middles, a Watterson/Slatkin disagreement and (6,2,2,2), whose product of counts ties with
    // (4,4,3,1)'s.
    const std::vector<std::vector<int>> observed = {{8, 1, 1}, {5, 3, 2}, {6, 2, 2}, {4, 3, 3},
                                                    {6, 2, 2, 2}, {5, 4, 2, 1}, {3, 3, 3, 3}};
    reseed(4711);
    for (const auto& config : observed) {
        const Exact* e = nullptr;
        for (const Exact& x : exact)
            if (x.config == config) e = &x;
        ASSERT_NE(e, nullptr);
        SCOPED_TRACE(::testing::PrintToString(config));
        EwensSample s(config, R);
        s.test();
        const double n = s.sample->sample_size;
        double F = 0.0, lnprod = 0.0;
        for (int x : config) {
            F += (x / n) * (x / n);
            lnprod += std::log(x);
        }
        EXPECT_DOUBLE_EQ(s.sample->EwensF, F);
        EXPECT_NEAR(s.sample->SlatkinStatistic, -lnprod, 1e-12);
        EXPECT_NEAR(s.sample->EwensFExpected, e->EF, 4 * std::sqrt(e->varF / R));
        EXPECT_NEAR(s.sample->WattersonP, e->pw, 4 * std::sqrt(e->pw * (1 - e->pw) / R));
        EXPECT_NEAR(s.sample->SlatkinP, e->ps, 4 * std::sqrt(e->ps * (1 - e->ps) / R));
        // The expected table's means of the i-th largest count.
        const auto rows = expected_rows(s.out.str());
        ASSERT_EQ(rows.size(), config.size());
        for (std::size_t i = 0; i < config.size(); ++i) {
            const double rel = rows[i][1], mean = rows[i][3], sd = rows[i][4];
            EXPECT_EQ(rows[i][0], i + 1.0);
            EXPECT_NEAR(mean, e->mean[i], 4 * std::sqrt(e->var[i] / R) + 5e-5) << "count " << i + 1;
            EXPECT_NEAR(sd, std::sqrt(e->var[i]), 0.03 * std::sqrt(e->var[i]) + 5e-5) << "count " << i + 1;
            EXPECT_NEAR(rel, mean / n, 1e-5);  // the mean count is printed to 4 decimals
        }
    }
}

TEST(EwensWatterson, DrawnConfigurationsPassAChiSquareTestAgainstTheExactProbabilities)
{
    const std::vector<Exact> exact = read_exact();
    reseed(97);
    init_stirling_table();
    for (const int n : {10, 12}) {
        std::map<std::vector<int>, double> probs;
        for (const Exact& e : exact)
            if (std::accumulate(e.config.begin(), e.config.end(), 0) == n) probs[e.config] = e.prob;
        const int k = static_cast<int>(probs.begin()->first.size());
        PopulStandard sample;
        sample.sample_size = n;
        AHaplFreqList accumulators(k, 0);
        for (int i = 0; i < k; ++i) accumulators.Add(new AHaplFreq);
        EwensDraws work;
        work.size_for(n, k);
        work.L_obs = 0.0;
        int watterson = 0, slatkin = 0;
        const int R = 100000;
        std::map<std::vector<int>, int> seen;
        for (int r = 0; r < R; ++r) {
            sample.simulate_ewens_sample(accumulators, 1.0, watterson, work, slatkin);
            ++seen[std::vector<int>(work.counts.begin(), work.counts.end())];
        }
        EXPECT_EQ(watterson, R);  // every F is at most 1
        double chi2 = 0.0;
        for (const auto& [config, p] : probs) {
            const double expected = p * R;
            const double d = seen[config] - expected;
            chi2 += d * d / expected;
        }
        EXPECT_EQ(seen.size(), probs.size()) << "a configuration outside the exact list was drawn";
        const double p_value = Prob_of_chi_sq(static_cast<float>(probs.size() - 1), static_cast<float>(chi2));
        EXPECT_GT(p_value, 0.001) << "n = " << n << ", chi-square " << chi2;
    }
}

TEST(EwensWatterson, ADrawOfZeroStillGivesTheAlleleOneCopy)
{
    init_stirling_table();
    reseed(3);
    // Makes the next value of the generator 0: the two table words it subtracts become equal.
    kavr::Ran3State& g = kavr::ran3_state;
    const int first = g.first + 1 == 56 ? 1 : g.first + 1;
    const int second = g.second + 1 == 56 ? 1 : g.second + 1;
    g.table[first] = g.table[second];
    PopulStandard sample;
    AHaplFreq record;
    EXPECT_EQ(sample.draw_first_allele_count(record, 3, 10), 1);
    EXPECT_EQ(record.rel_freq, 1.0);
    EXPECT_EQ(record.rel_freq_sd, 1.0);
}

TEST(EwensWatterson, OnePairAmongSingletonsHasPValuesOfOne)
{
    reseed(5);
    EwensSample s({2, 1, 1, 1, 1, 1, 1, 1}, 300);
    s.test();
    EXPECT_EQ(s.sample->WattersonP, 1.0);
    EXPECT_EQ(s.sample->SlatkinP, 1.0);
}

TEST(EwensWatterson, TwoAllelesDrawTheFirstAndGiveTheRestToTheSecond)
{
    reseed(8);
    EwensSample s({7, 3}, 2000);
    s.test();
    // For n = 10, k = 2 the larger count is 5 to 9; its exact mean is sum_i max(i, 10 - i) / (i (10 - i)) / B.
    double weight = 0.0, mean = 0.0;
    for (int i = 1; i <= 9; ++i) {
        weight += 1.0 / (i * (10.0 - i));
        mean += std::max(i, 10 - i) / (i * (10.0 - i));
    }
    mean /= weight;
    const auto rows = expected_rows(s.out.str());
    ASSERT_EQ(rows.size(), 2u);
    const double first = rows[0][3], second = rows[1][3];
    // The two means add up to n whatever was drawn.
    EXPECT_NEAR(first + second, 10.0, 2e-4);
    EXPECT_GE(first, 5.0);
    EXPECT_NEAR(first, mean, 0.1);
}

// A list of more classes than the distinct haplotypes counted (message 111 left entry_count short): the draws
// need the list's k columns of the table, and the accumulators hold every class.
TEST(EwensWatterson, MoreRecordsThanCountedHaplotypesAreDrawnWithinTheTable)
{
    reseed(21);
    std::vector<int> counts(100, 10);
    counts[0] = 20;
    EwensSample s(counts, 200);
    s.sample->entry_count = 2;
    s.test();
    EXPECT_GE(StirlingTable.NumCols, 100);
    EXPECT_GE(s.sample->WattersonP, 0.0);
    EXPECT_LE(s.sample->WattersonP, 1.0);
    EXPECT_NE(s.out.str().find("       100   0.00"), std::string::npos);
}

// The merge leaves the list empty when the distance matrix is smaller than the haplotype list: nothing to draw.
TEST(EwensWatterson, EmptyListOfAPopulatedSampleIsNotTested)
{
    EwensSample s({6, 3, 2, 1});
    AHaplFreqList empty(4, 0);
    kavr_test::BatchRowCapture capture(&GlobalStreams::EwensWattersonFlag, &GlobalStreams::EwensStream);
    s.sample->neutrality_tests(s.run, s.out, empty);
    EXPECT_EQ(s.out.str(), "");
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(s.sample->WattersonP, -1.0);
}

// A value below 1 is a relative frequency: its count x * n + 0.5 truncated is printed and x squared adds to F;
// a value of 0 prints as 0 and adds nothing. Slatkin's statistic takes the truncated values, so neither adds.
TEST(EwensWatterson, RecordsBelowOneAreRelativeFrequencies)
{
    reseed(17);
    EwensSample s({6, 3, 2, 1}, 100);
    AHaplFreqList observed(4, 0);
    for (double x : {6.0, 3.0, 0.25, 0.0}) observed.Add(new AHaplFreq(x));
    s.sample->neutrality_tests(s.run, s.out, observed);
    EXPECT_DOUBLE_EQ(s.sample->EwensF, 0.25 + 0.0625 + 0.0625);
    EXPECT_NEAR(s.sample->SlatkinStatistic, -(std::log(6.0) + std::log(3.0)), 1e-12);
    const std::string report = s.out.str();
    EXPECT_NE(report.find("\n         3   0.2500000          3.0000\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\n         4   0.0000000          0.0000\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\n     Total   1.0000000         12.0000\n"), std::string::npos) << report;
}

// ---- Reports and batch rows ----

struct ReportCase {
    const char* name;
    std::vector<int> counts;
    int infer;
    int genotypic;
    int R;
    int declared;  // entry_count, when not the number of counts
};

TEST(EwensWatterson, ReportsAndRowsOfEveryCase)
{
    const ReportCase cases[] = {
        {"original definitions", {6, 3, 2, 1}, 0, 0, 1000, 0},
        {"checked differences", {6, 3, 2, 1}, 1, 0, 1000, 0},
        {"checked differences, genotypic", {6, 3, 2, 1}, 1, 1, 1000, 0},
        {"all copies different", {1, 1, 1, 1}, 1, 0, 1000, 0},
        {"all copies different, original definitions", {1, 1, 1}, 0, 0, 1000, 0},
        {"one allele", {5}, 1, 0, 1000, 0},
        {"one allele, genotypic", {5}, 1, 1, 1000, 0},
        {"more than 5000 genes", {5000, 1}, 0, 0, 1000, 0},
        {"4995 genes: the table cannot grow", {4000, 995}, 0, 0, 1000, 0},
        {"995 distinct haplotypes: the table cannot grow", {50, 50}, 0, 0, 1000, 995},
        // The table grown for 4990 genes holds 5000 rows, which do not take 4995 the more.
        {"4990 genes", {4000, 990}, 0, 0, 10, 0},
        {"4995 genes after 4990", {4000, 995}, 0, 0, 10, 0},
        {"no simulated sample", {6, 3, 2, 1}, 0, 0, 0, 0},
    };
    std::string reports, rows;
    kavr_test::BatchRowCapture capture(&GlobalStreams::EwensWattersonFlag, &GlobalStreams::EwensStream);
    for (const ReportCase& c : cases) {
        reseed(1234);
        EwensSample s(c.counts, c.R);
        std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", "/data/lake.res/lake.kzp");
        s.run.InferHaplotypeDefinitionFromDistanceMatrix = c.infer;
        s.sample->profile.GenotypicData = c.genotypic;
        s.sample->unmerged_entry_count = static_cast<int>(c.counts.size()) + 2;
        if (c.declared) s.sample->entry_count = c.declared;
        s.test();
        reports += std::string("== ") + c.name + "\n" + s.out.str();
    }
    init_stirling_table();
    rows = capture.text();
    kavr_test::expect_golden_file(reports, data_dir / "ewens_reports.txt");
    kavr_test::expect_golden_file(rows, data_dir / "ewens_rows.sum");
}

TEST(EwensWatterson, StopRequestEndsTheTestWithoutReport)
{
    EwensSample stopped_before({6, 3, 2, 1});
    stopped_before.run.StopFlag = 1;
    stopped_before.test();
    EXPECT_EQ(stopped_before.out.str(), "");
    EXPECT_EQ(stopped_before.sample->SlatkinStatistic, 0.0);

    EwensSample s({6, 3, 2, 1}, 1000);
    WorkTotal = 10.0;
    WorkDone = 0.0;
    request_stop();
    s.test();
    clear_run_requests();
    WorkTotal = 0.0;
    EXPECT_EQ(s.run.StopFlag, 1);
    EXPECT_EQ(WorkDone.load(), 1.0);  // polled after the first simulated sample
    EXPECT_EQ(s.out.str(), "");
    EXPECT_EQ(s.sample->WattersonP, -1.0);
    EXPECT_EQ(s.sample->SlatkinP, -1.0);
    EXPECT_NEAR(s.sample->SlatkinStatistic, -(std::log(6.0) + std::log(3.0) + std::log(2.0)), 1e-12);
}

}  // namespace
