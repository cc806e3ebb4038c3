// The sudden-expansion fit (ann_missmatch): the observed distribution as frequencies, the expected frequencies
// of Rogers and Harpending, the pattern search that minimises the sum of squared deviations, the report and
// table, the fit log "glob_res.xl" and the hand-over to the parametric bootstrap.
#include "popstats/mismatch_fit.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <ios>
#include <new>

#include "foundation/errors.h"
#include "foundation/math_funcs.h"
#include "foundation/num_format.h"
#include "foundation/paths.h"
#include "popstats/mismatch_bootstrap.h"
#include "popstats/pattern_search.h"
#include "project/popgenetics.h"
#include "project/section_io.h"

// Gives theta^m / (theta+1)^(m+1), a geometric distribution over the classes m = 0, 1, 2, ... that
// sums to 1. Raising the ratio, which stays below 1 for positive theta, keeps large m from
// overflowing. With theta = 1 the classes get 0.5, 0.25, 0.125 and so on.
double equilibrium_mismatch_freq(int m, double theta)
{
    return std::pow(theta / (theta + 1.0), m) / (theta + 1.0);
}

// Pads the name with blanks to 36 columns so that the colons line up; "Tau" gets 33. A longer name
// is printed whole, without padding.
void print_estimate(std::ostream& out, const char* name, double value)
{
    out << "\n" << name;
    for (int k = static_cast<int>(std::strlen(name)); k < 36; ++k) out << ' ';
    out << ": ";
    print_fixed(out, value, 12, 3);
}

// The width holds for this one number, but notation, showpoint, right alignment and precision stay
// set on the stream for whatever is written next.
void print_fixed(std::ostream& out, double value, int width, int precision)
{
    kavr::set_notation(out, kavr::Notation::fixed);
    out.setf(std::ios::showpoint);
    out.setf(std::ios::right, std::ios::adjustfield);
    out.precision(precision);
    out.width(width);
    out << value;
}

// Shared by both constructors. n_boot is left to them, and the cached parameters of expected_freq
// are not touched here.
void ann_missmatch::init_members()
{
    theta0 = theta1 = tau = 0.0;
    fourth_param = 0.0;
    class_count = 0;
    sim_pol_sites = 0.0;
    glob_res = nullptr;
    capacity = 500;
    obs_raggedness = 0.0;
    error = 0;
    not_converged = 0;
    n_genes = 4000000;
    n_sites = 400;
    fit_ssd = 0.0;
    model = 2;
    obs_pol_sites = 0;
    max_iterations = 2000;
    tolerance = 0.001;
    p_ssd = 0.0;
    obs_ssd = 0.0;
    alpha = 0.05;
    for (double& value : results) value = 0.0;
}

ann_missmatch::ann_missmatch(PopGenetics* sample_, settings* run_settings_)
    : sample(sample_), run_settings(run_settings_)
{
    init_members();
    n_boot = 0;
}

ann_missmatch::ann_missmatch() : sample(nullptr), run_settings(nullptr)
{
    init_members();
    // Must be asked before the log is opened: opening for append creates the file, and the column
    // heads below would then never be written.
    n_boot = 0;
    // Looked at, not opened: a pipe there would wait for a writer.
    const bool existed = output_entry_identity(GLOB_RES_FILE_NAME).known();
    OutputFile* log = new (std::nothrow) OutputFile;
    if (!log) {
        error = 1;
        return;
    }
    // Only a regular file of the current folder: never through a link, into a pipe or a device, or through
    // another user's hard link.
    std::string left_alone;
    if (open_regular_output(*log, GLOB_RES_FILE_NAME, std::ios::out | std::ios::app, false, &left_alone) != 1) {
        // Every sample of every project meets the refusal again: said once a run.
        if (note_left_unwritten(GLOB_RES_FILE_NAME))
            log_and_report(std::string("\tThe fit log \"") + GLOB_RES_FILE_NAME +
                           "\" of the current folder is not written" + not_opened_reason(*log, left_alone));
        // A refused log leaves glob_res null and error at 0, so the fit itself still runs.
        delete log;
        return;
    }
    glob_res = log;
    if (!existed)
        *glob_res << "Data file\tTau\tC.I. Tau\tTheta1\tC.I. Theta1\tTheta0\tC.I. Theta0\tP-value\tSignif. 5%\tTau (R-H)"
                  << "\tTheta1 (R-H)\tTheta0 (R-H)" << std::endl;
}

ann_missmatch::~ann_missmatch() { close_fit_log(); }

