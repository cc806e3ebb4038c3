// Distance matrices between the haplotypes of one sample: 1,000 distinct DNA haplotypes of 2,000 sites (the
// pairwise difference, and Tamura & Nei with a gamma correction), and 2,000 microsatellite haplotypes at 30 loci
// (sum of squared size differences). The samples are made and classified once; each iteration builds the
// matrix.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "foundation/errors.h"
#include "project/allele_db.h"
#include "project/haplo_def.h"
#include "project/popgenetics.h"
#include "settings/settings.h"

namespace {

// A sample of haplotypes made from data texts; the list and the allele database outlive it.
template <class P>
struct BenchSample {
    Haplo_DB list;
    TAlleleDB alleles{0, 10};
    P sample;
    settings run_settings;

    BenchSample(int data_type, char separator)
    {
        sample.profile.set_defaults();
        sample.profile.DataType = data_type;
        sample.profile.LocusSeparator = separator;
        sample.allele_db = &alleles;
    }

    void add(const std::string& data)
    {
        auto* def = new HaploDef;
        def->id = ("h" + std::to_string(list.definitions.item_count)).c_str();
        def->data = data.c_str();
        const char split[2] = {sample.profile.LocusSeparator, '\0'};
        def->build_alleles(alleles, split, 0, 0.0);
        list.definitions.Add(def);
        sample.haplotypes.Add(new PHaploDef(def, 1));
        sample.sample_size += 1.0;
        ++sample.entry_count;
    }
};

// 1,000 haplotypes on ten lineages of an ancestor of 2,000 sites, each a few percent away from it.
BenchSample<PopulDNA>& dna_sample()
{
    static BenchSample<PopulDNA>* s = [] {
        auto* b = new BenchSample<PopulDNA>(0, 0);
        std::mt19937 draw(2000);
        const char* bases = "ACGT";
        std::string ancestor(2000, 'A');
        for (char& c : ancestor) c = bases[draw() % 4];
        std::string lineages[10];
        for (std::string& l : lineages) {
            l = ancestor;
            for (int m = 0; m < 40; ++m) l[draw() % 2000] = bases[draw() % 4];
        }
        for (int h = 0; h < 1000; ++h) {
            std::string text = lineages[h % 10];
            for (int m = 0; m < 20; ++m) text[draw() % 2000] = bases[draw() % 4];
            b->add(text);
        }
        b->sample.find_haplotypes(b->run_settings);
        return b;
    }();
    return *s;
}

BenchSample<PopulMicrosat>& microsat_sample()
{
    static BenchSample<PopulMicrosat>* s = [] {
        auto* b = new BenchSample<PopulMicrosat>(2, ' ');
        std::mt19937 draw(30);
        for (int h = 0; h < 2000; ++h) {
            std::string text;
            for (int locus = 0; locus < 30; ++locus) text += (locus ? " " : "") + std::to_string(100 + 2 * (draw() % 20));
            b->add(text);
        }
        b->sample.find_haplotypes(b->run_settings);
        return b;
    }();
    return *s;
}

void BM_DnaPairwiseDifferenceMatrix(benchmark::State& state)
{
    BenchSample<PopulDNA>& b = dna_sample();
    b.sample.DistMethod = 0;
    b.sample.GammaA = 0.0;
    for (auto _ : state) benchmark::DoNotOptimize(b.sample.compute_distance_matrix(nullptr, b.run_settings, 0));
    state.counters["MaxPairDiff"] = b.sample.MaxPairDiff;
}
BENCHMARK(BM_DnaPairwiseDifferenceMatrix)->Unit(benchmark::kMillisecond);

void BM_DnaTamuraNeiGammaMatrix(benchmark::State& state)
{
    BenchSample<PopulDNA>& b = dna_sample();
    b.sample.DistMethod = 6;
    b.sample.GammaA = 0.5;
    for (auto _ : state) benchmark::DoNotOptimize(b.sample.compute_distance_matrix(nullptr, b.run_settings, 1));
    state.counters["MaxPairDiff"] = b.sample.MaxPairDiff;
}
BENCHMARK(BM_DnaTamuraNeiGammaMatrix)->Unit(benchmark::kMillisecond);

void BM_MicrosatSquaredSizeMatrix(benchmark::State& state)
{
    BenchSample<PopulMicrosat>& b = microsat_sample();
    b.sample.DistMethod = 1;
    std::ostream* saved = log_stream;
    log_stream = nullptr;  // the builder's two log lines
    for (auto _ : state) benchmark::DoNotOptimize(b.sample.compute_distance_matrix(nullptr, b.run_settings, 0));
    log_stream = saved;
    state.counters["MaxPairDiff"] = b.sample.MaxPairDiff;
}
BENCHMARK(BM_MicrosatSquaredSizeMatrix)->Unit(benchmark::kMillisecond);

}  // namespace
