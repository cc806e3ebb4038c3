// The printers of Project::AMOVA_table on hand-built records: the layouts of every results code against golden
// texts, the worked examples, the permutation counts against a brute-force average over loci, the bootstrap
// percentiles against the exact distribution of all draws, the summary-statistics collector and the memory
// report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "amova/amova.h"
#include "amova/amova_over_loci.h"
#include "foundation/random.h"
#include "output/sum_stat.h"
#include "project/amova_table.h"
#include "support/alloc_failure.h"
#include "support/golden.h"
#include "support/result_sink.h"

namespace {

const std::string kGoldens = std::string(KAVR_TEST_DATA) + "/amova/table_golden/";

int design_rows(int code)
{
    switch (code) {
    case 2:
    case 3:
    case 5:
        return 3;
    case 4:
        return 4;
    default:
        return 2;
    }
}

// A record as the engine leaves it; the caller fills the rest.
amova_results* record(int code, int locus_index)
{
    auto* r = new amova_results();
    r->results_code = code;
    r->locus_index = locus_index;
    return r;
}

// The design's components, the total their sum.
void set_components(amova_results& r, std::initializer_list<double> components)
{
    int k = 0;
    double total = 0.0;
    for (double c : components) {
        r.rows[k++].component = c;
        total += c;
    }
    r.total.component = total;
}

MY_TArrayAsVector<double>& nulls(amova_results& r, int row)
{
    MY_TArrayAsVector<double>* all[4] = {&r.null_Va, &r.null_Vb, &r.null_Vc, &r.null_Vd};
    return *all[row];
}

// Four records of one code: locus 1 plain; locus 2 with nothing (a design that computed nothing: no row
// anywhere); locus 4 with a negative component, a population FIS that cannot be computed; locus 5 with FST 0 and
// FIS 0. Every SSD slot holds a value of its own, so a printer reading the wrong level shows it.
void fill_layout_table(Project::AMOVA_table& table, int code)
{
    const int indices[4] = {0, 1, 3, 4};
    for (int l = 0; l < 4; ++l) {
        amova_results* r = record(code, indices[l]);
        table.records.Add(r);
        if (l == 1 || code == 8 || code == 9) continue;
        const int dfs[4] = {2, 5 + l % 2, 12, 20};
        double total = 0.0;
        for (int k = 0; k < 4; ++k) {
            r->rows[k].ssd = 1.5 * (k + 1) + 0.25 * l;
            if (k >= design_rows(code)) continue;
            r->rows[k].df = dfs[k];
            r->rows[k].component = l == 2 && k == 1 ? -0.02 : 0.05 * (k + 1) + 0.01 * l;
            total += r->rows[k].component;
        }
        r->total = {39, 20.0 + l, total};
        r->FST = l == 3 ? 0.0 : 0.1 + 0.05 * l;
        r->FSC = 0.2 + 0.01 * l;
        r->FCT = 0.3 + 0.01 * l;
        r->FIT = 0.4 + 0.01 * l;
        r->FIS = l == 3 ? 0.0 : 0.16 + 0.02 * l;
        r->P_FST = 0.011 + 0.1 * l;
        r->P_FSC = 0.022 + 0.1 * l;
        r->P_FCT = 0.033 + 0.1 * l;
        r->P_FIT = 0.044 + 0.1 * l;
        r->P_FIS = 0.055 + 0.1 * l;
        for (int k = 0; k < design_rows(code); ++k)
            for (double offset : {0.01, -0.01, 0.0, 0.02 * l - 0.015})
                nulls(*r, k).Add(r->rows[k].component + offset);
        // With locus 1's FST of 0.1, the first population's 0.1125 is 12.5 % above it.
        for (int j = 0; j < 3; ++j) r->pop_specific_FST.Add(l == 0 && j == 0 ? 0.1125 : r->FST + 0.01 * (j - 1));
        for (int j = 0; j < 3; ++j) r->pop_specific_FIS.Add(l == 2 && j == 1 ? Amova::kNoFIS : r->FIS - 0.03 * j);
    }
}

// Records of code 4 whose components differ from locus to locus, for the tables of five and six loci.
void fill_loci(Project::AMOVA_table& table, int loci)
{
    for (int l = 0; l < loci; ++l) {
        amova_results* r = record(4, l);
        set_components(*r, {0.1 + 0.07 * (l % 3), 0.02 * l - 0.03, 0.05 + 0.01 * (l % 2), 0.6 + 0.1 * l});
        for (int k = 0; k < 4; ++k) r->rows[k].ssd = 2.0 + k + 0.5 * l;
        r->total.ssd = 30.0 + l;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 10; ++i) nulls(*r, k).Add(r->rows[k].component * (0.7 + 0.06 * ((i * (l + 3)) % 11)));
        table.records.Add(r);
    }
}

