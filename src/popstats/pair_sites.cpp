// Kinds of DNA character pairs (one 256 x 256 table, built once) and the packed comparison of haplotype pairs.
#include "popstats/pair_sites.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "foundation/bit_count.h"
#include "foundation/parallel.h"
#include "project/popgenetics.h"

namespace {

// Position of a plain base in the order C, T, A, G; -1 for any other character.
int plain_base(unsigned char c)
{
    switch (c) {
        case 'C': return 0;
        case 'T': return 1;
        case 'A': return 2;
        case 'G': return 3;
        default: return -1;
    }
}

struct KindTable {
    unsigned char kind[256][256];

    KindTable()
    {
        // Cells of the pair table below its diagonal, row the later base.
        static const DnaPairKind plain[4][4] = {{KIND_OTHER, KIND_TC, KIND_AC, KIND_GC},
                                                {KIND_TC, KIND_OTHER, KIND_AT, KIND_GT},
                                                {KIND_AC, KIND_AT, KIND_OTHER, KIND_GA},
                                                {KIND_GC, KIND_GT, KIND_GA, KIND_OTHER}};
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                const int pa = plain_base(static_cast<unsigned char>(a));
                const int pb = plain_base(static_cast<unsigned char>(b));
                DnaPairKind k = KIND_OTHER;
                if (a == b) {
                    k = KIND_OTHER;
                } else if (pa >= 0 && pb >= 0) {
                    k = plain[pa][pb];
                } else {
                    switch (PopulDNA::substitution_type(static_cast<char>(a), static_cast<char>(b))) {
                        // Only plain bases make transitions, handled above.
                        case 1:
                        case 2: k = KIND_TRANSVERSION; break;
                        case 3: k = KIND_INDEL; break;
                        case 4: k = KIND_UNDETERMINED; break;
                        default: k = (a == '-' || b == '-') ? KIND_GAP_OTHER : KIND_OTHER; break;
                    }
                }
                kind[a][b] = k;
            }
    }
};

const KindTable& kind_table()
{
    static const KindTable table;
    return table;
}

const my_string& text_of(const PopGenetics& sample, int h)
{
    static const my_string empty;
    const PHaploDef* entry = sample.haplotypes[h];
    return entry && entry->definition ? entry->definition->data : empty;
}

}  // namespace

DnaPairKind dna_pair_kind(unsigned char c1, unsigned char c2)
{
    return static_cast<DnaPairKind>(kind_table().kind[c1][c2]);
}

std::vector<int> compared_sites(const PopGenetics& sample)
{
    std::vector<int> sites;
    if (sample.UsableSite != nullptr && sample.SiteFlagCount > 0) {
        for (int k = 0; k < sample.SiteFlagCount; ++k)
            if (sample.UsableSite[k]) sites.push_back(k);
    } else if (sample.haplotypes.item_count > 0) {
        const int length = text_of(sample, 0).length;
        for (int k = 0; k < length; ++k) sites.push_back(k);
    }
    return sites;
}

