// Tests of Tajima's D and Fu's FS: the worked values, the rules that give D = 0 and a P value of -1, and the
// refusals of Fu's test with their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "popstats/stirling.h"
#include "support/counted_sample.h"
#include "support/log_capture.h"

namespace {

using kavr_test::CountedSample;

constexpr double infinite_theta = 3.4028234663852886e38;

TEST(TajimaD, WorkedValuesFromBothFunctions)
{
    PopulDNA s;
    struct Case {
        double pi, d;
    };
    for (const Case& c : {Case{2.0, 0.52764}, Case{1.0, -1.74110}}) {
        EXPECT_NEAR(*s.Tajima_D(10, c.pi, 5.0), c.d, 5e-6);
        s.TajimaP = 0.3;
        EXPECT_NEAR(*s.Tajima_D_checked(10, c.pi, 5.0), c.d, 5e-6);
        EXPECT_EQ(s.TajimaP, 0.3);
    }
}

TEST(TajimaD, NoSegregatingSitesGivesZeroAndNoPValue)
{
    PopulDNA s;
    for (auto f : {&PopGenetics::Tajima_D, &PopGenetics::Tajima_D_checked}) {
        s.TajimaD = 9.0;
        s.TajimaP = 0.4;
        (s.*f)(10, 0.0, 0.0);
        EXPECT_EQ(s.TajimaD, 0.0);
        EXPECT_EQ(s.TajimaP, -1.0);
    }
}

TEST(TajimaD, PiEqualToThetaSKeepsThePValueOfTheCheckedForm)
{
    PopulDNA s;
    double a1 = 0.0;
    for (int i = 1; i < 10; ++i) a1 += 1.0 / i;
    const double pi = 5.0 / a1;
    s.TajimaP = 0.25;
    EXPECT_EQ(*s.Tajima_D_checked(10, pi, 5.0), 0.0);
    EXPECT_EQ(s.TajimaP, 0.25);
    EXPECT_NEAR(*s.Tajima_D(10, pi, 5.0), 0.0, 1e-15);
}

TEST(TajimaD, TwoAndThreeGenesHaveNoVarianceTermE2)
{
    // e2 is 0 exactly for n = 2 and 3: the checked form then gives D = 0 with no P value, whatever rounding says.
    PopulDNA s;
    for (int n : {2, 3}) {
        s.TajimaP = 0.5;
        EXPECT_EQ(*s.Tajima_D_checked(n, 3.0, 1.0), 0.0) << n;
        EXPECT_EQ(s.TajimaP, -1.0) << n;
    }
    // e1 is 0 there too, so the variance term vanishes and the plain form gives the same.
    for (int n : {2, 3}) {
        s.TajimaP = 0.5;
        EXPECT_EQ(*s.Tajima_D(n, 3.0, 2.0), 0.0) << n;
        EXPECT_EQ(s.TajimaP, -1.0) << n;
    }
}

TEST(FuFs, TenGenesFiveHaplotypes)
{
    StirlingTableBuilt = 0;
    ASSERT_EQ(init_stirling_table(), 1);
    CountedSample s({2, 2, 2, 2, 2});
    double fs = 0.0;
    EXPECT_EQ(s.sample.Fu_Fs(2.0, 5, fs, 1), 1);
    EXPECT_NEAR(fs, -0.602192, 1e-6);
    // FS = ln(S' / (1 - S')), S' = P(K >= k).
    const double s_prime = 1.0 - s.sample.prob_fewer_alleles(5, 10, 2.0);
    EXPECT_NEAR(fs, std::log(s_prime / (1.0 - s_prime)), 1e-12);
}

TEST(FuFs, RefusalsAndTheirMessages)
{
    StirlingTableBuilt = 0;
    ASSERT_EQ(init_stirling_table(), 1);
    CountedSample s({2, 2, 2, 2, 2});
    for (int verbose : {0, 1}) {
        kavr_test::LogCapture log;
        double out = 0.0;
        EXPECT_EQ(s.sample.Fu_Fs(0.0, 5, out, verbose), 0);
        EXPECT_EQ(out, infinite_theta);
        EXPECT_EQ(log.text().find("#[WARNING") != std::string::npos, verbose == 1);
        if (verbose) {
            EXPECT_NE(log.text().find("\"PopulDNA::Fu_Fs()\" : No molecular diversity within a sample while "
                                      "performing Fu's test"),
                      std::string::npos)
                << log.text();
        }
    }
    // k = 1: P(K < 1) = 0, so S' = 1 and FS is the marker.
    double out = 0.0;
    EXPECT_EQ(s.sample.Fu_Fs(2.0, 1, out, 1), 0);
    EXPECT_EQ(out, infinite_theta);
}

TEST(FuFs, OnlySamplesOfFiveThousandGenesAreRefused)
{
    StirlingTableBuilt = 0;
    ASSERT_EQ(init_stirling_table(), 1);
    CountedSample big(std::vector<int>(5000, 1));
    kavr_test::LogCapture log;
    double out = 12.5;
    EXPECT_EQ(big.sample.Fu_Fs(2.0, 10, out, 1), 0);
    EXPECT_EQ(out, 12.5);
    EXPECT_NE(log.text().find("too many alleles, or too large sample "), std::string::npos) << log.text();
    // 995 alleles in 1,200 genes needed more Stirling columns than the table may have; FS needs none.
    CountedSample many(std::vector<int>(1200, 1));
    EXPECT_EQ(many.sample.Fu_Fs(2.0, 995, out, 1), 1);
    EXPECT_LT(out, -1000.0);
    // A small simulated sample of the same series after the refusal.
    CountedSample small({2, 2, 2, 2, 2});
    double fs = 0.0;
    EXPECT_EQ(small.sample.Fu_Fs(2.0, 5, fs, 0), 1);
    EXPECT_NEAR(fs, -0.602192, 1e-6);
}

}  // namespace
