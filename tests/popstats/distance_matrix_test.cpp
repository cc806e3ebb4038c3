// Tests of the matrix builders of the four classes and of the conventional-FST matrix: one haplotype, the scale
// flag and MaxPairDiff, the messages and log lines of every builder (golden log), microsatellite sizes (codes,
// missing alleles, names that are no numbers), standard loci, the 0/1 matrix and its text, the stop request,
// the RFLP matrix kept between builds, and haplotypes shorter than the others.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "project/block_test_support.h"
#include "project/popgenetics.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/project_dump.h"
#include "support/sample_builder.h"

namespace {

using kavr_test::HaplotypeRow;
using kavr_test::SampleBuilder;

const std::filesystem::path data_dir = std::filesystem::path(KAVR_TEST_DATA) / "popstats";


// A sample of any class, its sites classified.
std::unique_ptr<PopGenetics> classified(SampleBuilder& b, int data_type, const std::vector<HaplotypeRow>& rows)
{
    std::unique_ptr<PopGenetics> p = b.make_of_type(rows, data_type);
    settings s;
    s.AllowedLevelOfMissingData = 1.0;
    p->find_haplotypes(s);
    return p;
}

TEST(DistanceMatrix, OneHaplotypeGivesOneZero)
{
    kavr_test::LogCapture quiet;
    const std::vector<HaplotypeRow> one[4] = {{{"ACGT", 3}}, {{"0110", 3}}, {{"120 130", 3}}, {{"a b", 3}}};
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        SampleBuilder b;
        auto p = classified(b, type, one[type]);
        settings s;
        p->MaxPairDiff = 7;
        ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 1), 1);
        ASSERT_NE(p->DistMatrix, nullptr);
        EXPECT_EQ(p->DistMatrix->nrows, 1);
        EXPECT_EQ((*p->DistMatrix)(0, 0), 0.0);
        EXPECT_EQ(p->MaxPairDiff, 0);
        EXPECT_EQ(p->entry_count, 1);
    }
}

TEST(DistanceMatrix, ScaleFlagAndMaxPairDiff)
{
    SampleBuilder b;
    // Over 10 usable sites: 3, 1 and 4 differences.
    auto p = classified(b, 0, {{"AAAAAAAAAA", 2}, {"GGGAAAAAAA", 1}, {"GAAAAAAAAC", 1}});
    auto& dna = static_cast<PopulDNA&>(*p);
    settings s;
    s.PrintHaplDistMat = 1;  // the standard deviations above the diagonal are read
    ASSERT_EQ(dna.NumUsableSites, 10);

    dna.DistMethod = 0;  // a number already: never scaled
    ASSERT_EQ(dna.compute_distance_matrix(nullptr, s, 1), 1);
    const RectMat& m = *dna.DistMatrix;
    EXPECT_EQ(m(1, 0), 3.0);
    EXPECT_EQ(m(2, 0), 2.0);
    EXPECT_EQ(m(2, 1), 3.0);
    EXPECT_DOUBLE_EQ(m(0, 1), std::sqrt(10 * 0.3 * 0.7));
    EXPECT_EQ(dna.MaxPairDiff, 3);

    dna.DistMethod = 3;  // proportions become numbers with the flag ...
    ASSERT_EQ(dna.compute_distance_matrix(nullptr, s, 1), 1);
    EXPECT_DOUBLE_EQ((*dna.DistMatrix)(1, 0), 3.0);
    EXPECT_DOUBLE_EQ((*dna.DistMatrix)(0, 1), 10 * std::sqrt(0.3 * 0.7 / 10));
    ASSERT_EQ(dna.compute_distance_matrix(nullptr, s, 0), 1);  // ... and stay proportions without
    EXPECT_DOUBLE_EQ((*dna.DistMatrix)(1, 0), 0.3);
    EXPECT_EQ(dna.MaxPairDiff, 0);

    dna.DistMethod = 1;  // scaled Jukes & Cantor: 10 · 0.383 = 3.83 truncates to 3
    ASSERT_EQ(dna.compute_distance_matrix(nullptr, s, 1), 1);
    EXPECT_NEAR((*dna.DistMatrix)(1, 0), -7.5 * std::log(0.6), 1e-12);
    EXPECT_EQ(dna.MaxPairDiff, 3);
    EXPECT_EQ(dna.DistanceFunction, &PopulDNA::jk_dist);

    dna.DistMethod = 9;  // an unknown code is the pairwise difference, unscaled
    ASSERT_EQ(dna.compute_distance_matrix(nullptr, s, 1), 1);
    EXPECT_EQ((*dna.DistMatrix)(1, 0), 3.0);
    EXPECT_EQ(dna.DistanceFunction, &PopulDNA::pairwise_difference);
}

