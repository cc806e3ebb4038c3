// Tests of the shared Stirling table and the Ewens probabilities of the number of alleles: the recurrence
// against exact Stirling numbers, the size limits and growth protocol, and the probabilities against exact
// rationals (both computed by tests/data/popstats/ewens_exact.R and stored beside it).
#include "popstats/stirling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "project/popgenetics.h"

namespace {

const std::string data_dir = std::string(KAVR_TEST_DATA) + "/popstats/";

int rebuild(int rows, int cols) { return StirlingTable.allocate_matrix(rows, cols); }

// Calls `row` with each data line of a stored table (comment lines start with '#'); the number of lines read.
template <class Row>
int for_each_row(const std::string& name, Row row)
{
    std::ifstream in(data_dir + name);
    EXPECT_TRUE(in) << "missing " << name;
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        row(fields);
        ++rows;
    }
    return rows;
}

TEST(StirlingTable, RecurrenceGivesTheScaledNumbersOfSmallSamples)
{
    ASSERT_EQ(rebuild(10, 10), 1);
    struct Case {
        int n, k;
        double b;
    };
    for (const Case& c : {Case{1, 1, 1.0}, Case{2, 1, 0.5}, Case{2, 2, 1.0}, Case{3, 1, 1.0 / 3.0}, Case{3, 2, 1.0},
                          Case{4, 2, 11.0 / 12.0}, Case{4, 3, 1.5}})
        EXPECT_DOUBLE_EQ(StirlingTable.B(c.n, c.k), c.b) << "B(" << c.n << "," << c.k << ")";
}

TEST(StirlingTable, AgreesWithExactStirlingNumbersUpTo200Genes)
{
    ASSERT_EQ(rebuild(200, 200), 1);
    const int compared = for_each_row("stirling_B.txt", [](std::istringstream& fields) {
        int n, k;
        double exact;
        fields >> n >> k >> exact;
        EXPECT_NEAR(StirlingTable.B(n, k), exact, 1e-12 * exact) << "B(" << n << "," << k << ")";
    });
    EXPECT_EQ(compared, 200 * 201 / 2);
}

TEST(StirlingTable, RowsHoldAtMostTheColumnCount)
{
    StirlingTableBuilt = 0;
    ASSERT_EQ(init_stirling_table(), 1);
    EXPECT_EQ(StirlingTableBuilt, 1);
    EXPECT_EQ(StirlingTable.NumRows, 200);
    EXPECT_EQ(StirlingTable.NumCols, 80);
    // Row 50 ends at B(50, 50) = 1; row 200 stops at column 80, with B(200, 80) = 1.4520...e34 of the exact
    // table.
    EXPECT_DOUBLE_EQ(StirlingTable.B(50, 50), 1.0);
    EXPECT_NEAR(StirlingTable.B(200, 80) / 1.452e34, 1.0, 1e-3);
}

TEST(StirlingTable, RequestsBeyondTheLimitsAreRefusedWithoutMessage)
{
    struct Case {
        int rows, cols, accepted;
    };
    for (const Case& c : {Case{5001, 10, 0}, Case{10, 1001, 0}, Case{5000, 1000, 1}}) {
        EXPECT_EQ(rebuild(c.rows, c.cols), c.accepted) << c.rows << " x " << c.cols;
        if (c.accepted) {
            EXPECT_EQ(StirlingTable.NumRows, 5000);
            EXPECT_DOUBLE_EQ(StirlingTable.B(5000, 1), 1.0 / 5000);
        } else {
            // No rows are left, and none are claimed.
            EXPECT_EQ(StirlingTable.Rows, nullptr);
            EXPECT_EQ(StirlingTable.NumRows, 0);
            EXPECT_EQ(StirlingTable.NumCols, 0);
        }
    }
}

TEST(StirlingTable, ResetShrinksToFiveByFiveAndKeepsTheBuiltFlag)
{
    StirlingTableBuilt = 0;
    ASSERT_EQ(init_stirling_table(), 1);
    PopulDNA sample;
    sample.reset_BMat();
    EXPECT_EQ(StirlingTable.NumRows, 5);
    EXPECT_EQ(StirlingTable.NumCols, 5);
    EXPECT_EQ(StirlingTableBuilt, 1);
    EXPECT_EQ(init_stirling_table(), 1);
    EXPECT_EQ(StirlingTable.NumRows, 5);
    // A user then grows it by the protocol: n + 10 rows, k + 10 columns.
    EXPECT_EQ(stirling_table_covers(30, 4, 40), 1);
    EXPECT_EQ(StirlingTable.NumRows, 40);
    EXPECT_EQ(StirlingTable.NumCols, 14);
    // Covered requests leave it alone.
    EXPECT_EQ(stirling_table_covers(39, 13, 49), 1);
    EXPECT_EQ(StirlingTable.NumRows, 40);
}

