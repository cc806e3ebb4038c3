// Tests of the spatial-expansion fits: the expected frequencies of both models, the guards, the draws of the
// random starts and the searches on exact distributions.
#include "popstats/spatial_expansion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "popstats/mismatch_test_support.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::HandMismatchSample;

// Every test runs in a fresh working folder, where the fits create their log.
class SpatialExpansionFit : public ::testing::Test {
protected:
    kavr_test::InTempWorkingFolder working_folder;
};

void seed(int value)
{
    int idum = -value;
    ran3(&idum);
}

struct Parameters {
    double theta0, theta1, tau, M;
};

// E_0 .. E_{classes-1} of one model, from one fit object.
std::vector<double> spatial_freqs(const Parameters& p, int classes, bool constant)
{
    mismatchSpatialExpansion fit(nullptr, nullptr);
    std::vector<double> e(classes);
    for (int k = 0; k < classes; ++k) {
        fit.theta0 = p.theta0;
        fit.theta1 = p.theta1;
        fit.tau = p.tau;
        fit.M = p.M;
        e[k] = constant ? fit.expected_freq_constant_deme_size(k) : fit.expected_freq_different_deme_sizes(k);
    }
    return e;
}

// The grid includes parameters past both cut-offs at 300 (tau (M + 1) / theta and tau (theta + M + 1) / theta).
// tau stays below 8: ln n! of the Lanczos series is off by 9e-13 at n = 10 and 5e-12 at n = 15, which bounds
// how closely the Poisson terms can add up.
std::vector<Parameters> grid()
{
    std::vector<Parameters> g;
    for (double theta0 : {0.01, 4.0})
        for (double theta1 : {0.01, 2.0, 20.0})
            for (double tau : {0.5, 7.0})
                for (double M : {0.1, 3.0, 50.0}) g.push_back({theta0, theta1, tau, M});
    return g;
}

TEST_F(SpatialExpansionFit, ExpectedFrequenciesSumToOne)
{
    for (bool constant : {true, false})
        for (const Parameters& p : grid()) {
            // theta1 = 20 and M = 0.1: ratio 20/21.1 of the geometric tail, below 1e-13 after 600 classes.
            double sum = 0.0;
            for (double e : spatial_freqs(p, 600, constant)) {
                ASSERT_GE(e, -1e-15);
                sum += e;
            }
            EXPECT_NEAR(sum, 1.0, 1e-12) << (constant ? "constant " : "two demes ") << p.theta0 << " "
                                         << p.theta1 << " " << p.tau << " " << p.M;
        }
}

TEST_F(SpatialExpansionFit, TwoDemesOfOneSizeGiveTheConstantModel)
{
    for (const Parameters& p : grid()) {
        const Parameters same{p.theta1, p.theta1, p.tau, p.M};
        const std::vector<double> two = spatial_freqs(same, 60, false), one = spatial_freqs(same, 60, true);
        for (int k = 0; k < 60; ++k) ASSERT_NEAR(two[k], one[k], 1e-15) << k << " " << p.theta1 << " " << p.tau;
    }
}

