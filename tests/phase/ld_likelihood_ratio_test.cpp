// The likelihood-ratio tests of linkage disequilibrium for unphased genotypes: the observed likelihood against
// the brute-force two-locus maximum, the permutation P against the exact P over every arrangement of the first
// locus's gene copies, the permutations against a replay of the table-based procedure (same P, same draws),
// then batch counts, untestable pairs, recessive data and stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "em_test_support.h"
#include "foundation/parallel.h"
#include "foundation/random.h"
#include "phase/exact_chains.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/log_capture.h"

namespace {

using kavr_test::HandIndividual;
using kavr_test::HandSample;

void seed_generator(int seed)
{
    int s = -seed;
    ran3(&s);
}

// The next value of the shared sequence, to compare how far two runs drew.
long double next_draw()
{
    int s = 1;
    return ran3(&s);
}

// A sample of unphased genotypes ready for the tests: allele frequencies from its phenotypes, loci flagged.
struct LRSample {
    HandSample hs;
    explicit LRSample(const std::vector<HandIndividual>& individuals, std::vector<int> flags = {}) : hs(individuals)
    {
        hs.sample.profile.GenotypicData = 1;
        hs.sample.profile.GameticPhase = 0;
        const int loci = hs.sample.phenotypes.num_loci();
        hs.sample.polymorphic_loci = new int[loci];
        for (int l = 0; l < loci; ++l) hs.sample.polymorphic_loci[l] = flags.empty() ? 1 : flags[l];
    }
};

struct PairResult {
    long double result = 0.0L;
    double p = 0.0;
    double sd = 0.0;
    int done = -1;
    double statistic = -1.0;
    double lnl_ld = -1.0;
    double lnl_le = -1.0;
};

PairResult run_pair(Population& sample, settings& s, int k, int j, int N, bool recessive = false)
{
    PairResult r;
    int selection[3] = {2, k, j};
    int unused = 0;
    int iterations = s.MaximumNumOfIterationsEM;
    double epsilon = s.EpsilonValue;
    s.CurrentPValueLD = 1.0;
    r.result = recessive ? sample.calc_link_dis_recess(selection, sample.phenotypes, s, &r.done, &r.statistic,
                                                       &r.lnl_ld, &r.lnl_le, &unused, &N, &iterations, &epsilon)
                         : sample.calc_link_dis_prob(selection, sample.phenotypes, s, &r.done, &r.statistic,
                                                     &r.lnl_ld, &r.lnl_le, &unused, &N, &iterations, &epsilon);
    EXPECT_EQ(selection[0], 2);
    r.p = s.CurrentPValueLD;
    r.sd = s.PrecisionOnPValueLD;
    return r;
}

// The statistic -2 (lnL_LD - lnL_LE) of a two-locus list by the table-based route.
long double table_statistic(Population& sample, TPhenDB& list, settings& s)
{
    TPopHaploDB table;
    int distinct = 0;
    double f = 0.0;
    const long double ld = Population::calc_ML_hapl_freq_hill95_LD(
        sample, list, table, s, distinct, 0, f, nullptr, nullptr, 0, s.InitialCondEMLD, s.MaximumNumOfIterationsEM,
        s.EpsilonValue);
    return (ld - list.log_likelihood_equilibrium()) * -2.0L;
}

// Three loci, missing data, counts above 1 and double heterozygotes.
std::vector<HandIndividual> three_loci()
{
    return {{{"A", "x", "1"}, {"B", "y", "2"}, 2.0}, {{"A", "y", "1"}, {"A", "y", "3"}, 1.0},
            {{"B", "x", "2"}, {"C", "x", "2"}, 1.0}, {{"A", "?", "1"}, {"B", "x", "3"}, 1.0},
            {{"C", "y", "3"}, {"B", "x", "1"}, 3.0}, {{"A", "x", "2"}, {"A", "x", "2"}, 1.0},
            {{"B", "y", "1"}, {"C", "x", "3"}, 1.0}, {{"A", "x", "1"}, {"B", "y", "1"}, 2.0}};
}

// The permutation test of loci k and j against the procedure step by step on the tables, a fresh exploded list
// per permutation: the same P, s.d. and observed statistic, and the generator left at the same place.
void expect_table_replay(const std::vector<HandIndividual>& individuals, int k, int j, int starts, int iterations,
                         int N, int seed)
{
    LRSample a(individuals);
    settings s;
    s.InitialCondEMLD = starts;
    s.MaximumNumOfIterationsEM = iterations;
    seed_generator(seed);
    const PairResult ours = run_pair(a.hs.sample, s, k, j, N);
    const long double after_ours = next_draw();

    LRSample b(individuals);
    settings t;
    t.InitialCondEMLD = starts;
    t.MaximumNumOfIterationsEM = iterations;
    seed_generator(seed);
    b.hs.sample.update_allele_freq();
    int selection[3] = {2, k, j};
    TPhenDB list;
    list.create_temp_PhenDB(selection, b.hs.sample.phenotypes);
    const long double observed = table_statistic(b.hs.sample, list, t);
    const kavr::chains::Batches batches = kavr::chains::batches_of(N);
    std::vector<double> estimates;
    for (int i = 0; i < batches.count; ++i) {
        int counted = 0;
        for (int r = 0; r < batches.size; ++r) {
            TPhenDB perm;
            perm.create_temp_PhenDB(selection, b.hs.sample.phenotypes);
            perm.explode_base();
            int one[3] = {1, k, j};
            int draw = 1;
            perm.permute_alleles(one, &draw);
            const long double s2 = table_statistic(b.hs.sample, perm, t);
            counted += s2 < observed || std::fabs(s2 - observed) < 1e-10L;
        }
        estimates.push_back(static_cast<double>(counted) / batches.size);
    }
    double P = 0.0;
    for (double e : estimates) P += e;
    P /= batches.count;
    double ss = 0.0;
    for (double e : estimates) ss += (e - P) * (e - P);
    const long double after_replay = next_draw();

    EXPECT_EQ(ours.done, batches.count * batches.size);
    EXPECT_EQ(ours.p, P) << k << j;
    EXPECT_EQ(ours.sd, std::sqrt(ss / (batches.count * (batches.count - 1.0))));
    EXPECT_EQ(ours.statistic, static_cast<double>(std::fabs(observed)));
    EXPECT_EQ(after_ours, after_replay);
    EXPECT_GT(P, 0.0);
    EXPECT_LT(P, 1.0);
}

TEST(LDLikelihoodRatio, PermutationsReplayTheTableProcedureDrawForDraw)
{
    // Two iterations only: the statistics then depend on the start values, and so on the order of the haplotypes
    // and the draws; three starts, so that one start runs without a partner.
    for (const auto& [k, j] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {0, 2}})
        expect_table_replay(three_loci(), k, j, 3, 2, 60, 31);
}

