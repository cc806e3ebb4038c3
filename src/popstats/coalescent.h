// Coalescent simulation of samples: the lineage list from which genealogies are built, the per-site mutation
// rates, the merge of identical leaves, and the summary of a simulated DNA or RFLP sample taken straight from the
// leaves. The genealogies themselves (TTree, TNode) and the hits table are in project/genealogy.h; the sample
// level entry points (build_*_tree, simulate_*, sprinkle_mutations, read_simulated) are PopGenetics members.
//
// Every draw comes from ran3, in a fixed order per simulated sample: the n - 1 coalescence times, then the
// topology, then the site rates, then the root's states and the mutations node by node from the root (left
// subtree before right).
#pragma once

#include <cstdint>
#include <vector>

#include "popstats/hash_groups.h"
#include "project/genealogy.h"

class PopGenetics;

// The lineages still to be joined: pointers to the first `count` nodes of a tree. Its storage is kept from one
// genealogy to the next.
class TListNode {
public:
    int count;
    TNode** items;

    TListNode() : count(0), items(nullptr), capacity_(0) {}
    TListNode(const TListNode&) = delete;
    TListNode& operator=(const TListNode&) = delete;
    ~TListNode() { delete[] items; }

    // Lists the first `size` nodes of `tree` as lineages, each with time 0 and no children. 0 without memory.
    int reset(int size, TNode* tree);

private:
    int capacity_;
};

// Relative mutation rates of the sites, adding up to 1, with their running sums for the site choice.
class GammaRates {
public:
    double* rates;
    double shape;        // a
    double first_rate;   // r0
    int first_count;     // m
    int n_sites;
    double* cumulative;  // running sums of rates in site order

    GammaRates() : rates(nullptr), shape(0.0), first_rate(1.0), first_count(0), n_sites(0), cumulative(nullptr) {}
    GammaRates(const GammaRates&) = delete;
    GammaRates& operator=(const GammaRates&) = delete;
    ~GammaRates() { release(); }

    // a > 0: a gamma deviate of shape a per site; a < 0: the first trunc(n p + 1) sites get r0, the others 1.
    // Returns n, or 0 without memory (then no sites).
    int build(int n, double a, double r0, double p);
    // Draws the rates again, in place when the number of sites is unchanged.
    int rebuild(int n, double a, double r0, double p);
    // The first site whose running sum exceeds u, the last one if none does.
    int site_for(double u) const;

private:
    void release();
    void draw(double a, double r0, double p);
};

// The process-wide site rates and the next site of rate-free mutations.
extern GammaRates SiteRates;
extern int SiteCounter;

// The mutations sprinkle_mutations places on a built genealogy, with the same draws in the same order, the same
// hits table, site counter and node fields, recorded node by node instead of written into the nodes' sequences:
// for a series of samples whose leaves are only read through their differences. The storage is kept between
// samples.
class NodeMutations {
public:
    int sites = 0;                  // L
    int placed = 0;                 // mutations placed
    std::vector<int> first, end;    // per node: its mutations, in the order placed
    std::vector<int> site, state;   // per mutation: its site and the state it gives
    std::vector<int> previous;      // per mutation: the state it replaces
    std::vector<int> root_states;   // per site

    // Arguments as for PopGenetics::sprinkle_mutations. 0, drawing and changing nothing, where that would not place
    // mutations as it does on fresh sites: no sites, no nodes, or a hits table of another size.
    int place(TTree& tree, double mu, int L, int model, double a, double r0, double p, double ts);

private:
    struct Walk;
    std::vector<int> current_;  // states of the node being visited
    void walk(TNode* node, int m, Walk& w);
};

// Leaves with equal sequences become one: the first keeps the summed count, the later ones turn inactive.
void merge_identical_haplotypes(TTree& tree);

