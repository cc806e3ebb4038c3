// The genetic-structure section on fixture projects, called directly: which steps run for which tasks and data,
// the sample numbers, the distance matrix (settings left as they were, a failed or stopped build, the unit
// matrix, the report of usable loci), and the locus-by-locus AMOVA against the whole-data AMOVA of each locus
// alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "settings/run_globals.h"
#include "structure/gen_struct.h"
#include "structure/locus_by_locus.h"
#include "support/amova_run.h"

namespace {

const std::string kRun = std::string(KAVR_TEST_DATA) + "/run/";
const std::string kAmova = std::string(KAVR_TEST_DATA) + "/amova/";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A project read with its settings and through the task check, its result, tree script and log captured.
struct Section {
    kavr_test::TempFolder folder;
    Project project;
    std::ostringstream result;
    kavr_test::LogCapture log;
    bool ok = false;

    Section(const std::string& path, const std::string& settings_text)
    {
        // Settings files name only what differs from these.
        const std::string common =
            "DeletionWeight=1\nTransitionWeight=1\nTranversionWeight=1\nAllowedLevelOfMissingData=0.05\n";
        ok = kavr_test::read_amova_inputs(project, path, common + settings_text, folder, result);
        if (!ok) return;
        settings& s = project.calc_settings;
        project.profile.RunSettings = &s;
        s.DataType = project.profile.DataType;
        s.GenotypicData = project.profile.GenotypicData;
        s.GameticPhase = project.profile.GameticPhase;
        ok = project.make_run_possible() == 1;
        log.clear();
        result.str("");
        int seed = -28;
        kavr::ran3_seed(&seed);
    }
    std::string tree() { return kavr_test::TempFolder::read(folder.at("tree.js")); }
    std::string settings_text()
    {
        project.calc_settings.write_settings_file(my_string(folder.at("now.kzs").c_str()));
        return kavr_test::TempFolder::read(folder.at("now.kzs"));
    }
};

struct GateCase {
    const char* name;
    const char* fixture;
    const char* settings;
    bool folder;
    bool heading;
    bool matrix;       // "Computing ... distance matrix" logged
    bool f_statistics; // "Computing F statistics" logged
    bool engine;       // the whole-data AMOVA printed
    bool converted;    // "Converting phenotypic to haplotypic data" logged
    int tasks_after;
    int tasks_now = -1;  // the tasks the section sees, when not those the task check leaves
};

const GateCase kGates[] = {
    {"haplotypes", "run/dna_coasts.kzp", "TaskNumber=512\nHaplAMOVA=1\nNumPermutationsAMOVA=0\n", true, true, true,
     true, true, false, 512},
    {"known phase, no structure", "run/dna_phased_separator.kzp",
     "TaskNumber=1024\nHaplAMOVA=1\nNumPermutationsAMOVA=0\n", true, true, true, true, false, true, 1024},
    {"unknown phase, conventional FST, Mantel", "run/microsat_islands.kzp",
     "TaskNumber=66048\nHaplAMOVA=1\nComputeConventionalFST=1\nPrintDistanceMatrix=1\n", false, false, true, true,
     false, true, 65536},
    // The task check adds pairwise FST to the Mantel test; the section alone does not need it.
    {"Mantel alone", "run/dna_coasts.kzp", "TaskNumber=65536\nHaplAMOVA=1\nComputeDistanceMatrixAMOVA=1\n", false,
     false, true, true, false, false, 65536, 65536},
    {"exact test alone", "run/dna_coasts.kzp", "TaskNumber=8192\nHaplAMOVA=1\nComputeDistanceMatrixAMOVA=1\n", true,
     false, false, false, false, false, 8192},
    {"AMOVA without its two kinds", "run/dna_coasts.kzp",
     "TaskNumber=512\nHaplAMOVA=0\nLocByLocAMOVA=0\nComputeDistanceMatrixAMOVA=1\n", false, false, false, false,
     false, false, 512},
    {"recessive data", "run/recessive_unphased.kzp", "TaskNumber=1536\nHaplAMOVA=1\n", false, false, false, false,
     false, false, 0},
};

TEST(GenStruct, StepsRunOnlyForTheirTasksAndData)
{
    for (const GateCase& c : kGates) {
        SCOPED_TRACE(c.name);
        Section sec(std::string(KAVR_TEST_DATA) + "/" + c.fixture, c.settings);
        ASSERT_TRUE(sec.ok);
        if (c.tasks_now >= 0) sec.project.calc_settings.TaskNumber = c.tasks_now;
        GenStructCalculations(sec.project, sec.result);
        const std::string page = sec.result.str(), log = sec.log.text(), tree = sec.tree();
        EXPECT_EQ(has(tree, "\"Genetic structure\""), c.folder);
        EXPECT_EQ(has(page, "== GENETIC STRUCTURE ANALYSIS"), c.heading);
        EXPECT_EQ(has(log, "distance matrix ...\n"), c.matrix);
        EXPECT_EQ(has(log, "Computing F statistics"), c.f_statistics);
        EXPECT_EQ(has(page, "AMOVA ANALYSIS"), c.engine);
        EXPECT_EQ(has(log, "Converting phenotypic to haplotypic data"), c.converted);
        EXPECT_EQ(sec.project.calc_settings.TaskNumber, c.tasks_after);
    }
}

TEST(GenStruct, RefusalsSayWhy)
{
    {
        Section sec(kRun + "microsat_islands.kzp", "TaskNumber=1536\nHaplAMOVA=1\nComputeConventionalFST=1\n");
        ASSERT_TRUE(sec.ok);
        GenStructCalculations(sec.project, sec.result);
        const std::string text = "\n\nThe computation of AMOVA with the option \"CONVENTIONAL FST\" is\nnot possible "
                                 "with unknown gametic phase data.\nSKIPPING COMPUTATION OF GENETIC STRUCTURE\n\n";
        EXPECT_EQ(sec.result.str().substr(0, text.size()), text);
        EXPECT_TRUE(has(sec.log.text(), text));
        EXPECT_TRUE(has(sec.log.renumbered(), "   1 #[WARNING # 1] from function \"GenStructCalculations()\" : unable "
                                               "to compute Genetic Structure with current settings"));
    }
    {
        Section sec(kRun + "recessive_unphased.kzp", "TaskNumber=1536\nHaplAMOVA=1\n");
        ASSERT_TRUE(sec.ok);
        GenStructCalculations(sec.project, sec.result);
        EXPECT_EQ(sec.result.str(),
                  "\n\nThe computation of AMOVA and PAIRWISE FST is\nnot implemented yet with recessive data, sorry\n\n");
    }
}

TEST(GenStruct, SeparatorOfUnphasedDnaGoesOnce)
{
    // Unknown phase and no within-sample task: the task check leaves the gametic lists to the section.
    kavr_test::TempFolder data;
    const std::string path = data.at("unphased_separator.kzp");
    kavr_test::TempFolder::write(path, replaced(kavr_test::TempFolder::read(kRun + "dna_phased_separator.kzp"),
                                                "GameticPhase = 1", "GameticPhase = 0"));
    Section sec(path, "TaskNumber=512\nHaplAMOVA=1\nNumPermutationsAMOVA=0\n");
    ASSERT_TRUE(sec.ok);
    ASSERT_EQ(sec.project.gametic_lists_made, 0);
    GenStructCalculations(sec.project, sec.result);
    Project& p = sec.project;
    EXPECT_EQ(p.gametic_lists_made, 1);
    EXPECT_EQ(p.allele_db_built, 1);
    EXPECT_EQ(p.profile.LocusSeparator, 0);
    EXPECT_EQ(p.haplotype_list.profile.LocusSeparator, 0);
    EXPECT_EQ(p.distance_matrix.profile.LocusSeparator, 0);
    EXPECT_EQ(p.structure.profile.LocusSeparator, 0);
    ASSERT_GT(p.haplotype_list.definitions.item_count, 0);
    for (int k = 0; k < p.haplotype_list.definitions.item_count; ++k)
        EXPECT_FALSE(has(p.haplotype_list.definitions.slots[k]->data.text, ",")) << k;
    const std::string warning = "\nWarning: For convenience, the locus separator has been removed\n";
    EXPECT_EQ(sec.result.str().find(warning + "-------\n\n"), 0u);
    EXPECT_EQ(count_of(sec.result.str(), warning), 1);
    EXPECT_EQ(count_of(sec.log.text(), warning + "\n"), 1);
}

TEST(GenStruct, SamplesNumberedGroupByGroupThenTheRest)
{
    Section sec(kRun + "dna_groups_ungrouped.kzp", "TaskNumber=512\nHaplAMOVA=1\nNumPermutationsAMOVA=0\n"
                                                   "ComputeDistanceMatrixAMOVA=1\n");
    ASSERT_TRUE(sec.ok);
    ASSERT_EQ(sec.project.calc_dist_matrix(0, 0.0), 1);
    EXPECT_EQ(sec.project.AMOVA(), 1);
    std::vector<std::string> by_number(4);
    for (int i = 0; i < 4; ++i) {
        Population* p = sec.project.samples.populations[i];
        ASSERT_GE(p->number, 0);
        ASSERT_LT(p->number, 4);
        by_number[p->number] = p->name.text;
    }
    EXPECT_EQ(by_number, (std::vector<std::string>{"upstream", "inland", "mouth", "bay"}));
    // The computed matrix takes the identifiers as labels, in list order.
    const DistMat& m = sec.project.distance_matrix;
    ASSERT_EQ(m.label_count, sec.project.haplotype_list.definitions.item_count);
    for (int k = 0; k < m.label_count; ++k)
        EXPECT_STREQ(m.labels[k].text, sec.project.haplotype_list.definitions.slots[k]->id.text);
}

TEST(CalcDistMatrix, LeavesTheSettingsAsTheyWere)
{
    Section sec(kRun + "dna_groups_ungrouped.kzp",
                "TaskNumber=1536\nHaplAMOVA=1\nDistanceMethodAMOVA=2\nGammaAValueAMOVA=0.5\n");
    ASSERT_TRUE(sec.ok);
    const std::string before = sec.settings_text();
    ASSERT_EQ(sec.project.calc_dist_matrix(1, 0.0), 1);
    EXPECT_EQ(sec.settings_text(), before);
    EXPECT_EQ(sec.project.temp_population, nullptr);
    // Jukes & Cantor between h1 and h2, one difference in eight sites, scaled to the eight sites.
    const double p = 1.0 / 8;
    EXPECT_NEAR(sec.project.distance_matrix(1, 0), -0.75 * std::log(1 - 4 * p / 3) * 8, 1e-12);
}

// A project of two DNA samples of one haplotype each, in one group.
std::string two_dna_samples(kavr_test::TempFolder& folder, const std::string& x, const std::string& y)
{
    const std::string path = folder.at("two.kzp");
    kavr_test::TempFolder::write(path, "[Profile]\n Title=\"t\"\n NbSamples=2\n DataType=DNA\n GenotypicData=0\n"
                                       " LocusSeparator=NONE\n[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=2\n"
                                       " SampleData={\n x 2 " + x + "\n }\n SampleName=\"b\"\n SampleSize=2\n"
                                       " SampleData={\n y 2 " + y + "\n }\n [[Structure]]\n StructureName=\"s\"\n"
                                       " NbGroups=1\n Group={\"a\" \"b\"}\n");
    return path;
}

TEST(CalcDistMatrix, FailedOrStoppedBuildLeavesNoMatrix)
{
    // Every pair of the two haplotypes differs at all sites: Jukes & Cantor is undefined.
    kavr_test::TempFolder data;
    const std::string path = two_dna_samples(data, "ACGT", "CATG");
    {
        Section sec(path, "TaskNumber=512\nHaplAMOVA=1\n");
        ASSERT_TRUE(sec.ok);
        EXPECT_EQ(sec.project.calc_dist_matrix(1, 0.0), 0);
        EXPECT_EQ(sec.project.distance_matrix.label_count, 0);
        EXPECT_EQ(sec.project.distance_matrix.dim, 0);
        EXPECT_TRUE(has(sec.log.text(), "from function \"Project::calc_dist_matrix()\" : distance matrix could not "
                                        "be computed"));
        EXPECT_FALSE(has(sec.log.text(), "Transferring distances to global distance matrix ...\n\tdone"));
        // The AMOVA then refuses the empty matrix instead of running on zeros.
        EXPECT_EQ(sec.project.AMOVA(), 0);
    }
    {
        Section sec(kRun + "dna_groups_ungrouped.kzp", "TaskNumber=512\nHaplAMOVA=1\n");
        ASSERT_TRUE(sec.ok);
        sec.project.calc_settings.StopFlag = 1;
        EXPECT_EQ(sec.project.calc_dist_matrix(0, 0.0), 0);
        sec.project.calc_settings.StopFlag = 0;
        EXPECT_EQ(sec.project.distance_matrix.label_count, 0);
        EXPECT_FALSE(has(sec.log.text(), "#[ERROR"));
    }
}

TEST(CalcDistMatrix, UsableLociFifteenToALineOrNone)
{
    // Sixteen sites, all usable: one line of fifteen numbers, the sixteenth on the next; the other list "NONE".
    kavr_test::TempFolder data;
    const std::string path = two_dna_samples(data, "ACGTACGTACGTACGT", "ACGTACGTACGTACGA");
    Section sec(path, "TaskNumber=512\nHaplAMOVA=1\n");
    ASSERT_TRUE(sec.ok);
    ASSERT_EQ(sec.project.calc_dist_matrix(0, 0.0), 1);
    std::string numbers;
    for (int j = 1; j <= 15; ++j) {
        char cell[8];
        std::snprintf(cell, sizeof cell, "%4d  ", j);
        numbers += cell;
    }
    EXPECT_EQ(sec.result.str(), "\nNumber of usable loci for distance computation : 16"
                                "\nAllowed level of missing data                  : 0.05"
                                "\n\nList of usable loci :\n---------------------\n" +
                                    numbers + "\n  16  " +
                                    "\n\nList of loci with too much missing data :"
                                    "\n-----------------------------------------\n\nNONE\n\n");
}

TEST(CalcDistMatrix, ConventionalFstGivesTheUnitMatrixOfTheHaplotypes)
{
    Section sec(kRun + "dna_groups_ungrouped.kzp", "TaskNumber=512\nHaplAMOVA=1\nComputeConventionalFST=1\n");
    ASSERT_TRUE(sec.ok);
    ASSERT_EQ(sec.project.calc_dist_matrix(0, 0.0), 1);
    const DistMat& m = sec.project.distance_matrix;
    const int h = sec.project.haplotype_list.definitions.item_count;
    ASSERT_EQ(m.label_count, h);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < h; ++j) EXPECT_EQ(m(i, j), i == j ? 0.0 : 1.0);
}

