// Tests of the owning pointer lists: ownership on flush, removal and destruction, growth, element access past the
// count, null slots, ordered insertion and the sort by the objects' values.
#include "foundation/ptr_arrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/alloc_failure.h"

namespace {

// A small object that counts its live instances; equal by name, ordered by value.
struct Item {
    std::string name;
    double value = 0;
    static inline int live = 0;
    Item(std::string n, double v = 0) : name(std::move(n)), value(v) { ++live; }
    ~Item() { --live; }
    bool operator==(const Item& o) const { return name == o.name; }
    bool operator<(const Item& o) const { return value < o.value; }
};

// A frequency accumulator whose list is kept in descending order of its running sum.
struct Accumulator {
    double running_sum;
    int tag;
    bool operator<(const Accumulator& o) const { return running_sum > o.running_sum; }
};

class PtrArrays : public ::testing::Test {
protected:
    void SetUp() override { Item::live = 0; }
    void TearDown() override { EXPECT_EQ(Item::live, 0); }
};

template <class List>
auto items(const List& list)
{
    return std::vector(list.slots, list.slots + list.item_count);
}

template <class List>
void expect_null_from(const List& list, int from)
{
    for (int k = from; k < list.limit; ++k) EXPECT_EQ(list.slots[k], nullptr) << "slot " << k;
}

TEST_F(PtrArrays, AddGrowsByDeltaAndReturnsTheCount)
{
    MY_TIArrayAsVector<Item> list(10, 10);
    EXPECT_EQ(list.limit, 11);
    EXPECT_EQ(list.initial_limit, 11);
    EXPECT_EQ(list.owns_items, 1);
    expect_null_from(list, 0);
    for (int k = 1; k <= 11; ++k) EXPECT_EQ(list.Add(new Item("i" + std::to_string(k))), k);
    EXPECT_EQ(list.limit, 11);
    EXPECT_EQ(list.Add(new Item("i12")), 12);
    EXPECT_EQ(list.limit, 21);
    EXPECT_EQ(list.initial_limit, 11);
    EXPECT_EQ(list.slots[11]->name, "i12");
    EXPECT_EQ(list.slots[0]->name, "i1");
    expect_null_from(list, 12);
}

// A list that grows by doubling takes its step until it is as long as the step, then doubles; without the memory
// to double it still takes its step, and without that it stays as it was.
TEST_F(PtrArrays, ListsThatGrowByDoublingDoubleOncePastTheirStep)
{
    struct Case {
        const char* what;
        bool doubling;
        int failing;  // nothrow new[] calls that fail at the growth from 110 slots
        int limit_after;
        int count_after;
    };
    const Case cases[] = {
        {"fixed step", false, 0, 210, 111},
        {"doubling", true, 0, 220, 111},
        {"doubling without the memory to double", true, 1, 210, 111},
        {"doubling without any memory", true, 2, 110, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MY_TIArrayAsVector<Item> list(9, 100);
        list.grows_by_doubling = c.doubling;
        for (int k = 0; k < 11; ++k) list.Add(new Item("i"));
        EXPECT_EQ(list.limit, 110);  // shorter than its step: the step
        while (list.item_count < list.limit) list.Add(new Item("i"));
        Item* extra = new Item("last");
        kavr_test::failing_nothrow_allocations = c.failing;
        const int added = list.Add(extra);
        kavr_test::failing_nothrow_allocations = 0;
        EXPECT_EQ(list.limit, c.limit_after);
        EXPECT_EQ(list.item_count, c.count_after);
        EXPECT_EQ(added, c.count_after == 111 ? 111 : 0);
        if (!added) delete extra;
        EXPECT_EQ(list.slots[109]->name, "i");
        expect_null_from(list, list.item_count);
    }
}

// Assigning a run of items in one step leaves the items that Flush and Add one by one leave; the list takes n + 1
// slots when it has fewer than n (a copy of a grown list takes its items' room), else keeps its slots; without the
// memory for them it changes nothing.
TEST_F(PtrArrays, AssigningSizedTakesTheRoomOfTheItems)
{
    struct Case {
        int upper, delta, before, assigned, limit_after;
    };
    const Case cases[] = {{9, 50, 0, 30, 31}, {9, 50, 0, 10, 10}, {9, 50, 3, 11, 12}, {9, 50, 0, 0, 10},
                          {0, 0, 0, 7, 8},    {59, 50, 40, 30, 60}, {9, 50, 10, 1, 10}};
    std::vector<Item> pool;
    pool.reserve(100);
    for (int k = 0; k < 100; ++k) pool.emplace_back("p" + std::to_string(k));
    std::vector<Item*> run;
    for (Item& item : pool) run.push_back(&item);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.upper) + " " + std::to_string(c.before) + " " + std::to_string(c.assigned));
        MY_TIArrayAsVector<Item> one_by_one(c.upper, c.delta), at_once(c.upper, c.delta);
        for (auto* list : {&one_by_one, &at_once}) {
            list->owns_items = 0;
            for (int k = 0; k < c.before; ++k) list->Add(run[static_cast<std::size_t>(50 + k)]);
        }
        one_by_one.Flush();
        for (int k = 0; k < c.assigned; ++k) one_by_one.Add(run[static_cast<std::size_t>(k)]);
        EXPECT_TRUE(at_once.assign_sized(run.data(), c.assigned));
        EXPECT_EQ(at_once.limit, c.limit_after);
        EXPECT_EQ(items(at_once), items(one_by_one));
        for (int k = c.assigned; k < at_once.limit; ++k)
            EXPECT_EQ(at_once.slots[k], k < one_by_one.limit ? one_by_one.slots[k] : nullptr) << "slot " << k;
        // The growth step stays the list's own.
        const int limit = at_once.limit;
        for (int k = at_once.item_count; k <= limit; ++k) at_once.Add(run[0]);
        EXPECT_EQ(at_once.limit, kavr::grown_limit(limit, c.delta));
    }
    MY_TIArrayAsVector<Item> list(9, 50);
    list.owns_items = 0;
    list.Add(run[0]);
    kavr_test::failing_nothrow_allocations = 1;
    EXPECT_FALSE(list.assign_sized(run.data(), 30));
    kavr_test::failing_nothrow_allocations = 0;
    EXPECT_EQ(list.limit, 10);
    EXPECT_EQ(items(list), std::vector<Item*>{run[0]});
}

