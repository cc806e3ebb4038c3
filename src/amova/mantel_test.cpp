// The Mantel test: correlation of a response matrix Y with one or two explanatory matrices over the labels the
// project's Mantel section names, tested by permuting the rows and columns of Y together.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/markup_escape.h"
#include "foundation/num_format.h"
#include "foundation/parallel.h"
#include "foundation/random.h"
#include "output/result_pages.h"
#include "project/mantel.h"
#include "project/population.h"
#include "settings/settings.h"

namespace {

constexpr double kLimit = 10000000.0;

// The permutations whose Z are summed side by side in one pass over X, in vectors of two or four.
constexpr int kLanes = 8;
typedef double TwoLanes __attribute__((vector_size(16)));
typedef double FourLanes __attribute__((vector_size(32)));

// The cells of Y the kernel reads: one block of m * m in row order, read at row * m + column. Two lanes' offsets
// travel in one 64-bit word (see lane_sums), which holds while every offset, below m * m, fits in 32 bits.
constexpr int kLargestPackedSize = 65536;

// Two lanes' 32-bit values in one word, as a load of the pair from memory gives it, and back: the lane whose
// value lies first in memory, then the other.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
inline std::uint64_t load_pair(const std::uint32_t* values)
{
    std::uint64_t word;
    std::memcpy(&word, values, sizeof word);
    return word;
}
inline std::uint64_t make_pair(std::uint32_t first, std::uint32_t second)
{
    return kLittleEndian ? first | std::uint64_t{second} << 32 : std::uint64_t{first} << 32 | second;
}
inline std::uint32_t first_lane(std::uint64_t word)
{
    return static_cast<std::uint32_t>(kLittleEndian ? word : word >> 32);
}
inline std::uint32_t second_lane(std::uint64_t word)
{
    return static_cast<std::uint32_t>(kLittleEndian ? word >> 32 : word);
}

// The k-th vector of the lanes' cells, from their offsets two to a word.
template <class V>
[[gnu::always_inline]] inline void cells(V& v, const double* y, const std::uint64_t* q, int k)
{
    if constexpr (sizeof(V) == 4 * sizeof(double))
        v = V{y[first_lane(q[2 * k])], y[second_lane(q[2 * k])], y[first_lane(q[2 * k + 1])],
              y[second_lane(q[2 * k + 1])]};
    else
        v = V{y[first_lane(q[k])], y[second_lane(q[k])]};
}

// Z = Σ over i > j of Y[π(i)][π(j)]·X[i][j], for X1 (and X2), of kLanes permutations π of Y's rows at once:
// `index` holds them interleaved, π_l(j) at index[j * kLanes + l]. Each lane adds its own terms in the order of
// its permutation alone (X's rows in order, each from its first cell), every product and sum rounded on its own
// as the plain loop of RectMat::Z rounds them, so a permutation's Z depends neither on its lane nor on the
// processor; the lanes' sums do not wait on one another.
//
// The indices of a column are read two lanes to a load: with a row's two offsets π(i)·m packed the same way, one
// 64-bit addition gives both cells' offsets (neither half carries into the other while every offset fits in 32
// bits), and one base serves every lane. V holds two lanes or four, as the processor's registers do: with
// vectors wider than its registers, the compiler keeps the sums in memory.
template <class V, bool WithX2>
[[gnu::always_inline]] inline void lane_sums(const double* y, int m, const std::uint32_t* index, const RectMat& X1,
                                             const RectMat* X2, double* z1, double* z2)
{
    constexpr int width = sizeof(V) / sizeof(double), vectors = kLanes / width;
    V a[vectors] = {}, b[vectors] = {};
    const std::uint32_t size = static_cast<std::uint32_t>(m);
    for (int i = 1; i < m; ++i) {
        const std::uint32_t* row = index + i * kLanes;
        std::uint64_t r[kLanes / 2];
#pragma GCC unroll 4
        for (int p = 0; p < kLanes / 2; ++p) r[p] = make_pair(row[2 * p] * size, row[2 * p + 1] * size);
        const double* x1 = X1.rows[i];
        const double* x2 = WithX2 ? X2->rows[i] : nullptr;
        // Two cells a turn: the loop's own steps shared by two.
#pragma GCC unroll 2
        for (int j = 0; j < i; ++j) {
            const std::uint32_t* c = index + j * kLanes;
            std::uint64_t q[kLanes / 2];
#pragma GCC unroll 4
            for (int p = 0; p < kLanes / 2; ++p) q[p] = load_pair(c + 2 * p) + r[p];
#pragma GCC unroll 4
            for (int k = 0; k < vectors; ++k) {
                V v;
                cells(v, y, q, k);
                a[k] += v * x1[j];
                if constexpr (WithX2) b[k] += v * x2[j];
            }
        }
    }
    for (int k = 0; k < vectors; ++k)
        for (int e = 0; e < width; ++e) {
            z1[k * width + e] = a[k][e];
            z2[k * width + e] = b[k][e];
        }
}

// The lanes in vectors of the processor's width: a build for plain x86-64 gets a second copy for AVX, chosen
// once, on the first test (its vectors hold four lanes where plain x86-64 has two); neither contracts a product
// and a sum into one rounding (this file is built without contraction).
using LaneSums = void (*)(const double* y, int m, const std::uint32_t* index, const RectMat& X1, const RectMat* X2,
                          double* z1, double* z2);

#if defined(__AVX__)
typedef FourLanes NativeLanes;
#else
typedef TwoLanes NativeLanes;
#endif

void native_lane_sums(const double* y, int m, const std::uint32_t* index, const RectMat& X1, const RectMat* X2,
                      double* z1, double* z2)
{
    if (X2)
        lane_sums<NativeLanes, true>(y, m, index, X1, X2, z1, z2);
    else
        lane_sums<NativeLanes, false>(y, m, index, X1, nullptr, z1, z2);
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(__AVX__)
__attribute__((target("avx"))) void avx_lane_sums(const double* y, int m, const std::uint32_t* index,
                                                  const RectMat& X1, const RectMat* X2, double* z1, double* z2)
{
    if (X2)
        lane_sums<FourLanes, true>(y, m, index, X1, X2, z1, z2);
    else
        lane_sums<FourLanes, false>(y, m, index, X1, nullptr, z1, z2);
}

LaneSums widest_lane_sums() { return __builtin_cpu_supports("avx") ? avx_lane_sums : native_lane_sums; }
#else
LaneSums widest_lane_sums() { return native_lane_sums; }
#endif

std::atomic<LaneSums>& chosen_lane_sums()
{
    static std::atomic<LaneSums> chosen{widest_lane_sums()};
    return chosen;
}

// Cells below the diagonal from which one lane group is worth a task of the pool.
constexpr double kCellsOfATask = 4096;

void count(double random, double observed, int* counts)
{
    if (random < observed) ++counts[2];
    else if (random > observed) ++counts[1];
    else ++counts[0];
}

double p_value(const int* counts, int permutations)
{
    return 1.0 - static_cast<double>(counts[2]) / permutations;
}

// "nan" for an undefined value, never "-nan".
std::ostream& put(std::ostream& os, double value)
{
    if (std::isnan(value)) return os << "nan";
    return os << value;
}

double cell_of(const TriMat& m, int i, int j)
{
    return i < m.dim && j < m.dim ? m(i, j) : 0.0;
}

void log_text(const std::string& text)
{
    if (log_stream) *log_stream << text;
}

long long milliseconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Records the count and writes the first log line; false when there is nothing to do.
bool begin_test(int& done, int permutations)
{
    done = permutations > 0 ? permutations : 0;
    if (done) log_text("\nStarting " + std::to_string(permutations) + " permutations ...\n");
    return done > 0;
}

// The position of YMatrixType among the Y types, -1 when it is none of them.
int y_type_of(const Mantel& mantel)
{
    const std::string type = mantel.YMatrixType.text;
    for (int t = 0; t < mantel.ymatrix_type_count; ++t)
        if (type == mantel.ymatrix_types[t].text) return t;
    return -1;
}

// Y's cell (i, j) of the type `t` (y_type_of): the custom matrix's, or derived from the FST of the pair.
double y_cell(int t, int i, int j, const TriMat& custom, const TriMat& fst)
{
    if (t < 0) return 0.0;
    if (t == 5) return cell_of(custom, i, j);
    const double f = cell_of(fst, i, j);
    const bool diagonal = i == j;
    switch (t) {
    case 0: return f;
    case 1: return diagonal ? 0.0 : f <= 0.0 ? -kLimit : std::log(f);
    case 2: return diagonal ? 0.0 : f >= 1.0 ? kLimit : f / (1.0 - f);
    case 3: return diagonal ? 0.0 : f <= 0.0 ? -kLimit : f >= 1.0 ? std::log(kLimit) : std::log(f / (1.0 - f));
    // Nm grows without bound as FST falls to 0.
    default: return diagonal ? 0.0 : f <= 0.0 ? kLimit : (1.0 - f) / (2.0 * f);
    }
}

}  // namespace

double Mantel::y_value(int i, int j, const TriMat& fst) const
{
    return y_cell(y_type_of(*this), i, j, CustomY, fst);
}

void Mantel::compute_two_matrix_stats(RectMat& Y, RectMat& X)
{
    Y.create_index();
    X.create_index();
    SSY = Y.compute_SSX();
    meanY = Y.mean;
    SSX1 = X.compute_SSX();
    meanX1 = X.mean;
    SPY1 = Y.sum_of_products(X);
    ZY1 = Y.Z_value;
    bY1 = SPY1 / SSX1;
    rY1 = SPY1 / std::sqrt(SSY * SSX1);
    beta1 = rY1;
    R2 = rY1 * rY1;
    one_minus_R2 = 1.0 - R2;
}

namespace {

// X1 and X2 collinear, or r12 undefined: r12 is a correlation, so 1 - r12^2 below 1e-12 is rounding of 0.
bool explanatory_collinear(double r12) { return !(1.0 - r12 * r12 >= 1e-12); }

}  // namespace

void Mantel::compute_three_matrix_stats(RectMat& Y, RectMat& A, RectMat& B)
{
    for (RectMat* m : {&Y, &A, &B}) m->create_index();
    SSY = Y.compute_SSX();
    meanY = Y.mean;
    SSX1 = A.compute_SSX();
    meanX1 = A.mean;
    SSX2 = B.compute_SSX();
    meanX2 = B.mean;
    SPY1 = Y.sum_of_products(A);
    ZY1 = Y.Z_value;
    SPY2 = Y.sum_of_products(B);
    ZY2 = Y.Z_value;
    SP12 = A.sum_of_products(B);
    Z12 = A.Z_value;
    bY1 = SPY1 / SSX1;
    b12 = SP12 / SSX2;
    b21 = SP12 / SSX1;
    bY2 = SPY2 / SSX2;
    bY1_2 = (SPY1 - bY2 * SP12) / (SSX1 - b12 * SP12);
    bY2_1 = (SPY2 - bY1 * SP12) / (SSX2 - b21 * SP12);
    rY1 = SPY1 / std::sqrt(SSY * SSX1);
    rY2 = SPY2 / std::sqrt(SSY * SSX2);
    r12 = SP12 / std::sqrt(SSX1 * SSX2);
    rY1_2 = (rY1 - rY2 * r12) / std::sqrt((1.0 - rY2 * rY2) * (1.0 - r12 * r12));
    rY2_1 = (rY2 - rY1 * r12) / std::sqrt((1.0 - rY1 * rY1) * (1.0 - r12 * r12));
    const double d = 1.0 - r12 * r12;
    if (!explanatory_collinear(r12)) {
        beta1 = (rY1 - rY2 * r12) / d;
        beta2 = (rY2 - rY1 * r12) / d;
        R2 = beta1 * beta1 + beta2 * beta2 + 2.0 * beta1 * beta2 * r12;
    } else {
        // X1 and X2 collinear: no standardized coefficients, and the partial regressions, whose denominators are
        // SS X1 and SS X2 times 1 - r12^2, hold only rounding.
        beta1 = beta2 = R2 = bY1_2 = bY2_1 = rY1_2 = rY2_1 = std::nan("");
    }
    one_minus_R2 = 1.0 - R2;
}

void Mantel::permutation_z(RectMat& Y, const RectMat& X1, const RectMat* X2, int permutations,
                           const std::function<void(int count, const double* z1, const double* z2)>& take)
{
    if (permutations <= 0) return;
    const int m = Y.nrows;
    if (m > kLargestPackedSize) {
        // Beyond the packed offsets (a matrix of over 34 GB): each Z the plain way, one permutation at a time.
        for (int p = 0; p < permutations; ++p) {
            Y.permute_index();
            const double z1 = Y.Z(X1), z2 = X2 ? Y.Z(*X2) : 0.0;
            take(1, &z1, &z2);
        }
        return;
    }
    // Y's own block when its rows lie in order in it, else the cells RectMat::Z reads, copied once.
    std::vector<double> copy;
    const double* y = Y.rows && m > 0 ? Y.rows[0] : nullptr;
    bool in_order = y && !Y.unit && !Y.lower_only && Y.ncols == m;
    for (int i = 0; in_order && i < m; ++i) in_order = Y.rows[i] == y + static_cast<std::size_t>(i) * m;
    if (!in_order) {
        const RectMat& cells = Y;
        copy.resize(static_cast<std::size_t>(m) * m);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) copy[static_cast<std::size_t>(i) * m + j] = cells(i, j);
        y = copy.data();
    }
    const LaneSums sum_lanes = chosen_lane_sums().load(std::memory_order_relaxed);
    // A block of permutations: drawn in order on one thread, their lane groups summed on the pool's threads while
    // the next block is drawn. Small matrices stay on the calling thread, a lane group a block.
    const int threads = 0.5 * m * (m - 1.0) >= kCellsOfATask ? kavr::worker_threads() : 1;
    const int groups = threads > 1 ? 4 * threads : 1;
    const std::size_t group_size = static_cast<std::size_t>(kLanes) * static_cast<std::size_t>(m);
    // Lanes left over in a block's last group read the cells of a permutation drawn earlier, or of row 0.
    std::vector<std::uint32_t> index[2] = {std::vector<std::uint32_t>(group_size * groups),
                                           std::vector<std::uint32_t>(group_size * groups)};
    std::vector<double> z1(static_cast<std::size_t>(kLanes) * groups), z2(z1.size());
    const auto draw = [&](std::vector<std::uint32_t>& into, int count) {
        if (count <= 0) return;
        int seed = m;  // what each shuffle's first draw hands ran3
        kavr::Ran3Draws draws(&seed);
        for (int p = 0; p < count; ++p) {
            Y.permute_index(draws);
            std::uint32_t* lane = into.data() + (p / kLanes) * group_size + p % kLanes;
            for (int j = 0; j < m; ++j)
                lane[static_cast<std::size_t>(j) * kLanes] = static_cast<std::uint32_t>(Y.index[j]);
        }
    };
    const auto run = [threads](int tasks, const std::function<void(int)>& task) {
        if (threads > 1) {
            kavr::run_in_parallel(tasks, task);
        } else {
            for (int k = 0; k < tasks; ++k) task(k);
        }
    };
    const int block = kLanes * groups;
    int current = std::min(block, permutations), next = 0, sums = 0, b = 0;
    // Made once: a task made in the loop would be an allocation per block.
    // The draw first, so that it runs beside the sums rather than after them.
    const std::function<void(int)> task = [&](int t) {
        if (t == 0 && next > 0) {
            draw(index[b ^ 1], next);
            return;
        }
        const int g = t - (next > 0);
        const std::uint32_t* lanes = index[b].data() + g * group_size;
        double* into1 = z1.data() + g * kLanes;
        double* into2 = z2.data() + g * kLanes;
        sum_lanes(y, m, lanes, X1, X2, into1, into2);
    };
    draw(index[0], current);
    for (int done = 0; done < permutations; b ^= 1) {
        next = std::min(block, permutations - done - current);
        sums = (current + kLanes - 1) / kLanes;
        run(sums + (next > 0), task);
        take(current, z1.data(), z2.data());
        done += current;
        current = next;
    }
}

