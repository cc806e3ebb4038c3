// One whole AMOVA of haplotypes among groups of populations (the design with groups, populations and gene
// copies): observed figures and its three tests of 1,023 permutations each (1,000 requested), on random data
// built in memory. Targets: 2,000 gene copies of 293 haplotypes in 20 populations of 4 groups within 0.25 s;
// 5,000 gene copies of 3,000 haplotypes in 50 populations, where a recount must cost the gene copies and the
// haplotypes present, not every haplotype of every population.
// The same 2,000 gene copies as 1,000 diploid individuals: the four-level design with the FIS of every
// population (four tests) within 0.4 s, and the design of unknown phase with groups (three tests) within 0.25 s.
// Unphased microsatellites at 10 loci, 10 samples in 2 groups, through the genetic-structure section's own
// steps (distances, then the whole-data AMOVA): the design of unknown phase with groups (8) and the one with
// individuals (6), sums from allele counts, against the computed matrix at the sizes it can do. Targets: 8,000
// individuals under 2 s and 100 MB, 20,000 under 5 s and 200 MB (VmHWM_MB: the process's peak, project included).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "microsat_project.h"
#include "peak_memory.h"
#include "support/amova_world.h"
#include "support/log_capture.h"

namespace {

// Populations draw most of their gene copies from a stretch of haplotypes of their own and some from anywhere;
// distances are numbers of differences between random sequences of 60 sites.
// With `individuals` the gene copies drawn for a population pair up into individuals, in the order drawn.
std::unique_ptr<kavr_test::AmovaWorld> make_world(int copies, int haplotypes, int populations, int groups,
                                                  bool individuals = false)
{
    std::mt19937 draw(11);
    auto world = std::make_unique<kavr_test::AmovaWorld>(haplotypes);
    std::vector<std::vector<char>> sites(static_cast<std::size_t>(haplotypes), std::vector<char>(60));
    for (auto& s : sites)
        for (char& c : s) c = "ACGT"[draw() % 4];
    for (int i = 0; i < haplotypes; ++i)
        for (int j = 0; j < i; ++j) {
            int differences = 0;
            for (int k = 0; k < 60; ++k) differences += sites[i][k] != sites[j][k];
            world->set_distance(i, j, differences);
        }
    const int per_population = copies / populations;
    const int stretch = std::max(1, haplotypes / populations * 3);
    std::vector<std::vector<int>> group_members(static_cast<std::size_t>(groups));
    for (int p = 0; p < populations; ++p) {
        std::vector<int> counts(static_cast<std::size_t>(haplotypes), 0);
        std::vector<std::pair<int, int>> pairs;
        for (int c = 0; c < per_population; ++c) {
            const int h = draw() % 5 == 0 ? static_cast<int>(draw() % haplotypes)
                                          : (p * haplotypes / populations + static_cast<int>(draw() % stretch)) %
                                                haplotypes;
            ++counts[h];
            if (c % 2 == 0)
                pairs.emplace_back(h, h);
            else
                pairs.back().second = h;
        }
        group_members[static_cast<std::size_t>(p * groups / populations)].push_back(p);
        if (individuals)
            world->add_individuals("pop" + std::to_string(p), pairs);
        else
            world->add_sample("pop" + std::to_string(p), counts);
    }
    world->set_groups(group_members);
    world->run_settings.NumPermutationsAMOVA = 1000;
    return world;
}

// The whole AMOVA of `world` with its three tests, once per iteration.
void run_world(benchmark::State& state, kavr_test::AmovaWorld& world)
{
    int seed = -17;
    kavr::ran3_seed(&seed);
    for (auto _ : state) {
        amova_results record;
        world.result.str("");
        world.run(record);
        benchmark::DoNotOptimize(record.P_FCT);
        if (record.null_Va.item_count != 1023) state.SkipWithError("the tests did not run");
    }
    state.counters["VmHWM_MB"] = static_cast<double>(bench_support::peak_resident_kb()) / 1e3;
}

void BM_AmovaGroupsPopulationsGeneCopies(benchmark::State& state)
{
    auto world = make_world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                            static_cast<int>(state.range(2)), static_cast<int>(state.range(3)));
    run_world(state, *world);
}

// 0: groups, populations and individuals with the FIS of every population; 1: unknown phase with groups.
void BM_AmovaGenotypes(benchmark::State& state)
{
    const bool unphased = state.range(0) == 1;
    auto world = make_world(2000, 293, 20, 4, true);
    world->run_settings.PopSpecificFIS = unphased ? 0 : 1;
    if (unphased) {
        world->samples.profile.GameticPhase = 0;
        world->run_settings.IncludeIndividualLevel = 0;
    }
    int seed = -17;
    kavr::ran3_seed(&seed);
    for (auto _ : state) {
        amova_results record;
        world->result.str("");
        const auto amova = world->run(record);
        benchmark::DoNotOptimize(record.P_FCT);
        if (amova->design != (unphased ? 8 : 6) || record.null_Va.item_count != 1023)
            state.SkipWithError("the tests did not run");
    }
}

