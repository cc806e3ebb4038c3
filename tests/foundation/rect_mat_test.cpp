// Tests of the rectangular matrix: element access and unit mode, printing,
// the Mantel quantities against an independent Pearson correlation, and the
// uniformity of the index shuffle.
#include "foundation/rect_mat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/num_format.h"
#include "foundation/tri_mat.h"
#include "foundation/random.h"
#include "matrix_test_support.h"

namespace {

// By the usual ran3 convention a negative argument restarts the generator's sequence, so the seed
// goes in negated. The number this call draws is thrown away.
void seed_generator(int seed) {
  int idum = -seed;
  ran3(&idum);
}

// Symmetric matrix with random off-diagonal values and an arbitrary diagonal
// (the Mantel quantities must ignore the diagonal).
void fill_symmetric(RectMat& m) {
  // Positive, so ran3 carries on with its sequence instead of restarting it: two matrices filled
  // one after the other get different values.
  int idum = 1;
  for (int i = 0; i < m.nrows; ++i) {
    // The other cells lie between -3 and 7, so a quantity that took in the diagonal would be far
    // off.
    m(i, i) = 100.0;
    for (int j = 0; j < i; ++j) m(i, j) = m(j, i) = static_cast<double>(ran3(&idum)) * 10.0 - 3.0;
  }
}

// Lists the cells (order[i], order[j]) for i > j, row by row: (1,0), (2,0), (2,1) for three rows
// in identity order. A shuffled order may read above the diagonal: with {2, 0, 1} the first cell
// is m(0, 2).
std::vector<double> lower_triangle(const RectMat& m, const std::vector<int>& order) {
  std::vector<double> v;
  for (int i = 1; i < m.nrows; ++i)
    for (int j = 0; j < i; ++j) v.push_back(m(order[i], order[j]));
  return v;
}

// Takes the means in a first pass and the centred sums in a second. The sums are not divided by n,
// since that factor cancels in the ratio. Both vectors must have the same length, and neither may
// be constant, or the result is 0/0.
double pearson(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double mx = 0, my = 0;
  for (size_t k = 0; k < x.size(); ++k) mx += x[k], my += y[k];
  mx /= n, my /= n;
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t k = 0; k < x.size(); ++k) {
    sxy += (x[k] - mx) * (y[k] - my);
    sxx += (x[k] - mx) * (x[k] - mx);
    syy += (y[k] - my) * (y[k] - my);
  }
  return sxy / std::sqrt(sxx * syy);
}

// Upper tail of the chi-square distribution for an odd number of degrees of
// freedom: Q(x; 1) = erfc(sqrt(x/2)), Q(x; k+2) = Q(x; k) + (x/2)^(k/2) e^(-x/2) / Gamma(k/2 + 1).
double chi_square_tail_odd_df(double x, int df) {
  // Starts from the tail for one degree of freedom. The loop lifts it by two at a time, so for df
  // = 23 it adds 11 terms, k = 1 to 21; an even df would overshoot to the next odd one.
  double q = std::erfc(std::sqrt(x / 2.0));
  // Each term is formed as a logarithm first, so the power and the gamma function cannot overflow
  // for a large x or k.
  for (int k = 1; k < df; k += 2) q += std::exp(0.5 * k * std::log(x / 2.0) - x / 2.0 - std::lgamma(0.5 * k + 1.0));
  return q;
}

// Pearson's chi-square statistic of the frequencies of the permutations of
// 4 items over `draws` shuffles made by `shuffle`.
template <class Shuffle>
double permutation_chi_square(int draws, Shuffle shuffle) {
  std::map<std::array<int, 4>, int> counts;
  for (int d = 0; d < draws; ++d) ++counts[shuffle()];
  // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
  // The sum below stays right even when this check fails.
  EXPECT_EQ(counts.size(), 24u);
  const double expected = draws / 24.0;
  double chi2 = 0.0;
  for (const auto& [perm, count] : counts) chi2 += (count - expected) * (count - expected) / expected;
  // The map has no entry for an unseen permutation, whose share is (0 - expected)^2 / expected =
  // expected: 10000 for each one at 240000 draws.
  chi2 += (24.0 - static_cast<double>(counts.size())) * expected;  // permutations never seen
  return chi2;
}

}  // namespace