// Loci of 9 and 12 alleles with a few missing genotypes, iterated to convergence at the default settings: many
// double heterozygotes, whose starts run side by side.
TEST(LDLikelihoodRatio, PermutationsOfManyAllelesReplayTheTableProcedure)
{
    static const char* const names[] = {"100", "102", "104", "106", "108", "110", "112", "114", "116", "118", "120", "122"};
    std::mt19937 gen(42);
    const auto allele = [&](int alleles) {
        // Weights 1 / (a + 1): a few common alleles and many rare ones.
        std::vector<double> w;
        for (int x = 0; x < alleles; ++x) w.push_back(1.0 / (x + 1));
        return names[std::discrete_distribution<int>(w.begin(), w.end())(gen)];
    };
    std::vector<HandIndividual> individuals;
    for (int i = 0; i < 45; ++i) {
        const bool gap = i % 15 == 7;
        individuals.push_back({{allele(9), gap ? "?" : allele(12)}, {allele(9), gap ? "?" : allele(12)}, 1.0});
    }
    const settings defaults;
    expect_table_replay(individuals, 0, 1, defaults.InitialCondEMLD, defaults.MaximumNumOfIterationsEM, 40, 5);
}

TEST(LDLikelihoodRatio, ObservedLikelihoodIsTheBruteForceMaximum)
{
    const int counts[3][3] = {{5, 3, 1}, {4, 10, 2}, {1, 3, 6}};
    LRSample a(kavr_test::two_locus_sample(counts));
    settings s;
    s.InitialCondEMLD = 30;
    s.MaximumNumOfIterationsEM = 100000;
    s.EpsilonValue = 1e-12;
    seed_generator(8);
    const PairResult r = run_pair(a.hs.sample, s, 0, 1, 1);
    double pA = 0, pB = 0;
    const auto max = kavr_test::brute_force_maximum(counts, pA, pB);
    EXPECT_NEAR(r.lnl_ld, max.second, 1e-9);
    // Under equilibrium p(AB) = pA pB.
    EXPECT_NEAR(r.lnl_le,
                kavr_test::direct_log_likelihood(a.hs.sample.phenotypes, {{"A B", pA * pB},
                                                                          {"A b", pA * (1 - pB)},
                                                                          {"a B", (1 - pA) * pB},
                                                                          {"a b", (1 - pA) * (1 - pB)}}),
                1e-9);
    EXPECT_NEAR(r.statistic, 2.0 * (r.lnl_ld - r.lnl_le), 1e-9);
    EXPECT_EQ(a.hs.sample.ld_degrees_of_freedom, 1);
    // N = 1: one batch of two permutations, no s.d.
    EXPECT_EQ(r.done, 2);
    EXPECT_EQ(r.sd, 0.0);
}