void kavr_test_hooks::use_plain_mantel_kernel(bool plain)
{
    chosen_lane_sums().store(plain ? native_lane_sums : widest_lane_sums(), std::memory_order_relaxed);
}

void Mantel::permutation_test_two(RectMat& Y, RectMat& X, int permutations)
{
    if (!begin_test(permutations_done, permutations)) return;
    const auto start = std::chrono::steady_clock::now();
    Y.create_index();
    const double observed = Y.Z(X);
    for (int& c : ZY1_counts) c = 0;
    permutation_z(Y, X, nullptr, permutations, [&](int drawn, const double* z, const double*) {
        for (int l = 0; l < drawn; ++l) count(z[l], observed, ZY1_counts);
    });
    PrY1 = p_value(ZY1_counts, permutations);
    log_text("\ndone in " + std::to_string(milliseconds_since(start)) + "ms");
}

void Mantel::permutation_test_three(RectMat& Y, RectMat& A, RectMat& B, int permutations)
{
    if (!begin_test(permutations_done, permutations)) return;
    const auto start = std::chrono::steady_clock::now();
    for (int* counts : {ZY1_counts, ZY2_counts, rY1_2_counts, rY2_1_counts})
        for (int k = 0; k < 3; ++k) counts[k] = 0;
    // Means and sums of squares do not change with the permutation, nor does r12.
    const double pairs = 0.5 * Y.nrows * (Y.nrows - 1.0);
    const double scale1 = std::sqrt(SSY * SSX1), scale2 = std::sqrt(SSY * SSX2);
    const double rest = 1.0 - r12 * r12;
    permutation_z(Y, A, &B, permutations, [&](int drawn, const double* lane_z1, const double* lane_z2) {
        for (int l = 0; l < drawn; ++l) {
            const double z1 = lane_z1[l], z2 = lane_z2[l];
            const double r1 = (z1 - pairs * meanY * meanX1) / scale1;
            const double r2 = (z2 - pairs * meanY * meanX2) / scale2;
            const double r1_2 = (r1 - r2 * r12) / std::sqrt((1.0 - r2 * r2) * rest);
            const double r2_1 = (r2 - r1 * r12) / std::sqrt((1.0 - r1 * r1) * rest);
            count(z1, ZY1, ZY1_counts);
            count(z2, ZY2, ZY2_counts);
            count(r1_2, rY1_2, rY1_2_counts);
            count(r2_1, rY2_1, rY2_1_counts);
        }
    });
    PrY1 = p_value(ZY1_counts, permutations);
    PrY2 = p_value(ZY2_counts, permutations);
    PrY1_2 = p_value(rY1_2_counts, permutations);
    PrY2_1 = p_value(rY2_1_counts, permutations);
    // Partial correlations that are not defined have no P value either.
    if (explanatory_collinear(r12)) PrY1_2 = PrY2_1 = std::nan("");
    log_text("\ndone in " + std::to_string(milliseconds_since(start)) + "ms");
}

