// Whole runs of the core program, as a user starts them, on the workloads its R peers are timed on
// (bench/peers_side_by_side.sh): one sample of 2,000 DNA sequences of 5,000 sites with three missing sites
// ("?") in each (a 10 MB project), read alone, its molecular diversity computed (the 2,000 x 2,000 distance
// matrix, ape's dist.dna beside it) and converted into Phylip; a Mantel test of two given 300 x 300 matrices
// with 9,999 permutations (vegan's mantel beside it); an AMOVA of 2,000 gene copies in 20 samples of 4 groups
// with 1,023 permutations (ade4's amova and randtest beside it); and a genotypic project of 20 samples of 2,000
// individuals at 30 microsatellite loci (10.6 MB) read alone and converted into GenePop, and the DNA project
// converted into GenePop. Each iteration runs kavrcore once, seeded (KAVR_SEED), on one processor or on every one
// it may use; "cpu_s" is the processor time of the child process (user and system, all its threads), "peak_MB"
// its peak resident memory. With KAVR_BENCH_PEERS naming a folder, the workloads are written there and kept, with
// the files the peers read (an alignment in FASTA, the two matrices as squares, the AMOVA's counts, distances and
// groups), for the side-by-side script.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "foundation/random.h"
#include "microsat_project.h"
#include "settings/settings.h"

#ifdef KAVRCORE_PATH