TEST(LDLikelihoodRatio, PermutationPMeetsTheExactPOverEveryArrangement)
{
    // Five individuals; every distinct arrangement of the first locus's ten gene copies is equally likely.
    const std::vector<HandIndividual> five = {{{"A", "B"}, {"A", "b"}}, {{"A", "B"}, {"a", "B"}},
                                              {{"a", "b"}, {"a", "b"}}, {{"A", "B"}, {"a", "b"}},
                                              {{"a", "B"}, {"a", "b"}}};
    settings s;
    s.InitialCondEMLD = 3;
    s.MaximumNumOfIterationsEM = 5000;
    s.EpsilonValue = 1e-12;

    LRSample base(five);
    base.hs.sample.update_allele_freq();
    int selection[3] = {2, 0, 1};
    seed_generator(2);
    TPhenDB observed_list;
    observed_list.create_temp_PhenDB(selection, base.hs.sample.phenotypes);
    const long double observed = table_statistic(base.hs.sample, observed_list, s);
    std::vector<std::string> copies;
    for (int i = 0; i < 5; ++i) {
        copies.push_back(five[i].first[0]);
        copies.push_back(five[i].second[0]);
    }
    std::sort(copies.begin(), copies.end());
    int arrangements = 0;
    int counted = 0;
    do {
        std::vector<HandIndividual> arranged = five;
        for (int i = 0; i < 5; ++i) {
            arranged[i].first[0] = copies[2 * i].c_str();
            arranged[i].second[0] = copies[2 * i + 1].c_str();
        }
        LRSample x(arranged);
        x.hs.sample.update_allele_freq();
        TPhenDB list;
        list.create_temp_PhenDB(selection, x.hs.sample.phenotypes);
        const long double stat = table_statistic(x.hs.sample, list, s);
        counted += stat < observed || std::fabs(stat - observed) < 1e-10L;
        ++arrangements;
    } while (std::next_permutation(copies.begin(), copies.end()));
    ASSERT_EQ(arrangements, 210);  // 10! / (4! 6!)
    const double exact = static_cast<double>(counted) / arrangements;
    ASSERT_GT(exact, 0.05);
    ASSERT_LT(exact, 0.95);

    LRSample a(five);
    seed_generator(77);
    const PairResult r = run_pair(a.hs.sample, s, 0, 1, 10000);
    EXPECT_EQ(r.done, 100 * 101);
    EXPECT_GT(r.sd, 0.0);
    EXPECT_NEAR(r.p, exact, 3.0 * r.sd) << "exact " << exact;
}

TEST(LDLikelihoodRatio, PairsThatCannotBeTested)
{
    // Locus 1 monomorphic: no test, P 1, s.d. 0, no permutation, log-likelihoods 0.
    LRSample a(three_loci(), {1, 0, 1});
    settings s;
    s.PrecisionOnPValueLD = 0.3;
    seed_generator(4);
    const long double before = next_draw();
    seed_generator(4);
    const PairResult r = run_pair(a.hs.sample, s, 0, 1, 1000);
    EXPECT_EQ(r.result, 1.0L);
    EXPECT_EQ(r.p, 1.0);
    EXPECT_EQ(r.sd, 0.0);
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(r.lnl_ld, 0.0);
    EXPECT_EQ(r.lnl_le, 0.0);
    EXPECT_EQ(next_draw(), before);

    // Recessive data: one polymorphic locus is enough, and the resampling runs in full.
    const PairResult rec = run_pair(a.hs.sample, s, 0, 1, 4, true);
    EXPECT_EQ(rec.done, 2 * 3);
    EXPECT_GE(rec.p, 0.0);
    EXPECT_LE(rec.p, 1.0);
    // Both loci monomorphic: nothing.
    LRSample none(three_loci(), {0, 0, 0});
    const PairResult rec0 = run_pair(none.hs.sample, s, 0, 1, 4, true);
    EXPECT_EQ(rec0.result, 1.0L);
    EXPECT_EQ(rec0.done, 0);
    EXPECT_EQ(rec0.sd, 0.0);
}

