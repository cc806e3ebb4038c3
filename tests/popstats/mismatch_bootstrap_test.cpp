// Tests of the bootstrap shared by the expansion fits, driven by a scripted model in place of the coalescent:
// the positions read in the sorted replicates, the printed blocks, ties in the P values, the stop request and
// the end of a bootstrap whose attempts keep failing.
#include "popstats/mismatch_bootstrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "popstats/mismatch_test_support.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/log_capture.h"

namespace {

using kavr_test::HandMismatchSample;

TEST(MismatchBootstrap, PositionsInTheSortedReplicates)
{
    struct Case {
        int replicates;
        BootstrapIndices expected;
    };
    const std::vector<Case> cases = {
        {1, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0, 0}}},
        {10, {{0, 0, 0}, {9, 9, 9}, {0, 0, 8, 8}}},
        {20, {{0, 0, 1}, {19, 19, 19}, {0, 0, 18, 18}}},
        {100, {{0, 2, 5}, {99, 97, 95}, {1, 4, 94, 96}}},
        {1000, {{5, 25, 50}, {995, 975, 950}, {24, 49, 949, 974}}},
    };
    for (const Case& c : cases) {
        const BootstrapIndices got = bootstrap_indices(c.replicates);
        EXPECT_TRUE(std::equal(got.low, got.low + 3, c.expected.low)) << c.replicates;
        EXPECT_TRUE(std::equal(got.high, got.high + 3, c.expected.high)) << c.replicates;
        EXPECT_TRUE(std::equal(got.stored, got.stored + 4, c.expected.stored)) << c.replicates;
    }
}

// In place of simulation and refit: attempt a gives a made-up distribution and refit values; `fails(a)` makes
// the attempt fail, `stop_at` raises the stop flag at that attempt.
class ScriptedModel {
public:
    ScriptedModel(ann_missmatch& fit, settings& run_settings) : fit_(fit), settings_(run_settings) {}

    std::function<bool(int)> fails = [](int) { return false; };
    int stop_at = -1;
    int attempts = 0;

    ann_missmatch& fit() { return fit_; }
    const BootstrapTexts& texts() const
    {
        static const BootstrapTexts t = {"scripted: no memory\n", "\n---------------------\n",
                                         "\nConfidence region for the observed mismatch:\n\n",
                                         {"Tau:", "Theta0:", "Theta1:"}};
        return t;
    }
    void prepare() {}
    void save()
    {
        saved_[0] = fit_.tau;
        saved_[1] = fit_.theta0;
        saved_[2] = fit_.theta1;
    }
    void restore()
    {
        fit_.tau = saved_[0];
        fit_.theta0 = saved_[1];
        fit_.theta1 = saved_[2];
    }
    void restore_at_end() { restore(); }
    int simulate(double* x, double* y)
    {
        const int a = attempts++;
        if (a == stop_at) settings_.StopFlag = 1;
        fit_.tau = fit_.theta0 = fit_.theta1 = -1.0;  // must not survive the restores
        if (fails(a)) return 0;
        double total = 0.0;
        for (int j = 1; j <= 8; ++j) total += y[j] = 1 + (j + a) % 3;
        for (int j = 1; j <= 8; ++j) y[j] /= total;
        for (int j = 9; j < fit_.capacity; ++j) y[j] = 0.0;
        fit_.sim_pol_sites = 10 + a * 11 % 20;
        return 1;
    }
    int refit(const double*, const double*, int)
    {
        const int a = attempts - 1;
        // Twenty distinct values of each, in a scrambled order.
        fit_.tau = 5.0 + (a * 7 % 20) * 0.1;
        fit_.theta0 = 0.5 + (a * 3 % 20) * 0.01;
        fit_.theta1 = 20.0 + (a * 13 % 20);
        // Every third refit ties with the observed sum, every third falls below it.
        fit_.fit_ssd = fit_.obs_ssd * (a % 3 == 0 ? 1.0 : a % 3 == 1 ? 0.5 : 2.0);
        return 1;
    }
    double parameter(int row) const { return row == 0 ? fit_.tau : row == 1 ? fit_.theta0 : fit_.theta1; }
    void store_quantiles(const double* const sorted[3], const int index[4])
    {
        for (int q = 0; q < 4; ++q) fit_.results[RESULT_TAU_QUANTILES + q] = sorted[0][index[q]];
    }
    void print_fit_table(std::ostream& out, const double* x, const double* y, const double* model_freq, int count,
                         double total_pairs) const
    {
        fit_.print_fit_table(out, x, y, model_freq, count, total_pairs);
    }

private:
    ann_missmatch& fit_;
    settings& settings_;
    double saved_[3] = {};
};

// An observed fit to bootstrap: the sample of the fit tests, fitted, with its arrays as the fit leaves them.
struct FittedSample {
    HandMismatchSample h{{6, 3, 4, 2, 1}, {2, 5, 4, 6, 5, 3, 7, 6, 4, 2}};
    settings run_settings;
    ann_missmatch fit{&h.sample, &run_settings};
    std::vector<double> x, y, model;
    double pairs = 0.0;

