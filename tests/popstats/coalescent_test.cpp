// Tests of the coalescent simulation: the shape and draw order of the genealogies, the placement of mutations
// (sites in walk order, the models, the hits table), reading the leaves back as a sample, and the distributions
// of the simulated quantities against their closed forms (fixed seed, 10^4 replicates, 4 standard errors).
#include "popstats/coalescent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "project/popgenetics.h"
#include "support/log_capture.h"
#include "support/sample_dump.h"

namespace {

// A negative argument makes ran3 restart its sequence. The value that call returns is dropped, so
// everything run after the same seed begins at the same later draw.
void reseed(int seed)
{
    int idum = -seed;
    ran3(&idum);
}

// A sample of n gene copies whose genealogy is sized for a series; the hits table starts empty.
struct Simulation {
    PopulDNA sample;
    // The constructor sets mu to half of theta because two lineages join after a mean time of 1,
    // which makes the expected total branch length twice the harmonic sum. With theta 5, mu is 2.5
    // and the expected number of mutations is 5 times that sum.
    double mu, a = 0.0, r0 = 1.0, p = 1.0, ts = 0.33;
    int L, model;

    Simulation(int n, double theta, int sites, int model_) : mu(theta / 2.0), L(sites), model(model_)
    {
        // SiteHits is global and keeps its size between runs. A table left by a test with another
        // number of sites would stop the placement of mutations here.
        SiteHits.Flush();
        sample.sample_size = n;
        sample.Genealogy.set_sample_size(n);
    }
    ~Simulation() { SiteHits.Flush(); }

