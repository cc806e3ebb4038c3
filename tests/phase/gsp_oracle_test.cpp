// The phase sampler against what is known of its samples, since no exact result exists for it: the true phases of
// individuals drawn from a few founder haplotypes, the maximum-likelihood haplotype frequencies of the EM, and
// the genotypes that no run may change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gsp_test_support.h"
#include "project/gsp_sample.h"
#include "support/phase_fixtures.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using kavr_test::TempFolder;

// A generated sample read and prepared as a run does.
struct GeneratedSample {
    TempFolder folder;
    Project project;
    kavr_test::FounderSample generated;
    PopGenetics* pop = nullptr;

    GeneratedSample(int individuals, int loci, int founders, int alleles, double mutation, std::uint32_t seed)
        : generated(kavr_test::make_founder_sample(individuals, loci, founders, alleles, mutation, seed))
    {
        TempFolder::write(folder.at("g.kzp"), generated.project);
        project.calc_settings.TaskNumber = HAPLOTYPE_FREQ_TASK;
        EXPECT_EQ(kavr_test::prepare_phase_project(project, folder.at("g.kzp")), 1);
        pop = &kavr_test::phase_sample(project, 0);
    }
    ~GeneratedSample() { project.clean_up(); }

    // The sampler with a burn-in of `burn_in` steps and `samples` states 20 steps apart; its report is dropped.
    const TGenotSample& run(int burn_in, int samples, int seed)
    {
        settings& s = project.calc_settings;
        s.GibbsBurnIn = burn_in;
        s.GibbsSamplingInterval = 20;
        s.GibbsNumSamples = samples;
        std::ostringstream out;
        s.ResultStream = &out;
        kavr_test::seed_gsp_generator(seed);
        EXPECT_EQ(pop->comp_gam_phase_Gibbs(s), 1);
        s.ResultStream = nullptr;
        return *pop->PhaseSample;
    }
};

// Gamete g of individual i's best phase spelled as allele names over every locus.
std::string best_haplotype(const TGenotSample& g, int i, int gamete)
{
    std::string out;
    int u = 0;
    for (int l = 0; l < g.numLoci; ++l) {
        std::string name = "?";
        if (g.usedLoci[l]) {
            const int a = g.bestPhases[i].gamete[gamete].alleles[u++];
            if (a >= 0) name = g.alleleDB->slots[l]->slots[a]->name.text;
        } else if (g.referenceAlleles[l]) {
            name = g.referenceAlleles[l]->name.text;
        }
        out += (l ? " " : "") + name;
    }
    return out;
}

std::string true_haplotype(const std::vector<int>& alleles)
{
    std::string out;
    for (std::size_t l = 0; l < alleles.size(); ++l) out += (l ? " " : "") + std::to_string(alleles[l] + 1);
    return out;
}

// Oracle 1: 100 individuals at 30 loci from 10 founder haplotypes with rare mutations, the default burn-in and
// 100 states 20 steps apart (a tenth of the default run's steps); the figure is printed. Individuals of one
// genotype can settle together in one wrong phase, each supporting the others' wrong haplotypes, and leave it
// only slowly: after 5,000 burn-in steps 75 of 89 are right (84 %), after 100,000 steps 82 of 89.
TEST(GSPOracle, MostAmbiguousIndividualsGetTheirTruePairOfHaplotypes)
{
    GeneratedSample g(100, 30, 10, 2, 0.002, 2024);
    const TGenotSample& gibbs = g.run(100000, 100, 4242);
    ASSERT_EQ(gibbs.numLoci, 30);
    ASSERT_GE(gibbs.numAmbiguous, 80);
    // The exploded table keeps the order of the project: every individual has count 1.
    int right = 0;
    for (int i = 0; i < gibbs.numIndividuals; ++i) {
        if (!gibbs.individuals[i].ambiguous) continue;
        const std::string x = best_haplotype(gibbs, i, 0);
        const std::string y = best_haplotype(gibbs, i, 1);
        const std::string a = true_haplotype(g.generated.truth[i][0]);
        const std::string b = true_haplotype(g.generated.truth[i][1]);
        if ((x == a && y == b) || (x == b && y == a)) ++right;
    }
    const double share = static_cast<double>(right) / gibbs.numAmbiguous;
    std::printf("[ figure   ] true pairs found for %d of %d ambiguous individuals (%.1f %%)\n", right,
                gibbs.numAmbiguous, 100.0 * share);
    EXPECT_GE(share, 0.90);
}