TEST(StirlingTable, ARefusedGrowthIsAskedForAgainByTheNextSmallerRequest)
{
    StirlingTableBuilt = 0;
    ASSERT_EQ(init_stirling_table(), 1);
    // k = 995 needs 1005 columns: refused, and the users give up.
    EXPECT_EQ(stirling_table_covers(1200, 995, 1210), 0);
    EXPECT_EQ(StirlingTableBuilt, 0);
    // The next sample of a series is small; it must get rows to read, not the freed ones.
    EXPECT_EQ(stirling_table_covers(20, 5, 30), 1);
    ASSERT_NE(StirlingTable.Rows, nullptr);
    PopulDNA sample;
    EXPECT_NEAR(sample.prob_fewer_alleles(2, 2, 1.0), 0.5, 1e-12);
    // Limits of the users, whatever the table can hold.
    EXPECT_EQ(stirling_table_covers(10, 1000, 20), 0);
    EXPECT_EQ(stirling_table_covers(5000, 3, 5010), 0);
}

// A table grown for a large sample covers a slightly larger one it could not grow for: such a sample is
// refused all the same, 4,990 gene copies and 990 alleles being the most any order of samples takes.
TEST(StirlingTable, TheLimitIsTheGrowthASampleNeedsWhateverTheTableHolds)
{
    ASSERT_EQ(rebuild(5000, 1000), 1);
    StirlingTableBuilt = 1;
    struct Case {
        int n, k, covered;
    };
    for (const Case& c : {Case{4990, 990, 1}, Case{4991, 3, 0}, Case{4999, 3, 0}, Case{20, 991, 0}, Case{20, 999, 0}})
        EXPECT_EQ(stirling_table_covers(c.n, c.k, c.n + 10), c.covered) << c.n << " genes, " << c.k << " alleles";
    EXPECT_EQ(StirlingTable.NumRows, 5000);
    EXPECT_EQ(stirling_test_max_genes, 4990);
    EXPECT_EQ(stirling_test_max_alleles, 990);
}

TEST(EwensProbabilities, PartValuesAndBoundaryCases)
{
    ASSERT_EQ(rebuild(200, 80), 1);
    PopulDNA s;
    EXPECT_NEAR(s.prob_fewer_alleles(2, 2, 1.0), 0.5, 1e-12);
    EXPECT_EQ(s.prob_exact_alleles(2, 2, 1.0), 0.0);  // k >= n gives 0
    EXPECT_EQ(s.prob_exact_alleles(1, 10, 0.0), 1.0);
    EXPECT_EQ(s.prob_exact_alleles(2, 10, 0.0), 0.0);
    // A large theta is no longer cut to 0: P(K < 3) = (|s(10,1)| t + |s(10,2)| t^2) / (t (t+1) ... (t+9)) and
    // P(K = 3) = |s(10,3)| t^3 / (t (t+1) ... (t+9)).
    const long double t = 20000.0L;
    long double rising = 1.0L;
    for (int i = 0; i < 10; ++i) rising *= t + i;
    const long double below = (362880.0L * t + 1026576.0L * t * t) / rising;
    const long double exact = 1172700.0L * t * t * t / rising;
    EXPECT_NEAR(s.prob_fewer_alleles(3, 10, 20000.0) / below, 1.0, 1e-12);
    EXPECT_NEAR(s.prob_exact_alleles(3, 10, 20000.0) / exact, 1.0, 1e-12);
}

TEST(EwensProbabilities, AgreeWithExactRationals)
{
    ASSERT_EQ(rebuild(200, 200), 1);
    PopulDNA s;
    const int compared = for_each_row("ewens_probs.txt", [&s](std::istringstream& fields) {
        int n, k;
        double theta, exact_eq, exact_below;
        fields >> n >> theta >> k >> exact_eq >> exact_below;
        EXPECT_NEAR(s.prob_fewer_alleles(k, n, theta), exact_below, 1e-9)
            << "P(K<" << k << ") n=" << n << " theta=" << theta;
        if (k < n) {
            EXPECT_NEAR(s.prob_exact_alleles(k, n, theta), exact_eq, 1e-9)
                << "P(K=" << k << ") n=" << n << " theta=" << theta;
        }
    });
    EXPECT_GT(compared, 2000);
}

}  // namespace
