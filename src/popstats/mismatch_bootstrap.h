// The parametric bootstrap shared by the sudden-expansion fit and the constant-deme-size spatial-expansion fit:
// simulate data sets under the fitted parameters, refit each, and report the P values of the sum of squared
// deviations and of the raggedness, the percentile intervals of the three parameters, of the mean number of
// pairwise differences and of the number of polymorphic sites, and the confidence region of the observed
// distribution. The fits differ only in the model below and in a few texts.
//
// A model supplies:
//   ann_missmatch& fit();                       the fit object, holding the fitted values
//   const BootstrapTexts& texts() const;
//   void prepare();                              before the first replicate (sizes the genealogy)
//   void save(); void restore();                 the fitted parameters, around every simulation and refit
//   void restore_at_end();                       the last restore, after the replicates or at a stop
//   int simulate(double* x, double* y);          one data set; 0 when none was made
//   int refit(const double* x, const double* y, int count);   1 when the search converged
//   double parameter(int row);                   the current value of interval row 0, 1 or 2
//   void store_quantiles(const double* const sorted[3], const int index[4]);
//   void print_fit_table(std::ostream&, x, y, model_freq, count, pairs);   when no replicate succeeded
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <ostream>

#include "foundation/errors.h"
#include "foundation/num_format.h"
#include "popstats/mismatch_fit.h"
#include "project/popgenetics.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

struct BootstrapTexts {
    const char* memory_failure;      // log line when the working storage cannot be had
    const char* distributions_head;  // the line under "Mismatch distributions:"
    const char* region_head;         // the title line of each confidence region
    const char* labels[3];           // interval rows of the three parameters
};

// Consecutive failed attempts after which the replicates end: refits that merely fail often never get there,
// a model that cannot be simulated or refitted would otherwise loop until the user stops the run.
inline constexpr int BOOTSTRAP_FAILURE_CAP = 1000;

// Positions read in the B sorted replicate values, from exact decimal products: the printed bounds at
// alpha = 0.01, 0.05 and 0.10 (low, high) and the stored 2.5 %, 5 %, 95 % and 97.5 % points.
struct BootstrapIndices {
    int low[3];
    int high[3];
    int stored[4];
};

inline BootstrapIndices bootstrap_indices(int replicates)
{
    static const long long half_alpha_per_mille[3] = {5, 25, 50};
    static const long long stored_per_mille[4] = {25, 50, 950, 975};
    BootstrapIndices ix{};
    const long long b = replicates;
    for (int a = 0; a < 3; ++a) {
        ix.low[a] = static_cast<int>(half_alpha_per_mille[a] * b / 1000);
        ix.high[a] = static_cast<int>((1000 - half_alpha_per_mille[a]) * b / 1000);
        if (ix.high[a] == replicates) ix.high[a] = replicates - 1;
    }
    for (int q = 0; q < 4; ++q) {
        const int k = static_cast<int>(stored_per_mille[q] * b / 1000) - 1;
        ix.stored[q] = k < 0 ? 0 : k;
    }
    return ix;
}

namespace mismatch_bootstrap_detail {

// The working storage, made once before the replicates.
struct Storage {
    int slots = 0;          // class slots: capacity plus the class beyond the last observed one
    int replicates = 0;     // room per array
    std::unique_ptr<double[]> observed, sim_sums;
    std::unique_ptr<double[]> values[5];  // three parameters, mean pairwise differences, polymorphic sites
    std::unique_ptr<double[]> per_class;  // slot j's values at j * replicates
    std::unique_ptr<int[]> per_class_count;

    bool make(int slots_, int replicates_)
    {
        slots = slots_;
        replicates = replicates_;
        const std::size_t r = static_cast<std::size_t>(replicates);
        observed.reset(new (std::nothrow) double[slots + 10]());
        sim_sums.reset(new (std::nothrow) double[slots + 10]());
        bool ok = observed && sim_sums;
        for (auto& v : values) {
            v.reset(new (std::nothrow) double[r]());
            ok = ok && v;
        }
        per_class.reset(new (std::nothrow) double[static_cast<std::size_t>(slots) * r]);
        per_class_count.reset(new (std::nothrow) int[slots]());
        return ok && per_class && per_class_count;
    }

