// The AMOVA engine: AmovaData, the figures of one analysis of molecular variance; Amova, the engine object that
// one call of its constructor runs (set-up, design choice, the design with its permutation tests, release of
// the work arrays, then the pairwise comparisons on the same object); and FloatsAndPops, one grouping met by
// the test that permutes whole populations among groups.
//
// Files: amova_setup.cpp (construction, design choice, gene-copy vector, population recounts),
// amova_ssd.cpp (sums of squared distances), amova_tests.cpp (shuffles, test loop, null-distribution files,
// histograms), amova_designs.cpp (the designs with gene copies as units, of haplotypes and of genotypes of
// unknown phase), amova_individuals.cpp (the designs with individuals and the FIS of every population).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "amova/allele_count_sums.h"
#include "amova/pair_sums.h"
#include "project/amova_results.h"
#include "foundation/my_string.h"
#include "foundation/tri_mat.h"

class settings;
class Structure;
class Samples;
class DistMat;
class Haplo_DB;
class TAlleleDB;
class Mantel;
class Population;
class TestBench;
struct NullTest;
struct PairwiseMatrices;

// The d.f., mean squares and components are numbered by position in the design (a: the topmost level), the
// SSDs by level.
class AmovaData {
public:
    double SSD_among_groups = 0.0;
    double SSD_among_pops = 0.0;
    double SSD_within_pops = 0.0;
    double SSD_within_indiv = 0.0;
    double SSD_total = 0.0;
    int df_a = 0, df_b = 0, df_c = 0, df_d = 0;
    double MSD_a = 0.0, MSD_b = 0.0, MSD_c = 0.0, MSD_d = 0.0;
    double n_first = 0.0, n_second = 0.0, n_third = 0.0;
    double Va = 0.0, Vb = 0.0, Vc = 0.0, Vd = 0.0;
    double Vtotal = 0.0;
    double FIS = 0.0, FIT = 0.0, FCT = 0.0, FSC = 0.0, FST = 0.0;
};

// One permuted grouping: its among-groups component and the population number at each position of the
// permuted population array. The test keeps all of them in one block; a record made by the constructor with
// the population array owns its own order array.
class FloatsAndPops {
public:
    double value = 0.0;
    int* pop_order = nullptr;
    int num_pops = 0;

    FloatsAndPops() = default;
    FloatsAndPops(const double* value_, int num_pops_, Population* const* populations);
    ~FloatsAndPops();
    FloatsAndPops(const FloatsAndPops&) = delete;
    FloatsAndPops& operator=(const FloatsAndPops&) = delete;

    // Refills a record of the test's block; `order` has room for num_pops_ ints.
    void set(double value_, int num_pops_, Population* const* populations, int* order);
    bool operator<(const FloatsAndPops& other) const { return value < other.value; }

private:
    bool owns_order = false;
};

class Amova : public AmovaData {
public:
    settings* run_settings;
    Structure* structure;
    Samples* samples;
    DistMat* dist_mat;
    Haplo_DB* haplo_db;
    TAlleleDB* allele_db;
    Mantel* mantel;
    int design;
    int individual_level;
    int num_permutations;      // the first test replaces the request by the rounded count
    my_string creation_time;
    double total_gene_copies;
    double N;                  // units of the analysis: gene copies, or individuals with the individual level
    double* group_gene_copies;
    double* group_ssd;
    double total_pair_sum;
    TriMat pop_pair_sums;      // by population number
    Population*** group_pops;  // per group, its populations in group order
    Population** pops;         // by population number at set-up; the among-groups test reorders it
    int* gene_copy_vector;     // one haplotype row per gene copy, populations in `pops` order
    double* individual_work;
    double* individual_distances;
    double* pop_specific_FST;  // by position in `pops`
    double* pop_specific_FIS;
    double* pop_FIS_counts;
    int print_results;
    int locus_mode;
    amova_results* results;
    // With allele counts the sums of distances come from them, and the matrix gives only its number of rows.
    const AlleleCountSums* allele_counts;

