// Test support: reads a whole project file into a Project the way the run
// sequence does before a run, for tests of what comes after the read.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "project/project.h"
#include "settings/run_globals.h"
#include "support/log_capture.h"

namespace kavr_test {

// Reads `path` quietly (its log lines are caught and dropped); the result of
// Project::newOpen.
inline int read_project_file(Project& project, const std::filesystem::path& path)
{
    LogCapture quiet;
    std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", path.string().c_str());
    project.set_output_names();
    project.profile.set_defaults();
    project.profile.RunSettings = &project.calc_settings;
    return project.newOpen();
}

// One of the complete fixture projects of tests/data/projects, by name.
inline int read_fixture_project(Project& project, const std::string& name)
{
    return read_project_file(project, std::filesystem::path(KAVR_TEST_DATA) / "projects" / (name + ".kzp"));
}

}  // namespace kavr_test
