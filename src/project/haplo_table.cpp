// Haplotypes and haplotype tables of the phase estimation. See haplo_table.h.
#include "project/haplo_table.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string_view>

#include "foundation/errors.h"
#include "foundation/random.h"

namespace {

constexpr double largest_float = 3.4028234663852886e38;

// A null allele (the reference haplotype of a locus without alleles) reads as an empty name.
std::string_view allele_name(const TAllele* a)
{
    return a ? std::string_view(a->name.text, static_cast<std::size_t>(a->name.length)) : std::string_view();
}

// A fresh haplotype that copies `source`; null, after the MEMORY report, when it cannot be made whole.
TPopHaplotype* new_copy(const TPopHaplotype& source)
{
    TPopHaplotype* copy = new (std::nothrow) TPopHaplotype(source);
    if (!copy) message_log.print_message(MEMORY, "TPopHaplotype::operator=()", 0);
    return copy;
}

// Hash of an allele list: the allele objects in order.
std::uint64_t alleles_hash(const TPopHaplotype& h)
{
    std::uint64_t x = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(h.alleles.item_count);
    for (int k = 0; k < h.alleles.item_count; ++k) {
        x ^= reinterpret_cast<std::uintptr_t>(h.alleles.slots[k]);
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 31;
    }
    return x;
}

// Appends to a haplotype's allele list; a list that cannot grow is a MEMORY report.
void append_allele(TAlleleArray& alleles, TAllele* a)
{
    if (alleles.Add(a) == 0) message_log.print_message(MEMORY, "TPopHaplotype::operator=()", 0);
}

}  // namespace

// ---- TPopHaplotype -------------------------------------------------------------------------------------------

TPopHaplotype::TPopHaplotype() : TPopHaplotype(9) {}

TPopHaplotype::TPopHaplotype(int allele_upper)
    : name("UNKNOWN"), frequency(0.0), prev_frequency(0.0), rep_sum_sq(0.0), rep_sum(0.0), alleles(allele_upper, 50),
      separator(' '), reserved_real1(0.0), reserved_real2(0.0), known(0), inbred_share(0.0), reserved_int(0),
      reserved_byte(0), id(-1)
{
    alleles.owns_items = 0;
}

// Made with the room of the source's alleles, so the copy allocates its slots once.
TPopHaplotype::TPopHaplotype(const TPopHaplotype& other) : TPopHaplotype(other.alleles.item_count) { *this = other; }

TPopHaplotype::~TPopHaplotype() = default;

TPopHaplotype& TPopHaplotype::operator=(const TPopHaplotype& other)
{
    if (this == &other) return *this;
    name = other.name;
    frequency = other.frequency;
    prev_frequency = other.prev_frequency;
    rep_sum_sq = other.rep_sum_sq;
    rep_sum = other.rep_sum;
    separator = other.separator;
    reserved_real1 = other.reserved_real1;
    reserved_real2 = other.reserved_real2;
    known = other.known;
    inbred_share = other.inbred_share;
    reserved_int = other.reserved_int;
    reserved_byte = other.reserved_byte;
    id = other.id;
    // A gene copy's list grew by 50 slots to hold its loci: its copies, kept for the whole run, take their room only.
    if (!alleles.assign_sized(other.alleles.slots, other.alleles.item_count)) {
        alleles.Flush();
        for (int k = 0; k < other.alleles.item_count; ++k) append_allele(alleles, other.alleles.slots[k]);
    }
    return *this;
}

// What the masked and restricted copies take over; known flag, inbred share, reserved int and byte and id stay.
void TPopHaplotype::copy_subset_fields(const TPopHaplotype& source)
{
    name = source.name;
    frequency = source.frequency;
    prev_frequency = source.prev_frequency;
    rep_sum_sq = source.rep_sum_sq;
    rep_sum = source.rep_sum;
    separator = source.separator;
    reserved_real1 = 0.0;
    reserved_real2 = 0.0;
}

