// The pair sum of one sample over its present haplotype rows, shared by the AMOVA and the pairwise comparisons.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "foundation/page_release.h"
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
    WholeDistances() = default;
    WholeDistances(const WholeDistances&) = delete;
    WholeDistances& operator=(const WholeDistances&) = delete;
    ~WholeDistances() { clear(); }

    // Takes the first `rows` rows of `d`; false, and empty, when an entry is no such number or there is no room.
    bool take(const TriMat& d, int rows) { return take_rows(d, rows, nullptr); }
    // The same for the whole of `d`, whose memory goes back to the system as its rows are read, so that the two
    // forms are never held whole at once; `d` must then not be read until clear() has written it back, each
    // entry the same double (a whole number from 0 to 65,535 and no -0). A matrix too small to gain keeps its
    // memory.
    bool take_over(TriMat& d)
    {
        const std::size_t cells = static_cast<std::size_t>(d.dim) * (d.dim + 1) / 2;
        return take_rows(d, d.dim, d.unit || !d.rows || cells < kReleasedCells ? nullptr : &d);
    }
    // Empties the table, first writing a matrix taken over back (its memory given up as the table is read).
    void clear()
    {
        if (source_) {
            TriMat& d = *source_;
            source_ = nullptr;
            const int rows = static_cast<int>(start_.size());
            const std::uint16_t* done = cells_.get();
            // In tiles of rows of each, so that both are read and written near where they were last.
            for (int h0 = 0; h0 < rows; h0 += kTile) {
                const int h1 = std::min(rows, h0 + kTile);
                for (int k0 = h0; k0 < rows; k0 += kTile)
                    for (int k = k0, k1 = std::min(rows, k0 + kTile); k < k1; ++k)
                        for (int h = h0, end = std::min(h1, k + 1); h < end; ++h) d.rows[k][h] = row(h)[k];
                const std::uint16_t* end = row(h1 - 1) + rows;
                if (end - done < kReleaseStep && h1 < rows) continue;
                kavr::release_pages(const_cast<std::uint16_t*>(done), const_cast<std::uint16_t*>(end));
                done = end;
            }
        }
        cells_.reset();
        cell_count_ = 0;
        std::vector<std::size_t>().swap(start_);
        largest_ = 0;
    }
    bool empty() const { return cell_count_ == 0; }
    // Row h, indexed by the column k >= h.
    const std::uint16_t* row(int h) const { return cells_.get() + start_[h]; }
    double operator()(int h, int k) const { return h <= k ? row(h)[k] : row(k)[h]; }
    std::uint16_t largest() const { return largest_; }

