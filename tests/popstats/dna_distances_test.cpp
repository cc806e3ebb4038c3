// Tests of the DNA distance methods: the worked values, site counting by kind of difference and weight, the
// undefined cases with their messages (golden log), the variances against numerical derivatives of the
// distances (delta method), Tajima & Nei against Jukes & Cantor, the nucleotide composition, and the packed
// comparison of a matrix against the methods called pair by pair.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "popstats/pair_sites.h"
#include "project/block_test_support.h"
#include "project/popgenetics.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/sample_builder.h"

namespace {

using kavr_test::HaplotypeRow;
using kavr_test::SampleBuilder;

const std::filesystem::path data_dir = std::filesystem::path(KAVR_TEST_DATA) / "popstats";

// A sample of two texts whose sites have been classified, as the pass does before any distance.
struct Pair {
    SampleBuilder b;
    std::unique_ptr<PopulDNA> p;
    Pair(const char* first, const char* second, double ts = 1, double tv = 1, double del = 1)
    {
        p = b.make<PopulDNA>({{first, 1}, {second, 1}}, 0);
        p->TransitionWeight = ts;
        p->TransversionWeight = tv;
        p->DeletionWeight = del;
        settings s;
        s.AllowedLevelOfMissingData = 1.0;
        p->find_haplotypes(s);
    }
    int method(int code)
    {
        return (p.get()->*PopulDNA::distance_method_of(code))(p->haplotypes[0]->definition->data,
                                                         p->haplotypes[1]->definition->data);
    }
};

TEST(DnaDistances, WorkedValues)
{
    kavr_test::LogCapture quiet;
    Pair jc("AAAAAAAAAA", "GGGAAAAAAA");  // p = 0.3
    jc.p->GammaA = 0.5;
    ASSERT_EQ(jc.p->jk_dist(jc.p->haplotypes[0]->definition->data, jc.p->haplotypes[1]->definition->data), 1);
    EXPECT_NEAR(jc.p->PairDistance, 0.666667, 5e-7);
    jc.p->GammaA = 0.0;
    ASSERT_EQ(jc.method(1), 1);
    EXPECT_NEAR(jc.p->PairDistance, 0.383119, 5e-7);
    EXPECT_NEAR(jc.p->PairVariance, 0.3 * 0.7 / (10 * 0.6 * 0.6), 1e-15);

    Pair k2p("AAAAAAAAAAAAAAAAAAAA", "GGCAAAAAAAAAAAAAAAAA");  // P = 0.1, Q = 0.05
    ASSERT_EQ(k2p.method(2), 1);
    EXPECT_NEAR(k2p.p->PairDistance, 0.170181, 5e-7);
}

// Sites counted by the weighted methods: D differences over L compared sites.
struct CountCase {
    const char* name;
    const char* first;
    const char* second;
    double ts, tv, del;
    double D, L;
};

const CountCase count_cases[] = {
    {"missing data is compared without a difference", "ACGTA", "AC?TG", 1, 1, 1, 1, 5},
    {"a column of gaps only is no site", "A-GT", "A-GA", 1, 1, 1, 1, 3},
    {"gap against a base, deletion weight 1", "AC-T", "ACGT", 1, 1, 1, 1, 4},
    {"gap against a base, deletion weight 0.5", "AC-T", "ACGT", 1, 1, 0.5, 0.5, 3.5},
    {"gap against a base, deletion weight 0", "AC-T", "ACGT", 1, 1, 0, 0, 4},
    {"the gap may be in either text", "ACGT", "AC-T", 1, 1, 0.5, 0.5, 3.5},
    {"A and R are compatible", "ACGT", "RCGT", 1, 1, 1, 0, 4},
    {"A and Y are a transversion", "ACGT", "YCGT", 2, 3, 1, 3, 6},
    {"A and K: the smaller weight", "ACGT", "KCGT", 2, 0.5, 1, 0.5, 3.5},
    {"A and K: the smaller weight, other way round", "ACGT", "KCGT", 0.5, 2, 1, 0.5, 3.5},
    {"A and K with only transitions weighted", "ACGT", "KCGT", 2, 0, 1, 0, 5},
    {"A and K with no weight", "ACGT", "KCGT", 0, 0, 1, 0, 4},
    {"weights 0 count only indels", "AGCTA-", "GATCAA", 0, 0, 1, 1, 6},
    {"0 against 1 is undetermined", "0A", "1A", 1, 1, 1, 1, 2},
};

TEST(DnaDistances, WeightedCounting)
{
    for (const CountCase& c : count_cases) {
        SCOPED_TRACE(c.name);
        Pair pair(c.first, c.second, c.ts, c.tv, c.del);
        ASSERT_EQ(pair.method(0), 1);
        const double p = c.D / c.L;
        EXPECT_DOUBLE_EQ(pair.p->PairDistance, c.D);
        EXPECT_DOUBLE_EQ(pair.p->PairVariance, c.L * p * (1 - p));
        ASSERT_EQ(pair.method(3), 1);
        EXPECT_DOUBLE_EQ(pair.p->PairDistance, p);
        EXPECT_DOUBLE_EQ(pair.p->PairVariance, p * (1 - p) / c.L);
    }
}

// A gap against a base is never a difference of the model methods; Jukes & Cantor still counts the site as
// compared, Tamura & Nei does not.
TEST(DnaDistances, GapsAreNeverDifferencesOfTheModelMethods)
{
    for (int code : {1, 2, 4, 5, 6}) {
        SCOPED_TRACE(code);
        Pair pair("ACGTACGTAC", "ACG-ACGTAC");
        pair.p->comp_nucl_freq();
        ASSERT_EQ(pair.method(code), 1);
        EXPECT_EQ(pair.p->PairDistance, 0.0);
        EXPECT_EQ(pair.p->PairVariance, 0.0);
    }
    Pair gap("AC-TA", "ACGTG");  // one transition over 5 compared sites
    ASSERT_EQ(gap.method(1), 1);
    EXPECT_DOUBLE_EQ(gap.p->PairDistance, -0.75 * std::log(1 - 4.0 / 3.0 * 0.2));

    // Over 4 sites, as the same pair without the gap column.
    Pair no_gap("ACTA", "ACTG");
    gap.p->comp_nucl_freq();
    for (int k = 0; k < 4; ++k) no_gap.p->NuclFreq[k] = gap.p->NuclFreq[k];
    ASSERT_EQ(gap.method(6), 1);
    ASSERT_EQ(no_gap.method(6), 1);
    EXPECT_DOUBLE_EQ(gap.p->PairDistance, no_gap.p->PairDistance);
}

TEST(DnaDistances, IdenticalTextsGiveZeroForEveryMethod)
{
    for (int code = 0; code <= 7; ++code) {
        SCOPED_TRACE(code);
        Pair pair("ACGTTGCA", "ACGTTGCA");
        pair.p->comp_nucl_freq();
        for (double gamma : {0.0, 0.5}) {
            pair.p->GammaA = gamma;
            ASSERT_EQ(pair.method(code), 1);
            EXPECT_EQ(pair.p->PairDistance, 0.0);
            EXPECT_EQ(pair.p->PairVariance, 0.0);
        }
    }
}

// Undefined distances through the matrix builder: the method's message, then ERROR 136.
struct FailureCase {
    const char* name;
    std::vector<HaplotypeRow> rows;
    int code;
    double gamma;
};

const FailureCase failure_cases[] = {
    {"Jukes & Cantor at p = 0.75", {{"AAAA", 1}, {"GGGA", 1}}, 1, 0},
    {"Kimura 2P with 1 - 2P - Q = 0", {{"AAAA", 1}, {"GGAA", 1}}, 2, 0},
    {"Tajima & Nei without G", {{"ACTA", 1}, {"ACTT", 1}}, 4, 0},
    {"Tajima & Nei too divergent", {{"ACGTACGTAC", 1}, {"CATGCATGCA", 1}}, 4, 0},
    {"Tamura without C or G", {{"ATTA", 1}, {"ATTT", 1}}, 5, 0},
    {"Tamura & Nei without C", {{"AGTA", 1}, {"AGTT", 1}}, 6, 0},
    {"Tamura & Nei too divergent", {{"ACGTACGTAC", 1}, {"CATGCATGCA", 1}}, 6, 0},
    {"Tamura & Nei with gamma outside the float range", {{"ACGTACGTAC", 1}, {"ACGTACGTAA", 1}}, 6, 1e-3},
};

TEST(DnaDistances, UndefinedDistancesFailTheMatrix)
{
    const std::string transcript = kavr_test::case_transcript(failure_cases, [](const FailureCase& c) {
        SampleBuilder b;
        auto p = b.make<PopulDNA>(c.rows, 0);
        settings s;
        p->find_haplotypes(s);
        p->DistMethod = c.code;
        p->GammaA = c.gamma;
        EXPECT_EQ(p->compute_distance_matrix(nullptr, s, 0), 0);
    });
    kavr_test::expect_golden_file(transcript, data_dir / "distance_failures.log");
}

TEST(DnaDistances, JukesCantorAtThreeQuartersLeavesMinusP)
{
    kavr_test::LogCapture quiet;
    Pair pair("AAAA", "GGGA");
    EXPECT_EQ(pair.method(1), 0);
    EXPECT_EQ(pair.p->PairDistance, -0.75);
}

// Counts of a pair with L plain sites: t1 purine transitions, t2 pyrimidine transitions, v transversions.
DnaPairCounts counts_of(int L, int t1, int t2, int v)
{
    DnaPairCounts c{};
    c.kinds[KIND_GA] = t1;
    c.kinds[KIND_TC] = t2;
    c.kinds[KIND_AC] = v;
    c.equal_sites = c.equal_base_sites = L - t1 - t2 - v;
    return c;
}

// Each method's variance is the delta-method variance of its own distance: with the proportions of the
// multinomial classes x_k, V = [Σ d_k² x_k − (Σ d_k x_k)²] / L, d_k the derivative of d in x_k. The
// derivatives are taken numerically from the method itself, at L = 100,000 sites (steps of 1e-5).
TEST(DnaDistances, VariancesAreDeltaMethodVariancesOfTheDistances)
{
    struct Model {
        const char* name;
        int code;
        double gamma;
        int classes;  // 1: all differences one class (JC); 2: transitions, transversions; 3: the TN93 classes
    };
    const Model models[] = {
        {"Jukes & Cantor", 1, 0, 1},   {"Jukes & Cantor, gamma 0.5", 1, 0.5, 1},
        {"Jukes & Cantor, gamma 2", 1, 2, 1},
        {"Kimura 2P", 2, 0, 2},        {"Kimura 2P, gamma 0.5", 2, 0.5, 2},
        {"Tamura", 5, 0, 2},           {"Tamura & Nei", 6, 0, 3},
        {"Tamura & Nei, gamma 0.5", 6, 0.5, 3},
    };
    const int L = 100000;
    const int base[3] = {7000, 5000, 9000};  // counts of the classes at the point of expansion
    PopulDNA s;
    const double freqs[4] = {0.3, 0.2, 0.35, 0.15};  // C, T, A, G
    for (int k = 0; k < 4; ++k) s.NuclFreq[k] = freqs[k];
    s.GcContent = freqs[0] + freqs[3];
    for (const Model& m : models) {
        SCOPED_TRACE(m.name);
        s.GammaA = m.gamma;
        // Class counts (t1, t2, v) of a point.
        const auto at = [&](const int (&n)[3]) {
            int t1 = n[0], t2 = n[1], v = n[2];
            if (m.classes == 1) t1 = n[0], t2 = 0, v = 0;
            if (m.classes == 2) t1 = n[0], t2 = 0, v = n[2];
            return counts_of(L, t1, t2, v);
        };
        int n[3] = {base[0], base[1], base[2]};
        ASSERT_EQ(s.distance_from_counts(m.code, at(n)), 1);
        const double variance = s.PairVariance;
        std::vector<int> used = m.classes == 1 ? std::vector<int>{0}
                                : m.classes == 2 ? std::vector<int>{0, 2}
                                                 : std::vector<int>{0, 1, 2};
        double sum_sq = 0.0, sum = 0.0;
        for (int k : used) {
            int up[3] = {n[0], n[1], n[2]}, down[3] = {n[0], n[1], n[2]};
            ++up[k];
            --down[k];
            ASSERT_EQ(s.distance_from_counts(m.code, at(up)), 1);
            const double d_up = s.PairDistance;
            ASSERT_EQ(s.distance_from_counts(m.code, at(down)), 1);
            const double derivative = (d_up - s.PairDistance) / (2.0 / L);
            const double x = static_cast<double>(n[k]) / L;
            sum_sq += derivative * derivative * x;
            sum += derivative * x;
        }
        EXPECT_NEAR(variance, (sum_sq - sum * sum) / L, 1e-6 * variance);
    }
}

// With equal base frequencies and the differences spread evenly over the six pair types, Tajima & Nei is
// Jukes & Cantor.
TEST(DnaDistances, TajimaNeiReducesToJukesCantor)
{
    PopulDNA s;
    for (int k = 0; k < 4; ++k) s.NuclFreq[k] = 0.25;
    for (int m : {1, 5, 12, 30}) {
        SCOPED_TRACE(m);
        DnaPairCounts c{};
        for (int k = KIND_TC; k <= KIND_GA; ++k) c.kinds[k] = m;
        c.equal_sites = c.equal_base_sites = 600 - 6 * m;
        ASSERT_EQ(s.distance_from_counts(4, c), 1);
        const double d = s.PairDistance, v = s.PairVariance;
        ASSERT_EQ(s.distance_from_counts(1, c), 1);
        EXPECT_NEAR(d, s.PairDistance, 1e-13 * s.PairDistance);
        EXPECT_NEAR(v, s.PairVariance, 1e-12 * s.PairVariance);
        // The pair table holds the proportions of the last pair.
        EXPECT_DOUBLE_EQ(s.PairTable[3][2], m / 600.0);
    }
}

TEST(NucleotideComposition, PlainBasesWeighedByCounts)
{
    SampleBuilder b;
    auto p = b.make<PopulDNA>({{"CCTA-NR?G", 2}, {"AAAA", 1}}, 0);
    ASSERT_EQ(p->comp_nucl_freq(), 1);
    // C 4, T 2, A 6, G 2 of 14 plain bases.
    EXPECT_NEAR(p->NuclFreq[0], 4.0 / 14, 1e-15);
    EXPECT_NEAR(p->NuclFreq[1], 2.0 / 14, 1e-15);
    EXPECT_NEAR(p->NuclFreq[2], 6.0 / 14, 1e-15);
    EXPECT_NEAR(p->NuclFreq[3], 2.0 / 14, 1e-15);
    EXPECT_NEAR(p->GcContent, 6.0 / 14, 1e-15);
    // Computed once per sample.
    p->haplotypes.Add(new PHaploDef(p->haplotypes[0]->definition, 100));
    ASSERT_EQ(p->comp_nucl_freq(), 1);
    EXPECT_NEAR(p->NuclFreq[0], 4.0 / 14, 1e-15);

    auto ambiguous = b.make<PopulDNA>({{"NNRY--", 3}}, 0);
    ASSERT_EQ(ambiguous->comp_nucl_freq(), 1);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ambiguous->NuclFreq[k], 0.0);
    EXPECT_EQ(ambiguous->GcContent, 0.0);
    // No value positive: the next call computes again.
    ambiguous->haplotypes.Add(new PHaploDef(p->haplotypes[1]->definition, 1));
    ASSERT_EQ(ambiguous->comp_nucl_freq(), 1);
    EXPECT_DOUBLE_EQ(ambiguous->NuclFreq[2], 1.0);

