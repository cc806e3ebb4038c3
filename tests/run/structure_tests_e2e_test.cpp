// The exact test of differentiation, the genotype assignment and the shared haplotypes through kavrcore, seeded:
// the sections, the log and the navigation-tree script of fixture projects against goldens, and the sections'
// tree entries in headless Chromium.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "settings/settings.h"
#include "support/converter.h"
#include "support/headless_browser.h"
#include "support/kavrcore_folder.h"

namespace {

using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;

class StructureTestsRun : public ::testing::Test, public ProgramFolder {};

// From the anchor of the first of these sections to the within-sample heading or the end of the run.
std::string sections(const std::string& page)
{
    std::size_t from = std::string::npos;
    for (const char* suffix : {"_gen_struct\">", "_exct_tests\">", "_genot_assignment\">", "_shared haplotypes\">"}) {
        const std::size_t at = page.find(suffix);
        if (at != std::string::npos) from = std::min(from, page.rfind("<A NAME", at));
    }
    if (from == std::string::npos) return page;
    std::size_t to = page.find("== ANALYSES AT THE INTRA-POPULATION LEVEL", from);
    if (to == std::string::npos) to = page.find("END OF RUN NUMBER", from);
    return page.substr(from, to - from);
}

void exact_test(settings& s)
{
    s.TaskNumber = 8192;
    s.NumPermutPopDiff = 1;  // 10 batches of 2,000 steps
    s.NumDememoPopDiff = 100;
}

void genotype_assignment(settings& s)
{
    s.TaskNumber = 32768;
    s.InitialConditionsEM = 5;
}

// Every structure task at once on phased genotypes in groups with a Mantel section: the AMOVA (with the AMOVA
// of every locus), the pairwise comparisons, the exact test, the genotype assignment, the Mantel test and the
// shared haplotypes.
void whole_section(settings& s)
{
    exact_test(s);
    s.TaskNumber = 512 | 1024 | 8192 | 32768 | 65536;
    s.InitialConditionsEM = 5;
    s.HaplAMOVA = 1;
    s.LocByLocAMOVA = 1;
    s.PrintFstVals = 1;
    s.NumPermutationsAMOVA = 100;
    s.NumPermMantel = 100;
    s.EliminateRedondHaplodefs = 1;
}

struct RunCase {
    const char* name;
    const char* fixture;
    std::function<void(settings&)> edit;
};

const RunCase kCases[] = {
    {"exact_dna_shared_pair", "dna_shared_pair", exact_test},
    // Each sequence seen once: no P, the reason beside it and in the log.
    {"exact_dna_singletons", "dna_singletons", exact_test},
    {"exact_dna_no_histogram", "dna_coasts",
     [](settings& s) {
         exact_test(s);
         s.PrintHistoPopDiff = 0;
     }},
    {"exact_microsat_unphased", "microsat_islands", exact_test},
    {"assign_microsat_unphased", "microsat_islands", genotype_assignment},
    {"assign_dna_phased", "dna_phased_separator", genotype_assignment},
    {"shared_dna_missing_sites", "dna_missing_identical",
     [](settings& s) {
         exact_test(s);
         s.EliminateRedondHaplodefs = 1;
         s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
     }},
    // Without missing data identity decides: equal sequences under other names form one class each.
    {"shared_dna_identical", "dna_identical_names",
     [](settings& s) {
         exact_test(s);
         s.EliminateRedondHaplodefs = 1;
         s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
     }},
    // Distance 0 intransitive at a missing site: the classes shown are those merged before the exact test.
    {"shared_dna_intransitive", "dna_missing_intransitive",
     [](settings& s) {
         exact_test(s);
         s.EliminateRedondHaplodefs = 1;
         s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
         s.AllowedLevelOfMissingData = 0.5;
     }},
    {"shared_frequency_computed", "frequency_counts",
     [](settings& s) {
         exact_test(s);
         s.EliminateRedondHaplodefs = 1;
         s.ComputeDistanceMatrixAMOVA = 1;
     }},
    {"shared_frequency_own_matrix", "frequency_own_matrix",
     [](settings& s) {
         exact_test(s);
         s.EliminateRedondHaplodefs = 1;
         s.ComputeDistanceMatrixAMOVA = 0;
     }},
    {"whole_section_phased_groups", "microsat_phased_groups", whole_section},
};

TEST_F(StructureTestsRun, SectionsOfFixtureProjects)
{
    for (const RunCase& c : kCases) {
        SCOPED_TRACE(c.name);
        write_settings(dir + "kav_run.kzs", c.edit);
        write_run_file({dir, "use_interf_settings", project_as(c.fixture, c.name), "0", "0", "end"});
        ASSERT_EQ(run(), 0) << err() << log_of(c.name);
        EXPECT_EQ(err(), "");
        const std::string actual = "=== page\n" + sections(page_of(c.name)) + "=== log\n" + log_of(c.name) +
                                   "=== tree\n" + read_whole_file(result_folder(c.name) + c.name + ".js");
        expect_golden(actual, std::string(c.name) + ".txt");
    }
}

// The Mantel test of the FST asked for alone computes the pairwise FST it needs as a run that asks for them too:
// its section is that run's, permutations included (the same seed), on phased and unphased genotypes and on
// haplotypes.
TEST_F(StructureTestsRun, MantelTestAloneGivesTheFiguresOfARunWithThePairwiseFst)
{
    auto mantel_section = [](const std::string& page) {
        const std::size_t from = page.find("== MATRIX CORRELATION ANALYSIS (MANTEL TESTS)");
        if (from == std::string::npos) return std::string();
        return page.substr(from, page.find("END OF RUN NUMBER", from) - from);
    };
    for (const char* fixture : {"microsat_phased_groups", "microsat_mantel_three", "dna_five_mantel"}) {
        SCOPED_TRACE(fixture);
        std::string sections[2];
        for (const int tasks : {65536, 65536 + 1024}) {
            const std::string name = fixture + std::string(tasks == 65536 ? "_alone" : "_with_fst");
            write_settings(dir + "kav_run.kzs", [&](settings& s) {
                s.TaskNumber = tasks;
                s.NumPermMantel = 100;
            });
            write_run_file({dir, "use_interf_settings", project_as(fixture, name), "0", "0", "end"});
            ASSERT_EQ(run(), 0) << err() << log_of(name);
            sections[tasks == 65536 ? 0 : 1] = mantel_section(page_of(name));
        }
        EXPECT_NE(sections[0].find("Significance testing (100 permutations for Mantel test)"), std::string::npos)
            << sections[0];
        EXPECT_EQ(sections[0], sections[1]);
    }
}

// Braces between quotation marks belong to the names of the samples in the groups and of the Mantel section's labels,
// whether the lists stand on one line or over several: the structure's sections (AMOVA, pairwise comparisons, Mantel
// test) give the figures of the same project with names without braces, its lists on one line.
TEST_F(StructureTestsRun, QuotedBracesInListsGiveTheFiguresOfTheOneLineForm)
{
    const std::string five = read_whole_file(data_dir / "dna_five_mantel.kzp");
    const std::string one_line = kavr_test::replace_all(five, "\n  [[Mantel]]",
                                                        "\n  [[Structure]]\n    NbGroups = 2\n"
                                                        "    Group = { \"north\" \"east\" }\n"
                                                        "    Group = { \"south\" \"west\" \"isle\" }\n\n  [[Mantel]]");
    std::string lines = kavr_test::replace_all(five, "\"south\"", "\"c } d\"");
    lines = kavr_test::replace_all(lines, "\"isle\"", "\"Lake {A}\"");
    lines = kavr_test::replace_all(lines, "\n  [[Mantel]]",
                                   "\n  [[Structure]]\n    NbGroups = 2\n    Group = {\n      \"north\"\n      \"east\" }\n"
                                   "    Group = { \"c } d\"\n      \"west\"\n      \"Lake {A}\"\n    }\n\n  [[Mantel]]");
    lines = kavr_test::replace_all(lines, "YMatrixLabels = { \"north\" \"east\" \"c } d\" \"west\" \"Lake {A}\" }",
                                   "YMatrixLabels = {\n      \"north\" \"east\"\n      \"c } d\" \"west\"\n"
                                   "      \"Lake {A}\" }");
    ASSERT_EQ(lines.find("{ \"north\""), std::string::npos) << lines;
    std::string pages[2];
    for (const int k : {0, 1}) {
        const std::string name = k == 0 ? "one_line" : "braces_over_lines";
        std::ofstream(dir + "projects/" + name + ".kzp") << (k == 0 ? one_line : lines);
        write_settings(dir + "kav_run.kzs", [](settings& s) {
            s.TaskNumber = 512 + 1024 + 65536;
            s.NumPermutationsAMOVA = 100;
            s.NumPermutationsFST = 100;
            s.NumPermMantel = 100;
        });
        write_run_file({dir, "use_interf_settings", dir + "projects/" + name + ".kzp", "0", "0", "end"});
        ASSERT_EQ(run("KAVR_SEED=7"), 0) << err() << log_of(name);
        pages[k] = kavr_test::masked_times(sections(page_of(name)));
    }
    std::string read = kavr_test::replace_all(pages[1], "c } d", "south");
    read = kavr_test::replace_all(read, "Lake {A}", "isle");
    read = kavr_test::replace_all(read, "braces_over_lines", "one_line");
    EXPECT_NE(pages[0].find("== MATRIX CORRELATION ANALYSIS (MANTEL TESTS)"), std::string::npos) << pages[0];
    EXPECT_EQ(read, pages[0]);
}

// The sections' entries in the navigation tree as a browser shows it, each leading to an anchor of the page.
TEST_F(StructureTestsRun, TreeEntriesLeadToTheirAnchors)
{
    const std::string chromium = kavr_test::find_chromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    write_settings(dir + "kav_run.kzs", whole_section);
    write_run_file({dir, "use_interf_settings", project("microsat_phased_groups"), "0", "0", "end"});
    ASSERT_EQ(run(), 0) << err();
    expect_tree_entries_lead_to_anchors(chromium, "microsat_phased_groups",
                                        {"Genetic structure", "AMOVA", "Locus by locus AMOVA", "Exact tests",
                                         "Genotype assignment", "Shared haplotypes", "Mantel test"});
}

}  // namespace
