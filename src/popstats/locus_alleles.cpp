#include "popstats/locus_alleles.h"

#include <charconv>
#include <cmath>

std::vector<int> usable_loci(const PopGenetics& sample, int loci)
{
    std::vector<int> list;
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
    while (*name == ' ' || *name == '\t') ++name;
    if (*name == '+') ++name;
    const char* digits = *name == '-' ? name + 1 : name;
    const bool starts_number = (*digits >= '0' && *digits <= '9') ||
                               (*digits == '.' && digits[1] >= '0' && digits[1] <= '9');
    if (!starts_number) return false;
    const char* end = name;
    while (*end) ++end;
    const auto result = std::from_chars(name, end, size, std::chars_format::general);
    return result.ec == std::errc() && std::isfinite(size);
}