// Every printer in the section's order, each after a marker line.
std::string print_all(const Project::AMOVA_table& table, int seed)
{
    kavr_test::ResultSink sink;
    std::ostringstream& out = sink.out;
    int lidum = -seed;
    kavr::ran3_seed(&lidum);
    out << "=== header\n";
    table.print_header(out);
    out << "=== rows\n";
    table.print_locus_rows(out);
    out << "=== FST absolute\n";
    table.print_pop_specific_FST(out, 10, false);
    out << "=== FST relative\n";
    table.print_pop_specific_FST(out, 10, true);
    out << "=== table\n";
    table.print_table(out, sink.run_settings);
    out << "=== FIS absolute\n";
    table.print_pop_specific_FIS(out, 10, false);
    out << "=== FIS relative\n";
    table.print_pop_specific_FIS(out, 10, true);
    return sink.text() + "=== tree\n" + sink.tree();
}

// The seeded table over loci, then the tree script.
std::string print_table_seeded(const Project::AMOVA_table& table, int seed)
{
    kavr_test::ResultSink sink;
    int lidum = -seed;
    kavr::ran3_seed(&lidum);
    table.print_table(sink.out, sink.run_settings);
    return sink.text() + "=== tree\n" + sink.tree();
}

void expect_golden(const std::string& actual, const std::string& name)
{
    EXPECT_EQ(actual, kavr_test::golden_text(kGoldens + name + ".txt", actual)) << name;
}

TEST(AmovaTable, EmptyTablePrintsNothing)
{
    Project::AMOVA_table table;
    EXPECT_EQ(print_all(table, 5), "=== header\n=== rows\n=== FST absolute\n=== FST relative\n=== table\n"
                                   "=== FIS absolute\n=== FIS relative\n=== tree\n");
}

TEST(AmovaTable, LayoutOfEveryResultsCodeMatchesGolden)
{
    for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
        Project::AMOVA_table table;
        fill_layout_table(table, code);
        expect_golden(print_all(table, 5), "code_" + std::to_string(code));
    }
}

TEST(AmovaTable, FiveLociHaveNoBootstrapAndSixHave)
{
    for (int loci : {5, 6}) {
        Project::AMOVA_table table;
        fill_loci(table, loci);
        expect_golden(print_table_seeded(table, 77), std::to_string(loci) + "_loci");
    }
}

// The line of the table over loci that ends the first component row, and the text of the first printed value
// in a line after `label`.
std::string line_after(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return "";
    const std::size_t end = text.find('\n', at + label.size());
    return text.substr(at + label.size(), end - at - label.size());
}

std::string table_text(const Project::AMOVA_table& table)
{
    kavr_test::ResultSink sink;
    table.print_table(sink.out, sink.run_settings);
    return sink.text();
}

TEST(AmovaTable, TwoLociPrintTheirSummedComponents)
{
    Project::AMOVA_table table;
    for (int l = 0; l < 2; ++l) {
        amova_results* r = record(1, l);
        set_components(*r, {l == 0 ? 0.2 : 0.4, 0.5});
        table.records.Add(r);
    }
    const std::string text = table_text(table);
    char expected[80];
    std::snprintf(expected, sizeof expected, "%20.5f%20.5f", 0.6, 0.6 / 1.6 * 100);
    EXPECT_NE(line_after(text, " Among\n populations").find(expected), std::string::npos) << text;
    EXPECT_NE(line_after(text, " Among\n populations").find("0.60000"), std::string::npos);
}

