// Counted frequencies of the distinct haplotypes of a sample and, on request, of the alleles (states) at every
// locus, listed in the result page and copied into the "allele_freqs.sum" row.
#include <cmath>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/errors.h"
#include "foundation/num_format.h"
#include "output/batch_streams.h"
#include "popstats/first_met.h"
#include "project/popgenetics.h"
#include "settings/settings.h"

namespace {

const std::ios::fmtflags fixed_point = std::ios::fixed | std::ios::showpoint | std::ios::right;

// A locus past the definition's own count gives null instead of a read out of range, so
// definitions of unequal length can still be hashed and compared.
const TAllele* allele_at(const HaploDef& definition, int locus)
{
    return locus < definition.locus_count() ? definition.allele(locus) : nullptr;
}

// Two definitions are one haplotype when they hold the same alleles at every locus (with FREQUENCY data: the
// same identifier).
struct SameHaplotype {
    int loci;
    bool by_identifier;

    // Must agree with equal: whatever equal compares is what is hashed here, or one haplotype
    // would be split over two hashes and listed twice. The alleles enter as pointers, so two loci
    // match when they share the same TAllele object, not merely the same name.
    std::size_t hash(const HaploDef& d) const
    {
        if (by_identifier) return std::hash<std::string_view>{}(std::string_view(d.id.text));
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (int l = 0; l < loci; ++l)
            h = (h ^ reinterpret_cast<std::uintptr_t>(allele_at(d, l))) * 0x100000001B3ull;
        return static_cast<std::size_t>(h);
    }
    bool equal(const HaploDef& a, const HaploDef& b) const
    {
        // Comparing string views compares the characters of the identifiers, where comparing the
        // text pointers would compare addresses.
        if (by_identifier) return std::string_view(a.id.text) == std::string_view(b.id.text);
        for (int l = 0; l < loci; ++l)
            if (allele_at(a, l) != allele_at(b, l)) return false;
        return true;
    }
};

// Standard deviation of a frequency p among N gene copies.
double frequency_sd(double p, double N)
{
    // The divisor is held at 1 for N below 2, which avoids a division by zero for a single gene
    // copy. With p = 0.25 and N = 13 the result is sqrt(0.1875) / sqrt(12) = 0.125.
    const double divisor = N - 1.0 >= 1.0 ? std::sqrt(N - 1.0) : 1.0;
    return std::sqrt(p * (1.0 - p)) / divisor;
}

// Scales the values to add up to 1. Without a positive sum it logs message 170, leaves the values
// as they are and returns false, on which the caller stops listing.
template <class Entries>
bool normalise(Entries& entries)
{
    double sum = 0.0;
    for (const auto& e : entries) sum += e.value;
    // Written as a negation so that a sum that is not a number is refused as well as zero and an
    // empty list.
    if (!(sum > 0.0)) {
        message_log.print_message(ERROR, "PopGenetics::calc_hapl_dat_hapl_freq()", 170);
        return false;
    }
    for (auto& e : entries) e.value /= sum;
    return true;
}

// Writes the line end from its destructor, so that every return of the function holding it is
// covered; a null row is left alone.
struct RowEnd {
    std::ostream* row;
    ~RowEnd()
    {
        if (row) *row << "\n";
    }
};

}  // namespace

