// The exact test of linkage disequilibrium and the coefficient tables against independent routes: the exact
// P-value by enumeration of every r x c table with the observed margins, R's fisher.test on the same tables and
// LD() of r-cran-genetics (stored output of tests/data/phase/oracles/hw_ld_genetics_oracle.R), the Part's
// worked 2 x 2 table; then chain lengths, table widths, the significance and linked-loci tables and stops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/random.h"
#include "foundation/tri_mat.h"
#include "plain_chains.h"
#include "output/batch_streams.h"
#include "project/phase_test_support.h"
#include "project/popgenetics.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/alloc_failure.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::seed_generator;

// A haplotypic sample built by hand: each entry a list of allele names (one per locus) and its count.
class HandHaplotypes {
public:
    TAlleleDB db{10, 100};
    PopulStandard sample;

    HandHaplotypes(const std::vector<std::pair<std::vector<std::string>, int>>& entries, int loci)
    {
        sample.allele_db = &db;
        sample.profile.MissingData = '?';
        for (const auto& [names, count] : entries) {
            auto definition = std::make_unique<HaploDef>();
            for (std::size_t l = 0; l < names.size(); ++l)
                definition->append_allele(kavr_test::allele(db, static_cast<int>(l), names[l].c_str()));
            sample.haplotypes.Add(new PHaploDef(definition.get(), count));
            definitions_.push_back(std::move(definition));
        }
        sample.polymorphic_loci = new int[loci];
        for (int l = 0; l < loci; ++l) sample.polymorphic_loci[l] = 1;
    }

private:
    std::vector<std::unique_ptr<HaploDef>> definitions_;
};

// The two-locus sample of an r x c table of counts, rows named R0, R1, ..., columns C0, C1, ...
HandHaplotypes table_sample(int r, int c, const std::vector<int>& cells)
{
    std::vector<std::pair<std::vector<std::string>, int>> entries;
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j)
            if (cells[i * c + j]) entries.push_back({{"R" + std::to_string(i), "C" + std::to_string(j)}, cells[i * c + j]});
    return HandHaplotypes(entries, 2);
}

// ln P of a table given its margins: prod r_i! prod c_j! / (n! prod n_ij!).
double log_probability(int r, int c, const std::vector<int>& t)
{
    std::vector<int> rows(r, 0), cols(c, 0);
    int n = 0;
    double lp = 0.0;
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j) {
            rows[i] += t[i * c + j];
            cols[j] += t[i * c + j];
            n += t[i * c + j];
            lp -= std::lgamma(t[i * c + j] + 1.0);
        }
    for (int x : rows) lp += std::lgamma(x + 1.0);
    for (int x : cols) lp += std::lgamma(x + 1.0);
    return lp - std::lgamma(n + 1.0);
}

// The exact P-value over every table with the margins of `observed`.
double exact_p(int r, int c, const std::vector<int>& observed)
{
    std::vector<int> rows(r, 0), cols(c, 0);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j) {
            rows[i] += observed[i * c + j];
            cols[j] += observed[i * c + j];
        }
    const double reference = log_probability(r, c, observed);
    std::vector<int> t(r * c, 0);
    double p = 0.0;
    std::function<void(int)> fill = [&](int cell) {
        if (cell == r * c) {
            for (int j = 0; j < c; ++j)
                if (cols[j] != 0) return;
            const double lp = log_probability(r, c, t);
            if (lp <= reference + 1e-9) p += std::exp(lp);
            return;
        }
        const int i = cell / c;
        const int j = cell % c;
        for (int x = 0; x <= std::min(rows[i], cols[j]); ++x) {
            // The last cell of a row takes what is left of the row.
            if (j == c - 1 && x != rows[i]) continue;
            t[cell] = x;
            rows[i] -= x;
            cols[j] -= x;
            fill(cell + 1);
            rows[i] += x;
            cols[j] += x;
        }
    };
    fill(0);
    return p;
}

struct Chain {
    double p = 0.0;
    double sd = 0.0;
    int steps = 0;
};

