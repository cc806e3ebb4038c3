// The Mantel test: statistics against vegan, ade4 and lm (values from oracle/mantel_vegan.R), P values against
// all m! arrangements of Y, the cells of Y derived from FST, label matching, and the printed texts against goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "project/mantel.h"
#include "project/population.h"
#include "support/golden.h"
#include "support/log_capture.h"

namespace {

// Small matrices go into a Mantel object through set_up, MantelRun runs the test on it with a
// fixed random seed, and the statistics are then read back from the object's own fields. The
// expected values come from reference numbers, from a full enumeration of the rearrangements of Y,
// or from golden texts. The run has to come before the enumeration, which borrows the means, sums
// of squares and r12 that the run leaves in the object. Result text and log stay in the MantelRun,
// so tests that only need numbers discard it.
const std::string kData = std::string(KAVR_TEST_DATA) + "/amova/mantel/";

using Rows = std::vector<std::vector<double>>;  // lower triangle without the diagonal, row 1 first

// Row k of the input becomes matrix row k + 1, so five rows give a 6 x 6 matrix. Zeroing first
// leaves the diagonal, which the input does not carry, at 0.
void fill(TriMat& target, const Rows& rows)
{
    const int m = static_cast<int>(rows.size()) + 1;
    target.resize(m);
    target.set_to_zero();
    for (int i = 1; i < m; ++i)
        for (int j = 0; j < i; ++j) target(i, j) = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j)];
}

// A Mantel section of the given labels; Y is custom when given, else derived from FST.
void set_up(Mantel& mantel, const std::vector<std::string>& labels, const std::vector<std::string>& used,
            const Rows& x1, const Rows& x2, const Rows& y, const char* type)
{
    mantel.reset();
    mantel.MatrixSize = static_cast<int>(labels.size());
    mantel.YMatrixLabels = new my_string[labels.size()];
    for (std::size_t k = 0; k < labels.size(); ++k) mantel.YMatrixLabels[k] = labels[k].c_str();
    for (const std::string& label : used) mantel.UsedLabels.Add(my_string(label.c_str()));
    // The count includes Y: 2 means Y and X1, 3 adds X2. An empty x2 therefore selects the simple
    // test as well as leaving X2 unfilled.
    mantel.MatrixNumber = x2.empty() ? 2 : 3;
    fill(mantel.X1, x1);
    if (!x2.empty()) fill(mantel.X2, x2);
    // When y is empty CustomY stays unfilled, so the caller must pass a type that derives Y from
    // FST and give the run an FST matrix.
    if (!y.empty()) fill(mantel.CustomY, y);
    mantel.YMatrixType = type;
}

const std::vector<std::string> kSix = {"A", "B", "C", "D", "E", "F"};
const Rows kY = {{0.12}, {0.30, 0.05}, {0.21, 0.38, 0.16}, {0.55, 0.17, 0.33, 0.41}, {0.22, 0.58, 0.44, 0.06, 0.29}};
const Rows kX1 = {{1.0}, {2.5, 1.4}, {3.1, 2.9, 1.2}, {4.8, 3.6, 2.2, 1.7}, {5.0, 4.4, 3.9, 2.6, 0.8}};
const Rows kX2 = {{3}, {1, 2}, {4, 5, 1}, {2, 6, 3, 2}, {7, 1, 4, 5, 3}};

// One object serves one run: the result text and the log gather in its members, so a fresh one
// keeps the texts of separate runs apart. The zero-sized fst is enough for a custom Y; a derived Y
// needs it resized and filled before the call.
struct MantelRun {
    kavr_test::LogCapture capture;
    std::ostringstream out;
    TriMat fst{0};
    std::string log;
    void operator()(Mantel& mantel, int permutations, Population* const* table = nullptr, int n = 0)
    {
        // Seeding on every call makes the permutations repeatable and independent of which tests
        // ran before.
        int seed = -4321;
        kavr::ran3_seed(&seed);
        mantel.do_mantel_test(fst, table, n, out, permutations);
        log = capture.text();
    }
};

