// Test support: a plain, slow GSP sampler written step by step from its description, to check the sampler of
// phase/ draw for draw. It scans every gamete of every other individual position by position (doubles added one
// gamete after the other, scans stopped at two mismatches against both gametes), keeps every retained state of
// every individual, counts the distinct phases afterwards by comparing each state with the list built so far,
// and sorts and picks from those lists. It starts from a sample that TGenotSample::begin_run prepared (its
// heterozygous sites, windows and random initial phases) and shares the generator with it.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "foundation/random.h"
#include "project/gsp_sample.h"

namespace kavr_test {

// Runs a Markov chain over the gametic phases of the ambiguous individuals, then condenses the
// retained states into a best phase and random picks per individual. The constructor copies the
// starting state, and run drives step, which lets update or recombination work on one individual
// in place. Both score a window of positions around a heterozygous site with evaluate, whose
// counts come from the current gametes of the others, so each change affects later scores. The
// order and number of draws from u are part of the result: an added, dropped or moved draw shifts
// every later decision. Results are appended to best and picks, so one object serves one run.
class ReferenceSampler {
public:
    struct Individual {
        std::vector<int> alleles[2];
        std::vector<int> sizes[2];
        // hetSites holds window positions, and siteMap turns a position into a locus index,
        // negative where the position has no locus to compare. hetOrder holds indices into
        // hetSites, and isHet is indexed by position.
        std::vector<int> hetSites, siteMap, hetOrder, isHet;
        // Each heterozygous site h owns two windows, A and B, with a start position, a length and
        // the number of heterozygous positions inside. A start of -1 means that the window has not
        // been set yet.
        std::vector<int> startA, startB, lengthA, lengthB, hetA, hetB;
        // Score::spread from the last time each window was stored; choose_a weighs the two windows
        // by it.
        std::vector<double> spreadA, spreadB;
        int windowLength = 0;
        int hetCount = 0;
        // Number of retained states with this phase; set only on the entries of the distinct lists
        // and their copies.
        int count = 0;
        const std::vector<int>& view(int g, bool sizes_) const { return sizes_ ? sizes[g] : alleles[g]; }
    };

    std::vector<Individual> ind;
    std::vector<int> ambiguous;
    bool any_missing = false;
    bool use_sizes = false;
    int used_loci = 0;
    double alpha = 0, epsilon = 0, gamma = 0;
    // Results: best phase of every individual, and for every sampled file the phase picked for each individual.
    std::vector<Individual> best;
    std::vector<std::vector<Individual>> picks;

    explicit ReferenceSampler(const TGenotSample& s)
    {
        // With data type 2, which microsatellite samples have, window matching compares sizes
        // instead of allele indices. same_phase compares alleles in either case.
        use_sizes = s.dataType == 2;
        used_loci = s.numUsedLoci;
        any_missing = s.anyMissing;
        // Only the first numAmbiguous entries of the list are taken.
        ambiguous.assign(s.ambiguousList.begin(), s.ambiguousList.begin() + s.numAmbiguous);
        alpha = s.context.alpha;
        epsilon = s.context.epsilon;
        gamma = s.context.gamma;
        for (int i = 0; i < s.numIndividuals; ++i) {
            const TGenotIndividual& t = s.individuals[i];
            Individual r;
            for (int g = 0; g < 2; ++g) {
                r.alleles[g] = t.gamete[g].alleles;
                r.sizes[g] = t.gamete[g].sizes;
            }
            r.hetSites = t.hetSites;
            r.siteMap = t.siteMap;
            r.hetOrder = t.hetOrder;
            r.isHet.assign(t.isHetPosition.begin(), t.isHetPosition.end());
            r.windowLength = t.windowLength;
            r.hetCount = t.hetCount;
            // The arrays are indexed by heterozygous site but sized by used loci, which leaves
            // spare entries at the end. The -1 sends the first visit of a site to first_visit.
            r.startA.assign(used_loci, -1);
            r.startB.assign(used_loci, -1);
            r.lengthA.assign(used_loci, -1);
            r.lengthB.assign(used_loci, -1);
            r.hetA.assign(used_loci, 0);
            r.hetB.assign(used_loci, 0);
            r.spreadA.assign(used_loci, 0.0);
            r.spreadB.assign(used_loci, 0.0);
            ind.push_back(r);
        }
    }