std::optional<double> dna_weighted_difference_sum(const PopGenetics& sample, char missing,
                                                  const std::uint32_t (&weight)[DNA_PAIR_KINDS])
{
    const std::vector<int> sites = compared_sites(sample);
    struct Row {
        const my_string* text;
        std::uint64_t count;
    };
    std::vector<Row> rows;
    for (int h = 0; h < sample.haplotypes.item_count; ++h) {
        const PHaploDef* entry = sample.haplotypes[h];
        const int count = entry ? entry->count : 0;
        if (count < 0) return std::nullopt;
        // A haplotype of no copies adds nothing to any pair.
        if (count > 0) rows.push_back({&text_of(sample, h), static_cast<std::uint64_t>(count)});
    }
    // The sites a block at a time, the blocks shared among the threads. A block's copies of each character, the
    // characters numbered as its task meets them, stay in the processor's first cache, and a row's text is read
    // a run of sites at a time. A count stays below 2^62, the haplotypes' counts being ints; a term or a sum
    // past 2^64 fails its task.
    constexpr int block = 256;
    const int site_count = static_cast<int>(sites.size());
    const int blocks = (site_count + block - 1) / block;
    const int tasks = std::min(blocks, 4 * kavr::worker_threads());
    std::vector<std::uint64_t> task_total(static_cast<std::size_t>(tasks), 0);
    std::vector<unsigned char> task_failed(static_cast<std::size_t>(tasks), 0);
    const unsigned char absent = static_cast<unsigned char>(missing);
    kavr::run_in_parallel(tasks, [&](int task) {
        int number[256];
        std::fill(number, number + 256, -1);
        std::vector<unsigned char> met;
        std::vector<std::uint64_t> copies;
        const auto numbered = [&](unsigned char c) {
            if (number[c] < 0) {
                number[c] = static_cast<int>(met.size());
                met.push_back(c);
                copies.resize(met.size() * block, 0);
            }
            return static_cast<std::size_t>(number[c]) * block;
        };
        std::uint64_t& total = task_total[task];
        const int first = static_cast<int>(static_cast<long long>(blocks) * task / tasks);
        const int end = static_cast<int>(static_cast<long long>(blocks) * (task + 1) / tasks);
        for (int s0 = first * block; s0 < std::min(site_count, end * block); s0 += block) {
            const int width = std::min(block, site_count - s0);
            const int* const here = sites.data() + s0;
            for (const Row& row : rows) {
                const my_string& text = *row.text;
                const char* const t = text.text;
                const std::uint64_t count = row.count;
                // The sites are in order: those past the text's end, read as missing data, come last.
                int inside = width;
                while (inside > 0 && here[inside - 1] >= text.length) --inside;
                for (int s = 0; s < inside; ++s) {
                    const std::size_t at = numbered(static_cast<unsigned char>(t[here[s]]));
                    copies[at + s] += count;
                }
                if (inside < width) {
                    const std::size_t at = numbered(absent);
                    for (int s = inside; s < width; ++s) copies[at + s] += count;
                }
            }
            const int kinds = static_cast<int>(met.size());
            for (int s = 0; s < width; ++s)
                for (int a = 0; a < kinds; ++a) {
                    const std::uint64_t of_a = copies[static_cast<std::size_t>(a) * block + s];
                    if (of_a == 0) continue;
                    for (int b = a + 1; b < kinds; ++b) {
                        const std::uint64_t of_b = copies[static_cast<std::size_t>(b) * block + s];
                        if (of_b == 0) continue;
                        const std::uint64_t w = weight[dna_pair_kind(met[a], met[b], missing)];
                        std::uint64_t term = 0;
                        if (w != weight[dna_pair_kind(met[b], met[a], missing)] ||
                            __builtin_mul_overflow(of_a, of_b, &term) || __builtin_mul_overflow(term, w, &term) ||
                            __builtin_add_overflow(total, term, &total)) {
                            task_failed[task] = 1;
                            return;
                        }
                    }
                }
            std::fill(copies.begin(), copies.end(), std::uint64_t{0});
        }
    });
    std::uint64_t total = 0;
    for (int task = 0; task < tasks; ++task)
        if (task_failed[task] || __builtin_add_overflow(total, task_total[task], &total)) return std::nullopt;
    // Up to 2^53 every partial sum of the pairs' terms, each a whole number no larger, is exact in a double.
    if (total > std::uint64_t{1} << 53) return std::nullopt;
    return static_cast<double>(total);
}

namespace {

// Haplotypes a task of the packing takes.
constexpr int pack_chunk = 16;

int chunks_of(int haplotypes) { return (haplotypes + pack_chunk - 1) / pack_chunk; }

}  // namespace

void SitePlanes::prepare(const PopGenetics& sample, char missing)
{
    site_list = compared_sites(sample);
    haplotypes = sample.haplotypes.item_count;
    sites = static_cast<int>(site_list.size());
    words = (sites + 63) / 64;
    stride = (words + 7) / 8 * 8;
    missing_ = missing;
    texts_.resize(haplotypes);
    for (int h = 0; h < haplotypes; ++h) texts_[h] = &text_of(sample, h);
    planes = 0;
    release();
}

namespace {

// The planes of one word of a text, `stride` words apart from `out` on: bit s - first of plane p set when bit p
// of the code of site s is.
template <int Planes>
void fill_word(const std::uint32_t (&code)[256], const char* text, int length, unsigned char missing,
               const int* sites, int count, std::uint64_t* out, int stride)
{
    std::uint64_t bits[Planes] = {};
    for (int s = 0; s < count; ++s) {
        const int k = sites[s];
        const std::uint32_t c = code[k < length ? static_cast<unsigned char>(text[k]) : missing];
        for (int p = 0; p < Planes; ++p) bits[p] |= static_cast<std::uint64_t>((c >> p) & 1u) << s;
    }
    for (int p = 0; p < Planes; ++p) out[static_cast<std::size_t>(p) * stride] = bits[p];
}

using FillWord = void (*)(const std::uint32_t (&)[256], const char*, int, unsigned char, const int*, int,
                          std::uint64_t*, int);

template <int... P>
constexpr FillWord fill_words[] = {fill_word<P>...};
constexpr int most_planes = 10;

// The characters whose code sets a plane's bit, where they are few (or all but a few, `inverted`), so that 64
// consecutive sites fill the plane's word by a comparison with each.
struct PlaneCharacters {
    static constexpr int most = 8;
    int count = 0;
    bool inverted = false;
    char characters[most] = {};
#ifdef __SSE2__
    __m128i sixteen_of[most];  // each character sixteen times, made once rather than for every word
#endif

