// TMinSpaNet and TListElem (see the header). The alternative links are kept or dropped by one question: does the
// tree path between the link's ends hold an edge of exactly the link's length? Exactly then the link belongs to
// some minimum spanning tree. The questions are answered by length: for each edge length met by a link, the tree
// is cut at the edges of that length and a link survives when its ends fall in different pieces.
#include "popstats/min_spanning_network.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <string>

#include "foundation/errors.h"
#include "foundation/markup_escape.h"
#include "foundation/my_string.h"
#include "foundation/rect_mat.h"
#include "foundation/num_format.h"
#include "foundation/tri_mat.h"
#include "output/citations.h"
#include "project/haplo_def.h"
#include "project/population.h"

namespace {

// The largest single-precision value: the starting best distance of every haplotype.
constexpr double kFarthest = 3.4028234663852886e38;

// One alternative-link list while the network is built. Removing a value puts the list's last value in its
// place; `sorted` holds the list's first contents (built in ascending order), `pos` each one's current place
// (-1 once removed) and `item_slot` the sorted index of each current item, so that nothing is found by a scan.
struct LinkList {
    std::vector<int> items;
    std::vector<int> item_slot;
    std::vector<int> sorted;
    std::vector<int> pos;
    std::size_t cursor = 0;  // first sorted index not below the values asked for so far, when asked in order

    void remove_slot(int s)
    {
        const int at = pos[s];
        const int moved = item_slot.back();
        items[at] = items.back();
        item_slot[at] = moved;
        items.pop_back();
        item_slot.pop_back();
        pos[moved] = at;
        pos[s] = -1;
    }
    // The sorted index of `value`, or -1.
    int slot(int value) const
    {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), value);
        if (it == sorted.end() || *it != value) return -1;
        return static_cast<int>(it - sorted.begin());
    }
    bool remove(int value)
    {
        const int s = slot(value);
        if (s < 0 || pos[s] < 0) return false;
        remove_slot(s);
        return true;
    }
    // As remove, for values asked in ascending order.
    void remove_in_order(int value)
    {
        while (cursor < sorted.size() && sorted[cursor] < value) ++cursor;
        if (cursor < sorted.size() && sorted[cursor] == value && pos[cursor] >= 0) remove_slot(static_cast<int>(cursor));
    }
};

template <class Name>
void write_newick(std::ostream& os, const TListElem* start, Name name_of)
{
    struct Frame {
        const TListElem* node;
        int stage;
    };
    // An explicit stack: a tree of chained haplotypes is as deep as it has haplotypes.
    std::vector<Frame> stack{{start, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const TListElem* node = frame.node;
        if (node->left && node->right) {
            if (frame.stage == 0) {
                os << "(";
                frame.stage = 1;
                stack.push_back({node->left, 0});
                continue;
            }
            if (frame.stage == 1) {
                os << ", ";
                frame.stage = 2;
                stack.push_back({node->right, 0});
                continue;
            }
            os << ")";
        } else {
            os << html_escape(name_of(node->haplotype));
        }
        if (!node->parent)
            os << ";\n";
        else if (node->parent->haplotype == node->haplotype)
            os << ":" << "0";
        else
            os << ":" << node->parent->length;
        stack.pop_back();
    }
}

const char* project_name(const Haplo_DB& list, int h) { return list.definitions.slots[h]->id.text; }
const char* sample_name(const MY_TIArrayAsVector<PHaploDef>& list, int h) { return list.slots[h]->definition->id.text; }

}  // namespace

void TListElem::print_newick(std::ostream& os, const Haplo_DB& list) const
{
    write_newick(os, this, [&](int h) { return project_name(list, h); });
}

void TListElem::print_newick(std::ostream& os, const MY_TIArrayAsVector<PHaploDef>& list) const
{
    write_newick(os, this, [&](int h) { return sample_name(list, h); });
}

