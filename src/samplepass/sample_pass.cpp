// The per-sample pass of a run, Samples::run_analyses: every sample's analyses in project order with their log
// lines, between the side files that belong to the whole pass (the emptied linkage-disequilibrium histogram and
// the frame of the phase files), then the within-samples summary. The pass itself never tests the stop flag:
// after a stop every remaining sample still runs its analyses, which end at their first check, and the summary
// is still written.
#include <fstream>
#include <string>

#include "foundation/paths.h"
#include "foundation/millisecond_clock.h"
#include "project/allele_db.h"
#include "project/popgenetics.h"
#include "project/samples.h"
#include "project/section_io.h"
#include "samplepass/phase_files.h"
#include "settings/settings.h"

int Samples::run_analyses(settings& s)
{
    if (s.TaskNumber & LD_TASK) {
        // Emptied only when it exists; the linkage-disequilibrium test appends to it.
        std::ifstream existing;
        if (open_input(existing, s.LDFileName) > 0) {
            existing.close();
            std::ofstream emptied;
            open_output(emptied, s.LDFileName, std::ios::out | std::ios::trunc);
        }
    }
    PhaseFiles phase_files(s, *this);
    if ((s.TaskNumber & STANDARD_INDICES_TASK) && s.AlleleDB) s.AlleleDB->create_pop_freq_vector(populations.item_count);

    for (int k = 0; k < populations.item_count; ++k) {
        Population& sample = *populations[k];
        phase_files.begin_sample(sample);
        const long long start = kavr::milliseconds_now();
        log_line("\nPopulation '" + std::string(sample.name.text) + "' : ");
        sample.test_methods(s);
        log_line("done in " + std::to_string(kavr::milliseconds_now() - start) + " ms");
        phase_files.end_sample();
    }
    phase_files.finish(*this);
    print_within_samples_summary(s);
    if (populations.item_count > 0) populations[0]->reset_BMat();
    return 1;
}