    void add(char c)
    {
#ifdef __SSE2__
        sixteen_of[count] = _mm_set1_epi8(c);
#endif
        characters[count++] = c;
    }
};

// The plane characters of every plane, or false where a plane has too many both ways.
bool plane_characters(const std::uint32_t (&code)[256], int planes, PlaneCharacters* out)
{
    for (int p = 0; p < planes; ++p) {
        int set = 0;
        for (int c = 0; c < 256; ++c) set += (code[c] >> p) & 1;
        PlaneCharacters& plane = out[p];
        plane.inverted = set > 256 - set;
        plane.count = 0;
        for (int c = 0; c < 256; ++c)
            if (((code[c] >> p) & 1) != plane.inverted) {
                if (plane.count == PlaneCharacters::most) return false;
                plane.add(static_cast<char>(c));
            }
    }
    return true;
}

// The word of one plane for the 64 characters from `text` on.
std::uint64_t plane_word(const char* text, const PlaneCharacters& plane)
{
#ifdef __SSE2__
    const auto* at = reinterpret_cast<const __m128i*>(text);
    const __m128i t0 = _mm_loadu_si128(at), t1 = _mm_loadu_si128(at + 1);
    const __m128i t2 = _mm_loadu_si128(at + 2), t3 = _mm_loadu_si128(at + 3);
    __m128i h0 = _mm_setzero_si128(), h1 = h0, h2 = h0, h3 = h0;
    for (int k = 0; k < plane.count; ++k) {
        const __m128i c = plane.sixteen_of[k];
        h0 = _mm_or_si128(h0, _mm_cmpeq_epi8(t0, c));
        h1 = _mm_or_si128(h1, _mm_cmpeq_epi8(t1, c));
        h2 = _mm_or_si128(h2, _mm_cmpeq_epi8(t2, c));
        h3 = _mm_or_si128(h3, _mm_cmpeq_epi8(t3, c));
    }
    const auto mask = [](__m128i h) { return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h))); };
    const std::uint64_t bits = mask(h0) | mask(h1) << 16 | mask(h2) << 32 | mask(h3) << 48;
#else
    std::uint64_t bits = 0;
    for (int s = 0; s < 64; ++s)
        for (int k = 0; k < plane.count; ++k) bits |= static_cast<std::uint64_t>(text[s] == plane.characters[k]) << s;
#endif
    return plane.inverted ? ~bits : bits;
}

}  // namespace

void SitePlanes::fill(const std::uint32_t (&code)[256], int plane_count)
{
    planes = plane_count;
    const std::size_t total = static_cast<std::size_t>(haplotypes) * planes * stride;
    storage_.reset(new std::uint64_t[total + 7]);
    void* first = storage_.get();
    std::size_t room = (total + 7) * sizeof(std::uint64_t);
    data_ = static_cast<std::uint64_t*>(std::align(64, total * sizeof(std::uint64_t), first, room));
    if (planes == 0) return;
    const FillWord fill_one = fill_words<1, 2, 3, 4, 5, 6, 7, 8, 9, most_planes>[std::min(planes, most_planes) - 1];
    PlaneCharacters by_comparison[most_planes];
    const bool comparable = planes <= most_planes && plane_characters(code, planes, by_comparison);
    // Words whose 64 sites follow one another in the text, all within it.
    std::vector<unsigned char> consecutive(words, 0);
    for (int w = 0; w < sites / 64; ++w)
        consecutive[w] = comparable && site_list[w * 64 + 63] - site_list[w * 64] == 63;
    kavr::run_in_parallel(chunks_of(haplotypes), [&](int chunk) {
        const int end = std::min(haplotypes, (chunk + 1) * pack_chunk);
        for (int h = chunk * pack_chunk; h < end; ++h) {
            const my_string& text = *texts_[h];
            std::uint64_t* first = data_ + static_cast<std::size_t>(h) * planes * stride;
            for (int w = 0; w < words; ++w) {
                const int* at = site_list.data() + w * 64;
                if (consecutive[w] && at[63] < text.length) {
                    for (int p = 0; p < planes; ++p)
                        first[static_cast<std::size_t>(p) * stride + w] = plane_word(text.text + at[0], by_comparison[p]);
                    continue;
                }
                fill_one(code, text.text, text.length, static_cast<unsigned char>(missing_), at,
                         std::min(64, sites - w * 64), first + w, stride);
            }
            for (int p = 0; p < planes; ++p)
                std::fill(first + static_cast<std::size_t>(p) * stride + words,
                          first + static_cast<std::size_t>(p + 1) * stride, std::uint64_t{0});
        }
    });
}

// ---- DNA ----

namespace {

// Plane bits of a plain base: A 00, G 01, C 10, T 11 (the second bit tells the pyrimidines), so that in the
// XOR of two bases 01 is a transition, 10 the transversions A-C and G-T, 11 A-T and G-C.
std::uint32_t base_bits(unsigned char c)
{
    switch (c) {
        case 'G': return 1;
        case 'C': return 2;
        case 'T': return 3;
        default: return 0;
    }
}

// The plain-base counts (PlainCount) of a pair over the sites of `mask`, added with `sign`.
template <DnaDetail Detail>
inline void add_plain(int* p, std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1,
                      std::uint64_t mask, int sign)
{
    const std::uint64_t x0 = (a0 ^ b0) & mask;
    const std::uint64_t x1 = (a1 ^ b1) & mask;
    p[P_TS] += sign * std::popcount(x0 | x1);
    p[P_TV] += sign * std::popcount(x1);
    const std::uint64_t t = x0 & ~x1;
    if constexpr (Detail != DnaDetail::sums) p[P_TC] += sign * std::popcount(t & a1);
    if constexpr (Detail == DnaDetail::split) {
        const std::uint64_t v = x1 & ~x0;
        p[P_AC_GT] += sign * std::popcount(v);
        p[P_GT] += sign * std::popcount(v & a0);
        p[P_GC] += sign * std::popcount(x1 & x0 & (a0 ^ a1));
    }
}

}  // namespace

