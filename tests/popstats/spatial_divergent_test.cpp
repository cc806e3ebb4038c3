// The spatial-expansion fits, both models and the bootstrap of the constant-deme-size fit, on three samples of
// divergent sequences (hundreds of mismatch classes): what they print and every estimate and quantile to the last
// bit, against goldens written before the fits kept their terms from one evaluation to the next.
#include <gtest/gtest.h>

#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "popstats/mismatch_test_support.h"
#include "settings/settings.h"

namespace {

using kavr_test::HandMismatchSample;

// The lower triangle of `n` single copies: distances drawn from `low` to `high`, or, with two clusters (the first
// half and the second), from `low` to `high` within a cluster and from `between_low` to `between_high` across.
std::vector<double> divergent_distances(int n, int low, int high, int between_low, int between_high, int seed)
{
    std::vector<double> below;
    int idum = -seed;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            const bool across = between_high > 0 && (i < n / 2) != (j < n / 2);
            const int lo = across ? between_low : low;
            const int hi = across ? between_high : high;
            below.push_back(lo + static_cast<int>(ran3(&idum) * (hi - lo + 1)));
        }
    return below;
}

std::string all_digits(const char* name, const double* values, int count)
{
    std::ostringstream text;
    text << std::setprecision(17) << name;
    for (int k = 0; k < count; ++k) text << " " << values[k];
    return text.str() + "\n";
}

TEST(SpatialDivergentSamples, FitsAndBootstrapsAsBefore)
{
    struct Case {
        const char* golden;
        int sequences, low, high, between_low, between_high, replicates;
    };
    const Case cases[] = {
        {"spatial_divergent_12.txt", 12, 120, 170, 0, 0, 2},
        {"spatial_divergent_two_clusters.txt", 20, 5, 30, 80, 110, 2},
        {"spatial_divergent_30.txt", 30, 40, 90, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        kavr_test::InTempWorkingFolder working;
        HandMismatchSample h(std::vector<int>(c.sequences, 1),
                             divergent_distances(c.sequences, c.low, c.high, c.between_low, c.between_high,
                                                 c.sequences));
        std::ofstream none;
        h.sample.compute_mm_distr(none);
        h.sample.NumPolySites = c.high + c.between_high;
        settings run_settings;
        run_settings.NumBootExpDem = c.replicates;
        run_settings.MismatchSpatialExpNumParams = 2;
        int idum = -2027;
        ran3(&idum);
        std::ostringstream out;
        EXPECT_EQ(h.sample.fit_spatial_expansion(run_settings, out), 0);
        const SpatialExpansionResults& r = h.sample.spatial_expansion_results;
        const double estimates[] = {r.tau, r.theta, r.M, r.ssd, r.ssd_p_value, r.raggedness, r.raggedness_p_value};
        const std::string all = out.str() + "\n==== fields\n" + all_digits("estimates", estimates, 7) +
                                all_digits("tau", r.tau_quantiles, 4) + all_digits("theta", r.theta_quantiles, 4) +
                                all_digits("M", r.M_quantiles, 4);
        kavr_test::expect_golden_file(all, kavr_test::mismatch_data(c.golden));
    }
}

}  // namespace
