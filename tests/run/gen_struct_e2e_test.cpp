// The genetic-structure section through kavrcore: per fixture project and settings, the section of the result
// page (heading to the within-sample analyses), the log and the navigation-tree script against goldens; what
// stdout receives.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/headless_browser.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

class GenStructRun : public ::testing::Test, public ProgramFolder {};

// From the end of the settings report (the first line after the task check's notices) to the within-sample
// heading or the end of the run.
std::string structure_part(const std::string& page)
{
    std::size_t from = page.find("Settings used for Calculations");
    from = page.find("\n\n\n", from == std::string::npos ? 0 : from);
    std::size_t to = page.find("== ANALYSES AT THE INTRA-POPULATION LEVEL", from);
    if (to == std::string::npos) to = page.find("END OF RUN NUMBER", from);
    return from == std::string::npos ? page : page.substr(from, to - from);
}

struct SectionCase {
    const char* name;
    const char* fixture;
    std::function<void(settings&)> edit;
    bool microsat_notice;
    bool keep_null_distributions = false;  // the run file's second flag
};

void amova_everything(settings& s)
{
    s.TaskNumber = 512;
    s.HaplAMOVA = 1;
    s.LocByLocAMOVA = 1;
    s.NumPermutationsAMOVA = 100;
    s.PrintDistanceMatrix = 1;
    s.PrintMinSpannNetworkGlob = 1;
    s.ComputeDistanceMatrixAMOVA = 1;
}

const SectionCase kCases[] = {
    {"dna_groups_ungrouped", "dna_groups_ungrouped", amova_everything, false},
    {"microsat_three_groups", "microsat_three_groups",
     [](settings& s) {
         amova_everything(s);
         s.IncludeIndividualLevel = 1;
         s.PopSpecificFIS = 1;
         s.DistanceMethodAMOVA = 1;
     },
     true},
    // Two individuals miss one gene copy at the second locus: with the individual level they are left out there.
    {"microsat_incomplete", "microsat_incomplete",
     [](settings& s) {
         amova_everything(s);
         s.IncludeIndividualLevel = 1;
     },
     true},
    // The histogram of the null distributions; values equal to the smallest fill its first class.
    {"null_histogram", "dna_coasts",
     [](settings& s) {
         amova_everything(s);
         s.LocByLocAMOVA = 0;
         s.PrintDistanceMatrix = 0;
         s.PrintMinSpannNetworkGlob = 0;
     },
     false, true},
    {"dna_phased_separator", "dna_phased_separator",
     [](settings& s) {
         amova_everything(s);
         s.TaskNumber = 1024;  // no structure: pairwise comparisons only
     },
     false},
    {"recessive_unphased", "recessive_unphased",
     [](settings& s) {
         amova_everything(s);
         s.TaskNumber = 512 | 1024;
     },
     false},
    // Groups by locus without permutations: no P-value beside the per-locus FSC, FST and FCT either.
    {"groups_by_locus_no_permutations", "microsat_three_groups",
     [](settings& s) {
         amova_everything(s);
         s.NumPermutationsAMOVA = 0;
         s.PrintDistanceMatrix = 0;
         s.PrintMinSpannNetworkGlob = 0;
     },
     true},
    {"conventional_fst_unphased", "microsat_islands",
     [](settings& s) {
         amova_everything(s);
         s.TaskNumber = 512 | 65536;
         s.ComputeConventionalFST = 1;
     },
     true},
};

TEST_F(GenStructRun, SectionsOfFixtureProjects)
{
    for (const SectionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        write_settings(dir + "kav_run.kzs", c.edit);
        write_run_file({dir, "use_interf_settings", project_as(c.fixture, c.name), "0", c.keep_null_distributions ? "1" : "0",
                        "end"});
        ASSERT_EQ(run(), 0) << err();
        EXPECT_EQ(err(), "");
        const std::string actual = "=== page\n" + structure_part(page_of(c.name)) + "=== log\n" + log_of(c.name) +
                                   "=== tree\n" + read_whole_file(result_folder(c.name) + c.name + ".js");
        expect_golden(actual, std::string("gen_struct_") + c.name + ".txt");
        const std::string out = read_whole_file(dir + "stdout.txt");
        EXPECT_EQ(out.find("\nSkipping microsat repeat length detection\n") != std::string::npos, c.microsat_notice);
    }
}

