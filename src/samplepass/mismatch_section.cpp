// The mismatch distribution section of a sample: the distribution of the differences between every pair of gene
// copies under the mismatch distance settings, its mean and variance, then for DNA and RFLP the sudden- and
// spatial-expansion fits with the four mismatch batch rows, and for microsatellite and standard data the table of
// observed and expected counts with the moment estimates and the chi-square test.
#include <fstream>
#include <iomanip>
#include <ostream>
#include <string>

#include "foundation/millisecond_clock.h"
#include "foundation/num_format.h"
#include "output/batch_streams.h"
#include "project/popgenetics.h"
#include "project/section_io.h"
#include "samplepass/sample_sections.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

// With fixed set, the precision counts decimals, and showpoint keeps trailing zeros: at precision
// 3 the value 2.5 prints as 2.500.
constexpr std::ios::fmtflags fixed_right = std::ios::fixed | std::ios::showpoint | std::ios::right;
// The variance must be above this limit before an expansion model is fitted. It is 0 when all
// pairs differ by the same number, as in a sample of identical copies.
constexpr double least_variance = 1e-7;

// Fixed, point shown and right added for good; the width and precision for this value only.
void mean_format(std::ostream& out, double value, int width = 12)
{
    out << kavr::flags_added(fixed_right) << std::setw(width) << std::setprecision(3) << value;
}

// The last line is left open, so whatever is written next has to begin with its own line break.
void mean_and_variance_lines(std::ostream& out, const PopGenetics& p)
{
    out << "\n\nMismatch observed mean              : ";
    mean_format(out, p.MismatchMean);
    out << "\nMismatch observed variance          : ";
    mean_format(out, p.MismatchVariance);
}

void variance_refusal(std::ostream& out)
{
    out << "\n\n    The variance of the mismatch distribution is to small,\n"
        << "    no demographic parameters can be estimated." << std::endl;
}

// The batch streams of the mismatch rows, null when the summaries are not asked for.
struct MismatchRows {
    // The streams belong to global_streams and are only borrowed here. The first three rows carry
    // method, gamma and parameter columns, while `only` gets the sample name and the distribution.
    std::ostream* sudden = nullptr;
    std::ostream* spatial3 = nullptr;
    std::ostream* spatial4 = nullptr;
    std::ostream* only = nullptr;

    MismatchRows()
    {
        // With the flag off all four pointers stay null, which is why each writer tests its row
        // before using it.
        if (!global_streams.MismatchFlag) return;
        sudden = global_streams.MismatchStream;
        spatial3 = global_streams.MismatchSp3Stream;
        spatial4 = global_streams.MismatchSp4Stream;
        only = global_streams.OnlyMismatchSpStream;
    }
};

// Fills `count` columns with "none" so that a row without estimates keeps its later columns in
// place. A null row is skipped.
void write_nones(std::ostream* row, int count)
{
    if (row)
        for (int i = 0; i < count; ++i) *row << "none\t";
}

// A code without a full name is shown as the pairwise difference, so the stream never receives a
// null text.
const char* dna_method_name(int code)
{
    const char* name = dna_method_full_name(code);
    return name ? name : "Pairwise difference";
}

// The number of unordered pairs of gene copies: 10 copies give 10 * 9 / 2 = 45. The 1.0 makes the
// product a floating-point one, which a large sample cannot overflow as it could an int.
double pair_count(const PopGenetics& p) { return p.sample_size * (p.sample_size - 1.0) / 2.0; }

// K = 0 counts as no distribution even when both arrays exist, because every pair then falls in
// class 0. Callers print the number of pairs instead.
bool has_distribution(const PopGenetics& p, int K)
{
    return K != 0 && p.MismatchObserved && p.MismatchExpected;
}

