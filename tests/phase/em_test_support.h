// Test support for the EM estimation: samples of unphased genotypes built by hand from allele names, with their
// own allele database, and the log-likelihood of a phenotype table under given haplotype frequencies computed
// directly from the genotype probabilities (an independent route to the estimation's likelihood).
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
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

// Two biallelic loci, A/a and B/b.
// counts[i][j]: individuals with i copies of a at the first locus and j copies of b at the second.
inline std::vector<HandIndividual> two_locus_sample(const int counts[3][3])
{
    const char* first[3][2] = {{"A", "A"}, {"A", "a"}, {"a", "a"}};
    const char* second[3][2] = {{"B", "B"}, {"B", "b"}, {"b", "b"}};
    std::vector<HandIndividual> out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (counts[i][j]) out.push_back({{first[i][0], second[j][0]}, {first[i][1], second[j][1]}, 1.0 * counts[i][j]});
    return out;
}

// The likelihood as a function of x = p(AB), the allele margins fixed at the sample's; its maximum on a grid of
// 10^6 points, then refined by golden-section search.
inline std::pair<double, double> brute_force_maximum(const int c[3][3], double& pA, double& pB)
{
    double n = 0.0, nA = 0.0, nB = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            n += c[i][j];
            nA += (2 - i) * c[i][j];
            nB += (2 - j) * c[i][j];
        }
    pA = nA / (2 * n);
    pB = nB / (2 * n);
    const auto L = [&](double x) {
        const double p11 = x, p12 = pA - x, p21 = pB - x, p22 = 1 - pA - pB + x;
        const double P[3][3] = {{p11 * p11, 2 * p11 * p12, p12 * p12},
                                {2 * p11 * p21, 2 * p11 * p22 + 2 * p12 * p21, 2 * p12 * p22},
                                {p21 * p21, 2 * p21 * p22, p22 * p22}};
        double s = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (c[i][j]) s += c[i][j] * std::log(P[i][j]);
        return s;
    };
    const double lo = std::max(0.0, pA + pB - 1.0), hi = std::min(pA, pB);
    const int grid = 1000000;
    double best_x = lo, best = -INFINITY;
    for (int k = 0; k <= grid; ++k) {
        const double x = lo + (hi - lo) * k / grid;
        const double v = L(x);
        if (v > best) best = v, best_x = x;
    }
    double a = std::max(lo, best_x - (hi - lo) / grid), b = std::min(hi, best_x + (hi - lo) / grid);
    const double g = (std::sqrt(5.0) - 1) / 2;
    for (int it = 0; it < 200; ++it) {
        const double x1 = b - g * (b - a), x2 = a + g * (b - a);
        if (L(x1) < L(x2)) a = x1; else b = x2;
    }
    const double x = (a + b) / 2;
    return {x, std::max(L(x), best)};
}

}  // namespace kavr_test
