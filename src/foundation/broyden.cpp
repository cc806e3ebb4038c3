// 1-based extended-precision vectors and matrices, and the Broyden solver.
#include "foundation/broyden.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/errors.h"

namespace {

// Finds x with F(x) = 0 for n equations by a quasi-Newton iteration over arrays whose first
// element has index 1. The driver factors a Jacobian into Q^T and R, solves for a step, and lets
// the line search shorten it until half the sum of squares of F falls enough. Later iterations
// patch the factors with a rank-one update unless an analytic Jacobian is in use or the search has
// stalled. Each trial evaluation also refreshes the member fvec, which the convergence test and
// the next update read, so the helpers depend on the driver having set n and fvec first.
constexpr int MAXITS = 200;
constexpr my_float TOLF = kBroydnFunctionTolerance;
// The starting point must pass a test a hundred times stricter than the one used after a step, so
// a guess that is merely close still gets at least one iteration.
constexpr my_float TOLF_START = 0.01L * TOLF;
constexpr my_float EPS = 1.0e-7L;
constexpr my_float TOLX = 1.0e-7L;
constexpr my_float TOLMIN = 1.0e-6L;
constexpr my_float STPMX = 1000.0L;
constexpr my_float FD_STEP = 1.0e-4L;
constexpr my_float ALF = 1.0e-4L;

// The report ends the operation; the throw also stands when the log is
// disabled and the report itself returns.
[[noreturn]] void out_of_memory(const char* function) {
  message_log.print_message(MEMORY, my_string(function), 0);
  throw OUT_OF_MEMORY;
}

// A zero sign counts as positive, so the result is nonzero whenever the magnitude is.
my_float sign_of(my_float magnitude, my_float sign) { return sign >= 0.0L ? std::fabs(magnitude) : -std::fabs(magnitude); }

// NaN when any value is NaN, so that NaN function values never pass for
// convergence.
my_float largest_abs(const my_float* v, int n) {
  my_float m = 0.0L;
  for (int i = 1; i <= n; ++i)
    if (!(std::fabs(v[i]) <= m)) m = std::fabs(v[i]);
  return m;
}

}  // namespace

// Shifts the pointer so that v[nl] is the block's second value; vector(1, 5) allocates 6 values
// and v[0] is the spare one. The values start at zero.
my_float* vector(int nl, int nh) {
  // An empty or reversed range still gets its one spare value.
  const long long count = std::max(static_cast<long long>(nh) - nl + 2, 1LL);
  my_float* block = new (std::nothrow) my_float[count]();
  if (!block) out_of_memory("my_float *vector() : ");
  return block + 1 - nl;
}

// Undoes the shift made by vector, so nl must be the same lower bound that was passed there; nh is
// not used.
void free_my_vector(my_float* v, int nl, int nh) {
  if (v) delete[] (v + nl - 1);
}

// All values sit in one zeroed block, with row pointers spaced by the column count, so the matrix
// takes two allocations whatever its number of rows.
my_float** my_matrix(int nrl, int nrh, int ncl, int nch) {
  const long long rows = std::max(static_cast<long long>(nrh) - nrl + 1, 0LL);
  const long long columns = std::max(static_cast<long long>(nch) - ncl + 1, 0LL);
  my_float** table = new (std::nothrow) my_float*[rows + 1];
  my_float* block = table ? new (std::nothrow) my_float[rows * columns + 1]() : nullptr;
  if (!block) {
    delete[] table;
    out_of_memory("my_float **my_matrix() : ");
  }
  // One spare row pointer and one spare value, as a vector has.
  table += 1 - nrl;
  table[nrl] = block + 1 - ncl;
  for (int i = nrl + 1; i <= nrh; ++i) table[i] = table[i - 1] + columns;
  return table;
}

// The block is reached through the first row pointer and must go before the table that holds it.
// Swapping or reordering row pointers beforehand would make this free the wrong address.
void free_my_matrix(my_float** m, int nrl, int nrh, int ncl, int nch) {
  if (!m) return;
  delete[] (m[nrl] + ncl - 1);
  delete[] (m + nrl - 1);
}

