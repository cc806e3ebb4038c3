// The simulated data sets of the mismatch bootstraps: a genealogy of the sample's size under the sudden or the
// spatial expansion with a new allele at every mutation, and the mismatch distribution of its leaves.
//
// The distribution comes from the distinct leaf sequences: identical leaves are grouped first, and each distinct
// sequence becomes a bit set with one bit per allele of every polymorphic site, so that the number of sites at
// which two sequences differ is half the bits of their exclusive or. All scratch is kept in the fit object and
// reused from one replicate to the next.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "foundation/errors.h"
#include "popstats/mismatch_fit.h"
#include "popstats/spatial_expansion.h"
#include "project/popgenetics.h"

namespace {

// Mutation arguments of the bootstraps: a new allele at every hit (model 3), uniform site rates.
constexpr int kNewAlleleModel = 3;
constexpr double kRateShape = -1.0;
constexpr double kFirstRate = 1.0;
constexpr double kFirstShare = 1.0;
constexpr double kTransitionShare = 0.33;

void empty_hits_table(const PopGenetics& sample)
{
    if (sample.Genealogy.nodes && sample.Genealogy.n > 0) SiteHits.Flush();
}

}  // namespace

void ann_missmatch::prepare_simulation()
{
    if (sample) sample->Genealogy.set_sample_size(static_cast<int>(sample->sample_size));
}

int ann_missmatch::simulate_data_set(double* x, double* y)
{
    double mu = 0.5 * theta1 / n_genes;
    if (theta1 <= 0.0) {
        empty_hits_table(*sample);
        return 0;
    }
    double ratio = theta0 / theta1;
    if (ratio < 1.0 / n_genes) ratio = 1.0 / n_genes;
    double expansion_time = 0.5 * tau / (n_genes * mu);
    sample->simulate_sudden_expansion(&mu, &n_sites, &kNewAlleleModel, &kRateShape, &kFirstRate, &kFirstShare,
                                      &kTransitionShare, &expansion_time, &ratio, &n_genes);
    const int made = simulated_mismatch(x, y, static_cast<int>(sample->sample_size), capacity);
    empty_hits_table(*sample);
    return made;
}

bool mismatchSpatialExpansion::simulate_data_set(double* x, double* y)
{
    double mu = 0.5 * theta1 / n_genes;
    double half_m = 0.5 * M;
    if (theta1 <= 0.0) {
        empty_hits_table(*sample);
        return false;
    }
    double expansion_time = tau / theta1;
    sample->simulate_spatial_expansion(&mu, &n_sites, &kNewAlleleModel, &kRateShape, &kFirstRate, &kFirstShare,
                                       &kTransitionShare, &expansion_time, &half_m, &n_genes);
    const int made = simulated_mismatch(x, y, static_cast<int>(sample->sample_size), capacity);
    empty_hits_table(*sample);
    return made != 0;
}

int ann_missmatch::simulated_mismatch(double* x, double* y, int n, int count)
{
    const TTree& tree = sample->Genealogy;
    if (n != tree.n || n < 2 || !tree.nodes) {
        if (log_stream) *log_stream << "Problem with population sample size in simulation" << "\n";
        return 0;
    }
    for (int j = 1; j <= count - 1; ++j) {
        x[j] = j - 1;
        y[j] = 0.0;
    }
    const TNode* leaves = tree.nodes;
    const int sites = leaves[0].seq ? leaves[0].seq->size : 0;
    auto state = [&](int leaf, int site) { return leaves[leaf].seq->data[site]; };

    // Polymorphic sites, with the largest allele number met at each (alleles are hit counts). Only sites the
    // hits table says were hit can differ, when it describes these leaves.
    const bool hits_known = SiteHits.item_count == sites;
    site_states.clear();
    state_bit.clear();
    int bits = 0;
    for (int s = 0; s < sites; ++s) {
        if (hits_known && SiteHits.slots[s] == 0) continue;
        const int first = state(0, s);
        int largest = first;
        bool polymorphic = false;
        for (int leaf = 1; leaf < n; ++leaf) {
            const int v = state(leaf, s);
            polymorphic |= v != first;
            largest = std::max(largest, v);
        }
        if (!polymorphic) continue;
        site_states.push_back(s);
        state_bit.push_back(bits);
        bits += largest + 1;
    }
    sim_pol_sites = static_cast<double>(site_states.size());
    const int polymorphic_sites = static_cast<int>(site_states.size());

    // Distinct sequences: leaves ordered by their alleles at the polymorphic sites, equal runs merged.
    leaf_haplotype.resize(n);
    for (int leaf = 0; leaf < n; ++leaf) leaf_haplotype[leaf] = leaf;
    std::sort(leaf_haplotype.begin(), leaf_haplotype.end(), [&](int a, int b) {
        for (int k = 0; k < polymorphic_sites; ++k) {
            const int sa = state(a, site_states[k]), sb = state(b, site_states[k]);
            if (sa != sb) return sa < sb;
        }
        return a < b;
    });
    const int words = (bits + 63) / 64;
    haplotype_copies.clear();
    allele_bits.clear();
    for (int r = 0; r < n; ++r) {
        const int leaf = leaf_haplotype[r];
        bool same = r > 0;
        for (int k = 0; same && k < polymorphic_sites; ++k)
            same = state(leaf, site_states[k]) == state(leaf_haplotype[r - 1], site_states[k]);
        if (same) {
            ++haplotype_copies.back();
            continue;
        }
        haplotype_copies.push_back(1);
        const std::size_t base = allele_bits.size();
        allele_bits.resize(base + words, 0);
        for (int k = 0; k < polymorphic_sites; ++k) {
            const int bit = state_bit[k] + state(leaf, site_states[k]);
            allele_bits[base + bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
    }

    const int distinct = static_cast<int>(haplotype_copies.size());
    pair_counts.assign(polymorphic_sites + 1, 0);
    for (int a = 0; a < distinct; ++a) {
        const std::int64_t ca = haplotype_copies[a];
        pair_counts[0] += ca * (ca - 1) / 2;
        const std::uint64_t* bits_a = allele_bits.data() + static_cast<std::size_t>(a) * words;
        for (int b = 0; b < a; ++b) {
            const std::uint64_t* bits_b = allele_bits.data() + static_cast<std::size_t>(b) * words;
            int differing = 0;
            for (int w = 0; w < words; ++w) differing += std::popcount(bits_a[w] ^ bits_b[w]);
            pair_counts[differing / 2] += ca * haplotype_copies[b];
        }
    }
    for (int m = 0; m <= polymorphic_sites && m < count - 1; ++m) y[m + 1] += static_cast<double>(pair_counts[m]);
    const double pairs = 0.5 * n * (n - 1.0);
    for (int j = 1; j <= count - 1; ++j) y[j] /= pairs;
    return 1;
}