void Mantel::print_statistics(std::ostream& os)
{
    os.setf(std::ios::fixed);
    kavr::normalise_notation(os);
    os.precision(6);
    const auto line = [&os](const char* label, double value) { put(os << label, value); };
    if (MatrixNumber == 3) {
        line("\nMean value Y                      : ", meanY);
        line("\nSums of squares Y                 : ", SSY);
        line("\nMean value  X1                    : ", meanX1);
        line("\nSums of squares X1                : ", SSX1);
        line("\nMean value  X2                    : ", meanX2);
        line("\nSums of squares X2                : ", SSX2);
        line("\nZY1                               : ", ZY1);
        line("\nZY2                               : ", ZY2);
        line("\nZ12                               : ", Z12);
        line("\nSum of products (SP(Y,X1))        : ", SPY1);
        line("\nSum of products (SP(Y,X2))        : ", SPY2);
        line("\nSum of products (SP(X1,X2))       : ", SP12);
        line("\n\nRegression coefficient (bY1)      : ", bY1);
        line("\nRegression coefficient (bY2)      : ", bY2);
        line("\nPartial regression  (bY1_2)       : ", bY1_2);
        line("\nPartial regression  (bY2_1)       : ", bY2_1);
        line("\n\nCorrelation coefficient (rY1)     : ", rY1);
        line("\nCorrelation coefficient (rY2)     : ", rY2);
        line("\nCorrelation coefficient (r12)     : ", r12);
        line("\nPartial correlation  (rY1_2)      : ", rY1_2);
        line("\nPartial correlation  (rY2_1)      : ", rY2_1);
        line("\n\nDetermination of Y by X1(%)       : ", beta1 * beta1 + beta1 * beta2 * r12);
        line("\nDetermination of Y by X2(%)       : ", beta2 * beta2 + beta1 * beta2 * r12);
        line("\nTotal determination of Y (%)      : ", R2);
        line("\nUnexplained variance of Y (%)     : ", one_minus_R2);
    } else {
        line("\nMean value Y                       : ", meanY);
        line("\nSums of squares Y                  : ", SSY);
        line("\nMean value  X1                     : ", meanX1);
        line("\nSums of squares X1                 : ", SSX1);
        line("\nZY1                                : ", ZY1);
        line("\nSum of products (SP(Y,X1))         : ", SPY1);
        line("\n\nRegression coefficient (bY1)     : ", bY1);
        line("\n\nCorrelation coefficient (rY1)    : ", rY1);
        line("\n\nDetermination of Y by X1(%)      : ", R2);
    }
    const bool undefined = std::isnan(rY1) || std::isnan(R2) || (MatrixNumber == 3 && std::isnan(rY1_2 + rY2_1));
    if (undefined)
        os << "\n\nnan: a matrix without variation, a correlation of 1 or collinear explanatory matrices leave "
              "these coefficients undefined";
    os << "\n" << std::endl;
}

