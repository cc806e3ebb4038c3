// The locus-by-locus diversity table of a sample: gene copies, alleles, observed (genotypes only) and expected
// heterozygosity, and for microsatellites the allelic range and the Garza-Williamson statistic, with the stored
// per-locus vectors and means, the sample's allele frequencies in the project's database, and the pooled counts
// of GlobalAlleleDB.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <string>

#include "foundation/num_format.h"
#include "popstats/first_met.h"
#include "project/haplo_def.h"
#include "project/popgenetics.h"
#include "settings/settings.h"

namespace {

// What is known of one allele at the current locus. The classification is kept here so that the
// allele's name is examined once per locus and not once per gene copy.
struct Tally {
    bool classified = false;
    bool counted = false;
    std::int64_t count = 0;
};

// Sums and sums of squares of one column over the loci taken.
struct Moments {
    double sum = 0.0;
    double squares = 0.0;

    void add(double x)
    {
        sum += x;
        squares += x * x;
    }
    double mean(int m) const { return sum / m; }
    double sd(int m) const
    {
        // The variance with divisor m - 1, from the sums alone: for 2, 4 and 6 it is 3/2 * (56/3 -
        // 16) = 4, so the s.d. is 2. Equal values can give a tiny negative variance by rounding,
        // which the test below turns into 0. Callers pass m of at least 2.
        const double mu = sum / m;
        const double variance = static_cast<double>(m) / (m - 1) * (squares / m - mu * mu);
        return variance > 0.0 ? std::sqrt(variance) : 0.0;
    }
};

// The columns of the table, in printed order.
enum Column { GENES, ALLELES, OBS_HET, EXP_HET, RANGE, GW, COLUMNS };

// The range column holds a range of ten digits (sizes go up to 2147483647) after a blank.
constexpr int kRangeWidth = 11;

// A mean or s.d. of ranges in the range column: three decimals where they fit in its ten characters, fewer where
// they do not, none for a range of ten digits.
std::string range_cell(double value)
{
    // For example, 1234567.5 takes eleven characters with three decimals, so it is written with
    // two, as 1234567.50, which leaves the blank before the column.
    for (int precision = 3;; --precision) {
        std::string text = kavr::format_real(value, 0, precision, kavr::Notation::fixed);
        if (precision == 0 || text.size() < static_cast<std::size_t>(kRangeWidth)) return text;
    }
}

// Null for a missing haplotype or a locus past its end; the counting methods skip such a copy.
const TAllele* allele_at(const TPopHaplotype* set, int locus)
{
    return set && locus < set->alleles.item_count ? set->alleles.slots[locus] : nullptr;
}

const TAllele* allele_at(const HaploDef* definition, int locus)
{
    return definition && locus < definition->locus_count() ? definition->allele(locus) : nullptr;
}


// Builds the table for both entry points, which differ in how they feed it. The order of calls is
// prepare, write_head, then for each locus the add_genotype or add_copy calls followed by
// end_locus, and last write_tail_and_store. Counts gather in the members for one locus at a time,
// while the moments run over all loci.
class LocusTable {
public:
    LocusTable(PopGenetics& sample, const settings& run_settings, bool genotypic)
        : sample_(sample), genotypic_(genotypic), dna_(run_settings.DataType == DNA_DATA),
          microsat_(run_settings.DataType == MICROSAT_DATA)
    {
        // Replaces the first character only; the terminator behind it keeps missing_ a string of
        // one character, as classify compares it.
        missing_[0] = sample.profile.MissingData;
    }

    void prepare(int L)
    {
        L_ = L;
        sample_.LocusGeneCopies.Reallocate(L + 1);
        sample_.LocusNumAlleles.Reallocate(L + 1);
        sample_.LocusObsHet.Reallocate(L + 1);
        sample_.LocusExpHet.Reallocate(L + 1);
        if (microsat_) {
            sample_.LocusRange.Reallocate(L + 1);
            sample_.LocusGW.Reallocate(L + 1);
            if (genotypic_) sample_.LocusReserved.Reallocate(L + 1);
            sample_.LocusMinSize.Reallocate(L + 1);
            sample_.LocusMaxSize.Reallocate(L + 1);
        }
        // Set up only while empty, so that the counts pooled from earlier samples survive the next
        // sample's table.
        if (GlobalAlleleDB.item_count == 0) {
            GlobalAlleleDB.flush();
            GlobalAlleleDB.Reallocate(L);
        }
    }