void TPopHaplotype::copy_masked(LocusFlags flags, const TPopHaplotype& source)
{
    copy_subset_fields(source);
    if (this == &source) {
        // Filter in place: the kept alleles move to the front.
        int kept = 0;
        for (int k = 0; k < alleles.item_count; ++k)
            if (alleles.slots[k] && flags.flags[alleles.slots[k]->locus]) alleles.slots[kept++] = alleles.slots[k];
        alleles.item_count = kept;
        return;
    }
    alleles.Flush();
    for (int k = 0; k < source.alleles.item_count; ++k) {
        TAllele* a = source.alleles.slots[k];
        if (a && flags.flags[a->locus]) append_allele(alleles, a);
    }
}

void TPopHaplotype::copy_restricted(const int* locus_list, const TPopHaplotype& source)
{
    copy_subset_fields(source);
    // Read the positions before the list is rewritten, in case source is this haplotype.
    const int n = locus_list[0];
    TAlleleArray picked(n > 0 ? n : 0, 50);
    picked.owns_items = 0;
    for (int k = 1; k <= n; ++k) {
        const int position = locus_list[k];
        picked.Add(position >= 0 && position < source.alleles.item_count ? source.alleles.slots[position] : nullptr);
    }
    alleles.Flush();
    for (int k = 0; k < picked.item_count; ++k) append_allele(alleles, picked.slots[k]);
}

int TPopHaplotype::operator==(const TPopHaplotype& other) const
{
    if (alleles.item_count != other.alleles.item_count) return 0;
    for (int k = 0; k < alleles.item_count; ++k)
        if (alleles.slots[k] != other.alleles.slots[k]) return 0;
    return 1;
}

int TPopHaplotype::operator<(const TPopHaplotype& other) const
{
    // Over the other's loci; a shorter haplotype ends the comparison instead of being read past its end.
    const int n = other.alleles.item_count < alleles.item_count ? other.alleles.item_count : alleles.item_count;
    for (int k = 0; k < n; ++k) {
        const std::string_view mine = allele_name(alleles.slots[k]);
        const std::string_view theirs = allele_name(other.alleles.slots[k]);
        if (mine != theirs) return mine < theirs ? 1 : 0;
    }
    return 0;
}

int TPopHaplotype::set_allele_pair(int number, TAllele* first, TAllele* second)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    name = digits;
    frequency = prev_frequency = rep_sum_sq = rep_sum = 0.0;
    reserved_real1 = reserved_real2 = 0.0;
    separator = ' ';
    alleles.Flush();
    append_allele(alleles, first);
    append_allele(alleles, second);
    return alleles.item_count;
}

std::ostream& operator<<(std::ostream& out, const TPopHaplotype& hapl)
{
    for (int k = 0; k < hapl.alleles.item_count; ++k) {
        if (const TAllele* a = hapl.alleles.slots[k]) out << *a;
        if (hapl.separator) out << hapl.separator;
    }
    return out;
}

// ---- TPopHaploDB ---------------------------------------------------------------------------------------------

TPopHaploDB::TPopHaploDB() : haplotypes(9, 100), poly_loci(nullptr), reference(nullptr) {}

TPopHaploDB::TPopHaploDB(const TPopHaploDB& other) : TPopHaploDB() { *this = other; }

TPopHaploDB::~TPopHaploDB()
{
    delete[] poly_loci;
    delete reference;
}

TPopHaploDB& TPopHaploDB::operator=(const TPopHaploDB& other)
{
    if (this == &other) return *this;
    haplotypes.Flush();
    invalidate_index();
    for (int k = 0; k < other.haplotypes.item_count; ++k) {
        const TPopHaplotype* h = other.haplotypes.slots[k];
        if (!h) continue;
        TPopHaplotype* copy = new_copy(*h);
        if (copy && haplotypes.Add(copy) == 0) {
            delete copy;
            message_log.print_message(MEMORY, "TPopHaplotype::operator=()", 0);
        }
    }
    delete reference;
    reference = other.reference ? new_copy(*other.reference) : nullptr;
    delete[] poly_loci;
    poly_loci = nullptr;
    // The flags cover the loci of the allele database, as many as the reference haplotype has alleles.
    if (other.poly_loci && other.reference) {
        const int n = other.reference->alleles.item_count;
        poly_loci = new (std::nothrow) int[n > 0 ? n : 1]();
        if (!poly_loci) {
            message_log.print_message(MEMORY, "TPopHaplotype::operator=()", 0);
            return *this;
        }
        for (int k = 0; k < n; ++k) poly_loci[k] = other.poly_loci[k];
    }
    return *this;
}

