// The spatial-expansion fits: expected mismatch frequencies with constant and with different deme sizes, the
// three- and four-parameter pattern searches from random starts, the two reports and the table, and the
// bootstrap of the constant-deme-size fit.
#include "popstats/spatial_expansion.h"

#include <cfloat>
#include <cmath>

#include "foundation/errors.h"
#include "foundation/math_funcs.h"
#include "foundation/random.h"
#include "popstats/mismatch_bootstrap.h"
#include "popstats/pattern_search.h"
#include "project/popgenetics.h"

namespace {

// One uniform draw of the shared generator.
double draw()
{
    int idum = 1;
    return static_cast<double>(ran3(&idum));
}

}  // namespace

mismatchSpatialExpansion::mismatchSpatialExpansion(PopGenetics* sample_, settings* run_settings_) : ann_missmatch()
{
    if (glob_res) {
        glob_res->close();
        delete glob_res;
        glob_res = nullptr;
    }
    sample = sample_;
    run_settings = run_settings_;
    theta0 = theta1 = tau = 0.0;
    M = 0.0;
    capacity = 500;
    not_converged = 0;
    n_boot = 0;
    for (double& q : M_quantiles) q = 0.0;
}

void mismatchSpatialExpansion::set_parameters(double theta0_, double theta1_, double tau_, double M_, double fifth)
{
    ann_missmatch::set_parameters(theta0_, theta1_, tau_, fifth);
    M = M_;
}

double mismatchSpatialExpansion::expected_freq(int k, bool constant_deme_size)
{
    if (constant_deme_size) {
        if (theta1 <= 0.0) theta1 = theta0 = 0.01;
    } else {
        if (theta0 <= 0.0) theta0 = 0.01;
        if (theta1 <= 0.0) theta1 = 0.01;
    }
    if (M <= 0.0) M = 0.00001;
    if (tau <= 0.0) tau = 0.00001;
    const double th1 = theta1;
    const double th0 = constant_deme_size ? theta1 : theta0;
    const double c = th1 + M + 1.0;

    // The powers in the two sums depend on the parameters only: made once for an evaluation's run of k.
    if (th0 != cached[0] || th1 != cached[1] || M != cached[2] || tau != cached[3]) {
        cached[0] = th0;
        cached[1] = th1;
        cached[2] = M;
        cached[3] = tau;
        pow_theta0_ratio.clear();
        tau_terms.clear();
        pow_theta1_ratio.clear();
    }
    const long double log_r0 = std::log(static_cast<long double>(th0) / (th0 + 1.0L));
    const long double log_tau = std::log(static_cast<long double>(tau));
    const long double log_r1 = std::log(static_cast<long double>(th1) / c);
    for (int j = static_cast<int>(tau_terms.size()); j <= k; ++j) {
        pow_theta0_ratio.push_back(std::exp(j * log_r0));
        tau_terms.push_back(std::exp(j * log_tau - factln(j)));
        pow_theta1_ratio.push_back(std::exp(j * log_r1));
    }

    double a;
    if (constant_deme_size && tau * c / th1 > 300.0) a = 0.0;
    else a = static_cast<double>(std::exp(static_cast<long double>(-tau * c / th1)));
    const long double e_tau = std::exp(static_cast<long double>(-tau));
    long double b_long;
    if (tau * (M + 1.0) / th1 >= 300.0) b_long = e_tau * M;
    else b_long = e_tau * (std::exp(static_cast<long double>(-tau * (M + 1.0) / th1)) + M);
    const double b = static_cast<double>(b_long) / ((M + 1.0) * (th0 + 1.0));
    const double g =
        static_cast<double>(std::exp(k * std::log(static_cast<long double>(th1)) - (k + 1) * std::log(static_cast<long double>(c))));
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i <= k; ++i) {
        s1 += static_cast<double>(pow_theta0_ratio[i] * tau_terms[k - i]);
        s2 += static_cast<double>(tau_terms[i] * pow_theta1_ratio[k - i]);
    }
    return g + b * s1 - (a / c) * s2;
}

double mismatchSpatialExpansion::expected_freq_constant_deme_size(int k) { return expected_freq(k, true); }

double mismatchSpatialExpansion::expected_freq_different_deme_sizes(int k) { return expected_freq(k, false); }