    TTree& tree() { return sample.Genealogy; }
    // Parameters go by address, so a test that changes a field such as L between two calls changes
    // the next run. Each call leaves its tree, NumSimMutations and SiteHits to be inspected until
    // the next one.
    void constant() { sample.simulate_constant_size(&mu, &L, &model, &a, &r0, &p, &ts); }
};

double total_length(const TTree& t)
{
    double sum = 0.0;
    // The leaves are nodes 0 to n - 1 and the root is node 2n - 2. The loop stops before the root
    // because it has no parent. For two genes that join at time 0.8 the sum is 1.6.
    for (int i = 0; i < 2 * t.n - 2; ++i) sum += t.nodes[i].parent->time - t.nodes[i].time;
    return sum;
}

// Nodes from the root, left subtree before right: the order in which mutations are placed.
void preorder(TNode* node, std::vector<TNode*>& out)
{
    out.push_back(node);
    if (node->left) preorder(node->left, out);
    if (node->right) preorder(node->right, out);
}

bool descends_from(const TNode* leaf, const TNode* node)
{
    // The walk starts at the leaf itself, so a leaf counts as its own descendant. Mutations on
    // terminal branches need this to reach their single carrier.
    for (const TNode* x = leaf; x; x = x->parent)
        if (x == node) return true;
    return false;
}

// Mean and its standard error, and the variance with the standard error of its estimate.
struct Moments {
    double mean = 0.0, mean_se = 0.0, var = 0.0, var_se = 0.0;
};

Moments moments(const std::vector<double>& x)
{
    // Needs at least two values, since the variance divides by N - 1. For 1, 2 and 3 the mean is
    // 2, the variance 1, the error of the mean 0.577, and the error of the variance sqrt((2/3 -
    // 4/9) / 3) = 0.272.
    const double N = x.size();
    Moments m;
    for (double v : x) m.mean += v;
    m.mean /= N;
    double m2 = 0.0, m4 = 0.0;
    for (double v : x) {
        const double d = (v - m.mean) * (v - m.mean);
        m2 += d;
        m4 += d * d;
    }
    m.var = m2 / (N - 1.0);
    m.mean_se = std::sqrt(m.var / N);
    // Large-sample error of a variance, taken from the fourth central moment. It assumes no normal
    // distribution, which the skewed coalescent quantities would not follow.
    m.var_se = std::sqrt((m4 / N - (m2 / N) * (m2 / N)) / N);
    return m;
}

// Two-sample Kolmogorov-Smirnov distance.
double ks_distance(std::vector<double> a, std::vector<double> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    size_t i = 0, j = 0;
    double d = 0.0;
    while (i < a.size() && j < b.size()) {
        // Both indexes move past every value up to x before the two distribution functions are
        // compared, so ties between the samples add no false distance. For {1, 2} and {2, 3} the
        // gap is 0.5 at 1 and 0.5 at 2. The loop may end with one sample used up, because from
        // there the gap can only shrink.
        const double x = std::min(a[i], b[j]);
        while (i < a.size() && a[i] <= x) ++i;
        while (j < b.size() && b[j] <= x) ++j;
        d = std::max(d, std::fabs(double(i) / a.size() - double(j) / b.size()));
    }
    return d;
}

// The sum runs to n - 1, not n: harmonic(4, 1) is 1 + 1/2 + 1/3 = 1.833. These are the constants
// in the expected number and variance of segregating sites.
double harmonic(int n, int power)
{
    double s = 0.0;
    for (int i = 1; i < n; ++i) s += 1.0 / std::pow(i, power);
    return s;
}

constexpr int replicates = 10000;

TEST(Genealogy, TwoGenesJoinOnceAtTheRoot)
{
    Simulation sim(2, 1.0, 5, 1);
    reseed(11);
    sim.sample.build_constant_size_tree();
    TNode* root = sim.tree().root();
    EXPECT_EQ(root, sim.tree().nodes + 2);
    EXPECT_EQ(root->parent, nullptr);
    // Which gene becomes the left child depends on a random draw, so both orders are accepted.
    EXPECT_TRUE((root->left == sim.tree().nodes && root->right == sim.tree().nodes + 1) ||
                (root->left == sim.tree().nodes + 1 && root->right == sim.tree().nodes));
    EXPECT_EQ(sim.tree().nodes[0].parent, root);
    EXPECT_EQ(sim.tree().nodes[1].parent, root);
    EXPECT_GT(root->time, 0.0);
}

TEST(Genealogy, ConstantSizeDrawsAllTimesBeforeTheTopology)
{
    const int n = 8;
    Simulation sim(n, 1.0, 5, 1);
    reseed(5);
    std::vector<double> u;
    // A positive argument continues the sequence instead of restarting it. The 24 values recorded
    // here cover the 21 the tree uses: 7 for the times and 14 for the topology.
    int next_draw = 1;
    for (int i = 0; i < 3 * n; ++i) u.push_back(static_cast<double>(ran3(&next_draw)));
    reseed(5);
    sim.sample.build_constant_size_tree();
    const TTree& t = sim.tree();
    double time = 0.0;
    for (int b = n; b >= 2; --b) {
        // Inverts the exponential distribution with rate b(b - 1) / 2 for b lineages, so the mean
        // wait is 1/28 for 8 lineages and 1 for the last 2. Node 2n - b closes that interval: b =
        // 8 dates node 8, the first internal one, and b = 2 dates node 14, the root.
        time -= 2.0 * std::log(1.0 - u[n - b]) / (b * (b - 1.0));
        EXPECT_DOUBLE_EQ(t.nodes[2 * n - b].time, time) << "node " << 2 * n - b;
    }
    // The topology follows from the next 2 (n - 1) draws, taken in pairs per internal node.
    std::vector<TNode*> list;
    for (int i = 0; i < n; ++i) list.push_back(t.nodes + i);
    size_t next = n - 1;
    for (int i = n; i >= 2; --i) {
        TNode* node = t.nodes + 2 * n - i;
        int k = static_cast<int>(u[next++] * i);
        EXPECT_EQ(node->left, list[k]);
        // The last active lineage fills the gap left by the first child, so the second draw, over
        // i - 1 entries, cannot pick the same lineage twice. The new node then takes the second
        // child's place, leaving i - 1 active lineages at the front of the list.
        list[k] = list[i - 1];
        k = static_cast<int>(u[next++] * (i - 1));
        EXPECT_EQ(node->right, list[k]);
        list[k] = node;
    }
    // Every node but the root has a parent older than itself.
    for (int i = 0; i < 2 * n - 2; ++i) ASSERT_GT(t.nodes[i].parent->time, t.nodes[i].time);
}

TEST(Genealogy, ScalingAndRescalingOfOldTimes)
{
    Simulation sim(6, 1.0, 5, 1);
    reseed(21);
    sim.sample.build_constant_size_tree();
    std::vector<double> before;
    for (int i = 6; i < 11; ++i) before.push_back(sim.tree().nodes[i].time);
    // The same seed gives the same underlying times, so each node can be compared with its
    // unscaled value.
    reseed(21);
    sim.sample.build_sudden_expansion_tree(0.3, 4.0, 2);
    for (int i = 6; i < 11; ++i) {
        // Only the part of a time beyond 0.3 is stretched by 4, and the factor 2 is applied last.
        // A time of 0.2 becomes 0.4, and 0.5 becomes 2 * (0.3 + 0.2 * 4) = 2.2.
        const double t = before[i - 6];
        EXPECT_DOUBLE_EQ(sim.tree().nodes[i].time, 2.0 * (t > 0.3 ? 0.3 + (t - 0.3) * 4.0 : t));
    }
}

// Mutations of a seed whose walk places exactly `wanted` of them on a 5-site sample of 6 genes, under `model`.
int seed_with_mutations(Simulation& sim, int wanted)
{
    // Returns as soon as a run fits, so the simulation still holds that run's tree, leaves and
    // hits for the caller to check. Seeds start at 1, which leaves 0 free to mean that none was
    // found.
    for (int seed = 1; seed < 5000; ++seed) {
        reseed(seed);
        sim.constant();
        if (sim.sample.NumSimMutations == wanted) return seed;
    }
    return 0;
}

// Leaf states under the two-state model when mutation i of the walk hits site[i].
std::vector<std::vector<int>> two_state_leaves(TTree& t, const std::vector<int>& site, int L)
{
    // The mutation counter m runs on across nodes, so site needs one entry for each mutation on
    // the tree. Each hit flips the state in all leaves below its branch, and a second flip of the
    // same site on the same lineage brings back 0.
    std::vector<TNode*> order;
    preorder(t.root(), order);
    std::vector<std::vector<int>> leaves(t.n, std::vector<int>(L, 0));
    size_t m = 0;
    for (TNode* node : order)
        for (int k = 0; k < node->nmut; ++k, ++m)
            for (int leaf = 0; leaf < t.n; ++leaf)
                if (descends_from(t.nodes + leaf, node)) leaves[leaf][site[m]] ^= 1;
    return leaves;
}

std::vector<std::vector<int>> leaf_states(const TTree& t)
{
    std::vector<std::vector<int>> out;
    for (int i = 0; i < t.n; ++i) out.emplace_back(t.nodes[i].seq->data, t.nodes[i].seq->data + t.nodes[i].nsites);
    return out;
}

TEST(Mutations, RateFreeSitesAreTakenInWalkOrder)
{
    Simulation sim(6, 1.5, 5, 1);
    ASSERT_NE(seed_with_mutations(sim, 3), 0);
    EXPECT_EQ(two_state_leaves(sim.tree(), {0, 1, 2}, 5), leaf_states(sim.tree()));
    // Three mutations on five sites use sites 0, 1 and 2 once each, so the last two counts must
    // stay 0.
    for (int s = 0; s < 5; ++s) EXPECT_EQ(SiteHits[s], s < 3 ? 1 : 0);
}

TEST(Mutations, BeyondTheSitesTheyFallAnywhereAndASecondHitRestoresTheState)
{
    Simulation sim(6, 3.0, 5, 1);
    ASSERT_NE(seed_with_mutations(sim, 7), 0);
    long hits = 0, most = 0;
    for (int s = 0; s < 5; ++s) {
        // Each site is taken once before any is hit again, so seven mutations leave no site at 0
        // and push at least one to 2 or more.
        EXPECT_GE(SiteHits[s], 1);
        hits += SiteHits[s];
        most = std::max(most, SiteHits[s]);
    }
    EXPECT_EQ(hits, 7);
    EXPECT_GE(most, 2);
    // The first five hit sites 0 to 4; the last two sites are whatever makes the leaves and hits agree.
    int matches = 0;
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y) {
            // Every site starts with the one hit of the first pass, then x and y add theirs; x = y
            // = 2 gives 1, 1, 3, 1, 1. A pair counts only if it explains both the hits table and
            // the leaves.
            std::vector<long> h(5, 1);
            ++h[x];
            ++h[y];
            bool same = true;
            for (int s = 0; s < 5; ++s) same = same && h[s] == SiteHits[s];
            if (same && two_state_leaves(sim.tree(), {0, 1, 2, 3, 4, x, y}, 5) == leaf_states(sim.tree())) ++matches;
        }
    // Swapping the last two sites can give the same leaves, for instance when both mutations lie
    // on one branch, so more than one pair may match.
    EXPECT_GE(matches, 1);
}

