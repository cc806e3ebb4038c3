// The genotype assignment test: the absent-allele frequency, log-likelihoods computed by hand on a small
// unphased project, the one-locus EM frequencies against allele counts, many loci of absent alleles, a stop.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "project/project.h"
#include "settings/settings.h"
#include "structure/ind_likelihood.h"
#include "support/fixture_projects.h"

namespace {

const std::string kRun = std::string(KAVR_TEST_DATA) + "/run/";

TEST(IndLikelihood, AbsentAlleleFrequency)
{
    const struct {
        int entries;
        double expected;
    } cases[] = {{1, 1 - std::pow(0.95, 1.0 / 2)}, {10, 1 - std::pow(0.95, 1.0 / 20)}, {50, 1 - std::pow(0.95, 1.0 / 100)}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(IndLikelihood::absent_frequency(c.entries), c.expected) << c.entries;
}

// The unphased microsatellites of three islands: a1 120/122 204/206, a2 120/120 204/204 (isle A), b1 124/122
// 208/204 twice (isle B), c1 126/? 210/204 (isle C).
struct Islands {
    Project project;
    std::ostringstream out;
    bool ok = false;

    Islands()
    {
        ok = kavr_test::prepare_project_file(project, kRun + "microsat_islands.kzp", 32768) != 0;
        project.calc_settings.ResultStream = &out;
    }
    IndLikelihood test() { return IndLikelihood(1e-10, project.calc_settings, project.samples); }
    const TPhenotype& individual(int sample, int k)
    {
        return *project.samples.populations[sample]->phenotypes.phenotypes.slots[k];
    }
};

// One-locus genotypes have one resolution each: the EM frequencies are the allele counts.
TEST(IndLikelihood, FrequenciesAreAlleleCounts)
{
    Islands w;
    ASSERT_TRUE(w.ok);
    IndLikelihood test = w.test();
    test.calc_alleles_freqs();
    const int n = w.project.samples.populations.item_count;
    for (int i = 0; i < n; ++i) {
        std::map<const TAllele*, double> counts;
        double copies = 0.0;
        const auto& list = w.project.samples.populations[i]->phenotypes.phenotypes;
        for (int k = 0; k < list.item_count; ++k)
            for (const TPopHaplotype* h : {list.slots[k]->hapl1, list.slots[k]->hapl2})
                for (int l = 0; l < h->alleles.item_count; ++l) counts[h->alleles.slots[l]] += list.slots[k]->count;
        for (int k = 0; k < list.item_count; ++k) copies += 2 * list.slots[k]->count;
        TAlleleDB& db = *w.project.calc_settings.AlleleDB;
        for (int l = 0; l < db.item_count; ++l)
            for (int a = 0; a < db[l]->item_count; ++a) {
                const TAllele* allele = (*db[l])[a];
                const auto at = counts.find(allele);
                const double expected = at == counts.end() ? 0.0 : at->second / copies;
                // An allele that no sample holds (the database's blank) gets no vector.
                const double estimated = allele->pop_freqs ? allele->pop_freqs[i] : 0.0;
                EXPECT_NEAR(estimated, expected, 1e-6) << "sample " << i << " allele " << allele->name;
            }
    }
    w.project.calc_settings.AlleleDB->free_allele_arrays();
}

// Scores by hand: e(1) = 1 - 0.95^(1/2), e(2) = 1 - 0.95^(1/4).
TEST(IndLikelihood, LogLikelihoodsByHand)
{
    Islands w;
    ASSERT_TRUE(w.ok);
    IndLikelihood test = w.test();
    test.calc_alleles_freqs();
    const double e1 = IndLikelihood::absent_frequency(1);
    const double e2 = IndLikelihood::absent_frequency(2);
    const struct {
        int sample, k, in, entries;
        double expected;
    } cases[] = {
        {0, 0, 0, 2, 2 * std::log(2 * 0.75 * 0.25)},                     // a1 at home: heterozygous twice
        {0, 0, 1, 1, std::log(2 * e1 * 0.5) + std::log(2 * 0.5 * e1)},   // one absent allele per locus
        {0, 0, 2, 1, std::log(2 * e1 * e1) + std::log(2 * 0.5 * e1)},    // both alleles of locus 1 absent
        {0, 1, 1, 1, 2 * std::log(e1) + std::log(0.5 * 0.5)},            // a2: homozygous for an absent allele
        {1, 0, 0, 2, std::log(2 * e2 * 0.25) + std::log(2 * e2 * 0.75)}, // b1 in isle A
        {2, 0, 2, 1, std::log(2 * 0.5 * 0.5) + std::log(2 * 0.5 * 0.5)}, // c1 at home, its missing allele counted
    };
    for (const auto& c : cases)
        EXPECT_NEAR(IndLikelihood::log_likelihood(w.individual(c.sample, c.k), c.in, c.entries), c.expected, 1e-9)
            << c.sample << " " << c.k << " in " << c.in;
    w.project.calc_settings.AlleleDB->free_allele_arrays();
}

// A frequency of exactly 1e-15 is kept, a smaller one replaced; 400 loci of absent alleles stay finite where a
// product would reach 0.
TEST(IndLikelihood, SmallFrequenciesAndManyAbsentLoci)
{
    TAllele kept(my_string("k"), 0, 0), small(my_string("s"), 0, 0), absent(my_string("x"), 0, 0);
    kept.pop_freqs = new double[1]{1e-15};
    small.pop_freqs = new double[1]{0.99e-15};
    TPopHaplotype h1, h2;
    h1.alleles.Add(&kept);
    h2.alleles.Add(&small);
    TPhenotype one(&h1, &h2, 0);
    const double e = IndLikelihood::absent_frequency(3);
    EXPECT_NEAR(IndLikelihood::log_likelihood(one, 0, 3), std::log(2 * 1e-15 * e), 1e-9);
    TPopHaplotype many;
    for (int l = 0; l < 400; ++l) many.alleles.Add(&absent);
    TPhenotype homozygous(&many, &many, 0);
    const double score = IndLikelihood::log_likelihood(homozygous, 0, 3);
    EXPECT_TRUE(std::isfinite(score));
    EXPECT_NEAR(score, 800 * std::log(e), 1e-6);
}

// A stop during the estimation: one line, no table of scores, no allele left with a vector.
TEST(IndLikelihood, StopWritesOneLine)
{
    Islands w;
    ASSERT_TRUE(w.ok);
    kavr_test::LogCapture quiet;
    w.project.calc_settings.StopFlag = 1;
    IndLikelihood test = w.test();
    EXPECT_EQ(test.run(), 1);
    const std::string page = w.out.str();
    EXPECT_NE(page.find("\n Stopped by the user: the genotype likelihoods are not computed\n"), std::string::npos)
        << page;
    EXPECT_EQ(page.find("Sample1\n"), std::string::npos);
    const TAlleleDB& db = *w.project.calc_settings.AlleleDB;
    for (int l = 0; l < db.item_count; ++l)
        for (int a = 0; a < db.slots[l]->item_count; ++a) EXPECT_EQ(db.slots[l]->slots[a]->pop_freqs, nullptr);
}

}  // namespace
