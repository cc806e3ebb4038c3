// Tests of Chakraborty's test in its two forms: the figures against exact values computed with the Stirling
// numbers as big integers (tests/data/popstats/chakraborty_exact.R), the order of the checks, the limits and their
// messages, the reports and the "chakra.sum" rows (goldens).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/num_format.h"
#include "popstats/hapl_freq.h"
#include "popstats/stirling.h"
#include "project/popgenetics.h"
#include "settings/run_globals.h"
#include "support/batch_row.h"
#include "support/log_capture.h"
#include "support/sample_builder.h"

namespace {

using kavr_test::HaplotypeRow;
using kavr_test::SampleBuilder;

const std::filesystem::path data_dir = std::filesystem::path(KAVR_TEST_DATA) / "popstats";

// A sample with one haplotype per count, and the same counts as a frequency list (as if no two haplotypes had
// been merged, or as the merged classes of a longer list).
struct ChakrabortySample {
    SampleBuilder b;
    std::unique_ptr<PopulStandard> sample;
    AHaplFreqList list;
    std::ostringstream out;

    explicit ChakrabortySample(const std::vector<double>& counts) : list(static_cast<int>(counts.size()), 0)
    {
        std::vector<HaplotypeRow> rows;
        // Distinct haplotypes over two loci, so that thousands of them need only short allele look-ups.
        for (std::size_t i = 0; i < counts.size(); ++i)
            rows.push_back({std::to_string(i / 100) + " " + std::to_string(i % 100), static_cast<int>(counts[i])});
        sample = b.make<PopulStandard>(rows, 3, ' ');
        sample->name = "pop";
        for (double c : counts) list.Add(new AHaplFreq(c));
        init_stirling_table();
    }
};

std::vector<double> repeated(double value, int times, std::vector<double> head = {})
{
    head.insert(head.end(), times, value);
    return head;
}

struct ExactRow {
    int n, k;
    double homozygosity, theta, expected_k, p_exact, p_at_least;
};

std::map<std::string, ExactRow> read_exact()
{
    std::ifstream in(data_dir / "chakraborty_exact.txt");
    std::map<std::string, ExactRow> rows;
    std::string name;
    ExactRow r;
    while (in >> name >> r.n >> r.k >> r.homozygosity >> r.theta >> r.expected_k >> r.p_exact >> r.p_at_least)
        rows[name] = r;
    return rows;
}

TEST(Chakraborty, BothFormsAgreeWithExactStirlingValues)
{
    const std::map<std::string, std::vector<double>> samples = {
        {"a", {4, 2, 2, 1, 1}},
        {"b", {10, 5, 5, 3, 2, 2, 1, 1, 1}},
        {"c", {30, 20, 15, 10, 8, 5, 4, 3, 2, 1, 1, 1}},
        {"d", {40, 30, 20, 15, 12, 10, 9, 8, 7, 6, 6, 5, 5, 5, 4, 4, 4, 4, 3, 3}},
    };
    const auto exact = read_exact();
    ASSERT_EQ(exact.size(), samples.size());
    for (const auto& [name, counts] : samples) {
        SCOPED_TRACE(name);
        const ExactRow& e = exact.at(name);
        ChakrabortySample s(counts);
        s.sample->Chakraborty_test(s.out);
        EXPECT_NEAR(s.sample->GeneHomozygosity, e.homozygosity, 1e-14);
        // theta(H) is solved to 1e-7 on its equation; the probabilities follow it that closely.
        EXPECT_NEAR(s.sample->ThetaH, e.theta, 1e-6 * e.theta);
        EXPECT_NEAR(s.sample->ExpectedNumAlleles, e.expected_k, 1e-6);
        EXPECT_NEAR(s.sample->ChakrabortyP, e.p_at_least, 1e-7);
        EXPECT_EQ(s.sample->ChakrabortyPCopy, s.sample->ChakrabortyP);
        EXPECT_NE(s.out.str().find(kavr::format_real(e.p_exact, 12, 5, kavr::Notation::fixed)), std::string::npos);

        ChakrabortySample h(counts);
        h.sample->Chakraborty_test_haplotypes(h.out, h.list);
        EXPECT_EQ(h.sample->ChakrabortyP, -1.0);  // the haplotype form keeps only the copy
        EXPECT_NEAR(h.sample->ChakrabortyPCopy, e.p_at_least, 1e-7);
        EXPECT_NEAR(h.sample->ExpectedNumAlleles, e.expected_k, 1e-6);
    }
}

struct ReportCase {
    const char* name;
    std::vector<double> counts;
    bool haplotype_form;
};

TEST(Chakraborty, ChecksInTheirOrderWithReportsRowsAndLogLines)
{
    const ReportCase cases[] = {
        {"tested", {4, 2, 2, 1, 1}, false},
        {"tested, haplotype form", {4, 2, 2, 1, 1}, true},
        {"single haplotype", {7}, false},
        {"single class, haplotype form", {7}, true},
        {"6 copies all different", repeated(1, 6), false},
        {"6 copies all different, haplotype form", repeated(1, 6), true},
        // The haplotype form asks for the table before it looks for all-different samples.
        {"6000 copies all different", repeated(1, 6000), false},
        {"6000 copies all different, haplotype form", repeated(1, 6000), true},
        {"5000 copies in 10 alleles", repeated(1, 9, {4991}), false},
        {"5000 copies in 10 alleles, haplotype form", repeated(1, 9, {4991}), true},
        {"4990 copies in 10 alleles", repeated(1, 9, {4981}), false},
        {"4990 copies in 10 alleles, haplotype form", repeated(1, 9, {4981}), true},
        // The table grown for 4990 copies holds 5000 rows, which do not take 4995 the more.
        {"4995 copies in 10 alleles after 4990", repeated(1, 9, {4986}), false},
        {"4995 copies in 10 alleles after 4990, haplotype form", repeated(1, 9, {4986}), true},
    };
    std::string reports;
    kavr_test::BatchRowCapture capture(&GlobalStreams::ChakrabortyFlag, &GlobalStreams::ChakraStream);
    for (const ReportCase& c : cases) {
        ChakrabortySample s(c.counts);
        s.sample->unmerged_entry_count = static_cast<int>(c.counts.size()) + 1;
        std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", "/data/lake.res/lake.kzp");
        kavr_test::LogCapture log;
        if (c.haplotype_form)
            s.sample->Chakraborty_test_haplotypes(s.out, s.list);
        else
            s.sample->Chakraborty_test(s.out);
        reports += std::string("== ") + c.name + "\n" + s.out.str();
        if (!log.text().empty()) reports += "-- log\n" + log.text();
    }
    init_stirling_table();
    kavr_test::expect_golden_file(reports, data_dir / "chakraborty_reports.txt");
    kavr_test::expect_golden_file(capture.text(), data_dir / "chakraborty_rows.sum");
}

// Relative frequencies far below 1 leave a homozygosity of 0, so theta is infinite.
TEST(Chakraborty, ThetaAboveTenThousandGivesAllTheWeightToKOrMore)
{
    ChakrabortySample s({0.001, 0.001});
    s.sample->sample_size = 10;
    s.sample->Chakraborty_test_haplotypes(s.out, s.list);
    EXPECT_EQ(s.sample->ChakrabortyPCopy, 1.0);
    EXPECT_GT(s.sample->ThetaH, 1e4);
    EXPECT_NE(s.out.str().find("P(exactly k alleles)                      :     0.00000"), std::string::npos);
}

}  // namespace
