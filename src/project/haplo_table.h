// Haplotype tables of the phase estimation: a multi-locus haplotype with its frequency (TPopHaplotype) and a
// sample's table of them (TPopHaploDB). A haplotype points to alleles of the project's allele database and never
// owns them, so two haplotypes are the same exactly when they point to the same allele objects.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "foundation/my_string.h"
#include "foundation/ptr_arrays.h"
#include "project/allele_db.h"

// One int per locus of the allele database, non-zero for a kept locus. Wrapped so that the operations taking
// flags and those taking a counted locus list (element 0 the count n, then n positions) can share a name.
struct LocusFlags {
    const int* flags;
};

class TPopHaplotype {
public:
    my_string name;            // "UNKNOWN" for haplotypes made from data
    double frequency;          // estimate, or accumulated weight while a table is built
    double prev_frequency;     // frequency of the previous EM iteration
    double rep_sum_sq;         // bootstrap: sum of squared replicate frequencies, then the standard deviation
    double rep_sum;            // bootstrap: sum of replicate frequencies
    TAlleleArray alleles;      // one allele per locus, not owned
    char separator;            // written after every allele when not 0
    double reserved_real1;
    double reserved_real2;
    int known;                 // 1 when made by the recessive-allele substitution; such entries start the EM at 1
    double inbred_share;       // expected number of autozygous carriers
    int reserved_int;
    char reserved_byte;
    int id;                    // report row number, or -1, -2, ... for unlisted entries; -1 when made

    // Made empty: "UNKNOWN", all reals 0, separator ' ', id -1, no allele.
    TPopHaplotype();
    TPopHaplotype(const TPopHaplotype& other);
    ~TPopHaplotype();

    // Full copy of every field; the allele pointers are shared.
    TPopHaplotype& operator=(const TPopHaplotype& other);
    // Copy of name, frequencies and separator with the alleles whose locus is flagged; reserved reals to 0.
    void copy_masked(LocusFlags flags, const TPopHaplotype& source);
    // As copy_masked, with the alleles at the listed positions of the source, in the listed order.
    void copy_restricted(const int* locus_list, const TPopHaplotype& source);

    // Same allele objects at every position of equally long lists.
    int operator==(const TPopHaplotype& other) const;
    // Allele names compared locus by locus as unsigned bytes; the first differing locus decides.
    int operator<(const TPopHaplotype& other) const;

    // Becomes the two-locus haplotype named `number` holding first and second; returns 2.
    int set_allele_pair(int number, TAllele* first, TAllele* second);

private:
    // Made empty with allele_upper + 1 slots for alleles.
    explicit TPopHaplotype(int allele_upper);
    void copy_subset_fields(const TPopHaplotype& source);
};

// Every allele name, each followed by the separator when that is not 0.
std::ostream& operator<<(std::ostream& out, const TPopHaplotype& hapl);

// A sample's table of haplotypes. Look-ups by alleles go through a hash index over the entries that is kept up
// to date lazily: entries appended to `haplotypes` directly are picked up at the next look-up, and an index made
// stale by removals is rebuilt. Code that changes the alleles of entries in place calls invalidate_index().
class TPopHaploDB {
public:
    MY_TIArrayAsVector<TPopHaplotype> haplotypes;  // owned, in insertion order
    int* poly_loci;               // owned, one flag per locus of the allele database, or null
    TPopHaplotype* reference;     // owned: one allele per locus of the allele database, or null

    TPopHaploDB();
    TPopHaploDB(const TPopHaploDB& other);
    ~TPopHaploDB();
    // Deep copy of the entries, the reference haplotype and the flags.
    TPopHaploDB& operator=(const TPopHaploDB& other);

    // Deletes every entry whose frequency is below the threshold (2.0 empties a table of frequencies).
    void remove_below(double threshold);
    // The entry equal to h after adding the weight; a new entry is a copy of h with frequency = weight.
    TPopHaplotype* add_frequency(const TPopHaplotype& h, double weight);
    TPopHaplotype* find(const TPopHaplotype& h) const;
    // Random starting frequencies (entries marked known weigh 1); returns the smallest.
    long double init_random_freqs(int weight);
    // The first entry whose cumulative frequency exceeds u, or null.
    TPopHaplotype* pick_by_cumulative_freq(double u) const;
    // Flags the loci with two or more alleles and builds the reference haplotype.
    void build_reference_haplotype(TAlleleDB& allele_db, const char* missing);
    void reset_freqs();
    void accumulate_replicate(const TPopHaploDB& replicate, double threshold);
    void compute_sd(int replicates);

    // The report "Maximum-likelihood haplotype frequencies" (phase/haplo_report.cpp): the rows above min_freq
    // in allele-name order, their ids (1, 2, ... listed, -1, -2, ... not listed) written into the entries. With
    // compact set and a reference haplotype, rows show every locus, the monomorphic ones from the reference.
    void print(std::ostream& out, int compact, double min_freq);

    // The index forgets every entry; the next look-up indexes the table again.
    void invalidate_index() const;

private:
    // Open addressing: entry position + 1 (0 free) and the hash of its alleles, for entries [0, indexed_count).
    // Each allele list is indexed at its first entry only, so look-ups give the first match.
    mutable std::vector<int> index_entries;
    mutable std::vector<std::uint64_t> index_hashes;
    mutable int indexed_count = 0;

    void update_index() const;
    void index_entry(int position, std::uint64_t hash) const;
    int indexed_position(const TPopHaplotype& h, std::uint64_t hash) const;
};
