// Text of a generated microsatellite project for the benchmarks.
#pragma once

#include <functional>
#include <sstream>
#include <string>

#include "foundation/random.h"
#include "project/project.h"
#include "support/fixture_projects.h"
#include "support/temp_folder.h"

namespace kavr_bench {

// Unphased genotypes, `samples` samples of `individuals` at `loci` loci, drawn from the generator seeded with
// `seed` (negative). Allele sizes step by 2 from 100; sample p draws among `alleles` sizes from offset
// p % `windows`, so that the pooled locus holds more alleles than any sample.
inline std::string microsat_project(const char* title, int samples, int individuals, int loci, int alleles,
                                    int windows, int seed)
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
    return text.str();
}

// That project written as "bench.kzp" into `folder` and prepared for `tasks` as a run prepares it; false when
// it was not read or was refused.
inline bool prepare_microsat_project(Project& project, const kavr_test::TempFolder& folder, const char* title,
                                     int samples, int individuals, int loci, int alleles, int windows, int seed,
                                     int tasks, const std::function<void(settings&)>& edit = nullptr)
{
    const std::string path = folder.at("bench.kzp");
    kavr_test::TempFolder::write(path, microsat_project(title, samples, individuals, loci, alleles, windows, seed));
    return kavr_test::prepare_project_file(project, path, tasks, edit) != 0;
}

}  // namespace kavr_bench
