// Citation lookup: the literature references that the result sections print
// under their titles, one entry per published method, found by a citation key.
//
// A section prints its first reference as "Reference: <i>" + text + "</i>"
// and each further one of the same block as eleven blanks + "<i>" + text +
// "</i>", each followed by a line end. The keys, by the methods they serve:
//   AMOVA designs, in this order: Excoffier_et_al_1992, Weir_Cockerham_1984,
//     Weir_1996; fixation indices: Wright_1951; distances between alleles and
//     RST: Michalakis_Excoffier_1996, Slatkin_1995; FST from sequences:
//     Hudson_et_al_1992
//   pairwise comparisons: Nei_Li_1979 (pairwise differences),
//     Gaggiotti_Excoffier_2000 (divergence time), Reynolds_et_al_1983
//     (coancestry), Slatkin_1995 (linearised FST), Slatkin_1991 (M values)
//   exact test of differentiation: Raymond_Rousset_1995, Goudet_et_al_1996
//   genotype assignment: Paetkau_et_al_1995, Waser_Strobeck_1998,
//     Paetkau_et_al_1997
//   Mantel test: Mantel_1967, Smouse_et_al_1986
//   DNA distance methods: Nei_1987, Jukes_Cantor_1969, Kimura_1980,
//     Tajima_Nei_1984, Tamura_1992, Tamura_Nei_1993, Jin_Nei_1990;
//     microsatellite distance: Goldstein_et_al_1995
//   minimum spanning tree and network: Excoffier_Smouse_1994, Prim_1957
//   gene and molecular diversity, theta: Nei_1987, Tajima_1983, Tajima_1993,
//     Watterson_1975, Ewens_1972, Zouros_1979, Ohta_Kimura_1973, Kimura_Crow_1964
//   Tajima's D: Tajima_1989a, Tajima_1989b; Fu's FS: Fu_1997; coalescent
//     simulations: Hudson_1990
//   Ewens-Watterson and Slatkin tests: Ewens_1972, Watterson_1978,
//     Watterson_1986, Slatkin_1994_Ewens, Slatkin_1996; Chakraborty's test:
//     Chakraborty_1990
//   mismatch distribution: Rogers_Harpending_1992, Li_1977, Rogers_1995,
//     Harpending_1994, Schneider_Excoffier_1999; spatial expansion:
//     Ray_et_al_2003, Excoffier_2004
//   haplotype frequencies and gametic phase: Excoffier_Slatkin_1995,
//     Dempster_et_al_1977, Hawley_Kidd_1995, Long_et_al_1995; the Gibbs
//     phase sampler: Excoffier_et_al_2003
//   linkage disequilibrium: Slatkin_1994_LD, Slatkin_Excoffier_1996,
//     Lewontin_1964, Hedrick_1987
//   Hardy-Weinberg exact test: Guo_Thompson_1992, Levene_1949
#pragma once

#include "foundation/my_string.h"

// One row of the citation table.
struct CitationEntry {
    const char* key;
    const char* text;   // author-and-year reference ending with a period
};

// The table, searched in order; every key occurs once.
extern const CitationEntry citation_table[];
extern const int citation_table_size;

class References {
public:
    References() = default;
    ~References() = default;

    // The reference text of the key (exact, case-sensitive match), or an
    // empty text when the table has no such key.
    my_string reference_text_of_citation_key(my_string key);
};