// A page with the AMOVA of all data and the locus-by-locus AMOVA shows two FSTs, which missing data set apart:
// the first over the usable loci only, a missing allele no difference; the second the sums of the components
// of every polymorphic locus, each on the copies with an allele there. The values are those that
// tests/data/run/crosscheck/two_fsts.py computes by hand. Both levels of missing data in one run.
TEST_F(GenStructRun, TwoFstsOfMissingData)
{
    const struct {
        const char* name;
        double level;
        const char* all_data;
    } cases[] = {{"two_fsts_5", 0.05, "0.45455"}, {"two_fsts_30", 0.3, "0.35802"}};
    std::vector<std::string> lines = {dir, "use_ass_settings"};
    for (const auto& c : cases) {
        const std::string project = project_as("two_fsts", c.name);
        write_settings(dir + "projects/" + c.name + ".kzs", [&c](settings& s) {
            s.TaskNumber = 512;
            s.HaplAMOVA = 1;
            s.LocByLocAMOVA = 1;
            s.ComputeDistanceMatrixAMOVA = 1;
            s.NumPermutationsAMOVA = 0;
            s.AllowedLevelOfMissingData = c.level;
        });
        lines.insert(lines.end(), {project, "0", "0"});
    }
    lines.push_back("end");
    write_run_file(lines);
    ASSERT_EQ(run(), 0) << err();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = page_of(c.name);
        EXPECT_NE(page.find(std::string(" Fixation Index      FST :      ") + c.all_data + "\n"), std::string::npos);
        EXPECT_NE(page.find("\nAverage F-Statistics over all loci\n Fixation Indices\n       FST :      0.26619\n"),
                  std::string::npos);
    }
}

// adegenet's nancycats (tests/data/run/nancycats.R) by locus: the colony P17 has no genotype at the fourth locus,
// fca45, polymorphic all the same. The locus is left out of the AMOVA by locus and of its average over loci; the
// section lists only the loci with one allele (none), and the log names the locus left out, with a warning.
TEST_F(GenStructRun, LocusWithoutGenotypesInASampleIsNamed)
{
    write_settings(dir + "kav_run.kzs", [](settings& s) {
        s.TaskNumber = 512;
        s.LocByLocAMOVA = 1;
        s.ComputeDistanceMatrixAMOVA = 1;
        s.NumPermutationsAMOVA = 0;
    });
    write_run_file({dir, "use_interf_settings", project("nancycats"), "0", "0", "end"});
    ASSERT_EQ(run(), 0) << err();
    EXPECT_EQ(err(), "");
    expect_golden("=== page\n" + structure_part(page_of("nancycats")) + "=== log\n" + log_of("nancycats"),
                  "gen_struct_nancycats_by_locus.txt");
}

// A project with a distance matrix of its own (tests/data/run/crosscheck/own_matrix.py gives the FSTs): with
// ComputeDistanceMatrixAMOVA=0 the AMOVA takes the matrix; a key that has the run compute distances sets it aside,
// and the log says so once, naming the key and what is computed instead: the pairwise distances of the data, or
// 0/1 distances with ComputeConventionalFST=1 and for FREQUENCY data, whichever key. A Mantel YMatrix other than
// "custom" is such a key.
TEST_F(GenStructRun, SetAsideMatrixIsSaid)
{
    const std::string mantel_x1 =
        "    DistMatMantel = {\n      0\n      4 0\n      9 6 0\n    }\n"
        "    UsedYMatrixLabels = { \"north\" \"south\" \"isle\" }\n";
    const std::string mantel_head =
        "\n  [[Mantel]]\n    MatrixSize = 3\n    MatrixNumber = 2\n"
        "    YMatrixLabels = { \"north\" \"south\" \"isle\" }\n";
    const std::string one_group =
        "\n  [[Structure]]\n    StructureName = \"one group\"\n    NbGroups = 1\n"
        "    Group = { \"first\" \"second\" \"third\" }\n";
    const struct {
        const char* name;
        const char* fixture;
        int compute;
        int conventional;
        std::string appended;  // a section appended to the project
        const char* fst;
    } cases[] = {
        {"own_matrix_kept", "dna_own_matrix", 0, 0, "", "0.18699"},
        {"own_matrix_computed", "dna_own_matrix", 1, 0, "", "0.50427"},
        {"own_matrix_conventional", "dna_own_matrix", 0, 1, "", "0.17949"},
        {"own_matrix_mantel_fst", "dna_own_matrix", 0, 0, mantel_head + "    YMatrix = \"fst\"\n" + mantel_x1,
         "0.50427"},
        {"own_matrix_mantel_custom", "dna_own_matrix", 0, 0,
         mantel_head + "    YMatrix = \"custom\"\n    DistMatMantel = {\n      0\n      0.2 0\n      0.5 0.4 0\n    }\n" +
             mantel_x1,
         "0.18699"},
        {"frequency_matrix_kept", "frequency_own_matrix", 0, 0, one_group, "-0.07726"},
        {"frequency_matrix_computed", "frequency_own_matrix", 1, 0, one_group, "0.54940"},
    };
    std::vector<AssociatedProject> projects;
    for (const auto& c : cases)
        projects.push_back({c.fixture, c.name, [&c](settings& s) {
                                s.TaskNumber = c.appended.find("[[Mantel]]") != std::string::npos ? 512 | 65536 : 512;
                                s.HaplAMOVA = 1;
                                s.NumPermutationsAMOVA = 0;
                                s.NumPermMantel = 0;
                                s.ComputeDistanceMatrixAMOVA = c.compute;
                                s.ComputeConventionalFST = c.conventional;
                            }});
    write_associated_run_file(projects);
    for (const auto& c : cases) std::ofstream(dir + "projects/" + c.name + ".kzp", std::ios::app) << c.appended;
    ASSERT_EQ(run(), 0) << err();
    EXPECT_EQ(err(), "");
    std::string logs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = page_of(c.name);
        // The value right-aligned in 13 columns.
        const std::string fst = std::string(13 - std::strlen(c.fst), ' ') + c.fst;
        EXPECT_NE(page.find(" Fixation Index      FST :" + fst + "\n"), std::string::npos) << page;
        // From the task check to the AMOVA: where the matrix is decided on and computed.
        const std::string log = log_of(c.name);
        const std::size_t from = log.find("  Checking all selected options");
        const std::size_t to = log.find("\t\tComputing F statistics", from);
        ASSERT_NE(to, std::string::npos) << log;
        logs += std::string("=== ") + c.name + "\n" + log.substr(from, to - from);
    }
    expect_golden(logs, "set_aside_matrix.log");
}