Chain run_chain(HandHaplotypes& hs, int N, int dememorisation, double precision = 0.0)
{
    settings s;
    s.MarkovChainDememorisationStepsLD = dememorisation;
    s.PrecisionOnPValueLD = precision;
    int selection[3] = {2, 0, 1};
    Chain c;
    if (N <= 100000)
        hs.sample.calc_gam_des_prob2(selection, &N, s, &c.steps);
    else
        hs.sample.calc_gam_des_prob3(selection, &N, s, &c.steps);
    EXPECT_EQ(selection[0], 2);
    EXPECT_EQ(selection[1], 0);
    EXPECT_TRUE(hs.sample.test_table.empty());
    c.p = s.CurrentPValueLD;
    c.sd = s.PrecisionOnPValueLD;
    return c;
}

struct StoredTable {
    int r = 0, c = 0;
    std::vector<int> cells;
    double p = 0.0;
};

std::vector<StoredTable> fisher_tables()
{
    std::vector<StoredTable> out;
    std::ifstream in(std::string(KAVR_TEST_DATA) + "/phase/oracles/hw_ld_genetics_output.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        std::string tag;
        row >> tag;
        if (tag != "fisher") continue;
        StoredTable t;
        row >> t.r >> t.c;
        t.cells.resize(t.r * t.c);
        for (int& x : t.cells) row >> x;
        row >> t.p;
        out.push_back(t);
    }
    return out;
}

TEST(LDExactTest, ChainsMeetTheExactPValueOfEveryTableWithTheMargins)
{
    const std::vector<StoredTable> tables = fisher_tables();
    ASSERT_EQ(tables.size(), 5u);
    for (const StoredTable& t : tables) {
        const double exact = exact_p(t.r, t.c, t.cells);
        EXPECT_NEAR(exact, t.p, 1e-9 + 1e-7 * t.p);
        HandHaplotypes hs = table_sample(t.r, t.c, t.cells);
        seed_generator(99);
        const Chain short_chain = run_chain(hs, 100000, 1000);
        EXPECT_EQ(short_chain.steps, 316 * 317);
        EXPECT_NEAR(short_chain.p, exact, 0.01) << t.r << "x" << t.c;
        const Chain long_chain = run_chain(hs, 100001, 1000);
        EXPECT_EQ(long_chain.steps, 6 * 20000);
        EXPECT_NEAR(long_chain.p, exact, 0.01) << t.r << "x" << t.c;
    }
}

// The chain as a plain loop makes it: rows and columns the integer part of u times their number, u from ran3;
// the acceptance draw only for a ratio below 1; an accepted ratio's logarithm added as sums of the logarithms
// of its factors. The optimised chains must draw the same numbers and count the same tables.
struct PlainLdChain {
    std::vector<int> t;
    int rows = 0;
    int columns = 0;
    std::vector<long double> ln;
    long double log_ratio = 0.0L;

    void step()
    {
        using kavr_test::plain_index;
        const int r1 = plain_index(rows), c1 = plain_index(columns), r2 = plain_index(rows, r1),
                  c2 = plain_index(columns, c1);
        int& a = t[r1 * columns + c1];
        int& b = t[r2 * columns + c2];
        int& c = t[r1 * columns + c2];
        int& d = t[r2 * columns + c1];
        const double ratio = static_cast<double>(1LL * a * b) / static_cast<double>((c + 1LL) * (d + 1LL));
        int seed = 1;
        if (ratio < 1.0 && ran3(&seed) > ratio) return;
        if (ratio <= 0.0) return;
        if (ratio != 1.0) log_ratio += (ln[a] + ln[b]) - (ln[c + 1] + ln[d + 1]);
        --a;
        --b;
        ++c;
        ++d;
    }
};

PlainLdChain plain_ld_chain(int r, int c, const std::vector<int>& cells)
{
    PlainLdChain chain;
    chain.t = cells;
    chain.rows = r;
    chain.columns = c;
    long long total = 0;
    for (const int x : cells) total += x;
    chain.ln = kavr_test::plain_log_table(total + 1);
    return chain;
}

