// Gene diversity of a sample or of an allele-count vector, and the four theta estimators: from the
// homozygosity (theta(H)), the number of haplotypes (theta(k), with its interval), the segregating sites
// (theta(S)) and the mean number of pairwise differences (theta(pi)).
#include <cmath>

#include "popstats/stirling.h"
#include "project/popgenetics.h"

namespace {

// An infinite theta is stored as the largest finite single-precision value.
constexpr double infinite_theta = 3.4028234663852886e38;

// Bracket widening of theta(k)'s bounds: the probabilities are monotone in theta, so a few dozen steps of a
// factor 3 reach any bound; the cap only guards against a flat or broken curve.
constexpr int max_bracket_steps = 200;

double relative_frequency(double x, double n) { return x >= 1.0 ? x / n : x; }

// g(t) = 1/F - 1 for the expected homozygosity F of the stepwise-free model; theta(H) solves g(t) = d.
double theta_H_equation(double t) { return t * (1.0 + 2.0 * (t + 1.0) / ((t + 2.0) * (t + 3.0))); }

// False position on g(t) = d, d = 1/c - 1.
double solve_theta_H(double c)
{
    const double d = 1.0 / c - 1.0;
    double lower = d > 1.0 ? d - 1.0 : 0.001;
    double upper = d + 1.0;
    double g_lower = theta_H_equation(lower) - d;
    double g_upper = theta_H_equation(upper) - d;
    double t = upper;
    for (int step = 0; step < 1000; ++step) {
        t = upper - g_upper * (upper - lower) / (g_upper - g_lower);
        const double r = theta_H_equation(t) - d;
        if (r > 0.0) {
            upper = t;
            g_upper = r;
        } else {
            lower = t;
            g_lower = r;
        }
        if (std::fabs(r) <= 1e-7) break;
    }
    return t;
}

double theta_H_sd(double t, double c, double s)
{
    const double a = (t + 2.0) * (t + 3.0);
    return s * a * a / (c * c * (t + 1.0) * (a * (t + 4.0) + 10.0 * (t + 2.0) + 4.0));
}

// Halves [lower, upper] while it is wider than 1e-7 (at most 10,000 times): the midpoint replaces the lower end
// when `keeps_lower(mid)`, else the upper end; the last midpoint. A large theta has no midpoint strictly inside
// an interval of a few units in the last place, so the halving stops there with the value it would keep giving.
template <class KeepsLower>
double bisect(double lower, double upper, KeepsLower keeps_lower)
{
    double mid = 0.5 * (lower + upper);
    for (int i = 0; i < 10000 && std::fabs(upper - lower) > 1e-7; ++i) {
        mid = 0.5 * (lower + upper);
        if (mid == lower || mid == upper) break;
        if (keeps_lower(mid))
            lower = mid;
        else
            upper = mid;
    }
    return mid;
}

void harmonic_sums(int n, double& a1, double& a2)
{
    a1 = a2 = 0.0;
    for (int i = 1; i < n; ++i) {
        a1 += 1.0 / i;
        a2 += 1.0 / (static_cast<double>(i) * i);
    }
}

}  // namespace

double* PopGenetics::homozygosity()
{
    const double n = sample_size;
    double h = 0.0;
    for (int i = 0; i < haplotypes.item_count; ++i) {
        const double p = relative_frequency(haplotypes[i]->count, n);
        h += p * p;
    }
    Homozygosity = h;
    return &Homozygosity;
}

double* PopGenetics::gene_diversity()
{
    const double n = sample_size;
    if (static_cast<double>(entry_count) == n) {
        GeneDiversity = 1.0;
        GeneHomozygosity = 0.0;
    } else if (n > 1.0) {
        const double h = *homozygosity();
        double H = (1.0 - h) * n / (n - 1.0);
        if (H > 1.0) H = 1.0;
        GeneDiversity = H;
        GeneHomozygosity = 1.0 - H;
    } else {
        GeneDiversity = 0.0;
        GeneHomozygosity = 1.0;
    }
    return &GeneHomozygosity;
}

double* PopGenetics::gene_diversity_sd()
{
    const double n = sample_size;
    const double h = *homozygosity();
    double c3 = 0.0;
    for (int i = 0; i < haplotypes.item_count; ++i) {
        const double p = relative_frequency(haplotypes[i]->count, n);
        c3 += p * p * p;
    }
    if (n <= 1.0) {
        GeneDiversitySD = 0.0;
    } else {
        const double v = 2.0 / (n * (n - 1.0)) * (2.0 * (n - 2.0) * (c3 - h * h) + h - h * h);
        GeneDiversitySD = std::sqrt(v);
    }
    return &GeneDiversitySD;
}

double PopGenetics::vector_homozygosity(const double* values, int count)
{
    double h = 0.0;
    for (int i = 0; i < count; ++i) {
        const double p = relative_frequency(values[i], sample_size);
        h += p * p;
    }
    EwensF = h;
    return h;
}

