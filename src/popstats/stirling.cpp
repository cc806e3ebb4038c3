// The Stirling table, its growth protocol and the Ewens probabilities of the number of alleles.
#include "popstats/stirling.h"

#include <cmath>
#include <new>

#include "foundation/errors.h"
#include "foundation/math_funcs.h"
#include "project/popgenetics.h"

BnumMat StirlingTable;
int StirlingTableBuilt = 0;

void BnumMat::free_rows()
{
    if (Rows) {
        for (int m = 0; m < NumRows; ++m) delete[] Rows[m];
        delete[] Rows;
    }
    Rows = nullptr;
    // A table without rows covers nothing, so the next coverage test asks for growth instead of reading it.
    NumRows = NumCols = 0;
}

int BnumMat::allocate_matrix(int& N, int& K)
{
    free_rows();
    if (N > 5000 || K > 1000) return 0;
    Rows = new (std::nothrow) double*[N]();
    if (!Rows) {
        message_log.print_message(MEMORY, "BnumMat::allocate_matrix()", 0);
        return 0;
    }
    NumRows = N;
    NumCols = K;
    for (int m = 1; m <= N; ++m) {
        const int width = m < K ? m : K;
        Rows[m - 1] = new (std::nothrow) double[width]();
        if (!Rows[m - 1]) {
            free_rows();
            message_log.print_message(MEMORY, "BnumMat::allocate_matrix()", 0);
            return 0;
        }
    }
    // |s(m, r)| = |s(m-1, r-1)| + (m-1) |s(m-1, r)|, divided through by m! / r!.
    for (int m = 1; m <= N; ++m) {
        const int width = m < K ? m : K;
        double* row = Rows[m - 1];
        for (int r = 1; r <= width; ++r) {
            if (r == m)
                row[r - 1] = 1.0;
            else if (r == 1)
                row[0] = 1.0 / m;
            else
                row[r - 1] = (r * Rows[m - 2][r - 2] + (m - 1) * Rows[m - 2][r - 1]) / m;
        }
    }
    return 1;
}

int init_stirling_table()
{
    if (StirlingTableBuilt == 1) return 1;
    int rows = 200, cols = 80;
    StirlingTableBuilt = StirlingTable.allocate_matrix(rows, cols) ? 1 : 0;
    return StirlingTableBuilt;
}

int stirling_table_covers(int n, int k, int n_rows)
{
    if (n >= StirlingTable.NumRows || k >= StirlingTable.NumCols) {
        int cols = k + 10;
        if (!StirlingTable.allocate_matrix(n_rows, cols)) {
            StirlingTableBuilt = 0;
            return 0;
        }
    }
    if (n >= 5000 || k >= 1000) return 0;
    return 1;
}

void PopGenetics::reset_BMat()
{
    int size = 5;
    StirlingTable.allocate_matrix(size, size);
}

double PopGenetics::prob_fewer_alleles(const int& k, const int& n, const double& theta)
{
    if (theta > 10000.0) return 0.0;
    const double ln_theta = std::log(theta);
    double s = 0.0;
    for (int i = 1; i <= k - 1; ++i) s += std::exp(i * ln_theta - factln(i)) * StirlingTable.B(n, i);
    const double p = s * std::exp(gammln(theta) + factln(n) - gammln(n + theta));
    if (!(p >= 0.0)) return 0.0;
    return p > 1.0 ? 1.0 : p;
}

double PopGenetics::prob_exact_alleles(const int& k, const int& n, const double& theta)
{
    if (theta <= 0.0) return k == 1 ? 1.0 : 0.0;
    // 0 for k = n is kept on purpose: the lower bound of theta(k) for an all-distinct sample relies on it.
    if (theta > 10000.0 || k >= n) return 0.0;
    return std::exp(k * std::log(theta) + factln(n) + gammln(theta) - gammln(n + theta) - factln(k)) *
           StirlingTable.B(n, k);
}
