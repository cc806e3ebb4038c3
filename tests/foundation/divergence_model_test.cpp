// The divergence model: statistics made by the model from chosen parameters solve back to them, chosen statistics
// give the solutions nleqslv finds for the same equations, statistics without solution are told apart without
// solving (never one the model produces, always one the solver fails on, with the solver's draws), and the
// analytic Jacobian agrees with finite differences of the equations.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/broyden.h"
#include "foundation/random.h"

namespace {

void model_statistics(double theta0, double k, double tau, double* o)
{
    o[0] = theta0 * (k + (1 - k) * std::exp(-tau / (k * theta0)));
    o[1] = theta0 * ((1 - k) + k * std::exp(-tau / ((1 - k) * theta0)));
    o[2] = theta0 + tau;
}

TEST(DivergenceModel, StatisticsOfTheModelSolveBackToItsParameters)
{
    const struct {
        double theta0, k, tau;
    } cases[] = {{2.0, 0.3, 1.5}, {5.0, 0.5, 4.0}, {1.0, 0.7, 0.8}, {10.0, 0.2, 3.0}};
    int seed = -11;
    kavr::ran3_seed(&seed);
    TBroyden solver;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theta0);
        double o[3];
        model_statistics(c.theta0, c.k, c.tau, o);
        ASSERT_EQ(solver.init_divergence_model(o[0], o[1], o[2]).solve_with_restarts(50), 0);
        EXPECT_NEAR(double(solver.theta0), c.theta0, 1e-4 * c.theta0);
        EXPECT_NEAR(double(solver.k), c.k, 1e-4);
        EXPECT_NEAR(double(solver.tau), c.tau, 1e-4 * c.theta0);
    }
}

// Solutions from R's nleqslv (Broyden, double dogleg, tolerances 1e-15), computed once by
// oracle/divergence_nleqslv.R. The solver stops once every scaled equation is within 1e-4, so it agrees to that.
TEST(DivergenceModel, ChosenStatisticsGiveTheSolutionsOfNleqslv)
{
    const struct {
        double pix_a, pix_b, pixy, theta0, k, tau;
    } cases[] = {
        {2, 3, 4.5, 3.4204596702026171, 0.32799037717008533, 1.0795403297973833},
        {1.2, 0.8, 2, 1.4301681118248126, 0.64914574654212043, 0.56983188817518726},
        {4, 4, 5, 4.4710382681404006, 0.5, 0.52896173185959927},
        {0.35, 1.1, 1.6, 1.1767002132519488, 0.18301048649906199, 0.42329978674805141},
        {7.5, 2.5, 9, 7.6651389253899032, 0.88000526660574485, 1.3348610746100971},
    };
    int seed = -11;
    kavr::ran3_seed(&seed);
    TBroyden solver;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pix_a);
        ASSERT_EQ(solver.init_divergence_model(c.pix_a, c.pix_b, c.pixy).solve_with_restarts(50), 0);
        EXPECT_NEAR(double(solver.theta0), c.theta0, 1e-4 * c.pixy);
        EXPECT_NEAR(double(solver.k), c.k, 1e-4);
        EXPECT_NEAR(double(solver.tau), c.tau, 1e-4 * c.pixy);
    }
}

// Statistics the model itself produces, for parameters of every sign (k below 0, in [0, 1] and above 1, tau
// below and above 0, theta0 near 0 and large), are never taken for statistics without solution.
TEST(DivergenceModel, StatisticsOfTheModelAreNeverWithoutSolution)
{
    std::mt19937 draw(19);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int checked = 0;
    for (int i = 0; i < 80000; ++i) {
        const double theta0 = std::pow(10.0, 6.0 * unit(draw) - 4.0);
        const double k = unit(draw) < 0.5 ? 1.0 - std::pow(10.0, 4.0 * unit(draw) - 2.0)
                                          : std::pow(10.0, 4.0 * unit(draw) - 2.0);
        const double tau = theta0 * (unit(draw) < 0.5 ? -unit(draw) : std::pow(10.0, 3.0 * unit(draw) - 2.0));
        double o[3];
        model_statistics(theta0, k, tau, o);
        if (!(o[0] > 0.0 && o[1] > 0.0 && o[2] > 0.0) || !std::isfinite(o[0] + o[1] + o[2])) continue;
        ++checked;
        ASSERT_FALSE(divergence_without_solution(o[0], o[1], o[2]))
            << "theta0 " << theta0 << " k " << k << " tau " << tau;
    }
    EXPECT_GT(checked, 40000);
}