// Leaves F(x) in fvec as a side effect, which is how the line search hands the new function values
// back to broydn.
my_float TBroyden::half_sum_of_squares(my_float* x) {
  value_function(n, x, fvec);
  my_float sum = 0.0L;
  for (int i = 1; i <= n; ++i) sum += fvec[i] * fvec[i];
  return 0.5L * sum;
}

// Forward differences, one evaluation of F per column. On entry fvec must already hold F at x;
// J[i][j] receives the change of function i per unit of variable j, and x is put back exactly
// after each column.
void TBroyden::approx_fdjac(int n, my_float* x, my_float* fvec, my_float** J) {
  my_float* f = new (std::nothrow) my_float[std::max(n + 1, 1)]();
  if (!f) out_of_memory("TBroyden::approx_fdjac()");
  struct Release {
    my_float* p;
    ~Release() { delete[] p; }
  } release{f};
  for (int j = 1; j <= n; ++j) {
    const my_float temp = x[j];
    // The step is relative: x = 2 is moved by 0.0002. A zero variable takes the plain 0.0001,
    // since a zero step would divide by zero below.
    my_float h = FD_STEP * std::fabs(temp);
    if (h == 0.0L) h = FD_STEP;
    x[j] = temp + h;
    h = x[j] - temp;  // the step actually taken
    value_function(n, x, f);
    x[j] = temp;
    for (int i = 1; i <= n; ++i) J[i][j] = (f[i] - fvec[i]) / h;
  }
}

// Householder QR in place. Afterwards R's off-diagonal part lies above the diagonal of a, its
// diagonal is in d, and the reflection vectors fill the rest of a with their divisors in c. A
// first column (3, 4) is scaled to (0.75, 1), giving sigma 1.25, a[1][1] = 2, c[1] = 2.5 and d[1]
// = -5.
void TBroyden::qr_decompose(my_float** a, int n, my_float* c, my_float* d, int& singular) {
  singular = 0;
  for (int k = 1; k < n; ++k) {
    my_float scale = 0.0L;
    for (int i = k; i <= n; ++i) scale = std::max(scale, std::fabs(a[i][k]));
    if (scale == 0.0L) {
      singular = 1;
      c[k] = d[k] = 0.0L;
      continue;
    }
    for (int i = k; i <= n; ++i) a[i][k] /= scale;
    my_float sum = 0.0L;
    for (int i = k; i <= n; ++i) sum += a[i][k] * a[i][k];
    // Sigma takes the sign of the diagonal element, so the addition below cannot cancel and c[k]
    // stays positive.
    const my_float sigma = sign_of(std::sqrt(sum), a[k][k]);
    a[k][k] += sigma;
    c[k] = sigma * a[k][k];
    d[k] = -scale * sigma;
    for (int j = k + 1; j <= n; ++j) {
      sum = 0.0L;
      for (int i = k; i <= n; ++i) sum += a[i][k] * a[i][j];
      const my_float tau = sum / c[k];
      for (int i = k; i <= n; ++i) a[i][j] -= tau * a[i][k];
    }
  }
  d[n] = a[n][n];
  if (d[n] == 0.0L) singular = 1;
}

// Applies one plane rotation to rows i and i+1 of both r and qt, which leaves the product Q R
// unchanged. The cosine and sine are a and b over their joint length, computed from the ratio of
// the smaller to the larger so that no square overflows. In r the columns before i are skipped
// because both rows are zero there.
void TBroyden::rotate(my_float** r, my_float** qt, int n, int i, my_float a, my_float b) {
  my_float c, s;
  if (a == 0.0L) {
    c = 0.0L;
    s = b >= 0.0L ? 1.0L : -1.0L;
  } else if (std::fabs(a) > std::fabs(b)) {
    const my_float fact = b / a;
    c = sign_of(1.0L / std::sqrt(1.0L + fact * fact), a);
    s = fact * c;
  } else {
    const my_float fact = a / b;
    s = sign_of(1.0L / std::sqrt(1.0L + fact * fact), b);
    c = fact * s;
  }
  for (int j = i; j <= n; ++j) {
    const my_float y = r[i][j], w = r[i + 1][j];
    r[i][j] = c * y - s * w;
    r[i + 1][j] = s * y + c * w;
  }
  for (int j = 1; j <= n; ++j) {
    const my_float y = qt[i][j], w = qt[i + 1][j];
    qt[i][j] = c * y - s * w;
    qt[i + 1][j] = s * y + c * w;
  }
}