TEST(LDExactTest, ChainsDrawAndCountAsAPlainLoop)
{
    const std::vector<int> cells = {6, 2, 1, 3, 1, 4, 2, 0, 2, 3, 5, 1};
    HandHaplotypes hs = table_sample(3, 4, cells);
    const int dememorisation = 250;

    // Interleaved batches: N = 20000, 141 batches of 142 steps.
    const Chain short_chain = kavr_test::expect_chain_as_plain_loop(
        31, [&] { return run_chain(hs, 20000, dememorisation); },
        [&] { return kavr_test::interleaved_bins(plain_ld_chain(3, 4, cells), dememorisation, 141, 142, 1e-6L); });
    EXPECT_GT(short_chain.p, 0.0);
    EXPECT_LT(short_chain.p, 1.0);

    // Independent batches of 20000 steps: N = 150000, 8 batches.
    kavr_test::expect_chain_as_plain_loop(
        32, [&] { return run_chain(hs, 150000, dememorisation); },
        [&] { return kavr_test::independent_batches(plain_ld_chain(3, 4, cells), dememorisation, 8, 20000, 1e-6L); });
}

TEST(LDExactTest, LongChainEndsWithTheFirstBatchWhoseSdIsBelowThePrecision)
{
    HandHaplotypes hs = table_sample(2, 3, {3, 1, 4, 2, 5, 1});
    const int m = 20000;  // N = 1000000: at most 51 batches
    seed_generator(8);
    EXPECT_EQ(run_chain(hs, 1000000, 100, 1.0).steps, 3 * m);
    seed_generator(8);
    const Chain early = run_chain(hs, 1000000, 100, 0.004);
    EXPECT_GT(early.steps, 3 * m);
    EXPECT_LT(early.steps, 51 * m);
    EXPECT_LT(early.sd, 0.004);
    seed_generator(8);
    const Chain later = run_chain(hs, 1000000, 100, early.sd);
    EXPECT_GT(later.steps, early.steps);
}

TEST(LDExactTest, TheTableOfAllTwosCountsEveryVisitedTable)
{
    // Every other table with these margins is less probable: P is exactly 1, on both chains.
    HandHaplotypes hs = table_sample(2, 2, {2, 2, 2, 2});
    seed_generator(1);
    EXPECT_EQ(run_chain(hs, 10000, 100).p, 1.0);
    EXPECT_EQ(run_chain(hs, 150000, 100).p, 1.0);
}

TEST(LDExactTest, ShortTablesAndEveryMoveKeepTheMargins)
{
    // Once gene copies with missing data go, the first locus keeps one allele.
    HandHaplotypes short_one({{{"A", "x"}, 3}, {{"?", "y"}, 2}, {{"A", "y"}, 1}}, 2);
    seed_generator(3);
    const Chain c = run_chain(short_one, 1000, 10);
    EXPECT_EQ(c.p, 1.0);
    EXPECT_EQ(c.sd, 0.0);
    EXPECT_EQ(c.steps, 0);
    EXPECT_EQ(short_one.sample.short_table, 1);

    HandHaplotypes hs = table_sample(3, 3, {3, 1, 2, 0, 4, 1, 2, 0, 5});
    int selection[3] = {2, 0, 1};
    ASSERT_EQ(hs.sample.make_all_table(selection), 1);
    EXPECT_EQ(selection[0], 3);
    EXPECT_EQ(selection[1], 3);
    const auto margins = [&] {
        std::vector<int> m(6, 0);
        const int stride = hs.sample.test_table_stride;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int n = hs.sample.test_table[i * stride + j];
                EXPECT_GE(n, 0);
                m[i] += n;
                m[3 + j] += n;
            }
        return m;
    };
    const std::vector<int> before = margins();
    int seed = 1;
    for (int s = 0; s < 5000; ++s) {
        hs.sample.swap_in_table(selection, &seed);
        ASSERT_EQ(margins(), before);
    }
    hs.sample.free_test_table();
}

