// Tests of phenotypes and phenotype tables: the enumeration of phase resolutions (with and without recessive
// alleles), phase-free equality and merging, likelihoods, random tables, subset copies and deep copies.
#include "project/phen_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "phase_test_support.h"
#include "support/log_capture.h"

namespace {

using kavr_test::hapl;
using kavr_test::names_of;

// The lowest finite float value. The likelihood functions return it in place of the logarithm of
// zero, so a result stays finite and can be compared exactly.
constexpr long double impossible = -3.4028234663852886e38L;

// A phenotype with the two allele sets as read, one name per locus each.
std::unique_ptr<TPhenotype> pheno(TAlleleDB& db, std::initializer_list<const char*> first,
                                  std::initializer_list<const char*> second, double count = 1.0)
{
    // These are temporaries. The phenotype copies both of them, so only the alleles, owned by the
    // database, must outlive the call.
    const TPopHaplotype h1 = hapl(db, first);
    const TPopHaplotype h2 = hapl(db, second);
    auto p = std::make_unique<TPhenotype>(&h1, &h2, 0);
    p->count = count;
    return p;
}

// The enumeration adds 1 to each of the two haplotypes of a resolution, so this sum is twice the
// number of resolutions counted into the table.
double total_weight(const TPopHaploDB& t)
{
    double sum = 0;
    for (int k = 0; k < t.haplotypes.item_count; ++k) sum += t.haplotypes[k]->frequency;
    return sum;
}

// A phenotype over `loci` loci, heterozygous (A/B) at the first `het` of them and C/C elsewhere.
std::unique_ptr<TPhenotype> het_pheno(TAlleleDB& db, int loci, int het)
{
    TPopHaplotype h1;
    TPopHaplotype h2;
    // As read, the first haplotype has all the A alleles and the second all the B alleles. With 4
    // loci and het 3 that is A A A C and B B B C.
    for (int k = 0; k < loci; ++k) {
        h1.alleles.Add(kavr_test::allele(db, k, k < het ? "A" : "C"));
        h2.alleles.Add(kavr_test::allele(db, k, k < het ? "B" : "C"));
    }
    return std::make_unique<TPhenotype>(&h1, &h2, 0);
}

TEST(PhenTable, Construction)
{
    TAlleleDB db(10, 100);
    const TPopHaplotype h = hapl(db, {"A", "B"});
    // The second haplotype may be absent, and the number given last becomes the name as text.
    TPhenotype p(&h, nullptr, 42);
    EXPECT_STREQ(p.name.text, "42");
    EXPECT_EQ(p.count, 1.0);
    ASSERT_NE(p.hapl1, nullptr);
    // The constructor must copy: the new object differs in address from h but has equal alleles.
    EXPECT_NE(p.hapl1, &h);
    EXPECT_EQ(*p.hapl1 == h, 1);
    EXPECT_EQ(p.hapl2, nullptr);
    // The sums here and in the next check test several start values at once; they are 0 when all
    // the members start at 0.
    EXPECT_EQ(p.rel_freq + p.probability, 0.0);
    EXPECT_EQ(p.num_resolutions + p.merged + p.het_loci + p.homozygous, 0);
    EXPECT_STREQ(p.text1.text, "");
    EXPECT_EQ(p.genotypes.item_count, 0);
}

TEST(PhenTable, ResolutionCounts)
{
    // With n heterozygous loci there are 2^(n-1) resolutions, since swapping both haplotypes as a
    // whole gives the same pair: 6 loci give 32. With none or one heterozygous locus there is just
    // one.
    const struct {
        int het;
        int resolutions;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {6, 32}};
    for (const auto& c : cases) {
        TAlleleDB db(10, 100);
        TPopHaploDB table;
        auto p = het_pheno(db, 6, c.het);
        p->build_genotypes(table, db, 0, 0);
        EXPECT_EQ(p->het_loci, c.het);
        EXPECT_EQ(p->homozygous, c.het == 0 ? 1 : 0);
        EXPECT_EQ(p->num_resolutions, c.resolutions) << c.het;
        ASSERT_EQ(p->genotypes.item_count, c.resolutions);
        EXPECT_EQ(total_weight(table), 2.0 * c.resolutions);
        // Every resolution is a distinct pair; the first is the phase as read.
        EXPECT_EQ(table.haplotypes.item_count, c.het == 0 ? 1 : 2 * c.resolutions);
        EXPECT_EQ(*p->genotypes[0]->hapl1 == *p->hapl1, 1);
        EXPECT_EQ(*p->genotypes[0]->hapl2 == *p->hapl2, 1);
        EXPECT_EQ(p->genotypes[0]->probability, 0.0);
    }
}

TEST(PhenTable, FullyHomozygous)
{
    TAlleleDB db(10, 100);
    TPopHaploDB table;
    auto p = pheno(db, {"A", "C"}, {"A", "C"});
    p->build_genotypes(table, db, 0, 0);
    ASSERT_EQ(p->genotypes.item_count, 1);
    // Both sides of the genotype point at the same table entry. That entry is therefore weighted
    // twice, which gives the frequency of 2.
    EXPECT_EQ(p->genotypes[0]->hapl1, p->genotypes[0]->hapl2);
    EXPECT_EQ(p->homozygous, 1);
    ASSERT_EQ(table.haplotypes.item_count, 1);
    EXPECT_EQ(table.haplotypes[0]->frequency, 2.0);
}

TEST(PhenTable, TooManyHeterozygousLoci)
{
    // 33 is beyond the limit; 32 would need 2^31 resolutions, more than can be counted.
    for (int het : {33, 32}) {
        kavr_test::LogCapture log;
        TAlleleDB db(10, 100);
        TPopHaploDB table;
        auto p = het_pheno(db, 33, het);
        p->build_genotypes(table, db, 0, 0);
        // The heterozygous loci are counted before the refusal, so the number is available even
        // though no resolution is built.
        EXPECT_EQ(p->het_loci, het);
        EXPECT_EQ(p->genotypes.item_count, 0);
        // The refusal comes before anything is added, so the caller's table is left without a
        // partial enumeration.
        EXPECT_EQ(table.haplotypes.item_count, 0);
        EXPECT_EQ(log.renumbered(),
                  "   1 #[ERROR # 1] from function \"TPhenotype::build_genotypes()\" : too many heterozygous loci\n");
    }
}

TEST(PhenTable, RecessiveResolutions)
{
    TAlleleDB db(10, 100);
    // Registration order matters: the recessive allele is the one at position 0 of its locus, so
    // it must be added before any other name.
    kavr_test::allele(db, 0, "0");  // the recessive allele, first of its locus
    kavr_test::allele(db, 1, "0");
    TPopHaploDB table;
    auto p = pheno(db, {"a", "c"}, {"a", "c"});
    p->build_genotypes(table, db, 1, 0);
    // Although both haplotypes read a c, the phenotype does not count as homozygous here, because
    // either locus may hide the recessive allele.
    EXPECT_EQ(p->homozygous, 0);
    // Each locus read as a/a may be a/0: 2^2 resolutions.
    EXPECT_EQ(p->num_resolutions, 4);
    std::vector<std::string> pairs;
    for (int k = 0; k < p->genotypes.item_count; ++k) {
        const TGenotype* g = p->genotypes[k];
        pairs.push_back(names_of(*g->hapl1) + "/" + names_of(*g->hapl2) + (g->hapl2->known ? " known" : ""));
    }
    // The lowest digit of the counter belongs to locus 0, so the substitutions come as none, locus
    // 0, locus 1, both. The second haplotype is marked known whenever it holds a substituted
    // allele.
    EXPECT_EQ(pairs, (std::vector<std::string>{"a c/a c", "a c/0 c known", "a c/a 0 known", "a c/0 0 known"}));

    // A locus already carrying the first allele only exchanges equal alleles.
    TPopHaploDB table2;
    auto z = pheno(db, {"0"}, {"0"});
    z->build_genotypes(table2, db, 1, 0);
    // The locus still takes two counter steps, but both give 0/0. The pair is listed once while
    // each step adds 2 to its haplotype, hence the frequency of 4.
    EXPECT_EQ(z->genotypes.item_count, 1);
    EXPECT_EQ(table2.haplotypes.item_count, 1);
    EXPECT_EQ(table2.haplotypes[0]->frequency, 4.0);
    EXPECT_EQ(table2.haplotypes[0]->known, 0);

    // All loci heterozygous: no substitution, the plain enumeration.
    TPopHaploDB table3;
    // With both loci heterozygous the count is 2^(2-1) = 2, not the 2^2 = 4 of the substituting
    // enumeration.
    auto h = pheno(db, {"a", "c"}, {"b", "d"});
    h->build_genotypes(table3, db, 1, 0);
    EXPECT_EQ(h->num_resolutions, 2);
}

TEST(PhenTable, RepeatedEnumeration)
{
    TAlleleDB db(10, 100);
    TPopHaploDB table;
    auto p = het_pheno(db, 4, 3);
    p->build_genotypes(table, db, 0, 0);
    EXPECT_EQ(p->num_resolutions, 4);
    // The counter's lowest digit exchanges the second heterozygous locus; the first is never exchanged.
    std::vector<std::string> pairs;
    for (int k = 0; k < p->genotypes.item_count; ++k)
        pairs.push_back(names_of(*p->genotypes[k]->hapl1) + "/" + names_of(*p->genotypes[k]->hapl2));
    // Counter 1 exchanges locus 1, counter 2 exchanges locus 2 and counter 3 exchanges both. Locus
    // 3 is C/C and takes no part.
    EXPECT_EQ(pairs, (std::vector<std::string>{"A A A C/B B B C", "A B A C/B A B C", "A A B C/B B A C",
                                               "A B B C/B A A C"}));
    // A second run finds the four pairs already listed and adds none, so num_resolutions, which
    // counts the pairs added by the last run, falls to 0. The weights are still added again, 8 for
    // each run: 8, 16, 24.
    p->build_genotypes(table, db, 0, 0);
    EXPECT_EQ(p->genotypes.item_count, 4);
    EXPECT_EQ(p->num_resolutions, 0);
    EXPECT_EQ(total_weight(table), 16.0);
    p->build_genotypes(table, db, 0, 0);
    EXPECT_EQ(p->genotypes.item_count, 4);
    EXPECT_EQ(total_weight(table), 24.0);
}

// The conditioned enumeration keeps exactly the resolutions of the full enumeration whose two haplotypes, cut
// down to the flagged loci, are entries of the condition table with a positive frequency: same pairs, same
// order, same weights, with and without recessive handling.
TEST(PhenTable, ConditionedEnumerationFiltersTheFullOne)
{
    // A small generator with a fixed start makes the 30 trials identical on every run. Unsigned
    // arithmetic wraps by definition, so the overflow in the product is harmless.
    unsigned x = 99;
    const auto draw = [&](int n) {
        x = x * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat with short
        // periods. The argument n must be above 0.
        return static_cast<int>((x >> 16) % n);
    };
    const char* names[3] = {"A", "B", "C"};
    const int flags[6] = {1, 0, 1, 1, 0, 1};
    int kept = 0;
    for (int trial = 0; trial < 30; ++trial) {
        const int recessive = trial % 3 == 2;
        TAlleleDB db(10, 100);
        // The name z is registered first and is never drawn as a read allele, so in the haplotypes
        // below it can only appear through recessive substitution.
        for (int l = 0; l < 6; ++l) kavr_test::allele(db, l, "z");  // allele 0 of every locus
        std::vector<const char*> first, second;
        for (int l = 0; l < 6; ++l) {
            first.push_back(names[draw(3)]);
            // In recessive trials about two loci in three become homozygous: half are copied
            // outright and a third of the rest match by chance. Otherwise few loci would be open
            // to substitution.
            second.push_back(recessive && draw(2) ? first.back() : names[draw(3)]);
        }
        TPopHaplotype h1, h2;
        for (int l = 0; l < 6; ++l) {
            h1.alleles.Add(kavr_test::allele(db, l, first[l]));
            h2.alleles.Add(kavr_test::allele(db, l, second[l]));
        }
        // A condition table over loci 0, 2, 3 and 5, some entries of frequency 0.
        TPopHaploDB condition;
        for (int k = 0; k < 60; ++k) {
            TPopHaplotype c;
            // The condition haplotypes hold only the flagged loci, in locus order, as copy_masked
            // will cut them. For k = 4, 9 and so on all four alleles are z, so that a haplotype
            // substituted at every flagged locus can be admitted too.
            for (int l : {0, 2, 3, 5}) c.alleles.Add(kavr_test::allele(db, l, k % 5 == 4 ? "z" : names[draw(3)]));
            // About one draw in four adds an entry with no frequency. Such an entry can be found
            // but must not admit a haplotype by itself.
            condition.add_frequency(c, draw(4) == 0 ? 0.0 : 0.1);
        }
        TPhenotype full(&h1, &h2, 0);
        TPopHaploDB full_table;
        full.build_genotypes(full_table, db, recessive, 0);
        std::vector<std::string> expected;
        TPopHaplotype cut;
        const auto admitted = [&](const TPopHaplotype* h) {
            // The same scratch haplotype is used for each call, so the masked copy has to replace
            // its former alleles and not add to them.
            cut.copy_masked(LocusFlags{flags}, *h);
            const TPopHaplotype* found = condition.find(cut);
            return found && found->frequency > 0.0;
        };
        for (int k = 0; k < full.genotypes.item_count; ++k) {
            const TGenotype& g = *full.genotypes[k];
            // Both haplotypes must be admitted. Going through the full list in order also fixes
            // the order expected from the conditioned enumeration.
            if (admitted(g.hapl1) && admitted(g.hapl2)) expected.push_back(names_of(*g.hapl1) + "/" + names_of(*g.hapl2));
        }
        TPhenotype conditioned(&h1, &h2, 0);
        TPopHaploDB table;
        conditioned.build_compatible_genotypes(condition, flags, table, db, recessive, 0.0);
        std::vector<std::string> got;
        for (int k = 0; k < conditioned.genotypes.item_count; ++k)
            got.push_back(names_of(*conditioned.genotypes[k]->hapl1) + "/" + names_of(*conditioned.genotypes[k]->hapl2));
        EXPECT_EQ(got, expected) << "trial " << trial;
        EXPECT_EQ(conditioned.num_resolutions, static_cast<int>(expected.size()));
        // Listed pairs tell the weights only in the plain enumeration. With recessive handling a
        // pair can be listed once and weigh more, as 0/0 does in RecessiveResolutions.
        if (!recessive) {
            // Each resolution kept weighs 1 on each of its two haplotypes.
            std::map<std::string, double> weights;
            for (int k = 0; k < full.genotypes.item_count; ++k) {
                const TGenotype& g = *full.genotypes[k];
                if (!admitted(g.hapl1) || !admitted(g.hapl2)) continue;
                weights[names_of(*g.hapl1)] += 1.0;
                weights[names_of(*g.hapl2)] += 1.0;
            }
            // Maps make the comparison independent of table order. They also show leftovers: an
            // entry for a refused resolution would add a key and fail, even with frequency 0.
            std::map<std::string, double> table_weights;
            for (int k = 0; k < table.haplotypes.item_count; ++k)
                table_weights[names_of(*table.haplotypes[k])] += table.haplotypes[k]->frequency;
            EXPECT_EQ(table_weights, weights) << "trial " << trial;
        }
        kept += static_cast<int>(expected.size());
    }
    EXPECT_GT(kept, 30);  // the conditions keep resolutions, not only refuse them
}

TEST(PhenTable, NextPhase)
{
    // The array is a binary number with its lowest digit first: 1 1 0 1 is 11, and adding one
    // gives 12, written 0 0 1 1. Cells past the four digits stay as they are.
    int c[6] = {1, 1, 0, 1, 0, 0};
    TPhenotype p;
    p.next_phase(c, 4);
    EXPECT_EQ(std::vector<int>(c, c + 6), (std::vector<int>{0, 0, 1, 1, 0, 0}));
    // When all digits are set the carry goes into the cell after them: 7 becomes 8 and sets index
    // 3. The array therefore needs one cell more than the number of digits.
    int full[5] = {1, 1, 1, 0, 0};
    p.next_phase(full, 3);
    EXPECT_EQ(std::vector<int>(full, full + 5), (std::vector<int>{0, 0, 0, 1, 0}));
}

TEST(PhenTable, PhaseFreeEquality)
{
    TAlleleDB db(10, 100);
    auto ref = pheno(db, {"A", "E"}, {"B", "F"});
    // Equality compares the unordered allele pair at each locus, so A F with B E equals A E with B
    // F. A differing allele, a homozygous locus against a heterozygous one, or a different number
    // of loci makes the phenotypes unequal.
    const struct {
        std::initializer_list<const char*> first, second;
        int equal;
    } cases[] = {
        {{"B", "F"}, {"A", "E"}, 1},
        {{"A", "F"}, {"B", "E"}, 1},
        {{"A", "E"}, {"C", "F"}, 0},
        {{"A", "E"}, {"A", "F"}, 0},
        {{"A"}, {"B"}, 0},
    };
    for (const auto& c : cases) {
        auto other = pheno(db, c.first, c.second);
        EXPECT_EQ(*ref == *other, c.equal) << names_of(*other->hapl1) << "/" << names_of(*other->hapl2);
    }
    // Two phenotypes without haplotypes have no alleles to compare, and here their counts decide.
    // One with haplotypes is never equal to this bare one.
    TPhenotype bare1, bare2;
    bare2.count = 2.0;
    EXPECT_EQ(bare1 == bare2, 0);
    bare2.count = 1.0;
    EXPECT_EQ(bare1 == bare2, 1);
    EXPECT_EQ(*ref == bare1, 0);
}

TEST(PhenTable, RedundancyMerge)
{
    TAlleleDB db(10, 100);
    TPhenDB table;
    // release hands the phenotype over to the table, which keeps the raw pointer from then on.
    table.phenotypes.Add(pheno(db, {"A"}, {"B"}, 2.0).release());
    table.phenotypes.Add(pheno(db, {"G"}, {"G"}, 1.0).release());
    table.phenotypes.Add(pheno(db, {"B"}, {"A"}, 3.0).release());
    table.phenotypes[0]->name = "first";
    // The relative frequencies are set before the merge, as 2/6, 1/6 and 3/6. Merging must bring
    // the surviving entry to 5/6 without a second call.
    table.compute_rel_freqs();
    table.check_pheno_redundancy();
    ASSERT_EQ(table.phenotypes.item_count, 2);
    // The earlier of two equal phenotypes survives with its name and takes the count of the later
    // one, 2 + 3 = 5.
    EXPECT_STREQ(table.phenotypes[0]->name.text, "first");
    EXPECT_EQ(table.phenotypes[0]->count, 5.0);
    EXPECT_DOUBLE_EQ(table.phenotypes[0]->rel_freq, 5.0 / 6.0);
    EXPECT_EQ(names_of(*table.phenotypes[1]->hapl1), "G");
    EXPECT_EQ(table.phenotypes[1]->count, 1.0);
}

TEST(PhenTable, CountsAndLikelihood)
{
    TAlleleDB db(10, 100);
    TPhenDB table;
    // An empty table is a valid input: no loci, and a log-likelihood of 0, the empty sum.
    EXPECT_EQ(table.num_loci(), 0);
    EXPECT_EQ(table.log_likelihood(), 0.0L);
    table.phenotypes.Add(pheno(db, {"A", "C"}, {"B", "C"}, 1.9).release());
    table.phenotypes.Add(pheno(db, {"A", "C"}, {"A", "C"}, 2.0).release());
    // Counts may be fractional but the sample size is whole: 1.9 + 2.0 is cut to 3, not rounded to
    // 4.
    EXPECT_EQ(table.sample_size(), 3);
    EXPECT_EQ(table.num_loci(), 2);
    table.compute_rel_freqs();
    EXPECT_DOUBLE_EQ(table.phenotypes[0]->rel_freq, 1.9 / 3.9);

    // The probabilities are set by hand because the likelihood only reads them: each phenotype
    // adds its count times the logarithm of its probability.
    table.phenotypes[0]->probability = 0.5;
    table.phenotypes[1]->probability = 0.25;
    const long double expected = 1.9L * std::log(0.5L) + 2.0L * std::log(0.25L);
    EXPECT_NEAR(static_cast<double>(table.log_likelihood()), static_cast<double>(expected), 1e-12);
    EXPECT_NEAR(table.log_lik, static_cast<double>(expected), 1e-12);
    // One phenotype with probability 0 settles the result for the table, whatever the others
    // contribute. The same value is stored in log_lik.
    table.phenotypes[1]->probability = 0.0;
    EXPECT_EQ(table.log_likelihood(), impossible);
    EXPECT_EQ(table.log_lik, static_cast<double>(impossible));

    // With a total count of 0 there is nothing to divide by, and the relative frequencies must
    // come out as 0 and not as NaN.
    table.phenotypes[0]->count = table.phenotypes[1]->count = 0.0;
    table.compute_rel_freqs();
    EXPECT_EQ(table.phenotypes[0]->rel_freq, 0.0);
}

TEST(PhenTable, LinkageEquilibrium)
{
    TAlleleDB db(10, 100);
    TPhenDB table;
    table.phenotypes.Add(pheno(db, {"A", "C"}, {"B", "C"}, 2.0).release());
    TAllele* a = kavr_test::allele(db, 0, "A");
    // Here the allele counts serve as frequencies. The heterozygous locus gives 2 x 0.6 x 0.4 =
    // 0.48 and the homozygous one 0.5 x 0.5 = 0.25, so the product is 0.12.
    kavr_test::allele(db, 0, "A")->count = 0.6;
    kavr_test::allele(db, 0, "B")->count = 0.4;
    kavr_test::allele(db, 1, "C")->count = 0.5;
    EXPECT_NEAR(static_cast<double>(table.phenotypes[0]->link_equil_pheno_prob()), 0.12, 1e-15);
    const double before = table.log_lik;
    EXPECT_NEAR(static_cast<double>(table.log_likelihood_equilibrium()), 2 * std::log(0.12), 1e-12);
    // Unlike log_likelihood, the equilibrium version only returns its value and leaves the stored
    // one alone.
    EXPECT_EQ(table.log_lik, before);

    {
        kavr_test::LogCapture log;
        // With A deselected, the frequencies of locus 0 drop out of the product but the factor 2
        // for its heterozygosity stays: 2 x 0.25 = 0.5. A warning is logged and the computation
        // goes on.
        a->selected = 0;
        EXPECT_NEAR(static_cast<double>(table.phenotypes[0]->link_equil_pheno_prob()), 0.5, 1e-15);
        EXPECT_EQ(log.renumbered(), "   1 #[WARNING # 1] from function \"TPhenotype::link_equil_pheno_prob()\" : "
                                    "attempt to do computation on non-selected alleles\n");
        a->selected = 1;
    }
    a->count = 0.0;
    EXPECT_EQ(table.log_likelihood_equilibrium(), impossible);
    TPhenotype bare;
    // Without haplotypes the product has no factors and is 1.
    EXPECT_EQ(bare.link_equil_pheno_prob(), 1.0L);
}

TEST(PhenTable, RandomList)
{
    TAlleleDB db(10, 100);
    TPopHaploDB haplos;
    TPopHaplotype* x = haplos.add_frequency(hapl(db, {"A", "C"}), 0.25);
    TPopHaplotype* y = haplos.add_frequency(hapl(db, {"B", "D"}), 0.75);
    TPhenDB table;
    table.inbreeding = 0.3;
    // A negative seed makes ran3 set itself up again. The test draws eight numbers first, then
    // restores the seed, so the table's own draws can be foretold.
    int seed = -99;
    ran3(&seed);
    std::vector<bool> first_is_x;
    // Haplotype x comes first with frequency 0.25, so a draw below 0.25 selects x and a higher one
    // selects y.
    for (int k = 0; k < 8; ++k) first_is_x.push_back(ran3(&seed) < 0.25);
    seed = -99;
    ran3(&seed);
    table.create_random_list(4, haplos);
    EXPECT_EQ(table.inbreeding, 0.0);
    ASSERT_EQ(table.phenotypes.item_count, 4);
    for (int s = 0; s < 4; ++s) {
        const TPhenotype* p = table.phenotypes[s];
        EXPECT_STREQ(p->name.text, std::to_string(s).c_str());
        EXPECT_EQ(p->count, 1.0);
        // Individual s uses draws 2s and 2s + 1 for its first and second haplotype; the last one,
        // s = 3, uses draws 6 and 7.
        EXPECT_EQ(*p->hapl1 == *(first_is_x[2 * s] ? x : y), 1);
        EXPECT_EQ(*p->hapl2 == *(first_is_x[2 * s + 1] ? x : y), 1);
        // The individuals get copies, so changing or freeing a phenotype cannot touch the
        // haplotype table.
        EXPECT_NE(p->hapl1, x);
        EXPECT_NE(p->hapl1, y);
    }

    // No haplotype can be drawn: 101 failures, then the list ends empty.
    kavr_test::LogCapture log;
    // With all frequencies at 0 no draw can reach a haplotype. The call must give up after a
    // bounded number of failures, and the four phenotypes of the former list must be gone too.
    haplos.reset_freqs();
    table.create_random_list(3, haplos);
    EXPECT_EQ(table.phenotypes.item_count, 0);
    const std::string text = log.text();
    int reports = 0;
    // Each search starts one character after the last match; without that step the loop would find
    // the same report for ever.
    for (size_t at = 0; (at = text.find("TPhenDB::create_random_list()\" : unable to find specified allele", at)) !=
                        std::string::npos;
         ++at)
        ++reports;
    EXPECT_EQ(reports, 101);
}

TEST(PhenTable, SubsetCopies)
{
    TAlleleDB db(10, 100);
    TPhenDB source;
    source.phenotypes.Add(pheno(db, {"A", "C", "E"}, {"B", "C", "F"}, 3.0).release());
    source.phenotypes.Add(pheno(db, {"A", "D", "E"}, {"A", "C", "E"}, 1.0).release());
    TPhenotype* p = source.phenotypes[0];
    p->name = "ind1";
    p->text1 = "A C E";
    p->count_heterozygous_loci();
    p->merged = 1;
    p->homozygous = 1;
    source.log_lik = -4.5;
    TPopHaploDB haplos;
    p->build_genotypes(haplos, db, 0, 0);

    // The first number is the length and the rest are locus numbers in the order wanted: two loci,
    // 2 and then 0. The haplotype A C E thus becomes E A.
    const int list[] = {2, 2, 0};
    TPhenotype restricted;
    restricted.copy_restricted_pheno(list, *p);
    EXPECT_EQ(names_of(*restricted.hapl1), "E A");
    EXPECT_EQ(names_of(*restricted.hapl2), "F B");
    EXPECT_STREQ(restricted.name.text, "ind1");
    EXPECT_STREQ(restricted.text1.text, "A C E");
    EXPECT_EQ(restricted.count, 3.0);
    EXPECT_EQ(restricted.het_loci, 2);
    EXPECT_EQ(restricted.homozygous, 0);
    // The merged mark and the resolutions belong to the full set of loci, so a restricted copy
    // starts without them.
    EXPECT_EQ(restricted.merged + restricted.num_resolutions + restricted.genotypes.item_count, 0);

    // Flags have one cell per locus and no length in front. Loci 1 and 2 are kept in their own
    // order, which gives C E. The LocusFlags wrapper is what tells this form from a locus list.
    const int flags[] = {0, 1, 1};
    TPhenotype masked;
    masked.build_sub_phenotype(LocusFlags{flags}, *p);
    EXPECT_EQ(names_of(*masked.hapl1), "C E");
    EXPECT_EQ(names_of(*masked.hapl2), "C F");
    // The count stays 0 although E/F is heterozygous, so a caller that needs it has to count the
    // loci of the masked phenotype itself.
    EXPECT_EQ(masked.het_loci, 0);

    TPhenDB by_list;
    by_list.create_temp_PhenDB(list, source);
    ASSERT_EQ(by_list.phenotypes.item_count, 2);
    EXPECT_EQ(names_of(*by_list.phenotypes[1]->hapl1), "E A");
    EXPECT_EQ(by_list.log_lik, -4.5);
    TPhenDB by_flags;
    by_flags.create_temp_PhenDB(LocusFlags{flags}, source);
    EXPECT_EQ(names_of(*by_flags.phenotypes[1]->hapl1), "D E");
    // Read as a list this means one locus, number 1. Read as flags it would keep both loci, so the
    // result E also shows that the list form was chosen.
    const int last[] = {1, 1};
    // Source and target are the same table, so the new phenotypes must be built before the old
    // ones are dropped.
    by_flags.create_temp_PhenDB(last, by_flags);  // from itself
    ASSERT_EQ(by_flags.phenotypes.item_count, 2);
    EXPECT_EQ(names_of(*by_flags.phenotypes[1]->hapl1), "E");
}

TEST(PhenTable, CopiesAreDeep)
{
    TAlleleDB db(10, 100);
    TPopHaploDB haplos;
    TPhenDB source;
    source.phenotypes.Add(pheno(db, {"A", "C"}, {"B", "D"}, 2.0).release());
    TPhenotype* p = source.phenotypes[0];
    p->name = "ind";
    p->text1 = "A C";
    p->text2 = "B D";
    p->probability = 0.125;
    p->merged = 1;
    p->build_genotypes(haplos, db, 0, 0);
    source.log_lik = -2.0;
    source.inbreeding = 0.1;

    TPhenDB copy(source);
    TPhenDB assigned;
    // Gives the target something to lose: assignment must replace this phenotype, not append to
    // it.
    assigned.phenotypes.Add(pheno(db, {"A", "C"}, {"A", "C"}).release());
    assigned = source;
    for (TPhenDB* t : {&copy, &assigned}) {
        ASSERT_EQ(t->phenotypes.item_count, 1);
        const TPhenotype* q = t->phenotypes[0];
        EXPECT_NE(q, p);
        EXPECT_STREQ(q->name.text, "ind");
        EXPECT_STREQ(q->text2.text, "B D");
        EXPECT_EQ(q->count, 2.0);
        EXPECT_EQ(q->probability, 0.125);
        EXPECT_EQ(q->merged, 1);
        EXPECT_EQ(q->het_loci, 2);
        EXPECT_EQ(q->num_resolutions, 2);
        EXPECT_NE(q->hapl1, p->hapl1);
        EXPECT_EQ(*q->hapl1 == *p->hapl1, 1);
        ASSERT_EQ(q->genotypes.item_count, 2);
        // The genotype objects are copied, but their haplotype pointers still lead into the haplos
        // table. That table must therefore outlive each copy, and it is declared before them for
        // that reason.
        EXPECT_NE(q->genotypes[1], p->genotypes[1]);
        EXPECT_EQ(q->genotypes[1]->hapl2, p->genotypes[1]->hapl2);  // same table entries
        EXPECT_EQ(t->log_lik, -2.0);
        EXPECT_EQ(t->inbreeding, 0.1);
    }
    // Changes to the copy must leave the source as it was, which would fail if the two shared a
    // phenotype or its haplotypes.
    copy.phenotypes[0]->clear();
    copy.phenotypes[0]->count = 9.0;
    EXPECT_EQ(names_of(*p->hapl1), "A C");
    EXPECT_STREQ(p->name.text, "ind");
    EXPECT_EQ(p->genotypes.item_count, 2);
    EXPECT_EQ(p->count, 2.0);

    // Self-assignment must not empty the table before copying from it.
    assigned = assigned;
    EXPECT_EQ(assigned.phenotypes.item_count, 1);
    assigned.flush();
    EXPECT_EQ(assigned.phenotypes.item_count, 0);

    // Taken over, the phenotypes are the source's own objects, which the source no longer holds.
    TPhenDB taken;
    taken.phenotypes.Add(pheno(db, {"A", "C"}, {"A", "C"}).release());
    taken.take(source);
    ASSERT_EQ(taken.phenotypes.item_count, 1);
    // Taking over moves pointers, so p stays valid but now belongs to taken. The phenotype taken
    // held before is gone, and the source ends empty.
    EXPECT_EQ(taken.phenotypes[0], p);
    EXPECT_EQ(taken.log_lik, -2.0);
    EXPECT_EQ(taken.inbreeding, 0.1);
    EXPECT_EQ(source.phenotypes.item_count, 0);
    EXPECT_EQ(p->genotypes.item_count, 2);
}

TEST(PhenTable, ClearAndPseudoHaplotypes)
{
    TAlleleDB db(10, 100);
    TPopHaploDB haplos;
    auto p = pheno(db, {"A", "C"}, {"B", "D"});
    p->name = "ind";
    p->text1 = "x";
    p->build_genotypes(haplos, db, 0, 0);
    p->clear();
    // Clearing empties the two haplotypes but keeps the objects in place, and the count goes back
    // to 1, the value of a new phenotype.
    ASSERT_NE(p->hapl1, nullptr);
    ASSERT_NE(p->hapl2, nullptr);
    EXPECT_EQ(p->hapl1->alleles.item_count + p->hapl2->alleles.item_count, 0);
    EXPECT_STREQ(p->name.text, "");
    EXPECT_STREQ(p->text1.text, "");
    EXPECT_EQ(p->genotypes.item_count, 0);
    EXPECT_EQ(p->count, 1.0);

    TPopHaplotype given = hapl(db, {"B", "C"});
    // The second argument selects the side: 0 sets the first haplotype and 1 the second. The given
    // haplotype is copied, so the caller keeps its own.
    p->set_pseudo_hapl(given, 1);
    EXPECT_NE(p->hapl2, &given);
    EXPECT_EQ(*p->hapl2 == given, 1);
    p->set_pseudo_hapl(given, 0);
    EXPECT_EQ(names_of(*p->hapl1), "B C");
    TPopHaplotype* kept = p->hapl1;
    // Any side other than 0 or 1 is expected to change nothing; here 2 leaves both haplotypes as
    // they were.
    p->set_pseudo_hapl(hapl(db, {"A", "D"}), 2);
    EXPECT_EQ(p->hapl1, kept);
    EXPECT_EQ(names_of(*p->hapl2), "B C");
    // The argument is the very haplotype being replaced, so it has to be copied before the old one
    // is given up.
    p->set_pseudo_hapl(*p->hapl1, 0);  // from its own haplotype
    EXPECT_EQ(names_of(*p->hapl1), "B C");
}

}  // namespace
