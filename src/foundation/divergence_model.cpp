// Divergence of two populations of unequal sizes split from one ancestral population: tau, theta0 and the share
// k of theta0 that went to the first population, from the mean differences within each sample and between them.
#include <algorithm>
#include <cmath>

#include "foundation/broyden.h"
#include "foundation/random.h"

namespace {

// Exponentials of the equations and of the Jacobian, each with its own values beyond +-300.
my_float clamped_exp(my_float a)
{
    if (a < -300.0L) return 1e-50L;
    if (a > 300.0L) return 1e50L;
    return std::exp(a);
}

my_float jacobian_exp(my_float a)
{
    // The smallest normal float over 10 and the largest float times 10.
    if (a < -300.0L) return std::ldexp(1.0L, -126) / 10.0L;
    if (a > 300.0L) return (2.0L - std::ldexp(1.0L, -23)) * std::ldexp(1.0L, 127) * 10.0L;
    return std::exp(a);
}

void exponents(const my_float* x, my_float& A, my_float& B)
{
    A = (x[1] == 0.0L || x[2] == 0.0L) ? -400.0L : -x[3] / (x[1] * x[2]);
    B = (x[1] == 0.0L || 1.0L - x[2] == 0.0L) ? -400.0L : -x[3] / (x[1] * (1.0L - x[2]));
}

// Where the model has no solution. With p = theta0 k and q = theta0 (1 - k) the equations read
//   PiX_a = p + q e^(-tau/p),   PiX_b = q + p e^(-tau/q),   PiXY = p + q + tau,
// homogeneous, so only alpha = PiX_a / PiXY and beta = PiX_b / PiXY matter. Take alpha > 1 > beta (the model is
// symmetric in the two samples, k <-> 1 - k). Then
// - k in [0, 1]: tau >= 0 gives alpha, beta <= 1 and tau < 0 gives alpha, beta > 1, so neither;
// - k < 0, tau <= 0: beta >= 1;
// - k < 0, tau > 0: for a given alpha, beta is least where theta0 falls to 0, at alpha = (e^y - 1) / y and
//   beta = (1 - e^-y) / y;
// - k > 1, tau >= 0: beta >= 1;
// - k > 1, tau < 0: beta <= 0 or beta below an upper edge that rises towards 2 - alpha as alpha falls to 1 and
//   ends near alpha = 2.032.
// Between the two edges there is nothing to fit. (The tests hold the edges against the model's own statistics.)

// The least beta with k < 0 for alpha > 1.
double least_beta_with_negative_k(double alpha)
{
    double lo = 0.0, hi = 700.0;
    for (int i = 0; i < 64; ++i) {
        const double y = 0.5 * (lo + hi);
        (std::expm1(y) / y < alpha ? lo : hi) = y;
    }
    const double y = 0.5 * (lo + hi);
    return -std::expm1(-y) / y;
}

// With k > 1 and tau < 0, written with n = -q > 0 and x = -tau / n (PiXY = 1, theta0 = 1 + x n): alpha and beta,
// beta falling to 0 at n = 1 / (e^x - 1 - x). For fixed x, alpha rises and beta falls with n.
double alpha_beyond_one(double x, double n)
{
    return 1.0 + n * x - n * std::expm1(x * n / (1.0 + n * (1.0 + x)));
}

double beta_beyond_one(double x, double n) { return std::exp(-x) * (1.0 - n * (std::expm1(x) - x)); }

double n_where_beta_vanishes(double x) { return 1.0 / (std::expm1(x) - x); }

double alpha_where_beta_vanishes(double log_x)
{
    const double x = std::exp(log_x);
    return alpha_beyond_one(x, n_where_beta_vanishes(x));
}

// Golden-section search for the largest value of a unimodal f on [lo, hi].
template <class F>
double golden_max(F f, double lo, double hi, int iterations, double* where = nullptr)
{
    const double r = 0.5 * (std::sqrt(5.0) - 1.0);
    double x1 = hi - r * (hi - lo), x2 = lo + r * (hi - lo);
    double f1 = f(x1), f2 = f(x2);
    for (int i = 0; i < iterations; ++i) {
        if (f1 < f2) {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + r * (hi - lo);
            f2 = f(x2);
        } else {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - r * (hi - lo);
            f1 = f(x1);
        }
    }
    if (where) *where = f1 < f2 ? x2 : x1;
    return std::max(f1, f2);
}

// The t in [lo, hi] where the monotone g(t) crosses `level`.
template <class G>
double crossing(G g, double level, double lo, double hi)
{
    const bool rising = g(hi) > g(lo);
    for (int i = 0; i < 60; ++i) {
        const double t = 0.5 * (lo + hi);
        ((g(t) < level) == rising ? lo : hi) = t;
    }
    return 0.5 * (lo + hi);
}

// The n in (0, n_where_beta_vanishes(x)) with alpha_beyond_one(x, n) = alpha: Newton, kept inside its bracket.
double n_for_alpha(double x, double alpha)
{
    double lo = 0.0, hi = n_where_beta_vanishes(x), n = 0.5 * hi;
    for (int i = 0; i < 100; ++i) {
        const double p = 1.0 + n * (1.0 + x), u = x * n / p;
        const double f = 1.0 + n * x - n * std::expm1(u) - alpha;
        (f < 0.0 ? lo : hi) = n;
        const double slope = x - std::expm1(u) - n * std::exp(u) * x / (p * p);
        double next = n - f / slope;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        const bool settled = std::fabs(next - n) <= 1e-15 * n;
        n = next;
        if (settled) break;
    }
    return n;
}

// The largest alpha_where_beta_vanishes and its log x.
struct Peak {
    double alpha = 0.0, log_x = 0.0;
};

const Peak& peak_where_beta_vanishes()
{
    static const Peak peak = [] {
        Peak p;
        p.alpha = golden_max(alpha_where_beta_vanishes, -5.0, 3.0, 80, &p.log_x);
        return p;
    }();
    return peak;
}

// The largest beta > 0 with k > 1 for alpha > 1, or 0 when there is none.
double largest_beta_with_k_above_one(double alpha)
{
    constexpr double kLeast = -13.8;  // log of 1e-6: the largest beta lies at x near 0.17 (alpha - 1)
    const Peak& peak = peak_where_beta_vanishes();
    if (alpha >= peak.alpha) return 0.0;
    const double hi = crossing(alpha_where_beta_vanishes, alpha, peak.log_x, std::log(50.0));
    const double lo = alpha_where_beta_vanishes(kLeast) >= alpha
                          ? kLeast
                          : crossing(alpha_where_beta_vanishes, alpha, kLeast, peak.log_x);
    return golden_max(
        [alpha](double log_x) {
            const double x = std::exp(log_x);
            return beta_beyond_one(x, n_for_alpha(x, alpha));
        },
        lo, hi, 45);
}

}  // namespace

