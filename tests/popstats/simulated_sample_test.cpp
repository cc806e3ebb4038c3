// Tests of simulated samples as the neutrality tests use them: the summary taken straight from the leaves
// against the chain the per-sample pass runs on a temporary sample (read the leaves, check the data, classify
// the sites, build the pairwise-difference matrix with the pass's weights, compute the molecular diversity), and
// the draw order, pinned by the haplotype lists of five simulated samples of a fixture sample.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/random.h"
#include "popstats/coalescent.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "settings/settings.h"
#include "support/fixture_projects.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/sample_dump.h"

namespace {

struct Summary {
    int k;
    int S;
    double pi;
};

// The pass's chain on a temporary sample of the tree's leaves. DNA: the site classes are found with the
// sample's own unit weights, the matrix with the weights the pass sets.
template <class Sample>
Summary chain_of(TTree& tree, int model, double tw, double tvw, double dw, settings& run)
{
    Sample temp;
    Haplo_DB list;
    EXPECT_EQ(temp.read_simulated(tree, list, model), 1);
    temp.sample_size = tree.n;
    temp.check_data();
    temp.find_haplotypes(run);
    if constexpr (std::is_same_v<Sample, PopulDNA>) {
        temp.TransitionWeight = tw;
        temp.TransversionWeight = tvw;
        temp.DeletionWeight = dw;
        temp.GammaA = 0.0;
        temp.DistMethod = 0;
        temp.compute_distance_matrix(nullptr, run, 0);
        temp.compute_molecular_diversity(run);
        return {temp.entry_count, temp.NumSubstitutionSites, temp.MeanPairDiff};
    } else {
        temp.DistMethod = 0;
        temp.compute_distance_matrix(nullptr, run, 0);
        temp.compute_molecular_diversity(run);
        return {temp.entry_count, temp.NumDifferenceSites, temp.MeanPairDiff};
    }
}

struct Series {
    PopulDNA sample;
    Series(int n)
    {
        SiteHits.Flush();
        sample.sample_size = n;
        sample.Genealogy.set_sample_size(n);
    }
    ~Series() { SiteHits.Flush(); }
};

TEST(SimulatedSampleSummary, DnaWithRandomWeightsEqualsThePassChain)
{
    Series series(25);
    settings run;
    TSimSampleSummary summary;
    std::mt19937 weights_source(5);
    const double weights[] = {0.0, 0.25, 1.0, 1.7, 3.1};
    int idum = -41;
    ran3(&idum);
    for (int r = 0; r < 200; ++r) {
        // Few sites with a high theta so that sites are hit twice and carry three or four states; gamma rates
        // on every other replicate.
        const double mu = 3.0, a = r % 2 ? 0.7 : 0.0, r0 = 1.0, p = 1.0, ts = 0.33;
        const int L = 30, model = 2;
        series.sample.simulate_constant_size(&mu, &L, &model, &a, &r0, &p, &ts);
        const double tw = weights[weights_source() % 5], tvw = weights[weights_source() % 5];
        const double dw = r % 3 ? 0.0 : 1.0;
        const Summary chain = chain_of<PopulDNA>(series.sample.Genealogy, 2, tw, tvw, dw, run);
        ASSERT_EQ(summary.compute(series.sample.Genealogy, 2, tw, tvw), 1);
        ASSERT_EQ(summary.by_state_counts, tw == std::floor(tw) && tvw == std::floor(tvw)) << tw << " " << tvw;
        ASSERT_EQ(summary.num_haplotypes, chain.k) << "replicate " << r;
        ASSERT_EQ(summary.seg_sites, chain.S) << "replicate " << r;
        ASSERT_EQ(summary.mean_pair_diff, chain.pi) << "replicate " << r << " weights " << tw << " " << tvw;
    }
}

TEST(SimulatedSampleSummary, RflpEqualsThePassChain)
{
    Series series(18);
    settings run;
    TSimSampleSummary summary;
    int idum = -43;
    ran3(&idum);
    for (int r = 0; r < 200; ++r) {
        const double mu = 2.0, a = 0.0, r0 = 1.0, p = 1.0, ts = 0.33;
        const int L = 12, model = 1;
        series.sample.simulate_constant_size(&mu, &L, &model, &a, &r0, &p, &ts);
        const Summary chain = chain_of<PopulRFLP>(series.sample.Genealogy, 1, 1.0, 1.0, 1.0, run);
        ASSERT_EQ(summary.compute(series.sample.Genealogy, 1, 1.0, 1.0), 1);
        ASSERT_EQ(summary.num_haplotypes, chain.k) << "replicate " << r;
        ASSERT_EQ(summary.seg_sites, chain.S) << "replicate " << r;
        ASSERT_EQ(summary.mean_pair_diff, chain.pi) << "replicate " << r;
    }
}

// The sparse walk (one sequence changed on the way down and put back on the way up) against the full route
// (every node's sequence, then the summary of the leaves): the same k, S and pi to the last bit, the same hits
// table and the same next draw, over several seeds, for nucleotides with and without site rates and for two
// states.
TEST(SimulatedSampleSummary, SparseWalkEqualsTheFullRoute)
{
    struct Run {
        std::vector<int> k, S;
        std::vector<double> pi;
        std::vector<long> hits;
        float next_draw = 0.0f;
    };
    auto series_of = [](bool sparse, int seed, int model, double a, int L) {
        Series series(30);
        TSimSampleSummary summary;
        Run run;
        int idum = seed;
        ran3(&idum);
        for (int r = 0; r < 60; ++r) {
            const double mu = r % 3 ? 1.5 : 4.0, r0 = 1.0, p = 1.0, ts = 0.33, tw = 1.7, tvw = r % 2 ? 1.0 : 0.0;
            if (sparse) {
                EXPECT_EQ(summary.simulate_constant_size(series.sample, mu, L, model, a, r0, p, ts, tw, tvw), 1);
            } else {
                series.sample.simulate_constant_size(&mu, &L, &model, &a, &r0, &p, &ts);
                EXPECT_EQ(summary.compute(series.sample.Genealogy, model, tw, tvw), 1);
            }
            run.k.push_back(summary.num_haplotypes);
            run.S.push_back(summary.seg_sites);
            run.pi.push_back(summary.mean_pair_diff);
            run.hits.insert(run.hits.end(), SiteHits.slots, SiteHits.slots + SiteHits.item_count);
        }
        int next = 0;
        run.next_draw = ran3(&next);
        return run;
    };
    for (const int seed : {-41, -7, -1234, -99999}) {
        for (const auto& [model, a, L] : {std::tuple{2, 0.0, 200}, std::tuple{2, 0.7, 40}, std::tuple{1, 0.0, 12}}) {
            SCOPED_TRACE(std::to_string(seed) + " model " + std::to_string(model) + " a " + std::to_string(a));
            const Run full = series_of(false, seed, model, a, L), sparse = series_of(true, seed, model, a, L);
            EXPECT_EQ(sparse.k, full.k);
            EXPECT_EQ(sparse.S, full.S);
            EXPECT_EQ(sparse.pi, full.pi);
            EXPECT_EQ(sparse.hits, full.hits);
            EXPECT_EQ(sparse.next_draw, full.next_draw);
        }
    }
}

// The null samples as the neutrality tests draw them (the sparse walk) against the pass's chain on the same
// samples drawn through the full route, site by site for every pair of distinct sequences: with whole weights
// (0, 1, 2, 5, or below 0) the mean comes from the copies of each state per site, with others (0.5, 1.7) from
// every pair; both must give the chain's k, S and pi to the last bit. Few sites and a high theta, so that sites
// are hit several times; samples of 30 and of 400 gene copies; nucleotides with and without site rates, and two
// states.
TEST(SimulatedSampleSummary, StateCountsAndPairsEqualThePassChain)
{
    struct Case {
        int n, model, L;
        double mu, a;
    };
    const Case cases[] = {{30, 2, 25, 3.0, 0.0}, {30, 2, 25, 3.0, 0.7}, {400, 2, 60, 4.0, 0.0}, {30, 1, 12, 2.0, 0.0},
                          {400, 1, 40, 3.0, 0.0}};
    const double weights[] = {0.0, 1.0, 2.0, 5.0, -1.0, 0.5, 1.7};
    settings run;
    for (const Case& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " model " + std::to_string(c.model) + " a " + std::to_string(c.a));
        std::mt19937 pick(c.n + c.model);
        std::vector<std::pair<double, double>> w;
        for (int r = 0; r < 40; ++r) w.emplace_back(weights[pick() % 7], weights[pick() % 7]);
        const double r0 = 1.0, p = 1.0, ts = 0.33;
        std::vector<Summary> sparse, chain;
        std::vector<bool> counted;
        {
            Series series(c.n);
            TSimSampleSummary summary;
            int idum = -97;
            ran3(&idum);
            for (const auto& [tw, tvw] : w) {
                ASSERT_EQ(summary.simulate_constant_size(series.sample, c.mu, c.L, c.model, c.a, r0, p, ts, tw, tvw), 1);
                sparse.push_back({summary.num_haplotypes, summary.seg_sites, summary.mean_pair_diff});
                counted.push_back(summary.by_state_counts);
            }
        }
        {
            Series series(c.n);
            int idum = -97;
            ran3(&idum);
            for (const auto& [tw, tvw] : w) {
                series.sample.simulate_constant_size(&c.mu, &c.L, &c.model, &c.a, &r0, &p, &ts);
                chain.push_back(c.model == 2 ? chain_of<PopulDNA>(series.sample.Genealogy, 2, tw, tvw, 0.0, run)
                                             : chain_of<PopulRFLP>(series.sample.Genealogy, 1, 1.0, 1.0, 1.0, run));
            }
        }
        int by_counts = 0;
        for (std::size_t r = 0; r < w.size(); ++r) {
            const auto [tw, tvw] = w[r];
            const bool whole = c.model == 1 || (tw == std::floor(tw) && tvw == std::floor(tvw));
            by_counts += counted[r];
            ASSERT_EQ(counted[r], whole) << "replicate " << r;
            ASSERT_EQ(sparse[r].k, chain[r].k) << "replicate " << r;
            ASSERT_EQ(sparse[r].S, chain[r].S) << "replicate " << r;
            ASSERT_EQ(sparse[r].pi, chain[r].pi) << "replicate " << r << " weights " << tw << " " << tvw;
        }
        EXPECT_GT(by_counts, 0);
    }
}

