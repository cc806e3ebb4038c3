// The per-sample pass on a generated DNA project of 20 samples of 100 sequences of 1,000 sites (each sample
// drawn from its own ten founders, about one site in a hundred changed per sequence), with standard and
// molecular diversity and the four theta estimators. Target: under 0.5 s a pass on one core.
// Then every per-sample task on samples of about 20 segregating sites each, with ComputeTheta 15, both expansion
// fits and the default numbers of simulations, Ewens samples, bootstraps and chain steps (target: under 60 s a
// pass), one task at a time for the split by section; and the null loops of Tajima's and Fu's tests alone, 1,000
// simulated samples of 100 sequences of 1,000 sites at theta about 5 (target: under 50 ms each), and both on one
// sample of 4,000 sequences drawn under theta 40 (target: under 4 s together).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <functional>
#include <string>

#include "foundation/random.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "settings/settings.h"
#include "settings/run_globals.h"
#include "support/fixture_projects.h"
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

// Samples of sequences that differ from their sample's founder at `variable` sites: each sequence carries the
// derived base at each of those sites with a chance that falls from site to site, so that the sites hold
// derived copies from a few to about half of the sample.
std::string low_diversity_project(int samples, int variable)
{
    static const char bases[] = "ACGT";
    int seed = -77;
    std::ostringstream text;
    text << "[Profile]\n  Title = \"low diversity\"\n  NbSamples = " << samples
         << "\n  DataType = DNA\n  GenotypicData = 0\n  LocusSeparator = NONE\n  MissingData = '?'\n\n"
         << "[Data]\n  [[Samples]]\n";
    for (int p = 0; p < samples; ++p) {
        std::string founder;
        for (int i = 0; i < kSites; ++i) founder += bases[static_cast<int>(ran3(&seed) * 4)];
        text << "    SampleName = \"l" << p << "\"\n    SampleSize = " << kSequences << "\n    SampleData = {\n";
        for (int k = 0; k < kSequences; ++k) {
            std::string sequence = founder;
            for (int v = 0; v < variable; ++v) {
                const int site = v * (kSites / variable);
                if (ran3(&seed) < 0.5 / (1.0 + v % 10)) sequence[site] = founder[site] == 'A' ? 'G' : 'A';
            }
            text << "      l" << p << "_" << k << " 1 " << sequence << "\n";
        }
        text << "    }\n";
    }
    return text.str();
}

// Writes the generated project text into `path`, reads it and prepares it for `tasks` with the settings `edit`
// makes; false after SkipWithError.
bool prepare(benchmark::State& state, Project& project, const std::string& path, const std::string& text, int tasks,
             const std::function<void(settings&)>& edit)
{
    kavr_test::TempFolder::write(path, text);
    if (kavr_test::prepare_project_file(project, path, tasks, edit)) return true;
    state.SkipWithError("generated project not read or refused");
    return false;
}

// The pass with the tasks of the argument over the samples of `text`, with the counters of its first sample.
void run_tasks(benchmark::State& state, const std::string& text)
{
    kavr_test::TempFolder folder;
    kavr_test::LogCapture log;
    Project project;
    const int tasks = static_cast<int>(state.range(0));
    if (!prepare(state, project, folder.at("low.kzp"), text, tasks,
                             [](settings& s) {
                                 s.ComputeTheta = 15;
                                 s.MismatchDemogExp = 1;
                                 s.MismatchSpatialExp = 1;
                                 s.ComputeAllHaplotypesEM = 1;
                             }))
        return;
    settings& s = project.calc_settings;
    std::ostringstream out;
    s.ResultStream = &out;
    int idum = -9;
    ran3(&idum);
    for (auto _ : state) {
        out.str("");
        project.samples.run_analyses(s);
        benchmark::DoNotOptimize(out.str().size());
    }
    state.counters["page_bytes"] = static_cast<double>(out.str().size());
    const auto& first = static_cast<PopGenetics&>(*project.samples.populations[0]);
    state.counters["theta_S"] = first.ThetaS;
    state.counters["theta_pi"] = first.ThetaPi;
    state.counters["haplotypes"] = first.entry_count;
    state.counters["tajima_p"] = first.TajimaP;
    state.counters["fu_p"] = first.FuFsP;
    s.ResultStream = nullptr;
    project.clean_up();
}

// Over the low-diversity samples (20 of them, or 1 for the null loops).
void run_tasks(benchmark::State& state, int samples, int variable)
{
    run_tasks(state, low_diversity_project(samples, variable));
}

void BM_PerSamplePassTask(benchmark::State& state) { run_tasks(state, kSamples, 20); }
BENCHMARK(BM_PerSamplePassTask)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Arg(STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK)
    ->Arg(MISMATCH_TASK)
    ->Arg(HAPLOTYPE_FREQ_TASK)
    ->Arg(LD_TASK)
    ->Arg(HW_TASK)
    ->Arg(TAJIMA_TASK)
    ->Arg(EWENS_WATTERSON_TASK)
    ->Arg(CHAKRABORTY_TASK)
    ->Arg(FU_FS_TASK)
    ->Arg(WITHIN_POPULATION_TASKS);

// One sample; its theta(S) and theta(pi) come out near 5 (counters).
void BM_NullLoop(benchmark::State& state) { run_tasks(state, 1, 26); }
BENCHMARK(BM_NullLoop)->Unit(benchmark::kMillisecond)->Arg(TAJIMA_TASK)->Arg(FU_FS_TASK);

// One sample of `copies` sequences of 1,000 sites: the distinct leaves of a genealogy drawn under theta 40, with
// their counts.
std::string coalescent_project(int copies)
{
    int seed = -23;
    ran3(&seed);
    PopulDNA drawn;
    drawn.sample_size = copies;
    drawn.Genealogy.set_sample_size(copies);
    const double mu = 20.0, a = 0.0, r0 = 1.0, p = 1.0, ts = 0.33;
    const int L = kSites, model = 2;
    drawn.simulate_constant_size(&mu, &L, &model, &a, &r0, &p, &ts);
    SiteHits.Flush();
    PopulDNA leaves;
    Haplo_DB list;
    leaves.read_simulated(drawn.Genealogy, list, model);
    std::ostringstream text;
    text << "[Profile]\n  Title = \"coalescent sample\"\n  NbSamples = 1\n  DataType = DNA\n  GenotypicData = 0\n"
         << "  LocusSeparator = NONE\n  MissingData = '?'\n\n[Data]\n  [[Samples]]\n    SampleName = \"c\"\n"
         << "    SampleSize = " << copies << "\n    SampleData = {\n";
    for (int i = 0; i < leaves.haplotypes.item_count; ++i)
        text << "      c" << i << " " << leaves.haplotypes[i]->count << " " << leaves.haplotypes[i]->definition->data.text
             << "\n";
    text << "    }\n";
    return text.str();
}

// Tajima's and Fu's sections on one sample of 4,000 sequences, 1,000 simulated samples each (target: under 4 s).
void BM_NullLoops4000(benchmark::State& state) { run_tasks(state, coalescent_project(4000)); }
BENCHMARK(BM_NullLoops4000)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(TAJIMA_TASK | FU_FS_TASK);

void BM_PerSamplePass(benchmark::State& state)
{
    kavr_test::TempFolder folder;
    kavr_test::LogCapture log;
    Project project;
    if (!prepare(state, project, folder.at("bench.kzp"), generated_project(),
                             STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK, [](settings& s) { s.ComputeTheta = 15; }))
        return;
    settings& s = project.calc_settings;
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