bool divergence_without_solution(double pix_a, double pix_b, double pixy)
{
    const double a = std::max(pix_a, pix_b), b = std::min(pix_a, pix_b), c = pixy;
    // The solver accepts statistics of the model within its tolerance (on the statistics over the largest).
    const double tolerance = static_cast<double>(kBroydnFunctionTolerance) * std::max(a, c);
    if (!(b > tolerance && c > tolerance)) return false;
    const double alpha_low = (a - tolerance) / (c + tolerance), alpha_high = (a + tolerance) / (c - tolerance);
    const double beta_low = (b - tolerance) / (c + tolerance), beta_high = (b + tolerance) / (c - tolerance);
    // Close to alpha = 1 the two edges meet; the margins cover the rounding of the edges.
    if (!(alpha_low > 1.0001 && beta_high < 1.0)) return false;
    if (!(beta_high < least_beta_with_negative_k(alpha_high) - 1e-9)) return false;
    return beta_low > largest_beta_with_k_above_one(alpha_low) + 1e-9;
}

void divergence_time_equations(int, my_float* x, my_float* f)
{
    my_float A, B;
    exponents(x, A, B);
    f[1] = x[1] * (x[2] + (1.0L - x[2]) * clamped_exp(A)) - x[4];
    f[2] = x[1] * ((1.0L - x[2]) + x[2] * clamped_exp(B)) - x[5];
    f[3] = x[1] + x[3] - x[6];
}

