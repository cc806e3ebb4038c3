// Population: one sample of a project as the readers fill it (name, number, profile copy, haplotype list or
// phenotype table, sample size, haplotype-frequency table, AMOVA working values), and PHaploDef, one entry of a
// sample's haplotype list. The data-type classes of the within-population statistics derive from Population
// (project/popgenetics.h); the project's Samples owns those objects.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/my_string.h"
#include "foundation/ptr_arrays.h"
#include "foundation/tri_mat.h"
#include "project/haplo_table.h"
#include "project/phen_table.h"
#include "project/allele_db.h"
#include "project/haplo_def.h"
#include "project/profile.h"

class Project;
class settings;

// One haplotype of a sample with its number of gene copies. The definition belongs to the project's haplotype
// list (or to the list of a one-locus copy); deleting the entry leaves it alone.
class PHaploDef {
public:
    HaploDef* definition;
    int count;
    int line = 0;  // where the entry was listed in the sample's data block (0: not read from a file)

    PHaploDef() : definition(nullptr), count(0) {}
    PHaploDef(HaploDef* definition_, int count_) : definition(definition_), count(count_) {}
};

class Population {
public:
    int* polymorphic_loci;  // owned, one flag per locus, or null
    ProfileSettings profile;
    my_string name;
    int number;
    // The external file the data were read from, as the project names it; empty: the project file.
    std::string data_file;
    // The size its "SampleSize" line states (the data readers may change sample_size), and that line of the project
    // file (0: none).
    double stated_size = 0.0;
    int size_line = 0;
    MY_TIArrayAsVector<PHaploDef> haplotypes;
    MY_TIArrayAsVector<PHaploDef> gene_copy_list;
    MY_TIArrayAsVector<PHaploDef>* amova_list;  // &haplotypes or &gene_copy_list
    TPhenDB phenotypes;
    TAlleleDB* allele_db;  // the project's, borrowed
    TPopHaploDB haplotype_freqs;
    double pair_distance_sum;
    double within_ssd;
    double within_individual_ssd;
    double* haplotype_counts;  // owned AMOVA permutation vector, or null
    int* present_haplotypes;   // owned, or null
    int present_count;
    int vector_size;
    int entry_count;
    int unmerged_entry_count;
    double sample_size;
    double inverse_sample_size;
    int ld_degrees_of_freedom;
    int gametic_list_from_genotypes;
    int recessive_alleles_em;
    // Contingency table of the exact tests (phase/), row after row with test_table_stride cells per row (the
    // allele or haplotype numbers of a test index it directly); empty outside a test.
    std::vector<int> test_table;
    int test_table_stride;
    int monomorphic_locus;  // the last Hardy-Weinberg table found fewer than two alleles at its locus
    int short_table;        // the last pair table found fewer than two alleles at a locus
    double location_x = 0.0;  // "SampleLocation" of the token reader; no analysis reads them
    double location_y = 0.0;

    Population();
    // A sample is copied by assignment only, into an object that already exists.
    Population(const Population&) = delete;
    virtual ~Population();

    // The per-sample analyses and the tidy-up after the pass; a plain sample has neither.
    virtual void test_methods(settings& run_settings) {}
    virtual void reset_BMat() {}

    void reset();
    void clear();
    void free_amova_arrays();

    // AMOVA work on the sample's slice of the gene-copy vector (defined with the AMOVA engine, amova/).
    // (Re)allocates haplotype_counts and present_haplotypes with `size` rows.
    void CreatePermutationVectors(const int& size);
    // Recounts the haplotype rows of the slice (trunc(sample_size) entries) and lists the present ones.
    void SetUpVectorsAfterPermutation(const int* slice);
    void ListPresentHaplotypes();
    // Sum of the distances over the pairs of the sample's gene copies (kept in pair_distance_sum), and the
    // sample's SSD, that sum over its size (kept in within_ssd).
    double& ComputePairDistanceSum(const TriMat& distances);
    double& ComputeSSD(const TriMat& distances);
    // The same from the matrix written out in full, `rows` by `rows`, row after row: the permutation loops read
    // it along rows instead of across the rows of the triangle.
    double& ComputePairDistanceSum(const double* square, int rows);
    double& ComputeSSD(const double* square, int rows);
    // Sum of the distances over the pairs made of one gene copy of each sample.
    double ComputeCrossSSD(const Population& other, const TriMat& distances) const;
    Population& operator=(const Population& source);
    int num_loci();

