// The seven distance methods of DNA samples and the nucleotide composition that three of them need.
//
// A pair of texts is first summed up by kind of difference (DnaPairCounts); each method then counts its compared
// sites and differences from those sums and applies its formula. Weighted counts are formed as count x weight,
// never by repeated addition, so a pair compared on its own and within a matrix gives the same distance. The
// formulas touch no sample and report nothing (dna_pair_distance), so that a matrix measures its pairs on
// several threads; PopulDNA::take_pair_result then leaves a result in the sample as the method would.
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>

#include "foundation/byte_scan.h"
#include "foundation/errors.h"
#include "popstats/dna_pairwise.h"
#include "popstats/pair_sites.h"
#include "project/popgenetics.h"

namespace {

// Setting both flags is what makes take_pair_result copy the two values into the sample. A path
// that returns without calling this leaves the sample's earlier distance and variance in place.
void set_pair(DnaPairResult& r, double distance, double variance)
{
    r.distance = distance;
    r.variance = variance;
    r.distance_set = r.variance_set = true;
}

// Queues the message instead of printing it and returns 0, so a formula can end with `return
// undefined(...)`. Distance and variance are not touched here: a method that wants zeros reported
// calls set_pair first. The count must have been reset by dna_pair_distance, and Tamura & Nei may
// queue two messages for one pair.
int undefined(DnaPairResult& r, int severity, const char* name, int number)
{
    r.messages[r.message_count++] = {severity, name, number};
    return r.defined = 0;
}

// Compared sites of Jukes & Cantor and Kimura 2P: a gap or missing data against anything counts as compared,
// unless the missing-data character is the gap itself.
int jc_k2p_sites(const DnaModel& m, const DnaPairCounts& c)
{
    // Two gaps facing each other are not compared sites here, because equal_base_sites leaves them
    // out while equal_sites holds them.
    int L = c.equal_base_sites + dna_transitions(c) + dna_transversions(c) + c.kinds[KIND_UNDETERMINED] +
            c.kinds[KIND_MISSING] + c.kinds[KIND_OTHER];
    if (m.missing != '-') L += c.kinds[KIND_INDEL] + c.kinds[KIND_GAP_OTHER];
    return L;
}

int pairwise_from(const DnaModel& m, const DnaPairCounts& c, DnaPairResult& r)
{
    double d, v;
    dna_pairwise_difference(m, c, d, v);
    set_pair(r, d, v);
    return 1;
}

int proportion_from(const DnaModel& m, const DnaPairCounts& c, DnaPairResult& r)
{
    double L, D;
    dna_weighted_sites(m, c, L, D);
    if (L > 0.0) {
        const double p = D / L;
        set_pair(r, p, p * (1.0 - p) / L);
    } else {
        set_pair(r, 0.0, 0.0);
    }
    return 1;
}

int jukes_cantor_from(const DnaModel& m, const DnaPairCounts& c, DnaPairResult& r)
{
    const bool ts_on = m.transition_weight > 0.0, tv_on = m.transversion_weight > 0.0;
    const int L = jc_k2p_sites(m, c);
    // The weights act only as switches here, their size is ignored. A class switched off still
    // counts in L as compared sites, and an undetermined difference counts in D only when both
    // classes are on, since it could belong to either.
    const int D = (ts_on ? dna_transitions(c) : 0) + (tv_on ? dna_transversions(c) : 0) +
                  (ts_on && tv_on ? c.kinds[KIND_UNDETERMINED] : 0);
    if (L == 0) {
        set_pair(r, 0.0, 0.0);
        return 1;
    }
    const double p = static_cast<double>(D) / L;
    // From 0.75 on, w = 1 - 4p/3 is zero or negative and has no logarithm: 3 differences in 4
    // sites already give w = 0.
    if (p >= 0.75) {
        // The distance is left at -p, the variance as it was.
        r.distance = -p;
        r.distance_set = true;
        return undefined(r, WARNING, "PopulDNA::jk_dist()", 162);
    }
    const double w = 1.0 - (4.0 / 3.0) * p;
    const double a = m.gamma;
    // A gamma of 0 selects equal rates over the sites, and another value is used as the shape of
    // the gamma distribution. For p = 0.3, w is 0.6 and the distance is 0.383 with equal rates,
    // but 0.75 x (1/0.6 - 1) = 0.5 with a shape of 1.
    if (a == 0.0)
        set_pair(r, -0.75 * std::log(w), p * (1.0 - p) / (L * w * w));
    else
        set_pair(r, 0.75 * a * (std::pow(w, -1.0 / a) - 1.0), p * (1.0 - p) * std::pow(w, -2.0 * (1.0 / a + 1.0)) / L);
    return 1;
}

// V = [c1² P + c3² Q − (c1 P + c3 Q)²] / L, shared by Kimura 2P and Tamura.
double two_class_variance(double c1, double c3, double P, double Q, double L)
{
    const double m = c1 * P + c3 * Q;
    return (c1 * c1 * P + c3 * c3 * Q - m * m) / L;
}

int kimura_from(const DnaModel& m, const DnaPairCounts& c, DnaPairResult& r)
{
    const int L = jc_k2p_sites(m, c);
    if (L == 0) {
        set_pair(r, 0.0, 0.0);
        return 1;
    }
    const double P = (m.transition_weight > 0.0 ? dna_transitions(c) : 0) / static_cast<double>(L);
    const double Q = (m.transversion_weight > 0.0 ? dna_transversions(c) : 0) / static_cast<double>(L);
    // These are the arguments of the two logarithms, and both must be positive. P = 0.2 and Q =
    // 0.1 give w1 = 0.5 and w2 = 0.8, hence a distance of 0.5 ln 2 + 0.25 ln 1.25 = 0.402.
    const double w1 = 1.0 - 2.0 * P - Q, w2 = 1.0 - 2.0 * Q;
    // Neither flag is set on this path, so the sample keeps the distance and variance it had
    // before this pair.
    if (w1 <= 0.0 || w2 <= 0.0) return undefined(r, WARNING, "PopulDNA::kim2p_dist()", 163);
    const double a = m.gamma;
    if (a == 0.0) {
        const double c1 = 1.0 / w1, c2 = 1.0 / w2, c3 = (c1 + c2) / 2.0;
        set_pair(r, 0.5 * std::log(c1) + 0.25 * std::log(c2), two_class_variance(c1, c3, P, Q, L));
    } else {
        const double d = (a / 2.0) * (std::pow(w1, -1.0 / a) + 0.5 * std::pow(w2, -1.0 / a) - 1.5);
        // The derivative of d by P; c3 below is the derivative by Q. A change to the formula of d
        // has to be carried into both, or the variance no longer belongs to the distance.
        const double c1 = std::pow(w1, -1.0 / a - 1.0);
        const double c3 = (c1 + std::pow(w2, -1.0 / a - 1.0)) / 2.0;
        set_pair(r, d, two_class_variance(c1, c3, P, Q, L));
    }
    return 1;
}

// Sites of the methods that compare plain bases only.
int plain_base_sites(const DnaPairCounts& c)
{
    return c.equal_base_sites + dna_transitions(c) + dna_plain_transversions(c);
}

int tajima_nei_from(const DnaModel& m, const DnaPairCounts& c, DnaPairResult& r)
{
    static const char* const name = "PopulDNA::tajnei_dist(s1, s2)";
    // Cells below the diagonal, rows and columns C, T, A, G, row by row: (T, C), (A, C), (A, T), (G, C) ...
    static const DnaPairKind cell_kind[6] = {KIND_TC, KIND_AC, KIND_AT, KIND_GC, KIND_GT, KIND_GA};
    double* table = r.table;
    for (int k = 0; k < 6; ++k) table[k] = c.kinds[cell_kind[k]];
    // Set before any early return, so the table reaches the sample even when the distance is zero
    // or undefined. With D at 0 its cells stay raw counts; otherwise the loop below turns them
    // into fractions of L as it reaches them.
    r.table_set = true;
    const int L = plain_base_sites(c);
    const int D = (m.transition_weight > 0.0 ? dna_transitions(c) : 0) +
                  (m.transversion_weight > 0.0 ? dna_plain_transversions(c) : 0);
    // This also catches L == 0, because every site counted in D is counted in L too. The divisions
    // by L below therefore have a positive divisor.
    if (D == 0) {
        set_pair(r, 0.0, 0.0);
        return 1;
    }
    const double* g = m.freq;
    double h = 0.0;
    // k walks the lower triangle in the order of cell_kind: row 1 takes cell 0, row 2 cells 1 and
    // 2, row 3 cells 3 to 5. Row 0 has no cell and only has its frequency tested, so both divisors
    // g[i] and g[j] are known to be positive when used.
    for (int i = 0, k = 0; i < 4; ++i) {
        if (g == nullptr || g[i] <= 0.0) return undefined(r, ERROR, name, 164);
        for (int j = 0; j < i; ++j, ++k) {
            const double x = table[k] / L;
            table[k] = x;
            h += x * x / (g[i] * g[j]);
        }
    }
    h /= 2.0;
    if (h == 0.0) return undefined(r, ERROR, name, 164);
    const double p = static_cast<double>(D) / L;
    double sum_sq = 0.0;
    for (int i = 0; i < 4; ++i) sum_sq += g[i] * g[i];
    // b takes the place of the constant 0.75 of Jukes & Cantor. With four frequencies of 0.25 and
    // p spread evenly over the six classes, h = 4p²/3, so b = 0.5 x (0.75 + 0.75) = 0.75 and both
    // methods agree.
    const double b = 0.5 * (1.0 - sum_sq + p * p / h);
    // At p = b or beyond, the logarithm below has no positive argument. Unlike the
    // missing-frequency case above, this one hands zeros to the sample along with the message.
    if (p / b >= 1.0) {
        set_pair(r, 0.0, 0.0);
        return undefined(r, WARNING, name, 165);
    }
    const double q = 1.0 - p / b;
    set_pair(r, -b * std::log(q), p * (1.0 - p) / (q * q * L));
    return 1;
}

int tamura_from(const DnaModel& m, const DnaPairCounts& c, DnaPairResult& r)
{
    // Sites with missing data or a gap are left out here, unlike in jc_k2p_sites, whatever the
    // missing-data character is.
    const int L = c.equal_base_sites + dna_transitions(c) + dna_transversions(c) + c.kinds[KIND_UNDETERMINED] +
                  c.kinds[KIND_OTHER];
    if (L == 0) {
        set_pair(r, 0.0, 0.0);
        return 1;
    }
    const double P = (m.transition_weight > 0.0 ? dna_transitions(c) : 0) / static_cast<double>(L);
    const double Q = (m.transversion_weight > 0.0 ? dna_transversions(c) : 0) / static_cast<double>(L);
    const double theta = m.gc;
    // A GC content of 0.5 gives k = 0.5, and w1, c3 and the distance all reduce to those of Kimura
    // 2P. A GC content of 0 or 1 gives k = 0, which the next lines refuse before dividing by it.
    const double k = 2.0 * theta * (1.0 - theta);
    const double w1 = k > 0.0 ? 1.0 - P / k - Q : 0.0, w2 = 1.0 - 2.0 * Q;
    if (k <= 0.0 || w1 <= 0.0 || w2 <= 0.0) return undefined(r, ERROR, "PopulDNA::tamura_dist(s1, s2)", 171);
    const double c1 = 1.0 / w1, c2 = 1.0 / w2, c3 = k * (c1 - c2) + c2;
    set_pair(r, -k * std::log(w1) - 0.5 * (1.0 - k) * std::log(w2), two_class_variance(c1, c3, P, Q, L));
    return 1;
}

int tamura_nei_from(const DnaModel& m, const DnaPairCounts& c, DnaPairResult& r)
{
    static const char* const name = "PopulDNA::tamnei_dist(s1,s2)";
    const bool ts_on = m.transition_weight > 0.0;
    // The two kinds of transition are kept apart, A-G in one and C-T in the other, because each
    // has its own term in the formula.
    const int purine = ts_on ? c.kinds[KIND_GA] : 0;
    const int pyrimidine = ts_on ? c.kinds[KIND_TC] : 0;
    const int tv = m.transversion_weight > 0.0 ? dna_plain_transversions(c) : 0;
    const int L = plain_base_sites(c);
    // Tested ahead of the frequencies, so a pair without counted differences is defined as 0 even
    // when no composition has been computed.
    if (purine + pyrimidine + tv == 0 || L == 0) {
        set_pair(r, 0.0, 0.0);
        return 1;
    }
    const double Q = static_cast<double>(tv) / L, P1 = static_cast<double>(purine) / L;
    const double P2 = static_cast<double>(pyrimidine) / L;
    const double* g = m.freq;
    if (g == nullptr || g[0] == 0.0 || g[1] == 0.0 || g[2] == 0.0 || g[3] == 0.0) {
        set_pair(r, 0.0, 0.0);
        return undefined(r, WARNING, name, 176);
    }
    // The order C, T, A, G is the one comp_nucl_freq writes; changing it there would silently mix
    // purines and pyrimidines here.
    const double gC = g[0], gT = g[1], gA = g[2], gG = g[3];
    const double gR = gA + gG, gY = gC + gT;
    const double k1 = 2.0 * gA * gG / gR, k2 = 2.0 * gC * gT / gY;
    const double x1 = 1.0 - P1 / k1 - Q / (2.0 * gR);
    const double x2 = 1.0 - P2 / k2 - Q / (2.0 * gY);
    const double x3 = 1.0 - Q / (2.0 * gR * gY);
    // With all frequencies at 0.25, gR = gY = 0.5, k1 = k2 = 0.25 and K = 0.5 - 0.125 - 0.125 =
    // 0.25.
    const double K = 2.0 * gR * gY - k1 * gY - k2 * gR;
    const double a = m.gamma;
    double d, c1, c2, c3;
    if (a == 0.0) {
        if (x1 <= 0.0 || x2 <= 0.0 || x3 <= 0.0) {
            set_pair(r, 0.0, 0.0);
            return undefined(r, WARNING, name, 176);
        }
        d = -k1 * std::log(x1) - k2 * std::log(x2) - K * std::log(x3);
        // rr equals 2 gA gG gR x1 and y equals 2 gC gT gY x2, so both are positive once x1 and x2
        // have passed the test above, and c1 and c2 are simply 1/x1 and 1/x2.
        const double rr = 2.0 * gA * gG * gR - gR * gR * P1 - gA * gG * Q;
        const double y = 2.0 * gC * gT * gY - gY * gY * P2 - gC * gT * Q;
        c1 = 2.0 * gA * gG * gR / rr;
        c2 = 2.0 * gC * gT * gY / y;
        c3 = 2.0 * gA * gA * gG * gG / (gR * rr) + 2.0 * gC * gC * gT * gT / (gY * y) +
             (gR * gR * (gC * gC + gT * gT) + gY * gY * (gA * gA + gG * gG)) / (2.0 * gR * gR * gY * gY - gR * gY * Q);
    } else {
        // The subtracted term equals k1 + k2 + K when the frequencies sum to 1, so the distance is
        // 0 when x1, x2 and x3 are all 1. The x values are not tested in this branch: a negative
        // one raised to a fractional power gives a NaN, which the test below refuses.
        d = a * (k1 * std::pow(x1, -1.0 / a) + k2 * std::pow(x2, -1.0 / a) + K * std::pow(x3, -1.0 / a) -
                 2.0 * (gA * gG + gC * gT + gR * gY));
        // A distance outside the normal single-precision range (or not a number) is refused.
        if (!(d >= FLT_MIN && d <= FLT_MAX)) {
            set_pair(r, 0.0, 0.0);
            undefined(r, WARNING, name, 176);
            return undefined(r, WARNING, name, 136);
        }
        const double e = -(1.0 / a + 1.0);
        c1 = std::pow(x1, e);
        c2 = std::pow(x2, e);
        c3 = std::pow(x3, e) * ((gA * gA + gG * gG) / (2.0 * gR * gR) + (gC * gC + gT * gT) / (2.0 * gY * gY)) +
             k1 * c1 / (2.0 * gR) + k2 * c2 / (2.0 * gY);
    }
    // The same form as two_class_variance, extended to three classes: purine transitions,
    // pyrimidine transitions and transversions.
    const double mean = c1 * P1 + c2 * P2 + c3 * Q;
    set_pair(r, d, (c1 * c1 * P1 + c2 * c2 * P2 + c3 * c3 * Q - mean * mean) / L);
    return 1;
}

}  // namespace

