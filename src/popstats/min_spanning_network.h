// The minimum spanning tree and network between haplotypes: TMinSpaNet builds the tree by Prim's algorithm from
// haplotype 0 and keeps the alternative links, equal in length to a tree edge on the tree path between their
// ends, that extend it into a minimum spanning network; TListElem is the rooted binary tree grown along with the
// edges (one split per edge), written in Newick notation inside a NEXUS trees block.
//
// Both distance-matrix reports use it: the genetic-structure section on the project's triangle, the per-sample
// report on the sample's square matrix. Distances are always read at (max(a, b), min(a, b)).
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "foundation/array_vector.h"
#include "foundation/ptr_arrays.h"

class RectMat;
class TriMat;
class Haplo_DB;
class PHaploDef;
class my_string;

class TListElem {
public:
    TListElem* parent;
    TListElem* left;
    TListElem* right;
    int haplotype;
    double length;  // 0 at a leaf; at an inner node, the edge whose addition split it

    TListElem(TListElem* parent_, int haplotype_)
        : parent(parent_), left(nullptr), right(nullptr), haplotype(haplotype_), length(0.0) {}

    // The subtree in Newick notation, the root's with ";\n"; lengths in the stream's current number format.
    // Identifiers come from the project's list or from a sample's list, escaped for the result page.
    void print_newick(std::ostream& os, const Haplo_DB& list) const;
    void print_newick(std::ostream& os, const MY_TIArrayAsVector<PHaploDef>& list) const;
};

class TMinSpaNet {
public:
    // Tree edge k joins to_list[k] to from_list[k], already in the tree, with length_list[k]; edges in the
    // order they were added, n - 1 of them.
    MY_TArrayAsVector<int> from_list;
    MY_TArrayAsVector<int> to_list;
    MY_TArrayAsVector<double> length_list;
    // Per haplotype, the haplotypes it is linked to by an alternative link (each link listed once); null until
    // the first run.
    std::unique_ptr<MY_TArrayAsVector<int>[]> alt_links;

    // On a sample's square matrix (n: the smaller of its row and column counts) or on a triangle of `size`
    // haplotypes (a unit-mode triangle has fewer rows than haplotypes). The matrix is not owned.
    explicit TMinSpaNet(const RectMat* matrix);
    TMinSpaNet(const TriMat* matrix, int size);
    TMinSpaNet(const TMinSpaNet&) = delete;
    TMinSpaNet& operator=(const TMinSpaNet&) = delete;

    int haplotype_count() const { return n_; }
    const TListElem* tree() const { return nodes_.empty() ? nullptr : &nodes_[0]; }
    double distance(int a, int b) const;

    // Fills the edge lists, the alternative links and the tree; a second run replaces them. 1.
    int MakeNetwork();

    // "#NEXUS", the trees block with the tree "<name without blanks>_MST" and "end;".
    void write_nexus(std::ostream& os, const my_string& name, const Haplo_DB& list) const;
    void write_nexus(std::ostream& os, const my_string& name, const MY_TIArrayAsVector<PHaploDef>& list) const;

    // The listing of both reports: the tree's edges in identifier columns of `width`, its NEXUS block (tree
    // `name`), and the alternative links. `blank_after_edges`: an empty line after the edge table. Leaves
    // fixed, showpoint, right and precision 5 on the stream.
    void write_listing(std::ostream& os, int width, const my_string& name, const Haplo_DB& list,
                       bool blank_after_edges) const;
    void write_listing(std::ostream& os, int width, const my_string& name,
                       const MY_TIArrayAsVector<PHaploDef>& list, bool blank_after_edges) const;

private:
    const RectMat* square_;
    const TriMat* triangle_;
    int n_;
    // The tree's 2n - 1 nodes in one block; nodes_[0] is the root.
    std::vector<TListElem> nodes_;
    // Each haplotype's leaf while the tree grows.
    std::vector<TListElem*> leaf_of_;

    template <class Read>
    void make_network(Read read);
    // Splits the leaf of haplotype a into a and b; false when a has no leaf.
    bool AddSon(int a, int b, double length);
    template <class Name>
    void write_nexus_with(std::ostream& os, const my_string& name, Name name_of) const;
    template <class Name>
    void write_listing_with(std::ostream& os, int width, const my_string& name, Name name_of,
                            bool blank_after_edges) const;
};
