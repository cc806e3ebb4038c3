// A null distribution of the neutrality tests: 1,000 simulated samples of 200 gene copies over 1,000 sites with
// theta 10 under the nucleotide model, each reduced to S, pi, the number of haplotypes, Tajima's D and Fu's FS.
// Target: about a second on one core.
#include <benchmark/benchmark.h>

#include "foundation/random.h"
#include "popstats/coalescent.h"
#include "popstats/stirling.h"
#include "project/popgenetics.h"

namespace {

void BM_neutrality_null_distribution(benchmark::State& state)
{
    int seed = -17;
    ran3(&seed);
    init_stirling_table();
    PopulDNA sample;
    sample.sample_size = 200;
    sample.Genealogy.set_sample_size(200);
    const double mu = 5.0, a = 0.0, r0 = 1.0, p = 1.0, ts = 0.33;
    const int L = 1000, model = 2, n = 200;
    TSimSampleSummary summary;
    double checksum = 0.0;
    for (auto _ : state) {
        for (int r = 0; r < 1000; ++r) {
            sample.simulate_constant_size(&mu, &L, &model, &a, &r0, &p, &ts);
            summary.compute(sample.Genealogy, model, 1.0, 1.0);
            const double S = summary.seg_sites;
            const double d = *sample.Tajima_D(n, summary.mean_pair_diff, S);
            double fs = 0.0;
            sample.Fu_Fs(*sample.theta_pi_sd(summary.mean_pair_diff), summary.num_haplotypes, fs, 0);
            checksum += d + fs;
        }
        SiteHits.Flush();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_neutrality_null_distribution)->Unit(benchmark::kMillisecond);

}  // namespace