// The numbers are copied but freq is the sample's own array, so the model must not outlive it. For
// codes 4 to 6 the composition has to be computed before this call: gc is read here once, and freq
// may still be null.
DnaModel dna_model(const PopulDNA& sample, int code)
{
    DnaModel m;
    m.code = code;
    m.transition_weight = sample.TransitionWeight;
    m.transversion_weight = sample.TransversionWeight;
    m.deletion_weight = sample.DeletionWeight;
    m.gamma = sample.GammaA;
    m.missing = sample.profile.MissingData;
    m.freq = sample.NuclFreq;
    m.gc = sample.GcContent;
    return m;
}

// Only the flags, the message count and the verdict are reset. Distance, variance and table hold
// nothing meaningful until their flag is set, so a reader has to test the flag first. A code
// outside 1 to 6 falls to the pairwise difference.
int dna_pair_distance(const DnaModel& m, const DnaPairCounts& c, DnaPairResult& r)
{
    r.defined = 1;
    r.distance_set = r.variance_set = r.table_set = false;
    r.message_count = 0;
    switch (m.code) {
        case 1: return jukes_cantor_from(m, c, r);
        case 2: return kimura_from(m, c, r);
        case 3: return proportion_from(m, c, r);
        case 4: return tajima_nei_from(m, c, r);
        case 5: return tamura_from(m, c, r);
        case 6: return tamura_nei_from(m, c, r);
        default: return pairwise_from(m, c, r);
    }
}

