// The summary-statistics collector's output lines: column names per data type, pairwise names from the count
// alone, values in the stream's default notation, values never stored, the NGW summary and the file modes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "output/sum_stat.h"
#include "support/golden.h"
#include "support/temp_folder.h"

using kavr_test::TempFolder;

namespace {

std::string header_of(TSumStat& s, int data_type)
{
    std::ostringstream out;
    s.write_header(out, data_type);
    return out.str();
}

std::string values_of(TSumStat& s, int data_type)
{
    std::ostringstream out;
    s.write_values(out, data_type);
    return out.str();
}

void select_all(TSumStat& s)
{
    for (const SumStatKeyword& k : sum_stat_keywords) s.*k.flag = true;
}

void fill(MY_TArrayAsVector<double>& a, std::initializer_list<double> values)
{
    a.Flush();
    for (double x : values) a.Add(x);
}

TEST(SumStatLines, PairwiseNamesFollowFromTheCountAlone)
{
    const struct {
        int count;
        const char* header;
    } cases[] = {
        {0, "\t\n"},
        {1, "\tFST_2_1\t\n"},
        {3, "\tFST_2_1\tFST_3_1\tFST_3_2\t\n"},
        {6, "\tFST_2_1\tFST_3_1\tFST_3_2\tFST_4_1\tFST_4_2\tFST_4_3\t\n"},
    };
    for (const auto& c : cases) {
        TSumStat s;
        s.PAIRWISE_FST = true;
        for (int i = 0; i < c.count; ++i) s.pairwise_FST.Add(0.1 * i);
        EXPECT_EQ(header_of(s, 0), c.header) << c.count;
    }
}

// Every keyword selected and every field stored: the lines of data types 0 to 3 list what each type writes.
TEST(SumStatLines, HeaderAndValueLinesOfEachDataTypeMatchTheGolden)
{
    TSumStat s;
    s.clear_values();
    select_all(s);
    fill(s.K, {3, 4});
    fill(s.Ksd, {0.5, 0.25});
    s.mean_K = 3.5, s.sd_K = 0.707107, s.tot_K = 5;
    fill(s.H, {0.123456789, 0.5});
    fill(s.Hsd, {0.01, 0.02});
    s.mean_H = 0.31, s.sd_H = 0.26, s.tot_H = 0.4;
    fill(s.S, {7, 9});
    fill(s.prS, {2, 3});
    s.mean_S = 8, s.sd_S = 1.41421, s.tot_S = 12;
    fill(s.D, {-1.25, 0.00001234});
    s.mean_D = -0.6, s.sd_D = 0.9;
    fill(s.FS, {-3, 1e6});
    s.mean_FS = 499998.5, s.sd_FS = 707108;
    fill(s.Pi, {2.5, 3.5});
    s.mean_Pi = 3, s.sd_Pi = 0.707107;
    fill(s.GW, {0.6, 0.4});
    fill(s.GWsd, {0.1, 0.2});
    s.mean_GW = 0.5, s.sd_GW = 0.141421, s.tot_GW = 0.45;
    fill(s.R, {4, 6});
    fill(s.Rsd, {1, 2});
    s.mean_R = 5, s.sd_R = 1.41421, s.tot_R = 7;
    s.has_FST = s.has_FSC = s.has_FCT = true;
    s.FST = 0.2, s.FSC = 0.1, s.FCT = 0.11;
    fill(s.pairwise_FST, {0.2});
    fill(s.pairwise_Pi, {3.25});
    std::string text;
    for (int type = 0; type <= 3; ++type)
        text += "type " + std::to_string(type) + "\n" + header_of(s, type) + values_of(s, type);
    EXPECT_EQ(text, kavr_test::golden_text(KAVR_TEST_DATA "/summary/golden/sum_stat_lines.txt", text));
}

TEST(SumStatLines, ValuesNeverStoredShowNotAvailableAndTheNgwSummaryIsComputedByTheWriter)
{
    TSumStat s;
    s.mean_H = 0.4;
    s.clear_values();
    s.MEAN_H = s.MEAN_NGW = s.SD_NGW = s.ALL_NGW = s.ALLSD_NGW = true;
    // Nothing stored: the mean is not available; the NGW summary of no values is 0 and 0, without columns.
    EXPECT_EQ(header_of(s, 2), "\tmean_H\tmean_NGW\tsd_NGW\t\n");
    EXPECT_EQ(values_of(s, 2), "\tN.A.\t0\t0\t\n");
    fill(s.NGW, {1, 2, 4});
    EXPECT_EQ(values_of(s, 2), "\tN.A.\t1\t2\t4\t2.33333\t1.52753\t\n");
    // One value: its mean, and the s.d. kept.
    fill(s.NGW, {5});
    EXPECT_EQ(values_of(s, 2), "\tN.A.\t5\t5\t1.52753\t\n");
}

TEST(SumStatLines, TheHeaderStartsTheFileUnlessAppendingAndValuesAreAlwaysAppended)
{
    TempFolder tmp;
    TSumStat s;
    s.clear_values();
    s.MEAN_K = true;
    s.mean_K = 2;
    s.output_file_name = tmp.at("ssOutput.txt").c_str();
    TempFolder::write(tmp.at("ssOutput.txt"), "old\n");
    ASSERT_EQ(s.write_header(0), 1);
    ASSERT_EQ(s.write_values(0), 1);
    s.append = true;
    ASSERT_EQ(s.write_header(0), 1);
    ASSERT_EQ(s.write_values(0), 1);
    EXPECT_EQ(kavr_test::read_whole_file(tmp.at("ssOutput.txt")), "\tmean_K\t\n\t2\t\n\tmean_K\t\n\t2\t\n");
    s.output_file_name = tmp.at("missing/ssOutput.txt").c_str();
    EXPECT_EQ(s.write_header(0), 0);
    EXPECT_EQ(s.write_values(0), 0);
}

}  // namespace