void TPopHaploDB::remove_below(double threshold)
{
    invalidate_index();
    // One pass that keeps the order of the entries that stay, as removing the others one by one would, without
    // moving the rest of the list for every removal.
    const int n = haplotypes.item_count;
    int kept = 0;
    for (int k = 0; k < n; ++k) {
        TPopHaplotype* h = haplotypes.slots[k];
        if (h && !(h->frequency >= threshold)) {
            if (haplotypes.owns_items) delete h;
        } else {
            haplotypes.slots[kept++] = h;
        }
    }
    for (int k = kept; k < n; ++k) haplotypes.slots[k] = nullptr;
    haplotypes.item_count = kept;
}

void TPopHaploDB::invalidate_index() const
{
    index_entries.clear();
    index_hashes.clear();
    indexed_count = 0;
}

void TPopHaploDB::index_entry(int position, std::uint64_t hash) const
{
    const std::size_t mask = index_entries.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const int held = index_entries[slot];
        if (held == 0) {
            index_entries[slot] = position + 1;
            index_hashes[slot] = hash;
            return;
        }
        // An equal list indexed before keeps the place: look-ups find the first entry.
        if (index_hashes[slot] == hash && *haplotypes.slots[held - 1] == *haplotypes.slots[position]) return;
    }
}

void TPopHaploDB::update_index() const
{
    const int n = haplotypes.item_count;
    if (n < indexed_count) invalidate_index();
    if (n == indexed_count) return;
    // At most half full, so that probe chains stay short.
    std::size_t room = index_entries.size();
    if (room < 2 * static_cast<std::size_t>(n)) {
        std::size_t grown = 64;
        while (grown < 2 * static_cast<std::size_t>(n)) grown *= 2;
        index_entries.assign(grown, 0);
        index_hashes.assign(grown, 0);
        indexed_count = 0;
    }
    for (int k = indexed_count; k < n; ++k)
        if (haplotypes.slots[k]) index_entry(k, alleles_hash(*haplotypes.slots[k]));
    indexed_count = n;
}

int TPopHaploDB::indexed_position(const TPopHaplotype& h, std::uint64_t hash) const
{
    const std::size_t mask = index_entries.size() - 1;
    for (std::size_t slot = hash & mask; index_entries[slot] != 0; slot = (slot + 1) & mask) {
        if (index_hashes[slot] != hash) continue;
        const TPopHaplotype* entry = haplotypes.slots[index_entries[slot] - 1];
        if (entry && *entry == h) return index_entries[slot] - 1;
        // An entry no longer holding the alleles it was indexed with: the table changed behind the index.
        if (!entry || alleles_hash(*entry) != hash) return -2;
    }
    return -1;
}

TPopHaplotype* TPopHaploDB::find(const TPopHaplotype& h) const
{
    if (haplotypes.item_count == 0) return nullptr;
    update_index();
    const std::uint64_t hash = alleles_hash(h);
    int position = indexed_position(h, hash);
    if (position == -2) {
        invalidate_index();
        update_index();
        position = indexed_position(h, hash);
    }
    return position >= 0 ? haplotypes.slots[position] : nullptr;
}

TPopHaplotype* TPopHaploDB::add_frequency(const TPopHaplotype& h, double weight)
{
    if (TPopHaplotype* entry = find(h)) {
        entry->frequency += weight;
        return entry;
    }
    TPopHaplotype* entry = new_copy(h);
    if (!entry) return nullptr;
    entry->frequency = weight;
    if (haplotypes.Add(entry) == 0) {
        delete entry;
        message_log.print_message(MEMORY, "TPopHaplotype::operator=()", 0);
        return nullptr;
    }
    return entry;
}

