// Test support for the tests of the token readers of the project file's sections: run settings whose folders are
// the fixture folder of those readers, the comparison of a transcript with its golden file, and what a reader left
// in its stream with the carriage returns dropped, so that the CRLF copy of a case leaves what the LF one does.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string>

#include "project/block_test_support.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace kavr_test {

inline std::filesystem::path token_data_dir() { return std::filesystem::path(KAVR_TEST_DATA) / "token"; }

// While it lives, the project being read is "section.kzp", the name the readers' sentences give their stream.
struct TokenFixtureSettings {
    settings run;
    std::string previous_project = CurrentProjectPath;
    TokenFixtureSettings()
    {
        const std::string folder = token_data_dir().string() + "/";
        std::snprintf(run.ResultFolder, sizeof run.ResultFolder, "%s", folder.c_str());
        std::snprintf(run.ProjectFolder, sizeof run.ProjectFolder, "%s", folder.c_str());
        set_current_project_path("section.kzp");
    }
    ~TokenFixtureSettings() { set_current_project_path(previous_project.c_str()); }
    TokenFixtureSettings(const TokenFixtureSettings&) = delete;
    TokenFixtureSettings& operator=(const TokenFixtureSettings&) = delete;
};

// The transcript of a table of cases equals the golden file of the fixture folder, with LF and with CRLF line ends
// (KAVR_REGENERATE_GOLDEN set: the golden file is written from the transcript first).
inline void expect_token_golden(const char* file, std::string (*transcript)(bool crlf))
{
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(token_data_dir() / file, std::ios::binary) << transcript(false);
    const std::string golden = read_whole_file(token_data_dir() / file);
    EXPECT_EQ(transcript(false), golden);
    EXPECT_EQ(transcript(true), golden);
}

inline std::string rest_without_cr(std::istream& in)
{
    std::string rest = rest_of(in);
    std::erase(rest, '\r');
    return rest;
}

}  // namespace kavr_test
