// Test support for the haplotype and phenotype tables: haplotypes spelled as allele names, one per locus, whose
// alleles are registered in (and owned by) a test's allele database.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "project/haplo_table.h"
#include "project/allele_db.h"

namespace kavr_test {

// The allele `name` of locus `locus`, registered first when absent.
inline TAllele* allele(TAlleleDB& db, int locus, const char* name)
{
    const int k = db.add_allele_count(locus, name, 0.0);
    return (*db[locus])[k];
}

// A haplotype made empty, then holding the named alleles, locus 0 first.
inline TPopHaplotype hapl(TAlleleDB& db, std::initializer_list<const char*> names)
{
    TPopHaplotype h;
    int locus = 0;
    for (const char* n : names) h.alleles.Add(allele(db, locus++, n));
    return h;
}

inline std::string names_of(const TPopHaplotype& h)
{
    std::string out;
    for (int k = 0; k < h.alleles.item_count; ++k) {
        if (k) out += ' ';
        out += h.alleles[k] ? h.alleles[k]->name.text : "-";
    }
    return out;
}

}  // namespace kavr_test
