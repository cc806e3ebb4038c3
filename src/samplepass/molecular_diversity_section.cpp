// The molecular diversity section of a sample: its counts, the nucleotide composition (DNA), the distance
// method, the mean number of pairwise differences and the nucleotide or gene diversity, then the theta
// estimators; with the "mold_div.sum" and "nucl_comp.sum" rows. One member per data-type family.
#include <cmath>
#include <iomanip>
#include <ostream>

#include "foundation/millisecond_clock.h"
#include "foundation/num_format.h"
#include "output/batch_streams.h"
#include "project/popgenetics.h"
#include "project/section_io.h"
#include "samplepass/sample_sections.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

// One set of flags for the tables and summary rows. showpoint keeps trailing zeros, so columns
// have a constant number of decimals.
constexpr std::ios::fmtflags fixed_right = std::ios::fixed | std::ios::showpoint | std::ios::right;

const char* const original_haplotypes_label = "No. of original haplotypes in sample         : ";
const char* const dna_note = "(Standard deviations are for both the sampling and the stochastic processes)";
const char* const loci_note = "(Standard deviations are for both sampling and stochastic processes)";

// Turns a summary that is not asked for into a null pointer, so the members test one pointer
// instead of the flag and the stream.
std::ostream* summary_stream(int flag, std::ofstream* stream) { return flag ? stream : nullptr; }

void write_title_and_references(SampleCall& call)
{
    write_section_header(call, 32, "Molecular diversity indices");
    write_references(call.out, {"Nei_1987", "Tajima_1983", "Tajima_1993", "Watterson_1975", "Ewens_1972"});
}

// A value with its standard deviation, each fixed in 12 places with 6 decimals.
void write_value_sd(std::ostream& out, const char* label, double value, double sd)
{
    // Width applies to a single output only and so is set again for the deviation. A value of 2.5
    // with deviation 1.25 prints as 2.500000 +/- 1.250000, each padded on the left to 12 places.
    out << label << kavr::flags_added(fixed_right) << std::setw(12) << std::setprecision(6) << value << " +/- "
        << kavr::flags_added(fixed_right) << std::setw(12) << std::setprecision(6) << sd;
}

// Shown only when haplotypes were inferred from the distance matrix, where the count before
// merging can differ from the number of haplotypes printed above it. Genotypic and frequency data
// skip it. The line is left open, as the text that follows in each member starts with a line
// break.
void write_original_haplotypes(SampleCall& call, bool frequencies = false)
{
    if (call.s.InferHaplotypeDefinitionFromDistanceMatrix && !call.data_genotypic() && !frequencies)
        call.out << original_haplotypes_label << call.sample.unmerged_entry_count;
}

// Microsatellite and standard rows: no weights, site counts, method or gamma for loci.
void begin_loci_row(std::ostream& row, const PopGenetics& p)
{
    begin_summary_row(row, p.name);
    // The "none" entries hold the places of the DNA columns: three weights, four site counts, the
    // number of sites, the method and the gamma value. A change to the order of the DNA row has to
    // be repeated here, or the families no longer line up in the shared summary.
    row << std::setprecision(3) << "none\t" << "none\t" << "none\t" << p.AllowedMissing << "\t" << "none\t"
        << "none\t" << "none\t" << "none\t" << p.NumPolySites << "\t" << "none\t" << p.NumUsableSites << "\t"
        << "none\t" << "none\t";
}

// Writes the last two columns and ends the line, so it must come after all the other columns of
// the row.
void end_row(std::ostream& row, double mean, double diversity)
{
    row << kavr::flags_added(fixed_right) << std::setprecision(6) << mean << "\t" << diversity << "\n";
}

void write_elapsed(long long start) { log_line("\tdone ! (" + std::to_string(kavr::milliseconds_now() - start) + " ms)"); }

// A code without a full name is shown as "DIFF", so a null text never reaches the stream.
const char* dna_method_name(int code)
{
    const char* name = dna_method_full_name(code);
    return name ? name : "DIFF";
}