TEST(LDLikelihoodRatio, BatchesOfPermutations)
{
    const struct {
        int N, done;
    } cases[] = {{1, 2}, {1000, 31 * 33}, {0, 0}};
    for (const auto& c : cases) {
        LRSample a(three_loci());
        settings s;
        seed_generator(6);
        const PairResult r = run_pair(a.hs.sample, s, 0, 2, c.N);
        EXPECT_EQ(r.done, c.done) << c.N;
        if (c.N < 1) {
            EXPECT_EQ(r.p, 1.0);
            EXPECT_EQ(r.sd, 0.0);
            EXPECT_GT(r.statistic, 0.0);
        }
    }
}

TEST(LDLikelihoodRatio, StopEndsThePairTestAtItsNextPermutation)
{
    LRSample a(three_loci());
    settings s;
    s.PrecisionOnPValueLD = 0.125;
    const double saved_work = WorkTotal.load();
    WorkTotal.store(1.0);
    clear_run_requests();
    request_stop();
    seed_generator(9);
    const PairResult r = run_pair(a.hs.sample, s, 0, 1, 100);
    EXPECT_EQ(r.result, -1000.0L);
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(r.p, 1.0);
    EXPECT_EQ(r.sd, 0.125);
    clear_run_requests();
    WorkTotal.store(saved_work);
}

// The report of all pairs with N permutations, MakeExactTestLD set, and its log.
std::string report(LRSample& a, int N, std::string* log_text = nullptr, settings* used = nullptr)
{
    settings local;
    settings& s = used ? *used : local;
    s.MakeExactTestLD = 1;
    std::ostringstream out;
    s.ResultStream = &out;
    int starts = 2, it = 100;
    double eps = 1e-7;
    seed_generator(12);
    kavr_test::LogCapture log;
    a.hs.sample.calc_all_link_des(out, a.hs.sample.phenotypes, s, &starts, &N, &it, &eps);
    s.ResultStream = nullptr;
    if (log_text) *log_text = log.renumbered();
    return out.str();
}

// The permutations' EM runs go side by side, in chunks, on as many threads as asked: the report of every pair,
// with three starts (two side by side and one alone), and the next draw are the same on one thread and on four.
// In the two smaller samples a task takes several permutations, the last task fewer; in the largest a task
// takes one. The permutations need two chunks in the middle sample on one thread and in the largest on four.
TEST(LDLikelihoodRatio, ReportDoesNotDependOnTheThreads)
{
    const auto copies = [](int n) {
        std::vector<HandIndividual> all;
        for (int copy = 0; copy < n; ++copy)
            for (const HandIndividual& h : three_loci()) all.push_back(h);
        return all;
    };
    for (const std::vector<HandIndividual>& individuals : {three_loci(), copies(4), copies(24)}) {
        SCOPED_TRACE(individuals.size());
        std::string reports[2];
        long double after[2];
        const int threads[2] = {1, 4};
        for (int t = 0; t < 2; ++t) {
            kavr::set_worker_threads(threads[t]);
            LRSample a(individuals);
            settings s;
            s.InitialCondEMLD = 3;
            reports[t] = report(a, 150, nullptr, &s);
            after[t] = next_draw();
        }
        kavr::set_worker_threads(0);
        EXPECT_EQ(reports[0], reports[1]);
        EXPECT_EQ(after[0], after[1]);
        EXPECT_NE(reports[0].find("(156 permutations done)"), std::string::npos);
    }
    EXPECT_GE(kavr::pooled_threads(), 1);
}