void divergence_time_jacobian(int, my_float* x, my_float** J)
{
    my_float A, B;
    exponents(x, A, B);
    const my_float m = 1.0L - x[2];
    const my_float FA = jacobian_exp(A), FB = jacobian_exp(B);
    J[1][1] = m * FA + x[2] + m * x[3] * FA / (x[1] * x[2]);
    J[1][2] = x[1] * (1.0L - FA + FA * m * x[3] / (x[1] * x[2] * x[2]));
    J[1][3] = -(m / x[2]) * FA;
    J[2][1] = x[2] * FB + m + x[2] * x[3] * FB / (x[1] * m);
    J[2][2] = x[1] * (FB - 1.0L - FB * x[2] * x[3] / (x[1] * m * m));
    J[2][3] = -(x[2] / m) * FB;
    J[3][1] = 1.0L;
    J[3][2] = 0.0L;
    J[3][3] = 1.0L;
}

TBroyden& TBroyden::init_divergence_model(my_float o1, my_float o2, my_float o3)
{
    observed[0] = o1;
    observed[1] = o2;
    observed[2] = o3;
    num_unknowns = 3;
    tries = 20;
    ok = 0;
    value_function = divergence_time_equations;
    jacobian_function = divergence_time_jacobian;
    use_jacobian = 1;
    point = model_point;
    return *this;
}

int TBroyden::solve_unless_without_solution(int max_tries)
{
    if (!divergence_without_solution(static_cast<double>(observed[0]), static_cast<double>(observed[1]),
                                     static_cast<double>(observed[2])))
        return solve_with_restarts(max_tries);
    // Every try after the first draws three numbers for its starting values.
    int seed = 1;
    for (int t = 1; t < max_tries; ++t)
        for (int draw = 0; draw < 3; ++draw) ran3(&seed);
    ok = 0;
    return 1;
}

int TBroyden::solve_with_restarts(int max_tries)
{
    my_float* x = point;
    for (int i = 0; i < 3; ++i) x[4 + i] = observed[i];
    ok = 0;
    int seed = 1;
    for (int t = 0; t < max_tries && ok == 0; ++t) {
        my_float s = std::max({x[4], x[5], x[6]});
        if (s == 0.0L) s = 1.0L;
        for (int i = 4; i <= 6; ++i) x[i] /= s;
        theta0 = (x[4] + x[5]) / 2.0L;
        tau = x[6] - theta0;
        k = x[4] + x[5] == 0.0L ? 0.5L : x[4] / (x[4] + x[5]);
        if (t > 0) {
            theta0 *= (200.0L * ran3(&seed) + 1.0L) * 0.01L;
            tau *= (200.0L * ran3(&seed) + 1.0L) * 0.01L;
            k *= (200.0L * ran3(&seed) + 1.0L) * 0.01L;
        }
        x[1] = theta0;
        x[2] = k;
        x[3] = tau;
        int check = 1;
        broydn(x, num_unknowns, check);
        ok = check == 0 ? 1 : 0;
        for (int i = 4; i <= 6; ++i) x[i] *= s;
        theta0 = s * x[1];
        k = x[2];
        tau = s * x[3];
        if (!(theta0 >= 0.0L)) ok = 0;
    }
    return ok == 1 ? 0 : 1;
}
