// The tables that close the linkage-disequilibrium reports: the table of significant pairs, the counts and
// percentages of loci linked to each polymorphic locus by minimum allele count (result page, "ld_dis.xl",
// "link_dis.sum"), and the histogram block of the likelihood-ratio test in "ld_dis.xl".
#include <algorithm>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "foundation/errors.h"
#include "foundation/num_format.h"
#include "foundation/tri_mat.h"
#include "output/batch_streams.h"
#include "phase/exact_chains.h"
#include "project/popgenetics.h"
#include "settings/settings.h"

namespace {

// Pairs are counted at minimum allele counts 1 up to this.
constexpr int max_level = 5;

// The product is computed in std::size_t, so a wide table does not overflow int. With fixed 27,
// per_locus 5 and 4 loci the rule is 27 + 20 = 47 dashes long.
std::string dashes(int fixed, int per_locus, int loci)
{
    return std::string(fixed, '-') + std::string(static_cast<std::size_t>(per_locus) * loci, '-');
}

}  // namespace

// Rows and columns run over positions 0 to n - 1: p_values is read by position, while labels
// supplies the printed locus numbers. Both must therefore list the loci in the same order.
int settings::print_LD_table(const TriMat& p_values, int n, const int* labels)
{
    std::ostream& out = *ResultStream;
    const int mode = PrintFlagHistogramLD;
    // Mode 1 prints the p-values themselves and needs seven characters; mode 2 prints a single
    // sign per pair.
    const int w = mode == 1 ? 7 : mode == 2 ? 3 : 2;
    out << std::setprecision(4);
    out << "\nTable of significant linkage disequilibrium (significance level=" << SignificanceLevelLD << "):\n\n";
    // The ten blanks match the row head (8 + 2 characters), and w + 1 allows for the character
    // after each cell. In mode 2 with 5 loci the rule has 4 * 5 = 20 dashes.
    const std::string rule = "          " + std::string(static_cast<std::size_t>(w + 1) * n, '-');
    out << rule << std::endl;
    out << std::setw(8) << "Locus  #" << std::setw(2) << "|";
    for (int j = 0; j < n; ++j) out << std::setw(w) << labels[j] << "|";
    out << std::endl << rule << std::endl;
    for (int i = 0; i < n; ++i) {
        out << std::setw(8) << labels[i] << std::setw(2) << "|";
        for (int j = 0; j < n; ++j) {
            // The diagonal is recognised by label, not by position, so two positions that carry
            // the same label also get a star.
            if (labels[i] == labels[j]) {
                out << std::setw(w) << "*" << " ";
            } else if (mode == 1) {
                out << std::setw(w) << p_values(i, j) << " ";
            } else if (mode == 2) {
                // The comparison is strict: a p-value equal to the level prints as "-".
                out << std::setw(w) << (p_values(i, j) < SignificanceLevelLD ? "+" : "-") << " ";
            }
        }
        out << std::endl;
    }
    return 1;
}

// Sums the haplotype counts per distinct allele at each locus and stores the second largest sum.
// Sums of 12, 5 and 3 give 5; a locus with one allele or none gives 0.
void PopGenetics::init_all_min_allele(const int* polymorphic, const int* loci, int* min_allele)
{
    const char missing = profile.MissingData;
    // Clearing everything first means that the early return below leaves 0, not garbage, for the
    // loci not yet reached.
    for (int i = 0; i < *polymorphic; ++i) min_allele[i] = 0;
    std::vector<const TAllele*> alleles;
    std::vector<long long> totals;
    for (int i = 0; i < *polymorphic; ++i) {
        alleles.clear();
        totals.clear();
        for (int k = 0; k < haplotypes.item_count; ++k) {
            const TAllele* a = nullptr;
            const TAllele* unused = nullptr;
            if (!kavr::chains::alleles_at(*this, k, loci[i], loci[i], a, unused)) {
                message_log.print_message(ERROR, "PopGenetics::init_all_min_allele()", 60);
                return;
            }
            // Missing data is not an allele, and counting it could make a monomorphic locus look
            // polymorphic.
            if (kavr::chains::is_missing(a, missing)) continue;
            // The vectors alleles and totals run in parallel: the position found in one indexes
            // the other, so they must grow together.
            const int at = kavr::chains::position_in(alleles, a);
            if (at < 0) {
                alleles.push_back(a);
                totals.push_back(haplotypes.slots[k]->count);
            } else {
                totals[at] += haplotypes.slots[k]->count;
            }
        }
        long long largest = 0;
        long long second = 0;
        for (const long long t : totals) {
            // One pass keeps the two largest sums. A tie falls to the second branch, so sums of 6
            // and 6 give 6.
            if (t > largest) {
                second = largest;
                largest = t;
            } else if (t > second) {
                second = t;
            }
        }
        min_allele[i] = static_cast<int>(second);
    }
}

