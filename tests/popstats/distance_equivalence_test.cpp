// The packed matrix builders against one loop over the pairs through the methods that compare the texts site by
// site: random alignments with missing data, gaps, ambiguity letters and other characters, every weight setting
// and every DNA method, on one thread and on several, by each kernel this processor runs. The matrix must agree
// to the last bit, with the same result, the same largest difference, the same pair left in the sample and the
// same reports in the same order.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/parallel.h"
#include "project/popgenetics.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/pair_kernel_choice.h"
#include "support/sample_builder.h"

namespace {

using kavr_test::HaplotypeRow;
using kavr_test::LogCapture;
using kavr_test::SampleBuilder;

struct AlignmentCase {
    const char* name;
    int haplotypes;
    int sites;
    const char* symbols;  // what a mutation writes, drawn uniformly (repeat a symbol to weigh it)
    double divergence;    // chance of a mutation per site, on a lineage and again on each haplotype
    char missing;
    double weights[3];    // transition, transversion, deletion
    int threads;
    const char* ancestry = "ACGT";  // the letters of the common ancestor
};

// Haplotypes on four lineages of a random ancestor; some end early (the rest reads as missing data), some hold
// a run of missing data.
std::vector<HaplotypeRow> alignment(const AlignmentCase& c, unsigned seed)
{
    std::mt19937 draw(seed);
    const std::string symbols = c.symbols;
    const auto mutate = [&](std::string& text) {
        for (char& x : text)
            if (std::uniform_real_distribution<double>(0.0, 1.0)(draw) < c.divergence)
                x = symbols[draw() % symbols.size()];
    };
    std::string ancestor(c.sites, 'A');
    const std::string ancestry = c.ancestry;
    for (char& x : ancestor) x = ancestry[draw() % ancestry.size()];
    std::vector<std::string> lineages(4, ancestor);
    for (std::string& l : lineages) mutate(l);
    std::vector<HaplotypeRow> rows;
    for (int h = 0; h < c.haplotypes; ++h) {
        std::string text = lineages[h % 4];
        mutate(text);
        if (h % 7 == 3) text.resize(c.sites - 1 - static_cast<int>(draw() % 70));
        if (h % 5 == 2) {
            const int from = static_cast<int>(draw() % c.sites);
            for (int k = from; k < std::min<int>(from + 40, static_cast<int>(text.size())); ++k) text[k] = c.missing;
        }
        rows.push_back({text, 1 + static_cast<int>(draw() % 3)});
    }
    return rows;
}

// What a matrix build leaves: the matrix cells bit by bit, the result, the largest difference, the last pair's
// distance and variance, and the log renumbered.
struct Build {
    std::vector<std::uint64_t> cells;
    int result = 0;
    int max_pair_diff = 0;
    double pair_distance = 0.0;
    double pair_variance = 0.0;
    std::string log;
};

std::vector<std::uint64_t> bits_of(const RectMat& m)
{
    std::vector<std::uint64_t> cells;
    for (int i = 0; i < m.nrows; ++i)
        for (int j = 0; j < m.ncols; ++j) cells.push_back(std::bit_cast<std::uint64_t>(m(i, j)));
    return cells;
}

template <class P>
void finish(Build& b, P& p, const LogCapture& log)
{
    b.max_pair_diff = p.MaxPairDiff;
    b.pair_distance = p.PairDistance;
    b.pair_variance = p.PairVariance;
    b.log = log.renumbered();
}

void expect_same(const Build& packed, const Build& one_by_one)
{
    EXPECT_EQ(packed.result, one_by_one.result);
    EXPECT_EQ(packed.max_pair_diff, one_by_one.max_pair_diff);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(packed.pair_distance), std::bit_cast<std::uint64_t>(one_by_one.pair_distance));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(packed.pair_variance), std::bit_cast<std::uint64_t>(one_by_one.pair_variance));
    EXPECT_EQ(packed.log, one_by_one.log);
    ASSERT_EQ(packed.cells.size(), one_by_one.cells.size());
    int differing = 0;
    for (std::size_t k = 0; k < packed.cells.size(); ++k) differing += packed.cells[k] != one_by_one.cells[k];
    EXPECT_EQ(differing, 0);
}

