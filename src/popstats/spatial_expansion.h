// mismatchSpatialExpansion: least-squares fits of a spatial (range) expansion to a sample's mismatch
// distribution. With constant deme size the parameters are theta, M and tau (theta0 is kept equal to theta1);
// with different deme sizes theta0 before and theta1 after the expansion, M and tau. The constant-deme-size fit
// is followed by the parametric bootstrap (mismatch_bootstrap.h) when replicates are asked for.
#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

#include "popstats/mismatch_fit.h"

class mismatchSpatialExpansion : public ann_missmatch {
public:
    double M;
    double M_quantiles[4];  // 2.5 %, 5 %, 95 % and 97.5 % bootstrap points of M

    // Creates "glob_res.xl" with its header when it is missing, then closes it: the spatial fits log nothing.
    mismatchSpatialExpansion(PopGenetics* sample_, settings* run_settings_);

    void set_parameters(double theta0_, double theta1_, double tau_, double M_, double fifth);
    void fit_constant_deme_size(std::ostream& out);
    void fit_different_deme_sizes(std::ostream& out);

    // Three random starts; 1 when at least one converged.
    int search_constant_deme_size(const double* x, const double* y, int count, int iteration_limit,
                                  double step_tolerance);
    // Ten random starts; not_converged is set by any start that did not converge.
    void search_different_deme_sizes(const double* x, const double* y, int count, int iteration_limit,
                                     double step_tolerance);
    double sum_sq_dev_constant_deme_size(const double* x, const double* y, int count);
    double sum_sq_dev_different_deme_sizes(const double* x, const double* y, int count);
    // Expected frequency of k differences; parameters at or below 0 are first moved to their floors.
    double expected_freq_constant_deme_size(int k);
    double expected_freq_different_deme_sizes(int k);
    bool simulate_data_set(double* x, double* y);
    void make_bootstrap(double* x, double* y, double* model_freq, int count, int capacity_, std::ostream& out,
                        double total_pairs);

    // The table of observed and model counts (43-dash rules).
    void print_fit_table(std::ostream& out, const double* x, const double* y, const double* model_freq, int count,
                         double total_pairs) const;

private:
    double expected_freq(int k, bool constant_deme_size);
    double sum_sq_dev(const double* x, const double* y, int count, bool constant_deme_size);
    // Terms kept from one evaluation to the next, each for the parameters it depends on, so that a search that
    // moves one parameter recomputes only what depends on it; every value is made by the same expression from
    // the same operands as when it was made afresh.
    struct Terms {
        double key[3] = {-1.0, -1.0, -1.0};
        long double log = 0.0L;          // of the base
        std::vector<long double> value;  // by j
    };
    struct Sums {
        double key[3] = {-1.0, -1.0, -1.0};
        std::vector<double> value;  // by k
        std::vector<char> known;
    };
    struct Factors {
        double key[5] = {-1.0, -1.0, -1.0, -1.0, -1.0};  // the parameters and whether the deme size is constant
        double a = 0.0, b = 0.0, c = 0.0;
        long double log_theta1 = 0.0L, log_c = 0.0L;
    };
    // A term kept for the last few parameter values it was made with: a search step that is not taken puts a
    // parameter back to a value whose terms are still here.
    template <class Entry>
    struct Recent {
        static constexpr int kEntries = 8;
        Entry entries[kEntries];
        unsigned long long used[kEntries] = {};
        unsigned long long clock = 0;
        int last = 0;
        // The entry made for `now`, else the least recently used one, which takes `now` as its key (`fresh`).
        template <std::size_t N>
        Entry& find(const double (&now)[N], bool& fresh);
    };
    Recent<Terms> pow_theta0_ratio;  // (theta0 / (theta0 + 1))^j, for theta0
    Recent<Terms> tau_terms;         // tau^j / j!, for tau
    Recent<Terms> pow_theta1_ratio;  // (theta1 / c)^j, for theta1 and M
    Recent<Sums> sums0;              // sum over i of the first two, i + j = k, for theta0 and tau
    Recent<Sums> sums1;              // sum over i of the last two, for tau, theta1 and M
    Recent<Sums> geometric_terms;    // g = theta1^k / c^(k + 1), for theta1 and M
    Recent<Factors> factors;         // a, b, c and the logarithms of g, for all the parameters
    // The entries of the current parameters, the terms and the sums sized for classes up to k.
    struct KeptTerms {
        const Factors* factors;
        const Terms *pow0, *tau, *pow1;
        Sums *sums0, *sums1, *geometric;
    };
    // Moves parameters at or below 0 to their floors.
    void floor_parameters(bool constant_deme_size);
    KeptTerms terms_up_to(int k, bool constant_deme_size);
    static Sums& sums_up_to(Recent<Sums>& kept, const double (&now)[3], int k);
    // The sums of p and q of classes 0 .. last not yet known.
    static void convolve_classes(Sums& memo, const std::vector<long double>& p, const std::vector<long double>& q,
                                 int last);
    std::vector<double> ln_factorials;  // ln j!, which depends on j alone
};
