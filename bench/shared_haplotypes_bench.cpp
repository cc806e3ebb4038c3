// The search for haplotypes shared among samples in a generated DNA project: 5,000 definitions of 60 sites in 50
// samples of 100 entries each. Definitions come from 500 lineages of a common sequence; one in ten carries a
// missing site, so classes at distance 0 form. Each sample lists a block of 80 definitions of its own and 20
// drawn from the whole list. Each iteration runs the whole search with the merge of identical definitions on a
// freshly read project (the reading is not timed): the distances, the table of shared haplotypes of every pair of
// samples, the classes and their frequency tables, and the merge. Target: under 1 s. Then 4,000 distinct
// definitions of 16,000 sites without missing data in 10 samples of 400, each used once: the same search
// (target: under 3 s), and the whole preparation of the run with the search, reading included.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "foundation/random.h"
#include "project/project.h"
#include "settings/settings.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

constexpr int kSamples = 50;
constexpr int kDefinitions = 5000;
constexpr int kSites = 60;
constexpr int kEntries = 100;
constexpr int kOwn = 80;

std::string generated_project()
{
    int seed = -41;
    auto index = [&](int n) { return static_cast<int>(ran3(&seed) * n); };
    const char bases[] = "ACGT";
    std::string ancestor(kSites, 'A');
    for (char& c : ancestor) c = bases[index(4)];
    std::ostringstream text;
    text << "[Profile]\n  Title = \"shared haplotypes bench\"\n  NbSamples = " << kSamples
         << "\n  DataType = DNA\n  GenotypicData = 0\n  LocusSeparator = NONE\n  MissingData = '?'\n\n[Data]\n"
         << "  [[HaplotypeDefinition]]\n    HaplListName = \"generated\"\n    HaplList = {\n";
    std::string lineage;
    for (int d = 0; d < kDefinitions; ++d) {
        if (d % 10 == 0) {
            lineage = ancestor;
            for (int m = 0; m < 4; ++m) lineage[index(kSites)] = bases[index(4)];
        }
        std::string sequence = lineage;
        for (int m = 0; m < 2; ++m) sequence[index(kSites)] = bases[index(4)];
        if (d % 10 == 9) sequence[index(kSites)] = '?';
        text << "      h" << d << ' ' << sequence << "\n";
    }
    text << "    }\n\n  [[Samples]]\n";
    for (int p = 0; p < kSamples; ++p) {
        text << "    SampleName = \"s" << p << "\"\n    SampleSize = " << kEntries << "\n    SampleData = {\n";
        for (int e = 0; e < kEntries; ++e) {
            const int d = e < kOwn ? (p * kOwn + e) % kDefinitions : index(kDefinitions);
            text << "      h" << d << " 1\n";
        }
        text << "    }\n";
    }
    return text.str();
}

// The search with the merge on the project at `path`, read afresh for each iteration (not timed).
void run_search(benchmark::State& state, const std::string& path)
{
    kavr_test::LogCapture log;
    long long classes = 0;
    std::size_t page = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Project project;
        if (!kavr_test::prepare_project_file(project, path, 0)) {
            state.SkipWithError("generated project not read or refused");
            return;
        }
        settings& s = project.calc_settings;
        std::ostringstream out;
        s.ResultStream = &out;
        s.EliminateRedondHaplodefs = 1;
        s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
        state.ResumeTiming();
        project.eliminate_redond_haplodef();
        state.PauseTiming();
        classes = project.samples.num_distinct_haplotypes;
        page = out.str().size();
        s.ResultStream = nullptr;
        project.clean_up();
        state.ResumeTiming();
    }
    // What the search found and wrote: a search that stopped early shows.
    state.counters["classes"] = static_cast<double>(classes);
    state.counters["page_bytes"] = static_cast<double>(page);
}

void BM_SharedHaplotypes(benchmark::State& state)
{
    kavr_test::TempFolder folder;
    const std::string path = folder.at("bench.kzp");
    kavr_test::TempFolder::write(path, generated_project());
    run_search(state, path);
}
BENCHMARK(BM_SharedHaplotypes)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kLargeDefinitions = 4000;
constexpr int kLargeSites = 16000;
constexpr int kLargeSamples = 10;

// Distinct definitions: each carries a change at its own site of the first 4,000 and two more at random.
std::string large_project()
{
    int seed = -43;
    auto index = [&](int n) { return static_cast<int>(ran3(&seed) * n); };
    const char bases[] = "ACGT";
    std::string ancestor(kLargeSites, 'A');
    for (char& c : ancestor) c = bases[index(4)];
    std::ostringstream text;
    text << "[Profile]\n  Title = \"shared haplotypes bench\"\n  NbSamples = " << kLargeSamples
         << "\n  DataType = DNA\n  GenotypicData = 0\n  LocusSeparator = NONE\n  MissingData = '?'\n\n[Data]\n"
         << "  [[HaplotypeDefinition]]\n    HaplListName = \"generated\"\n    HaplList = {\n";
    for (int d = 0; d < kLargeDefinitions; ++d) {
        std::string sequence = ancestor;
        sequence[d] = sequence[d] == 'A' ? 'C' : 'A';
        for (int m = 0; m < 2; ++m) sequence[kLargeDefinitions + index(kLargeSites - kLargeDefinitions)] = bases[index(4)];
        text << "      h" << d << ' ' << sequence << "\n";
    }
    text << "    }\n\n  [[Samples]]\n";
    const int per_sample = kLargeDefinitions / kLargeSamples;
    for (int p = 0; p < kLargeSamples; ++p) {
        text << "    SampleName = \"s" << p << "\"\n    SampleSize = " << per_sample << "\n    SampleData = {\n";
        for (int e = 0; e < per_sample; ++e) text << "      h" << p * per_sample + e << " 1\n";
        text << "    }\n";
    }
    return text.str();
}

const std::string& large_project_file(kavr_test::TempFolder& folder)
{
    static const std::string path = [&] {
        const std::string at = folder.at("large.kzp");
        kavr_test::TempFolder::write(at, large_project());
        return at;
    }();
    return path;
}

void BM_SharedHaplotypesLarge(benchmark::State& state)
{
    static kavr_test::TempFolder folder;
    run_search(state, large_project_file(folder));
}
BENCHMARK(BM_SharedHaplotypesLarge)->Unit(benchmark::kMillisecond)->Iterations(1);

// Reading and preparing the project with the search on, as a run does before its analyses.
void BM_SharedHaplotypesLargeRun(benchmark::State& state)
{
    static kavr_test::TempFolder folder;
    kavr_test::LogCapture log;
    const std::string& path = large_project_file(folder);
    long long classes = 0;
    for (auto _ : state) {
        Project project;
        std::ostringstream out;
        if (!kavr_test::prepare_project_file(project, path, 0, [&](settings& s) {
                s.ResultStream = &out;
                s.EliminateRedondHaplodefs = 1;
                s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
            })) {
            state.SkipWithError("generated project not read or refused");
            return;
        }
        classes = project.samples.num_distinct_haplotypes;
        project.calc_settings.ResultStream = nullptr;
        state.PauseTiming();
        project.clean_up();
        state.ResumeTiming();
    }
    state.counters["classes"] = static_cast<double>(classes);
}
BENCHMARK(BM_SharedHaplotypesLargeRun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