TEST(Mutations, ModelThreeMakesANewAllelePerHit)
{
    Simulation sim(6, 2.0, 1, 3);  // one site: every mutation hits it
    ASSERT_NE(seed_with_mutations(sim, 2), 0);
    std::vector<TNode*> order;
    preorder(sim.tree().root(), order);
    std::vector<TNode*> carriers;
    // A branch with two mutations is listed twice, which keeps position m in step with the number
    // of the allele made by that mutation.
    for (TNode* node : order)
        for (int k = 0; k < node->nmut; ++k) carriers.push_back(node);
    ASSERT_EQ(carriers.size(), 2u);
    for (int leaf = 0; leaf < 6; ++leaf) {
        // A later carrier in preorder is never an ancestor of an earlier one, so the last match is
        // the mutation nearest the leaf and its allele replaces the older one. A leaf below
        // neither keeps 0.
        int expected = 0;
        for (int m = 0; m < 2; ++m)
            if (descends_from(sim.tree().nodes + leaf, carriers[m])) expected = m + 1;
        EXPECT_EQ(sim.tree().nodes[leaf].seq->data[0], expected) << "leaf " << leaf;
    }
}

TEST(Mutations, AHitsTableOfAnotherSizeStopsThePlacement)
{
    Simulation sim(6, 3.0, 5, 1);
    ASSERT_NE(seed_with_mutations(sim, 4), 0);
    // Kept to show that the refused run leaves the previous sequences of 5 sites untouched,
    // although L has become 6.
    const auto leaves = leaf_states(sim.tree());
    kavr_test::LogCapture log;
    sim.L = 6;
    sim.constant();
    EXPECT_EQ(sim.sample.NumSimMutations, 0);
    EXPECT_EQ(leaf_states(sim.tree()), leaves);
    EXPECT_EQ(log.renumbered(),
              "   1 #[WARNING # 1] from function \"PopGenetics::sprinkle_mutations()\" : hits vector has a bad "
              "size \n");
    // Emptied at the end of a series, the table takes the new size.
    SiteHits.Flush();
    sim.constant();
    EXPECT_EQ(SiteHits.item_count, 6);
    EXPECT_EQ(sim.tree().nodes[0].nsites, 6);
}