    // One step changes one individual, so a burn-in of 2000, an interval of 20 and 100 samples
    // make 2000 + 20 * 100 = 4000 steps. Counting and sorting draw nothing, so the picks use the
    // numbers that directly follow the last step.
    void run(int burn_in, int interval, int samples, double share, bool files)
    {
        if (!ambiguous.empty()) {
            for (int t = 0; t < burn_in; ++t) step(share);
        }
        std::vector<std::vector<Individual>> retained(ind.size());
        if (!ambiguous.empty())
            for (int m = 0; m < samples; ++m) {
                for (int t = 0; t < interval; ++t) step(share);
                for (std::size_t i = 0; i < ind.size(); ++i) retained[i].push_back(ind[i]);
            }
        // Without retained states or ambiguous individuals, best and picks stay empty, and
        // retained[i][0] below is not read.
        if (samples <= 0 || ambiguous.empty()) return;
        std::vector<std::vector<Individual>> distinct(ind.size());
        for (std::size_t i = 0; i < ind.size(); ++i) {
            std::vector<Individual>& list = distinct[i];
            // A distinct phase is represented by its first retained state, so that state also
            // fixes which gamete comes first in the result.
            Individual first = retained[i][0];
            first.count = 1;
            list.push_back(first);
            for (int m = 1; m < samples; ++m) {
                bool found = false;
                for (Individual& e : list)
                    if (same_phase(e, retained[i][m])) {
                        ++e.count;
                        found = true;
                        break;
                    }
                if (!found) {
                    Individual st = retained[i][m];
                    st.count = 1;
                    list.push_back(st);
                }
            }
            sort_by_count(list);
            best.push_back(list[0]);
        }
        if (!files) return;
        for (int j = 1; j <= samples; ++j) {
            std::vector<Individual> file;
            // One draw per individual within each file, including individuals with a single
            // distinct phase; exchanging the two loops would hand the draws to other individuals.
            for (std::size_t i = 0; i < ind.size(); ++i) file.push_back(pick_weighted(distinct[i], samples));
            picks.push_back(file);
        }
    }

    // The seed is a fresh local at each call, so the sequence advances in the generator's own
    // state, which the other sampler uses too.
    static long double u()
    {
        int seed = 1;
        return ran3(&seed);
    }

    // A phase is an unordered pair of gametes: (1 2 / 3 4) equals (3 4 / 1 2) but not (3 2 / 1 4).
    // Loci with a missing allele in the first state are skipped. Checking only that state suffices
    // for two states of one individual, since swaps move alleles between gametes but keep them at
    // their locus.
    static bool same_phase(const Individual& a, const Individual& b)
    {
        const std::size_t n = a.alleles[0].size();
        auto ignored = [&](std::size_t l) { return a.alleles[0][l] == -1 || a.alleles[1][l] == -1; };
        bool straight = true;
        for (std::size_t l = 0; l < n; ++l)
            if (!ignored(l) && (a.alleles[0][l] != b.alleles[0][l] || a.alleles[1][l] != b.alleles[1][l]))
                straight = false;
        if (straight) return true;
        for (std::size_t l = 0; l < n; ++l)
            if (!ignored(l) && (a.alleles[0][l] != b.alleles[1][l] || a.alleles[1][l] != b.alleles[0][l]))
                return false;
        return true;
    }

