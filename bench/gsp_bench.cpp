// The GSP phase sampler on 200 unphased individuals at 50 biallelic loci, each individual two haplotypes drawn
// from 20 founder haplotypes. Cases: one sampler step (after a burn-in of 2,000 steps), with update steps only
// and with 30 % recombination steps; the whole run at the default settings (100,000 burn-in steps, 2,000 states
// 500 steps apart), with the heap peak it adds.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_support.h"
#include "founder_sample.h"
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
        // Entry 0 of every locus is the placeholder a run registers before the data.
        const FounderIndividuals drawn(db, phenotypes, kLoci, {"null", "A", "C"}, 1, kFounders, kIndividuals, -43);
        for (int i = 0; i < phenotypes.phenotypes.item_count; ++i)
            phenotypes.phenotypes[i]->name = ("i" + std::to_string(i)).c_str();
    }
};

BenchSample& bench_sample()
{
    static BenchSample s;
    return s;
}

void BM_GSPStep(benchmark::State& state)
{
    BenchSample& b = bench_sample();
    settings s;
    s.DataType = 3;
    const double share = state.range(0) / 100.0;
    seed_founder_bench();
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
        seed_founder_bench();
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
