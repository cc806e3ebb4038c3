// The Markov chain of the exact test of differentiation: one pair test on a 2x10 table (steps per second), and
// every test of 20 samples at the default settings (191 tests of 200,000 steps).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "foundation/random.h"
#include "project/samples.h"
#include "settings/settings.h"
#include "structure/diff_inter_pop.h"

namespace {

// `rows` samples over `cols` haplotype definitions with counts from the generator (1 to 30 each).
struct Tables {
    Haplo_DB list;
    Samples samples;
    settings s;
    std::ostringstream out;

    Tables(int rows, int cols)
    {
        samples.profile.set_defaults();
        s.ResultStream = &out;
        int seed = -17;
        ran3(&seed);
        for (int c = 0; c < cols; ++c) {
            auto* d = new HaploDef;
            d->id = ("h" + std::to_string(c)).c_str();
            list.definitions.Add(d);
        }
        for (int r = 0; r < rows; ++r) {
            auto* p = new Population;
            p->name = ("s" + std::to_string(r)).c_str();
            for (int c = 0; c < cols; ++c) {
                int range = 30;
                p->haplotypes.Add(new PHaploDef(list.definitions[c], 1 + random_index(range)));
            }
            samples.populations.Add(p);
        }
    }
};

void BM_PairTestSteps(benchmark::State& state)
{
    Tables t(2, 10);
    t.s.NumPermutPopDiff = 100000;  // 10 batches of 10,000 counted steps after 10,000 uncounted ones
    t.s.NumDememoPopDiff = 10000;
    DiffInterPop test(t.s, t.samples);
    test.first_sample = 1;
    test.second_sample = 0;
    long long steps = 0;
    for (auto _ : state) {
        test.make_diff_test();
        steps += 10LL * (10000 + 10000);
        benchmark::DoNotOptimize(test.p_value);
    }
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PairTestSteps)->Unit(benchmark::kMillisecond);

void BM_AllTestsOf20Samples(benchmark::State& state)
{
    Tables t(20, 12);
    for (auto _ : state) {
        t.out.str("");
        DiffInterPop test(t.s, t.samples);
        test.make_all_tests();
        benchmark::DoNotOptimize(test.p_value);
    }
}
BENCHMARK(BM_AllTestsOf20Samples)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
