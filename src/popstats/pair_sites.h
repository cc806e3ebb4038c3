// What the distance methods of sequence data need to know about a pair of haplotypes, and the packed form of a
// sample's compared sites that lets a matrix builder find it for every pair quickly.
//
// A DNA pair is summed up as DnaPairCounts: the equal sites and, for the unequal ones, how many fall in each
// kind of difference. Every DNA method reads its site counts from these, so the site-by-site comparison of one
// pair and the packed comparison of a whole matrix give the same distances.
//
// The packed form holds the sites as bit planes, 64 sites a word: the plain bases A, C, G and T in two planes
// (so a pair's transitions and transversions are a few bitwise operations and population counts a word), and
// one plane per frequent character of another kind (gap, missing data, N). Words holding any other character
// (ambiguity letters, say) also compare those sites one by one. A haplotype with only a few sites that are not
// plain bases also lists them, so that a pair of such haplotypes corrects those sites alone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/my_string.h"
#include "popstats/pair_kernels.h"

class PopGenetics;
class PopulDNA;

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

// What a DNA method reads of its sample, copied so that pairs can be measured on any thread. The composition
// is the sample's own array (or null), which nothing changes while a matrix is built.
struct DnaModel {
    int code = 0;
    double transition_weight = 1.0;
    double transversion_weight = 1.0;
    double deletion_weight = 1.0;
    double gamma = 0.0;
    char missing = '?';
    const double* freq = nullptr;  // C, T, A, G
    double gc = 0.0;
};

DnaModel dna_model(const PopulDNA& sample, int code);

// What one method call leaves in its sample: the distance and the variance (each only where the method sets
// it), the Tajima & Nei pair table's cells below the diagonal row by row, and the reports of an undefined
// distance in their order.
struct DnaPairResult {
    int defined;
    bool distance_set;
    bool variance_set;
    bool table_set;
    double distance;
    double variance;
    double table[6];
    int message_count;
    struct Message {
        int severity;
        const char* name;
        int number;
    } messages[2];
};

// The method of model.code on a pair's counts: 1, or 0 when the distance is undefined. Reports nothing and
// touches no sample (PopulDNA::take_pair_result does both).
int dna_pair_distance(const DnaModel& model, const DnaPairCounts& counts, DnaPairResult& result);

// The sites the distance methods compare: the usable ones among the sample's classified sites, or every site of
// the first haplotype's text when the sites were never classified.
std::vector<int> compared_sites(const PopGenetics& sample);

// S = Σ over the pairs of haplotypes of n_i·n_j·D_ij, with the haplotypes' counts n and D the sum of `weight` over
// the kinds of a pair's unequal compared sites, as DnaSites compares them: summed site by site from the counts of
// each character there, without measuring a pair. Every term is a whole number, so the value is exact, and equal
// to any sum of the pairs' terms in double precision; empty where that may not hold: a negative count, a kind
// weighed apart from the same pair in the other order, or a sum past 2^53.
std::optional<double> dna_weighted_difference_sum(const PopGenetics& sample, char missing,
                                                  const std::uint32_t (&weight)[DNA_PAIR_KINDS]);

// The compared sites of every haplotype of a sample as bit planes, 64 sites a word: plane p of a haplotype holds
// the bit of site s when bit p of the caller's code of the site's character is set. Sites beyond a text's end read
// as the missing-data character; bits beyond the last site are 0 in every plane, and so are the words that round
// a plane up to `stride` (a multiple of 8 words, each plane on a 64-byte line). The texts are read again by
// character(), so the sample's haplotypes must outlive the planes.
class SitePlanes {
public:
    // The compared sites and the texts, no planes yet.
    void prepare(const PopGenetics& sample, char missing);
    // The planes of the codes; may throw std::bad_alloc.
    void fill(const std::uint32_t (&code)[256], int planes);
    // Frees the planes; the texts stay.
    void release()
    {
        storage_.reset();
        data_ = nullptr;
        planes = 0;
    }

    int haplotypes = 0;
    int sites = 0;
    int words = 0;
    int stride = 0;
    int planes = 0;
    std::vector<int> site_list;

    // The `stride` words of plane p of haplotype h; the planes of a haplotype follow one another.
    const std::uint64_t* plane(int h, int p) const
    {
        return data_ + (static_cast<std::size_t>(h) * planes + p) * stride;
    }
    unsigned char character(int h, int s) const
    {
        const my_string& text = *texts_[h];
        const int k = site_list[s];
        return static_cast<unsigned char>(k < text.length ? text.text[k] : missing_);
    }

private:
    std::unique_ptr<std::uint64_t[]> storage_;
    std::uint64_t* data_ = nullptr;  // the first 64-byte line in storage_; every word written by fill
    std::vector<const my_string*> texts_;
    char missing_ = '?';
};

