// The Stirling table, its growth protocol and the Ewens probabilities of the number of alleles.
#include "popstats/stirling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "foundation/errors.h"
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
    if (N > max_rows || K > max_cols) return 0;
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
    // A table grown for a larger sample before this one may cover a sample it could not be grown for: the
    // limit is the growth this sample would need, so that whether it is tested does not hang on the samples
    // before it.
    return n_rows <= BnumMat::max_rows && k <= stirling_test_max_alleles;
}

void PopGenetics::reset_BMat()
{
    int size = 5;
    StirlingTable.allocate_matrix(size, size);
}

namespace {

constexpr double minus_infinity = -std::numeric_limits<double>::infinity();

// ln(e^a + e^b).
double log_add(double a, double b)
{
    if (a < b) std::swap(a, b);
    if (b == minus_infinity) return a;
    return a + std::log1p(std::exp(b - a));
}

// ln(theta (theta + 1) ... (theta + n - 1)). lgamma's difference loses digits once theta dwarfs n; there the
// factors are taken apart as n ln(theta) plus small corrections.
double log_rising(double theta, int n)
{
    if (theta <= 1.0e4) return std::lgamma(theta + n) - std::lgamma(theta);
    double corrections = 0.0;
    for (int j = 1; j < n; ++j) corrections += std::log1p(j / theta);
    return n * std::log(theta) + corrections;
}

// ln of the sum of P(K = i) for i = from .. to among n genes, theta > 0; the largest term is factored out so
// that nothing overflows or underflows before the end.
double log_ewens_sum(int from, int to, int n, double theta)
{
    from = std::max(from, 1);
    to = std::min(to, n);
    if (from > to) return minus_infinity;
    const std::vector<double>& ln_s = log_stirling_row(n);
    const double ln_theta = std::log(theta);
    double top = minus_infinity;
    for (int i = from; i <= to; ++i) top = std::max(top, ln_s[i - 1] + i * ln_theta);
    if (top == minus_infinity) return minus_infinity;
    double sum = 0.0;
    for (int i = from; i <= to; ++i) sum += std::exp(ln_s[i - 1] + i * ln_theta - top);
    return top + std::log(sum) - log_rising(theta, n);
}

}  // namespace

const std::vector<double>& log_stirling_row(int n)
{
    thread_local int row_n = 0;
    thread_local std::vector<double> row;
    if (n == row_n) return row;
    row.assign(n > 0 ? n : 0, minus_infinity);
    row_n = n;
    if (n <= 0) return row;
    // |s(m, r)| = |s(m-1, r-1)| + (m-1) |s(m-1, r)|, row m overwriting row m - 1 from its right end.
    row[0] = 0.0;
    for (int m = 2; m <= n; ++m) {
        const double ln_m1 = std::log(static_cast<double>(m - 1));
        row[m - 1] = 0.0;
        for (int r = m - 1; r >= 2; --r) row[r - 1] = log_add(row[r - 2], ln_m1 + row[r - 1]);
        row[0] += ln_m1;
    }
    return row;
}

EwensLogTails ewens_log_tails(int k, int n, double theta)
{
    if (theta <= 0.0) return {k > 1 ? 0.0 : minus_infinity, k > 1 ? minus_infinity : 0.0};
    return {log_ewens_sum(1, k - 1, n, theta), log_ewens_sum(k, n, n, theta)};
}

double PopGenetics::prob_fewer_alleles(const int& k, const int& n, const double& theta)
{
    if (theta <= 0.0) return k > 1 ? 1.0 : 0.0;
    const double p = std::exp(log_ewens_sum(1, k - 1, n, theta));
    return p > 1.0 ? 1.0 : p;
}

double PopGenetics::prob_exact_alleles(const int& k, const int& n, const double& theta)
{
    if (theta <= 0.0) return k == 1 ? 1.0 : 0.0;
    // 0 for k = n is kept on purpose: the lower bound of theta(k) for an all-distinct sample relies on it.
    if (k >= n || k < 1) return 0.0;
    const double p = std::exp(log_stirling_row(n)[k - 1] + k * std::log(theta) - log_rising(theta, n));
    return p > 1.0 ? 1.0 : p;
}
