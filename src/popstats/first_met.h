// Distinct objects (alleles, haplotypes) in the order they are first met, each with a value, found by pointer in
// constant time: the working lists of the locus table and of the frequency listing, which meet every gene copy
// of a sample once per locus.
#pragma once

#include <cstdint>
#include <vector>

template <class Key, class Value>
class FirstMet {
public:
    struct Entry {
        const Key* key;
        Value value;
    };
    std::vector<Entry> entries;  // first-met order

    // The entry of `key`, appended with a default value when it is new.
    Entry& at(const Key* key)
    {
        if (2 * (entries.size() + 1) > table_.size()) grow();
        std::size_t slot = hash(key) & (table_.size() - 1);
        while (table_[slot] >= 0) {
            Entry& e = entries[table_[slot]];
            if (e.key == key) return e;
            slot = (slot + 1) & (table_.size() - 1);
        }
        table_[slot] = static_cast<int>(entries.size());
        entries.push_back(Entry{key, Value{}});
        return entries.back();
    }

    // Empties the list; the storage is kept for the next locus.
    void clear()
    {
        for (const Entry& e : entries) {
            std::size_t slot = hash(e.key) & (table_.size() - 1);
            while (table_[slot] >= 0) {
                table_[slot] = -1;
                slot = (slot + 1) & (table_.size() - 1);
            }
        }
        entries.clear();
    }

private:
    std::vector<int> table_;  // entry index, or -1; a power of two, at most half full

    static std::size_t hash(const Key* key)
    {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) >> 3) * 0x9E3779B97F4A7C15ull >> 20);
    }

    void grow()
    {
        std::vector<int> bigger(table_.empty() ? 16 : 2 * table_.size(), -1);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::size_t slot = hash(entries[i].key) & (bigger.size() - 1);
            while (bigger[slot] >= 0) slot = (slot + 1) & (bigger.size() - 1);
            bigger[slot] = static_cast<int>(i);
        }
        table_.swap(bigger);
    }
};
