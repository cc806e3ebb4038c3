// The shared table of scaled Stirling numbers of the first kind, B(n, k) = |s(n, k)| k! / n!, which the
// Ewens-Watterson sampler draws from, with its growth protocol; and the Ewens sampling probabilities of the number
// of alleles, formed in logarithms from one row of ln|s(n, i)| so that they hold for samples of thousands of genes,
// where B overflows. One table serves the whole program: built 200 x 80 at first use, grown on demand up to
// 5000 x 1000, shrunk to 5 x 5 after each project's per-sample pass.
#pragma once

#include <vector>

class BnumMat {
public:
    double** Rows;  // owned; row m - 1 holds B(m, 1) .. B(m, min(m, NumCols))
    int NumRows;    // genes covered; 0 whenever there are no rows
    int NumCols;    // alleles covered

    BnumMat() : Rows(nullptr), NumRows(0), NumCols(0) {}
    BnumMat(const BnumMat&) = delete;
    BnumMat& operator=(const BnumMat&) = delete;
    ~BnumMat() { free_rows(); }

    // The most the table grows to.
    static constexpr int max_rows = 5000;
    static constexpr int max_cols = 1000;

    // Rebuilds the table with N rows and K columns; 0 (no rows left) when N > max_rows or K > max_cols.
    int allocate_matrix(int& N, int& K);
    double B(int m, int r) const { return Rows[m - 1][r - 1]; }

private:
    void free_rows();
};

extern BnumMat StirlingTable;
// 1 while a table built by init_stirling_table is available.
extern int StirlingTableBuilt;

// Builds the 200 x 80 table unless one is available; 1 when it is.
int init_stirling_table();

// The users' coverage step for a sample of n genes with k alleles: the table is grown to n_rows x (k + 10)
// unless it already covers n and k; a refused growth clears StirlingTableBuilt. 1 when the table may be read,
// 0 when the user must give up (n_rows beyond max_rows, k beyond stirling_test_max_alleles, or no table).
// n_rows is n + 10, which a user may form from the real sample size.
int stirling_table_covers(int n, int k, int n_rows);

// The largest samples the users of stirling_table_covers test: their margin of 10 rows and 10 columns within
// the table's largest size.
constexpr int stirling_test_max_genes = BnumMat::max_rows - 10;
constexpr int stirling_test_max_alleles = BnumMat::max_cols - 10;

// theta(k)'s interval and Fu's FS are given up for samples of this many genes or more.
constexpr int ewens_max_genes = 5000;

// ln|s(n, i)| for i = 1 .. n at index i - 1: O(n^2) time and O(n) memory, kept for the last n asked for in this
// thread, since a sample and all its simulated samples share one n.
const std::vector<double>& log_stirling_row(int n);

// ln P(K < k) and ln P(K >= k) for n genes and theta > 0, each summed over its own terms, so that a tail far
// below the rounding of the other side keeps its digits; -infinity for an empty side.
struct EwensLogTails {
    double below;
    double at_least;
};
EwensLogTails ewens_log_tails(int k, int n, double theta);
