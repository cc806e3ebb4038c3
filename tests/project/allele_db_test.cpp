// Tests of the allele database: registration by locus and name, the loci appended on demand, the name look-ups
// and their index, the per-sample vectors, emptying, and the locus test of the locus-by-locus analysis.
#include "project/allele_db.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "support/alloc_failure.h"
#include "support/log_capture.h"

namespace {

std::vector<std::string> names_of(const TLocus& locus)
{
    std::vector<std::string> out;
    for (int k = 0; k < locus.item_count; ++k) out.emplace_back(locus[k]->name.text);
    return out;
}

TEST(AlleleDB, RegistrationAppendsLociAndSumsValues)
{
    TAlleleDB db(10, 100);
    EXPECT_EQ(db.add_allele_count(0, "A", 1.5), 0);
    ASSERT_EQ(db.item_count, 1);
    EXPECT_STREQ(db[0]->name.text, "Locus 0");
    EXPECT_EQ(db.add_allele_count(0, "A", 1.5), 0);
    EXPECT_DOUBLE_EQ(db[0]->get_allele("A")->count, 3.0);
    EXPECT_EQ(db.add_allele_count(0, "B", 1.0), 1);
    // Names compare with case.
    EXPECT_EQ(db.add_allele_count(0, "a", 1.0), 2);
    double f = 0.25;
    EXPECT_EQ(db.add_allele_frequency(0, "B", f), 1);
    EXPECT_DOUBLE_EQ(db[0]->get_allele("B")->count, 1.25);
    EXPECT_EQ(names_of(*db[0]), (std::vector<std::string>{"A", "B", "a"}));
    EXPECT_EQ(db.item_count, 1);
}

TEST(AlleleDB, FarLocusNumberAppendsOneLocusNamedAfterIt)
{
    TAlleleDB db(10, 100);
    EXPECT_EQ(db.add_allele_count(7, "X", 1.0), 0);
    ASSERT_EQ(db.item_count, 1);
    EXPECT_STREQ(db[0]->name.text, "Locus 7");
    EXPECT_EQ(db[0]->get_allele("X")->locus, 7);
    // Locus 0 exists now: the next registration at 0 joins it, one at 5 appends a second locus.
    EXPECT_EQ(db.add_allele_count(0, "Y", 1.0), 1);
    EXPECT_EQ(db[0]->get_allele("Y")->locus, 0);
    db.add_allele_count(5, "Z", 1.0);
    ASSERT_EQ(db.item_count, 2);
    EXPECT_STREQ(db[1]->name.text, "Locus 5");
    // A negative locus number registers nothing.
    EXPECT_EQ(db.add_allele_count(-1, "Z", 1.0), -1);
    EXPECT_EQ(db.item_count, 2);
}

TEST(AlleleDB, NewAndDefaultAlleles)
{
    TAllele plain;
    EXPECT_STREQ(plain.name.text, "UNDEF");
    EXPECT_EQ(plain.count, 0.0);
    EXPECT_EQ(plain.pop_freqs, nullptr);
    EXPECT_NE(plain.selected, 0);

    TAlleleDB db(0, 100);
    EXPECT_STREQ(db.not_found.name.text, "Allele not found");
    EXPECT_EQ(db.blanks_registered, 0);
    db.add_allele_count(0, "137", 2.0);
    db.create_pop_freq_vector(3);
    const TAllele& a = *db[0]->get_allele("137");
    // A copy takes name, count and locus, never the per-sample vector.
    TAllele copy(a);
    EXPECT_STREQ(copy.name.text, "137");
    EXPECT_EQ(copy.count, 2.0);
    EXPECT_EQ(copy.locus, 0);
    EXPECT_EQ(copy.pop_freqs, nullptr);
    EXPECT_EQ(copy.pop_freq_count, 0);
    std::ostringstream out;
    out << a;
    EXPECT_EQ(out.str(), "137");
}

TEST(AlleleDB, LocusLookUps)
{
    TAlleleDB db(10, 100);
    for (const char* n : {"120", "122", "?", "124"}) db.add_allele_count(0, n, 1.0);
    TLocus& locus = *db[0];
    TAllele* q = locus.get_allele("?");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(locus.index_of(q), 2);
    EXPECT_EQ(locus.get_allele("126"), nullptr);
    // find_allele goes by name, index_of by identity.
    TAllele same_name("124", 0.0, 0);
    EXPECT_EQ(locus.find_allele(&same_name), 3);
    EXPECT_EQ(locus.index_of(&same_name), -1);
    TAllele absent("125", 0.0, 0);
    EXPECT_EQ(locus.find_allele(&absent), INT_MAX);
}

// Alleles appended or removed through the array itself are seen by the next look-up, for one-character names
// (their direct table) and longer ones (the hashed index).
TEST(AlleleDB, NameIndexFollowsTheArray)
{
    for (const std::string suffix : {"", "12"}) {
        SCOPED_TRACE("suffix '" + suffix + "'");
        const std::string a = "A" + suffix, b = "B" + suffix, c = "C" + suffix, d = "D" + suffix;
        TAlleleDB db(10, 100);
        db.add_allele_count(0, a.c_str(), 1.0);
        db.add_allele_count(0, b.c_str(), 1.0);
        TLocus& locus = *db[0];
        locus.Add(new TAllele(c.c_str(), 1.0, 0));
        EXPECT_EQ(db.add_allele_count(0, c.c_str(), 1.0), 2);
        EXPECT_EQ(locus.item_count, 3);

        locus.RemoveAt(0);  // B, C
        EXPECT_EQ(locus.get_allele(a.c_str()), nullptr);
        EXPECT_EQ(db.add_allele_count(0, c.c_str(), 1.0), 1);
        EXPECT_EQ(db.add_allele_count(0, a.c_str(), 1.0), 2);

        // Emptied through the base array and refilled in another order before any look-up.
        static_cast<TAlleleArray&>(locus).Flush();
        locus.Add(new TAllele(c.c_str(), 0.0, 0));
        locus.Add(new TAllele(b.c_str(), 0.0, 0));
        locus.Add(new TAllele(a.c_str(), 0.0, 0));
        locus.Add(new TAllele(d.c_str(), 0.0, 0));
        EXPECT_EQ(db.add_allele_count(0, a.c_str(), 1.0), 2);
        EXPECT_EQ(db.add_allele_count(0, d.c_str(), 1.0), 3);
        EXPECT_EQ(db.add_allele_count(0, c.c_str(), 1.0), 0);
        EXPECT_EQ(locus.item_count, 4);
    }
}

// One-character names and longer ones beginning with the same character are different alleles; every byte
// value is a name of its own.
TEST(AlleleDB, OneCharacterNamesBesideLongerOnes)
{
    TAlleleDB db(10, 100);
    EXPECT_EQ(db.add_allele(0, "AB", 1.0), 0);
    EXPECT_EQ(db.add_allele(0, "A", 1.0), 1);
    EXPECT_EQ(db.add_allele(0, "AB", 1.0), 0);
    EXPECT_EQ(db.add_allele(0, std::string_view("AC", 1), 2.0), 1);
    EXPECT_DOUBLE_EQ(db[0]->get_allele("A")->count, 3.0);
    for (int c = 1; c < 256; ++c) {
        const char name = static_cast<char>(c);
        const int expected = c == 'A' ? 1 : c < 'A' ? c + 1 : c;
        EXPECT_EQ(db.add_allele(0, std::string_view(&name, 1), 1.0), expected) << c;
    }
    EXPECT_EQ(db[0]->item_count, 256);
    EXPECT_DOUBLE_EQ(db[0]->get_allele("A")->count, 4.0);
    EXPECT_EQ(db[0]->index_of(db[0]->get_allele("\xff")), 255);
}

// A locus of more alleles than are scanned answers through its index: after registrations, appends and removals
// through the array, an emptied and refilled array and a sort, every name gives the allele a scan of the array
// finds. Names of one to seven characters, of eight (a word's worth) and longer, prefixes of one another and the
// empty name.
TEST(AlleleDB, IndexedLookUpsAnswerAsAScan)
{
    std::vector<std::string> pool = {"", "1", "?", "12", "120", "1200", "12000", "120000", "1200000", "12000000",
                                     "120000000", "12000001", "1200001", "a long allele name"};
    for (int k = 100; k < 160; k += 2) pool.push_back(std::to_string(k));
    auto scanned = [](const TLocus& locus, const std::string& name) -> TAllele* {
        for (int k = 0; k < locus.item_count; ++k)
            if (locus[k] && std::string(locus[k]->name.text, static_cast<std::size_t>(locus[k]->name.length)) == name)
                return locus[k];
        return nullptr;
    };
    TAlleleDB db(10, 100);
    db.add_allele(0, "x", 0.0);
    TLocus& locus = *db[0];
    int seed = 5;
    const auto draw = [&seed](std::size_t below) { return static_cast<std::size_t>(ran3(&seed) * below) % below; };
    for (int step = 0; step < 600; ++step) {
        const std::string& name = pool[draw(pool.size())];
        switch (draw(10)) {
            case 0:  // appended through the array, when new there
                if (!scanned(locus, name)) locus.Add(new TAllele(my_string(name.c_str()), 1.0, 0));
                break;
            case 1:  // a removal and an append through the array: the count the index knows comes back
                if (locus.item_count > 0) {
                    locus.RemoveAt(static_cast<int>(draw(static_cast<std::size_t>(locus.item_count))));
                    if (!scanned(locus, name)) locus.Add(new TAllele(my_string(name.c_str()), 1.0, 0));
                }
                break;
            case 2:
                if (step % 7 == 0) locus.sort_by_name();
                break;
            case 3:  // emptied and refilled with every name, from another place in the pool
                if (step % 5 == 0) {
                    static_cast<TAlleleArray&>(locus).Flush();
                    for (std::size_t k = 0; k < pool.size(); ++k) {
                        const std::string& refill = pool[(k + static_cast<std::size_t>(step)) % pool.size()];
                        locus.Add(new TAllele(my_string(refill.c_str()), 0.0, 0));
                    }
                }
                break;
            default: {
                TAllele* before = scanned(locus, name);
                const int position = db.add_allele(0, name, 1.0);
                ASSERT_GE(position, 0);
                if (before) {
                    EXPECT_EQ(locus[position], before) << step << " '" << name << "'";
                }
                EXPECT_EQ(std::string(locus[position]->name.text), name) << step;
            }
        }
        for (const std::string& n : pool) {
            TAllele* found = locus.get_allele(my_string(n.c_str()));
            ASSERT_EQ(found, scanned(locus, n)) << "step " << step << ", name '" << n << "', " << locus.item_count
                                                << " alleles";
        }
    }
}

TEST(AlleleDB, ThreeOrMoreAlleles)
{
    const struct {
        std::vector<const char*> alleles;
        int expected;
    } cases[] = {
        {{}, 0},
        {{"1", "2"}, 0},
        {{"1", "2", "?"}, 0},
        {{"1", "2", "3"}, 1},
        {{"1", "??", "3"}, 1},  // only the one-character name is the missing-data symbol
        {{"?", "1", "2", "3"}, 1},
    };
    for (const auto& c : cases) {
        TAlleleDB db(10, 100);
        db.add_allele_count(0, "x", 1.0);  // makes locus 0
        db[0]->Flush();
        for (const char* n : c.alleles) db.add_allele_count(0, n, 1.0);
        EXPECT_EQ(db[0]->has_three_or_more_alleles('?'), c.expected) << c.alleles.size();
    }
}

TEST(AlleleDB, PerSampleVectors)
{
    TAlleleDB db(10, 100);
    db.add_allele_count(0, "A", 1.0);
    db.add_allele_count(1, "B", 1.0);
    db.add_allele_count(1, "C", 1.0);
    const auto each_allele = [&](auto check) {
        for (int i = 0; i < db.item_count; ++i)
            for (int k = 0; k < db[i]->item_count; ++k) check(*(*db[i])[k]);
    };

    db.create_pop_freq_vector(0);
    each_allele([](TAllele& a) {
        EXPECT_NE(a.pop_freqs, nullptr);
        EXPECT_EQ(a.pop_freq_count, 0);
    });
    db.create_pop_freq_vector(4);
    each_allele([](TAllele& a) {
        ASSERT_NE(a.pop_freqs, nullptr);
        EXPECT_EQ(a.pop_freq_count, 4);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(a.pop_freqs[s], 0.0);
        a.pop_freqs[3] = 0.5;
    });
    db.create_pop_freq_vector(4);  // replaces the vectors with fresh zeros
    each_allele([](TAllele& a) { EXPECT_EQ(a.pop_freqs[3], 0.0); });
    db.free_allele_arrays();
    each_allele([](TAllele& a) {
        EXPECT_EQ(a.pop_freqs, nullptr);
        EXPECT_EQ(a.pop_freq_count, 0);
    });
    db.create_pop_freq_vector(2);
    each_allele([](TAllele& a) { EXPECT_NE(a.pop_freqs, nullptr); });
}

TEST(AlleleDB, PerSampleVectorsOutOfMemory)
{
    TAlleleDB db(10, 100);
    db.add_allele_count(0, "A", 1.0);
    db.add_allele_count(0, "B", 1.0);
    db.create_pop_freq_vector(2);
    const std::string log = kavr_test::log_of_failed_allocation([&] { db.create_pop_freq_vector(5); });
    EXPECT_NE(log.find("TAlleleDB::create_pop_freq_vector"), std::string::npos) << log;
    EXPECT_EQ((*db[0])[0]->pop_freqs, nullptr);
    EXPECT_EQ((*db[0])[1]->pop_freqs, nullptr);
    EXPECT_EQ((*db[0])[0]->pop_freq_count, 0);
    EXPECT_EQ((*db[0])[1]->pop_freq_count, 0);
}

TEST(AlleleDB, FlushAndClear)
{
    TAlleleDB db(10, 100);
    db.add_allele_count(0, "A", 1.0);
    db.add_allele_count(1, "A", 1.0);
    db.blanks_registered = 1;
    db.flush();
    EXPECT_EQ(db.item_count, 0);
    EXPECT_EQ(db.blanks_registered, 1);

    db.add_allele_count(0, "A", 1.0);
    db.clear();
    EXPECT_EQ(db.item_count, 0);
    EXPECT_EQ(db.blanks_registered, 0);
    // The database works again afterwards: the first allele of a fresh locus is at position 0.
    EXPECT_EQ(db.add_allele_count(0, "B", 1.0), 0);
    EXPECT_STREQ(db[0]->name.text, "Locus 0");
}

TEST(AlleleDB, LocusAssignment)
{
    kavr_test::LogCapture log;
    TAlleleDB db(10, 100);
    db.add_allele_count(0, "A", 2.0);
    db.add_allele_count(0, "B", 3.0);
    db.create_pop_freq_vector(2);

    // From a fresh, empty locus: the name only, and no line in the log.
    TLocus target;
    target.Add(new TAllele("old", 1.0, 0));
    TLocus fresh;
    fresh.name = "Locus 9";
    target = fresh;
    EXPECT_STREQ(target.name.text, "Locus 9");
    EXPECT_EQ(target.item_count, 0);
    EXPECT_EQ(log.text(), "");

    // From a locus with alleles: copies of them, without per-sample vectors, and the line.
    target = *db[0];
    EXPECT_EQ(names_of(target), (std::vector<std::string>{"A", "B"}));
    EXPECT_NE(target[0], (*db[0])[0]);
    EXPECT_EQ(target[1]->count, 3.0);
    EXPECT_EQ(target[1]->pop_freqs, nullptr);
    EXPECT_EQ(target.get_allele("B"), target[1]);
    EXPECT_EQ(log.text(), "\t\t\tOperator in this case should never be called.\n");

    target = target;
    EXPECT_EQ(target.item_count, 2);
}

}  // namespace
