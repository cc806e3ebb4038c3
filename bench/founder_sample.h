// Generated individuals for the benchmarks of the phase and linkage analyses: every locus gets the same allele
// names, founder haplotypes draw their alleles, and each individual is two founders drawn at random. The draws
// come from ran3, founders first, then two per individual.
#pragma once

#include <string>
#include <vector>

#include "foundation/random.h"
#include "project/popgenetics.h"

// The same generator state at the start of every timed run.
inline void seed_founder_bench()
{
    int s = -17;
    ran3(&s);
}

struct FounderIndividuals {
    std::vector<std::vector<TAllele*>> alleles;  // by locus, in the order of the names
    std::vector<std::vector<int>> founders;      // allele index of each founder at each locus
    std::vector<int> picks;                      // the founder of each gene copy, two per individual

    // Founders draw among the names from `first_drawn` on (a leading placeholder name is never drawn).
    FounderIndividuals(TAlleleDB& db, TPhenDB& out, int loci, const std::vector<const char*>& names, int first_drawn,
                       int founder_count, int individuals, int seed)
        : alleles(loci), founders(founder_count, std::vector<int>(loci))
    {
        for (int l = 0; l < loci; ++l)
            for (const char* n : names) {
                const int k = db.add_allele_count(l, n, 0.0);
                alleles[l].push_back((*db[l])[k]);
            }
        const int drawn = static_cast<int>(names.size()) - first_drawn;
        for (auto& f : founders)
            for (int& a : f) a = first_drawn + static_cast<int>(ran3(&seed) * drawn);
        for (int i = 0; i < individuals; ++i) {
            TPopHaplotype h[2];
            for (TPopHaplotype& x : h) {
                picks.push_back(static_cast<int>(ran3(&seed) * founder_count));
                const std::vector<int>& f = founders[picks.back()];
                for (int l = 0; l < loci; ++l) x.alleles.Add(alleles[l][f[l]]);
            }
            out.phenotypes.Add(new TPhenotype(&h[0], &h[1], i));
        }
    }
};
