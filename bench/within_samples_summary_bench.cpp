// The within-samples summary of a generated microsatellite project: 100 samples of 15 unphased genotypes at
// 1,000 loci of about 20 alleles each. The samples' pass with the standard indices runs once before timing; the
// timed step is the summary alone, every table with the allele-frequency files (1,000 files and the sample
// names). Target: under 1 s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "foundation/random.h"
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

// Allele sizes step by 2 from 100; each sample draws from its own window of kAlleles sizes, so that the pooled
// locus holds more alleles than any sample.
std::string generated_project()
{
    int seed = -53;
    std::ostringstream text;
    text << "[Profile]\n  Title = \"summary bench\"\n  NbSamples = " << kSamples
         << "\n  DataType = MICROSAT\n  GenotypicData = 1\n  GameticPhase = 0\n  LocusSeparator = WHITESPACE\n"
         << "  MissingData = '?'\n\n[Data]\n  [[Samples]]\n";
    for (int p = 0; p < kSamples; ++p) {
        const int offset = p % 5;
        text << "    SampleName = \"s" << p << "\"\n    SampleSize = " << kIndividuals << "\n    SampleData = {\n";
        for (int i = 0; i < kIndividuals; ++i) {
            for (int copy = 0; copy < 2; ++copy) {
                text << (copy == 0 ? "      i" + std::to_string(p) + "_" + std::to_string(i) + " 1" : "        ");
                for (int l = 0; l < kLoci; ++l)
                    text << ' ' << 100 + 2 * (offset + static_cast<int>(ran3(&seed) * kAlleles));
                text << "\n";
            }
        }
        text << "    }\n";
    }
    return text.str();
}

void BM_WithinSamplesSummary(benchmark::State& state)
{
    kavr_test::TempFolder folder;
    kavr_test::LogCapture log;
    Project project;
    const std::string path = folder.at("bench.kzp");
    kavr_test::TempFolder::write(path, generated_project());
    if (!kavr_test::prepare_project_file(project, path, STANDARD_INDICES_TASK, [](settings& s) {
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
