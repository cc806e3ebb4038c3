// EM estimation of haplotype frequencies on 500 unphased individuals at 10 loci of 4 alleles, each individual
// two haplotypes drawn from 40 founder haplotypes. Cases: the resolutions and the haplotype table; one start
// without iterations and with 200 iterations (their difference / 200 is the time of an iteration); the analysis
// of the sample with the default settings on one thread and on 8; the zipper; 100 bootstrap replicates.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "founder_sample.h"
#include "peak_memory.h"
#include "thread_cases.h"
#include "foundation/parallel.h"
#include "foundation/random.h"
#include "project/popgenetics.h"
#include "settings/settings.h"

namespace {

constexpr int kIndividuals = 500;
constexpr int kLoci = 10;
constexpr int kFounders = 40;

// The sample with its own allele database.
struct BenchSample {
    TAlleleDB db{kLoci, 10};
    PopulStandard sample;

    BenchSample()
    {
        const FounderIndividuals drawn(db, sample.phenotypes, kLoci, {"a", "b", "c", "d"}, 0, kFounders, kIndividuals, -31);
        sample.allele_db = &db;
        sample.sample_size = 2.0 * kIndividuals;
    }
};

BenchSample& bench_sample()
{
    static BenchSample s;
    return s;
}

void BM_ResolutionsAndTable(benchmark::State& state)
{
    BenchSample& b = bench_sample();
    std::size_t resolutions = 0, haplotypes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto phen = std::make_unique<TPhenDB>(b.sample.phenotypes);
        auto table = std::make_unique<TPopHaploDB>();
        state.ResumeTiming();
        for (int k = 0; k < phen->phenotypes.item_count; ++k) phen->phenotypes[k]->build_genotypes(*table, b.db, 0, 0);
        state.PauseTiming();
        resolutions = 0;
        for (int k = 0; k < phen->phenotypes.item_count; ++k) resolutions += phen->phenotypes[k]->genotypes.item_count;
        haplotypes = table->haplotypes.item_count;
        phen.reset();
        table.reset();
        state.ResumeTiming();
    }
    state.counters["resolutions"] = static_cast<double>(resolutions);
    state.counters["haplotypes"] = static_cast<double>(haplotypes);
}
BENCHMARK(BM_ResolutionsAndTable)->Unit(benchmark::kMillisecond);

// One start on one thread; iterations as given, epsilon 0 so that all of them run.
void BM_OneStart(benchmark::State& state)
{
    BenchSample& b = bench_sample();
    kavr::set_worker_threads(1);
    settings s;
    for (auto _ : state) {
        state.PauseTiming();
        TPhenDB phen(b.sample.phenotypes);
        TPopHaploDB table;
        seed_founder_bench();
        int distinct = 0;
        double f = 0.0;
        state.ResumeTiming();
        benchmark::DoNotOptimize(Population::calc_ML_hapl_freq_hill95_LD(
            b.sample, phen, table, s, distinct, 0, f, nullptr, nullptr, 0, 1, static_cast<int>(state.range(0)), 0.0));
    }
    kavr::set_worker_threads(0);
}
BENCHMARK(BM_OneStart)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

// The analysis of the sample with the default settings (50 starts, at most 1000 iterations, epsilon 1e-7).
void BM_DefaultSettings(benchmark::State& state)
{
    BenchSample& b = bench_sample();
    kavr::set_worker_threads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        settings s;
        s.ComputeAllHaplotypesEM = 1;
        std::ostream discard(nullptr);
        s.ResultStream = &discard;
        PopulStandard sample;
        sample.allele_db = &b.db;
        sample.sample_size = b.sample.sample_size;
        sample.phenotypes = b.sample.phenotypes;
        seed_founder_bench();
        state.ResumeTiming();
        sample.comp_gam_phase_EM(s);
    }
    kavr::set_worker_threads(0);
}
BENCHMARK(BM_DefaultSettings)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

// The zipper with windows of 2 loci in the loci's own order, default starts, on one thread.
void BM_Zipper(benchmark::State& state)
{
    BenchSample& b = bench_sample();
    kavr::set_worker_threads(1);
    for (auto _ : state) {
        state.PauseTiming();
        settings s;
        s.ComputeAllHaplotypesEM = 1;
        s.EMUseZipper = 1;
        s.EMWinSize = 2;
        std::ostream discard(nullptr);
        s.ResultStream = &discard;
        PopulStandard sample;
        sample.allele_db = &b.db;
        sample.sample_size = b.sample.sample_size;
        sample.phenotypes = b.sample.phenotypes;
        seed_founder_bench();
        state.ResumeTiming();
        sample.comp_gam_phase_EM(s);
    }
    kavr::set_worker_threads(0);
}
BENCHMARK(BM_Zipper)->Iterations(1)->Unit(benchmark::kSecond);