// Entry i of loci must describe the same locus as row i of p_values. Only the pairs with j < i are
// read.
void PopGenetics::print_ld_histo(int polymorphic, const int* loci, const TriMat& p_values, settings& run_settings,
                                 std::ostream& out)
{
    const int p = polymorphic;
    // The extra element keeps both vectors non-empty when there are no loci; the maximum taken
    // below then reads a valid 0.
    std::vector<int> linked(p + 1, 0);
    std::vector<int> min_allele(p + 1, 0);
    init_all_min_allele(&p, loci, min_allele.data());
    // Rows stop at the last level that some locus reaches. If the largest minimum count is 3,
    // levels 1 to 3 are printed; if it is 0, only the headers appear.
    const int ymax = std::min(max_level, *std::max_element(min_allele.begin(), min_allele.begin() + p));
    const double level = run_settings.SignificanceLevelLD;
    // linked[] at level y; the number of usable loci is returned.
    const auto count_at = [&](int y) {
        // The lambda overwrites the shared linked vector, so its values hold for the latest level
        // only, and the percentage table has to count again.
        std::fill(linked.begin(), linked.end(), 0);
        for (int i = 0; i < p; ++i)
            for (int j = 0; j < i; ++j)
                if (p_values(i, j) < level && std::min(min_allele[i], min_allele[j]) >= y) {
                    // Each pair is visited once, so it has to be credited to both of its loci
                    // here.
                    ++linked[i];
                    ++linked[j];
                }
        int usable = 0;
        for (int i = 0; i < p; ++i) usable += min_allele[i] >= y;
        return usable;
    };
    std::ofstream file;
    open_output(file, run_settings.LDFileName, std::ios::out | std::ios::app);
    // A null pointer stands for "not requested", which is why every write to this stream is
    // guarded.
    std::ostream* link_dis = global_streams.LinkageDisequilibriumFlag ? global_streams.LinkDisStream : nullptr;
    const auto file_header = [&] {
        file << "y\\Locus: ";
        for (int i = 0; i < p; ++i) file << "\t" << loci[i];
        file << "\t" << "   No. of Loci" << std::endl;
    };

    out << std::setprecision(4) << "\nNumber of linked loci per polymorphic locus (significance level=" << level
        << "):\n"
        << dashes(27, 5, p) << std::endl;
    if (link_dis) {
        *link_dis << "\t\t\t";
        for (int i = 0; i < p; ++i) *link_dis << loci[i] << "\t";
        *link_dis << "\n";
    }
    out << "y\\Locus: ";
    for (int i = 0; i < p; ++i) out << std::setw(5) << loci[i];
    out << std::setw(13) << "   No. of Loci" << std::endl << dashes(29, 5, p) << std::endl;
    file_header();
    for (int y = 1; y <= ymax; ++y) {
        const int usable = count_at(y);
        // The widths 6 and 3 add up to the nine characters of the "y\Locus: " heading, which keeps
        // the columns aligned.
        out << std::setw(6) << y << std::setw(3) << " ";
        file << y;
        if (link_dis) *link_dis << level << "\t" << y << "\t" << usable << "\t";
        for (int i = 0; i < p; ++i) {
            // A locus below the level gets a star on the page and -1 in the files, which sets it
            // apart from a usable locus with 0 links.
            if (min_allele[i] < y) {
                out << std::setw(5) << "*";
                file << "\t" << "-1";
                if (link_dis) *link_dis << "-1\t";
            } else {
                out << std::setw(5) << linked[i];
                file << "\t" << linked[i];
                if (link_dis) *link_dis << linked[i] << "\t";
            }
        }
        if (link_dis) *link_dis << "\n";
        out << "  " << std::setw(11) << usable << std::endl << dashes(29, 5, p) << std::endl;
        file << "\t" << usable << std::endl;
    }
    out << "\n\n" << std::endl;
    file << "\n\n" << std::endl;

    out << std::setprecision(4) << "\nPercentage of linked loci per locus (significance level=" << level << "):\n"
        << dashes(27, 8, p) << std::endl;
    out << "y\\Locus: ";
    for (int i = 0; i < p; ++i) out << std::setw(8) << loci[i];
    out << std::setw(13) << "   No. of Loci" << std::endl << dashes(29, 8, p) << std::endl;
    file_header();
    for (int y = 1; y <= ymax; ++y) {
        // A locus can be linked to at most q - 1 others, hence the divisor below; the floor of 2
        // prevents a division by zero when one locus is usable. With 6 usable loci, 3 links give 3
        // / 5 = 60.0 percent.
        int q = count_at(y);
        if (q < 2) q = 2;
        out << std::setw(6) << y << std::setw(3) << " ";
        file << y;
        for (int i = 0; i < p; ++i) {
            if (min_allele[i] < y) {
                out << std::setw(8) << "*";
                file << "\t" << "-1";
            } else {
                const double pct = linked[i] / static_cast<double>(q - 1) * 100.0;
                kavr::add_flags(out, std::ios::right | std::ios::fixed | std::ios::showpoint);
                // The single decimal is set on the page stream only; the file receives the same
                // value under its own formatting.
                out << std::setw(8) << std::setprecision(1) << pct;
                file << "\t" << pct;
            }
        }
        // The precision of 13 stays on the caller's stream after the row, so each percentage cell
        // has to set its own.
        out << "  " << std::setw(11) << q << std::endl << dashes(29, 8, p) << std::setprecision(13) << std::endl;
        file << "\t" << q << std::endl;
    }
    out << "\n\nRemark: All these results can be found in the file: " << run_settings.LDFileName << "\n"
        << std::endl;
}

// The first column is the index i, not a locus label, and linked must hold at least loci entries.
// Without a polymorphic_loci array every locus is marked 0.
void Population::write_ld_histogram_file(const settings& run_settings, int loci, const int* linked)
{
    std::ofstream file;
    // Append mode adds this block after what the file already holds.
    open_output(file, run_settings.LDFileName, std::ios::out | std::ios::app);
    file << "Histogram for population : " << name << "\n\n";
    file << "Loci \t  Number of linked loci\t Polymorphic Locus" << "\n";
    for (int i = 0; i < loci; ++i)
        file << i << "\t" << linked[i] << "\t" << (polymorphic_loci && polymorphic_loci[i] ? "1" : "0") << std::endl;
    file << "\n\n";
}