// Turns the factors of Q R into those of Q (R + u v^T) in about n squared operations instead of a
// new factorisation. The first pass rotates u from the bottom up until only u[1] is left, for
// example (3, 4) becomes (5, 0), which fills r just below its diagonal. The product then touches
// row 1 alone, and the second pass clears that subdiagonal. u is overwritten.
void TBroyden::qr_update(my_float** r, my_float** qt, int n, my_float* u, my_float* v) {
  int k = n;
  while (k > 1 && u[k] == 0.0L) --k;
  for (int i = k - 1; i >= 1; --i) {
    rotate(r, qt, n, i, u[i], -u[i + 1]);
    if (u[i] == 0.0L) {
      u[i] = std::fabs(u[i + 1]);
    } else if (std::fabs(u[i]) > std::fabs(u[i + 1])) {
      const my_float q = u[i + 1] / u[i];
      u[i] = std::fabs(u[i]) * std::sqrt(1.0L + q * q);
    } else {
      const my_float q = u[i] / u[i + 1];
      u[i] = std::fabs(u[i + 1]) * std::sqrt(1.0L + q * q);
    }
  }
  for (int j = 1; j <= n; ++j) r[1][j] += u[1] * v[j];
  for (int i = 1; i < k; ++i) rotate(r, qt, n, i, r[i][i], -r[i + 1][i]);
}

// Back substitution in place: b enters as the right-hand side and leaves as the solution. The
// diagonal is read from d, not from a, and must have no zeros; broydn returns before this call if
// it finds one.
void TBroyden::solve_r(my_float** a, int n, my_float* d, my_float* b) {
  b[n] /= d[n];
  for (int i = n - 1; i >= 1; --i) {
    my_float sum = 0.0L;
    for (int j = i + 1; j <= n; ++j) sum += a[i][j] * b[j];
    b[i] = (b[i] - sum) / d[i];
  }
}

void TBroyden::lnsrch(int n, my_float* xold, my_float fold, my_float* g, my_float* p, my_float* x, my_float& f,
                      my_float stpmax, int& check) {
  check = 0;
  my_float sum = 0.0L;
  for (int i = 1; i <= n; ++i) sum += p[i] * p[i];
  sum = std::sqrt(sum);
  // Scaling p before the slope is taken keeps the slope consistent with the step actually tried.
  if (sum > stpmax)
    for (int i = 1; i <= n; ++i) p[i] *= stpmax / sum;
  my_float slope = 0.0L;
  for (int i = 1; i <= n; ++i) slope += g[i] * p[i];
  my_float test = 0.0L;
  for (int i = 1; i <= n; ++i) test = std::max(test, std::fabs(p[i]) / std::max(std::fabs(xold[i]), 1.0L));
  // Below this factor every variable would move by less than TOLX relative to its size (or to 1 if
  // smaller). With a largest relative change of 0.5 the limit is 2e-7.
  const my_float alamin = TOLX / test;
  my_float alam = 1.0L, alam2 = 0.0L, f2 = 0.0L;
  for (;;) {
    for (int i = 1; i <= n; ++i) x[i] = xold[i] + alam * p[i];
    f = half_sum_of_squares(x);
    // Written as "not at least alamin" so that a factor gone NaN (from NaN
    // function values) ends the search instead of looping for ever.
    if (!(alam >= alamin)) {
      for (int i = 1; i <= n; ++i) x[i] = xold[i];
      check = 1;
      return;
    }
    if (f <= fold + ALF * alam * slope) return;
    my_float tmplam;
    if (alam == 1.0L) {
      // Minimum of the parabola through fold, the slope and the full step's value. With fold 1,
      // slope -2 and f 3 the next factor is 2 / 8 = 0.25.
      tmplam = -slope / (2.0L * (f - fold - slope));
    } else {
      // From the second cut on, a cubic is fitted through the last two trials, hence alam2 and f2;
      // a and b are its third and second order coefficients.
      const my_float rhs1 = f - fold - alam * slope;
      const my_float rhs2 = f2 - fold - alam2 * slope;
      const my_float a = (rhs1 / (alam * alam) - rhs2 / (alam2 * alam2)) / (alam - alam2);
      const my_float b = (-alam2 * rhs1 / (alam * alam) + alam * rhs2 / (alam2 * alam2)) / (alam - alam2);
      if (a == 0.0L) {
        tmplam = -slope / (2.0L * b);
      } else {
        const my_float disc = b * b - 3.0L * a * slope;
        if (disc < 0.0L) {
          check = 1;
          return;
        }
        tmplam = (-b + std::sqrt(disc)) / (3.0L * a);
      }
      tmplam = std::min(tmplam, 0.5L * alam);
    }
    alam2 = alam;
    f2 = f;
    // No cut goes below a tenth of the previous factor, so a poor fit cannot collapse the step at
    // once.
    alam = std::max(tmplam, 0.1L * alam);
  }
}

