// The AMOVA over loci of a locus-by-locus run with groups and individuals: 1,000 loci, each with four null
// distributions of 1,023 permutations, printed with its four permutation tests and the 20,000 bootstrap
// replicates of its four indices. Target: within 0.25 s.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "foundation/random.h"
#include "project/amova_table.h"
#include "support/result_sink.h"

namespace {

std::unique_ptr<Project::AMOVA_table> make_table(int loci, int permutations)
{
    std::mt19937 draw(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto table = std::make_unique<Project::AMOVA_table>();
    for (int l = 0; l < loci; ++l) {
        auto* r = new amova_results();
        r->results_code = 4;
        r->locus_index = l;
        const double components[4] = {0.2 * unit(draw), 0.1 * unit(draw) - 0.02, 0.1 * unit(draw), 0.5 + unit(draw)};
        MY_TArrayAsVector<double>* nulls[4] = {&r->null_Va, &r->null_Vb, &r->null_Vc, &r->null_Vd};
        for (int k = 0; k < 4; ++k) {
            r->rows[k] = {k + 1, 10.0 * unit(draw), components[k]};
            r->total.component += components[k];
            for (int i = 0; i < permutations; ++i) nulls[k]->Add(components[k] * 2.0 * unit(draw));
        }
        r->total.ssd = 40.0;
        table->records.Add(r);
    }
    return table;
}

void BM_AmovaOverLoci(benchmark::State& state)
{
    const auto table = make_table(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    kavr_test::ResultSink sink;
    int seed = -17;
    kavr::ran3_seed(&seed);
    for (auto _ : state) {
        sink.out.str("");
        table->print_table(sink.out, sink.run_settings);
        if (sink.text().find("Significance tests (1023 permutations)") == std::string::npos)
            state.SkipWithError("the tests did not run");
    }
}

BENCHMARK(BM_AmovaOverLoci)->Args({1000, 1023})->Unit(benchmark::kMillisecond);

}  // namespace
