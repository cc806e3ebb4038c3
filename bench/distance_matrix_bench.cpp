// Distance matrices between the haplotypes of one sample, on one thread unless said otherwise: 1,000 distinct DNA
// haplotypes of 2,000 sites (the pairwise difference, and Tamura & Nei with a gamma correction), each also
// pair by pair through the methods on the texts, the route that compares site after site; the 5,000 sequences
// of 16,000 sites of the generated DNA project (pairwise difference), alone, as the genetic-structure step of
// the core computes them on 8 threads, and run by the core program (their "Computing distances" log time); the
// 2,000 sequences of 5,000 sites with three missing sites each that the core is timed on beside ape (also by each
// kernel of the plain bases, and their packing alone; without a matrix, the sum of its pairs only, as the
// molecular diversity builds it; and with the missing sites drawn from 16 sites); and
// 2,000 microsatellite haplotypes at 30 loci (sum of squared size differences). The samples are made and
// classified once; each iteration builds the matrix. Heap counters: the peak of the heap from operator new
// above what was live before the build (the matrix itself comes from calloc), beside the matrix's bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "thread_cases.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"
#include "popstats/pair_kernels.h"
#include "popstats/pair_sites.h"
#include "project/allele_db.h"
#include "project/haplo_def.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "settings/settings.h"
#include "support/fixture_projects.h"

namespace {

// A sample of haplotypes made from data texts; the list and the allele database outlive it.
template <class P>
struct BenchSample {
    Haplo_DB list;
    TAlleleDB alleles{0, 10};
    P sample;
    settings run_settings;

    BenchSample(int data_type, char separator)
    {
        sample.profile.set_defaults();
        sample.profile.DataType = data_type;
        sample.profile.LocusSeparator = separator;
        sample.allele_db = &alleles;
    }

