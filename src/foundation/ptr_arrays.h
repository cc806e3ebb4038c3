// MY_TIArrayAsVector: growable list of object pointers that deletes its objects unless told otherwise, and
// MY_TISArrayAsVector: the same list kept in the order of its objects' operator<. Object types supply
// operator== where the list's Find is used, and operator< (true when the first object belongs before the second)
// where the list is sorted or kept in order.
#pragma once

#include <cassert>
#include <algorithm>
#include <climits>
#include <utility>

#include "foundation/array_vector.h"

namespace kavr {
// Asks a list for its slots at its first Add rather than at its construction.
struct SlotsAtFirstAdd {};
inline constexpr SlotsAtFirstAdd slots_at_first_add{};
}  // namespace kavr

// Items are slots[0..item_count-1]. Every slot starts null, so a slot that enters the list through element access
// without having been written holds no stale pointer that a later Flush or destructor could delete.
template <class T>
class MY_TIArrayAsVector {
public:
    T** slots;
    int limit;
    int item_count;
    int initial_limit;
    unsigned cleared_word;
    int delta;
    T* spare_slot;
    int owns_items;
    // Set by lists that may grow very long (a sample's entries, the haplotype definitions): past its first step a
    // full list doubles, so that building it stays linear; without the memory for that it tries its step.
    bool grows_by_doubling = false;
    // Made without slots, which its first Add allocates (initial_limit of them).
    bool slots_at_first_add = false;

    MY_TIArrayAsVector(const int& upper, const int& delta_)
        : slots(kavr::allocate_slots<T*>(upper + 1)), limit(upper + 1), item_count(0), initial_limit(upper + 1),
          cleared_word(0), delta(delta_), spare_slot(nullptr), owns_items(1)
    {
        // Without storage the list counts as empty and full, so the next Add allocates.
        if (!slots) limit = 0;
    }

    // The same list, its upper + 1 slots allocated by its first Add: for the lists of which most stay empty (a
    // phenotype's resolutions, filled only by the phase estimation). Until then it is empty and full, limit 0.
    MY_TIArrayAsVector(const int& upper, const int& delta_, kavr::SlotsAtFirstAdd)
        : slots(nullptr), limit(0), item_count(0), initial_limit(upper + 1), cleared_word(0), delta(delta_),
          spare_slot(nullptr), owns_items(1), slots_at_first_add(true)
    {
    }

    MY_TIArrayAsVector(const MY_TIArrayAsVector&) = delete;
    MY_TIArrayAsVector& operator=(const MY_TIArrayAsVector&) = delete;

    ~MY_TIArrayAsVector()
    {
        delete_items();
        kavr::release_slots(slots);
    }

    // Writing at item_count..limit-1 extends the list to that index; at or beyond limit the write lands in
    // spare_slot and stays out of the list.
    T*& operator[](int i)
    {
        assert(i >= 0);
        if (i < item_count) return slots[i];
        if (i < limit) {
            item_count = i + 1;
            return slots[i];
        }
        return spare_slot;
    }
    T* operator[](int i) const
    {
        assert(i >= 0);
        return i < item_count ? slots[i] : spare_slot;
    }

    // Returns the new item_count, or 0 when a full list could not grow; the list then stays as it was.
    int Add(T* item)
    {
        if (item_count == limit && !grow()) return 0;
        slots[item_count++] = item;
        return item_count;
    }

    // Makes the items the n given ones in one step, as Flush and n calls of Add would for a list that does not own
    // its items: a list with fewer than n slots takes n + 1 fresh ones, as Reallocate(n) gives, so that a copy takes
    // the room of its source's items rather than the room its source grew to; one with enough keeps its slots (and
    // what those past the n items held). false, with the list as it was, when the slots cannot be allocated.
    bool assign_sized(T* const* items, int n)
    {
        if (n < 0) n = 0;
        if (n > limit) {
            T** fresh = n < INT_MAX ? kavr::allocate_slots<T*>(n + 1) : nullptr;
            if (!fresh) return false;
            kavr::release_slots(slots);
            slots = fresh;
            limit = n + 1;
        }
        std::copy(items, items + n, slots);
        item_count = n;
        cleared_word = 0;
        return true;
    }

    void Flush()
    {
        delete_items();
        item_count = 0;
        cleared_word = 0;
    }

    // Drops the slots without deleting the items: n + 1 fresh slots; no memory ends the program (exit code 0).
    void Reallocate(const int& n)
    {
        item_count = 0;
        cleared_word = 0;
        kavr::replace_slots_or_exit(slots, limit, n + 1);
    }

    int Find(const T& x) const
    {
        for (int k = 0; k < item_count; ++k)
            if (slots[k] && *slots[k] == x) return k;
        return INT_MAX;
    }

    // Keeps the order of the remaining items. INT_MAX (Find's "absent") and any index outside the list remove
    // nothing and give 0.
    int RemoveAt(const int& i)
    {
        if (i < 0 || i >= item_count) return 0;
        if (owns_items) delete slots[i];
        for (int k = i; k + 1 < item_count; ++k) slots[k] = slots[k + 1];
        --item_count;
        // The vacated slot would otherwise repeat the last item's pointer.
        slots[item_count] = nullptr;
        return 1;
    }

    // Ascending by the objects' operator<, with the same sequence of moves as the value array's Sort.
    void Sort()
    {
        kavr::min_front_heap_sort(slots, item_count, [](T* a, T* b) { return *a < *b; });
    }

protected:
    bool grow()
    {
        if (slots_at_first_add && !slots && initial_limit > 0) {
            slots = kavr::allocate_slots<T*>(initial_limit);
            if (slots) {
                limit = initial_limit;
                return true;
            }
        }
        const int doubled = grows_by_doubling ? kavr::doubled_limit(limit, delta) : 0;
        for (const int n : {doubled, kavr::grown_limit(limit, delta)}) {
            if (n > 0 && kavr::regrow_slots(slots, limit, n)) {
                limit = n;
                return true;
            }
        }
        return false;
    }

    void delete_items()
    {
        if (!owns_items) return;
        for (int k = 0; k < item_count; ++k) {
            delete slots[k];
            slots[k] = nullptr;
        }
    }
};

template <class T>
class MY_TISArrayAsVector : public MY_TIArrayAsVector<T> {
    using Base = MY_TIArrayAsVector<T>;

public:
    MY_TISArrayAsVector(const int& upper, const int& delta_) : Base(upper, delta_) {}

    // Appends, then moves the new item forward past every item it strictly precedes, so equal items keep their
    // insertion order. Returns the item's final index (0 also when a full list could not grow).
    int Add(T* item)
    {
        if (Base::Add(item) == 0) return 0;
        T** s = this->slots;
        int i = this->item_count - 2;
        while (i >= 0 && *s[i + 1] < *s[i]) {
            std::swap(s[i], s[i + 1]);
            --i;
        }
        return i + 1;
    }

    // Deletes the owned items and goes back to the construction size. Without memory the list is left with no
    // slots; the next Add allocates again.
    void FlushAndShrink()
    {
        this->delete_items();
        kavr::release_slots(this->slots);
        this->item_count = 0;
        this->cleared_word = 0;
        this->slots = kavr::allocate_slots<T*>(this->initial_limit);
        this->limit = this->slots ? this->initial_limit : 0;
    }
};