// Oracle 2: on a 10-locus sample the haplotype counts of the best phases agree with the EM's maximum-likelihood
// frequencies times 2n, within 0.05 2n, for every haplotype of frequency 0.05 or more.
TEST(GSPOracle, BestPhaseHaplotypeCountsAgreeWithTheEMFrequencies)
{
    GeneratedSample g(80, 10, 6, 3, 0.01, 77);
    const TGenotSample& gibbs = g.run(5000, 200, 55);
    const double copies = 2.0 * gibbs.numIndividuals;
    std::map<std::string, double> counts;
    for (int i = 0; i < gibbs.numIndividuals; ++i)
        for (int gam = 0; gam < 2; ++gam) counts[best_haplotype(gibbs, i, gam)] += 1.0;

    TPopHaploDB table;
    int distinct = 0;
    double inbreeding = 0.0;
    Population::calc_ML_hapl_freq_hill95_LD(*g.pop, g.pop->phenotypes, table, g.project.calc_settings, distinct, 0,
                                            inbreeding, nullptr, nullptr, 0, 20, 1000, 1e-10);
    int compared = 0;
    double largest = 0.0;
    for (int k = 0; k < table.haplotypes.item_count; ++k) {
        const TPopHaplotype& h = *table.haplotypes.slots[k];
        if (h.frequency < 0.05) continue;
        std::string key;
        for (int l = 0; l < h.alleles.item_count; ++l) key += (l ? " " : "") + std::string(h.alleles.slots[l]->name.text);
        EXPECT_NEAR(counts[key], h.frequency * copies, 0.05 * copies) << key;
        largest = std::max(largest, std::fabs(counts[key] - h.frequency * copies) / copies);
        ++compared;
    }
    std::printf("[ figure   ] %d haplotypes of frequency 0.05 or more, largest difference %.4f of 2n\n", compared,
                largest);
    EXPECT_GE(compared, 4);
}

// Oracle 3: no run changes an individual's genotype at any locus, and the haplotype list counts every gamete of
// the best phases once.
TEST(GSPOracle, RunsKeepEveryGenotypeAndCountEveryGamete)
{
    const struct {
        const char* fixture;
        int sample;
        int zone;
        double share;
    } cases[] = {
        {"microsat_unphased", 0, 5, 0.3}, {"microsat_unphased", 1, -1, 0.3}, {"microsat_unphased", 1, 0, 1.0},
        {"standard_recessive", 0, 1, 0.3}, {"gsp_edge", 1, 2, 0.5},
    };
    for (const auto& c : cases) {
        Project project;
        settings& s = project.calc_settings;
        s.TaskNumber = HAPLOTYPE_FREQ_TASK;
        s.GibbsBurnIn = 1000;
        s.GibbsSamplingInterval = 10;
        s.GibbsNumSamples = 50;
        s.GibbsHetSiteInfluenceZone = c.zone;
        s.GibbsPercentageOfRecSteps = c.share;
        ASSERT_EQ(kavr_test::prepare_phase_fixture(project, c.fixture), 1);
        PopGenetics& pop = kavr_test::phase_sample(project, c.sample);
        std::ostringstream out;
        s.ResultStream = &out;
        kavr_test::seed_gsp_generator(31);
        ASSERT_EQ(pop.comp_gam_phase_Gibbs(s), 1);
        const TGenotSample& g = *pop.PhaseSample;
        TPhenDB exploded;
        exploded = pop.phenotypes;
        exploded.explode_base();
        int gametes = 0;
        for (int k = 0; k < g.haplotypes.item_count; ++k) gametes += g.haplotypes.slots[k].count;
        EXPECT_EQ(gametes, 2 * g.numIndividuals) << c.fixture;
        for (int i = 0; i < g.numIndividuals; ++i) {
            const TPhenotype& p = *exploded.phenotypes.slots[i];
            int u = 0;
            for (int l = 0; l < g.numLoci; ++l) {
                if (!g.usedLoci[l]) continue;
                auto coded = [&](const TAllele* a) {
                    return a->name.text[0] == '?' ? -1 : g.alleleDB->slots[l]->index_of(a);
                };
                std::pair<int, int> given(coded(p.hapl1->alleles.slots[l]), coded(p.hapl2->alleles.slots[l]));
                for (const TGenotIndividual* ind : {&g.bestPhases[i], &g.individuals[i]}) {
                    std::pair<int, int> now(ind->gamete[0].alleles[u], ind->gamete[1].alleles[u]);
                    if (now.first > now.second) std::swap(now.first, now.second);
                    if (given.first > given.second) std::swap(given.first, given.second);
                    EXPECT_EQ(now, given) << c.fixture << " individual " << i << " locus " << l;
                }
                ++u;
            }
        }
        s.ResultStream = nullptr;
        project.clean_up();
    }
}

}  // namespace
