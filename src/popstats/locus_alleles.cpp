/*
 * Looks up what the distances need from a sample's alleles, answering with null or false where an
 * allele or a size does not exist.
 */
#include "popstats/locus_alleles.h"

#include "project/haplo_def.h"

std::vector<int> usable_loci(const PopGenetics& sample, int loci)
{
    std::vector<int> list;
    // Once the sites are classified, a locus at or past SiteFlagCount counts as unusable.
    for (int k = 0; k < loci; ++k)
        if (sample.UsableSite == nullptr || (k < sample.SiteFlagCount && sample.UsableSite[k])) list.push_back(k);
    return list;
}

const TAllele* allele_at(const PopGenetics& sample, int h, int locus)
{
    const PHaploDef* entry = sample.haplotypes[h];
    return entry && entry->definition ? entry->definition->allele(locus) : nullptr;
}

bool allele_size(const char* name, double& size)
{
    const int read = microsat_size(name);
    if (read < 0) return false;
    size = read;
    return true;
}
