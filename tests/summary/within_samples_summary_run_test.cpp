// The within-samples summary as a user runs it: kavrcore on fixture projects of every data type with every
// within-sample task, seeded through KAVR_SEED. The summary part of each page, "PopNames.txt" and the
// allele-frequency files are compared with golden texts; the summary-statistics file end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/headless_browser.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using kavr_test::read_whole_file;

const char* const kSummaryStart = "\n\n================================================================================\n"
                                  "== Summary of computations done within populations";

// From the summary's header to the last table's closing dash line.
std::string summary_part_of_page(const std::string& page)
{
    const std::size_t from = page.find(kSummaryStart);
    if (from == std::string::npos) return "(no summary)\n";
    const std::size_t last_dash = page.rfind("--\n");
    if (last_dash == std::string::npos || last_dash < from) return page.substr(from);
    return page.substr(from, last_dash + 3 - from);
}

class SummaryRun : public ::testing::Test, public kavr_test::ProgramFolder {
public:
    SummaryRun() : ProgramFolder(fs::path(KAVR_TEST_DATA) / "summary")
    {
        fixture_dir = fs::path(KAVR_TEST_DATA) / "pass";
    }

    static void every_within_sample_task(settings& s)
    {
        s.TaskNumber = STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK | MISMATCH_TASK | TAJIMA_TASK |
                       EWENS_WATTERSON_TASK | CHAKRABORTY_TASK | FU_FS_TASK;
        s.ComputeTheta = 15;
        s.ComputeAllAlleleFreqs = 1;
        s.MismatchDemogExp = 1;
        s.MismatchSpatialExp = 1;
        s.NumBootExpDem = 10;
        s.NumIterationsNeutralityTests = 20;
        s.NumSimulFuTest = 20;
    }

    // One run of the fixtures, each with its own settings.
    void run_fixtures(const std::vector<std::string>& fixtures, const std::function<void(settings&)>& edit)
    {
        for (const std::string& name : fixtures) write_settings(dir + "projects/" + name + ".kzs", edit);
        write_associated_run_file(fixtures);
        ASSERT_EQ(run(), 0) << err();
        EXPECT_EQ(err(), "");
    }
};

TEST_F(SummaryRun, EveryDataTypeWritesItsTablesAndFrequencyFiles)
{
    const std::vector<std::string> fixtures = {"dna_haplotypes",  "dna_genotypes", "rflp",     "microsat_unphased",
                                               "microsat_phased", "standard",      "frequency"};
    run_fixtures(fixtures, every_within_sample_task);
    for (const std::string& name : fixtures) {
        SCOPED_TRACE(name);
        expect_golden(summary_part_of_page(page_of(name)), name + ".summary.txt");
        expect_golden(read_whole_file(result_folder(name) + "PopNames.txt"), name + ".PopNames.txt");
        // Every locus file the project wrote, and no other.
        int k = 1;
        for (; fs::exists(result_folder(name) + "AllFreqLocus_" + std::to_string(k) + ".txt"); ++k)
            expect_golden(read_whole_file(result_folder(name) + "AllFreqLocus_" + std::to_string(k) + ".txt"),
                          name + ".AllFreqLocus_" + std::to_string(k) + ".txt");
        const int expected_loci = name == "frequency" ? 0 : name == "microsat_unphased" ? 3 : -1;
        if (expected_loci >= 0) EXPECT_EQ(k - 1, expected_loci);
    }
}

}  // namespace

namespace {

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from = at + 1))
        lines.push_back(text.substr(from, at - from));
    return lines;
}

TEST_F(SummaryRun, SummaryStatisticsAppendAHeaderPerSingleProjectRunAndOneValueLinePerRun)
{
    kavr_test::TempFolder::write(dir + "ssdefs.txt", "MEAN_K\nALL_H\nALL_GW\nPRIVATE_S\n");
    write_settings(dir + "projects/dna_haplotypes.kzs", every_within_sample_task);
    write_associated_run_file({"dna_haplotypes"});
    ASSERT_EQ(run("", "", "--summary-statistics"), 0) << err();
    ASSERT_EQ(run("", "", "--summary-statistics"), 0) << err();
    std::vector<std::string> lines = lines_of(read_whole_file(dir + "ssOutput.txt"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "\tmean_K\tH_1\tH_2\tH_3\tprS_1\tprS_2\tprS_3\t");
    EXPECT_EQ(lines[2], lines[0]);
    EXPECT_EQ(lines[3], lines[1]);
    EXPECT_EQ(lines[1].substr(0, 10), "\t2.66667\t0");

    // A batch ending with a microsatellite project: one value line laid out for it.
    for (const char* name : {"rflp", "dna_haplotypes", "microsat_unphased"})
        write_settings(dir + "projects/" + std::string(name) + ".kzs", every_within_sample_task);
    write_associated_run_file({"rflp", "dna_haplotypes", "microsat_unphased"});
    ASSERT_EQ(run("", "", "--summary-statistics"), 0) << err();
    lines = lines_of(read_whole_file(dir + "ssOutput.txt"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], "\t3\t0.642857\t0.688889\t0.6\t0.485714\t");
}

}  // namespace

