// Tajima's D from the mean number of pairwise differences and the segregating sites, and Fu's FS from theta(pi)
// and the number of haplotypes.
#include <cmath>
#include <limits>

#include "foundation/errors.h"
#include "popstats/stirling.h"
#include "project/popgenetics.h"

namespace {

constexpr double infinite_theta = 3.4028234663852886e38;

struct TajimaTerms {
    double a1;
    double e2;
    double v;  // variance term e1 S + e2 S (S - 1)
};

TajimaTerms tajima_terms(int n, double S)
{
    double a1 = 0.0, a2 = 0.0;
    for (int i = 1; i < n; ++i) {
        a1 += 1.0 / i;
        a2 += 1.0 / (static_cast<double>(i) * i);
    }
    const double nn = n;
    const double b1 = (nn + 1.0) / (3.0 * (nn - 1.0));
    const double b2 = 2.0 * (nn * nn + nn + 3.0) / (9.0 * nn * (nn - 1.0));
    const double c1 = b1 - 1.0 / a1;
    const double c2 = b2 - (nn + 2.0) / (a1 * nn) + a2 / (a1 * a1);
    const double e1 = c1 / a1;
    double e2 = c2 / (a1 * a1 + a2);
    // e2 is 0 in exact arithmetic for n = 2 and 3; only rounding would decide its sign.
    if (std::fabs(e2) < 1e-12) e2 = 0.0;
    return {a1, e2, e1 * S + e2 * S * (S - 1.0)};
}

double* no_tajima_d(PopGenetics& sample)
{
    sample.TajimaD = 0.0;
    sample.TajimaP = -1.0;
    return &sample.TajimaD;
}

}  // namespace

double* PopGenetics::Tajima_D(const int& n, const double& pi, const double& S)
{
    const TajimaTerms c = tajima_terms(n, S);
    if (S <= 0.0 || c.v <= 0.0) return no_tajima_d(*this);
    TajimaD = (pi - S / c.a1) / std::sqrt(c.v);
    return &TajimaD;
}

double* PopGenetics::Tajima_D_checked(const int& n, const double& pi, const double& S)
{
    if (S <= 0.0) return no_tajima_d(*this);
    const TajimaTerms c = tajima_terms(n, S);
    const double t = pi - S / c.a1;
    if (std::fabs(t) < 1e-15)
        TajimaD = 0.0;  // the P value is left as it is
    else if (c.v <= 0.0)
        return no_tajima_d(*this);
    else
        TajimaD = t / std::sqrt(c.v);
    if (c.e2 <= 0.0) no_tajima_d(*this);
    return &TajimaD;
}

int PopGenetics::Fu_Fs(const double& theta, const int& k, double& out, int verbose)
{
    if (theta <= 0.0) {
        if (verbose) message_log.print_message(WARNING, "PopulDNA::Fu_Fs()", 187);
        out = infinite_theta;
        return 0;
    }
    if (sample_size >= ewens_max_genes) {
        if (verbose) message_log.print_message(WARNING, "PopulDNA::Fu_Fs()", 179);
        return 0;
    }
    // S' = P(K >= k) and 1 - S' = P(K < k), each summed in logarithms: a strongly negative FS is a tail far
    // below what 1 - P(K < k) could resolve.
    const EwensLogTails tails = ewens_log_tails(k, static_cast<int>(sample_size), theta);
    if (tails.at_least == -std::numeric_limits<double>::infinity()) {
        out = -infinite_theta;
        return 0;
    }
    if (tails.below == -std::numeric_limits<double>::infinity()) {
        out = infinite_theta;
        return 0;
    }
    out = tails.at_least - tails.below;
    return 1;
}
