// The mismatch, expansion-fit and neutrality-test sections as a user runs them: kavrcore with KAVR_SEED fixed on
// the pass's fixture projects, over a table of settings (bootstraps and simulations from none to 50, the
// spatial fits of each kind, haplotypes as read or grouped by distance), and on a sample of divergent sequences
// whose spatial fits convert many values below the smallest normal double. The pass's part of every page and log
// and the six summaries these sections write are compared with one golden text per case.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/kavrcore_folder.h"

namespace {

namespace fs = std::filesystem;
using kavr_test::read_whole_file;

constexpr int STATS_TASKS = MISMATCH_TASK | TAJIMA_TASK | EWENS_WATTERSON_TASK | CHAKRABORTY_TASK | FU_FS_TASK;

struct RunCase {
    const char* golden;
    std::vector<std::string> fixtures;
    std::function<void(settings&)> edit;
};

std::string run_case(const RunCase& c)
{
    kavr_test::ProgramFolder folder(fs::path(KAVR_TEST_DATA) / "pass");
    const std::string& dir = folder.dir;
    for (const std::string& name : c.fixtures)
        kavr_test::ProgramFolder::write_settings(dir + "projects/" + name + ".kzs", [&c](settings& s) {
            s.TaskNumber = STATS_TASKS;
            s.MismatchDemogExp = 1;
            s.MismatchSpatialExp = 1;
            s.NumIterationsNeutralityTests = 100;
            c.edit(s);
        });
    folder.ask_every_summary();
    std::vector<std::string> lines = {dir, "use_ass_settings"};
    for (const std::string& name : c.fixtures) lines.insert(lines.end(), {folder.project(name), "0", "0"});
    lines.push_back("end");
    folder.write_run_file(lines);
    EXPECT_EQ(folder.run(), 0) << folder.err();
    EXPECT_EQ(folder.err(), "");
    std::string all;
    for (const std::string& name : c.fixtures)
        all += "===== page of " + name + "\n" + kavr_test::pass_part_of_page(folder.page_of(name)) + "===== log of " +
               name + "\n" + kavr_test::pass_part_of_log(folder.log_of(name));
    for (const char* summary : {"mismatch.sum", "mismatch_sp3.sum", "mismatch_sp4.sum", "only_mismatch_sp.txt",
                                "tajima.sum", "fu_fs.sum"})
        all += std::string("===== ") + summary + "\n" + read_whole_file(dir + "batch/" + summary);
    folder.expect_golden(all, c.golden);
    return all;
}

TEST(SampleStatsRun, SectionsLogsAndSummariesOverATableOfSettings)
{
    const std::vector<std::string> every_type = {"dna_haplotypes", "dna_genotypes", "rflp",     "microsat_unphased",
                                                 "microsat_phased", "standard",      "frequency"};
    const RunCase cases[] = {
        // 20 bootstraps, 50 simulations, both spatial fits, haplotypes grouped at distance 0.
        {"stats_grouped_50.txt", every_type,
         [](settings& s) {
             s.NumBootExpDem = 20;
             s.NumSimulFuTest = 50;
             s.MismatchSpatialExpNumParams = 2;
             s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
         }},
        // No bootstrap and no simulation, the three-parameter spatial fit, haplotypes as read, gamma correction.
        {"stats_none.txt", {"dna_haplotypes", "rflp"},
         [](settings& s) {
             s.NumBootExpDem = 0;
             s.NumSimulFuTest = 0;
             s.MismatchSpatialExpNumParams = 3;
             s.MismatchGammaAValue = 0.5;
             s.MismatchDistanceMethod = 2;
         }},
        // One simulation, the four-parameter spatial fit only, the sudden block off.
        {"stats_one.txt", {"dna_haplotypes"},
         [](settings& s) {
             s.NumBootExpDem = 20;
             s.NumSimulFuTest = 1;
             s.MismatchSpatialExpNumParams = 4;
             s.MismatchDemogExp = 0;
         }},
        // Twelve divergent sequences, the mismatch alone: the sudden fit and both spatial fits, 3 bootstraps.
        {"stats_divergent.txt", {"dna_divergent"},
         [](settings& s) {
             s.TaskNumber = MISMATCH_TASK;
             s.NumBootExpDem = 3;
             s.MismatchSpatialExpNumParams = 2;
         }},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.golden);
        run_case(c);
    }
}

}  // namespace