// A sum of squared deviations makes the sums of its classes several at a time, and keeps terms for earlier
// parameters: its value must be the one added up from frequencies made one class at a time by a fresh object,
// to the last bit, whatever was known before (fewer classes, other parameters, the same parameters again).
TEST_F(SpatialExpansionFit, SumOfSquaredDeviationsMatchesFrequenciesMadeOneByOne)
{
    const int counts[] = {2, 3, 6, 9, 30, 5, 61, 62};
    std::vector<double> x(70), y(70);
    for (int j = 1; j < 70; ++j) {
        x[j] = j - 1;
        y[j] = 1.0 / (j + 1.0);
    }
    for (bool constant : {true, false}) {
        mismatchSpatialExpansion fit(nullptr, nullptr);
        const std::vector<Parameters> g = grid();
        for (std::size_t n = 0; n < 3 * g.size(); ++n) {
            // Every point again after the next one, with more classes.
            const Parameters& p = g[(n / 3 + n % 3 % 2) % g.size()];
            const int count = counts[n % 8];
            const std::vector<double> e = spatial_freqs(p, count, constant);
            double expected = 0.0;
            for (int j = 1; j <= count - 1; ++j) {
                const double deviation = e[j - 1] - y[j];
                expected += deviation * deviation;
            }
            fit.theta0 = p.theta0;
            fit.theta1 = p.theta1;
            fit.tau = p.tau;
            fit.M = p.M;
            const double ssd = constant ? fit.sum_sq_dev_constant_deme_size(x.data(), y.data(), count)
                                        : fit.sum_sq_dev_different_deme_sizes(x.data(), y.data(), count);
            ASSERT_EQ(ssd, expected) << constant << " " << count << " " << p.theta1 << " " << p.tau << " " << p.M;
        }
    }
}

// Parameters at or below 0 are moved to their floors before use; the constant model looks at theta1 only.
TEST_F(SpatialExpansionFit, GuardsMoveParametersToTheirFloors)
{
    mismatchSpatialExpansion fit(nullptr, nullptr);
    fit.theta0 = 3.0;
    fit.theta1 = -1.0;
    fit.tau = 0.0;
    fit.M = -2.0;
    fit.expected_freq_constant_deme_size(2);
    EXPECT_EQ(fit.theta1, 0.01);
    EXPECT_EQ(fit.theta0, 0.01);
    EXPECT_EQ(fit.tau, 0.00001);
    EXPECT_EQ(fit.M, 0.00001);
    fit.theta0 = -1.0;
    fit.theta1 = 2.0;
    fit.expected_freq_constant_deme_size(2);
    EXPECT_EQ(fit.theta0, -1.0);
    fit.expected_freq_different_deme_sizes(2);
    EXPECT_EQ(fit.theta0, 0.01);
    EXPECT_EQ(fit.theta1, 2.0);
}

// A sample whose observed distribution follows the constant-deme-size model over classes 0 .. last.
struct SpatialModelSample {
    PopulDNA sample;
    SpatialModelSample(const Parameters& p, int last, double pairs)
    {
        std::vector<std::int64_t> counts(2 * last + 1, 0);
        const std::vector<double> e = spatial_freqs(p, last + 1, true);
        for (int k = 0; k <= last; ++k) counts[k] = std::llround(pairs * e[k]);
        kavr_test::set_observed_mismatch(sample, counts, last);
    }

    // The observed frequencies as the fits read them, into x and y; the class count.
    int frequencies(mismatchSpatialExpansion& fit, std::vector<double>& x, std::vector<double>& y)
    {
        x.assign(fit.capacity + 10, 0.0);
        y.assign(fit.capacity + 10, 0.0);
        int count = 0;
        double pairs = 0.0;
        fit.get_observed_mismatch(x.data(), y.data(), count, pairs);
        for (int j = 0; j <= count; ++j) y[j] /= pairs;
        return count;
    }
};

