// The per-sample entry points of the expansion fits: each builds its fit object for the sample, runs the fits
// (which print into the result stream), appends the fitted values to the sample's mismatch batch row and copies
// the fitted values and the bootstrap results into the sample.
#include <ostream>
#include <string>

#include "foundation/errors.h"
#include "output/batch_streams.h"
#include "popstats/mismatch_fit.h"
#include "popstats/spatial_expansion.h"
#include "project/popgenetics.h"
#include "project/section_io.h"
#include "settings/settings.h"

namespace {

void set_up(ann_missmatch& fit, const settings& run_settings, int polymorphic_sites)
{
    fit.model = 2;
    fit.alpha = 0.05;
    fit.n_boot = run_settings.NumBootExpDem;
    fit.obs_pol_sites = polymorphic_sites;
}

// The observed SSD and raggedness with their P values, and the first two quantile rows of the result block.
template <class Results>
void copy_result_block(const ann_missmatch& fit, Results& r, double* tau_quantiles, double* theta_quantiles)
{
    r.ssd = fit.results[RESULT_SSD];
    r.ssd_p_value = fit.results[RESULT_SSD_P];
    r.raggedness = fit.results[RESULT_RAGGEDNESS];
    r.raggedness_p_value = fit.results[RESULT_RAGGEDNESS_P];
    for (int q = 0; q < 4; ++q) {
        tau_quantiles[q] = fit.results[RESULT_TAU_QUANTILES + q];
        theta_quantiles[q] = fit.results[RESULT_THETA0_QUANTILES + q];
    }
}

// A fit that got no memory for its work arrays or its bootstrap (logged where it failed) has not computed what
// the page and the summary would show: the run ends as out of memory, after the fit has given back its arrays.
void end_if_out_of_memory(const ann_missmatch& fit, const PopGenetics& sample, const char* model)
{
    if (!fit.error) return;
    log_line(std::string("\tNot enough memory for the ") + model + " expansion fit of sample \"" + sample.name.text +
             "\"");
    const std::string function = std::string("PopGenetics::fit_") + model + "_expansion()";
    message_log.print_message(MEMORY, my_string(function.c_str()), 0);
}

}  // namespace

int PopGenetics::fit_sudden_expansion(settings& run_settings, std::ostream& result_stream)
{
    ann_missmatch fit(this, &run_settings);
    fit.set_parameters(0.0, 0.0, 0.0, 1.0);
    set_up(fit, run_settings, NumPolySites);
    end_if_out_of_memory(fit, *this, "sudden");
    fit.solve_least_square_rh(result_stream);
    end_if_out_of_memory(fit, *this, "sudden");
    if (global_streams.MismatchFlag && global_streams.MismatchStream)
        *global_streams.MismatchStream << fit.theta0 << '\t' << fit.tau << '\t' << fit.theta1 << '\t';

    SuddenExpansionResults& r = sudden_expansion_results;
    r.tau = fit.tau;
    r.theta0 = fit.theta0;
    r.theta1 = fit.theta1;
    copy_result_block(fit, r, r.tau_quantiles, r.theta0_quantiles);
    for (int q = 0; q < 4; ++q) r.theta1_quantiles[q] = fit.results[RESULT_THETA1_QUANTILES + q];
    return fit.error;
}

int PopGenetics::fit_spatial_expansion(settings& run_settings, std::ostream& result_stream)
{
    mismatchSpatialExpansion fit(this, &run_settings);
    fit.set_parameters(0.0, 0.0, 0.0, 0.0, 1.0);
    set_up(fit, run_settings, NumPolySites);
    // The four-parameter row takes the values of the fit with different deme sizes, which a later fit on the
    // same object replaces.
    std::ostream* four_row =
        global_streams.MismatchFlag && global_streams.MismatchSp4Stream ? global_streams.MismatchSp4Stream : nullptr;
    bool four_written = false;
    const int mode = run_settings.MismatchSpatialExpNumParams;
    if (mode == 2 || mode == 3 || mode == 4) {
        end_if_out_of_memory(fit, *this, "spatial");
        if (mode != 3) {
            fit.fit_different_deme_sizes(result_stream);
            end_if_out_of_memory(fit, *this, "spatial");
            if (four_row) *four_row << fit.theta0 << '\t' << fit.tau << '\t' << fit.theta1 << '\t' << fit.M << '\t';
            four_written = true;
        }
        if (mode != 4) {
            fit.fit_constant_deme_size(result_stream);
            end_if_out_of_memory(fit, *this, "spatial");
        }
    }
    if (four_row && !four_written) *four_row << "none\tnone\tnone\tnone\t";
    if (global_streams.MismatchFlag && global_streams.MismatchSp3Stream)
        *global_streams.MismatchSp3Stream << fit.theta0 << '\t' << fit.tau << '\t' << fit.theta1 << '\t' << fit.M
                                          << '\t';

    SpatialExpansionResults& r = spatial_expansion_results;
    r.tau = fit.tau;
    r.theta = fit.theta0;
    r.M = fit.M;
    copy_result_block(fit, r, r.tau_quantiles, r.theta_quantiles);
    for (int q = 0; q < 4; ++q) r.M_quantiles[q] = fit.M_quantiles[q];
    return fit.error;
}