void TBroyden::broydn(my_float* x, int n, int& check) {
  this->n = n;
  check = 1;
  if (n < 1) return;
  // Ten vectors and two matrices indexed from 1, carved from storage kept in the solver.
  const std::size_t stride = static_cast<std::size_t>(n) + 1;
  try {
    // The pointers below are taken only after this sizing, since it may move the storage. For n =
    // 3 it holds 40 vector values, 18 matrix values and 2 spare.
    work_values.assign(10 * stride + 2 * static_cast<std::size_t>(n) * n + 2, 0.0L);
    work_rows.resize(2 * stride);
  } catch (const std::bad_alloc&) {
    out_of_memory("TBroyden::broydn()");
  }
  my_float* next = work_values.data();
  auto take = [&] {
    my_float* v = next;
    next += stride;
    return v;
  };
  my_float *c = take(), *d = take(), *fvcold = take(), *g = take(), *p = take(), *s = take(), *t = take(),
           *w = take(), *xold = take();
  fvec = take();
  // Clears the member on each way out, exceptions included, because it points into work storage
  // that the next call may move.
  struct ReleaseFvec {
    my_float*& field;
    ~ReleaseFvec() { field = nullptr; }
  } release_fvec{fvec};
  my_float** qt = work_rows.data();
  my_float** r = work_rows.data() + stride;
  for (int i = 1; i <= n; ++i) {
    // The -1 makes column 1 the first value of the row; the n by n values of r follow directly
    // after those of qt.
    qt[i] = next + static_cast<std::size_t>(i - 1) * n - 1;
    r[i] = next + static_cast<std::size_t>(n) * n + static_cast<std::size_t>(i - 1) * n - 1;
  }

  my_float f = half_sum_of_squares(x);
  if (largest_abs(fvec, n) < TOLF_START) {
    check = 0;
    return;
  }
  my_float sum = 0.0L;
  for (int i = 1; i <= n; ++i) sum += x[i] * x[i];
  const my_float stpmax = STPMX * std::max(std::sqrt(sum), static_cast<my_float>(n));
  bool restart = true;
  for (int its = 1; its <= MAXITS; ++its) {
    if (restart) {
      if (use_jacobian) jacobian_function(n, x, r);
      else approx_fdjac(n, x, fvec, r);
      int singular;
      qr_decompose(r, n, c, d, singular);
      if (singular) {
        check = 1;
        return;
      }
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) qt[i][j] = 0.0L;
        qt[i][i] = 1.0L;
      }
      // Applies the stored reflections to the identity, which yields Q^T. This has to come before
      // the next loop, which overwrites the reflection vectors with zeros and R's diagonal.
      for (int k = 1; k < n; ++k) {
        if (c[k] == 0.0L) continue;
        for (int j = 1; j <= n; ++j) {
          sum = 0.0L;
          for (int i = k; i <= n; ++i) sum += r[i][k] * qt[i][j];
          sum /= c[k];
          for (int i = k; i <= n; ++i) qt[i][j] -= sum * r[i][k];
        }
      }
      for (int i = 1; i <= n; ++i) {
        r[i][i] = d[i];
        for (int j = 1; j < i; ++j) r[i][j] = 0.0L;
      }
    } else {
      // Broyden's update: the matrix is corrected by (change in F - B s) s^T / (s . s), so that it
      // reproduces the last step exactly. t holds R s first, and Q^T w later.
      for (int i = 1; i <= n; ++i) s[i] = x[i] - xold[i];
      for (int i = 1; i <= n; ++i) {
        sum = 0.0L;
        for (int j = i; j <= n; ++j) sum += r[i][j] * s[j];
        t[i] = sum;
      }
      bool skip = true;
      for (int i = 1; i <= n; ++i) {
        sum = 0.0L;
        for (int j = 1; j <= n; ++j) sum += qt[j][i] * t[j];
        w[i] = fvec[i] - fvcold[i] - sum;
        // Differences at rounding level are treated as zero; if all of them are, the old factors
        // are kept.
        if (std::fabs(w[i]) < EPS * (std::fabs(fvec[i]) + std::fabs(fvcold[i]))) w[i] = 0.0L;
        if (w[i] != 0.0L) skip = false;
      }
      if (!skip) {
        for (int i = 1; i <= n; ++i) {
          sum = 0.0L;
          for (int j = 1; j <= n; ++j) sum += qt[i][j] * w[j];
          t[i] = sum;
        }
        my_float den = 0.0L;
        for (int i = 1; i <= n; ++i) den += s[i] * s[i];
        for (int i = 1; i <= n; ++i) s[i] /= den;
        qr_update(r, qt, n, t, s);
        for (int i = 1; i <= n; ++i) {
          if (r[i][i] == 0.0L) {
            check = 1;
            return;
          }
          d[i] = r[i][i];
        }
      }
    }
    for (int i = 1; i <= n; ++i) {
      sum = 0.0L;
      for (int j = 1; j <= n; ++j) sum += qt[i][j] * fvec[j];
      g[i] = sum;
    }
    // Multiplies by R^T in place to give the gradient of f. It must run from n down, as element i
    // needs the elements before it still unmodified.
    for (int i = n; i >= 1; --i) {
      sum = 0.0L;
      for (int j = 1; j <= i; ++j) sum += r[j][i] * g[j];
      g[i] = sum;
    }
    for (int i = 1; i <= n; ++i) {
      xold[i] = x[i];
      fvcold[i] = fvec[i];
    }
    const my_float fold = f;
    for (int i = 1; i <= n; ++i) {
      sum = 0.0L;
      for (int j = 1; j <= n; ++j) sum += qt[i][j] * fvec[j];
      p[i] = -sum;
    }
    solve_r(r, n, d, p);
    lnsrch(n, xold, fold, g, p, x, f, stpmax, check);
    if (largest_abs(fvec, n) < TOLF) {
      check = 0;
      return;
    }
    if (check) {
      // A search that fails on a fresh Jacobian has nothing better to try, so check stays 1. With
      // an analytic Jacobian this is so at each failure.
      if (restart) return;
      my_float test = 0.0L;
      const my_float den = std::max(f, 0.5L * n);
      for (int i = 1; i <= n; ++i) test = std::max(test, std::fabs(g[i]) * std::max(std::fabs(x[i]), 1.0L) / den);
      // A nearly flat gradient away from a root means a local minimum of f, reported with check 1;
      // otherwise the Jacobian is rebuilt and the iteration goes on.
      if (test < TOLMIN) return;
      restart = true;
    } else {
      // An analytic Jacobian is cheap: take a fresh one every iteration.
      restart = use_jacobian != 0;
      my_float test = 0.0L;
      for (int i = 1; i <= n; ++i)
        test = std::max(test, std::fabs(x[i] - xold[i]) / std::max(std::fabs(x[i]), 1.0L));
      // Check is 0 here, so a step too small to matter counts as success even though F has not met
      // TOLF.
      if (test < TOLX) return;
    }
  }
  check = 1;
}
