// Comparisons of every pair of samples: FST, Va, PiX and PiXY against a two-sample AMOVA summed over all pairs of
// gene copies; permutation P values against the exact P of all arrangements of tiny pairs (gene copies and whole
// individuals, a second sample of one unit included); the printed section and batch rows against goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "amova/amova.h"
#include "amova/pairwise.h"
#include "output/sum_stat.h"
#include "support/amova_run.h"
#include "support/amova_world.h"

namespace {

// The run folder holds project files shared by name with the cases below; the pairwise folder
// holds the goldens of the table test.
const std::string kRun = std::string(KAVR_TEST_DATA) + "/run/";
const std::string kData = std::string(KAVR_TEST_DATA) + "/amova/pairwise/";

// A project run through the engine with pairwise FST only; the engine is kept for its matrices.
struct PairRun {
    // Members are destroyed from the last to the first, so the engine goes before the record, the
    // result stream, the project and the folder it was built on. Keep it declared after them.
    kavr_test::TempFolder folder;
    Project project;
    std::ostringstream result;
    amova_results record;
    std::unique_ptr<Amova> engine;
    std::string batch[8];
    std::string log;

    // The fixed settings come first and the caller's lines are appended, so a test adds switches
    // without restating the task. Batch files are read back only when batch_files is true;
    // otherwise the batch strings stay empty.
    PairRun(const std::string& path, const std::string& settings_text, bool batch_files = false)
    {
        EXPECT_TRUE(kavr_test::read_amova_inputs(project, path,
                                                 "TaskNumber=1024\nHaplAMOVA=0\nLocByLocAMOVA=0\n" + settings_text,
                                                 folder, result));
        settings& s = project.calc_settings;
        const std::string program = folder.at("");
        // The flags are read from this file by the next call, so it must be written first. Its
        // first line is the program folder; the _PAIRWISE_DIST_ line is added only for a run that
        // wants the batch files.
        kavr_test::TempFolder::write(folder.at("glbstreams.txt"),
                                     program + "\n" + (batch_files ? "_PAIRWISE_DIST_\n" : ""));
        read_global_flags(program.c_str());
        // The log stream is kept across the initialization of the globals and put back, so that
        // whatever that call leaves in it does not reach the capture made below.
        std::ostream* const saved_log = log_stream;
        initialize_kavrelin_global_objects();
        log_stream = saved_log;
        std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "project.kzp");
        kavr_test::LogCapture capture;
        kavr_test::prepare_for_amova(project);
        DistMat& m = project.distance_matrix;
        // Conventional FST works on a unit matrix: it is resized to 2 and marked unit, while the
        // label count is still that of the haplotype list. The other branch builds a real matrix
        // of differences, which is the one the brute-force comparisons read through d().
        if (s.ComputeConventionalFST) {
            m.reset();
            m.resize(2);
            m.unit = 1;
            m.label_count = project.haplotype_list.definitions.item_count;
        } else {
            kavr_test::make_difference_matrix(project);
        }
        project.haplotype_list.associate_with2(m);
        // The generator is seeded after all preparation and directly before the engine is built,
        // so the permutations, and the P values and goldens that rest on them, repeat from run to
        // run. The log and the result are emptied here too, leaving just what the engine writes.
        int seed = -777;
        kavr::ran3_seed(&seed);
        capture.clear();
        result.str("");
        engine = std::make_unique<Amova>(s, project.structure, project.samples, m, project.haplotype_list,
                                         project.allele_db, project.mantel, 1, 0, record);
        // The streams are closed before the batch files are read back, so that buffered rows are
        // in the files by then.
        close_global_streams();
        // The order here fixes the meaning of batch[f]; the table test labels the same eight
        // entries through its own list of names, so the two lists must change together.
        const char* files[8] = {"pairdist.sum", "FSTdist.sum", "VCompdist.sum", "pairdiff.sum",
                                "tau_uneq.sum", "coanst_c.sum", "slatkin.sum", "NM_value.sum"};
        for (int f = 0; f < 8; ++f)
            if (batch_files) batch[f] = kavr_test::TempFolder::read(folder.at(files[f]));
        log = capture.renumbered();
    }
    const PairwiseMatrices& m() const
    {
        // An engine that made no comparisons leaves this pointer null. Throwing with the task
        // number and the captured log shows the reason in the test report instead of a crash.
        if (!engine->pairwise) throw std::runtime_error("no comparisons; tasks " + std::to_string(project.calc_settings.TaskNumber) + "\n" + log);
        return *engine->pairwise;
    }
    Population& sample(int number)
    {
        // The search goes by the sample's number and not by its place in the list, and a number
        // that is absent throws.
        for (int i = 0; i < project.samples.populations.item_count; ++i)
            if (project.samples.populations[i]->number == number) return *project.samples.populations[i];
        throw std::runtime_error("no sample");
    }
    // Distance-matrix rows of the sample's gene copies, as its AMOVA list holds them.
    std::vector<int> copies(int number)
    {
        const Population& p = sample(number);
        const MY_TIArrayAsVector<PHaploDef>& list =
            project.profile.GenotypicData ? p.gene_copy_list : p.haplotypes;
        // A haplotype with count 3 gives its row three times, so the length of the vector is the
        // number of gene copies. The order matters to exact_p, which with a unit of 2 takes
        // entries 0 and 1, then 2 and 3, as individuals.
        std::vector<int> rows;
        for (int e = 0; e < list.item_count; ++e)
            for (int c = 0; c < list.slots[e]->count; ++c) rows.push_back(list.slots[e]->definition->label_index);
        return rows;
    }
    double d(int h, int k) { return project.distance_matrix(h, k); }
};

