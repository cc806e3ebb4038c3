// The sections of a sample that call the analyses of other parts: haplotype frequencies, linkage
// disequilibrium, Hardy-Weinberg equilibrium, the distance matrix kept for the genetic-structure analyses and the
// preparation of recessive data.
#include <fstream>
#include <ostream>
#include <string>

#include "foundation/millisecond_clock.h"
#include "output/batch_streams.h"
#include "project/popgenetics.h"
#include "project/section_io.h"
#include "samplepass/sample_preparation.h"
#include "samplepass/sample_sections.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

// Runs a sample's frequency estimation, two equilibrium tests and distance matrix, each behind its
// own task bit, and the closing preparation, which needs the whole mask to match. A section that
// was not asked for returns true, so the sequence goes on; one that was asked for sets the status
// text, checks for a stop and returns false if there is one. Tuning values are copied from the
// settings into locals or into the population before the population's method is called. Haplotype
// searches go through the SampleCall, so work done by an earlier section is not repeated.
std::string elapsed_text(long long start) { return std::to_string(kavr::milliseconds_now() - start); }

}  // namespace

// Takes one of two routes: a sample of unknown phase has its haplotypes estimated, any other
// sample has them counted by calc_hapl_dat_hapl_freq. The header depends on PrintSampleHeader,
// unlike those of the two tests below.
bool haplotype_frequency_section(SampleCall& call)
{
    if (!call.asks(HAPLOTYPE_FREQ_TASK)) return true;
    PopGenetics& p = call.sample;
    settings& s = call.s;
    if (s.PrintSampleHeader) {
        write_section_header(call, 36, "Haplotypes frequency estimation");
        write_references(call.out, {"Excoffier_Slatkin_1995", "Dempster_et_al_1977", "Hawley_Kidd_1995",
                                    "Long_et_al_1995", "Excoffier_et_al_2003"});
    }
    // The sample's own profile decides here, not the run's settings.
    if (call.sample_unknown_phase()) {
        StatusText.set("Computing ML haplotype frequencies ...");
        if (call.stop_requested()) return false;
        // With HaplotypeEstimation off, nothing is estimated and the section still succeeds. The
        // Gibbs and EM estimations are not alternatives: when both are asked for, both run, Gibbs
        // first.
        if (s.HaplotypeEstimation) {
            if (s.GibbsInferGamPhase) {
                p.comp_gam_phase_Gibbs(s);
                // The flag is read without calling check_abort again, so this catches a stop
                // raised while the estimation was running and keeps the EM from starting after it.
                if (s.StopFlag) return false;
            }
            if (s.ComputeAllHaplotypesEM || s.ComputeAllAllelesEM) {
                p.comp_gam_phase_EM(s);
                if (s.StopFlag) return false;
            }
        }
        return true;
    }
    // Indexed by the value of SampleFamily, so the order must stay dna, rflp, microsat, standard:
    // rflp is 1 and takes the second text. Reordering the enum would mix the texts up without an
    // error.
    static const char* const status[] = {"Computing haplotype frequencies ... \n",
                                         "Computing  haplotype frequencies ...\n", "Computing haplotype frequencies ... ",
                                         "Computing ML haplotype frequencies ... "};
    StatusText.set(status[static_cast<int>(call.family)]);
    if (call.stop_requested()) return false;
    log_text(call.family == SampleFamily::rflp ? "\tComputing  haplotype frequencies ...\n"
                                               : "\tComputing haplotype frequencies ...\n");
    // Opens the row with the project path alone, without the sample name that begin_summary_row
    // adds, and leaves the line open. It has to precede the computation to stand in front of
    // anything that writes to the same stream.
    if (global_streams.AlleleFreqsFlag && global_streams.AlleleFreqsStream)
        *global_streams.AlleleFreqsStream << "\"" << CurrentProjectPath << "\"\t";
    p.calc_hapl_dat_hapl_freq(s);
    switch (call.family) {
        case SampleFamily::dna: log_line("\tdone !"); break;
        case SampleFamily::microsat: log_text("\tdone!\n"); break;
        case SampleFamily::rflp:
        case SampleFamily::standard: log_line("\tdone!"); break;
    }
    return true;
}