void PopulDNA::count_pair_sites(const my_string& first, const my_string& second, DnaPairCounts& counts) const
{
    const char missing = profile.MissingData;
    for (int& k : counts.kinds) k = 0;
    counts.equal_sites = counts.equal_base_sites = 0;
    const bool classified = UsableSite != nullptr && SiteFlagCount > 0;
    // Without site flags the first text sets the length, so sites that only the second one has are
    // not looked at.
    const int sites = classified ? SiteFlagCount : first.length;
    for (int k = 0; k < sites; ++k) {
        if (classified && !UsableSite[k]) continue;
        // A text that ends early is read as missing data: texts of 10 and 8 characters without
        // site flags give two last sites compared against missing.
        const char c1 = k < first.length ? first.text[k] : missing;
        const char c2 = k < second.length ? second.text[k] : missing;
        if (c1 == c2) {
            // A site missing in both texts enters no count at all. Two gaps count as equal but not
            // as equal bases, unless the gap is itself the missing-data character.
            if (c1 != missing) {
                ++counts.equal_sites;
                if (c1 != '-') ++counts.equal_base_sites;
            }
        } else {
            ++counts.kinds[dna_pair_kind(c1, c2, missing)];
        }
    }
}

// The model is rebuilt on each call, so a weight or gamma value changed in the sample takes effect
// with the next pair.
int PopulDNA::distance_from_counts(int code, const DnaPairCounts& counts)
{
    DnaPairResult r;
    dna_pair_distance(dna_model(*this, code), counts, r);
    return take_pair_result(r);
}

