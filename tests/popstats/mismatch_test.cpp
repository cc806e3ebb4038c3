// Tests of the mismatch distribution of a sample: pair counts from the haplotype list and the distance matrix
// (also with the gene-copy dump), moments, raggedness, moment estimates, expected counts, pooling and the
// chi-square test, and the failures.
#include "popstats/mismatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "foundation/math_funcs.h"
#include "popstats/mismatch_test_support.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::HandMismatchSample;

std::vector<std::int64_t> observed_of(const PopGenetics& p)
{
    return std::vector<std::int64_t>(p.MismatchObserved, p.MismatchObserved + 2 * p.MaxPairDiff + 1);
}

int run(PopGenetics& p)
{
    std::ofstream no_dump;
    no_dump.open("");  // as the per-sample pass hands it: a stream that failed to open
    return p.compute_mm_distr(no_dump);
}

// Counts 3 and 2 at distance 4.
TEST(MismatchDistribution, TwoHaplotypesGiveTheWorkedValues)
{
    HandMismatchSample h({3, 2}, {4.0});
    ASSERT_EQ(run(h.sample), 1);
    EXPECT_EQ(observed_of(h.sample), (std::vector<std::int64_t>{4, 0, 0, 0, 6, 0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(h.sample.MismatchMean, 2.4);
    EXPECT_NEAR(h.sample.MismatchVariance, 4.266667, 1e-6);
    EXPECT_NEAR(h.sample.MismatchTheta0, 1.366260, 1e-6);
    EXPECT_NEAR(h.sample.MismatchTau, 1.033740, 1e-6);
    // Raggedness from its definition: steps 4, 0, 0, 6 and the drop from 6 to 0, over 10 pairs squared.
    EXPECT_DOUBLE_EQ(h.sample.MismatchRaggedness, (16.0 + 36.0 + 36.0) / 100.0);

    // Expected counts: Poisson(tau) mutations added to the geometric distribution of theta0, summed term by term.
    const double theta0 = h.sample.MismatchTheta0, tau = h.sample.MismatchTau;
    for (int j = 0; j < 9; ++j) {
        double expected = 0.0;
        for (int i = 0; i <= j; ++i)
            expected += std::exp(-tau) * std::pow(tau, i) / std::tgamma(i + 1.0) * std::pow(theta0, j - i) /
                        std::pow(theta0 + 1.0, j - i + 1);
        EXPECT_NEAR(h.sample.MismatchExpected[j], 10.0 * expected, 1e-9) << "class " << j;
    }
    EXPECT_EQ(h.sample.MismatchLastClass, 8);
    // Classes 0 to 2 pool into one class expecting 6.13 pairs, which leaves no degree of freedom.
    EXPECT_EQ(h.sample.MismatchChi2DF, -1);
    EXPECT_DOUBLE_EQ(h.sample.MismatchChi2P, -1.0);
    const double pooled = h.sample.MismatchExpected[0] + h.sample.MismatchExpected[1] + h.sample.MismatchExpected[2];
    EXPECT_NEAR(h.sample.MismatchChi2, (pooled - 4.0) * (pooled - 4.0) / pooled, 1e-12);
}

TEST(MismatchDistribution, PoolingOfTheWorkedExpectedCounts)
{
    std::vector<double> observed = {9, 2, 2, 1, 7, 3};
    std::vector<double> expected = {10, 3, 1, 1, 6, 0.5};
    pool_mismatch_classes(observed.data(), expected.data(), 6);
    EXPECT_EQ(expected, (std::vector<double>{10, 5, 0, 0, 6, 0}));
    EXPECT_EQ(observed, (std::vector<double>{9, 5, 0, 0, 7, 0}));
    int df = 0;
    const double chi2 = mismatch_chi_square(observed.data(), expected.data(), 6, df);
    EXPECT_EQ(df, 1);
    EXPECT_DOUBLE_EQ(chi2, 1.0 / 10.0 + 0.0 + 1.0 / 6.0);
}

// A test of one degree of freedom: its P value is the chi-square tail erfc(sqrt(x / 2)).
TEST(MismatchDistribution, ChiSquareTestWithOneDegreeOfFreedom)
{
    // Four haplotypes on a line, neighbours one difference apart.
    HandMismatchSample h({1, 1, 1, 5}, {1, 2, 1, 3, 2, 1});
    ASSERT_EQ(run(h.sample), 1);
    ASSERT_EQ(h.sample.MismatchChi2DF, 1);
    EXPECT_NEAR(h.sample.MismatchChi2, 1.1006165, 1e-6);
    EXPECT_NEAR(h.sample.MismatchChi2P, std::erfc(std::sqrt(h.sample.MismatchChi2 / 2.0)), 1e-6);
}

struct MomentCase {
    const char* name;
    std::vector<int> counts;
    std::vector<double> below;
    double theta0;            // expected moment estimates
    double tau;
    bool geometric;           // expected counts follow the equilibrium distribution
};

// Variance below the mean: no theta0, tau the mean, no expected counts and no test. Variance above mean^2 +
// mean: theta0 above the mean, tau 0, the geometric distribution and no test either.
TEST(MismatchDistribution, MomentEstimatesAtTheirLimits)
{
    const std::vector<MomentCase> cases = {
        // All 6 pairs at distance 2: mean 2, variance 0.
        {"variance below mean", {1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, 0.0, 2.0, false},
        // 45 pairs at 0 and 10 at 9: mean 90/55, variance (810 - 90^2/55)/54 = 12.27 > mean^2 + mean.
        {"variance above mean^2 + mean", {10, 1}, {9}, std::sqrt((810.0 - 8100.0 / 55.0) / 54.0 - 90.0 / 55.0), 0.0,
         true},
    };
    for (const MomentCase& c : cases) {
        SCOPED_TRACE(c.name);
        HandMismatchSample h(c.counts, c.below);
        ASSERT_EQ(run(h.sample), 1);
        EXPECT_NEAR(h.sample.MismatchTheta0, c.theta0, 1e-12);
        EXPECT_NEAR(h.sample.MismatchTau, c.tau, 1e-12);
        const double theta0 = h.sample.MismatchTheta0;
        double pairs = 0.0;
        for (int k = 0; k <= h.sample.MaxPairDiff; ++k) pairs += h.sample.MismatchObserved[k];
        for (int j = 0; j <= 2 * h.sample.MaxPairDiff; ++j) {
            const double geometric = pairs * std::pow(theta0 / (theta0 + 1), j) / (theta0 + 1);
            EXPECT_NEAR(h.sample.MismatchExpected[j], c.geometric ? geometric : 0.0, 1e-9) << "class " << j;
        }
        EXPECT_EQ(h.sample.MismatchLastClass, 0);
        EXPECT_EQ(h.sample.MismatchChi2DF, 0);
        EXPECT_EQ(h.sample.MismatchChi2, 0.0);
        EXPECT_EQ(h.sample.MismatchChi2P, 0.0);
    }
}

// All haplotypes closer than one difference: no classes, every statistic 0, also those left from a former call.
TEST(MismatchDistribution, NoDifferenceLeavesNoArrays)
{
    HandMismatchSample h({3, 2}, {0.6});
    h.sample.MismatchRaggedness = h.sample.MismatchChi2 = h.sample.MismatchChi2P = 7.0;
    h.sample.MismatchChi2DF = h.sample.MismatchLastClass = 7;
    h.sample.MismatchObserved = new std::int64_t[3]();
    ASSERT_EQ(run(h.sample), 1);
    EXPECT_EQ(h.sample.MismatchObserved, nullptr);
    EXPECT_EQ(h.sample.MismatchExpected, nullptr);
    for (double v : {h.sample.MismatchMean, h.sample.MismatchVariance, h.sample.MismatchTheta0, h.sample.MismatchTau,
                     h.sample.MismatchRaggedness, h.sample.MismatchChi2, h.sample.MismatchChi2P})
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(h.sample.MismatchChi2DF, 0);
    EXPECT_EQ(h.sample.MismatchLastClass, 0);
}

// Corrected distances fall in the class of their integer part; one that is not a number falls in none.
TEST(MismatchDistribution, DistancesAreTruncatedIntoClasses)
{
    HandMismatchSample h({1, 1, 1}, {2.7, 1.2, std::numeric_limits<double>::quiet_NaN()});
    ASSERT_EQ(run(h.sample), 1);
    EXPECT_EQ(observed_of(h.sample), (std::vector<std::int64_t>{0, 1, 1, 0, 0}));
}

// 140,000 gene copies make 9.8e9 pairs: beyond a 32-bit count.
TEST(MismatchDistribution, PairCountsBeyondThirtyTwoBits)
{
    HandMismatchSample h({70000, 70000}, {3.0});
    ASSERT_EQ(run(h.sample), 1);
    EXPECT_EQ(h.sample.MismatchObserved[0], 2 * (70000LL * 69999 / 2));
    EXPECT_EQ(h.sample.MismatchObserved[3], 70000LL * 70000);
    EXPECT_NEAR(h.sample.MismatchMean, 3.0 * 70000.0 * 70000.0 / (140000.0 * 139999.0 / 2.0), 1e-12);
}

// With a usable stream every gene copy writes its distances to the earlier copies and to itself.
TEST(MismatchDistribution, GeneCopyDumpMatchesGoldenAndCounts)
{
    kavr_test::TempFolder folder;
    HandMismatchSample dumped({2, 1, 2}, {3.5, 1.0, 2.25});
    HandMismatchSample plain({2, 1, 2}, {3.5, 1.0, 2.25});
    std::ofstream dump(folder.at("dump.txt"));
    ASSERT_EQ(dumped.sample.compute_mm_distr(dump), 1);
    dump.close();
    const std::string written = kavr_test::TempFolder::read(folder.at("dump.txt"));
    kavr_test::expect_golden_file(written, kavr_test::mismatch_data("gene_copy_dump.txt"));
    ASSERT_EQ(run(plain.sample), 1);
    EXPECT_EQ(observed_of(dumped.sample), observed_of(plain.sample));
    EXPECT_EQ(observed_of(plain.sample), (std::vector<std::int64_t>{2, 4, 2, 2, 0, 0, 0}));
}

TEST(MismatchDistribution, Failures)
{
    kavr_test::LogCapture log;
    {
        SCOPED_TRACE("empty haplotype list");
        HandMismatchSample h({3, 2}, {4.0});
        h.sample.haplotypes.Flush();
        EXPECT_EQ(run(h.sample), 0);
        EXPECT_EQ(observed_of(h.sample), std::vector<std::int64_t>(9, 0));
    }
    {
        SCOPED_TRACE("no distance matrix");
        HandMismatchSample h({3, 2}, {4.0});
        delete h.sample.DistMatrix;
        h.sample.DistMatrix = nullptr;
        EXPECT_EQ(run(h.sample), 1);
        EXPECT_EQ(observed_of(h.sample), std::vector<std::int64_t>(9, 0));
    }
    {
        SCOPED_TRACE("first haplotype without data");
        HandMismatchSample h({3, 2}, {4.0});
        h.definitions[0]->data = "";
        EXPECT_EQ(run(h.sample), 1);
        EXPECT_EQ(observed_of(h.sample), std::vector<std::int64_t>(9, 0));
    }
    const std::string lines = log.renumbered();
    kavr_test::expect_golden_file(lines, kavr_test::mismatch_data("failures_log.txt"));
}

}  // namespace
