// Tests of the 1-based extended-precision arrays and the Broyden solver.
#include "foundation/broyden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "support/alloc_failure.h"
#include "foundation/errors.h"

namespace {

// Calls seen by the test systems below. The forward-difference Jacobian
// evaluates into its own work array, the solver proper into its fvec, which
// tells the two kinds of evaluation apart.
struct Calls {
  const TBroyden* solver = nullptr;
  int values = 0;
  int difference_values = 0;
  int jacobians = 0;
};
// The system functions receive just n, x and f or J, so their counts have to live outside them.
// Constructing a Solve clears the counts.
Calls calls;

void count_value(my_float* f) {
  ++calls.values;
  // The test is by address: an f other than the solver's fvec counts as a difference evaluation,
  // whoever passed it. Without a solver set, values alone is counted.
  if (calls.solver && f != calls.solver->fvec) ++calls.difference_values;
}

// x1² + x2² = 4, e^x1 + x2 = 1: one root near (−1.8163, 0.8374).
void circle_exp(int, my_float* x, my_float* f) {
  count_value(f);
  f[1] = x[1] * x[1] + x[2] * x[2] - 4.0L;
  f[2] = std::exp(x[1]) + x[2] - 1.0L;
}
void circle_exp_jacobian(int, my_float* x, my_float** J) {
  ++calls.jacobians;
  // J[i][j] is the derivative of equation i by unknown j, so each row follows one line of
  // circle_exp.
  J[1][1] = 2.0L * x[1];
  J[1][2] = 2.0L * x[2];
  J[2][1] = std::exp(x[1]);
  J[2][2] = 1.0L;
}

// x + y + z = 6, xyz = 6, x² + y² + z² = 14: roots are the orderings of 1, 2, 3.
void three_by_three(int, my_float* x, my_float* f) {
  count_value(f);
  f[1] = x[1] + x[2] + x[3] - 6.0L;
  f[2] = x[1] * x[2] * x[3] - 6.0L;
  f[3] = x[1] * x[1] + x[2] * x[2] + x[3] * x[3] - 14.0L;
}
void three_by_three_jacobian(int, my_float* x, my_float** J) {
  ++calls.jacobians;
  J[1][1] = J[1][2] = J[1][3] = 1.0L;
  J[2][1] = x[2] * x[3];
  J[2][2] = x[1] * x[3];
  J[2][3] = x[1] * x[2];
  J[3][1] = 2.0L * x[1];
  J[3][2] = 2.0L * x[2];
  J[3][3] = 2.0L * x[3];
}

// 2x1 + x2 = 3, x1 − 3x2 = −2: root (1, 1).
void linear(int, my_float* x, my_float* f) {
  count_value(f);
  f[1] = 2.0L * x[1] + x[2] - 3.0L;
  f[2] = x[1] - 3.0L * x[2] + 2.0L;
}
void linear_jacobian(int, my_float*, my_float** J) {
  ++calls.jacobians;
  J[1][1] = 2.0L;
  J[1][2] = 1.0L;
  J[2][1] = 1.0L;
  J[2][2] = -3.0L;
}

// The second unknown does not enter: the Jacobian's second column is zero.
void zero_column(int, my_float* x, my_float* f) {
  count_value(f);
  // The first equation needs x1 = 1, where the second is 5, so the system has no root either.
  f[1] = x[1] - 1.0L;
  f[2] = 2.0L * x[1] + 3.0L;
}
void zero_column_jacobian(int, my_float*, my_float** J) {
  ++calls.jacobians;
  J[1][1] = 1.0L;
  J[2][1] = 2.0L;
  J[1][2] = J[2][2] = 0.0L;
}

// x² + 1 = 0 has no real root.
void no_root(int, my_float* x, my_float* f) {
  count_value(f);
  f[1] = x[1] * x[1] + 1.0L;
}
void no_root_jacobian(int, my_float* x, my_float** J) {
  ++calls.jacobians;
  J[1][1] = 2.0L * x[1];
}

// Values that turn NaN away from the start.
void nan_away(int, my_float* x, my_float* f) {
  count_value(f);
  // The comparison is exact, so even the small shift of a forward difference from 5 gives NaN, and
  // so does any trial point other than the start.
  f[1] = x[1] == 5.0L ? 1.0L : std::nanl("");
}

// One solver run with its unknowns. Construct it, fill x[1] to x[n], call run(), then read check,
// x and the counts in calls. Those counts are shared, so they describe the Solve constructed last.
struct Solve {
  TBroyden solver;
  my_float* x;
  int n;
  // Neither 0 nor 1, the results the tests expect, so a run that leaves check unset fails them.
  int check = -1;