TEST(RectMat, ConstructionZeroesAndAccessIsRowMajor) {
  RectMat m(2, 3);
  EXPECT_EQ(m.nrows, 2);
  EXPECT_EQ(m.ncols, 3);
  EXPECT_EQ(m.unit, 0);
  EXPECT_EQ(m.index, nullptr);
  EXPECT_TRUE(m.name.is_empty());
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m(i, j), 0.0);
  m(1, 2) = 4.5;
  EXPECT_EQ(m.rows[1][2], 4.5);
  EXPECT_EQ(m(2 - 1, 2), 4.5);
  EXPECT_EQ(m.allocate_matrix(), 1);  // existing rows are kept
  EXPECT_EQ(m(1, 2), 4.5);
}

TEST(RectMat, OutOfRangeAccessReportsAndTouchesNothing) {
  RectMat m(2, 3);
  m(1, 2) = 1.0;
  LogCapture log;
  // Compared as a difference, so that errors counted before this point do not matter.
  const int errors_before = message_counters().count[ERROR];
  // One past the last row, one past the last column, and both indices far out.
  for (auto [i, j] : {std::pair{2, 0}, std::pair{0, 3}, std::pair{9, 9}}) {
    log.clear();
    m(i, j) = 7.0;
    EXPECT_NE(log.text().find("#[ERROR #"), std::string::npos);
    EXPECT_NE(log.text().find("from function \"RectMat::operator()\" : array out of bounds\n"), std::string::npos)
        << log.text();
  }
  EXPECT_EQ(message_counters().count[ERROR], errors_before + 3);
  EXPECT_EQ(m(1, 2), 1.0);
  EXPECT_EQ(m(0, 0), 0.0);
}

TEST(RectMat, LowerTriangleHoldsTheLowerHalfAndHandsItToATriMat) {
  std::unique_ptr<RectMat> m(RectMat::lower_triangle(4));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nrows, 4);
  EXPECT_EQ(m->lower_only, 1);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j) (*m)(i, j) = 10.0 * i + j;
  {
    LogCapture log;
    const int errors_before = message_counters().count[ERROR];
    (*m)(1, 2) = 99.0;  // above the diagonal: not held
    EXPECT_EQ(message_counters().count[ERROR], errors_before + 1);
    EXPECT_NE(log.text().find("RectMat::operator()"), std::string::npos);
  }
  // Starts with rows and a value of its own, so that adopt has to replace something.
  TriMat t(2);
  t(1, 0) = 5.0;
  // The size is written out because release_rows sets nrows to 0, and the order in which arguments
  // are evaluated is not fixed. Afterwards the matrix that gave up the rows holds no pointer to
  // them, which leaves them one owner.
  t.adopt(4, m->release_rows());
  EXPECT_EQ(m->nrows, 0);
  EXPECT_EQ(m->rows, nullptr);
  ASSERT_EQ(t.dim, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j <= i; ++j) {
      EXPECT_EQ(t(i, j), 10.0 * i + j);
      EXPECT_EQ(t(j, i), 10.0 * i + j);
    }
}

TEST(RectMat, UnitModeReadsZeroOnDiagonalAndOneElsewhereWithoutReport) {
  RectMat m(2, 2);
  m.unit = 1;
  LogCapture log;
  const int errors_before = message_counters().count[ERROR];
  EXPECT_EQ(m(0, 0), 0.0);
  EXPECT_EQ(m(1, 0), 1.0);
  // Indices beyond the 2 by 2 storage are legal in unit mode: the answer depends only on whether
  // they are equal.
  EXPECT_EQ(m(5, 5), 0.0);
  EXPECT_EQ(m(7, 3), 1.0);
  m(7, 3) = 4.0;  // not kept
  EXPECT_EQ(m(3, 7), 1.0);
  EXPECT_EQ(message_counters().count[ERROR], errors_before);
  EXPECT_EQ(log.text(), "");
}