    // Runs the whole analysis; the caller owns the object and the record.
    Amova(settings& run_settings_, Structure& structure_, Samples& samples_, DistMat& dist_mat_,
          Haplo_DB& haplo_db_, TAlleleDB& allele_db_, Mantel& mantel_, int print_results_, int locus_mode_,
          amova_results& results_, const AlleleCountSums* allele_counts_ = nullptr);
    ~Amova();
    Amova(const Amova&) = delete;
    Amova& operator=(const Amova&) = delete;

    // Set-up and release.
    void initialize();
    void fill_gene_copy_vector();
    void update_population_vectors();
    void free_arrays();
    // The design chosen from the data, the structure and the settings (0: none).
    int choose_design() const;
    // Rows of the distance matrix: its label count, which a unit-mode matrix has without storing them.
    int haplotype_rows() const;

    // Sums of squared distances.
    // The pair sum of a population from its current counts (kept in it with its SSD), the sum over the pairs of
    // one gene copy of each of two populations, and the distance between two haplotype rows.
    double population_pair_sum(Population& p);
    double cross_pair_sum(const Population& p, const Population& q);
    double row_distance(int a, int b) const;
    // The SSD of a population from its current counts, through the full copy of the matrix when there is one.
    double population_SSD(Population& p);
    void fill_population_SSD_matrix();
    void compute_total_pair_sum();
    double& compute_within_individual_SSD();

    // Shuffles and permutation schemes; each scheme ends with the recount of every population.
    void shuffle_gene_copies(int last, int first, int stop);
    void shuffle_individuals(int last, int first, int stop);
    void shuffle_populations();
    void rebuild_group_lists();
    void permute_gene_copies_among_populations();
    void permute_gene_copies_within_groups();
    void permute_gene_copies_among_individuals();
    void permute_individuals_within_groups();
    void permute_individuals_among_populations();
    // Individuals (`unphased`: genotypes of unknown phase) or gene copies among the populations of each group.
    void permute_within_groups(bool unphased);

    // Null-distribution files.
    void print_population_list(std::ostream& os) const;
    void print_group_configuration(const FloatsAndPops& record, std::ostream& os) const;

    // The designs; each returns 1 when it completes, 0 when it ends early.
    int AMOVA_1G_1P_I();
    int AMOVA_1G_P_H();
    int AMOVA_1G_P_I();
    int AMOVA_G_P_H();
    int AMOVA_G_P_I();
    int AMOVA_1G_P_H_unphased();
    int AMOVA_G_P_H_unphased();
    int AMOVA_1G_P_H_EM();
    int AMOVA_G_P_H_EM();
    // The pairwise comparisons of the populations, run on the object after the design; their matrices stay in
    // `pairwise` until the object goes.
    int CalcPairDist();
    std::unique_ptr<PairwiseMatrices> pairwise;

    // Anchor `name` (after the run's prefix and "_amova_") on the result page, and a tree entry `text` at
    // `level` linking to it. Reads nothing of the object.
    void write_amova_anchor(int level, settings& s, const my_string& name, const my_string& text);

    // Population-specific FIS: the FIS of every population alone, a one-population AMOVA of its individuals,
    // by position in `pops`; -9.99999 where it cannot be computed.
    static constexpr double kNoFIS = -9.99999;
    static double population_FIS(double gene_copies, double ssd, double within_individual_ssd, bool guarded);
    void compute_population_FIS();
    // One permutation's step of its test: counts the populations whose FIS of the permuted data reaches the
    // observed one. Unguarded, a population whose FIS is 0/0 never counts; guarded, its -9.99999 does.
    void count_population_FIS(bool guarded);
    // The table of the population-specific FIS, with its anchor; with the P-values of `permutations` when not 0.
    void print_population_FIS_table(int permutations);
    // Half the sum of the distances between the two gene copies of every individual of the gene-copy vector.
    double adjacent_pair_SSD() const;
    // The sum of the populations' SSDs, recomputed from their current counts.
    double sum_of_population_SSDs();