  Solve(int size, TBroydenValueFunction value, TBroydenJacobianFunction jacobian, int use_jacobian)
      : x(vector(1, size)), n(size) {
    solver.value_function = value;
    solver.jacobian_function = jacobian;
    solver.use_jacobian = use_jacobian;
    // Must come before the solver is stored, since the reset also clears that pointer.
    calls = Calls{};
    calls.solver = &solver;
  }
  // Passes the bounds given to vector(), so n must keep its initial value.
  ~Solve() { free_my_vector(x, 1, n); }
  // A copy would free the same x a second time.
  Solve(const Solve&) = delete;
  Solve& operator=(const Solve&) = delete;

  void run() { solver.broydn(x, n, check); }
  // The largest |f_i| at the point reached.
  my_float residual() {
    my_float* f = vector(1, n);
    // This evaluation writes to a local f, not fvec, so count_value would take it for a forward
    // difference. Putting the counts back lets a test call residual() before checking them.
    const Calls saved = calls;
    solver.value_function(n, x, f);
    calls = saved;
    my_float m = 0.0L;
    for (int i = 1; i <= n; ++i) m = std::max(m, std::fabs(f[i]));
    free_my_vector(f, 1, n);
    return m;
  }
};

}  // namespace

TEST(BroydenArrays, AreAddressedFromOneWithContiguousRows) {
  my_float* v = vector(1, 5);
  for (int i = 1; i <= 5; ++i) v[i] = i;
  EXPECT_EQ(v[5], 5.0L);
  free_my_vector(v, 1, 5);

  my_float** m = my_matrix(1, 3, 1, 4);
  for (int i = 1; i <= 3; ++i) {
    // The value spells its own place, 34 for row 3, column 4, so overlapping rows would show as a
    // wrong number.
    for (int j = 1; j <= 4; ++j) m[i][j] = 10 * i + j;
    if (i > 1) {
      // Four columns per row: m[i] starts right where the row before it ends.
      EXPECT_EQ(m[i], m[i - 1] + 4);
    }
  }
  EXPECT_EQ(m[3][4], 34.0L);
  EXPECT_EQ(m[2][1], 21.0L);
  free_my_matrix(m, 1, 3, 1, 4);
  // An 8-byte long double, no wider than double, fails here.
  EXPECT_EQ(sizeof(my_float) >= 10, true);
}