void DnaSites::pack(const PopGenetics& sample, char missing)
{
    const unsigned char m = static_cast<unsigned char>(missing);
    missing_ = missing;
    bases_.prepare(sample, missing);
    marks_.prepare(sample, missing);
    const int n = bases_.haplotypes;

    // The plain bases, and how often each other character occurs.
    bool plain[256] = {};
    for (const unsigned char c : {'A', 'C', 'G', 'T'}) plain[c] = c != m;
    plain_sites_.assign(n, 0);
    base_sites_.assign(n, 0);
    // Only the other characters are counted (the plain bases' counts are not needed), 64 consecutive sites at a
    // time by comparison with the plain bases where the sites follow one another.
    PlaneCharacters others;
    others.inverted = true;
    for (const unsigned char c : {'A', 'C', 'G', 'T'})
        if (plain[c]) others.add(static_cast<char>(c));
    const int* const site = bases_.site_list.data();
    std::vector<unsigned char> consecutive(bases_.sites / 64, 0);
    for (std::size_t w = 0; w < consecutive.size(); ++w) consecutive[w] = site[w * 64 + 63] - site[w * 64] == 63;
    std::vector<std::array<long long, 256>> chunk_counts(chunks_of(n));
    kavr::run_in_parallel(chunks_of(n), [&](int chunk) {
        std::array<long long, 256>& total = chunk_counts[chunk];
        total.fill(0);
        const int end = std::min(n, (chunk + 1) * pack_chunk);
        for (int h = chunk * pack_chunk; h < end; ++h) {
            int counts[256] = {};
            const my_string& text = text_of(sample, h);
            int s = 0;
            while (s < bases_.sites && site[s] < text.length) {
                const std::size_t w = static_cast<std::size_t>(s / 64);
                if (s % 64 == 0 && w < consecutive.size() && consecutive[w] && site[s + 63] < text.length) {
                    const char* word = text.text + site[s];
                    for (std::uint64_t other = plane_word(word, others); other != 0; other &= other - 1)
                        ++counts[static_cast<unsigned char>(word[std::countr_zero(other)])];
                    s += 64;
                    continue;
                }
                ++counts[static_cast<unsigned char>(text.text[site[s]])];
                ++s;
            }
            counts[m] += bases_.sites - s;
            plain_sites_[h] = bases_.sites - counts[m];
            base_sites_[h] = plain_sites_[h] - (m != '-' ? counts[static_cast<unsigned char>('-')] : 0);
            for (int c = 0; c < 256; ++c)
                if (!plain[c]) total[c] += counts[c];
        }
    });
    std::array<long long, 256> counts{};
    for (const auto& chunk : chunk_counts)
        for (int c = 0; c < 256; ++c) counts[c] += chunk[c];

    // Special characters: the most frequent ones whose kind against every plain base is the same.
    std::vector<unsigned char> candidates;
    for (int c = 0; c < 256; ++c) {
        if (plain[c] || counts[c] == 0) continue;
        int kind = -1;
        bool uniform = true;
        for (int b = 0; b < 256 && uniform; ++b) {
            if (!plain[b]) continue;
            const int k = dna_pair_kind(static_cast<unsigned char>(b), static_cast<unsigned char>(c), missing);
            uniform = kind < 0 || k == kind;
            kind = k;
        }
        if (uniform) candidates.push_back(static_cast<unsigned char>(c));
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](unsigned char x, unsigned char y) { return counts[x] > counts[y]; });
    specials_ = std::min(static_cast<int>(candidates.size()), max_specials);
    // Class 0 stands for every plain base, whose kinds against a special character are all the same.
    unsigned char special[1 + max_specials] = {};
    for (const unsigned char c : {'A', 'C', 'G', 'T'})
        if (plain[c] && special[0] == 0) special[0] = c;
    for (int k = 1; k <= specials_; ++k) special[k] = candidates[k - 1];
    lost_plain_[0] = lost_base_[0] = true;
    for (int x = 0; x <= specials_; ++x) {
        if (x > 0) {
            lost_plain_[x] = special[x] != m;
            lost_base_[x] = special[x] != m && special[x] != '-';
        }
        for (int y = 0; y <= specials_; ++y)
            if (x != y) kind_[x][y] = dna_pair_kind(special[x], special[y], missing);
    }

    std::uint32_t base_code[256] = {};
    std::uint32_t mark_code[256] = {};
    for (int c = 0; c < 256; ++c) {
        if (plain[c])
            base_code[c] = base_bits(static_cast<unsigned char>(c));
        else
            mark_code[c] = 1;
    }
    for (int k = 1; k <= specials_; ++k) mark_code[special[k]] |= 1u << k;
    // Kinds of a mark against each plain base by its bits (A 00, G 01, C 10, T 11), as first and as second.
    static constexpr unsigned char base_of[4] = {'A', 'G', 'C', 'T'};
    for (int c = 0; c < 256; ++c)
        for (int code = 0; code < 4; ++code) {
            mark_first_[c][code] = dna_pair_kind(static_cast<unsigned char>(c), base_of[code], missing);
            mark_second_[c][code] = dna_pair_kind(base_of[code], static_cast<unsigned char>(c), missing);
        }
    bases_.fill(base_code, 2);
    const PairKernel kernel = pair_kernel();
    for (const DnaDetail detail : {DnaDetail::sums, DnaDetail::purines, DnaDetail::split})
        plain_loops_[static_cast<int>(detail)] = plain_loop(kernel, detail);
    bool marked = false;
    for (int c = 0; c < 256; ++c) marked = marked || (!plain[c] && counts[c] > 0);
    groups_ = 0;
    marked_words_.clear();
    listed_.clear();
    list_start_.clear();
    mark_list_.clear();
    mark_signature_.clear();
    if (!marked) return;
    marks_.fill(mark_code, 1 + specials_);
    groups_ = (bases_.words + 63) / 64;
    marked_words_.assign(static_cast<std::size_t>(n) * groups_, 0);
    // The planes of the marked words only, haplotype after haplotype: a few words of each where the marks of
    // every word would fill more than a processor's cache.
    const int stride = 1 + specials_;
    mark_start_.assign(static_cast<std::size_t>(n) + 1, 0);
    // A haplotype is listed site by site where its marks are few and no more than twice its marked words: beyond
    // that the word path, which takes a class of marks a word at a time, costs less.
    listed_.assign(n, 0);
    list_start_.assign(static_cast<std::size_t>(n) + 1, 0);
    mark_signature_.assign(n, 0);
    for (int h = 0; h < n; ++h) {
        std::size_t marked_here = 0;
        int sites_here = 0;
        const std::uint64_t* any = marks_.plane(h, 0);
        for (int w = 0; w < bases_.words; ++w)
            if (any[w] != 0) {
                marked_words_[static_cast<std::size_t>(h) * groups_ + w / 64] |= std::uint64_t{1} << (w % 64);
                ++marked_here;
                sites_here += std::popcount(any[w]);
            }
        mark_start_[h + 1] = mark_start_[h] + marked_here * stride;
        listed_[h] = sites_here <= most_listed && sites_here <= 2 * static_cast<int>(marked_here) &&
                     bases_.sites < 1 << 24;  // a site and its character in 32 bits
        list_start_[h + 1] = list_start_[h] + (listed_[h] ? sites_here : 0);
    }
    marked_planes_.resize(mark_start_[n]);
    mark_list_.resize(list_start_[n]);
    for (int h = 0; h < n; ++h) {
        std::uint64_t* into = marked_planes_.data() + mark_start_[h];
        std::uint32_t* listed = mark_list_.data() + list_start_[h];
        const std::uint64_t* any = marks_.plane(h, 0);
        for (int w = 0; w < bases_.words; ++w) {
            if (any[w] == 0) continue;
            for (int k = 0; k < stride; ++k) *into++ = marks_.plane(h, k)[w];
            if (listed_[h])
                for (std::uint64_t bits = any[w]; bits != 0; bits &= bits - 1) {
                    const int site = w * 64 + std::countr_zero(bits);
                    *listed++ = static_cast<std::uint32_t>(site) << 8 | bases_.character(h, site);
                    mark_signature_[h] |= std::uint64_t{1} << (site % 64);
                }
        }
    }
    marks_.release();
    tally_lists();
}