    // The first greatest count to the front, then the heap sort of entries 1..n-1 by decreasing count.
    static void sort_by_count(std::vector<Individual>& a)
    {
        const int n = static_cast<int>(a.size());
        if (n == 0) return;
        int top = 0;
        for (int k = 1; k < n; ++k)
            if (a[k].count > a[top].count) top = k;
        std::swap(a[0], a[top]);
        const int m = n - 1;
        // With a single entry left, the loop below would take ir from 1 to 0 and miss its exit at
        // ir == 1.
        if (m < 2) return;
        // Entries 1..m form a 1-based heap with the smallest count at the root, and each root
        // moved to the end gives decreasing order. Counts 2, 5, 1, 3 become 5, 2, 1, 3 after the
        // swap above and end as 5, 3, 2, 1. The sort is not stable, and the order of equal counts
        // decides which phase pick_weighted returns.
        int l = m / 2 + 1;
        int ir = m;
        for (;;) {
            Individual t;
            if (l > 1) {
                --l;
                t = a[l];
            } else {
                t = a[ir];
                a[ir] = a[1];
                --ir;
                if (ir == 1) {
                    a[1] = t;
                    return;
                }
            }
            int i = l;
            int j = 2 * l;
            while (j <= ir) {
                if (j < ir && a[j + 1].count < a[j].count) ++j;
                if (a[j].count < t.count) {
                    a[i] = a[j];
                    i = j;
                    j += j;
                } else {
                    j = ir + 1;
                }
            }
            a[i] = t;
        }
    }

    // Walks the cumulative shares: with counts 5, 3, 2 out of 10 and a draw of 0.6, the sum
    // reaches 0.5, then 0.8, and the second entry is returned. The total must equal the sum of the
    // counts.
    static const Individual& pick_weighted(const std::vector<Individual>& list, int total)
    {
        const long double x = u();
        double sum = 0.0;
        for (const Individual& e : list) {
            sum += e.count * 1.0 / total;
            if (sum >= x) return e;
        }
        // Reached only if rounding leaves the sum just below the draw; the most frequent phase is
        // then taken.
        return list[0];
    }

    // The window counts of individual `who` over positions s..s+L-1 around focal position p.
    void counts(int who, int s, int L, int p, double exact[4], double near[4])
    {
        counts_impl(who, s, L, p, exact, near);
    }

private:
    // keep and swap weigh the present phase at the focal site against the exchanged one. info
    // measures how clearly the window tells them apart, and spread grows with the number of
    // matching gametes.
    struct Score {
        double keep, swap, ratio, info, spread;
    };

    // The kind of step costs a draw only when share is positive, so a share of 0 uses one draw
    // fewer per step.
    void step(double share)
    {
        const int pick = ambiguous[static_cast<int>(u() * ambiguous.size())];
        if (share > 0.0) {
            if (u() < share) recombination(pick);
            else update(pick);
        } else {
            update(pick);
        }
    }

    void swap_locus(Individual& I, int l)
    {
        std::swap(I.alleles[0][l], I.alleles[1][l]);
        if (use_sizes) std::swap(I.sizes[0][l], I.sizes[1][l]);
    }

