// The GSP part of a sample's haplotype-frequency section: the launch of the sampler on an exploded copy of the
// phenotype table, its report (parameters, sample properties, estimated haplotypes, every individual's most
// frequent phase) and the individuals' records of the phase files.
//
// The report only adds format flags to the result stream, so the sections after it inherit its state.
#include <algorithm>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <string>

#include "foundation/paths.h"
#include "foundation/markup_escape.h"
#include "foundation/num_format.h"
#include "output/citations.h"
#include "popstats/locus_alleles.h"
#include "project/gsp_sample.h"
#include "project/popgenetics.h"
#include "settings/settings.h"

// Returns 0 when the run was stopped, in which case no report is written, and 1 otherwise.
// PhaseSample outlives the call but its phenotypes pointer does not, so name_width and the record
// writers, which read names through it, have to run before the end of this method.
int PopGenetics::comp_gam_phase_Gibbs(settings& s)
{
    TPhenDB exploded;
    exploded = phenotypes;
    exploded.explode_base();
    delete PhaseSample;
    // Cleared before the new sample is built, so that an exception from its constructor does not
    // leave a pointer to the deleted one.
    PhaseSample = nullptr;
    PhaseSample = new TGenotSample(&exploded, allele_db, &s, profile.MissingData);
    PhaseSample->performGibbs();
    int result = 1;
    if (s.StopFlag) {
        result = 0;
    } else if (s.GibbsNumSamples != 0) {
        // A stream without a buffer discards what it is given. write_results still has to run
        // without a result stream, because it also collects the haplotypes and writes the file of
        // best phases.
        std::ostream nowhere(nullptr);
        PhaseSample->write_results(s.ResultStream ? *s.ResultStream : nowhere);
    }
    // The exploded table ends here; nothing reads it after the launch.
    PhaseSample->phenotypes = nullptr;
    return result;
}

// The minimum of 11 is the length of the rule drawn under the column heading: names of up to 8
// characters give 11, a longest name of 14 gives 14.
int TGenotSample::name_width() const
{
    int width = 11;
    for (int i = 0; i < numIndividuals; ++i)
        width = std::max(width, phenotypes->phenotypes.slots[i]->name.length);
    return width;
}

// Writes one name and a space for each locus of the table, although alleles holds the used loci
// alone. With usedLoci 1, 0, 1 the names come from alleles[0], then from own or the reference
// allele, then from alleles[1]. g picks the haplotype of own and has no effect when own is null.
void TGenotSample::write_allele_texts(std::ostream& out, const int* alleles, const TPhenotype* own, int g,
                                      bool page) const
{
    const std::string missing(1, missingChar);
    // The result page is HTML: names from the project go in escaped; the phase files keep them as read.
    auto text = [&out, page](const char* name) { out << (page ? html_escape(name) : std::string(name)); };
    int u = 0;
    for (int l = 0; l < numLoci; ++l) {
        if (l < static_cast<int>(usedLoci.size()) && usedLoci[l]) {
            const int a = alleles[u++];
            // A negative index is the missing code; other indices are positions in the locus's
            // allele list, as index_of gave them in the constructor.
            text(a < 0 ? missing.c_str() : alleleDB->slots[l]->slots[a]->name.text);
        } else if (own) {
            // The records keep the individual's own data where the sampler has no phase to give.
            const TPopHaplotype* h = g == 0 ? own->hapl1 : own->hapl2;
            const TAllele* a = h && l < h->alleles.item_count ? h->alleles.slots[l] : nullptr;
            text(is_missing(a, missingChar) ? missing.c_str() : a->name.text);
        } else if (l < static_cast<int>(referenceAlleles.size()) && referenceAlleles[l]) {
            text(referenceAlleles[l]->name.text);
        } else {
            text(missing.c_str());
        }
        out << " ";
    }
}