    kavr_test::LogCapture log;
    auto empty = b.make<PopulDNA>({}, 0);
    EXPECT_EQ(empty->comp_nucl_freq(), 0);
    EXPECT_EQ(log.renumbered(),
              "   1 #[ERROR # 1] from function \"PopulDNA::comp_nucl_freq()\" : haplotype list is empty\n");
}

const my_string& rows_text(const std::unique_ptr<PopulDNA>& p, int i) { return p->haplotypes[i]->definition->data; }

// The packed comparison of a matrix gives, cell by cell, what the methods give pair by pair: random texts over
// every kind of character, some shorter than the others, with weights on, off and fractional.
TEST(DnaDistances, MatrixEqualsThePairByPairMethods)
{
    std::mt19937 draw(20240611);
    const std::string symbols = "ACGTACGTACGTRYKMSWN-?01x";
    std::string ancestor(203, 'A');
    for (char& c : ancestor) c = "ACGT"[draw() % 4];
    std::vector<HaplotypeRow> rows;
    for (int h = 0; h < 12; ++h) {
        std::string text = ancestor;
        for (char& c : text)
            if (draw() % 20 == 0) c = symbols[draw() % symbols.size()];
        if (h % 5 == 4) text.resize(150 + h);
        rows.push_back({text, 1 + static_cast<int>(draw() % 3)});
    }
    const double weights[][3] = {{1, 1, 1}, {0, 1, 0.5}, {2, 0.5, 0}, {0.3, 0, 1}};
    kavr_test::LogCapture quiet;
    for (const auto& w : weights)
        for (int code = 0; code <= 7; ++code)
            for (double gamma : {0.0, 0.7}) {
                SCOPED_TRACE("code " + std::to_string(code) + " gamma " + std::to_string(gamma) + " weights " +
                             std::to_string(w[0]) + " " + std::to_string(w[1]) + " " + std::to_string(w[2]));
                SampleBuilder b;
                auto p = b.make<PopulDNA>(rows, 0);
                p->TransitionWeight = w[0];
                p->TransversionWeight = w[1];
                p->DeletionWeight = w[2];
                settings s;
                s.PrintHaplDistMat = 1;  // the standard deviations above the diagonal are read
                s.AllowedLevelOfMissingData = 0.2;
                ASSERT_EQ(p->find_haplotypes(s), 1);
                p->DistMethod = code;
                p->GammaA = gamma;
                ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 0), 1);
                const RectMat& m = *p->DistMatrix;
                for (int i = 0; i < 12; ++i)
                    for (int j = 0; j < i; ++j) {
                        ASSERT_EQ((p.get()->*PopulDNA::distance_method_of(code))(rows_text(p, i), rows_text(p, j)), 1);
                        EXPECT_EQ(m(i, j), p->PairDistance);
                        EXPECT_EQ(m(j, i), p->PairVariance >= 0 ? std::sqrt(p->PairVariance) : 0.0);
                    }
            }
}

}  // namespace