    // For each gamete of the others that carries a focal allele, counts mismatches against both
    // backgrounds of the individual, leaving out the focal position. No mismatch adds to exact,
    // one adds to near, and more add nothing.
    void counts_impl(int who, int s, int L, int p, double exact[4], double near[4])
    {
        const Individual& I = ind[who];
        const std::vector<int>& g0 = I.view(0, use_sizes);
        const std::vector<int>& g1 = I.view(1, use_sizes);
        const int f = I.siteMap[p];
        const int a0 = g0[f];
        const int a1 = g1[f];
        for (int c = 0; c < 4; ++c) exact[c] = near[c] = 0.0;
        for (std::size_t j = 0; j < ind.size(); ++j) {
            if (static_cast<int>(j) == who) continue;
            for (int G = 0; G < 2; ++G) {
                const std::vector<int>& x = ind[j].view(G, use_sizes);
                if (!any_missing) {
                    int cell = -1;
                    if (x[f] == a0) cell = 0;
                    else if (x[f] == a1) cell = 1;
                    else continue;
                    int m0 = 0, m1 = 0;
                    for (int pos = s; pos < s + L; ++pos) {
                        const int l = I.siteMap[pos];
                        if (pos == p || l < 0) continue;
                        if (x[l] != g0[l]) ++m0;
                        if (x[l] != g1[l]) ++m1;
                        // Once both backgrounds have two mismatches the gamete can add nothing
                        // more, so stopping early leaves the result unchanged.
                        if (m0 > 1 && m1 > 1) break;
                    }
                    // cells: (a0,g0)=0, (a1,g0)=1, (a0,g1)=2, (a1,g1)=3
                    if (m0 == 0) exact[cell] += 1;
                    if (m0 == 1) near[cell] += 1;
                    if (m1 == 0) exact[cell + 2] += 1;
                    if (m1 == 1) near[cell + 2] += 1;
                    continue;
                }
                const bool case_a = x[f] == a0 || x[f] == -1;
                const bool case_b = x[f] == a1;
                if (!case_a && !case_b) continue;
                // With missing data a gamete counts by the fraction of the window that could be
                // compared. One missing position in a window of 5 gives 4 / 5 = 0.8. c0 and c1 can
                // differ because each background has its own missing loci.
                double c0 = L, c1 = L;
                int m0 = 0, m1 = 0;
                for (int pos = s; pos < s + L; ++pos) {
                    const int l = I.siteMap[pos];
                    if (pos == p || l < 0) continue;
                    if (x[l] == -1) {
                        c0 -= 1;
                        c1 -= 1;
                        continue;
                    }
                    if (g0[l] != -1) {
                        if (x[l] != g0[l]) ++m0;
                    } else {
                        c0 -= 1;
                    }
                    if (g1[l] != -1) {
                        if (x[l] != g1[l]) ++m1;
                    } else {
                        c1 -= 1;
                    }
                    if (m0 > 1 && m1 > 1) break;
                }
                auto add = [&](int cell) {
                    if (m0 == 0) exact[cell] += c0;
                    if (m0 == 1) near[cell] += 1.0 * c0;
                    if (m1 == 0) exact[cell + 2] += c1;
                    if (m1 == 1) near[cell + 2] += 1.0 * c1;
                };
                if (case_a) {
                    // A gamete missing at the focal position fits either allele, so it loses one
                    // more position of weight and is added to both cell 1 and cell 0.
                    if (x[f] == -1) {
                        c0 -= 1;
                        c1 -= 1;
                        c0 /= L;
                        c1 /= L;
                        add(1);
                    } else {
                        c0 /= L;
                        c1 /= L;
                    }
                    add(0);
                } else {
                    c0 /= L;
                    c1 /= L;
                    add(1);
                }
            }
        }
    }

    Score evaluate(int who, int s, int L, int p)
    {
        double ex[4], nr[4];
        counts(who, s, L, p, ex, nr);
        // The present phase pairs a0 with background 0 and a1 with background 1, cells 0 and 3;
        // the exchanged phase uses cells 1 and 2. With 3 exact and 2 near matches, epsilon 0.1 and
        // alpha 0.01, a term is 3 + 0.2 + 0.01 = 3.21.
        const double fk0 = ex[0] + epsilon * nr[0] + alpha;
        const double fk1 = ex[3] + epsilon * nr[3] + alpha;
        const double fs0 = ex[1] + epsilon * nr[1] + alpha;
        const double fs1 = ex[2] + epsilon * nr[2] + alpha;
        Score sc;
        sc.keep = fk0 * fk1;
        sc.swap = fs0 * fs1;
        // Avoids 0 / 0: two phases without any support count as equally likely, giving info 0.
        // Otherwise the larger weight is divided by the smaller, so info is not negative; 6
        // against 2 with gamma 0 gives ratio 3 and info 2.
        if (sc.keep + gamma == 0 && sc.swap + gamma == 0) sc.ratio = 1.0;
        else sc.ratio = sc.keep > sc.swap ? (sc.keep + gamma) / (sc.swap + gamma) : (sc.swap + gamma) / (sc.keep + gamma);
        sc.info = sc.ratio - 1;
        sc.spread = std::sqrt(fk0 + fk1 + fs0 + fs1);
        return sc;
    }

    void shuffle(Individual& I)
    {
        // The pass at a == 1 moves nothing but still uses a draw. Each shuffle starts from the
        // order the previous one left.
        for (int a = I.hetCount; a >= 1; --a) {
            const int j = static_cast<int>(u() * a);
            std::swap(I.hetOrder[j], I.hetOrder[a - 1]);
        }
    }