// Can be called before the destructor, which calls it again: the pointer is nulled after the first
// close, so the second call returns at once.
void ann_missmatch::close_fit_log()
{
    if (!glob_res) return;
    // This local hides the member of the same name, so a log that cannot be completed does not
    // mark the fit as failed.
    int error = 0;
    if (!close_output(*glob_res, error) && note_left_unwritten(GLOB_RES_FILE_NAME))
        log_and_report(std::string("\tThe fit log \"") + GLOB_RES_FILE_NAME +
                       "\" of the current folder could not be written completely" + errno_reason(error));
    delete glob_res;
    glob_res = nullptr;
}

void ann_missmatch::set_parameters(double theta0_, double theta1_, double tau_, double fourth)
{
    theta0 = theta0_;
    theta1 = theta1_;
    tau = tau_;
    fourth_param = fourth;
    n_genes = 4000000;
    max_iterations = 2000;
    tolerance = 0.001;
}

// Allocates the three zeroed arrays and fills x and y with the observed distribution as
// frequencies. After a return of 1 the caller must hand the arrays to end_fit; after 0 they are
// already released and null, and error is set.
int ann_missmatch::begin_fit(double*& x, double*& y, double*& model_freq, double& total_pairs)
{
    // Slots are counted from 1, and the bootstrap reads and clears y up to slot capacity + 9, so
    // the ten extra slots are needed.
    const int slots = capacity + 10;
    x = new (std::nothrow) double[slots]();
    y = new (std::nothrow) double[slots]();
    model_freq = new (std::nothrow) double[slots]();
    if (!x || !y || !model_freq) {
        delete[] x;
        delete[] y;
        delete[] model_freq;
        x = y = model_freq = nullptr;
        if (log_stream && log_stream->good())
            *log_stream << "Unable to allocate enough memory for covar and alpha matrices\n" << "exiting\n";
        error = 1;
        return 0;
    }
    total_pairs = 0.0;
    get_observed_mismatch(x, y, class_count, total_pairs);
    // Without pairs the division is skipped and the frequencies stay 0.
    if (total_pairs > 0.0)
        for (int j = 0; j <= class_count; ++j) y[j] /= total_pairs;
    return 1;
}

void ann_missmatch::note_no_convergence(int iterations, double sigma)
{
    if (log_stream && log_stream->good())
        *log_stream << "\t\tno convergence after " << iterations << " steps (#=" << sigma << ")\n";
    // Stays set until init_members runs again. Refits of simulated data sets can set it too, so it
    // describes the observed fit only until the bootstrap starts.
    not_converged = 1;
}

void ann_missmatch::end_fit(double* x, double* y, double* model_freq)
{
    delete[] x;
    delete[] y;
    delete[] model_freq;
}

// Needs obs_ssd to be set already. The raggedness kept here is what each simulated data set is
// compared with, and both results are stored even when no bootstrap follows.
void ann_missmatch::record_observed_fit(const double* x, const double* y)
{
    obs_raggedness = raggedness(x, y, class_count);
    results[RESULT_SSD] = obs_ssd;
    results[RESULT_RAGGEDNESS] = obs_raggedness;
}

// Slot j holds class j - 1, the number of pairs with j - 1 differences. The parameters are also
// reset to the starting point of the search, so values set earlier do not steer it.
void ann_missmatch::get_observed_mismatch(double* x, double* y, int& count, double& total_pairs)
{
    n_sites = 400;
    model = 2;
    theta0 = 1.0;
    theta1 = 5.0;
    tau = 3.0;
    fourth_param = 1.0;
    total_pairs = 0.0;
    const std::int64_t* observed = sample ? sample->MismatchObserved : nullptr;
    int last = 0;
    if (sample) last = sample->MismatchLastClass > 0 ? sample->MismatchLastClass : sample->MaxPairDiff;
    // Classes 0 .. capacity - 1 at most: the bootstrap's class slots hold one class beyond the last.
    if (last >= capacity) last = capacity - 1;
    // Without an observed array the result is one empty class, count = 2 and total_pairs = 0.
    if (!observed) last = 0;
    while (last > 0 && observed[last] == 0) --last;
    for (int j = 1; j <= last + 1; ++j) {
        x[j] = j - 1;
        y[j] = observed ? static_cast<double>(observed[j - 1]) : 0.0;
        total_pairs += y[j];
    }
    // Count takes in one empty class beyond the last occupied one. With pairs in classes 0 to 3,
    // last is 3, slots 1 to 4 hold them and count is 5; loops to count - 1 cover just the observed
    // classes.
    count = last + 2;
    for (int j = last + 2; j <= capacity - 1; ++j) {
        x[j] = j - 1;
        y[j] = 0.0;
    }
}