double mismatchSpatialExpansion::sum_sq_dev(const double* x, const double* y, int count, bool constant_deme_size)
{
    double ssd = 0.0;
    for (int j = 1; j <= count - 1; ++j) {
        const double deviation = expected_freq(static_cast<int>(x[j]), constant_deme_size) - y[j];
        ssd += deviation * deviation;
    }
    return ssd;
}

double mismatchSpatialExpansion::sum_sq_dev_constant_deme_size(const double* x, const double* y, int count)
{
    return sum_sq_dev(x, y, count, true);
}

double mismatchSpatialExpansion::sum_sq_dev_different_deme_sizes(const double* x, const double* y, int count)
{
    return sum_sq_dev(x, y, count, false);
}

namespace {

// The mean of the observed differences and the scale of M's starts and first step.
void start_scales(const double* y, int count, double& mean, double& w)
{
    mean = 0.0;
    for (int j = 1; j <= count - 1; ++j) mean += (j - 1) * y[j];
    w = y[1] > 0.0 ? 1.0 / y[1] - 1.0 : 100.0;
}

// The parameters of the start with the smallest sum of squared deviations; the first start's when no sum is
// smaller than the largest float (they are all NaN).
class BestStart {
public:
    void offer(mismatchSpatialExpansion& f)
    {
        if (!(f.fit_ssd < ssd_) && kept_) return;
        if (f.fit_ssd < ssd_) ssd_ = f.fit_ssd;
        values_[0] = f.theta0;
        values_[1] = f.theta1;
        values_[2] = f.tau;
        values_[3] = f.M;
        kept_ = true;
    }
    void take(mismatchSpatialExpansion& f) const
    {
        f.fit_ssd = ssd_;
        f.theta0 = values_[0];
        f.theta1 = values_[1];
        f.tau = values_[2];
        f.M = values_[3];
    }

private:
    double ssd_ = FLT_MAX;
    double values_[4] = {};
    bool kept_ = false;
};

}  // namespace

int mismatchSpatialExpansion::search_constant_deme_size(const double* x, const double* y, int count,
                                                        int iteration_limit, double step_tolerance)
{
    double mean, w;
    start_scales(y, count, mean, w);
    BestStart best;
    bool converged_any = false;
    const double t = step_tolerance;
    auto evaluate = [&] { return sum_sq_dev(x, y, count, true); };
    for (int start = 0; start < 3; ++start) {
        theta1 = 5.0 * draw();
        theta0 = theta1;
        tau = mean * (0.5 + 1.5 * draw());
        M = w * (0.5 + 1.5 * draw());
        double step_theta = 0.95, step_tau = 0.5 * mean + 0.5, step_m = 0.5 * w + 0.5;
        double sigma = 0.95;
        for (int i = 0; i < iteration_limit && sigma > t; ++i) {
            double d = evaluate();
            move_parameter(M, step_m, d, t, 4.0, evaluate, no_drag);
            move_parameter(theta1, step_theta, d, t, 4.0, evaluate, no_drag);
            theta0 = theta1;
            move_parameter(tau, step_tau, d, t, 4.0, evaluate, no_drag);
            sigma = std::fmax(std::fmax(step_theta, step_tau), 0.05 * step_m);
        }
        fit_ssd = evaluate();
        best.offer(*this);
        if (sigma < t) converged_any = true;
    }
    best.take(*this);
    if (M > 99999.0) M = 99999.0;
    not_converged = converged_any ? 0 : 1;
    return converged_any ? 1 : 0;
}

void mismatchSpatialExpansion::search_different_deme_sizes(const double* x, const double* y, int count,
                                                           int iteration_limit, double step_tolerance)
{
    double mean, w;
    start_scales(y, count, mean, w);
    BestStart best;
    const double t = step_tolerance;
    auto evaluate = [&] { return sum_sq_dev(x, y, count, false); };
    for (int start = 0; start < 10; ++start) {
        theta1 = 5.0 * draw();
        theta0 = 2.0 * draw();
        tau = mean * (0.5 + 1.5 * draw());
        M = w * (0.5 + 1.5 * draw());
        double step_theta1 = 0.95, step_theta0 = 1.0, step_tau = 0.89, step_m = 1.1;
        double sigma = 0.95;
        int i = 0;
        for (; i < iteration_limit && sigma > t; ++i) {
            double d = evaluate();
            // A move down that takes theta1 below theta0 takes theta0 with it; not taken, it leaves theta0 alone.
            const double theta0_before = theta0;
            if (!move_parameter(theta1, step_theta1, d, t, 1.0, evaluate, [&](bool down) {
                    theta0 = theta0_before;
                    if (down && theta1 < theta0) theta0 = theta1;
                }))
                theta0 = theta0_before;
            move_parameter(tau, step_tau, d, t, 1.0, evaluate, no_drag);
            move_parameter(M, step_m, d, t, 1.0, evaluate, no_drag);
            move_parameter(theta0, step_theta0, d, t, 1.0, evaluate, no_drag);
            sigma = std::fmax(std::fmax(0.05 * step_m, step_tau), std::fmax(step_theta1, 0.1 * step_theta0));
        }
        if (sigma > t) note_no_convergence(i, sigma);
        fit_ssd = evaluate();
        best.offer(*this);
    }
    best.take(*this);
}

