// The search for haplotypes shared among samples in a generated DNA project: 5,000 definitions of 60 sites in 50
// samples of 100 entries each. Definitions come from 500 lineages of a common sequence; one in ten carries a
// missing site, so classes at distance 0 form. Each sample lists a block of 80 definitions of its own and 20
// drawn from the whole list. Each iteration runs the whole search with the merge of identical definitions on a
// freshly read project (the reading is not timed): the distances, the table of shared haplotypes of every pair of
// samples, the classes and their frequency tables, and the merge. Target: under 1 s.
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

void BM_SharedHaplotypes(benchmark::State& state)
{
    kavr_test::TempFolder folder;
    kavr_test::LogCapture log;
    const std::string path = folder.at("bench.kzp");
    kavr_test::TempFolder::write(path, generated_project());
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
BENCHMARK(BM_SharedHaplotypes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