// How finely the unequal pairs of plain bases are counted: all six kinds apart (`split`, what Tajima & Nei
// reads); the transitions A-G and C-T apart and the transversions together under KIND_AC (`purines`, for
// Tamura & Nei); or the transitions together under KIND_TC and the transversions under KIND_AC (`sums`, all
// that the other methods read).
enum class DnaDetail { sums, purines, split };

// The DNA pairs of a sample: counts of every pair from the packed sites.
class DnaSites {
public:
    // May throw std::bad_alloc.
    void pack(const PopGenetics& sample, char missing);
    int haplotypes() const { return bases_.haplotypes; }
    int words() const { return bases_.words; }
    // Counts of the pair (i, j), i holding the first text, the pairs of plain bases told apart as `detail`
    // says. Safe on several threads at once.
    void count(int i, int j, DnaPairCounts& counts, DnaDetail detail = DnaDetail::split) const;

private:
    static constexpr int max_specials = 4;
    static constexpr int most_listed = 12;

    SitePlanes bases_;  // the two planes of the plain bases: A 00, G 01, C 10, T 11
    SitePlanes marks_;  // characters that are not plain bases, then one plane per special character; released
                        // once the planes of the marked words are taken from it
    std::vector<std::uint64_t> marked_words_;  // per haplotype, a bit per word of marks_ with any character marked
    std::vector<std::uint64_t> marked_planes_;  // the planes of marks_ of each marked word, in order
    std::vector<std::size_t> mark_start_;       // per haplotype, where its words start in marked_planes_
    // Haplotypes with few marks listed site by site, so that a pair of them corrects only those sites: per
    // haplotype whether it is listed, where its list starts, and the lists (site << 8 | character, in order).
    std::vector<unsigned char> listed_;
    std::vector<std::size_t> list_start_;
    std::vector<std::uint32_t> mark_list_;
    std::vector<std::uint64_t> mark_signature_;  // per listed haplotype, bit s % 64 of each listed site s
    PlainLoop plain_loops_[3] = {};  // per DnaDetail, by the kernel chosen when packed
    // Kind of a mark (by its character) against a plain base (by its two bits), the mark first or second.
    unsigned char mark_first_[256][4] = {};
    unsigned char mark_second_[256][4] = {};
    // The same as a listed site's share of a pair's counts (see tally_lists), the mark first or second.
    std::uint64_t tally_first_[256][4] = {};
    std::uint64_t tally_second_[256][4] = {};
    // Per pair of the characters of the lists met at a site listed in both haplotypes (by their indices in
    // shared_characters_, first and second), what the pair adds to the sums of the two lists: its own share less
    // the two shares against an A that they took for it.
    int shared_kinds_ = 0;
    unsigned char shared_index_[256] = {};
    unsigned char shared_characters_[256] = {};
    std::vector<std::uint64_t> tally_shared_;
    int groups_ = 0;                           // 64-bit words of marked_words_ per haplotype
    int specials_ = 0;
    // Kind of an unequal pair by class (0 a plain base, k the special character k), and whether an unequal site
    // whose first character has a class counts out of the first haplotype's sites not missing (`lost_plain_`)
    // and out of those not gaps either (`lost_base_`).
    unsigned char kind_[1 + max_specials][1 + max_specials] = {};
    bool lost_plain_[1 + max_specials] = {};
    bool lost_base_[1 + max_specials] = {};
    std::vector<int> plain_sites_;  // per haplotype: sites that are not missing data
    std::vector<int> base_sites_;   // per haplotype: sites that are neither missing data nor gaps
    char missing_ = '?';

    template <DnaDetail Detail>
    void marked_word(int i, int j, int w, const std::uint64_t* a, const std::uint64_t* b, int* plain, int* kinds,
                     int& lost_plain, int& lost_base) const;
    void tally_lists();
    template <DnaDetail Detail>
    void listed_sites(int i, int j, int* plain, int* kinds, int& lost_plain, int& lost_base) const;
    template <DnaDetail Detail>
    void finish_counts(int i, int* plain, int lost_plain, int lost_base, DnaPairCounts& counts) const;
    template <DnaDetail Detail>
    void count_pair(int i, int j, DnaPairCounts& counts) const;
    void count_sums(int i, int j, DnaPairCounts& counts) const;
    void count_purines(int i, int j, DnaPairCounts& counts) const;
    void count_split(int i, int j, DnaPairCounts& counts) const;
};

// The RFLP pairs of a sample: the number of unequal sites without missing data, a gap counting only with
// `gaps`.
class RflpSites {
public:
    void pack(const PopGenetics& sample, char missing);
    int haplotypes() const { return planes_.haplotypes; }
    int sites() const { return planes_.sites; }
    int differences(int i, int j, bool gaps) const;

private:
    SitePlanes planes_;  // the bits of a number per character, then missing data, then gaps
    int code_planes_ = 0;
};