// What the per-sample pass gets from a simulated sample once it is a temporary sample that has been checked, had
// its sites classified, its pairwise-difference matrix built and its molecular diversity computed: the number of
// haplotypes, the segregating sites and the mean number of pairwise differences. Computed from the leaves
// directly, visiting the mutated sites only; with whole weights the mean comes from the copies of each state at
// each site, in time linear in the sample, otherwise from every pair of distinct sequences. The buffers are kept
// between samples of a series.
class TSimSampleSummary {
public:
    int num_haplotypes = 0;
    int seg_sites = 0;
    double mean_pair_diff = 0.0;
    // Whether the last mean came from the copies of each state at each site (whole weights) rather than from
    // every pair of distinct sequences; both give the same value.
    bool by_state_counts = false;

    TSimSampleSummary() = default;
    TSimSampleSummary(const TSimSampleSummary&) = delete;
    TSimSampleSummary& operator=(const TSimSampleSummary&) = delete;
    ~TSimSampleSummary();

    // model 2 (nucleotides) with the distance weights of the pass (a weight counts when above 0), or model 1
    // (two states: every difference counts 1). Merges the leaves as read_simulated does. 1, or 0 for a tree
    // without sequences.
    int compute(TTree& tree, int model, double transition_weight, double transversion_weight);

    // A constant-size sample simulated on `sample`'s genealogy and summarised as compute does: the same draws in
    // the same order, the same hits table and site counter as PopGenetics::simulate_constant_size, but the nodes'
    // sequences are not written; the walk keeps one sequence, changed on the way down and put back on the way
    // up, and the first leaf of each set joined by branches without mutations keeps the mutations on its path.
    // 1, or 0 for a genealogy without genes.
    int simulate_constant_size(PopGenetics& sample, double mu, int L, int model, double a, double r0, double p,
                               double ts, double transition_weight, double transversion_weight);

private:
    struct SparseWalk;
    int capacity_sites_ = 0;
    int capacity_leaves_ = 0;
    int* sites_ = nullptr;      // mutated sites, ascending
    int* states_ = nullptr;     // haplotype-major states at the mutated sites
    int* counts_ = nullptr;     // copies of each distinct sequence
    HashGroups groups_;         // the distinct sequences

    // Storage of the sparse walk, kept between samples.
    std::vector<int> current_;                        // states of the node being visited
    std::vector<int> undo_sites_, undo_states_;       // changes to put back, innermost last
    std::vector<int> path_sites_, path_states_;       // mutations from the root to the node being visited
    std::vector<int> leaf_cluster_;                   // per leaf: the top node of its cluster (see walk_node)
    std::vector<int> cluster_leaf_;                   // per node: the first leaf of its cluster, or -1
    std::vector<int> leaf_begin_, leaf_end_;          // a first leaf's entries in the two lists below (leaves
                                                      // are met in walk order, not in index order)
    std::vector<int> leaf_sites_, leaf_states_;
    std::vector<int> column_of_site_;
    std::vector<int> leaf_rows_;                      // leaf-major states at the mutated sites

    // Storage of the summary from state counts, kept between samples.
    std::vector<int> site_mark_;                      // per site: last visit by a first leaf, or -1 while counted
    int mark_ = 0;
    std::vector<int> cluster_copies_;                 // per top node: the leaves of its cluster
    std::vector<int> firsts_;                         // the first leaves, in leaf order
    std::vector<int> leaf_diff_begin_;                // each first leaf's entries in the two lists below
    std::vector<int> diff_sites_, diff_states_;       // where it differs from the root, in site order
    std::vector<std::uint64_t> diff_keys_;            // one leaf's, while they are put in order
    std::vector<int> distinct_first_, distinct_copies_;
    std::vector<std::uint64_t> state_copies_;         // four per site
    std::vector<int> touched_;

    void reserve(int sites, int leaves);
    int list_mutated_sites(int L, int n);
    template <class StateOf>
    int summarise(int n, int s, int model, double transition_weight, double transversion_weight, StateOf&& state_of);
    void walk_node(TNode* node, int m, SparseWalk& w, int cluster);
    int summarise_by_counts(int n, int L, std::uint64_t transition_weight, std::uint64_t transversion_weight);
};
