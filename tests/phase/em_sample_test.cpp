// The EM analysis of a sample as the per-sample pass runs it: the fixture samples over a table of settings with
// the generator seeded, the result text and the log against golden files; then the section's edge cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "em_test_support.h"
#include "foundation/random.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/phase_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Restarts the shared random sequence: ran3 reinitialises itself when the value it is pointed to
// is negative, so callers pass a positive seed and the sign is turned here. With a seed of 0 there
// would be no negative value and so no restart.
void seed_generator(int seed)
{
    int s = -seed;
    ran3(&s);
}

// With KAVR_REGENERATE_GOLDEN set, the file is rewritten first and then read back, so such a run
// compares the text with itself. The temporary stream closes at the end of its statement, which
// puts the text on disk before the comparison reads it. Binary mode keeps line ends as they are.
void expect_golden(const std::string& name, const std::string& actual)
{
    const fs::path path = fs::path(KAVR_TEST_DATA) / "phase" / "golden" / (name + ".txt");
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
    EXPECT_EQ(actual, kavr_test::read_whole_file(path)) << name;
}

// One row of the golden table: `golden` is the file name without ".txt", `sample` the index passed
// to phase_sample, and `set` the changes made on top of the settings shared by all rows.
struct SettingsCase {
    const char* golden;
    const char* fixture;
    int sample;
    std::function<void(settings&)> set;
};

TEST(EMSample, ResultsAndLogMatchTheGoldenFiles)
{
    const SettingsCase cases[] = {
        {"conventional_compact_bootstrap_pairs_loci", "microsat_unphased", 0,
         [](settings& s) {
             s.CompactHaplotypeDataBaseEM = 1;
             s.NumBootstrapReplicatesEM = 20;
             s.ComputeAllSubHaplotypesEM = 1;
             s.ComputeAllAllelesEM = 1;
         }},
        {"zipper_three_orders_then_loci", "microsat_unphased", 1,
         [](settings& s) {
             s.EMUseZipper = 1;
             s.EMWinSize = 2;
             s.EMNumZipRandOrders = 3;
             s.ComputeAllAllelesEM = 1;
         }},
        {"inbreeding_estimated", "microsat_unphased", 1, [](settings& s) { s.EMEstimateInbreedingCoeff = 1; }},
        {"inbreeding_fixed", "microsat_unphased", 0,
         [](settings& s) {
             s.EMEstimateInbreedingCoeff = 1;
             s.EMInbreedingFixedVal = 0.25;
         }},
        {"no_header", "microsat_unphased", 0,
         [](settings& s) {
             s.PrintSampleHeader = 0;
             s.NumBootstrapReplicatesEM = 3;
             s.ComputeAllSubHaplotypesEM = 1;
         }},
        {"recessive_standard", "standard_recessive", 0,
         [](settings& s) {
             s.RecessiveAllelesEM = 1;
             s.NumBootstrapReplicatesEM = 5;
         }},
    };
    for (const SettingsCase& c : cases) {
        // A new project for each row keeps one row's settings from reaching the next.
        Project project;
        settings& s = project.calc_settings;
        s.TaskNumber = HAPLOTYPE_FREQ_TASK;
        s.ComputeAllHaplotypesEM = 1;
        s.InitialConditionsEM = 5;
        s.NumInitCondBootstrapEM = 2;
        // Runs after the shared values, so a row may override them, and before the fixture is
        // prepared, because the preparation receives the project that holds these settings.
        c.set(s);
        ASSERT_EQ(kavr_test::prepare_phase_fixture(project, c.fixture), 1) << c.golden;
        std::ostringstream out;
        s.ResultStream = &out;
        // Seeded after the preparation, so any draw made there cannot shift the sequence the
        // analysis sees.
        seed_generator(2718);
        kavr_test::LogCapture log;
        const int result = kavr_test::phase_sample(project, c.sample).comp_gam_phase_EM(s);
        expect_golden(c.golden, out.str() + "\n----- log\n" + log.renumbered() + "----- result " +
                                    std::to_string(result) + "\n");
        // The settings live in the project, which outlives `out`; the pointer is dropped before
        // the stream is destroyed.
        s.ResultStream = nullptr;
        project.clean_up();
    }
}

// The text of the line that starts with `head`, without it.
std::string line_after(const std::string& text, const std::string& head)
{
    const auto at = text.find(head);
    // A marker instead of an empty string lets a case expect that the line is absent, as the
    // conventional run below does.
    if (at == std::string::npos) return "(none)";
    const auto end = text.find('\n', at);
    // When no newline follows, `end` is npos and the count exceeds what is left, so substr returns
    // the rest of the text.
    return text.substr(at + head.size(), end - at - head.size());
}

