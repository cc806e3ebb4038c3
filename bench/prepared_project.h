// A generated project text written into a file, read and prepared for a run of `tasks`, as the run driver
// prepares a project before the samples' pass.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "project/project.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/temp_folder.h"

namespace kavr_bench {

// `edit` changes the settings before the tasks are checked; false after SkipWithError.
template <class Edit>
bool prepare(benchmark::State& state, Project& project, const std::string& path, const std::string& text, int tasks,
             Edit&& edit)
{
    kavr_test::TempFolder::write(path, text);
    std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", path.c_str());
    project.set_output_names();
    project.profile.set_defaults();
    project.profile.RunSettings = &project.calc_settings;
    settings& s = project.calc_settings;
    if (!project.newOpen()) {
        state.SkipWithError("generated project not read");
        return false;
    }
    edit(s);
    s.TaskNumber = tasks;
    s.DataType = project.profile.DataType;
    s.GenotypicData = project.profile.GenotypicData;
    s.GameticPhase = project.profile.GameticPhase;
    if (!project.make_run_possible()) {
        state.SkipWithError("generated project refused");
        return false;
    }
    return true;
}

}  // namespace kavr_bench