TEST(AmovaTable, OneLocusGivesItsOwnFigures)
{
    Project::AMOVA_table table;
    amova_results* r = record(2, 0);
    set_components(*r, {0.3, 0.1, 0.6});
    r->rows[1].ssd = 3.25;
    r->rows[2].ssd = 4.5;
    r->rows[3].ssd = 6.75;
    r->total.ssd = 14.5;
    table.records.Add(r);
    amova_over_loci f;
    ASSERT_TRUE(sum_over_loci(table, f));
    EXPECT_DOUBLE_EQ(f.percentages[0], 30.0);
    EXPECT_DOUBLE_EQ(f.percentages[1], 10.0);
    EXPECT_DOUBLE_EQ(f.percentages[2], 60.0);
    EXPECT_DOUBLE_EQ(f.indices[0], 0.3);        // FST = a / T
    EXPECT_DOUBLE_EQ(f.indices[3], 0.4);        // FIT = (a + b) / T
    EXPECT_DOUBLE_EQ(f.indices[4], 0.1 / 0.7);  // FIS = b / (b + c)
    const std::string text = table_text(table);
    EXPECT_EQ(line_after(text, " Among\n populations"), "               3.250             0.30000            30.00000");
    EXPECT_EQ(line_after(text, " Total"), "                    14.500             1.00000");
    EXPECT_EQ(text.find("bootstrap"), std::string::npos);
}

TEST(AmovaTable, ZeroTotalGivesZeroPercentagesAndIndices)
{
    Project::AMOVA_table table;
    for (int l = 0; l < 3; ++l) {
        amova_results* r = record(4, l);
        r->rows[0].ssd = 1.0;
        r->total.ssd = 2.0;
        table.records.Add(r);
    }
    amova_over_loci f;
    ASSERT_TRUE(sum_over_loci(table, f));
    for (double p : f.percentages) EXPECT_EQ(p, 0.0);
    for (double x : f.indices) EXPECT_EQ(x, 0.0);
    EXPECT_EQ(line_after(table_text(table), " Among\n groups"), "                    3.000             0.00000             0.00000");
}

// Code 4: Vb is the second test. 1,000 permutations at each of two loci, 12 of whose averages exceed the observed
// Vb and 3 of which equal it.
TEST(AmovaTable, PermutationProbabilitiesOfTheWorkedExample)
{
    Project::AMOVA_table table;
    for (int l = 0; l < 2; ++l) {
        amova_results* r = record(4, l);
        set_components(*r, {0.1, 0.2, 0.05, 0.5});
        for (int i = 0; i < 1000; ++i) {
            const double vb = i < 12 ? 0.3 : i < 15 ? 0.2 : 0.1;
            for (int k = 0; k < 4; ++k) nulls(*r, k).Add(k == 1 ? vb : 0.0);
        }
        table.records.Add(r);
    }
    const std::string text = table_text(table);
    EXPECT_NE(text.find("Significance tests (1000 permutations)"), std::string::npos);
    EXPECT_NE(text.find("Vb and FSC : P(rand. value > obs. value)  =  0.01200\n"
                        "             P(rand. value = obs. value)  =  0.00300\n"
                        "                                  P-value =  0.01500"),
              std::string::npos)
        << text;
}

// One locus: the permuted average is the value itself, so the 1e-10 boundary is exact.
TEST(AmovaTable, ToleranceOfEqualPermutedValues)
{
    struct Case {
        int code;
        double offset;  // permuted Va (code 1, upper tail) or Vd (code 4, lower tail) minus the observed one
        int beyond;
        int equal;
    };
    const Case cases[] = {{1, 0.0, 0, 1},   {1, 5e-11, 1, 0},  {1, -5e-11, 0, 1}, {1, -2e-10, 0, 0},
                          {1, 2e-10, 1, 0}, {4, -5e-11, 1, 0}, {4, 5e-11, 0, 1},  {4, 2e-10, 0, 0}};
    for (const Case& c : cases) {
        Project::AMOVA_table table;
        amova_results* r = record(c.code, 0);
        set_components(*r, {0.25, 0.125, 0.0625, 0.5});
        if (c.code == 1) set_components(*r, {0.25, 0.125});
        const int tested = c.code == 1 ? 0 : 3;
        for (int k = 0; k < design_rows(c.code); ++k)
            nulls(*r, k).Add(k == tested ? r->rows[k].component + c.offset : r->rows[k].component);
        table.records.Add(r);
        const std::string label = c.code == 1 ? "Va and FST : P(rand. value > obs. value)  = "
                                              : "Vd and FIT : P(rand. value < obs. value)  = ";
        const std::string text = table_text(table);
        char expected[200];
        std::snprintf(expected, sizeof expected, "%s%8.5f\n             P(rand. value = obs. value)  = %8.5f",
                      label.c_str(), static_cast<double>(c.beyond), static_cast<double>(c.equal));
        EXPECT_NE(text.find(expected), std::string::npos) << c.code << " " << c.offset << "\n" << text;
    }
}