    // DNA distances read the texts only; `alleles` false leaves the allele lists empty.
    void add(const std::string& data, bool alleles_too = true)
    {
        auto* def = new HaploDef;
        def->id = ("h" + std::to_string(list.definitions.item_count)).c_str();
        def->data = data.c_str();
        const char split[2] = {sample.profile.LocusSeparator, '\0'};
        if (alleles_too) def->build_alleles(alleles, split, 0, 0.0);
        list.definitions.Add(def);
        sample.haplotypes.Add(new PHaploDef(def, 1));
        sample.sample_size += 1.0;
        ++sample.entry_count;
    }
};

// 1,000 haplotypes on ten lineages of an ancestor of 2,000 sites, each a few percent away from it.
BenchSample<PopulDNA>& dna_sample()
{
    static BenchSample<PopulDNA>* s = [] {
        auto* b = new BenchSample<PopulDNA>(0, 0);
        std::mt19937 draw(2000);
        const char* bases = "ACGT";
        std::string ancestor(2000, 'A');
        for (char& c : ancestor) c = bases[draw() % 4];
        std::string lineages[10];
        for (std::string& l : lineages) {
            l = ancestor;
            for (int m = 0; m < 40; ++m) l[draw() % 2000] = bases[draw() % 4];
        }
        // KAVR_BENCH_FASTA names a file that receives the alignment, for the timing of other tools on it
        // (tests/popstats/oracles/ape_dist_dna_timing.R).
        const char* fasta_path = std::getenv("KAVR_BENCH_FASTA");
        std::ofstream fasta;
        if (fasta_path) fasta.open(fasta_path);
        for (int h = 0; h < 1000; ++h) {
            std::string text = lineages[h % 10];
            for (int m = 0; m < 20; ++m) text[draw() % 2000] = bases[draw() % 4];
            b->add(text);
            if (fasta) fasta << ">h" << h << "\n" << text << "\n";
        }
        b->sample.find_haplotypes(b->run_settings);
        return b;
    }();
    return *s;
}

// The sequences of the generated 80 MB DNA project.
BenchSample<PopulDNA>& large_dna_sample()
{
    static BenchSample<PopulDNA>* s = [] {
        auto* b = new BenchSample<PopulDNA>(0, 0);
        bench_support::for_each_dna_sequence([&](int, const std::string& text) { b->add(text, false); });
        b->sample.find_haplotypes(b->run_settings);
        return b;
    }();
    return *s;
}

// The 2,000 sequences of 5,000 sites with three missing sites each of the whole runs beside ape
// (bench/whole_runs_bench.cpp), classified as the per-sample pass classifies them.
BenchSample<PopulDNA>& missing_sites_sample()
{
    static BenchSample<PopulDNA>* s = [] {
        auto* b = new BenchSample<PopulDNA>(0, 0);
        bench_support::for_each_missing_site_sequence([&](const std::string& text) { b->add(text, false); });
        b->sample.find_haplotypes(b->run_settings);
        return b;
    }();
    return *s;
}

// The same sequences with their three missing sites drawn from 16 sites instead, so that pairs often meet a
// site missing in both.
BenchSample<PopulDNA>& shared_missing_sites_sample()
{
    static BenchSample<PopulDNA>* s = [] {
        auto* b = new BenchSample<PopulDNA>(0, 0);
        std::mt19937 draw(16);
        bench_support::for_each_missing_site_sequence([&](std::string text) {
            for (char& c : text)
                if (c == '?') c = 'A';
            for (int k = 0; k < 3; ++k) text[draw() % 16 * 311] = '?';
            b->add(text, false);
        });
        b->sample.find_haplotypes(b->run_settings);
        return b;
    }();
    return *s;
}

BenchSample<PopulMicrosat>& microsat_sample()
{
    static BenchSample<PopulMicrosat>* s = [] {
        auto* b = new BenchSample<PopulMicrosat>(2, ' ');
        std::mt19937 draw(30);
        for (int h = 0; h < 2000; ++h) {
            std::string text;
            for (int locus = 0; locus < 30; ++locus) text += (locus ? " " : "") + std::to_string(100 + 2 * (draw() % 20));
            b->add(text);
        }
        b->sample.find_haplotypes(b->run_settings);
        return b;
    }();
    return *s;
}

// The matrix of `code` and `gamma` on one thread, with the heap above the live bytes before it.
void dna_matrix(benchmark::State& state, BenchSample<PopulDNA>& b, int code, double gamma, int scale)
{
    kavr::set_worker_threads(1);
    b.sample.DistMethod = code;
    b.sample.GammaA = gamma;
    delete b.sample.DistMatrix;
    b.sample.DistMatrix = nullptr;
    const std::size_t live = heap::live;
    heap::peak = live;
    for (auto _ : state) benchmark::DoNotOptimize(b.sample.compute_distance_matrix(nullptr, b.run_settings, scale));
    kavr::set_worker_threads(0);
    const double n = b.sample.haplotypes.item_count;
    state.counters["MaxPairDiff"] = b.sample.MaxPairDiff;
    state.counters["heap_MB"] = static_cast<double>(heap::peak - live) / 1e6;
    state.counters["matrix_MB"] = n * n * sizeof(double) / 1e6;
}

// The same pairs through the methods on the texts, site after site.
void dna_pairs_site_by_site(benchmark::State& state, int code, double gamma)
{
    BenchSample<PopulDNA>& b = dna_sample();
    PopulDNA& p = b.sample;
    p.DistMethod = code;
    p.GammaA = gamma;
    p.comp_nucl_freq();
    const PopulDNA::DistanceMethod method = PopulDNA::distance_method_of(code);
    const int n = p.haplotypes.item_count;
    double sum = 0.0;
    for (auto _ : state)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j) {
                (p.*method)(p.haplotypes[i]->definition->data, p.haplotypes[j]->definition->data);
                sum += p.PairDistance;
            }
    benchmark::DoNotOptimize(sum);
}

void BM_DnaPairwiseDifferenceMatrix(benchmark::State& state) { dna_matrix(state, dna_sample(), 0, 0.0, 0); }
BENCHMARK(BM_DnaPairwiseDifferenceMatrix)->Unit(benchmark::kMillisecond);