// The matrix of the molecular diversity is listed on the page; otherwise only the sum of its pairs is read.
bool matrix_listed(const SampleCall& call) { return call.s.PrintHaplDistMat || call.s.PrintMinSpannNetworkPop; }

// Uses the same condition that is passed to SummedDistances, so a full matrix is kept whenever it
// will be listed. The two must stay in step.
void print_matrix_if_asked(SampleCall& call)
{
    if (matrix_listed(call)) call.sample.write_distance_matrix(call.out, call.s);
}

void dna_member(SampleCall& call)
{
    auto& d = static_cast<PopulDNA&>(call.sample);
    settings& s = call.s;
    std::ostream& out = call.out;
    log_text("\tComputing molecular diversity indices ...\n");
    StatusText.set("Computing molecular diversity indices ...");
    // The section runs to its end whatever the check finds; the next section stops.
    s.check_abort();
    long long start = kavr::milliseconds_now();
    write_title_and_references(call);

    // The distance members are shared with the mismatch section, which stores its own method and
    // gamma value in them. They are therefore set again here, before any distance is computed.
    d.GammaA = s.GammaAValue;
    d.DistMethod = s.DistanceMethod;
    d.TransitionWeight = s.TransitionWeight;
    d.TransversionWeight = s.TranversionWeight;
    d.DeletionWeight = s.DeletionWeight;
    call.check_data_once();
    // The clock restarts when the haplotypes still have to be found, so the logged time includes
    // that search but not the data check before it.
    if (!call.haplotypes_found()) {
        start = kavr::milliseconds_now();
        call.find_haplotypes_once();
    }

    // These counts are read from the sample, so the data check and haplotype search above must
    // come first.
    out << "Sample size                                  : " << d.sample_size << "\n"
        << "No. of haplotypes                            : " << d.entry_count << "\n";
    write_original_haplotypes(call);
    out << "\nDeletion weight                              : " << d.DeletionWeight
        << "\nTransition weight                            : " << d.TransitionWeight
        << "\nTransversion weight                          : " << d.TransversionWeight
        << "\nAllowed level of missing data                : " << d.AllowedMissing * 100.0 << " %"
        << "\nNumber of observed transitions               : " << d.NumTransitions
        << "\nNumber of observed transversions             : " << d.NumTransversions
        << "\nNumber of substitutions                      : " << d.NumSubstitutions
        << "\nNumber of observed indels                    : " << d.NumIndels
        << "\nNumber of polymorphic sites                  : " << d.NumPolySites
        << "\nNumber of observed sites with transitions    : " << d.NumTransitionSites
        << "\nNumber of observed sites with transversions  : " << d.NumTransversionSites
        << "\nNumber of observed sites with substitutions  : " << d.NumSubstitutionSites
        << "\nNumber of observed sites with indels         : " << d.NumIndelSites
        << "\nNumber of observed nucleotide sites          : " << d.NumSites
        << "\nNumber of usable nucleotide sites            : " << d.NumUsableSites << "\n";

    // Null when the summary is off. The row opened here stays open through the composition and the
    // distances, and is completed by one of the two branches at the end.
    std::ostream* row = summary_stream(global_streams.MolecularDiversityFlag, global_streams.MolDivStream);
    if (row) {
        begin_summary_row(*row, d.name);
        *row << std::setprecision(3) << d.DeletionWeight << "\t" << d.TransitionWeight << "\t"
             << d.TransversionWeight << "\t" << d.AllowedMissing << "\t" << d.NumTransitionSites << "\t"
             << d.NumTransversionSites << "\t" << d.NumSubstitutionSites << "\t" << d.NumIndelSites << "\t"
             << d.NumPolySites << "\t" << d.NumSites << "\t" << d.NumUsableSites << "\t";
    }

    // A sample without haplotypes has no composition: it shows zeros.
    d.comp_nucl_freq();
    // The first four places follow the order C, T, A, G of the labels, and the fifth collects
    // their sum. Frequencies of 0.3, 0.2, 0.3 and 0.2 give 30, 20, 30, 20 and a total of 100; a
    // null NuclFreq leaves all five at 0.
    double percent[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < 4; ++k) {
        percent[k] = d.NuclFreq ? d.NuclFreq[k] * 100.0 : 0.0;
        percent[4] += percent[k];
    }
    out << "\nNucleotide composition (Relative values)";
    const char* const labels[5] = {"\n   C :", "\n   T :", "\n   A :", "\n   G :", "\n   Total :"};
    for (int k = 0; k < 5; ++k)
        out << labels[k] << kavr::flags_added(fixed_right) << std::setw(6) << std::setprecision(2) << percent[k]
            << "%";
    out << "\n";
    // The composition has its own flag and stream, so this row can be written while the diversity
    // row is off, and the reverse.
    if (std::ostream* composition =
            summary_stream(global_streams.NucleotideCompositionFlag, global_streams.NuclCompStream)) {
        begin_summary_row(*composition, d.name);
        *composition << kavr::flags_added(fixed_right) << std::setprecision(2) << percent[0];
        // Notation and precision persist in the stream from the first value, so they need not be
        // repeated for the others.
        for (int k = 1; k < 5; ++k) *composition << "\t" << percent[k];
        *composition << "\n";
    }
    out << std::endl;

    out << "\nDistance method                              : " << dna_method_name(d.DistMethod);
    if (d.GammaA != 0.0)
        out << " (Gamma correction : a=" << d.GammaA << ")\n";
    else
        out << " (no Gamma correction)\n";
    // Adds the method and gamma columns in the order that begin_loci_row fills with "none". A
    // gamma value of 0 is written as " inf", the limit at which all sites have the same rate.
    if (row) {
        *row << dna_method_batch_text(d.DistMethod);
        if (d.GammaA != 0.0)
            *row << d.GammaA << "\t";
        else
            *row << " inf\t";
    }

    // Must be a named object declared before the matrix is computed: it lasts until the end of the
    // function, whereas an unnamed one would be gone after its own statement. The second argument
    // tells it whether the matrix will be listed.
    const SummedDistances summed(d, matrix_listed(call));
    // The diversity indices are computed only if the distances could be. Otherwise the page shows
    // no indices, but the theta estimators below still run.
    if (d.compute_distance_matrix(nullptr, s, 0)) {
        d.compute_molecular_diversity(s);
        print_matrix_if_asked(call);
        // With unknown phase the page leaves out the mean number of pairwise differences, though
        // the summary row still receives the value.
        if (!call.data_unknown_phase()) {
            write_value_sd(out, "\nMean number of pairwise differences          : ", d.MeanPairDiff, d.MeanPairDiffSD);
            out << "\n";
        }
        write_value_sd(out, "\nNucleotide diversity (average over loci)     : ", d.NuclDiversity, d.NuclDiversitySD);
        out << "\n\n" << dna_note << "\n";
        if (row) end_row(*row, d.MeanPairDiff, d.NuclDiversity);
    } else if (row) {
        // The row keeps its columns and its line end when the distances are undefined.
        *row << "none\tnone\n";
    }
    theta_section(call, start);
    write_elapsed(start);
}

