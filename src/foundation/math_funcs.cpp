// ln Γ, ln n! and the chi-square tail probability.
#include "foundation/math_funcs.h"

#include <cmath>
#include <ostream>

#include "foundation/errors.h"

namespace {

// Computes ln Γ from one set of coefficients and builds log factorials and the chi-square tail on
// it. The tail function halves its arguments and picks a series or a continued fraction by their
// size; both scale their result by the same prefactor. Small factorials are computed on first use
// and then kept for the life of the process.
constexpr double lanczos[6] = {76.18009172947146,     -86.50532032941678,    24.01409824083091,
                               -1.231739572450155,    0.1208650973866179e-2, -0.5395239384953e-5};

// An entry of 0.0 has not been computed yet (ln n! > 0 for every n >= 2).
double factln_cache[101];
// Static storage starts as zeros, so every entry begins as not computed; index n holds ln n!,
// hence 101 entries for n up to 100.
long double factlnl_cache[101];

void report_numerical_error(const char* function) { message_log.print_message(ERROR, my_string(function), 105); }

// The common factor exp(-x + a ln x - ln Γ(a)) of both incomplete gamma forms.
float gamma_prefactor(float a, float x, float gln) { return std::exp(-x + a * std::log(x) - gln); }

}  // namespace

double gammln(double x) {
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  for (int j = 0; j < 6; ++j) ser += lanczos[j] / (x + (j + 1));
  // Dividing by x turns the approximation of Γ(x + 1) into Γ(x), so x must not be 0. Staying in
  // logarithms keeps large arguments finite: 171! is beyond a double, its logarithm is not.
  return std::log(2.5066282746310007 * ser / x) - tmp;
}

long double gammlnl(long double x) {
  long double tmp = x + 5.5L;
  tmp -= (x + 0.5L) * std::log(static_cast<double>(tmp));
  long double ser = 1.000000000190015L;
  for (int j = 0; j < 6; ++j) ser += lanczos[j] / (x + (j + 1));
  return std::log(2.5066282746310007L * ser / x) - tmp;
}

double factln(int n) {
  if (n < 0) {
    report_numerical_error("factln(int n) negative factorial: setting it to zero");
    return 0.0;
  }
  if (n <= 1) return 0.0;
  if (n <= 100) {
    if (factln_cache[n] == 0.0) factln_cache[n] = gammln(n + 1.0);
    return factln_cache[n];
  }
  return gammln(n + 1.0);
}

long double factlnl(int n) {
  if (n < 0) {
    if (std::ostream* log = log_stream) *log << "factlnl(int n) negative factorial: setting it to zero\n";
    return 0.0L;
  }
  if (n <= 1) return 0.0L;
  if (n <= 100) {
    if (factlnl_cache[n] == 0.0L) factlnl_cache[n] = gammlnl(n + 1.0L);
    return factlnl_cache[n];
  }
  return gammlnl(n + 1.0L);
}

void gcf(float* gammcf, float a, float x, float* gln) {
  constexpr int itmax = 100;
  constexpr float eps = 3.0e-7f;
  constexpr float fpmin = 1.0e-30f;
  *gln = static_cast<float>(gammln(a));
  float b = x + 1.0f - a;
  // A very large start stands in for infinity, so an / c hardly counts in the first step. The
  // fpmin floors below keep c and d from becoming zero divisors.
  float c = 1.0f / fpmin;
  float d = 1.0f / b;
  float h = d;
  int i = 1;
  for (; i <= itmax; ++i) {
    const float an = -i * (i - a);
    b += 2.0f;
    d = an * d + b;
    if (std::fabs(d) < fpmin) d = fpmin;
    c = b + an / c;
    if (std::fabs(c) < fpmin) c = fpmin;
    d = 1.0f / d;
    const float del = d * c;
    h *= del;
    if (std::fabs(del - 1.0f) < eps) break;
  }
  // A break leaves i at itmax or less, so only a loop that ran out is reported; the last value is
  // stored all the same.
  if (i > itmax) report_numerical_error("gcf() a too large, ITMAX too small in gcf");
  *gammcf = gamma_prefactor(a, x, *gln) * h;
}

void gser(float* gamser, float a, float x, float* gln) {
  constexpr int itmax = 100;
  constexpr float eps = 3.0e-7f;
  *gln = static_cast<float>(gammln(a));
  // Returns before the prefactor would take the logarithm of x.
  if (x <= 0.0f) {
    if (x < 0.0f) report_numerical_error("gser() x less than 0");
    *gamser = 0.0f;
    return;
  }
  float ap = a;
  float del = 1.0f / a;
  float sum = del;
  for (int n = 1; n <= itmax; ++n) {
    ap += 1.0f;
    // Each term is the last one times x / (a + n): for a = 1, x = 1 they are 1, 1/2, 1/6, and the
    // sum nears e - 1.
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * eps) {
      *gamser = sum * gamma_prefactor(a, x, *gln);
      return;
    }
  }
  report_numerical_error("gser() a too large, ITMAX too small ");
  // The partial sum is the best value there is; it errs on the low side.
  *gamser = sum * gamma_prefactor(a, x, *gln);
}

float Prob_of_chi_sq(float df, float chi2) {
  const float a = df / 2.0f;
  const float x = chi2 / 2.0f;
  if (x < 0.0f) {
    report_numerical_error("Prob_of_chi_sq()  invalid arguments");
    return -1.0f;
  }
  if (a <= 0.0f) return -1.0f;
  float value, gln;
  // Each form is used where it converges quickly. With df = 2, chi2 = 2 gives x = 1 < 2, so the
  // series runs and the result is 1 - 0.632 = 0.368; chi2 = 4 gives x = 2 and the continued
  // fraction, 0.135.
  if (x < a + 1.0f) {
    gser(&value, a, x, &gln);
    return 1.0f - value;
  }
  gcf(&value, a, x, &gln);
  return value;
}