// The report on a sample with one locus and on a pair with a monomorphic locus.
TEST(LDLikelihoodRatio, ReportOfOneLocusAndOfAMonomorphicPair)
{
    {
        LRSample a({{{"A"}, {"B"}, 2.0}, {{"A"}, {"A"}, 1.0}});
        settings s;
        const std::string text = report(a, 10, nullptr, &s);
        EXPECT_NE(text.find("\nThe permutation test is not possible with only 1 locus\n"), std::string::npos);
        EXPECT_NE(text.find("Locus:     0\n---------------------------------------------------------------------\n"
                            "           0\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("          ----\nLocus  # |  0|\n          ----\n       0 |  * \n"), std::string::npos)
            << text;
        EXPECT_EQ(s.PrintFlagHistogramLD, 2);
    }
    {
        LRSample a(three_loci(), {1, 0, 1});
        const std::string text = report(a, 4);
        EXPECT_NE(text.find("Pair(0, 1)\n          LnLHood LD :    0.00000          LnLHood LE :    0.00000\n"
                            "          Exact P=  1.00000  +-   0.00000 (0 permutations done)     "
                            "Chi-square test value= 0.00000 (P =  1.00000,  0 d.f.)\n"),
                  std::string::npos)
            << text;
    }
}

int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Where a pair's test did not reach a value, its field reads N.A.: no P without a permutation, no statistic and
// no chi-square P without a likelihood (and no permutation either), no chi-square P without a degree of freedom.
TEST(LDLikelihoodRatio, ReportShowsNoValueWhereTheTestDidNotReach)
{
    const std::vector<HandIndividual> one_locus_monomorphic = {
        {{"A", "x"}, {"B", "x"}, 2.0}, {{"A", "x"}, {"A", "x"}, 1.0}, {{"B", "x"}, {"C", "x"}, 1.0}};
    const struct Case {
        const char* name;
        std::vector<HandIndividual> individuals;
        std::vector<int> flags;
        int starts, N;
        bool recessive;
        std::vector<std::pair<std::string, int>> expected;  // a text of the report and how often it appears
        const char* linked;  // the histogram's counts, when known
        std::string log;
        bool draws;  // whether a permutation or a start drew from the generator
    } cases[] = {
        {"no permutation", three_loci(), {}, 2, 0, false,
         {{"Exact P=     N.A.  +-      N.A. (0 permutations done)", 3},
          {"Chi-square test value=    N.A.", 0},
          {"LnLHood LD :       N.A.", 0}},
         "           0    0    0\n",
         "   1 #[WARNING # 1] from function \"Population::calc_all_link_des()\" : invalid number of batches\n",
         true},
        {"no EM start", three_loci(), {}, 0, 4, false,
         {{"LnLHood LD :       N.A.", 3},
          {"Exact P=     N.A.  +-      N.A. (0 permutations done)", 3},
          {"Chi-square test value=    N.A. (P =     N.A.,  4 d.f.)", 3}},
         "           0    0    0\n",
         "   1 #[WARNING # 1] from function \"Population::calc_ML_hapl_freq_hill95_LD()\" : a phenotype has zero "
         "probability\n"
         "   2 #[WARNING # 2] from function \"Population::calc_ML_hapl_freq_hill95_LD()\" : a phenotype has zero "
         "probability\n"
         "   3 #[WARNING # 3] from function \"Population::calc_ML_hapl_freq_hill95_LD()\" : a phenotype has zero "
         "probability\n",
         false},
        {"recessive data, one locus monomorphic", one_locus_monomorphic, {1, 0}, 2, 4, true,
         {{"(6 permutations done)", 1}, {"(P =     N.A.,  0 d.f.)", 1}, {"Chi-square test value=    N.A.", 0}},
         nullptr, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LRSample a(c.individuals, c.flags);
        settings s;
        s.InitialCondEMLD = c.starts;
        s.RecessiveAllelesEM = c.recessive ? 1 : 0;
        std::string log;
        seed_generator(12);
        const long double first = next_draw();
        const std::string text = report(a, c.N, &log, &s);
        // Without a likelihood no permutation runs.
        EXPECT_EQ(next_draw() != first, c.draws);
        for (const auto& [part, times] : c.expected) EXPECT_EQ(count_of(text, part), times) << part << "\n" << text;
        EXPECT_EQ(count_of(text, "nan"), 0) << text;
        // A P no test gave counts no pair as linked.
        if (c.linked) {
            EXPECT_EQ(count_of(text, std::string("---\n") + c.linked), 1) << text;
        }
        EXPECT_EQ(log, c.log);
    }
}

}  // namespace
