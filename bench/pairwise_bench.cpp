// Comparisons of every pair of samples with their permutation tests: 20 samples of 100 gene copies (about 40
// haplotypes each), 1,023 permutations per pair (1,000 requested). Targets: under 1 s; under 5 s with the
// divergence time of unequal sizes solved for every permutation.
// The Mantel test on 293 labels, 9,999 permutations: two matrices under 0.5 s, three under 0.8 s.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "amova/pairwise.h"
#include "foundation/random.h"
#include "foundation/rect_mat.h"
#include "project/mantel.h"
#include "support/amova_world.h"

namespace {

// Each sample draws most of its gene copies from a stretch of 50 haplotypes of its own and some from anywhere;
// distances are numbers of differences between random sequences of 60 sites.
std::unique_ptr<kavr_test::AmovaWorld> make_pairs_world(bool divergence)
{
    constexpr int kHaplotypes = 400, kSamples = 20, kCopies = 100, kStretch = 50, kSites = 60;
    std::mt19937 draw(23);
    auto world = std::make_unique<kavr_test::AmovaWorld>(kHaplotypes);
    std::vector<std::vector<char>> sites(kHaplotypes, std::vector<char>(kSites));
    for (auto& s : sites)
        for (char& c : s) c = "ACGT"[draw() % 4];
    for (int i = 0; i < kHaplotypes; ++i)
        for (int j = 0; j < i; ++j) {
            int differences = 0;
            for (int k = 0; k < kSites; ++k) differences += sites[i][k] != sites[j][k];
            world->set_distance(i, j, differences);
        }
    for (int p = 0; p < kSamples; ++p) {
        std::vector<int> counts(kHaplotypes, 0);
        for (int c = 0; c < kCopies; ++c) {
            const int h = draw() % 5 == 0 ? static_cast<int>(draw() % kHaplotypes)
                                          : (p * kHaplotypes / kSamples + static_cast<int>(draw() % kStretch)) %
                                                kHaplotypes;
            ++counts[h];
        }
        world->add_sample("pop" + std::to_string(p), counts);
    }
    settings& s = world->run_settings;
    s.TaskNumber = PAIRWISE_FST_TASK;
    s.HaplAMOVA = 0;
    s.NumPermutationsFST = 1000;
    s.UnequalPopSizeDiv = divergence ? 1 : 0;
    return world;
}

void BM_PairwiseTests(benchmark::State& state)
{
    auto world = make_pairs_world(state.range(0) == 1);
    int seed = -17;
    kavr::ran3_seed(&seed);
    for (auto _ : state) {
        amova_results record;
        world->result.str("");
        const auto engine = world->run(record);
        if (!engine->pairwise || engine->num_permutations != 1023 || !world->run_settings.TestSignificancePairewiseFST)
            state.SkipWithError("the tests did not run");
        benchmark::DoNotOptimize(engine->pairwise->fst_p(19, 18));
    }
}

// Random distance-like matrices of `m` labels: X1 from points on a line, X2 and Y partly from X1.
struct MantelMatrices {
    RectMat Y, X1, X2;
    explicit MantelMatrices(int m) : Y(m, m), X1(m, m), X2(m, m)
    {
        std::mt19937 draw(5);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<double> where(static_cast<std::size_t>(m));
        for (double& w : where) w = u(draw) * 100.0;
        for (int i = 0; i < m; ++i)
            for (int j = 0; j <= i; ++j) {
                const double x1 = i == j ? 0.0 : std::abs(where[i] - where[j]);
                const double x2 = i == j ? 0.0 : 0.3 * x1 + 50.0 * u(draw);
                const double y = i == j ? 0.0 : 0.001 * x1 + 0.1 * u(draw);
                X1(i, j) = X1(j, i) = x1;
                X2(i, j) = X2(j, i) = x2;
                Y(i, j) = Y(j, i) = y;
            }
    }
};

void BM_MantelTest(benchmark::State& state)
{
    const bool three = state.range(0) == 3;
    MantelMatrices m(293);
    Mantel mantel;
    mantel.MatrixNumber = three ? 3 : 2;
    int seed = -17;
    kavr::ran3_seed(&seed);
    for (auto _ : state) {
        if (three) {
            mantel.compute_three_matrix_stats(m.Y, m.X1, m.X2);
            mantel.permutation_test_three(m.Y, m.X1, m.X2, 9999);
        } else {
            mantel.compute_two_matrix_stats(m.Y, m.X1);
            mantel.permutation_test_two(m.Y, m.X1, 9999);
        }
        if (mantel.permutations_done != 9999) state.SkipWithError("the test did not run");
        benchmark::DoNotOptimize(mantel.PrY1);
    }
}

BENCHMARK(BM_PairwiseTests)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MantelTest)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
