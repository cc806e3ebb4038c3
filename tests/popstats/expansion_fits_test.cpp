// Tests of the per-sample entry points of the expansion fits, with and without their bootstraps: what they print,
// the batch row they append and the result fields they leave in the sample, for the sudden expansion and for
// every value of MismatchSpatialExpNumParams.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/random.h"
#include "output/batch_streams.h"
#include "popstats/mismatch_test_support.h"
#include "settings/settings.h"

namespace {

using kavr_test::HandMismatchSample;

std::string quantiles(const char* name, const double (&values)[4])
{
    std::ostringstream text;
    text << name;
    for (double v : values) text << " " << v;
    return text.str() + "\n";
}

// The fitted sample of the fit tests, its result stream, and the batch row of `slot` caught in a file.
struct EntryPointRun {
    kavr_test::InTempWorkingFolder working;
    HandMismatchSample h{{6, 3, 4, 2, 1}, {2, 5, 4, 6, 5, 3, 7, 6, 4, 2}};
    settings run_settings;
    std::ostringstream out;

    EntryPointRun(int replicates, int spatial_mode)
    {
        std::ofstream none;
        h.sample.compute_mm_distr(none);
        h.sample.NumPolySites = 7;
        run_settings.NumBootExpDem = replicates;
        run_settings.MismatchSpatialExpNumParams = spatial_mode;
        int idum = -2024;
        ran3(&idum);
    }

    // Runs `fit` with the batch summary on, the stream of `slot` writing to a file; returns what it received.
    template <class Fit>
    std::string with_batch_row(std::ofstream* GlobalStreams::*slot, Fit fit)
    {
        std::ofstream row(working.folder.at("row.sum"));
        global_streams.MismatchFlag = 1;
        global_streams.*slot = &row;
        EXPECT_EQ(fit(), 0);
        global_streams.MismatchFlag = 0;
        global_streams.*slot = nullptr;
        row.close();
        return kavr_test::TempFolder::read(working.folder.at("row.sum"));
    }
};

TEST(ExpansionFits, SuddenExpansionWithAndWithoutBootstrap)
{
    struct Case {
        int replicates;
        const char* golden;
    };
    for (const Case& c : {Case{0, "sudden_entry_0.txt"}, Case{20, "sudden_entry_20.txt"}}) {
        SCOPED_TRACE(c.golden);
        EntryPointRun run(c.replicates, 3);
        const std::string row = run.with_batch_row(&GlobalStreams::MismatchStream, [&] {
            return run.h.sample.fit_sudden_expansion(run.run_settings, run.out);
        });
        const SuddenExpansionResults& r = run.h.sample.sudden_expansion_results;
        std::ostringstream fields;
        fields << "tau " << r.tau << " theta0 " << r.theta0 << " theta1 " << r.theta1 << "\nssd " << r.ssd << " p "
               << r.ssd_p_value << " raggedness " << r.raggedness << " p " << r.raggedness_p_value << "\n"
               << quantiles("tau", r.tau_quantiles)
               << quantiles("theta0", r.theta0_quantiles)
               << quantiles("theta1", r.theta1_quantiles) << "batch row: " << row << "\n";
        const std::string all = run.out.str() + "\n==== fields\n" + fields.str();
        kavr_test::expect_golden_file(all, kavr_test::mismatch_data(c.golden));
    }
}

// Modes 2, 3 and 4 with twenty replicates (only the constant-deme-size fit has a bootstrap); any other mode
// prints nothing and leaves zeros.
TEST(ExpansionFits, SpatialExpansionInEveryMode)
{
    struct Case {
        int mode;
        const char* golden;
    };
    for (const Case& c : {Case{2, "spatial_mode2.txt"}, Case{3, "spatial_mode3.txt"}, Case{4, "spatial_mode4.txt"},
                          Case{5, "spatial_mode5.txt"}}) {
        SCOPED_TRACE(c.golden);
        EntryPointRun run(20, c.mode);
        const std::string row = run.with_batch_row(&GlobalStreams::MismatchSp3Stream, [&] {
            return run.h.sample.fit_spatial_expansion(run.run_settings, run.out);
        });
        const SpatialExpansionResults& r = run.h.sample.spatial_expansion_results;
        std::ostringstream fields;
        fields << "tau " << r.tau << " theta " << r.theta << " M " << r.M << "\nssd " << r.ssd << " p "
               << r.ssd_p_value << " raggedness " << r.raggedness << " p " << r.raggedness_p_value << "\n"
               << quantiles("tau", r.tau_quantiles)
               << quantiles("theta", r.theta_quantiles)
               << quantiles("M", r.M_quantiles) << "batch row: " << row << "\n";
        const std::string all = run.out.str() + "\n==== fields\n" + fields.str();
        kavr_test::expect_golden_file(all, kavr_test::mismatch_data(c.golden));
    }
}

}  // namespace