    // Sets the windows to reach the neighbouring heterozygous sites. With sites at 2, 5 and 9, the
    // middle one gets A = 2..5 and B = 5..9. The first and last sites get only A, and no draw is
    // made for them here. The first site reads hetSites[1], so at least two sites are required.
    Score first_visit(int who, int h, int p)
    {
        Individual& I = ind[who];
        int sa = h == 0 ? p : I.hetSites[h - 1];
        int la = h == 0 ? I.hetSites[1] - p + 1 : p - sa + 1;
        const Score A = evaluate(who, sa, la, p);
        I.startA[h] = sa;
        I.lengthA[h] = la;
        I.hetA[h] = 2;
        I.spreadA[h] = A.spread;
        if (h == 0 || h == I.hetCount - 1) {
            I.spreadB[h] = 0;
            return A;
        }
        const int sb = p;
        const int lb = I.hetSites[h + 1] - p + 1;
        const Score B = evaluate(who, sb, lb, p);
        I.startB[h] = sb;
        I.lengthB[h] = lb;
        I.hetB[h] = 2;
        I.spreadB[h] = B.spread;
        // Both windows are stored, but only one decides this visit, chosen in proportion to info:
        // 3 against 1 takes A with probability 0.75.
        const double pa = A.info + B.info > 0 ? A.info / (A.info + B.info) : 0.5;
        return u() < pa ? A : B;
    }

    void decide(int who, int p, const Score& sc)
    {
        // Weights of 3 for keep and 1 for swap keep the phase with probability 0.75. The draw is
        // made even when the outcome is certain.
        const double pk = sc.keep + sc.swap == 0 ? 0.5 : sc.keep / (sc.keep + sc.swap);
        if (u() <= pk) return;
        swap_locus(ind[who], ind[who].siteMap[p]);
    }

    bool choose_a(const Individual& I, int h)
    {
        const double sum = I.spreadA[h] + I.spreadB[h];
        // A spread of 0 for an unset B gives A probability 1. If both are 0, an unset B must still
        // not be chosen, because its start and length are -1.
        const double pa = sum > 0 ? I.spreadA[h] / sum : (I.startB[h] == -1 ? 1.0 : 0.5);
        return u() < pa;
    }

    // Visits each heterozygous site in random order: picks a window, may extend it by one
    // position, may shrink it by one, stores it, then decides the phase with the resulting window.
    // Later sites already see the swaps made at earlier ones.
    void update(int who)
    {
        Individual& I = ind[who];
        shuffle(I);
        for (int k = 0; k < I.hetCount; ++k) {
            const int h = I.hetOrder[k];
            const int p = I.hetSites[h];
            if (I.startA[h] == -1) {
                decide(who, p, first_visit(who, h, p));
                continue;
            }
            const bool a = choose_a(I, h);
            int s = a ? I.startA[h] : I.startB[h];
            int L = a ? I.lengthA[h] : I.lengthB[h];
            int het = a ? I.hetA[h] : I.hetB[h];
            Score cur = evaluate(who, s, L, p);
            bool can_left = s != 0;
            bool can_right = s + L < I.windowLength;
            // A window at the edge can grow in one direction only, and this coin halves how often
            // it tries. The draw is used even if the window already fills the whole range.
            if (p == 0) {
                if (u() < 0.5) can_right = false;
            }
            if (p == I.windowLength - 1) {
                if (u() < 0.5) can_left = false;
            }
            int dir = 0;
            // A draw of 0.5 or more goes left here, while the shrink step below goes left for a
            // draw under 0.5; the two must not be made alike.
            if (can_left && can_right) dir = static_cast<int>(2 * u()) == 1 ? -1 : 1;
            else if (can_left) dir = -1;
            else if (can_right) dir = 1;
            // The ratio of -1 marks that there is no extension to propose; the acceptance draw
            // below is still made.
            Score prop{0, 0, -1, 0, 0};
            int ps = s, pl = L, ph = het;
            if (dir == -1) {
                ps = s - 1;
                pl = L + 1;
                ph = het + (I.isHet[ps] ? 1 : 0);
            } else if (dir == 1) {
                pl = L + 1;
                ph = het + (I.isHet[s + L] ? 1 : 0);
            }
            if (dir != 0) {
                prop = evaluate(who, ps, pl, p);
                // The four terms sum to less than 1, too little support: info 0 makes pstay 1,
                // which rejects the extension.
                if (prop.spread < 1.0) prop.ratio = prop.info = 0;
            }
            const double pstay = cur.info + prop.info > 0 ? cur.info / (cur.info + prop.info) : 1.0;
            bool ext_left = false, ext_right = false;
            const long double x = u();
            if (!(x < pstay || prop.ratio < 0)) {
                cur = prop;
                s = ps;
                L = pl;
                het = ph;
                ext_left = dir == -1;
                ext_right = dir == 1;
            }
            const int end = s + L - 1;
            // An end may go only if it is not the focal site, was not added just now, and leaves
            // at least two heterozygous positions in the window.
            const bool drop_right = end != p && !ext_right && (!I.isHet[end] || het > 2);
            const bool drop_left = s != p && !ext_left && (!I.isHet[s] || het > 2);
            int drop = 0;
            if (drop_left && drop_right) drop = static_cast<int>(2 * u()) == 0 ? -1 : 1;
            else if (drop_left) drop = -1;
            else if (drop_right) drop = 1;
            if (drop != 0) {
                int ss = s, sl = L - 1, sh = het;
                if (drop == -1) {
                    ss = s + 1;
                    sh = het - (I.isHet[s] ? 1 : 0);
                } else {
                    sh = het - (I.isHet[end] ? 1 : 0);
                }
                const Score shr = evaluate(who, ss, sl, p);
                if (shr.ratio > 0) {
                    // When neither window is informative the shorter one wins, whereas the
                    // extension above stays with the current window in that case.
                    const double pkeep = cur.info + shr.info > 0 ? cur.info / (cur.info + shr.info) : 0.0;
                    if (!(u() < pkeep)) {
                        cur = shr;
                        s = ss;
                        L = sl;
                        het = sh;
                    }
                }
            }
            (a ? I.startA[h] : I.startB[h]) = s;
            (a ? I.lengthA[h] : I.lengthB[h]) = L;
            (a ? I.hetA[h] : I.hetB[h]) = het;
            (a ? I.spreadA[h] : I.spreadB[h]) = cur.spread;
            decide(who, p, cur);
        }
    }