TEST(DistanceMatrix, RflpMethodsAndScale)
{
    SampleBuilder b;
    auto p = classified(b, 1, {{"0000000000", 1}, {"1110000-0?", 1}});
    auto& rflp = static_cast<PopulRFLP&>(*p);
    settings s;
    s.PrintHaplDistMat = 1;  // the standard deviations above the diagonal are read
    ASSERT_EQ(rflp.NumUsableSites, 10);
    // 3 differences and an indel over 10 sites (the missing site included).
    ASSERT_EQ(rflp.compute_distance_matrix(nullptr, s, 1), 1);
    EXPECT_EQ((*rflp.DistMatrix)(1, 0), 4.0);
    EXPECT_DOUBLE_EQ((*rflp.DistMatrix)(0, 1), std::sqrt(0.4 * 0.6 * 10));
    rflp.DeletionWeight = 0.0;
    rflp.DistMethod = 1;
    ASSERT_EQ(rflp.compute_distance_matrix(nullptr, s, 0), 1);
    EXPECT_DOUBLE_EQ((*rflp.DistMatrix)(1, 0), 0.3);
    EXPECT_DOUBLE_EQ((*rflp.DistMatrix)(0, 1), std::sqrt(0.3 * 0.7 / 10));
    ASSERT_EQ(rflp.compute_distance_matrix(nullptr, s, 1), 1);
    EXPECT_DOUBLE_EQ((*rflp.DistMatrix)(1, 0), 3.0);
    EXPECT_EQ(rflp.MaxPairDiff, 3);
    rflp.DistMethod = 4;  // not a code of RFLP data: the number of differences, unscaled
    ASSERT_EQ(rflp.compute_distance_matrix(nullptr, s, 1), 1);
    EXPECT_DOUBLE_EQ((*rflp.DistMatrix)(1, 0), 3.0);
}

// The standard deviations above the diagonal are kept only where the matrix's listing will print them; the
// distances are the same either way.
TEST(DistanceMatrix, DeviationsOnlyForTheListing)
{
    for (const int type : {0, 1}) {
        SCOPED_TRACE(type);
        SampleBuilder b;
        auto p = classified(b, type, type == 0 ? std::vector<HaplotypeRow>{{"ACGTAC", 1}, {"ACGTAA", 2}, {"TCCTAA", 1}}
                                               : std::vector<HaplotypeRow>{{"011010", 1}, {"011000", 2}, {"110001", 1}});
        settings s;
        s.PrintHaplDistMat = 1;
        ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 0), 1);
        EXPECT_EQ(p->DistMatrix->lower_only, 0);
        EXPECT_GT((*p->DistMatrix)(0, 2), 0.0);
        std::vector<double> listed;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j) listed.push_back((*p->DistMatrix)(i, j));
        s.PrintHaplDistMat = 0;
        ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 0), 1);
        const RectMat& kept = *p->DistMatrix;
        EXPECT_EQ(kept.lower_only, 1);
        std::size_t cell = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j) EXPECT_EQ(kept(i, j), listed[cell++]) << i << "," << j;
    }
}

TEST(DistanceMatrix, RflpMatrixIsKeptWhileItsSizeFits)
{
    SampleBuilder b;
    auto p = classified(b, 1, {{"0000", 1}, {"1100", 1}});
    settings s;
    ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 0), 1);
    const RectMat* first = p->DistMatrix;
    ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 0), 1);
    EXPECT_EQ(p->DistMatrix, first);
    p->haplotypes.Add(new PHaploDef(b.list.definitions[0], 1));
    ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 0), 1);
    ASSERT_EQ(p->DistMatrix->nrows, 3);
    EXPECT_EQ((*p->DistMatrix)(2, 1), 2.0);
}