TMinSpaNet::TMinSpaNet(const RectMat* matrix)
    : from_list(1, 10), to_list(1, 10), length_list(1, 10), square_(matrix), triangle_(nullptr),
      n_(matrix ? std::min(matrix->nrows, matrix->ncols) : 0)
{
}

TMinSpaNet::TMinSpaNet(const TriMat* matrix, int size)
    : from_list(1, 10), to_list(1, 10), length_list(1, 10), square_(nullptr), triangle_(matrix),
      n_(matrix ? size : 0)
{
}

double TMinSpaNet::distance(int a, int b) const
{
    const int row = std::max(a, b), column = std::min(a, b);
    return square_ ? (*square_)(row, column) : (*triangle_)(row, column);
}

bool TMinSpaNet::AddSon(int a, int b, double length)
{
    TListElem* leaf = a >= 0 && a < n_ ? leaf_of_[a] : nullptr;
    if (!leaf) return false;
    nodes_.emplace_back(leaf, a);
    leaf->left = &nodes_.back();
    nodes_.emplace_back(leaf, b);
    leaf->right = &nodes_.back();
    leaf->length = length;
    leaf_of_[a] = leaf->left;
    leaf_of_[b] = leaf->right;
    return true;
}

int TMinSpaNet::MakeNetwork()
{
    if (square_) {
        const RectMat& m = *square_;
        if (m.unit)
            make_network([](int a, int b) { return a == b ? 0.0 : 1.0; });
        else
            make_network([&m](int row, int column) { return m.rows[row][column]; });
    } else if (triangle_) {
        const TriMat& m = *triangle_;
        if (m.unit)
            make_network([](int a, int b) { return a == b ? 0.0 : 1.0; });
        else
            make_network([&m](int row, int column) { return m.rows[row][column]; });
    } else {
        make_network([](int, int) { return 0.0; });
    }
    return 1;
}

