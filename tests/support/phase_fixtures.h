// Test support: the fixture projects of unphased genotypes in tests/data/phase, read by the line reader and
// prepared as a run prepares them before the per-sample pass (the task check, the work estimate, and every
// sample's recessive flag taken from RecessiveAllelesEM), for the tests of the haplotype-frequency estimation,
// the linkage-disequilibrium tests and the phase sampler.
#pragma once

#include <filesystem>
#include <string>

#include "project/popgenetics.h"
#include "project/project.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"

namespace kavr_test {

inline std::filesystem::path phase_fixture_path(const std::string& name)
{
    return std::filesystem::path(KAVR_TEST_DATA) / "phase" / (name + ".kzp");
}

// Reads the project file at `path` into `project` and prepares it with the settings the caller left in
// project.calc_settings (TaskNumber, RecessiveAllelesEM, ...); every log line is dropped. 1 when the project is
// ready for the per-sample analyses. The work estimate leaves WorkTotal positive, so stop requests are taken.
inline int prepare_phase_project(Project& project, const std::filesystem::path& path)
{
    if (!read_project_file(project, path)) return 0;
    LogCapture quiet;
    settings& s = project.calc_settings;
    s.DataType = project.profile.DataType;
    s.GenotypicData = project.profile.GenotypicData;
    s.GameticPhase = project.profile.GameticPhase;
    if (!project.make_run_possible()) return 0;
    project.samples.estimate_work(s);
    for (int k = 0; k < project.samples.populations.item_count; ++k)
        project.samples.populations[k]->recessive_alleles_em = s.RecessiveAllelesEM;
    return 1;
}

// The same for tests/data/phase/<name>.kzp.
inline int prepare_phase_fixture(Project& project, const std::string& name)
{
    return prepare_phase_project(project, phase_fixture_path(name));
}

// Sample k of a prepared project as the analyses see it.
inline PopGenetics& phase_sample(Project& project, int k)
{
    return *static_cast<PopGenetics*>(project.samples.populations[k]);
}

}  // namespace kavr_test