long double TPopHaploDB::init_random_freqs(int weight)
{
    long double sum = 0.0L;
    int seed = 1;
    for (int k = 0; k < haplotypes.item_count; ++k) {
        TPopHaplotype* h = haplotypes.slots[k];
        const long double value = h->known ? 1.0L : ran3(&seed) * weight + 1.0L;
        h->frequency = static_cast<double>(value);
        sum += h->frequency;
    }
    long double smallest = largest_float;
    for (int k = 0; k < haplotypes.item_count; ++k) {
        TPopHaplotype* h = haplotypes.slots[k];
        const long double q = h->frequency / sum;
        h->frequency = h->prev_frequency = static_cast<double>(q);
        if (q < smallest) smallest = q;
    }
    return smallest;
}

TPopHaplotype* TPopHaploDB::pick_by_cumulative_freq(double u) const
{
    double sum = 0.0;
    for (int k = 0; k < haplotypes.item_count; ++k) {
        sum += haplotypes.slots[k]->frequency;
        if (u < sum) return haplotypes.slots[k];
    }
    return nullptr;
}

void TPopHaploDB::build_reference_haplotype(TAlleleDB& allele_db, const char* missing)
{
    const int loci = allele_db.item_count;
    bool polymorphic = false;
    for (int i = 0; i < loci && !polymorphic; ++i)
        polymorphic = allele_db.slots[i] && allele_db.slots[i]->item_count >= 2;
    if (!polymorphic) return;

    delete reference;
    delete[] poly_loci;
    poly_loci = new (std::nothrow) int[loci]();
    reference = new (std::nothrow) TPopHaplotype;
    const auto fail = [this] {
        delete reference;
        delete[] poly_loci;
        reference = nullptr;
        poly_loci = nullptr;
        message_log.print_message(MEMORY, "TPopHaploDB::build_reference_haplotype ()", 0);
    };
    if (!reference || !poly_loci) return fail();
    // An empty table has no separator to pass on; a blank, as for every haplotype made empty.
    if (haplotypes.item_count > 0 && haplotypes.slots[0]) reference->separator = haplotypes.slots[0]->separator;

    const char missing_name[2] = {missing ? *missing : '\0', '\0'};
    for (int i = 0; i < loci; ++i) {
        const TLocus* locus = allele_db.slots[i];
        const int n = locus ? locus->item_count : 0;
        TAllele* chosen = n > 0 ? locus->slots[0] : nullptr;
        if (n >= 2) {
            poly_loci[i] = 1;
            if (allele_name(chosen) == std::string_view(missing_name)) chosen = locus->slots[1];
        }
        if (reference->alleles.Add(chosen) == 0) return fail();
    }
}

void TPopHaploDB::reset_freqs()
{
    for (int k = 0; k < haplotypes.item_count; ++k) haplotypes.slots[k]->frequency = 0.0;
}

void TPopHaploDB::accumulate_replicate(const TPopHaploDB& replicate, double threshold)
{
    for (int k = 0; k < haplotypes.item_count; ++k) {
        TPopHaplotype* entry = haplotypes.slots[k];
        const TPopHaplotype* match = replicate.find(*entry);
        if (!match || !(entry->frequency > threshold)) continue;
        const double f = match->frequency;
        entry->rep_sum += f;
        entry->rep_sum_sq += f * f;
    }
}

void TPopHaploDB::compute_sd(int replicates)
{
    if (replicates <= 1) return;
    const double b = replicates;
    for (int k = 0; k < haplotypes.item_count; ++k) {
        TPopHaplotype* h = haplotypes.slots[k];
        if (h->frequency > 0.0) {
            const double v = (h->rep_sum_sq - h->rep_sum * h->rep_sum / b) / (b - 1.0);
            h->rep_sum_sq = v > 0.0 ? std::sqrt(v) : 0.0;
        } else {
            h->rep_sum_sq = 0.0;
        }
    }
}