// The three-parameter search takes three draws per start and the four-parameter search four, in that order; on
// an exact distribution the three-parameter search finds its parameters.
TEST_F(SpatialExpansionFit, SearchesDrawTheirStartsAndFindExactParameters)
{
    SpatialModelSample m({2.0, 2.0, 6.0, 4.0}, 30, 1e15);
    mismatchSpatialExpansion fit(&m.sample, nullptr);
    fit.set_parameters(0.0, 0.0, 0.0, 0.0, 1.0);
    std::vector<double> x, y;
    const int count = m.frequencies(fit, x, y);

    struct Case {
        bool constant;
        int draws;
    };
    for (const Case& c : {Case{true, 9}, Case{false, 40}}) {
        seed(4242);
        int idum = 1;
        double after = 0.0;
        for (int k = 0; k <= c.draws; ++k) after = static_cast<double>(ran3(&idum));
        seed(4242);
        if (c.constant) {
            EXPECT_EQ(fit.search_constant_deme_size(x.data(), y.data(), count, fit.max_iterations, fit.tolerance), 1);
            EXPECT_LT(fit.fit_ssd, 1e-8);
            EXPECT_NEAR(fit.tau, 6.0, 0.05);
            EXPECT_NEAR(fit.theta1, 2.0, 0.05);
            EXPECT_NEAR(fit.M, 4.0, 0.2);
            EXPECT_EQ(fit.theta0, fit.theta1);
        } else {
            fit.search_different_deme_sizes(x.data(), y.data(), count, fit.max_iterations, fit.tolerance);
            EXPECT_LT(fit.fit_ssd, 1e-6);
        }
        EXPECT_EQ(static_cast<double>(ran3(&idum)), after) << (c.constant ? "three" : "four") << " parameters";
    }
}

// The four-parameter search from the same starts: the best sum of squares never grows with the iteration
// limit, since a move of theta1 that is not taken leaves theta0 as it was.
TEST_F(SpatialExpansionFit, FourParameterSearchNeverEndsAboveAPointItTook)
{
    SpatialModelSample m({2.0, 2.0, 6.0, 4.0}, 30, 1e6);
    mismatchSpatialExpansion fit(&m.sample, nullptr);
    std::vector<double> x, y;
    const int count = m.frequencies(fit, x, y);
    double previous = 1.0;
    for (int limit = 1; limit <= 20; ++limit) {
        seed(99);
        fit.search_different_deme_sizes(x.data(), y.data(), count, limit, fit.tolerance);
        ASSERT_LE(fit.fit_ssd, previous) << "limit " << limit;
        previous = fit.fit_ssd;
    }
}

// Searches cut at two iterations: the three-parameter search returns 0 and logs nothing; the four-parameter
// search logs one line per start and leaves not_converged set, which it never clears.
TEST_F(SpatialExpansionFit, SearchesStoppedAtTheirIterationLimit)
{
    SpatialModelSample m({2.0, 2.0, 6.0, 4.0}, 30, 1e6);
    mismatchSpatialExpansion fit(&m.sample, nullptr);
    std::vector<double> x, y;
    const int count = m.frequencies(fit, x, y);
    seed(5);
    {
        kavr_test::LogCapture log;
        EXPECT_EQ(fit.search_constant_deme_size(x.data(), y.data(), count, 2, fit.tolerance), 0);
        EXPECT_EQ(fit.not_converged, 1);
        EXPECT_EQ(log.text(), "");
    }
    fit.not_converged = 0;
    kavr_test::LogCapture log;
    fit.search_different_deme_sizes(x.data(), y.data(), count, 2, fit.tolerance);
    EXPECT_EQ(fit.not_converged, 1);
    std::istringstream lines(log.text());
    int logged = 0;
    for (std::string line; std::getline(lines, line); ++logged)
        EXPECT_EQ(line.rfind("\t\tno convergence after 2 steps (#=", 0), 0u) << line;
    EXPECT_EQ(logged, 10);
}

// A distribution whose best M is unbounded stops at 99999 after the three-parameter search.
TEST_F(SpatialExpansionFit, RunawayMIsCapped)
{
    SpatialModelSample m({1.0, 1.0, 5.0, 1e9}, 30, 1e12);
    mismatchSpatialExpansion fit(&m.sample, nullptr);
    fit.set_parameters(0.0, 0.0, 0.0, 0.0, 1.0);
    std::vector<double> x, y;
    const int count = m.frequencies(fit, x, y);
    seed(7);
    fit.search_constant_deme_size(x.data(), y.data(), count, fit.max_iterations, fit.tolerance);
    EXPECT_EQ(fit.M, 99999.0);
}

}  // namespace
