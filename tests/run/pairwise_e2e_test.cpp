// Comparisons of every pair of samples and the Mantel test through kavrcore: the pairwise section with every table
// (divergence times included), the Mantel section, the log, the navigation tree and the eight batch files of the
// pairs against goldens; the tree entries of both sections in a browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "settings/settings.h"
#include "support/headless_browser.h"
#include "support/kavrcore_folder.h"

namespace {

using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;

class PairwiseRun : public ::testing::Test, public ProgramFolder {
protected:
    // Asks for the pairs' batch files only, into the folder "batch".
    void ask_pairwise_files() const
    {
        std::filesystem::create_directory(dir + "batch");
        kavr_test::TempFolder::write(dir + "glbstreams.txt", dir + "batch/\n_PAIRWISE_DIST_\n");
    }
};

// From the pairwise section's heading to the within-sample heading or the end of the run.
std::string pairwise_part(const std::string& page)
{
    const std::size_t from = page.find("Comparisons of pairs of population samples");
    const std::size_t start = from == std::string::npos ? std::string::npos : page.rfind("\n\n", from);
    std::size_t to = page.find("== ANALYSES AT THE INTRA-POPULATION LEVEL", from);
    if (to == std::string::npos) to = page.find("END OF RUN NUMBER", from);
    return start == std::string::npos ? "(no section)\n" + page : page.substr(start, to - start);
}

// Pairwise FST and differences tested, every table printed, a Mantel test of 99 permutations.
void pairs_and_mantel(settings& s)
{
    s.TaskNumber = 1024 | 65536;
    s.HaplAMOVA = 0;
    s.LocByLocAMOVA = 0;
    s.ComputeDistanceMatrixAMOVA = 1;
    s.NumPermutationsFST = 100;
    s.NumPermMantel = 99;
    s.PrintFstVals = 1;
    s.PrintConcestryCoeff = 1;
    s.PrintSlatkinsDist = 1;
    s.PrintMissIntermatchs = 1;
}

struct RunCase {
    const char* name;
    std::function<void(settings&)> edit;
};

const RunCase kCases[] = {
    // Haplotypic DNA of five samples with divergence times; Y is the FST itself, against one matrix.
    {"dna_five_mantel",
     [](settings& s) {
         pairs_and_mantel(s);
         s.UnequalPopSizeDiv = 1;
     }},
    // Unphased genotypes (whole individuals move); Y the log of the linearised FST, against two matrices.
    {"microsat_mantel_three", pairs_and_mantel},
    // The Mantel test alone on a given Y: no pairwise comparisons, the test runs all the same.
    {"dna_custom_y",
     [](settings& s) {
         pairs_and_mantel(s);
         s.TaskNumber = 65536;
     }},
    // Collinear explanatory matrices: the partial regressions are printed undefined with the standardized ones.
    {"dna_collinear_mantel",
     [](settings& s) {
         pairs_and_mantel(s);
         s.TaskNumber = 65536;
     }},
    // Pairwise comparisons without tests, and a Mantel test asked for a project without a Mantel section: one
    // log line.
    {"dna_coasts",
     [](settings& s) {
         pairs_and_mantel(s);
         s.NumPermutationsFST = 0;
     }},
};

TEST_F(PairwiseRun, SectionsLogTreeAndBatchFiles)
{
    for (const RunCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir + "batch");
        ask_pairwise_files();
        write_settings(dir + "kav_run.kzs", c.edit);
        write_run_file({dir, "use_interf_settings", project(c.name), "0", "0", "end"});
        ASSERT_EQ(run(), 0) << err();
        EXPECT_EQ(err(), "");
        std::string actual = "=== page\n" + pairwise_part(page_of(c.name)) + "=== log\n" + log_of(c.name) +
                             "=== tree\n" + read_whole_file(result_folder(c.name) + c.name + ".js");
        for (const char* file : {"pairdist.sum", "FSTdist.sum", "VCompdist.sum", "pairdiff.sum", "tau_uneq.sum",
                                 "coanst_c.sum", "slatkin.sum", "NM_value.sum"})
            actual += std::string("=== ") + file + "\n" + read_whole_file(dir + "batch/" + file);
        expect_golden(actual, std::string("pairwise_") + c.name + ".txt");
    }
}

// The entries of both sections in the navigation tree as a browser shows it, each leading to an anchor of the page.
TEST_F(PairwiseRun, TreeEntriesLeadToTheirAnchors)
{
    const std::string chromium = kavr_test::find_chromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    write_settings(dir + "kav_run.kzs", pairs_and_mantel);
    write_run_file({dir, "use_interf_settings", project("dna_five_mantel"), "0", "0", "end"});
    ASSERT_EQ(run(), 0) << err();
    expect_tree_entries_lead_to_anchors(chromium, "dna_five_mantel",
                                        {"Pairwise distances", "Mantel test", "Matrix correlation"});
}

}  // namespace