TEST(MantelStatistics, TwoAndThreeMatricesAgreeWithVeganAde4AndLm)
{
    Mantel two;
    set_up(two, kSix, kSix, kX1, {}, kY, "custom");
    MantelRun{}(two, 0);
    EXPECT_NEAR(two.rY1, 0.50688326080329527, 1e-12);  // vegan::mantel and ade4::mantel.rtest
    EXPECT_NEAR(two.bY1, 0.060405142771714784, 1e-12);  // lm(y ~ x1)
    // With one explanatory matrix the determination is the squared correlation, here about 0.5069
    // squared, or 0.257.
    EXPECT_NEAR(two.R2, two.rY1 * two.rY1, 1e-15);
    EXPECT_EQ(two.permutations_done, 0);

    Mantel three;
    set_up(three, kSix, kSix, kX1, kX2, kY, "custom");
    MantelRun{}(three, 0);
    EXPECT_NEAR(three.rY1, 0.50688326080329527, 1e-12);
    EXPECT_NEAR(three.rY2, -0.30349397983187137, 1e-12);
    EXPECT_NEAR(three.r12, 0.37972897645090592, 1e-12);
    EXPECT_NEAR(three.rY1_2, 0.70579025655354055, 1e-12);   // vegan::mantel.partial(y, x1, x2)
    EXPECT_NEAR(three.rY2_1, -0.62194940208013272, 1e-12);  // vegan::mantel.partial(y, x2, x1)
    EXPECT_NEAR(three.bY1, 0.060405142771714784, 1e-12);
    EXPECT_NEAR(three.bY1_2, 0.086630523189915737, 1e-12);  // lm(y ~ x1 + x2)
    EXPECT_NEAR(three.bY2_1, -0.051068870339838743, 1e-12);
    // The same value follows from the three correlations: (rY1^2 + rY2^2 - 2 rY1 rY2 r12) / (1 -
    // r12^2) = 0.4659 / 0.8558 = 0.544.
    EXPECT_NEAR(three.R2, 0.54436551660891297, 1e-12);
    EXPECT_NEAR(three.one_minus_R2, 1.0 - 0.54436551660891297, 1e-12);
}

// X2 an affine image of X1: where rounding leaves 1 - r12^2 not above 0, the partial regressions are undefined
// with the standardized coefficients and the determinations, not the leftovers of rounding.
TEST(MantelStatistics, CollinearExplanatoryMatricesLeaveThePartialRegressionsUndefined)
{
    // The negative scale gives r12 near -1, which is why the check below takes the absolute value.
    // The shift of 9 keeps those cells positive: 5.0 becomes 6.0.
    const struct {
        double scale, shift;
    } images[] = {{0.3, 0.1}, {0.1, 0.3}, {1.7, 0.2}, {2.0, 0.0}, {-0.6, 9.0}};
    int undefined = 0;
    for (const auto& image : images) {
        SCOPED_TRACE(image.scale);
        Rows x2 = kX1;
        for (auto& row : x2)
            for (double& v : row) v = image.scale * v + image.shift;
        Mantel three;
        set_up(three, kSix, kSix, kX1, x2, kY, "custom");
        MantelRun{}(three, 0);
        EXPECT_NEAR(std::fabs(three.r12), 1.0, 1e-12);
        // Rounding decides, image by image, whether 1 - r12^2 ends at 0 or slightly above it. Only
        // the first kind must give NaN, so the others are passed over, and the count after the
        // loop makes sure that at least one image was really checked.
        if (1.0 - three.r12 * three.r12 > 0.0) continue;
        ++undefined;
        for (double v : {three.bY1_2, three.bY2_1, three.beta1, three.beta2, three.R2}) EXPECT_TRUE(std::isnan(v));
        // The simple slopes do not divide by 1 - r12^2, so collinearity must leave them defined.
        EXPECT_FALSE(std::isnan(three.bY1));
        EXPECT_FALSE(std::isnan(three.bY2));
    }
    EXPECT_GT(undefined, 0);
}