private:
    // Below this many entries (32 MB of doubles) a matrix is copied, not taken over.
    static constexpr std::size_t kReleasedCells = std::size_t{1} << 22;
    static constexpr int kTile = 64;
    // Memory is given up in pieces of at least this many entries: each piece costs a call to the system.
    static constexpr std::ptrdiff_t kReleaseStep = std::ptrdiff_t{1} << 20;
    struct Free {
        void operator()(std::uint16_t* p) const { std::free(p); }
    };

    // Reads `d` a tile of rows at a time, in the order of its memory; with `release` (= &d) the memory of each
    // tile of rows is given up once read.
    bool take_rows(const TriMat& d, int rows, TriMat* release)
    {
        clear();
        if (rows <= 0 || rows > d.dim) return false;
        std::uint16_t largest = 0;
        for (int k = 0; k < rows; ++k)
            for (int h = 0; h <= k; ++h) {
                const double x = d(k, h);
                if (!(x >= 0.0 && x <= 65535.0 && x == std::floor(x))) return false;
                if (release && std::signbit(x)) release = nullptr;
                if (x > largest) largest = static_cast<std::uint16_t>(x);
            }
        const std::size_t count = static_cast<std::size_t>(rows) * (rows + 1) / 2;
        try {
            start_.resize(rows);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // calloc: the pages are taken as the table is filled, while the matrix gives up its own.
        cells_.reset(static_cast<std::uint16_t*>(std::calloc(count, sizeof(std::uint16_t))));
        if (!cells_) {
            clear();
            return false;
        }
        cell_count_ = count;
        largest_ = largest;
        for (std::size_t h = 0, at = 0; h < static_cast<std::size_t>(rows); at += rows - h, ++h) start_[h] = at - h;
        std::uint16_t* cells = cells_.get();
        const double* done = release ? d.rows[0] : nullptr;
        for (int k0 = 0; k0 < rows; k0 += kTile) {
            const int k1 = std::min(rows, k0 + kTile);
            for (int h = 0; h < k1; ++h)
                for (int k = std::max(k0, h); k < k1; ++k)
                    cells[start_[h] + k] = static_cast<std::uint16_t>(d(k, h));
            const double* end = d.rows[k1 - 1] + k1;
            if (release && (end - done >= kReleaseStep || k1 == rows)) {
                kavr::release_pages(const_cast<double*>(done), const_cast<double*>(end));
                done = end;
            }
        }
        source_ = release;
        return true;
    }

    std::unique_ptr<std::uint16_t, Free> cells_;
    std::size_t cell_count_ = 0;
    std::vector<std::size_t> start_;
    std::uint16_t largest_ = 0;
    TriMat* source_ = nullptr;  // a matrix taken over, written back by clear()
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

// Whole pair sums (as whole_pair_sum) of many samples at once, for the permutations of a test drawn ahead: the
// triangle is walked once in square tiles of kTile rows by kTile columns, and each tile, read once into the
// cache, serves every sample before the next is read. A permutation alone reads entries scattered over the
// whole triangle, which at some thousands of rows leaves the cache. The sums are whole numbers, exact in any
// order, so they are those of whole_pair_sum to the last bit.
class WholePairSumBatch {
public:
    // Room for up to `lists` samples of `entries` present rows in all, made before the first batch so that the
    // batches allocate nothing.
    void reserve(int rows, std::size_t lists, std::size_t entries)
    {
        rows_.reserve(entries);
        counts_.reserve(entries);
        block_at_.reserve(lists * (static_cast<std::size_t>((rows + kTile - 1) / kTile) + 1));
        sums_.reserve(lists);
        single_.reserve(lists);
        work_.reserve(static_cast<std::size_t>(std::max(rows, 0)));
    }
    // Empties the batch, keeping its memory, for a triangle of `rows` rows.
    void start(int rows)
    {
        blocks_ = (rows + kTile - 1) / kTile;
        rows_.clear();
        counts_.clear();
        block_at_.clear();
        sums_.clear();
        single_.clear();
        lists_ = 0;
    }
    // Adds a sample's present rows (ascending) and counts; its number in the batch, or -1 (nothing added) when
    // its sum cannot be made in whole numbers: whole_pair_sum then adds it in doubles.
    int add(const WholeDistances& d, const int* rows, const double* c, int present)
    {
        std::uint64_t total = 0;
        if (!whole_counts(rows, c, present, d.largest(), work_, total)) return -1;
        std::size_t at = rows_.size();
        rows_.insert(rows_.end(), rows, rows + present);
        counts_.insert(counts_.end(), work_.begin(), work_.end());
        // Where each tile's rows begin in the list, and where the list ends.
        for (int b = 0, i = 0; b < blocks_; ++b) {
            while (i < present && rows[i] < b * kTile) ++i;
            block_at_.push_back(at + i);
        }
        block_at_.push_back(at + present);
        sums_.push_back(0);
        single_.push_back(std::all_of(work_.begin(), work_.end(), [](std::uint32_t n) { return n == 1; }));
        return lists_++;
    }
    // Makes the sums of every sample added.
    void sum(const WholeDistances& d)
    {
        const std::size_t stride = static_cast<std::size_t>(blocks_) + 1;
        for (int bi = 0; bi < blocks_; ++bi)
            for (int bj = bi; bj < blocks_; ++bj)
                for (int l = 0; l < lists_; ++l) {
                    const std::size_t* at = block_at_.data() + l * stride;
                    if (bi == bj)
                        sums_[l] += within_tile(d, at[bi], at[bi + 1]);
                    else if (single_[l])
                        sums_[l] += across_tiles<true>(d, at[bi], at[bi + 1], at[bj], at[bj + 1]);
                    else
                        sums_[l] += across_tiles<false>(d, at[bi], at[bi + 1], at[bj], at[bj + 1]);
                }
    }
    double result(int list) const { return static_cast<double>(sums_[list]); }

private:
    static constexpr int kTile = 256;  // a tile of 128 kB, which stays in the second-level cache

    // The pairs of the list entries [i0, i1) with those of [j0, j1), all rows of the second part above those of
    // the first; with `single` every count of the list is 1 (distinct sequences) and no product is made.
    template <bool single>
    std::uint64_t across_tiles(const WholeDistances& d, std::size_t i0, std::size_t i1, std::size_t j0,
                               std::size_t j1) const
    {
        if (j0 == j1) return 0;
        const int* r = rows_.data();
        const std::uint32_t* c = counts_.data();
        std::uint64_t s = 0;
        for (std::size_t i = i0; i < i1; ++i) {
            const std::uint16_t* row = d.row(r[i]);
            std::uint64_t across = 0;
            if constexpr (single) {
                for (std::size_t j = j0; j < j1; ++j) across += row[r[j]];
                s += across;
            } else {
                for (std::size_t j = j0; j < j1; ++j) across += static_cast<std::uint64_t>(row[r[j]]) * c[j];
                s += c[i] * across;
            }
        }
        return s;
    }
    // The pairs within the list entries [i0, i1), each copy with the copies of its own row included.
    std::uint64_t within_tile(const WholeDistances& d, std::size_t i0, std::size_t i1) const
    {
        const int* r = rows_.data();
        const std::uint32_t* c = counts_.data();
        std::uint64_t s = 0;
        for (std::size_t i = i0; i < i1; ++i) {
            const std::uint16_t* row = d.row(r[i]);
            const std::uint64_t ci = c[i];
            std::uint64_t across = 0;
            for (std::size_t j = i + 1; j < i1; ++j) across += static_cast<std::uint64_t>(row[r[j]]) * c[j];
            s += ci * across + row[r[i]] * (ci * (ci - (ci > 0)) / 2);
        }
        return s;
    }

    int blocks_ = 0;
    int lists_ = 0;
    std::vector<int> rows_;
    std::vector<std::uint32_t> counts_;
    std::vector<std::size_t> block_at_;  // per list, blocks_ + 1 places in rows_
    std::vector<std::uint64_t> sums_;
    std::vector<char> single_;  // every count 1
    std::vector<std::uint32_t> work_;
};