    int P = 0;                     // populations of the structure
    int G = 0;                     // groups
    std::vector<int> group_sizes;  // populations per group
    // Set while the design's batch-summary row has fields but no line end yet.
    bool batch_row_open = false;
    // Ends the design's batch-summary row (when the summary is open); 1.
    int end_batch_row(std::ostream* batch);

    // The distance matrix written out for the permutation loops: in one triangle of two-byte whole numbers when
    // every distance is one (pair_sums.h), otherwise in full, up to this many rows (128 MB).
    static constexpr int kMaxSquareRows = 4096;
    std::unique_ptr<double[]> square_distances;
    WholeDistances whole_distances;
    std::vector<std::uint32_t> whole_counts_a, whole_counts_b;  // work arrays of the whole-number sums
    void make_square_distances();

    // Permutations drawn ahead of their sums (run_permutations): the gene-copy vector after each draw is kept,
    // and the populations' pair sums of all the draws are made in one walk of the whole distances, which at
    // thousands of haplotypes no longer stay in the cache from one permutation to the next. Replaying a draw
    // puts its vector back, and the populations' pair sums are those made ahead (their counts are made again
    // only where a sum must be made in doubles).
    // How many to draw at once: 1 when the sums are not made over whole distances or their triangle has fewer
    // than `ahead_from_entries` entries (4 MB, which the cache holds well enough that one permutation at a time
    // is as fast: measured), else at most `most_drawn_ahead`. Tests change both to compare batches of any size.
    static inline int most_drawn_ahead = 32;
    static inline std::size_t ahead_from_entries = std::size_t{2} << 20;
    int permutations_ahead() const;
    void start_draws(int count);
    void record_draw(int draw);
    void sum_draws();
    void replay_draw(int draw);
    void end_draws() { replayed_draw = -1; }

private:
    WholePairSumBatch ahead_sums;
    std::vector<int> ahead_vectors;  // the gene-copy vector after each draw
    std::vector<int> ahead_lists;    // per draw and population number: its sum in ahead_sums, or -1
    int replayed_draw = -1;

    // The allele counts of each population (by number), recounted when its gene copies have moved since.
    std::vector<AlleleCountSums::Counts> population_alleles;
    std::vector<char> population_alleles_stale;
    std::vector<int> population_slices;  // where each population's gene copies start in the vector
    // Recounts every population from its slice; `observed`: the vector was just written.
    void recount_populations(bool observed);
    const AlleleCountSums::Counts& alleles_of(const Population& p);

    // Designs with gene copies as units, one group or several; `unphased`: the tests move whole individuals.
    int one_group_of_gene_copies(bool unphased);
    int groups_of_gene_copies(bool unphased);
    // amova_results::store with the figures as the object holds them, the total d.f. being the gene copies - 1.
    void store_figures(const double* fst_values, const double* fis_values);
    // The test that moves gene copies among the individuals of each population, with the test of the population
    // FIS: the component (W* - S*) / (2 df_upper) - S* / (2 df_lower) over the populations' SSDs W* and the
    // within-individual SSD S*. 1, or 0 as run_test.
    int test_among_individuals(TestBench& bench, NullTest& test, MY_TArrayAsVector<double>& values, int df_upper,
                               int df_lower);
    // Too many gene copies or haplotypes to index the permutations with ints.
    bool too_many_to_permute() const;

    // The constructor's work: set-up, design, release, pairwise comparisons.
    void run();
    int run_design();
    // The populations' count vectors and the object's work arrays.
    void release_work_arrays();
};

// One value line of a null-distribution file: fixed, 10 decimals, explicit sign, width 13 filled with "0".
void write_null_distrib_value(double value, std::ostream& os);