// One locus of a genotype fixture alone, as standard data with one letter per allele: every two different
// alleles then differ by one, as the number of different alleles between microsatellites does. An individual
// missing a gene copy at the locus is left out and its sample's size counts it no more.
std::string one_locus_copy(const std::string& text, int locus, int loci)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    std::map<std::string, std::string> letter;
    auto allele = [&letter](const std::string& a) {
        if (a == "?") return a;
        auto it = letter.find(a);
        if (it == letter.end()) it = letter.emplace(a, std::string(1, static_cast<char>('a' + letter.size()))).first;
        return it->second;
    };
    bool in_data = false;
    std::size_t size_line = 0;
    int kept = 0;
    std::vector<std::string> first;  // the words of an individual's first line
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (has(line, "SampleSize")) {
            size_line = out.size();
            kept = 0;
        } else if (has(line, "SampleData")) {
            in_data = true;
        } else if (in_data && has(line, "}")) {
            in_data = false;
            out[size_line] = "    SampleSize = " + std::to_string(kept);
        } else if (in_data && static_cast<int>(w.size()) == loci + 2) {
            first = w;
            continue;
        } else if (in_data && static_cast<int>(w.size()) == loci) {
            if (first[2 + locus] == "?" || w[locus] == "?") continue;
            kept += std::stoi(first[1]);
            out.push_back("  " + first[0] + " " + first[1] + " " + allele(first[2 + locus]));
            out.push_back("       " + allele(w[locus]));
            continue;
        }
        out.push_back(replaced(line, "DataType = MICROSAT", "DataType = STANDARD"));
    }
    std::string copy;
    for (const std::string& line : out) copy += line + "\n";
    return copy;
}