// Statistics without solution fail at once with the draws of twenty failed tries; the generator then continues
// as after the solver. Elsewhere the solver runs. Cases on both sides of each edge, the samples swapped, scaled.
TEST(DivergenceModel, StatisticsWithoutSolutionFailAsTheSolverDoes)
{
    const struct {
        double pix_a, pix_b, pixy;
        bool without_solution;
    } cases[] = {
        {2.0, 0.3, 1.0, true},       // between the edges
        {0.3, 2.0, 1.0, true},       // the samples swapped
        {6.0, 0.9, 3.0, true},       // scaled
        {1.255, 0.797, 1.0, true},   // just above the upper edge of k > 1 (beta 0.7465)
        {1.255, 0.74, 1.0, false},   // below it
        {2.0, 0.575, 1.0, false},    // above the lower edge of k < 0 (beta 0.5693)
        {2.0, 0.56, 1.0, true},      // below it
        {1.00005, 0.5, 1.0, false},  // the edges meet at alpha 1
        {0.8, 0.7, 1.0, false},      // a model of the Part's own range
        {1.5, 1.2, 1.0, false},      // both PiX above PiXY
    };
    TBroyden solver;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pix_a);
        EXPECT_EQ(divergence_without_solution(c.pix_a, c.pix_b, c.pixy), c.without_solution);
        int seed = -23;
        kavr::ran3_seed(&seed);
        const int solved = solver.init_divergence_model(c.pix_a, c.pix_b, c.pixy).solve_with_restarts(20);
        int next = 1;
        const long double after_solver = ran3(&next);
        seed = -23;
        kavr::ran3_seed(&seed);
        EXPECT_EQ(solver.init_divergence_model(c.pix_a, c.pix_b, c.pixy).solve_unless_without_solution(20), solved);
        EXPECT_EQ(ran3(&next), after_solver);
        if (c.without_solution) {
            EXPECT_EQ(solved, 1);
        }
    }
}

// Random statistics with one PiX above PiXY and the other below: every one ruled out is one the solver fails
// on, and most of those between the edges are ruled out.
TEST(DivergenceModel, EveryRuledOutEstimateIsOneTheSolverFails)
{
    std::mt19937 draw(29);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int seed = -31;
    kavr::ran3_seed(&seed);
    TBroyden solver;
    int ruled_out = 0;
    for (int i = 0; i < 60; ++i) {
        const double scale = std::pow(10.0, 4.0 * unit(draw) - 2.0);
        const double a = (1.0 + 5.0 * unit(draw)) * scale, b = unit(draw) * scale;
        if (!divergence_without_solution(a, b, scale)) continue;
        ++ruled_out;
        EXPECT_EQ(solver.init_divergence_model(a, b, scale).solve_with_restarts(20), 1) << a << " " << b << " " << scale;
    }
    EXPECT_GT(ruled_out, 15);
}

TEST(DivergenceModel, JacobianMatchesFiniteDifferences)
{
    my_float x[8] = {0, 1.3L, 0.35L, 0.9L, 0.8L, 0.7L, 1.0L, 0};
    my_float** J = my_matrix(1, 3, 1, 3);
    divergence_time_jacobian(3, x, J);
    my_float f0[4], f1[4];
    for (int j = 1; j <= 3; ++j) {
        const my_float h = 1e-7L;
        const my_float keep = x[j];
        x[j] = keep + h;
        divergence_time_equations(3, x, f1);
        x[j] = keep - h;
        divergence_time_equations(3, x, f0);
        x[j] = keep;
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(double(J[i][j]), double((f1[i] - f0[i]) / (2 * h)), 1e-6) << i << j;
    }
    free_my_matrix(J, 1, 3, 1, 3);
}

}  // namespace