// The sites classified as the pass does before any distance (a site with up to 30 % missing data usable).
bool classify(PopGenetics& p)
{
    LogCapture quiet;
    settings s;
    s.PrintHaplDistMat = 1;  // the standard deviations above the diagonal are read
    s.AllowedLevelOfMissingData = 0.3;
    return p.find_haplotypes(s) == 1;
}

template <class P>
Build matrix_build(P& p, int scale_flag)
{
    LogCapture log;
    settings s;
    s.PrintHaplDistMat = 1;  // the standard deviations above the diagonal are read
    Build b;
    b.result = p.compute_distance_matrix(nullptr, s, scale_flag);
    b.cells = bits_of(*p.DistMatrix);
    finish(b, p, log);
    return b;
}

// The matrix as the builder's loop makes it, each pair through `method` on the two texts: distance below the
// diagonal, standard deviation above (0 for a negative variance), both scaled; the first undefined distance
// ends it with ERROR 136 from `failed_name`.
template <class P, class Method>
Build one_by_one(P& p, Method method, double scale, const char* failed_name)
{
    LogCapture log;
    Build b;
    const int n = p.haplotypes.item_count;
    RectMat m(n, n);
    p.MaxPairDiff = 0;
    b.result = 1;
    for (int i = 0; i < n && b.result; ++i)
        for (int j = 0; j < i; ++j) {
            if (!(p.*method)(p.haplotypes[i]->definition->data, p.haplotypes[j]->definition->data)) {
                message_log.print_message(ERROR, failed_name, 136);
                b.result = 0;
                break;
            }
            const double d = p.PairDistance * scale;
            if (p.MaxPairDiff < d) p.MaxPairDiff = static_cast<int>(d);
            m(i, j) = d;
            m(j, i) = p.PairVariance >= 0.0 ? scale * std::sqrt(p.PairVariance) : 0.0;
        }
    b.cells = bits_of(m);
    finish(b, p, log);
    return b;
}

// S = Σ_{j<i} d_ij n_i n_j as the molecular diversity defines it: the cells below the diagonal row by row, each
// times the product of the two counts in double precision.
double pair_sum_of(const RectMat& m, const PopGenetics& p)
{
    double sum = 0.0;
    for (int i = 0; i < m.nrows; ++i)
        for (int j = 0; j < i; ++j)
            sum += m(i, j) * (static_cast<double>(p.haplotypes[i]->count) * p.haplotypes[j]->count);
    return sum;
}

// The build of the sample's matrix again without keeping it (the molecular diversity's): the sum of the matrix
// `with_matrix` left in the sample, bit for bit, and everything else as that build left it.
template <class P>
void expect_summed_alike(P& p, Build with_matrix, int scale_flag)
{
    const double expected = pair_sum_of(*p.DistMatrix, p);
    LogCapture log;
    settings s;
    p.DistancesSummedOnly = true;
    Build summed;
    summed.result = p.compute_distance_matrix(nullptr, s, scale_flag);
    p.DistancesSummedOnly = false;
    finish(summed, p, log);
    EXPECT_EQ(p.DistMatrix, nullptr);
    ASSERT_TRUE(p.DistancesSum.has_value());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*p.DistancesSum), std::bit_cast<std::uint64_t>(expected));
    with_matrix.cells.clear();
    // Only a matrix leaves its largest difference.
    with_matrix.max_pair_diff = 0;
    expect_same(summed, with_matrix);
}