    // Value k of slot j's sorted values; a slot left short by unusable frequencies reads its last value.
    double class_value(int j, int k) const
    {
        const int n = per_class_count[j];
        if (n == 0) return 0.0;
        return per_class[static_cast<std::size_t>(j) * replicates + (k < n ? k : n - 1)];
    }
};

inline void print_rule(std::ostream& out, int dashes)
{
    for (int k = 0; k < dashes; ++k) out << '-';
    out << "\n";
}

inline void print_int(std::ostream& out, long long value, int width)
{
    out.width(width);
    out << value;
}

}  // namespace mismatch_bootstrap_detail

template <class Model>
void run_mismatch_bootstrap(Model& m, double* x, double* y, double* model_freq, int count, int capacity,
                            std::ostream& out, double total_pairs)
{
    using namespace mismatch_bootstrap_detail;
    ann_missmatch& fit = m.fit();
    const BootstrapTexts& texts = m.texts();
    const int wanted = fit.n_boot;
    const int slots = std::max(capacity, count + 1);

    fit.p_ssd = 0.0;
    double ragged_hits = 0.0;
    Storage s;
    if (!s.make(slots, wanted)) {
        if (log_stream && log_stream->good()) *log_stream << texts.memory_failure << "exiting\n";
        fit.error = 1;
        return;
    }
    for (int j = 1; j < capacity + 10; ++j) s.observed[j] = y[j];
    // Simulated frequencies reach class capacity - 2; the slots above it must not keep observed values.
    for (int j = capacity; j < capacity + 10; ++j) y[j] = 0.0;

    const double observed_mean = fit.mean_pairwise_diff(x, y, capacity);
    m.save();
    m.prepare();

    int done = 0;
    long long attempts = 0;
    int failures_in_a_row = 0;
    while (done < wanted) {
        if (failures_in_a_row == BOOTSTRAP_FAILURE_CAP) {
            if (log_stream && log_stream->good())
                *log_stream << "Parametric bootstrap of the mismatch fit of sample \""
                            << (fit.sample ? fit.sample->name.text : "") << "\" ended after "
                            << BOOTSTRAP_FAILURE_CAP << " failed attempts in a row: " << done << " of " << wanted
                            << " replicates in " << attempts << " attempts\n";
            break;
        }
        WorkDone.store(WorkDone.load(std::memory_order_relaxed) + 1.0, std::memory_order_relaxed);
        if (fit.run_settings) {
            fit.run_settings->check_abort();
            if (fit.run_settings->StopFlag) {
                m.restore_at_end();
                return;
            }
        }
        ++attempts;
        ++failures_in_a_row;
        m.restore();
        if (!m.simulate(x, y)) continue;
        const double simulated_raggedness = fit.raggedness(x, y, count);
        m.restore();
        if (!m.refit(x, y, count)) continue;

        failures_in_a_row = 0;
        if (fit.fit_ssd >= fit.obs_ssd) fit.p_ssd += 1.0;
        if (simulated_raggedness >= fit.obs_raggedness) ragged_hits += 1.0;
        for (int row = 0; row < 3; ++row) s.values[row][done] = m.parameter(row);
        s.values[3][done] = fit.mean_pairwise_diff(x, y, capacity);
        s.values[4][done] = fit.sim_pol_sites;
        for (int j = 0; j < slots; ++j) {
            if (y[j] <= 1.0) s.per_class[static_cast<std::size_t>(j) * wanted + s.per_class_count[j]++] = y[j];
            if (j >= 1) s.sim_sums[j] += y[j];
        }
        ++done;
    }

    const int b = done;
    for (auto& v : s.values) std::sort(v.get(), v.get() + b);
    fit.n_boot = b;
    double ragged_p = 0.0;
    if (b > 0) {
        fit.p_ssd /= b;
        ragged_p = ragged_hits / b;
    } else {
        fit.p_ssd = 0.0;
    }
    m.restore_at_end();

    if (b == 0) {
        m.print_fit_table(out, x, s.observed.get(), model_freq, count, total_pairs);
        out << "\nThe parametric bootstrap failed: no simulated data set could be fitted.\n";
        fit.results[RESULT_SSD] = fit.obs_ssd;
        fit.results[RESULT_RAGGEDNESS] = fit.obs_raggedness;
        out << "\n";
        return;
    }

    out << "\nTest of goodness-of-fit:" << "\n------------------------\n";
    out << "\n         Sum of Squared deviation: ";
    print_fixed(out, fit.obs_ssd, 10, 8);
    out << "\n          P(Sim. Ssd >= Obs. Ssd): ";
    print_fixed(out, fit.p_ssd, 10, 8);
    out << "\n    Harpending's Raggedness index: ";
    print_fixed(out, fit.obs_raggedness, 10, 8);
    out << "\n        P(Sim. Rag. >= Obs. Rag.): ";
    print_fixed(out, ragged_p, 10, 8);
    out << "\n";

    out << "\nMismatch distributions:" << texts.distributions_head;
    print_rule(out, 53);
    out << "        #Diff     Observed    Simulated   Model Freq.\n";
    print_rule(out, 53);
    for (int j = 1; j <= count; ++j) {
        const double mean_simulated = s.per_class_count[j] > 0 ? s.sim_sums[j] / s.per_class_count[j] : 0.0;
        print_fixed(out, x[j], 13, 1);
        print_fixed(out, total_pairs * s.observed[j], 13, 1);
        print_fixed(out, total_pairs * mean_simulated, 13, 1);
        print_fixed(out, total_pairs * model_freq[j], 13, 1);
        out << "\n";
    }
    print_rule(out, 53);

    fit.results[RESULT_SSD] = fit.obs_ssd;
    fit.results[RESULT_SSD_P] = fit.p_ssd;
    fit.results[RESULT_RAGGEDNESS] = fit.obs_raggedness;
    fit.results[RESULT_RAGGEDNESS_P] = ragged_p;
    for (int j = 0; j < slots; ++j) {
        double* first = s.per_class.get() + static_cast<std::size_t>(j) * wanted;
        std::sort(first, first + s.per_class_count[j]);
    }

    double means[5] = {};
    for (int v = 0; v < 5; ++v) {
        for (int r = 0; r < b; ++r) means[v] += s.values[v][r];
        means[v] /= b;
    }
    const double estimates[4] = {m.parameter(0), m.parameter(1), m.parameter(2), observed_mean};
    const BootstrapIndices ix = bootstrap_indices(b);
    static const double levels[3] = {0.01, 0.05, 0.10};
    for (int a = 0; a < 3; ++a) {
        fit.alpha = levels[a];
        const int lo = ix.low[a], hi = ix.high[a];
        out << "\n\nConfidence intervals (Percentile method):\t alpha=\t";
        kavr::set_notation(out, kavr::Notation::fixed);
        out.precision(3);
        out << fit.alpha << "\nBased on " << b << " replicates\n" << "\n";
        print_rule(out, 91);
        out << "                  Variable:       Est. val:     Low. bound:      Up. bound:     Mean Value:\n";
        print_rule(out, 91);
        static const char* const fixed_labels[2] = {"Mean No. of pairwise diff.", "No. pol. sites:"};
        for (int row = 0; row < 4; ++row) {
            out.setf(std::ios::right, std::ios::adjustfield);
            out.width(26);
            out << (row < 3 ? texts.labels[row] : fixed_labels[0]);
            print_fixed(out, estimates[row], 16, 3);
            print_fixed(out, s.values[row][lo], 16, 3);
            print_fixed(out, s.values[row][hi], 16, 3);
            print_fixed(out, means[row], 16, 3);
            out << "\n";
        }
        out.width(26);
        out << fixed_labels[1];
        print_int(out, fit.obs_pol_sites, 16);
        print_int(out, static_cast<long long>(s.values[4][lo]), 16);
        print_int(out, static_cast<long long>(s.values[4][hi]), 16);
        print_fixed(out, means[4], 16, 3);
        out << "\n";
        print_rule(out, 91);

        out << texts.region_head;
        print_rule(out, 65);
        out << "        #Diff     Observed    Low. bound  Up. bound   Model Freq.\n";
        print_rule(out, 65);
        for (int j = 1; j <= count - 1; ++j) {
            print_fixed(out, x[j], 13, 1);
            print_fixed(out, total_pairs * s.observed[j], 13, 1);
            print_fixed(out, total_pairs * s.class_value(j, lo), 13, 1);
            print_fixed(out, total_pairs * s.class_value(j, hi), 13, 1);
            print_fixed(out, total_pairs * model_freq[j], 13, 1);
            out << "\n";
        }
        print_rule(out, 65);
    }

    const double* sorted[3] = {s.values[0].get(), s.values[1].get(), s.values[2].get()};
    m.store_quantiles(sorted, ix.stored);
    out << "\n";
}

