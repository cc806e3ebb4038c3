// The simulated genealogy a sample owns (PopGenetics::Genealogy): TNode, one gene copy or coalescence with the
// allelic states of its sequence, and TTree, the 2n - 1 nodes of a genealogy of n gene copies (leaves first, the
// root last). Also the per-site mutation counts of the current simulated sample (SiteHits), which a sample's
// destructor empties. The trees are built and mutated by the coalescent simulation (popstats/coalescent.h); they
// live here because every sample holds one by value.
#pragma once

#include "foundation/array_vector.h"

// A sequence of allelic states, one int per site.
class myVectInt {
public:
    int* data;
    int size;

    myVectInt() : data(nullptr), size(0) {}
    explicit myVectInt(const int& size_);
    myVectInt(const myVectInt&) = delete;
    ~myVectInt() { delete[] data; }

    // Reallocates only when the sizes differ, so a series of copies of one length allocates once.
    myVectInt& operator=(const myVectInt& source);
    bool operator==(const myVectInt& other) const;
};

class TNode {
public:
    double time;  // 0 for a leaf; coalescence time, backwards from the present
    TNode* left;
    TNode* right;
    TNode* parent;  // null for the root
    myVectInt* seq;  // owned; made when mutations are first placed
    int nsites;
    int nmut;  // mutations on the branch above the node
    int id;
    bool active;  // false once merged into an earlier leaf with the same sequence
    int count;

    TNode();
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;
    ~TNode() { delete seq; }
};

class TTree {
public:
    int n;         // gene copies
    TNode* nodes;  // owned, 2n - 1: leaves 0..n-1, internal nodes in creation order, root 2n - 2

    TTree() : n(0), nodes(nullptr) {}
    TTree(const TTree&) = delete;
    TTree& operator=(const TTree&) = delete;
    ~TTree() { delete[] nodes; }

    // Replaces the nodes by 2n - 1 fresh ones, for a series of simulated samples of n gene copies. 1.
    int set_sample_size(int size);
    TNode* root() const { return nodes + 2 * n - 2; }

    // The genealogies (popstats/coalescent.cpp), on the existing nodes.
    void build_coalescent();
    void build_coalescent_expansion(double T, double M);
    // Internal nodes older than T are moved to T + (time - T) * f.
    void rescale_old_times(double T, double f);
    void scale_times(int s);
};

// Source of TNode::id; every node construction increments it first.
extern int NodeCounter;
// Mutations per site of the current simulated sample; emptied (count 0) when a series ends.
extern MY_TArrayAsVector<long> SiteHits;
