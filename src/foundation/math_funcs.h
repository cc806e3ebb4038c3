// Special functions of the statistics: ln Γ (Lanczos), ln n! with caches for
// n <= 100, and the upper-tail chi-square probability through the incomplete
// gamma function (series and continued fraction, single precision).
// Numerical failures are reported as ERROR 105 to the message log.
#pragma once

// ln Γ(x) for x > 0 (six-term Lanczos approximation, about 1e-10 absolute).
double gammln(double x);
long double gammlnl(long double x);

// ln(n!): cached for 2 <= n <= 100; a negative n is reported and gives 0.
double factln(int n);
// The same in extended precision with its own cache; a negative n writes a
// line to the log stream and gives 0.
long double factlnl(int n);

// Upper incomplete gamma ratio Q(a, x) by continued fraction (x >= a + 1);
// *gln receives ln Γ(a).
void gcf(float* gammcf, float a, float x, float* gln);
// Lower incomplete gamma ratio P(a, x) by series (x < a + 1); *gln receives
// ln Γ(a).
void gser(float* gamser, float a, float x, float* gln);

// Probability that a chi-square variable with df degrees of freedom is at
// least chi2; -1.0 for a negative chi2 (reported) or df <= 0 (not reported).
float Prob_of_chi_sq(float df, float chi2);