const AlignmentCase dna_cases[] = {
    {"plain bases", 24, 150, "ACGT", 0.05, '?', {1, 1, 1}, 1},
    {"runs of missing data and gaps", 25, 260, "ACGT-?", 0.05, '?', {1, 1, 1}, 4},
    {"ambiguity letters", 25, 200, "ACGTACGTRYKMSWBDHVN", 0.06, '?', {2, 0.5, 0}, 4},
    {"every kind of character", 26, 330, "ACGTACGTRYKMN-?01x", 0.07, '?', {0, 1, 0.5}, 3},
    {"N as missing data", 25, 190, "ACGTACGTN-R", 0.05, 'N', {0.3, 0, 1}, 4},
    {"the gap as missing data", 24, 140, "ACGTACGT-N?", 0.05, '-', {1, 1, 0}, 2},
    {"a base as missing data", 24, 140, "ACGTN-?", 0.05, 'A', {1, 2, 1}, 4},
    // So few that most sequences list them, each a plain kind against the other bases.
    {"a base seldom written, as missing data", 24, 300, "ACGTCGTCGT-", 0.02, 'A', {1, 2, 1}, 4, "CGT"},
    {"more frequent characters than planes", 25, 300, "ACGT-?N01xz*", 0.08, '?', {1, 1, 1}, 4},
    {"divergent sequences", 25, 120, "ACGT", 0.45, '?', {1, 1, 1}, 4},
    {"a few marks in long sequences", 30, 900, "ACGTACGTACGTACGTACGTACGT?N-R", 0.02, '?', {1, 1, 1}, 3},
    {"no transitions or transversions", 24, 128, "ACGT-?", 0.1, '?', {0, 0, 1}, 4},
    // Rows in several tasks, so that pairs are measured on several threads at once.
    {"many haplotypes", 150, 90, "ACGTACGT-?R", 0.08, '?', {1, 1, 1}, 4},
};

// A DNA sample of `rows` with the case's missing-data character and weights, its sites classified, set for
// method `code` and gamma shape `gamma`; null when the classification fails.
std::unique_ptr<PopulDNA> dna_sample(SampleBuilder& builder, const std::vector<HaplotypeRow>& rows,
                                     const AlignmentCase& c, int code, double gamma)
{
    auto p = builder.make<PopulDNA>(rows, 0);
    p->profile.MissingData = c.missing;
    p->TransitionWeight = c.weights[0];
    p->TransversionWeight = c.weights[1];
    p->DeletionWeight = c.weights[2];
    if (!classify(*p)) return nullptr;
    p->DistMethod = code;
    p->GammaA = gamma;
    return p;
}

class DnaDistanceEquivalence : public testing::TestWithParam<PairKernel> {};

TEST_P(DnaDistanceEquivalence, DnaMatricesEqualThePairByPairMethods)
{
    KAVR_PAIR_KERNEL_OR_SKIP(GetParam());
    unsigned seed = 1;
    int builds = 0;
    int undefined = 0;
    for (const AlignmentCase& c : dna_cases) {
        const std::vector<HaplotypeRow> rows = alignment(c, seed++);
        kavr::set_worker_threads(c.threads);
        for (int code = 0; code <= 7; ++code)
            for (const double gamma : {0.0, 0.6}) {
                SCOPED_TRACE(std::string(c.name) + ", code " + std::to_string(code) + ", gamma " +
                             std::to_string(gamma));
                SampleBuilder builder;
                auto p = dna_sample(builder, rows, c, code, gamma);
                ASSERT_TRUE(p);
                const int scale_flag = gamma != 0.0;
                const Build packed = matrix_build(*p, scale_flag);
                ++builds;
                undefined += packed.result == 0;
                const double scale = scale_flag && code >= 1 && code <= 6 ? p->NumUsableSites : 1.0;
                expect_same(packed, one_by_one(*p, PopulDNA::distance_method_of(code), scale,
                                               "PopulDNA::compute_distance_matrix(ofstream)"));
            }
    }
    kavr::set_worker_threads(0);
    // Undefined distances, and so their reports, are among the cases compared.
    EXPECT_GT(undefined, 0);
    EXPECT_LT(undefined, builds);
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, DnaDistanceEquivalence, testing::ValuesIn(kavr_test::every_pair_kernel),
                         kavr_test::pair_kernel_name);

// 600 copies of one sequence with a few differences each, then 100 drawn at random: several blocks of rows where
// no matrix is kept, and distances that the corrected methods find undefined only from row 600 on.
std::vector<HaplotypeRow> many_then_divergent()
{
    std::mt19937 draw(77);
    std::string base(120, 'A');
    for (char& x : base) x = "ACGT"[draw() % 4];
    std::vector<HaplotypeRow> rows;
    for (int h = 0; h < 700; ++h) {
        std::string text = base;
        for (char& x : text)
            if (h >= 600 || draw() % 20 == 0) x = "ACGT-?"[draw() % (h % 9 == 4 ? 6 : 4)];
        rows.push_back({text, 1 + static_cast<int>(draw() % 3)});
    }
    return rows;
}

