// Tajima's and Fu's sections of the per-sample pass against independent routes: the worked values of Tajima's D,
// Fu's FS and E[k] from an exact enumeration of the Ewens sampling formula with integer Stirling numbers, the
// means of 2,000 simulated samples against their expectations, a stop from another thread during the
// simulations, and the sample fields and rows of the neutrality tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "foundation/random.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/fixture_projects.h"
#include "support/golden.h"

namespace {

namespace fs = std::filesystem;

const fs::path worked = fs::path(KAVR_TEST_DATA) / "pass" / "tajima_worked.kzp";

PopGenetics& sample(Project& project, int k) { return static_cast<PopGenetics&>(*project.samples.populations[k]); }

// The number after `label` in the section text of the sample named `name`.
double value_after(const std::string& text, const std::string& name, const std::string& label)
{
    const std::size_t section = text.find("(" + name + ")");
    const std::size_t at = text.find(label, section);
    if (section == std::string::npos || at == std::string::npos) return NAN;
    return std::stod(text.substr(text.find(':', at) + 1));
}

int seed_of_run = -5151;

std::string run_worked(Project& project, int tasks, int replicates)
{
    EXPECT_EQ(kavr_test::prepare_project_file(project, worked, tasks,
                                              [replicates](settings& s) { s.NumSimulFuTest = replicates; }),
              1);
    int idum = seed_of_run;
    ran3(&idum);
    return kavr_test::run_sample_pass(project);
}

TEST(TajimaSection, WorkedValuesOfTenSequences)
{
    Project project;
    const std::string text = run_worked(project, TAJIMA_TASK, 0);
    EXPECT_NE(text.find("Tajima's D                            :  0.52764\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Tajima's D                            : -1.74110\n"), std::string::npos) << text;
    EXPECT_NEAR(sample(project, 0).TajimaD, 0.52764, 5e-6);
    EXPECT_NEAR(sample(project, 1).TajimaD, -1.74110, 5e-6);
    // Without simulations the P value stays not available.
    EXPECT_EQ(sample(project, 0).TajimaP, -1.0);
}

// P(K = k) for n genes and theta by the Ewens sampling formula, |s(n, k)| theta^k / theta(theta+1)...(theta+n-1),
// with the unsigned Stirling numbers of the first kind built exactly in integers.
struct EwensExact {
    long double p[11] = {};
    EwensExact(int n, long double theta)
    {
        std::uint64_t s[11][11] = {};
        s[0][0] = 1;
        for (int m = 1; m <= n; ++m)
            for (int k = 1; k <= m; ++k) s[m][k] = s[m - 1][k - 1] + static_cast<std::uint64_t>(m - 1) * s[m - 1][k];
        long double rising = 1.0L;
        for (int i = 0; i < n; ++i) rising *= theta + i;
        for (int k = 1; k <= n; ++k) p[k] = static_cast<long double>(s[n][k]) * std::pow(theta, k) / rising;
    }
};

TEST(FuSection, FsAndExpectedAllelesAgreeWithTheExactEwensDistribution)
{
    Project project;
    const std::string text = run_worked(project, FU_FS_TASK, 0);
    for (int k = 0; k < 2; ++k) {
        PopGenetics& p = sample(project, k);
        SCOPED_TRACE(p.name.text);
        const int alleles = p.entry_count;
        const EwensExact exact(10, p.ThetaPi);
        long double at_least = 0.0L, mean = 0.0L, total = 0.0L;
        for (int j = 1; j <= 10; ++j) {
            total += exact.p[j];
            mean += j * exact.p[j];
            if (j >= alleles) at_least += exact.p[j];
        }
        ASSERT_NEAR(static_cast<double>(total), 1.0, 1e-15);
        const double fs = static_cast<double>(std::log(at_least / (1.0L - at_least)));
        EXPECT_NEAR(p.FuFs, fs, 1e-9);
        EXPECT_NEAR(p.FuExpectedNumAlleles, static_cast<double>(mean), 1e-12);
        EXPECT_NEAR(value_after(text, p.name.text, "Fs                           :"), fs, 5e-6);
        EXPECT_NEAR(value_after(text, p.name.text, "Exp. No. of alleles          :"), static_cast<double>(mean), 5e-6);
        EXPECT_EQ(p.FuFsP, -1.0);
    }
}

// 2,000 simulated samples: the mean simulated Theta(S) estimates the observed one and the mean k of Fu's
// replicates the sum of theta / (theta + i), each within 3 standard errors; no segregating site gives P = 1.
TEST(NeutralitySimulations, MeansOfTwoThousandReplicatesMeetTheirExpectations)
{
    Project project;
    const int N = 2000;
    const std::string text = run_worked(project, TAJIMA_TASK | FU_FS_TASK, N);
    for (int k = 0; k < 2; ++k) {
        PopGenetics& p = sample(project, k);
        const std::string name = p.name.text;
        SCOPED_TRACE(name);
        const double observed = value_after(text, name, "Obs. Theta(S)");
        const double mean_theta = value_after(text, name, "Mean Theta(S)");
        const double sd_theta = value_after(text, name, "S.D. Theta(S)");
        EXPECT_LT(std::abs(mean_theta - observed), 3.0 * sd_theta / std::sqrt(N));
        const double theta = p.ThetaPi;
        double expected_k = 0.0;
        for (int i = 0; i < 10; ++i) expected_k += theta / (theta + i);
        const double mean_k = value_after(text, name, "Mean k                       :");
        const double sd_k = value_after(text, name, "S.D. k                       :");
        EXPECT_LT(std::abs(mean_k - expected_k), 3.0 * sd_k / std::sqrt(N));
        EXPECT_GE(p.TajimaP, 0.0);
        EXPECT_GE(p.FuFsP, 0.0);
    }
    PopGenetics& uniform = sample(project, 2);
    EXPECT_EQ(uniform.TajimaD, 0.0);
    EXPECT_EQ(uniform.TajimaP, 1.0);
    EXPECT_NE(text.find("P(D simul < D obs)                    :  1.00000"), std::string::npos);
}

// Seeded Tajima and Fu series on the ten-copy samples and on one of 90,000 gene copies, with whole weights (the
// simulated means come from the copies of each state) and with a transition weight of 0.5 (from every pair of
// distinct sequences, whose products of two counts reach 2,025,000,000 there): the figures of the sections and
// their exact values, stored when those products were taken in an int (which these samples fit), stay to the last
// bit.
TEST(NeutralitySimulations, SeededSeriesKeepTheirFigures)
{
    const fs::path fits = fs::path(KAVR_TEST_DATA) / "pass" / "tajima_fits.kzp";
    std::string all;
    for (const auto& [file, replicates] : {std::pair{worked, 300}, std::pair{fits, 12}}) {
        for (const double transition_weight : {1.0, 0.5}) {
            Project project;
            ASSERT_EQ(kavr_test::prepare_project_file(project, file, TAJIMA_TASK | FU_FS_TASK,
                                                      [&](settings& s) {
                                                          s.NumSimulFuTest = replicates;
                                                          s.TransitionWeight = transition_weight;
                                                      }),
                      1);
            int idum = -4242;
            ran3(&idum);
            all += "== " + file.filename().string() + ", transition weight " + std::to_string(transition_weight) +
                   "\n";
            // The lines of the observed and the simulated figures.
            std::istringstream text(kavr_test::run_sample_pass(project));
            for (std::string line; std::getline(text, line);)
                for (const char* start : {"== Sample", "Tajima's D ", "Fs ", "Obs. ", "Mean ", "S.D. ", "P(", "Prob("})
                    if (line.rfind(start, 0) == 0) all += line + "\n";
            for (int k = 0; k < project.samples.populations.item_count; ++k) {
                const PopGenetics& p = sample(project, k);
                char values[200];
                std::snprintf(values, sizeof values, "%s: D %.17g P %.17g FS %.17g P %.17g\n", p.name.text,
                              p.TajimaD, p.TajimaP, p.FuFs, p.FuFsP);
                all += values;
            }
        }
    }
    const std::string golden = (fs::path(KAVR_TEST_DATA) / "pass" / "seeded_neutrality.txt").string();
    EXPECT_EQ(all, kavr_test::golden_text(golden, all));
}

// Tajima's D of a sample of 120,000 gene copies, two halves that differ at one site, against its closed form; its
// simulated samples are summarised with products of two counts past an int.
TEST(TajimaSection, ASampleOf120000GeneCopies)
{
    Project project;
    ASSERT_EQ(kavr_test::prepare_project_file(project, fs::path(KAVR_TEST_DATA) / "pass" / "tajima_large.kzp",
                                              TAJIMA_TASK, [](settings& s) { s.NumSimulFuTest = 10; }),
              1);
    int idum = -120000;
    ran3(&idum);
    const std::string text = kavr_test::run_sample_pass(project);
    const long double n = 120000.0L, S = 1.0L;
    const long double k = 60000.0L * 60000.0L / (n * (n - 1.0L) / 2.0L);
    long double a1 = 0.0L, a2 = 0.0L;
    for (int i = 1; i < 120000; ++i) {
        a1 += 1.0L / i;
        a2 += 1.0L / (static_cast<long double>(i) * i);
    }
    const long double b1 = (n + 1.0L) / (3.0L * (n - 1.0L));
    const long double b2 = 2.0L * (n * n + n + 3.0L) / (9.0L * n * (n - 1.0L));
    const long double c1 = b1 - 1.0L / a1;
    const long double c2 = b2 - (n + 2.0L) / (a1 * n) + a2 / (a1 * a1);
    const long double e1 = c1 / a1, e2 = c2 / (a1 * a1 + a2);
    const double D = static_cast<double>((k - S / a1) / std::sqrt(e1 * S + e2 * S * (S - 1.0L)));
    const PopGenetics& p = sample(project, 0);
    EXPECT_NEAR(p.TajimaD, D, 1e-9 * std::fabs(D)) << text;
    // The ten simulated samples were drawn and summarised.
    EXPECT_GE(p.TajimaP, 0.0) << text;
    EXPECT_LE(p.TajimaP, 1.0) << text;
    EXPECT_NE(text.find("No. of simulations"), std::string::npos) << text;
}

// A stop asked from another thread once the simulations have begun ends the section at its next check: the
// row is left without its tail and the P value not available, and no later section of the sample is written.
TEST(NeutralitySimulations, StopFromAnotherThreadEndsTheSeries)
{
    for (const int task : {TAJIMA_TASK, FU_FS_TASK}) {
        Project project;
        ASSERT_EQ(kavr_test::prepare_project_file(project, worked, task | EWENS_WATTERSON_TASK,
                                                  [](settings& s) { s.NumSimulFuTest = 100000000; }),
                  1);
        WorkDone = 0.0;
        WorkTotal = 1e12;  // a stop is taken over only while a work estimate is in force
        clear_run_requests();
        // Fu's test comes after the first sample's Ewens-Watterson series, which ticks once per 100 samples:
        // the stop must wait for those ticks to fall within Fu's series.
        const int ew_reps = project.calc_settings.NumIterationsNeutralityTests;
        const double start_ticks = task == TAJIMA_TASK ? 1.0 : (ew_reps + 99) / 100 + 1.0;
        std::atomic<bool> done{false};
        std::thread stopper([&done, start_ticks] {
            while (WorkDone.load() < start_ticks && !done.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            request_stop();
        });
        const std::string text = kavr_test::run_sample_pass(project);
        done = true;
        stopper.join();
        clear_run_requests();
        PopGenetics& first = sample(project, 0);
        EXPECT_EQ(task == TAJIMA_TASK ? first.TajimaP : first.FuFsP, -1.0);
        EXPECT_EQ(text.find("No. of simulations"), std::string::npos) << text;
        // Only the first sample got its observed block; the others end at their first abort check.
        const char* observed_line = task == TAJIMA_TASK ? "Tajima's D      " : "Theta(Pi)       ";
        const std::size_t at = text.find(observed_line);
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(observed_line, at + 1), std::string::npos) << text;
        if (task == TAJIMA_TASK) {
            EXPECT_EQ(text.find("Ewens-Watterson tests of selective neutrality : (shared)"), std::string::npos) << text;
        }
        // The checks come every 50 simulated samples.
        EXPECT_LT(WorkDone.load(), 1000.0);
        project.calc_settings.StopFlag = 0;
        WorkTotal = 0.0;
    }
}

}  // namespace
