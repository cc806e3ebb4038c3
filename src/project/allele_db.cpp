// The allele database: alleles, loci and their registration by name. See allele_db.h.
#include "project/allele_db.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "foundation/errors.h"
#include "foundation/public.h"

namespace {
std::string_view view_of(const my_string& s)
{
    return std::string_view(s.text, static_cast<std::size_t>(s.length));
}

// Allele names are mostly a few digits: up to eight bytes are taken as one word and mixed once.
std::uint64_t name_hash(std::string_view name)
{
    if (name.size() > 8) return std::hash<std::string_view>{}(name);
    std::uint64_t x = name.size();
    for (const char c : name) x = x << 8 | static_cast<unsigned char>(c);
    x *= 0x9E3779B97F4A7C15ull;
    return x ^ x >> 29;
}
}  // namespace

// ---- TAllele -------------------------------------------------------------------------------------------------

TAllele::TAllele() : name("UNDEF"), count(0.0), locus(0), pop_freqs(nullptr), selected(1), pop_freq_count(0) {}

TAllele::TAllele(const my_string& name_, double count_, int locus_)
    : name(name_), count(count_), locus(locus_), pop_freqs(nullptr), selected(1), pop_freq_count(0)
{
}

TAllele::TAllele(const TAllele& other)
    : name(other.name), count(other.count), locus(other.locus), pop_freqs(nullptr), selected(1), pop_freq_count(0)
{
}

TAllele& TAllele::operator=(const TAllele& other)
{
    if (this == &other) return *this;
    name = other.name;
    count = other.count;
    locus = other.locus;
    free_pop_freqs();
    return *this;
}

TAllele::~TAllele() { delete[] pop_freqs; }

bool TAllele::make_pop_freqs(int n)
{
    free_pop_freqs();
    const int size = n > 0 ? n : 0;
    pop_freqs = new (std::nothrow) double[static_cast<std::size_t>(size)]();
    if (!pop_freqs) return false;
    pop_freq_count = size;
    return true;
}

void TAllele::free_pop_freqs()
{
    delete[] pop_freqs;
    pop_freqs = nullptr;
    pop_freq_count = 0;
}

int TAllele::operator==(const TAllele& other) const { return view_of(name) == view_of(other.name) ? 1 : 0; }

std::ostream& operator<<(std::ostream& out, const TAllele& allele) { return out << allele.name; }

// ---- TLocus --------------------------------------------------------------------------------------------------

TLocus::TLocus() : TAlleleArray(0, 5) {}

TLocus& TLocus::operator=(const TLocus& other)
{
    name = other.name;
    if (this == &other) return *this;
    Flush();
    for (int k = 0; k < other.item_count; ++k)
        if (const TAllele* a = other.slots[k]) Add(new TAllele(*a));
    // Loci are only ever assigned from a fresh, empty locus; say so in the log if that ever changes.
    if (other.item_count > 0 && log_stream)
        *log_stream << "\t\t\tOperator in this case should never be called.\n";
    return *this;
}

void TLocus::Flush()
{
    TAlleleArray::Flush();
    rebuild_index();
}

void TLocus::sort_by_name()
{
    std::sort(slots, slots + item_count, [](const TAllele* a, const TAllele* b) {
        const int la = a->name.length, lb = b->name.length;
        const int c = std::memcmp(a->name.text, b->name.text, static_cast<std::size_t>(la < lb ? la : lb));
        return c != 0 ? c < 0 : la < lb;
    });
    rebuild_index();
}

void TLocus::rebuild_index() const
{
    name_entries.clear();
    name_hashes.clear();
    if (char_index) std::fill_n(char_index.get(), 256, 0);
    indexed_count = 0;
}

void TLocus::update_index() const
{
    if (item_count < indexed_count) rebuild_index();
    if (item_count == indexed_count) return;
    // At most half full, so that probe chains stay short.
    if (name_entries.size() < 2 * static_cast<std::size_t>(item_count)) {
        std::size_t grown = 32;
        while (grown < 2 * static_cast<std::size_t>(item_count)) grown *= 2;
        rebuild_index();
        name_entries.assign(grown, 0);
        name_hashes.assign(grown, 0);
    }
    for (; indexed_count < item_count; ++indexed_count)
        if (const TAllele* a = slots[indexed_count]) index_name(view_of(a->name), indexed_count);
}

void TLocus::index_name(std::string_view allele_name, int position) const
{
    if (allele_name.size() != 1) {
        const std::uint64_t hash = name_hash(allele_name);
        const std::size_t mask = name_entries.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const int held = name_entries[slot];
            if (held == 0) {
                name_entries[slot] = position + 1;
                name_hashes[slot] = hash;
                return;
            }
            // A name indexed before keeps its place: look-ups find the first allele of a name.
            if (name_hashes[slot] == hash && slots[held - 1] && view_of(slots[held - 1]->name) == allele_name) return;
        }
    }
    if (!char_index) char_index = std::make_unique<int[]>(256);
    int& entry = char_index[static_cast<unsigned char>(allele_name[0])];
    if (entry == 0) entry = position + 1;
}

// The indexed position of a name of another length than one, or -1.
int TLocus::indexed_position(std::string_view allele_name) const
{
    if (name_entries.empty()) return -1;
    const std::uint64_t hash = name_hash(allele_name);
    const std::size_t mask = name_entries.size() - 1;
    for (std::size_t slot = hash & mask; name_entries[slot] != 0; slot = (slot + 1) & mask) {
        if (name_hashes[slot] != hash) continue;
        const int k = name_entries[slot] - 1;
        if (k < item_count && slots[k] && view_of(slots[k]->name) == allele_name) return k;
    }
    return -1;
}