TEST(DistanceMatrix, MicrosatelliteSizes)
{
    SampleBuilder b;
    // Locus 0: 120 against 124; locus 1: a missing allele; locus 2: "0130" reads 130.
    auto p = classified(b, 2, {{"120 ? 130", 1}, {"124 140 0130", 1}, {"120 150 131", 1}});
    auto& msat = static_cast<PopulMicrosat&>(*p);
    settings s;
    kavr_test::LogCapture log;
    msat.DistMethod = 0;
    ASSERT_EQ(msat.compute_distance_matrix(nullptr, s, 0), 1);
    EXPECT_EQ((*msat.DistMatrix)(1, 0), 1.0);
    EXPECT_EQ((*msat.DistMatrix)(2, 0), 1.0);
    EXPECT_EQ((*msat.DistMatrix)(2, 1), 3.0);
    EXPECT_EQ((*msat.DistMatrix)(0, 1), 0.0);
    EXPECT_EQ(msat.MaxPairDiff, 3);
    msat.DistMethod = 1;
    ASSERT_EQ(msat.compute_distance_matrix(nullptr, s, 0), 1);
    EXPECT_EQ((*msat.DistMatrix)(1, 0), 16.0);
    EXPECT_EQ((*msat.DistMatrix)(2, 0), 1.0);
    EXPECT_EQ((*msat.DistMatrix)(2, 1), 16.0 + 100.0 + 1.0);
    EXPECT_EQ(msat.MaxPairDiff, 117);
    EXPECT_EQ(kavr_test::without_times(log.text()),
              "\t\tBeginning distance computations ...\n\t\tdone ! (# ms)\n"
              "\t\tBeginning distance computations ...\n\t\tdone ! (# ms)\n");
}

TEST(DistanceMatrix, StandardLociWithDifferentAlleles)
{
    SampleBuilder b;
    // The first two differ only where one allele is missing.
    auto p = classified(b, 3, {{"a b c", 1}, {"a ? c", 1}, {"x y c", 1}});
    settings s;
    kavr_test::LogCapture quiet;
    ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 1), 1);
    EXPECT_EQ((*p->DistMatrix)(1, 0), 0.0);
    EXPECT_EQ((*p->DistMatrix)(2, 0), 2.0);
    EXPECT_EQ((*p->DistMatrix)(2, 1), 1.0);
    EXPECT_EQ(p->MaxPairDiff, 2);
}

// A microsatellite or standard build that keeps no matrix leaves the sum Σ_{j<i} d_ij n_i n_j of what the
// matrix holds, bit for bit, with the same result and log, and no largest difference; also when the matrix
// fails part way (a size too large for a real, in the ninth row).
TEST(DistanceMatrix, SummedLocusBuildsAddWhatTheMatrixHolds)
{
    std::mt19937 draw(5);
    std::vector<HaplotypeRow> rows;
    for (int h = 0; h < 40; ++h) {
        std::string text;
        for (int locus = 0; locus < 6; ++locus)
            text += (locus ? " " : "") + (draw() % 9 == 0 ? std::string("?") : std::to_string(100 + draw() % 7 * 2));
        rows.push_back({text, 1 + static_cast<int>(draw() % 4)});
    }
    std::vector<HaplotypeRow> failing = rows;
    failing[8].data = "1e999 102 104 106 108 110";
    struct Case {
        int data_type;
        int code;
        const std::vector<HaplotypeRow>* rows;
    };
    for (const Case& c : {Case{2, 0, &rows}, Case{2, 1, &rows}, Case{2, 1, &failing}, Case{3, 0, &rows}}) {
        SCOPED_TRACE(std::to_string(c.data_type) + ", code " + std::to_string(c.code));
        SampleBuilder b;
        auto p = classified(b, c.data_type, *c.rows);
        if (auto* msat = dynamic_cast<PopulMicrosat*>(p.get())) msat->DistMethod = c.code;
        settings s;
        kavr_test::LogCapture with_matrix;
        const int result = p->compute_distance_matrix(nullptr, s, 0);
        const RectMat& m = *p->DistMatrix;
        double expected = 0.0;
        for (int i = 0; i < m.nrows; ++i)
            for (int j = 0; j < i; ++j)
                expected += m(i, j) * (static_cast<double>(p->haplotypes[i]->count) * p->haplotypes[j]->count);
        const int max_pair_diff = p->MaxPairDiff;
        const std::string matrix_log = with_matrix.renumbered();

        kavr_test::LogCapture summed;
        p->DistancesSummedOnly = true;
        EXPECT_EQ(p->compute_distance_matrix(nullptr, s, 0), result);
        p->DistancesSummedOnly = false;
        EXPECT_EQ(p->DistMatrix, nullptr);
        ASSERT_TRUE(p->DistancesSum.has_value());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*p->DistancesSum), std::bit_cast<std::uint64_t>(expected));
        EXPECT_GT(max_pair_diff, 0);
        EXPECT_EQ(p->MaxPairDiff, 0);
        EXPECT_EQ(kavr_test::without_times(summed.renumbered()), kavr_test::without_times(matrix_log));
        // A build that keeps a matrix leaves no sum.
        ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 0), result);
        EXPECT_FALSE(p->DistancesSum.has_value());
    }
}