// The table of observed and expected counts of classes 0 to K (microsatellite, standard and RFLP samples).
void write_count_table(std::ostream& out, const PopGenetics& p, int K)
{
    out << kavr::flags_added(std::ios::right) << std::setw(8) << "#Diff." << std::setw(8) << "Count" << std::setw(12)
        << "Exp. Count"
        << "\n"
        << std::setw(8) << "------" << std::setw(8) << "-----" << std::setw(12) << "----------"
        << "\n";
    if (has_distribution(p, K)) {
        // The last class is included, so K = 3 prints four rows and both arrays must hold at least
        // K + 1 values.
        for (int i = 0; i <= K; ++i) {
            out << std::setw(8) << i << std::setw(8) << p.MismatchObserved[i];
            mean_format(out, p.MismatchExpected[i]);
            out << "\n";
        }
    } else {
        // Without a distribution the whole sample is one class: 10 gene copies give a single row
        // with difference 0 and count 45. The cast prints the count without decimals even if the
        // stream is in fixed notation.
        out << std::setw(8) << 0 << std::setw(8) << static_cast<long long>(pair_count(p)) << std::setw(8) << 0 << "\n";
    }
}

// The distribution columns of a row: the observed counts of classes 0 to D, each followed by a tab.
void write_distribution(std::ostream* row, const PopGenetics& p)
{
    // The bound is MaxPairDiff, whereas the count table stops at MismatchLastClass when that is
    // positive, so the two can differ in length.
    if (!row) return;
    for (int i = 0; i <= p.MaxPairDiff; ++i) *row << p.MismatchObserved[i] << '\t';
}

// Copies the mismatch distance settings into the sample and rebuilds its matrix and distribution with them.
void compute_distribution(SampleCall& call)
{
    PopGenetics& p = call.sample;
    settings& s = call.s;
    // The last argument of compute_distance_matrix: 1 for DNA and RFLP here, 0 for the other
    // families. The molecular diversity section passes 0 for every family.
    int scale = 1;
    switch (call.family) {
        // The casts are unchecked, so call.family must agree with the real type of the sample. The
        // molecular diversity section writes its own settings into these same members, so each
        // section has to set them again before it computes distances.
        case SampleFamily::dna: {
            auto& d = static_cast<PopulDNA&>(p);
            d.DistMethod = s.MismatchDistanceMethod;
            d.GammaA = s.MismatchGammaAValue;
            d.TransitionWeight = s.TransitionWeight;
            d.TransversionWeight = s.TranversionWeight;
            d.DeletionWeight = s.DeletionWeight;
            break;
        }
        case SampleFamily::rflp: {
            auto& r = static_cast<PopulRFLP&>(p);
            r.DistMethod = s.MismatchDistanceMethod;
            r.DeletionWeight = s.DeletionWeight;
            break;
        }
        case SampleFamily::microsat:
            static_cast<PopulMicrosat&>(p).DistMethod = s.MismatchDistanceMethod;
            scale = 0;
            break;
        case SampleFamily::standard: scale = 0; break;
    }
    // Whatever the distribution computation lists goes nowhere.
    std::ofstream listing;
    // The matrix has to be rebuilt first, after the settings above are in the sample; otherwise it
    // would still reflect the distances of an earlier section.
    p.compute_distance_matrix(nullptr, s, scale);
    p.compute_mm_distr(listing);
}

