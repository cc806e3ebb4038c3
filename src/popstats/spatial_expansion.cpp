// The spatial-expansion fits: expected mismatch frequencies with constant and with different deme sizes, the
// three- and four-parameter pattern searches from random starts, the two reports and the table, and the
// bootstrap of the constant-deme-size fit.
#include "popstats/spatial_expansion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "foundation/errors.h"
#include "foundation/math_funcs.h"
#include "foundation/random.h"
#include "foundation/to_double.h"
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
    close_fit_log();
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

template <class Entry>
template <std::size_t N>
Entry& mismatchSpatialExpansion::Recent<Entry>::find(const double (&now)[N], bool& fresh)
{
    const auto holds = [&](const Entry& e) {
        for (std::size_t i = 0; i < N; ++i)
            if (e.key[i] != now[i]) return false;
        return true;
    };
    fresh = false;
    if (!holds(entries[last])) {
        int oldest = 0;
        int found = -1;
        for (int i = 0; i < kEntries && found < 0; ++i) {
            if (holds(entries[i])) found = i;
            if (used[i] < used[oldest]) oldest = i;
        }
        if (found < 0) {
            found = oldest;
            std::copy(now, now + N, entries[found].key);
            fresh = true;
        }
        last = found;
    }
    used[last] = ++clock;
    return entries[last];
}

namespace {

// Adds to s[r], for i = from .. to - 1 in this order, p[i] q[k + r - i] rounded to a double by `convert`.
template <std::size_t... R, class Convert>
inline void add_products(double* s, const long double* p, const long double* q, int k, int from, int to,
                         Convert convert, std::index_sequence<R...>)
{
    for (int i = from; i < to; ++i) ((s[R] += convert(p[i], q[k + static_cast<int>(R) - i])), ...);
}

// The N sums over i = 0 .. k of p[i] q[k + r - i], r = 0 .. N - 1, each product rounded to a double and added in
// the order of i. Products below DBL_MIN lie at the ends of the range (the terms are powers and powers over
// factorials, whose products rise and fall once): from the first i to the last whose products are surely above it,
// the plain cast runs in a loop that keeps its operands in registers. It gives the same sums; a product below
// DBL_MIN there would only be slow on some processors. Products that are surely zeros at the very ends are left
// out: a sum that starts at +0 never holds -0, so adding a zero of either sign leaves it as it is.
template <int N>
void convolutions(const long double* p, const long double* q, int k, double (&s)[N])
{
    const auto all = [&](int i, bool (*test)(const long double&, const long double&)) {
        for (int r = 0; r < N; ++r)
            if (!test(p[i], q[k + r - i])) return false;
        return true;
    };
    int first = 0;
    while (first <= k && all(first, kavr::product_surely_zero)) ++first;
    int last = k;
    while (last >= first && all(last, kavr::product_surely_zero)) --last;
    int lo = first;
    while (lo <= last && !all(lo, kavr::product_surely_normal)) ++lo;
    int hi = last;
    while (hi >= lo && !all(hi, kavr::product_surely_normal)) --hi;
    const auto exact = [](const long double& a, const long double& b) { return kavr::product_to_double(a, b); };
    const auto cast = [](const long double& a, const long double& b) { return static_cast<double>(a * b); };
    const auto sums = std::make_index_sequence<N>();
    add_products(s, p, q, k, first, lo, exact, sums);
    add_products(s, p, q, k, lo, hi + 1, cast, sums);
    add_products(s, p, q, k, hi + 1, last + 1, exact, sums);
}

// Sum over i = 0 .. k of p[i] q[k - i], each product rounded to a double and added in the order of i.
double convolution(const std::vector<long double>& p, const std::vector<long double>& q, int k)
{
    double s[1] = {0.0};
    convolutions(p.data(), q.data(), k, s);
    return s[0];
}

}  // namespace

void mismatchSpatialExpansion::floor_parameters(bool constant_deme_size)
{
    if (constant_deme_size) {
        if (theta1 <= 0.0) theta1 = theta0 = 0.01;
    } else {
        if (theta0 <= 0.0) theta0 = 0.01;
        if (theta1 <= 0.0) theta1 = 0.01;
    }
    if (M <= 0.0) M = 0.00001;
    if (tau <= 0.0) tau = 0.00001;
}