// Writes to the sample and to the message log, which dna_pair_distance avoids. Values whose flag
// is off are skipped, so what an earlier pair left there survives.
int PopulDNA::take_pair_result(const DnaPairResult& r)
{
    for (int k = 0; k < r.message_count; ++k)
        message_log.print_message(r.messages[k].severity, r.messages[k].name, r.messages[k].number);
    if (r.distance_set) PairDistance = r.distance;
    if (r.variance_set) PairVariance = r.variance;
    if (r.table_set) {
        // Row and column of each cell, in the order of cell_kind in tajima_nei_from; the two lists
        // must change together. The diagonal and upper half of PairTable are not written.
        static const int cell[6][2] = {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}};
        for (int k = 0; k < 6; ++k) PairTable[cell[k][0]][cell[k][1]] = r.table[k];
    }
    return r.defined;
}

// These codes must match the switch in dna_pair_distance and the numbers the methods below pass
// on.
PopulDNA::DistanceMethod PopulDNA::distance_method_of(int code)
{
    switch (code) {
        case 1: return &PopulDNA::jk_dist;
        case 2: return &PopulDNA::kim2p_dist;
        case 3: return &PopulDNA::proportion_difference;
        case 4: return &PopulDNA::tajnei_dist;
        case 5: return &PopulDNA::tamura_dist;
        case 6: return &PopulDNA::tamnei_dist;
        default: return &PopulDNA::pairwise_difference;
    }
}

