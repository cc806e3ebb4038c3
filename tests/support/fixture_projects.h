// Test support: reads a whole project file into a Project the way the run
// sequence does before a run, for tests of what comes after the read.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "project/cleaner.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "run/project_run.h"
#include "settings/run_globals.h"
#include "support/log_capture.h"
#ifdef KAVR_TEST_DATA
#include "support/kavrcore_folder.h"
#endif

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

// Reads `path` as a run reads it: the run's copy of its lines (and of its
// external files) in its result folder, read by the line reader; the copies
// are deleted after. The result of Project::newOpen, 0 when no copy was made.
inline int read_as_run(Project& project, const std::filesystem::path& path)
{
    cleaner copies;
    // A blank is what a run hands in for its first project.
    copies.clean(' ', path.string().c_str());
    const char* copy = copies.get_clean_project_file();
    const int read = copy ? read_project_file(project, copy) : 0;
    copies.delete_copies();
    return read;
}

// Prepares a project read by read_project_file as a run does before its analyses, for the tasks of `task_mask`:
// DNA upper-cased, the task check, and the locus separator of haplotypic DNA or RFLP data removed. The result of
// the task check; the log lines are dropped.
inline int prepare_as_run(Project& project, int task_mask)
{
    LogCapture quiet;
    project.samples.convert_dna_upper();
    project.calc_settings.TaskNumber = task_mask;
    if (!project.make_run_possible()) return 0;
    const ProfileSettings& profile = project.profile;
    if (!profile.GenotypicData && (profile.DataType == DNA_DATA || profile.DataType == RFLP_DATA) &&
        profile.LocusSeparator != 0)
        remove_locus_separator(project);
    return 1;
}

#ifdef KAVR_TEST_DATA  // benchmarks include this header without the tests' data
// One of the complete fixture projects of tests/data/projects, by name.
inline int read_fixture_project(Project& project, const std::string& name)
{
    return read_project_file(project, std::filesystem::path(KAVR_TEST_DATA) / "projects" / (name + ".kzp"));
}
#endif

// Reads `path` and prepares its samples as a run does before the per-sample pass (the task check, with the
// profile's data type and these tasks, after `edit` changed the settings); the result of the task check, 0 when
// the read failed.
inline int prepare_project_file(Project& project, const std::filesystem::path& path, int task_number,
                                const std::function<void(settings&)>& edit = nullptr)
{
    if (!read_project_file(project, path)) return 0;
    LogCapture quiet;
    settings& s = project.calc_settings;
    if (edit) edit(s);
    s.TaskNumber = task_number;
    s.DataType = project.profile.DataType;
    s.GenotypicData = project.profile.GenotypicData;
    s.GameticPhase = project.profile.GameticPhase;
    return project.make_run_possible();
}

#ifdef KAVR_TEST_DATA
// The per-sample pass on a prepared project: its result text, then "----- log" and its log, times masked.
inline std::string run_sample_pass(Project& project)
{
    std::ostringstream out;
    settings& s = project.calc_settings;
    s.ResultStream = &out;
    LogCapture log;
    // As a project run does before its pass: no pooled sites or alleles left from an earlier project.
    GlobalSiteFlags.Flush();
    GlobalAlleleDB.clear();
    project.samples.run_analyses(s);
    s.ResultStream = nullptr;
    return masked_times(out.str() + "----- log\n" + log.renumbered());
}
#endif

}  // namespace kavr_test