// A haplotypic DNA project of `count` samples whose [[Samples]] lines are `samples`.
std::string dna_project(int count, const std::string& samples)
{
    // The count goes into NbSamples as given and is not checked against the text, so the caller
    // must pass the number of sample blocks it wrote.
    return "[Profile]\n  Title = \"pairs\"\n  NbSamples = " + std::to_string(count) +
           "\n  DataType = DNA\n  GenotypicData = 0\n  LocusSeparator = NONE\n[Data]\n  [[Samples]]\n" + samples;
}

struct TwoSample {
    double fst, va, pix_a, pix_b, pixy;
};

// The two-sample AMOVA by gene copies: SSDs from the sum over every pair of copies.
TwoSample brute_force(PairRun& run, const std::vector<int>& a, const std::vector<int>& b)
{
    // Each unordered pair of copies is counted once (i below j), which is why the sums are divided
    // by n and not by 2n further down. A sample of one copy gives 0.
    const auto within = [&](const std::vector<int>& v) {
        double s = 0.0;
        for (std::size_t i = 0; i < v.size(); ++i)
            for (std::size_t j = i + 1; j < v.size(); ++j) s += run.d(v[i], v[j]);
        return s;
    };
    double cross = 0.0;
    for (int x : a)
        for (int y : b) cross += run.d(x, y);
    const double na = a.size(), nb = b.size(), n = na + nb;
    const double sa = within(a), sb = within(b);
    const double sswp = sa / na + sb / nb;
    // The total sum of squares less the part within samples. For two single copies at distance 2
    // the cross sum is 2, so this is 2/2 - 0 = 1.
    const double ssap = (sa + sb + cross) / n - sswp;
    // With n of 2 there are no degrees of freedom within samples and 1/(n - 2) would divide by
    // zero. The large factor stands in for it; it multiplies a sum that is 0 for two single
    // copies, so Vw is 0.
    const double vw = sswp * (n > 2 ? 1.0 / (n - 2) : 100000.0);
    // Two samples leave one degree of freedom among them, so the sum of squares is also the mean
    // square. The divisor corrects for unequal sizes: 4 copies and 1 give 5 - 17/5 = 1.6, and two
    // equal samples of 2 give 4 - 8/4 = 2.
    const double va = (ssap - vw) / (n - (na * na + nb * nb) / n);
    TwoSample t;
    t.va = va;
    // Identical copies make both components 0, and the ratio would be 0/0; the other branch then
    // gives 0.
    t.fst = va + vw > 0 ? va / (va + vw) : va * 100000.0;
    // The mean over the n(n - 1)/2 pairs within the sample. A single copy has no pair, so its
    // value is set to 0 to avoid dividing by zero.
    t.pix_a = na > 1 ? sa / (na * (na - 1) / 2) : 0.0;
    t.pix_b = nb > 1 ? sb / (nb * (nb - 1) / 2) : 0.0;
    t.pixy = cross / (na * nb);
    return t;
}

