// The GSP phase sampler in a run as a user starts it: kavrcore on the unphased microsatellite fixture with the
// sampler, the EM after it and the phase files on, seeded through KAVR_SEED. The pass's part of the page, and the
// list and every phase file (the pass's frame around the sampler's records), against golden texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "settings/settings.h"
#include "support/kavrcore_folder.h"

namespace {

namespace fs = std::filesystem;
using kavr_test::read_whole_file;

TEST(GSPPassRun, SectionThenEMAndPhaseFilesOfEverySample)
{
    kavr_test::ProgramFolder folder(fs::path(KAVR_TEST_DATA) / "pass");
    const std::string name = "microsat_unphased";
    folder.write_settings(folder.dir + "projects/" + name + ".kzs", [](settings& s) {
        s.TaskNumber = HAPLOTYPE_FREQ_TASK;
        s.GibbsInferGamPhase = 1;
        s.GibbsBurnIn = 1000;
        s.GibbsSamplingInterval = 10;
        s.GibbsNumSamples = 3;
        s.GibbsOutputGamPhase = 1;
        s.ComputeAllHaplotypesEM = 1;
        s.InitialConditionsEM = 2;
    });
    folder.write_run_file({folder.dir, "use_ass_settings", folder.project(name), "0", "0", "end"});
    ASSERT_EQ(folder.run(), 0) << folder.err();
    EXPECT_EQ(folder.err(), "");

    const std::string page = folder.page_of(name);
    const std::size_t from = page.find("== ANALYSES AT THE INTRA-POPULATION LEVEL");
    const std::size_t to = page.find("END OF RUN NUMBER", from);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::size_t gsp = page.find("Estimation of gametic phase", from);
    EXPECT_LT(gsp, page.find("EM algorithm", gsp == std::string::npos ? from : gsp));
    EXPECT_NE(page.find("EM algorithm", from), std::string::npos);
    folder.expect_golden(page.substr(from, to - from), "gsp_run.page.txt");

    const std::string phases = folder.result_folder(name) + "PhaseDistribution/";
    const std::string list = read_whole_file(phases + "GSP_PhaseDistribution.kzb");
    std::string files = "----- GSP_PhaseDistribution.kzb\n" + list;
    std::istringstream names(list);
    for (std::string file; std::getline(names, file);)
        files += "----- " + file + "\n" + read_whole_file(phases + file);
    folder.expect_golden(files, "gsp_run.phase_files.txt");
}

}  // namespace