void BM_DnaPairwiseDifferenceSiteBySite(benchmark::State& state) { dna_pairs_site_by_site(state, 0, 0.0); }
BENCHMARK(BM_DnaPairwiseDifferenceSiteBySite)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DnaTamuraNeiGammaMatrix(benchmark::State& state) { dna_matrix(state, dna_sample(), 6, 0.5, 1); }
BENCHMARK(BM_DnaTamuraNeiGammaMatrix)->Unit(benchmark::kMillisecond);

void BM_DnaTamuraNeiGammaSiteBySite(benchmark::State& state) { dna_pairs_site_by_site(state, 6, 0.5); }
BENCHMARK(BM_DnaTamuraNeiGammaSiteBySite)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DnaMissingSitesMatrix(benchmark::State& state) { dna_matrix(state, missing_sites_sample(), 0, 0.0, 0); }
BENCHMARK(BM_DnaMissingSitesMatrix)->Unit(benchmark::kMillisecond);

// The same build as the molecular diversity makes it when the page lists no matrix: no matrix kept, the sum of
// its pairs only; on one thread and on 8, the processor time of the whole process ("matrix_MB" is what it does
// not hold).
void BM_DnaMissingSitesSummed(benchmark::State& state)
{
    BenchSample<PopulDNA>& b = missing_sites_sample();
    b.sample.DistancesSummedOnly = true;
    kavr::set_worker_threads(static_cast<int>(state.range(0)));
    b.sample.DistMethod = 0;
    b.sample.GammaA = 0.0;
    const std::size_t live = heap::live;
    heap::peak = live;
    for (auto _ : state) benchmark::DoNotOptimize(b.sample.compute_distance_matrix(nullptr, b.run_settings, 0));
    kavr::set_worker_threads(0);
    b.sample.DistancesSummedOnly = false;
    if (b.sample.DistMatrix || !b.sample.DistancesSum) state.SkipWithError("a matrix was kept");
    const double n = b.sample.haplotypes.item_count;
    state.counters["heap_MB"] = static_cast<double>(heap::peak - live) / 1e6;
    state.counters["matrix_MB"] = n * (n + 1) / 2 * sizeof(double) / 1e6;
}
BENCHMARK(BM_DnaMissingSitesSummed)->Apply(kavr_bench::one_and_eight_threads);

void BM_DnaSharedMissingSitesMatrix(benchmark::State& state)
{
    dna_matrix(state, shared_missing_sites_sample(), 0, 0.0, 0);
}
BENCHMARK(BM_DnaSharedMissingSitesMatrix)->Unit(benchmark::kMillisecond);