    // Proposes exchanging all loci from a cut next to the focal site to the end, which changes the
    // phase between the two sides while leaving each side intact. Windows are not resized here.
    void recombination(int who)
    {
        Individual& I = ind[who];
        shuffle(I);
        for (int k = 0; k < I.hetCount; ++k) {
            const int h = I.hetOrder[k];
            const int p = I.hetSites[h];
            if (I.startA[h] == -1) {
                decide(who, p, first_visit(who, h, p));
                continue;
            }
            const bool a = choose_a(I, h);
            const int s = a ? I.startA[h] : I.startB[h];
            const int L = a ? I.lengthA[h] : I.lengthB[h];
            const int het = a ? I.hetA[h] : I.hetB[h];
            const Score before = evaluate(who, s, L, p);
            const int f = I.siteMap[p];
            int c;
            // The cut falls after the first site and before the last one, because on the other
            // side there is no further listed heterozygous site to separate from it.
            if (h == 0) c = f + 1;
            else if (h == I.hetCount - 1) c = f;
            else c = u() < 0.5 ? f : f + 1;
            for (int l = c; l < used_loci; ++l) swap_locus(I, l);
            const Score after = evaluate(who, s, L, p);
            const long double x = u();
            double spread = after.spread;
            // A keep weight of 2 before and 6 after accepts the exchange with probability 0.75.
            // The equality test also covers both being 0, where the quotient is not a number and
            // the first comparison is false. Repeating the swaps restores the old state exactly.
            if (x >= after.keep / (after.keep + before.keep) || after.keep == before.keep) {
                for (int l = c; l < used_loci; ++l) swap_locus(I, l);
                spread = before.spread;
            }
            (a ? I.spreadA[h] : I.spreadB[h]) = spread;
            // Both windows take the chosen extent, and only the chosen one gets the new spread.
            // They can part again in update, which stores just the window it used.
            I.startA[h] = I.startB[h] = s;
            I.lengthA[h] = I.lengthB[h] = L;
            I.hetA[h] = I.hetB[h] = het;
        }
    }
};

}  // namespace kavr_test
