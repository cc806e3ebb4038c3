// The genotype assignment section of a generated microsatellite project: 20 samples of 100 unphased genotypes at
// 30 loci, each sample drawing its alleles from its own window of sizes. Each iteration runs the whole section:
// a one-locus EM per sample and locus (50 random starts each, from the run's generator) and every individual's
// score in every sample. Target: under 1 s.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "microsat_project.h"
#include "project/project.h"
#include "settings/settings.h"
#include "structure/ind_likelihood.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

constexpr int kSamples = 20;
constexpr int kIndividuals = 100;
constexpr int kLoci = 30;
constexpr int kAlleles = 12;

void BM_GenotypeAssignment(benchmark::State& state)
{
    kavr_test::TempFolder folder;
    kavr_test::LogCapture log;
    Project project;
    if (!kavr_bench::prepare_microsat_project(project, folder, "assignment bench", kSamples, kIndividuals, kLoci,
                                              kAlleles, 4, -31, GENOTYPE_ASSIGNMENT_TASK)) {
        state.SkipWithError("generated project not read or refused");
        return;
    }
    settings& s = project.calc_settings;
    std::ostringstream out;
    s.ResultStream = &out;
    for (auto _ : state) {
        out.str("");
        IndLikelihood test(1e-10, s, project.samples);
        test.run();
        benchmark::DoNotOptimize(out.str().size());
    }
    // What the section wrote: a section that skipped its scores shows.
    state.counters["page_bytes"] = static_cast<double>(out.str().size());
    s.ResultStream = nullptr;
    project.clean_up();
}
BENCHMARK(BM_GenotypeAssignment)->Unit(benchmark::kMillisecond);

}  // namespace
