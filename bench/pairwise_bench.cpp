// Comparisons of every pair of samples with their permutation tests: 20 samples of 100 gene copies (about 40
// haplotypes each), 1,023 permutations per pair (1,000 requested). Targets: under 1 s; under 5 s with the
// divergence time of unequal sizes solved for every permutation.
// The divergence estimate of a permutation whose statistics the model cannot fit: under 50 us (argument 1; with
// argument 0 the twenty tries of the solver, for comparison).
// The Mantel test on 293 labels, 9,999 permutations: two matrices under 0.5 s, three under 0.8 s, on one thread;
// on one thread and on eight, where the pool sums the permutations (eight cost at most 1.3 times one thread's CPU).
// Its draws alone (the 9,999 shuffles of Y's index), so that the kernel's share of the test can be read off.
// Unphased microsatellites at 10 loci in 10 samples, pairwise FST with 110 permutations per pair (100 requested)
// through the genetic-structure section's own steps, sums from allele counts: 8,000 individuals under 2 s; the
// computed matrix beside it at the size it can do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "amova/pairwise.h"
#include "foundation/broyden.h"
#include "foundation/parallel.h"
#include "foundation/random.h"
#include "foundation/rect_mat.h"
#include "microsat_project.h"
#include "project/mantel.h"
#include "support/amova_world.h"
#include "support/log_capture.h"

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

// PiX_a, PiX_b and PiXY of permutations of the pairs of the fixture project of five DNA samples that the model
// cannot fit: one PiX above PiXY, the other below.
constexpr double kWithoutSolution[][3] = {
    {1.4666666666666666, 0.85714285714285721, 1.1428571428571428}, {3.3999999999999999, 1.8, 2.5},
    {4.4000000000000004, 3.5, 3.9375}, {1.2380952380952381, 3, 1.9428571428571428},
    {2.4761904761904763, 1.2, 1.7142857142857142}, {4, 2.5714285714285716, 3.2678571428571428},
    {4.0952380952380958, 2.6000000000000001, 3.2619047619047619}, {2.7000000000000002, 1.6071428571428572, 2.075},
    {2.3999999999999999, 4.4666666666666668, 3.3666666666666667},
};

void BM_DivergenceWithoutSolution(benchmark::State& state)
{
    const bool rule_out = state.range(0) == 1;
    TBroyden solver;
    int seed = -17;
    kavr::ran3_seed(&seed);
    for (const auto& o : kWithoutSolution)
        if (!divergence_without_solution(o[0], o[1], o[2])) state.SkipWithError("statistics with a solution");
    std::size_t i = 0;
    for (auto _ : state) {
        const double* o = kWithoutSolution[i++ % std::size(kWithoutSolution)];
        solver.init_divergence_model(o[0], o[1], o[2]);
        const int failed = rule_out ? solver.solve_unless_without_solution(20) : solver.solve_with_restarts(20);
        if (!failed) state.SkipWithError("an estimate converged");
        benchmark::DoNotOptimize(failed);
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

// Arguments: the matrices of the test (2 or 3) and the threads (0: one, the caller's CPU time alone; 1 and 8 the
// whole process's, with the wall time).
void BM_MantelTest(benchmark::State& state)
{
    const bool three = state.range(0) == 3;
    MantelMatrices m(293);
    Mantel mantel;
    mantel.MatrixNumber = three ? 3 : 2;
    kavr::set_worker_threads(std::max(1, static_cast<int>(state.range(1))));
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
    kavr::set_worker_threads(0);
}

void BM_MantelDraws(benchmark::State& state)
{
    RectMat Y(293, 293);
    Y.create_index();
    int seed = -17;
    kavr::ran3_seed(&seed);
    for (auto _ : state) {
        for (int p = 0; p < 9999; ++p) Y.permute_index();
        benchmark::DoNotOptimize(Y.index[0]);
    }
}

BENCHMARK(BM_PairwiseTests)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arguments: individuals in all, sums from allele counts (1) or from the matrix (0).
void BM_PairwiseMicrosatellites(benchmark::State& state)
{
    const int individuals = static_cast<int>(state.range(0));
    const bool counts = state.range(1) == 1;
    kavr_test::TempFolder folder;
    kavr_test::LogCapture log;
    Project project;
    const bool read = kavr_bench::prepare_microsat_project(
        project, folder, "pairwise bench", 10, individuals / 10, 10, 10, 3, -43, PAIRWISE_FST_TASK,
        [](settings& s) {
            s.HaplAMOVA = 0;
            s.ComputeDistanceMatrixAMOVA = 1;
            s.NumPermutationsFST = 100;
        });
    if (!read) {
        state.SkipWithError("generated project not read or refused");
        return;
    }
    kavr_bench::time_structure_route(state, project, counts, [](const settings& s, const std::string&) {
        return s.TestSignificancePairewiseFST == 1;
    });
}

BENCHMARK(BM_PairwiseMicrosatellites)
    ->Args({2000, 1})
    ->Args({8000, 1})
    ->Args({2000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MantelTest)->Args({2, 0})->Args({3, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MantelDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MantelTest)
    ->ArgNames({"matrices", "threads"})
    ->Args({2, 1})
    ->Args({2, 8})
    ->Args({3, 1})
    ->Args({3, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_DivergenceWithoutSolution)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
