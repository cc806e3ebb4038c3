// The EM core against independent routes: a brute-force maximum of the two-locus likelihood, the estimates of
// r-cran-haplo.stats on three multi-allelic loci (stored output of the script in tests/data/phase/oracles), the
// closed form of the bootstrap standard deviation of one locus, and the merging of identical phenotypes; then
// its edge cases (homozygotes only, no iteration, stops, inbreeding fixed or estimated, compaction) and the
// identity of serial and parallel starts.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "em_test_support.h"
#include "foundation/parallel.h"
#include "foundation/random.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/phase_fixtures.h"

namespace {

using kavr_test::HandIndividual;
using kavr_test::HandSample;

// The log-likelihood the core returns when no start has run. It is compared with EXPECT_EQ, so it
// must stay exactly the value the core uses.
constexpr long double impossible = -3.4028234663852886e38L;

// ran3 begins its sequence anew when it is given a negative number, hence the sign change; seed
// must be positive. Seeding right before a run keeps its starting frequencies independent of the
// draws made by earlier tests.
void seed_generator(int seed)
{
    int s = -seed;
    ran3(&s);
}

// The -7 in distinct is a marker no count of maxima can equal: if it is still there after a run,
// the core returned without writing the count.
struct Estimate {
    long double log_lik = 0.0L;
    int distinct = -7;
    double inbreeding = 0.0;
};

// Estimated frequencies come back in table, the rest in the Estimate. The inbreeding argument goes
// in as the starting value and comes out as the core leaves it: with use_inbreeding 1, a value of
// 0.0 asks for an estimate, while a value such as 0.25 is kept fixed. The core also writes to
// phen, so tests that run it several times on one sample hand it a copy of the phenotypes.
Estimate run_core(Population& sample, TPhenDB& phen, TPopHaploDB& table, settings& s, int starts, int iterations,
                  double epsilon, int use_inbreeding = 0, double inbreeding = 0.0, int compact = 0)
{
    Estimate e;
    e.inbreeding = inbreeding;
    e.log_lik = Population::calc_ML_hapl_freq_hill95_LD(sample, phen, table, s, e.distinct, use_inbreeding,
                                                         e.inbreeding, nullptr, nullptr, compact, starts, iterations,
                                                         epsilon);
    return e;
}

// ---- oracle 1: two biallelic loci, brute force over p(AB) ------------------------------------------------------

TEST(EMCore, TwoBiallelicLociReachTheBruteForceMaximum)
{
    // The middle cell counts the double heterozygotes (10, 30 and 12 here), the only individuals
    // whose two haplotypes are not settled by their genotype.
    const int cases[][3][3] = {
        {{5, 3, 1}, {4, 10, 2}, {1, 3, 6}},
        {{1, 4, 0}, {2, 30, 3}, {3, 3, 3}},  // a likelihood with two local maxima
        {{2, 0, 0}, {0, 12, 0}, {0, 0, 1}},  // double heterozygotes mostly
    };
    for (const auto& c : cases) {
        HandSample hs(kavr_test::two_locus_sample(c));
        settings s;
        TPopHaploDB table;
        seed_generator(4711);
        // Many starts are needed because a single one may end in the lower of two local maxima,
        // and the small epsilon keeps the remaining error below the tolerances that follow.
        const Estimate e = run_core(hs.sample, hs.sample.phenotypes, table, s, 60, 100000, 1e-12);
        double pA = 0, pB = 0;
        // With the allele frequencies pA and pB given, one unknown remains, x = p(AB); the
        // expected p(Ab) and p(aB) follow as pA - x and pB - x.
        const auto [x, L] = kavr_test::brute_force_maximum(c, pA, pB);
        auto f = kavr_test::frequencies(table);
        EXPECT_NEAR(f["A B"], x, 1e-6);
        EXPECT_NEAR(f["A b"], pA - x, 1e-6);
        EXPECT_NEAR(f["a B"], pB - x, 1e-6);
        EXPECT_NEAR(static_cast<double>(e.log_lik), L, 1e-9);
        // Ties the returned likelihood to the frequencies in the table. The core reports the
        // likelihood of its last E-step, so the two agree only once the frequencies have settled.
        EXPECT_NEAR(static_cast<double>(e.log_lik), kavr_test::direct_log_likelihood(hs.sample.phenotypes, f), 1e-6);
    }
}

// ---- oracle 2: haplo.stats on three multi-allelic loci --------------------------------------------------------

TEST(EMCore, ThreeLociAgreeWithHaploStats)
{
    const std::string dir = std::string(KAVR_TEST_DATA) + "/phase/oracles/";
    std::ifstream data(dir + "three_loci_40.txt");
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(data, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<std::string> r(6);
        for (auto& f : r) fields >> f;
        rows.push_back(r);
    }
    // A data file that cannot be opened yields no rows and ends the test here, before an empty
    // sample reaches the core.
    ASSERT_EQ(rows.size(), 40u);
    std::vector<HandIndividual> individuals;
    // Columns 0, 2 and 4 form the first haplotype and 1, 3 and 5 the second, so the two alleles of
    // a locus stand side by side in the file.
    for (const auto& r : rows)
        individuals.push_back({{r[0].c_str(), r[2].c_str(), r[4].c_str()}, {r[1].c_str(), r[3].c_str(), r[5].c_str()}});
    HandSample hs(individuals);

    std::ifstream oracle(dir + "haplo_stats_output.txt");
    std::string word;
    double their_lnlike = 0;
    oracle >> word >> their_lnlike;
    std::map<std::string, double> theirs;
    // The key is the three alleles joined by single spaces, which must be the form
    // kavr_test::frequencies uses, as the two maps are matched by these strings.
    for (std::string a, b, c; oracle >> a >> b >> c;) oracle >> theirs[a + " " + b + " " + c];
    ASSERT_FALSE(theirs.empty());

    settings s;
    TPopHaploDB table;
    seed_generator(99);
    const Estimate e = run_core(hs.sample, hs.sample.phenotypes, table, s, 100, 100000, 1e-12);
    const auto ours = kavr_test::frequencies(table);
    // A haplotype the oracle does not list counts as 0 there, so the core may keep it as long as
    // its frequency stays within 1e-4. The loop after this one checks the other direction, where a
    // missing haplotype is an error.
    for (const auto& [h, f] : ours) {
        const auto t = theirs.find(h);
        EXPECT_NEAR(f, t == theirs.end() ? 0.0 : t->second, 1e-4) << h;
    }
    for (const auto& [h, f] : theirs) EXPECT_TRUE(ours.count(h)) << h;
    // The oracle's likelihood is recomputed from its frequencies with the helper used for the
    // core, so both sides follow one definition of the likelihood.
    EXPECT_NEAR(static_cast<double>(e.log_lik), kavr_test::direct_log_likelihood(hs.sample.phenotypes, theirs), 1e-3);
}

// ---- oracle 3: one locus, bootstrap standard deviations -------------------------------------------------------

TEST(EMCore, BootstrapOfOneLocusHasTheBinomialStandardDeviation)
{
    // 50 individuals at one locus with alleles of frequencies 0.5, 0.3 and 0.2.
    std::vector<HandIndividual> individuals = {
        {{"P"}, {"P"}, 12.0}, {{"P"}, {"Q"}, 14.0}, {{"P"}, {"R"}, 12.0}, {{"Q"}, {"Q"}, 3.0},
        {{"Q"}, {"R"}, 4.0},  {{"R"}, {"R"}, 5.0},
    };
    HandSample hs(individuals);
    settings s;
    s.NumInitCondBootstrapEM = 1;
    TPopHaploDB table;
    seed_generator(321);
    // Fills the table with the haplotypes and frequencies the bootstrap then works on, so it must
    // come first. One start is enough: at one locus no phase is open and the estimate is a plain
    // count of alleles.
    run_core(hs.sample, hs.sample.phenotypes, table, s, 1, 1000, 1e-10);
    const int replicates = 2000;
    Population::bootstrap_EM_frequencies(hs.sample, hs.sample.phenotypes, table, s, 1, replicates, 1000, 1e-7);
    for (int k = 0; k < table.haplotypes.item_count; ++k) {
        const TPopHaplotype& h = *table.haplotypes[k];
        // 50 individuals carry 100 gene copies; for P at 0.5 this gives sqrt(0.5 * 0.5 / 100) =
        // 0.05.
        const double expected = std::sqrt(h.frequency * (1 - h.frequency) / 100.0);
        // After the bootstrap rep_sum_sq is read as a standard deviation, whereas rep_sum is still
        // a sum over the replicates and has to be divided by their number. The mean may be off by
        // four standard errors, for P 4 * 0.05 / sqrt(2000), about 0.0045.
        EXPECT_NEAR(h.rep_sum_sq, expected, 0.1 * expected) << kavr_test::key_of(h);
        EXPECT_NEAR(h.rep_sum / replicates, h.frequency, 4 * expected / std::sqrt(1.0 * replicates));
    }
}

// ---- oracle 4: merged phenotypes give the same estimates -------------------------------------------------------

TEST(EMCore, MergingIdenticalPhenotypesChangesNoEstimate)
{
    for (const int use_inbreeding : {0, 1}) {
        std::map<std::string, double> estimates[2];
        for (const int merge : {0, 1}) {
            Project project;
            project.calc_settings.TaskNumber = HAPLOTYPE_FREQ_TASK;
            ASSERT_EQ(kavr_test::prepare_phase_fixture(project, "microsat_unphased"), 1);
            settings& s = project.calc_settings;
            // Set after the fixture has been prepared, so that the value under test is the one in
            // force during the run.
            s.EMCheckPhenRedundancy = merge;
            PopGenetics& sample = kavr_test::phase_sample(project, 1);
            seed_generator(5);
            const Estimate e = run_core(sample, sample.phenotypes, sample.haplotype_freqs, s, 30, 100000, 1e-12,
                                        use_inbreeding, 0.0);
            estimates[merge] = kavr_test::frequencies(sample.haplotype_freqs);
            double sum = 0.0;
            for (const auto& [h, f] : estimates[merge]) sum += f;
            EXPECT_NEAR(sum, 1.0, 1e-12) << "merge " << merge << " inbreeding " << use_inbreeding;
            if (use_inbreeding) {
                EXPECT_GT(e.inbreeding, 0.0);
            }
            project.clean_up();
        }
        // The sizes are compared first because estimates[1][h] inserts a missing haplotype with
        // frequency 0, which would pass unnoticed if f were below 1e-10.
        ASSERT_EQ(estimates[0].size(), estimates[1].size());
        for (const auto& [h, f] : estimates[0]) EXPECT_NEAR(f, estimates[1][h], 1e-10) << h;
    }
}

// ---- edge cases ---------------------------------------------------------------------------------------------

TEST(EMCore, HomozygotesOnlyConvergeAtTheSecondIteration)
{
    HandSample hs({{{"A", "B"}, {"A", "B"}, 3.0}, {{"C", "D"}, {"C", "D"}, 1.0}, {{"A", "D"}, {"A", "D"}, 4.0}});
    settings s;
    TPopHaploDB table;
    seed_generator(1);
    // One iteration already gives 2n / G; a second one finds nothing changed, and every start then reaches the
    // same likelihood (the likelihood is that of the last E-step).
    for (const int iterations : {1, 2, 50}) {
        TPhenDB phen(hs.sample.phenotypes);
        TPopHaploDB t;
        const Estimate e = run_core(hs.sample, phen, t, s, 3, iterations, 1e-9);
        auto f = kavr_test::frequencies(t);
        // The weights 3, 1 and 4 make 8 individuals and 16 gene copies; the 3 homozygotes of A B
        // hold 6 of them.
        EXPECT_DOUBLE_EQ(f["A B"], 6.0 / 16);
        EXPECT_DOUBLE_EQ(f["C D"], 2.0 / 16);
        EXPECT_DOUBLE_EQ(f["A D"], 8.0 / 16);
        // After a single iteration the likelihood is still that of the random starting
        // frequencies, which may differ from start to start, so the count of maxima is not checked
        // then.
        if (iterations > 1) {
            EXPECT_EQ(e.distinct, 1);
        }
        for (int k = 0; k < phen.phenotypes.item_count; ++k) EXPECT_EQ(phen.phenotypes[k]->homozygous, 1);
    }
}

TEST(EMCore, NoIterationGivesTheLikelihoodOfTheBestStart)
{
    HandSample hs({{{"A", "B"}, {"a", "b"}, 2.0}, {{"A", "b"}, {"A", "B"}, 1.0}, {{"a", "b"}, {"a", "B"}, 1.0}});
    settings s;
    TPopHaploDB table;
    seed_generator(8);
    // With 0 iterations the table must hold the untouched starting frequencies of the best of the
    // four starts; those of another start would not reproduce the returned likelihood.
    const Estimate e = run_core(hs.sample, hs.sample.phenotypes, table, s, 4, 0, 1e-9);
    EXPECT_NEAR(static_cast<double>(e.log_lik),
                kavr_test::direct_log_likelihood(hs.sample.phenotypes, kavr_test::frequencies(table)), 1e-9);
}

TEST(EMCore, StopRequests)
{
    HandSample hs({{{"A", "B"}, {"a", "b"}, 2.0}, {{"A", "b"}, {"A", "B"}, 1.0}});
    // A stop flag already set: nothing is done.
    {
        settings s;
        s.StopFlag = 1;
        TPopHaploDB table;
        TPhenDB phen(hs.sample.phenotypes);
        const Estimate e = run_core(hs.sample, phen, table, s, 3, 100, 1e-9);
        EXPECT_EQ(e.log_lik, -1000.0L);
        EXPECT_EQ(e.distinct, -7);
        EXPECT_EQ(table.haplotypes.item_count, 0);
    }
    // A stop requested while the starts run: -1000 after the start in which it came, that start's frequencies
    // in the table, the count of maxima and the coefficient as the caller left them.
    {
        settings s;
        TPhenDB phen(hs.sample.phenotypes);
        TPopHaploDB table;
        // A single start with the same seed serves as the reference: the stopped run below is
        // seeded alike, so its first start must end with these frequencies.
        seed_generator(3);
        run_core(hs.sample, phen, table, s, 1, 100, 1e-9, 1, 0.0);
        const auto first_start = kavr_test::frequencies(table);

        TPhenDB phen2(hs.sample.phenotypes);
        TPopHaploDB table2;
        seed_generator(3);
        WorkTotal = 1.0;
        WorkDone = 0.0;
        clear_run_requests();
        // The request is pending before the core is called, yet the first start still runs to its
        // end, unlike with StopFlag, which leaves the table empty.
        request_stop();
        const Estimate e = run_core(hs.sample, phen2, table2, s, 3, 100, 1e-9, 1, 0.0);
        clear_run_requests();
        // The requests and work counters are global and would otherwise carry over into later
        // tests.
        WorkTotal = 0.0;
        EXPECT_EQ(e.log_lik, -1000.0L);
        EXPECT_EQ(e.distinct, -7);
        EXPECT_EQ(e.inbreeding, 0.0);
        // One start accounts for 100 units, its full limit of iterations; had all three run, the
        // total would be 300.
        EXPECT_EQ(WorkDone.load(), 100.0);
        EXPECT_EQ(kavr_test::frequencies(table2), first_start);
    }
}

TEST(EMCore, InbreedingFixedOrEstimated)
{
    HandSample hs({{{"A", "B"}, {"A", "B"}, 6.0}, {{"a", "b"}, {"a", "b"}, 5.0}, {{"A", "B"}, {"a", "b"}, 3.0},
                   {{"A", "b"}, {"a", "B"}, 1.0}, {{"A", "b"}, {"A", "b"}, 2.0}});
    settings s;
    {
        TPhenDB phen(hs.sample.phenotypes);
        TPopHaploDB table;
        seed_generator(11);
        // A coefficient other than 0 is held fixed, so it must come back unchanged and also be
        // stored in the phenotype table.
        const Estimate e = run_core(hs.sample, phen, table, s, 5, 10000, 1e-12, 1, 0.25);
        EXPECT_EQ(e.inbreeding, 0.25);
        EXPECT_EQ(phen.inbreeding, 0.25);
    }
    TPhenDB phen(hs.sample.phenotypes);
    TPopHaploDB table;
    seed_generator(11);
    const Estimate e = run_core(hs.sample, phen, table, s, 5, 10000, 1e-12, 1, 0.0);
    EXPECT_GT(e.inbreeding, 0.0);
    EXPECT_LT(e.inbreeding, 1.0);
    // The table ends with the coefficient of the best start, the one returned.
    EXPECT_EQ(phen.inbreeding, e.inbreeding);
    double sum = 0.0;
    for (const auto& [h, f] : kavr_test::frequencies(table)) sum += f;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // At the estimate, f is the expected share of autozygous individuals given the frequencies.
    double S = 0.0;
    for (int k = 0; k < phen.phenotypes.item_count; ++k) {
        const TPhenotype& ph = *phen.phenotypes[k];
        if (!ph.homozygous) continue;
        const double p = ph.genotypes[0]->hapl1->frequency;
        // A homozygote for a haplotype of frequency p has probability f * p + (1 - f) * p * p, of
        // which the first term is autozygous; dividing by p gives the share f / (f + (1 - f) * p).
        // For f = 0.25 and p = 0.5 that is 0.25 / 0.625 = 0.4. Heterozygotes cannot be autozygous
        // and are skipped, yet they count in the sample size that S is divided by.
        S += e.inbreeding * ph.count / (e.inbreeding + (1 - e.inbreeding) * p);
    }
    EXPECT_NEAR(S / phen.sample_size(), e.inbreeding, 1e-6);
}

TEST(EMCore, DistinctMaximaAndNoStart)
{
    HandSample hs(kavr_test::two_locus_sample((const int[3][3]){{1, 4, 0}, {2, 30, 3}, {3, 3, 3}}));
    settings s;
    {
        TPhenDB phen(hs.sample.phenotypes);
        TPopHaploDB table;
        seed_generator(2);
        EXPECT_EQ(run_core(hs.sample, phen, table, s, 1, 10000, 1e-12).distinct, 1);
    }
    {
        // Both local maxima of this likelihood are found among 40 starts.
        TPhenDB phen(hs.sample.phenotypes);
        TPopHaploDB table;
        seed_generator(2);
        // The tight epsilon brings starts that climb the same maximum to nearly equal likelihoods,
        // so that they are not counted as separate maxima.
        EXPECT_EQ(run_core(hs.sample, phen, table, s, 40, 100000, 1e-13).distinct, 2);
    }
    // No start: the impossible likelihood and a warning; no frequency is read from an unfilled buffer.
    kavr_test::LogCapture log;
    TPhenDB phen(hs.sample.phenotypes);
    TPopHaploDB table;
    const Estimate e = run_core(hs.sample, phen, table, s, 0, 100, 1e-9);
    EXPECT_EQ(e.log_lik, impossible);
    EXPECT_EQ(e.distinct, 0);
    for (int k = 0; k < table.haplotypes.item_count; ++k) EXPECT_EQ(table.haplotypes[k]->frequency, 0.0);
    EXPECT_EQ(log.renumbered(),
              "   1 #[WARNING # 1] from function \"Population::calc_ML_hapl_freq_hill95_LD()\" : a phenotype has zero "
              "probability\n");
}

TEST(EMCore, CompactionDropsMonomorphicLoci)
{
    HandSample hs({{{"A", "M", "B"}, {"a", "M", "b"}, 2.0}, {{"A", "M", "b"}, {"A", "M", "B"}, 1.0}});
    settings s;
    TPopHaploDB table;
    seed_generator(6);
    run_core(hs.sample, hs.sample.phenotypes, table, s, 2, 100, 1e-9, 0, 0.0, 1);
    ASSERT_GT(table.haplotypes.item_count, 0);
    // Of the three loci the middle one has the single allele M, so two alleles per haplotype
    // remain.
    for (int k = 0; k < table.haplotypes.item_count; ++k) EXPECT_EQ(table.haplotypes[k]->alleles.item_count, 2);
    ASSERT_NE(table.poly_loci, nullptr);
    EXPECT_EQ(table.poly_loci[1], 0);
    TPopHaplotype ab;
    ab.alleles.Add(kavr_test::allele(hs.db, 0, "A"));
    // The haplotype has two alleles after compaction, but the allele itself is still looked up
    // under its original locus number, 2 and not 1.
    ab.alleles.Add(kavr_test::allele(hs.db, 2, "B"));
    EXPECT_NE(table.find(ab), nullptr);
}

// ---- serial and parallel starts ----------------------------------------------------------------------------------

TEST(EMCore, ParallelStartsGiveTheSerialResult)
{
    // 60 individuals at 8 loci of 3 alleles: enough resolutions for the starts to run on several threads.
    std::vector<std::vector<std::string>> names(60, std::vector<std::string>(16));
    unsigned x = 12345;
    for (auto& ind : names)
        for (auto& a : ind) {
            // A fixed linear congruential generator gives the same data with any standard library;
            // the unsigned product wraps around by definition. The allele is taken from the higher
            // bits, as the low bits of such a generator repeat after short periods.
            x = x * 1103515245u + 12345u;
            a = std::string(1, static_cast<char>('A' + (x >> 16) % 3));
        }
    std::vector<HandIndividual> individuals;
    for (const auto& ind : names) {
        HandIndividual h;
        for (int l = 0; l < 8; ++l) {
            // Entries 2l and 2l + 1 are the two alleles at locus l, for example 6 and 7 at locus
            // 3.
            h.first.push_back(ind[2 * l].c_str());
            h.second.push_back(ind[2 * l + 1].c_str());
        }
        individuals.push_back(h);
    }
    std::string results[2];
    for (const int threads : {1, 4}) {
        kavr::set_worker_threads(threads);
        HandSample hs(individuals);
        settings s;
        TPopHaploDB table;
        seed_generator(77);
        // Nine starts do not divide evenly among four threads, so the result must not depend on
        // which thread runs which start.
        const Estimate e = run_core(hs.sample, hs.sample.phenotypes, table, s, 9, 200, 1e-9, 1, 0.0);
        std::ostringstream out;
        // 17 significant digits identify a double uniquely, so equal strings mean equal doubles,
        // not merely close ones.
        out.precision(17);
        out << static_cast<double>(e.log_lik) << ' ' << e.distinct << ' ' << e.inbreeding << '\n';
        for (int k = 0; k < table.haplotypes.item_count; ++k) out << table.haplotypes[k]->frequency << '\n';
        results[threads == 1 ? 0 : 1] = out.str();
    }
    // The thread count is a global setting, so it must not stay at 4 for the tests that follow.
    kavr::set_worker_threads(0);
    EXPECT_EQ(results[0], results[1]);
}

}  // namespace
