// Tests of the frequency records: their final means and standard deviations, their row, the order of a sorted
// list, and the merge of a sample's haplotypes at distance zero.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/rect_mat.h"
#include "popstats/hapl_freq.h"
#include "project/popgenetics.h"
#include "support/log_capture.h"
#include "support/sample_builder.h"

namespace {

using kavr_test::HaplotypeRow;
using kavr_test::SampleBuilder;

const std::filesystem::path data_dir = std::filesystem::path(KAVR_TEST_DATA) / "popstats";

// The expected values are absolute only; the test derives the relative ones by dividing them by n,
// with 0 when n is 0.
struct FinishCase {
    const char* name;
    std::vector<double> counts;  // one per replicate
    int n;
    double abs_freq, abs_sd;
};

// An accumulator sums the counts in rel_freq and their squares in rel_freq_sd until finish turns
// them into means and deviations. Counts 2, 2, 4, 4 give sums 12 and 40, so the mean is 3 and the
// variance (40 - 144 / 4) / 3 = 4/3, with divisor R - 1.
TEST(AHaplFreq, FinishGivesMeansAndStandardDeviations)
{
    const FinishCase cases[] = {
        {"four replicates", {2, 2, 4, 4}, 10, 3.0, std::sqrt(4.0 / 3.0)},
        {"one replicate has no s.d.", {7}, 10, 7.0, 0.0},
        {"no gene copies", {2, 4}, 0, 0.0, 0.0},
    };
    for (const FinishCase& c : cases) {
        AHaplFreq acc;
        for (double x : c.counts) acc += AHaplFreq(x);
        acc.finish(static_cast<int>(c.counts.size()), c.n);
        EXPECT_DOUBLE_EQ(acc.abs_freq, c.abs_freq) << c.name;
        EXPECT_NEAR(acc.abs_freq_sd, c.abs_sd, 1e-15) << c.name;
        EXPECT_DOUBLE_EQ(acc.rel_freq, c.n ? c.abs_freq / c.n : 0.0) << c.name;
        EXPECT_NEAR(acc.rel_freq_sd, c.n ? c.abs_sd / c.n : 0.0, 1e-15) << c.name;
    }
}

TEST(AHaplFreq, AddingLeavesTheAbsoluteValuesAndTheRowHasItsWidths)
{
    AHaplFreq acc;
    // A nonzero start shows that += leaves abs_freq alone: only finish fills the absolute fields.
    acc.abs_freq = 9.0;
    acc += AHaplFreq(3.0);
    EXPECT_EQ(acc.rel_freq, 3.0);
    EXPECT_EQ(acc.rel_freq_sd, 9.0);
    EXPECT_EQ(acc.abs_freq, 9.0);

    AHaplFreq row;
    for (double x : {2.0, 2.0, 4.0, 4.0}) row += AHaplFreq(x);
    row.finish(4, 10);
    std::ostringstream out;
    out << row;
    // Columns are relative mean and s.d. to 7 decimals, then absolute mean and s.d. to 4, in
    // widths 12, 12, 16 and 12; the row ends its own line.
    EXPECT_EQ(out.str(), "   0.3000000   0.1154701          3.0000      1.1547\n");
}

TEST(AHaplFreq, SortedListPutsLargerCountsFirstAndKeepsTiesInInsertionOrder)
{
    AHaplFreqList list(3, 0);
    AHaplFreq* first = new AHaplFreq(5);
    AHaplFreq* second = new AHaplFreq(2);
    AHaplFreq* third = new AHaplFreq(5);
    list.Add(first);
    list.Add(second);
    list.Add(third);
    ASSERT_EQ(list.item_count, 3);
    // Pointers are compared because the two records of 5 have equal values and would hide a swap.
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(list[1], third);
    EXPECT_EQ(list[2], second);
}

// ---- check_hapl_freqs ----

// A matrix of the given size whose lower triangle is 1 except at the listed (row, column) cells.
std::unique_ptr<RectMat> distances(int n, const std::vector<std::pair<int, int>>& zeros, double other = 1.0)
{
    // Both triangles get the value of other and the diagonal 0. A listed zero is not mirrored, so
    // its row must exceed its column to land in the lower triangle.
    auto m = std::make_unique<RectMat>(n, n);
    m->allocate_matrix();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) (*m)(i, j) = i == j ? 0.0 : other;
    for (auto [i, j] : zeros) (*m)(i, j) = 0.0;
    return m;
}