// The failures of every builder, with their log lines.
struct BuilderCase {
    const char* name;
    int data_type;
    std::vector<HaplotypeRow> rows;
    int code;
    int expected;
};

const BuilderCase builder_cases[] = {
    {"DNA without haplotypes", 0, {}, 0, 0},
    {"RFLP without haplotypes", 1, {}, 0, 0},
    {"microsatellites without haplotypes", 2, {}, 0, 0},
    {"standard data without haplotypes", 3, {}, 0, 0},
    {"RFLP without usable sites", 1, {{"??", 1}, {"??", 1}}, 0, 0},
    {"microsatellite size too large for a real", 2, {{"120 1e999", 1}, {"124 130", 1}}, 1, 0},
    {"microsatellite name without a number", 2, {{"120 abc", 1}, {"124 130", 1}}, 0, 0},
    {"microsatellite name with a letter after its number", 2, {{"120 130a", 1}, {"124 130", 1}}, 0, 0},
    {"microsatellite name without a number, against missing data only", 2, {{"120 abc", 1}, {"124 ?", 1}}, 0, 1},
};

TEST(DistanceMatrix, FailuresAndLogLinesOfEveryBuilder)
{
    const std::string transcript = kavr_test::case_transcript(builder_cases, [](const BuilderCase& c) {
        SampleBuilder b;
        std::unique_ptr<PopGenetics> p = b.make_of_type(c.rows, c.data_type);
        settings s;
        if (!c.rows.empty()) p->find_haplotypes(s);
        if (auto* msat = dynamic_cast<PopulMicrosat*>(p.get())) msat->DistMethod = c.code;
        EXPECT_EQ(p->compute_distance_matrix(nullptr, s, 0), c.expected);
        std::ostringstream out;
        if (c.rows.empty()) {
            EXPECT_EQ(p->compute_dist_mat_for_conventional_FST(out, s), 0);
        }
    });
    kavr_test::expect_golden_file(kavr_test::without_times(transcript), data_dir / "distance_builders.log");
}

TEST(ConventionalFst, FrequencyDataReadAsUnitMatrix)
{
    SampleBuilder b;
    auto p = b.make<PopulStandard>({{"a", 3}, {"b", 2}, {"c", 1}}, 4, ' ');
    settings s;
    std::ostringstream out;
    kavr_test::LogCapture log;
    ASSERT_EQ(p->compute_dist_mat_for_conventional_FST(out, s), 1);
    ASSERT_NE(p->DistMatrix, nullptr);
    EXPECT_EQ(p->DistMatrix->nrows, 2);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) EXPECT_EQ((*p->DistMatrix)(i, j), i == j ? 0.0 : 1.0);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(log.text(), "");
}

TEST(ConventionalFst, MatrixTextAndLogLines)
{
    struct FstCase {
        const char* name;
        int data_type;
        std::vector<HaplotypeRow> rows;
    };
    const FstCase cases[] = {
        {"DNA: every pair differs", 0, {{"ACGT", 1}, {"ACGA", 2}, {"ACGT", 1}}},
        {"standard data: differing loci without missing data", 3, {{"a b", 1}, {"a ?", 1}, {"c b", 1}}},
        {"other data types: no pair differs", 7, {{"a", 1}, {"b", 1}}},
    };
    std::string all;
    for (const FstCase& c : cases) {
        SampleBuilder b;
        auto p = classified(b, c.data_type, c.rows);
        settings s;
        std::ostringstream out;
        kavr_test::LogCapture log;
        ASSERT_EQ(p->compute_dist_mat_for_conventional_FST(out, s), 1);
        all += std::string("== ") + c.name + "\n-- log\n" + log.text() + "-- matrix\n" + out.str();
    }
    kavr_test::expect_golden_file(kavr_test::without_times(all), data_dir / "conventional_fst.txt");
}