// Tests pairs of loci on the phenotypes when the sample's phase is unknown, otherwise on its
// haplotypes through calc_all_gam_des, which needs only the step count and the settings.
bool linkage_disequilibrium_section(SampleCall& call)
{
    if (!call.asks(LD_TASK)) return true;
    PopGenetics& p = call.sample;
    settings& s = call.s;
    write_section_header(call, 36, "Pairwise linkage disequilibrium");
    write_references(call.out, {"Slatkin_1994_LD", "Slatkin_Excoffier_1996", "Lewontin_1964"});
    // Local copies, because the phenotypic test takes these three by pointer: a change made
    // through the pointers stays in this call, and the next sample starts again from the
    // configured values.
    int steps = s.MarkovChainStepsLD;
    int starts = s.InitialConditionsEM;
    int iterations = s.MaximumNumOfIterationsEM;
    StatusText.set("Testing linkage disequilibrium ...");
    if (call.stop_requested()) return false;
    const bool rflp = call.family == SampleFamily::rflp;
    // Done before the phase is looked at, so both routes have the haplotypes; it costs nothing
    // when an earlier section has already searched.
    call.find_haplotypes_once();
    if (call.sample_unknown_phase()) {
        log_text(rflp ? "\tTesting linkage disequilibrium (Phenotypic data)...\n"
                      : "\tTesting linkage disequilibrium (phenotypic data)...\n");
        p.calc_all_link_des(call.out, p.phenotypes, s, &starts, &steps, &iterations, &s.EpsilonValue);
        switch (call.family) {
            case SampleFamily::dna:
            case SampleFamily::rflp: log_line("\tdone !"); break;
            case SampleFamily::microsat: log_text("\tdone !\n"); break;
            case SampleFamily::standard: log_line("\tdone !\n"); break;
        }
        return true;
    }
    log_text(rflp ? "\tTesting linkage disequilibrium (Haplotypic data)...\n"
                  : "\tTesting linkage disequilibrium (haplotypic data)...\n");
    // The clock starts after the haplotype search, so the time logged for the standard family
    // covers the test alone.
    const long long start = kavr::milliseconds_now();
    p.calc_all_gam_des(call.out, steps, s);
    switch (call.family) {
        case SampleFamily::dna:
        case SampleFamily::rflp: log_line("\tdone !"); break;
        case SampleFamily::microsat: log_text("\tdone !\n"); break;
        case SampleFamily::standard: log_text("\tdone ! (" + elapsed_text(start) + " ms)\n"); break;
    }
    return true;
}

// Works on the phenotypes directly and asks for neither the data check nor the haplotype search.
bool hardy_weinberg_section(SampleCall& call)
{
    if (!call.asks(HW_TASK)) return true;
    PopGenetics& p = call.sample;
    settings& s = call.s;
    write_section_header(call, 31, "Hardy-Weinberg equilibrium");
    write_references(call.out, {"Guo_Thompson_1992", "Levene_1949"});
    // Passed by pointer below; the copy keeps the configured number of steps unchanged for the
    // following samples.
    int steps = s.MarkovChainStepsHW;
    StatusText.set("Testing Hardy-Weinberg equilibrium ...");
    if (call.stop_requested()) return false;
    const bool standard = call.family == SampleFamily::standard;
    log_text(standard ? "\tTesting Hardy-Weinberg equilibrium ..." : "\tTesting Hardy-Weinberg equilibrium ...\n");
    const long long start = kavr::milliseconds_now();
    p.HW_exact_test(call.out, p.phenotypes, &steps, s);
    switch (call.family) {
        case SampleFamily::dna: log_line("\tdone !\n"); break;
        case SampleFamily::rflp: log_line("\tdone !"); break;
        case SampleFamily::microsat: log_text("\tdone !\n"); break;
        case SampleFamily::standard: log_text("\tdone ! (" + elapsed_text(start) + " ms)\n"); break;
    }
    return true;
}

// Computes the sample's distance matrix with the AMOVA distance settings and prints no section
// header. The stop check comes before the data check and haplotype search, so a stopped run does
// not start them.
bool distance_matrix_step(SampleCall& call)
{
    if (!call.asks(PAIRWISE_DISTANCES_TASK)) return true;
    PopGenetics& p = call.sample;
    settings& s = call.s;
    StatusText.set("Computing matrix of inter-haplotypic distances ...");
    if (call.stop_requested()) return false;
    call.prepare_both();
    // The conventional route leaves before the switch, so the sample's weights and distance method
    // stay as earlier sections left them.
    if (s.ComputeConventionalFST) {
        // A file stream attached to no file: it starts in a good state, so the writing step runs and logs as
        // for a file, and what it writes goes nowhere.
        std::ofstream discarded;
        p.compute_dist_mat_for_conventional_FST(discarded, s);
        return true;
    }
    int scale = 0;
    // compute_distance_matrix is given no method or weights, so they must be stored in the
    // population first, replacing values set for earlier sections. Each cast relies on the family
    // matching the object's real class, which the test_methods functions ensure.
    switch (call.family) {
        case SampleFamily::dna: {
            auto& d = static_cast<PopulDNA&>(p);
            d.DeletionWeight = s.DeletionWeight;
            d.TransitionWeight = s.TransitionWeight;
            d.TransversionWeight = s.TranversionWeight;
            d.DistMethod = s.DistanceMethodAMOVA;
            d.GammaA = s.GammaAValueAMOVA;
            // Collapses the method code to 0 or 1: method 0 gives 0, method 2 gives 1.
            scale = s.DistanceMethodAMOVA != 0;
            break;
        }
        case SampleFamily::rflp: {
            auto& r = static_cast<PopulRFLP&>(p);
            r.DeletionWeight = s.DeletionWeight;
            r.DistMethod = s.DistanceMethodAMOVA;
            scale = s.DistanceMethodAMOVA != 0;
            break;
        }
        // Only the method is handed over; scale stays 0 here whatever the code, unlike for DNA and
        // RFLP.
        case SampleFamily::microsat: static_cast<PopulMicrosat&>(p).DistMethod = s.DistanceMethodAMOVA; break;
        case SampleFamily::standard: break;
    }
    p.compute_distance_matrix(nullptr, s, scale);
    return true;
}

void prepare_sample_step(SampleCall& call)
{
    // An equality test, not asks(): a mask that has this bit together with another does not
    // qualify. prepare_sample_data then makes the same test on the current TaskNumber, so both
    // must agree.
    if (call.tasks == SAMPLE_PREPARATION_TASK) prepare_sample_data(call.sample, call.s);
}