TEST_F(PtrArrays, FindAndRemoveAt)
{
    MY_TIArrayAsVector<Item> list(1, 2);
    for (const char* n : {"P", "Q", "R", "S"}) list.Add(new Item(n));
    Item* p = list.slots[0];
    Item* r = list.slots[2];
    Item* s = list.slots[3];
    EXPECT_EQ(list.Find(Item("R")), 2);  // equal by the type's ==, not by address

    const int absent = list.Find(Item("T"));
    EXPECT_EQ(absent, 2147483647);
    EXPECT_EQ(list.RemoveAt(absent), 0);
    EXPECT_EQ(list.item_count, 4);
    EXPECT_EQ(Item::live, 4);

    EXPECT_EQ(list.RemoveAt(1), 1);
    EXPECT_EQ(Item::live, 3);
    EXPECT_EQ(items(list), (std::vector<Item*>{p, r, s}));
    EXPECT_EQ(list.Find(Item("Q")), INT_MAX);
    expect_null_from(list, 3);  // the vacated slot does not repeat S

    for (int bad : {3, -1}) EXPECT_EQ(list.RemoveAt(bad), 0) << bad;
    EXPECT_EQ(items(list), (std::vector<Item*>{p, r, s}));

    // A list that does not own its items only forgets them.
    MY_TIArrayAsVector<Item> view(3, 3);
    view.owns_items = 0;
    view.Add(p);
    view.Add(r);
    EXPECT_EQ(view.RemoveAt(0), 1);
    EXPECT_EQ(Item::live, 3);
    EXPECT_EQ(items(view), (std::vector<Item*>{r}));
}

TEST_F(PtrArrays, OwnershipOnFlushAndDestruction)
{
    std::vector<Item*> kept;
    {
        MY_TIArrayAsVector<Item> owning(2, 2);
        MY_TIArrayAsVector<Item> view(2, 2);
        view.owns_items = 0;
        for (const char* n : {"a", "b", "c"}) {
            Item* it = new Item(n);
            owning.Add(it);
            view.Add(it);
            kept.push_back(it);
        }
        view.Flush();
        EXPECT_EQ(view.item_count, 0);
        EXPECT_EQ(Item::live, 3);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(view.slots[k], kept[k]);  // old pointers stay in the slots

        owning.Flush();
        EXPECT_EQ(owning.item_count, 0);
        EXPECT_EQ(owning.cleared_word, 0u);
        EXPECT_EQ(Item::live, 0);
        expect_null_from(owning, 0);

        owning.Add(new Item("d"));
        owning.Add(new Item("e"));
        view.Add(new Item("f"));  // the view never deletes it
        kept.assign(1, view.slots[0]);
        EXPECT_EQ(Item::live, 3);
    }
    EXPECT_EQ(Item::live, 1);
    delete kept[0];
}

