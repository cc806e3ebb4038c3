// Tests of the sudden-expansion fit: the expected frequencies against their limits, the pattern search on an
// exact expected distribution, the observed distribution as the fit reads it, the report and table, and the fit
// log "glob_res.xl".
#include "popstats/mismatch_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "popstats/mismatch_test_support.h"
#include "popstats/spatial_expansion.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::HandMismatchSample;

double sudden_freq(double theta0, double theta1, double tau, int k)
{
    ann_missmatch fit(nullptr, nullptr);
    fit.theta0 = theta0;
    fit.theta1 = theta1;
    fit.tau = tau;
    return fit.expected_freq(k);
}

// A PopulDNA holding an observed distribution of `pairs` pairs that follows the sudden-expansion model exactly
// over classes 0 .. last (up to the rounding of the counts).
struct ModelSample {
    PopulDNA sample;
    ModelSample(double theta0, double theta1, double tau, int last, double pairs)
    {
        std::vector<std::int64_t> counts(2 * last + 1, 0);
        for (int k = 0; k <= last; ++k) counts[k] = std::llround(pairs * sudden_freq(theta0, theta1, tau, k));
        kavr_test::set_observed_mismatch(sample, counts, last);
        sample.sample_size = 100;
    }
};

// Over k = 0, 1, 2, ... the frequencies sum to 1 for every parameter set, and each lies in [0, 1].
TEST(SuddenExpansionFit, ExpectedFrequenciesSumToOne)
{
    for (double theta0 : {0.001, 0.5, 3.0})
        for (double theta1 : {5.0, 30.0})
            for (double tau : {0.5, 3.0, 12.0}) {
                ann_missmatch fit(nullptr, nullptr);
                fit.theta0 = theta0;
                fit.theta1 = theta1;
                fit.tau = tau;
                double sum = 0.0;
                // theta1 = 30 leaves a geometric tail of ratio 30/31, below 1e-14 after 1,100 classes.
                for (int k = 0; k < 1100; ++k) {
                    const double e = fit.expected_freq(k);
                    ASSERT_GE(e, -1e-15);  // the two sums cancel in the far tail
                    sum += e;
                }
                EXPECT_NEAR(sum, 1.0, 1e-12) << theta0 << " " << theta1 << " " << tau;
            }
}

// With theta1 going to infinity the model becomes the moment fit's distribution: Poisson(tau) mutations added
// to the geometric distribution of theta0, as compute_mm_distr computes it.
TEST(SuddenExpansionFit, InfiniteTheta1GivesTheMomentFitDistribution)
{
    HandMismatchSample h({3, 2}, {4.0});
    std::ofstream none;
    ASSERT_EQ(h.sample.compute_mm_distr(none), 1);
    for (int k = 0; k <= 8; ++k)
        EXPECT_NEAR(sudden_freq(h.sample.MismatchTheta0, 1e12, h.sample.MismatchTau, k),
                    h.sample.MismatchExpected[k] / 10.0, 1e-10)
            << "class " << k;
}

// Parameters outside the model are moved back into it by the evaluation itself.
TEST(SuddenExpansionFit, ExpectedFrequencyClampsItsParameters)
{
    ann_missmatch fit(nullptr, nullptr);
    fit.theta0 = -2.0;
    fit.theta1 = 5.0;
    fit.tau = 0.0;
    EXPECT_DOUBLE_EQ(fit.expected_freq(0), 1.0 / (1e-7 + 1.0));  // equilibrium of theta0 = 1e-7
    EXPECT_EQ(fit.theta0, 1e-7);
    EXPECT_EQ(fit.tau, 1e-7);
    fit.theta0 = 4.0;
    fit.theta1 = 2.0;
    fit.tau = 1.0;
    fit.expected_freq(3);
    EXPECT_EQ(fit.theta1, 4.0);
}

