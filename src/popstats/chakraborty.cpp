// Chakraborty's test: is the number of alleles k unusually large for the homozygosity? theta is estimated from
// the homozygosity and k is ranked in the Ewens distribution of the number of alleles for n genes and that theta.
// One form works on the haplotype list as read, the other on the classes of a frequency list.
#include <iomanip>
#include <ostream>
#include <vector>

#include "foundation/errors.h"
#include "foundation/num_format.h"
#include "output/batch_streams.h"
#include "popstats/hapl_freq.h"
#include "popstats/stirling.h"
#include "project/popgenetics.h"
#include "settings/run_globals.h"

namespace {

// The sample size is a double, so with these flags and a precision of 5 a sample of 20 genes
// prints as 20.00000, while the int k stays without decimals.
const std::ios::fmtflags fixed_point = std::ios::fixed | std::ios::showpoint | std::ios::right;

// The observed k and homozygosity beside what the Ewens distribution gives for them; a small
// p_at_least means more alleles than the homozygosity leads one to expect.
struct ChakrabortyFigures {
    int k;
    double homozygosity;
    double expected_k;
    double p_exact;
    double p_at_least;
};

// Both forms of the test end up here and differ only in where k, theta and the homozygosity come
// from. They refuse samples outside the Stirling table before calling.
ChakrabortyFigures rank_k(PopGenetics& sample, int k, double theta, double homozygosity)
{
    const int n = static_cast<int>(sample.sample_size);
    ChakrabortyFigures figures{k, homozygosity, 0.0, 0.0, 0.0};
    // The tail includes k itself, as it is the complement of fewer than k: if fewer alleles have
    // probability 0.97, k or more have 0.03.
    figures.p_at_least = 1.0 - sample.prob_fewer_alleles(k, n, theta);
    figures.p_exact = sample.prob_exact_alleles(k, n, theta);
    figures.expected_k = sample.expected_num_alleles(theta, n);
    return figures;
}

void write_single_haplotype(std::ostream& out)
{
    // The log may be absent, but the result stream gets the warning either way.
    if (log_stream)
        *log_stream << "\t\tWarning: Chakraborty's test of selective neutrality cannot be performed \n"
                    << "\t\twhen there is a single haplotype in the sample. Skipping task...\n"
                    << std::endl;
    out << "Warning: Chakraborty's test of selective neutrality cannot be performed \n"
        << "when there is a single haplotype in the sample. Skipping task...\n"
        << std::endl;
}

void write_all_different(std::ostream& out, double n, int k)
{
    const auto f = kavr::flags_added(fixed_point);
    out << "No. of genes in sample   : " << f << std::setw(12) << std::setprecision(5) << n << "\n"
        << "No. of alleles in sample : " << f << std::setw(12) << k << "\n"
        << "\nThe test is impossible because all gene copies are different\n"
        << std::endl;
}

// The figures from the homozygosity on, under the form's labels.
void write_figures(std::ostream& out, const ChakrabortyFigures& figures, const char* const labels[4])
{
    const auto f = kavr::flags_added(fixed_point);
    // The order must match that of the labels in both callers, since value and label are paired by
    // index alone.
    const double values[4] = {figures.homozygosity, figures.expected_k, figures.p_exact, figures.p_at_least};
    for (int i = 0; i < 4; ++i) out << labels[i] << f << std::setw(12) << std::setprecision(5) << values[i] << "\n";
    out << std::endl;
}

void write_row(const PopGenetics& sample, const ChakrabortyFigures& figures)
{
    // A row is written only when the batch output is both switched on and open. Samples that a
    // test refuses return earlier and so leave no row.
    if (!global_streams.ChakrabortyFlag || !global_streams.ChakraStream) return;
    std::ostream& row = *global_streams.ChakraStream;
    row << '"' << CurrentProjectPath << "\"\t\"" << sample.name << "\"\t"
        << kavr::flags_added(std::ios::fixed | std::ios::showpoint) << std::setprecision(5)
        << static_cast<int>(sample.sample_size) << '\t' << figures.k << '\t' << figures.homozygosity << '\t'
        << figures.expected_k << '\t' << figures.p_exact << '\t' << figures.p_at_least << "\n";
}

}  // namespace