// Expected frequency of class k after a jump from theta0 to theta1, tau ago: the equilibrium of
// theta1 plus a decaying remainder of the older one. With theta0 = 1, theta1 = 5, tau = 3 and k =
// 0 it is 1/6 + exp(-3.6) * (1/2 - 1/6), about 0.176. It may change the parameters: values out of
// range are pulled back in the members themselves.
double ann_missmatch::expected_freq(int k)
{
    if (theta0 <= 0.0) theta0 = 1e-7;
    if (tau > 0.0 && theta1 >= theta0) {
        // tau^i / i! and F_m of both thetas once per set of parameters: an evaluation of the objective asks for
        // k = 0, 1, 2, ... with the same parameters, and the terms are those a fresh computation would give.
        if (theta0 != cached_theta0 || theta1 != cached_theta1 || tau != cached_tau) {
            // The terms are tied to the values they were made from, so code that writes the
            // parameters directly, as the bootstrap's restore does, need not clear anything.
            cached_theta0 = theta0;
            cached_theta1 = theta1;
            cached_tau = tau;
            tau_terms.clear();
            f_theta0.clear();
            f_theta1.clear();
        }
        const long double log_tau = std::log(static_cast<long double>(tau));
        // Adds only the terms not yet there, to all three lists together, so they keep one length.
        // Working with logarithms avoids the overflow of tau^i and i! for large i.
        for (int i = static_cast<int>(tau_terms.size()); i <= k; ++i) {
            tau_terms.push_back(static_cast<double>(std::exp(i * log_tau - factlnl(i))));
            f_theta0.push_back(equilibrium_mismatch_freq(i, theta0));
            f_theta1.push_back(equilibrium_mismatch_freq(i, theta1));
        }
        double sum = 0.0;
        for (int i = 0; i <= k; ++i) sum += tau_terms[i] * (f_theta0[k - i] - f_theta1[k - i]);
        return f_theta1[k] + std::exp(-tau * (theta1 + 1.0) / theta1) * sum;
    }
    // With no time since the expansion, or no growth, the formula reduces to the equilibrium of
    // theta0. Tau and theta1 are moved to the edge of their range so that the search goes on from
    // valid values.
    if (tau <= 0.0) tau = 1e-7;
    if (theta1 < theta0) theta1 = theta0;
    return equilibrium_mismatch_freq(k, theta0);
}

// The objective of the search. It leaves out slot count, the empty class added after the last
// observed one, and through expected_freq it can adjust the parameters.
double ann_missmatch::sum_sq_dev(const double* x, const double* y, int count)
{
    double ssd = 0.0;
    for (int j = 1; j <= count - 1; ++j) {
        const double deviation = expected_freq(static_cast<int>(x[j])) - y[j];
        ssd += deviation * deviation;
    }
    return ssd;
}

// Moves theta1, theta0 and tau in turn until all step sizes are small enough or the iterations run
// out. It starts from the current members: the fixed starting values for the observed data, the
// restored fitted values for a bootstrap refit. Returns 1 when converged and leaves the sum in
// fit_ssd.
int ann_missmatch::fit_rogers_harpending(const double* x, const double* y, int count, int iteration_limit,
                                         double step_tolerance)
{
    double s1 = 10.0, s0 = 0.9, st = 1.0;
    double sigma = 1.0;
    int i = 0;
    const double t = step_tolerance;
    while (i < iteration_limit && sigma > t) {
        double ssd = sum_sq_dev(x, y, count);
        // theta1 going down drags theta0 along and theta0 going up drags theta1, so that theta1 never falls below
        // theta0; a move that is not taken leaves the other parameter as it was, so the sum never grows.
        auto evaluate = [&] { return sum_sq_dev(x, y, count); };
        // The drag starts from this value on each trial, so an upward trial after a downward one
        // does not inherit a lowered theta0.
        const double theta0_before = theta0;
        if (!move_parameter(theta1, s1, ssd, t, 4.0, evaluate, [&](bool down) {
                theta0 = theta0_before;
                if (down && theta1 < theta0) theta0 = theta1;
            }))
            theta0 = theta0_before;
        const double theta1_before = theta1;
        if (!move_parameter(theta0, s0, ssd, t, 4.0, evaluate, [&](bool down) {
                theta1 = theta1_before;
                if (!down && theta0 > theta1) theta1 = theta0;
            }))
            theta1 = theta1_before;
        move_parameter(tau, st, ssd, t, 4.0, evaluate, no_drag);

        // The theta1 step is judged relative to theta1, the other two as they are: a step of 10 at
        // theta1 = 5 counts as 10/6, about 1.67. The largest of the three decides.
        sigma = s1 / (theta1 + 1.0);
        if (s0 > sigma) sigma = s0;
        if (st > sigma) sigma = st;
        ++i;
    }
    if (sigma > t) note_no_convergence(i, sigma);
    // Computed before the cap below, so fit_ssd belongs to the theta1 the search ended on.
    fit_ssd = sum_sq_dev(x, y, count);
    if (theta1 > 99999.0) theta1 = 99999.0;
    return sigma <= t ? 1 : 0;
}