TEST(ConventionalFst, StreamStates)
{
    SampleBuilder b;
    auto p = classified(b, 0, {{"AC", 1}, {"AG", 1}});
    settings s;
    {
        std::ostringstream failed;
        failed.setstate(std::ios::failbit);
        kavr_test::LogCapture log;
        ASSERT_EQ(p->compute_dist_mat_for_conventional_FST(failed, s), 1);
        EXPECT_EQ(kavr_test::without_times(log.text()), "\t\tBeginning distance computations ...\n\t\tdone ! (# ms)\n");
        EXPECT_EQ(failed.str(), "");
    }
    {
        std::ofstream never_opened;
        kavr_test::LogCapture log;
        ASSERT_EQ(p->compute_dist_mat_for_conventional_FST(never_opened, s), 1);
        EXPECT_EQ(kavr_test::without_times(log.text()),
                  "\t\tBeginning distance computations ...\n\t\tdone ! (# ms)\n"
                  "\t\tWriting matrix to file ...\n\t\tdone ! (# ms)\n");
    }
    // A number of haplotypes of 0 fails; one below the list's size only limits the matrix.
    kavr_test::LogCapture log;
    std::ostringstream out;
    p->entry_count = 0;
    EXPECT_EQ(p->compute_dist_mat_for_conventional_FST(out, s), 0);
    p->haplotypes.Add(new PHaploDef(b.list.definitions[0], 1));
    p->entry_count = 2;
    EXPECT_EQ(p->compute_dist_mat_for_conventional_FST(out, s), 1);
    EXPECT_EQ(p->DistMatrix->nrows, 2);
    EXPECT_EQ(log.renumbered().find("out of bounds"), std::string::npos);
}

// A stop request ends a builder after the row in progress; the rows after it keep their zeros.
TEST(DistanceMatrix, StopRequestEndsTheBuildAfterARow)
{
    for (int built = 0; built < 8; ++built) {
        const int type = built % 4;
        const bool summed = built >= 4;
        SCOPED_TRACE(std::to_string(type) + (summed ? ", summed" : ""));
        SampleBuilder b;
        const std::vector<HaplotypeRow> rows =
            type == 0 ? std::vector<HaplotypeRow>{{"AA", 1}, {"AG", 1}, {"GG", 1}}
            : type == 1 ? std::vector<HaplotypeRow>{{"00", 1}, {"01", 1}, {"11", 1}}
                        : std::vector<HaplotypeRow>{{"1 1", 1}, {"1 2", 1}, {"2 2", 1}};
        auto p = classified(b, type, rows);
        settings s;
        kavr_test::LogCapture quiet;
        WorkTotal.store(1.0);
        request_stop();
        p->DistancesSummedOnly = summed;
        EXPECT_EQ(p->compute_distance_matrix(nullptr, s, 0), 0);
        p->DistancesSummedOnly = false;
        clear_run_requests();
        WorkTotal.store(0.0);
        EXPECT_EQ(s.StopFlag, 1);
        if (summed) {
            // The first row has no pair: the sum of a matrix whose every pair is 0.
            EXPECT_EQ(p->DistMatrix, nullptr);
            ASSERT_TRUE(p->DistancesSum.has_value());
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*p->DistancesSum), std::uint64_t{0});
            continue;
        }
        // Also when the rows after it were measured on other threads meanwhile.
        for (int i = 1; i < 3; ++i)
            for (int j = 0; j < i; ++j) {
                EXPECT_EQ((*p->DistMatrix)(i, j), 0.0);
                EXPECT_EQ((*p->DistMatrix)(j, i), 0.0);
            }
    }
}