// The same project with an empty line after the matrix's labels, in its block and in an EXTERN matrix file:
// a blank line is a row for the run, so the rows stand one line out of place and the last one after them; the
// run refuses the matrix at that line rather than compute an FST from a shifted matrix.
TEST_F(GenStructRun, OwnMatrixWithABlankRowIsRefusedAtItsLine)
{
    const std::string block = "      h1 h2 h3 h4\n      0\n      2 0\n      1 1 0\n      3 3 2 0\n    }\n";
    const struct {
        const char* name;
        std::string matrix_data;  // what replaces the block
        const char* sentence;
    } cases[] = {
        {"own_matrix_blank_row", "      h1 h2 h3 h4\n\n      0\n      2 0\n      1 1 0\n      3 3 2 0\n    }\n",
         "\tLine 31 holds distances after the last of the 4 rows of the matrix (line 30): the rows are read out of "
         "place from line 27 on, a blank line, which counts as a row. Aborting reading distance matrix.\n"},
        {"own_matrix_extern_blank_row", "",
         "\tLine 6 of \"own.dis\" holds distances after the last of the 4 rows of the matrix (line 5): the rows are "
         "read out of place from line 2 on, a blank line, which counts as a row. Aborting reading distance "
         "matrix.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string project = project_as("dna_own_matrix", c.name);
        std::string text = read_whole_file(project);
        const std::size_t at = text.find(block);
        ASSERT_NE(at, std::string::npos);
        if (c.matrix_data.empty()) {
            text.replace(at - std::string("{\n").size(), std::string("{\n").size() + block.size(),
                         "EXTERN \"own.dis\"\n");
            TempFolder::write(dir + "projects/own.dis", "h1 h2 h3 h4\n\n0\n2 0\n1 1 0\n3 3 2 0\n");
        } else {
            text.replace(at, block.size(), c.matrix_data);
        }
        TempFolder::write(project, text);
        write_settings(dir + "projects/" + std::string(c.name) + ".kzs", [](settings& s) {
            s.TaskNumber = 512;
            s.HaplAMOVA = 1;
            s.NumPermutationsAMOVA = 0;
            s.ComputeDistanceMatrixAMOVA = 0;
        });
        write_run_file({dir, "use_ass_settings", project, "0", "0", "end"});
        EXPECT_NE(run(), 0);
        const std::string log = log_of(c.name);
        EXPECT_NE(log.find(c.sentence), std::string::npos) << log;
        EXPECT_EQ(page_of(c.name).find("Fixation Index"), std::string::npos);
    }
}

// The section's entries in the navigation tree as a browser shows it, each leading to an anchor of the page.
TEST_F(GenStructRun, TreeEntriesLeadToTheirAnchors)
{
    const std::string chromium = kavr_test::find_chromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    write_settings(dir + "kav_run.kzs", amova_everything);
    write_run_file({dir, "use_interf_settings", project("dna_groups_ungrouped"), "0", "0", "end"});
    ASSERT_EQ(run(), 0) << err();
    expect_tree_entries_lead_to_anchors(chromium, "dna_groups_ungrouped",
                                        {"Genetic structure", "AMOVA", "Euclidean distances",
                                         "Minimum Spanning Network", "Locus by locus AMOVA"});
}

}  // namespace