// One individual takes two lines; the second repeats the column widths with blanks so that the
// gametes stand under each other. The frequency column holds a plain 1, not the share shown in the
// report.
void TGenotSample::write_best_phase_record(std::ostream& out, int i, const int* gamete0, const int* gamete1,
                                           int width) const
{
    const TPhenotype* ph = phenotypes->phenotypes.slots[i];
    out << kavr::flags_added(std::ios::right | std::ios::fixed | std::ios::showpoint) << std::setw(width) << ph->name
        << "\t" << std::setw(11) << std::setprecision(3) << 1 << "\t";
    write_allele_texts(out, gamete0, ph, 0);
    out << "\n" << std::setw(width) << " " << "\t" << std::setw(11) << " " << "\t";
    write_allele_texts(out, gamete1, ph, 1);
    out << "\n";
}

// The record of a sampled phase file: one drawn phase counts as 1, and the name is not padded,
// unlike in the best-phase record.
void TGenotSample::write_sampled_record(std::ostream& out, int i, const int* gamete0, const int* gamete1) const
{
    const TPhenotype* ph = phenotypes->phenotypes.slots[i];
    out << "\t\t\t" << ph->name << "\t" << "1 \t";
    write_allele_texts(out, gamete0, ph, 0);
    out << "\n" << "\t\t\t" << "\t" << std::setw(11) << " " << "\t";
    write_allele_texts(out, gamete1, ph, 1);
    out << "\n";
}

