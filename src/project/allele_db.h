// The allele database: every allele met in a project's data, locus by locus, under its name (TAllele, TLocus,
// TAlleleDB). Samples, haplotype definitions and haplotype tables hold pointers to these allele objects and compare
// alleles by identity; the database owns them. Each allele can carry a per-sample vector of values that the
// analyses fill.
//
// Registering an allele looks its name up in the locus. Genotypic data register every gene copy of every
// individual at every locus, so each locus keeps a hashed index from name to first position beside its array.
// Sequence data register one-character alleles, one per site and sequence, by the tens of millions; those names
// are looked up in a direct table of the 256 characters instead.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/my_string.h"
#include "foundation/ptr_arrays.h"

class TAllele {
public:
    my_string name;       // as written in the data; "?" or the recessive-allele name are ordinary names here
    double count;         // summed count, or summed frequency, of the registrations
    int locus;            // the locus number given when the allele was first registered
    double* pop_freqs;    // owned per-sample vector (one value per sample), or null
    int selected;         // non-zero for an allele taking part in a computation; every new allele is selected
    int pop_freq_count;   // the values pop_freqs holds: a sample's number indexes it only below this

    TAllele();  // "UNDEF", count 0
    TAllele(const my_string& name_, double count_, int locus_);
    // A copy carries name, count and locus; never the per-sample vector.
    TAllele(const TAllele& other);
    TAllele& operator=(const TAllele& other);
    ~TAllele();

    // Replaces the per-sample vector by one of n zeros; false, with no vector, when memory runs out.
    bool make_pop_freqs(int n);
    void free_pop_freqs();

    // Same name, byte for byte: the array's Find looks alleles up by name.
    int operator==(const TAllele& other) const;
};

std::ostream& operator<<(std::ostream& out, const TAllele& allele);

typedef MY_TIArrayAsVector<TAllele> TAlleleArray;

// The alleles of one locus, in order of first registration; owned.
class TLocus : public TAlleleArray {
public:
    my_string name;  // "Locus <n>" for a locus appended by the adders, else empty

    TLocus();
    TLocus(const TLocus&) = delete;
    TLocus& operator=(const TLocus& other);

    // First allele named exactly `allele_name`, or null.
    TAllele* get_allele(const my_string& allele_name) const;
    // Position of this very object in the locus, or -1.
    int index_of(const TAllele* allele) const;
    // Position of the first allele with the same name as `allele`, or INT_MAX.
    int find_allele(const TAllele* allele) const;
    // 1 when the locus holds 4 or more alleles, or 3 none of which is named by the missing-data character.
    int has_three_or_more_alleles(char missing) const;

    // Sorts the alleles by name, bytes compared as unsigned (a name that begins another comes first).
    void sort_by_name();

    // Deletes the alleles. Hides the array's Flush so that the name index empties with it.
    void Flush();

private:
    friend class TAlleleDB;

    // Open addressing over the names of other lengths than one: position + 1 of the first allele of each name (0
    // free) and the name's hash, for items [0, indexed_count). Kept up to date lazily, so appends made through the
    // array itself are picked up at the next look-up.
    mutable std::vector<int> name_entries;
    mutable std::vector<std::uint64_t> name_hashes;
    // The same for one-character names: position + 1 by character, 0 for none; made at the first such name.
    mutable std::unique_ptr<int[]> char_index;
    mutable int indexed_count = 0;

    int position_of_name(std::string_view allele_name) const;
    void update_index() const;
    void index_name(std::string_view allele_name, int position) const;
    int indexed_position(std::string_view allele_name) const;
    void rebuild_index() const;
};

class TAlleleDB : public MY_TIArrayAsVector<TLocus> {
public:
    int blanks_registered;  // 1 once the recessive-allele name is registered at every locus
    TAllele not_found;      // sentinel "Allele not found"

    TAlleleDB(const int& upper, const int& delta_);
    TAlleleDB(const TAlleleDB&) = delete;
    TAlleleDB& operator=(const TAlleleDB&) = delete;

    // Registers `value` for the allele `allele_name` at locus `locus_no` (appending one locus when locus_no is
    // past the last) and returns the allele's position in its locus; -1 for a negative locus number.
    int add_allele_count(const int& locus_no, const my_string& allele_name, double value);
    int add_allele_frequency(const int& locus_no, const my_string& allele_name, const double& frequency);
    // The same for a name given as characters, which are copied only into a new allele.
    int add_allele(const int& locus_no, std::string_view allele_name, double value);

    // Gives every allele a fresh per-sample vector of n zeros.
    void create_pop_freq_vector(const int& n);
    void free_allele_arrays();
    // Deletes every locus; blanks_registered stays.
    void flush();
    // Deletes every locus and sets blanks_registered back to 0.
    void clear();
};
