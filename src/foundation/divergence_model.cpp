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

}  // namespace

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
