// Genealogies under constant size, sudden expansion and spatial expansion; mutations under four models; the
// simulated sample read back from the leaves, literally or as the summary the neutrality tests need.
#include "popstats/coalescent.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/errors.h"
#include "foundation/public.h"
#include "foundation/random.h"
#include "popstats/hash_groups.h"
#include "project/popgenetics.h"

GammaRates SiteRates;
int SiteCounter = 0;

namespace {

// The uniform draw of the simulation; a seed of 1 only continues the shared sequence.
inline double uniform()
{
    int seed = 1;
    return static_cast<double>(ran3(&seed));
}

// The lineage list of the genealogy being built; its storage serves every build of the run.
TListNode lineages;

// Joins two lineages picked at random from the first `b` of the list into `node`: the first pick becomes the
// left child and its slot takes the last lineage; the second becomes the right child and its slot takes `node`.
void join_two(TListNode& list, int b, TNode* node)
{
    int i = static_cast<int>(uniform() * b);
    node->left = list.items[i];
    node->left->parent = node;
    list.items[i] = list.items[b - 1];
    i = static_cast<int>(uniform() * (b - 1));
    node->right = list.items[i];
    node->right->parent = node;
    list.items[i] = node;
}

constexpr int kStateA = 0, kStateG = 1, kStateC = 2, kStateT = 3;

// Transitions are A <-> G and C <-> T (states 0 <-> 1, 2 <-> 3).
inline bool is_transition(int a, int b) { return (a ^ b) == 1; }

// The sum over pairs of gene copies of their weighted differences can come from the copies of each state at each
// site (pairs of states a, b add c_a c_b times their weight) instead of from every pair of distinct sequences.
// The two agree to the last bit when every term and partial sum of the pairwise loop is a whole number below 2^53:
// whole weights (one at or below 0 charges nothing), and the largest weight times the sites times the pairs below
// 2^53.
struct CountedPairs {
    bool usable = false;
    std::uint64_t transition = 0;
    std::uint64_t transversion = 0;
};

CountedPairs counted_pairs(int model, int n, int sites, double transition_weight, double transversion_weight)
{
    CountedPairs c;
    if (model != 1 && model != 2) return c;
    const double ts = model == 2 && !(transition_weight > 0.0) ? 0.0 : model == 2 ? transition_weight : 1.0;
    const double tv = model == 2 && !(transversion_weight > 0.0) ? 0.0 : model == 2 ? transversion_weight : 1.0;
    constexpr long double exact = 9007199254740992.0L;  // 2^53
    const auto whole = [&](double w) { return w < static_cast<double>(exact) && std::floor(w) == w; };
    if (!whole(ts) || !whole(tv)) return c;
    const long double bound = static_cast<long double>(ts > tv ? ts : tv) * sites * (0.5L * n * (n - 1.0L));
    if (!(bound < exact)) return c;
    c.usable = true;
    c.transition = static_cast<std::uint64_t>(ts);
    c.transversion = static_cast<std::uint64_t>(tv);
    return c;
}

// One site's sum from the copies of states 0 to 3 (A, G, C, T; two states hold 0 and 1).
inline std::uint64_t site_pair_sum(const std::uint64_t* c, const CountedPairs& w)
{
    return w.transition * (c[0] * c[1] + c[2] * c[3]) + w.transversion * ((c[0] + c[1]) * (c[2] + c[3]));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Lineage list and genealogies

int TListNode::reset(int size, TNode* tree)
{
    if (size > capacity_) {
        TNode** fresh = new (std::nothrow) TNode*[size];
        if (!fresh) {
            message_log.print_message(MEMORY, "TListNode::TListNode(const int size, TNode * tree)", 0);
            return 0;
        }
        delete[] items;
        items = fresh;
        capacity_ = size;
    }
    count = size;
    for (int i = 0; i < size; ++i) {
        items[i] = tree + i;
        tree[i].time = 0.0;
        tree[i].left = tree[i].right = nullptr;
    }
    return 1;
}

void TTree::build_coalescent()
{
    if (n < 2 || !lineages.reset(n, nodes)) return;
    // All times first, then the topology.
    double t = 0.0;
    for (int b = n; b >= 2; --b) {
        t -= 2.0 * std::log(1.0 - uniform()) / (static_cast<double>(b) * (b - 1));
        nodes[2 * n - b].time = t;
    }
    for (int i = n; i >= 2; --i) join_two(lineages, i, nodes + 2 * n - i);
    nodes[2 * n - 2].parent = nullptr;
}

void TTree::build_coalescent_expansion(double T, double M)
{
    if (n < 2 || !lineages.reset(n, nodes)) return;
    // Lineages scattered away before T, in the order they left; they all return at T.
    static std::vector<TNode*> scattered;
    scattered.clear();
    scattered.reserve(n);
    TNode** active = lineages.items;
    int b = n;
    double t = 0.0;
    int next = n;
    while (b + static_cast<int>(scattered.size()) > 1) {
        if (t >= T) {
            t -= std::log(1.0 - uniform()) / (static_cast<double>(b) * (b - 1) / 2.0);
            TNode* node = nodes + next++;
            node->time = t;
            join_two(lineages, b, node);
            --b;
            continue;
        }
        if (b == 0)
            t = T;
        else
            t -= std::log(1.0 - uniform()) / (b * ((b - 1) / 2.0 + M));
        if (t >= T) {
            for (TNode* lineage : scattered) active[b++] = lineage;
            scattered.clear();
            t = T;
            continue;
        }
        if (uniform() < 2.0 * M / (2.0 * M + b - 1)) {
            const int i = static_cast<int>(uniform() * b);
            scattered.push_back(active[i]);
            active[i] = active[b - 1];
            --b;
        } else {
            TNode* node = nodes + next++;
            node->time = t;
            join_two(lineages, b, node);
            --b;
        }
    }
    nodes[2 * n - 2].parent = nullptr;
}

void TTree::rescale_old_times(double T, double f)
{
    for (int i = n; i < 2 * n - 1; ++i)
        if (nodes[i].time > T) nodes[i].time = T + (nodes[i].time - T) * f;
}

void TTree::scale_times(int s)
{
    for (int i = n; i < 2 * n - 1; ++i) nodes[i].time *= s;
}

void PopGenetics::build_constant_size_tree()
{
    NodeCounter = 0;
    SiteCounter = 0;
    Genealogy.n = static_cast<int>(sample_size);
    Genealogy.build_coalescent();
}

void PopGenetics::build_sudden_expansion_tree(double T, double f, int s)
{
    build_constant_size_tree();
    Genealogy.rescale_old_times(T, f);
    Genealogy.scale_times(s);
}

void PopGenetics::build_spatial_expansion_tree(double T, double M, int s)
{
    NodeCounter = 0;
    SiteCounter = 0;
    Genealogy.n = static_cast<int>(sample_size);
    Genealogy.build_coalescent_expansion(T, M);
    Genealogy.scale_times(s);
}

// ---------------------------------------------------------------------------------------------------------
// Site rates

void GammaRates::release()
{
    delete[] rates;
    delete[] cumulative;
    rates = cumulative = nullptr;
    n_sites = 0;
}

void GammaRates::draw(double a, double r0, double p)
{
    shape = a;
    first_rate = r0;
    first_count = static_cast<int>(n_sites * p + 1);
    double sum = 0.0;
    for (int i = 0; i < n_sites; ++i) {
        if (a > 0.0)
            rates[i] = gamma_deviate(a);
        else
            rates[i] = i < first_count ? r0 : 1.0;
        sum += rates[i];
    }
    double running = 0.0;
    for (int i = 0; i < n_sites; ++i) {
        rates[i] /= sum;
        running += rates[i];
        cumulative[i] = running;
    }
}

int GammaRates::build(int n, double a, double r0, double p)
{
    release();
    if (n < 1) return 0;
    rates = new (std::nothrow) double[n];
    cumulative = new (std::nothrow) double[n];
    if (!rates || !cumulative) {
        release();
        if (log_stream) *log_stream << "\nGammaRates::build(const int n, const double& a): unable to allocate memory\n";
        return 0;
    }
    n_sites = n;
    draw(a, r0, p);
    return n;
}

int GammaRates::rebuild(int n, double a, double r0, double p)
{
    if (n != n_sites) return build(n, a, r0, p);
    draw(a, r0, p);
    return n;
}

int GammaRates::site_for(double u) const
{
    // The running sums never decrease, so the first one above u is found by bisection.
    int lo = 0, hi = n_sites - 1;
    if (hi < 0) return 0;
    if (!(cumulative[hi] > u)) return hi;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (cumulative[mid] > u)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// ---------------------------------------------------------------------------------------------------------
// Mutations

namespace {

struct MutationWalk {
    double mu;
    int L;
    int model;
    double a;
    double ts;
    long* hits;
    int placed;
};

int choose_site(const MutationWalk& w)
{
    if (std::fabs(w.a) >= 1e-7) return SiteRates.site_for(uniform());
    if (SiteCounter < w.L) return SiteCounter;
    return static_cast<int>(uniform() * w.L);
}

void mutate(int& state, int site, const MutationWalk& w)
{
    switch (w.model) {
        case 0: state += uniform() < 0.5 ? -1 : 1; break;
        case 1: state = state == 0 ? 1 : 0; break;
        case 2:
            if (uniform() < w.ts) {
                state ^= 1;  // A <-> G, C <-> T
            } else {
                const bool low = uniform() < 0.5;
                if (state == kStateA || state == kStateG)
                    state = low ? kStateC : kStateT;
                else
                    state = low ? kStateA : kStateG;
            }
            break;
        case 3: state = static_cast<int>(w.hits[site]); break;
        default: break;
    }
}

// One mutation on the sequence `states` of the walk: its site drawn, the hits table and the counters kept. Returns
// the site; `before` takes the state it had.
int place_mutation(MutationWalk& w, int* states, int& before)
{
    const int site = choose_site(w);
    ++w.hits[site];
    before = states[site];
    mutate(states[site], site, w);
    ++SiteCounter;
    ++w.placed;
    return site;
}

void sprinkle_mutations_on_node(TNode* node, int m, MutationWalk& w)
{
    node->nsites = w.L;
    // A later series with another number of sites gives the root sequences of the new length; children follow
    // through the copy.
    if (!node->seq || (!node->parent && node->seq->size != w.L)) {
        delete node->seq;
        node->seq = new myVectInt(w.L);
    }
    if (!node->parent) {
        int* state = node->seq->data;
        for (int i = 0; i < node->seq->size; ++i) state[i] = w.model == 2 ? static_cast<int>(uniform() * 4) : 0;
    } else {
        *node->seq = *node->parent->seq;
    }
    node->nmut = m;
    if (w.L > 0) {
        int before = 0;
        for (int k = 0; k < m; ++k) place_mutation(w, node->seq->data, before);
    }
    for (TNode* child : {node->left, node->right}) {
        if (!child) continue;
        int seed = 1;
        const int mc = poisson_deviate(static_cast<float>((node->time - child->time) * w.mu), &seed);
        sprinkle_mutations_on_node(child, mc, w);
    }
}

}  // namespace

namespace {

// Sizes the hits table for L sites (or clears the hits of the last sample) and draws the site rates; false, after
// WARNING 177, when the table has another size: then no mutation is placed.
bool prepare_mutation_walk(TNode* root, const int* L, const double* a, const double* r0, const double* p)
{
    if (SiteHits.item_count == 0) {
        if (SiteHits.limit < *L) SiteHits.Reallocate(*L);
        for (int i = 0; i < *L; ++i) SiteHits.slots[i] = 0;
        SiteHits.item_count = *L;
    } else if (SiteHits.item_count != *L) {
        message_log.print_message(WARNING, "PopGenetics::sprinkle_mutations()", 177);
        return false;
    } else {
        const int previous = root->nsites < SiteHits.item_count ? root->nsites : SiteHits.item_count;
        for (int i = 0; i < previous; ++i) SiteHits.slots[i] = 0;
    }
    if (*a != 0.0) {
        if (SiteRates.n_sites == 0)
            SiteRates.build(*L, *a, *r0, *p);
        else
            SiteRates.rebuild(*L, *a, *r0, *p);
    }
    return true;
}

}  // namespace

int PopGenetics::sprinkle_mutations(const double* mu, const int* L, const int* model, const double* a,
                                    const double* r0, const double* p, const double* ts)
{
    NumSimMutations = 0;
    if (Genealogy.n < 1) return 1;
    TNode* root = Genealogy.root();
    if (!prepare_mutation_walk(root, L, a, r0, p)) return 1;
    MutationWalk walk{*mu, *L, *model, *a, *ts, SiteHits.slots, 0};
    sprinkle_mutations_on_node(root, 0, walk);
    NumSimMutations = walk.placed;
    return 1;
}

// The walk of sprinkle_mutations_on_node over one sequence, `current_`: entering a node applies its mutations,
// leaving it puts back the states they replaced.
struct NodeMutations::Walk {
    MutationWalk mutations;
    const TNode* nodes;
};

void NodeMutations::walk(TNode* node, int m, Walk& w)
{
    MutationWalk& mw = w.mutations;
    node->nsites = mw.L;
    if (!node->parent)
        for (int i = 0; i < mw.L; ++i) current_[i] = mw.model == 2 ? static_cast<int>(uniform() * 4) : 0;
    const int index = static_cast<int>(node - w.nodes);
    first[index] = static_cast<int>(site.size());
    node->nmut = m;
    for (int k = 0; k < m; ++k) {
        int before = 0;
        const int s = place_mutation(mw, current_.data(), before);
        previous.push_back(before);
        site.push_back(s);
        state.push_back(current_[s]);
    }
    end[index] = static_cast<int>(site.size());
    for (TNode* child : {node->left, node->right}) {
        if (!child) continue;
        int seed = 1;
        const int mc = poisson_deviate(static_cast<float>((node->time - child->time) * mw.mu), &seed);
        walk(child, mc, w);
    }
    for (int e = end[index] - 1; e >= first[index]; --e) current_[site[e]] = previous[e];
}

int NodeMutations::place(TTree& tree, double mu, int L, int model, double a, double r0, double p, double ts)
{
    if (tree.n < 1 || !tree.nodes || L < 1 || (SiteHits.item_count != 0 && SiteHits.item_count != L)) return 0;
    TNode* root = tree.root();
    prepare_mutation_walk(root, &L, &a, &r0, &p);
    sites = L;
    const std::size_t nodes = 2 * static_cast<std::size_t>(tree.n) - 1;
    first.resize(nodes);
    end.resize(nodes);
    site.clear();
    state.clear();
    previous.clear();
    current_.resize(L);
    Walk w{MutationWalk{mu, L, model, a, ts, SiteHits.slots, 0}, tree.nodes};
    walk(root, 0, w);
    placed = w.mutations.placed;
    root_states.assign(current_.begin(), current_.begin() + L);
    return 1;
}

int PopGenetics::simulate_constant_size(const double* mu, const int* L, const int* model, const double* a,
                                        const double* r0, const double* p, const double* ts)
{
    build_constant_size_tree();
    sprinkle_mutations(mu, L, model, a, r0, p, ts);
    return 1;
}

int PopGenetics::simulate_sudden_expansion(const double* mu, const int* L, const int* model, const double* a,
                                           const double* r0, const double* p, const double* ts, const double* T,
                                           const double* f, const int* s)
{
    build_sudden_expansion_tree(*T, *f, *s);
    sprinkle_mutations(mu, L, model, a, r0, p, ts);
    return 1;
}

int PopGenetics::simulate_spatial_expansion(const double* mu, const int* L, const int* model, const double* a,
                                            const double* r0, const double* p, const double* ts, const double* T,
                                            const double* M, const int* s)
{
    build_spatial_expansion_tree(*T, *M, *s);
    sprinkle_mutations(mu, L, model, a, r0, p, ts);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Reading the leaves

namespace {

unsigned long long mix(unsigned long long h, unsigned long long v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

}  // namespace

void merge_identical_haplotypes(TTree& tree)
{
    // A leaf joins the first earlier active leaf with the same sequence, as a pairwise scan in leaf order would
    // decide.
    const int n = tree.n;
    static HashGroups groups;
    static std::vector<int> first_leaf;
    groups.reset(n);
    first_leaf.clear();
    for (int i = 0; i < n; ++i) {
        TNode& leaf = tree.nodes[i];
        leaf.active = true;
        leaf.count = 1;
        unsigned long long h = 0;
        if (leaf.seq)
            for (int k = 0; k < leaf.seq->size; ++k) h = mix(h, static_cast<unsigned>(leaf.seq->data[k]));
        bool added = false;
        const int g = groups.group_of(h, [&](int group) {
            const TNode& earlier = tree.nodes[first_leaf[group]];
            return earlier.seq && leaf.seq ? *earlier.seq == *leaf.seq : earlier.seq == leaf.seq;
        }, added);
        if (added) {
            first_leaf.push_back(i);
        } else {
            leaf.active = false;
            ++tree.nodes[first_leaf[g]].count;
        }
    }
}

int PopGenetics::read_simulated(TTree& tree, Haplo_DB& haplo_db, int model)
{
    if (tree.n < 1 || !tree.nodes[0].seq) return 1;
    const int L = tree.nodes[0].nsites;
    if (L == 0) return 1;
    char* text = new (std::nothrow) char[L + 1];
    if (!text) {
        message_log.print_message(MEMORY, "TTree::print_sequences()", 0);
        return 0;
    }
    merge_identical_haplotypes(tree);
    entry_count = 0;
    sample_size = tree.n;
    int total = 0;
    for (int i = 0; i < tree.n; ++i) {
        const TNode& leaf = tree.nodes[i];
        if (!leaf.active) continue;
        ++entry_count;
        total += leaf.count;
        for (int k = 0; k < L; ++k) {
            const int state = k < leaf.seq->size ? leaf.seq->data[k] : 0;
            switch (model) {
                case 1: text[k] = state == 1 ? '1' : '0'; break;
                case 2: text[k] = "AGCT"[state >= 0 && state <= 3 ? state : 0]; break;
                default: text[k] = static_cast<char>(state + 32); break;
            }
        }
        text[L] = '\0';
        char id[16];
        auto* definition = new HaploDef();
        definition->id = my_itoa(i + 1, id, 10);
        definition->label_index = -1;
        definition->data = text;
        haplo_db.definitions.Add(definition);
        haplotypes.Add(new PHaploDef(definition, leaf.count));
    }
    delete[] text;
    if (total != static_cast<int>(sample_size)) {
        message_log.print_message(ERROR, "PopGenetics::read_simulated sample()", 147);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Summary of a simulated sample straight from the leaves

TSimSampleSummary::~TSimSampleSummary()
{
    delete[] sites_;
    delete[] states_;
    delete[] counts_;
}

void TSimSampleSummary::reserve(int sites, int leaves)
{
    if (sites > capacity_sites_ || leaves > capacity_leaves_) {
        const int s = sites > capacity_sites_ ? sites : capacity_sites_;
        const int l = leaves > capacity_leaves_ ? leaves : capacity_leaves_;
        delete[] sites_;
        delete[] states_;
        sites_ = new int[s];
        states_ = new int[static_cast<size_t>(s) * l];
        capacity_sites_ = s;
        if (l > capacity_leaves_) {
            delete[] counts_;
            counts_ = new int[l];
            capacity_leaves_ = l;
        }
    }
}

int TSimSampleSummary::compute(TTree& tree, int model, double transition_weight, double transversion_weight)
{
    num_haplotypes = seg_sites = 0;
    by_state_counts = false;
    mean_pair_diff = 0.0;
    const int n = tree.n;
    if (n < 1 || !tree.nodes[0].seq || tree.nodes[0].nsites == 0) return 0;
    const int L = tree.nodes[0].nsites;
    const int s = list_mutated_sites(L, n);
    return summarise(n, s, model, transition_weight, transversion_weight,
                     [&](int i, int j) { return tree.nodes[i].seq->data[sites_[j]]; });
}

int TSimSampleSummary::list_mutated_sites(int L, int n)
{
    // Sites never hit hold the root's state in every leaf; only the others can differ. A hits table of another
    // size (no mutations placed) tells nothing, and then every site is visited.
    const bool use_hits = SiteHits.item_count == L;
    int s = 0;
    if (use_hits) {
        for (int k = 0; k < L; ++k) s += SiteHits.slots[k] > 0;
    } else {
        s = L;
    }
    reserve(s > 0 ? s : 1, n);
    s = 0;
    for (int k = 0; k < L; ++k)
        if (!use_hits || SiteHits.slots[k] > 0) sites_[s++] = k;
    return s;
}

template <class StateOf>
int TSimSampleSummary::summarise(int n, int s, int model, double transition_weight, double transversion_weight,
                                 StateOf&& state_of)
{
    // Distinct sequences in leaf order, found by hashing their states at the mutated sites.
    groups_.reset(n);
    for (int i = 0; i < n; ++i) {
        unsigned long long key = 0;
        for (int j = 0; j < s; ++j) key = mix(key, static_cast<unsigned>(state_of(i, j)));
        bool added = false;
        const int g = groups_.group_of(key, [&](int group) {
            const int* row = states_ + static_cast<size_t>(group) * s;
            for (int j = 0; j < s; ++j)
                if (row[j] != state_of(i, j)) return false;
            return true;
        }, added);
        if (added) {
            counts_[g] = 1;
            int* row = states_ + static_cast<size_t>(g) * s;
            for (int j = 0; j < s; ++j) row[j] = state_of(i, j);
        } else {
            ++counts_[g];
        }
    }
    const int h = groups_.groups();
    num_haplotypes = h;

    // Segregating sites: a site where some haplotype differs from the first one (with the unit weights the
    // site classification runs under, every such difference counts).
    for (int j = 0; j < s; ++j) {
        const int reference = states_[j];
        for (int x = 1; x < h; ++x)
            if (states_[static_cast<size_t>(x) * s + j] != reference) {
                ++seg_sites;
                break;
            }
    }

    // Mean number of pairwise differences: each pair's transitions and transversions charged their weights as
    // the pairwise-difference distance does, times the product of the two counts, pairs taken row by row as in
    // the distance matrix; from the copies of each state at each site when that gives the same sum.
    double total = 0.0;
    const CountedPairs counted = counted_pairs(model, n, s, transition_weight, transversion_weight);
    bool states_in_range = counted.usable;
    for (int x = 0; x < h && states_in_range; ++x)
        for (int j = 0; j < s && states_in_range; ++j)
            states_in_range = static_cast<unsigned>(states_[static_cast<size_t>(x) * s + j]) < 4U;
    if (states_in_range) {
        std::uint64_t sum = 0;
        for (int j = 0; j < s; ++j) {
            std::uint64_t c[4] = {0, 0, 0, 0};
            for (int x = 0; x < h; ++x) c[states_[static_cast<size_t>(x) * s + j]] += counts_[x];
            sum += site_pair_sum(c, counted);
        }
        total = static_cast<double>(sum);
        by_state_counts = true;
    } else {
        const double ts_w = model == 2 ? transition_weight : 1.0;
        const double tv_w = model == 2 ? transversion_weight : 1.0;
        for (int x = 1; x < h; ++x) {
            const int* rx = states_ + static_cast<size_t>(x) * s;
            for (int y = 0; y < x; ++y) {
                const int* ry = states_ + static_cast<size_t>(y) * s;
                int transitions = 0, transversions = 0;
                for (int j = 0; j < s; ++j) {
                    if (rx[j] == ry[j]) continue;
                    if (model == 2 && !is_transition(rx[j], ry[j]))
                        ++transversions;
                    else
                        ++transitions;
                }
                const double d =
                    (ts_w > 0.0 ? transitions * ts_w : 0.0) + (tv_w > 0.0 ? transversions * tv_w : 0.0);
                // In 64 bits: two counts of a sample past 92,681 gene copies overflow an int.
                total += d * static_cast<double>(std::int64_t{counts_[x]} * counts_[y]);
            }
        }
    }
    const double nn = n;
    mean_pair_diff = nn > 1.0 ? total / (nn * (nn - 1.0) / 2.0) : 0.0;
    return 1;
}

// The walk of sprinkle_mutations_on_node over one sequence: entering a node applies its mutations, leaving it puts
// them back, so that the sequence always holds the visited node's states. Leaves joined by branches without
// mutations carry one sequence: each such cluster is known by its top node, and only the first leaf met in it
// keeps its path's mutations.
struct TSimSampleSummary::SparseWalk {
    MutationWalk mutations;
    TNode* nodes;
    const TNode* leaves_end;
};

void TSimSampleSummary::walk_node(TNode* node, int m, SparseWalk& w, int cluster)
{
    MutationWalk& mw = w.mutations;
    node->nsites = mw.L;
    if (!node->parent)
        for (int i = 0; i < mw.L; ++i) current_[i] = mw.model == 2 ? static_cast<int>(uniform() * 4) : 0;
    const std::size_t mark = undo_sites_.size();
    node->nmut = m;
    if (mw.L > 0) {
        for (int k = 0; k < m; ++k) {
            int before = 0;
            const int site = place_mutation(mw, current_.data(), before);
            undo_sites_.push_back(site);
            undo_states_.push_back(before);
            path_sites_.push_back(site);
            path_states_.push_back(current_[site]);
        }
    }
    const int index = static_cast<int>(node - w.nodes);
    if (m > 0 || !node->parent) cluster = index;
    if (node < w.leaves_end) {
        leaf_cluster_[index] = cluster;
        if (cluster_leaf_[cluster] < 0) {
            cluster_leaf_[cluster] = index;
            leaf_begin_[index] = static_cast<int>(leaf_sites_.size());
            leaf_sites_.insert(leaf_sites_.end(), path_sites_.begin(), path_sites_.end());
            leaf_states_.insert(leaf_states_.end(), path_states_.begin(), path_states_.end());
            leaf_end_[index] = static_cast<int>(leaf_sites_.size());
        }
    }
    for (TNode* child : {node->left, node->right}) {
        if (!child) continue;
        int seed = 1;
        const int mc = poisson_deviate(static_cast<float>((node->time - child->time) * mw.mu), &seed);
        walk_node(child, mc, w, cluster);
    }
    while (undo_sites_.size() > mark) {
        current_[undo_sites_.back()] = undo_states_.back();
        undo_sites_.pop_back();
        undo_states_.pop_back();
        path_sites_.pop_back();
        path_states_.pop_back();
    }
}

int TSimSampleSummary::simulate_constant_size(PopGenetics& sample, double mu, int L, int model, double a, double r0,
                                              double p, double ts, double transition_weight,
                                              double transversion_weight)
{
    TTree& tree = sample.Genealogy;
    sample.build_constant_size_tree();
    // A hits table of another size places no mutation and leaves the leaves as they were: the full route says so.
    if (tree.n < 1 || L < 1 || (SiteHits.item_count != 0 && SiteHits.item_count != L)) {
        sample.sprinkle_mutations(&mu, &L, &model, &a, &r0, &p, &ts);
        return compute(tree, model, transition_weight, transversion_weight);
    }
    sample.NumSimMutations = 0;
    TNode* root = tree.root();
    prepare_mutation_walk(root, &L, &a, &r0, &p);
    const int n = tree.n;
    if (static_cast<int>(current_.size()) < L) current_.resize(L);
    if (static_cast<int>(column_of_site_.size()) < L) column_of_site_.resize(L);
    if (static_cast<int>(leaf_begin_.size()) < n) {
        leaf_begin_.resize(n);
        leaf_end_.resize(n);
        leaf_cluster_.resize(n);
    }
    cluster_leaf_.assign(2 * static_cast<std::size_t>(n) - 1, -1);
    leaf_sites_.clear();
    leaf_states_.clear();
    SparseWalk walk{MutationWalk{mu, L, model, a, ts, SiteHits.slots, 0}, tree.nodes, tree.nodes + n};
    walk_node(root, 0, walk, static_cast<int>(root - tree.nodes));
    sample.NumSimMutations = walk.mutations.placed;

    num_haplotypes = seg_sites = 0;
    by_state_counts = false;
    mean_pair_diff = 0.0;
    int hit_sites = 0;
    for (int k = 0; k < L; ++k) hit_sites += SiteHits.slots[k] > 0;
    const CountedPairs counted = counted_pairs(model, n, hit_sites, transition_weight, transversion_weight);
    if (counted.usable) return summarise_by_counts(n, L, counted.transition, counted.transversion);

    // The first leaf of each cluster: the root's states at the mutated sites, then its path's mutations from the
    // root down; the other leaves read its row.
    const int s = list_mutated_sites(L, n);
    for (int j = 0; j < s; ++j) column_of_site_[sites_[j]] = j;
    if (leaf_rows_.size() < static_cast<std::size_t>(n) * s) leaf_rows_.resize(static_cast<std::size_t>(n) * s);
    for (int i = 0; i < n; ++i) {
        if (cluster_leaf_[leaf_cluster_[i]] != i) continue;
        int* row = leaf_rows_.data() + static_cast<std::size_t>(i) * s;
        for (int j = 0; j < s; ++j) row[j] = current_[sites_[j]];
        for (int e = leaf_begin_[i]; e < leaf_end_[i]; ++e) row[column_of_site_[leaf_sites_[e]]] = leaf_states_[e];
    }
    const int* rows = leaf_rows_.data();
    const int* first_of = cluster_leaf_.data();
    const int* cluster_of = leaf_cluster_.data();
    return summarise(n, s, model, transition_weight, transversion_weight, [=](int i, int j) {
        return rows[static_cast<std::size_t>(first_of[cluster_of[i]]) * s + j];
    });
}

int TSimSampleSummary::summarise_by_counts(int n, int L, std::uint64_t transition_weight,
                                           std::uint64_t transversion_weight)
{
    CountedPairs counted;
    counted.transition = transition_weight;
    counted.transversion = transversion_weight;
    // The first leaf of each cluster as the sites where it differs from the root, with its states there (the
    // last mutation of its path at each site), in site order; `current_` holds the root's states again after
    // the walk. The cluster's leaves are its copies.
    if (static_cast<int>(site_mark_.size()) < L) site_mark_.assign(L, 0);
    if (leaf_diff_begin_.size() < static_cast<std::size_t>(n) + 1) leaf_diff_begin_.resize(n + 1);
    cluster_copies_.assign(2 * static_cast<std::size_t>(n) - 1, 0);
    for (int i = 0; i < n; ++i) ++cluster_copies_[leaf_cluster_[i]];
    firsts_.clear();
    diff_sites_.clear();
    diff_states_.clear();
    for (int i = 0; i < n; ++i) {
        if (cluster_leaf_[leaf_cluster_[i]] != i) continue;
        firsts_.push_back(i);
        if (mark_ == INT_MAX) {
            std::fill(site_mark_.begin(), site_mark_.end(), 0);
            mark_ = 0;
        }
        ++mark_;
        leaf_diff_begin_[firsts_.size() - 1] = static_cast<int>(diff_sites_.size());
        // Site in the high half, state in the low half: sorting the keys puts the sites in order.
        diff_keys_.clear();
        for (int e = leaf_end_[i] - 1; e >= leaf_begin_[i]; --e) {
            const int site = leaf_sites_[e];
            if (site_mark_[site] == mark_) continue;
            site_mark_[site] = mark_;
            if (leaf_states_[e] != current_[site])
                diff_keys_.push_back(static_cast<std::uint64_t>(site) << 32 | static_cast<std::uint32_t>(leaf_states_[e]));
        }
        // The path is walked from the leaf up, and the first sites of a sample are numbered down the tree.
        std::reverse(diff_keys_.begin(), diff_keys_.end());
        if (!std::is_sorted(diff_keys_.begin(), diff_keys_.end())) std::sort(diff_keys_.begin(), diff_keys_.end());
        for (const std::uint64_t key : diff_keys_) {
            diff_sites_.push_back(static_cast<int>(key >> 32));
            diff_states_.push_back(static_cast<int>(static_cast<std::uint32_t>(key)));
        }
    }
    const int firsts = static_cast<int>(firsts_.size());
    leaf_diff_begin_[firsts] = static_cast<int>(diff_sites_.size());

    // Distinct sequences: clusters whose first leaves have the same differences from the root.
    groups_.reset(firsts);
    distinct_first_.clear();
    distinct_copies_.clear();
    for (int f = 0; f < firsts; ++f) {
        const int b = leaf_diff_begin_[f], e = leaf_diff_begin_[f + 1];
        unsigned long long key = static_cast<unsigned long long>(e - b);
        for (int k = b; k < e; ++k)
            key = mix(mix(key, static_cast<unsigned>(diff_sites_[k])), static_cast<unsigned>(diff_states_[k]));
        bool added = false;
        const int g = groups_.group_of(key, [&](int group) {
            const int fb = leaf_diff_begin_[distinct_first_[group]], fe = leaf_diff_begin_[distinct_first_[group] + 1];
            return fe - fb == e - b && std::equal(diff_sites_.begin() + b, diff_sites_.begin() + e, diff_sites_.begin() + fb) &&
                   std::equal(diff_states_.begin() + b, diff_states_.begin() + e, diff_states_.begin() + fb);
        }, added);
        const int copies = cluster_copies_[leaf_cluster_[firsts_[f]]];
        if (added) {
            distinct_first_.push_back(f);
            distinct_copies_.push_back(copies);
        } else {
            distinct_copies_[g] += copies;
        }
    }
    const int h = groups_.groups();
    num_haplotypes = h;

    // Copies of each state at the sites where some leaf differs from the root: all n in the root's state, moved
    // by the differences of each distinct sequence.
    if (state_copies_.size() < 4 * static_cast<std::size_t>(L)) state_copies_.resize(4 * static_cast<std::size_t>(L));
    touched_.clear();
    for (int x = 0; x < h; ++x) {
        const std::uint64_t c = static_cast<std::uint64_t>(distinct_copies_[x]);
        const int f = distinct_first_[x];
        for (int k = leaf_diff_begin_[f]; k < leaf_diff_begin_[f + 1]; ++k) {
            const int site = diff_sites_[k];
            std::uint64_t* copies = state_copies_.data() + 4 * static_cast<std::size_t>(site);
            if (site_mark_[site] != -1) {
                site_mark_[site] = -1;
                touched_.push_back(site);
                copies[0] = copies[1] = copies[2] = copies[3] = 0;
                copies[current_[site]] = static_cast<std::uint64_t>(n);
            }
            copies[current_[site]] -= c;
            copies[diff_states_[k]] += c;
        }
    }
    std::uint64_t sum = 0;
    for (const int site : touched_) {
        const std::uint64_t* copies = state_copies_.data() + 4 * static_cast<std::size_t>(site);
        seg_sites += (copies[0] != 0) + (copies[1] != 0) + (copies[2] != 0) + (copies[3] != 0) > 1;
        sum += site_pair_sum(copies, counted);
        site_mark_[site] = 0;
    }
    const double nn = n;
    mean_pair_diff = nn > 1.0 ? static_cast<double>(sum) / (nn * (nn - 1.0) / 2.0) : 0.0;
    by_state_counts = true;
    return 1;
}
