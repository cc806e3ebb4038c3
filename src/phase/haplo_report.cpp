// The result tables of the EM estimation: "Maximum-likelihood haplotype frequencies" (TPopHaploDB::print) and
// "Maximum-likelihood frequencies of genotypes" (TPhenDB::print_genotype_freqs with its per-phenotype blocks).
// Both only add format flags to the result stream, as every section does, so the notation of a number can depend
// on what earlier sections left; the haplotype table alone sets its float field outright before its rows.
#include <algorithm>
#include <iomanip>
#include <new>
#include <ostream>
#include <vector>

#include "foundation/errors.h"
#include "foundation/num_format.h"
#include "foundation/ptr_arrays.h"
#include "project/haplo_table.h"
#include "project/phen_table.h"

namespace {

constexpr std::ios::fmtflags right_fixed_point = std::ios::right | std::ios::fixed | std::ios::showpoint;

const char* const table_rule = "---------------------------------------";

// The entries in report order: ascending allele names locus by locus, equal ones in table order. An ordered
// insertion gives that order; when every entry has as many alleles the order is a strict weak one and a stable
// sort gives the same result without the quadratic cost.
bool report_order(const TPopHaploDB& table, std::vector<TPopHaplotype*>& view)
{
    const int n = table.haplotypes.item_count;
    try {
        view.assign(table.haplotypes.slots, table.haplotypes.slots + n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The ordered insertion further down is needed only when allele counts differ; one entry that
    // differs from the first is enough to choose it. An empty table counts as equal length and
    // sorts an empty view.
    bool same_length = true;
    for (int k = 1; k < n && same_length; ++k)
        same_length = view[k]->alleles.item_count == view[0]->alleles.item_count;
    if (same_length) {
        std::stable_sort(view.begin(), view.end(), [](const TPopHaplotype* a, const TPopHaplotype* b) {
            return *a < *b;
        });
        return true;
    }
    MY_TISArrayAsVector<TPopHaplotype> ordered(10, 10);
    // The same pointers stay in the table, which is still walked after this local array is gone,
    // so the array must not own them.
    ordered.owns_items = 0;
    for (int k = 0; k < n; ++k) {
        ordered.Add(view[k]);
        // An insertion that did not raise the count to k + 1 is treated as a failure, which the
        // caller reports as a memory error just like the caught allocation failure above.
        if (ordered.item_count != k + 1) return false;
    }
    view.assign(ordered.slots, ordered.slots + n);
    return true;
}

// Merges two allele lists into one full row: h.alleles is read as holding polymorphic loci only,
// and the other loci come from the reference. With polymorphic = {1, 0, 1}, h holding x, y and the
// reference a, b, c, the row reads x b y. So next advances at polymorphic loci only, and if h runs
// out of alleles the locus is left blank.
void write_alleles_compact(std::ostream& out, const TPopHaplotype& h, const TPopHaplotype& reference,
                           const int* polymorphic)
{
    int next = 0;
    for (int locus = 0; locus < reference.alleles.item_count; ++locus) {
        const TAllele* a = nullptr;
        if (polymorphic[locus])
            a = next < h.alleles.item_count ? h.alleles.slots[next++] : nullptr;
        else
            a = reference.alleles.slots[locus];
        if (a) out << *a;
        // Written after each locus, the last one and blank ones included, so columns stay aligned;
        // a zero separator writes nothing.
        if (h.separator) out << h.separator;
    }
}

}  // namespace

// Besides writing the table, this numbers the haplotypes, and TGenotype::print_row later shows
// those ids. It therefore has to run before the genotype report for the two tables to agree. If
// the view cannot be built, the ids stay as they were.
void TPopHaploDB::print(std::ostream& out, int compact, double min_freq)
{
    std::vector<TPopHaplotype*> view;
    if (!report_order(*this, view)) {
        message_log.print_message(MEMORY, "TPopHaploDB::print()", 0);
        return;
    }
    const int n = haplotypes.item_count;
    out << "\n------------------------------------------\n"
        << "Maximum-likelihood haplotype frequencies :\n"
        << "------------------------------------------\n\n";
    out << "Total number of possible haplotypes      :" << kavr::flags_added(right_fixed_point) << std::setw(15) << n
        << "\n";
    out << "Minimum frequency to reach for output    :"
        << kavr::flags_added(std::ios::scientific | std::ios::right) << std::setw(15) << std::setprecision(3)
        << min_freq << "\n"
        << std::endl;
    out << table_rule << "\n" << std::setw(5) << kavr::flags_added(std::ios::right) << "#" << std::setw(12)
        << kavr::flags_added(std::ios::right) << "Haplotype" << std::setw(10) << "Freq." << std::setw(10) << "s.d."
        << "\n" << table_rule << "\n" << std::endl;
    // The scientific flag added for the minimum frequency is still set; adding fixed to it would
    // select hexadecimal floating point, so the field is replaced instead.
    kavr::set_float_field(out, std::ios::fixed);
    out << std::setprecision(6);

    // Compact rows need both the locus flags and the reference haplotype; without either, the full
    // form is used even when compact is requested.
    const bool compact_rows = compact && poly_loci && reference;
    int listed = 0;
    int unlisted = 0;
    double sum_all = 0.0;
    double sum_listed = 0.0;
    for (TPopHaplotype* h : view) {
        // Listed and unlisted entries are numbered separately in report order. With a minimum of
        // 0.01, frequencies 0.5, 0.001, 0.3 get ids 1, -1, 2. A frequency equal to the minimum is
        // unlisted.
        if (!(h->frequency > min_freq)) {
            h->id = -(++unlisted);
            continue;
        }
        h->id = ++listed;
        if (compact_rows) {
            out << std::setw(5) << h->id << std::setw(12) << h->name << "\t" << std::setw(10) << h->frequency
                << std::setw(10) << h->rep_sum_sq << "\t";
            write_alleles_compact(out, *h, *reference, poly_loci);
            out << std::endl;
        } else {
            out << kavr::flags_added(right_fixed_point) << std::setw(5) << h->id << std::setw(12) << h->name
                << std::setw(10) << h->frequency << std::setw(12) << h->rep_sum_sq << "\t" << *h << "\n";
        }
    }
    // Summed in table order rather than report order, as floating-point rounding depends on the
    // order of addition. The test must stay the same as the one that assigned the ids, or the sum
    // would not match the listed count.
    for (int k = 0; k < n; ++k) {
        sum_all += haplotypes.slots[k]->frequency;
        if (haplotypes.slots[k]->frequency > min_freq) sum_listed += haplotypes.slots[k]->frequency;
    }
    out << table_rule << "\n" << std::endl;
    out << "Sum of all " << n << " haplotype frequencies : " << sum_all << "\n" << std::endl;
    out << "Sum of " << listed << " listed frequencies : " << sum_listed << "\n" << std::endl;
}

// ---- genotype report -----------------------------------------------------------------------------------------

void TGenotype::print_row(std::ostream& out, int number, const double& phenotype_probability) const
{
    // The first column is the genotype's share of its phenotype: 0.06 within a phenotype of 0.24
    // gives 0.25. The second haplotype goes on a line of its own under blank columns.
    out << kavr::flags_added(right_fixed_point) << std::setw(5) << number << "\t" << std::setw(12)
        << std::setprecision(6) << probability / phenotype_probability << "\t" << std::setw(12)
        << std::setprecision(6) << probability << "\t" << std::setw(12) << hapl1->id << "\t" << *hapl1 << "\n";
    out << std::setw(5) << " " << "\t" << std::setw(12) << " " << "\t" << std::setw(12) << " " << "\t"
        << std::setw(12) << hapl2->id << "\t" << *hapl2 << "\n";
}

// Puts the most probable genotype first, then heap sorts the rest: 0.1, 0.4, 0.2, 0.3 becomes 0.4,
// 0.1, 0.2, 0.3 after the swap and 0.4, 0.3, 0.2, 0.1 at the end.
void TPhenotype::sort_genotypes()
{
    const int n = genotypes.item_count;
    if (n < 2) return;
    TGenotype** g = genotypes.slots;
    int largest = 0;
    for (int k = 1; k < n; ++k)
        if (g[k]->probability > g[largest]->probability) largest = k;
    std::swap(g[0], g[largest]);
    // Heap sort of entries 1..n-1 into non-increasing probability, a[1..m] standing for g[1..n-1]. The order of
    // ties is the one this sort leaves, which the report shows.
    const int m = n - 1;
    // The loop below ends only when r drops to exactly 1; starting from m = 1 it would step past
    // that to 0 and run out of bounds.
    if (m <= 1) return;
    TGenotype** a = g;  // a[i] is g[i] for i in 1..m
    int l = m / 2 + 1;
    int r = m;
    for (;;) {
        TGenotype* s;
        // While l > 1 the heap is still being built from the last parent down. After that, each
        // pass moves the root, the smallest entry left, to the end of the shrinking range, which
        // yields descending order.
        if (l > 1) {
            s = a[--l];
        } else {
            s = a[r];
            a[r] = a[1];
            if (--r == 1) {
                a[1] = s;
                break;
            }
        }
        int i = l;
        int j = l + l;
        while (j <= r) {
            // Follows the smaller child, since this heap keeps its minimum at the root.
            if (j < r && a[j + 1]->probability < a[j]->probability) ++j;
            if (!(a[j]->probability < s->probability)) break;
            a[i] = a[j];
            i = j;
            j += j;
        }
        a[i] = s;
    }
}

void TPhenotype::print_genotypes(std::ostream& out, int index, const double& min_freq, double inbreeding)
{
    const double f = inbreeding;
    double total = 0.0;
    for (int k = 0; k < genotypes.item_count; ++k) {
        TGenotype* g = genotypes.slots[k];
        const double px = g->hapl1->frequency;
        const double py = g->hapl2->frequency;
        // Homozygotes are recognised by pointer identity, not by comparing alleles. With f = 0.1,
        // a haplotype at 0.2 paired with itself gives 0.02 + 0.036 = 0.056, and haplotypes at 0.2
        // and 0.3 give 0.9 * 2 * 0.06 = 0.108.
        g->probability = g->hapl1 == g->hapl2 ? f * py + (1.0 - f) * py * py : (1.0 - f) * 2.0 * px * py;
        total += g->probability;
    }
    // Stored before the empty check, so a phenotype without genotypes ends with probability 0.
    probability = total;
    if (genotypes.item_count == 0) {
        out << "\nGenotypes are undefined for this phenotype...\n";
        return;
    }
    const int w = name.length + 2;
    out << kavr::flags_added(right_fixed_point) << "\n================\n"
        << kavr::flags_added(right_fixed_point) << "Phenotype #" << std::setw(5) << index + 1 << "\n"
        << "================\n";
    out << kavr::flags_added(right_fixed_point) << std::setw(w) << "Name" << "\t" << std::setw(12) << "Abs. Freq."
        << "\t" << std::setw(12) << "Rel. Freq.\n";
    out << kavr::flags_added(right_fixed_point) << std::setw(w) << name << "\t" << std::setw(7)
        << static_cast<int>(count) << "\t" << std::setprecision(6) << std::setw(18) << probability << "\n\n";
    // Must follow the recomputation above, whose probabilities are the sort keys. The new order
    // stays in the phenotype, and the printed genotype number is the rank in it.
    sort_genotypes();
    out << kavr::flags_added(right_fixed_point) << "List of genotypes (" << std::setw(5) << genotypes.item_count
        << ")\n"
        << "-------------------------\n";
    out << kavr::flags_added(right_fixed_point) << std::setw(5) << "Gen. #" << "\t" << std::setw(12) << "Rel. Freq."
        << "\t" << std::setw(12) << "Exp. Freq." << "\t" << std::setw(12) << "Hapl. IDs" << "\t" << "Haplotypes\n";
    for (int k = 0; k < genotypes.item_count; ++k) {
        const TGenotype* g = genotypes.slots[k];
        // The threshold applies to the share within the phenotype, not to the absolute frequency.
        // If every genotype has probability 0, the quotient is NaN, the comparison fails and no
        // row is written.
        if (g->probability / probability > min_freq) g->print_row(out, k + 1, probability);
    }
}

void TPhenDB::print_genotype_freqs(std::ostream& out, const double& min_freq)
{
    out << "\n\n-------------------------------------------"
        << "\nMaximum-likelihood frequencies of genotypes"
        << "\n-------------------------------------------\n\n"
        << "(Haplotypes that are not listed above have a negative id)\n\n";
    for (int k = 0; k < phenotypes.item_count; ++k)
        phenotypes.slots[k]->print_genotypes(out, k, min_freq, inbreeding);
}
