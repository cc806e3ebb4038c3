// The citation table and its lookup.
#include "output/citations.h"

#include <cstring>

// Pairs short citation keys with the full text of the reference, and a lookup turns one into the
// other. The lookup walks the table from the top and compares keys in full, so the order of the
// entries and the group headings have no effect on the result as long as the keys differ. A key is
// therefore an identifier that callers spell out: changing one here breaks the match for code that
// still asks for the old spelling, while the text beside it can be edited freely. Adjacent string
// literals are joined by the compiler, so each piece of a long reference must carry the space that
// separates it from the next.
const CitationEntry citation_table[] = {
    // AMOVA, fixation indices and their estimators
    {"Excoffier_et_al_1992",
     "Excoffier, L., Smouse, P. E. and J. M. Quattro. 1992. Analysis of molecular variance inferred from metric "
     "distances among DNA haplotypes: application to human mitochondrial DNA restriction data. Genetics 131: 479-491."},
    {"Weir_Cockerham_1984",
     "Weir, B. S. and C. C. Cockerham. 1984. Estimating F-statistics for the analysis of population structure. "
     "Evolution 38: 1358-1370."},
    {"Weir_1996",
     "Weir, B. S. 1996. Genetic Data Analysis II: Methods for Discrete Population Genetic Data. Sinauer Associates, "
     "Sunderland, MA."},
    {"Wright_1951", "Wright, S. 1951. The genetical structure of populations. Annals of Eugenics 15: 323-354."},
    {"Michalakis_Excoffier_1996",
     "Michalakis, Y. and L. Excoffier. 1996. A generic estimation of population subdivision using distances between "
     "alleles with special reference for microsatellite loci. Genetics 142: 1061-1064."},
    {"Slatkin_1995",
     "Slatkin, M. 1995. A measure of population subdivision based on microsatellite allele frequencies. Genetics "
     "139: 457-462."},
    {"Hudson_et_al_1992",
     "Hudson, R. R., Slatkin, M. and W. P. Maddison. 1992. Estimation of levels of gene flow from DNA sequence data. "
     "Genetics 132: 583-589."},

    // Pairwise comparisons of populations
    {"Nei_Li_1979",
     "Nei, M. and W.-H. Li. 1979. Mathematical model for studying genetic variation in terms of restriction "
     "endonucleases. Proceedings of the National Academy of Sciences USA 76: 5269-5273."},
    {"Gaggiotti_Excoffier_2000",
     "Gaggiotti, O. E. and L. Excoffier. 2000. A simple method of removing the effect of a bottleneck and unequal "
     "population sizes on pairwise genetic distances. Proceedings of the Royal Society of London B 267: 81-87."},
    {"Reynolds_et_al_1983",
     "Reynolds, J., Weir, B. S. and C. C. Cockerham. 1983. Estimation of the coancestry coefficient: basis for a "
     "short-term genetic distance. Genetics 105: 767-779."},
    {"Slatkin_1991",
     "Slatkin, M. 1991. Inbreeding coefficients and coalescence times. Genetical Research 58: 167-175."},

    // Exact test of population differentiation
    {"Raymond_Rousset_1995",
     "Raymond, M. and F. Rousset. 1995. An exact test for population differentiation. Evolution 49: 1280-1283."},
    {"Goudet_et_al_1996",
     "Goudet, J., Raymond, M., de Meeus, T. and F. Rousset. 1996. Testing differentiation in diploid populations. "
     "Genetics 144: 1933-1940."},

    // Genotype assignment
    {"Paetkau_et_al_1995",
     "Paetkau, D., Calvert, W., Stirling, I. and C. Strobeck. 1995. Microsatellite analysis of population structure "
     "in Canadian polar bears. Molecular Ecology 4: 347-354."},
    {"Waser_Strobeck_1998",
     "Waser, P. M. and C. Strobeck. 1998. Genetic signatures of interpopulation dispersal. Trends in Ecology and "
     "Evolution 13: 43-44."},
    {"Paetkau_et_al_1997",
     "Paetkau, D., Waits, L. P., Clarkson, P. L., Craighead, L. and C. Strobeck. 1997. An empirical evaluation of "
     "genetic distance statistics using microsatellite data from bear (Ursidae) populations. Genetics 147: "
     "1943-1957."},

    // Mantel test
    {"Mantel_1967",
     "Mantel, N. 1967. The detection of disease clustering and a generalized regression approach. Cancer Research "
     "27: 209-220."},
    {"Smouse_et_al_1986",
     "Smouse, P. E., Long, J. C. and R. R. Sokal. 1986. Multiple regression and correlation extensions of the Mantel "
     "test of matrix correspondence. Systematic Zoology 35: 627-632."},

    // Distances between haplotypes
    {"Nei_1987", "Nei, M. 1987. Molecular Evolutionary Genetics. Columbia University Press, New York."},
    {"Jukes_Cantor_1969",
     "Jukes, T. H. and C. R. Cantor. 1969. Evolution of protein molecules. Pp. 21-132 in H. N. Munro (ed.), "
     "Mammalian Protein Metabolism. Academic Press, New York."},
    {"Kimura_1980",
     "Kimura, M. 1980. A simple method for estimating evolutionary rates of base substitutions through comparative "
     "studies of nucleotide sequences. Journal of Molecular Evolution 16: 111-120."},
    {"Tajima_Nei_1984",
     "Tajima, F. and M. Nei. 1984. Estimation of evolutionary distance between nucleotide sequences. Molecular "
     "Biology and Evolution 1: 269-285."},
    {"Tamura_1992",
     "Tamura, K. 1992. Estimation of the number of nucleotide substitutions when there are strong "
     "transition-transversion and G+C-content biases. Molecular Biology and Evolution 9: 678-687."},
    {"Tamura_Nei_1993",
     "Tamura, K. and M. Nei. 1993. Estimation of the number of nucleotide substitutions in the control region of "
     "mitochondrial DNA in humans and chimpanzees. Molecular Biology and Evolution 10: 512-526."},
    {"Jin_Nei_1990",
     "Jin, L. and M. Nei. 1990. Limitations of the evolutionary parsimony method of phylogenetic analysis. "
     "Molecular Biology and Evolution 7: 82-102."},
    {"Goldstein_et_al_1995",
     "Goldstein, D. B., Ruiz Linares, A., Cavalli-Sforza, L. L. and M. W. Feldman. 1995. Genetic absolute dating "
     "based on microsatellites and the origin of modern humans. Proceedings of the National Academy of Sciences USA "
     "92: 6723-6727."},

    // Minimum spanning tree and network
    {"Excoffier_Smouse_1994",
     "Excoffier, L. and P. E. Smouse. 1994. Using allele frequencies and geographic subdivision to reconstruct gene "
     "trees within a species: molecular variance parsimony. Genetics 136: 343-359."},
    {"Prim_1957",
     "Prim, R. C. 1957. Shortest connection networks and some generalizations. Bell System Technical Journal 36: "
     "1389-1401."},

    // Gene and molecular diversity, theta estimators
    {"Tajima_1983",
     "Tajima, F. 1983. Evolutionary relationship of DNA sequences in finite populations. Genetics 105: 437-460."},
    {"Tajima_1993",
     "Tajima, F. 1993. Measurement of DNA polymorphism. Pp. 37-59 in N. Takahata and A. G. Clark (eds.), Mechanisms "
     "of Molecular Evolution. Japan Scientific Societies Press, Tokyo, and Sinauer Associates, Sunderland, MA."},
    {"Watterson_1975",
     "Watterson, G. A. 1975. On the number of segregating sites in genetical models without recombination. "
     "Theoretical Population Biology 7: 256-276."},
    {"Ewens_1972",
     "Ewens, W. J. 1972. The sampling theory of selectively neutral alleles. Theoretical Population Biology 3: "
     "87-112."},
    {"Zouros_1979",
     "Zouros, E. 1979. Mutation rates, population sizes and amounts of electrophoretic variation at enzyme loci in "
     "natural populations. Genetics 92: 623-646."},
    {"Ohta_Kimura_1973",
     "Ohta, T. and M. Kimura. 1973. A model of mutation appropriate to estimate the number of electrophoretically "
     "detectable alleles in a finite population. Genetical Research 22: 201-204."},
    {"Kimura_Crow_1964",
     "Kimura, M. and J. F. Crow. 1964. The number of alleles that can be maintained in a finite population. "
     "Genetics 49: 725-738."},

    // Neutrality tests and the coalescent simulations behind them
    {"Tajima_1989a",
     "Tajima, F. 1989. Statistical method for testing the neutral mutation hypothesis by DNA polymorphism. Genetics "
     "123: 585-595."},
    {"Tajima_1989b",
     "Tajima, F. 1989. The effect of change in population size on DNA polymorphism. Genetics 123: 597-601."},
    {"Fu_1997",
     "Fu, Y.-X. 1997. Statistical tests of neutrality of mutations against population growth, hitchhiking and "
     "background selection. Genetics 147: 915-925."},
    {"Hudson_1990",
     "Hudson, R. R. 1990. Gene genealogies and the coalescent process. Oxford Surveys in Evolutionary Biology 7: "
     "1-44."},
    {"Watterson_1978", "Watterson, G. A. 1978. The homozygosity test of neutrality. Genetics 88: 405-417."},
    {"Watterson_1986",
     "Watterson, G. A. 1986. The homozygosity test after a change in population size. Genetics 112: 899-907."},
    {"Slatkin_1994_Ewens",
     "Slatkin, M. 1994. An exact test for neutrality based on the Ewens sampling distribution. Genetical Research "
     "64: 71-74."},
    {"Slatkin_1996",
     "Slatkin, M. 1996. A correction to the exact test based on the Ewens sampling distribution. Genetical Research "
     "68: 259-260."},
    {"Chakraborty_1990",
     "Chakraborty, R. 1990. Mitochondrial DNA polymorphism reveals hidden heterogeneity within some Asian "
     "populations. American Journal of Human Genetics 47: 87-94."},

    // Mismatch distribution, sudden and spatial expansion
    {"Rogers_Harpending_1992",
     "Rogers, A. R. and H. Harpending. 1992. Population growth makes waves in the distribution of pairwise genetic "
     "differences. Molecular Biology and Evolution 9: 552-569."},
    {"Li_1977",
     "Li, W.-H. 1977. Distribution of nucleotide differences between two randomly chosen cistrons in a finite "
     "population. Genetics 85: 331-337."},
    {"Rogers_1995", "Rogers, A. R. 1995. Genetic evidence for a Pleistocene population explosion. Evolution 49: 608-615."},
    {"Harpending_1994",
     "Harpending, H. C. 1994. Signature of ancient population growth in a low-resolution mitochondrial DNA mismatch "
     "distribution. Human Biology 66: 591-600."},
    {"Schneider_Excoffier_1999",
     "Schneider, S. and L. Excoffier. 1999. Estimation of past demographic parameters from the distribution of "
     "pairwise differences when the mutation rates vary among sites: application to human mitochondrial DNA. "
     "Genetics 152: 1079-1089."},
    {"Ray_et_al_2003",
     "Ray, N., Currat, M. and L. Excoffier. 2003. Intra-deme molecular diversity in spatially expanding populations. "
     "Molecular Biology and Evolution 20: 76-86."},
    {"Excoffier_2004",
     "Excoffier, L. 2004. Patterns of DNA sequence diversity and genetic structure after a range expansion: lessons "
     "from the infinite-island model. Molecular Ecology 13: 853-864."},

    // Haplotype frequencies and gametic phase
    {"Excoffier_Slatkin_1995",
     "Excoffier, L. and M. Slatkin. 1995. Maximum-likelihood estimation of molecular haplotype frequencies in a "
     "diploid population. Molecular Biology and Evolution 12: 921-927."},
    {"Dempster_et_al_1977",
     "Dempster, A. P., Laird, N. M. and D. B. Rubin. 1977. Maximum likelihood from incomplete data via the EM "
     "algorithm. Journal of the Royal Statistical Society B 39: 1-38."},
    {"Hawley_Kidd_1995",
     "Hawley, M. E. and K. K. Kidd. 1995. HAPLO: a program using the EM algorithm to estimate the frequencies of "
     "multi-site haplotypes. Journal of Heredity 86: 409-411."},
    {"Long_et_al_1995",
     "Long, J. C., Williams, R. C. and M. Urbanek. 1995. An E-M algorithm and testing strategy for multiple-locus "
     "haplotypes. American Journal of Human Genetics 56: 799-810."},
    {"Excoffier_et_al_2003",
     "Excoffier, L., Laval, G. and D. Balding. 2003. Gametic phase estimation over large genomic regions using an "
     "adaptive window approach. Human Genomics 1: 7-19."},

    // Linkage disequilibrium
    {"Slatkin_1994_LD",
     "Slatkin, M. 1994. Linkage disequilibrium in growing and stable populations. Genetics 137: 331-336."},
    {"Slatkin_Excoffier_1996",
     "Slatkin, M. and L. Excoffier. 1996. Testing for linkage disequilibrium in genotypic data using the "
     "Expectation-Maximization algorithm. Heredity 76: 377-383."},
    {"Lewontin_1964",
     "Lewontin, R. C. 1964. The interaction of selection and linkage. I. General considerations; heterotic models. "
     "Genetics 49: 49-67."},
    {"Hedrick_1987", "Hedrick, P. W. 1987. Gametic disequilibrium measures: proceed with caution. Genetics 117: 331-341."},

    // Hardy-Weinberg equilibrium
    {"Guo_Thompson_1992",
     "Guo, S. W. and E. A. Thompson. 1992. Performing the exact test of Hardy-Weinberg proportion for multiple "
     "alleles. Biometrics 48: 361-372."},
    {"Levene_1949", "Levene, H. 1949. On a matching problem arising in genetics. Annals of Mathematical Statistics 20: 91-94."},
};

// The size of the whole array divided by that of one entry gives the number of entries, so it
// follows the table when one is added or removed. The division has to stand where the array itself
// is visible: applied to a pointer, sizeof would measure the pointer. The cast turns the unsigned
// std::size_t into the int that is declared.
const int citation_table_size = static_cast<int>(sizeof citation_table / sizeof citation_table[0]);

// Keys must match to the last character, case and underscores included. Where two references would
// share author and year, a suffix tells them apart: "Tajima_1989a" and "Tajima_1989b" each find
// their own entry, while "Tajima_1989" finds none, because there is no matching by prefix. The
// key's text must be a NUL-terminated string and not null, since std::strcmp reads it without a
// check.
my_string References::reference_text_of_citation_key(my_string key)
{
    // The scan stops at the first equal key, so of two entries with the same key the later one
    // would never be returned. The range-based loop takes its bounds from the array and does not
    // depend on citation_table_size.
    for (const CitationEntry& entry : citation_table)
        if (std::strcmp(entry.key, key.text) == 0) return my_string(entry.text);
    // Reached only when the whole table has been walked without a match. An unknown key raises no
    // error and writes no message here, so a misspelt one has to be noticed from the returned
    // text.
    return my_string("");
}
