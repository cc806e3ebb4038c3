// The genotype assignment section of a generated microsatellite project: 20 samples of 100 unphased genotypes at
// 30 loci, each sample drawing its alleles from its own window of sizes. Each iteration runs the whole section:
// a one-locus EM per sample and locus (50 random starts each, from the run's generator) and every individual's
// score in every sample. Target: under 1 s.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "foundation/parallel.h"
#include "microsat_project.h"
#include "peak_memory.h"
#include "thread_cases.h"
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

// The section on a generated project of `samples` x `individuals` at `loci`, on `threads` threads (0: the
// machine's cores).
void run_assignment(benchmark::State& state, int samples, int individuals, int loci, int seed, int threads)
{
    kavr_test::TempFolder folder;
    kavr_test::LogCapture log;
    Project project;
    if (!kavr_bench::prepare_microsat_project(project, folder, "assignment bench", samples, individuals, loci,
                                              kAlleles, 4, seed, GENOTYPE_ASSIGNMENT_TASK)) {
        state.SkipWithError("generated project not read or refused");
        return;
    }
    kavr::set_worker_threads(threads);
    settings& s = project.calc_settings;
    std::ostringstream out;
    s.ResultStream = &out;
    for (auto _ : state) {
        out.str("");
        IndLikelihood test(1e-10, s, project.samples);
        test.run();
        benchmark::DoNotOptimize(out.str().size());
    }
    kavr::set_worker_threads(0);
    // What the section wrote: a section that skipped its scores shows.
    state.counters["page_bytes"] = static_cast<double>(out.str().size());
    state.counters["VmHWM_MB"] = static_cast<double>(bench_support::peak_resident_kb()) / 1e3;
    s.ResultStream = nullptr;
    project.clean_up();
}

void BM_GenotypeAssignment(benchmark::State& state) { run_assignment(state, kSamples, kIndividuals, kLoci, -31, 0); }
BENCHMARK(BM_GenotypeAssignment)->Unit(benchmark::kMillisecond);

// The section on 32,000 unphased individuals in 5 samples at 10 loci, on the given number of threads (the
// one-locus EMs of 6,400 individuals run their starts side by side). CPU time is the whole process's. Target: on
// 8 threads at most 1.3 times the CPU time of one thread.
void BM_GenotypeAssignmentLarge(benchmark::State& state)
{
    run_assignment(state, 5, 6400, 10, -37, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_GenotypeAssignmentLarge)->Apply(kavr_bench::one_and_eight_threads);

}  // namespace