// The index is trusted only as far as it can be checked cheaply: a hit must name the allele in its slot, and a
// miss is confirmed by a scan (misses are rare: one per distinct allele registered). Whatever the array went
// through behind the locus's back, the answer is the first allele of that name, as a plain scan would give.
int TLocus::position_of_name(std::string_view allele_name) const
{
    // A locus of a few alleles is scanned: the thousands of loci of long sequences would each make an index
    // dearer than the scans it saves.
    constexpr int scanned = 8;
    if (item_count <= scanned) {
        for (int k = 0; k < item_count; ++k)
            if (slots[k] && view_of(slots[k]->name) == allele_name) return k;
        return -1;
    }
    update_index();

    int k = -1;
    if (allele_name.size() == 1) {
        if (char_index) k = char_index[static_cast<unsigned char>(allele_name[0])] - 1;
        if (k >= 0 && k < item_count && slots[k] && slots[k]->name.length == 1 &&
            slots[k]->name.text[0] == allele_name[0])
            return k;
    } else {
        k = indexed_position(allele_name);
        if (k >= 0) return k;
    }
    for (k = 0; k < item_count; ++k) {
        if (slots[k] && view_of(slots[k]->name) == allele_name) {
            // The index was stale: start it again from the array as it is now.
            rebuild_index();
            return k;
        }
    }
    return -1;
}

TAllele* TLocus::get_allele(const my_string& allele_name) const
{
    const int k = position_of_name(view_of(allele_name));
    return k < 0 ? nullptr : slots[k];
}

int TLocus::index_of(const TAllele* allele) const
{
    for (int k = 0; k < item_count; ++k)
        if (slots[k] == allele) return k;
    return -1;
}

int TLocus::find_allele(const TAllele* allele) const
{
    if (!allele) return INT_MAX;
    const int k = position_of_name(view_of(allele->name));
    return k < 0 ? INT_MAX : k;
}

int TLocus::has_three_or_more_alleles(char missing) const
{
    if (item_count <= 2) return 0;
    if (item_count >= 4) return 1;
    const char missing_name[2] = {missing, '\0'};
    for (int k = 0; k < item_count; ++k)
        if (slots[k] && view_of(slots[k]->name) == std::string_view(missing_name)) return 0;
    return 1;
}

// ---- TAlleleDB -----------------------------------------------------------------------------------------------

TAlleleDB::TAlleleDB(const int& upper, const int& delta_)
    : MY_TIArrayAsVector<TLocus>(upper, delta_), blanks_registered(0), not_found("Allele not found", 0.0, 0)
{
}

int TAlleleDB::add_allele(const int& locus_no, std::string_view allele_name, double value)
{
    // Locus numbers count from 0; a negative one would index before the loci.
    if (locus_no < 0) return -1;
    TLocus* locus;
    if (locus_no >= item_count) {
        // One locus only, named after the number asked for, whatever the gap.
        locus = new TLocus;
        char digits[16];
        my_itoa(locus_no, digits, 10);
        locus->name = "Locus ";
        locus->name += digits;
        Add(locus);
        if (item_count == 0 || slots[item_count - 1] != locus) {
            delete locus;
            message_log.print_message(MEMORY, "TAlleleDB::add_allele_count", 0);
            return -1;
        }
    } else {
        locus = slots[locus_no];
    }

    const int k = locus->position_of_name(allele_name);
    if (k >= 0) {
        locus->slots[k]->count += value;
        return k;
    }
    TAllele* fresh = new TAllele(my_string(std::string(allele_name).c_str()), value, locus_no);
    if (locus->Add(fresh) == 0) {
        delete fresh;
        message_log.print_message(MEMORY, "TAlleleDB::add_allele_count", 0);
        return -1;
    }
    return locus->item_count - 1;
}

int TAlleleDB::add_allele_count(const int& locus_no, const my_string& allele_name, double value)
{
    return add_allele(locus_no, view_of(allele_name), value);
}

int TAlleleDB::add_allele_frequency(const int& locus_no, const my_string& allele_name, const double& frequency)
{
    return add_allele(locus_no, view_of(allele_name), frequency);
}

void TAlleleDB::free_allele_arrays()
{
    for (int i = 0; i < item_count; ++i) {
        TLocus* locus = slots[i];
        if (!locus) continue;
        for (int k = 0; k < locus->item_count; ++k) {
            if (TAllele* a = locus->slots[k]) a->free_pop_freqs();
        }
    }
}

void TAlleleDB::create_pop_freq_vector(const int& n)
{
    for (int i = 0; i < item_count; ++i) {
        TLocus* locus = slots[i];
        if (!locus) continue;
        for (int k = 0; k < locus->item_count; ++k) {
            TAllele* a = locus->slots[k];
            if (!a) continue;
            if (!a->make_pop_freqs(n)) {
                free_allele_arrays();
                message_log.print_message(MEMORY, "TAlleleDB::create_pop_freq_vector", 0);
                return;
            }
        }
    }
}

void TAlleleDB::flush() { Flush(); }

void TAlleleDB::clear()
{
    for (int i = 0; i < item_count; ++i)
        if (slots[i]) slots[i]->Flush();
    Flush();
    blanks_registered = 0;
}