TEST_F(PtrArrays, ReallocateDropsSlotsButNotItems)
{
    MY_TIArrayAsVector<Item> list(1, 1);
    std::vector<Item*> made;
    for (const char* n : {"a", "b", "c"}) {
        made.push_back(new Item(n));
        list.Add(made.back());
    }
    list.Reallocate(4);
    EXPECT_EQ(list.limit, 5);
    EXPECT_EQ(list.item_count, 0);
    EXPECT_EQ(Item::live, 3);
    expect_null_from(list, 0);
    for (Item* it : made) list.Add(it);  // the list takes them back and deletes them at its end
}

TEST_F(PtrArrays, ElementAccessPastTheCount)
{
    MY_TIArrayAsVector<Item> list(3, 2);  // 4 slots
    list.Add(new Item("a"));

    list[1] = new Item("b");  // at item_count: extends by one
    EXPECT_EQ(list.item_count, 2);

    list[3] = new Item("d");  // skips slot 2, which enters the list null
    EXPECT_EQ(list.item_count, 4);
    EXPECT_EQ(list.slots[2], nullptr);

    Item outside("x");
    list[4] = &outside;  // at limit: lands in the spare slot
    EXPECT_EQ(list.item_count, 4);
    EXPECT_EQ(list.limit, 4);
    EXPECT_EQ(list[9], &outside);
    EXPECT_EQ(list.item_count, 4);

    const MY_TIArrayAsVector<Item>& read = list;
    EXPECT_EQ(read[3]->name, "d");
    EXPECT_EQ(read[2], nullptr);
    EXPECT_EQ(read[4], &outside);
    list.spare_slot = nullptr;

    // Grown slots start null too, so a slot reached by access after growth is never garbage.
    list.Add(new Item("e"));
    EXPECT_EQ(list.limit, 6);
    EXPECT_EQ(list[5], nullptr);  // slot 5 was never written
    EXPECT_EQ(list.item_count, 6);
    list.Flush();  // deletes a, b, d, e and skips the null slots
    EXPECT_EQ(Item::live, 1);  // only `outside`
}

TEST_F(PtrArrays, RemovedItemIsNotDeletedAgainAfterAccessPastTheCount)
{
    MY_TIArrayAsVector<Item> list(2, 2);
    for (const char* n : {"a", "b", "c"}) list.Add(new Item(n));
    list.RemoveAt(0);
    EXPECT_EQ(list[2], nullptr);  // would otherwise repeat c, deleted twice by Flush
    list.Flush();
}

TEST_F(PtrArrays, OrderedAddKeepsEqualItemsInInsertionOrder)
{
    MY_TISArrayAsVector<Accumulator> sums(1, 1);
    const double values[] = {0.2, 0.5, 0.5, 0.9};
    const int positions[] = {0, 0, 1, 0};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(sums.Add(new Accumulator{values[k], k}), positions[k]) << k;
    std::vector<std::pair<double, int>> got;
    for (Accumulator* a : items(sums)) got.emplace_back(a->running_sum, a->tag);
    EXPECT_EQ(got, (std::vector<std::pair<double, int>>{{0.9, 3}, {0.5, 1}, {0.5, 2}, {0.2, 0}}));

    // Ascending by operator<, across a growth.
    MY_TISArrayAsVector<Item> list(0, 2);
    const struct {
        const char* name;
        double value;
        int position;
    } adds[] = {{"b", 2, 0}, {"a1", 1, 0}, {"c", 3, 2}, {"a2", 1, 1}, {"z", 0, 0}};
    for (const auto& a : adds) EXPECT_EQ(list.Add(new Item(a.name, a.value)), a.position) << a.name;
    std::vector<std::string> names;
    for (Item* it : items(list)) names.push_back(it->name);
    EXPECT_EQ(names, (std::vector<std::string>{"z", "a1", "a2", "b", "c"}));
    EXPECT_EQ(list.limit, 5);
}

TEST_F(PtrArrays, FlushAndShrinkReturnsToTheConstructionSize)
{
    MY_TISArrayAsVector<Item> list(10, 10);
    for (int k = 0; k < 15; ++k) list.Add(new Item("h", k));
    EXPECT_EQ(list.limit, 21);
    list.FlushAndShrink();
    EXPECT_EQ(Item::live, 0);
    EXPECT_EQ(list.limit, 11);
    EXPECT_EQ(list.item_count, 0);
    expect_null_from(list, 0);

    Item held("kept");
    list.owns_items = 0;
    list.Add(&held);
    list.FlushAndShrink();
    EXPECT_EQ(Item::live, 1);
    EXPECT_EQ(list.item_count, 0);
}