    // One gene copy, or c copies of one allele: counted alleles add to the locus, the others are only met.
    bool counted(const TAllele* allele)
    {
        // Looking the allele up enters it in met_ even when it turns out not to be counted, and
        // end_locus relies on that to report it with a count of zero. The reference is good only
        // until the next at(), which may move the entries.
        Tally& t = met_.at(allele).value;
        if (!t.classified) {
            t.classified = true;
            t.counted = classify(*allele);
        }
        return t.counted;
    }
    void add(const TAllele* allele, std::int64_t c)
    {
        met_.at(allele).value.count += c;
        // Grows together with the tallies, so that n_ is the sum of the counts of the counted
        // alleles.
        n_ += c;
    }

    // A genotype of c individuals with the alleles a1 and a2 at the locus.
    void add_genotype(const TAllele* a1, const TAllele* a2, std::int64_t c)
    {
        // Both alleles are classified before either is tested, so that the second is met even when
        // the first is missing.
        const bool counted1 = a1 && counted(a1);
        const bool counted2 = a2 && counted(a2);
        // Only genotypes with both alleles counted enter the observed heterozygosity; one with a
        // single counted allele still gives its gene copies. With 3 A/B, 5 A/A and 2 of A with a
        // missing allele, n_ is 6 + 10 + 2 = 18, t_ is 8 and h_ is 3, so the observed
        // heterozygosity is 0.375.
        if (counted1 && counted2) {
            add(a1, c);
            add(a2, c);
            t_ += c;
            if (a1 != a2) h_ += c;
            return;
        }
        if (counted1) add(a1, c);
        if (counted2) add(a2, c);
    }
    void add_copy(const TAllele* a, std::int64_t c)
    {
        if (a && counted(a)) add(a, c);
    }

    // Closes locus l: its values, its row, its frequencies and its GlobalAlleleDB counts.
    void end_locus(int l, std::ostream& out)
    {
        int k = 0;
        std::int64_t squares = 0;
        double min_size = 2147483647.0, max_size = -2147483647.0;
        for (const auto& e : met_.entries) {
            const Tally& t = e.value;
            // Alleles that are not counted are passed on with zero, so this call must stay ahead
            // of the test that skips them.
            GlobalAlleleDB.add_allele_count(l, e.key->name, t.counted ? static_cast<double>(t.count) : 0.0);
            if (!t.counted) continue;
            ++k;
            squares += t.count * t.count;
            // The frequency is written into the allele object itself, at this sample's number, and
            // only when the allele has a place for that number. The cast is needed because met_
            // holds its keys as const.
            if (n_ > 0 && e.key->pop_freqs && sample_.number >= 0 && sample_.number < e.key->pop_freq_count)
                const_cast<TAllele*>(e.key)->pop_freqs[sample_.number] = static_cast<double>(t.count) / n_;
            // The readers refuse an allele that is no size; a recessive allele, which is none, has no place in
            // the range.
            if (const int size = microsat_ ? microsat_size(e.key->name.text) : -1; size >= 0) {
                if (size < min_size) min_size = size;
                if (size > max_size) max_size = size;
            }
        }
        const double n = static_cast<double>(n_);
        const double obs_het = t_ > 0 ? static_cast<double>(h_) / t_ : 0.0;
        const double S = n_ > 0 ? static_cast<double>(squares) / (n * n) : 0.0;
        // The unbiased estimate: counts 6 and 4 give S = 52 / 100 and (1 - 0.52) * 10 / 9 = 0.533.
        // A single gene copy would divide by zero and gets 0 instead.
        const double exp_het = n_ > 1 ? (1.0 - S) * n / (n - 1.0) : 0.0;
        sample_.LocusNumAlleles.Add(k);
        sample_.LocusGeneCopies.Add(static_cast<int>(n_));
        if (genotypic_) sample_.LocusObsHet.Add(obs_het);
        sample_.LocusExpHet.Add(exp_het);
        // A locus without a counted allele of a size keeps the neutral extremes, which the pooled range of all
        // samples starts from, and has range 0.
        double range = 0.0, gw = 0.0;
        if (microsat_) {
            // Three alleles of sizes 10, 12 and 15 have range 5 and the statistic 3 / (5 + 1) =
            // 0.5. The comparison of the extremes fails when no counted allele has a size, since
            // they still hold their starting values.
            if (k > 0 && max_size >= min_size) {
                range = max_size - min_size;
                gw = k / (range + 1.0);
            }
            sample_.LocusMinSize.Add(static_cast<int>(min_size));
            sample_.LocusMaxSize.Add(static_cast<int>(max_size));
            sample_.LocusRange.Add(static_cast<int>(range));
            sample_.LocusGW.Add(gw);
        }

        // The order must be that of Column, whose names index these values in the moments.
        const double values[COLUMNS] = {n, static_cast<double>(k), obs_het, exp_het, range, gw};
        // Every locus enters all_, but only the polymorphic ones enter poly_ and get a printed
        // row; write_tail_and_store needs both sets.
        for (int c = 0; c < COLUMNS; ++c) all_[c].add(values[c]);
        if (sample_.polymorphic_loci && sample_.polymorphic_loci[l]) {
            ++polymorphic_;
            for (int c = 0; c < COLUMNS; ++c) poly_[c].add(values[c]);
            out << std::setw(6) << l + 1 << std::setw(10) << n_ << std::setw(10) << k;
            if (genotypic_) out << std::setw(10) << obs_het;
            out << std::setw(10) << exp_het;
            if (microsat_) out << std::setw(kRangeWidth) << static_cast<int>(range) << std::setw(12) << gw;
            out << "\n";
        }
        // Empties the state of the locus once everything has been read from it. Without this the
        // next locus would go on counting from these alleles and totals.
        met_.clear();
        n_ = t_ = h_ = 0;
    }