TEST(LDExactTest, BatchArraysThatCannotBeMadeLeaveTheResultFields)
{
    for (const int length : {1000, 150000}) {
        int N = length;
        HandHaplotypes hs = table_sample(2, 2, {5, 1, 2, 6});
        settings s;
        s.CurrentPValueLD = 0.5;
        s.PrecisionOnPValueLD = 0.25;
        int selection[3] = {2, 0, 1};
        int steps = 7;
        kavr_test::LogCapture log;
        kavr_test::failing_nothrow_allocations = 1;
        const long double P = N <= 100000 ? hs.sample.calc_gam_des_prob2(selection, &N, s, &steps)
                                          : hs.sample.calc_gam_des_prob3(selection, &N, s, &steps);
        kavr_test::failing_nothrow_allocations = 0;
        EXPECT_EQ(P, 0.0L);
        EXPECT_EQ(s.CurrentPValueLD, 0.5);
        EXPECT_EQ(s.PrecisionOnPValueLD, 0.25);
        EXPECT_EQ(selection[0], 2);
        EXPECT_TRUE(hs.sample.test_table.empty());
        EXPECT_NE(log.renumbered().find("[ERROR # 1] from function \"PopGenetics::calc_gam_des_prob"), std::string::npos)
            << log.renumbered();
        EXPECT_NE(log.renumbered().find("not enough memory"), std::string::npos);
    }
}

// Three loci whose pairs are all strongly linked.
HandHaplotypes linked_loci()
{
    return HandHaplotypes({{{"A", "A", "A"}, 20}, {{"B", "B", "B"}, 20}}, 3);
}

// Settings writing the result text to a string and "ld_dis.xl" into a temporary folder.
struct ReportSettings {
    kavr_test::TempFolder folder;
    settings s;
    std::ostringstream out;
    ReportSettings()
    {
        std::strcpy(s.LDFileName, folder.at("ld_dis.xl").c_str());
        s.ResultStream = &out;
    }
};

// Makes one summary stream of the global streams write into a string while it lives, with the LD flag set.
class SummaryToString {
public:
    explicit SummaryToString(std::ofstream*& stream) : stream_(stream), saved_(stream)
    {
        // The summary streams are ofstreams; this one writes through the string's buffer.
        file_.basic_ios<char>::rdbuf(text_.rdbuf());
        stream_ = &file_;
        global_streams.LinkageDisequilibriumFlag = 1;
    }
    ~SummaryToString()
    {
        stream_ = saved_;
        global_streams.LinkageDisequilibriumFlag = saved_flag_;
    }
    std::string text() const { return text_.str(); }

private:
    std::ofstream*& stream_;
    std::ofstream* saved_;
    int saved_flag_ = global_streams.LinkageDisequilibriumFlag;
    std::ostringstream text_;
    std::ofstream file_;
};

// The exact-test report of a sample, and its log.
std::string exact_report(HandHaplotypes& hs, bool stop, int N = 1000, std::string* log_text = nullptr)
{
    ReportSettings r;
    r.s.MakeExactTestLD = 1;
    r.s.MarkovChainDememorisationStepsLD = 10;
    const double saved_work = WorkTotal.load();
    WorkTotal.store(1.0);
    clear_run_requests();
    if (stop) request_stop();
    seed_generator(2);
    kavr_test::LogCapture log;
    hs.sample.calc_all_gam_des(r.out, N, r.s);
    clear_run_requests();
    WorkTotal.store(saved_work);
    EXPECT_TRUE(hs.sample.test_table.empty());
    if (log_text) *log_text = log.renumbered();
    return r.out.str();
}

TEST(LDExactTest, NoChainBelowOneStep)
{
    HandHaplotypes hs = linked_loci();
    std::string log;
    const std::string text = exact_report(hs, false, 0, &log);
    for (const char* pair : {"(0, 1)", "(0, 2)", "(1, 2)"})
        EXPECT_NE(text.find(std::string("Pair ") + pair + " Exact P=1  +-  0 (0 Steps done)\n"), std::string::npos)
            << text;
    EXPECT_NE(text.find("       0 |  *   -   - \n"), std::string::npos) << text;
    EXPECT_EQ(log, "   1 #[WARNING # 1] from function \"PopGenetics::calc_all_gam_des()\" : invalid number of batches\n");
}