void Mantel::print_significance(std::ostream& os)
{
    if (permutations_done == 0) return;
    os.setf(std::ios::fixed);
    kavr::normalise_notation(os);
    os.precision(6);
    os << "\n\nSignificance testing (" << permutations_done << " permutations for Mantel test)"
       << "\n====================";
    struct Test {
        const char* name;
        const char* p_label;
        double p;
        const int* counts;
    };
    const Test tests[4] = {
        {"rY1", "\n\nP(rY1 rand >= rY1 obs)            : ", PrY1, ZY1_counts},
        {"rY2", "\n\nP(rY2 rand >= rY2 obs)            : ", PrY2, ZY2_counts},
        {"rY1_2", "\n\nP(rY1_2 rand >= rY1_2 obs)        : ", PrY1_2, rY1_2_counts},
        {"rY2_1", "\n\nP(rY2_1 rand >= rY2_1 obs)        : ", PrY2_1, rY2_1_counts},
    };
    const int tested = MatrixNumber == 3 ? 4 : 1;
    for (int t = 0; t < tested; ++t) {
        // Every counter label is padded to one width, so the colons line up.
        const auto label = [&](const char* kind) {
            std::string text = std::string("No. of ") + kind + " rand " + tests[t].name;
            text.resize(34, ' ');
            return "\n" + text + ": ";
        };
        put(os << tests[t].p_label, tests[t].p);
        os << label("smaller") << tests[t].counts[2];
        os << label("equal") << tests[t].counts[0];
        os << label("larger") << tests[t].counts[1];
    }
    os << "\n" << std::endl;
}

