// The sum the molecular diversity takes of a sample's distances, S = Σ_{j<i} d_ij n_i n_j, with the counts n of
// its haplotypes: the counts multiplied in double precision (large samples overflow an int product) and the cells
// added row by row, each row from its first cell, so that a matrix and a builder that keeps none give the same
// sum bit for bit.
#pragma once

#include <vector>

#include "project/popgenetics.h"

class WeightedPairSum {
public:
    // The counts of the first n entries of the sample's haplotype list (0 for an empty slot).
    WeightedPairSum(const PopGenetics& sample, int n) : counts_(static_cast<std::size_t>(n > 0 ? n : 0))
    {
        for (int j = 0; j < n; ++j) {
            const PHaploDef* entry = sample.haplotypes[j];
            counts_[j] = entry ? entry->count : 0;
        }
    }

    // Cells (i, 0) to (i, count - 1), in order.
    void add_row(int i, const double* cells, int count)
    {
        const double ni = counts_[i];
        for (int j = 0; j < count; ++j) sum_ += cells[j] * (ni * counts_[j]);
    }
    void add(int i, int j, double cell) { sum_ += cell * (counts_[i] * counts_[j]); }
    // Cells of 0 (any number of them), whose terms are 0: they leave the sum as it is, save a -0 made +0.
    void add_zero() { sum_ += 0.0; }

    double value() const { return sum_; }

private:
    std::vector<double> counts_;
    double sum_ = 0.0;
};
