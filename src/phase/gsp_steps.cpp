// The GSP sampler's steps: the window counts (how many gametes of the other individuals match the focal
// individual's gametes around a heterozygous site), the evaluation of a window, the update step with its adaptive
// windows and the recombination step.
//
// The counts run on bit sets: for every code of every used locus, one bit per gamete of the sample. A window's
// mismatches against one of I's gametes are then a few word operations per position for all gametes at once, and
// the matching gametes are counted by population counts. Without missing data every match adds exactly 1, so the
// counts equal a gamete-by-gamete scan; with missing data the candidates are visited in gamete order, so that the
// fractional contributions are added in the same order as such a scan.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/errors.h"
#include "foundation/random.h"
#include "project/gsp_sample.h"

namespace {

long double draw()
{
    int seed = 1;
    return ran3(&seed);
}

// Ratio of the greater score to the smaller one, both raised by gamma; two empty scores are equally good.
double score_ratio(double keep, double swap, double gamma)
{
    const double numerator = keep > swap ? keep + gamma : swap + gamma;
    const double denominator = keep > swap ? swap + gamma : keep + gamma;
    if (numerator == 0.0 && denominator == 0.0) return 1.0;
    return numerator / denominator;
}

}  // namespace

void random_permutation(int* a, int n)
{
    for (int k = n; k >= 1; --k) {
        const int j = static_cast<int>(draw() * k);
        std::swap(a[j], a[k - 1]);
    }
}

void TGenotSample::build_match_codes()
{
    const int U = numUsedLoci;
    const int G = 2 * numIndividuals;
    words_ = std::max(4, (G + 255) / 256 * 4);
    try {
        codes_.assign(static_cast<std::size_t>(G) * U, 0);
        missingCodes_.assign(U, 0);
        rowStart_.assign(U, 0);
        std::vector<int> values;
        int rows = 0;
        for (int u = 0; u < U; ++u) {
            values.clear();
            for (int g = 0; g < G; ++g) {
                const TGamete& gam = individuals[g / 2].gamete[g % 2];
                const int v = dataType == 2 ? gam.sizes[u] : gam.alleles[u];
                int code = -1;
                if (v != -1) {
                    const auto at = std::find(values.begin(), values.end(), v);
                    code = static_cast<int>(at - values.begin());
                    if (at == values.end()) values.push_back(v);
                }
                codes_[static_cast<std::size_t>(g) * U + u] = code;
            }
            missingCodes_[u] = static_cast<int>(values.size());
            rowStart_[u] = rows;
            rows += missingCodes_[u] + 1;
            for (int g = 0; g < G; ++g) {
                int& code = codes_[static_cast<std::size_t>(g) * U + u];
                if (code < 0) code = missingCodes_[u];
            }
        }
        bits_.assign(static_cast<std::size_t>(rows) * words_, 0);
        for (int b = 0; b < 2; ++b) {
            any_[b].assign(words_, 0);
            two_[b].assign(words_, 0);
        }
        allOnes_.assign(words_, ~std::uint64_t{0});
        rowScratch_.assign(static_cast<std::size_t>(4) * U, nullptr);
    } catch (const std::bad_alloc&) {
        message_log.print_message(MEMORY, "TGenotSample::performGibbs()", 0);
        return;
    }
    for (int g = 0; g < G; ++g)
        for (int u = 0; u < U; ++u)
            row(u, codes_[static_cast<std::size_t>(g) * U + u])[g >> 6] |= std::uint64_t{1} << (g & 63);
}

void TGenotSample::swap_at(TGenotIndividual& I, int individual, int u)
{
    std::swap(I.gamete[0].alleles[u], I.gamete[1].alleles[u]);
    if (!I.gamete[0].sizes.empty()) std::swap(I.gamete[0].sizes[u], I.gamete[1].sizes[u]);
    if (codes_.empty()) return;
    const int U = numUsedLoci;
    const int g = 2 * individual;
    int& c0 = codes_[static_cast<std::size_t>(g) * U + u];
    int& c1 = codes_[static_cast<std::size_t>(g + 1) * U + u];
    if (c0 == c1) return;
    const std::uint64_t both = std::uint64_t{3} << (g & 63);
    row(u, c0)[g >> 6] ^= both;
    row(u, c1)[g >> 6] ^= both;
    std::swap(c0, c1);
}