// The search recovers the parameters of an exact distribution of classes 0 to 60 from its fixed starts, within
// 110 iterations.
TEST(SuddenExpansionFit, SearchRecoversExactDistribution)
{
    ModelSample m(1.0, 100.0, 6.0, 60, 1e15);
    ann_missmatch fit(&m.sample, nullptr);
    fit.set_parameters(0.0, 0.0, 0.0, 1.0);
    std::vector<double> x(fit.capacity + 10), y(fit.capacity + 10);
    int count = 0;
    double pairs = 0.0;
    fit.get_observed_mismatch(x.data(), y.data(), count, pairs);
    ASSERT_EQ(count, 62);
    for (int j = 0; j <= count; ++j) y[j] /= pairs;
    EXPECT_EQ(fit.fit_rogers_harpending(x.data(), y.data(), count, 110, fit.tolerance), 1);
    EXPECT_LT(fit.fit_ssd, 1e-6);
    EXPECT_NEAR(fit.tau, 6.0, 0.05);
    EXPECT_NEAR(fit.theta0, 1.0, 0.05);
    EXPECT_EQ(fit.not_converged, 0);
}

// Observed frequencies of a star-like sample of 50 gene copies (1,225 pairs), classes 0 to 18.
std::vector<double> star_frequencies()
{
    const double counts[] = {9, 20, 43, 77, 99, 121, 140, 156, 126, 116, 106, 71, 50, 41, 21, 17, 5, 5, 2};
    std::vector<double> y(510, 0.0);
    for (int j = 1; j <= 19; ++j) y[j] = counts[j - 1] / 1225.0;
    return y;
}

std::vector<double> class_values()
{
    std::vector<double> x(510);
    for (int j = 1; j < 510; ++j) x[j] = j - 1;
    return x;
}

// A move that is not taken leaves theta0 and theta1 as they were: the sum of squares left by the search never
// grows with the iteration limit. (Left dragged, theta0 fell to its floor on this sample after the search had
// passed 0.00083 and the fit ended at 0.0287.)
TEST(SuddenExpansionFit, SearchNeverEndsAboveAPointItTook)
{
    const std::vector<double> x = class_values(), y = star_frequencies();
    double previous = 1.0;
    for (int limit = 1; limit <= 60; ++limit) {
        ann_missmatch fit(nullptr, nullptr);
        fit.set_parameters(1.0, 5.0, 3.0, 1.0);
        fit.fit_rogers_harpending(x.data(), y.data(), 20, limit, fit.tolerance);
        ASSERT_LE(fit.fit_ssd, previous) << "limit " << limit;
        previous = fit.fit_ssd;
    }
    EXPECT_LT(previous, 0.001);
}

// A distribution without a first phase (theta1 infinite) sends theta1 away; it stops at 99999.
TEST(SuddenExpansionFit, RunawayTheta1IsCapped)
{
    ModelSample m(0.2, 1e9, 4.0, 30, 1e9);
    ann_missmatch fit(&m.sample, nullptr);
    fit.set_parameters(0.0, 0.0, 0.0, 1.0);
    std::ostringstream out;
    fit.solve_least_square_rh(out);
    EXPECT_EQ(fit.theta1, 99999.0);
}