// The same by each kernel of the plain bases this processor runs (0 scalar, 1 AVX2, 2 AVX-512), for a method of
// each detail: the pairwise difference (sums), Tamura & Nei (purines), Tajima & Nei (split).
void BM_DnaMissingSitesMatrixByKernel(benchmark::State& state)
{
    const auto kernel = static_cast<PairKernel>(state.range(1));
    if (!pair_kernel_runs(kernel)) {
        state.SkipWithError("this processor lacks the kernel");
        return;
    }
    const PairKernel before = pair_kernel();
    kavr_test_hooks::use_pair_kernel(kernel);
    dna_matrix(state, missing_sites_sample(), static_cast<int>(state.range(0)), 0.0, 0);
    kavr_test_hooks::use_pair_kernel(before);
}
BENCHMARK(BM_DnaMissingSitesMatrixByKernel)
    ->ArgNames({"code", "kernel"})
    ->ArgsProduct({{0, 6, 4}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The packing of the same sample alone: its base planes, its marks and their lists.
void BM_DnaMissingSitesPack(benchmark::State& state)
{
    BenchSample<PopulDNA>& b = missing_sites_sample();
    kavr::set_worker_threads(1);
    for (auto _ : state) {
        DnaSites sites;
        sites.pack(b.sample, b.sample.profile.MissingData);
        benchmark::DoNotOptimize(sites.words());
    }
    kavr::set_worker_threads(0);
}
BENCHMARK(BM_DnaMissingSitesPack)->Unit(benchmark::kMillisecond);

void BM_DnaLargePairwiseDifferenceMatrix(benchmark::State& state)
{
    dna_matrix(state, large_dna_sample(), 0, 0.0, 0);
}
BENCHMARK(BM_DnaLargePairwiseDifferenceMatrix)->Unit(benchmark::kMillisecond)->Iterations(1);

// The generated DNA project read, and its distance matrix computed as the genetic-structure section does, on 8
// threads: "step_ms" is the time the log gives the step "Computing distances"; "process_cpu_s" the processor
// time of all threads over the whole call (which also copies the matrix into the project's).
double structure_step_ms(const std::string& log)
{
    static const std::regex step(R"(Computing distances \.\.\.\n\tdone ! \((\d+) ms\))");
    std::smatch m;
    return std::regex_search(log, m, step) ? std::stod(m[1]) : -1.0;
}

void BM_DnaLargeProjectStructureStep(benchmark::State& state)
{
    static Project* project = [] {
        auto* p = new Project;
        kavr_test::prepare_project_file(*p, bench_support::dna_project(), 512);
        return p;
    }();
    kavr::set_worker_threads(8);
    std::ostringstream log;
    std::ostream* saved = log_stream;
    log_stream = &log;
    const std::clock_t cpu = std::clock();
    for (auto _ : state) benchmark::DoNotOptimize(project->calc_dist_matrix(0, 0.0));
    state.counters["process_cpu_s"] = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    log_stream = saved;
    kavr::set_worker_threads(0);
    state.counters["step_ms"] = structure_step_ms(log.str());
}
BENCHMARK(BM_DnaLargeProjectStructureStep)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

#ifdef KAVRCORE_PATH
// The same project run by the core program (on every core of the machine) for the pairwise comparisons of its
// samples without permutations: its log's "Computing distances" time.
void BM_DnaLargeProjectThroughCore(benchmark::State& state)
{
    const std::string project = bench_support::dna_project();
    const std::string folder = bench_support::folder().at("");
    settings s;
    s.TaskNumber = PAIRWISE_FST_TASK;
    s.NumPermutationsFST = 0;
    s.ComputeDistanceMatrixAMOVA = 1;
    s.DistanceMethodAMOVA = 0;
    s.PrintDistanceMatrix = 0;
    s.PrintMinSpannNetworkGlob = 0;
    s.write_settings_file(my_string(bench_support::folder().at("dna.kzs").c_str()));
    std::ofstream(bench_support::folder().at("kav_run.txt")) << folder << "\nuse_ass_settings\n" << project
                                                             << "\n0\n0\nend\n";
    const std::string command = std::string("cd '") + folder + "' && '" + KAVRCORE_PATH + "' '" + folder +
                                "' >/dev/null 2>&1";
    for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
    std::ifstream in(bench_support::folder().at("dna.res/Kavrelin_log.txt"));
    std::ostringstream log;
    log << in.rdbuf();
    state.counters["step_ms"] = structure_step_ms(log.str());
}
BENCHMARK(BM_DnaLargeProjectThroughCore)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
#endif

void BM_MicrosatSquaredSizeMatrix(benchmark::State& state)
{
    BenchSample<PopulMicrosat>& b = microsat_sample();
    b.sample.DistMethod = 1;
    std::ostream* saved = log_stream;
    log_stream = nullptr;  // the builder's two log lines
    for (auto _ : state) benchmark::DoNotOptimize(b.sample.compute_distance_matrix(nullptr, b.run_settings, 0));
    log_stream = saved;
    state.counters["MaxPairDiff"] = b.sample.MaxPairDiff;
}
BENCHMARK(BM_MicrosatSquaredSizeMatrix)->Unit(benchmark::kMillisecond);

}  // namespace
