// Tests of the simulated data sets of the bootstraps: pairs of gene copies simulated as the bootstraps simulate
// them follow the expected distributions of the fits, and the mismatch distribution of a simulated genealogy
// agrees with the one counted over all pairs of leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "foundation/math_funcs.h"
#include "foundation/random.h"
#include "popstats/mismatch.h"
#include "popstats/mismatch_test_support.h"
#include "popstats/spatial_expansion.h"
#include "support/log_capture.h"

namespace {

void seed(int value)
{
    int idum = -value;
    ran3(&idum);
}

// Draws `pairs` data sets of two gene copies with `simulate` (which leaves the class of the pair at y[1 ...]),
// then tests the counts against `expected` by chi-square over classes pooled to at least 5 expected pairs.
// Returns the P value.
double pair_distribution_p_value(ann_missmatch& fit, int pairs, const std::function<int(double*, double*)>& simulate,
                                 const std::function<double(int)>& expected)
{
    const int classes = 60;
    std::vector<double> x(fit.capacity + 10), y(fit.capacity + 10), observed(classes, 0.0), model(classes);
    fit.prepare_simulation();
    for (int r = 0; r < pairs; ++r) {
        EXPECT_EQ(simulate(x.data(), y.data()), 1);
        for (int j = 1; j <= classes; ++j)
            if (y[j] > 0.0) observed[j - 1] += 1.0;
    }
    double tail = 1.0;
    for (int k = 0; k < classes; ++k) {
        model[k] = pairs * expected(k);
        tail -= expected(k);
    }
    EXPECT_LT(tail * pairs, 1.0);  // the classes hold the whole distribution
    pool_mismatch_classes(observed.data(), model.data(), classes);
    int df = 0;
    const double chi2 = mismatch_chi_square(observed.data(), model.data(), classes, df);
    // The pooled classes hold every pair: one degree of freedom is lost to the total, none to estimates.
    return Prob_of_chi_sq(static_cast<float>(df + 1), static_cast<float>(chi2));
}

// Enough sites for infinite sites: a pair here carries about five mutations, two of which share a site in about
// one pair in a hundred, too few to show in 10^5 pairs (the data sets of the bootstraps have 400 sites).
constexpr int kManySites = 1000;

TEST(MismatchSimulation, SuddenExpansionPairsFollowTheExpectedDistribution)
{
    seed(31415);
    PopulDNA sample;
    sample.sample_size = 2.0;
    ann_missmatch fit(&sample, nullptr);
    fit.set_parameters(0.0, 0.0, 0.0, 1.0);
    fit.n_sites = kManySites;
    const double theta0 = 0.8, theta1 = 30.0, tau = 3.5;
    auto simulate = [&](double* x, double* y) {
        fit.theta0 = theta0;
        fit.theta1 = theta1;
        fit.tau = tau;
        return fit.simulate_data_set(x, y);
    };
    ann_missmatch model(nullptr, nullptr);
    auto expected = [&](int k) {
        model.theta0 = theta0;
        model.theta1 = theta1;
        model.tau = tau;
        return model.expected_freq(k);
    };
    EXPECT_GT(pair_distribution_p_value(fit, 100000, simulate, expected), 0.001);
}

TEST(MismatchSimulation, SpatialExpansionPairsFollowTheConstantDemeDistribution)
{
    kavr_test::InTempWorkingFolder working;
    seed(27182);
    PopulDNA sample;
    sample.sample_size = 2.0;
    mismatchSpatialExpansion fit(&sample, nullptr);
    fit.set_parameters(0.0, 0.0, 0.0, 0.0, 1.0);
    fit.n_sites = kManySites;
    const double theta = 1.5, tau = 4.0, M = 2.0;
    auto simulate = [&](double* x, double* y) {
        fit.theta0 = fit.theta1 = theta;
        fit.tau = tau;
        fit.M = M;
        return fit.simulate_data_set(x, y) ? 1 : 0;
    };
    mismatchSpatialExpansion model(nullptr, nullptr);
    auto expected = [&](int k) {
        model.theta0 = model.theta1 = theta;
        model.tau = tau;
        model.M = M;
        return model.expected_freq_constant_deme_size(k);
    };
    EXPECT_GT(pair_distribution_p_value(fit, 100000, simulate, expected), 0.001);
}

// Many gene copies: the distribution from grouped leaves and bit rows equals a count over every pair of leaves
// and every site, and the polymorphic sites are those where some leaves differ; at low diversity (many copies of
// few sequences) and at high diversity (sites hit many times, more than 64 of them holding three alleles or more,
// so that the rows span several words of each kind, and more than eight words of either kind, past the widest
// step of the pair counts).
TEST(MismatchSimulation, DistributionOfAGenealogyMatchesPairByPairCount)
{
    struct Case {
        double theta0, theta1, tau;
        int sites;
        bool shared_sequences;  // checked: some leaves carry the same sequence
        bool many_alleles;      // checked: more than 64 sites hold three alleles or more
        int two_allele_words;   // checked: more than this many words of two-allele bits
        int allele_words;       // checked: more than this many words of the other sites' bits
    };
    const Case cases[] = {{0.5, 3.0, 1.0, 400, true, false, 0, 0},     {2.0, 40.0, 6.0, 400, true, false, 0, 0},
                          {5.0, 400.0, 60.0, 400, false, true, 0, 0},   {5.0, 3000.0, 300.0, 400, false, true, 0, 8},
                          {5.0, 400.0, 60.0, 4000, false, true, 8, 0}};
    seed(161803);
    const int n = 120;
    PopulDNA sample;
    sample.sample_size = n;
    ann_missmatch fit(&sample, nullptr);
    fit.set_parameters(0.0, 0.0, 0.0, 1.0);
    std::vector<double> x(fit.capacity + 10), y(fit.capacity + 10);
    fit.prepare_simulation();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theta1);
        fit.n_sites = c.sites;
        for (int replicate = 0; replicate < 3; ++replicate) {
            double mu = 0.5 * c.theta1 / fit.n_genes, ratio = c.theta0 / c.theta1, t = c.tau / c.theta1;
            const int model = 3;
            const double a = -1.0, r0 = 1.0, p = 1.0, ts = 0.33;
            sample.simulate_sudden_expansion(&mu, &fit.n_sites, &model, &a, &r0, &p, &ts, &t, &ratio, &fit.n_genes);
            ASSERT_EQ(fit.simulated_mismatch(x.data(), y.data(), n, fit.capacity), 1);
            SiteHits.Flush();

            const TNode* leaves = sample.Genealogy.nodes;
            std::vector<double> counted(fit.capacity, 0.0);
            int polymorphic = 0, many_alleles = 0, two_allele = 0, allele_bits = 0;
            for (int s = 0; s < fit.n_sites; ++s) {
                std::set<int> alleles;
                for (int i = 0; i < n; ++i) alleles.insert(leaves[i].seq->data[s]);
                polymorphic += alleles.size() > 1;
                many_alleles += alleles.size() > 2;
                two_allele += alleles.size() == 2;
                if (alleles.size() > 2) allele_bits += static_cast<int>(alleles.size());
            }
            bool shared = false;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < i; ++j) {
                    int m = 0;
                    for (int s = 0; s < fit.n_sites; ++s) m += leaves[i].seq->data[s] != leaves[j].seq->data[s];
                    shared |= m == 0;
                    counted[std::min(m, fit.capacity - 1)] += 1.0;
                }
            EXPECT_EQ(fit.sim_pol_sites, polymorphic);
            if (c.shared_sequences) {
                EXPECT_TRUE(shared);
            }
            if (c.many_alleles) {
                EXPECT_GT(many_alleles, 64);
            }
            if (c.two_allele_words > 0) {
                EXPECT_GT(two_allele, 64 * c.two_allele_words);
            }
            if (c.allele_words > 0) {
                EXPECT_GT(allele_bits, 64 * c.allele_words);
            }
            for (int j = 1; j < fit.capacity; ++j) ASSERT_EQ(y[j], counted[j - 1] / (0.5 * n * (n - 1.0))) << j;
        }
    }
}

