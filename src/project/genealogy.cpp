// Storage of the simulated genealogies: sequences, nodes and the node array of a tree.
#include "project/genealogy.h"

#include <new>

#include "foundation/errors.h"

// Allocates, copies and compares the integer sequences and node arrays of a genealogy; a failed
// allocation is reported to the message log and leaves the object empty.
int NodeCounter = 0;
MY_TArrayAsVector<long> SiteHits(0, 10);

myVectInt::myVectInt(const int& size_) : data(nullptr), size(0)
{
    if (size_ <= 0) return;
    // The trailing parentheses zero every element.
    data = new (std::nothrow) int[size_]();
    if (!data) {
        message_log.print_message(MEMORY, "myIntVect::myIntVect(const int& size) {", 0);
        return;
    }
    size = size_;
}

myVectInt& myVectInt::operator=(const myVectInt& source)
{
    if (this == &source) return *this;
    if (size != source.size) {
        delete[] data;
        data = nullptr;
        // Size drops to 0 before the allocation, so a failure leaves a valid empty sequence,
        // though the old contents are gone.
        size = 0;
        if (source.size > 0) {
            data = new (std::nothrow) int[source.size];
            if (!data) {
                message_log.print_message(MEMORY, "myVectInt& myVectInt::operator=()", 0);
                return *this;
            }
            size = source.size;
        }
    }
    for (int i = 0; i < size; ++i) data[i] = source.data[i];
    return *this;
}

bool myVectInt::operator==(const myVectInt& other) const
{
    if (size != other.size) return false;
    for (int i = 0; i < size; ++i)
        if (data[i] != other.data[i]) return false;
    return true;
}

// Ids start at 1 and keep rising across trees: a first tree of 3 gene copies takes ids 1 to 5, the
// next starts at 6.
TNode::TNode()
    : time(0.0), left(nullptr), right(nullptr), parent(nullptr), seq(nullptr), nsites(0), nmut(0),
      id(++NodeCounter), active(true), count(1)
{
}

int TTree::set_sample_size(int size)
{
    // Pointers into the old nodes dangle from here on.
    delete[] nodes;
    nodes = nullptr;
    n = 0;
    // A size below 1 counts as success and leaves the tree empty, so root() must not be used then.
    if (size < 1) return 1;
    // Joining n leaves pairwise takes n - 1 internal nodes: size 4 gives 7 nodes, with the root at
    // index 6.
    nodes = new (std::nothrow) TNode[2 * size - 1];
    if (!nodes) {
        message_log.print_message(MEMORY, "TTree::set_sample_size()", 0);
        return 0;
    }
    n = size;
    return 1;
}
