// The GSP sampler's data model: used loci and allele coding, heterozygous sites and window positions by influence
// zone, same_phase, the ordering of a distinct-phase list and the weighted pick.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gsp_test_support.h"
#include "project/gsp_sample.h"

namespace {

using kavr_test::HandGenotypes;

TEST(GSPModel, UsedLociReferenceAllelesAndAlleleCoding)
{
    // Loci: two observed alleles (used); one observed and a missing one (not used); one observed; two observed
    // and a missing one (used); no data beyond the placeholder.
    HandGenotypes h({{"a", {"A", "A", "A", "A", "null"}, {"B", "?", "A", "?x", "null"}},
                     {"b", {"B", "A", "A", "C", "null"}, {"A", "A", "A", "?", "null"}}});
    TGenotSample sample(&h.table, &h.db, &h.s, '?');
    EXPECT_EQ(sample.numUsedLoci, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(sample.usedLoci), (std::vector<std::uint8_t>{1, 0, 0, 1, 0}));
    ASSERT_EQ(sample.referenceAlleles.size(), 5u);
    EXPECT_STREQ(sample.referenceAlleles[0]->name.text, "A");
    EXPECT_STREQ(sample.referenceAlleles[2]->name.text, "A");
    EXPECT_EQ(sample.referenceAlleles[4], nullptr);
    // Indices in the locus lists; missing data are the missing-data character alone, as every analysis reads them:
    // "?x" is an allele.
    EXPECT_EQ(sample.individuals[0].gamete[0].alleles, (std::vector<int>{1, 1}));
    EXPECT_EQ(sample.individuals[0].gamete[1].alleles, (std::vector<int>{2, 2}));
    EXPECT_EQ(sample.individuals[1].gamete[0].alleles, (std::vector<int>{2, 3}));
    EXPECT_EQ(sample.individuals[1].gamete[1].alleles, (std::vector<int>{1, -1}));
    EXPECT_TRUE(sample.individuals[0].gamete[0].sizes.empty());
}

TEST(GSPModel, NoUsedLocusLeavesNoAmbiguousIndividual)
{
    HandGenotypes h({{"a", {"A", "?"}, {"A", "B"}}, {"b", {"A", "?"}, {"A", "?"}}});
    TGenotSample sample(&h.table, &h.db, &h.s, '?');
    EXPECT_EQ(sample.numUsedLoci, 0);
    EXPECT_TRUE(sample.individuals[0].gamete[0].alleles.empty());
    kavr_test::seed_gsp_generator(3);
    ASSERT_TRUE(sample.begin_run());
    EXPECT_EQ(sample.numAmbiguous, 0);
}

TEST(GSPModel, MicrosatelliteSizesAndMissingSizes)
{
    // A missing size is -1 like a missing allele, so the individual has missing data and one heterozygous site. A
    // name that is no size ("33a": the readers let only a recessive allele through) differs from every size and from
    // missing data.
    HandGenotypes h({{"a", {"122", "?", "31"}, {"120", "204", "31"}}, {"b", {"120", "206", "33a"}, {"124", "204", "31"}}},
                    2);
    TGenotSample sample(&h.table, &h.db, &h.s, '?');
    ASSERT_EQ(sample.numUsedLoci, 3);
    EXPECT_EQ(sample.individuals[0].gamete[0].sizes, (std::vector<int>{122, -1, 31}));
    EXPECT_EQ(sample.individuals[1].gamete[0].sizes, (std::vector<int>{120, 206, -2}));
    GibbsContext context;
    context.dataType = 2;
    context.numUsedLoci = 3;
    TGenotIndividual& a = sample.individuals[0];
    EXPECT_FALSE(a.find_heterozygous_sites(context));
    EXPECT_TRUE(a.hasMissing);
    EXPECT_EQ(a.hetCount, 1);
    EXPECT_EQ(a.matchView[0], a.gamete[0].sizes.data());
    EXPECT_TRUE(sample.individuals[1].find_heterozygous_sites(context));
    EXPECT_FALSE(sample.individuals[1].hasMissing);
}

// With MissingData '0' the allele "0" alone is missing; "00" (the size 0, as the readers name it then) is an allele
// like any other, for the used loci and for the coding alike.
TEST(GSPModel, OnlyTheMissingDataCharacterAloneIsMissing)
{
    HandGenotypes h({{"a", {"00", "120"}, {"122", "0"}}, {"b", {"120", "0"}, {"00", "0"}}}, 2);
    TGenotSample sample(&h.table, &h.db, &h.s, '0');
    ASSERT_EQ(sample.numUsedLoci, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(sample.usedLoci), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(sample.individuals[0].gamete[0].sizes, (std::vector<int>{0}));
    EXPECT_EQ(sample.individuals[0].gamete[1].sizes, (std::vector<int>{122}));
    EXPECT_EQ(sample.individuals[1].gamete[1].alleles, (std::vector<int>{1}));
    GibbsContext context;
    context.dataType = 2;
    context.numUsedLoci = 1;
    EXPECT_FALSE(sample.individuals[0].find_heterozygous_sites(context));
    EXPECT_FALSE(sample.individuals[0].hasMissing);
    EXPECT_EQ(sample.individuals[0].hetCount, 1);
}

TEST(GSPModel, HeterozygousSitesAndWindowPositionsByInfluenceZone)
{
    // Ten loci, heterozygous at 3 and 7; one gamete missing at 2, both at 6.
    const std::vector<int> first{0, 0, 0, 1, 0, 0, -1, 1, 0, 0};
    const std::vector<int> second{0, 0, -1, 0, 0, 0, -1, 0, 0, 0};
    const struct {
        int zone;
        int length;
        std::vector<int> map;   // the first `length` entries of siteMap
        std::vector<int> het;   // the two entries of hetSites
        std::vector<int> het_positions;  // isHetPosition, all ten entries
    } cases[] = {
        {0, 2, {3, 7}, {0, 1}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1, 2, {3, 7}, {0, 1}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Each site adds its nearest locus with data on either side; locus 6 has none, so 5 comes in.
        {2, 6, {2, 3, 4, 5, 7, 8}, {1, 4}, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0}},
        {5, 9, {0, 1, 2, 3, 4, 5, 7, 8, 9}, {3, 6}, {0, 0, 0, 1, 0, 0, 1, 0, 0, 0}},
        // Every locus is a position, mapped where both values are present; flags by locus.
        {-1, 10, {0, 1, -1, 3, 4, 5, -1, 7, 8, 9}, {3, 7}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        GibbsContext context;
        context.numUsedLoci = 10;
        context.influenceZone = c.zone;
        TGenotIndividual ind;
        ind.allocate(10, false);
        ind.gamete[0].alleles = first;
        ind.gamete[1].alleles = second;
        EXPECT_TRUE(ind.find_heterozygous_sites(context)) << c.zone;
        EXPECT_TRUE(ind.ambiguous) << c.zone;
        EXPECT_TRUE(ind.hasMissing) << c.zone;
        EXPECT_EQ(ind.hetCount, 2) << c.zone;
        EXPECT_EQ(ind.windowLength, c.length) << c.zone;
        EXPECT_EQ(std::vector<int>(ind.siteMap.begin(), ind.siteMap.begin() + c.length), c.map) << c.zone;
        EXPECT_EQ(std::vector<int>(ind.hetSites.begin(), ind.hetSites.begin() + 2), c.het) << c.zone;
        EXPECT_EQ(std::vector<int>(ind.isHetPosition.begin(), ind.isHetPosition.end()), c.het_positions) << c.zone;
    }
    // One heterozygous site is not ambiguous.
    GibbsContext context;
    context.numUsedLoci = 3;
    TGenotIndividual one;
    one.allocate(3, false);
    one.gamete[0].alleles = {1, 2, 3};
    one.gamete[1].alleles = {1, 5, 3};
    EXPECT_FALSE(one.find_heterozygous_sites(context));
    EXPECT_FALSE(one.hasMissing);
}

TEST(GSPModel, SamePhase)
{
    const struct {
        std::vector<int> a0, a1, b0, b1;
        bool same;
    } cases[] = {
        {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {4, 5, 6}, true},
        {{1, 2, 3}, {4, 5, 6}, {4, 5, 6}, {1, 2, 3}, true},   // gametes exchanged
        {{1, 2, 3}, {4, 5, 6}, {1, 5, 3}, {4, 2, 6}, false},  // one site in the other phase
        {{1, -1, 3}, {4, 5, 6}, {1, 9, 3}, {4, 8, 6}, true},  // missing on the left: ignored
        {{1, -1, 3}, {4, 5, 6}, {4, 7, 6}, {1, 8, 3}, true},  // ... in the crossed comparison too
        {{1, 9, 3}, {4, 8, 6}, {1, -1, 3}, {4, 5, 6}, false}, // missing on the right only: compared
    };
    for (const auto& c : cases) {
        TGenotIndividual a;
        TGenotIndividual b;
        a.gamete[0].alleles = c.a0;
        a.gamete[1].alleles = c.a1;
        b.gamete[0].alleles = c.b0;
        b.gamete[1].alleles = c.b1;
        EXPECT_EQ(a.same_phase(b), c.same) << c.b0[0] << c.b0[1] << c.b0[2];
    }
}

TEST(GSPModel, DistinctPhasesOrderedByCount)
{
    // The first greatest count leads; the rest follow by decreasing count.
    const struct {
        std::vector<int> counts;
        int first;
    } cases[] = {
        {{2, 5, 5, 1}, 1},
        {{7, 3, 7, 7, 2, 9, 9}, 5},
        {{4}, 0},
        {{1, 1, 1}, 0},
    };
    for (const auto& c : cases) {
        TGenotSample::PhaseTally t;
        t.counts = c.counts;
        TGenotSample::sort_by_count(t);
        ASSERT_EQ(t.order.size(), c.counts.size());
        EXPECT_EQ(t.order[0], c.first);
        for (std::size_t k = 2; k < t.order.size(); ++k)
            EXPECT_GE(c.counts[t.order[k - 1]], c.counts[t.order[k]]) << k;
        std::vector<int> sorted = t.order;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t k = 0; k < sorted.size(); ++k) EXPECT_EQ(sorted[k], static_cast<int>(k));
    }
}

TEST(GSPModel, WeightedPickWalksTheListInOrder)
{
    TGenotSample::PhaseTally t;
    t.counts = {1, 6, 3};
    TGenotSample::sort_by_count(t);  // order 1, 2, 0: cumulative 0.6, 0.9, 1.0
    kavr_test::seed_gsp_generator(5);
    std::vector<long double> draws;
    for (int k = 0; k < 200; ++k) {
        int one = 1;
        draws.push_back(ran3(&one));
    }
    kavr_test::seed_gsp_generator(5);
    for (long double u : draws) {
        const int expected = u <= 0.6 ? 1 : (u <= 0.6 + 0.3 ? 2 : 0);
        EXPECT_EQ(TGenotSample::pick_weighted(t, 10), expected) << static_cast<double>(u);
    }
}

}  // namespace