std::string random_dna_project(unsigned seed, int samples)
{
    std::mt19937 gen(seed);
    std::vector<std::string> pool(12);
    for (std::string& h : pool)
        for (int c = 0; c < 10; ++c) h += "ACGT"[gen() % 4];
    std::string text;
    for (int s = 0; s < samples; ++s) {
        std::vector<int> counts(pool.size(), 0);
        const int size = 1 + static_cast<int>(gen() % 9);
        // Sample s draws from five neighbouring haplotypes starting at s % 8, so samples close in
        // number share some and distant ones may share none. The highest index is 4 + 7 = 11, the
        // last of the pool of 12; a larger pool step or range would run past it.
        for (int c = 0; c < size; ++c) ++counts[(gen() % 5) + s % 8];
        text += "    SampleName = \"s" + std::to_string(s) + "\"\n    SampleSize = " + std::to_string(size) +
                "\n    SampleData = {\n";
        for (std::size_t h = 0; h < pool.size(); ++h)
            if (counts[h]) text += "      h" + std::to_string(h) + " " + std::to_string(counts[h]) + " " + pool[h] + "\n";
        text += "    }\n";
    }
    return dna_project(samples, text);
}

// Checks samples numbered 0 to n - 1, using the same number as sample number and as matrix index.
// The differences matrix packs three figures: PiXY above the diagonal, PiX on it, and below it
// PiXY less the mean of the two PiX, hence the swapped indices in the last check.
void expect_agreement(PairRun& run, int n)
{
    const PairwiseMatrices& m = run.m();
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            SCOPED_TRACE("pair " + std::to_string(a) + "," + std::to_string(b));
            const TwoSample t = brute_force(run, run.copies(a), run.copies(b));
            EXPECT_NEAR(m.fst(a, b), t.fst, 1e-9);
            EXPECT_NEAR(m.va(a, b), t.va, 1e-9);
            EXPECT_NEAR(m.differences(a, b), t.pixy, 1e-9);
            EXPECT_NEAR(m.differences(a, a), t.pix_a, 1e-9);
            EXPECT_NEAR(m.differences(b, b), t.pix_b, 1e-9);
            EXPECT_NEAR(m.differences(b, a), t.pixy - (t.pix_a + t.pix_b) / 2, 1e-9);
        }
}

TEST(PairwiseComparisons, AgreeWithTheAmovaOfEveryPairOfGeneCopies)
{
    for (const char* fixture : {"dna_coasts", "microsat_islands", "dna_groups_ungrouped"}) {
        SCOPED_TRACE(fixture);
        PairRun run(kRun + fixture + ".kzp", "ComputeDistanceMatrixAMOVA=1\nNumPermutationsFST=0\n");
        expect_agreement(run, run.project.samples.populations.item_count);
    }
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        kavr_test::TempFolder tmp;
        const std::string path = tmp.at("random.kzp");
        kavr_test::TempFolder::write(path, random_dna_project(seed, 6));
        PairRun run(path, "ComputeDistanceMatrixAMOVA=1\nNumPermutationsFST=0\n");
        expect_agreement(run, 6);
    }
}