// A word where either haplotype holds a character that is not a plain base, `a` and `b` the mark planes of the
// word in each (all 0 for a haplotype without a mark in it): its plain-base counts taken off at the sites where
// one is not a plain base, as finely as the caller counts them, the pairs of classes counted, and any other
// character compared on its own. Built into each caller's copy for the popcnt instruction.
template <DnaDetail Detail>
[[gnu::always_inline]] inline void DnaSites::marked_word(int i, int j, int w, const std::uint64_t* a,
                                                         const std::uint64_t* b, int* plain, int* kinds,
                                                         int& lost_plain, int& lost_base) const
{
    std::uint64_t other_a = a[0];
    std::uint64_t other_b = b[0];
    for (int k = 1; k <= specials_; ++k) {
        other_a &= ~a[k];
        other_b &= ~b[k];
    }
    const std::uint64_t by_class = ~(other_a | other_b);
    std::uint64_t class_a[1 + max_specials];
    std::uint64_t class_b[1 + max_specials];
    class_a[0] = ~a[0] & by_class;
    class_b[0] = ~b[0] & by_class;
    for (int k = 1; k <= specials_; ++k) {
        class_a[k] = a[k] & by_class;
        class_b[k] = b[k] & by_class;
    }
    add_plain<Detail>(plain, bases_.plane(i, 0)[w], bases_.plane(i, 1)[w], bases_.plane(j, 0)[w],
                      bases_.plane(j, 1)[w], ~(class_a[0] & class_b[0]), -1);
    for (int x = 0; x <= specials_; ++x)
        for (int y = 0; y <= specials_; ++y) {
            if (x == y) continue;
            const int count = std::popcount(class_a[x] & class_b[y]);
            kinds[kind_[x][y]] += count;
            if (lost_plain_[x]) lost_plain += count;
            if (lost_base_[x]) lost_base += count;
        }
    const unsigned char m = static_cast<unsigned char>(missing_);
    for (std::uint64_t one_by_one = other_a | other_b; one_by_one != 0; one_by_one &= one_by_one - 1) {
        const int s = w * 64 + std::countr_zero(one_by_one);
        const unsigned char c1 = bases_.character(i, s);
        const unsigned char c2 = bases_.character(j, s);
        if (c1 == c2) continue;
        ++kinds[dna_pair_kind(c1, c2, missing_)];
        if (c1 != m) {
            ++lost_plain;
            if (c1 != '-') ++lost_base;
        }
    }
}

