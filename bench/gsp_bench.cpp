// The GSP phase sampler on 200 unphased individuals at 50 biallelic loci, each individual two haplotypes drawn
// from 20 founder haplotypes. Cases: one sampler step (after a burn-in of 2,000 steps), with update steps only
// and with 30 % recombination steps; the whole run at the default settings (100,000 burn-in steps, 2,000 states
// 500 steps apart), with the heap peak it adds.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_support.h"
#include "foundation/random.h"
#include "project/gsp_sample.h"
#include "project/popgenetics.h"
#include "settings/settings.h"

namespace {

constexpr int kIndividuals = 200;
constexpr int kLoci = 50;
constexpr int kFounders = 20;

struct BenchSample {
    TAlleleDB db{kLoci, 10};
    TPhenDB phenotypes;

    BenchSample()
    {
        int seed = -43;
        std::vector<std::vector<TAllele*>> alleles(kLoci);
        // Entry 0 of every locus is the placeholder a run registers before the data.
        for (int l = 0; l < kLoci; ++l)
            for (const char* n : {"null", "A", "C"}) {
                const int k = db.add_allele_count(l, n, 0.0);
                alleles[l].push_back((*db[l])[k]);
            }
        std::vector<std::vector<int>> founders(kFounders, std::vector<int>(kLoci));
        for (auto& f : founders)
            for (int& a : f) a = 1 + static_cast<int>(ran3(&seed) * 2);
        for (int i = 0; i < kIndividuals; ++i) {
            TPopHaplotype h[2];
            for (TPopHaplotype& x : h) {
                const std::vector<int>& f = founders[static_cast<int>(ran3(&seed) * kFounders)];
                for (int l = 0; l < kLoci; ++l) x.alleles.Add(alleles[l][f[l]]);
            }
            auto* p = new TPhenotype(&h[0], &h[1], i);
            p->name = ("i" + std::to_string(i)).c_str();
            phenotypes.phenotypes.Add(p);
        }
    }
};

BenchSample& bench_sample()
{
    static BenchSample s;
    return s;
}

void seed_generator()
{
    int s = -17;
    ran3(&s);
}

void BM_GSPStep(benchmark::State& state)
{
    BenchSample& b = bench_sample();
    settings s;
    s.DataType = 3;
    const double share = state.range(0) / 100.0;
    seed_generator();
    TGenotSample sample(&b.phenotypes, &b.db, &s, '?');
    sample.begin_run();
    for (int t = 0; t < 2000; ++t) sample.one_step(share);
    for (auto _ : state) sample.one_step(share);
    state.counters["ambiguous"] = sample.numAmbiguous;
}
BENCHMARK(BM_GSPStep)->Arg(0)->Arg(30)->Unit(benchmark::kMicrosecond);

void BM_GSPDefaultRun(benchmark::State& state)
{
    BenchSample& b = bench_sample();
    settings s;
    s.DataType = 3;
    std::size_t added = 0;
    for (auto _ : state) {
        seed_generator();
        const std::size_t before = heap::live;
        heap::peak = before;
        {
            TGenotSample sample(&b.phenotypes, &b.db, &s, '?');
            sample.performGibbs();
            benchmark::DoNotOptimize(sample.bestPhases[0].count);
        }
        added = heap::peak - before;
    }
    state.counters["heap_peak_MB"] = static_cast<double>(added) / 1e6;
}
BENCHMARK(BM_GSPDefaultRun)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
