// Tests of haplotypes and haplotype tables: identity of alleles, the name order of the report, the copies, the
// weights and frequencies of a table, random starts and draws, the reference haplotype and the bootstrap sums.
#include "project/haplo_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "phase_test_support.h"
#include "support/alloc_failure.h"

namespace {

using kavr_test::hapl;
using kavr_test::names_of;

// This is the largest finite single-precision value, written as a double. It is the minimum the
// random start returns for a table without entries.
constexpr double largest_float = 3.4028234663852886e38;

// Reads the frequencies in list order, so comparing the result with a vector checks the surviving
// values and their sequence at once.
std::vector<double> freqs(const TPopHaploDB& t)
{
    std::vector<double> out;
    for (int k = 0; k < t.haplotypes.item_count; ++k) out.push_back(t.haplotypes[k]->frequency);
    return out;
}

TEST(HaploTable, EqualityIsAlleleIdentity)
{
    TAlleleDB db(10, 100);
    // A second database gives alleles with the same texts but as different objects, which is what
    // separates identity from equal spelling in the checks below.
    TAlleleDB other_db(10, 100);
    TPopHaplotype a = hapl(db, {"A", "B"});
    TPopHaplotype b = hapl(db, {"A", "B"});
    b.name = "other";
    b.frequency = 0.4;
    b.separator = ':';
    b.id = 7;
    // Name, frequency, separator and id all differ here, and none of them takes part in the
    // comparison.
    EXPECT_EQ(a == b, 1);
    EXPECT_EQ(a == hapl(other_db, {"A", "B"}), 0);
    EXPECT_EQ(a == hapl(db, {"A", "C"}), 0);
    // The shorter haplotype is tried on both sides, because a comparison that walks the loci of
    // one side alone would accept a matching prefix in one of the two directions.
    EXPECT_EQ(a == hapl(db, {"A"}), 0);
    EXPECT_EQ(hapl(db, {"A"}) == a, 0);
}

TEST(HaploTable, NameOrder)
{
    const struct {
        std::vector<const char*> first, second;
        int first_smaller;
    } cases[] = {
        {{"A", "B"}, {"A", "C"}, 1},
        {{"A", "C"}, {"A", "B"}, 0},
        {{"B", "A"}, {"A", "Z"}, 0},
        {{"A", "B"}, {"A", "B"}, 0},
        {{"12", "B"}, {"120", "A"}, 1},  // a prefix comes first
        {{"z"}, {"\xE9"}, 1},             // bytes compare unsigned
        {{"\xE9"}, {"z"}, 0},
        {{"A", "Z"}, {"A"}, 0},           // only the other's loci are compared
        {{"A"}, {"A", "B"}, 0},           // and never past this one's
    };
    for (const auto& c : cases) {
        TAlleleDB db(10, 100);
        TPopHaplotype first;
        TPopHaplotype second;
        for (size_t k = 0; k < c.first.size(); ++k) first.alleles.Add(kavr_test::allele(db, int(k), c.first[k]));
        for (size_t k = 0; k < c.second.size(); ++k) second.alleles.Add(kavr_test::allele(db, int(k), c.second[k]));
        // The result is compared as the integers 0 and 1. Where two haplotypes agree on all the
        // loci compared, the answer is 0 whichever is longer, so a difference in length alone
        // never makes one smaller.
        EXPECT_EQ(first < second, c.first_smaller) << names_of(first) << " < " << names_of(second);
    }
}

TEST(HaploTable, OrderedListKeepsEqualHaplotypesInInsertionOrder)
{
    TAlleleDB db(10, 100);
    MY_TISArrayAsVector<TPopHaplotype> list(9, 10);
    // The list holds pointers to elements of the vector below, so it must not delete them. The
    // vector is also destroyed first, being declared later, which leaves the list with pointers it
    // may no longer touch.
    list.owns_items = 0;
    std::vector<TPopHaplotype> hs;
    hs.reserve(4);
    for (auto names : {std::vector<const char*>{"B", "A"}, {"A", "C"}, {"B", "A"}, {"A", "B"}}) {
        TPopHaplotype h;
        for (size_t k = 0; k < names.size(); ++k) h.alleles.Add(kavr_test::allele(db, int(k), names[k]));
        // The id records the insertion position, which is the one thing that tells the two "B A"
        // entries apart after sorting.
        h.id = int(hs.size());
        hs.push_back(h);
    }
    // Addresses are taken once the vector is complete. Taken while it was filled, they would
    // depend on the reserved room to stay valid.
    for (auto& h : hs) list.Add(&h);
    std::vector<int> ids;
    for (int k = 0; k < list.item_count; ++k) ids.push_back(list[k]->id);
    // "A B" (3) and "A C" (1) come before the two "B A" entries, and those stay in the order they
    // were added, 0 before 2.
    EXPECT_EQ(ids, (std::vector<int>{3, 1, 0, 2}));
}

TEST(HaploTable, Copies)
{
    TAlleleDB db(10, 100);
    TPopHaplotype source = hapl(db, {"A", "B", "C"});
    // Every field gets a value of its own, so that a copy which drops a field or mixes up two of
    // them shows in the checks.
    source.name = "src";
    source.frequency = 0.1;
    source.prev_frequency = 0.2;
    source.rep_sum_sq = 0.3;
    source.rep_sum = 0.4;
    source.separator = ':';
    source.reserved_real1 = 0.5;
    source.reserved_real2 = 0.6;
    source.known = 1;
    source.inbred_share = 0.7;
    source.reserved_int = 8;
    source.reserved_byte = 9;
    source.id = 10;

    TPopHaplotype full;
    full = source;
    EXPECT_STREQ(full.name.text, "src");
    EXPECT_EQ(full.separator, ':');
    EXPECT_EQ(full.reserved_real2, 0.6);
    EXPECT_EQ(full.known, 1);
    EXPECT_EQ(full.inbred_share, 0.7);
    EXPECT_EQ(full.reserved_byte, 9);
    EXPECT_EQ(full.id, 10);
    EXPECT_EQ(full == source, 1);
    // The copy has its own slot array while the alleles in it are the same objects. Sharing the
    // array would let a change to one haplotype reach the other.
    EXPECT_NE(full.alleles.slots, source.alleles.slots);
    // Self-assignment must leave the alleles in place; clearing the target before reading the
    // source would empty both.
    full = full;
    EXPECT_EQ(full == source, 1);

    // A gene copy's list grows by 50 slots; its copies take the room of its alleles, as many as they are and one.
    TPopHaplotype grown;
    for (int k = 0; k < 30; ++k) grown.alleles.Add(source.alleles.slots[k % 3]);
    // Asserted first because the check on the copies means something only if this list really has
    // more room than its 30 alleles need.
    ASSERT_EQ(grown.alleles.limit, 60);
    TPopHaplotype constructed(grown), assigned;
    assigned = grown;
    for (const TPopHaplotype* copy : {&constructed, &assigned}) {
        EXPECT_EQ(*copy == grown, 1);
        EXPECT_EQ(copy->alleles.limit, 31);
    }

    // Masked: the alleles of the flagged loci; reserved reals cleared; known, inbred share and id kept.
    const int flags[] = {1, 0, 1};
    TPopHaplotype masked;
    masked.id = -4;
    masked.copy_masked(LocusFlags{flags}, source);
    EXPECT_EQ(names_of(masked), "A C");
    EXPECT_STREQ(masked.name.text, "src");
    EXPECT_EQ(masked.rep_sum, 0.4);
    EXPECT_EQ(masked.separator, ':');
    EXPECT_EQ(masked.reserved_real1, 0.0);
    EXPECT_EQ(masked.known, 0);
    // The id set before the call survives, as does the default of the known flag, although the
    // source holds 10 and 1.
    EXPECT_EQ(masked.id, -4);
    // Source and target are the same object here, so the alleles must be read before the list is
    // replaced: "A B C" under the flags 1, 0, 1 gives "A C".
    full.copy_masked(LocusFlags{flags}, full);
    EXPECT_EQ(names_of(full), "A C");

    // Restricted: the listed positions in the listed order.
    const int list[] = {2, 2, 0};
    TPopHaplotype restricted;
    restricted.copy_restricted(list, source);
    // The first number of the list is a count, not a position: {2, 2, 0} means two alleles, from
    // positions 2 and 0, hence C and then A.
    EXPECT_EQ(names_of(restricted), "C A");
    EXPECT_EQ(restricted.prev_frequency, 0.2);
    EXPECT_EQ(restricted.inbred_share, 0.0);
    const int both[] = {2, 1, 0};
    // In place again: two alleles, from positions 1 and 0 of "C A", give "A C". Writing over
    // position 0 before it was read would lose the C.
    restricted.copy_restricted(both, restricted);
    EXPECT_EQ(names_of(restricted), "A C");

    TAllele* x = kavr_test::allele(db, 0, "X");
    TAllele* y = kavr_test::allele(db, 1, "Y");
    // The pair replaces all three earlier alleles, and the return value is the new number of
    // alleles. The name becomes the number's text, the separator a blank and the weights zero,
    // while the known flag and the id stay.
    EXPECT_EQ(source.set_allele_pair(-12, x, y), 2);
    EXPECT_STREQ(source.name.text, "-12");
    EXPECT_EQ(names_of(source), "X Y");
    EXPECT_EQ(source.separator, ' ');
    EXPECT_EQ(source.frequency + source.prev_frequency + source.rep_sum + source.rep_sum_sq, 0.0);
    EXPECT_EQ(source.reserved_real1 + source.reserved_real2, 0.0);
    EXPECT_EQ(source.known, 1);
    EXPECT_EQ(source.id, 10);
}

TEST(HaploTable, StreamOutput)
{
    TAlleleDB db(10, 100);
    TPopHaplotype h = hapl(db, {"120", "A"});
    std::ostringstream out;
    out.width(12);
    h.separator = 0;
    out << h << '|';
    h.separator = ':';
    out << h << '|';
    // The width of 12 applies to the first allele alone: nine blanks and "120" fill it, and "A"
    // follows unpadded. A zero separator prints nothing, while any other is written after every
    // allele, the last included.
    EXPECT_EQ(out.str(), "         120A|120:A:|");
}

TEST(HaploTable, AddFrequencyAndFind)
{
    TAlleleDB db(10, 100);
    TPopHaploDB table;
    TPopHaplotype ab = hapl(db, {"A", "B"});
    ab.frequency = 0.7;
    TPopHaplotype* e = table.add_frequency(ab, 1.0);
    ASSERT_NE(e, nullptr);
    // The table stores its own copy, so the caller's haplotype may be changed or destroyed
    // afterwards, as the temporaries passed below are.
    EXPECT_NE(e, &ab);
    EXPECT_EQ(e->frequency, 1.0);  // the given weight, not the copied frequency
    // An equal haplotype adds its weight to the existing entry and returns that same entry: 1 + 1
    // + 1 gives 3, with no second entry made.
    EXPECT_EQ(table.add_frequency(ab, 1.0), e);
    EXPECT_EQ(table.add_frequency(ab, 1.0), e);
    EXPECT_EQ(e->frequency, 3.0);
    TPopHaplotype* f = table.add_frequency(hapl(db, {"A", "C"}), 0.5);
    EXPECT_EQ(table.haplotypes.item_count, 2);
    EXPECT_EQ(table.find(hapl(db, {"A", "C"})), f);
    EXPECT_EQ(table.find(hapl(db, {"C", "C"})), nullptr);
}

// The look-up index follows changes made to the list directly: a duplicate appended later is never the match,
// removals and re-additions at other places are found, and entries edited in place after invalidate_index().
TEST(HaploTable, FindFollowsDirectChangesOfTheList)
{
    TAlleleDB db(10, 100);
    TPopHaploDB table;
    std::vector<TPopHaplotype*> entries;
    for (const char* n : {"A", "B", "C", "D"}) entries.push_back(table.add_frequency(hapl(db, {n, "x"}), 1.0));
    auto* duplicate = new TPopHaplotype(hapl(db, {"B", "x"}));
    // Adding to the list directly goes round the merging of equal haplotypes, so "B x" now stands
    // at positions 1 and 4 and the earlier one must win.
    table.haplotypes.Add(duplicate);
    EXPECT_EQ(table.find(hapl(db, {"B", "x"})), entries[1]);
    table.haplotypes.RemoveAt(1);
    EXPECT_EQ(table.find(hapl(db, {"B", "x"})), duplicate);
    // No look-up runs between this removal and the two additions, so the index has to cope with
    // all of them at once: A, C, D, B becomes C, D, B, E, F, with every old position shifted.
    table.haplotypes.RemoveAt(0);
    table.haplotypes.Add(new TPopHaplotype(hapl(db, {"E", "x"})));
    table.haplotypes.Add(new TPopHaplotype(hapl(db, {"F", "x"})));
    for (const char* n : {"C", "D", "B", "E", "F"}) {
        const TPopHaplotype* found = table.find(hapl(db, {n, "x"}));
        ASSERT_NE(found, nullptr) << n;
        EXPECT_EQ(names_of(*found), std::string(n) + " x");
    }
    EXPECT_EQ(table.find(hapl(db, {"A", "x"})), nullptr);
    entries[2]->alleles.RemoveAt(1);
    // The edit above changes what the entry matches but neither the list's length nor its
    // pointers, so the caller has to announce it. Without this call a look-up could go by the
    // entry's former alleles.
    table.invalidate_index();
    EXPECT_EQ(table.find(hapl(db, {"C"})), entries[2]);
    // Many entries: the index grows and still gives every one.
    for (int k = 0; k < 300; ++k) table.add_frequency(hapl(db, {"G", std::to_string(k).c_str()}), 1.0);
    for (int k = 0; k < 300; k += 37)
        EXPECT_EQ(names_of(*table.find(hapl(db, {"G", std::to_string(k).c_str()}))), "G " + std::to_string(k));
}

TEST(HaploTable, RemoveBelow)
{
    TAlleleDB db(10, 100);
    TPopHaploDB table;
    const double weights[] = {0.5, -0.1, 0.0, 0.2, 1.0};
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (int k = 0; k < 5; ++k) table.add_frequency(hapl(db, {names[k]}), weights[k]);
    // The limit itself is kept: 0.0 stays at a threshold of 0.0 and only -0.1 goes. The survivors
    // keep their order.
    table.remove_below(0.0);
    EXPECT_EQ(freqs(table), (std::vector<double>{0.5, 0.0, 0.2, 1.0}));
    table.remove_below(0.3);
    EXPECT_EQ(freqs(table), (std::vector<double>{0.5, 1.0}));
    table.remove_below(2.0);
    EXPECT_EQ(table.haplotypes.item_count, 0);
}

TEST(HaploTable, RandomStarts)
{
    TAlleleDB db(10, 100);
    TPopHaploDB empty;
    EXPECT_EQ(empty.init_random_freqs(1000), static_cast<long double>(largest_float));

    TPopHaploDB known;
    for (const char* n : {"A", "B", "C", "D"}) known.add_frequency(hapl(db, {n}), 5.0)->known = 1;
    // Known entries weigh 1 whatever their earlier frequency, so the 5.0 given above plays no part
    // and four entries get 1/4 each. The return value is the smallest normalised frequency.
    EXPECT_DOUBLE_EQ(static_cast<double>(known.init_random_freqs(1000)), 0.25);
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(known.haplotypes[k]->frequency, 0.25);
        EXPECT_EQ(known.haplotypes[k]->prev_frequency, known.haplotypes[k]->frequency);
    }