    // Conversions between the sample's genotypes and haplotype lists, and its allele frequencies
    // (sample_conversions.cpp). `separator` points at the locus separator (0: one locus per character).
    // Gives every phenotype its two pseudo-haplotypes and registers their alleles in allele_db, each gene copy
    // weighing half the phenotype's relative frequency. 1; 0 only when the sample has no allele database.
    int genotypes_to_haplotypes(const char* separator);
    // Makes the recessive-allele name allele 0 of every locus of allele_db, the loci taken from the sample's
    // first data text; once per database (its blanks_registered).
    void make_all_blanks(const char* separator);
    // Turns the phenotypes into a haplotype list: each gene copy's data text is looked up in (or appended to, as
    // "h<k>") the project's list `haplo_db`; with AMOVA or pairwise FST among the tasks also one entry per gene
    // copy in gene_copy_list. `project` is not consulted.
    void genotypes_to_gametic_list(Haplo_DB& haplo_db, Project& project, settings& run_settings);
    // The haplotype list becomes one entry per definition of `haplo_db`, with its total count.
    void haplotype_transf(Haplo_DB& haplo_db);
    // Writes the sample's allele frequencies, locus by locus, into the `count` of the alleles of allele_db.
    void update_allele_freq();
    // Merges the entries of the haplotype list that share a definition, at the place of the first. 1.
    int check_phaplodef_redond();
    // Adds this sample's share of the run's expected work to WorkTotal (samples_upkeep.cpp).
    void estimate_work(const settings& run_settings);

    // Readers of the sample's data block in the project file (or of its external file when `external` is set),
    // called on a fresh sample whose name, number, profile and stated size are set (sample_data.cpp). `line`
    // counts the lines read; `line_buffer` holds the last one. 1 when the block was read, 0 after the reports.
    // The sentences name the line with the external file `file` as the project names it, when given.
    // Haplotypic data: the haplotype list of PHaploDef entries, registering every haplotype in `haplo_db`.
    int New_read_gametic_data(std::istream& in, Haplo_DB& haplo_db, int external, int& line,
                              my_string& line_buffer, const char* file = nullptr);
    // Genotypic data: two lines per individual, kept as the two texts of a phenotype.
    int New_read_genotypic_data(std::istream& in, int external, int& line, my_string& line_buffer,
                                const char* file = nullptr);
    // The lines of the sample's data block in the project file passed over, as these readers walk them up to its
    // closing brace (two lines an individual for genotypic data), for a reading of the project without its
    // samples' data (ReadScope::OUTLINE): a keyword or a header before the brace, or no brace, is refused as
    // they refuse it; the data lines are not read. 1, or 0 after the reports.
    int pass_over_data(std::istream& in, int& line, my_string& line_buffer);

    // Haplotype frequencies of unphased genotypes by EM (phase/em_core.cpp, phase/em_bootstrap.cpp).
    // The best of `starts` random starts: `table` receives the haplotypes of every resolution with the best
    // start's frequencies, `distinct_maxima` the number of distinct log-likelihood maxima, and `inbreeding` the
    // estimate when it was estimated (use_inbreeding with inbreeding 0.0). The zipper passes the previous
    // window's table and the flags of its loci as condition. Returns the best log-likelihood, -1000 once stopped.
    static long double calc_ML_hapl_freq_hill95_LD(Population& sample, TPhenDB& phenotypes, TPopHaploDB& table,
                                                   settings& run_settings, int& distinct_maxima, int use_inbreeding,
                                                   double& inbreeding, const TPopHaploDB* condition_table,
                                                   const int* condition_mask, int compact, int starts,
                                                   int max_iterations, double epsilon);
    // Standard deviations of the estimates by parametric bootstrap; every replicate runs
    // NumInitCondBootstrapEM starts (`starts` is not used).
    static void bootstrap_EM_frequencies(Population& sample, TPhenDB& phenotypes, TPopHaploDB& estimates,
                                         settings& run_settings, int starts, int replicates, int max_iterations,
                                         double epsilon);
    // Estimate, bootstrap and report of one locus or a pair (locus_set: count, then 0-based loci).
    static void EM_locus_subset_report(Population& sample, std::ostream& out, const int* locus_set,
                                       TPhenDB& phenotypes, settings& run_settings, int starts, int replicates,
                                       int max_iterations, double epsilon);
    static void EM_all_locus_pairs(Population& sample, std::ostream& out, TPhenDB& phenotypes,
                                   settings& run_settings, int starts, int replicates, int max_iterations,
                                   double epsilon);
    static void EM_each_locus(Population& sample, std::ostream& out, TPhenDB& phenotypes, settings& run_settings,
                              int starts, int replicates, int max_iterations, double epsilon);