namespace {

// A listed site's share of a pair's counts as the bytes of one word, so that a pair sums its listed sites by
// additions in a register: the kinds a mark meets against a plain base (from KIND_TRANSVERSION on), then the
// sites lost out of the first haplotype's that are not missing data, and of those that are not gaps either.
constexpr int share_kinds = DNA_PAIR_KINDS - KIND_TRANSVERSION;
enum ShareByte { B_LOST_PLAIN = share_kinds, B_LOST_BASE, SHARE_BYTES };

constexpr std::uint64_t byte_unit(int b) { return std::uint64_t{1} << (8 * b); }

inline int byte_of(std::uint64_t share, int b) { return static_cast<int>(share >> (8 * b)) & 0xff; }

// What the plain loop counted where a mark (its bits 00, an A) meets the base of bits `code`, to be taken off:
// an unequal site (byte 0) where the code is not 00, a transversion (byte 1) where its high bit is set, A-C or
// G-T (byte 2) where only that one is.
constexpr std::uint32_t taken_off[4] = {0, 0x000001, 0x010101, 0x000101};

}  // namespace

void DnaSites::tally_lists()
{
    // A pair adds the sites of two lists at most.
    static_assert(SHARE_BYTES <= 8 && 2 * most_listed < 256);
    const unsigned char m = static_cast<unsigned char>(missing_);
    const auto kind_unit = [](int kind) { return kind >= KIND_TRANSVERSION ? byte_unit(kind - KIND_TRANSVERSION) : 0; };
    for (int c = 0; c < 256; ++c)
        for (unsigned code = 0; code < 4; ++code) {
            tally_first_[c][code] = kind_unit(mark_first_[c][code]) + (c != m) * byte_unit(B_LOST_PLAIN) +
                                    (c != m && c != '-') * byte_unit(B_LOST_BASE);
            // A plain base against a mark: never missing data, never a gap.
            tally_second_[c][code] = kind_unit(mark_second_[c][code]) + byte_unit(B_LOST_PLAIN) + byte_unit(B_LOST_BASE);
        }
    // A missing-data character that is a base letter makes pairs of plain kinds, which the bytes leave out: such
    // marks take the word path.
    bool listed[256] = {};
    for (const std::uint32_t entry : mark_list_) listed[entry & 0xff] = true;
    shared_kinds_ = 0;
    for (int c = 0; c < 256; ++c)
        if (listed[c]) {
            shared_index_[c] = static_cast<unsigned char>(shared_kinds_);
            shared_characters_[shared_kinds_++] = static_cast<unsigned char>(c);
        }
    bool plain_kinds = false;
    tally_shared_.assign(static_cast<std::size_t>(shared_kinds_) * shared_kinds_, 0);
    for (int x = 0; x < shared_kinds_; ++x) {
        const unsigned char c1 = shared_characters_[x];
        for (int code = 0; code < 4; ++code)
            plain_kinds = plain_kinds || mark_first_[c1][code] < KIND_TRANSVERSION ||
                          mark_second_[c1][code] < KIND_TRANSVERSION;
        for (int y = 0; y < shared_kinds_; ++y) {
            const unsigned char c2 = shared_characters_[y];
            std::uint64_t share = 0;
            if (c1 != c2) {
                const DnaPairKind kind = dna_pair_kind(c1, c2, missing_);
                plain_kinds = plain_kinds || kind < KIND_TRANSVERSION;
                share = kind_unit(kind) + (c1 != m) * byte_unit(B_LOST_PLAIN) +
                        (c1 != m && c1 != '-') * byte_unit(B_LOST_BASE);
            }
            // Wrapping: the sums of a pair end with every byte in range, whatever the order of the terms.
            tally_shared_[static_cast<std::size_t>(x) * shared_kinds_ + y] =
                share - tally_first_[c1][0] - tally_second_[c2][0];
        }
    }
    if (plain_kinds) std::fill(listed_.begin(), listed_.end(), 0);
}