// Z, and the partial correlations, of Y's rows and columns permuted by `p`, computed straight from the definitions.
struct Arrangement {
    // z2 stays 0 when there is no X2.
    double z1 = 0.0, z2 = 0.0;
};
// Only Y is relabelled while X1 and X2 stay in place. With p = {1, 0, 2}, the pair (2, 0)
// multiplies Y(2, 1) by X(2, 0).
Arrangement arrange(const Rows& y, const Rows& x1, const Rows& x2, const std::vector<int>& p)
{
    // A permutation can turn a lower-triangle pair into an upper one, so the indices are swapped
    // back: (0, 2) reads the stored cell (2, 0).
    const auto cell = [](const Rows& r, int i, int j) {
        if (i == j) return 0.0;
        return i > j ? r[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j)]
                     : r[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i)];
    };
    Arrangement a;
    for (int i = 1; i <= static_cast<int>(y.size()); ++i)
        for (int j = 0; j < i; ++j) {
            const double v = cell(y, p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(j)]);
            a.z1 += v * cell(x1, i, j);
            if (!x2.empty()) a.z2 += v * cell(x2, i, j);
        }
    return a;
}

// P of every tested statistic over all m! arrangements; integer cells keep every Z exact, so ties are real ties.
TEST(MantelPermutations, PValuesAgreeWithAllArrangementsWithin3StandardErrors)
{
    const std::vector<std::string> five = {"A", "B", "C", "D", "E"};
    struct Case {
        Rows y, x1, x2;
    };
    const Case cases[] = {
        // Two matrices with many ties (Y of 0 and 1).
        {{{1}, {0, 1}, {1, 0, 1}, {0, 0, 1, 1}}, {{1}, {2, 1}, {3, 2, 1}, {4, 3, 2, 1}}, {}},
        // Three matrices.
        {{{3}, {1, 4}, {5, 2, 6}, {2, 7, 1, 3}}, {{1}, {2, 1}, {3, 2, 1}, {4, 3, 2, 1}}, {{2}, {0, 3}, {1, 1, 2}, {3, 0, 2, 1}}},
        // Three matrices on four labels.
        {{{2}, {5, 1}, {3, 4, 6}}, {{1}, {2, 3}, {1, 4, 2}}, {{3}, {1, 1}, {2, 5, 4}}},
    };
    // At P = 0.5 this gives a standard error of about 0.0035, so the tolerance of three standard
    // errors is about 0.011.
    const int permutations = 20000;
    for (const Case& c : cases) {
        const int m = static_cast<int>(c.y.size()) + 1;
        const std::vector<std::string> labels(five.begin(), five.begin() + m);
        Mantel mantel;
        set_up(mantel, labels, labels, c.x1, c.x2, c.y, "custom");
        MantelRun run;
        run(mantel, permutations);
        ASSERT_EQ(mantel.permutations_done, permutations) << run.out.str();

        const bool three = !c.x2.empty();
        const double pairs = m * (m - 1) / 2.0;
        // Rearranging Y changes neither its mean nor its sum of squares, and r12 does not involve
        // Y, so these are taken once from the finished run. Only the Z values vary: each
        // correlation is (Z - pairs * meanY * meanX) / sqrt(SSY * SSX).
        const auto partials = [&](const Arrangement& a, double& r1_2, double& r2_1) {
            const double r1 = (a.z1 - pairs * mantel.meanY * mantel.meanX1) / std::sqrt(mantel.SSY * mantel.SSX1);
            const double r2 = (a.z2 - pairs * mantel.meanY * mantel.meanX2) / std::sqrt(mantel.SSY * mantel.SSX2);
            r1_2 = (r1 - r2 * mantel.r12) / std::sqrt((1 - r2 * r2) * (1 - mantel.r12 * mantel.r12));
            r2_1 = (r2 - r1 * mantel.r12) / std::sqrt((1 - r1 * r1) * (1 - mantel.r12 * mantel.r12));
        };
        std::vector<int> p(static_cast<std::size_t>(m));
        // The identity order gives the observed arrangement, and being the sorted order it also
        // lets next_permutation visit all m! orders before it returns false.
        std::iota(p.begin(), p.end(), 0);
        const Arrangement observed = arrange(c.y, c.x1, c.x2, p);
        double o12 = 0, o21 = 0;
        if (three) partials(observed, o12, o21);
        // Exact equality holds because the cells are integers; in the first case both sums are 9.
        EXPECT_EQ(observed.z1, mantel.ZY1);
        double at_least[4] = {0, 0, 0, 0}, total = 0;
        int equal_z = 0;
        do {
            const Arrangement a = arrange(c.y, c.x1, c.x2, p);
            total += 1;
            // The observed arrangement counts itself, so the exact P is at least 1/120 for five
            // labels and 1/24 for four.
            at_least[0] += a.z1 >= observed.z1;
            equal_z += a.z1 == observed.z1;
            if (three) {
                double r12 = 0, r21 = 0;
                partials(a, r12, r21);
                at_least[1] += a.z2 >= observed.z2;
                // Partial correlations pass through square roots and divisions, so arrangements
                // that tie mathematically may differ in the last digits. The small margin keeps
                // them counted as ties.
                at_least[2] += r12 >= o12 - 1e-12;
                at_least[3] += r21 >= o21 - 1e-12;
            }
        } while (std::next_permutation(p.begin(), p.end()));
        // The order matches at_least: Z with X1, Z with X2, then the two partial correlations.
        // Without X2 only the first entry is compared.
        const double got[4] = {mantel.PrY1, mantel.PrY2, mantel.PrY1_2, mantel.PrY2_1};
        const int* counts[4] = {mantel.ZY1_counts, mantel.ZY2_counts, mantel.rY1_2_counts, mantel.rY2_1_counts};
        for (int t = 0; t < (three ? 4 : 1); ++t) {
            const double exact = at_least[t] / total;
            const double se = std::sqrt(exact * (1 - exact) / permutations);
            // The standard error is 0 when the exact P is 1, so the added 1e-12 leaves room for
            // rounding.
            EXPECT_NEAR(got[t], exact, 3 * se + 1e-12) << "m " << m << " statistic " << t;
            // Slot 0 holds random values equal to the observed one, slot 1 larger ones and slot 2
            // the rest, so together they account for every permutation.
            EXPECT_EQ(counts[t][0] + counts[t][1] + counts[t][2], permutations);
            // Equal random values count towards P as larger ones do.
            EXPECT_DOUBLE_EQ(got[t], double(counts[t][0] + counts[t][1]) / permutations);
        }
        if (!three) {
            // The observed arrangement supplies one equality itself, so more than one proves a
            // real tie. Reversing the label order supplies another, since X1 here depends only on
            // the distance between labels.
            EXPECT_GT(equal_z, 1);
            EXPECT_GT(mantel.ZY1_counts[0], 0);
        }
    }
}

