// MY_TArrayAsVector: the growable array of values (numbers, flags, characters, non-owning pointers, strings and
// small records), one contiguous slot array that grows by a fixed step. Owning lists of objects are the pointer
// arrays of ptr_arrays.h. Also holds the minimum-first heap sort that the value and pointer arrays share.
#pragma once

#include <cassert>
#include <climits>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace kavr {

// Numbers come zeroed from calloc, whose large blocks are fresh pages touched only when written: an array sized
// for billions of permutation values costs nothing until it fills, so the test's loop and its stop checks start
// at once. Everything else is value-initialised by new[].
template <class T>
inline constexpr bool kCallocSlots = std::is_arithmetic_v<T>;

// Fresh, value-initialised slots (zeros for numbers and pointers, default objects for classes); null when n is
// negative or memory runs out. Freed by release_slots.
template <class T>
T* allocate_slots(int n)
{
    if (n < 0) return nullptr;
    if constexpr (kCallocSlots<T>)
        return static_cast<T*>(std::calloc(n > 0 ? static_cast<std::size_t>(n) : 1, sizeof(T)));
    else
        return new (std::nothrow) T[static_cast<std::size_t>(n)]();
}

template <class T>
void release_slots(T* slots)
{
    if constexpr (kCallocSlots<T>)
        std::free(slots);
    else
        delete[] slots;
}

// Replaces the slots by n fresh ones holding copies of the first `kept` old ones. Without memory nothing changes
// and the result is false.
template <class T>
bool regrow_slots(T*& slots, int kept, int n)
{
    T* fresh = allocate_slots<T>(n);
    if (!fresh) return false;
    if (kept > n) kept = n;
    for (int k = 0; k < kept; ++k) fresh[k] = slots[k];
    release_slots(slots);
    slots = fresh;
    return true;
}

// Ends the program at once with exit status 1 after writing "not enough memory" to stderr and to the open log,
// allocating nothing on the way (errors.cpp).
[[noreturn]] void out_of_memory_exit();

// Frees the slots and allocates n fresh ones; running out of memory here ends the program (out_of_memory_exit).
template <class T>
void replace_slots_or_exit(T*& slots, int& limit, int n)
{
    release_slots(slots);
    limit = 0;
    slots = nullptr;
    slots = allocate_slots<T>(n);
    if (!slots) out_of_memory_exit();
    limit = n;
}

// Size after growing a full array by `delta` slots; never less than one more slot, so a zero or negative step
// cannot leave a full array full. INT_MAX signals that the size would overflow.
inline int grown_limit(int limit, int delta)
{
    const int step = delta > 0 ? delta : 1;
    return limit > INT_MAX - step ? INT_MAX : limit + step;
}

// Size after doubling a full array that has reached its growth step, for arrays that may grow very long: appending
// then copies each slot a bounded number of times on average. 0 when doubling does not apply (an array shorter than
// its step, or one whose doubled size would overflow).
inline int doubled_limit(int limit, int delta)
{
    return limit > 0 && limit >= delta && limit <= INT_MAX / 2 ? 2 * limit : 0;
}

// Ascending sort of a[0..count-1]: the first strictly smallest element is swapped to the front, then elements
// 1..count-1 are heap-sorted, read as the one-based array a[1..n]. This fixed sequence of moves decides where
// equal elements end up; results depend on it, so keep it.
template <class T, class Less>
void min_front_heap_sort(T* a, int count, Less less)
{
    if (count <= 0) return;
    int m = 0;
    for (int k = 1; k < count; ++k)
        if (less(a[k], a[m])) m = k;
    if (m != 0) std::swap(a[0], a[m]);

    const int n = count - 1;
    if (n < 2) return;
    int l = n / 2 + 1;
    int ir = n;
    for (;;) {
        T r;
        if (l > 1) {
            r = a[--l];
        } else {
            r = a[ir];
            a[ir] = a[1];
            if (--ir == 1) {
                a[1] = r;
                return;
            }
        }
        int i = l;
        int j = l + l;
        while (j <= ir) {
            if (j < ir && less(a[j], a[j + 1])) ++j;
            if (less(r, a[j])) {
                a[i] = a[j];
                i = j;
                j += j;
            } else {
                j = ir + 1;
            }
        }
        a[i] = r;
    }
}

}  // namespace kavr