// Haplotypes shorter than the others read as missing data beyond their end, for every method.
TEST(DistanceMatrix, ShorterHaplotypesReadAsMissingBeyondTheirEnd)
{
    SampleBuilder b;
    kavr_test::LogCapture quiet;
    auto p = b.make<PopulDNA>({{"ACGTACGTAC", 1}, {"ACGTA", 1}, {"ACGAACGTACGTTT", 1}, {"", 1}}, 0);
    auto& dna = *p;
    settings s;
    s.AllowedLevelOfMissingData = 1.0;
    EXPECT_EQ(dna.check_data(), 0);
    ASSERT_EQ(dna.find_haplotypes(s), 1);
    EXPECT_EQ(dna.NumSites, 10);
    for (int code = 0; code <= 6; ++code) {
        dna.DistMethod = code;
        EXPECT_EQ(dna.compute_distance_matrix(nullptr, s, 1), 1) << code;
    }
    dna.DistMethod = 0;
    ASSERT_EQ(dna.compute_distance_matrix(nullptr, s, 0), 1);
    EXPECT_EQ((*dna.DistMatrix)(1, 0), 0.0);  // the missing tail is no difference
    EXPECT_EQ((*dna.DistMatrix)(2, 0), 1.0);  // sites beyond the reference are not compared
    EXPECT_EQ((*dna.DistMatrix)(3, 2), 0.0);

    auto rflp = b.make<PopulRFLP>({{"0101", 1}, {"01", 1}, {"110111", 1}}, 1);
    ASSERT_EQ(rflp->find_haplotypes(s), 1);
    ASSERT_EQ(rflp->compute_distance_matrix(nullptr, s, 0), 1);
    EXPECT_EQ((*rflp->DistMatrix)(2, 0), 1.0);
    EXPECT_EQ((*rflp->DistMatrix)(1, 0), 0.0);
}

// A caller that only tells distance 0 from the others (the search for shared haplotypes): random standard
// samples, some with missing alleles or with a locus too often missing to be usable, some without. Whatever the
// route, the pairs at distance 0 are those of the full count; without missing data and with every locus usable
// they come from identity (classes instead of a matrix, numbered in order of first members), else from the
// count itself.
TEST(DistanceMatrix, IdentityRouteTellsTheSamePairsAtZero)
{
    kavr_test::LogCapture quiet;
    std::mt19937 pick(17);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int loci = 1 + static_cast<int>(pick() % 12), rows = 2 + static_cast<int>(pick() % 40);
        const int missing_rate = round % 3 == 0 ? 0 : static_cast<int>(pick() % 30);  // percent
        std::vector<HaplotypeRow> data;
        bool any_missing = false;
        for (int r = 0; r < rows; ++r) {
            std::string text;
            for (int k = 0; k < loci; ++k) {
                // Few alleles per locus, so that many rows are equal.
                const bool missing = static_cast<int>(pick() % 100) < missing_rate;
                any_missing |= missing;
                text += (k ? " " : "") + (missing ? std::string("?") : std::string(1, "abc"[pick() % (k % 3 + 1)]));
            }
            data.push_back({text, 1 + static_cast<int>(pick() % 3)});
        }
        SampleBuilder counted_builder, identity_builder;
        auto counted = counted_builder.make<PopulStandard>(data, 3, ' ');
        auto identity = identity_builder.make<PopulStandard>(data, 3, ' ');
        settings s;
        s.AllowedLevelOfMissingData = round % 2 ? 1.0 : 0.1;
        counted->find_haplotypes(s);
        identity->find_haplotypes(s);
        identity->DistancesTellIdentityOnly = true;
        ASSERT_EQ(counted->compute_distance_matrix(nullptr, s, 0), 1);
        ASSERT_EQ(identity->compute_distance_matrix(nullptr, s, 0), 1);
        const bool all_usable = identity->NumUsableSites == loci;
        const std::vector<int>& classes = identity->IdentityClasses;
        ASSERT_EQ(!classes.empty(), !any_missing && all_usable);
        ASSERT_EQ(identity->DistMatrix == nullptr, !classes.empty());
        EXPECT_EQ(counted->IdentityClasses.size(), 0u);
        bool above_one = false;
        int next_class = 0;
        for (int i = 0; i < rows; ++i) {
            if (!classes.empty()) {
                ASSERT_LE(classes[i], next_class);
                if (classes[i] == next_class) ++next_class;
            }
            for (int j = 0; j < i; ++j) {
                const double full = (*counted->DistMatrix)(i, j);
                if (classes.empty())
                    ASSERT_EQ((*identity->DistMatrix)(i, j), full);
                else
                    ASSERT_EQ(classes[i] == classes[j], full == 0.0) << i << " " << j;
                above_one |= full > 1.0;
            }
        }
        if (round == 0) {
            EXPECT_FALSE(any_missing);
            EXPECT_TRUE(all_usable);
            EXPECT_TRUE(above_one);
        }
    }
}

}  // namespace