TEST(RectMat, PrintWritesRowsInTheStreamsFormat) {
  RectMat m(2, 2);
  m(0, 0) = 1.0;
  m(0, 1) = 2.5;
  m(1, 0) = 1e-7;
  m(1, 1) = -3.0;
  std::ostringstream out;
  // To a standard stream both flags together mean hexadecimal floating point; the expected 2.5 and
  // 1e-07 show that print writes general notation for them.
  out.setf(std::ios::fixed | std::ios::scientific, std::ios::floatfield);  // the old "general" request
  EXPECT_EQ(m.print(out), 1);
  EXPECT_EQ(out.str(), "   1 2.5 \n   1e-07 -3 \n");
  out.str("");
  kavr::set_notation(out, kavr::Notation::fixed);
  out.precision(2);
  m.print(out);
  EXPECT_EQ(out.str(), "   1.00 2.50 \n   0.00 -3.00 \n");

  // A width the stream holds pads the first indent, as a formatted write of it does; the matrix is flushed once,
  // not row by row.
  struct CountedFlushes : std::stringbuf {
    int flushes = 0;
    int sync() override {
      ++flushes;
      return std::stringbuf::sync();
    }
  } counted;
  std::ostream to_counted(&counted);
  to_counted.width(6);
  m.print(to_counted);
  // The indent of three spaces is padded to six in the first row only, since a formatted write
  // resets the width to 0.
  EXPECT_EQ(counted.str(), "      1 2.5 \n   1e-07 -3 \n");
  EXPECT_EQ(counted.flushes, 1);

  m.deallocate_matrix();
  EXPECT_EQ(m.rows, nullptr);
  EXPECT_EQ(m.nrows, 0);
  EXPECT_EQ(m.ncols, 0);
  out.str("");
  m.print(out);
  EXPECT_EQ(out.str(), "Matrix contains no data\n");
  // Deallocating a matrix that is already empty still reports success.
  EXPECT_EQ(m.deallocate_matrix(), 1);
}

TEST(RectMat, MeanAndSumOfSquaresOfTheLowerTriangle) {
  RectMat m(3, 3);
  m(1, 0) = 1.0;
  m(2, 0) = 2.0;
  m(2, 1) = 3.0;
  m(0, 1) = m(0, 2) = m(1, 2) = 50.0;  // upper triangle and diagonal do not count
  m(1, 1) = -8.0;
  // The values 1, 2, 3 have mean 2 and squared deviations 1 + 0 + 1 = 2. The call returns the sum
  // and also stores it with the mean, so it has to precede the two checks below.
  EXPECT_DOUBLE_EQ(m.compute_SSX(), 2.0);
  EXPECT_DOUBLE_EQ(m.mean, 2.0);
  EXPECT_DOUBLE_EQ(m.SSX, 2.0);
}

TEST(RectMat, MantelQuantityEqualsPearsonCorrelationOfLowerTriangles) {
  seed_generator(2718);
  for (int n : {3, 5, 9, 16}) {
    RectMat a(n, n), b(n, n);
    fill_symmetric(a);
    fill_symmetric(b);
    ASSERT_EQ(a.create_index(), 1);
    ASSERT_EQ(b.create_index(), 1);
    // Fills the SSX members that the correlations below divide by.
    a.compute_SSX();
    b.compute_SSX();

    std::vector<int> identity(n);
    for (int i = 0; i < n; ++i) identity[i] = i;
    const std::vector<double> x = lower_triangle(a, identity), y = lower_triangle(b, identity);
    double cross = 0.0;
    for (size_t k = 0; k < x.size(); ++k) cross += x[k] * y[k];
    // The values have mixed signs, so the sum may come close to zero; the absolute term keeps the
    // tolerance from vanishing with it.
    EXPECT_NEAR(a.Z(b), cross, 1e-9 * std::abs(cross) + 1e-12) << n;
    EXPECT_NEAR(a.sum_of_products(a), a.SSX, 1e-9 * a.SSX) << n;

    const double r = a.sum_of_products(b) / std::sqrt(a.SSX * b.SSX);
    EXPECT_NEAR(r, pearson(x, y), 1e-10) << n;

    // A shuffled index correlates the permuted matrix, read from both of its
    // triangles, with the other one.
    ASSERT_EQ(a.permute_index(), 1);
    const std::vector<int> order(a.index, a.index + n);
    // SSX is not computed again: reordering the rows and columns of a symmetric matrix alike only
    // rearranges the same off-diagonal values.
    const double r_perm = a.sum_of_products(b) / std::sqrt(a.SSX * b.SSX);
    EXPECT_NEAR(r_perm, pearson(lower_triangle(a, order), y), 1e-10) << n;
  }
}

