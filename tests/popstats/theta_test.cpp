// Tests of gene diversity and the theta estimators: the worked values, values from an exact evaluation of the
// estimators' equations, the defining equations themselves, and the degenerate samples.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "popstats/stirling.h"
#include "support/counted_sample.h"

namespace {

using kavr_test::CountedSample;

constexpr double infinite_theta = 3.4028234663852886e38;

TEST(GeneDiversity, CountsSixAndFour)
{
    CountedSample s({6, 4});
    EXPECT_NEAR(*s.sample.homozygosity(), 0.52, 1e-15);
    s.sample.gene_diversity();
    EXPECT_NEAR(s.sample.GeneDiversity, 0.48 * 10.0 / 9.0, 1e-15);
    EXPECT_NEAR(s.sample.GeneHomozygosity, 1.0 - 0.48 * 10.0 / 9.0, 1e-15);
    // c3 = 0.28: V = 2/90 (2*8*(0.28 - 0.2704) + 0.52 - 0.2704).
    s.sample.gene_diversity_sd();
    EXPECT_NEAR(s.sample.GeneDiversitySD, std::sqrt(2.0 / 90.0 * (16.0 * 0.0096 + 0.2496)), 1e-15);
    EXPECT_NEAR(s.sample.GeneDiversitySD, 0.094657, 5e-7);
}

TEST(GeneDiversity, DegenerateSamples)
{
    struct Case {
        std::vector<int> counts;
        double diversity, gene_homozygosity, sd;
    };
    // Ten distinct copies: h = 0.1, c3 = 0.01, V = 2/90 (0.1 - 0.01).
    for (const Case& c : {Case{std::vector<int>(10, 1), 1.0, 0.0, std::sqrt(0.002)}, Case{{7}, 0.0, 1.0, 0.0},
                          Case{{1}, 1.0, 0.0, 0.0}}) {
        CountedSample s(c.counts);
        s.sample.gene_diversity();
        EXPECT_EQ(s.sample.GeneDiversity, c.diversity) << c.counts.size() << " entries";
        EXPECT_EQ(s.sample.GeneHomozygosity, c.gene_homozygosity);
        s.sample.gene_diversity_sd();
        EXPECT_NEAR(s.sample.GeneDiversitySD, c.sd, 1e-15);
    }
    // An empty sample of no gene copies: n <= 1 and 0 entries equal to n, so diversity 1 by the first rule.
    CountedSample none({});
    none.sample.gene_diversity();
    EXPECT_EQ(none.sample.GeneDiversity, 1.0);
}

TEST(ThetaH, CountsSixAndFourSolveTheHomozygosityEquation)
{
    CountedSample s({6, 4});
    s.sample.theta_H();
    EXPECT_NEAR(s.sample.ThetaH, 0.854732, 1e-6);
    EXPECT_NEAR(s.sample.ThetaHsd, 0.330090, 1e-6);
    // g(theta) = 1/F - 1 with F the gene homozygosity 1 - H.
    const double t = s.sample.ThetaH;
    const double F = s.sample.GeneHomozygosity;
    EXPECT_NEAR(t * (1.0 + 2.0 * (t + 1.0) / ((t + 2.0) * (t + 3.0))), 1.0 / F - 1.0, 1e-7);
}

TEST(ThetaH, DegenerateSamples)
{
    CountedSample distinct(std::vector<int>(10, 1));
    distinct.sample.ThetaHsd = 7.0;
    distinct.sample.theta_H();
    EXPECT_EQ(distinct.sample.ThetaH, infinite_theta);
    EXPECT_EQ(distinct.sample.ThetaHsd, 7.0);  // untouched
    CountedSample single({9});
    single.sample.theta_H();
    EXPECT_EQ(single.sample.ThetaH, 0.0);
    EXPECT_EQ(single.sample.ThetaHsd, 0.0);
}

TEST(ThetaH, VectorFormsOfAnAlleleCountVector)
{
    CountedSample s({6, 4});
    const double counts[] = {6.0, 4.0};
    const double frequencies[] = {0.6, 0.4};
    EXPECT_NEAR(s.sample.vector_homozygosity(counts, 2), 0.52, 1e-15);
    EXPECT_NEAR(s.sample.EwensF, 0.52, 1e-15);
    EXPECT_NEAR(s.sample.vector_homozygosity(frequencies, 2), 0.52, 1e-15);
    EXPECT_EQ(s.sample.vector_homozygosity(counts, 0), 0.0);
    EXPECT_NEAR(s.sample.vector_gene_homozygosity(counts, 2), 1.0 - 0.48 * 10.0 / 9.0, 1e-15);
    EXPECT_NEAR(s.sample.vector_theta_H(counts, 2), 0.854732, 1e-6);
    EXPECT_NEAR(s.sample.ThetaHsd, 0.330090, 1e-6);
    const double one[] = {10.0};
    EXPECT_EQ(s.sample.vector_theta_H(one, 1), 0.0);
    const double ten[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(s.sample.vector_theta_H(ten, 10), infinite_theta);
}

TEST(ThetaK, TenGenesFiveHaplotypes)
{
    StirlingTableBuilt = 0;
    ASSERT_EQ(init_stirling_table(), 1);
    PopulDNA s;
    s.theta_k(10, 5, 0.05);
    EXPECT_NEAR(s.ThetaK, 3.301497, 1e-6);
    EXPECT_NEAR(s.ThetaKLow, 1.067699, 1e-6);
    EXPECT_NEAR(s.ThetaKHigh, 10.047839, 1e-6);
    // The defining equations: E[K] = k at the estimate, the tail probabilities at the bounds.
    EXPECT_NEAR(s.expected_num_alleles(s.ThetaK, 10), 5.0, 1e-6);
    EXPECT_NEAR(s.prob_fewer_alleles(5, 10, s.ThetaKHigh), 0.025, 1e-7);
    EXPECT_NEAR(s.prob_fewer_alleles(5, 10, s.ThetaKLow) + s.prob_exact_alleles(5, 10, s.ThetaKLow), 0.975, 1e-7);
}

TEST(ThetaK, OneHaplotypeAndTheSizeLimits)
{
    StirlingTableBuilt = 0;
    ASSERT_EQ(init_stirling_table(), 1);
    PopulDNA s;
    s.theta_k(10, 1, 0.05);
    EXPECT_EQ(s.ThetaK, 0.0);
    EXPECT_EQ(s.ThetaKLow, 0.0);
    EXPECT_EQ(s.ThetaKHigh, 0.0);
    // 5,000 genes: the estimate alone, with the placeholder interval.
    s.theta_k(5000, 20, 0.05);
    EXPECT_NEAR(s.expected_num_alleles(s.ThetaK, 5000), 20, 1e-4);
    EXPECT_EQ(s.ThetaKLow, 0.0);
    EXPECT_EQ(s.ThetaKHigh, 100000000.0);
    // Below it, any number of alleles has its interval, which needs no Stirling table; the bounds' values are
    // checked against exact ones in ewens_large_test.cpp.
    for (const auto& [n, k] : {std::pair{4999, 20}, std::pair{1500, 1000}}) {
        s.theta_k(n, k, 0.05);
        EXPECT_NEAR(s.expected_num_alleles(s.ThetaK, n), k, 1e-4) << n << " " << k;
        EXPECT_LT(s.ThetaKLow, s.ThetaK) << n << " " << k;
        EXPECT_GT(s.ThetaKHigh, s.ThetaK) << n << " " << k;
        EXPECT_NEAR(s.prob_fewer_alleles(k, n, s.ThetaKHigh), 0.025, 1e-7) << n << " " << k;
    }
}

TEST(ThetaK, AllDistinctSampleHasTheExactLowerBound)
{
    StirlingTableBuilt = 0;
    ASSERT_EQ(init_stirling_table(), 1);
    PopulDNA s;
    s.theta_k(6, 6, 0.05);
    // P(K = n) is read as 0, so the lower bound is where P(K < n) = 0.975, i.e. P(K = n) = 0.025 exactly:
    // P(K = n) = theta^(n-1) / ((theta+1)...(theta+n-1)).
    const double t = s.ThetaKLow;
    double p = 1.0;
    for (int i = 1; i < 6; ++i) p *= t / (t + i);
    EXPECT_NEAR(p, 0.025, 1e-7);
    EXPECT_LT(s.ThetaKLow, 10000.0);
}

TEST(ExpectedAlleles, ClosedFormAndZeroTheta)
{
    PopulDNA s;
    EXPECT_EQ(s.expected_num_alleles(0.0, 10), 1.0);
    EXPECT_EQ(s.ExpectedNumAlleles, 1.0);
    EXPECT_NEAR(s.expected_num_alleles(1.0, 4), 1.0 + 0.5 + 1.0 / 3.0 + 0.25, 1e-15);
}

TEST(ThetaS, ClosedFormAndOneGene)
{
    PopulDNA s;
    s.theta_S(10, 5);
    double a1 = 0.0, a2 = 0.0;
    for (int i = 1; i < 10; ++i) {
        a1 += 1.0 / i;
        a2 += 1.0 / (i * i);
    }
    EXPECT_NEAR(a1, 2.8289683, 1e-7);
    EXPECT_NEAR(s.ThetaS, 1.7674288, 1e-7);
    EXPECT_NEAR(s.ThetaSsd, std::sqrt((a1 * a1 * 5 + a2 * 25) / (a1 * a1 * (a1 * a1 + a2))), 1e-15);
    s.theta_S(1, 5);
    EXPECT_EQ(s.ThetaS, 0.0);
    EXPECT_EQ(s.ThetaSsd, 0.0);
}

TEST(ThetaPi, ClosedFormAndOneGene)
{
    CountedSample s({6, 4});
    s.sample.theta_pi_sd(2.0);
    EXPECT_EQ(s.sample.ThetaPi, 2.0);
    EXPECT_NEAR(s.sample.ThetaPisd, std::sqrt(11.0 / 27.0 * 2.0 + 2.0 * 113.0 / 810.0 * 4.0), 1e-15);
    CountedSample one({1});
    one.sample.theta_pi_sd(2.0);
    EXPECT_EQ(one.sample.ThetaPi, 0.0);
    EXPECT_EQ(one.sample.ThetaPisd, 0.0);
}

}  // namespace
