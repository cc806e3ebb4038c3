// The parametric bootstraps of the mismatch fits on one core: 100 replicates for a sample of 300 gene copies
// whose observed distribution follows a sudden expansion (targets: under 5 s for the sudden-expansion fit,
// under 30 s for the constant-deme-size spatial fit), each with its observed fit and report. Then one sample of
// 4,000 gene copies through both fits with 100 replicates each (target: under 15 s), for an observed
// distribution of tau 6 and theta1 100, and one of tau 10 and theta1 300 whose simulated data sets hold
// thousands of distinct sequences. Last, samples of divergent sequences, whose spatial fits sum many products
// below DBL_MIN.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <vector>

#include "foundation/random.h"
#include "popstats/mismatch_fit.h"
#include "popstats/spatial_expansion.h"
#include "project/popgenetics.h"

namespace {

// `copies` gene copies in the proportions of theta0 = 1, theta1 and tau, over classes 0 to `last`.
void fill_sample(PopulDNA& sample, int copies = 300, double tau = 6.0, int last = 40, double theta1 = 100.0)
{
    const double pairs = 0.5 * copies * (copies - 1.0);
    delete[] sample.MismatchObserved;
    sample.MismatchObserved = new std::int64_t[2 * last + 1]();
    ann_missmatch model(nullptr, nullptr);
    for (int k = 0; k <= last; ++k) {
        model.theta0 = 1.0;
        model.theta1 = theta1;
        model.tau = tau;
        sample.MismatchObserved[k] = std::llround(pairs * model.expected_freq(k));
    }
    sample.MaxPairDiff = last;
    sample.MismatchLastClass = last;
    sample.sample_size = copies;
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

void BM_both_bootstraps_4000(benchmark::State& state)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    PopulDNA sample;
    fill_sample(sample, 4000, state.range(0), state.range(1), state.range(2));
    seed();
    double checksum = 0.0;
    for (auto _ : state) {
        std::ostringstream out;
        ann_missmatch sudden(&sample, nullptr);
        sudden.set_parameters(0.0, 0.0, 0.0, 1.0);
        sudden.n_boot = 100;
        sudden.solve_least_square_rh(out);
        mismatchSpatialExpansion spatial(&sample, nullptr);
        spatial.set_parameters(0.0, 0.0, 0.0, 0.0, 1.0);
        spatial.n_boot = 100;
        spatial.fit_constant_deme_size(out);
        checksum += sudden.p_ssd + spatial.p_ssd;
        state.counters["p_ssd_sudden"] = sudden.p_ssd;
        state.counters["p_ssd_spatial"] = spatial.p_ssd;
    }
    benchmark::DoNotOptimize(checksum);
    std::filesystem::current_path(before);
}
// Arguments: tau, last class, theta1.
BENCHMARK(BM_both_bootstraps_4000)->Unit(benchmark::kMillisecond)->Iterations(1)->Args({6, 40, 100})->Args({10, 60, 300});

// Both spatial fits of 12 divergent sequences, 250 to 360 differences apart (mean near 304), the
// constant-deme-size fit with 10 bootstrap replicates. Target: at least twice as fast as evaluations that
// recomputed every term (then, with 100 replicates, 77.6 s against 5.2 s for the sudden-expansion fit).
void BM_spatial_divergent_12(benchmark::State& state)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    PopulDNA sample;
    const int last = 360;
    delete[] sample.MismatchObserved;
    sample.MismatchObserved = new std::int64_t[2 * last + 1]();
    int idum = -12;
    for (int pair = 0; pair < 66; ++pair) ++sample.MismatchObserved[250 + static_cast<int>(ran3(&idum) * 111)];
    sample.MaxPairDiff = last;
    sample.MismatchLastClass = last;
    sample.sample_size = 12;
    sample.NumPolySites = 400;
    seed();
    for (auto _ : state) {
        std::ostringstream out;
        mismatchSpatialExpansion fit(&sample, nullptr);
        fit.set_parameters(0.0, 0.0, 0.0, 0.0, 1.0);
        fit.fit_different_deme_sizes(out);
        fit.set_parameters(0.0, 0.0, 0.0, 0.0, 1.0);
        fit.n_boot = 10;
        fit.fit_constant_deme_size(out);
        state.counters["tau"] = fit.tau;
        state.counters["p_ssd"] = fit.p_ssd;
    }
    std::filesystem::current_path(before);
}
BENCHMARK(BM_spatial_divergent_12)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

// 12 divergent sequences of 1,500 sites, each a copy of one ancestor with about a tenth of its sites changed to another
// base: about 290 differences between two of them. The constant-deme-size spatial fit and the sudden fit, each
// with 20 bootstrap replicates, from the same seed. Target: the spatial fit at most 6 times the sudden fit's CPU
// (62 times on processors where storing a long double below DBL_MIN as a double takes a microcode assist, before
// the fits converted such values without it).
void divergent_sequences_12(PopulDNA& sample)
{
    const int n = 12, sites = 1500;
    int idum = -1500;
    std::vector<int> ancestor(sites);
    for (int& base : ancestor) base = static_cast<int>(ran3(&idum) * 4);
    std::vector<std::vector<int>> seqs(n, ancestor);
    for (auto& s : seqs)
        for (int& base : s)
            if (ran3(&idum) < 0.104) base = (base + 1 + static_cast<int>(ran3(&idum) * 3)) % 4;
    int last = 0, polymorphic = 0;
    std::vector<int> diffs;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            int d = 0;
            for (int k = 0; k < sites; ++k) d += seqs[i][k] != seqs[j][k];
            diffs.push_back(d);
            last = std::max(last, d);
        }
    for (int k = 0; k < sites; ++k)
        for (int i = 1; i < n; ++i)
            if (seqs[i][k] != seqs[0][k]) {
                ++polymorphic;
                break;
            }
    delete[] sample.MismatchObserved;
    sample.MismatchObserved = new std::int64_t[2 * last + 1]();
    for (int d : diffs) ++sample.MismatchObserved[d];
    sample.MaxPairDiff = last;
    sample.MismatchLastClass = last;
    sample.sample_size = n;
    sample.NumPolySites = polymorphic;
}

// Argument: 1 for the spatial fit, 0 for the sudden fit.
void BM_divergent_12_spatial_and_sudden(benchmark::State& state)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    PopulDNA sample;
    divergent_sequences_12(sample);
    seed();
    for (auto _ : state) {
        std::ostringstream out;
        if (state.range(0) == 1) {
            mismatchSpatialExpansion fit(&sample, nullptr);
            fit.set_parameters(0.0, 0.0, 0.0, 0.0, 1.0);
            fit.n_boot = 20;
            fit.fit_constant_deme_size(out);
            state.counters["tau"] = fit.tau;
            state.counters["p_ssd"] = fit.p_ssd;
        } else {
            ann_missmatch fit(&sample, nullptr);
            fit.set_parameters(0.0, 0.0, 0.0, 1.0);
            fit.n_boot = 20;
            fit.solve_least_square_rh(out);
            state.counters["tau"] = fit.tau;
            state.counters["p_ssd"] = fit.p_ssd;
        }
    }
    state.counters["mean_diff"] = [&] {
        double pairs = 0.0, sum = 0.0;
        for (int d = 0; d <= sample.MaxPairDiff; ++d) {
            pairs += sample.MismatchObserved[d];
            sum += d * static_cast<double>(sample.MismatchObserved[d]);
        }
        return sum / pairs;
    }();
    std::filesystem::current_path(before);
}
BENCHMARK(BM_divergent_12_spatial_and_sudden)
    ->ArgName("spatial")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();

}  // namespace
