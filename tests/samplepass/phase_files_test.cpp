// The frame of the GSP phase files written by the per-sample pass: the list, the best-phase file and one file
// per retained state with their profile, one block per sample and the closing structure, against golden files;
// the project's missing-data character; a project without samples; a folder that cannot be made.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "foundation/errors.h"
#include "project/project.h"
#include "samplepass/phase_files.h"
#include "settings/settings.h"
#include "support/fixture_projects.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path pass_data = fs::path(KAVR_TEST_DATA) / "pass";

// Runs the pass with phase files asked for, the result page in `folder`; the list file, then every phase file
// it names, each under its name.
std::string phase_files_of_pass(Project& project, const kavr_test::TempFolder& folder, int states)
{
    settings& s = project.calc_settings;
    s.GibbsOutputGamPhase = 1;
    s.GibbsNumSamples = states;
    std::snprintf(s.ResultFileName, sizeof s.ResultFileName, "%s", folder.at("page.htm").c_str());
    std::ostringstream out;
    s.ResultStream = &out;
    {
        kavr_test::LogCapture quiet;
        project.samples.run_analyses(s);
    }
    s.ResultStream = nullptr;
    const std::string list_path = folder.at("PhaseDistribution/GSP_PhaseDistribution.kzb");
    EXPECT_STREQ(phase_batch_file_name.text, list_path.c_str());
    const std::string list = kavr_test::read_whole_file(list_path);
    std::string text = "----- GSP_PhaseDistribution.kzb\n" + list;
    std::istringstream names(list);
    for (std::string name; std::getline(names, name);)
        text += "----- " + name + "\n" + kavr_test::read_whole_file(folder.at("PhaseDistribution/" + name));
    return text;
}

void expect_golden(const std::string& name, const std::string& actual)
{
    EXPECT_EQ(actual, kavr_test::golden_text((pass_data / "golden" / (name + ".txt")).string(), actual)) << name;
}

TEST(PhaseFiles, FrameOfEveryFileWithTwoStatesAndBlankedNames)
{
    kavr_test::TempFolder folder;
    Project project;
    // The project's own missing-data character goes into the profile, as the sampler's records use it.
    std::string text = kavr_test::read_whole_file(pass_data / "dna_haplotypes.kzp");
    text.replace(text.find("MissingData = '?'"), 17, "MissingData = '*'");
    kavr_test::TempFolder::write(folder.at("blanked.kzp"), text);
    ASSERT_EQ(kavr_test::prepare_project_file(project, folder.at("blanked.kzp"), STANDARD_INDICES_TASK), 1);
    expect_golden("phase_files_two_states", phase_files_of_pass(project, folder, 2));
    project.clean_up();
}

TEST(PhaseFiles, NoRetainedStateWritesTheBestPhaseFileAlone)
{
    kavr_test::TempFolder folder;
    Project project;
    ASSERT_EQ(kavr_test::prepare_project_file(project, pass_data / "microsat_unphased.kzp", STANDARD_INDICES_TASK), 1);
    expect_golden("phase_files_no_state", phase_files_of_pass(project, folder, 0));
    project.clean_up();
}

TEST(PhaseFiles, ProjectWithoutSamplesGetsProfileAndStructureOnly)
{
    kavr_test::TempFolder folder;
    Project project;
    project.calc_settings.DataType = 2;
    expect_golden("phase_files_no_sample", phase_files_of_pass(project, folder, 1));
}

TEST(PhaseFiles, ProfileOfAnUnknownDataTypeEndsItsDataTypeLine)
{
    std::ostringstream out;
    write_profile_header(my_string("t"), 0, 7, '?', out);
    EXPECT_NE(out.str().find("\tDataType=\n\tMissingData='?'\n"), std::string::npos) << out.str();
}

TEST(PhaseFiles, AFolderThatCannotBeMadeIsLoggedAndNoListIsOffered)
{
    kavr_test::TempFolder folder;
    // A file where the folder of the phase files would go.
    kavr_test::TempFolder::write(folder.at("PhaseDistribution"), "");
    phase_batch_file_name = my_string(folder.at("earlier.kzb").c_str());
    Project project;
    project.calc_settings.GibbsOutputGamPhase = 1;
    project.calc_settings.GibbsNumSamples = 1;
    std::snprintf(project.calc_settings.ResultFileName, sizeof project.calc_settings.ResultFileName, "%s",
                  folder.at("page.htm").c_str());
    kavr_test::LogCapture log;
    project.samples.run_analyses(project.calc_settings);
    EXPECT_STREQ(phase_batch_file_name.text, "none");
    EXPECT_NE(log.text().find(folder.at("PhaseDistribution")), std::string::npos) << log.text();
}

}  // namespace
