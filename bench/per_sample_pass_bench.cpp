// The per-sample pass on a generated DNA project of 20 samples of 100 sequences of 1,000 sites (each sample
// drawn from its own ten founders, about one site in a hundred changed per sequence), with standard and
// molecular diversity and the four theta estimators. Target: under 0.5 s a pass on one core.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <string>

#include "foundation/random.h"
#include "project/project.h"
#include "settings/settings.h"
#include "settings/run_globals.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

constexpr int kSamples = 20;
constexpr int kSequences = 100;
constexpr int kSites = 1000;

std::string generated_project()
{
    static const char bases[] = "ACGT";
    int seed = -31;
    std::ostringstream text;
    text << "[Profile]\n  Title = \"pass bench\"\n  NbSamples = " << kSamples
         << "\n  DataType = DNA\n  GenotypicData = 0\n  LocusSeparator = NONE\n  MissingData = '?'\n\n"
         << "[Data]\n  [[Samples]]\n";
    for (int p = 0; p < kSamples; ++p) {
        std::string founders[10];
        for (std::string& f : founders)
            for (int i = 0; i < kSites; ++i) f += bases[static_cast<int>(ran3(&seed) * 4)];
        text << "    SampleName = \"s" << p << "\"\n    SampleSize = " << kSequences << "\n    SampleData = {\n";
        for (int k = 0; k < kSequences; ++k) {
            std::string sequence = founders[static_cast<int>(ran3(&seed) * 10)];
            for (int m = 0; m < kSites / 100; ++m)
                sequence[static_cast<int>(ran3(&seed) * kSites)] = bases[static_cast<int>(ran3(&seed) * 4)];
            text << "      h" << p << "_" << k << " 1 " << sequence << "\n";
        }
        text << "    }\n";
    }
    return text.str();
}

void BM_PerSamplePass(benchmark::State& state)
{
    kavr_test::TempFolder folder;
    const std::string path = folder.at("bench.kzp");
    kavr_test::TempFolder::write(path, generated_project());
    kavr_test::LogCapture log;
    Project project;
    std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", path.c_str());
    project.set_output_names();
    project.profile.set_defaults();
    project.profile.RunSettings = &project.calc_settings;
    settings& s = project.calc_settings;
    if (!project.newOpen()) {
        state.SkipWithError("generated project not read");
        return;
    }
    s.TaskNumber = STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK;
    s.ComputeTheta = 15;
    s.DataType = project.profile.DataType;
    s.GenotypicData = project.profile.GenotypicData;
    s.GameticPhase = project.profile.GameticPhase;
    if (!project.make_run_possible()) {
        state.SkipWithError("generated project refused");
        return;
    }
    std::ostringstream out;
    s.ResultStream = &out;
    for (auto _ : state) {
        out.str("");
        project.samples.run_analyses(s);
        benchmark::DoNotOptimize(out.str().size());
    }
    // What a pass writes, so that a pass that skipped its sections shows.
    state.counters["page_bytes"] = static_cast<double>(out.str().size());
    s.ResultStream = nullptr;
    project.clean_up();
}
BENCHMARK(BM_PerSamplePass)->Unit(benchmark::kMillisecond);

}  // namespace