    void write_head(std::ostream& out)
    {
        out << "\n\nResults are only shown for polymorphic loci";
        rule(out, true);
        out << kavr::flags_added(std::ios::right);
        // The width includes the line end, so the visible text stops at column 15, right above the
        // word on the next line.
        out << std::setw(16) << "Num.\n";
        out << std::setw(15) << "gene" << std::setw(9) << "Num.";
        if (genotypic_)
            out << std::setw(12) << "Obs." << std::setw(10) << "Exp.";
        else
            out << std::setw(12) << "Exp.";
        if (microsat_) out << std::setw(kRangeWidth) << "Allelic" << std::setw(11) << "G-W";
        out << "\n";
        out << std::setw(6) << "Locus#" << std::setw(10) << "copies" << std::setw(10) << "alleles";
        if (genotypic_) out << std::setw(10) << "Het.";
        out << std::setw(10) << "Het";
        if (microsat_) out << std::setw(kRangeWidth) << "range" << std::setw(12) << "stat.";
        rule(out, true);
        // The precision of 5 stays on the stream for the rows, as end_locus sets none of its own.
        out << kavr::flags_added(std::ios::fixed | std::ios::showpoint | std::ios::right) << std::setprecision(5);
    }

    void write_tail_and_store(std::ostream& out)
    {
        rule(out, false);
        const int m = polymorphic_;
        // A mean and s.d. need two values, so with fewer polymorphic loci the two rows are left
        // out.
        if (m >= 2) {
            summary_row(out, "Mean", [&](int c) { return poly_[c].mean(m); });
            summary_row(out, "s.d.", [&](int c) { return poly_[c].sd(m); });
            rule(out, false);
        }
        out << "\n";

        PopGenetics& s = sample_;
        // The stored means of heterozygosity, alleles and gene copies run over all L_ loci, unlike
        // the printed ones, which take the polymorphic loci only; range and G-W use the
        // polymorphic loci in both. L_ is at least 2 here because m cannot exceed it.
        if (m >= 2) {
            s.MeanExpHet = all_[EXP_HET].mean(L_);
            s.MeanExpHetSD = all_[EXP_HET].sd(L_);
            s.MeanNumAlleles = all_[ALLELES].mean(L_);
            s.MeanNumAllelesSD = all_[ALLELES].sd(L_);
            s.MeanGeneCopies = all_[GENES].mean(L_);
            s.MeanGeneCopiesSD = all_[GENES].sd(L_);
            if (microsat_) {
                s.MeanRange = poly_[RANGE].mean(m);
                s.MeanRangeSD = poly_[RANGE].sd(m);
                s.MeanGW = poly_[GW].mean(m);
                s.MeanGWSD = poly_[GW].sd(m);
            }
        } else {
            // With at most one polymorphic locus the sum is that locus's own value, or 0 when
            // there is none, so no division is needed.
            s.MeanExpHet = poly_[EXP_HET].sum;
            s.MeanNumAlleles = poly_[ALLELES].sum;
            s.MeanGeneCopies = poly_[GENES].sum;
            s.MeanExpHetSD = s.MeanNumAllelesSD = s.MeanGeneCopiesSD = 0.0;
            if (microsat_) {
                s.MeanRange = poly_[RANGE].sum;
                s.MeanGW = poly_[GW].sum;
                s.MeanRangeSD = s.MeanGWSD = 0.0;
            }
        }
    }

private:
    PopGenetics& sample_;
    bool genotypic_;
    bool dna_;
    bool microsat_;
    char missing_[2] = {'?', '\0'};
    int L_ = 0;
    FirstMet<TAllele, Tally> met_;
    // Totals of the current locus: counted gene copies, individuals with both alleles counted, and
    // those among them whose two alleles differ. The last two stay 0 for haploid data.
    std::int64_t n_ = 0, t_ = 0, h_ = 0;
    int polymorphic_ = 0;
    Moments all_[COLUMNS];
    Moments poly_[COLUMNS];