TEST(PairwiseComparisons, TwoSingleGeneCopies)
{
    // One copy each at distance d: N = 2, Vw = 0, Va = d/2, FST 1, PiXY = corrected = d; identical copies: 0.
    kavr_test::TempFolder tmp;
    const std::string path = tmp.at("two.kzp");
    kavr_test::TempFolder::write(path,
                                 dna_project(3,
                                 "    SampleName = \"x\"\n    SampleSize = 1\n    SampleData = {\n      p 1 AAAA\n    }\n"
                                 "    SampleName = \"y\"\n    SampleSize = 1\n    SampleData = {\n      q 1 ACCA\n    }\n"
                                 "    SampleName = \"z\"\n    SampleSize = 1\n    SampleData = {\n      p 1\n    }\n"));
    PairRun run(path, "ComputeDistanceMatrixAMOVA=1\nNumPermutationsFST=0\n");
    const PairwiseMatrices& m = run.m();
    // p and q differ at two of their four sites, so d is 2: the sum of squares among samples is 1,
    // the divisor 2 - 2/2 is 1, and Va is 1. Sample z repeats p by name alone, its sequence being
    // given in x.
    EXPECT_DOUBLE_EQ(m.fst(0, 1), 1.0);
    EXPECT_DOUBLE_EQ(m.va(0, 1), 1.0);
    EXPECT_DOUBLE_EQ(m.differences(0, 1), 2.0);
    EXPECT_DOUBLE_EQ(m.differences(1, 0), 2.0);
    EXPECT_DOUBLE_EQ(m.differences(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(m.fst(0, 2), 0.0);
    EXPECT_DOUBLE_EQ(m.va(0, 2), 0.0);
}

// The sums of a shuffled pair taken from the first sample's counts alone equal the direct sums over both samples:
// exactly with integer distances, to rounding with real ones; a diagonal of the block that is not 0 included.
TEST(PairWork, SumsFromTheFirstSampleEqualTheDirectSums)
{
    for (const bool integer : {true, false}) {
        SCOPED_TRACE(integer);
        std::mt19937 draw(3);
        std::uniform_real_distribution<double> real(0.0, 5.0);
        constexpr int kRows = 12;
        kavr_test::AmovaWorld world(kRows);
        for (int i = 0; i < kRows; ++i)
            for (int j = 0; j <= i; ++j)
                world.set_distance(i, j, integer ? static_cast<double>(draw() % 7) : real(draw));
        std::vector<int> first(kRows), second(kRows);
        for (int h = 0; h < kRows; ++h) {
            // The first sample can hold rows 0 to 7 and the second rows 4 to 11, so rows 4 to 7
            // may occur in both, and each sample lacks some rows altogether.
            first[h] = h < 8 ? static_cast<int>(draw() % 4) : 0;
            second[h] = h > 3 ? static_cast<int>(draw() % 4) : 0;
        }
        Population* a = world.add_sample("a", first);
        Population* b = world.add_sample("b", second);
        for (Population* p : {a, b}) p->amova_list = &p->haplotypes;
        PairWork work(kRows);
        ASSERT_TRUE(work.load(*a, *b, world.matrix));
        for (int trial = 0; trial < 40; ++trial) {
            // Each trial shuffles the order left by the one before, and the recount must follow
            // the shuffle before sums are taken, so that both ways of summing see the same
            // arrangement.
            std::shuffle(work.pooled.begin(), work.pooled.end(), draw);
            work.recount();
            const double direct[3] = {work.within_sum(0), work.within_sum(1), work.cross_sum()};
            double from_first[3];
            work.permuted_sums(from_first[0], from_first[1], from_first[2]);
            for (int k = 0; k < 3; ++k) {
                // Whole distances up to 6 and at most 24 copies a sample keep the sums in the
                // thousands, where doubles are exact, so equality can be asked for.
                if (integer) EXPECT_EQ(from_first[k], direct[k]) << trial << " " << k;
                else EXPECT_NEAR(from_first[k], direct[k], 1e-11 * std::fabs(direct[k])) << trial << " " << k;
            }
        }
    }
}

// Exact P of Va: every choice of the second sample's units among the pair's units.
double exact_p(PairRun& run, const std::vector<int>& a, const std::vector<int>& b, int unit, double observed_va,
               bool pixy, double observed_pixy)
{
    std::vector<int> all(a);
    all.insert(all.end(), b.begin(), b.end());
    const int units = static_cast<int>(all.size()) / unit;
    const int in_b = static_cast<int>(b.size()) / unit;
    int hits = 0, total = 0;
    // Each bit of the mask sends one unit to the second sample, and masks with another number of
    // bits than that sample has units are skipped. The walk visits 2 to the power of units masks,
    // so it suits tiny pairs, and units must stay below 32. For x against z below, 5 of 32 masks
    // pass; r alone and q alone both give Va 1.125, being equally far from p.
    for (unsigned mask = 0; mask < (1u << units); ++mask) {
        if (__builtin_popcount(mask) != in_b) continue;
        std::vector<int> x, y;
        for (int u = 0; u < units; ++u)
            for (int c = 0; c < unit; ++c) ((mask >> u) & 1 ? y : x).push_back(all[u * unit + c]);
        const TwoSample t = brute_force(run, x, y);
        ++total;
        // Both counts include ties, the observed arrangement among them. Va is compared with a
        // tolerance because the engine and this sum may round differently; PiXY is compared
        // without one.
        if (pixy ? !(t.pixy < observed_pixy) : (std::fabs(t.va - observed_va) < 1e-10 || t.va > observed_va)) ++hits;
    }
    return static_cast<double>(hits) / total;
}

TEST(PairwiseComparisons, PValuesAgreeWithAllArrangements)
{
    kavr_test::TempFolder tmp;
    const std::string path = tmp.at("tiny.kzp");
    // z is one gene copy of a haplotype found nowhere else in x: exact P 1/5, where a second sample that never
    // moves would give P = n'/(n'+1).
    kavr_test::TempFolder::write(path,
                                 dna_project(3,
                                 "    SampleName = \"x\"\n    SampleSize = 4\n    SampleData = {\n      p 3 AAAAAA\n"
                                 "      q 1 AAACCC\n    }\n"
                                 "    SampleName = \"y\"\n    SampleSize = 3\n    SampleData = {\n      r 2 CCCAAA\n"
                                 "      q 1\n    }\n"
                                 "    SampleName = \"z\"\n    SampleSize = 1\n    SampleData = {\n      r 1\n    }\n"));
    const struct {
        const char* name;
        std::string path;
        int unit;
    } cases[] = {{"gene copies", path, 1}, {"individuals", kRun + "microsat_islands.kzp", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PairRun run(c.path, "ComputeDistanceMatrixAMOVA=1\nNumPermutationsFST=4000\n");
        // The engine rounds the number asked for up to a multiple of 63: 4000 / 63 is 63 in whole
        // numbers, so 64 times 63, or 4032, are run. The errors below use that figure.
        EXPECT_EQ(run.engine->num_permutations, 63 * (4000 / 63 + 1));
        const double n = run.engine->num_permutations;
        const PairwiseMatrices& m = run.m();
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b) {
                SCOPED_TRACE("pair " + std::to_string(a) + "," + std::to_string(b));
                const std::vector<int> x = run.copies(a), y = run.copies(b);
                const double p = exact_p(run, x, y, c.unit, m.va(a, b), false, 0);
                // The binomial standard error of a P estimated from n permutations. An exact P of
                // 0 or 1 would give an error of 0, so the variance has a floor of 1e-4; at P 0.4
                // three errors allow about 0.023.
                const double se = std::sqrt(std::max(p * (1 - p), 1e-4) / n);
                EXPECT_NEAR(m.fst_p(a, b), p, 3 * se + 1.0 / n);
                const double q = exact_p(run, x, y, c.unit, 0, true, m.differences(a, b));
                EXPECT_NEAR(m.pixy_p(a, b), q, 3 * std::sqrt(std::max(q * (1 - q), 1e-4) / n));
            }
    }
}

// Section and batch rows for the switch cases, against goldens.
TEST(PairwiseTables, SectionAndBatchRowsForEachSwitchCase)
{
    kavr_test::TempFolder tmp;
    const std::string one = tmp.at("one.kzp");
    kavr_test::TempFolder::write(one,
                                 dna_project(1,
                                 "    SampleName = \"only\"\n    SampleSize = 2\n    SampleData = {\n      p 1 AAAA\n"
                                 "      q 1 AACC\n    }\n"));
    // Traced for y and z, each one q and one r at distance 2: the sum of squares among samples is
    // 8/4 - 2 = 0, Vw is 1, Va is -0.5 and FST is -1.
    const std::string extremes = tmp.at("extremes.kzp");
    // x and w share nothing and vary not at all (FST 1); y and z are alike (negative FST).
    kavr_test::TempFolder::write(extremes,
                                 dna_project(4,
                                 "    SampleName = \"x\"\n    SampleSize = 2\n    SampleData = {\n      p 2 AAAA\n    }\n"
                                 "    SampleName = \"y <b>\"\n    SampleSize = 2\n    SampleData = {\n      q 1 CCCC\n"
                                 "      r 1 CCAA\n    }\n"
                                 "    SampleName = \"z\"\n    SampleSize = 2\n    SampleData = {\n      q 1\n      r 1\n"
                                 "    }\n"
                                 "    SampleName = \"w\"\n    SampleSize = 2\n    SampleData = {\n      q 2\n    }\n"));
    // The corrected difference of a and b is 2 - (0.5 + 4)/2 = -0.25, below zero.
    const std::string diverging = tmp.at("diverging.kzp");
    // a and b (PiX 0.5 and 4, PiXY 2) fit no divergence of the model: their estimate does not converge.
    kavr_test::TempFolder::write(diverging,
                                 dna_project(3,
                                 "    SampleName = \"a\"\n    SampleSize = 4\n    SampleData = {\n      p 3 AACC\n"
                                 "      q 1 ACCC\n    }\n"
                                 "    SampleName = \"b\"\n    SampleSize = 2\n    SampleData = {\n      r 1 AAAA\n"
                                 "      s 1 CCCC\n    }\n"
                                 "    SampleName = \"c\"\n    SampleSize = 3\n    SampleData = {\n      p 1\n      t 2 CCAC\n"
                                 "    }\n"));
    const std::string all = "ComputeDistanceMatrixAMOVA=1\nPrintFstVals=1\nPrintMissIntermatchs=1\n"
                            "PrintConcestryCoeff=1\nPrintSlatkinsDist=1\nFSTSignifLevel=0.05\n";
    const struct {
        const char* golden;
        std::string path;
        std::string settings;
    } cases[] = {
        {"one_sample", one, all + "NumPermutationsFST=10\n"},
        {"fst_values_off", extremes, all + "NumPermutationsFST=10\nPrintFstVals=0\n"},
        {"tests_off", extremes, all + "NumPermutationsFST=0\n"},
        {"extremes", extremes, all + "NumPermutationsFST=10\n"},
        {"divergence", diverging, all + "NumPermutationsFST=10\nUnequalPopSizeDiv=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        // These switches are global, so they are set before the run and cleared once the lists
        // have been copied into the text, to keep them from reaching other tests.
        summary_statistics.PAIRWISE_FST = summary_statistics.PAIRWISE_PI = true;
        PairRun run(c.path, c.settings, true);
        std::string text = "=== section\n" + run.result.str() + "=== log\n" +
                           kavr_test::mask_amova_text(run.log, run.folder.at(""));
        const char* names[8] = {"pairdist", "FSTdist", "VCompdist", "pairdiff", "tau_uneq", "coanst_c",
                                "slatkin", "NM_value"};
        for (int f = 0; f < 8; ++f) {
            text += std::string("=== ") + names[f] + "\n" + run.batch[f];
        }
        text += "=== lists\n";
        for (int i = 0; i < summary_statistics.pairwise_FST.item_count; ++i)
            text += std::to_string(summary_statistics.pairwise_FST[i]) + " ";
        text += "\n";
        for (int i = 0; i < summary_statistics.pairwise_Pi.item_count; ++i)
            text += std::to_string(summary_statistics.pairwise_Pi[i]) + " ";
        text += "\n";
        summary_statistics.PAIRWISE_FST = summary_statistics.PAIRWISE_PI = false;
        // The time taken differs between runs, so its number is masked before the text is compared
        // or stored.
        text = std::regex_replace(text, std::regex(R"(\n\d+ ms to compute)"), "\n# ms to compute");
        const std::string golden = kData + c.golden + ".txt";
        // With this variable set the golden is rewritten first and then compared with itself, so
        // such a run records the output and does not test it.
        if (std::getenv("KAVR_REGENERATE_GOLDEN")) kavr_test::TempFolder::write(golden, text);
        EXPECT_EQ(text, kavr_test::TempFolder::read(golden));
    }
}

}  // namespace