void rflp_member(SampleCall& call)
{
    auto& r = static_cast<PopulRFLP&>(call.sample);
    settings& s = call.s;
    std::ostream& out = call.out;
    write_title_and_references(call);
    r.DistMethod = s.DistanceMethod;
    // Drops the fraction, so a weight of 1.7 counts as 1. The mismatch section stores the weight
    // of the same setting untruncated.
    r.DeletionWeight = std::trunc(s.DeletionWeight);
    // Must run before the counts below are printed. The clock starts afterwards, so the logged
    // time leaves this preparation out.
    call.prepare_both();
    log_text("\tComputing molecular diversity...\n");
    long long start = kavr::milliseconds_now();

    out << "Sample size                                  : " << r.sample_size << "\n"
        << "No. of haplotypes                            : " << r.entry_count << "\n";
    write_original_haplotypes(call);
    out << "\nAllowed level of missing data                : " << r.AllowedMissing * 100.0 << " %"
        << "\nNumber of observed indels                    : " << r.NumIndels
        << "\nNumber of polymorphic sites                  : " << r.NumPolySites
        << "\nNumber of usable nucleotide sites            : " << r.NumUsableSites << "\n"
        << std::endl;
    out << "\nDistance method : " << (r.DistMethod == 1 ? "Proportion of difference" : "Pairwise difference");
    // In force for the rest of the function, so it covers the matrix, its listing and the theta
    // estimators.
    const SummedDistances summed(r, matrix_listed(call));
    r.compute_distance_matrix(nullptr, s, 0);
    // Follows the distance computation because the mean and the diversity printed below depend on
    // the distances just computed.
    r.compute_molecular_diversity(s);
    print_matrix_if_asked(call);
    // Gametic phase is needed to tell haplotypes apart, so only the diversity over loci is shown
    // when it is unknown.
    if (!call.data_unknown_phase()) {
        write_value_sd(out, "\nMean number of pairwise differences           : ", r.MeanPairDiff, r.MeanPairDiffSD);
        out << "\n";
    }
    write_value_sd(out, "\nAverage gene diversity over loci              : ", r.RflpDiversity, r.RflpDiversitySD);
    out << "\n\n" << loci_note << std::endl;
    theta_section(call, start);
    log_text("\tdone ! (" + std::to_string(kavr::milliseconds_now() - start) + " ms)\n");
}