TEST(RectMat, MantelRoutinesRefuseBadShapesWithLogLines) {
  RectMat wide(2, 3), square(2, 2);
  // A marker value: a refused Z must leave the stored result as it was.
  wide.Z_value = 5.0;
  LogCapture log;
  EXPECT_EQ(wide.compute_SSX(), 0.0);
  // An index can be made for a matrix that is not square, and adds no line to the log expected
  // below.
  EXPECT_EQ(wide.create_index(), 1);
  EXPECT_EQ(wide.Z(square), 0.0);
  EXPECT_EQ(wide.sum_of_products(square), 0.0);
  EXPECT_EQ(wide.Z_value, 5.0);
  EXPECT_EQ(log.text(),
            "RectMat::compute_SSX() : unable to proceed on non-square matrix\n"
            "RectMat::Z(const RectMat& M) : unable to proceed on non-square matrix\n"
            "RectMat::sum_of_products(const RectMat& M) : unable to proceed on non-square matrix\n");

  log.clear();
  RectMat big(3, 3);
  // Two reasons to refuse hold at once, a missing index and a different size. Z reports the first
  // and sum_of_products the second, with one line each.
  EXPECT_EQ(square.Z(big), 0.0);  // no index yet
  EXPECT_EQ(square.sum_of_products(big), 0.0);
  EXPECT_EQ(log.text(),
            "RectMat::Z(const RectMat& M) : index matrix not available, Z value cannot be computed\n"
            "RectMat::sum_of_products(const RectMat& M) : unable to compute correlation between matrices of "
            "different size\n");
  EXPECT_EQ(square.permute_index(), 0);  // nothing to shuffle without an index
}

TEST(RectMat, PermutedIndexHoldsEveryRowOnce) {
  seed_generator(99);
  RectMat m(7, 7);
  ASSERT_EQ(m.create_index(), 1);
  for (int round = 0; round < 50; ++round) {
    ASSERT_EQ(m.permute_index(), 1);
    // The sorted copy equals 0 to 6 only if no row is lost or doubled. The index is never reset
    // between rounds, so such damage would carry over.
    std::vector<int> sorted(m.index, m.index + 7);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 7; ++i) ASSERT_EQ(sorted[i], i);
  }
}

TEST(RectMat, EveryPermutationOfFourItemsIsEquallyLikely) {
  // Sanity of the oracle: the 5% point of 23 degrees of freedom.
  ASSERT_NEAR(chi_square_tail_odd_df(35.172, 23), 0.05, 1e-4);
  constexpr int draws = 240000;
  // The seed is fixed, so the outcome repeats from run to run; over random seeds a uniform shuffle
  // would fall below this level about once in 1000.
  constexpr double alpha = 0.001;

  seed_generator(12345);
  RectMat m(4, 4);
  ASSERT_EQ(m.create_index(), 1);
  const double chi2 = permutation_chi_square(draws, [&m] {
    m.permute_index();
    return std::array<int, 4>{m.index[0], m.index[1], m.index[2], m.index[3]};
  });
  EXPECT_GT(chi_square_tail_odd_df(chi2, 23), alpha) << "chi-square " << chi2;

  // The same statistic rejects the classic biased shuffle (each position
  // swapped with any position), so the test can fail.
  seed_generator(12345);
  const double biased = permutation_chi_square(draws, [] {
    // Each draw starts again from the identity. Carried on from the last result, repeated shuffles
    // would even out the bias. From a fresh start the 4^4 = 256 equally likely swap sequences
    // cannot be shared equally among 24 permutations.
    std::array<int, 4> p{0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
      int n = 4;
      std::swap(p[i], p[random_index(n)]);
    }
    return p;
  });
  EXPECT_LT(chi_square_tail_odd_df(biased, 23), alpha) << "chi-square " << biased;
}

TEST(RectMat, FailedAllocationLeavesNoDataAndThrowsAfterReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer aborts on impossible allocations";
#else
  constexpr int huge = 1000000000;  // 8e18 bytes
  {
    LogCapture log;
    EXPECT_THROW(RectMat m(huge, huge), ExceptionType);
    EXPECT_NE(log.text().find("#[MEMORY #"), std::string::npos);
    EXPECT_NE(log.text().find("\"RectMat::allocate_matrix()\" : not enough memory\n"), std::string::npos)
        << log.text();
  }
  // With the log disabled the report returns instead of throwing, so the constructor finishes. The
  // old setting is put back before the checks, for the tests that follow.
  const int saved = message_log.enabled;
  message_log.enabled = 0;
  RectMat quiet(huge, huge);
  message_log.enabled = saved;
  EXPECT_EQ(quiet.rows, nullptr);
  // The dimensions fall back to 0 along with the null rows, so a loop over nrows does not touch
  // missing storage.
  EXPECT_EQ(quiet.nrows, 0);
  EXPECT_EQ(quiet.ncols, 0);
#endif
}