TEST(BroydenArrays, OutOfMemoryIsReportedAndThrown) {
  TBroyden solver;
  solver.value_function = linear;
  my_float x[3] = {0, 1, 1}, f[3] = {0, 0, 0};
  // Allocated before the failing actions, so that the approx_fdjac case meets the failure in its
  // own allocation.
  my_float** J = my_matrix(1, 2, 1, 2);
  const struct {
    const char* function;
    std::function<void()> action;
  } cases[] = {
      {"my_float *vector() : ", [] { free_my_vector(vector(1, 3), 1, 3); }},
      {"my_float **my_matrix() : ", [] { free_my_matrix(my_matrix(1, 3, 1, 3), 1, 3, 1, 3); }},
      {"TBroyden::approx_fdjac()", [&] { solver.approx_fdjac(2, x, f, J); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    const std::string log = kavr_test::log_of_failed_allocation(c.action);
    EXPECT_NE(log.find(std::string("#[MEMORY # ")), std::string::npos) << log;
    // The array functions' names end in " : " themselves, so that mark stands both inside and
    // after the closing quote in their lines.
    EXPECT_NE(log.find(std::string("from function \"") + c.function + "\" : not enough memory\n"), std::string::npos)
        << log;
  }
  free_my_matrix(J, 1, 2, 1, 2);
}

TEST(Broyden, FindsTheRootOfSmallNonlinearSystems) {
  const struct {
    const char* name;
    int n;
    TBroydenValueFunction value;
    TBroydenJacobianFunction jacobian;
    my_float start[4];
    // Element 0 is filler for the 1-based arrays. Any ordering of 1, 2, 3 solves the second
    // system, and the start lies near this one.
    my_float root[4];
  } systems[] = {
      {"circle and exponential", 2, circle_exp, circle_exp_jacobian, {0, -1.0L, 1.0L}, {0, -1.8162640688251508L, 0.8373677998912478L}},
      {"three by three", 3, three_by_three, three_by_three_jacobian, {0, 1.3L, 1.8L, 3.3L}, {0, 1, 2, 3}},
  };
  for (const auto& sys : systems) {
    for (int use_jacobian : {1, 0}) {
      SCOPED_TRACE(std::string(sys.name) + (use_jacobian ? ", analytic Jacobian" : ", forward differences"));
      Solve solve(sys.n, sys.value, sys.jacobian, use_jacobian);
      for (int i = 1; i <= sys.n; ++i) solve.x[i] = sys.start[i];
      solve.run();
      EXPECT_EQ(solve.check, 0);
      EXPECT_LT(solve.residual(), 1e-4L);
      for (int i = 1; i <= sys.n; ++i) EXPECT_NEAR(double(solve.x[i]), double(sys.root[i]), 1e-4) << i;
      EXPECT_EQ(solve.solver.n, sys.n);
      EXPECT_EQ(solve.solver.fvec, nullptr);  // freed with the other work arrays
      if (use_jacobian) {
        // A fresh Jacobian every iteration, and no forward differences.
        EXPECT_GT(calls.jacobians, 1);
        EXPECT_EQ(calls.difference_values, 0);
      } else {
        // Estimated once, then only updated.
        EXPECT_EQ(calls.jacobians, 0);
        // One evaluation per unknown makes one estimate: 2 for the first system, 3 for the second.
        // A second estimate would double it.
        EXPECT_EQ(calls.difference_values, sys.n);
      }
    }
  }
}

TEST(Broyden, StartAtARootReturnsAtOnce) {
  Solve solve(2, linear, linear_jacobian, 1);
  // Here f is (2e-8, 1e-8): not zero, but small enough to be accepted without a step, so x must
  // come back bit for bit.
  solve.x[1] = 1.0L + 1e-8L;
  solve.x[2] = 1.0L;
  solve.run();
  EXPECT_EQ(solve.check, 0);
  EXPECT_EQ(solve.x[1], 1.0L + 1e-8L);
  EXPECT_EQ(solve.x[2], 1.0L);
  EXPECT_EQ(calls.values, 1);
  EXPECT_EQ(calls.jacobians, 0);
}

TEST(Broyden, LinearSystemTakesOneFullNewtonStep) {
  Solve solve(2, linear, linear_jacobian, 1);
  // At (7, −4) f is (7, 21), and the Newton step (−6, 5) lands on (1, 1) exactly.
  solve.x[1] = 7.0L;
  solve.x[2] = -4.0L;
  solve.run();
  EXPECT_EQ(solve.check, 0);
  EXPECT_EQ(calls.jacobians, 1);
  EXPECT_EQ(calls.values, 2);  // the start and the full step
  EXPECT_NEAR(double(solve.x[1]), 1.0, 1e-15);
  EXPECT_NEAR(double(solve.x[2]), 1.0, 1e-15);
}

TEST(Broyden, ZeroJacobianColumnIsSingular) {
  TBroyden solver;
  my_float** a = my_matrix(1, 2, 1, 2);
  my_float c[3], d[3];
  int singular = -1;
  a[1][1] = 0.0L, a[2][1] = 0.0L, a[1][2] = 1.0L, a[2][2] = 2.0L;
  solver.qr_decompose(a, 2, c, d, singular);
  EXPECT_EQ(singular, 1);
  free_my_matrix(a, 1, 2, 1, 2);

  for (int use_jacobian : {1, 0}) {
    Solve solve(2, zero_column, zero_column_jacobian, use_jacobian);
    solve.x[1] = 0.0L;
    solve.x[2] = 0.0L;
    solve.run();
    EXPECT_EQ(solve.check, 1);
    // The start costs one evaluation and forward differences add one for each of the two unknowns.
    // No trial point follows, because the singular Jacobian ends the run first.
    EXPECT_EQ(calls.values, use_jacobian ? 1 : 3);
  }
}

TEST(Broyden, SystemWithoutARootFailsWithoutLooping) {
  for (int use_jacobian : {1, 0}) {
    // From −0.3 the full Newton step leads to about 1.517 and raises f from 1.09 to 3.3, so that
    // start tests the handling of a step that makes things worse.
    for (my_float start : {2.0L, -0.3L, 50.0L}) {
      SCOPED_TRACE(std::to_string(use_jacobian) + " from " + std::to_string(double(start)));
      Solve solve(1, no_root, no_root_jacobian, use_jacobian);
      solve.x[1] = start;
      solve.run();
      EXPECT_EQ(solve.check, 1);
      EXPECT_LT(calls.values, 200 * 40);
    }
  }
}

TEST(Broyden, NanValuesEndTheLineSearch) {
  Solve solve(1, nan_away, nullptr, 0);
  solve.x[1] = 5.0L;
  solve.run();
  EXPECT_EQ(solve.check, 1);
  // The failed search must leave x at the start, not at a trial point whose value is NaN.
  EXPECT_EQ(solve.x[1], 5.0L);
}

TEST(Broyden, ForwardDifferenceSteps) {
  // f(x) = x², so the difference quotient is 2x + h: h shows directly.
  TBroyden solver;
  solver.value_function = [](int, my_float* x, my_float* f) { f[1] = x[1] * x[1]; };
  my_float** J = my_matrix(1, 1, 1, 1);
  for (my_float at : {0.0L, 3.0L, -2.0L}) {
    // f must already hold the value at x, the base of the difference quotient.
    my_float x[2] = {0, at}, f[2] = {0, at * at};
    solver.approx_fdjac(1, x, f, J);
    // The step scales with |x|: at 3 it is 3e-4 and the quotient 6.0003. At 0 that would give no
    // step, so 1e-4 itself is used.
    const my_float h = at == 0.0L ? 1e-4L : 1e-4L * std::fabs(at);
    EXPECT_NEAR(double(J[1][1]), double(2 * at + h), 1e-12) << double(at);
    EXPECT_EQ(x[1], at);  // the coordinate is put back
  }
  free_my_matrix(J, 1, 1, 1, 1);
}

TEST(Broyden, QrUpdateFactorsTheRankOneChange) {
  // With Qᵀ = I on entry, the updated factors satisfy (Qᵀ)ᵀ·R = R + u·vᵀ.
  constexpr int n = 3;
  TBroyden solver;
  my_float** r = my_matrix(1, n, 1, n);
  my_float** qt = my_matrix(1, n, 1, n);
  my_float** expected = my_matrix(1, n, 1, n);
  const my_float r0[n + 1][n + 1] = {{}, {0, 2, -1, 0.5L}, {0, 0, 3, 1}, {0, 0, 0, -1.5L}};
  my_float u[n + 1] = {0, 0.3L, -0.7L, 1.1L}, v[n + 1] = {0, 1, 0.25L, -2};
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      r[i][j] = r0[i][j];
      qt[i][j] = i == j ? 1.0L : 0.0L;
      // Computed before the update, which works on r in place. Element [2][1] becomes −0.7, so the
      // sum is no longer triangular and qr_update has to restore that form.
      expected[i][j] = r0[i][j] + u[i] * v[j];
    }
  solver.qr_update(r, qt, n, u, v);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      my_float product = 0.0L;
      // qt holds Qᵀ, so running k over its rows multiplies by Q.
      for (int k = 1; k <= n; ++k) product += qt[k][i] * r[k][j];
      EXPECT_NEAR(double(product), double(expected[i][j]), 1e-15) << i << "," << j;
      if (j < i) {
        EXPECT_NEAR(double(r[i][j]), 0.0, 1e-15) << "R is upper triangular";
      }
    }
  // And Qᵀ stays orthogonal.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      my_float dot = 0.0L;
      for (int k = 1; k <= n; ++k) dot += qt[i][k] * qt[j][k];
      EXPECT_NEAR(double(dot), i == j ? 1.0 : 0.0, 1e-15);
    }
  // solve_r takes the diagonal of R as a separate array, read here after the update.
  my_float d[n + 1] = {0, r[1][1], r[2][2], r[3][3]};
  my_float b[n + 1] = {0, 1, 2, 3};
  solver.solve_r(r, n, d, b);
  for (int i = 1; i <= n; ++i) {
    my_float row = 0.0L;
    // b now holds the solution in place of the right side 1, 2, 3, so row i of R times b must give
    // i back. Summing starts at the diagonal, as R is upper triangular.
    for (int j = i; j <= n; ++j) row += r[i][j] * b[j];
    EXPECT_NEAR(double(row), double(i), 1e-15);
  }
  free_my_matrix(r, 1, n, 1, n);
  free_my_matrix(qt, 1, n, 1, n);
  free_my_matrix(expected, 1, n, 1, n);
}