BENCHMARK(BM_AmovaGenotypes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arguments: individuals in all, the individual level (design 6) or not (design 8), sums from allele counts (1)
// or from the matrix (0).
void BM_AmovaMicrosatellites(benchmark::State& state)
{
    const int individuals = static_cast<int>(state.range(0));
    const bool individual_level = state.range(1) == 1;
    const bool counts = state.range(2) == 1;
    kavr_test::TempFolder folder;
    kavr_test::LogCapture log;
    Project project;
    const bool read = kavr_bench::prepare_microsat_project(
        project, folder, "amova bench", 10, individuals / 10, 10, 10, 3, -41, AMOVA_TASK,
        [&](settings& s) {
            s.HaplAMOVA = 1;
            s.ComputeDistanceMatrixAMOVA = 1;
            s.NumPermutationsAMOVA = 1000;
            s.IncludeIndividualLevel = individual_level ? 1 : 0;
        },
        2);
    if (!read) {
        state.SkipWithError("generated project not read or refused");
        return;
    }
    const char* last_test = individual_level ? "Vd and FIT" : "Va and FCT";
    kavr_bench::time_structure_route(state, project, counts, [last_test](const settings&, const std::string& page) {
        return page.find(last_test) != std::string::npos;
    });
}

BENCHMARK(BM_AmovaMicrosatellites)
    ->Args({2000, 0, 1})
    ->Args({2000, 1, 1})
    ->Args({8000, 0, 1})
    ->Args({8000, 1, 1})
    ->Args({20000, 0, 1})
    ->Args({20000, 1, 1})
    ->Args({2000, 0, 0})
    ->Args({2000, 1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_AmovaGroupsPopulationsGeneCopies)
    ->Args({2000, 293, 20, 4})
    ->Args({5000, 3000, 50, 5})
    ->Unit(benchmark::kMillisecond);

// Many distinct sequences: gene copies in 10 populations of 2 groups, about 5 of every 8 copies a haplotype of
// its own, 1,000 permutations. Target: at 4,000 copies (2,500 haplotypes) at least 3 times faster than sums read
// from the square matrix of doubles, and time growing with exponent at most 2.1 from 1,000 to 8,000 copies.
// Above about 2,050 haplotypes (a triangle of 4 MB) the pair sums of 32 permutations at a time share one walk
// of the triangle.
// Arguments: gene copies, haplotypes.
void BM_AmovaDistinctSequences(benchmark::State& state)
{
    auto world = make_world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 10, 2);
    run_world(state, *world);
}
BENCHMARK(BM_AmovaDistinctSequences)
    ->Args({1000, 625})
    ->Args({2000, 1250})
    ->Args({4000, 2500})
    ->Args({8000, 5000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same shape as DNA through the genetic-structure section's own steps (the distance matrix, then the
// whole-data AMOVA): `copies` distinct sequences of 1,000 sites in 10 samples of 2 groups, each sample a few
// dozen sites off a common stretch and each sequence 5 to 60 sites off its sample's; 10 permutations, so that
// the matrix dominates. Target: at 8,000 distinct sequences at most 300 MB, one triangle of doubles (256 MB)
// and never a square (VmHWM_MB: the process's peak, project included, so run the case alone or largest last).
std::string distinct_dna_project(int copies)
{
    constexpr int sites = 1000, samples = 10;
    const char bases[] = "ACGT";
    int seed = -29;
    const auto pick = [&seed](int n) { return std::min(n - 1, static_cast<int>(ran3(&seed) * n)); };
    std::string common(sites, 'A');
    for (char& c : common) c = bases[pick(4)];
    std::ostringstream text;
    text << "[Profile]\n  Title = \"distinct\"\n  NbSamples = " << samples
         << "\n  DataType = DNA\n  GenotypicData = 0\n  LocusSeparator = NONE\n  MissingData = '?'\n\n"
         << "[Data]\n  [[Samples]]\n";
    int id = 0;
    for (int p = 0; p < samples; ++p) {
        std::string own = common;
        for (int k = 0; k < 40; ++k) own[pick(sites)] = bases[pick(4)];
        text << "    SampleName = \"s" << p << "\"\n    SampleSize = " << copies / samples << "\n    SampleData = {\n";
        for (int i = 0; i < copies / samples; ++i) {
            // A sequence differs from its sample's by at least one site of its own number, so all are distinct.
            std::string seq = own;
            for (int k = 5 + pick(56); k > 0; --k) seq[pick(sites)] = bases[pick(4)];
            for (int b = 0, rest = ++id; b < 14; ++b, rest >>= 1) seq[b] = (rest & 1) ? 'G' : 'C';
            text << "      h" << id << " 1 " << seq << "\n";
        }
        text << "    }\n";
    }
    text << "\n  [[Structure]]\n    StructureName = \"two\"\n    NbGroups = 2\n"
         << "    Group = { \"s0\" \"s1\" \"s2\" \"s3\" \"s4\" }\n    Group = { \"s5\" \"s6\" \"s7\" \"s8\" \"s9\" }\n";
    return text.str();
}

void BM_AmovaDistinctDnaStructure(benchmark::State& state)
{
    kavr_test::TempFolder folder;
    kavr_test::LogCapture log;
    Project project;
    const std::string path = folder.at("bench.kzp");
    kavr_test::TempFolder::write(path, distinct_dna_project(static_cast<int>(state.range(0))));
    if (!kavr_test::prepare_project_file(project, path, AMOVA_TASK, [](settings& s) {
            s.HaplAMOVA = 1;
            s.ComputeDistanceMatrixAMOVA = 1;
            s.NumPermutationsAMOVA = 10;
        })) {
        state.SkipWithError("generated project not read or refused");
        return;
    }
    kavr_bench::time_structure_route(state, project, false, [](const settings&, const std::string& page) {
        return page.find("Va and FCT") != std::string::npos;
    });
    state.counters["haplotypes"] = project.distance_matrix.dim;
}
BENCHMARK(BM_AmovaDistinctDnaStructure)->Arg(1000)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