int Mantel::do_mantel_test(const TriMat& fst, Population* const* table, int n, std::ostream& out, int permutations)
{
    const int m = UsedLabels.item_count;
    if (m == 0) {
        log_text("\nNo Mantel test: the project has no Mantel section\n");
        return 1;
    }
    const bool custom = std::string(YMatrixType.text) == "custom";
    std::vector<int> y_index(static_cast<std::size_t>(m)), matrix_index(static_cast<std::size_t>(m));
    const auto position = [this](const char* label) {
        for (int k = 0; YMatrixLabels && k < MatrixSize; ++k)
            if (std::string(YMatrixLabels[k].text) == label) return k;
        return -1;
    };
    for (int k = 0; k < m; ++k) {
        const char* label = UsedLabels[k].text;
        int y = -1;
        if (custom) {
            y = position(label);
        } else {
            for (int s = 0; s < n && y < 0; ++s)
                if (table[s] && std::string(table[s]->name.text) == label) y = s;
        }
        y_index[k] = y;
        matrix_index[k] = position(label);
        if (y < 0 || matrix_index[k] < 0) {
            if (log_stream)
                *log_stream << "   Mantel::do_mantel_test(...): error while checking matrices, Label(s) not found"
                            << std::endl
                            << "                                check the labels defined in the " << std::endl
                            << "                                DistMatMantel and UsedYMatrixLabels sections"
                            << std::endl;
            out << "  Error while checking matrices, Label(s) not found\n"
                << "  check the labels defined in the\n"
                << "  DistMatMantel and UsedYMatrixLabels sections" << std::endl;
            return 1;
        }
    }

    const bool three = MatrixNumber == 3;
    RectMat Y(m, m), A(m, m), B(three ? m : 0, three ? m : 0);
    // The type is looked up once, not for each cell as y_value does.
    const int type = y_type_of(*this);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            A(i, j) = cell_of(X1, matrix_index[i], matrix_index[j]);
            if (three) B(i, j) = cell_of(X2, matrix_index[i], matrix_index[j]);
            Y(i, j) = y_cell(type, y_index[i], y_index[j], CustomY, fst);
        }

    if (settings* s = profile.RunSettings) {
        html_add_result_folder(*s, 2, "_mantel", "Mantel test");
        html_add_result_doc(*s, 2, "_dm_correl", "Matrix correlation");
    }
    const std::string rule(79, '=');
    out << rule << "\n" << "== MATRIX CORRELATION ANALYSIS (MANTEL TESTS)\n" << rule << "\n\n";
    out << (custom ? "Labels of Y matrix rows={\n" : "Labels of population samples={\n");
    for (int k = 0; k < m; ++k) out << "   \"" << html_escape(UsedLabels[k].text) << "\"" << std::endl;
    if (m <= (three ? 3 : 2)) {
        out << "The minimum size of matrices is " << (three ? 4 : 3) << " in order to perform a Mantel test\n"
            << "Computations were not performed..." << std::endl;
        return 1;
    }
    out << "}" << std::endl << "\nList of matrices:\n";
    out << "  X1={" << std::endl;
    A.print(out);
    out << "  }\n" << std::endl;
    if (three) {
        out << "  X2={" << std::endl;
        B.print(out);
        out << "  }\n" << std::endl;
    }
    out << "  Y (" << YMatrixType.text << ")={" << std::endl;
    Y.print(out);
    out << "  }\n" << std::endl;

    if (three) {
        compute_three_matrix_stats(Y, A, B);
        print_statistics(out);
        permutation_test_three(Y, A, B, permutations);
    } else {
        compute_two_matrix_stats(Y, A);
        print_statistics(out);
        permutation_test_two(Y, A, permutations);
    }
    print_significance(out);
    return 1;
}