TEST(MantelYValue, CellsDerivedFromFst)
{
    struct Case {
        const char* type;
        double f;
        double off_diagonal;
    };
    // Worked values: slatkinlinearfst is f / (1 - f), so 0.2 gives 0.2 / 0.8 = 0.25, and nm is (1
    // / f - 1) / 2, so 0.2 gives 2. Where a ratio or logarithm has no finite value, 1e7 or -1e7
    // stands in, and an unknown type gives 0.
    const Case cases[] = {
        {"fst", 0.3, 0.3},
        {"fst", -0.1, -0.1},
        {"log_fst", 0.5, std::log(0.5)},
        {"log_fst", 0.0, -1e7},
        {"slatkinlinearfst", 0.2, 0.25},
        {"slatkinlinearfst", 1.2, 1e7},
        {"log_slatkinlinearfst", 0.5, 0.0},
        {"log_slatkinlinearfst", 1.0, std::log(1e7)},
        {"log_slatkinlinearfst", 0.0, -1e7},
        {"nm", 0.2, 2.0},
        {"nm", 0.0, 1e7},  // Nm grows without bound as FST falls to 0: the least differentiated pair at the top
        {"nm", -0.05, 1e7},
        {"unknown", 0.2, 0.0},
    };
    TriMat fst(2);
    for (const Case& c : cases) {
        Mantel mantel;
        mantel.YMatrixType = c.type;
        fst.set_to_zero();
        fst(1, 0) = c.f;
        EXPECT_DOUBLE_EQ(mantel.y_value(1, 0, fst), c.off_diagonal) << c.type << " " << c.f;
        // Y is symmetric, so the swapped indices must read the same FST cell.
        EXPECT_DOUBLE_EQ(mantel.y_value(0, 1, fst), c.off_diagonal) << c.type << " " << c.f;
        // The diagonal is 0 for every type, even though log_fst maps an FST of 0 to -1e7 and nm
        // maps it to 1e7 off the diagonal.
        EXPECT_EQ(mantel.y_value(1, 1, fst), 0.0) << c.type;
    }
}

