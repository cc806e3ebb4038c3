// Tests of the growable value array: growth by its step, search, unordered removal, the minimum-first heap sort,
// flushing and reallocation, copies of class elements, number slots that cost nothing until written, and
// behaviour when memory runs out.
#include "foundation/array_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "foundation/errors.h"
#include "support/alloc_failure.h"
#include "support/temp_folder.h"

namespace {

// Drives MY_TArrayAsVector through its methods and then reads its public fields: slots is the
// storage, limit the number of slots, item_count how many of them are in use and initial_limit the
// number it started with. fill appends values and items copies the used slots into a std::vector,
// so contents compare in one expectation. The out-of-memory tests set failing_nothrow_allocations
// just before the call that must fail, and those that go on in the same process set it back to 0
// before the array is used again.
template <class T>
std::vector<T> items(const MY_TArrayAsVector<T>& a)
{
    return std::vector<T>(a.slots, a.slots + a.item_count);
}

template <class T>
void fill(MY_TArrayAsVector<T>& a, const std::vector<T>& values)
{
    for (const T& v : values) a.Add(v);
}

TEST(ArrayVector, GrowsByDeltaWhenFull)
{
    struct Case {
        int upper, delta;  // upper < 0: default constructor
        int slots, adds, grown;
    };
    // upper is the highest index, so 3 gives 4 slots, and an Add on a full array grows it by
    // delta: nine Adds with delta 2 take it through 4, 6, 8 and 10. The default constructor gives
    // 11 slots, and the twelfth Add makes 21.
    const Case cases[] = {{-1, 0, 11, 12, 21}, {0, 5, 1, 2, 6}, {3, 2, 4, 9, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upper);
        MY_TArrayAsVector<int> a = c.upper < 0 ? MY_TArrayAsVector<int>() : MY_TArrayAsVector<int>(c.upper, c.delta);
        EXPECT_EQ(a.limit, c.slots);
        EXPECT_EQ(a.initial_limit, c.slots);
        EXPECT_EQ(a.item_count, 0);
        std::vector<int> expected;
        for (int k = 0; k < c.adds; ++k) {
            if (k == c.slots) {
                EXPECT_EQ(a.limit, c.slots) << "grew before it was full";
            }
            a.Add(100 + k);
            expected.push_back(100 + k);
        }
        EXPECT_EQ(a.limit, c.grown);
        EXPECT_EQ(a.initial_limit, c.slots);
        EXPECT_EQ(items(a), expected);
    }
}

TEST(ArrayVector, FindAndContains)
{
    MY_TArrayAsVector<int> empty;
    // INT_MAX, not -1, means not found, so a result must be compared with it before it serves as
    // an index.
    EXPECT_EQ(empty.Find(0), INT_MAX);
    EXPECT_EQ(empty.Contains(0), 0);

    // Three slots grow by 2 at the fourth Add, so slots[4] below exists although only four are in
    // use.
    MY_TArrayAsVector<int> a(2, 2);
    fill(a, {4, 7, 9, 7});
    a.slots[4] = 42;  // beyond item_count: not searched
    // 7 stands at 1 and 3; Find gives the first.
    const struct {
        int x, index;
    } cases[] = {{4, 0}, {7, 1}, {9, 2}, {5, INT_MAX}, {42, INT_MAX}};
    for (const auto& c : cases) {
        EXPECT_EQ(a.Find(c.x), c.index) << c.x;
        EXPECT_EQ(a.Contains(c.x), c.index < INT_MAX ? 1 : 0) << c.x;
    }

    // Pointers compare as addresses, not by what they point to.
    int x = 1, y = 1;
    MY_TArrayAsVector<int*> p(1, 1);
    p.Add(&x);
    EXPECT_EQ(p.Find(&x), 0);
    EXPECT_EQ(p.Find(&y), INT_MAX);

    MY_TArrayAsVector<char> codes;
    for (char ch : std::string("RYKMSW")) codes.Add(ch);
    EXPECT_EQ(codes.Find('K'), 2);
    EXPECT_EQ(codes.Contains('A'), 0);
}

TEST(ArrayVector, RemoveAtFillsTheGapWithTheLastElement)
{
    MY_TArrayAsVector<int> a(3, 1);
    fill(a, {10, 20, 30, 40});
    a.RemoveAt(1);
    EXPECT_EQ(items(a), (std::vector<int>{10, 40, 30}));
    // item_count is now 3, so 3 is out of range although slots[3] exists; such calls change
    // nothing.
    for (int bad : {3, 4, -1}) {
        a.RemoveAt(bad);
        EXPECT_EQ(items(a), (std::vector<int>{10, 40, 30})) << bad;
    }

    MY_TArrayAsVector<int> one(0, 1);
    one.Add(5);
    one.RemoveAt(0);
    EXPECT_EQ(one.item_count, 0);
    one.RemoveAt(0);
    EXPECT_EQ(one.item_count, 0);
}

TEST(ArrayVector, SortPutsTheMinimumFirstThenHeapSorts)
{
    const struct {
        std::vector<double> in, out;
    } cases[] = {
        {{3, 1, 2, 1}, {1, 1, 2, 3}},
        {{}, {}},
        {{7}, {7}},
        {{5, 2}, {2, 5}},  // only the minimum moves
        {{2, 5}, {2, 5}},
        {{3, 2, 1}, {1, 2, 3}},
        {{2, -1, 2, 0.5, -1, 8, 3}, {-1, -1, 0.5, 2, 2, 3, 8}},
    };
    for (const auto& c : cases) {
        doubleArray a(0, 3);
        fill(a, c.in);
        a.Sort();
        EXPECT_EQ(items(a), c.out);
    }

    // Every size up to a few heaps deep, against the library sort.
    for (int n = 0; n < 70; ++n) {
        doubleArray a(0, 4);
        // Runs from -5.5 at k = 0 up to 17.5 at k = 23, drops to -18.5 at k = 24 and repeats every
        // 37 steps, so sizes above 37 bring duplicates.
        for (int k = 0; k < n; ++k) a.Add((k * 7919 + 13) % 37 - 18.5);
        std::vector<double> expected = items(a);
        std::sort(expected.begin(), expected.end());
        a.Sort();
        EXPECT_EQ(items(a), expected) << n;
    }

    // Only the first item_count elements take part.
    doubleArray partial(4, 1);
    fill(partial, {9.0, 8.0, 7.0, 6.0});
    partial.item_count = 2;
    partial.Sort();
    EXPECT_EQ(partial.slots[0], 8.0);
    EXPECT_EQ(partial.slots[1], 9.0);
    EXPECT_EQ(partial.slots[2], 7.0);
    EXPECT_EQ(partial.slots[3], 6.0);
}

TEST(ArrayVector, FlushKeepsStorageAndContents)
{
    MY_TArrayAsVector<int> a;
    fill(a, {1, 2, 3});
    int* storage = a.slots;
    // Nonzero beforehand, so that the 0 expected below can come only from Flush.
    a.cleared_word = 7;
    a.Flush();
    EXPECT_EQ(a.item_count, 0);
    EXPECT_EQ(a.cleared_word, 0u);
    EXPECT_EQ(a.limit, 11);
    a.Add(9);
    EXPECT_EQ(a.slots, storage);
    EXPECT_EQ(a.slots[0], 9);
    EXPECT_EQ(a.slots[1], 2);  // old contents stay in the unused slots
    EXPECT_EQ(a.item_count, 1);
}

TEST(ArrayVector, ReallocateDropsContents)
{
    MY_TArrayAsVector<long> a;
    fill(a, {1L, 2L, 3L});
    a.cleared_word = 3;
    // Takes the number of slots, where the constructor takes the highest index.
    a.Reallocate(5);
    EXPECT_EQ(a.limit, 5);
    EXPECT_EQ(a.item_count, 0);
    EXPECT_EQ(a.cleared_word, 0u);
    EXPECT_EQ(a.initial_limit, 11);
    for (long k = 0; k < 7; ++k) a.Add(k);
    // The sixth Add finds the five slots full and grows them by the default step: 5 + 10 = 15.
    EXPECT_EQ(a.limit, 15);
    EXPECT_EQ(items(a), (std::vector<long>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(ArrayVector, ResizeKeepsElementsAndCount)
{
    MY_TArrayAsVector<std::string> a(1, 5);
    fill(a, {std::string("alpha"), std::string("beta")});
    a.Resize(8);
    EXPECT_EQ(a.limit, 8);
    EXPECT_EQ(a.item_count, 2);
    EXPECT_EQ(a.initial_limit, 2);
    EXPECT_EQ(items(a), (std::vector<std::string>{"alpha", "beta"}));
    // Index 7 is the last of eight slots; operator[] reaches it although only two are in use.
    EXPECT_EQ(a[7], "");  // new slots hold default-constructed elements
    a[1] = "gamma";
    EXPECT_EQ(a.slots[1], "gamma");
}

TEST(ArrayVector, CopiesAreIndependent)
{
    MY_TArrayAsVector<std::string> a(0, 2);
    fill(a, {std::string("x"), std::string("y"), std::string("z")});
    MY_TArrayAsVector<std::string> b(a);
    MY_TArrayAsVector<std::string> c(5, 5);
    c = a;
    b.slots[0] = "changed";
    c.Add("w");
    EXPECT_EQ(items(a), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(items(b), (std::vector<std::string>{"changed", "y", "z"}));
    EXPECT_EQ(items(c), (std::vector<std::string>{"x", "y", "z", "w"}));
    // Assignment replaces c's own 6 and 5 with a's 1 and 2, so c now grows by a's step.
    EXPECT_EQ(c.initial_limit, a.initial_limit);
    EXPECT_EQ(c.delta, a.delta);

    // Arrays of arrays grow by copying their element arrays.
    MY_TArrayAsVector<MY_TArrayAsVector<std::string>> groups(0, 1);
    for (int g = 0; g < 3; ++g) {
        MY_TArrayAsVector<std::string> group(0, 5);
        group.Add("g" + std::to_string(g));
        // Stores a copy, so group may go out of scope at the end of the turn.
        groups.Add(group);
    }
    ASSERT_EQ(groups.item_count, 3);
    for (int g = 0; g < 3; ++g) EXPECT_EQ(items(groups[g]), (std::vector<std::string>{"g" + std::to_string(g)}));
}

TEST(ArrayVector, OutOfMemoryLeavesArraysUsable)
{
    MY_TArrayAsVector<std::string> a(1, 3);
    a.Add("one");
    a.Add("two");
    std::string* storage = a.slots;
    // One failure for Resize and one for the growth that Add needs, as both slots are taken.
    kavr_test::failing_nothrow_allocations = 2;
    a.Resize(10);
    a.Add("three");  // full, and growing fails: nothing stored
    kavr_test::failing_nothrow_allocations = 0;
    EXPECT_EQ(a.slots, storage);
    EXPECT_EQ(a.limit, 2);
    EXPECT_EQ(items(a), (std::vector<std::string>{"one", "two"}));
    a.Add("three");
    EXPECT_EQ(a.limit, 5);
    EXPECT_EQ(items(a), (std::vector<std::string>{"one", "two", "three"}));

    // A constructor that got no slots leaves an empty array that allocates on the next Add.
    kavr_test::failing_nothrow_allocations = 1;
    MY_TArrayAsVector<std::string> bare(4, 2);
    kavr_test::failing_nothrow_allocations = 0;
    EXPECT_EQ(bare.slots, nullptr);
    EXPECT_EQ(bare.item_count, 0);
    EXPECT_EQ(bare.Find("7"), INT_MAX);
    bare.Add("7");
    EXPECT_EQ(items(bare), (std::vector<std::string>{"7"}));
    // Growth starts from no slots, so the limit is delta alone and not the 5 first asked for.
    EXPECT_EQ(bare.limit, 2);
}

// Slots of numbers read 0 yet cost no memory until written: an array sized for a hundred million permutation
// values is made at once.
TEST(ArrayVector, NumberSlotsAreZeroAndUntouchedUntilWritten)
{
    const auto resident_bytes = [] {
        long pages = 0, resident = 0;
        // The second number of statm is the resident set in pages, which the page size turns into
        // bytes.
        std::ifstream("/proc/self/statm") >> pages >> resident;
        return resident * sysconf(_SC_PAGESIZE);
    };
    constexpr int kValues = 100'000'000;
    const long before = resident_bytes();
    MY_TArrayAsVector<double> values(kValues - 1, 100);
    ASSERT_EQ(values.limit, kValues);
    // Writing every slot would take 100 million times 8 bytes, 800 million, against a bound of 64
    // MiB, about 67 million.
    EXPECT_LT(resident_bytes() - before, 64L << 20);
    EXPECT_EQ(values.slots[0], 0.0);
    EXPECT_EQ(values.slots[kValues - 1], 0.0);
    // Puts a nonzero value in slot 0, so that the 0 read after Reallocate shows fresh slots.
    values.Add(2.5);
    values.Reallocate(kValues);
    EXPECT_EQ(values.slots[0], 0.0);
    EXPECT_LT(resident_bytes() - before, 64L << 20);
}

// Growing an array without memory ends the program at once: status 1, and
// "not enough memory" on stderr and at the end of the open log.
TEST(ArrayVectorDeathTest, OutOfMemoryEndsTheProgramWithAMessage)
{
    kavr_test::TempFolder tmp;
    const struct {
        const char* name;
        void (*grow)();
    } cases[] = {
        {"default constructor", [] {
             // The default constructor ends the program here, whereas the one given sizes leaves
             // slots null in OutOfMemoryLeavesArraysUsable.
             kavr_test::failing_nothrow_allocations = 1;
             MY_TArrayAsVector<std::string> a;
         }},
        {"Reallocate", [] {
             MY_TArrayAsVector<std::string> a(3, 3);
             // Set after construction so that it hits Reallocate, which ends the program where
             // Resize keeps the old slots.
             kavr_test::failing_nothrow_allocations = 1;
             a.Reallocate(100);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = tmp.at(std::string(c.name) + ".txt");
        // The block runs in a child process, so its exit, its open log and the failure count leave
        // this one untouched.
        EXPECT_EXIT(
            {
                message_log.open_log_file(log.c_str());
                *message_log.log_file << "before\n";
                c.grow();
            },
            ::testing::ExitedWithCode(1), "not enough memory");
        // The earlier text is still there, so the log is flushed before the exit.
        EXPECT_EQ(kavr_test::TempFolder::read(log), "before\n\nnot enough memory\n");
    }
}

}  // namespace