TEST(Mutations, ASampleSizedForSimulationsEmptiesTheHitsTableWhenDestroyed)
{
    {
        SiteHits.Flush();
        PopulDNA sample;
        sample.sample_size = 5;
        sample.Genealogy.set_sample_size(5);
        const double mu = 1.0, a = 0.0, r0 = 1.0, p = 1.0, ts = 0.33;
        const int L = 8, model = 1;
        reseed(4);
        sample.simulate_constant_size(&mu, &L, &model, &a, &r0, &p, &ts);
        EXPECT_EQ(SiteHits.item_count, 8);
    }
    EXPECT_EQ(SiteHits.item_count, 0);
    // The single entry makes an unwanted flush visible: the count would fall from 1 to 0 when the
    // plain sample is destroyed.
    SiteHits.Add(3);
    { PopulRFLP plain; }
    EXPECT_EQ(SiteHits.item_count, 1);  // a sample without a genealogy leaves it alone
    SiteHits.Flush();
}

TEST(Mutations, SiteRatesAddUpToOneAndChooseSitesByTheirRunningSums)
{
    GammaRates rates;
    // The raw rates 3, 3, 3 and 1 add up to 10, so dividing by their sum gives 0.3, 0.3, 0.3 and
    // 0.1.
    ASSERT_EQ(rates.build(4, -1.0, 3.0, 0.5), 4);  // first trunc(4 * 0.5 + 1) = 3 sites at rate 3
    EXPECT_EQ(rates.first_count, 3);
    EXPECT_DOUBLE_EQ(rates.rates[0], 0.3);
    EXPECT_DOUBLE_EQ(rates.rates[3], 0.1);
    struct Case {
        double u;
        int site;
    };
    // The running sums are 0.3, 0.6, 0.9 and 1.0, and a site is chosen when its sum first exceeds
    // u. So 0.29 falls on site 0, 0.31 on site 1 and 0.95 on site 3.
    for (const Case& c : {Case{0.0, 0}, Case{0.29, 0}, Case{0.31, 1}, Case{0.95, 3}, Case{0.999999999, 3}})
        EXPECT_EQ(rates.site_for(c.u), c.site) << c.u;
    reseed(3);
    ASSERT_EQ(rates.rebuild(50, 0.4, 1.0, 1.0), 50);
    double sum = 0.0;
    for (int i = 0; i < 50; ++i) sum += rates.rates[i];
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // Bisection finds the site a scan of the running sums would.
    for (int k = 0; k < 2000; ++k) {
        const double u = k / 2000.0;
        // The last site is the answer if rounding keeps the final running sum from exceeding u.
        int scan = 49;
        double running = 0.0;
        for (int i = 0; i < 50; ++i) {
            running += rates.rates[i];
            if (running > u) {
                scan = i;
                break;
            }
        }
        ASSERT_EQ(rates.site_for(u), scan) << u;
    }
}