mismatchSpatialExpansion::KeptTerms mismatchSpatialExpansion::terms_up_to(int k, bool constant_deme_size)
{
    const double th1 = theta1;
    const double th0 = constant_deme_size ? theta1 : theta0;
    bool fresh = false;
    Factors& f = factors.find({th0, th1, M, tau, constant_deme_size ? 1.0 : 0.0}, fresh);
    if (fresh) {
        const double c = th1 + M + 1.0;
        f.c = c;
        if (constant_deme_size && tau * c / th1 > 300.0) f.a = 0.0;
        else f.a = kavr::to_double(std::exp(static_cast<long double>(-tau * c / th1)));
        const long double e_tau = std::exp(static_cast<long double>(-tau));
        long double b_long;
        if (tau * (M + 1.0) / th1 >= 300.0) b_long = e_tau * M;
        else b_long = e_tau * (std::exp(static_cast<long double>(-tau * (M + 1.0) / th1)) + M);
        f.b = kavr::to_double(b_long) / ((M + 1.0) * (th0 + 1.0));
        f.log_theta1 = std::log(static_cast<long double>(th1));
        f.log_c = std::log(static_cast<long double>(c));
    }
    const double c = f.c;

    // The powers in the two sums, each with the logarithm of its base.
    for (int j = static_cast<int>(ln_factorials.size()); j <= k; ++j) ln_factorials.push_back(factln(j));
    const auto extend = [k](Recent<Terms>& kept, const double (&now)[3], auto base_log, auto term) -> Terms& {
        bool made = false;
        Terms& t = kept.find(now, made);
        if (made) {
            t.value.clear();
            t.log = base_log();
        }
        for (int j = static_cast<int>(t.value.size()); j <= k; ++j) t.value.push_back(term(j, t.log));
        return t;
    };
    KeptTerms kept;
    kept.factors = &f;
    kept.pow0 = &extend(
        pow_theta0_ratio, {th0, 0.0, 0.0}, [&] { return std::log(static_cast<long double>(th0) / (th0 + 1.0L)); },
        [](int j, long double log_r0) { return std::exp(j * log_r0); });
    kept.tau = &extend(
        tau_terms, {tau, 0.0, 0.0}, [&] { return std::log(static_cast<long double>(tau)); },
        [this](int j, long double log_tau) { return std::exp(j * log_tau - ln_factorials[j]); });
    kept.pow1 = &extend(
        pow_theta1_ratio, {th1, M, 0.0}, [&] { return std::log(static_cast<long double>(th1) / c); },
        [](int j, long double log_r1) { return std::exp(j * log_r1); });
    kept.sums0 = &sums_up_to(sums0, {th0, tau, 0.0}, k);
    kept.sums1 = &sums_up_to(sums1, {tau, th1, M}, k);
    kept.geometric = &sums_up_to(geometric_terms, {th1, M, 0.0}, k);
    return kept;
}

mismatchSpatialExpansion::Sums& mismatchSpatialExpansion::sums_up_to(Recent<Sums>& kept, const double (&now)[3], int k)
{
    bool made = false;
    Sums& memo = kept.find(now, made);
    if (made) std::fill(memo.known.begin(), memo.known.end(), 0);
    if (static_cast<int>(memo.known.size()) <= k) {
        memo.known.resize(k + 1, 0);
        memo.value.resize(k + 1);
    }
    return memo;
}

void mismatchSpatialExpansion::convolve_classes(Sums& memo, const std::vector<long double>& p,
                                                const std::vector<long double>& q, int last)
{
    // Four classes at a time where four in a row are missing: each sum takes its terms in the same order as
    // alone, the four sums only advance side by side.
    int k = 0;
    while (k <= last) {
        if (memo.known[k]) {
            ++k;
            continue;
        }
        if (k + 3 > last || memo.known[k + 1] || memo.known[k + 2] || memo.known[k + 3]) {
            memo.value[k] = convolution(p, q, k);
            memo.known[k] = 1;
            ++k;
            continue;
        }
        double sums[4] = {0.0, 0.0, 0.0, 0.0};
        convolutions(p.data(), q.data(), k, sums);
        sums[1] += kavr::product_to_double(p[k + 1], q[0]);
        sums[2] += kavr::product_to_double(p[k + 1], q[1]);
        sums[2] += kavr::product_to_double(p[k + 2], q[0]);
        sums[3] += kavr::product_to_double(p[k + 1], q[2]);
        sums[3] += kavr::product_to_double(p[k + 2], q[1]);
        sums[3] += kavr::product_to_double(p[k + 3], q[0]);
        for (int r = 0; r < 4; ++r) {
            memo.value[k + r] = sums[r];
            memo.known[k + r] = 1;
        }
        k += 4;
    }
}

double mismatchSpatialExpansion::expected_freq(int k, bool constant_deme_size)
{
    floor_parameters(constant_deme_size);
    const KeptTerms t = terms_up_to(k, constant_deme_size);
    const Factors& f = *t.factors;
    // The terms of class k: the two sums and g = theta1^k / c^(k + 1), each made unless known for the
    // parameters it depends on.
    const auto of_class = [k](Sums& memo, auto make) {
        if (!memo.known[k]) {
            memo.value[k] = make();
            memo.known[k] = 1;
        }
        return memo.value[k];
    };
    const double s1 = of_class(*t.sums0, [&] { return convolution(t.pow0->value, t.tau->value, k); });
    const double s2 = of_class(*t.sums1, [&] { return convolution(t.tau->value, t.pow1->value, k); });
    const double g = of_class(*t.geometric, [&] {
        return kavr::to_double(std::exp(k * f.log_theta1 - (k + 1) * f.log_c));
    });
    return g + f.b * s1 - (f.a / f.c) * s2;
}

double mismatchSpatialExpansion::expected_freq_constant_deme_size(int k) { return expected_freq(k, true); }

double mismatchSpatialExpansion::expected_freq_different_deme_sizes(int k) { return expected_freq(k, false); }

double mismatchSpatialExpansion::sum_sq_dev(const double* x, const double* y, int count, bool constant_deme_size)
{
    // The classes are 0 .. count - 2: their sums first, several side by side; the terms are then found.
    if (count >= 2) {
        floor_parameters(constant_deme_size);
        const KeptTerms t = terms_up_to(count - 2, constant_deme_size);
        convolve_classes(*t.sums0, t.pow0->value, t.tau->value, count - 2);
        convolve_classes(*t.sums1, t.tau->value, t.pow1->value, count - 2);
    }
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