    // Hardy-Weinberg exact test (phase/hw_test.cpp). A table selection is {number of alleles, locus}, locus -1
    // meaning whole haplotypes. The section for every locus (and whole haplotypes with known phase):
    void HW_exact_test(std::ostream& out, const TPhenDB& phenotypes, int* chain_length, settings& run_settings);
    // The chain in interleaved bins, and in independent batches with a stopping precision; the P-value (also in
    // CurrentPValueHW, its s.d. in PrecisionOnPValueHW), 1.0 when no test is possible, -1000 when stopped.
    long double make_hw_test2(const TPhenDB& phenotypes, int chain_length, settings& run_settings,
                              int& steps_done, int* selection);
    long double make_hw_test3(const TPhenDB& phenotypes, int chain_length, settings& run_settings,
                              int& steps_done, int* selection);
    // Builds the table of genotype counts of the selection: 1 when built (or too few haplotypes to test), 0 for
    // a monomorphic locus or after an error.
    int make_hw_table(const TPhenDB& phenotypes, int* selection);
    // One chain step: the probability ratio of the accepted move, 1.0 when rejected.
    long double swap_in_table2(const int* selection, int* seed);
    void heterozygosity_stats(const TPhenDB& phenotypes, int locus, double& observed, double& expected,
                              int& genotypes);
    // Releases the contingency table (phase/ld_exact.cpp).
    void free_test_table();

    // Linkage-disequilibrium likelihood-ratio tests of unphased genotypes (phase/ld_likelihood_ratio.cpp). A pair
    // selection is {2, first locus, second locus}. The report of every pair of loci:
    void calc_all_link_des(std::ostream& out, TPhenDB& phenotypes, settings& run_settings, int* initial_conditions,
                           int* permutations, int* max_iterations, double* epsilon);
    // The test of one pair by permutation of the first locus's gene copies, and by resampling under linkage
    // equilibrium for recessive data: the P-value (also in CurrentPValueLD, its s.d. in PrecisionOnPValueLD), 1.0
    // for a pair that cannot be tested, 0 after an error, -1000 when stopped. `unused` is not read.
    long double calc_link_dis_prob(int* selection, TPhenDB& phenotypes, settings& run_settings, int* done,
                                   double* statistic, double* lnl_ld, double* lnl_le, int* unused,
                                   int* permutations, int* max_iterations, double* epsilon);
    long double calc_link_dis_recess(int* selection, TPhenDB& phenotypes, settings& run_settings, int* done,
                                     double* statistic, double* lnl_ld, double* lnl_le, int* unused,
                                     int* replicates, int* max_iterations, double* epsilon);
    // Appends the sample's histogram of linked loci to the file named by LDFileName.
    void write_ld_histogram_file(const settings& run_settings, int loci, const int* linked);

    // Token readers of the same blocks for the older project reader (token_sections.cpp), reading up to the "}"
    // (left in the stream) or, with `external`, to the end of the file. 1, or 0 after the reports.
    int read_gametic_data(std::istream& in, Haplo_DB& haplo_db, int external);
    int read_genotypic_data(std::istream& in, int external);
};

// Short form of the sample's name for file names: its first six characters, then, for names longer than eight,
// up to three non-blank characters taken backwards from its end (never from the first six).
my_string make_short_label(const Population& sample);
