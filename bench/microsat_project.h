// Text of a generated microsatellite project for the benchmarks.
#pragma once

#include <sstream>
#include <string>

#include "foundation/random.h"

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

}  // namespace kavr_bench
