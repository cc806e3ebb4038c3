// Hardy-Weinberg and linkage-disequilibrium tests on generated samples of 200 individuals at 20 loci, each
// individual two haplotypes drawn from 30 founder haplotypes of 4 alleles per locus. Cases: the Hardy-Weinberg
// chain of every locus (10^6 steps after 10^5 dememorisation steps each); the whole-haplotype chain at 10^6 in
// independent batches; the exact test of the 190 pairs of loci at 10^6 steps; the likelihood-ratio test of the
// 190 pairs of the same individuals taken as unphased, 1,000 permutations each, on one thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

#include "founder_sample.h"
#include "foundation/parallel.h"
#include "foundation/random.h"
#include "project/popgenetics.h"
#include "settings/settings.h"

namespace {

constexpr int kIndividuals = 200;
constexpr int kLoci = 20;
constexpr int kFounders = 30;

// The individuals as phenotypes (both haplotypes known) and as a haplotype list of their gene copies.
struct BenchSample {
    TAlleleDB db{kLoci, 10};
    PopulStandard sample;
    std::vector<std::unique_ptr<HaploDef>> definitions;

    BenchSample()
    {
        const FounderIndividuals drawn(db, sample.phenotypes, kLoci, {"a", "b", "c", "d"}, 0, kFounders, kIndividuals,
                                       -29);
        for (int f = 0; f < kFounders; ++f) {
            auto d = std::make_unique<HaploDef>();
            for (int l = 0; l < kLoci; ++l) d->append_allele(drawn.alleles[l][drawn.founders[f][l]]);
            definitions.push_back(std::move(d));
        }
        sample.allele_db = &db;
        sample.profile.GenotypicData = 1;
        sample.profile.MissingData = '?';
        std::vector<int> copies(kFounders, 0);
        for (const int f : drawn.picks) ++copies[f];
        for (int f = 0; f < kFounders; ++f)
            if (copies[f]) sample.haplotypes.Add(new PHaploDef(definitions[f].get(), copies[f]));
        sample.sample_size = 2.0 * kIndividuals;
        sample.polymorphic_loci = new int[kLoci];
        for (int l = 0; l < kLoci; ++l) sample.polymorphic_loci[l] = 1;
    }
};

BenchSample& bench_sample()
{
    static BenchSample s;
    return s;
}

void BM_HardyWeinbergEveryLocus(benchmark::State& state)
{
    BenchSample& b = bench_sample();
    settings s;
    s.MarkovChainDememorisationStepsHW = 100000;
    long long steps = 0;
    for (auto _ : state) {
        seed_founder_bench();
        for (int l = 0; l < kLoci; ++l) {
            int selection[2] = {1, l};
            int done = 0;
            b.sample.make_hw_test2(b.sample.phenotypes, 1000000, s, done, selection);
            steps += done + s.MarkovChainDememorisationStepsHW;
        }
    }
    state.counters["ns/step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HardyWeinbergEveryLocus)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_HardyWeinbergWholeHaplotypes(benchmark::State& state)
{
    BenchSample& b = bench_sample();
    settings s;
    s.MarkovChainDememorisationStepsHW = 100000;
    s.PrecisionOnPValueHW = 0.0;
    for (auto _ : state) {
        seed_founder_bench();
        int selection[2] = {1, -1};
        int done = 0;
        b.sample.make_hw_test3(b.sample.phenotypes, 1000000, s, done, selection);
        state.counters["haplotypes"] = selection[0];
    }
}
BENCHMARK(BM_HardyWeinbergWholeHaplotypes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExactTestAllPairs(benchmark::State& state)
{
    BenchSample& b = bench_sample();
    settings s;
    s.MarkovChainDememorisationStepsLD = 1000;
    s.PrecisionOnPValueLD = 0.0;
    for (auto _ : state) {
        seed_founder_bench();
        for (int j = 0; j < kLoci; ++j)
            for (int i = 0; i < j; ++i) {
                int selection[3] = {2, i, j};
                int N = 1000000;
                int done = 0;
                b.sample.calc_gam_des_prob3(selection, &N, s, &done);
            }
    }
}
BENCHMARK(BM_ExactTestAllPairs)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LikelihoodRatioAllPairs(benchmark::State& state)
{
    BenchSample& b = bench_sample();
    b.sample.profile.GameticPhase = 0;
    kavr::set_worker_threads(1);
    settings s;
    std::ostringstream out;
    s.ResultStream = &out;
    for (auto _ : state) {
        seed_founder_bench();
        int starts = s.InitialConditionsEM;
        int N = 1000;
        int iterations = s.MaximumNumOfIterationsEM;
        double epsilon = s.EpsilonValue;
        b.sample.calc_all_link_des(out, b.sample.phenotypes, s, &starts, &N, &iterations, &epsilon);
    }
    state.counters["EM runs"] = 190.0 * (31 * 33 + 1);
}
BENCHMARK(BM_LikelihoodRatioAllPairs)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
