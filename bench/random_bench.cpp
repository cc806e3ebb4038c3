// Draws per second of the shared generator: ran3 alone, and random_index as
// the shuffles of the permutation tests call it.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "foundation/random.h"

namespace {

void seed_once() {
  int seed = -1;
  ran3(&seed);
}

void BM_ran3(benchmark::State& state) {
  seed_once();
  int one = 1;
  for (auto _ : state) benchmark::DoNotOptimize(ran3(&one));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ran3);

// A full shuffle of n items, as the permutation tests make one per replicate.
void BM_random_index_shuffle(benchmark::State& state) {
  seed_once();
  const int n = static_cast<int>(state.range(0));
  std::vector<int> items(n);
  for (int i = 0; i < n; ++i) items[i] = i;
  for (auto _ : state) {
    for (int m = n; m > 0; --m) {
      const int k = random_index(m);
      std::swap(items[k], items[m - 1]);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_random_index_shuffle)->Arg(100)->Arg(10000);

void BM_random_index(benchmark::State& state) {
  seed_once();
  int n = 1000;
  for (auto _ : state) benchmark::DoNotOptimize(random_index(n));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_random_index);

}  // namespace
