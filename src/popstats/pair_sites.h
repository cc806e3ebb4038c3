// What the distance methods of sequence data need to know about a pair of haplotypes, and the packed form of a
// sample's usable sites that lets a matrix builder find it quickly.
//
// A DNA pair is summed up as DnaPairCounts: the equal sites and, for the unequal ones, how many fall in each
// kind of difference. Every DNA method reads its site counts from these, so the site-by-site comparison of one
// pair and the packed comparison of a whole matrix give the same distances.
//
// PackedSites holds the usable sites of every haplotype side by side in 8-byte words (sites beyond a text's end
// read as missing data), so that equal runs are passed over a word at a time and nothing is allocated per pair.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/my_string.h"

class PopGenetics;

// Kinds of unequal DNA character pairs. The first six are the pairs of plain bases in the cell order of the
// Tajima & Nei pair table (rows and columns C, T, A, G).
enum DnaPairKind : unsigned char {
    KIND_TC,                 // transition
    KIND_AC,                 // transversions ...
    KIND_AT,
    KIND_GC,
    KIND_GT,
    KIND_GA,                 // transition
    KIND_TRANSVERSION,       // a transversion involving an ambiguity letter
    KIND_UNDETERMINED,       // type 4: ambiguity letters of mixed kind, or 0 against 1
    KIND_INDEL,              // a gap against a letter, 0 or 1
    KIND_GAP_OTHER,          // a gap against anything else (the missing-data character included)
    KIND_MISSING,            // the missing-data character against anything but a gap
    KIND_OTHER,              // no difference: compatible ambiguity letters, N, other characters
    DNA_PAIR_KINDS
};

struct DnaPairCounts {
    int equal_sites;       // equal characters other than the missing-data character
    int equal_base_sites;  // of those, the ones that are not gaps either
    int kinds[DNA_PAIR_KINDS];
};

// Kind of the unequal pair (c1, c2), the missing-data character aside (KIND_OTHER stands for KIND_MISSING there).
DnaPairKind dna_pair_kind(unsigned char c1, unsigned char c2);

// The pair's kind with the missing-data character taken into account.
inline DnaPairKind dna_pair_kind(unsigned char c1, unsigned char c2, char missing)
{
    const DnaPairKind kind = dna_pair_kind(c1, c2);
    if (kind == KIND_OTHER && (c1 == static_cast<unsigned char>(missing) || c2 == static_cast<unsigned char>(missing)))
        return KIND_MISSING;
    return kind;
}

// The sites the distance methods compare: the usable ones among the sample's classified sites, or every site of
// the first haplotype's text when the sites were never classified.
std::vector<int> compared_sites(const PopGenetics& sample);

class PackedSites {
public:
    // Packs the compared sites of every haplotype of the sample's list. `missing` fills the sites beyond a
    // text's end. May throw std::bad_alloc.
    void pack(const PopGenetics& sample, char missing);

    int haplotypes = 0;
    int sites = 0;   // compared sites
    int words = 0;   // words per haplotype
    std::vector<int> plain_sites;  // per haplotype: sites that are not missing data
    std::vector<int> base_sites;   // per haplotype: sites that are neither missing data nor gaps

    const std::uint64_t* row(int h) const { return data_.data() + static_cast<std::size_t>(h) * words; }

    // Counts of the DNA pair (i, j).
    void count_dna(int i, int j, char missing, DnaPairCounts& counts) const;
    // Differences of the RFLP pair (i, j): unequal sites without missing data; a gap counts only with `gaps`.
    int count_rflp(int i, int j, char missing, bool gaps) const;

private:
    std::vector<std::uint64_t> data_;

    // Calls f(c1, c2) for every compared site where haplotypes i and j differ, passing equal words whole.
    template <class F>
    void for_each_difference(int i, int j, F f) const
    {
        const std::uint64_t* a = row(i);
        const std::uint64_t* b = row(j);
        for (int w = 0; w < words; ++w) {
            if (a[w] == b[w]) continue;
            const unsigned char* ca = reinterpret_cast<const unsigned char*>(a + w);
            const unsigned char* cb = reinterpret_cast<const unsigned char*>(b + w);
            for (int k = 0; k < 8; ++k)
                if (ca[k] != cb[k]) f(ca[k], cb[k]);
        }
    }
};