    explicit FittedSample(int replicates)
    {
        std::ofstream none;
        h.sample.compute_mm_distr(none);
        fit.set_parameters(0.0, 0.0, 0.0, 1.0);
        fit.obs_pol_sites = 12;
        x.assign(fit.capacity + 10, 0.0);
        y.assign(fit.capacity + 10, 0.0);
        model.assign(fit.capacity + 10, 0.0);
        fit.get_observed_mismatch(x.data(), y.data(), fit.class_count, pairs);
        for (int j = 0; j <= fit.class_count; ++j) y[j] /= pairs;
        fit.fit_rogers_harpending(x.data(), y.data(), fit.class_count, fit.max_iterations, fit.tolerance);
        fit.obs_ssd = fit.fit_ssd;
        fit.obs_raggedness = fit.raggedness(x.data(), y.data(), fit.class_count);
        for (int j = 1; j <= fit.class_count; ++j) model[j] = fit.expected_freq(static_cast<int>(x[j]));
        fit.n_boot = replicates;
    }

    std::string run(ScriptedModel& m)
    {
        std::ostringstream out;
        run_mismatch_bootstrap(m, x.data(), y.data(), model.data(), fit.class_count, fit.capacity, out, pairs);
        return out.str();
    }
};

// Twenty replicates: the printed blocks, the P values with their ties, the stored points and the fitted values
// restored at the end.
TEST(MismatchBootstrap, PrintedBlocksAndStoredValues)
{
    FittedSample s(20);
    const double tau = s.fit.tau, theta0 = s.fit.theta0, theta1 = s.fit.theta1;
    ScriptedModel m(s.fit, s.run_settings);
    const double done_before = WorkDone.load();
    const std::string out = s.run(m);
    kavr_test::expect_golden_file(out, kavr_test::mismatch_data("bootstrap_scripted.txt"));
    EXPECT_EQ(s.fit.n_boot, 20);
    EXPECT_DOUBLE_EQ(s.fit.p_ssd, 13.0 / 20.0);  // refits 0, 3, ... tie, 2, 5, ... exceed
    EXPECT_EQ(s.fit.results[RESULT_SSD_P], s.fit.p_ssd);
    // Sorted taus 5.0, 5.1, ... 6.9 read at 0, 0, 18 and 18.
    EXPECT_DOUBLE_EQ(s.fit.results[RESULT_TAU_QUANTILES + 0], 5.0);
    EXPECT_DOUBLE_EQ(s.fit.results[RESULT_TAU_QUANTILES + 1], 5.0);
    EXPECT_DOUBLE_EQ(s.fit.results[RESULT_TAU_QUANTILES + 2], 6.8);
    EXPECT_DOUBLE_EQ(s.fit.results[RESULT_TAU_QUANTILES + 3], 6.8);
    EXPECT_EQ(s.fit.tau, tau);
    EXPECT_EQ(s.fit.theta0, theta0);
    EXPECT_EQ(s.fit.theta1, theta1);
    EXPECT_EQ(WorkDone.load() - done_before, 20.0);
    EXPECT_NE(out.find("alpha=\t0.010\n"), std::string::npos);
    EXPECT_NE(out.find("alpha=\t0.050\n"), std::string::npos);
    EXPECT_NE(out.find("alpha=\t0.100\n"), std::string::npos);
}

// A stop during the replicates: nothing printed, the fitted values and the observed result block kept.
TEST(MismatchBootstrap, StopDuringReplicatesPrintsNothing)
{
    FittedSample s(20);
    const double tau = s.fit.tau, theta0 = s.fit.theta0, theta1 = s.fit.theta1;
    s.fit.results[RESULT_SSD] = s.fit.obs_ssd;
    ScriptedModel m(s.fit, s.run_settings);
    m.stop_at = 6;
    // The stop flag is raised by the scripted simulation of attempt 6 and seen at the check before attempt 7.
    EXPECT_EQ(s.run(m), "");
    EXPECT_EQ(m.attempts, 7);
    EXPECT_EQ(s.fit.tau, tau);
    EXPECT_EQ(s.fit.theta0, theta0);
    EXPECT_EQ(s.fit.theta1, theta1);
    EXPECT_EQ(s.fit.results[RESULT_SSD], s.fit.obs_ssd);
    for (int k = RESULT_SSD_P; k < RESULT_COUNT; k += 2) EXPECT_EQ(s.fit.results[k], 0.0) << k;
    EXPECT_EQ(s.fit.n_boot, 20);
}

// Attempts that keep failing end the bootstrap after 1,000 in a row: with no replicate the fit's table and a
// line saying so, with some the output of those; a log line either way.
TEST(MismatchBootstrap, AttemptsThatKeepFailingEndTheReplicates)
{
    struct Case {
        const char* golden;
        int successes;
    };
    for (const Case& c : {Case{"bootstrap_failed.txt", 0}, Case{"bootstrap_three_replicates.txt", 3}}) {
        SCOPED_TRACE(c.golden);
        kavr_test::LogCapture log;
        FittedSample s(20);
        s.h.sample.name = "Pond";
        ScriptedModel m(s.fit, s.run_settings);
        // Failures between the successes do not add up: only those in a row count.
        m.fails = [&](int a) { return a >= 2 * c.successes || a % 2 == 1; };
        const std::string out = s.run(m);
        kavr_test::expect_golden_file(out, kavr_test::mismatch_data(c.golden));
        const int attempts = c.successes == 0 ? 1000 : 2 * c.successes - 1 + 1000;
        EXPECT_EQ(m.attempts, attempts);
        EXPECT_EQ(s.fit.n_boot, c.successes);
        if (c.successes == 0) {
            EXPECT_EQ(s.fit.results[RESULT_SSD_P], 0.0);
        }
        EXPECT_EQ(log.text(), "Parametric bootstrap of the mismatch fit of sample \"Pond\" ended after 1000 failed "
                              "attempts in a row: " + std::to_string(c.successes) + " of 20 replicates in " +
                                  std::to_string(attempts) + " attempts\n");
    }
}

}  // namespace