// Counts of one test computed the plain way: for every permutation, the average over all loci of the values
// the loci hold for it.
struct BruteCounts {
    int beyond = 0;
    int equal = 0;
};
BruteCounts brute_force_counts(const Project::AMOVA_table& table, int row, bool upper, int permutations)
{
    const int n = table.records.item_count;
    double observed = 0.0;
    for (int l = 0; l < n; ++l) observed += table.records[l]->rows[row].component;
    observed /= n;
    BruteCounts counts;
    for (int i = 0; i < permutations; ++i) {
        double sum = 0.0;
        for (int l = 0; l < n; ++l) {
            const MY_TArrayAsVector<double>& v = nulls(*table.records[l], row);
            if (i < v.item_count) sum += v.slots[i];
        }
        const double average = sum / n;
        if (upper ? average > observed : average < observed)
            ++counts.beyond;
        else if (std::fabs(average - observed) < 1e-10)
            ++counts.equal;
    }
    return counts;
}

// The three values of one test in the significance block.
std::vector<double> probabilities(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return {};
    std::istringstream in(text.substr(at + label.size()));
    std::vector<double> values(3);
    std::string skip;
    in >> values[0];
    in >> skip >> skip >> skip >> skip >> skip >> skip >> values[1];  // "P(rand. value = obs. value)  ="
    in >> skip >> skip >> values[2];                                // "P-value ="
    return values;
}

TEST(AmovaTable, PermutationCountsEqualABruteForceAverageOverLoci)
{
    // Code 4 at seven loci with 50 permutations each; at every fifth permutation every locus holds its observed
    // value, so those averages equal the observed one.
    Project::AMOVA_table table;
    int idum = -99;
    kavr::ran3_seed(&idum);
    for (int l = 0; l < 7; ++l) {
        amova_results* r = record(4, l);
        set_components(*r, {0.1 + 0.01 * l, 0.03 - 0.01 * l, 0.05, 0.4});
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 50; ++i)
                nulls(*r, k).Add(i % 5 == 0 ? r->rows[k].component
                                            : r->rows[k].component + 0.1 * (static_cast<double>(ran3(&idum)) - 0.5));
        table.records.Add(r);
    }
    const std::string text = table_text(table);
    const struct {
        int row;
        bool upper;
        const char* label;
    } tests[] = {{3, false, "Vd and FIT : P(rand. value < obs. value)  = "},
                 {2, true, "Vc and FIS:  P(rand. value > obs. value)  = "},
                 {1, true, "Vb and FSC : P(rand. value > obs. value)  = "},
                 {0, true, "Va and FCT : P(rand. value > obs. value)  = "}};
    for (const auto& t : tests) {
        const BruteCounts expected = brute_force_counts(table, t.row, t.upper, 50);
        EXPECT_GE(expected.equal, 10) << t.label;
        const std::vector<double> p = probabilities(text, t.label);
        ASSERT_EQ(p.size(), 3u) << t.label;
        EXPECT_DOUBLE_EQ(p[0], expected.beyond / 50.0) << t.label;
        EXPECT_DOUBLE_EQ(p[1], expected.equal / 50.0) << t.label;
        EXPECT_DOUBLE_EQ(p[2], (expected.beyond + expected.equal) / 50.0) << t.label;
    }
}

// A locus that was stopped holds fewer permutations; a locus whose design ended before its estimates holds none
// and has no variance. The tests run over the permutations that every locus with variance made.
TEST(AmovaTable, TestsRunOverThePermutationsEveryLocusMade)
{
    Project::AMOVA_table table;
    table.records.Add(record(1, 0));  // ended at its d.f. check: zeros and no permutations
    const int made[3] = {40, 25, 40};
    for (int l = 0; l < 3; ++l) {
        amova_results* r = record(1, l + 1);
        set_components(*r, {0.2, 0.3});
        for (int i = 0; i < made[l]; ++i) {
            // Below the observed value, except at every fourth permutation.
            r->null_Va.Add(i % 4 == 0 ? 0.3 : 0.1);
            r->null_Vb.Add(0.3);
        }
        table.records.Add(r);
    }
    const std::string text = table_text(table);
    EXPECT_NE(text.find("Significance tests (25 permutations)"), std::string::npos) << text;
    const BruteCounts expected = brute_force_counts(table, 0, true, 25);
    EXPECT_EQ(expected.beyond, 7);
    const std::vector<double> p = probabilities(text, "Va and FST : P(rand. value > obs. value)  = ");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_DOUBLE_EQ(p[0], 7 / 25.0);
    EXPECT_DOUBLE_EQ(p[1], 0.0);
}