    // Unknown entries weigh u * weight + 1, from the shared sequence.
    TPopHaploDB mixed;
    for (const char* n : {"A", "B", "C"}) mixed.add_frequency(hapl(db, {n}), 0.0);
    mixed.haplotypes[1]->known = 1;
    int seed = -17;
    // A negative seed restarts the generator's shared sequence. The same restart before the call
    // under test makes it draw the numbers read here.
    ran3(&seed);
    // Two draws serve three entries: the known one in the middle takes none, so the second number
    // belongs to the third entry.
    const double u0 = double(ran3(&seed)), u2 = double(ran3(&seed));
    seed = -17;
    ran3(&seed);
    const long double smallest = mixed.init_random_freqs(1000);
    // With draws of 0.5 and 0.25, for example, the weights would be 501, 1 and 251, their sum 753
    // and the smallest frequency 1/753.
    const double v[] = {u0 * 1000 + 1, 1.0, u2 * 1000 + 1};
    const double sum = v[0] + v[1] + v[2];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(mixed.haplotypes[k]->frequency, v[k] / sum, 1e-15);
    EXPECT_NEAR(static_cast<double>(smallest), std::min({v[0], v[1], v[2]}) / sum, 1e-15);
}

TEST(HaploTable, PickByCumulativeFrequency)
{
    TAlleleDB db(10, 100);
    TPopHaploDB table;
    EXPECT_EQ(table.pick_by_cumulative_freq(0.0), nullptr);
    const double weights[] = {0.0, 0.25, 0.5};
    const char* names[] = {"A", "B", "C"};
    TPopHaplotype* e[3];
    for (int k = 0; k < 3; ++k) e[k] = table.add_frequency(hapl(db, {names[k]}), weights[k]);
    // The running sums are 0, 0.25 and 0.75, and the pick is the first entry whose sum exceeds the
    // draw. A zero-weight entry is therefore never picked, even by a draw of 0.0, and 0.25 already
    // belongs to the third entry.
    EXPECT_EQ(table.pick_by_cumulative_freq(0.0), e[1]);
    EXPECT_EQ(table.pick_by_cumulative_freq(0.2499), e[1]);
    EXPECT_EQ(table.pick_by_cumulative_freq(0.25), e[2]);
    // The weights are not normalised first, so a draw at or above their sum finds nothing and the
    // result is null.
    EXPECT_EQ(table.pick_by_cumulative_freq(0.75), nullptr);
    EXPECT_EQ(table.pick_by_cumulative_freq(0.9), nullptr);
}

