// The pair sum of one sample over its present haplotype rows, shared by the AMOVA and the pairwise comparisons.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "foundation/tri_mat.h"

// Pair sum over the present rows, each unordered pair of gene copies once; `distance(h, k)` with h < k, and the
// terms added in the order of the rows so that every route gives the same sum.
template <class Distance>
double pair_sum_over_classes(const int* rows, const double* c, int present, Distance distance)
{
    double sum = 0.0;
    for (int i = 0; i < present; ++i) {
        const int h = rows[i];
        const double ch = c[h];
        sum += distance(h, h) * (0.5 * ch * (ch - 1.0));
        for (int j = i + 1; j < present; ++j) sum += distance(h, rows[j]) * ch * c[rows[j]];
    }
    return sum;
}

// The distances of a matrix whose entries are all whole numbers from 0 to 65,535, two bytes each: the upper
// triangle with its diagonal, row after row, so that a pair loop reads row h along the rows listed after h.
// Whole distances are what the number of differences between sequences gives; with them the pair sums can be
// made in whole numbers, which gives the sums in doubles to the last bit (see whole_pair_sum).
class WholeDistances {
public:
    // Takes the first `rows` rows of `d`; false, and empty, when an entry is no such number or there is no room.
    bool take(const TriMat& d, int rows)
    {
        clear();
        if (rows <= 0 || rows > d.dim) return false;
        try {
            start_.resize(rows);
            cells_.resize(static_cast<std::size_t>(rows) * (rows + 1) / 2);
        } catch (const std::bad_alloc&) {
            clear();
            return false;
        }
        std::size_t at = 0;
        for (int h = 0; h < rows; ++h) {
            start_[h] = at - static_cast<std::size_t>(h);
            for (int k = h; k < rows; ++k) {
                const double x = d(k, h);
                if (!(x >= 0.0 && x <= 65535.0 && x == std::floor(x))) {
                    clear();
                    return false;
                }
                cells_[at++] = static_cast<std::uint16_t>(x);
                if (cells_[at - 1] > largest_) largest_ = cells_[at - 1];
            }
        }
        return true;
    }
    void clear()
    {
        std::vector<std::uint16_t>().swap(cells_);
        std::vector<std::size_t>().swap(start_);
        largest_ = 0;
    }
    bool empty() const { return cells_.empty(); }
    // Row h, indexed by the column k >= h.
    const std::uint16_t* row(int h) const { return cells_.data() + start_[h]; }
    double operator()(int h, int k) const { return h <= k ? row(h)[k] : row(k)[h]; }
    std::uint16_t largest() const { return largest_; }

private:
    std::vector<std::uint16_t> cells_;
    std::vector<std::size_t> start_;
    std::uint16_t largest_ = 0;
};

// Whole counts of gene copies, and their total, for the whole-number sums; false when a count is not whole, the
// rows are not in ascending order or the sums could reach 2^53 (the largest distance times the squared total
// must stay below it).
inline bool whole_counts(const int* rows, const double* c, int present, std::uint16_t largest,
                         std::vector<std::uint32_t>& counts, std::uint64_t& total)
{
    counts.resize(static_cast<std::size_t>(present));
    total = 0;
    for (int i = 0; i < present; ++i) {
        if (i > 0 && rows[i] <= rows[i - 1]) return false;
        const double ch = c[rows[i]];
        if (!(ch >= 0.0 && ch < 4294967296.0 && ch == std::floor(ch))) return false;
        counts[i] = static_cast<std::uint32_t>(ch);
        total += counts[i];
    }
    return static_cast<double>(largest) * static_cast<double>(total) * static_cast<double>(total) < 0x1p53;
}

// pair_sum_over_classes over whole distances. With whole counts every term and every partial sum of that loop
// is a whole number below 2^53, so each of its additions is exact and the sum made in whole numbers, in any
// order, is the same double; otherwise the terms are added in doubles in that loop's order.
inline double whole_pair_sum(const WholeDistances& d, const int* rows, const double* c, int present,
                             std::vector<std::uint32_t>& counts)
{
    std::uint64_t total = 0;
    if (!whole_counts(rows, c, present, d.largest(), counts, total))
        return pair_sum_over_classes(rows, c, present, [&d](int h, int k) { return d(h, k); });
    std::uint64_t sum = 0;
    for (int i = 0; i < present; ++i) {
        const std::uint16_t* row = d.row(rows[i]);
        const std::uint64_t ci = counts[i];
        std::uint64_t across = 0;
        for (int j = i + 1; j < present; ++j) across += static_cast<std::uint64_t>(row[rows[j]]) * counts[j];
        sum += ci * across + row[rows[i]] * (ci * (ci - (ci > 0)) / 2);
    }
    return static_cast<double>(sum);
}

// The sum over pairs of one gene copy of each of two samples, as a double loop over the first sample's rows and
// then the second's would add it; exact in whole numbers as above.
inline double whole_cross_sum(const WholeDistances& d, const int* rows_a, const double* c_a, int present_a,
                              const int* rows_b, const double* c_b, int present_b,
                              std::vector<std::uint32_t>& counts_a, std::vector<std::uint32_t>& counts_b)
{
    std::uint64_t total_a = 0, total_b = 0;
    if (!whole_counts(rows_a, c_a, present_a, d.largest(), counts_a, total_a) ||
        !whole_counts(rows_b, c_b, present_b, d.largest(), counts_b, total_b) ||
        !(static_cast<double>(d.largest()) * static_cast<double>(total_a + total_b) *
              static_cast<double>(total_a + total_b) <
          0x1p53)) {
        double sum = 0.0;
        for (int i = 0; i < present_a; ++i) {
            const int h = rows_a[i];
            const double ch = c_a[h];
            for (int j = 0; j < present_b; ++j) sum += d(h, rows_b[j]) * ch * c_b[rows_b[j]];
        }
        return sum;
    }
    // Each pair read along the row of its lower row: the rows of one sample at or after h along row h, those
    // before h along their own rows.
    std::uint64_t sum = 0;
    const auto half = [&d, &sum](const int* rows_x, const std::vector<std::uint32_t>& cx, int nx, const int* rows_y,
                                 const std::vector<std::uint32_t>& cy, int ny, bool with_equal) {
        int from = 0;
        for (int i = 0; i < nx; ++i) {
            const int h = rows_x[i];
            while (from < ny && (rows_y[from] < h || (!with_equal && rows_y[from] == h))) ++from;
            const std::uint16_t* row = d.row(h);
            std::uint64_t across = 0;
            for (int j = from; j < ny; ++j) across += static_cast<std::uint64_t>(row[rows_y[j]]) * cy[j];
            sum += cx[i] * across;
        }
    };
    half(rows_a, counts_a, present_a, rows_b, counts_b, present_b, true);
    half(rows_b, counts_b, present_b, rows_a, counts_a, present_a, false);
    return static_cast<double>(sum);
}
