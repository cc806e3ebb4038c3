// The minimum spanning network of 5,000 haplotypes with integer distances 1 to 5 (millions of candidate links,
// nearly all kept), read from a lower triangle as the genetic-structure report does; and of 2,000 haplotypes
// with real distances (few links), from a square matrix as the per-sample report does. Target: 5,000 haplotypes
// under half a second.
#include <benchmark/benchmark.h>

#include <random>

#include "foundation/rect_mat.h"
#include "foundation/tri_mat.h"
#include "popstats/min_spanning_network.h"

namespace {

void BM_NetworkOfTiedTriangle(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    TriMat m(n);
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> level(1, 5);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) m(i, j) = level(gen);
    long long links = 0;
    for (auto _ : state) {
        TMinSpaNet net(&m, n);
        net.MakeNetwork();
        links = 0;
        for (int h = 0; h < n; ++h) links += net.alt_links[h].item_count;
        benchmark::DoNotOptimize(links);
    }
    state.counters["links"] = static_cast<double>(links);
}
BENCHMARK(BM_NetworkOfTiedTriangle)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_NetworkOfRealSquare(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    RectMat m(n, n);
    std::mt19937 gen(6);
    std::uniform_real_distribution<double> value(0.5, 9.5);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) m(i, j) = value(gen);
    for (auto _ : state) {
        TMinSpaNet net(&m);
        net.MakeNetwork();
        benchmark::DoNotOptimize(net.length_list.slots);
    }
}
BENCHMARK(BM_NetworkOfRealSquare)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