struct MergeCase {
    const char* name;
    std::vector<int> counts;
    std::vector<std::pair<int, int>> zeros;
    double other;  // every other off-diagonal distance
    std::vector<double> expected;
};

TEST(CheckHaplFreqs, MergesEntriesAtDistanceZeroIntoTheFirstEarlierClass)
{
    const MergeCase cases[] = {
        {"exact zero merges", {3, 2, 1}, {{2, 0}}, 1.0, {4, 2}},
        {"1e-12 keeps them apart", {3, 2, 1}, {}, 1e-12, {3, 2, 1}},
        // Only 2-0 and 2-1 are zero: 1 opens its own class and 2 joins 0's, not a closure {0, 1, 2}.
        {"no transitive closure", {1, 1, 1}, {{2, 0}, {2, 1}}, 1.0, {2, 1}},
        {"counts 5, 2, 5 in descending order", {5, 2, 5}, {}, 1.0, {5, 5, 2}},
    };
    for (const MergeCase& c : cases) {
        SampleBuilder b;
        std::vector<HaplotypeRow> rows;
        // Every haplotype has the same name, so only the matrix can keep entries apart.
        for (int count : c.counts) rows.push_back({"A", count});
        auto sample = b.make<PopulStandard>(rows, 3, ' ');
        auto m = distances(static_cast<int>(c.counts.size()), c.zeros, c.other);
        AHaplFreqList list(static_cast<int>(c.counts.size()), 0);
        kavr_test::LogCapture log;
        EXPECT_EQ(sample->check_hapl_freqs(*m, list), 1) << c.name;
        EXPECT_EQ(log.text(), "") << c.name;
        ASSERT_EQ(list.item_count, static_cast<int>(c.expected.size())) << c.name;
        for (int i = 0; i < list.item_count; ++i) {
            EXPECT_EQ(list[i]->rel_freq, c.expected[i]) << c.name << " record " << i;
            // The square is that of the merged count: 3 and 1 merge to 4 and give 16, not 9 + 1 =
            // 10.
            EXPECT_EQ(list[i]->rel_freq_sd, c.expected[i] * c.expected[i]) << c.name << " record " << i;
            EXPECT_EQ(list[i]->abs_freq, 0.0);
        }
    }
}

TEST(CheckHaplFreqs, UnitMatrixMergesNothing)
{
    SampleBuilder b;
    auto sample = b.make<PopulStandard>({{"A", 2}, {"B", 3}, {"C", 1}}, 3, ' ');
    RectMat unit(3, 3);
    // The flag alone describes the matrix here; no cell is written.
    unit.unit = 1;
    AHaplFreqList list(3, 0);
    EXPECT_EQ(sample->check_hapl_freqs(unit, list), 1);
    EXPECT_EQ(list.item_count, 3);
}

TEST(CheckHaplFreqs, CountsNotAddingUpToTheSampleSizeAreReportedAndKept)
{
    SampleBuilder b;
    auto sample = b.make<PopulStandard>({{"A", 3}, {"B", 4}}, 3, ' ');
    // The counts add up to 7, so a size of 8 forces the mismatch. The result is 0, yet the sorted
    // records stay in the list.
    sample->sample_size = 8;
    auto m = distances(2, {});
    AHaplFreqList list(2, 0);
    kavr_test::LogCapture log;
    EXPECT_EQ(sample->check_hapl_freqs(*m, list), 0);
    kavr_test::expect_golden_file(log.renumbered(), data_dir / "check_hapl_freqs.log");
    ASSERT_EQ(list.item_count, 2);
    EXPECT_EQ(list[0]->rel_freq, 4.0);
    EXPECT_EQ(list[1]->rel_freq, 3.0);
}

// The return value 0 is shared with the mismatch of counts; here the list stays empty and nothing
// is logged, so a caller must look at item_count to tell the two apart.
TEST(CheckHaplFreqs, MatrixSmallerThanTheListAddsNothingSilently)
{
    SampleBuilder b;
    auto sample = b.make<PopulStandard>({{"A", 3}, {"B", 4}, {"C", 1}}, 3, ' ');
    auto m = distances(2, {});
    AHaplFreqList list(3, 0);
    kavr_test::LogCapture log;
    EXPECT_EQ(sample->check_hapl_freqs(*m, list), 0);
    EXPECT_EQ(list.item_count, 0);
    EXPECT_EQ(log.text(), "");
}

}  // namespace
