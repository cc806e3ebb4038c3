// Grouping of equal items (sequences, rows of states) through a table of their hashes with linear probing. The
// groups are numbered in the order of their first items, as a scan comparing each item with every earlier one
// would number them; a hash is only a first test, every match is confirmed by the caller's comparison.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

// A hash of a row of whole numbers or of pointers, fed one item at a time, for HashGroups.
class RowHash {
public:
    template <class T>
    void add(T item)
    {
        std::uint64_t v;
        if constexpr (std::is_pointer_v<T>)
            v = reinterpret_cast<std::uintptr_t>(item);
        else
            v = static_cast<std::uint64_t>(item);
        h_ = (h_ ^ v) * 0xff51afd7ed558ccdULL;
    }
    std::uint64_t value() const { return h_ ^ (h_ >> 29); }

private:
    std::uint64_t h_ = 0x9e3779b97f4a7c15ULL;
};

template <class T>
std::uint64_t hash_row(const T* row, int length)
{
    RowHash h;
    for (int j = 0; j < length; ++j) h.add(row[j]);
    return h.value();
}

class HashGroups {
public:
    // An empty table for up to `items` items.
    void reset(int items)
    {
        int slots = 1;
        while (slots < 2 * items) slots <<= 1;
        slot_.assign(slots, -1);
        hash_.clear();
        mask_ = slots - 1;
    }

    // The group of the item of this hash: that of an earlier item for which `same(group)` holds, or a new one
    // (then `added` is set).
    template <class Same>
    int group_of(std::uint64_t hash, Same&& same, bool& added)
    {
        for (int slot = static_cast<int>(hash & mask_);; slot = (slot + 1) & mask_) {
            const int found = slot_[slot];
            if (found < 0) {
                slot_[slot] = static_cast<int>(hash_.size());
                hash_.push_back(hash);
                added = true;
                return slot_[slot];
            }
            if (hash_[found] == hash && same(found)) {
                added = false;
                return found;
            }
        }
    }

    int groups() const { return static_cast<int>(hash_.size()); }

private:
    std::vector<int> slot_;
    std::vector<std::uint64_t> hash_;
    int mask_ = 0;
};