namespace {

// The pooled number of haplotypes comes from the search for haplotypes shared among samples, which runs before the
// samples' pass; without that search it stays 0. The fixture's eight entries hold seven distinct sequences
// ("bay north" h2 and "reef" h5 are the same).
TEST_F(SummaryRun, PooledNumberOfHaplotypesIsCountedBeforeTheSummaryReadsIt)
{
    kavr_test::TempFolder::write(dir + "ssdefs.txt", "MEAN_K\nTOT_K\n");
    for (const int search : {1, 0}) {
        SCOPED_TRACE(search);
        std::filesystem::remove(dir + "ssOutput.txt");
        write_settings(dir + "projects/dna_haplotypes.kzs", [search](settings& s) {
            every_within_sample_task(s);
            s.EliminateRedondHaplodefs = search;
        });
        write_associated_run_file({"dna_haplotypes"});
        ASSERT_EQ(run("", "", "--summary-statistics"), 0) << err();
        EXPECT_EQ(read_whole_file(dir + "ssOutput.txt"),
                  std::string("\tmean_K\ttot_K\t\n\t2.66667\t") + (search ? "7" : "0") + "\t\n");
    }
}

}  // namespace

namespace {

// The first line with a letter after the anchor `name` of the page: the title it stands before.
std::string title_after_anchor(const std::string& page, const std::string& name)
{
    const std::string tag = "<A NAME=\"" + name + "\">&nbsp;</A>";
    std::size_t at = page.find(tag);
    if (at == std::string::npos) return "(no anchor " + name + ")";
    for (at += tag.size(); at < page.size();) {
        const std::size_t end = page.find('\n', at);
        const std::string line = page.substr(at, end - at);
        if (std::any_of(line.begin(), line.end(), [](unsigned char c) { return std::isalpha(c); })) return line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "(no title)";
}

// The navigation tree as a browser shows it: every sample under "Samples" and every summary table under
// "Within-samples summary", each entry leading to an anchor of the page that stands just before its title.
TEST_F(SummaryRun, TreeEntriesLeadToTheAnchorsBeforeTheirTitles)
{
    const std::string chromium = kavr_test::find_chromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    run_fixtures({"dna_haplotypes"}, every_within_sample_task);
    const std::string dom =
        kavr_test::dump_dom(chromium, dir + "profile", result_folder("dna_haplotypes") + "dna_haplotypes_tree.htm");
    const std::string page = page_of("dna_haplotypes");
    const std::size_t samples = dom.find("<span class=\"treeLabel\">Samples</span>");
    const std::size_t summary = dom.find("<span class=\"treeLabel\">Within-samples summary</span>");
    ASSERT_NE(samples, std::string::npos) << dom;
    ASSERT_NE(summary, std::string::npos) << dom;
    ASSERT_LT(samples, summary);
    const struct {
        const char* entry;
        std::string title;
        bool a_sample;
    } entries[] = {{"bay north", "== Sample : \tbay north", true},
                   {"bay south", "== Sample : \tbay south", true},
                   {"reef", "== Sample : \treef", true},
                   {"Basic indices", "Basic properties", false},
                   {"Heterozygosity", "Expected heterozygosity", false},
                   {"No. of alleles", "Number of alleles", false},
                   {"Molecular diversity", "Molecular diversity indexes", false},
                   {"Neutrality tests", "Neutrality tests", false},
                   {"Mismatch analysis", "Mismatch analysis", false}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry);
        const std::size_t at = dom.find("class=\"treeLabel\">" + std::string(e.entry) + "</a>");
        ASSERT_NE(at, std::string::npos) << dom;
        // Entries follow their own folder: the samples' come before the summary's folder, the tables' after it.
        EXPECT_EQ(at > samples && at < summary, e.a_sample);
        EXPECT_EQ(at > summary, !e.a_sample);
        EXPECT_EQ(title_after_anchor(page, kavr_test::tree_entry_anchor(dom, e.entry)), e.title);
    }
}

}  // namespace
