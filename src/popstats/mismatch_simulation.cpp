// The simulated data sets of the mismatch bootstraps: a genealogy of the sample's size under the sudden or the
// spatial expansion with a new allele at every mutation, and the mismatch distribution of its leaves.
//
// The distribution comes from the distinct leaf sequences, each compared once with every other and weighted by
// the product of their copies. Every leaf becomes a bit row over the polymorphic sites (one bit for a site of
// two alleles, one bit per allele for a site of more), and equal rows are grouped; the number of sites at which
// two sequences differ then comes from population counts of the exclusive or of their rows. The mutations are
// recorded as they are placed rather than written into every node's sequence: the states present at each site
// come from the leaves below each mutation, and each node's row from its parent's. All scratch is kept in the
// fit object and reused from one replicate to the next.
#include <algorithm>
#include <cstdint>

#include "foundation/errors.h"
#include "popstats/mismatch_fit.h"
#include "popstats/pair_differences.h"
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
    sample->build_sudden_expansion_tree(expansion_time, ratio, n_genes);
    const int made = mutated_mismatch(x, y, mu);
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
    sample->build_spatial_expansion_tree(expansion_time, half_m, n_genes);
    const int made = mutated_mismatch(x, y, mu);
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

    // Only sites the hits table says were hit can differ, when it describes these leaves. The scans below go
    // leaf by leaf, each leaf's states being one array.
    const bool hits_known = SiteHits.item_count == sites;
    site_states.clear();
    for (int s = 0; s < sites; ++s)
        if (!hits_known || SiteHits.slots[s] != 0) site_states.push_back(s);
    const int hit = static_cast<int>(site_states.size());
    site_low.resize(hit);
    site_high.resize(hit);
    for (int k = 0; k < hit; ++k) site_low[k] = site_high[k] = leaves[0].seq->data[site_states[k]];
    for (int leaf = 1; leaf < n; ++leaf) {
        const int* states = leaves[leaf].seq->data;
        for (int k = 0; k < hit; ++k) {
            const int v = states[site_states[k]];
            site_low[k] = std::min(site_low[k], v);
            site_high[k] = std::max(site_high[k], v);
        }
    }
    // Polymorphic sites: some leaf differs from the others.
    int polymorphic_sites = 0;
    for (int k = 0; k < hit; ++k)
        if (site_low[k] != site_high[k]) {
            site_states[polymorphic_sites] = site_states[k];
            site_low[polymorphic_sites] = site_low[k];
            site_high[polymorphic_sites] = site_high[k];
            ++polymorphic_sites;
        }
    sim_pol_sites = static_cast<double>(polymorphic_sites);

    // The alleles present at each polymorphic site, from its lowest to its highest state.
    state_bit.assign(polymorphic_sites + 1, 0);
    for (int k = 0; k < polymorphic_sites; ++k)
        state_bit[k + 1] = state_bit[k] + (site_high[k] - site_low[k] + 1);
    allele_code.assign(state_bit[polymorphic_sites], -1);
    for (int leaf = 0; leaf < n; ++leaf) {
        const int* states = leaves[leaf].seq->data;
        for (int k = 0; k < polymorphic_sites; ++k)
            allele_code[state_bit[k] + states[site_states[k]] - site_low[k]] = 0;
    }
    int binary_words = 0;
    int words = 0;
    code_alleles(polymorphic_sites, binary_words, words);
    leaf_bits.assign(static_cast<std::size_t>(n) * words, 0);
    for (int leaf = 0; leaf < n; ++leaf) {
        const int* states = leaves[leaf].seq->data;
        std::uint64_t* row = leaf_bits.data() + static_cast<std::size_t>(leaf) * words;
        for (int k = 0; k < polymorphic_sites; ++k) {
            const int bit = allele_code[state_bit[k] + states[site_states[k]] - site_low[k]];
            if (bit >= 0) row[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
    }
    count_leaf_rows(y, n, count, polymorphic_sites, binary_words, words);
    return 1;
}

int ann_missmatch::code_alleles(int sites, int& binary_words, int& words)
{
    int polymorphic_sites = 0;
    int binary = 0;
    int multi = 0;
    for (int k = 0; k < sites; ++k) {
        int present = 0;
        for (int a = state_bit[k]; a < state_bit[k + 1]; ++a) present += allele_code[a] == 0;
        if (present < 2) continue;
        ++polymorphic_sites;
        if (present == 2)
            ++binary;
        else
            multi += present;
    }
    binary_words = (binary + 63) / 64;
    words = binary_words + (multi + 63) / 64;
    binary = 0;
    multi = binary_words * 64;
    for (int k = 0; k < sites; ++k) {
        const int first = state_bit[k], end = state_bit[k + 1];
        int present = 0;
        for (int a = first; a < end; ++a) present += allele_code[a] == 0;
        if (present == 1) {
            for (int a = first; a < end; ++a) allele_code[a] = -1;
        } else if (present == 2) {
            int high = end - 1;
            while (allele_code[high] != 0) --high;
            for (int a = first; a < high; ++a) allele_code[a] = -1;
            allele_code[high] = binary++;
        } else {
            for (int a = first; a < end; ++a)
                if (allele_code[a] == 0) allele_code[a] = multi++;
        }
    }
    return polymorphic_sites;
}

void ann_missmatch::count_leaf_rows(double* y, int n, int count, int polymorphic_sites, int binary_words, int words)
{
    // Distinct sequences (equal rows), each with its number of copies.
    row_groups.reset(n);
    haplotype_copies.clear();
    allele_bits.clear();
    for (int leaf = 0; leaf < n; ++leaf) {
        const std::uint64_t* row = leaf_bits.data() + static_cast<std::size_t>(leaf) * words;
        bool added = false;
        const int g = row_groups.group_of(hash_row(row, words), [&](int group) {
            return std::equal(row, row + words, allele_bits.begin() + static_cast<std::ptrdiff_t>(group) * words);
        }, added);
        if (added) {
            allele_bits.insert(allele_bits.end(), row, row + words);
            haplotype_copies.push_back(1);
        } else {
            ++haplotype_copies[g];
        }
    }
    const int distinct = row_groups.groups();

    pair_counts.assign(polymorphic_sites + 1, 0);
    for (int a = 0; a < distinct; ++a) pair_counts[0] += haplotype_copies[a] * (haplotype_copies[a] - 1) / 2;
    kavr::count_pair_differences(allele_bits.data(), distinct, binary_words, words, haplotype_copies.data(),
                                 pair_counts.data());
    for (int m = 0; m <= polymorphic_sites && m < count - 1; ++m) y[m + 1] += static_cast<double>(pair_counts[m]);
    const double pairs = 0.5 * n * (n - 1.0);
    for (int j = 1; j <= count - 1; ++j) y[j] /= pairs;
}

int ann_missmatch::mutated_mismatch(double* x, double* y, double mu)
{
    const int n = static_cast<int>(sample->sample_size);
    TTree& tree = sample->Genealogy;
    if (n >= 2 && n == tree.n &&
        mutations.place(tree, mu, n_sites, kNewAlleleModel, kRateShape, kFirstRate, kFirstShare, kTransitionShare)) {
        sample->NumSimMutations = mutations.placed;
        return mismatch_from_mutations(x, y, n, capacity);
    }
    sample->sprinkle_mutations(&mu, &n_sites, &kNewAlleleModel, &kRateShape, &kFirstRate, &kFirstShare,
                               &kTransitionShare);
    return simulated_mismatch(x, y, n, capacity);
}

int ann_missmatch::mismatch_from_mutations(double* x, double* y, int n, int count)
{
    for (int j = 1; j <= count - 1; ++j) {
        x[j] = j - 1;
        y[j] = 0.0;
    }
    const TNode* nodes = sample->Genealogy.nodes;
    const NodeMutations& m = mutations;
    const int sites = m.sites;
    const int node_count = 2 * n - 1;
    const int root = node_count - 1;

    // Leaves below every node; the builders number every parent after its children.
    node_leaves.resize(node_count);
    for (int i = 0; i < n; ++i) node_leaves[i] = 1;
    for (int i = n; i < node_count; ++i)
        node_leaves[i] = node_leaves[nodes[i].left - nodes] + node_leaves[nodes[i].right - nodes];

    // The states each site can hold, from the lowest to the highest of the root's and the mutations'.
    site_low.assign(m.root_states.begin(), m.root_states.end());
    site_high.assign(m.root_states.begin(), m.root_states.end());
    const int mutation_count = static_cast<int>(m.site.size());
    for (int e = 0; e < mutation_count; ++e) {
        site_low[m.site[e]] = std::min(site_low[m.site[e]], m.state[e]);
        site_high[m.site[e]] = std::max(site_high[m.site[e]], m.state[e]);
    }
    state_bit.resize(sites + 1);
    state_bit[0] = 0;
    for (int s = 0; s < sites; ++s) state_bit[s + 1] = state_bit[s] + (site_high[s] - site_low[s] + 1);
    // Copies of every state among the leaves: all of them start in the root's, and a mutation moves the leaves
    // below its node from the state it replaces to the one it gives.
    allele_copies.assign(state_bit[sites], 0);
    for (int s = 0; s < sites; ++s) allele_copies[state_bit[s] + m.root_states[s] - site_low[s]] = n;
    for (int i = 0; i < root; ++i)
        for (int e = m.first[i]; e < m.end[i]; ++e) {
            const int base = state_bit[m.site[e]] - site_low[m.site[e]];
            allele_copies[base + m.previous[e]] -= node_leaves[i];
            allele_copies[base + m.state[e]] += node_leaves[i];
        }

    // Bits as simulated_mismatch gives them.
    allele_code.resize(state_bit[sites]);
    for (int a = 0; a < state_bit[sites]; ++a) allele_code[a] = allele_copies[a] > 0 ? 0 : -1;
    int binary_words = 0;
    int words = 0;
    const int polymorphic_sites = code_alleles(sites, binary_words, words);
    sim_pol_sites = static_cast<double>(polymorphic_sites);

    // The row of every node from its parent's, by the mutations between them; the leaves' rows come first.
    leaf_bits.resize(static_cast<std::size_t>(node_count) * words);
    std::uint64_t* const rows = leaf_bits.data();
    std::uint64_t* row = rows + static_cast<std::size_t>(root) * words;
    std::fill(row, row + words, std::uint64_t{0});
    for (int s = 0; s < sites; ++s) {
        const int bit = allele_code[state_bit[s] + m.root_states[s] - site_low[s]];
        if (bit >= 0) row[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
    for (int i = root - 1; i >= 0; --i) {
        row = rows + static_cast<std::size_t>(i) * words;
        const std::uint64_t* parent = rows + static_cast<std::size_t>(nodes[i].parent - nodes) * words;
        std::copy(parent, parent + words, row);
        for (int e = m.first[i]; e < m.end[i]; ++e) {
            const int base = state_bit[m.site[e]] - site_low[m.site[e]];
            const int cleared = allele_code[base + m.previous[e]];
            if (cleared >= 0) row[cleared / 64] &= ~(std::uint64_t{1} << (cleared % 64));
            const int set = allele_code[base + m.state[e]];
            if (set >= 0) row[set / 64] |= std::uint64_t{1} << (set % 64);
        }
    }
    count_leaf_rows(y, n, count, polymorphic_sites, binary_words, words);
    return 1;
}