// Tests the sample's own entries. A refused sample returns before the P-values are assigned, so
// these keep what they held before the call.
void PopGenetics::Chakraborty_test(std::ostream& out)
{
    const int k = entry_count;
    const double n = sample_size;
    // An empty sample (k = 0) also ends here, with the same message as a single haplotype.
    if (k < 2) {
        write_single_haplotype(out);
        return;
    }
    // This comes before the table check, so a large sample with all copies different is reported
    // as impossible, not as too large; the haplotype list form checks in the opposite order.
    if (k == n) {
        write_all_different(out, n, k);
        return;
    }
    if (!stirling_table_covers(static_cast<int>(n), k, static_cast<int>(n + 10))) {
        out << "Chakraborty neutrality test not possible with more than " << stirling_test_max_alleles
            << " alleles or\n"
            << "more than " << stirling_test_max_genes << " gene copies.\n"
            << std::endl;
        return;
    }
    const double theta = *theta_H();
    // GeneHomozygosity is not computed in this function, so it must already belong to the same
    // sample as theta.
    const ChakrabortyFigures figures = rank_k(*this, k, theta, GeneHomozygosity);
    ChakrabortyP = ChakrabortyPCopy = figures.p_at_least;

    const auto f = kavr::flags_added(fixed_point);
    out << "No. of genes in sample       :" << f << std::setw(12) << std::setprecision(5) << n << "\n";
    out << "No. of alleles in sample (k) :" << f << std::setw(12) << k << "\n";
    static const char* const labels[4] = {"Observed Homozygosity        :", "Exp. No. of alleles          :",
                                          "P(exactly k alleles)         :", "P(k or more alleles)         :"};
    write_figures(out, figures, labels);
    write_row(*this, figures);
}

// Takes k and the frequencies from the list, not from the sample's entries, but still takes n from
// the sample; the counts in the list should therefore add up to sample_size.
void PopGenetics::Chakraborty_test_haplotypes(std::ostream& out, AHaplFreqList& list)
{
    const int k = list.item_count;
    const double n = sample_size;
    if (k < 2) {
        write_single_haplotype(out);
        return;
    }
    if (!stirling_table_covers(static_cast<int>(n), k, static_cast<int>(n + 10))) {
        out << "Chakraborty neutrality test not possible with more than " << stirling_test_max_alleles
            << " alleles or \n"
            << "with more than " << stirling_test_max_genes << " gene copies" << std::endl;
        return;
    }
    if (k == static_cast<int>(n)) {
        write_all_different(out, n, k);
        return;
    }
    // One slot for each item of the list; k is at least 2 by now, so the buffer is never empty.
    std::vector<double> counts(k);
    record_counts(list, counts.data());
    // Theta and the homozygosity below come from the same counts, so that k is ranked against the
    // frequencies of this list and not against the sample's stored figures.
    const double theta = vector_theta_H(counts.data(), k);
    const ChakrabortyFigures figures = rank_k(*this, k, theta, vector_gene_homozygosity(counts.data(), k));
    // Only the copy is set: ChakrabortyP keeps the result of the other form.
    ChakrabortyPCopy = figures.p_at_least;

    const auto right = kavr::flags_added(std::ios::right);
    out << "Haplotype real differences were checked before tests\n\n";
    out << "No. of genes in sample                    :" << right << std::setw(12) << std::setprecision(5) << n
        << "\n";
    // Shown for comparison only; the test itself uses k from the next line.
    out << "No. of original haplotypes in sample      :" << right << std::setw(12) << unmerged_entry_count << "\n";
    out << "No. of different haplotypes in sample (k) :" << right << std::setw(12) << k << "\n";
    static const char* const labels[4] = {
        "Obs. Homozygosity                         :", "Exp. No. of alleles                       :",
        "P(exactly k alleles)                      :", "P(k or more alleles)                      :"};
    write_figures(out, figures, labels);
    write_row(*this, figures);
}