TEST(ReadSimulated, MergedLeavesBecomeNumberedHaplotypesWrittenByModel)
{
    TTree tree;
    tree.set_sample_size(4);
    // Leaves 0, 2 and 3 are identical and must merge into haplotype 1 with a count of 3. The
    // states 2, 3 and 5 show how each model writes values above 1.
    const std::vector<std::vector<int>> seqs = {{1, 0, 3, 5}, {0, 1, 2, 3}, {1, 0, 3, 5}, {1, 0, 3, 5}};
    for (int i = 0; i < 4; ++i) {
        tree.nodes[i].seq = new myVectInt(4);
        std::copy(seqs[i].begin(), seqs[i].end(), tree.nodes[i].seq->data);
        tree.nodes[i].nsites = 4;
    }
    struct Case {
        int model;
        std::string definitions;
    };
    // Model 1 writes 1 only for state 1 and 0 for the others here, so {1, 0, 3, 5} reads 1000.
    // Model 2 writes states 0 to 3 as A, G, C and T, and 5 as A. Model 3 writes the character 32
    // places above the state, so 0 is a space and 5 is a percent sign.
    for (const Case& c : {Case{1, "1=[1000]0,2=[0100]0,"}, Case{2, "1=[GATA]0,2=[AGCT]0,"},
                          Case{3, "1=[! #%]0,2=[ !\"#]0,"}}) {
        Haplo_DB list;
        PopulDNA sample;
        EXPECT_EQ(sample.read_simulated(tree, list, c.model), 1);
        EXPECT_EQ(kavr_test::definitions_of(list), c.definitions) << c.model;
        EXPECT_EQ(kavr_test::entries_of(sample), "1:3,2:1,");
        EXPECT_EQ(sample.entry_count, 2);
        EXPECT_EQ(sample.sample_size, 4.0);
        EXPECT_EQ(list.definitions[0]->label_index, -1);
    }
}

TEST(ReadSimulated, CountsOfSimulatedSamplesAddUpToTheirSize)
{
    Simulation sim(30, 4.0, 40, 2);
    reseed(9);
    for (int r = 0; r < 20; ++r) {
        sim.constant();
        // A new list and sample for each replicate keep the definitions and counts of one
        // genealogy out of the next.
        Haplo_DB list;
        PopulDNA sample;
        ASSERT_EQ(sample.read_simulated(sim.tree(), list, 2), 1);
        int total = 0;
        for (int i = 0; i < sample.haplotypes.item_count; ++i) total += sample.haplotypes[i]->count;
        EXPECT_EQ(total, 30);
        // Distinct haplotypes have distinct texts.
        for (int i = 0; i < list.definitions.item_count; ++i)
            for (int j = 0; j < i; ++j)
                ASSERT_NE(std::string(list.definitions[i]->data.text), list.definitions[j]->data.text);
    }
}