// Per fixture, the driver's record of every analysed locus against the whole-data AMOVA of a copy holding that
// locus alone. With the individual level, an individual missing one gene copy at a locus is left out of the copy:
// its other copy would otherwise be paired with a copy of the next individual.
TEST(LocusByLocusAmova, EveryLocusAgreesWithTheAmovaOfThatLocusAlone)
{
    const struct {
        const char* fixture;
        int loci;
        std::vector<int> left_out;
        int records;
    } cases[] = {
        {"microsat_three_groups", 3, {1}, 2},  // the second locus is monomorphic
        {"microsat_incomplete", 2, {}, 2},     // two incomplete individuals at the second locus
    };
    const std::string settings_text =
        "TaskNumber=512\nLocByLocAMOVA=1\nHaplAMOVA=1\nComputeDistanceMatrixAMOVA=1\nNumPermutationsAMOVA=0\n"
        "IncludeIndividualLevel=1\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = kRun + c.fixture + ".kzp";
        Section sec(path, settings_text);
        ASSERT_TRUE(sec.ok);
        GenStructCalculations(sec.project, sec.result);  // the gametic lists, as the section makes them
        Project::AMOVA_table table;
        MY_TArrayAsVector<int> left_out(0, 10);
        int stopped_at = 0;
        const std::string before = sec.settings_text();
        ASSERT_EQ(analyse_loci(sec.project, table, left_out, stopped_at), 1);
        EXPECT_EQ(sec.settings_text(), before);
        EXPECT_EQ(stopped_at, -1);
        ASSERT_EQ(left_out.item_count, static_cast<int>(c.left_out.size()));
        for (int k = 0; k < left_out.item_count; ++k) EXPECT_EQ(left_out[k], c.left_out[k]);
        ASSERT_EQ(table.records.item_count, c.records);

        const std::string whole = kavr_test::TempFolder::read(path);
        for (int r = 0; r < table.records.item_count; ++r) {
            const amova_results& got = *table.records[r];
            SCOPED_TRACE(got.locus_index);
            kavr_test::TempFolder data;
            kavr_test::TempFolder::write(data.at("one.kzp"), one_locus_copy(whole, got.locus_index, c.loci));
            kavr_test::AmovaRunOptions options;
            options.project = data.at("one.kzp");
            options.settings_text = settings_text;
            options.print_results = 0;
            options.batch_summary = false;
            amova_results alone;
            kavr_test::run_amova(options, alone);
            ASSERT_EQ(alone.results_code, got.results_code);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(alone.rows[k].df, got.rows[k].df) << k;
                EXPECT_NEAR(alone.rows[k].ssd, got.rows[k].ssd, 1e-9) << k;
                EXPECT_NEAR(alone.rows[k].component, got.rows[k].component, 1e-9) << k;
            }
            EXPECT_EQ(alone.total.df, got.total.df);
            EXPECT_NEAR(alone.total.ssd, got.total.ssd, 1e-9);
            EXPECT_NEAR(alone.FIS, got.FIS, 1e-9);
            EXPECT_NEAR(alone.FSC, got.FSC, 1e-9);
            EXPECT_NEAR(alone.FCT, got.FCT, 1e-9);
            EXPECT_NEAR(alone.FIT, got.FIT, 1e-9);
        }
    }
}

