// Tests of the triangular matrix: shared cells, unit mode, reallocation,
// printing against golden text, and the reports of bad access and failed
// allocation.
#include "foundation/tri_mat.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "matrix_test_support.h"

TEST(TriMat, EmptyMatrixHasNoRowsAndPrintsNothing) {
  TriMat m(0);
  EXPECT_EQ(m.dim, 0);
  EXPECT_EQ(m.rows, nullptr);
  std::ostringstream out;
  m.print(out);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(m.deallocate_matrix(), 1);
  EXPECT_EQ(m.dim, 0);
}

TEST(TriMat, CellAndItsMirrorAreOneElement) {
  TriMat m(6);
  EXPECT_EQ(m.unit, 0);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j <= i; ++j) EXPECT_EQ(m(i, j), 0.0);
  m(2, 5) = 7.25;
  EXPECT_EQ(m(5, 2), 7.25);
  EXPECT_EQ(&m(2, 5), &m(5, 2));
  EXPECT_EQ(&m(5, 2), &m.rows[5][2]);
  m(4, 4) = 1.5;
  EXPECT_EQ(m.rows[4][4], 1.5);
}

TEST(TriMat, UnitModeReadsConventionalDistanceAtAnyIndex) {
  for (int dim : {0, 2}) {
    TriMat m(dim);
    if (dim) m(1, 0) = 9.0;
    m.unit = 1;
    EXPECT_EQ(m(3, 3), 0.0);
    EXPECT_EQ(m(3, 4), 1.0);
    EXPECT_EQ(m(1, 0), 1.0);
    EXPECT_EQ(m(0, 0), 0.0);
    // A write through the access must not change what later reads see.
    m(3, 4) = 5.0;
    m(2, 2) = 5.0;
    EXPECT_EQ(m(7, 8), 1.0);
    EXPECT_EQ(m(7, 7), 0.0);
    const TriMat& c = m;
    EXPECT_EQ(c(5, 6), 1.0);
    EXPECT_EQ(c(6, 6), 0.0);
    m.unit = 0;
    if (dim) {
      EXPECT_EQ(m(0, 1), 9.0);  // storage untouched by unit mode
    }
  }
}

TEST(TriMat, ZeroingAndReallocationKeepOrSetTheDimension) {
  TriMat m(4);
  auto fill = [&m] {
    for (int i = 0; i < m.dim; ++i)
      for (int j = 0; j <= i; ++j) m(i, j) = 1.0 + i + j;
  };
  auto all_zero = [&m] {
    for (int i = 0; i < m.dim; ++i)
      for (int j = 0; j <= i; ++j)
        if (m(i, j) != 0.0) return false;
    return true;
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    int dim;
  } cases[] = {
      {"set_to_zero", [&m] { m.set_to_zero(); }, 4},
      {"resize to same", [&m] { m.resize(4); }, 4},
      {"resize larger", [&m] { m.resize(7); }, 7},
      {"allocate_matrix over rows", [&m] { m.allocate_matrix(); }, 7},
  };
  m.unit = 1;
  for (const Case& c : cases) {
    m.unit = 0;
    fill();
    m.unit = 1;
    c.act();
    EXPECT_EQ(m.unit, 1) << c.what;  // reallocation leaves the mode alone
    m.unit = 0;
    EXPECT_EQ(m.dim, c.dim) << c.what;
    EXPECT_TRUE(all_zero()) << c.what;
  }
  m.clear();
  EXPECT_EQ(m.dim, 0);
  EXPECT_EQ(m.rows, nullptr);
  m.resize(3);
  EXPECT_EQ(m.dim, 3);
  m(2, 1) = 4.0;
  EXPECT_EQ(m(1, 2), 4.0);
}

TEST(TriMat, PrintMatchesGoldenText) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* golden;
    int dim;
    int unit;
    double values[10];  // row by row: (0,0), (1,0), (1,1), (2,0), ...
  } cases[] = {
      {"tri_mat_two_by_two.txt", 2, 0, {0.0, 0.5, 0.0}},
      // A value of 10000 or more fills its field and touches its neighbour;
      // an undefined (infinite) cell prints "inf".
      {"tri_mat_values.txt", 4, 0, {0.0, 0.5, 0.0, -1.234567, 10000.0, 0.0, inf, 3.999996, 1e-6, 0.0}},
      {"tri_mat_unit.txt", 3, 1, {}},
  };
  for (const Case& c : cases) {
    TriMat m(c.dim);
    for (int i = 0, k = 0; i < c.dim; ++i)
      for (int j = 0; j <= i; ++j) m(i, j) = c.values[k++];
    m.unit = c.unit;
    std::ostringstream out;
    // Flags left by other writers (even both notations) must not leak in.
    out.setf(std::ios::fixed | std::ios::scientific, std::ios::floatfield);
    out.setf(std::ios::left, std::ios::adjustfield);
    out.precision(2);
    m.print(out);
    EXPECT_EQ(out.str(), read_golden(c.golden)) << c.golden;
    // The format stays set on the stream afterwards.
    out.str("");
    out << 0.25;
    EXPECT_EQ(out.str(), "0.25000") << c.golden;
  }
}

TEST(TriMat, OutOfRangeAccessReportsInCheckedBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "element access is unchecked in optimised builds";
#else
  TriMat m(3);
  m(2, 2) = 3.0;
  const int errors_before = message_counters().count[ERROR];
  LogCapture log;
  for (auto [i, j] : {std::pair{3, 0}, std::pair{0, 3}, std::pair{-1, 1}, std::pair{5, 7}}) {
    log.clear();
    double& cell = m(i, j);
    cell = 99.0;  // lands outside the triangle
    EXPECT_NE(log.text().find("from function \"TriMat::operator()\" : array out of bounds\n"), std::string::npos)
        << i << "," << j << ": " << log.text();
    EXPECT_NE(log.text().find("#[ERROR #"), std::string::npos);
  }
  EXPECT_EQ(message_counters().count[ERROR], errors_before + 4);
  EXPECT_EQ(m(2, 2), 3.0);
  EXPECT_EQ(m(2, 0), 0.0);
#endif
}

TEST(TriMat, FailedAllocationLeavesAnEmptyMatrixAndThrowsAfterReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer aborts on impossible allocations";
#else
  constexpr int huge = 1000000000;  // 4e18 bytes of triangle
  {
    LogCapture log;
    EXPECT_THROW(TriMat m(huge), ExceptionType);
    EXPECT_NE(log.text().find("#[MEMORY #"), std::string::npos);
    EXPECT_NE(log.text().find("\"TriMat::TriMat(const int& dim\" : not enough memory\n"), std::string::npos)
        << log.text();

    log.clear();
    TriMat m(3);
    m(1, 1) = 2.0;
    EXPECT_THROW(m.resize(huge), ExceptionType);
    EXPECT_NE(log.text().find("\"TriMat::allocate_matrix()\" : not enough memory\n"), std::string::npos)
        << log.text();
    EXPECT_EQ(m.dim, 0);
    EXPECT_EQ(m.rows, nullptr);
    m.resize(2);
    EXPECT_EQ(m(1, 1), 0.0);
  }
  // With the log disabled the report returns; the matrix is still empty.
  const int saved = message_log.enabled;
  message_log.enabled = 0;
  TriMat quiet(huge);
  message_log.enabled = saved;
  EXPECT_EQ(quiet.dim, 0);
  EXPECT_EQ(quiet.rows, nullptr);
#endif
}
