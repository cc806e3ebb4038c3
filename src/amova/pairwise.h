// The comparisons of every pair of samples that the AMOVA engine runs last: the result matrices, the work of one
// pair (its gene copies pooled, its distances in a compact block) and the printing of the tables.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "amova/allele_count_sums.h"
#include "foundation/rect_mat.h"
#include "foundation/tri_mat.h"

class Population;
class settings;
class ProfileSettings;

// Everything computed for the pairs, by sample number; only cells of two different samples are written, except
// the diagonal of the differences matrix (PiX of the sample).
struct PairwiseMatrices {
    explicit PairwiseMatrices(int n, bool divergence);

    int n;
    TriMat fst, va, fst_p, fst_p_sd, pixy_p, corrected_p;
    RectMat differences;  // above the diagonal PiXY, on it PiX, below it PiXY - (PiX + PiY)/2
    // Divergence times with unequal sizes; null unless asked for.
    struct Divergence {
        explicit Divergence(int n);
        TriMat tau, not_converged, tau_p, k, k_p, theta0, theta0_p;
    };
    std::unique_ptr<Divergence> divergence;
};

// The gene copies of two samples, translated to the rows of a distance block of the haplotypes they hold, with
// the count vectors recomputed after every shuffle. The sums run over the present rows in ascending order, so
// equal counts always give equal sums. With allele counts the pooled copies keep their rows, and the sums come
// from the allele counts of each sample instead of a block.
class PairWork {
public:
    // `rows`: haplotype rows of the distance matrix.
    explicit PairWork(int rows, const AlleleCountSums* allele_counts = nullptr);

    // Pools the copies of `a` then `b` (haplotype rows from their AMOVA lists) and builds the block from `d`.
    // False when a row lies outside the matrix.
    bool load(const Population& a, const Population& b, const TriMat& d);

    int size_a = 0, size_b = 0;  // gene copies
    std::vector<int> pooled;     // block rows, the first sample's copies first

    // Recounts both samples from the pooled vector.
    void recount();
    // Pair sum within the first (0) or second (1) sample, and the cross sum between them.
    double within_sum(int which) const;
    double cross_sum() const;

    // The three sums after a shuffle, from the first sample's counts alone. The pair's counts c do not move, so
    // with g = D·c and T = cᵀ·D·c taken at load, q = c_Aᵀ·D·c_A gives S_A, S_B and the cross sum: a quarter of
    // the direct route's terms. Exact, and so equal to the direct sums, when the distances are integers.
    void permuted_sums(double& within_a, double& within_b, double& cross);

private:
    int rows;
    const AlleleCountSums* allele_counts;
    AlleleCountSums::Counts alleles[2];  // of each sample
    AlleleCountSums::Counts pair_alleles;  // of both, which no shuffle changes
    std::vector<int> block_of;  // block row of each matrix row, -1 when not in the pair
    std::vector<int> members;   // matrix rows of the block, ascending
    std::vector<double> block;  // members x members
    int width = 0;
    std::vector<double> counts[2];
    std::vector<int> present[2];
    int present_count[2] = {0, 0};
    std::vector<double> row_totals;      // g = D·c over the block
    double form_total = 0.0;             // T = cᵀ·D·c
    double diagonal_total = 0.0;         // Σ c_h·D_hh
    std::vector<double> present_counts;  // the first sample's counts in the order of its present rows

    // Counts of the first sample only, with its present rows.
    void count_first();
};

// Writes the tables of the comparisons and the batch rows; `permutations` is the count actually made.
void print_pairwise_tables(settings& s, const ProfileSettings& profile, const PairwiseMatrices& m,
                           Population* const* table, int permutations);

// The method line's name by data type and distance method; null for the combinations it has none for.
const char* distance_method_name(int data_type, int method);