// Two halves of 120,000 gene copies that differ at one site by a transition, the product of their counts
// (3,600,000,000) past an int: the mean number of pairwise differences from every pair of distinct sequences
// (transition weight 0.5) and from the copies of each state (weight 1), against its closed form.
TEST(SimulatedSampleSummary, CountsWhoseProductPassesAnInt)
{
    const int n = 120000;
    TTree tree;
    tree.set_sample_size(n);
    for (int i = 0; i < n; ++i) {
        tree.nodes[i].seq = new myVectInt(1);
        tree.nodes[i].seq->data[0] = i < n / 2 ? 0 : 1;
        tree.nodes[i].nsites = 1;
    }
    SiteHits.Flush();
    for (const double weight : {0.5, 1.0}) {
        SCOPED_TRACE(weight);
        TSimSampleSummary summary;
        ASSERT_EQ(summary.compute(tree, 2, weight, 1.0), 1);
        EXPECT_EQ(summary.by_state_counts, weight == 1.0);
        EXPECT_EQ(summary.num_haplotypes, 2);
        EXPECT_EQ(summary.seg_sites, 1);
        EXPECT_EQ(summary.mean_pair_diff, weight * 3600000000.0 / (120000.0 * 119999.0 / 2.0));
    }
}

// Five simulated samples of a fixture sample made as the Tajima step of the pass makes them (theta(S) / 2 per unit
// of branch length, the usable sites, the nucleotide model, no site rates), with a fixed seed: their haplotype
// lists pin the order of every draw.
TEST(SimulatedSamples, HaplotypeListsOfAFixedSeed)
{
    const std::filesystem::path data(KAVR_TEST_DATA);
    Project project;
    ASSERT_EQ(kavr_test::read_project_file(project, data / "popstats/neutral_dna.kzp"), 1);
    auto& sample = *static_cast<PopulDNA*>(project.samples.populations[0]);
    std::string lists;
    {
        kavr_test::LogCapture quiet;
        settings& run = project.calc_settings;
        sample.check_data();
        sample.DeletionWeight = 0.0;
        sample.find_haplotypes(run);
        const int n = static_cast<int>(sample.sample_size);
        const double mu = *sample.theta_S(n, sample.NumSubstitutionSites) * 0.5;
        const double a = sample.GammaA, r0 = 1.0, p = 1.0, ts = 0.33;
        const int L = sample.NumUsableSites, model = 2;
        SiteHits.Flush();
        sample.Genealogy.set_sample_size(n);
        int idum = -2024;
        ran3(&idum);
        for (int r = 1; r <= 5; ++r) {
            sample.simulate_constant_size(&mu, &L, &model, &a, &r0, &p, &ts);
            PopulDNA temp;
            Haplo_DB list;
            temp.read_simulated(sample.Genealogy, list, model);
            temp.sample_size = sample.sample_size;
            lists += std::to_string(r) + " " + kavr_test::definitions_of(list) + "\n  " +
                     kavr_test::entries_of(temp) + "\n";
        }
        SiteHits.Flush();
    }
    const std::string golden = (data / "popstats/simulated_lists.txt").string();
    EXPECT_EQ(lists, kavr_test::golden_text(golden, lists));
}

}  // namespace