// Elements live in slots[0..item_count-1]; slots beyond keep their last contents. Users read and write the
// elements directly (slots[i] or operator[]), without bounds checks in release builds.
template <class T>
class MY_TArrayAsVector {
public:
    T* slots;
    int limit;
    int initial_limit;
    int item_count;
    unsigned cleared_word;
    int delta;

    MY_TArrayAsVector(const int& upper, const int& delta_)
        : slots(kavr::allocate_slots<T>(upper + 1)), limit(upper + 1), initial_limit(upper + 1), item_count(0),
          cleared_word(0), delta(delta_)
    {
        // Without storage the array counts as empty and full, so the next Add allocates through Resize.
        if (!slots) limit = 0;
    }

    MY_TArrayAsVector()
        : slots(kavr::allocate_slots<T>(11)), limit(11), initial_limit(11), item_count(0), cleared_word(0), delta(10)
    {
        if (!slots) kavr::out_of_memory_exit();
    }

    MY_TArrayAsVector(const MY_TArrayAsVector& other)
        : slots(kavr::allocate_slots<T>(other.limit)), limit(other.limit), initial_limit(other.initial_limit),
          item_count(other.item_count), cleared_word(other.cleared_word), delta(other.delta)
    {
        if (!slots) {
            limit = 0;
            item_count = 0;
            return;
        }
        for (int k = 0; k < limit; ++k) slots[k] = other.slots[k];
    }

    MY_TArrayAsVector& operator=(const MY_TArrayAsVector& other)
    {
        if (this == &other) return *this;
        MY_TArrayAsVector copy(other);
        swap(copy);
        return *this;
    }

    ~MY_TArrayAsVector() { kavr::release_slots(slots); }

    T& operator[](int i)
    {
        assert(i >= 0 && i < limit);
        return slots[i];
    }
    const T& operator[](int i) const
    {
        assert(i >= 0 && i < limit);
        return slots[i];
    }

    // The append step: a full array first grows by delta; if that fails nothing is stored.
    void Add(const T& value)
    {
        if (item_count == limit) Resize(kavr::grown_limit(limit, delta));
        if (item_count < limit) slots[item_count++] = value;
    }

    void Flush()
    {
        item_count = 0;
        cleared_word = 0;
    }

    // Grows to n slots keeping the first `limit` elements; on allocation failure the array stays as it was.
    void Resize(const int& n)
    {
        if (!kavr::regrow_slots(slots, limit, n)) return;
        limit = n;
        if (item_count > limit) item_count = limit;
    }

    // n fresh slots, old contents dropped; no memory ends the program (exit code 0, no message).
    void Reallocate(const int& n)
    {
        item_count = 0;
        cleared_word = 0;
        kavr::replace_slots_or_exit(slots, limit, n);
    }

    int Find(const T& x) const
    {
        for (int k = 0; k < item_count; ++k)
            if (slots[k] == x) return k;
        return INT_MAX;
    }

    int Contains(const T& x) const { return Find(x) < INT_MAX ? 1 : 0; }

    // Constant time: the last element fills the gap, so the order is not kept.
    void RemoveAt(const int& i)
    {
        if (item_count > 0 && i >= 0 && i < item_count) {
            slots[i] = slots[item_count - 1];
            --item_count;
        }
    }

    void Sort()
    {
        kavr::min_front_heap_sort(slots, item_count, [](const T& a, const T& b) { return a < b; });
    }

private:
    void swap(MY_TArrayAsVector& other) noexcept
    {
        std::swap(slots, other.slots);
        std::swap(limit, other.limit);
        std::swap(initial_limit, other.initial_limit);
        std::swap(item_count, other.item_count);
        std::swap(cleared_word, other.cleared_word);
        std::swap(delta, other.delta);
    }
};

typedef MY_TArrayAsVector<double> doubleArray;