// The data sets of the bootstraps are read from the mutations as they are placed, without writing sequences;
// they must be those of the mutations written into every node's sequence and read back from the leaves, from the
// same seed: the same frequencies and polymorphic sites, the same draws, site counter and node fields. Sites hit
// more than once (few sites, high diversity) are part of it. Without sites, or with a hits table left by a series
// of another number of sites (whose leaves, left as they were, give the data set), the leaves are read.
TEST(MismatchSimulation, DataSetFromPlacedMutationsEqualsTheOneFromTheLeaves)
{
    kavr_test::InTempWorkingFolder working;
    kavr_test::LogCapture log;
    struct Case {
        bool spatial;
        int n, sites;
        double theta0, theta1, tau, M;
        int stale_sites;  // > 0: a hits table of this many sites is left before the data set
        bool from_mutations;
    };
    const Case cases[] = {
        {false, 120, 400, 0.5, 3.0, 1.0, 0.0, 0, true},     {false, 120, 400, 5.0, 400.0, 60.0, 0.0, 0, true},
        {false, 200, 12, 2.0, 40.0, 6.0, 0.0, 0, true},     {false, 2, 400, 1.0, 30.0, 3.0, 0.0, 0, true},
        {true, 150, 400, 0.0, 2.0, 8.0, 1.5, 0, true},      {true, 60, 20, 0.0, 50.0, 30.0, 0.3, 0, true},
        {true, 300, 400, 0.0, 300.0, 10.0, 40.0, 0, true},  {false, 50, 0, 1.0, 10.0, 2.0, 0.0, 0, false},
        {false, 80, 400, 1.0, 10.0, 2.0, 0.0, 30, false},   {true, 80, 400, 0.0, 10.0, 2.0, 1.0, 30, false},
    };
    const int model = 3;
    const double a = -1.0, r0 = 1.0, p = 1.0, ts = 0.33;
    int seed_value = 2718;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " sites " << c.sites << " theta1 " << c.theta1);
        // Each route on its own sample and fit, from the same seed.
        struct Run {
            PopulDNA sample;
            mismatchSpatialExpansion fit{&sample, nullptr};
            std::vector<std::vector<double>> y;
            std::vector<double> polymorphic;
            std::vector<int> site_counter, mutations, nmut, nsites;
            long double next_draw = 0.0L;
        } runs[2];
        for (int route = 0; route < 2; ++route) {
            Run& r = runs[route];
            r.sample.sample_size = c.n;
            r.fit.set_parameters(0.0, 0.0, 0.0, 0.0, 1.0);
            r.fit.n_sites = c.sites;
            r.fit.prepare_simulation();
            seed(seed_value);
            for (int replicate = 0; replicate < 3; ++replicate) {
                if (c.stale_sites > 0) {
                    double mu = 2.0;
                    int stale = c.stale_sites;
                    SiteHits.Flush();
                    r.sample.simulate_constant_size(&mu, &stale, &model, &a, &r0, &p, &ts);
                }
                std::vector<double> x(r.fit.capacity + 10), y(r.fit.capacity + 10, -1.0);
                r.fit.theta0 = c.spatial ? c.theta1 : c.theta0;
                r.fit.theta1 = c.theta1;
                r.fit.tau = c.tau;
                r.fit.M = c.M;
                if (route == 0) {
                    // As the bootstraps did before: every node's sequence written, the leaves read.
                    double mu = 0.5 * c.theta1 / r.fit.n_genes;
                    if (c.spatial) {
                        double t = c.tau / c.theta1, half_m = 0.5 * c.M;
                        r.sample.simulate_spatial_expansion(&mu, &r.fit.n_sites, &model, &a, &r0, &p, &ts, &t, &half_m,
                                                            &r.fit.n_genes);
                    } else {
                        double ratio = std::max(c.theta0 / c.theta1, 1.0 / r.fit.n_genes);
                        double t = 0.5 * c.tau / (r.fit.n_genes * mu);
                        r.sample.simulate_sudden_expansion(&mu, &r.fit.n_sites, &model, &a, &r0, &p, &ts, &t, &ratio,
                                                           &r.fit.n_genes);
                    }
                    ASSERT_EQ(r.fit.simulated_mismatch(x.data(), y.data(), c.n, r.fit.capacity), 1);
                    SiteHits.Flush();
                } else {
                    const int made = c.spatial ? (r.fit.simulate_data_set(x.data(), y.data()) ? 1 : 0)
                                               : r.fit.ann_missmatch::simulate_data_set(x.data(), y.data());
                    ASSERT_EQ(made, 1);
                    // The sequences are written only where the leaves are read.
                    EXPECT_EQ(r.sample.Genealogy.nodes[0].seq == nullptr, c.from_mutations);
                }
                r.y.push_back(y);
                r.polymorphic.push_back(r.fit.sim_pol_sites);
                r.site_counter.push_back(SiteCounter);
                r.mutations.push_back(r.sample.NumSimMutations);
                for (int i = 0; i < 2 * c.n - 1; ++i) {
                    r.nmut.push_back(r.sample.Genealogy.nodes[i].nmut);
                    r.nsites.push_back(r.sample.Genealogy.nodes[i].nsites);
                }
            }
            int one = 1;
            r.next_draw = ran3(&one);
        }
        EXPECT_EQ(runs[1].y, runs[0].y);
        EXPECT_EQ(runs[1].polymorphic, runs[0].polymorphic);
        EXPECT_EQ(runs[1].site_counter, runs[0].site_counter);
        EXPECT_EQ(runs[1].mutations, runs[0].mutations);
        EXPECT_EQ(runs[1].nmut, runs[0].nmut);
        EXPECT_EQ(runs[1].nsites, runs[0].nsites);
        EXPECT_EQ(runs[1].next_draw, runs[0].next_draw);
        if (c.sites > 0) {
            EXPECT_GT(*std::max_element(runs[0].polymorphic.begin(), runs[0].polymorphic.end()), 0.0);
        }
        ++seed_value;
    }
}

// A genealogy of another size than the one asked for gives no data set and leaves x and y alone.
TEST(MismatchSimulation, GenealogyOfAnotherSizeIsRefused)
{
    kavr_test::LogCapture log;
    PopulDNA sample;
    sample.sample_size = 10.0;
    ann_missmatch fit(&sample, nullptr);
    fit.prepare_simulation();
    std::vector<double> x(fit.capacity + 10, 7.0), y(fit.capacity + 10, 7.0);
    EXPECT_EQ(fit.simulated_mismatch(x.data(), y.data(), 12, fit.capacity), 0);
    EXPECT_EQ(y[3], 7.0);
    EXPECT_EQ(log.text(), "Problem with population sample size in simulation\n");
}

}  // namespace