TEST(LDExactTest, AStopLeavesTheStoppedAndTheUntestedPairsUnlinked)
{
    HandHaplotypes hs = linked_loci();
    const std::string full = exact_report(hs, false);
    EXPECT_NE(full.find("       0 |  *   +   + \n       1 |  +   *   + \n"), std::string::npos) << full;
    EXPECT_NE(full.find("Loci 1 and 2"), std::string::npos);

    const std::string stopped = exact_report(hs, true);
    EXPECT_NE(stopped.find("Pair (0, 1) Exact P=1  +-  0 (0 Steps done)\n\nTable of significant"), std::string::npos)
        << stopped;
    EXPECT_NE(stopped.find("       0 |  *   -   - \n       1 |  -   *   - \n       2 |  -   -   * \n"),
              std::string::npos)
        << stopped;
    EXPECT_NE(stopped.find("     1       0    0    0            3\n"), std::string::npos) << stopped;
    // The coefficients are skipped.
    EXPECT_EQ(stopped.find("Loci 0 and 1"), std::string::npos);
}

// The table of significant pairs and the linked-loci tables of three loci whose second most frequent alleles
// count 1 (of 10), 3 and 5 (a tie), with P-values 0.01, exactly the level, and 0.001.
TEST(LDTables, SignificanceAndLinkedLociMatchTheirGoldenFile)
{
    std::vector<std::pair<std::vector<std::string>, int>> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back({{i == 0 ? "b" : "a", i < 3 ? "d" : "c", i % 2 ? "f" : "e"}, 1});
    HandHaplotypes hs(entries, 3);
    ReportSettings r;
    r.s.SignificanceLevelLD = 0.05;
    r.s.PrintFlagHistogramLD = 2;
    TriMat p_values(3);
    p_values(0, 1) = 0.01;
    p_values(0, 2) = 0.05;
    p_values(1, 2) = 0.001;
    const int loci[3] = {0, 1, 2};
    std::string link_dis;
    {
        const SummaryToString summary(global_streams.LinkDisStream);
        r.s.print_LD_table(p_values, 3, loci);
        hs.sample.print_ld_histo(3, loci, p_values, r.s, r.out);
        link_dis = summary.text();
    }
    std::string text = r.out.str() + "----- ld_dis.xl\n" + kavr_test::read_whole_file(r.folder.at("ld_dis.xl")) +
                       "----- link_dis.sum\n" + link_dis;
    const std::string place = r.folder.at("");
    for (std::size_t at; (at = text.find(place)) != std::string::npos;) text.replace(at, place.size(), "<folder>/");
    const std::string path = std::string(KAVR_TEST_DATA) + "/phase/golden/ld_linked_loci_levels.txt";
    EXPECT_EQ(text, kavr_test::golden_text(path, text));
}

// The coefficient tables of one pair, with the "l_d_val.sum" row.
std::string coefficients(HandHaplotypes& hs, int compute_d, std::string* row_text = nullptr)
{
    settings s;
    s.ComputeDvalues = compute_d;
    std::ostringstream out;
    s.ResultStream = &out;
    const SummaryToString row(global_streams.LDValStream);
    int selection[3] = {2, 0, 1};
    EXPECT_EQ(hs.sample.calc_d_sd_values(selection, s), 1);
    EXPECT_EQ(selection[0], 2);
    EXPECT_EQ(selection[1], 0);
    if (row_text) *row_text = row.text();
    return out.str();
}