// `read(row, column)` with row >= column, both below n.
template <class Read>
void TMinSpaNet::make_network(Read read)
{
    const int n = n_;
    auto d = [&read](int a, int b) { return a >= b ? read(a, b) : read(b, a); };
    const int edges = n > 0 ? n - 1 : 0;
    from_list.Reallocate(n);
    to_list.Reallocate(n);
    length_list.Reallocate(n);
    from_list.item_count = to_list.item_count = length_list.item_count = edges;

    nodes_.clear();
    nodes_.reserve(n > 0 ? 2 * static_cast<std::size_t>(n) - 1 : 0);
    leaf_of_.assign(n, nullptr);
    std::vector<LinkList> links(n);
    if (n > 0) {
        nodes_.emplace_back(nullptr, 0);
        leaf_of_[0] = &nodes_[0];
    }

    std::vector<int> candidate(n), parent(n, -1);
    std::vector<double> best(n, kFarthest);
    std::vector<double> joined_at(n, 0.0);  // length of the edge that joined each haplotype
    for (int i = 0; i < n; ++i) candidate[i] = i;

    // Prim's loop: candidate[front..] are still outside the tree. Strict comparisons: ties go to the lowest
    // candidate position, and a haplotype keeps the earliest-added of its nearest tree haplotypes.
    int p = 0, front = 0;
    for (int k = 0; k < edges; ++k) {
        const int g = candidate[p];
        candidate[p] = candidate[front];
        ++front;
        int min_at = front;
        double minimum = best[candidate[front]];
        for (int q = front; q < n; ++q) {
            const int v = candidate[q];
            const double dv = d(g, v);
            if (dv < best[v]) {
                best[v] = dv;
                parent[v] = g;
            }
            if (best[v] < minimum) {
                minimum = best[v];
                min_at = q;
            }
        }
        const int t = candidate[min_at];
        if (parent[t] < 0) {
            // No finite distance to the tree: hang it on haplotype 0 at its own distance.
            message_log.print_message(WARNING, "TMinSpaNet::MakeNetwork()", 204);
            parent[t] = 0;
            minimum = d(0, t);
        }
        to_list[k] = t;
        from_list[k] = parent[t];
        length_list[k] = minimum;
        if (!AddSon(parent[t], t, minimum)) message_log.print_message(WARNING, "TMinSpaNet::MakeNetwork()", 204);

        joined_at[t] = minimum;
        p = min_at;
    }

    // Candidate links of t: every other haplotype u at exactly the length that joined t. One pass over the
    // triangle row by row fills every list in ascending order.
    for (int i = 1; i < n; ++i) {
        for (int j = 0; j < i; ++j) {
            const double x = read(i, j);
            if (x == joined_at[i] && j != parent[i]) links[i].items.push_back(j);
            if (j > 0 && x == joined_at[j] && i != parent[j]) links[j].items.push_back(i);
        }
        if (read(i, i) == joined_at[i] && i != parent[i]) links[i].items.push_back(i);
    }
    for (LinkList& list : links) {
        list.sorted = list.items;
        list.pos.resize(list.items.size());
        for (std::size_t s = 0; s < list.pos.size(); ++s) list.pos[s] = static_cast<int>(s);
        list.item_slot = list.pos;
    }

    // Tree edges are no alternative links.
    for (int k = 0; k < edges; ++k) {
        links[from_list[k]].remove(to_list[k]);
        links[to_list[k]].remove(from_list[k]);
    }
    // Every link in one list only (the lower-numbered end's when both held it); self-links go. Lists are asked
    // for j in ascending order, so each one's cursor only moves forward.
    for (int j = 0; j < n; ++j) {
        LinkList& list = links[j];
        for (std::size_t s = 0; s < list.sorted.size(); ++s)
            if (list.pos[s] >= 0) links[list.sorted[s]].remove_in_order(j);
    }

    // Decide the links by length: every link of haplotype h was taken at the length that joined h. Lengths are
    // compared exactly.
    std::vector<double> lengths(length_list.slots, length_list.slots + edges);
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    std::vector<std::vector<int>> owners(lengths.size());
    std::vector<std::vector<char>> keep(n);
    for (int h = 1; h < n; ++h) {
        if (links[h].items.empty() || std::isnan(joined_at[h])) continue;
        keep[h].assign(links[h].sorted.size(), 0);
        auto it = std::lower_bound(lengths.begin(), lengths.end(), joined_at[h]);
        if (it != lengths.end() && *it == joined_at[h]) owners[it - lengths.begin()].push_back(h);
    }
    std::vector<int> piece(n);
    for (std::size_t id = 0; id < lengths.size(); ++id) {
        if (owners[id].empty()) continue;
        // Pieces of the tree cut at the edges of this length, in the order the haplotypes joined it.
        piece[0] = 0;
        for (int k = 0; k < edges; ++k)
            piece[to_list[k]] = length_list[k] == lengths[id] ? to_list[k] : piece[from_list[k]];
        for (int h : owners[id]) {
            const LinkList& list = links[h];
            for (std::size_t s = 0; s < list.sorted.size(); ++s)
                keep[h][s] = list.pos[s] >= 0 && piece[h] != piece[list.sorted[s]];
        }
    }
    for (int h1 = 0; h1 < n; ++h1) {
        LinkList& list = links[h1];
        for (std::size_t s = 0; s < list.sorted.size(); ++s) {
            if (list.pos[s] < 0 || (!keep[h1].empty() && keep[h1][s])) continue;
            const int h2 = list.sorted[s];
            list.remove_slot(static_cast<int>(s));
            links[h2].remove(h1);
        }
    }

    alt_links.reset(new MY_TArrayAsVector<int>[static_cast<std::size_t>(n)]);
    for (int h = 0; h < n; ++h) {
        const std::vector<int>& items = links[h].items;
        if (items.empty()) continue;
        MY_TArrayAsVector<int>& out = alt_links[h];
        out.Reallocate(static_cast<int>(items.size()));
        std::copy(items.begin(), items.end(), out.slots);
        out.item_count = static_cast<int>(items.size());
    }
}