namespace {

int method_on_texts(PopulDNA& s, int code, const my_string& first, const my_string& second)
{
    DnaPairCounts counts;
    s.count_pair_sites(first, second, counts);
    return s.distance_from_counts(code, counts);
}

}  // namespace

// Like the six methods after it, returns 1 when the distance is defined and 0 when not, and leaves
// the figures in PairDistance and PairVariance.
int PopulDNA::pairwise_difference(const my_string& first, const my_string& second)
{
    return method_on_texts(*this, 0, first, second);
}

int PopulDNA::jk_dist(const my_string& first, const my_string& second)
{
    return method_on_texts(*this, 1, first, second);
}

int PopulDNA::kim2p_dist(const my_string& first, const my_string& second)
{
    return method_on_texts(*this, 2, first, second);
}

int PopulDNA::proportion_difference(const my_string& first, const my_string& second)
{
    return method_on_texts(*this, 3, first, second);
}

int PopulDNA::tajnei_dist(const my_string& first, const my_string& second)
{
    return method_on_texts(*this, 4, first, second);
}

int PopulDNA::tamura_dist(const my_string& first, const my_string& second)
{
    return method_on_texts(*this, 5, first, second);
}

int PopulDNA::tamnei_dist(const my_string& first, const my_string& second)
{
    return method_on_texts(*this, 6, first, second);
}