TEST(AmovaTable, NoPermutationsGiveTheNote)
{
    Project::AMOVA_table table;
    amova_results* r = record(6, 0);
    set_components(*r, {0.2, 0.3});
    table.records.Add(r);
    const std::string text = table_text(table);
    const std::string note = "\nNo permutations were done and significance levels cannot be reported\n\n";
    ASSERT_GE(text.size(), note.size());
    EXPECT_EQ(text.substr(text.size() - note.size()), note);
}

// A locus's P-value is the figure of the test on one component; where that test made no permutation the column
// reads "N.A.", whatever the record's P-value field holds. Per code: the component row each index column (in
// the header's order) is tested on. A record whose only null distribution is that of row k shows a number in
// that row's column alone.
TEST(AmovaTable, ALocusPValueWithoutPermutationsIsNoNumber)
{
    const struct {
        int code;
        std::vector<int> tested_row;  // per index column
    } cases[] = {{1, {0}}, {2, {1, 0, 2}}, {3, {1, 2, 0}}, {4, {2, 1, 0, 3}}, {5, {1, 2, 0}}, {6, {0}}, {7, {0}}};
    for (const auto& c : cases) {
        const int rows = design_rows(c.code);
        for (int only = -1; only < rows; ++only) {
            SCOPED_TRACE("code " + std::to_string(c.code) + ", nulls of row " + std::to_string(only));
            Project::AMOVA_table table;
            amova_results* r = record(c.code, 0);
            set_components(*r, {0.2, 0.3, 0.1, 0.4});
            r->P_FST = r->P_FSC = r->P_FCT = r->P_FIT = r->P_FIS = 0.25;
            if (only >= 0) nulls(*r, only).Add(0.1);
            table.records.Add(r);
            std::ostringstream out;
            table.print_locus_rows(out);
            std::istringstream words(out.str());
            std::vector<std::string> row;
            for (std::string w; words >> w;) row.push_back(w);
            const std::size_t columns = c.tested_row.size();
            ASSERT_GE(row.size(), 2 * columns);
            for (std::size_t j = 0; j < columns; ++j)
                EXPECT_EQ(row[row.size() - 2 * columns + 2 * j + 1], c.tested_row[j] == only ? "0.25000" : "N.A.")
                    << out.str();
        }
    }
}
// The printed percentiles of every index of a bootstrap table.
std::vector<double> percentiles(const std::string& text, const std::string& index)
{
    const std::size_t at = text.find("\n" + index + " bootstrap percentile values (over 20000 bootstraps)");
    if (at == std::string::npos) return {};
    std::istringstream in(text.substr(at));
    std::string line;
    std::vector<double> values;
    while (std::getline(in, line) && values.size() < 17) {
        const std::size_t colon = line.find("% ");
        if (colon == std::string::npos || line.find(": ") == std::string::npos) continue;
        values.push_back(std::stod(line.substr(line.find(": ") + 2)));
    }
    return values;
}

const int kPositions[17] = {10, 20, 50, 100, 200, 500, 1000, 2000, 10000, 18000, 19000, 19500, 19800, 19900, 19950,
                            19980, 19990};

TEST(AmovaTable, BootstrapPercentilesLieWithinTheExactDistributionOfAllDraws)
{
    Project::AMOVA_table table;
    fill_loci(table, 6);
    const std::string text = print_table_seeded(table, 4321);

    // All 6^6 draws of six loci, equally likely.
    std::vector<double> exact[4];  // FCT, FIT, FIS, FSC
    int d[6] = {0, 0, 0, 0, 0, 0};
    for (int draw = 0; draw < 46656; ++draw) {
        for (int i = 0, rest = draw; i < 6; ++i, rest /= 6) d[i] = rest % 6;
        double v[4] = {0, 0, 0, 0}, t = 0.0;
        for (int i : d) {
            for (int k = 0; k < 4; ++k) v[k] += table.records[i]->rows[k].component;
            t += table.records[i]->total.component;
        }
        exact[0].push_back(v[0] / t);
        exact[1].push_back((v[0] + v[1] + v[2]) / t);
        exact[2].push_back(v[2] / (v[2] + v[3]));
        exact[3].push_back(v[1] / (v[1] + v[2] + v[3]));
    }
    const char* names[4] = {"FCT", "FIT", "FIS", "FSC"};
    for (int x = 0; x < 4; ++x) {
        std::sort(exact[x].begin(), exact[x].end());
        const std::vector<double> printed = percentiles(text, names[x]);
        ASSERT_EQ(printed.size(), 17u) << names[x];
        auto quantile = [&](double p) {
            const double clamped = std::clamp(p, 0.0, 1.0);
            const int at = std::min(static_cast<int>(clamped * 46656), 46655);
            return exact[x][static_cast<std::size_t>(at)];
        };
        for (int k = 0; k < 17; ++k) {
            const double p = kPositions[k] / 20000.0;
            const double margin = 4 * std::sqrt(p * (1 - p) / 20000);
            EXPECT_GE(printed[k], quantile(p - margin) - 0.5e-5) << names[x] << " " << kPositions[k];
            EXPECT_LE(printed[k], quantile(p + margin) + 0.5e-5) << names[x] << " " << kPositions[k];
        }
    }
}

