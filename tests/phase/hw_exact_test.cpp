// The Hardy-Weinberg exact test against independent routes: the exact P-value by enumeration of every genotype
// table with the observed allele counts, and HWE.exact of r-cran-genetics on biallelic loci (stored output of
// tests/data/phase/oracles/hw_ld_genetics_oracle.R); then the chain lengths and the section's edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "em_test_support.h"
#include "foundation/random.h"
#include "phase/exact_chains.h"
#include "plain_chains.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/log_capture.h"

namespace {

using kavr_test::HandIndividual;
using kavr_test::HandSample;

using kavr_test::seed_generator;

// Genotype counts of one locus: {first allele, second allele, individuals}.
struct Genotype {
    const char* a;
    const char* b;
    int count;
};

std::vector<HandIndividual> one_locus(const std::vector<Genotype>& genotypes)
{
    std::vector<HandIndividual> out;
    for (const Genotype& g : genotypes) out.push_back({{g.a}, {g.b}, 1.0 * g.count});
    return out;
}

// ln P of a genotype table under Hardy-Weinberg equilibrium given its allele counts:
// n! prod c_i! 2^H / ((2n)! prod n_ij!).
double log_probability(const std::vector<std::vector<int>>& t)
{
    const int k = static_cast<int>(t.size());
    std::vector<int> c(k, 0);
    int n = 0;
    int H = 0;
    double lp = 0.0;
    for (int i = 0; i < k; ++i)
        for (int j = i; j < k; ++j) {
            n += t[i][j];
            c[i] += t[i][j];
            c[j] += t[i][j];
            if (i != j) H += t[i][j];
            lp -= std::lgamma(t[i][j] + 1.0);
        }
    lp += std::lgamma(n + 1.0) - std::lgamma(2.0 * n + 1.0) + H * std::log(2.0);
    for (int i = 0; i < k; ++i) lp += std::lgamma(c[i] + 1.0);
    return lp;
}

// Calls visit on every upper-triangular table with the allele counts `remaining`.
void enumerate(std::vector<std::vector<int>>& t, std::vector<int>& remaining, int i,
               const std::function<void()>& visit)
{
    const int k = static_cast<int>(t.size());
    if (i == k) {
        visit();
        return;
    }
    // Row i: n_ii and the n_ij, j > i, use up all remaining copies of allele i.
    std::function<void(int, int)> fill = [&](int j, int left) {
        if (j == k) {
            if (left == 0) enumerate(t, remaining, i + 1, visit);
            return;
        }
        for (int x = 0; x <= std::min(left, remaining[j]); ++x) {
            t[i][j] = x;
            remaining[j] -= x;
            fill(j + 1, left - x);
            remaining[j] += x;
        }
        t[i][j] = 0;
    };
    const int r = remaining[i];
    for (int d = 0; 2 * d <= r; ++d) {
        t[i][i] = d;
        remaining[i] = 0;
        fill(i + 1, r - 2 * d);
        remaining[i] = r;
    }
    t[i][i] = 0;
}

// The exact P-value: the probability of the tables no more probable than the observed one.
double exact_p(const std::vector<Genotype>& genotypes, const std::vector<std::string>& names, int* tables = nullptr)
{
    const int k = static_cast<int>(names.size());
    std::vector<std::vector<int>> t(k, std::vector<int>(k, 0));
    const auto index = [&](const char* a) {
        for (int i = 0; i < k; ++i)
            if (names[i] == a) return i;
        return -1;
    };
    for (const Genotype& g : genotypes) {
        const int i = std::min(index(g.a), index(g.b));
        const int j = std::max(index(g.a), index(g.b));
        t[i][j] += g.count;
    }
    const double observed = log_probability(t);
    std::vector<int> remaining(k, 0);
    for (int i = 0; i < k; ++i)
        for (int j = i; j < k; ++j) {
            remaining[i] += t[i][j];
            remaining[j] += t[i][j];
        }
    std::vector<std::vector<int>> w(k, std::vector<int>(k, 0));
    double p = 0.0;
    int count = 0;
    enumerate(w, remaining, 0, [&] {
        const double lp = log_probability(w);
        ++count;
        if (lp <= observed + 1e-9) p += std::exp(lp);
    });
    if (tables) *tables = count;
    return p;
}

struct Chain {
    double p = 0.0;
    double sd = 0.0;
    int steps = 0;
    long double result = 0.0L;
};

Chain run_chain(HandSample& hs, int N, int dememorisation, bool batches, double precision = 0.0)
{
    settings s;
    s.MarkovChainDememorisationStepsHW = dememorisation;
    s.PrecisionOnPValueHW = precision;
    int selection[2] = {1, 0};
    Chain c;
    c.result = batches ? hs.sample.make_hw_test3(hs.sample.phenotypes, N, s, c.steps, selection)
                       : hs.sample.make_hw_test2(hs.sample.phenotypes, N, s, c.steps, selection);
    c.p = s.CurrentPValueHW;
    c.sd = s.PrecisionOnPValueHW;
    EXPECT_TRUE(hs.sample.test_table.empty());
    return c;
}

struct OracleCase {
    std::vector<Genotype> genotypes;
    std::vector<std::string> alleles;  // in order of first appearance
};

const std::vector<OracleCase>& oracle_cases()
{
    static const std::vector<OracleCase> cases = {
        {{{"A", "A", 6}, {"B", "B", 4}}, {"A", "B"}},
        {{{"A", "A", 1}, {"A", "B", 2}, {"B", "B", 7}}, {"A", "B"}},
        {{{"A", "B", 3}, {"A", "C", 1}, {"C", "C", 4}, {"B", "B", 2}, {"B", "C", 2}}, {"A", "B", "C"}},
        {{{"A", "A", 3}, {"A", "B", 4}, {"C", "D", 5}, {"B", "D", 2}, {"D", "D", 3}, {"A", "C", 1}, {"C", "C", 2}},
         {"A", "B", "C", "D"}},
    };
    return cases;
}

TEST(HWExactTest, EnumerationAgreesWithHWEExactOfGenetics)
{
    std::ifstream in(std::string(KAVR_TEST_DATA) + "/phase/oracles/hw_ld_genetics_output.txt");
    ASSERT_TRUE(in.good());
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        std::string tag;
        int aa = 0, ab = 0, bb = 0;
        double p = 0.0;
        row >> tag;
        if (tag != "hw") continue;
        row >> aa >> ab >> bb >> p;
        std::vector<Genotype> g;
        if (aa) g.push_back({"A", "A", aa});
        if (ab) g.push_back({"A", "B", ab});
        if (bb) g.push_back({"B", "B", bb});
        EXPECT_NEAR(exact_p(g, {"A", "B"}), p, 1e-9) << line;
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

TEST(HWExactTest, ChainsMeetTheExactPValue)
{
    for (const OracleCase& c : oracle_cases()) {
        int tables = 0;
        const double exact = exact_p(c.genotypes, c.alleles, &tables);
        ASSERT_GT(tables, 1);
        HandSample hs(one_locus(c.genotypes));
        seed_generator(4242);
        const Chain bins = run_chain(hs, 1000000, 1000, false);
        EXPECT_NEAR(bins.p, exact, 0.01) << c.alleles.size() << " alleles";
        EXPECT_DOUBLE_EQ(static_cast<double>(bins.result), bins.p);
        EXPECT_EQ(bins.steps, 1000 * 1001);
        // Independent batches: within 4 of their own standard deviation.
        const Chain batches = run_chain(hs, 250000, 200, true);
        EXPECT_EQ(batches.steps, 500 * 501);
        EXPECT_GT(batches.sd, 0.0);
        EXPECT_NEAR(batches.p, exact, 4.0 * batches.sd + 1e-12) << c.alleles.size() << " alleles";
    }
}

// The chain as a plain loop makes it: every index the integer part of u k, u from ran3; the three cases of the
// ratio apart, doubled and halved one by one; an accepted ratio's logarithm added as sums of the logarithms
// of its factors. The optimised chains must draw the same numbers and count the same tables.
struct PlainHwChain {
    std::vector<int> t;
    int stride = 0;
    int k = 0;
    std::vector<long double> ln;
    long double log_ratio = 0.0L;

    int& n(int i, int j) { return i <= j ? t[i * stride + j] : t[j * stride + i]; }

    void step()
    {
        using kavr_test::plain_index;
        const int i1 = plain_index(k), i2 = plain_index(k), i3 = plain_index(k, i1), i4 = plain_index(k, i2);
        long long x1, x2, y1, y2;
        bool possible;
        if (i1 == i2 && i3 == i4) {
            x1 = n(i1, i1);
            x2 = n(i3, i3);
            y1 = n(i1, i3) + 1;
            y2 = n(i1, i3) + 2;
            possible = x1 > 0 && x2 > 0;
        } else if (i1 == i4 && i2 == i3) {
            x1 = n(i1, i2);
            x2 = x1 - 1;
            y1 = n(i1, i1) + 1;
            y2 = n(i2, i2) + 1;
            possible = x1 > 1;
        } else {
            x1 = n(i1, i2);
            x2 = n(i3, i4);
            y1 = n(i1, i4) + 1;
            y2 = n(i3, i2) + 1;
            possible = x1 > 0 && x2 > 0;
        }
        double r = possible ? static_cast<double>(x1 * x2) / static_cast<double>(y1 * y2) : 0.0;
        if (i1 == i2) r *= 2.0;
        if (i3 == i4) r *= 2.0;
        if (i1 == i4) r *= 0.5;
        if (i2 == i3) r *= 0.5;
        int seed = 1;
        if (r > ran3(&seed)) {
            --n(i1, i2);
            --n(i3, i4);
            ++n(i1, i4);
            ++n(i3, i2);
            const int twos = (i1 == i2) + (i3 == i4) - (i1 == i4) - (i2 == i3);
            if (r != 1.0) log_ratio += (ln[x1] + ln[x2]) - (ln[y1] + ln[y2]) + twos * 0.693147180559945309417232121458176568L;
        }
    }
};

// The observed table of locus 0 of a sample.
PlainHwChain observed_hw_table(HandSample& hs)
{
    int selection[2] = {1, 0};
    EXPECT_EQ(hs.sample.make_hw_table(hs.sample.phenotypes, selection), 1);
    PlainHwChain c;
    c.t = hs.sample.test_table;
    c.stride = hs.sample.test_table_stride;
    c.k = selection[0];
    hs.sample.free_test_table();
    long long total = 0;
    for (const int x : c.t) total += x;
    c.ln = kavr_test::plain_log_table(total + 2);
    return c;
}

TEST(HWExactTest, ChainsDrawAndCountAsAPlainLoop)
{
    HandSample hs(one_locus({{"A", "B", 5}, {"A", "C", 3}, {"B", "C", 4}, {"C", "C", 2}, {"A", "A", 3},
                             {"B", "D", 2}, {"D", "D", 1}, {"A", "D", 3}, {"C", "E", 2}, {"E", "E", 1}}));
    const int dememorisation = 300;

    // Interleaved bins: N = 20000, 141 bins of 142 steps.
    const Chain bins = kavr_test::expect_chain_as_plain_loop(
        77, [&] { return run_chain(hs, 20000, dememorisation, false); },
        [&] { return kavr_test::interleaved_bins(observed_hw_table(hs), dememorisation, 141, 142, 1e-6L); });
    EXPECT_GT(bins.p, 0.0);
    EXPECT_LT(bins.p, 1.0);

    // Independent batches: N = 40000, 200 batches of 201 steps, each from the observed table.
    kavr_test::expect_chain_as_plain_loop(
        78, [&] { return run_chain(hs, 40000, dememorisation, true); },
        [&] { return kavr_test::independent_batches(observed_hw_table(hs), dememorisation, 200, 201, 1e-6L); });
}

TEST(HWExactTest, BatchChainEndsWithTheFirstBatchWhoseSdIsBelowThePrecision)
{
    const OracleCase& c = oracle_cases()[2];
    HandSample hs(one_locus(c.genotypes));
    const int m = 501;  // N = 250000: 500 batches of 501 steps
    seed_generator(21);
    // Any s.d. of two batches is below 1: the third batch is the last.
    EXPECT_EQ(run_chain(hs, 250000, 200, true, 1.0).steps, 3 * m);
    seed_generator(21);
    const Chain early = run_chain(hs, 250000, 200, true, 0.01);
    EXPECT_GT(early.steps, 3 * m);
    EXPECT_LT(early.steps, 500 * m);
    EXPECT_LT(early.sd, 0.01);
    // The same chain asked for a precision equal to that s.d. (not above it) goes on.
    seed_generator(21);
    const Chain later = run_chain(hs, 250000, 200, true, early.sd);
    EXPECT_GT(later.steps, early.steps);
    EXPECT_EQ(later.steps % m, 0);
}

TEST(HWExactTest, BatchesAndStepsOfShortChains)
{
    HandSample hs(one_locus({{"A", "B", 3}, {"A", "A", 2}, {"B", "B", 1}}));
    seed_generator(7);
    // N = 3: one bin of four steps, no s.d.
    const Chain three = run_chain(hs, 3, 10, false);
    EXPECT_EQ(three.steps, 4);
    EXPECT_EQ(three.sd, 0.0);
    const Chain hundred_thousand = run_chain(hs, 100000, 10, false);
    EXPECT_EQ(hundred_thousand.steps, 316 * 317);
}

TEST(HWExactTest, EveryMoveKeepsTheAlleleCountsAndCountsStayNonNegative)
{
    HandSample hs(one_locus({{"A", "B", 3}, {"A", "C", 1}, {"C", "C", 4}, {"B", "B", 2}, {"B", "C", 2}}));
    int selection[2] = {1, 0};
    ASSERT_EQ(hs.sample.make_hw_table(hs.sample.phenotypes, selection), 1);
    ASSERT_EQ(selection[0], 3);
    const int stride = hs.sample.test_table_stride;
    const auto allele_counts = [&] {
        std::vector<int> c(3, 0);
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j) {
                const int n = hs.sample.test_table[i * stride + j];
                EXPECT_GE(n, 0);
                c[i] += n;
                c[j] += n;
            }
        return c;
    };
    const std::vector<int> before = allele_counts();
    EXPECT_EQ(before, (std::vector<int>{4, 9, 11}));
    seed_generator(11);
    int seed = 1;
    int accepted = 0;
    for (int s = 0; s < 20000; ++s) {
        const long double r = hs.sample.swap_in_table2(selection, &seed);
        EXPECT_GT(r, 0.0L);
        accepted += r != 1.0L;
        ASSERT_EQ(allele_counts(), before);
    }
    EXPECT_GT(accepted, 100);
    hs.sample.free_test_table();
}

TEST(HWExactTest, HeterozygositiesLeaveMissingDataOut)
{
    // Two loci; individual 3 misses an allele at locus 0 only.
    HandSample hs({{{"A", "x"}, {"B", "x"}, 2.0}, {{"A", "x"}, {"A", "y"}, 3.0}, {{"?", "x"}, {"B", "y"}, 1.0}});
    double observed = 0.0, expected = 0.0;
    int genotypes = 0;
    hs.sample.heterozygosity_stats(hs.sample.phenotypes, 0, observed, expected, genotypes);
    EXPECT_EQ(genotypes, 5);
    EXPECT_DOUBLE_EQ(observed, 2.0 / 5.0);
    // Copies: A 8, B 2 of 10.
    EXPECT_DOUBLE_EQ(expected, (1.0 - (64.0 + 4.0) / 100.0) * 10.0 / 9.0);
    hs.sample.heterozygosity_stats(hs.sample.phenotypes, 1, observed, expected, genotypes);
    EXPECT_EQ(genotypes, 6);
    EXPECT_DOUBLE_EQ(observed, 4.0 / 6.0);
    int selection[2] = {1, 0};
    ASSERT_EQ(hs.sample.make_hw_table(hs.sample.phenotypes, selection), 1);
    EXPECT_EQ(selection[0], 2);
    EXPECT_EQ(hs.sample.test_table[0 * 4 + 1], 2);  // A/B
    EXPECT_EQ(hs.sample.test_table[0 * 4 + 0], 3);  // A/A
    hs.sample.free_test_table();
}

// The section on a hand-made sample of known phase: result text and log.
std::string section(HandSample& hs, const std::function<void(settings&)>& set, int N = 2000)
{
    settings s;
    s.MakeHWExactTest = 1;
    s.MarkovChainStepsHW = N;
    s.MarkovChainDememorisationStepsHW = 100;
    s.PrecisionOnPValueHW = 0.25;
    set(s);
    std::ostringstream out;
    kavr_test::LogCapture log;
    seed_generator(5);
    hs.sample.HW_exact_test(out, hs.sample.phenotypes, &N, s);
    EXPECT_EQ(s.PrecisionOnPValueHW, 0.25);
    EXPECT_TRUE(hs.sample.test_table.empty());
    return out.str() + "----- log\n" + log.renumbered();
}

TEST(HWExactTest, SectionEdgeCases)
{
    // Locus 1 monomorphic, locus 2 holding a single genotype.
    const std::vector<HandIndividual> known = {
        {{"A", "x", "p"}, {"B", "x", "p"}, 3.0}, {{"A", "x", "p"}, {"A", "x", "p"}, 2.0},
        {{"B", "?", "p"}, {"B", "x", "p"}, 1.0}};
    {
        HandSample hs(known);
        const std::string text = section(hs, [](settings&) {});
        EXPECT_NE(text.find("    2   This locus is monomorphic: no test done.\n"), std::string::npos) << text;
        EXPECT_NE(text.find("    3   This locus is monomorphic: no test done.\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("Haplotypes"), std::string::npos);
    }
    {
        // Phase known, haplotypes only: no locus header, empty locus lines, then the haplotype test.
        HandSample hs(known);
        hs.sample.profile.GameticPhase = 1;
        const std::string text = section(hs, [](settings& s) { s.TypeOfTestHW = 1; });
        EXPECT_EQ(text.find("(for all Loci)"), std::string::npos);
        EXPECT_NE(text.find("Steps done\n"
                            "------------------------------------------------------------------------\n"
                            "\n\n\n"
                            "------------------------------------------------------------------------\n"
                            "\nExact test using a Markov chain (for all Haplotypes):"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Markov Chain test:  P value : "), std::string::npos);
    }
    {
        // One distinct haplotype: P 1, s.d. 0, no step.
        HandSample hs({{{"A", "x"}, {"A", "x"}, 4.0}});
        hs.sample.profile.GameticPhase = 1;
        const std::string text = section(hs, [](settings& s) { s.TypeOfTestHW = 2; });
        EXPECT_NE(text.find("Markov Chain test:  P value : 1.00000 +/-    0.00000       (0 steps done\n"),
                  std::string::npos)
            << text;
    }
    {
        // No chain below one step: one warning, rows with P 1, s.d. 0 and no step.
        HandSample hs(known);
        const std::string text = section(hs, [](settings&) {}, 0);
        EXPECT_NE(text.find("    1       6       0.50000      0.53030    1.00000  0.00000           0\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("[WARNING # 1] from function \"Population::HW_exact_test()\" : invalid number of batches"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("[WARNING # 2]"), std::string::npos);
    }
    {
        HandSample hs(std::vector<HandIndividual>{});
        const std::string text = section(hs, [](settings&) {});
        EXPECT_EQ(text, "----- log\n   1 #[WARNING # 1] from function \"Population::HW_exact_test()\" : "
                        "phenotype data base is empty\n");
    }
}

TEST(HWExactTest, StopEndsTheChainAndLaterLociStopAtOnce)
{
    HandSample hs(one_locus({{"A", "B", 3}, {"A", "A", 2}, {"B", "B", 1}}));
    settings s;
    s.MarkovChainDememorisationStepsHW = 10;
    int selection[2] = {1, 0};
    int steps = 5;
    const double saved_work = WorkTotal.load();
    WorkTotal.store(1.0);
    clear_run_requests();
    request_stop();
    EXPECT_EQ(hs.sample.make_hw_test2(hs.sample.phenotypes, 10000, s, steps, selection), -1000.0L);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(s.StopFlag, 1);
    EXPECT_TRUE(hs.sample.test_table.empty());
    steps = 5;
    selection[0] = 1;
    EXPECT_EQ(hs.sample.make_hw_test3(hs.sample.phenotypes, 300000, s, steps, selection), -1000.0L);
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(hs.sample.test_table.empty());
    clear_run_requests();
    WorkTotal.store(saved_work);
}

}  // namespace

namespace {

TEST(ExactChains, ScaledIndexIsTheTruncatedExtendedProduct)
{
    // Every deviate the generator can give near the points where u * n is a whole number, and a stretch of the
    // sequence, for the table sizes of the chains.
    for (int n = 1; n <= 64; ++n) {
        for (int j = 0; j < n; ++j)
            for (int d = -3; d <= 3; ++d) {
                const long long mj = static_cast<long long>(j) * 1000000000LL / n + d;
                if (mj < 0 || mj >= 1000000000LL) continue;
                const long double u = static_cast<long double>(static_cast<int>(mj) * kavr::ran3_scale);
                ASSERT_EQ(kavr::chains::scaled_index(u, n), static_cast<int>(u * n)) << n << " " << mj;
            }
    }
    seed_generator(3);
    int seed = 1;
    for (int s = 0; s < 200000; ++s) {
        const long double u = ran3(&seed);
        const int n = 1 + s % 97;
        ASSERT_EQ(kavr::chains::scaled_index(u, n), static_cast<int>(u * n));
    }
    EXPECT_EQ(kavr::chains::scaled_index(0.0L, 5), 0);
}

}  // namespace