// Under a = 0 with more sites than mutations, every mutation makes its own segregating site.
TEST(CoalescentStatistics, NumberOfMutationsAndSegregatingSites)
{
    for (int n : {10, 50}) {
        Simulation sim(n, 5.0, 400, 1);
        TSimSampleSummary summary;
        reseed(100 + n);
        std::vector<double> mutations;
        for (int r = 0; r < replicates; ++r) {
            sim.constant();
            // The equality below holds only while there are fewer mutations than sites. Beyond
            // that, sites would be hit again and the segregating sites would fall behind the
            // mutations.
            ASSERT_LT(sim.sample.NumSimMutations, 400);
            summary.compute(sim.tree(), 1, 1.0, 1.0);
            ASSERT_EQ(summary.seg_sites, sim.sample.NumSimMutations);
            mutations.push_back(sim.sample.NumSimMutations);
        }
        const Moments m = moments(mutations);
        const double a1 = harmonic(n, 1), a2 = harmonic(n, 2);
        // The expected mean is theta * a1 and the variance theta * a1 + theta^2 * a2. For n = 10
        // and theta 5 these are about 14.14 and 14.14 + 38.49 = 52.6.
        EXPECT_NEAR(m.mean, 5.0 * a1, 4 * m.mean_se) << n;
        EXPECT_NEAR(m.var, 5.0 * a1 + 25.0 * a2, 4 * m.var_se) << n;
    }
}

TEST(CoalescentStatistics, MeanPairwiseDifferencesAndTheFrequencySpectrum)
{
    const int n = 10;
    const double theta = 5.0;
    Simulation sim(n, theta, 400, 1);
    TSimSampleSummary summary;
    reseed(7);
    std::vector<double> pi;
    std::vector<std::vector<double>> spectrum(n, std::vector<double>());
    for (int r = 0; r < replicates; ++r) {
        sim.constant();
        summary.compute(sim.tree(), 1, 1.0, 1.0);
        pi.push_back(summary.mean_pair_diff);
        std::vector<double> xi(n, 0.0);
        for (int s = 0; s < sim.L; ++s) {
            if (SiteHits[s] == 0) continue;
            int derived = 0;
            // States are 0 or 1 under this model, so their sum is the number of leaves that carry
            // the mutation. A site's entry in xi is therefore chosen by its carrier count.
            for (int leaf = 0; leaf < n; ++leaf) derived += sim.tree().nodes[leaf].seq->data[s];
            xi[derived] += 1.0;
        }
        for (int i = 1; i < n; ++i) spectrum[i].push_back(xi[i]);
    }
    const Moments m = moments(pi);
    EXPECT_NEAR(m.mean, theta, 4 * m.mean_se);
    // Variance of the mean pairwise difference without recombination. For n = 10 and theta 5 it is
    // 2.04 + 6.98, about 9.01.
    const double var = (n + 1.0) * theta / (3.0 * (n - 1.0)) + 2.0 * (n * n + n + 3.0) * theta * theta / (9.0 * n * (n - 1.0));
    EXPECT_NEAR(m.var, var, 4 * m.var_se);
    for (int i = 1; i < n; ++i) {
        const Moments x = moments(spectrum[i]);
        // The expected number of sites carried by i leaves is theta / i, from 5 for single
        // carriers down to 0.56 for nine.
        EXPECT_NEAR(x.mean, theta / i, 4 * x.mean_se) << "xi_" << i;
    }
}

