// Test support for the EM estimation: samples of unphased genotypes built by hand from allele names, with their
// own allele database, and the log-likelihood of a phenotype table under given haplotype frequencies computed
// directly from the genotype probabilities (an independent route to the estimation's likelihood).
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "project/phase_test_support.h"
#include "project/popgenetics.h"

namespace kavr_test {

struct HandIndividual {
    std::vector<const char*> first;
    std::vector<const char*> second;
    double count = 1.0;
};

// A sample whose phenotypes are the given individuals, in order; G = twice the counts.
class HandSample {
public:
    TAlleleDB db{10, 100};
    PopulStandard sample;

    explicit HandSample(const std::vector<HandIndividual>& individuals)
    {
        sample.allele_db = &db;
        sample.profile.MissingData = '?';
        double total = 0.0;
        for (std::size_t k = 0; k < individuals.size(); ++k) {
            const HandIndividual& ind = individuals[k];
            TPopHaplotype a;
            TPopHaplotype b;
            for (std::size_t l = 0; l < ind.first.size(); ++l) {
                a.alleles.Add(allele(db, static_cast<int>(l), ind.first[l]));
                b.alleles.Add(allele(db, static_cast<int>(l), ind.second[l]));
            }
            auto* p = new TPhenotype(&a, &b, static_cast<int>(k));
            p->count = ind.count;
            sample.phenotypes.phenotypes.Add(p);
            total += ind.count;
        }
        sample.sample_size = 2.0 * total;
    }
};

// Allele names of a haplotype joined by blanks, the key of the frequency maps below.
inline std::string key_of(const TPopHaplotype& h) { return names_of(h); }

inline std::map<std::string, double> frequencies(const TPopHaploDB& table)
{
    std::map<std::string, double> out;
    for (int k = 0; k < table.haplotypes.item_count; ++k)
        out[key_of(*table.haplotypes[k])] += table.haplotypes[k]->frequency;
    return out;
}

// Sum over the phenotypes of count * ln(sum over the phase resolutions of p1 p2, twice when they differ), the
// resolutions enumerated here by brute force over every assignment of the heterozygous loci.
inline double direct_log_likelihood(const TPhenDB& phenotypes, const std::map<std::string, double>& freq)
{
    double total = 0.0;
    for (int k = 0; k < phenotypes.phenotypes.item_count; ++k) {
        const TPhenotype& ph = *phenotypes.phenotypes[k];
        const int loci = ph.hapl1->alleles.item_count;
        std::map<std::pair<std::string, std::string>, bool> seen;
        double p = 0.0;
        for (unsigned mask = 0; mask < (1u << loci); ++mask) {
            std::string x;
            std::string y;
            for (int l = 0; l < loci; ++l) {
                const TAllele* a = ph.hapl1->alleles[l];
                const TAllele* b = ph.hapl2->alleles[l];
                if (mask & (1u << l)) std::swap(a, b);
                x += (l ? " " : "") + std::string(a->name.text);
                y += (l ? " " : "") + std::string(b->name.text);
            }
            const auto pair = x < y ? std::make_pair(x, y) : std::make_pair(y, x);
            if (seen[pair]) continue;
            seen[pair] = true;
            const auto fx = freq.find(x);
            const auto fy = freq.find(y);
            const double px = fx == freq.end() ? 0.0 : fx->second;
            const double py = fy == freq.end() ? 0.0 : fy->second;
            p += x == y ? px * py : 2.0 * px * py;
        }
        total += ph.count * std::log(p);
    }
    return total;
}

}  // namespace kavr_test
