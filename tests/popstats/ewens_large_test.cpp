// theta(k) with its 95 % interval, the upper tail P(K >= k) and Fu's FS for samples of up to 4,999 genes, against
// exact values computed once from exact Stirling numbers and 40-digit arithmetic by
// tests/data/popstats/ewens_large_exact.py and stored beside it: six significant digits wherever the tails or the
// Stirling numbers leave the range of a double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "popstats/stirling.h"
#include "project/popgenetics.h"

namespace {

const std::string exact_file = std::string(KAVR_TEST_DATA) + "/popstats/ewens_large_exact.txt";

// Six significant digits, or the bisection's own step of 1e-7 for a small theta.
void expect_theta(double computed, double exact, const std::string& what)
{
    EXPECT_LE(std::fabs(computed - exact), std::max(1e-6 * std::fabs(exact), 1e-7))
        << what << ": " << computed << " against " << exact;
}

// A tail to six significant digits is its logarithm to 1e-6; FS likewise where it is near 0.
void expect_log_value(double computed, double exact, const std::string& what)
{
    EXPECT_LE(std::fabs(computed - exact), 1e-6 * std::max(std::fabs(exact), 1.0))
        << what << ": " << computed << " against " << exact;
}

TEST(EwensLargeSamples, ThetaKIntervalTailAndFSAgreeWithExactValues)
{
    std::ifstream in(exact_file);
    ASSERT_TRUE(in) << exact_file;
    PopulDNA sample;
    int intervals = 0, tails = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        char kind;
        int n, k;
        fields >> kind >> n >> k;
        const std::string where = "n " + std::to_string(n) + ", k " + std::to_string(k);
        if (kind == 'L') {
            double estimate, lower, upper;
            fields >> estimate >> lower >> upper;
            sample.theta_k(n, k, 0.05);
            expect_theta(sample.ThetaK, estimate, where + " theta(k)");
            expect_theta(sample.ThetaKLow, lower, where + " lower bound");
            expect_theta(sample.ThetaKHigh, upper, where + " upper bound");
            ++intervals;
        } else {
            double theta, ln_at_least, fs_exact;
            fields >> theta >> ln_at_least >> fs_exact;
            const std::string at = where + ", theta " + std::to_string(theta);
            expect_log_value(ewens_log_tails(k, n, theta).at_least, ln_at_least, at + " ln P(K >= k)");
            sample.sample_size = n;
            double fs = 0.0;
            EXPECT_EQ(sample.Fu_Fs(theta, k, fs, 0), 1) << at;
            expect_log_value(fs, fs_exact, at + " FS");
            ++tails;
        }
    }
    EXPECT_GT(intervals, 50);
    EXPECT_GT(tails, 150);
}

// The sample that showed the old FS stopping near -23.5: 300 genes, 120 haplotypes, theta(pi) 22.398.
TEST(EwensLargeSamples, StronglyNegativeFSOfThreeHundredGenes)
{
    std::ifstream in(exact_file);
    ASSERT_TRUE(in) << exact_file;
    double exact = 0.0;
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("F 300 120 22.398 ", 0) == 0) exact = std::stod(line.substr(line.rfind(' ') + 1));
    ASSERT_LT(exact, -40.0);
    PopulDNA sample;
    sample.sample_size = 300;
    double fs = 0.0;
    EXPECT_EQ(sample.Fu_Fs(22.398, 120, fs, 0), 1);
    EXPECT_NEAR(fs, exact, 0.01);
}

}  // namespace