TEST(CoalescentStatistics, TreeHeightAndLength)
{
    const int n = 20;
    Simulation sim(n, 1.0, 5, 1);
    reseed(13);
    std::vector<double> height, length;
    for (int r = 0; r < replicates; ++r) {
        sim.sample.build_constant_size_tree();
        height.push_back(sim.tree().root()->time);
        length.push_back(total_length(sim.tree()));
    }
    const Moments h = moments(height), l = moments(length);
    // For 20 genes the expected height is 1.9 and the expected total length about 7.1, in units of
    // the mean joining time of a pair.
    EXPECT_NEAR(h.mean, 2.0 * (1.0 - 1.0 / n), 4 * h.mean_se);
    EXPECT_NEAR(l.mean, 2.0 * harmonic(n, 1), 4 * l.mean_se);
}

TEST(CoalescentStatistics, ExpansionsWithoutEffectMatchTheConstantSize)
{
    const int n = 12;
    Simulation sim(n, 1.0, 5, 1);
    // Builds one series of tree lengths from its own seed. The series to be compared get different
    // seeds, because the critical distance assumes independent samples.
    auto lengths = [&](const std::function<void()>& build, int seed) {
        reseed(seed);
        std::vector<double> out;
        for (int r = 0; r < replicates; ++r) {
            build();
            out.push_back(total_length(sim.tree()));
        }
        return out;
    };
    const auto constant = lengths([&] { sim.sample.build_constant_size_tree(); }, 31);
    // KS critical distance for two samples of 10^4 at a level of 0.001.
    const double critical = 1.95 * std::sqrt(2.0 / replicates);
    struct Case {
        const char* name;
        std::function<void()> build;
    };
    // Each case removes the expansion in a different way: no time since it, no migrants, or no
    // change of size. The lengths must then stay within 1.95 * sqrt(2 / 10000) = 0.0276 of the
    // constant-size distribution.
    for (const Case& c : {Case{"spatial T=0", [&] { sim.sample.build_spatial_expansion_tree(0.0, 2.0, 1); }},
                          Case{"spatial M=0", [&] { sim.sample.build_spatial_expansion_tree(1.5, 0.0, 1); }},
                          Case{"sudden f=1", [&] { sim.sample.build_sudden_expansion_tree(0.7, 1.0, 1); }}})
        EXPECT_LT(ks_distance(constant, lengths(c.build, 37)), critical) << c.name;
    // A real expansion is told apart.
    EXPECT_GT(ks_distance(constant, lengths([&] { sim.sample.build_spatial_expansion_tree(1.0, 3.0, 1); }, 41)),
              critical);
}

TEST(CoalescentStatistics, SpatialGenealogiesAreWholeTrees)
{
    const int n = 9;
    Simulation sim(n, 1.0, 5, 1);
    reseed(17);
    for (int r = 0; r < 200; ++r) {
        sim.sample.build_spatial_expansion_tree(0.8, 1.5, 1);
        std::vector<TNode*> order;
        preorder(sim.tree().root(), order);
        // Reaching 17 nodes from the root for 9 genes shows that no lineage was left unjoined.
        ASSERT_EQ(order.size(), size_t(2 * n - 1));
        for (int i = 0; i < 2 * n - 2; ++i) ASSERT_GE(sim.tree().nodes[i].parent->time, sim.tree().nodes[i].time);
    }
}

TEST(CoalescentStatistics, SuddenExpansionPairTime)
{
    Simulation sim(2, 1.0, 5, 1);
    struct Case {
        double T, f;
    };
    for (const Case& c : {Case{0.5, 3.0}, Case{1.2, 0.2}}) {
        reseed(19);
        std::vector<double> t;
        for (int r = 0; r < replicates; ++r) {
            sim.sample.build_sudden_expansion_tree(c.T, c.f, 1);
            t.push_back(sim.tree().root()->time);
        }
        const Moments m = moments(t);
        // A pair's time is exponential with mean 1, and only the part beyond T is multiplied by f.
        // That part occurs with probability exp(-T) and again has mean 1, so the mean is about
        // 2.21 for T = 0.5 and f = 3, and 0.76 for T = 1.2 and f = 0.2.
        EXPECT_NEAR(m.mean, 1.0 + (c.f - 1.0) * std::exp(-c.T), 4 * m.mean_se) << c.T << " " << c.f;
    }
}

}  // namespace