TEST(AmovaTable, IdenticalLociGiveTheGlobalIndexAtEveryPercentile)
{
    Project::AMOVA_table table;
    for (int l = 0; l < 7; ++l) {
        amova_results* r = record(2, l);
        set_components(*r, {0.15, 0.05, 0.55});
        table.records.Add(r);
    }
    const std::string text = print_table_seeded(table, 8);
    const struct {
        const char* name;
        double value;
    } indices[] = {{"FIT", 0.2 / 0.75}, {"FST", 0.15 / 0.75}, {"FIS", 0.05 / 0.6}};
    for (const auto& index : indices) {
        const std::vector<double> printed = percentiles(text, index.name);
        ASSERT_EQ(printed.size(), 17u) << index.name;
        for (double v : printed) EXPECT_NEAR(v, index.value, 0.5e-5) << index.name;
    }
}

TEST(AmovaTable, GlobalIndicesGoToTheCollectorWhenAskedFor)
{
    struct Case {
        int code;
        std::vector<int> published;  // FST, FSC, FCT, FIT, FIS
    };
    const Case cases[] = {{1, {1, 0, 0, 0, 0}}, {2, {1, 0, 0, 1, 1}}, {3, {1, 1, 1, 0, 0}}, {4, {0, 1, 1, 1, 1}},
                          {5, {1, 1, 1, 0, 0}}, {6, {0, 0, 0, 0, 1}}, {7, {1, 0, 0, 0, 0}}, {8, {0, 0, 0, 0, 0}}};
    TSumStat& c = summary_statistics;
    for (const Case& cs : cases) {
        for (bool asked : {false, true}) {
            Project::AMOVA_table table;
            amova_results* r = record(cs.code, 0);
            set_components(*r, {0.1, 0.2, 0.3, 0.4});
            if (design_rows(cs.code) == 2) set_components(*r, {0.1, 0.2});
            if (design_rows(cs.code) == 3) set_components(*r, {0.1, 0.2, 0.3});
            table.records.Add(r);
            c.reset_flags();
            c.FST = c.FSC = c.FCT = c.FIT = c.FIS = -1.0;
            c.GLOBAL_FSTAT = asked;
            table_text(table);
            amova_over_loci f;
            sum_over_loci(table, f);
            const bool has[5] = {c.has_FST, c.has_FSC, c.has_FCT, c.has_FIT, c.has_FIS};
            const double value[5] = {c.FST, c.FSC, c.FCT, c.FIT, c.FIS};
            for (int i = 0; i < 5; ++i) {
                const bool expected = asked && cs.published[i];
                EXPECT_EQ(has[i], expected) << cs.code << " index " << i;
                EXPECT_EQ(value[i], expected ? f.indices[i] : -1.0) << cs.code << " index " << i;
            }
        }
    }
    c.reset_flags();
    c.FST = c.FSC = c.FCT = c.FIT = c.FIS = 0.0;
}

TEST(AmovaTable, NoMemoryForTheDrawsIsReportedBeforeAnythingIsPrinted)
{
    Project::AMOVA_table table;
    fill_loci(table, 6);
    kavr_test::ResultSink sink;
    const std::string log =
        kavr_test::log_of_failed_allocation([&] { table.print_table(sink.out, sink.run_settings); });
    EXPECT_NE(log.find("] from function \" Project::AMOVA_table::print_table()\" : not enough memory"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("#[MEMORY # "), std::string::npos) << log;
    EXPECT_EQ(sink.text(), "");
}

}  // namespace