TEST(EMSample, ZipperWindows)
{
    // Ten loci, two alleles each, in five individuals.
    std::vector<kavr_test::HandIndividual> individuals;
    const char* a[2] = {"0", "1"};
    for (int i = 0; i < 5; ++i) {
        kavr_test::HandIndividual ind;
        for (int l = 0; l < 10; ++l) {
            ind.first.push_back(a[(i + l) % 2]);
            // The comparison yields 0 or 1 and picks the allele: individual 1 gets "1" at l = 0,
            // 3, 6 and 9, individuals 0 and 3 get it at every locus.
            ind.second.push_back(a[(i * l) % 3 == 0]);
        }
        individuals.push_back(ind);
    }
    // Only whole windows are expected: ten loci hold three windows of 3, hence 9 loci, or two of
    // 4, hence 8. Sizes 0 and 12 do not fit ten loci; they give one warning and all ten loci.
    const struct {
        int window, orders, use_zipper;
        const char* loci;
        const char* log;
    } cases[] = {
        {3, 0, 1, "1 2 3 4 5 6 7 8 9 ", ""},
        {4, 0, 1, "1 2 3 4 5 6 7 8 ", ""},
        {0, 0, 1, "1 2 3 4 5 6 7 8 9 10 ",
         "   1 #[WARNING # 1] from function \"PopGenetics::comp_gam_phase_EM()\" : invalid value assigned to keyword\n"},
        {12, 0, 1, "1 2 3 4 5 6 7 8 9 10 ",
         "   1 #[WARNING # 1] from function \"PopGenetics::comp_gam_phase_EM()\" : invalid value assigned to keyword\n"},
        {3, 0, 2, "(none)", ""},
    };
    for (const auto& c : cases) {
        kavr_test::HandSample hs(individuals);
        settings s;
        s.ComputeAllHaplotypesEM = 1;
        s.InitialConditionsEM = 2;
        s.EMUseZipper = c.use_zipper;
        s.EMWinSize = c.window;
        s.EMNumZipRandOrders = c.orders;
        std::ostringstream out;
        s.ResultStream = &out;
        seed_generator(1);
        kavr_test::LogCapture log;
        EXPECT_EQ(hs.sample.comp_gam_phase_EM(s), 1);
        EXPECT_EQ(line_after(out.str(), "Loci within window                          : "), c.loci) << c.window;
        if (c.use_zipper == 1) {
            // The table asks for 0 random orders, yet one order is reported.
            EXPECT_EQ(line_after(out.str(), "Number or loci order                        : "), "1");
        } else {
            EXPECT_NE(out.str().find("Conventional EM algorithm  (one pass)"), std::string::npos);
        }
        std::string warnings;
        std::istringstream lines(log.renumbered());
        for (std::string line; std::getline(lines, line);)
            if (line.find("#[") != std::string::npos) warnings += line + "\n";
        EXPECT_EQ(warnings, c.log) << c.window;
        s.ResultStream = nullptr;
    }
}

TEST(EMSample, StopBeforeTheBootstrapEndsTheSection)
{
    Project project;
    settings& s = project.calc_settings;
    s.TaskNumber = HAPLOTYPE_FREQ_TASK;
    s.ComputeAllHaplotypesEM = 1;
    s.InitialConditionsEM = 2;
    s.NumBootstrapReplicatesEM = 5;
    ASSERT_EQ(kavr_test::prepare_phase_fixture(project, "microsat_unphased"), 1);
    std::ostringstream out;
    s.ResultStream = &out;
    seed_generator(3);
    // Drops any request left by an earlier test, so the one made below is the only one in force.
    clear_run_requests();
    kavr_test::LogCapture log;
    // The estimation sees the request after its first start and ends; the section's check before the
    // bootstrap then ends the section.
    request_stop();
    EXPECT_EQ(kavr_test::phase_sample(project, 0).comp_gam_phase_EM(s), -1000);
    // The request is global to the process and would otherwise stop the analyses of later tests.
    clear_run_requests();
    EXPECT_EQ(s.StopFlag, 1);
    // The header line shows that the section had begun; the missing frequency heading shows that
    // it ended before its results.
    EXPECT_NE(out.str().find("No. of bootstraps for generating s.d.'s      : 5\n"), std::string::npos);
    EXPECT_EQ(out.str().find("Maximum-likelihood haplotype frequencies"), std::string::npos);
    s.ResultStream = nullptr;
    project.clean_up();
}

}  // namespace
