// The parametric bootstraps of the mismatch fits on one core: 100 replicates for a sample of 300 gene copies
// whose observed distribution follows a sudden expansion (targets: under 5 s for the sudden-expansion fit,
// under 30 s for the constant-deme-size spatial fit), each with its observed fit and report.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "foundation/random.h"
#include "popstats/mismatch_fit.h"
#include "popstats/spatial_expansion.h"
#include "project/popgenetics.h"

namespace {

// 300 gene copies (44,850 pairs) in the proportions of theta0 = 1, theta1 = 100, tau = 6.
void fill_sample(PopulDNA& sample)
{
    const int last = 40;
    delete[] sample.MismatchObserved;
    sample.MismatchObserved = new std::int64_t[2 * last + 1]();
    ann_missmatch model(nullptr, nullptr);
    for (int k = 0; k <= last; ++k) {
        model.theta0 = 1.0;
        model.theta1 = 100.0;
        model.tau = 6.0;
        sample.MismatchObserved[k] = std::llround(44850.0 * model.expected_freq(k));
    }
    sample.MaxPairDiff = last;
    sample.MismatchLastClass = last;
    sample.sample_size = 300.0;
    sample.NumPolySites = 40;
}

void seed()
{
    int idum = -12345;
    ran3(&idum);
}

void BM_sudden_expansion_bootstrap(benchmark::State& state)
{
    PopulDNA sample;
    fill_sample(sample);
    seed();
    for (auto _ : state) {
        ann_missmatch fit(&sample, nullptr);
        fit.set_parameters(0.0, 0.0, 0.0, 1.0);
        fit.n_boot = 100;
        std::ostringstream out;
        fit.solve_least_square_rh(out);
        benchmark::DoNotOptimize(fit.p_ssd);
    }
}
BENCHMARK(BM_sudden_expansion_bootstrap)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_spatial_expansion_bootstrap(benchmark::State& state)
{
    // The fit log goes to the temporary folder, not where the benchmark is started.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    PopulDNA sample;
    fill_sample(sample);
    seed();
    for (auto _ : state) {
        mismatchSpatialExpansion fit(&sample, nullptr);
        fit.set_parameters(0.0, 0.0, 0.0, 0.0, 1.0);
        fit.n_boot = 100;
        std::ostringstream out;
        fit.fit_constant_deme_size(out);
        benchmark::DoNotOptimize(fit.p_ssd);
    }
    std::filesystem::current_path(before);
}
BENCHMARK(BM_spatial_expansion_bootstrap)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
