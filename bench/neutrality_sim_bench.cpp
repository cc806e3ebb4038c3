// A null distribution of the neutrality tests: 1,000 simulated samples of 200 gene copies over 1,000 sites with
// theta 10 under the nucleotide model, each reduced to S, pi, the number of haplotypes, Tajima's D and Fu's FS.
// Target: about a second on one core.
#include <benchmark/benchmark.h>

#include "foundation/random.h"
#include "popstats/coalescent.h"
#include "popstats/stirling.h"
#include "project/popgenetics.h"
#include "settings/settings.h"

namespace {

constexpr int kCopies = 200;

// `samples` simulated samples per iteration, each reduced by `reduce(sample)` to D + FS.
template <class Reduce>
void simulate_series(benchmark::State& state, int samples, Reduce reduce)
{
    int seed = -17;
    ran3(&seed);
    init_stirling_table();
    PopulDNA sample;
    sample.sample_size = kCopies;
    sample.Genealogy.set_sample_size(kCopies);
    const double mu = 5.0, a = 0.0, r0 = 1.0, p = 1.0, ts = 0.33;
    const int L = 1000, model = 2;
    double checksum = 0.0;
    for (auto _ : state) {
        for (int r = 0; r < samples; ++r) {
            sample.simulate_constant_size(&mu, &L, &model, &a, &r0, &p, &ts);
            checksum += reduce(sample);
        }
        SiteHits.Flush();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * samples);
}

double tests_of(PopulDNA& sample, double pi, int S, int haplotypes)
{
    const double d = *sample.Tajima_D(kCopies, pi, S);
    double fs = 0.0;
    sample.Fu_Fs(*sample.theta_pi_sd(pi), haplotypes, fs, 0);
    return d + fs;
}

void BM_neutrality_null_distribution(benchmark::State& state)
{
    TSimSampleSummary summary;
    simulate_series(state, 1000, [&](PopulDNA& sample) {
        summary.compute(sample.Genealogy, 2, 1.0, 1.0);
        return tests_of(sample, summary.mean_pair_diff, summary.seg_sites, summary.num_haplotypes);
    });
}
BENCHMARK(BM_neutrality_null_distribution)->Unit(benchmark::kMillisecond);

// The same samples through the chain the summary replaces (a temporary sample per replicate, its checks, site
// classes, distance matrix and molecular diversity), for comparison: 20 samples per iteration.
void BM_neutrality_literal_chain(benchmark::State& state)
{
    settings run;
    simulate_series(state, 20, [&](PopulDNA& sample) {
        PopulDNA temp;
        Haplo_DB list;
        temp.read_simulated(sample.Genealogy, list, 2);
        temp.sample_size = kCopies;
        temp.check_data();
        temp.find_haplotypes(run);
        temp.compute_distance_matrix(nullptr, run, 0);
        temp.compute_molecular_diversity(run);
        return tests_of(temp, temp.MeanPairDiff, temp.NumSubstitutionSites, temp.entry_count);
    });
}
BENCHMARK(BM_neutrality_literal_chain)->Unit(benchmark::kMillisecond);

}  // namespace
