// Phenotype tables of genotypic samples with unknown phase: a phase resolution (TGenotype), one individual or group
// of identical individuals with its two allele sets as read (TPhenotype), and a sample's table of them (TPhenDB).
// Resolutions point into a haplotype table that the caller owns and keeps alive while they are used.
#pragma once

#include <functional>
#include <ostream>
#include <vector>

#include "foundation/my_string.h"
#include "foundation/ptr_arrays.h"
#include "project/haplo_table.h"
#include "project/allele_db.h"

class TGenotype {
public:
    TPopHaplotype* hapl1;  // not owned
    TPopHaplotype* hapl2;  // not owned; the same entry as hapl1 for a homozygous resolution
    double probability;

    TGenotype(TPopHaplotype* first = nullptr, TPopHaplotype* second = nullptr, double probability_ = 0.0);

    // The two rows of the resolution numbered `number` in the genotype report (phase/haplo_report.cpp).
    void print_row(std::ostream& out, int number, const double& phenotype_probability) const;
};

class TPhenotype {
public:
    my_string name;
    double count;              // individuals with this phenotype
    double rel_freq;           // count / total count of the table
    double probability;        // sum of the resolutions' probabilities
    int num_resolutions;       // see build_genotypes
    TPopHaplotype* hapl1;      // owned, or null: the allele sets as read, in arbitrary phase
    TPopHaplotype* hapl2;
    my_string text1;           // the individual's two data texts as read
    my_string text2;
    MY_TIArrayAsVector<TGenotype> genotypes;  // owned resolutions; slots made by the first one added
    int merged;                // working mark of TPhenDB::check_pheno_redundancy
    int het_loci;              // loci whose two alleles differ
    int homozygous;            // 1 when no locus is heterozygous and recessive handling is off
    int line = 0;              // where its first line stands in the sample's data block (0: not read from a file)

    // Named `number`, count 1; each given haplotype is copied, a null one stays null.
    TPhenotype(const TPopHaplotype* first = nullptr, const TPopHaplotype* second = nullptr, int number = 0);
    TPhenotype(const TPhenotype& other);
    ~TPhenotype();
    // Deep copy: own haplotype copies, resolution records pointing to the same table entries.
    TPhenotype& operator=(const TPhenotype& other);

    // Empties the allele lists of both haplotypes (they stay), the name and texts, and the resolutions.
    void clear();
    // Equality whatever the phase, locus by locus.
    int operator==(const TPhenotype& other) const;
    int count_heterozygous_loci();
    // Base-2 increment of counter[0..n-1], counter[0] the lowest digit; the carry out lands in counter[n].
    void next_phase(int* counter, int n);
    // Replaces haplotype `which` (0 or 1) by a copy of hapl.
    void set_pseudo_hapl(const TPopHaplotype& hapl, const int& which);
    // Enumerates the phase resolutions and registers their haplotypes in table, weight 1 each.
    void build_genotypes(TPopHaploDB& table, TAlleleDB& allele_db, int recessive, char index_choice);
    // The same enumeration keeping only the resolutions whose two haplotypes, cut down to the loci flagged in
    // condition_mask (one int per locus of the allele database), are entries of condition_table with a frequency
    // above threshold.
    void build_compatible_genotypes(const TPopHaploDB& condition_table, const int* condition_mask,
                                    TPopHaploDB& table, TAlleleDB& allele_db, int recessive, double threshold);
    long double link_equil_pheno_prob();
    // One phenotype's block of the genotype report, index from 0; recomputes the probabilities of the
    // resolutions and of the phenotype from the haplotype frequencies under the coefficient `inbreeding`
    // (phase/haplo_report.cpp).
    void print_genotypes(std::ostream& out, int index, const double& min_freq, double inbreeding);
    // The resolutions by probability, largest first.
    void sort_genotypes();
    // Becomes resampled individual base / 2 of n: two two-locus haplotypes drawn from the cumulative
    // frequencies of two one-locus tables, recessive alleles masked (phase/resampling.cpp).
    void build_resam_pheno(int n, int base, const double* cum_first, int count_first, const double* cum_second,
                           int count_second, const TPopHaploDB& first_table, const TPopHaploDB& second_table,
                           int* seed, TAlleleDB& allele_db, TAllele* recessive_first, TAllele* recessive_second);
    void copy_restricted_pheno(const int* locus_list, const TPhenotype& source);
    void build_sub_phenotype(LocusFlags flags, const TPhenotype& source);

private:
    // What a resolution must satisfy to be kept by the conditioned enumeration.
    struct ResolutionCondition {
        const TPopHaploDB* table;
        const int* mask;
        double threshold;
        TPopHaplotype masked;  // work copy, reused for every look-up
        bool admits(const TPopHaplotype& first, const TPopHaplotype& second);
        // The phases (values of the phase counter, in increasing order) whose two haplotypes may both be
        // admitted, found without enumerating the others; false when the haplotypes do not allow the search.
        bool admissible_phases(TPopHaplotype& first, TPopHaplotype& second, int bits,
                               const std::function<void(int)>& apply_bit, const int* het_positions,
                               std::vector<int>& phases);
    };
    void enumerate_resolutions(TPopHaploDB& table, TAlleleDB& allele_db, int recessive, char index_choice,
                               ResolutionCondition* condition);
    void copy_subset(const TPhenotype& source, const int* locus_list, const int* flags, const char* function_name);
};

class TPhenDB {
public:
    MY_TIArrayAsVector<TPhenotype> phenotypes;  // owned, in insertion order
    double log_lik;                             // last value of log_likelihood
    double inbreeding;                          // coefficient of the last EM estimation

    TPhenDB();
    TPhenDB(const TPhenDB& other);
    ~TPhenDB();
    TPhenDB& operator=(const TPhenDB& other);
    // What operator= copies, taken over without a copy of a phenotype: `other` is left without phenotypes.
    void take(TPhenDB& other);

    // n random individuals drawn from the table's frequencies.
    void create_random_list(int n, TPopHaploDB& table);
    void flush();
    long double log_likelihood();
    long double log_likelihood_equilibrium();
    void compute_rel_freqs();
    int sample_size() const;
    int num_loci() const;
    // Merges phenotypes equal whatever the phase into the first of them.
    void check_pheno_redundancy();
    // Restricted copies of the source's phenotypes, over a counted locus list or over flagged loci.
    void create_temp_PhenDB(const int* locus_list, const TPhenDB& source);
    void create_temp_PhenDB(LocusFlags flags, const TPhenDB& source);

    // Whole-table operations of the tests and samplers (phase/resampling.cpp). The first locus's gene copies
    // shuffled among the individuals of a two-locus table:
    void permute_alleles(const int* locus_list, int* seed);
    // One phenotype of count 1 per individual, copies at the end.
    void explode_base();
    int ld_degrees_of_freedom();
    // n two-locus individuals drawn under linkage equilibrium from two one-locus frequency tables.
    void resample(int n, const TPopHaploDB& first_table, const TPopHaploDB& second_table, int* seed,
                  TAlleleDB& allele_db);
    // The report "Maximum-likelihood frequencies of genotypes" (phase/haplo_report.cpp).
    void print_genotype_freqs(std::ostream& out, const double& min_freq);

private:
    void fill_subsets(const TPhenDB& source, const int* locus_list, const int* flags);
};