// The model of the two expansion fits: Fit is ann_missmatch or mismatchSpatialExpansion. `rows` name the fit's
// members shown in the interval rows, which are also the saved and restored parameters; `stored` are the four
// places each row's stored percentiles go to (null: not stored). With `theta0_follows` the fit's theta0 takes
// the restored value of row 2 (theta) at the end.
template <class Fit>
class ExpansionBootstrap {
public:
    using Refit = int (Fit::*)(const double*, const double*, int, int, double);

    ExpansionBootstrap(Fit& fit, const BootstrapTexts& texts, double Fit::*const (&rows)[3],
                       double* const (&stored)[3], Refit refit, bool theta0_follows)
        : fit_(fit), texts_(texts), refit_(refit), theta0_follows_(theta0_follows)
    {
        for (int r = 0; r < 3; ++r) {
            rows_[r] = rows[r];
            stored_[r] = stored[r];
        }
    }

    ann_missmatch& fit() { return fit_; }
    const BootstrapTexts& texts() const { return texts_; }
    void prepare() { fit_.prepare_simulation(); }
    void save()
    {
        for (int r = 0; r < 3; ++r) saved_[r] = fit_.*rows_[r];
    }
    void restore()
    {
        for (int r = 0; r < 3; ++r) fit_.*rows_[r] = saved_[r];
    }
    void restore_at_end()
    {
        restore();
        if (theta0_follows_) fit_.theta0 = saved_[2];
    }
    int simulate(double* x, double* y) { return fit_.simulate_data_set(x, y) ? 1 : 0; }
    int refit(const double* x, const double* y, int count)
    {
        return (fit_.*refit_)(x, y, count, fit_.max_iterations, fit_.tolerance);
    }
    double parameter(int row) const { return fit_.*rows_[row]; }
    void store_quantiles(const double* const sorted[3], const int index[4])
    {
        for (int r = 0; r < 3; ++r)
            if (stored_[r])
                for (int q = 0; q < 4; ++q) stored_[r][q] = sorted[r][index[q]];
    }
    void print_fit_table(std::ostream& out, const double* x, const double* y, const double* model_freq, int count,
                         double total_pairs) const
    {
        fit_.print_fit_table(out, x, y, model_freq, count, total_pairs);
    }

private:
    Fit& fit_;
    const BootstrapTexts& texts_;
    double Fit::*rows_[3];
    double* stored_[3];
    Refit refit_;
    bool theta0_follows_;
    double saved_[3] = {};
};
