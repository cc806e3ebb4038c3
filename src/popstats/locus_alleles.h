// The alleles of microsatellite and standard haplotypes as the distances read them: the usable loci, the allele
// of a haplotype at a locus, the missing allele, and the size a microsatellite allele's name gives.
#pragma once

#include <vector>

#include "project/popgenetics.h"

// Usable loci of haplotypes with `loci` loci: all of them when the sample's loci were not classified.
std::vector<int> usable_loci(const PopGenetics& sample, int loci);

// The allele of the sample's haplotype `h` at `locus`; null when there is none.
const TAllele* allele_at(const PopGenetics& sample, int h, int locus);

// Inline: the identity classes and the allele tables ask it once per haplotype and locus.
inline bool is_missing(const TAllele* allele, char missing)
{
    return allele == nullptr || (allele->name.length == 1 && allele->name.text[0] == missing);
}

// The size of a microsatellite allele by the readers' rule (microsat_size: digits, from 0 to
// kLargestMicrosatSize); false for a name that is none (the recessive allele).
bool allele_size(const char* name, double& size);