void mismatchSpatialExpansion::print_fit_table(std::ostream& out, const double* x, const double* y,
                                               const double* model_freq, int count, double total_pairs) const
{
    print_observed_model_table(out, "-------------------------------------------\n",
                               "          #Diff     Observed    Model Freq.\n", x, y, model_freq, count,
                               total_pairs);
}

void mismatchSpatialExpansion::fit_constant_deme_size(std::ostream& out)
{
    double *x, *y, *model_freq, total_pairs;
    if (!begin_fit(x, y, model_freq, total_pairs)) return;
    search_constant_deme_size(x, y, class_count, max_iterations, tolerance);
    obs_ssd = fit_ssd;

    out << "\n\n===============================================================\n"
        << "Parameters of the spatial expansion assuming constant deme size\n"
        << "===============================================================\n\n";
    if (not_converged)
        out << "\nLeast-square procedure to fit expected to observed mismatch distribution\n"
            << "did not converge after " << max_iterations << " steps\n" << "\n";
    print_estimate(out, "Tau", tau);
    print_estimate(out, "Theta", theta1);
    print_estimate(out, "M", M);
    out << "\n";

    record_observed_fit(x, y);
    for (int j = 1; j <= class_count; ++j) model_freq[j] = expected_freq(static_cast<int>(x[j]), true);

    if (n_boot > 0 && error == 0) make_bootstrap(x, y, model_freq, class_count, capacity, out, total_pairs);
    else print_fit_table(out, x, y, model_freq, class_count, total_pairs);

    end_fit(x, y, model_freq);
}

void mismatchSpatialExpansion::fit_different_deme_sizes(std::ostream& out)
{
    double *x, *y, *model_freq, total_pairs;
    if (!begin_fit(x, y, model_freq, total_pairs)) return;
    search_different_deme_sizes(x, y, class_count, max_iterations, tolerance);
    obs_ssd = fit_ssd;

    out << "\n\nParameters of the spatial expansion assuming different deme size before (theta0) and after "
           "(theta1) expansion\n";
    for (int k = 0; k < 109; ++k) out << '-';
    out << "\n\n";
    if (not_converged)
        out << "\nLeast square procedure to fit model mismatch distribution\n"
            << "and observed distribution did not converge after " << max_iterations << "\n" << "steps\n"
            << "\n";
    print_estimate(out, "Tau", tau);
    print_estimate(out, "Theta0", theta0);
    print_estimate(out, "Theta1", theta1);
    print_estimate(out, "M", M);
    out << "\n";

    record_observed_fit(x, y);
    for (int j = 1; j <= class_count; ++j) model_freq[j] = expected_freq(static_cast<int>(x[j]), false);
    print_fit_table(out, x, y, model_freq, class_count, total_pairs);

    error = 0;
    end_fit(x, y, model_freq);
}

void mismatchSpatialExpansion::make_bootstrap(double* x, double* y, double* model_freq, int count, int capacity_,
                                              std::ostream& out, double total_pairs)
{
    static const BootstrapTexts texts = {
        "mismatchSpatialExpansion::make_bootstrap: Unable to allocate enough memory...\n",
        "\n---------------------\n\n",
        "\nConfidence region for the observed mismatch:\n",
        {"Tau:", "M:", "Theta:"}};
    using Fit = mismatchSpatialExpansion;
    double Fit::*const rows[3] = {&Fit::tau, &Fit::M, &Fit::theta1};
    double* const stored[3] = {results + RESULT_TAU_QUANTILES, M_quantiles, results + RESULT_THETA0_QUANTILES};
    ExpansionBootstrap<Fit> model(*this, texts, rows, stored, &Fit::search_constant_deme_size, true);
    run_mismatch_bootstrap(model, x, y, model_freq, count, capacity_, out, total_pairs);
}
