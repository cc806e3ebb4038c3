// ann_missmatch: the least-squares fit of the sudden-expansion model (theta0 before, theta1 after an expansion
// tau mutational time units ago) to a sample's observed mismatch distribution, with its printed report and its
// parametric bootstrap (mismatch_bootstrap.h). It is also the base of the spatial-expansion fits
// (spatial_expansion.h), which share its members, the observed distribution, the raggedness and the simulated
// mismatch distribution.
#pragma once

#include <cstdint>
#include <fstream>
#include <ostream>
#include <vector>

#include "popstats/coalescent.h"
#include "popstats/hash_groups.h"

class PopGenetics;
class settings;

// The fit log, opened by its bare name in the working folder, only as a regular file there.
inline constexpr const char* GLOB_RES_FILE_NAME = "glob_res.xl";

// The result block handed to the per-sample pass, in order: observed SSD, P(SSD), observed raggedness,
// P(raggedness), then the 2.5 %, 5 %, 95 % and 97.5 % points of tau, of theta0 and of theta1.
enum ResultSlot {
    RESULT_SSD = 0,
    RESULT_SSD_P = 1,
    RESULT_RAGGEDNESS = 2,
    RESULT_RAGGEDNESS_P = 3,
    RESULT_TAU_QUANTILES = 4,
    RESULT_THETA0_QUANTILES = 8,
    RESULT_THETA1_QUANTILES = 12,
    RESULT_COUNT = 16,
};

class ann_missmatch {
public:
    double theta0;
    double theta1;
    double tau;
    double fourth_param;   // handed to set_parameters; no fit reads it
    int class_count;       // K + 2, K the last observed class
    double sim_pol_sites;  // polymorphic sites of the last simulated data set
    std::ofstream* glob_res;  // owned fit log, or null
    PopGenetics* sample;      // borrowed
    settings* run_settings;   // borrowed; for the stop check
    int capacity;             // class slots of the work arrays
    double obs_raggedness;
    int error;                // 1 after an allocation failure
    int not_converged;        // 1 when the last search stopped at its iteration limit
    int n_genes;              // simulated population, in gene copies
    int n_sites;              // sites of a simulated data set
    double fit_ssd;           // sum of squared deviations left by the last search
    int model;
    int obs_pol_sites;
    int max_iterations;
    double tolerance;
    int n_boot;               // replicates asked for; after the bootstrap, those that succeeded
    double p_ssd;
    double obs_ssd;
    double alpha;
    double results[RESULT_COUNT];

    ann_missmatch(PopGenetics* sample_, settings* run_settings_);
    // Opens the fit log, writing its header when the file did not exist. A fit log that is no regular file
    // of the current folder (a link, a pipe, a device, another user's file with other names) is left alone, as
    // is one that cannot be opened: the log and stderr say so, once a run (note_left_unwritten), and
    // glob_res stays none.
    ann_missmatch();
    ~ann_missmatch();
    // Closes the fit log, when open: a write that failed is said in the log and on stderr, once a run.
    void close_fit_log();
    ann_missmatch(const ann_missmatch&) = delete;
    ann_missmatch& operator=(const ann_missmatch&) = delete;

    void set_parameters(double theta0_, double theta1_, double tau_, double fourth);
    // The whole fit, its report and table, or its bootstrap.
    void solve_least_square_rh(std::ostream& out);

    // x[j] = j - 1 and y[j] the observed count of class j - 1 for j = 1 .. K + 1, zeros beyond; K is the last
    // class with pairs (at most capacity - 1). Also resets the starting values.
    void get_observed_mismatch(double* x, double* y, int& count, double& total_pairs);
    // Expected frequency of k differences. Moves parameters that left the model's range back into it.
    double expected_freq(int k);
    double sum_sq_dev(const double* x, const double* y, int count);
    // The pattern search from the current parameters; 1 when it converged.
    int fit_rogers_harpending(const double* x, const double* y, int count, int iteration_limit, double step_tolerance);
    double raggedness(const double* x, const double* y, int count) const;
    double mean_pairwise_diff(const double* x, const double* y, int count) const;
    // Sizes the sample's genealogy for a series of simulated data sets of its size.
    void prepare_simulation();
    // One data set simulated under the current parameters, its mismatch frequencies in x and y; 0 when none
    // could be made.
    int simulate_data_set(double* x, double* y);
    // Frequencies of the pair differences of the sample's simulated genealogy of n leaves, classes 0 .. count - 2,
    // and the number of polymorphic sites. 0, leaving x and y alone, when the genealogy does not have n leaves.
    int simulated_mismatch(double* x, double* y, int n, int count);
    // The same from the mutations recorded when they were placed, without reading sequences; the genealogy has
    // n >= 2 leaves and `mutations` were placed on it.
    int mismatch_from_mutations(double* x, double* y, int n, int count);
    void make_bootstrap(double* x, double* y, double* model_freq, int count, int capacity_, std::ostream& out,
                        double total_pairs);