void microsat_member(SampleCall& call)
{
    auto& m = static_cast<PopulMicrosat&>(call.sample);
    settings& s = call.s;
    std::ostream& out = call.out;
    write_title_and_references(call);
    // This section counts different alleles whatever the distance setting says.
    m.DistMethod = 0;
    // Done after the method is set and before the counts are printed or put in the row.
    call.prepare_both();
    log_text("\tComputing molecular diversity...\n");
    long long start = kavr::milliseconds_now();

    out << "Sample size                         : " << m.sample_size << "\n"
        << "No. of haplotypes                   : " << m.entry_count << "\n";
    write_original_haplotypes(call);
    out << "\nAllowed level of missing data       : " << m.AllowedMissing * 100.0 << " %"
        << "\nNumber of usable loci               : " << m.NumUsableSites << "\n\n";
    std::ostream* row = summary_stream(global_streams.MolecularDiversityFlag, global_streams.MolDivStream);
    // Opens the row with the columns known so far; end_row completes it once the diversity has
    // been computed.
    if (row) begin_loci_row(*row, m);
    out << "\nDistance method                     : "
        << (m.DistMethod == 1 ? "Sum of squared size difference" : "No. of different alleles");
    const SummedDistances summed(m, matrix_listed(call));
    // The order matters from here: distances, then the indices from them, then the listing, which
    // reads the matrix left in the sample.
    m.compute_distance_matrix(nullptr, s, 0);
    m.compute_molecular_diversity(s);
    print_matrix_if_asked(call);
    if (!call.data_unknown_phase()) {
        write_value_sd(out, "\nMean number of pairwise differences : ", m.MeanPairDiff, m.MeanPairDiffSD);
        out << "\n";
    }
    write_value_sd(out, "\nAverage gene diversity over loci    : ", m.MsatDiversity, m.MsatDiversitySD);
    out << "\n\n" << dna_note << "\n";
    // The mean goes into the row even for data of unknown phase, where the page leaves it out, so
    // the number of columns does not change.
    if (row) end_row(*row, m.MeanPairDiff, m.MsatDiversity);
    theta_section(call, start);
    log_text("\tdone ! (" + std::to_string(kavr::milliseconds_now() - start) + " ms)\n");
}