// Sum of squared steps between neighbouring classes, with the drop to zero after the last one.
// Dividing by the squared total makes counts and frequencies give the same value. Frequencies 0.5,
// 0.5, 0 give 0 + 0.25 + 0 = 0.25.
double ann_missmatch::raggedness(const double* x, const double* y, int count) const
{
    double total = 0.0;
    for (int j = 1; j <= count; ++j) total += y[j];
    double r = 0.0;
    for (int j = 2; j <= count; ++j) {
        const double step = y[j] - y[j - 1];
        r += step * step;
    }
    r += y[count] * y[count];
    if (total > 0.0) r /= total * total;
    return r;
}

// Does not divide by the sum of y, so y must hold frequencies, not counts. Slot count itself is
// not read.
double ann_missmatch::mean_pairwise_diff(const double* x, const double* y, int count) const
{
    double mean = 0.0;
    for (int j = 1; j <= count - 1; ++j) mean += x[j] * y[j];
    return mean;
}

// Both y and model_freq are frequencies; multiplying by total_pairs prints them as numbers of
// pairs. The rule and head texts must bring their own line ends.
void print_observed_model_table(std::ostream& out, const char* rule, const char* head, const double* x,
                                const double* y, const double* model_freq, int count, double total_pairs)
{
    out << rule << head << rule;
    for (int j = 1; j <= count; ++j) {
        print_fixed(out, x[j], 13, 1);
        print_fixed(out, total_pairs * y[j], 13, 1);
        print_fixed(out, total_pairs * model_freq[j], 13, 1);
        out << "\n";
    }
    out << rule;
}

// Printed when no bootstrap is run, and by the bootstrap when none of its replicates succeeded.
void ann_missmatch::print_fit_table(std::ostream& out, const double* x, const double* y, const double* model_freq,
                                    int count, double total_pairs) const
{
    print_observed_model_table(out, "-----------------------------------------\n",
                               "        #Diff     Observed    Model Freq.\n", x, y, model_freq, count, total_pairs);
}

// Runs the whole analysis: load the observed distribution, fit it, print the estimates, then
// either bootstrap or print the plain table.
void ann_missmatch::solve_least_square_rh(std::ostream& out)
{
    double *x, *y, *model_freq, total_pairs;
    if (!begin_fit(x, y, model_freq, total_pairs)) return;
    fit_rogers_harpending(x, y, class_count, max_iterations, tolerance);
    // Kept apart because every refit in the bootstrap overwrites fit_ssd, and the P value compares
    // the two.
    obs_ssd = fit_ssd;
    if (error == 0) {
        if (out.good()) {
            print_estimate(out, "Tau", tau);
            print_estimate(out, "Theta0", theta0);
            print_estimate(out, "Theta1", theta1);
            out << "\n";
        }
        if (not_converged && out.good())
            out << "\nLeast-square procedure to fit expected and observed"
                << "\nmismatch distribution did not converge after " << max_iterations << "steps \n"
                << "\n";
    }
    record_observed_fit(x, y);
    // Filled while the members still hold the observed fit; the bootstrap changes them and uses y
    // for its simulated data.
    for (int j = 1; j <= class_count; ++j) model_freq[j] = expected_freq(static_cast<int>(x[j]));

    if (n_boot > 0 && error == 0) make_bootstrap(x, y, model_freq, class_count, capacity, out, total_pairs);
    else print_fit_table(out, x, y, model_freq, class_count, total_pairs);

    end_fit(x, y, model_freq);
}

void ann_missmatch::make_bootstrap(double* x, double* y, double* model_freq, int count, int capacity_,
                                   std::ostream& out, double total_pairs)
{
    static const BootstrapTexts texts = {"ann_missmatch::make_bootstrap: Unable to allocate enough memory...\n",
                                         "\n---------------------\n",
                                         "\nConfidence region for the observed mismatch:\n\n",
                                         {"Tau:", "Theta0:", "Theta1:"}};
    // This order, tau, theta0, theta1, must match the labels above and the result places below,
    // since all three are read by the same row number.
    double ann_missmatch::*const rows[3] = {&ann_missmatch::tau, &ann_missmatch::theta0, &ann_missmatch::theta1};
    double* const stored[3] = {results + RESULT_TAU_QUANTILES, results + RESULT_THETA0_QUANTILES,
                               results + RESULT_THETA1_QUANTILES};
    // The last argument is false because row 2 is theta1 here; true would overwrite theta0 with it
    // at the end.
    ExpansionBootstrap<ann_missmatch> model(*this, texts, rows, stored, &ann_missmatch::fit_rogers_harpending, false);
    run_mismatch_bootstrap(model, x, y, model_freq, count, capacity_, out, total_pairs);
}