// The fit reads classes 0 .. K, K the last expected class with pairs, starts from (1, 5, 3) whatever it was
// given, and keeps one empty class beyond K.
TEST(SuddenExpansionFit, ObservedDistributionAsTheFitReadsIt)
{
    struct Case {
        const char* name;
        std::vector<std::int64_t> counts;
        int last_class;
        int expected_count;  // K + 2
    };
    const std::vector<Case> cases = {
        {"last expected class with pairs", {5, 3, 0, 2, 0, 0, 0, 0, 0}, 6, 5},
        {"no expected class: MaxPairDiff", {5, 3, 0, 2, 0, 0, 0, 0, 0}, 0, 5},
        {"expected classes end before the observed", {5, 3, 1, 2, 1, 0, 0, 0, 0}, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopulDNA sample;
        kavr_test::set_observed_mismatch(sample, c.counts, c.last_class);
        ann_missmatch fit(&sample, nullptr);
        fit.set_parameters(7.0, 8.0, 9.0, 2.0);
        std::vector<double> x(fit.capacity + 10, -1.0), y(fit.capacity + 10, -1.0);
        int count = 0;
        double pairs = 0.0;
        fit.get_observed_mismatch(x.data(), y.data(), count, pairs);
        EXPECT_EQ(count, c.expected_count);
        double total = 0.0;
        for (int j = 1; j <= count - 1; ++j) {
            EXPECT_EQ(x[j], j - 1);
            EXPECT_EQ(y[j], c.counts[j - 1]);
            total += c.counts[j - 1];
        }
        EXPECT_EQ(pairs, total);
        for (int j = count; j < fit.capacity; ++j) ASSERT_EQ(y[j], 0.0) << j;
        EXPECT_EQ(fit.theta0, 1.0);
        EXPECT_EQ(fit.theta1, 5.0);
        EXPECT_EQ(fit.tau, 3.0);
    }
}

// More classes than the work arrays hold: classes 0 .. 499 are used.
TEST(SuddenExpansionFit, DistributionBeyondCapacityIsCut)
{
    PopulDNA sample;
    kavr_test::set_observed_mismatch(sample, std::vector<std::int64_t>(1201, 1), 600);
    ann_missmatch fit(&sample, nullptr);
    std::vector<double> x(fit.capacity + 10), y(fit.capacity + 10);
    int count = 0;
    double pairs = 0.0;
    fit.get_observed_mismatch(x.data(), y.data(), count, pairs);
    EXPECT_EQ(count, 501);
    EXPECT_EQ(pairs, 500.0);
}

// Raggedness of frequencies with the empty class beyond the last: Harpending's index.
TEST(SuddenExpansionFit, RaggednessIncludesTheDropToTheEmptyClass)
{
    ann_missmatch fit(nullptr, nullptr);
    const double x[] = {0, 0, 1, 2, 3};
    const double y[] = {0, 0.2, 0.5, 0.3, 0.0};
    EXPECT_DOUBLE_EQ(fit.raggedness(x, y, 4), 0.09 + 0.04 + 0.09 + 0.0);
    EXPECT_DOUBLE_EQ(fit.mean_pairwise_diff(x, y, 4), 0.5 + 0.6);
}

// Report and table of a fit without bootstrap; a search held to three iterations adds the non-convergence
// lines to the report and a line to the log.
TEST(SuddenExpansionFit, ReportAndTableMatchGoldens)
{
    struct Case {
        const char* golden;
        int iteration_limit;
        const char* log_line;
    };
    for (const Case& c : {Case{"sudden_fit_report.txt", 2000, ""},
                          Case{"sudden_fit_not_converged.txt", 3, "\t\tno convergence after 3 steps (#=1)\n"}}) {
        SCOPED_TRACE(c.golden);
        kavr_test::LogCapture log;
        HandMismatchSample h({6, 3, 4, 2, 1}, {2, 5, 4, 6, 5, 3, 7, 6, 4, 2});
        std::ofstream none;
        ASSERT_EQ(h.sample.compute_mm_distr(none), 1);
        ann_missmatch fit(&h.sample, nullptr);
        fit.set_parameters(0.0, 0.0, 0.0, 1.0);
        fit.max_iterations = c.iteration_limit;
        std::ostringstream out;
        fit.solve_least_square_rh(out);
        kavr_test::expect_golden_file(out.str(), kavr_test::mismatch_data(c.golden));
        EXPECT_EQ(fit.results[RESULT_SSD], fit.obs_ssd);
        EXPECT_EQ(fit.results[RESULT_RAGGEDNESS], fit.obs_raggedness);
        for (int k : {1, 3, 4, 8, 12, 15}) EXPECT_EQ(fit.results[k], 0.0);
        EXPECT_EQ(log.text(), c.log_line);
    }
}

// The default construction (that of the spatial fits) creates the fit log with its header once, in the working
// folder; the fits write nothing else to it.
TEST(SuddenExpansionFit, FitLogHeaderWrittenOnce)
{
    kavr_test::InTempWorkingFolder working;
    {
        ann_missmatch first;
        EXPECT_NE(first.glob_res, nullptr);
    }
    {
        mismatchSpatialExpansion second(nullptr, nullptr);
        EXPECT_EQ(second.glob_res, nullptr);
    }
    const std::string log = kavr_test::TempFolder::read(working.folder.at("glob_res.xl"));
    kavr_test::expect_golden_file(log, kavr_test::mismatch_data("glob_res.xl"));
}

}  // namespace