// Works in two passes over the haplotype entries: the first merges equal definitions and lists
// their frequencies, the second repeats the count per locus for the alleles.
void PopGenetics::calc_hapl_dat_hapl_freq(settings& run_settings)
{
    std::ostream* row =
        global_streams.AlleleFreqsFlag && global_streams.AlleleFreqsStream ? global_streams.AlleleFreqsStream : nullptr;
    // The caller has begun this sample's row: it is ended on every way out, also without an allele listing or
    // after message 170, so that the next sample's row does not run on into it.
    const RowEnd end_row{row};
    if (!run_settings.ResultStream) return;
    std::ostream& out = *run_settings.ResultStream;
    const int L = run_settings.AlleleDB ? run_settings.AlleleDB->item_count : 0;
    const bool frequency_data = profile.DataType == FREQUENCY_DATA;
    // Enters the standard deviations only; the frequencies are divided by the sum of the counts
    // met.
    const double N = sample_size;

    // Distinct haplotypes in the order first met, by hashing their allele vectors.
    const SameHaplotype same{L, frequency_data};
    // FirstMet finds by pointer, but equal haplotypes may be separate definitions. Each is
    // therefore first replaced by the earliest equal definition, which by_hash looks up.
    FirstMet<HaploDef, double> distinct;
    // A multimap, because different haplotypes can share a hash; equal settles which one is meant.
    std::unordered_multimap<std::size_t, const HaploDef*> by_hash;
    for (int i = 0; i < haplotypes.item_count; ++i) {
        const PHaploDef* entry = haplotypes.slots[i];
        if (!entry || !entry->definition) continue;
        const HaploDef* definition = entry->definition;
        const std::size_t h = same.hash(*definition);
        const HaploDef* found = nullptr;
        for (auto [it, last] = by_hash.equal_range(h); it != last && !found; ++it)
            if (same.equal(*it->second, *definition)) found = it->second;
        if (!found) {
            found = definition;
            by_hash.emplace(h, definition);
        }
        // Entries with counts 3, 2 and 5, the first and third being equal, give the values 8 and
        // 2, which become the frequencies 0.8 and 0.2.
        distinct.at(found).value += entry->count;
    }
    if (!normalise(distinct.entries)) return;

    out << "\nHaplotype database content:\n" << std::endl;
    out << kavr::flags_added(std::ios::right) << std::setw(5) << "No." << std::setw(10) << "Freq." << std::setw(10)
        << "s.d." << (frequency_data ? "    Ext ID:" : "    Haplotype:") << std::endl;
    for (std::size_t i = 0; i < distinct.entries.size(); ++i) {
        const auto& e = distinct.entries[i];
        out << kavr::flags_added(fixed_point) << std::setw(5) << i + 1 << std::setw(10) << e.value << std::setw(10)
            << frequency_sd(e.value, N) << "    " << (frequency_data ? e.key->id : e.key->data) << std::endl;
    }

    if (!run_settings.ComputeAllAllelesEM) return;
    out << "\nAllele Data base content:\n" << std::endl;
    if (row) *row << "\tSample \"" << name << '"';
    const bool dna = profile.DataType == DNA_DATA;
    if (dna) out << "Site#\tStates\tState frequencies\n" << "=====\t======\t=================\n";
    FirstMet<TAllele, double> states;
    for (int l = 0; l < L; ++l) {
        states.clear();
        for (int i = 0; i < haplotypes.item_count; ++i) {
            const PHaploDef* entry = haplotypes.slots[i];
            if (!entry || !entry->definition) continue;
            // Copies without an allele here are left out of the sum too, so the frequencies of a
            // locus add up to 1 over the copies that have one.
            if (const TAllele* allele = allele_at(*entry->definition, l)) states.at(allele).value += entry->count;
        }
        if (!normalise(states.entries)) return;
        // Comes after the normalisation, so with FREQUENCY data a locus without counts still logs
        // message 170 although no locus is listed.
        if (frequency_data) continue;
        if (row) *row << "\tLocus_" << l + 1;
        if (dna) {
            out << kavr::flags_added(std::ios::right) << std::setw(5) << l + 1 << "\t" << states.entries.size()
                << "\t" << kavr::flags_added(fixed_point) << std::setprecision(4);
            for (const auto& s : states.entries) {
                out << s.key->name << " : " << s.value << "\t";
                if (row) *row << "\t" << s.value;
            }
            out << "\n";
            continue;
        }
        out << "\nAlleles for the locus " << l + 1 << ":\n" << std::endl;
        out << std::setw(5) << "No." << std::setw(10) << "Freq." << std::setw(10) << "s.d."
            << "  Allele:" << std::endl;
        for (std::size_t i = 0; i < states.entries.size(); ++i) {
            const auto& s = states.entries[i];
            out << kavr::flags_added(fixed_point) << std::setw(5) << i + 1 << std::setw(10) << s.value
                << std::setw(10) << frequency_sd(s.value, N) << "   " << s.key->name << std::endl;
            // The row takes the frequencies alone, in the order of the page, which also gives the
            // allele names.
            if (row) *row << "\t" << s.value;
        }
    }
}
