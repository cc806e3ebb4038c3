// Whole-table operations of the phenotype table: explosion into individuals, the allele permutation and the
// two-locus resampling, each against a replay of the generator's draws by the rule they follow, and the degrees
// of freedom of a two-locus table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "project/phase_test_support.h"
#include "project/phen_table.h"
#include "support/log_capture.h"

namespace {

using kavr_test::allele;
using kavr_test::hapl;
using kavr_test::names_of;

void add(TPhenDB& t, TAlleleDB& db, std::initializer_list<const char*> a, std::initializer_list<const char*> b,
         double count = 1.0)
{
    const TPopHaplotype h1 = hapl(db, a);
    const TPopHaplotype h2 = hapl(db, b);
    auto* p = new TPhenotype(&h1, &h2, t.phenotypes.item_count);
    p->count = count;
    t.phenotypes.Add(p);
}

std::vector<long double> next_draws(int seed, int n)
{
    int s = -seed;
    ran3(&s);
    std::vector<long double> u;
    for (int k = 0; k < n; ++k) u.push_back(ran3(&s));
    return u;
}

void seed_generator(int seed)
{
    int s = -seed;
    ran3(&s);
}

TEST(Resampling, ExplodeBase)
{
    const struct {
        std::vector<double> counts;
        std::vector<int> from;  // the phenotype each entry comes from, after the explosion
        std::vector<int> parts;  // into how many entries each phenotype was cut
        const char* log;
    } cases[] = {
        {{3.0, 1.0}, {0, 1, 0, 0}, {3, 1}, ""},
        {{1.99995, 1.0}, {0, 1, 0}, {2, 1}, ""},
        {{1.9998, 1.0}, {0, 1}, {1, 1}, ""},
        {{0.5, 2.0}, {0, 1, 1}, {1, 2},
         "   1 #[ERROR # 1] from function \"TPhenDB::explode_base()\" : number of phenotypes changed after DB "
         "expansion\n"},
    };
    for (const auto& c : cases) {
        TAlleleDB db(10, 100);
        TPhenDB t;
        for (double n : c.counts) add(t, db, {"A"}, {"B"}, n);
        t.compute_rel_freqs();
        kavr_test::LogCapture log;
        t.explode_base();
        const double total = c.counts[0] + c.counts[1];
        ASSERT_EQ(t.phenotypes.item_count, static_cast<int>(c.from.size()));
        for (int k = 0; k < t.phenotypes.item_count; ++k) {
            const int p = c.from[k];
            EXPECT_EQ(t.phenotypes[k]->name.text, std::to_string(p));
            EXPECT_EQ(t.phenotypes[k]->count, 1.0);
            EXPECT_DOUBLE_EQ(t.phenotypes[k]->rel_freq, c.counts[p] / total / (c.parts[p] > 1 ? c.parts[p] : 1));
        }
        EXPECT_EQ(log.renumbered(), c.log);
    }
}

TEST(Resampling, PermutationShufflesTheFirstLocusOnly)
{
    TAlleleDB db(10, 100);
    TPhenDB t;
    add(t, db, {"A", "x"}, {"B", "y"});
    add(t, db, {"C", "x"}, {"A", "z"});
    add(t, db, {"D", "y"}, {"B", "y"});
    // The shuffle as it is specified: for i = 0.., j = i + u (2N - i), swap.
    std::vector<std::string> first = {"A", "B", "C", "A", "D", "B"};
    const std::vector<long double> u = next_draws(44, 6);
    for (int i = 0; i < 6; ++i) std::swap(first[i], first[static_cast<int>(u[i] * (6 - i) + i)]);
    const int list[3] = {2, 0, 1};
    seed_generator(44);
    int seed = 1;
    t.permute_alleles(list, &seed);
    const char* second[6] = {"x", "y", "x", "z", "y", "y"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(names_of(*t.phenotypes[k]->hapl1), first[2 * k] + " " + second[2 * k]);
        EXPECT_EQ(names_of(*t.phenotypes[k]->hapl2), first[2 * k + 1] + " " + second[2 * k + 1]);
    }

    // A count of loci other than 1 or 2 is reported and the first locus still shuffled; 0 shuffles nothing.
    for (const int m : {3, 0}) {
        TAlleleDB db1(10, 100);
        TPhenDB one;
        add(one, db1, {"A", "x"}, {"B", "y"});
        const int bad[4] = {m, 0, 1, 1};
        kavr_test::LogCapture log;
        one.permute_alleles(bad, &seed);
        EXPECT_EQ(log.renumbered(), "   1 #[ERROR # 1] from function \"TPhenDB::permute_alleles()\" : invalid number of "
                                    "selected loci\n");
        std::string pair = names_of(*one.phenotypes[0]->hapl1).substr(0, 1) + names_of(*one.phenotypes[0]->hapl2).substr(0, 1);
        EXPECT_TRUE(pair == "AB" || (m > 0 && pair == "BA")) << pair;
        EXPECT_EQ(names_of(*one.phenotypes[0]->hapl1).substr(2), "x");
    }
}

TEST(Resampling, DegreesOfFreedom)
{
    TAlleleDB db(10, 100);
    TPhenDB two;
    add(two, db, {"A", "x"}, {"B", "y"});
    add(two, db, {"C", "x"}, {"A", "y"});
    EXPECT_EQ(two.ld_degrees_of_freedom(), 2);
    TPhenDB one;
    add(one, db, {"A"}, {"B"});
    EXPECT_EQ(one.ld_degrees_of_freedom(), 1);
    TPhenDB empty;
    EXPECT_EQ(empty.ld_degrees_of_freedom(), 1);
}

// A one-locus frequency table of locus `locus`.
void fill_locus(TPopHaploDB& t, TAlleleDB& db, int locus, std::initializer_list<std::pair<const char*, double>> f)
{
    for (const auto& [name, freq] : f) {
        TPopHaplotype h;
        h.alleles.Add(allele(db, locus, name));
        t.add_frequency(h, freq);
    }
}

TEST(Resampling, ResampleDrawsTwoLociWithRecessiveAllelesMasked)
{
    TAlleleDB db(10, 100);
    // Allele 0 of each locus, the recessive one, is registered first.
    allele(db, 0, "z");
    allele(db, 1, "w");
    TPopHaploDB P;
    TPopHaploDB Q;
    fill_locus(P, db, 0, {{"z", 0.4}, {"a", 0.35}, {"b", 0.2495}});  // adds up to 0.9995: within the tolerance
    fill_locus(Q, db, 1, {{"c", 0.5}, {"w", 0.5}});
    const int n = 40;
    const std::vector<long double> u = next_draws(9, 4 * n);
    seed_generator(9);
    int seed = 1;
    TPhenDB t;
    t.resample(n, P, Q, &seed, db);
    ASSERT_EQ(t.phenotypes.item_count, n);
    // The draw rule replayed: the entry with c[k] < u <= c[k + 1], the last entry above the last sum.
    const auto pick = [](long double x, const std::vector<std::pair<std::string, double>>& f) {
        double c = 0.0;
        for (const auto& [name, freq] : f) {
            if (c < x && x <= c + freq) return name;
            c += freq;
        }
        return x <= 0.0 ? f.front().first : f.back().first;
    };
    const std::vector<std::pair<std::string, double>> pf = {{"z", 0.4}, {"a", 0.35}, {"b", 0.2495}};
    const std::vector<std::pair<std::string, double>> qf = {{"c", 0.5}, {"w", 0.5}};
    for (int i = 0; i < n; ++i) {
        std::string a1 = pick(u[4 * i], pf), b1 = pick(u[4 * i + 1], qf);
        std::string a2 = pick(u[4 * i + 2], pf), b2 = pick(u[4 * i + 3], qf);
        if (a1 == "z") a1 = a2;
        if (a2 == "z") a2 = a1;
        if (b1 == "w") b1 = b2;
        if (b2 == "w") b2 = b1;
        const TPhenotype& p = *t.phenotypes[i];
        EXPECT_EQ(std::string(p.name.text), std::to_string(2 * i));
        EXPECT_EQ(std::string(p.hapl1->name.text), std::to_string(2 * i));
        EXPECT_EQ(std::string(p.hapl2->name.text), std::to_string(2 * i + 1));
        EXPECT_EQ(names_of(*p.hapl1), a1 + " " + b1) << i;
        EXPECT_EQ(names_of(*p.hapl2), a2 + " " + b2) << i;
        EXPECT_EQ(p.count, 1.0);
        EXPECT_EQ(p.rel_freq, 1.0 / n);
    }

    // Frequencies further than 0.001 from 1: a log line and no individual.
    TPopHaploDB short_table;
    fill_locus(short_table, db, 0, {{"a", 0.5}, {"b", 0.498}});
    kavr_test::LogCapture log;
    t.resample(5, short_table, Q, &seed, db);
    EXPECT_EQ(t.phenotypes.item_count, 0);
    EXPECT_EQ(log.text(), "     TPhenDB::resample:  summ of freqs is not 1\n");
}

}  // namespace