double PopGenetics::vector_gene_homozygosity(const double* values, int count)
{
    const double n = sample_size;
    if (static_cast<double>(count) == n) return 0.0;
    if (n <= 1.0) return 1.0;
    double H = (1.0 - vector_homozygosity(values, count)) * n / (n - 1.0);
    if (H > 1.0) H = 1.0;
    return 1.0 - H;
}

double* PopGenetics::theta_H()
{
    if (static_cast<double>(entry_count) == sample_size) {
        ThetaH = infinite_theta;
        return &ThetaH;
    }
    const double c = *gene_diversity();
    if (c == 1.0) {
        ThetaH = ThetaHsd = 0.0;
        return &ThetaH;
    }
    if (c <= 0.0) {
        ThetaH = ThetaHsd = infinite_theta;
        return &ThetaH;
    }
    ThetaH = solve_theta_H(c);
    ThetaHsd = theta_H_sd(ThetaH, c, *gene_diversity_sd());
    return &ThetaH;
}

double PopGenetics::vector_theta_H(const double* values, int count)
{
    if (static_cast<double>(count) == sample_size) return infinite_theta;
    const double c = vector_gene_homozygosity(values, count);
    if (c == 1.0) {
        ThetaH = ThetaHsd = 0.0;
        return 0.0;
    }
    if (c <= 0.0) {
        ThetaH = ThetaHsd = infinite_theta;
        return infinite_theta;
    }
    ThetaH = solve_theta_H(c);
    ThetaHsd = theta_H_sd(ThetaH, c, *gene_diversity_sd());
    return ThetaH;
}

double PopGenetics::expected_num_alleles(double theta, int n)
{
    double e = 1.0;
    if (theta > 0.0) {
        e = 0.0;
        for (int i = 0; i < n; ++i) e += theta / (theta + i);
    }
    ExpectedNumAlleles = e;
    return e;
}

double* PopGenetics::theta_k(int n, int k, double alpha)
{
    if (k <= 1) {
        ThetaK = ThetaKLow = ThetaKHigh = 0.0;
        return &ThetaK;
    }
    // Point estimate: E[K](theta) = k, bracketed then bisected.
    double lower = 0.1, upper = 10.0;
    for (int i = 0; i < 10000 && expected_num_alleles(lower, n) > k; ++i) lower /= 10.0;
    for (int i = 0; i < 10000 && expected_num_alleles(upper, n) < k; ++i) upper *= 10.0;
    ThetaK = bisect(lower, upper, [&](double t) { return expected_num_alleles(t, n) <= k; });

    if (n >= ewens_max_genes) {
        ThetaKLow = 0.0;
        ThetaKHigh = 100000000.0;
        return &ThetaK;
    }

    // Upper bound: P(K < k | theta) = alpha / 2.
    const double a = alpha / 2.0;
    lower = upper = ThetaK;
    for (int i = 0; i < max_bracket_steps && prob_fewer_alleles(k, n, lower) < a; ++i) lower /= 3.0;
    for (int i = 0; i < max_bracket_steps && prob_fewer_alleles(k, n, upper) > a; ++i) upper *= 3.0;
    ThetaKHigh = bisect(lower, upper, [&](double t) { return prob_fewer_alleles(k, n, t) > a; });

    // Lower bound: P(K <= k | theta) = 1 - alpha / 2.
    const double b = 1.0 - alpha / 2.0;
    auto at_most = [&](double t) { return prob_fewer_alleles(k, n, t) + prob_exact_alleles(k, n, t); };
    lower = upper = ThetaK;
    for (int i = 0; i < max_bracket_steps && at_most(lower) < b; ++i) lower /= 3.0;
    for (int i = 0; i < max_bracket_steps && at_most(upper) > b; ++i) upper *= 3.0;
    ThetaKLow = bisect(lower, upper, [&](double t) { return at_most(t) > b; });
    return &ThetaK;
}

double* PopGenetics::theta_S(int n, int S)
{
    double a1, a2;
    harmonic_sums(n, a1, a2);
    if (a1 > 0.0) {
        ThetaS = S / a1;
        ThetaSsd = std::sqrt((a1 * a1 * S + a2 * static_cast<double>(S) * S) / (a1 * a1 * (a1 * a1 + a2)));
    } else {
        ThetaS = ThetaSsd = 0.0;
    }
    return &ThetaS;
}

double* PopGenetics::theta_pi_sd(double pi)
{
    const double n = sample_size;
    if (n >= 2.0) {
        ThetaPi = pi;
        ThetaPisd = std::sqrt((n + 1.0) / (3.0 * (n - 1.0)) * pi +
                              2.0 * (n * n + n + 3.0) / (9.0 * n * (n - 1.0)) * pi * pi);
    } else {
        ThetaPi = ThetaPisd = 0.0;
    }
    return &ThetaPi;
}