// The sites of two listed haplotypes where either holds a mark: the plain-base counts taken off there, and the
// pair of characters counted as compared one by one. Against a plain base, the share comes from the mark and the
// base's bits; a site marked in both (rare) first counts as each mark against an A (its bits 00 in both), then
// the pair's own share replaces those.
template <DnaDetail Detail>
[[gnu::always_inline]] inline void DnaSites::listed_sites(int i, int j, int* plain, int* kinds, int& lost_plain,
                                                          int& lost_base) const
{
    const std::uint32_t* const a = mark_list_.data() + list_start_[i];
    const std::uint32_t* const a_end = mark_list_.data() + list_start_[i + 1];
    const std::uint32_t* const b = mark_list_.data() + list_start_[j];
    const std::uint32_t* const b_end = mark_list_.data() + list_start_[j + 1];
    const std::uint64_t* const bases_a = bases_.plane(i, 0);
    const std::uint64_t* const bases_b = bases_.plane(j, 0);
    const int stride = bases_.stride;
    const auto code_at = [stride](const std::uint64_t* planes, std::uint32_t s) {
        const unsigned low = (planes[s / 64] >> (s % 64)) & 1;
        const unsigned high = (planes[stride + s / 64] >> (s % 64)) & 1;
        return low | high << 1;
    };
    std::uint64_t tally = 0;
    std::uint32_t off = 0;
    for (const std::uint32_t* e = a; e != a_end; ++e) {
        const unsigned code = code_at(bases_b, *e >> 8);
        tally += tally_first_[*e & 0xff][code];
        off += taken_off[code];
    }
    for (const std::uint32_t* e = b; e != b_end; ++e) {
        const unsigned code = code_at(bases_a, *e >> 8);
        tally += tally_second_[*e & 0xff][code];
        off += taken_off[code];
    }
    // Sites marked in both, only where the two signatures share a bit: the lists compared whole, without a
    // branch on each comparison, whose outcome no processor foretells.
    if (mark_signature_[i] & mark_signature_[j])
        for (const std::uint32_t* e = b; e != b_end; ++e)
            for (const std::uint32_t* other = a; other != a_end; ++other) {
                const std::uint64_t same = ((*other ^ *e) >> 8) == 0;
                const std::size_t cell =
                    static_cast<std::size_t>(shared_index_[*other & 0xff]) * shared_kinds_ + shared_index_[*e & 0xff];
                tally += tally_shared_[cell] & (0 - same);
            }
    plain[P_TS] -= static_cast<int>(off & 0xff);
    plain[P_TV] -= static_cast<int>(off >> 8 & 0xff);
    if constexpr (Detail == DnaDetail::split) plain[P_AC_GT] -= static_cast<int>(off >> 16);
#if defined(__SSE2__) && defined(__x86_64__)
    // The six bytes of kinds widened to four and two words at once.
    const __m128i zero = _mm_setzero_si128();
    const __m128i halves = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(tally)), zero);
    int* const four = kinds + KIND_TRANSVERSION;
    int* const two = four + 4;
    static_assert(share_kinds == 6);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(four),
                     _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(four)), _mm_unpacklo_epi16(halves, zero)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(two),
                     _mm_add_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(two)), _mm_unpackhi_epi16(halves, zero)));
#else
    for (int k = 0; k < share_kinds; ++k) kinds[KIND_TRANSVERSION + k] += byte_of(tally, k);
#endif
    lost_plain += byte_of(tally, B_LOST_PLAIN);
    lost_base += byte_of(tally, B_LOST_BASE);
}

template <DnaDetail Detail>
[[gnu::always_inline]] inline void DnaSites::count_pair(int i, int j, DnaPairCounts& counts) const
{
    int plain[PLAIN_COUNTS] = {};
    plain_loops_[static_cast<int>(Detail)](bases_.plane(i, 0), bases_.plane(j, 0), bases_.stride, plain);
    int* kinds = counts.kinds;
    std::fill(kinds, kinds + DNA_PAIR_KINDS, 0);
    int lost_plain = 0;
    int lost_base = 0;
    if (groups_ > 0 && listed_[i] && listed_[j]) {
        listed_sites<Detail>(i, j, plain, kinds, lost_plain, lost_base);
        finish_counts<Detail>(i, plain, lost_plain, lost_base, counts);
        return;
    }
    const std::uint64_t* marked_a = marked_words_.data() + static_cast<std::size_t>(i) * groups_;
    const std::uint64_t* marked_b = marked_words_.data() + static_cast<std::size_t>(j) * groups_;
    // The marked words of each haplotype come in order, their planes one after the other.
    static constexpr std::uint64_t no_marks[1 + max_specials] = {};
    const int stride = 1 + specials_;
    const std::uint64_t* planes_a = marked_planes_.data() + (groups_ ? mark_start_[i] : 0);
    const std::uint64_t* planes_b = marked_planes_.data() + (groups_ ? mark_start_[j] : 0);
    for (int g = 0; g < groups_; ++g)
        for (std::uint64_t marked = marked_a[g] | marked_b[g]; marked != 0; marked &= marked - 1) {
            const int bit = std::countr_zero(marked);
            const bool in_a = (marked_a[g] >> bit) & 1, in_b = (marked_b[g] >> bit) & 1;
            marked_word<Detail>(i, j, g * 64 + bit, in_a ? planes_a : no_marks, in_b ? planes_b : no_marks, plain,
                                kinds, lost_plain, lost_base);
            if (in_a) planes_a += stride;
            if (in_b) planes_b += stride;
        }
    finish_counts<Detail>(i, plain, lost_plain, lost_base, counts);
}