// DNA and RFLP: the distance line, the expansion blocks and the batch rows.
void sequence_member(SampleCall& call)
{
    PopGenetics& p = call.sample;
    settings& s = call.s;
    std::ostream& out = call.out;
    const bool dna = call.family == SampleFamily::dna;
    const int method = s.MismatchDistanceMethod;
    const double a = s.MismatchGammaAValue;
    // A positive MismatchLastClass takes precedence: 5 gives K = 5 whatever MaxPairDiff is, while
    // 0 falls back to MaxPairDiff.
    const int K = p.MismatchLastClass > 0 ? p.MismatchLastClass : p.MaxPairDiff;

    // Kept as text because the same method column goes into three batch rows further down.
    std::string batch_method;
    if (dna) {
        out << "Distance method : " << dna_method_name(method);
        // A value of 0 means no correction on the page and " inf" in the rows: as the shape of a
        // gamma distribution grows without bound, the rates among sites become equal.
        if (a != 0.0)
            out << " (Gamma correction : a=" << a << ")\n\n";
        else
            out << " (no Gamma correction)\n\n";
        batch_method = dna_method_batch_text(method);
    } else {
        const char* name = method == 1 ? "Proportion of difference" : "Pairwise difference";
        out << "Distance method : " << name << "\n\n";
        write_count_table(out, p, K);
        batch_method = std::string(name) + "\t";
    }

    const MismatchRows rows;
    // These rows are opened here and stay open until the line ends at the bottom of the function,
    // so their columns must be written in order. The `only` row is left out because it has no
    // method or gamma column.
    for (std::ostream* row : {rows.sudden, rows.spatial3, rows.spatial4}) {
        if (!row) continue;
        begin_summary_row(*row, p.name);
        *row << batch_method;
        if (dna && a != 0.0)
            *row << a << '\t';
        else
            *row << " inf\t";
    }
    // The four-parameter row names mean and variance whatever blocks run.
    if (rows.spatial4) *rows.spatial4 << p.MismatchMean << '\t' << p.MismatchVariance << '\t';

    if (s.MismatchDemogExp) {
        out << (dna ? "\n\nParameters estimated under the sudden expansion model:"
                    : "\n\nEstimated parameters from the sudden expansion model:")
            << "\n"
            << std::string(53, '-');
        mean_and_variance_lines(out, p);
        if (rows.sudden) *rows.sudden << p.MismatchMean << '\t' << p.MismatchVariance << '\t';
        // A variance of 1.2 is fitted, one of 0 is refused. After a refusal three "none" columns
        // take the place of the estimates in the sudden-expansion row.
        if (p.MismatchVariance > least_variance) {
            p.fit_sudden_expansion(s, out);
            out << std::endl;
        } else {
            variance_refusal(out);
            write_nones(rows.sudden, 3);
        }
    }

    // Becomes true only when the spatial fit has run. It stays false both when the block was not
    // asked for and when the variance was too small, and one test after the block then covers both
    // cases.
    bool four_parameter_row_written = false;
    if (s.MismatchSpatialExp) {
        if (dna)
            out << "\n\n"
                << std::string(54, '*') << "\nParameters estimated under the spatial expansion model:\n"
                << "\n"
                << std::string(54, '*');
        else
            out << "\n\nEstimated parameters from the spatial expansion model:"
                << "\n"
                << std::string(53, '-');
        mean_and_variance_lines(out, p);
        if (rows.spatial3) *rows.spatial3 << p.MismatchMean << '\t' << p.MismatchVariance << '\t';
        // The same limit as for the sudden expansion, but a refusal fills four columns of the
        // three-parameter row here. The four-parameter row is filled after the block.
        if (p.MismatchVariance > least_variance) {
            p.fit_spatial_expansion(s, out);
            four_parameter_row_written = true;
        } else {
            variance_refusal(out);
            write_nones(rows.spatial3, 4);
        }
    }
    // Mean and variance are already in this row, so only the four estimates have to be filled in
    // before the distribution columns follow.
    if (!four_parameter_row_written) write_nones(rows.spatial4, 4);

    if (global_streams.MismatchFlag) {
        // Decides the tail of the rows: one column per class when there is a distribution,
        // otherwise the total number of pairs as a single class 0 column.
        const bool counts = has_distribution(p, K);
        // The row with the distribution alone is opened only now. DNA opens it in either case,
        // RFLP only when there are counts to write.
        if (rows.only && (dna || counts)) begin_summary_row(*rows.only, p.name);
        if (counts) {
            for (std::ostream* row : {rows.sudden, rows.spatial3, rows.only, rows.spatial4})
                write_distribution(row, p);
        } else {
            const long long pairs = static_cast<long long>(pair_count(p));
            for (std::ostream* row : {rows.sudden, rows.spatial3, rows.spatial4})
                if (row) *row << pairs;
        }
        // Ends the lines opened above; each sample therefore takes one line per stream, and endl
        // also flushes it to the file.
        for (std::ostream* row : {rows.sudden, rows.spatial3, rows.only, rows.spatial4})
            if (row) *row << std::endl;
    }
    out << std::endl;
}