void standard_member(SampleCall& call)
{
    auto& p = static_cast<PopulStandard&>(call.sample);
    settings& s = call.s;
    std::ostream& out = call.out;
    // Frequency data have no distances here: the computation, the diversity lines and the matrix
    // listing are all skipped, while the counts and the theta estimators remain.
    const bool frequencies = s.DataType == FREQUENCY_DATA;
    write_title_and_references(call);
    call.prepare_both();
    // Unlike the other members, this one computes the indices before it prints the counts. The
    // results stay in the sample and are printed further down.
    if (!frequencies) {
        log_text("\tComputing molecular diversity...\n");
        const long long start = kavr::milliseconds_now();
        // A listing builds its own matrix below.
        const SummedDistances summed(p, false);
        p.compute_distance_matrix(nullptr, s, 0);
        p.compute_molecular_diversity(s);
        log_text("\tdone ! (" + std::to_string(kavr::milliseconds_now() - start) + " ms)\n");
    }

    out << "Sample size                                  : " << p.sample_size << "\n"
        << "No. of haplotypes                            : " << p.entry_count << "\n";
    write_original_haplotypes(call, frequencies);
    out << "\nAllowed level of missing data                : " << p.AllowedMissing * 100.0 << " %"
        << "\nNumber of polymorphic loci                   : " << p.NumPolySites
        << "\nNumber of usable loci                        : " << p.NumUsableSites << "\n"
        << std::endl;
    std::ostream* row = summary_stream(global_streams.MolecularDiversityFlag, global_streams.MolDivStream);
    // The row is opened for frequency data as well, so such a sample still has its line in the
    // summary.
    if (row) begin_loci_row(*row, p);
    if (!frequencies) {
        if (!call.data_unknown_phase()) {
            write_value_sd(out, "\nMean number of pairwise differences           : ", p.StdMeanPairDiff,
                           p.StdMeanPairDiffSD);
            out << "\n";
        }
        write_value_sd(out, "\nAverage gene diversity over loci              : ", p.StdDiversity, p.StdDiversitySD);
        out << "\n\n" << loci_note << std::endl;
        // The SummedDistances object above ended with its block, so this second computation runs
        // without it and builds the matrix that the listing reads.
        if (s.PrintHaplDistMat || s.PrintMinSpannNetworkPop) {
            p.compute_distance_matrix(nullptr, s, 0);
            p.write_distance_matrix(out, s);
        }
    }
    if (row) {
        // Frequency data have no mean or diversity, so two "none" columns close the row and it
        // stays as long as the others.
        if (frequencies)
            *row << kavr::flags_added(fixed_right) << std::setprecision(6) << "none\tnone\n";
        else
            end_row(*row, p.StdMeanPairDiff, p.StdDiversity);
    }
    long long unused_start = kavr::milliseconds_now();
    theta_section(call, unused_start);
}

}  // namespace

// Refuses recessive data, then hands the sample to the member for its family. Each member sets its
// distance options, makes sure data and haplotypes are ready, writes counts and indices, and ends
// with the theta estimators. Nothing is returned, so the caller cannot tell a refusal from a
// finished section.
void molecular_diversity_section(SampleCall& call)
{
    if (!call.asks(MOLECULAR_DIVERSITY_TASK)) return;
    // Comes before the dispatch, so recessive data get only this message: no title, no references
    // and no summary row.
    if (call.s.RecessiveAllelesEM) {
        call.out << "Molecular diversity indices cannot be computed \n"
                 << "for recessive data\n";
        if (call.family == SampleFamily::microsat)
            call.out << "\n";
        else
            call.out << std::endl;
        return;
    }
    // The family chooses the member, and each member casts the sample to its class without a
    // check, so family and class must agree.
    switch (call.family) {
        case SampleFamily::dna: dna_member(call); break;
        case SampleFamily::rflp: rflp_member(call); break;
        case SampleFamily::microsat: microsat_member(call); break;
        case SampleFamily::standard: standard_member(call); break;
    }
}
