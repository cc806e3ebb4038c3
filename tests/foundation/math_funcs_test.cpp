// Tests of ln Γ, ln n! and the chi-square tail probability.
#include "foundation/math_funcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "matrix_test_support.h"

namespace {

// |a − b| within 1e-10 of |b|; near the zeros of ln Γ (x = 1, 2) a relative
// error means nothing, so the scale there is 1.
void expect_close(long double a, long double b) {
  EXPECT_LE(std::fabs(a - b), 1e-10L * std::max(std::fabs(b), 1.0L)) << "value " << double(a) << " vs " << double(b);
}

// Upper-tail chi-square probability in closed form: for even df the Poisson
// sum, for df = 1 the complementary error function.
double exact_tail(int df, double x) {
  if (df == 1) return std::erfc(std::sqrt(x / 2.0));
  double term = 1.0, sum = 0.0;
  for (int k = 0; k < df / 2; ++k) {
    sum += term;
    term *= (x / 2.0) / (k + 1);
  }
  return std::exp(-x / 2.0) * sum;
}

const std::string numerical_error = " : numerical error\n";

}  // namespace

TEST(Gammln, AgreesWithTheStandardLibrary) {
  for (double x = 0.01; x < 300.0; x *= 1.07) {
    SCOPED_TRACE(x);
    expect_close(gammln(x), std::lgamma(x));
    expect_close(gammlnl(x), std::lgammal(x));
  }
}

TEST(Factln, AgreesWithTheStandardLibraryInsideAndOutsideTheCache) {
  EXPECT_EQ(factln(0), 0.0);
  EXPECT_EQ(factln(1), 0.0);
  EXPECT_EQ(factlnl(0), 0.0L);
  EXPECT_EQ(factlnl(1), 0.0L);
  for (int n : {2, 3, 10, 57, 99, 100, 101, 170, 1000, 100000}) {
    SCOPED_TRACE(n);
    // Twice: the second answer of a cached n comes from the cache.
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(factln(n), gammln(n + 1.0));
      expect_close(factln(n), std::lgamma(n + 1.0));
      expect_close(factlnl(n), std::lgammal(n + 1.0L));
    }
  }
}

TEST(Factln, NegativeArgumentIsReportedAndGivesZero) {
  LogCapture log;
  EXPECT_EQ(factln(-1), 0.0);
  EXPECT_NE(log.text().find("#[ERROR # "), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("from function \"factln(int n) negative factorial: setting it to zero\"" + numerical_error),
            std::string::npos)
      << log.text();
  log.clear();
  EXPECT_EQ(factlnl(-3), 0.0L);
  EXPECT_EQ(log.text(), "factlnl(int n) negative factorial: setting it to zero\n");
}

TEST(ProbOfChiSq, CriticalValuesGiveTheirLevels) {
  const struct {
    float df, value;
    double level;
  } cases[] = {{1, 3.841f, 0.05}, {2, 5.991f, 0.05}, {10, 18.307f, 0.05}, {1, 6.635f, 0.01}};
  LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.df) + ", " + std::to_string(c.value));
    const float p = Prob_of_chi_sq(c.df, c.value);
    // The critical values are given to three decimals, which moves the tail
    // by less than 2e-5.
    EXPECT_NEAR(p, c.level, 5e-5);
    EXPECT_NEAR(p, exact_tail(int(c.df), c.value), 2e-6);
  }
  EXPECT_EQ(log.text(), "");
}

TEST(ProbOfChiSq, BothBranchesMatchTheClosedForm) {
  LogCapture log;
  for (int df : {1, 2, 4, 10, 30}) {
    for (float value : {0.001f, 0.1f, 0.7f, 2.0f, 3.94f, 9.5f, 20.0f, 45.0f, 80.0f}) {
      // value / 2 < df / 2 + 1 takes the series, the rest the continued fraction.
      SCOPED_TRACE(std::to_string(df) + ", " + std::to_string(value));
      const double exact = exact_tail(df, value);
      EXPECT_NEAR(Prob_of_chi_sq(float(df), value), exact, 2e-6 + 1e-5 * exact);
    }
  }
  EXPECT_EQ(log.text(), "");
}

TEST(ProbOfChiSq, EdgesAndInvalidArguments) {
  LogCapture log;
  EXPECT_EQ(Prob_of_chi_sq(1.0f, 0.0f), 1.0f);
  EXPECT_EQ(Prob_of_chi_sq(0.0f, 5.0f), -1.0f);
  EXPECT_EQ(Prob_of_chi_sq(-2.0f, 5.0f), -1.0f);
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(Prob_of_chi_sq(2.0f, -1.0f), -1.0f);
  EXPECT_NE(log.text().find("from function \"Prob_of_chi_sq()  invalid arguments\"" + numerical_error), std::string::npos)
      << log.text();
}

TEST(ProbOfChiSq, NonConvergenceIsReportedWithTheBestEstimate) {
  const struct {
    float df, value;
    const char* function;
  } cases[] = {{2000.0f, 1998.0f, "gser() a too large, ITMAX too small "},
               {2.0e6f, 2.000004e6f, "gcf() a too large, ITMAX too small in gcf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    LogCapture log;
    const float p = Prob_of_chi_sq(c.df, c.value);
    EXPECT_NE(log.text().find(std::string("from function \"") + c.function + "\"" + numerical_error), std::string::npos)
        << log.text();
    EXPECT_GE(p, 0.0f);
    EXPECT_LE(p, 1.0f);
  }
}

TEST(IncompleteGamma, NegativeXInTheSeriesIsReported) {
  LogCapture log;
  float p = -1.0f, gln = 0.0f;
  gser(&p, 2.0f, -0.5f, &gln);
  EXPECT_EQ(p, 0.0f);
  EXPECT_NEAR(gln, 0.0f, 1e-9f);  // ln Γ(2)
  EXPECT_NE(log.text().find("from function \"gser() x less than 0\"" + numerical_error), std::string::npos) << log.text();
  log.clear();
  gser(&p, 2.0f, 0.0f, &gln);
  EXPECT_EQ(p, 0.0f);
  EXPECT_EQ(log.text(), "");
}
