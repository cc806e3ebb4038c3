// The within-samples summary of a generated microsatellite project: 100 samples of 15 unphased genotypes at
// 1,000 loci of about 20 alleles each. The samples' pass with the standard indices runs once before timing; the
// timed step is the summary alone, every table with the allele-frequency files (1,000 files and the sample
// names). Target: under 1 s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "microsat_project.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

constexpr int kSamples = 100;
constexpr int kIndividuals = 15;
constexpr int kLoci = 1000;
constexpr int kAlleles = 20;

void BM_WithinSamplesSummary(benchmark::State& state)
{
    kavr_test::TempFolder folder;
    kavr_test::LogCapture log;
    Project project;
    if (!kavr_bench::prepare_microsat_project(project, folder, "summary bench", kSamples, kIndividuals, kLoci,
                                              kAlleles, 5, -53, STANDARD_INDICES_TASK, [](settings& s) {
                                                  s.ComputeTheta = 15;
                                                  s.ComputeAllAlleleFreqs = 1;
                                              })) {
        state.SkipWithError("generated project not read or refused");
        return;
    }
    settings& s = project.calc_settings;
    std::ostringstream out;
    s.ResultStream = &out;
    GlobalAlleleDB.clear();
    project.samples.run_analyses(s);
    for (auto _ : state) {
        out.str("");
        project.samples.print_within_samples_summary(s);
        benchmark::DoNotOptimize(out.str().size());
    }
    // What the summary wrote, so that a summary that skipped its tables or files shows.
    state.counters["page_bytes"] = static_cast<double>(out.str().size());
    state.counters["pooled_loci"] = GlobalAlleleDB.item_count;
    state.counters["pooled_alleles_1"] = GlobalAlleleDB.item_count > 0 ? GlobalAlleleDB[0]->item_count : 0;
    state.counters["freq_files"] =
        std::filesystem::exists(folder.at("AllFreqLocus_1000.txt")) && !std::filesystem::exists(folder.at("AllFreqLocus_1001.txt"));
    s.ResultStream = nullptr;
    project.clean_up();
}
BENCHMARK(BM_WithinSamplesSummary)->Unit(benchmark::kMillisecond);

}  // namespace