TEST(HaploTable, ReferenceHaplotype)
{
    const char missing = '?';
    TAlleleDB mono(10, 100);
    kavr_test::allele(mono, 0, "A");
    kavr_test::allele(mono, 1, "B");
    TPopHaploDB table;
    table.build_reference_haplotype(mono, &missing);
    // Both loci have a single allele, so there is no polymorphic locus and nothing is built.
    EXPECT_EQ(table.reference, nullptr);
    EXPECT_EQ(table.poly_loci, nullptr);

    TAlleleDB db(10, 100);
    TPopHaplotype h = hapl(db, {"?", "A", "C"});
    kavr_test::allele(db, 0, "1");
    kavr_test::allele(db, 2, "D");
    h.separator = ':';
    table.add_frequency(h, 1.0);
    table.build_reference_haplotype(db, &missing);
    ASSERT_NE(table.reference, nullptr);
    // At the first locus the missing-data code is passed over in favour of "1".
    EXPECT_EQ(names_of(*table.reference), "1 A C");
    EXPECT_EQ(table.reference->separator, ':');
    EXPECT_STREQ(table.reference->name.text, "UNKNOWN");
    EXPECT_EQ(table.reference->id, -1);
    // The first locus is flagged although "1" is its only allele besides the missing-data code, so
    // that code counts when a locus is judged polymorphic. The second has one allele and is not
    // flagged.
    EXPECT_EQ(std::vector<int>(table.poly_loci, table.poly_loci + 3), (std::vector<int>{1, 0, 1}));

    // A database without a polymorphic locus leaves the earlier reference and flags as they were.
    TPopHaplotype* before = table.reference;
    table.build_reference_haplotype(mono, &missing);
    EXPECT_EQ(table.reference, before);
    EXPECT_EQ(table.poly_loci[2], 1);

    const std::string log =
        kavr_test::log_of_failed_allocation([&] { table.build_reference_haplotype(db, &missing); });
    EXPECT_NE(log.find("\"TPopHaploDB::build_reference_haplotype ()\""), std::string::npos) << log;
    // After a failed allocation both members are null, including what the earlier successful call
    // had built, so no stale reference remains beside missing flags.
    EXPECT_EQ(table.reference, nullptr);
    EXPECT_EQ(table.poly_loci, nullptr);
}