int PopulDNA::comp_nucl_freq()
{
    // One positive frequency means the composition is already there, and it is kept. After a
    // change of the haplotypes the array must be zeroed first, or the old values stay in use.
    if (NuclFreq != nullptr)
        for (int k = 0; k < 4; ++k)
            if (NuclFreq[k] > 0.0) return 1;
    const int entries = haplotypes.item_count;
    if (entries == 0) {
        message_log.print_message(ERROR, "PopulDNA::comp_nucl_freq()", 108);
        return 0;
    }
    if (NuclFreq == nullptr) {
        NuclFreq = new (std::nothrow) double[4]();
        if (NuclFreq == nullptr) {
            message_log.print_message(MEMORY, "PopulDNA::comp_nucl_freq()", 0);
            return 0;
        }
    }
    double counts[4] = {0.0, 0.0, 0.0, 0.0};  // C, T, A, G
    double total = 0.0;
    constexpr double whole_limit = 9007199254740992.0;  // 2^53
    bool whole = true;
    for (int h = 0; h < entries; ++h) {
        const PHaploDef* entry = haplotypes[h];
        if (!entry || !entry->definition) continue;
        const my_string& text = entry->definition->data;
        const double copies = entry->count;
        // Once false, it stays false for the remaining entries. The sum tested bounds every count
        // as well, since no base can occur more often than there are characters.
        whole = whole && copies >= 0.0 && copies == std::floor(copies) && total + copies * text.length < whole_limit;
        if (whole) {
            // Whole copies so far: the sums of copies base by base are whole numbers, exact in doubles below
            // 2^53, so the bases are counted first and each count added once, the same sums.
            std::array<std::int64_t, 4> bases{};
            count_characters(text.text, static_cast<std::size_t>(text.length), std::array{'C', 'T', 'A', 'G'}, bases);
            for (int b = 0; b < 4; ++b) counts[b] += static_cast<double>(bases[b]) * copies;
        } else {
            // With fractional copies or huge sums, repeated addition rounds differently from one
            // product, so the copies are added base by base in text order.
            for (int k = 0; k < text.length; ++k) switch (text.text[k]) {
                    case 'C': counts[0] += copies; break;
                    case 'T': counts[1] += copies; break;
                    case 'A': counts[2] += copies; break;
                    case 'G': counts[3] += copies; break;
                    default: break;
                }
        }
        // Counts every character, gaps and unknown ones included. One copy of "ACGT--" gives total
        // = 6 and four values of 1/6, which the second division by their sum, 4/6, turns into 0.25
        // each.
        total += static_cast<double>(text.length) * copies;
    }
    for (int k = 0; k < 4; ++k) NuclFreq[k] = 0.0;
    if (total > 0.0) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) {
            NuclFreq[k] = counts[k] / total;
            sum += NuclFreq[k];
        }
        // Frequencies over the plain bases only.
        if (sum > 0.0)
            for (int k = 0; k < 4; ++k) NuclFreq[k] /= sum;
    }
    // Entries 0 and 3 are C and G. Without any character all four stay 0, the call still returns
    // 1, and the next call computes them again.
    GcContent = NuclFreq[0] + NuclFreq[3];
    return 1;
}