TEST(LocusByLocusAmova, StopEndsTheLoopAndSaysSo)
{
    Section sec(kRun + "microsat_three_groups.kzp",
                "TaskNumber=512\nLocByLocAMOVA=1\nComputeDistanceMatrixAMOVA=1\nNumPermutationsAMOVA=0\n");
    ASSERT_TRUE(sec.ok);
    sec.project.calc_settings.StopFlag = 1;
    GenStructCalculations(sec.project, sec.result);
    sec.project.calc_settings.StopFlag = 0;
    EXPECT_TRUE(has(sec.result.str(), "Stopped by the user at locus 1: it and the loci after it are not analysed\n"));
    EXPECT_TRUE(has(sec.result.str(), "List of loci with only one allele:\n----------------------------------\n\n\n"));
}

}  // namespace

namespace {

// ade4's amova() of the grouped samples of dna_groups_ungrouped (oracle/ade4_dna_groups.R): sums of squares
// and components of the three levels and the total, and the indices FSC, FST, FCT, against the whole-data AMOVA
// as the section prints it (three decimals for the sums, five for the rest).
TEST(GenStruct, WholeDataAmovaAgreesWithAde4)
{
    Section sec(kRun + "dna_groups_ungrouped.kzp", "TaskNumber=512\nHaplAMOVA=1\nNumPermutationsAMOVA=0\n"
                                                   "ComputeDistanceMatrixAMOVA=1\n");
    ASSERT_TRUE(sec.ok);
    GenStructCalculations(sec.project, sec.result);
    const std::string page = sec.result.str();
    const std::regex level(R"(\n *(?:groups|populations) +(\d+) +([-\d.]+) +([-\d.]+) V[abc])");
    const double ssd[] = {4.908120, 1.711111, 4.150000}, sigma[] = {0.5916389, 0.2916250, 0.4150000};
    int k = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), level); it != std::sregex_iterator() && k < 3;
         ++it, ++k) {
        EXPECT_NEAR(std::stod((*it)[2]), ssd[k], 5e-4) << k;
        EXPECT_NEAR(std::stod((*it)[3]), sigma[k], 1e-5) << k;  // 0.291625 prints as 0.29162
    }
    EXPECT_EQ(k, 3);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page, m, std::regex(R"(\n Total +12 +([\d.]+) +([\d.]+))")));
    EXPECT_NEAR(std::stod(m[1]), 10.769231, 5e-4);
    EXPECT_NEAR(std::stod(m[2]), 1.2982639, 5e-6);
    const std::pair<const char*, double> indices[] = {{"FSC", 0.4127012}, {"FST", 0.6803423}, {"FCT", 0.4557154}};
    for (const auto& [name, value] : indices) {
        ASSERT_TRUE(std::regex_search(page, m, std::regex(std::string(name) + R"( : +([-\d.]+))"))) << name;
        EXPECT_NEAR(std::stod(m[1]), value, 5e-6) << name;
    }
}

}  // namespace

namespace {

// The project's own matrix: its labels must name the haplotypes. With a label that names none, WARNING 135 and
// no AMOVA.
TEST(GenStruct, ProjectMatrixWithForeignLabelsIsRefused)
{
    kavr_test::TempFolder data;
    const std::string path = data.at("foreign.kzp");
    kavr_test::TempFolder::write(path, replaced(kavr_test::TempFolder::read(kAmova + "noninteger_matrix.kzp"),
                                                "      t1 t2 t3 t4", "      t1 t2 t3 zz"));
    Section sec(path, "TaskNumber=512\nHaplAMOVA=1\nComputeDistanceMatrixAMOVA=0\nNumPermutationsAMOVA=0\n");
    ASSERT_TRUE(sec.ok);
    sec.log.clear();
    EXPECT_EQ(sec.project.AMOVA(), 0);
    EXPECT_TRUE(has(sec.log.text(), "#[WARNING # ") &&
                has(sec.log.text(), "\"Project::AMOVA()\" : haplotype list incompatible with distance matrix"));
    EXPECT_FALSE(has(sec.result.str(), "AMOVA ANALYSIS"));
}

}  // namespace