TEST(HaploTable, BootstrapSums)
{
    TAlleleDB db(10, 100);
    TPopHaploDB estimate;
    TPopHaplotype* a = estimate.add_frequency(hapl(db, {"A"}), 0.5);
    TPopHaplotype* b = estimate.add_frequency(hapl(db, {"B"}), 0.1);
    TPopHaplotype* c = estimate.add_frequency(hapl(db, {"C"}), 0.0);
    for (double f : {0.2, 0.4}) {
        TPopHaploDB replicate;
        // The replicate lists its haplotypes in the opposite order to the estimate, so the sums
        // come out right only if entries are matched by alleles and not by position.
        replicate.add_frequency(hapl(db, {"C"}), 0.3);
        replicate.add_frequency(hapl(db, {"B"}), f);
        replicate.add_frequency(hapl(db, {"A"}), f);
        estimate.accumulate_replicate(replicate, 0.1);
    }
    // The two replicates give 0.2 + 0.4 = 0.6, and 0.04 + 0.16 = 0.2 for the squares.
    EXPECT_DOUBLE_EQ(a->rep_sum, 0.6);
    EXPECT_DOUBLE_EQ(a->rep_sum_sq, 0.2);
    // The threshold is held against the estimate's own frequency, 0.1, and must be exceeded. The
    // replicates' values for this haplotype, 0.2 and 0.4, would have passed it.
    EXPECT_EQ(b->rep_sum, 0.0);  // at the threshold: nothing added
    EXPECT_EQ(c->rep_sum, 0.0);

    c->rep_sum = 1.0;
    c->rep_sum_sq = 3.0;
    // One replicate has no deviation, as the divisor n - 1 would be 0, so the sums are left as
    // they are.
    estimate.compute_sd(1);
    EXPECT_DOUBLE_EQ(a->rep_sum_sq, 0.2);
    estimate.compute_sd(2);
    // (0.2 - 0.6 * 0.6 / 2) / (2 - 1) = 0.02, and its root replaces the sum of squares in the same
    // field. A second call would thus take a deviation for a sum.
    EXPECT_NEAR(a->rep_sum_sq, std::sqrt(0.02), 1e-12);
    EXPECT_DOUBLE_EQ(a->rep_sum, 0.6);
    EXPECT_EQ(b->rep_sum_sq, 0.0);
    EXPECT_EQ(c->rep_sum_sq, 0.0);  // frequency 0: deviation 0 whatever the sums

    estimate.reset_freqs();
    EXPECT_EQ(freqs(estimate), (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST(HaploTable, TableCopyIsDeep)
{
    const char missing = '?';
    TAlleleDB db(10, 100);
    TPopHaploDB source;
    source.add_frequency(hapl(db, {"A", "B"}), 2.0);
    source.add_frequency(hapl(db, {"C", "D"}), 1.0);
    source.build_reference_haplotype(db, &missing);

    TPopHaploDB copy(source);
    TPopHaploDB assigned;
    // The target starts with an entry of its own, which the assignment has to discard rather than
    // merge.
    assigned.add_frequency(hapl(db, {"C", "B"}), 9.0);
    assigned = source;
    for (TPopHaploDB* t : {&copy, &assigned}) {
        ASSERT_EQ(t->haplotypes.item_count, 2);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NE(t->haplotypes[k], source.haplotypes[k]);
            EXPECT_EQ(*t->haplotypes[k] == *source.haplotypes[k], 1);  // the same allele objects
        }
        EXPECT_EQ(freqs(*t), (std::vector<double>{2.0, 1.0}));
        ASSERT_NE(t->reference, nullptr);
        EXPECT_NE(t->reference, source.reference);
        EXPECT_NE(t->poly_loci, source.poly_loci);
        EXPECT_EQ(std::vector<int>(t->poly_loci, t->poly_loci + 2), (std::vector<int>{1, 1}));
    }
    copy.haplotypes[0]->frequency = 7.0;
    // Emptying the copy's allele list must not delete the alleles, since the source still points
    // to the same objects and reads their names below.
    copy.haplotypes[0]->alleles.Flush();
    copy.poly_loci[0] = 0;
    // Drops the copy's second entry, of weight 1.0; the first now has 7.0 and stays. The source
    // must keep both.
    copy.remove_below(2.0);
    EXPECT_EQ(freqs(source), (std::vector<double>{2.0, 1.0}));
    EXPECT_EQ(names_of(*source.haplotypes[0]), "A B");
    EXPECT_EQ(source.poly_loci[0], 1);

    assigned = assigned;
    EXPECT_EQ(assigned.haplotypes.item_count, 2);
    TPopHaploDB bare;
    // Assigning a table without a reference clears the target's reference and flags as well as its
    // entries.
    assigned = bare;
    EXPECT_EQ(assigned.haplotypes.item_count, 0);
    EXPECT_EQ(assigned.reference, nullptr);
    EXPECT_EQ(assigned.poly_loci, nullptr);
}

}  // namespace