namespace {

// Four words of gamete bits at a time; the compiler keeps the four masks of a block in registers.
typedef std::uint64_t Lanes __attribute__((vector_size(32)));

// Vectors pass by reference only, so that no function takes or returns one by value (an ABI that differs
// between the clones).
inline void load(Lanes& v, const std::uint64_t* p) { std::memcpy(&v, p, sizeof v); }
inline void store(std::uint64_t* p, const Lanes& v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void TGenotSample::mismatch_masks(int start, const int* site_map, int individual, int length, int focal,
                                  bool with_missing)
{
    const int U = numUsedLoci;
    const int* own0 = codes_.data() + static_cast<std::size_t>(2 * individual) * U;
    const int* own1 = own0 + U;
    // The rows of the compared positions: gametes equal to I's gamete 0 and 1 there, and gametes missing there.
    const std::uint64_t** equal0 = rowScratch_.data();
    const std::uint64_t** equal1 = equal0 + U;
    const std::uint64_t** missing0 = equal1 + U;
    const std::uint64_t** missing1 = missing0 + U;
    int n = 0;
    for (int pos = start; pos < start + length; ++pos) {
        if (pos == focal) continue;
        const int l = site_map[pos];
        if (l < 0) continue;
        equal0[n] = row(l, own0[l]);
        equal1[n] = row(l, own1[l]);
        if (with_missing) {
            // A gamete missing here mismatches nothing, and against a missing value of I nothing mismatches.
            const int missing = missingCodes_[l];
            missing0[n] = own0[l] == missing ? allOnes_.data() : row(l, missing);
            missing1[n] = own1[l] == missing ? allOnes_.data() : row(l, missing);
        }
        ++n;
    }
    for (int w = 0; w < words_; w += 4) {
        Lanes any0 = {0, 0, 0, 0};
        Lanes two0 = any0;
        Lanes any1 = any0;
        Lanes two1 = any0;
        if (with_missing) {
            for (int k = 0; k < n; ++k) {
                Lanes e0, e1, m0, m1;
                load(e0, equal0[k] + w);
                load(e1, equal1[k] + w);
                load(m0, missing0[k] + w);
                load(m1, missing1[k] + w);
                const Lanes ne0 = ~(e0 | m0);
                const Lanes ne1 = ~(e1 | m1);
                two0 |= any0 & ne0;
                any0 |= ne0;
                two1 |= any1 & ne1;
                any1 |= ne1;
            }
        } else {
            for (int k = 0; k < n; ++k) {
                Lanes e0, e1;
                load(e0, equal0[k] + w);
                load(e1, equal1[k] + w);
                const Lanes ne0 = ~e0;
                const Lanes ne1 = ~e1;
                two0 |= any0 & ne0;
                any0 |= ne0;
                two1 |= any1 & ne1;
                any1 |= ne1;
            }
        }
        store(any_[0].data() + w, any0);
        store(two_[0].data() + w, two0);
        store(any_[1].data() + w, any1);
        store(two_[1].data() + w, two1);
    }
}

// Population counts are most of the work here; machines with the instruction get a copy that uses it.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__)
__attribute__((target_clones("popcnt", "default")))
#endif
void TGenotSample::window_counts(int start, const int* site_map, int individual, int length, int focal)
{
    mismatch_masks(start, site_map, individual, length, focal, false);
    const int U = numUsedLoci;
    const int f = site_map[focal];
    const int a0 = codes_[static_cast<std::size_t>(2 * individual) * U + f];
    const int a1 = codes_[static_cast<std::size_t>(2 * individual + 1) * U + f];
    const std::uint64_t* A0 = row(f, a0);
    const std::uint64_t* A1 = row(f, a1);
    const int own_word = (2 * individual) >> 6;
    const std::uint64_t own_bits = std::uint64_t{3} << ((2 * individual) & 63);
    long exact[4] = {0, 0, 0, 0};
    long near[4] = {0, 0, 0, 0};
    for (int w = 0; w < words_; ++w) {
        std::uint64_t x0 = A0[w];
        std::uint64_t x1 = A1[w];
        if (w == own_word) {
            x0 &= ~own_bits;
            x1 &= ~own_bits;
        }
        const std::uint64_t e0 = ~any_[0][w];
        const std::uint64_t n0 = any_[0][w] & ~two_[0][w];
        const std::uint64_t e1 = ~any_[1][w];
        const std::uint64_t n1 = any_[1][w] & ~two_[1][w];
        exact[0] += std::popcount(x0 & e0);
        near[0] += std::popcount(x0 & n0);
        exact[1] += std::popcount(x1 & e0);
        near[1] += std::popcount(x1 & n0);
        exact[2] += std::popcount(x0 & e1);
        near[2] += std::popcount(x0 & n1);
        exact[3] += std::popcount(x1 & e1);
        near[3] += std::popcount(x1 & n1);
    }
    for (int c = 0; c < 4; ++c) {
        exactCounts[c] = static_cast<double>(exact[c]);
        nearCounts[c] = static_cast<double>(near[c]);
    }
}

void TGenotSample::window_counts_missing(int start, const int* site_map, int individual, int length, int focal)
{
    mismatch_masks(start, site_map, individual, length, focal, true);
    const int U = numUsedLoci;
    const int f = site_map[focal];
    const int* own[2] = {codes_.data() + static_cast<std::size_t>(2 * individual) * U,
                         codes_.data() + static_cast<std::size_t>(2 * individual + 1) * U};
    const int a0 = own[0][f];
    const int a1 = own[1][f];
    const int missing_f = missingCodes_[f];
    const std::uint64_t* A0 = row(f, a0);
    const std::uint64_t* A1 = row(f, a1);
    const std::uint64_t* M = row(f, missing_f);
    const int own_word = (2 * individual) >> 6;
    const std::uint64_t own_bits = std::uint64_t{3} << ((2 * individual) & 63);
    const double L = length;
    for (int c = 0; c < 4; ++c) exactCounts[c] = nearCounts[c] = 0.0;
    auto weight = [this](int locus) {
        return locus >= 0 && locus < static_cast<int>(context.siteWeights.size()) ? context.siteWeights[locus] : 1.0;
    };

    for (int w = 0; w < words_; ++w) {
        // Only gametes carrying a0, a1 or nothing at the focal locus, and within one mismatch of one of I's
        // gametes, can add anything.
        std::uint64_t candidates = (A0[w] | A1[w] | M[w]) & ~(two_[0][w] & two_[1][w]);
        if (w == own_word) candidates &= ~own_bits;
        while (candidates) {
            const int g = w * 64 + std::countr_zero(candidates);
            candidates &= candidates - 1;
            const std::uint64_t bit = std::uint64_t{1} << (g & 63);
            const int m0 = (any_[0][w] & bit) ? ((two_[0][w] & bit) ? 2 : 1) : 0;
            const int m1 = (any_[1][w] & bit) ? ((two_[1][w] & bit) ? 2 : 1) : 0;
            const int* x = codes_.data() + static_cast<std::size_t>(g) * U;
            double c0 = L;
            double c1 = L;
            int f0 = -1;
            int f1 = -1;
            for (int pos = start; pos < start + length; ++pos) {
                if (pos == focal) continue;
                const int l = site_map[pos];
                if (l < 0) continue;
                const int missing = missingCodes_[l];
                if (x[l] == missing) {
                    c0 -= 1.0;
                    c1 -= 1.0;
                    continue;
                }
                if (own[0][l] == missing) c0 -= 1.0;
                else if (x[l] != own[0][l] && f0 < 0) f0 = l;
                if (own[1][l] == missing) c1 -= 1.0;
                else if (x[l] != own[1][l] && f1 < 0) f1 = l;
            }
            const int xf = x[f];
            auto add = [&](int cell0, int cell1) {
                if (m0 == 0) exactCounts[cell0] += c0;
                else if (m0 == 1) nearCounts[cell0] += weight(f0) * c0;
                if (m1 == 0) exactCounts[cell1] += c1;
                else if (m1 == 1) nearCounts[cell1] += weight(f1) * c1;
            };
            if (xf == missing_f) {
                c0 -= 1.0;
                c1 -= 1.0;
                c0 /= L;
                c1 /= L;
                add(1, 3);  // counts for both phase options
                add(0, 2);
            } else if (xf == a0) {
                c0 /= L;
                c1 /= L;
                add(0, 2);
            } else {
                c0 /= L;
                c1 /= L;
                add(1, 3);
            }
        }
    }
}

WindowScore TGenotSample::evaluate(TGenotIndividual& I, int individual, int start, int length, int focal)
{
    if (anyMissing) window_counts_missing(start, I.siteMap.data(), individual, length, focal);
    else window_counts(start, I.siteMap.data(), individual, length, focal);
    const double eps = context.epsilon;
    const double alpha = context.alpha;
    const double keep0 = exactCounts[0] + eps * nearCounts[0] + alpha;
    const double keep1 = exactCounts[3] + eps * nearCounts[3] + alpha;
    const double swap0 = exactCounts[1] + eps * nearCounts[1] + alpha;
    const double swap1 = exactCounts[2] + eps * nearCounts[2] + alpha;
    WindowScore score;
    score.keep = keep0 * keep1;
    score.swap = swap0 * swap1;
    score.ratio = score_ratio(score.keep, score.swap, context.gamma);
    score.info = score.ratio - 1.0;
    score.spread = std::sqrt(keep0 + keep1 + swap0 + swap1);
    return score;
}

namespace {

// Probability of keeping the phase; even when neither option has any support.
double keep_probability(double keep, double swap)
{
    const double total = keep + swap;
    return total == 0.0 ? 0.5 : keep / total;
}

// Probability of adapting window A on a later visit. A site whose window B was never set (the first and the last
// heterozygous sites) always adapts A.
double window_a_probability(const TGenotIndividual& I, int h)
{
    const double total = I.spreadA[h] + I.spreadB[h];
    if (total > 0.0) return I.spreadA[h] / total;
    return I.windowStartB[h] == -1 ? 1.0 : 0.5;
}

}  // namespace

namespace {

struct Window {
    int start;
    int length;
    int het;
};

}  // namespace

// First visit of heterozygous site h: windows A (towards the previous site) and, at an inner site, B (towards the
// next one) are set and evaluated; the scores of the one chosen are returned.
static WindowScore first_visit(TGenotSample& sample, TGenotIndividual& I, int individual, int h, int p)
{
    int start_a = 0;
    int length_a = 0;
    if (h == 0) {
        start_a = p;
        length_a = I.hetSites[1] - p + 1;
    } else {
        start_a = I.hetSites[h - 1];
        length_a = p - start_a + 1;
    }
    const WindowScore a = sample.evaluate(I, individual, start_a, length_a, p);
    I.windowStartA[h] = start_a;
    I.windowLengthA[h] = length_a;
    I.windowHetA[h] = 2;
    I.spreadA[h] = a.spread;
    if (h == 0 || h == I.hetCount - 1) {
        I.spreadB[h] = 0.0;
        return a;
    }
    const int start_b = p;
    const int length_b = I.hetSites[h + 1] - p + 1;
    const WindowScore b = sample.evaluate(I, individual, start_b, length_b, p);
    I.windowStartB[h] = start_b;
    I.windowLengthB[h] = length_b;
    I.windowHetB[h] = 2;
    I.spreadB[h] = b.spread;
    const double info_sum = a.info + b.info;
    const double p_a = info_sum > 0.0 ? a.info / info_sum : 0.5;
    return draw() < p_a ? a : b;
}

static void decide(TGenotSample& sample, TGenotIndividual& I, int individual, int p, const WindowScore& score)
{
    if (!(draw() <= keep_probability(score.keep, score.swap))) sample.swap_at(I, individual, I.siteMap[p]);
}

namespace {

// The window a later visit of site h works on, A or B by one draw.
struct ChosenWindow {
    bool a;
    Window win;
};

ChosenWindow choose_window(const TGenotIndividual& I, int h)
{
    const bool a = draw() < window_a_probability(I, h);
    return {a, a ? Window{I.windowStartA[h], I.windowLengthA[h], I.windowHetA[h]}
                 : Window{I.windowStartB[h], I.windowLengthB[h], I.windowHetB[h]}};
}

// Both steps: the heterozygous sites in a fresh random order; a first visit sets the site's windows and decides
// its phase, a later visit is the step's own.
template <class LaterVisit>
void visit_sites(TGenotSample& sample, TGenotIndividual& I, int individual, LaterVisit later_visit)
{
    random_permutation(I.hetOrder.data(), I.hetCount);
    for (int k = 0; k < I.hetCount; ++k) {
        const int h = I.hetOrder[k];
        const int p = I.hetSites[h];
        if (I.windowStartA[h] == -1) decide(sample, I, individual, p, first_visit(sample, I, individual, h, p));
        else later_visit(h, p, choose_window(I, h));
    }
}

}  // namespace

void TGenotSample::update_step(TGenotIndividual& I, int individual)
{
    visit_sites(*this, I, individual, [&](int h, int p, ChosenWindow chosen) {
        Window win = chosen.win;
        WindowScore current = evaluate(I, individual, win.start, win.length, p);

        // Extension by one position on one side.
        bool can_left = win.start != 0;
        bool can_right = win.start + win.length < I.windowLength;
        if (p == 0 && draw() < 0.5) can_right = false;
        if (p == I.windowLength - 1 && draw() < 0.5) can_left = false;
        int side = 0;  // -1 left, 1 right
        if (can_left && can_right) side = static_cast<int>(2 * draw()) == 1 ? -1 : 1;
        else if (can_left) side = -1;
        else if (can_right) side = 1;
        WindowScore grown;
        grown.ratio = -1.0;
        grown.info = 0.0;
        Window grown_win = win;
        if (side != 0) {
            if (side < 0) {
                grown_win = {win.start - 1, win.length + 1, win.het + I.isHetPosition[win.start - 1]};
            } else {
                grown_win = {win.start, win.length + 1, win.het + I.isHetPosition[win.start + win.length]};
            }
            grown = evaluate(I, individual, grown_win.start, grown_win.length, p);
            if (grown.spread < 1.0) grown.ratio = grown.info = 0.0;
        }
        const double stay_sum = current.info + grown.info;
        const double p_stay = stay_sum > 0.0 ? current.info / stay_sum : 1.0;
        bool extended_left = false;
        bool extended_right = false;
        if (!(draw() < p_stay || grown.ratio < 0.0)) {
            current = grown;
            win = grown_win;
            extended_left = side < 0;
            extended_right = side > 0;
        }

        // Shrinking by one position on one side; never below the focal site or an edge site the window needs.
        const int end = win.start + win.length - 1;
        const bool can_drop_right = end != p && !extended_right && (!I.isHetPosition[end] || win.het > 2);
        const bool can_drop_left = win.start != p && !extended_left && (!I.isHetPosition[win.start] || win.het > 2);
        int drop = 0;  // -1 left, 1 right
        if (can_drop_left && can_drop_right) drop = static_cast<int>(2 * draw()) == 0 ? -1 : 1;
        else if (can_drop_left) drop = -1;
        else if (can_drop_right) drop = 1;
        if (drop != 0) {
            const Window shrunk_win =
                drop < 0 ? Window{win.start + 1, win.length - 1, win.het - I.isHetPosition[win.start]}
                         : Window{win.start, win.length - 1, win.het - I.isHetPosition[end]};
            const WindowScore shrunk = evaluate(I, individual, shrunk_win.start, shrunk_win.length, p);
            if (shrunk.ratio > 0.0) {
                const double keep_sum = current.info + shrunk.info;
                const double p_keep = keep_sum > 0.0 ? current.info / keep_sum : 0.0;
                if (!(draw() < p_keep)) {
                    current = shrunk;
                    win = shrunk_win;
                }
            }
        }

        (chosen.a ? I.windowStartA[h] : I.windowStartB[h]) = win.start;
        (chosen.a ? I.windowLengthA[h] : I.windowLengthB[h]) = win.length;
        (chosen.a ? I.windowHetA[h] : I.windowHetB[h]) = win.het;
        (chosen.a ? I.spreadA[h] : I.spreadB[h]) = current.spread;
        decide(*this, I, individual, p, current);
    });
}

void TGenotSample::recombination_step(TGenotIndividual& I, int individual)
{
    visit_sites(*this, I, individual, [&](int h, int p, ChosenWindow chosen) {
        const Window win = chosen.win;
        const WindowScore before = evaluate(I, individual, win.start, win.length, p);
        const int f = I.siteMap[p];
        int crossover = f;
        if (h == 0) crossover = f + 1;
        else if (h == I.hetCount - 1) crossover = f;
        else crossover = draw() < 0.5 ? f : f + 1;
        for (int u = crossover; u < numUsedLoci; ++u) swap_at(I, individual, u);
        const WindowScore after = evaluate(I, individual, win.start, win.length, p);
        double spread = after.spread;
        if (draw() >= after.keep / (after.keep + before.keep) || after.keep == before.keep) {
            for (int u = crossover; u < numUsedLoci; ++u) swap_at(I, individual, u);
            spread = before.spread;
        }
        (chosen.a ? I.spreadA[h] : I.spreadB[h]) = spread;
        I.windowStartA[h] = I.windowStartB[h] = win.start;
        I.windowLengthA[h] = I.windowLengthB[h] = win.length;
        I.windowHetA[h] = I.windowHetB[h] = win.het;
    });
}
