// Element access of the triangular matrix: one full pass over the lower
// triangle of a 10,000 x 10,000 matrix in the normal mode, in unit mode, with
// every index pair mirrored, and reading the rows directly as a baseline for
// the cost of the access itself; and lookups of pairs in random order, as the
// permutation tests make them between the haplotypes of two gene copies.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/random.h"
#include "foundation/tri_mat.h"

namespace {

constexpr int kDim = 10000;

// Built once (50 million doubles, 400 MB) and shared by the benchmarks.
TriMat& filled_matrix() {
  static TriMat m(kDim);
  static const bool filled = [] {
    for (int i = 0; i < kDim; ++i)
      for (int j = 0; j <= i; ++j) m(i, j) = 0.001 * (i - j);
    return true;
  }();
  (void)filled;
  return m;
}

void pass(benchmark::State& state, int unit) {
  TriMat& m = filled_matrix();
  m.unit = unit;
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kDim; ++i)
      for (int j = 0; j <= i; ++j) sum += m(i, j);
    benchmark::DoNotOptimize(sum);
  }
  m.unit = 0;
  state.SetItemsProcessed(state.iterations() * (static_cast<int64_t>(kDim) * (kDim + 1) / 2));
}

void BM_TriMatPass(benchmark::State& state) { pass(state, 0); }
void BM_TriMatPassUnitMode(benchmark::State& state) { pass(state, 1); }

// The pass with the upper triangle's index order: every read is mirrored.
void BM_TriMatPassMirrored(benchmark::State& state) {
  TriMat& m = filled_matrix();
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kDim; ++i)
      for (int j = 0; j <= i; ++j) sum += m(j, i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (static_cast<int64_t>(kDim) * (kDim + 1) / 2));
}

void BM_TriMatPassRawRows(benchmark::State& state) {
  TriMat& m = filled_matrix();
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kDim; ++i) {
      const double* row = m.rows[i];
      for (int j = 0; j <= i; ++j) sum += row[j];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (static_cast<int64_t>(kDim) * (kDim + 1) / 2));
}

void BM_TriMatRandomPairs(benchmark::State& state) {
  constexpr int dim = 500;
  TriMat m(dim);
  std::vector<int> ids(1 << 21);
  int seed = -17;
  ran3(&seed);
  int n = dim;
  for (int& id : ids) id = random_index(n);
  for (auto _ : state) {
    double sum = 0.0;
    for (std::size_t k = 0; k + 1 < ids.size(); k += 2) sum += m(ids[k], ids[k + 1]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size() / 2));
}

}  // namespace

BENCHMARK(BM_TriMatPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriMatPassUnitMode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriMatPassMirrored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriMatPassRawRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriMatRandomPairs)->Unit(benchmark::kMillisecond);