// 100 bootstrap replicates of the estimate, each with the default 10 starts, on 8 threads.
void BM_Bootstrap100(benchmark::State& state)
{
    BenchSample& b = bench_sample();
    kavr::set_worker_threads(8);
    settings s;
    TPhenDB phen(b.sample.phenotypes);
    TPopHaploDB table;
    seed_founder_bench();
    int distinct = 0;
    double f = 0.0;
    Population::calc_ML_hapl_freq_hill95_LD(b.sample, phen, table, s, distinct, 0, f, nullptr, nullptr, 0, 10, 1000,
                                            1e-7);
    for (auto _ : state)
        Population::bootstrap_EM_frequencies(b.sample, phen, table, s, 10, 100, 1000, 1e-7);
    kavr::set_worker_threads(0);
}
BENCHMARK(BM_Bootstrap100)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

namespace {

// The likelihood-ratio test of linkage disequilibrium on microsatellite-like loci: 237 unphased individuals at 4
// loci of 16 alleles, two gene copies each from 300 founder haplotypes, the 6 pairs with 100 permutations each
// (10 batches of 11) and the default EM settings of the test (2 starts, at most 1000 iterations, epsilon 1e-7),
// on one thread and on 8.
constexpr int kLrIndividuals = 237;
constexpr int kLrLoci = 4;

// Marks a sample of `individuals` as unphased genotypes whose loci are all polymorphic.
void make_unphased(PopulStandard& sample, TAlleleDB& db, int loci, int individuals)
{
    sample.allele_db = &db;
    sample.sample_size = 2.0 * individuals;
    sample.profile.GenotypicData = 1;
    sample.profile.GameticPhase = 0;
    sample.polymorphic_loci = new int[loci];
    for (int l = 0; l < loci; ++l) sample.polymorphic_loci[l] = 1;
}

// The test of every pair of each sample with N permutations at the default settings, on the state's number of
// threads.
void run_all_pairs(benchmark::State& state, const std::vector<PopulStandard*>& samples, int N)
{
    kavr::set_worker_threads(static_cast<int>(state.range(0)));
    settings s;
    std::ostringstream out;
    s.ResultStream = &out;
    for (auto _ : state) {
        out.str("");
        seed_founder_bench();
        for (PopulStandard* sample : samples) {
            int starts = s.InitialConditionsEM;
            int permutations = N;
            int iterations = s.MaximumNumOfIterationsEM;
            double epsilon = s.EpsilonValue;
            sample->calc_all_link_des(out, sample->phenotypes, s, &starts, &permutations, &iterations, &epsilon);
        }
    }
    kavr::set_worker_threads(0);
    state.counters["page_bytes"] = static_cast<double>(out.str().size());
    state.counters["threads_made"] = kavr::pooled_threads();
    state.counters["VmHWM_MB"] = static_cast<double>(bench_support::peak_resident_kb()) / 1e3;
}

struct LrSample {
    TAlleleDB db{kLrLoci, 10};
    PopulStandard sample;

    LrSample()
    {
        FounderIndividuals(db, sample.phenotypes, kLrLoci,
                           {"100", "102", "104", "106", "108", "110", "112", "114", "116", "118", "120", "122", "124",
                            "126", "128", "130"},
                           0, 300, kLrIndividuals, -53);
        make_unphased(sample, db, kLrLoci, kLrIndividuals);
    }
};

void BM_LikelihoodRatioManyAlleles(benchmark::State& state)
{
    static LrSample b;
    run_all_pairs(state, {&b.sample}, 100);
    state.counters["EM runs"] = 6.0 * (10 * 11 + 1);
}
BENCHMARK(BM_LikelihoodRatioManyAlleles)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1)->Arg(8)->UseRealTime();

// The same test on data shaped like a real microsatellite study: 237 unphased individuals of 17 sub-samples at 9
// loci of 10 to 18 alleles, skewed allele frequencies that differ between the sub-samples, 2 % of the genotypes
// missing ("?" at both gene copies), the default EM settings of the test; the 36 pairs with N permutations.
// Target: one thread at least 5 times faster than iterating every start of every permutation on its own (that
// route: 3.7 to 4.9 s CPU at 100 permutations on the loaded build machine, this one 0.83 to 0.96 s).
constexpr int kMsLoci = 9;
constexpr int kMsAlleles[kMsLoci] = {16, 11, 10, 13, 12, 10, 12, 14, 18};
constexpr int kMsSubSamples = 17;