// A build that keeps no matrix (the molecular diversity's) leaves the sum of what the matrix holds, bit for bit,
// with the same result, last pair and reports, on one thread and on several.
TEST_P(DnaDistanceEquivalence, SummedBuildsAddWhatTheMatrixHolds)
{
    KAVR_PAIR_KERNEL_OR_SKIP(GetParam());
    unsigned seed = 1;
    int failed = 0;
    const auto compare = [&](const std::vector<HaplotypeRow>& rows, const AlignmentCase& c, int code, double gamma) {
        SCOPED_TRACE(std::string(c.name) + ", code " + std::to_string(code) + ", gamma " + std::to_string(gamma) +
                     ", threads " + std::to_string(c.threads));
        kavr::set_worker_threads(c.threads);
        SampleBuilder builder;
        auto p = dna_sample(builder, rows, c, code, gamma);
        ASSERT_TRUE(p);
        const int scale_flag = gamma != 0.0;
        const Build with_matrix = matrix_build(*p, scale_flag);
        failed += with_matrix.result == 0;
        expect_summed_alike(*p, with_matrix, scale_flag);
    };
    for (const AlignmentCase& c : dna_cases) {
        const std::vector<HaplotypeRow> rows = alignment(c, seed++);
        for (int code = 0; code <= 7; ++code)
            for (const double gamma : {0.0, 0.6}) compare(rows, c, code, gamma);
    }
    const std::vector<HaplotypeRow> rows = many_then_divergent();
    for (const int threads : {1, 4})
        for (const int code : {0, 1, 3}) {
            const AlignmentCase c = {"many, then divergent", 700, 120, "", 0.0, '?', {1, 1, 1}, threads};
            compare(rows, c, code, 0.0);
        }
    // Counts whose products pass 2^53: the pairs' terms round, and the sum is theirs, not the exact one.
    std::vector<HaplotypeRow> heavy = alignment(dna_cases[1], 99);
    heavy.resize(6);
    for (int h = 0; h < 6; ++h) heavy[h].count = 100000007 - 9754 * h;
    for (const int code : {0, 7}) compare(heavy, dna_cases[1], code, 0.0);
    kavr::set_worker_threads(0);
    EXPECT_GT(failed, 2);
}

const AlignmentCase rflp_cases[] = {
    {"presence and absence", 25, 150, "01", 0.1, '?', {1, 1, 1}, 1},
    {"gaps counted", 25, 200, "01-?", 0.1, '?', {1, 1, 1}, 4},
    {"gaps left out", 25, 200, "01-?", 0.1, '?', {1, 1, 0}, 4},
    {"the gap as missing data", 24, 130, "01-", 0.1, '-', {1, 1, 1}, 3},
};

TEST(DistanceEquivalence, RflpMatricesEqualThePairByPairMethods)
{
    unsigned seed = 100;
    for (const AlignmentCase& c : rflp_cases) {
        const std::vector<HaplotypeRow> rows = alignment(c, seed++);
        kavr::set_worker_threads(c.threads);
        for (int code = 0; code <= 2; ++code) {
            SCOPED_TRACE(std::string(c.name) + ", code " + std::to_string(code));
            SampleBuilder builder;
            auto p = builder.make<PopulRFLP>(rows, 1);
            p->profile.MissingData = c.missing;
            p->DeletionWeight = c.weights[2];
            ASSERT_TRUE(classify(*p));
            p->DistMethod = code;
            const Build packed = matrix_build(*p, 1);
            const bool proportion = code == 1;
            const double scale = proportion ? p->NumUsableSites : 1.0;
            expect_same(packed, one_by_one(*p,
                                           proportion ? &PopulRFLP::proportion_difference
                                                      : &PopulRFLP::pairwise_difference,
                                           scale, "PopulRFLP::compute_distance_matrix(ofstream)"));
            expect_summed_alike(*p, packed, 1);
        }
    }
    kavr::set_worker_threads(0);
}

}  // namespace