namespace {

namespace fs = std::filesystem;

// The folder of the workloads: KAVR_BENCH_PEERS when set (kept), else the benchmarks' temporary folder.
const std::string& workload_folder()
{
    static const std::string path = [] {
        const char* peers = std::getenv("KAVR_BENCH_PEERS");
        if (!peers || !*peers) return bench_support::folder().at("");
        fs::create_directories(peers);
        return fs::absolute(peers).string() + "/";
    }();
    return path;
}

std::string at(const char* name) { return workload_folder() + name; }

// The 2,000 sequences of 5,000 sites with three missing sites each, as a project and as FASTA.
void write_distances_project()
{
    std::ofstream project(at("distances.kzp"), std::ios::binary), fasta(at("distances.fasta"), std::ios::binary);
    bench_support::write_missing_site_project(project, [&](int s, const std::string& sequence) {
        fasta << ">h" << s << "\n" << sequence << "\n";
    });
}

// Y and X1 of 300 labels: X1 the distances between points on a line, Y partly from X1; as the project's lower
// triangles and as squares for vegan.
void write_mantel_project()
{
    constexpr int kLabels = 300;
    int seed = -23;
    const auto uniform = [&seed] { return static_cast<double>(ran3(&seed)); };
    std::vector<double> where(kLabels);
    for (double& w : where) w = 100.0 * uniform();
    std::vector<std::vector<double>> x1(kLabels, std::vector<double>(kLabels, 0.0)), y = x1;
    for (int i = 1; i < kLabels; ++i)
        for (int j = 0; j < i; ++j) {
            x1[i][j] = x1[j][i] = where[i] > where[j] ? where[i] - where[j] : where[j] - where[i];
            y[i][j] = y[j][i] = 0.001 * x1[i][j] + 0.1 * uniform();
        }
    char cell[32];
    const auto put = [&cell](std::ostream& out, double value) {
        std::snprintf(cell, sizeof cell, "%.6f", value);
        out << cell;
    };
    std::ofstream project(at("mantel.kzp"), std::ios::binary);
    project << "[Profile]\n  Title = \"Mantel test of 300 labels\"\n  NbSamples = 2\n  DataType = DNA\n"
               "  GenotypicData = 0\n  LocusSeparator = NONE\n  MissingData = '?'\n[Data]\n  [[Samples]]\n"
               "    SampleName = \"north\"\n    SampleSize = 2\n    SampleData = {\n      a 2 ACGTAC\n    }\n"
               "    SampleName = \"south\"\n    SampleSize = 2\n    SampleData = {\n      b 2 ACGTAA\n    }\n"
               "  [[Mantel]]\n    YMatrix = \"custom\"\n    MatrixSize = "
            << kLabels << "\n    MatrixNumber = 2\n    YMatrixLabels = {";
    for (int i = 0; i < kLabels; ++i) project << " \"L" << i << "\"";
    project << " }\n";
    for (const auto* m : {&y, &x1}) {
        project << "    DistMatMantel = {\n";
        for (int i = 0; i < kLabels; ++i) {
            project << "     ";
            for (int j = 0; j <= i; ++j) {
                project << ' ';
                put(project, (*m)[i][j]);
            }
            project << "\n";
        }
        project << "    }\n";
    }
    project << "    UsedYMatrixLabels = {";
    for (int i = 0; i < kLabels; ++i) project << " \"L" << i << "\"";
    project << " }\n";
    for (const auto& [m, name] : {std::pair{&y, "mantel_y.txt"}, std::pair{&x1, "mantel_x1.txt"}}) {
        std::ofstream square(at(name), std::ios::binary);
        for (const auto& row : *m) {
            for (std::size_t j = 0; j < row.size(); ++j) {
                if (j) square << ' ';
                put(square, row[j]);
            }
            square << "\n";
        }
    }
}

// 2,000 gene copies in 20 samples of 100, in 4 groups of 5: 293 haplotypes of 120 sites, each a few mutations
// from one of 8 lineages; a sample draws mostly from two lineages of its group. As a project, and for ade4 as
// the table of counts (haplotypes by samples), the square matrix of numbers of differences and the groups.
void write_amova_project()
{
    constexpr int kSamples = 20, kCopies = 100, kHaplotypes = 293, kSites = 120;
    int seed = -31;
    const auto below = [&seed](int n) { return static_cast<int>(ran3(&seed) * n); };
    std::vector<std::string> lineages(8, std::string(kSites, 'A'));
    for (char& x : lineages[0]) x = "ACGT"[below(4)];
    for (std::size_t l = 1; l < lineages.size(); ++l) {
        lineages[l] = lineages[0];
        for (int k = 0; k < 6; ++k) lineages[l][below(kSites)] = "ACGT"[below(4)];
    }
    std::vector<std::string> sequences(kHaplotypes);
    for (int h = 0; h < kHaplotypes; ++h) {
        sequences[h] = lineages[h % 8];
        for (int k = 0; k < 1 + below(4); ++k) sequences[h][below(kSites)] = "ACGT"[below(4)];
    }
    std::vector<std::vector<int>> counts(kHaplotypes, std::vector<int>(kSamples, 0));
    for (int p = 0; p < kSamples; ++p)
        for (int c = 0; c < kCopies; ++c) {
            // A haplotype of the sample's group's lineages (2 of the 8 per group) 9 times in 10.
            const int lineage = below(10) < 9 ? 2 * (p / 5) + below(2) : below(8);
            int h = lineage + 8 * below(kHaplotypes / 8);
            if (h >= kHaplotypes) h = lineage;
            ++counts[h][p];
        }
    std::ofstream project(at("amova.kzp"), std::ios::binary);
    project << "[Profile]\n  Title = \"AMOVA of 2,000 gene copies\"\n  NbSamples = " << kSamples
            << "\n  DataType = DNA\n  GenotypicData = 0\n  LocusSeparator = NONE\n  MissingData = '?'\n[Data]\n"
               "  [[HaplotypeDefinition]]\n    HaplListName = \"lineages\"\n    HaplList = {\n";
    for (int h = 0; h < kHaplotypes; ++h) project << "      h" << h << " " << sequences[h] << "\n";
    project << "    }\n  [[Samples]]\n";
    for (int p = 0; p < kSamples; ++p) {
        project << "    SampleName = \"pop" << p << "\"\n    SampleSize = " << kCopies << "\n    SampleData = {\n";
        for (int h = 0; h < kHaplotypes; ++h)
            if (counts[h][p] > 0) project << "      h" << h << " " << counts[h][p] << "\n";
        project << "    }\n";
    }
    project << "  [[Structure]]\n    StructureName = \"four regions\"\n    NbGroups = 4\n";
    for (int g = 0; g < 4; ++g) {
        project << "    Group = {\n";
        for (int p = 5 * g; p < 5 * g + 5; ++p) project << "      \"pop" << p << "\"\n";
        project << "    }\n";
    }
    std::ofstream table(at("amova_counts.txt"), std::ios::binary), square(at("amova_distances.txt"), std::ios::binary),
        groups(at("amova_groups.txt"), std::ios::binary);
    for (int h = 0; h < kHaplotypes; ++h) {
        for (int p = 0; p < kSamples; ++p) table << (p ? " " : "") << counts[h][p];
        table << "\n";
        for (int k = 0; k < kHaplotypes; ++k) {
            int differences = 0;
            for (int site = 0; site < kSites; ++site) differences += sequences[h][site] != sequences[k][site];
            square << (k ? " " : "") << differences;
        }
        square << "\n";
    }
    for (int p = 0; p < kSamples; ++p) groups << "g" << p / 5 << "\n";
}

// The settings a project's run reads beside it (its ".kzs"): the tasks and the Mantel permutations.
void write_settings(const char* project, int tasks)
{
    settings s;
    s.TaskNumber = tasks;
    s.NumPermMantel = 9999;
    s.NumPermutationsAMOVA = 1023;
    s.HaplAMOVA = 1;
    s.DistanceMethod = 0;
    const std::string path = at(project);
    s.write_settings_file(my_string((path.substr(0, path.size() - 4) + ".kzs").c_str()));
}

void write_workloads()
{
    static const bool written = [] {
        write_distances_project();
        write_mantel_project();
        write_amova_project();
        std::ofstream(at("genotypic.kzp"), std::ios::binary)
            << kavr_bench::microsat_project("genotypic bench", 20, 2000, 30, 20, 5, -5, 4);
        write_settings("distances.kzp", MOLECULAR_DIVERSITY_TASK);
        write_settings("reading.kzp", 0);
        write_settings("mantel.kzp", MANTEL_TASK);
        write_settings("amova.kzp", AMOVA_TASK);
        write_settings("genotypic.kzp", 0);
        fs::copy_file(at("distances.kzp"), at("reading.kzp"), fs::copy_options::overwrite_existing);
        for (const char* name : {"distances", "reading", "mantel", "amova", "genotypic"})
            std::ofstream(at((std::string(name) + ".txt").c_str()))
                << workload_folder() << "\nuse_ass_settings\n" << at((std::string(name) + ".kzp").c_str())
                << "\n0\n0\nend\n";
        const auto translate = [](const char* run, const char* format, const char* source, const char* target) {
            std::ofstream(at(run)) << workload_folder() << "\ntranslate\nKavrelin\n" << format << "\n" << at(source)
                                   << "\n" << at(target) << "\n";
        };
        translate("to_phylip.txt", "Phylip", "distances.kzp", "distances.phy");
        translate("genotypic_to_genepop.txt", "Genepop", "genotypic.kzp", "genotypic.gen");
        translate("dna_to_genepop.txt", "Genepop", "distances.kzp", "distances.gen");
        return true;
    }();
    benchmark::DoNotOptimize(written);
}

// Runs kavrcore on the run file `run` (copied to kav_run.txt), pinned to the processors `cpus` ("" for any);
// the child's processor time in seconds, or -1 when it did not end with status 0. `peak_kb` gets its peak
// resident memory.
double core_cpu_seconds(const char* run, const std::string& cpus, long& peak_kb)
{
    fs::copy_file(at(run), at("kav_run.txt"), fs::copy_options::overwrite_existing);
    const std::string folder = workload_folder();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
        setenv("KAVR_SEED", "4242", 1);
        if (cpus.empty())
            execl(KAVRCORE_PATH, KAVRCORE_PATH, folder.c_str(), static_cast<char*>(nullptr));
        else
            execlp("taskset", "taskset", "-c", cpus.c_str(), KAVRCORE_PATH, folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    peak_kb = usage.ru_maxrss;
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The first processor this process may run on.
std::string first_processor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) return std::to_string(c);
    return "0";
}

// The run `run` once per iteration; argument 1: on the first processor this benchmark may use, 0: on all of them
// (the child takes the benchmark's own affinity: run it under taskset -c 0-7 for eight).
void whole_run(benchmark::State& state, const char* run)
{
    write_workloads();
    const std::string cpus = state.range(0) == 1 ? first_processor() : std::string();
    double cpu = 0.0;
    long peak_kb = 0;
    for (auto _ : state) {
        long kb = 0;
        const double seconds = core_cpu_seconds(run, cpus, kb);
        if (seconds < 0.0) state.SkipWithError("kavrcore did not end with status 0");
        cpu += seconds;
        peak_kb = std::max(peak_kb, kb);
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
}

void BM_DistancesProjectRead(benchmark::State& state) { whole_run(state, "reading.txt"); }
void BM_DistancesProjectMolecularDiversity(benchmark::State& state) { whole_run(state, "distances.txt"); }
void BM_DistancesProjectToPhylip(benchmark::State& state) { whole_run(state, "to_phylip.txt"); }
void BM_MantelTest300Labels(benchmark::State& state) { whole_run(state, "mantel.txt"); }
void BM_Amova2000GeneCopies(benchmark::State& state) { whole_run(state, "amova.txt"); }
void BM_GenotypicProjectRead(benchmark::State& state) { whole_run(state, "genotypic.txt"); }
void BM_GenotypicProjectToGenePop(benchmark::State& state) { whole_run(state, "genotypic_to_genepop.txt"); }
void BM_DnaProjectToGenePop(benchmark::State& state) { whole_run(state, "dna_to_genepop.txt"); }

void one_and_every_processor(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Iterations(3)->ArgName("one_processor")->Arg(1)->Arg(0)->UseRealTime();
}
BENCHMARK(BM_DistancesProjectRead)->Apply(one_and_every_processor);
BENCHMARK(BM_DistancesProjectMolecularDiversity)->Apply(one_and_every_processor);
BENCHMARK(BM_DistancesProjectToPhylip)->Apply(one_and_every_processor);
BENCHMARK(BM_MantelTest300Labels)->Apply(one_and_every_processor);
BENCHMARK(BM_Amova2000GeneCopies)->Apply(one_and_every_processor);
BENCHMARK(BM_GenotypicProjectRead)->Apply(one_and_every_processor);
BENCHMARK(BM_GenotypicProjectToGenePop)->Apply(one_and_every_processor);
BENCHMARK(BM_DnaProjectToGenePop)->Apply(one_and_every_processor);

}  // namespace

#endif