struct MicrosatSample {
    TAlleleDB db{kMsLoci, 10};
    PopulStandard sample;

    // With `only` at 0 or more, every individual is drawn from that sub-sample's frequencies alone.
    explicit MicrosatSample(int individuals, int only = -1)
    {
        int seed = only < 0 ? -77 : -1000 - only;
        std::vector<std::vector<TAllele*>> alleles(kMsLoci);
        std::vector<TAllele*> missing(kMsLoci);
        for (int l = 0; l < kMsLoci; ++l) {
            for (int a = 0; a < kMsAlleles[l]; ++a) {
                const std::string name = std::to_string(100 + 2 * a);
                const int k = db.add_allele_count(l, name.c_str(), 0.0);
                alleles[l].push_back((*db[l])[k]);
            }
            const int k = db.add_allele_count(l, "?", 0.0);
            missing[l] = (*db[l])[k];
        }
        // Cumulative allele frequencies of each sub-sample at each locus: weights 1 / (a + 1) times a factor
        // of 0.2 to 1.8 per sub-sample.
        std::vector<std::vector<std::vector<double>>> cumulative(kMsSubSamples, std::vector<std::vector<double>>(kMsLoci));
        for (auto& sub : cumulative)
            for (int l = 0; l < kMsLoci; ++l) {
                double sum = 0.0;
                for (int a = 0; a < kMsAlleles[l]; ++a) sub[l].push_back(sum += (0.2 + 1.6 * ran3(&seed)) / (a + 1));
                for (double& c : sub[l]) c /= sum;
            }
        for (int i = 0; i < individuals; ++i) {
            const auto& sub = cumulative[only < 0 ? i * kMsSubSamples / individuals : only];
            TPopHaplotype h[2];
            for (int l = 0; l < kMsLoci; ++l) {
                const bool absent = ran3(&seed) < 0.02;
                for (TPopHaplotype& x : h) {
                    const double u = ran3(&seed);
                    int a = 0;
                    while (a + 1 < kMsAlleles[l] && sub[l][a] < u) ++a;
                    x.alleles.Add(absent ? missing[l] : alleles[l][a]);
                }
            }
            sample.phenotypes.phenotypes.Add(new TPhenotype(&h[0], &h[1], i));
        }
        make_unphased(sample, db, kMsLoci, individuals);
    }
};

// Arguments: threads, permutations. CPU time is that of the whole process, every thread's. With 1,000
// permutations, the run of a real study's settings; target there: on 8 threads at most 1.3 times the CPU time
// of one thread, and less wall time than one thread (threads made for every chunk of 32 permutations took 28
// times the CPU time).
void BM_LikelihoodRatioMicrosatellites(benchmark::State& state)
{
    static MicrosatSample b(237);
    run_all_pairs(state, {&b.sample}, static_cast<int>(state.range(1)));
}
// The study itself: its 17 samples of 13 to 14 individuals each (237 in all), each sample tested on its own
// with 1,000 permutations, as a run does. Arguments: threads. Tiny samples made the EM of a permutation so short
// that the threads made for every chunk cost 28 times the work (107 to 118 s CPU on 8 threads against 3.8 to
// 3.9 s on one). Target: on 8 threads at most 1.3 times the CPU time of one thread, and less wall time.
void BM_LikelihoodRatioStudy(benchmark::State& state)
{
    static std::vector<std::unique_ptr<MicrosatSample>> made;
    static std::vector<PopulStandard*> samples;
    if (made.empty())
        for (int p = 0; p < kMsSubSamples; ++p) {
            made.push_back(std::make_unique<MicrosatSample>(237 * (p + 1) / kMsSubSamples - 237 * p / kMsSubSamples, p));
            samples.push_back(&made.back()->sample);
        }
    run_all_pairs(state, samples, 1000);
}
BENCHMARK(BM_LikelihoodRatioStudy)->Apply(kavr_bench::one_and_eight_threads);

BENCHMARK(BM_LikelihoodRatioMicrosatellites)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->ArgNames({"threads", "permutations"})
    ->Args({1, 100})
    ->Args({8, 100})
    ->Args({1, 1000})
    ->Args({8, 1000})
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