TEST(LDCoefficients, TheWorkedTableMatchesItsGoldenFile)
{
    HandHaplotypes hs = table_sample(2, 2, {30, 10, 10, 50});
    std::string row;
    const std::string text = coefficients(hs, 1, &row);
    const std::string path = std::string(KAVR_TEST_DATA) + "/phase/golden/ld_coefficients_2x2.txt";
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text << "----- row\n" << row;
    EXPECT_EQ(text + "----- row\n" + row, kavr_test::read_whole_file(path));
    // The worked values: expected 16, 24, 24, 36; D 0.14 (-0.14 off the diagonal); D' 0.583333; r2 0.340278;
    // chi-square 34.0278.
    for (const char* piece : {"R0|   16.00|   24.00|", "R1|   24.00|   36.00|", "|  0.1400| -0.1400|",
                              "|  0.5833| -0.5833|", "|  0.3403|  0.3403|", "| 34.0278| 34.0278|"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    EXPECT_EQ(row, "   0.14\t  0.583\t  0.583\t  0.583\t   0.34\t   0.34\n");
}

TEST(LDCoefficients, AgreeWithLDOfGenetics)
{
    std::ifstream in(std::string(KAVR_TEST_DATA) + "/phase/oracles/hw_ld_genetics_output.txt");
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream stored(line);
        std::string tag;
        stored >> tag;
        if (tag != "ld") continue;
        std::vector<int> h(4);
        for (int& x : h) stored >> x;
        double D = 0, Dprime = 0, r = 0, r2 = 0;
        stored >> D >> Dprime >> r >> r2;
        HandHaplotypes hs = table_sample(2, 2, h);
        std::string row;
        coefficients(hs, 1, &row);
        // The row holds D, D', D'_H, r, r2, r2_H of the last cell; |D| and |D'| are those of every cell of a 2 x 2
        // table, r takes the sign of D.
        std::istringstream ours(row);
        double oD = 0, oDp = 0, oDh = 0, o_r = 0, o_r2 = 0;
        ours >> oD >> oDp >> oDh >> o_r >> o_r2;
        EXPECT_NEAR(std::fabs(oD), std::fabs(D), 1e-3) << line;
        EXPECT_NEAR(std::fabs(oDp), std::fabs(Dprime), 1e-3) << line;
        EXPECT_NEAR(o_r2, r2, 1e-3) << line;
        EXPECT_NEAR(std::fabs(o_r), std::fabs(r), 1e-3) << line;
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST(LDCoefficients, ColumnWidthsFollowTheLongestAlleleName)
{
    const struct {
        const char* row_allele;
        const char* cell;  // D of cell (0, 0) in its field
    } cases[] = {{"abc", "|  0.1400|"}, {"abcde", "|  0.140|"}, {"abcdefghij", "|  0.14000000|"}};
    for (const auto& c : cases) {
        std::vector<std::pair<std::vector<std::string>, int>> entries = {
            {{c.row_allele, "x"}, 30}, {{c.row_allele, "y"}, 10}, {{"b", "x"}, 10}, {{"b", "y"}, 50}};
        HandHaplotypes hs(entries, 2);
        const std::string text = coefficients(hs, 1);
        const std::size_t table3 = text.find(" 3: Table of disequilibrium values");
        ASSERT_NE(table3, std::string::npos);
        EXPECT_NE(text.find(c.cell, table3), std::string::npos) << c.row_allele << "\n" << text;
    }
}

TEST(LDCoefficients, EveryRowIsEndedAndAShortTableWritesNothing)
{
    HandHaplotypes hs = table_sample(2, 2, {30, 10, 10, 50});
    std::string row;
    const std::string text = coefficients(hs, 0, &row);
    EXPECT_NE(text.find("  2: Expected table"), std::string::npos);
    EXPECT_EQ(text.find(" 3: Table"), std::string::npos);
    EXPECT_EQ(row, "      *\t      *\t      *\t      *\t      *\t      *\n");

    HandHaplotypes short_one({{{"A", "x"}, 3}, {{"?", "y"}, 2}, {{"A", "y"}, 1}}, 2);
    kavr_test::LogCapture log;
    EXPECT_EQ(coefficients(short_one, 1, &row), "");
    EXPECT_EQ(row, "      *\t      *\t      *\t      *\t      *\t      *\n");
    EXPECT_EQ(log.renumbered(), "");
}

}  // namespace