TEST_F(PtrArrays, SortByValueMinimumFirst)
{
    // The first of the equal minima goes to the front; the heap sort then fixes the order of the other equals.
    MY_TIArrayAsVector<Item> list(0, 4);
    for (auto [n, v] : std::vector<std::pair<const char*, double>>{{"e", 5}, {"1a", 1}, {"1b", 1}, {"d", 4}, {"1c", 1}})
        list.Add(new Item(n, v));
    list.Sort();
    std::vector<std::string> names;
    for (Item* it : items(list)) names.push_back(it->name);
    EXPECT_EQ(names, (std::vector<std::string>{"1a", "1b", "1c", "d", "e"}));

    for (int n : {0, 1, 2, 3, 40}) {
        MY_TIArrayAsVector<Item> many(0, 8);
        std::vector<double> expected;
        for (int k = 0; k < n; ++k) {
            expected.push_back((k * 37 + 11) % 17);
            many.Add(new Item("v", expected.back()));
        }
        std::sort(expected.begin(), expected.end());
        many.Sort();
        std::vector<double> got;
        for (Item* it : items(many)) got.push_back(it->value);
        EXPECT_EQ(got, expected) << n;
    }
}

// A list made to take its slots at its first Add holds none until then, gives the spare slot for any index, and
// then has the slots and the growth of a list made with them.
TEST_F(PtrArrays, SlotsAtFirstAddComeWithTheFirstItem)
{
    MY_TIArrayAsVector<Item> later(15, 50, kavr::slots_at_first_add), now(15, 50);
    EXPECT_EQ(later.slots, nullptr);
    EXPECT_EQ(later.limit, 0);
    EXPECT_EQ(later.initial_limit, 16);
    EXPECT_EQ(later.Find(Item("a")), INT_MAX);
    later.Flush();
    Item spare("spare");
    later[0] = &spare;
    EXPECT_EQ(later.item_count, 0);
    for (int k = 1; k <= 17; ++k) {
        EXPECT_EQ(later.Add(new Item("i" + std::to_string(k))), now.Add(new Item("i" + std::to_string(k))));
        EXPECT_EQ(later.limit, now.limit) << k;
    }
    EXPECT_EQ(later.limit, 66);
    EXPECT_EQ(Item::live, 34 + 1);
}

TEST_F(PtrArrays, OutOfMemoryKeepsItemsAndLeavesListsUsable)
{
    // A constructor that got no slots leaves an empty list that allocates on the next Add.
    kavr_test::failing_nothrow_allocations = 1;
    MY_TIArrayAsVector<Item> bare(4, 2);
    kavr_test::failing_nothrow_allocations = 0;
    EXPECT_EQ(bare.slots, nullptr);
    EXPECT_EQ(bare.limit, 0);
    EXPECT_EQ(bare.item_count, 0);
    EXPECT_EQ(bare.Add(new Item("a")), 1);
    EXPECT_EQ(bare.limit, 2);

    // A full list that cannot grow stores nothing and keeps its items, which it still deletes at its end.
    MY_TIArrayAsVector<Item> list(1, 2);
    MY_TISArrayAsVector<Item> sorted(1, 2);
    for (const char* n : {"p", "q"}) {
        list.Add(new Item(n));
        sorted.Add(new Item(n));
    }
    const std::vector<Item*> before = items(list);
    Item* extra = new Item("r");
    kavr_test::failing_nothrow_allocations = 2;
    EXPECT_EQ(list.Add(extra), 0);
    EXPECT_EQ(sorted.Add(extra), 0);
    kavr_test::failing_nothrow_allocations = 0;
    EXPECT_EQ(items(list), before);
    EXPECT_EQ(list.limit, 2);
    EXPECT_EQ(sorted.item_count, 2);
    EXPECT_EQ(list.Add(extra), 3);

    // Shrinking without memory leaves the sorted list without slots; the next Add allocates again.
    kavr_test::failing_nothrow_allocations = 1;
    sorted.FlushAndShrink();
    kavr_test::failing_nothrow_allocations = 0;
    EXPECT_EQ(sorted.slots, nullptr);
    EXPECT_EQ(sorted.limit, 0);
    EXPECT_EQ(sorted.item_count, 0);
    EXPECT_EQ(Item::live, 4);
    EXPECT_EQ(sorted.Add(new Item("s", 2)), 0);
    EXPECT_EQ(sorted.Add(new Item("t", 1)), 0);
    EXPECT_EQ(sorted.slots[1]->name, "s");
}

}  // namespace