template <class Name>
void TMinSpaNet::write_nexus_with(std::ostream& os, const my_string& name, Name name_of) const
{
    my_string tree_name(name);
    tree_name.remove_blanks();
    os << "#NEXUS\n"
       << "begin trees;  [NEXUS Treefile section generated by Kavrelin]\n"
       << "tree " << html_escape(tree_name.text) << "_MST = [&U] ";
    if (const TListElem* root = tree()) write_newick(os, root, name_of);
    os << "end;\n" << std::endl;
}

void TMinSpaNet::write_nexus(std::ostream& os, const my_string& name, const Haplo_DB& list) const
{
    write_nexus_with(os, name, [&](int h) { return project_name(list, h); });
}

void TMinSpaNet::write_nexus(std::ostream& os, const my_string& name,
                             const MY_TIArrayAsVector<PHaploDef>& list) const
{
    write_nexus_with(os, name, [&](int h) { return sample_name(list, h); });
}

template <class Name>
void TMinSpaNet::write_listing_with(std::ostream& os, int width, const my_string& name, Name name_of,
                                    bool blank_after_edges) const
{
    const int w = width;
    const std::string pad(static_cast<std::size_t>(std::max(w - 5, 0)), ' ');
    const std::string rule(43, '=');
    const std::string dashes(43, '-');
    References references;
    os << "\n\n" << rule << "\n"
       << "MINIMUM SPANNING TREE between " << std::setw(8) << n_ << " OTUs\n"
       << rule << "\n";
    os << "Reference: <i>" << references.reference_text_of_citation_key(my_string("Prim_1957")) << "</i>"
       << std::endl;
    os << "\n" << pad << "OTU 1  " << pad << "OTU 2  " << "  Connection length\n"
       << std::right << std::setw(w + 2) << "=====  " << std::setw(w) << "=====" << "    =================\n";
    kavr::set_notation(os, kavr::Notation::fixed);
    os.setf(std::ios::showpoint);
    os.setf(std::ios::right, std::ios::adjustfield);
    os << std::setprecision(5);
    for (int k = 0; k < from_list.item_count; ++k)
        os << std::setw(w) << html_escape(name_of(from_list[k])) << "  " << std::setw(w)
           << html_escape(name_of(to_list[k])) << "  " << std::setw(18) << length_list[k] << "\n";
    if (blank_after_edges) os << std::endl;
    os << "\n" << dashes << "\n" << "NEXUS notation for MST" << "\n" << dashes << "\n\n";
    write_nexus_with(os, name, name_of);
    os << std::endl;

    const std::string long_rule(67, '=');
    os << "\n\n" << long_rule << "\n"
       << "Alternative connections between OTUs\n"
       << "to extend the minimum spanning tree into a MINIMUM SPANNING NETWORK\n"
       << long_rule << "\n\n";
    os << std::string(static_cast<std::size_t>(std::max(w - 3, 0)), ' ') << "OTU" << std::setw(30)
       << "List of alternative links\n" << std::setw(w) << "===" << std::setw(30) << "=========================\n";
    for (int i = 0; i < n_ && alt_links; ++i) {
        const MY_TArrayAsVector<int>& list = alt_links[i];
        if (list.item_count == 0) continue;
        os << std::setw(w) << html_escape(name_of(i));
        for (int k = 0; k < list.item_count; ++k)
            os << std::setw(w + 1) << html_escape(name_of(list.slots[k])) << " (" << distance(i, list.slots[k])
               << ") ";
        os << "\n";
    }
    os << "\n" << std::endl;
}

void TMinSpaNet::write_listing(std::ostream& os, int width, const my_string& name, const Haplo_DB& list,
                               bool blank_after_edges) const
{
    write_listing_with(os, width, name, [&](int h) { return project_name(list, h); }, blank_after_edges);
}

void TMinSpaNet::write_listing(std::ostream& os, int width, const my_string& name,
                               const MY_TIArrayAsVector<PHaploDef>& list, bool blank_after_edges) const
{
    write_listing_with(os, width, name, [&](int h) { return sample_name(list, h); }, blank_after_edges);
}