// Microsatellite and standard data: the count table, the moment estimates and the chi-square test.
void loci_member(SampleCall& call)
{
    PopGenetics& p = call.sample;
    std::ostream& out = call.out;
    const int K = p.MismatchLastClass > 0 ? p.MismatchLastClass : p.MaxPairDiff;
    write_count_table(out, p, K);
    mean_and_variance_lines(out, p);
    // The moment method takes Theta_0 as the square root of variance minus mean, and Tau as the
    // mean minus Theta_0. A mean of 3 with variance 7 gives 2 and 1, but with variance 2 the root
    // would be of -1, so no estimate is shown.
    if (p.MismatchVariance < p.MismatchMean || p.MismatchVariance <= least_variance) {
        out << "\n\nImposible to estimate the parameters of the sudden expansion model of Rogers 1995\n"
            << "using the current observed mismatch distribution\n";
    } else {
        out << "\n\nParameters estimated under the sudden expansion model of Rogers 1995\n"
            << "\nTheta_0                             : ";
        // These values are only printed here; compute_distribution must have run on the sample
        // before.
        mean_format(out, p.MismatchTheta0);
        out << "\nTau                                 : ";
        mean_format(out, p.MismatchTau);
        out << "\nHarpending's Raggedness index       : ";
        mean_format(out, p.MismatchRaggedness);
        // Zero degrees of freedom marks that no test was made, so the chi-square and its P value
        // are not printed.
        if (p.MismatchChi2DF != 0) {
            out << "\n\nTest of goodness of fit between observed and expected mismatch counts \n"
                << "\nChi2 value                          : ";
            mean_format(out, p.MismatchChi2, 15);
            out << "\nP value                             : ";
            mean_format(out, p.MismatchChi2P, 15);
            out << " (" << p.MismatchChi2DF << " d.f.)";
        } else {
            out << "\n\nImpossible to perform a test of goodness of fit between observed "
                << "\nand expected mismatch counts : Expected distribution could not be computed";
        }
    }
    if (call.family == SampleFamily::standard)
        out << std::endl;
    else
        out << "\n";
}

}  // namespace

// Returns false only when a stop was requested. A task that is not asked for, unknown phase and
// frequency data all return true, so the caller must not read true as a sign that a distribution
// was computed.
bool mismatch_section(SampleCall& call)
{
    if (!call.asks(MISMATCH_TASK)) return true;
    // Tested before the header is written, so such a sample gets the note without the section
    // title or references.
    if (call.sample_unknown_phase()) {
        write_unknown_phase_note(call.out, "Mismatch distribution cannot be computed \n");
        return true;
    }
    write_section_header(call, 26, "Mismatch distribution");
    write_references(call.out, {"Rogers_Harpending_1992", "Li_1977", "Rogers_1995", "Harpending_1994",
                                "Schneider_Excoffier_1999"});
    // Tested after the header, so frequency data show the title and references followed by the
    // refusal. No haplotypes are searched and no distances computed.
    if (call.family == SampleFamily::standard && call.sample.profile.DataType == 4) {
        call.out << "Mismatch distribution cannot be computed \n"
                 << "in case of FREQUENCY data type." << std::endl;
        return true;
    }
    StatusText.set("Computing mismatch distribution ...");
    // The last point at which this function can stop; from here on it computes and writes the
    // section to its end.
    if (call.stop_requested()) return false;
    // The haplotypes must be there before the distances are computed. The clock starts after this
    // call, so the logged time leaves out the search.
    call.find_haplotypes_once();
    log_text("\tComputing mismatch distribution...\n");
    const long long start = kavr::milliseconds_now();
    // Has to precede both members, since they print the mean, variance and counts held in the
    // sample.
    compute_distribution(call);
    if (call.family == SampleFamily::dna || call.family == SampleFamily::rflp)
        sequence_member(call);
    else
        loci_member(call);
    log_text("\tdone ! (" + std::to_string(kavr::milliseconds_now() - start) + " ms)\n");
    return true;
}
