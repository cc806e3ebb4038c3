// The theta estimators of a sample, the last block of its molecular diversity section, in the order Theta(Hom),
// Theta(k), Theta(S), Theta(Pi), as ComputeTheta asks; with the "theta.sum" row of DNA and microsatellite samples.
#include <iomanip>
#include <ostream>
#include <string>

#include "foundation/millisecond_clock.h"
#include "foundation/num_format.h"
#include "output/batch_streams.h"
#include "popstats/stirling.h"
#include "project/popgenetics.h"
#include "project/section_io.h"
#include "samplepass/sample_sections.h"
#include "settings/settings.h"

namespace {

// Estimates theta from up to four properties of the sample and prints what each data type allows.
// theta_section picks the function for the family; that function tests the ComputeTheta bits and
// calls one helper per estimator, which has the population compute its fields and then prints
// them. A null row pointer means that no summary row is kept, and the helpers accept it.
// Theta(Hom) and Theta(k) are not attempted when the gene copies all differ.
constexpr std::ios::fmtflags fixed_right = std::ios::fixed | std::ios::showpoint | std::ios::right;
// Values of a mask, so requests add up: 5 asks for Theta(Hom) and Theta(k).
constexpr int hom_bit = 1, s_bit = 2, k_bit = 4, pi_bit = 8;

// The label right-aligned in 20 places, the value fixed in 12 with 6 decimals.
void labelled(std::ostream& out, const char* label, double value)
{
    out << kavr::flags_added(std::ios::right) << std::setw(20) << label << kavr::flags_added(fixed_right)
        << std::setw(12) << std::setprecision(6) << value;
}

void row_entry(std::ostream* row, double estimate, const char* tag)
{
    // The tag follows the value because estimates that are not computed leave no blank column: a
    // reader must go by the tag, not by the position.
    if (row) *row << std::setprecision(6) << estimate << tag;
}

// The opening differs by family, and a null sd_end asks for a flushed line end. The estimator must
// run first, since it fills both fields printed here.
void theta_hom(SampleCall& call, std::ostream* row, const char* opening, const char* sd_end)
{
    PopGenetics& p = call.sample;
    p.theta_H();
    call.out << opening;
    labelled(call.out, "Theta(Hom) : ", p.ThetaH);
    call.out << "\n";
    labelled(call.out, "S.D. Theta(Hom) : ", p.ThetaHsd);
    if (sd_end)
        call.out << sd_end;
    else
        call.out << std::endl;
    row_entry(row, p.ThetaH, "\t(Hom)\t");
}

// How the three families that estimate Theta(k) log and print it.
struct ThetaKTexts {
    const char* indent;   // of the build's log lines
    bool too_many_logged; // DNA says in the log why the limits are missing
    bool limits_flushed;  // the limits line ends with " ]" and a flushed line end instead of " ]\n"
};

// Gets Theta(k) from the gene copies and the number of distinct haplotypes, using the Stirling
// table. The point estimate is printed before the size test, so a large sample still shows it
// without limits.
void theta_k(SampleCall& call, std::ostream* row, long long& section_start, const ThetaKTexts& texts)
{
    PopGenetics& p = call.sample;
    // Written through the reference, so the caller's later timing also counts from here and no
    // longer from the start of its section.
    section_start = kavr::milliseconds_now();
    log_text(std::string(texts.indent) + "Computing BMat ...\n");
    // Without the table neither the page nor the row gets a Theta(k); the other estimators still
    // run.
    if (!init_stirling_table()) {
        log_text("\t\t\tFile 500k100.bnb not found... skipping task !\n");
        return;
    }
    log_text(std::string(texts.indent) + "done ! (" + std::to_string(kavr::milliseconds_now() - section_start) +
             " ms)\n");
    const int n = static_cast<int>(p.sample_size);
    const int k = p.entry_count;
    // 0.05 is the share left outside the interval and belongs to the "95 %" in the text below; the
    // two must change together.
    p.theta_k(n, k, 0.05);
    call.out << "\n";
    labelled(call.out, "Theta(k) : ", p.ThetaK);
    // A sample of exactly ewens_max_genes copies already counts as too large. The return also
    // skips the row entry, so the row has no "(k)" value in that case.
    if (p.sample_size >= ewens_max_genes) {
        if (texts.too_many_logged) log_text("\t\t\tToo many aleles or gene copies in sample to compute Theta(k)\n");
        return;
    }
    call.out << "\n95 % confidence interval limits for theta(k) : [ " << kavr::flags_added(fixed_right)
             << std::setw(12) << std::setprecision(6) << p.ThetaKLow << ", " << kavr::flags_added(fixed_right)
             << std::setw(12) << std::setprecision(6) << p.ThetaKHigh;
    if (texts.limits_flushed)
        call.out << " ]" << std::endl;
    else
        call.out << " ]\n";
    row_entry(row, p.ThetaK, "\t(k)\t");
}

// The caller supplies the number of sites, because the families count them in different fields:
// NumSubstitutionSites for DNA, NumDifferenceSites for RFLP.
void theta_s(SampleCall& call, std::ostream* row, int segregating_sites)
{
    PopGenetics& p = call.sample;
    p.theta_S(static_cast<int>(p.sample_size), segregating_sites);
    call.out << "\n";
    labelled(call.out, "Theta(S) : ", p.ThetaS);
    call.out << "\n";
    labelled(call.out, "S.D. Theta(S) : ", p.ThetaSsd);
    call.out << std::endl;
    row_entry(row, p.ThetaS, "\t(S)\t");
}

void theta_pi(SampleCall& call, std::ostream* row)
{
    PopGenetics& p = call.sample;
    // Uses the mean number of pairwise differences as it stands in the sample, so MeanPairDiff
    // must be set before this block runs.
    p.theta_pi_sd(p.MeanPairDiff);
    call.out << "\n";
    labelled(call.out, "Theta(Pi) : ", p.ThetaPi);
    call.out << "\n";
    labelled(call.out, "S.D. Theta(Pi) : ", p.ThetaPisd);
    call.out << "\n";
    row_entry(row, p.ThetaPi, "\t(Pi)\t");
}

void dna_estimators(SampleCall& call, long long& section_start)
{
    auto& d = static_cast<PopulDNA&>(call.sample);
    const int bits = call.s.ComputeTheta;
    std::ostream* row = global_streams.ThetaFlag ? global_streams.ThetaStream : nullptr;
    // Begun before the estimators and closed after them, so a DNA sample gets one row even when no
    // estimate is entered.
    if (row) begin_summary_row(*row, d.name);
    // As many haplotypes as gene copies, such as 20 in 20, means that no two copies are alike.
    // Neither estimator has a finite solution then, so a message replaces the value.
    if (static_cast<double>(d.entry_count) == d.sample_size) {
        if (bits & hom_bit) call.out << "\nUnable to compute Theta(Hom) when all gene copies are different" << std::endl;
        if (bits & k_bit) call.out << "\nUnable to compute Theta(k) when all gene copies are different" << std::endl;
    } else {
        if (bits & hom_bit) theta_hom(call, row, "\n", nullptr);
        // For unknown phase Theta(k) is left out without a message, since it rests on the number
        // of distinct haplotypes.
        if ((bits & k_bit) && !call.data_unknown_phase()) theta_k(call, row, section_start, {"\t\t", true, false});
    }
    if (bits & s_bit) theta_s(call, row, d.NumSubstitutionSites);
    if (bits & pi_bit) theta_pi(call, row);
    if (row) *row << "\n";
}

void microsat_estimators(SampleCall& call)
{
    PopGenetics& p = call.sample;
    const int bits = call.s.ComputeTheta;
    // Shown when any of the four is asked for, Theta(Hom) alone included, because only that one
    // can be given for this type.
    if (bits & (hom_bit | s_bit | k_bit | pi_bit))
        call.out << "\nUnable to compute some theta values for microsatellite data type\n";
    if (static_cast<double>(p.entry_count) == p.sample_size) {
        if (bits & hom_bit) call.out << "\nUnable to compute theta(Hom) when all gene copies are different\n";
    } else if (bits & hom_bit) {
        // The row is passed as null because the Theta(Hom) entry is written below; passing the
        // real row would enter the value twice.
        theta_hom(call, nullptr, "\nInfinite allele model:\n\n", "\n");
    }
    if (std::ostream* row = global_streams.ThetaFlag ? global_streams.ThetaStream : nullptr) {
        begin_summary_row(*row, p.name);
        *row << std::setprecision(6) << p.ThetaH << "\t(Hom)\t" << "\n";
    }
}

// Standard and frequency data, and RFLP, which also has Theta(S) and Theta(Pi).
void loci_estimators(SampleCall& call, long long& section_start)
{
    PopGenetics& p = call.sample;
    const int bits = call.s.ComputeTheta;
    const bool rflp = call.family == SampleFamily::rflp;
    if (static_cast<double>(p.entry_count) == p.sample_size) {
        call.out << "\nUnable to compute theta(Hom) and theta(k) when all gene copies are different" << std::endl;
    } else {
        if (bits & hom_bit) theta_hom(call, nullptr, "\n", nullptr);
        if ((bits & k_bit) && !call.data_unknown_phase())
            theta_k(call, nullptr, section_start, {rflp ? "\t\t\t" : "\t\t", false, true});
    }
    // Standard data gets a message for a requested Theta(S) or Theta(Pi), while RFLP has the site
    // count and the distances that they need.
    if (bits & s_bit) {
        if (rflp)
            theta_s(call, nullptr, static_cast<PopulRFLP&>(p).NumDifferenceSites);
        else
            call.out << "\nUnable to compute theta(S) for standard data type " << std::endl;
    }
    if (bits & pi_bit) {
        if (rflp)
            theta_pi(call, nullptr);
        else
            call.out << "\nUnable to compute theta(Pi) for standard data type " << std::endl;
    }
}

}  // namespace

// section_start changes only on a path that reaches theta_k; for microsatellites it is not even
// passed on, so the caller's timing keeps its original start.
void theta_section(SampleCall& call, long long& section_start)
{
    switch (call.family) {
        case SampleFamily::dna: dna_estimators(call, section_start); break;
        case SampleFamily::microsat: microsat_estimators(call); break;
        case SampleFamily::rflp:
        case SampleFamily::standard: loci_estimators(call, section_start); break;
    }
}
