// Test support for the GSP phase sampler: generated samples of unphased genotypes whose true phases are known,
// and a minimal frame of phase files (profile, one sample block, structure) around what the sampler writes.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "project/gsp_sample.h"
#include "project/phase_test_support.h"
#include "settings/settings.h"
#include "support/temp_folder.h"

namespace kavr_test {

inline void seed_gsp_generator(int seed)
{
    int s = -seed;
    ran3(&s);
}

// A table of named individuals spelled as allele names, with its own allele database, in which every locus
// starts with the placeholder "null" that a run registers before the data.
struct HandGenotypes {
    struct Individual {
        const char* name;
        std::vector<const char*> first;
        std::vector<const char*> second;
    };

    TAlleleDB db{10, 100};
    TPhenDB table;
    settings s;

    explicit HandGenotypes(const std::vector<Individual>& individuals, int data_type = 3)
    {
        s.DataType = data_type;
        const std::size_t loci = individuals.empty() ? 0 : individuals[0].first.size();
        for (std::size_t l = 0; l < loci; ++l) allele(db, static_cast<int>(l), "null");
        for (std::size_t k = 0; k < individuals.size(); ++k) {
            const TPopHaplotype a = hapl_of(individuals[k].first);
            const TPopHaplotype b = hapl_of(individuals[k].second);
            auto* p = new TPhenotype(&a, &b, static_cast<int>(k));
            p->name = individuals[k].name;
            table.phenotypes.Add(p);
        }
    }

    TPopHaplotype hapl_of(const std::vector<const char*>& names)
    {
        TPopHaplotype h;
        for (std::size_t l = 0; l < names.size(); ++l) h.alleles.Add(allele(db, static_cast<int>(l), names[l]));
        return h;
    }
};

// Individuals made of two haplotypes drawn from a few founder haplotypes, each allele mutated to another allele
// with a small probability and, optionally, missing with another. The founders descend from one ancestral
// haplotype, each of their alleles changed with probability 0.15, as haplotypes of one population are related. The generator is fixed (std::mt19937 and plain
// modulo arithmetic), so the same arguments always give the same project.
struct FounderSample {
    std::string project;                             // a STANDARD project of one sample "Founders"
    std::vector<std::array<std::vector<int>, 2>> truth;  // per individual its two haplotypes, allele numbers
};

inline FounderSample make_founder_sample(int individuals, int loci, int founders, int alleles, double mutation,
                                         std::uint32_t seed, double missing = 0.0)
{
    std::mt19937 rng(seed);
    auto uniform = [&rng] { return (rng() >> 5) * (1.0 / 134217728.0); };
    std::vector<std::vector<int>> founder(founders, std::vector<int>(loci));
    std::vector<int> base(loci);
    for (int& a : base) a = static_cast<int>(rng() % alleles);
    for (auto& f : founder)
        for (int l = 0; l < loci; ++l)
            f[l] = uniform() < 0.15 ? (base[l] + 1 + static_cast<int>(rng() % (alleles - 1))) % alleles : base[l];
    FounderSample out;
    std::string data;
    for (int i = 0; i < individuals; ++i) {
        std::array<std::vector<int>, 2> pair;
        std::string line[2];
        for (int g = 0; g < 2; ++g) {
            pair[g] = founder[rng() % founders];
            for (int& a : pair[g])
                if (uniform() < mutation) a = (a + 1 + static_cast<int>(rng() % (alleles - 1))) % alleles;
            for (int l = 0; l < loci; ++l) line[g] += " " + (uniform() < missing ? std::string("?") : std::to_string(pair[g][l] + 1));
        }
        data += "      i" + std::to_string(i + 1) + " 1" + line[0] + "\n           " + line[1] + "\n";
        out.truth.push_back(pair);
    }
    out.project = "[Profile]\n  Title = \"Founder haplotypes\"\n  NbSamples = 1\n  DataType = STANDARD\n"
                  "  GenotypicData = 1\n  GameticPhase = 0\n  LocusSeparator = WHITESPACE\n  MissingData = '?'\n"
                  "  RecessiveData = 0\n\n[Data]\n  [[Samples]]\n    SampleName = \"Founders\"\n    SampleSize = " +
                  std::to_string(individuals) + "\n    SampleData = {\n" + data + "    }\n";
    return out;
}

// The phase files of one sample in a folder: names and streams made in the settings, each file given a profile
// and the sample's opening lines before the sampler runs, and the sample's closing lines and the structure
// section after it.
class PhaseFrame {
public:
    PhaseFrame(settings& s, const TempFolder& folder, const std::string& sample, int size, char missing)
        : s_(s), sample_(sample)
    {
        const char* type = s.DataType == 2 ? "MICROSAT" : "STANDARD";
        const int files = s.GibbsNumSamples + 1;
        s.PhaseFileNames = new my_string[files];
        s.PhaseStreams = new std::ofstream[files];
        for (int j = 0; j < files; ++j) {
            const std::string name =
                j == 0 ? "GSP_Best_Phases.kzp" : "GSP_EstimatedPhase#" + std::to_string(j - 1) + ".kzp";
            names_.push_back(name);
            s.PhaseFileNames[j] = folder.at(name).c_str();
            std::ofstream file(folder.at(name));
            file << "\n[Profile]\n\tTitle=\"Phases\"\n\tNbSamples=1\n\tGenotypicData=1\n\tGameticPhase=1\n"
                    "\tRecessiveData=0\n\tDataType="
                 << type << "\n\tLocusSeparator=TAB\n\tMissingData='" << missing << "'\n\n[Data]\n\t[[Samples]]\n\n"
                 << "\t\tSampleName=\"" << sample << "\"\n\t\tSampleSize=" << size << "\n\t\tSampleData= {\n";
        }
    }

    // Closes every file's sample block and adds the structure section.
    void finish()
    {
        for (int j = 0; j <= s_.GibbsNumSamples; ++j) {
            std::ofstream file(s_.PhaseFileNames[j].text, std::ios::app);
            file << "\n\t\t}\n[[Structure]]\nStructureName=\"Simulated data\"\nNbGroups=1\nGroup={\n    \"" << sample_
                 << "\"\n\t}\n";
        }
    }

    const std::string& name(int j) const { return names_[j]; }

private:
    settings& s_;
    std::string sample_;
    std::vector<std::string> names_;
};

}  // namespace kavr_test