    bool classify(const TAllele& allele) const
    {
        const char* name = allele.name.text;
        if (std::string_view(name) == missing_) return false;
        // Outside DNA data, and for names that are not exactly one character long, everything but
        // the missing allele counts.
        if (!dna_ || name[0] == '\0' || name[1] != '\0') return true;
        // These are the nucleotide ambiguity codes, which stand for more than one possible base
        // and so name no single allele. Only capitals are matched, and a gap character still
        // counts as an allele.
        switch (name[0]) {
            case 'N': case 'R': case 'Y': case 'M': case 'K': case 'S': case 'W': case 'H': case 'B': case 'V':
            case 'D':
                return false;
            default:
                return true;
        }
    }

    void rule(std::ostream& out, bool line_end_before) const
    {
        if (line_end_before) out << "\n";
        out << std::string(microsat_ ? 59 + kRangeWidth : 49, '-') << "\n";
    }

    template <class Value>
    void summary_row(std::ostream& out, const char* label, Value value) const
    {
        // Gene copies and alleles are averaged to three decimals; the precision then goes back to
        // 5 for the remaining columns and the next row.
        out << std::setw(6) << label << std::setprecision(3) << std::setw(10) << value(GENES) << std::setw(10)
            << value(ALLELES) << std::setprecision(5);
        if (genotypic_) out << std::setw(10) << value(OBS_HET);
        out << std::setw(10) << value(EXP_HET);
        if (microsat_) out << std::setw(kRangeWidth) << range_cell(value(RANGE)) << std::setw(12) << value(GW);
        out << "\n";
    }
};

}  // namespace

// The number of loci comes from the first genotype's first haplotype. With no genotypes, or none
// in the first slot, it is 0 and the table has only its head and closing rule.
void PopGenetics::locus_summary(TPhenDB& genotypes, std::ostream& out, settings& run_settings)
{
    // Returns before prepare, so neither the page nor the sample's stored vectors and means are
    // touched.
    if (run_settings.DataType == FREQUENCY_DATA) return;
    const MY_TIArrayAsVector<TPhenotype>& table = genotypes.phenotypes;
    const TPhenotype* first = table.item_count > 0 ? table.slots[0] : nullptr;
    const int L = first && first->hapl1 ? first->hapl1->alleles.item_count : 0;

    LocusTable locus_table(*this, run_settings, true);
    locus_table.prepare(L);
    locus_table.write_head(out);
    for (int l = 0; l < L; ++l) {
        for (int g = 0; g < table.item_count; ++g) {
            const TPhenotype* genotype = table.slots[g];
            if (!genotype) continue;
            const auto c = static_cast<std::int64_t>(genotype->count);
            locus_table.add_genotype(allele_at(genotype->hapl1, l), allele_at(genotype->hapl2, l), c);
        }
        locus_table.end_locus(l, out);
    }
    locus_table.write_tail_and_store(out);
}

void PopGenetics::locus_summary_haploid(TPhenDB& genotypes, std::ostream& out, settings& run_settings)
{
    if (run_settings.DataType == FREQUENCY_DATA) return;
    // A locus count still at 0 is taken from the first haplotype and stays in the sample after the
    // call.
    if (NumLoci == 0 && haplotypes.item_count > 0 && haplotypes.slots[0] && haplotypes.slots[0]->definition)
        NumLoci = haplotypes.slots[0]->definition->locus_count();
    const int L = NumLoci;

    LocusTable locus_table(*this, run_settings, false);
    locus_table.prepare(L);
    locus_table.write_head(out);
    for (int l = 0; l < L; ++l) {
        for (int i = 0; i < haplotypes.item_count; ++i) {
            const PHaploDef* entry = haplotypes.slots[i];
            // Each haplotype entry gives one allele with its whole count, so n_ grows by the
            // number of copies, not by the number of entries.
            if (entry) locus_table.add_copy(allele_at(entry->definition, l), entry->count);
        }
        locus_table.end_locus(l, out);
    }
    locus_table.write_tail_and_store(out);
}
