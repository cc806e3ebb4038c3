// Text of a generated microsatellite project for the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>


#include "amova/allele_count_sums.h"
#include "foundation/random.h"
#include "peak_memory.h"
#include "project/project.h"
#include "structure/structure_steps.h"
#include "support/fixture_projects.h"
#include "support/temp_folder.h"

namespace kavr_bench {

// Unphased genotypes, `samples` samples of `individuals` at `loci` loci, drawn from the generator seeded with
// `seed` (negative). Allele sizes step by 2 from 100; sample p draws among `alleles` sizes from offset
// p % `windows`, so that the pooled locus holds more alleles than any sample. With `groups`, a structure of
// that many groups of consecutive samples.
inline std::string microsat_project(const char* title, int samples, int individuals, int loci, int alleles,
                                    int windows, int seed, int groups = 0)
{
    std::ostringstream text;
    text << "[Profile]\n  Title = \"" << title << "\"\n  NbSamples = " << samples
         << "\n  DataType = MICROSAT\n  GenotypicData = 1\n  GameticPhase = 0\n  LocusSeparator = WHITESPACE\n"
         << "  MissingData = '?'\n\n[Data]\n  [[Samples]]\n";
    for (int p = 0; p < samples; ++p) {
        const int offset = p % windows;
        text << "    SampleName = \"s" << p << "\"\n    SampleSize = " << individuals << "\n    SampleData = {\n";
        for (int i = 0; i < individuals; ++i) {
            for (int copy = 0; copy < 2; ++copy) {
                text << (copy == 0 ? "      i" + std::to_string(p) + "_" + std::to_string(i) + " 1" : "        ");
                for (int l = 0; l < loci; ++l)
                    text << ' ' << 100 + 2 * (offset + static_cast<int>(ran3(&seed) * alleles));
                text << "\n";
            }
        }
        text << "    }\n";
    }
    if (groups > 0) {
        text << "\n  [[Structure]]\n    StructureName = \"bench\"\n    NbGroups = " << groups << "\n";
        for (int g = 0; g < groups; ++g) {
            text << "    Group = {";
            for (int p = g * samples / groups; p < (g + 1) * samples / groups; ++p) text << " \"s" << p << "\"";
            text << " }\n";
        }
    }
    return text.str();
}

// That project written as "bench.kzp" into `folder` and prepared for `tasks` as a run prepares it; false when
// it was not read or was refused.
inline bool prepare_microsat_project(Project& project, const kavr_test::TempFolder& folder, const char* title,
                                     int samples, int individuals, int loci, int alleles, int windows, int seed,
                                     int tasks, const std::function<void(settings&)>& edit = nullptr,
                                     int groups = 0)
{
    const std::string path = folder.at("bench.kzp");
    kavr_test::TempFolder::write(path,
                                 microsat_project(title, samples, individuals, loci, alleles, windows, seed, groups));
    return kavr_test::prepare_project_file(project, path, tasks, edit) != 0;
}

// The genotypes as the genetic-structure section takes them: gametic lists and the allele records.
inline void make_gametic_lists(Project& project)
{
    if (!project.gametic_lists_made) {
        project.samples.genotypes_to_gametic_lists(project.haplotype_list, project, project.calc_settings);
        project.gametic_lists_made = 1;
    }
    if (!project.allele_db_built) {
        project.build_allele_db(project.allele_db);
        project.allele_db_built = 1;
    }
}

// The whole-data AMOVA with the pairwise comparisons, its sums from allele counts or from the computed matrix.
// 0 when the route could not be taken.
inline int structure_route(Project& project, bool allele_counts)
{
    settings& s = project.calc_settings;
    std::unique_ptr<AlleleCountSums> sums;
    if (allele_counts) {
        sums = allele_counts_for_structure(project);
        if (!sums) return 0;
    } else if (!project.calc_dist_matrix(s.DistanceMethodAMOVA, s.GammaAValueAMOVA)) {
        return 0;
    }
    return whole_data_amova(project, sums.get());
}

// Times the route on a prepared project, each iteration one whole-data AMOVA with its pairwise comparisons;
// `ran` tells from the settings and the page that the tests ran. The process's peak memory, project included,
// goes into the counter VmHWM_MB.
inline void time_structure_route(benchmark::State& state, Project& project, bool allele_counts,
                                 const std::function<bool(const settings&, const std::string&)>& ran)
{
    make_gametic_lists(project);
    settings& s = project.calc_settings;
    std::ostringstream out;
    s.ResultStream = &out;
    int seed = -17;
    kavr::ran3_seed(&seed);
    for (auto _ : state) {
        out.str("");
        if (!structure_route(project, allele_counts)) state.SkipWithError("the route was not taken");
        if (!ran(s, out.str())) state.SkipWithError("the tests did not run");
    }
    state.counters["VmHWM_MB"] = static_cast<double>(bench_support::peak_resident_kb()) / 1e3;
    s.ResultStream = nullptr;
}

}  // namespace kavr_bench