// The kinds of the plain pairs and the equal sites from the plain counts and the sites lost to unequal pairs.
template <DnaDetail Detail>
[[gnu::always_inline]] inline void DnaSites::finish_counts(int i, int* plain, int lost_plain, int lost_base,
                                                           DnaPairCounts& counts) const
{
    int* kinds = counts.kinds;
    plain[P_TS] -= plain[P_TV];
    if constexpr (Detail == DnaDetail::sums) {
        kinds[KIND_TC] += plain[P_TS];
        kinds[KIND_AC] += plain[P_TV];
    } else {
        kinds[KIND_TC] += plain[P_TC];
        kinds[KIND_GA] += plain[P_TS] - plain[P_TC];
    }
    if constexpr (Detail == DnaDetail::purines) kinds[KIND_AC] += plain[P_TV];
    if constexpr (Detail == DnaDetail::split) {
        kinds[KIND_GT] += plain[P_GT];
        kinds[KIND_AC] += plain[P_AC_GT] - plain[P_GT];
        kinds[KIND_GC] += plain[P_GC];
        kinds[KIND_AT] += plain[P_TV] - plain[P_AC_GT] - plain[P_GC];
    }
    lost_plain += plain[P_TS] + plain[P_TV];
    lost_base += plain[P_TS] + plain[P_TV];
    counts.equal_sites = plain_sites_[i] - lost_plain;
    counts.equal_base_sites = base_sites_[i] - lost_base;
}

KAVR_POPCNT_CLONES
void DnaSites::count_sums(int i, int j, DnaPairCounts& counts) const { count_pair<DnaDetail::sums>(i, j, counts); }

KAVR_POPCNT_CLONES
void DnaSites::count_purines(int i, int j, DnaPairCounts& counts) const
{
    count_pair<DnaDetail::purines>(i, j, counts);
}

KAVR_POPCNT_CLONES
void DnaSites::count_split(int i, int j, DnaPairCounts& counts) const { count_pair<DnaDetail::split>(i, j, counts); }

void DnaSites::count(int i, int j, DnaPairCounts& counts, DnaDetail detail) const
{
    switch (detail) {
        case DnaDetail::sums: count_sums(i, j, counts); break;
        case DnaDetail::purines: count_purines(i, j, counts); break;
        default: count_split(i, j, counts); break;
    }
}

// ---- RFLP ----

void RflpSites::pack(const PopGenetics& sample, char missing)
{
    planes_.prepare(sample, missing);
    bool seen[256] = {};
    for (int h = 0; h < planes_.haplotypes; ++h)
        for (int s = 0; s < planes_.sites; ++s) seen[planes_.character(h, s)] = true;
    std::uint32_t code[256] = {};
    std::uint32_t next = 0;
    for (int c = 0; c < 256; ++c)
        if (seen[c]) code[c] = next++;
    code_planes_ = std::max(1, static_cast<int>(std::bit_width(next > 0 ? next - 1 : 0u)));
    code[static_cast<unsigned char>(missing)] |= 1u << code_planes_;
    code[static_cast<unsigned char>('-')] |= 2u << code_planes_;
    planes_.fill(code, code_planes_ + 2);
}

namespace {

// The clones stay within this file: some compilers give the entry point of a cloned function a name of its own,
// which a call from another file would not find.
KAVR_POPCNT_CLONES
int unequal_sites(const SitePlanes& planes, int p, int i, int j, bool gaps)
{
    int count = 0;
    const std::uint64_t* a = planes.plane(i, 0);
    const std::uint64_t* b = planes.plane(j, 0);
    const auto at = [&](const std::uint64_t* first, int k, int w) { return first[static_cast<std::size_t>(k) * planes.stride + w]; };
    for (int w = 0; w < planes.words; ++w) {
        std::uint64_t unequal = 0;
        for (int k = 0; k < p; ++k) unequal |= at(a, k, w) ^ at(b, k, w);
        std::uint64_t left_out = at(a, p, w) | at(b, p, w);
        if (!gaps) left_out |= at(a, p + 1, w) | at(b, p + 1, w);
        count += std::popcount(unequal & ~left_out);
    }
    return count;
}

}  // namespace

int RflpSites::differences(int i, int j, bool gaps) const { return unequal_sites(planes_, code_planes_, i, j, gaps); }