// Needs a finished performGibbs, which leaves numAmbiguous, postAlphaSum and bestPhases behind.
// The number of samples is used as a divisor, hence the caller's test that it is not 0.
void TGenotSample::write_results(std::ostream& out)
{
    const settings& s = *runSettings;
    const int samples = s.GibbsNumSamples;
    const int n = phenotypes ? phenotypes->sample_size() : 0;
    // Without ambiguous individuals the run sets no best phases, so there is nothing to collect.
    // With them, this gives the gametes the haplotypeId printed below.
    if (numAmbiguous > 0) collect_haplotypes();

    out << "\n=======================================================" << "\nEstimation of gametic phase from multi-locus diploid data"
        << "\nbased on a Gibbs sampling strategy" << "\n=======================================================\n\n";
    out << "Reference: <i>" << References().reference_text_of_citation_key(my_string("Excoffier_et_al_2003"))
        << "</i>" << std::endl;

    // Flags are added and not removed, so showpoint stays on once a real value is written; it does
    // not alter whole numbers. With fixed and a precision of 4, a value of 0.01 reads 0.0100.
    const kavr::flags_added as_int{std::ios::left | std::ios::fixed};
    const kavr::flags_added as_real{std::ios::left | std::ios::fixed | std::ios::showpoint};
    out << std::setprecision(4);
    out << "\nEstimation parameters :" << "\n=======================\n";
    out << "\n\tBurnin                   : " << as_int << s.GibbsBurnIn;
    out << "\n\tSampling interval        : " << as_int << s.GibbsSamplingInterval;
    out << "\n\tNum. samples             : " << as_int << samples;
    out << "\n\tAve. prior alpha         : " << as_real << s.GibbsAlphaInitValue;
    // begin_run sets the sum back to 0, so this is the mean over the samples of this run alone.
    out << "\n\tAve. post alpha          : " << as_real << postAlphaSum / samples;
    out << "\n\tEpsilon value            : " << as_real << s.GibbsEpsilonValue;
    out << "\n\tHet. site influence zone : " << as_int << s.GibbsHetSiteInfluenceZone;
    out << "\n\tWindow size              : " << as_int << s.GibbsWindowSize;
    out << "\n\tGamma parameter          : " << as_real << s.GibbsGamma;
    out << "\n";

    out << "\nSample properties :" << "\n===================\n";
    out << "\nNum. individuals           : " << n;
    out << "\nNum. ambiguous individuals : " << numAmbiguous;
    out << "\nNum. loci                  : " << numLoci;
    out << "\nNum. polymorphic loci      : " << numUsedLoci;
    out << "\n";
    // The return comes before bestPhases is read. The phase files of this case, the first one
    // included, were already written by write_unambiguous_phase_files.
    if (numAmbiguous == 0) {
        out << "\n NO AMBIGUOUS INDIVIDUALS IN THIS SAMPLE, PHASE ESTIMATION SKIPPED\n\n";
        return;
    }

    const kavr::flags_added blank_column{std::ios::left};
    // left is still set when right is added. With both set the stream library pads in front, as
    // for right alone, and a blank column looks the same either way.
    const kavr::flags_added padded{std::ios::right};
    out << "\nList of estimated haplotype frequencies" << "\n---------------------------------------\n\n";
    out << blank_column << std::setw(3) << " " << "< " << "Hapl. ID" << ">\t" << padded << std::setw(12)
        << "Hapl. freq." << "\t" << "Haplotype definition\n";
    out << blank_column << std::setw(3) << " " << padded << "===========\t" << std::setw(12) << "===========\t"
        << "====================\n";
    // k + 1 is the number printed for the gametes below as haplotypeId + 1. The frequency is the
    // number of gametes that carry the haplotype in the best phases: one found in three gametes
    // shows 3.
    for (int k = 0; k < haplotypes.item_count; ++k) {
        const TGamete& h = haplotypes.slots[k];
        out << blank_column << std::setw(3) << " " << "< " << padded << std::setw(5) << k + 1 << ">\t"
            << std::setw(12) << h.count << "\t";
        write_allele_texts(out, h.alleles.data(), nullptr, 0, true);
        out << "\n";
    }

    const int width = name_width();
    out << "\nEstimated gametic phase of all individuals" << "\n------------------------------------------\n";
    out << padded << std::setw(width) << "Indiv. name\t" << std::setw(11) << "Phase freq.\t" << "< " << "Hapl. ID"
        << ">" << "\t" << "Constituant haplotypes\n";
    out << padded << std::setw(width) << "===========\t" << std::setw(11) << "===========\t" << "=========="
        << "\t" << "======================\n";
    std::ofstream* best_file = nullptr;
    if (s.GibbsOutputGamPhase && runSettings->PhaseStreams && runSettings->PhaseFileNames) {
        // Stream 0 is kept for the best phases; write_sampled_phase_files uses streams 1 to the
        // number of samples.
        best_file = &runSettings->PhaseStreams[0];
        open_output(*best_file, runSettings->PhaseFileNames[0].text, std::ios::out | std::ios::app);
    }
    for (int i = 0; i < numIndividuals; ++i) {
        const TGenotIndividual& P = bestPhases[i];
        // Padded by the name as read, so that escaping leaves the columns where plain names put them.
        const my_string& name = phenotypes->phenotypes.slots[i]->name;
        // count is the number of retained states in the best phase, so 850 of 1000 samples print
        // as 0.850; the factor 1.0 keeps the division from truncating. The padding is worked out
        // by hand because setw would count the escaped text.
        out << kavr::flags_added(std::ios::right | std::ios::fixed | std::ios::showpoint)
            << std::string(std::max(0, width - name.length), ' ') << html_escape(name.text) << "\t" << std::setw(11)
            << std::setprecision(3) << P.count * 1.0 / samples << "\t" << "< " << std::setw(5) << P.gamete[0].haplotypeId + 1 << ">\t";
        write_allele_texts(out, P.gamete[0].alleles.data(), nullptr, 0, true);
        out << "\n" << std::setw(width) << " " << "\t" << std::setw(11) << " " << "\t" << "< " << std::setw(5)
            << P.gamete[1].haplotypeId + 1 << ">\t";
        write_allele_texts(out, P.gamete[1].alleles.data(), nullptr, 1, true);
        out << "\n";
        if (best_file)
            write_best_phase_record(*best_file, i, P.gamete[0].alleles.data(), P.gamete[1].alleles.data(), width);
    }
    out << "\n" << std::endl;
    if (best_file) best_file->close();
}
