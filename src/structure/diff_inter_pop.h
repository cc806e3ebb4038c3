// DiffInterPop: the exact test of population differentiation, global and pair by pair, on the project's samples.
// The counts of haplotypes (or, for genotypes of unknown phase, of genotypes) form a table with one row per sample;
// a Markov chain walks the tables with the same margins and counts those not more probable than the observed one.
// The genetic-structure section creates one for its call of make_all_tests.
#pragma once

#include <cstdint>
#include <vector>

class settings;
class Samples;
class Population;

class DiffInterPop {
public:
    int** table = nullptr;  // the contingency table of the test in progress (row pointers), or null
    int first_sample = 0;
    int second_sample = 0;
    int columns = 0;
    double p_value = -1.0;  // -1 until a test finishes: a chain of no steps leaves it there
    double standard_error = 0.0;
    int steps_done = 0;
    int failure = 0;  // 1 once some table could not be built
    int stopped = 0;  // 1 once a test returned on the stop flag; no test runs after it
    // Why every table with the margins of the last test's table is as probable as it, so that the chain finds
    // P 1 whatever the samples hold: no column (haplotype or genotype) or no row (sample) holds more than one
    // count. Such a test leaves P -1 and s.e. 1.
    enum class Alike { no, columns, rows };
    Alike alike = Alike::no;
    settings* run_settings;
    Samples* samples;

    DiffInterPop(settings& run_settings_, Samples& samples_) : run_settings(&run_settings_), samples(&samples_) {}
    DiffInterPop(const DiffInterPop&) = delete;
    DiffInterPop& operator=(const DiffInterPop&) = delete;

    // The global test, every pair, and their section of the result page.
    void make_all_tests();
    // The test of all samples together, and of the pair (first_sample, second_sample): P value, standard error
    // and steps done in the record, or the failure flag with P -1 and s.e. 1, or `stopped`.
    void make_global_diff_test();
    void make_diff_test();

    // The observed table of the pair (rows first, second) and of all samples, over haplotype definitions or
    // genotypes; columns in order of first appearance. 1, or 0 when it has fewer than two columns or an entry
    // is unusable (after ERROR 60).
    int buil_all_table(Population& first, Population& second);
    int build_pheno_table(Population& first, Population& second);
    int build_global_all_table();
    int build_global_pheno_table();
    void free_table();
    void free_global_table();

    // One Markov step on the two-row table and on the global table: the probability ratio of the accepted
    // exchange, 1 when the table is unchanged. `seed` is handed to ran3.
    double swap_in_table(int* seed, int k);
    double swap_in_table2(int* seed, int k);

    // The chain's length and batches for a requested length: `count` batches of `size` counted steps.
    struct Batches {
        int count;
        int size;
    };
    static Batches batches_for(int requested);
    // After batch b (from 0) of a chain whose P value is now p, with `proportions` the batches' shares of hits:
    // from the third batch, sets `se` from the batches before b and tells whether the chain stops (s.e. below
    // the precision, or for the global test not above it).
    static bool stops_after(const double* proportions, int b, double p, double precision, bool global, double& se);

private:
    int rows_ = 0;
    std::vector<int> cells_;     // rows_ x columns, row after row; `table` points into it
    std::vector<int*> row_ptrs_;
    std::vector<int> observed_;  // the observed table, copied into cells_ at each batch start
    std::vector<long double> ln_;  // ln 0 .. ln n for the largest table total so far; empty above the limit

    void hold_table(int rows, int cols);
    int build_haplotype_table(Population* const* rows, int count);
    int build_genotype_table(Population* const* rows, int count);
    // The batches of one test on the table the builder makes; `global` chooses the step and the stop rule.
    void run_chain(bool global);

    void write_section();
};