// Texts of the section against goldens; the log's times are masked.
std::string masked(const std::string& log)
{
    return std::regex_replace(log, std::regex("done in [0-9]+ms"), "done in <ms>ms");
}

TEST(MantelOutput, SectionsAndLogAgainstGoldens)
{
    struct Case {
        const char* golden;
        std::vector<std::string> used;
        bool three;
        int permutations;
    };
    // The matrices always cover all six labels while the used list picks a subset, in an order of
    // its own in the case of F, B, D. Two labels are too few for two matrices, and three are too
    // few once X2 joins. The lower-case b must not match B.
    const Case cases[] = {
        {"three_matrices", kSix, true, 99},
        {"two_matrices_no_permutations", {"F", "B", "D"}, false, 0},
        {"too_small_two", {"A", "B"}, false, 99},
        {"too_small_three", {"A", "B", "C"}, true, 99},
        {"label_not_found", {"A", "b", "C", "D"}, false, 99},
    };
    for (const Case& c : cases) {
        Mantel mantel;
        set_up(mantel, kSix, c.used, kX1, c.three ? kX2 : Rows{}, kY, "custom");
        MantelRun run;
        run(mantel, c.permutations);
        // Result and log share one golden text, so a message that moves from one to the other
        // shows up as a difference.
        const std::string text = "--- result\n" + run.out.str() + "--- log\n" + masked(run.log);
        EXPECT_EQ(text, kavr_test::golden_text(kData + c.golden + ".txt", text)) << c.golden;
    }
}

// Samples matched by exact, case-sensitive name; a label given twice among the row labels takes its first row.
TEST(MantelLabels, SampleNamesMatchExactlyAndTheFirstRowLabelServes)
{
    Population north, south, east, west;
    north.name = "north";
    south.name = "South";
    east.name = "East";
    west.name = "West";
    Population* table[4] = {&north, &south, &east, &west};
    const Rows x1 = {{1}, {2, 3}, {4, 5, 6}, {7, 8, 9, 10}};

    Mantel mantel;
    // The label North does not match the sample north, so the first run must stop before it needs
    // the FST matrix, which is still zero-sized.
    set_up(mantel, {"North", "South", "East", "West", "South"}, {"North", "South", "East", "West"}, x1, {}, {}, "fst");
    MantelRun refused;
    refused(mantel, 10, table, 4);
    EXPECT_NE(refused.out.str().find("Label(s) not found"), std::string::npos);
    EXPECT_EQ(refused.out.str().find("MANTEL"), std::string::npos);
    EXPECT_EQ(mantel.permutations_done, 0);

    // The table holds pointers, so renaming the sample is enough for the second run to find it;
    // the Mantel object keeps its setup.
    north.name = "North";
    MantelRun run;
    run.fst.resize(4);
    run.fst.set_to_zero();
    // Each FST is a tenth of the X1 cell for the same pair, which makes the expected correlation
    // exactly 1.
    run.fst(1, 0) = 0.1, run.fst(2, 0) = 0.2, run.fst(2, 1) = 0.3, run.fst(3, 0) = 0.4, run.fst(3, 1) = 0.5,
    run.fst(3, 2) = 0.6;
    // The duplicate "South" at row 4 (outside X1) would give zeros and a correlation below 1.
    run(mantel, 0, table, 4);
    ASSERT_EQ(run.out.str().find("Label(s) not found"), std::string::npos) << run.out.str();
    EXPECT_NEAR(mantel.meanY, 0.35, 1e-15);
    // A mean of 3.5 shows that the pairs came from rows 0 to 3; taking South from row 4 would
    // bring in the cells 7, 9 and 10.
    EXPECT_NEAR(mantel.meanX1, (1 + 2 + 3 + 4 + 5 + 6) / 6.0, 1e-15);
    EXPECT_NEAR(mantel.rY1, 1.0, 1e-12);  // FST and X1 rise together over the same pairs
}

// Without set_up the object holds no labels or matrices, and the run must then write nothing even
// though 99 permutations are requested.
TEST(MantelLabels, NoSectionWritesNoResult)
{
    Mantel mantel;
    MantelRun run;
    run(mantel, 99);
    EXPECT_EQ(run.out.str(), "");
    EXPECT_EQ(mantel.permutations_done, 0);
}

}  // namespace
