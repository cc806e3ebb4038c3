// The counts of a DNA pair's differences by class, and the pairwise difference method, inline: a distance matrix
// of thousands of sequences measures millions of pairs by them, each in a few additions.
#pragma once

#include "popstats/pair_sites.h"

inline int dna_transitions(const DnaPairCounts& c) { return c.kinds[KIND_TC] + c.kinds[KIND_GA]; }

inline int dna_plain_transversions(const DnaPairCounts& c)
{
    return c.kinds[KIND_AC] + c.kinds[KIND_AT] + c.kinds[KIND_GC] + c.kinds[KIND_GT];
}

inline int dna_transversions(const DnaPairCounts& c) { return dna_plain_transversions(c) + c.kinds[KIND_TRANSVERSION]; }

// Compared sites L and weighted differences D of the pairwise and proportion methods.
inline void dna_weighted_sites(const DnaModel& m, const DnaPairCounts& c, double& L, double& D)
{
    const double tw = m.transition_weight, tvw = m.transversion_weight, dw = m.deletion_weight;
    const bool ts_on = tw > 0.0, tv_on = tvw > 0.0, del_on = dw > 0.0;
    const int n_ts = dna_transitions(c), n_tv = dna_transversions(c), n_del = c.kinds[KIND_INDEL];
    const int n_und = c.kinds[KIND_UNDETERMINED];
    double dts = 0.0, dtv = 0.0, ddel = 0.0;
    L = c.equal_sites + c.kinds[KIND_GAP_OTHER] + c.kinds[KIND_MISSING] + c.kinds[KIND_OTHER];
    if (ts_on) {
        dts += n_ts * tw;
        L += n_ts * tw;
    } else {
        L += n_ts;
    }
    if (tv_on) {
        dtv += n_tv * tvw;
        L += n_tv * tvw;
    } else {
        L += n_tv;
    }
    if (del_on) {
        ddel += n_del * dw;
        L += n_del * dw;
    } else {
        L += n_del;
    }
    // A difference of undetermined kind is charged the smaller weight.
    if (ts_on && tv_on) {
        if (tw > tvw) {
            dtv += n_und * tvw;
            L += n_und * tvw;
        } else {
            dts += n_und * tw;
            L += n_und * tw;
        }
    } else if (ts_on) {
        L += n_und * tw;
    } else if (tv_on) {
        L += n_und * tvw;
    } else {
        L += n_und;
    }
    D = dts + dtv + ddel;
}

// The pairwise difference (method code 0, and every code without a method of its own): the weighted differences
// and their variance; always defined. Without `WithVariance` the variance is left as it is.
template <bool WithVariance = true>
inline void dna_pairwise_difference(const DnaModel& m, const DnaPairCounts& c, double& distance, double& variance)
{
    double L, D;
    if (m.transition_weight == 1.0 && m.transversion_weight == 1.0 && m.deletion_weight == 1.0) {
        // Unit weights (the usual case): L and D are whole numbers, which doubles sum exactly in any order, so
        // they are summed as integers.
        const int differences =
            dna_transitions(c) + dna_transversions(c) + c.kinds[KIND_INDEL] + c.kinds[KIND_UNDETERMINED];
        D = differences;
        L = c.equal_sites + c.kinds[KIND_GAP_OTHER] + c.kinds[KIND_MISSING] + c.kinds[KIND_OTHER] + differences;
    } else {
        dna_weighted_sites(m, c, L, D);
    }
    distance = D;
    if constexpr (WithVariance) {
        const double p = L > 0.0 ? D / L : 0.0;
        variance = L * p * (1.0 - p);
    }
}