    // The table of observed and expected counts (41-dash rules).
    void print_fit_table(std::ostream& out, const double* x, const double* y, const double* model_freq, int count,
                         double total_pairs) const;

protected:
    // Shared by every constructor.
    void init_members();
    // The three work arrays of a fit (capacity + 10 doubles each) with the observed frequencies in x and y and
    // class_count set; 0 after the log lines of an allocation failure.
    int begin_fit(double*& x, double*& y, double*& model_freq, double& total_pairs);
    // The observed raggedness and the observed entries of the result block, after the search.
    void record_observed_fit(const double* x, const double* y);
    // A search that stopped at its iteration limit: a log line and not_converged.
    void note_no_convergence(int iterations, double sigma);
    // Releases the work arrays of begin_fit.
    static void end_fit(double* x, double* y, double* model_freq);
    // Places the mutations of a data set on the sample's new genealogy and gives its distribution as
    // simulated_mismatch does, from the recorded mutations where they can be placed so.
    int mutated_mismatch(double* x, double* y, double mu);

private:
    // Per-evaluation tables of tau^i / i! and F_m of both thetas, valid for the parameters they were made with.
    double cached_theta0 = -1.0, cached_theta1 = -1.0, cached_tau = -1.0;
    std::vector<double> tau_terms, f_theta0, f_theta1;
    // Scratch of simulated_mismatch, kept between replicates.
    std::vector<int> site_states;                // hit, then polymorphic sites
    std::vector<int> site_low, site_high;        // their lowest and highest states
    std::vector<int> state_bit;                  // each polymorphic site's first entry in allele_code
    std::vector<int> allele_code;                // per site and state: its bit (see simulated_mismatch)
    std::vector<std::uint64_t> leaf_bits;        // bit row of every leaf
    HashGroups row_groups;                       // the distinct rows
    std::vector<std::uint64_t> allele_bits;      // the distinct rows
    std::vector<std::int64_t> haplotype_copies;  // and their copies
    std::vector<std::int64_t> pair_counts;
    NodeMutations mutations;                     // of the last simulated data set
    std::vector<int> node_leaves;                // leaves below every node
    std::vector<int> allele_copies;              // per site and state: its leaves

    // Gives the alleles marked present (0) in allele_code at the first `sites` sites of state_bit their bits: a
    // site of two takes one bit, set for the higher state; a site of more takes one bit per allele present, after
    // the words of the two-allele bits; a site of one takes none. Codes of no bit are -1. Returns the sites of two
    // alleles or more.
    int code_alleles(int sites, int& binary_words, int& words);
    // Groups the first n rows of leaf_bits and adds their pair differences to y[1 .. count - 1], as frequencies.
    void count_leaf_rows(double* y, int n, int count, int polymorphic_sites, int binary_words, int words);
};

// F_m(theta), the equilibrium probability of m differences, as (theta / (theta + 1))^m / (theta + 1) so that a
// large theta and m do not overflow.
double equilibrium_mismatch_freq(int m, double theta);

// The table of observed and model counts of classes x[1 .. count], between rules.
void print_observed_model_table(std::ostream& out, const char* rule, const char* head, const double* x,
                                const double* y, const double* model_freq, int count, double total_pairs);

// One line of a fit's estimates: "\n", the name padded to 36 columns, ": " and the value (width 12, 3 decimals).
void print_estimate(std::ostream& out, const char* name, double value);

// Prints value in fixed notation with its decimal point, right-aligned in the width; the stream keeps the flags.
void print_fixed(std::ostream& out, double value, int width, int precision);
