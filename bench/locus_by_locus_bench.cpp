// The locus-by-locus AMOVA without permutations, so that the per-locus set-up (one-locus samples, haplotype list
// and structure, the small distance matrix through a temporary sample, the sample numbers) dominates: unphased
// microsatellite genotypes at 60 loci, six samples of 20 individuals in three groups. Target: well under a
// millisecond a locus.
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>

#include "structure/locus_by_locus.h"
#include "support/amova_run.h"

namespace {

std::string generated_project(int loci, int samples, int individuals)
{
    std::mt19937 gen(60);
    std::uniform_int_distribution<int> allele(0, 7);
    std::ostringstream text;
    text << "[Profile]\n Title=\"bench\"\n NbSamples=" << samples
         << "\n DataType=MICROSAT\n GenotypicData=1\n GameticPhase=0\n LocusSeparator=WHITESPACE\n MissingData='?'\n"
         << "[Data]\n [[Samples]]\n";
    for (int p = 0; p < samples; ++p) {
        text << " SampleName=\"pop" << p << "\"\n SampleSize=" << individuals << "\n SampleData={\n";
        for (int i = 0; i < individuals; ++i) {
            text << "  i" << p << "_" << i << " 1";
            for (int l = 0; l < loci; ++l) text << " " << 100 + 2 * allele(gen) + p % 3;
            text << "\n    ";
            for (int l = 0; l < loci; ++l) text << " " << 100 + 2 * allele(gen);
            text << "\n";
        }
        text << " }\n";
    }
    text << " [[Structure]]\n StructureName=\"s\"\n NbGroups=3\n";
    for (int g = 0; g < 3; ++g) text << " Group={\"pop" << 2 * g << "\" \"pop" << 2 * g + 1 << "\"}\n";
    return text.str();
}

void BM_LocusByLocusSetUp(benchmark::State& state)
{
    const int loci = 60;
    kavr_test::TempFolder folder;
    kavr_test::TempFolder::write(folder.at("bench.kzp"), generated_project(loci, 6, 20));
    Project project;
    std::ostringstream result;
    kavr_test::LogCapture quiet;
    if (!kavr_test::read_amova_inputs(project, folder.at("bench.kzp"),
                                      "TaskNumber=512\nLocByLocAMOVA=1\nComputeDistanceMatrixAMOVA=1\n"
                                      "NumPermutationsAMOVA=0\nAllowedLevelOfMissingData=0.05\n",
                                      folder, result)) {
        state.SkipWithError("project not read");
        return;
    }
    kavr_test::prepare_for_amova(project);
    // As the genetic-structure section does after the gametic lists.
    project.build_allele_db(project.allele_db);
    project.allele_db_built = 1;
    int analysed = 0;
    for (auto _ : state) {
        Project::AMOVA_table table;
        MY_TArrayAsVector<int> left_out(0, 10);
        int stopped_at = -1;
        analyse_loci(project, table, left_out, stopped_at);
        analysed = table.records.item_count;
        benchmark::DoNotOptimize(analysed);
    }
    state.counters["loci"] = analysed;
    state.SetItemsProcessed(state.iterations() * analysed);
}
BENCHMARK(BM_LocusByLocusSetUp)->Unit(benchmark::kMillisecond);

}  // namespace
