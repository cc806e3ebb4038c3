// The within-samples summary as a user runs it: kavrcore on fixture projects of every data type with every
// within-sample task, seeded through KAVR_SEED. The summary part of each page, "PopNames.txt" and the
// allele-frequency files are compared with golden texts; the summary-statistics file end to end; the summary's cells
// against the samples' own sections; its tree entries in headless Chromium.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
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
        if (expected_loci >= 0) {
            EXPECT_EQ(k - 1, expected_loci);
        }
    }
}

// Haplotypes grouped by their distances in a sample with two identical entries and a missing site: the original
// number of haplotypes is the one before the project's merge in every section, row and summary cell; the summary
// shows Chakraborty's P of the grouped test; the frequency file of the site with missing data has no row for the
// missing-data symbol.
TEST_F(SummaryRun, GroupedHaplotypesKeepTheirOriginalCountAndTheirTestsReachTheSummary)
{
    ask_every_summary();
    run_fixtures({"grouped_rflp"}, [](settings& s) {
        s.TaskNumber = STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK | EWENS_WATTERSON_TASK | CHAKRABORTY_TASK |
                       FU_FS_TASK;
        s.ComputeTheta = 0;
        s.ComputeAllAlleleFreqs = 1;
        s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
        s.NumIterationsNeutralityTests = 20;
        s.NumSimulFuTest = 20;
    });
    std::string all = "===== page\n" + kavr_test::pass_part_of_page(page_of("grouped_rflp"));
    for (const char* summary : {"gen_div.sum", "ewens.sum", "chakra.sum", "fu_fs.sum"})
        all += std::string("===== ") + summary + "\n" + read_whole_file(dir + "batch/" + summary);
    for (int k = 1; k <= 8; ++k) {
        const std::string file = "AllFreqLocus_" + std::to_string(k) + ".txt";
        all += "===== " + file + "\n" + read_whole_file(result_folder("grouped_rflp") + file);
    }
    expect_golden(all, "grouped_rflp.txt");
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

namespace {

// A printed number: its value and its number of decimals; false for anything else ("N.A.", words).
bool printed_number(const std::string& word, double& value, int& decimals)
{
    if (word.empty()) return false;
    std::size_t used = 0;
    try {
        value = std::stod(word, &used);
    } catch (...) {
        return false;
    }
    if (used != word.size()) return false;
    const std::size_t point = word.find('.');
    decimals = point == std::string::npos ? 0 : static_cast<int>(word.size() - point - 1);
    return true;
}

// Half a unit of the last printed decimal of each side.
double rounding(int decimals_a, int decimals_b) { return 0.5 * std::pow(10.0, -decimals_a) + 0.5 * std::pow(10.0, -decimals_b) + 1e-9; }

// The summary's rows: table title, sub-table heading (empty before the first), row label -> the words after the
// label, the sample cells first. A label is the words before the first run of `cells` printed numbers or "N.A.".
struct SummaryRow {
    std::string table, part, label;
    std::vector<std::string> cells;
};

std::vector<SummaryRow> summary_rows(const std::string& summary, int cells)
{
    std::vector<SummaryRow> rows;
    std::istringstream in(summary);
    std::string line, previous, table, part;
    auto is_cell = [](const std::string& w) {
        double v;
        int d;
        return w == "N.A." || printed_number(w, v, d);
    };
    while (std::getline(in, line)) {
        auto all_dashes = [](const std::string& t) { return !t.empty() && t.find_first_not_of('-') == std::string::npos; };
        // A table title stands between a dash line of its own length and the table's; a sub-table heading is
        // underlined by as many dashes as it has characters. Neither has the columns' runs of blanks.
        std::string heading;
        if (!all_dashes(line) && all_dashes(previous) && line.size() == previous.size()) heading = line;
        if (all_dashes(line) && !all_dashes(previous) && line.size() == previous.size()) heading = previous;
        if (heading.find("  ") != std::string::npos || heading.starts_with(" ")) heading.clear();
        if (!heading.empty()) {
            const bool sub = heading.ends_with(" test") || heading.ends_with(" expansion");
            if (sub) {
                part = heading;
            } else if (heading != table) {
                table = heading;
                part.clear();
            }
        }
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        for (std::size_t i = 1; i + cells <= w.size(); ++i) {
            if (!std::all_of(w.begin() + static_cast<long>(i), w.begin() + static_cast<long>(i + cells), is_cell))
                continue;
            SummaryRow row{table, part, w[0], {}};
            for (std::size_t k = 1; k < i; ++k) row.label += " " + w[k];
            row.cells.assign(w.begin() + static_cast<long>(i), w.end());
            rows.push_back(row);
            break;
        }
        previous = line;
    }
    return rows;
}

// The words after "label :" in the part of `section` that starts with the line beginning "== `part`" (up to the
// next "== " line), from the text `after` on when given; empty when there is no such line.
std::vector<std::string> section_value(const std::string& section, const std::string& part, const std::string& label,
                                       const char* after = nullptr)
{
    std::size_t from = section.find("\n== " + part);
    if (from == std::string::npos) return {};
    const std::size_t to = section.find("\n== ", from + 4);
    if (after) from = section.find(after, from);
    if (from == std::string::npos || (to != std::string::npos && from > to)) return {};
    std::istringstream in(section.substr(from + 1, to == std::string::npos ? std::string::npos : to - from - 1));
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name != label) continue;
        std::string rest = line.substr(colon + 1);
        for (char& c : rest)
            if (c == '[' || c == ']' || c == ',') c = ' ';
        std::istringstream words(rest);
        std::vector<std::string> values;
        for (std::string word; words >> word;) values.push_back(word);
        return values;
    }
    return {};
}

// Every summary cell of three DNA samples against the value that sample's own section printed, and every row's
// Mean and s.d. against the row's own cells.
TEST_F(SummaryRun, SummaryCellsAgreeWithTheSamplesSectionsAndTheirOwnSums)
{
    run_fixtures({"dna_haplotypes"}, every_within_sample_task);
    const std::string page = page_of("dna_haplotypes");
    const std::string summary = summary_part_of_page(page);
    const std::vector<std::string> samples = {"bay north", "bay south", "reef"};
    const int n = static_cast<int>(samples.size());
    const std::vector<SummaryRow> rows = summary_rows(summary, n + 2);

    struct Link {
        const char* section_part;  // "== " heading of the sample's section
        const char* section_label;
        int word;  // which number after the colon
        const char* table;
        const char* part;
        const char* row;
        const char* after = nullptr;  // where in the section part the label is looked for
    };
    const char* const md = "Molecular diversity indexes";
    const char* const nt = "Neutrality tests";
    const char* const mm = "Mismatch analysis";
    const char* const de = "Demographic expansion";
    const char* const se = "Spatial expansion";
    const char* const sudden = "Parameters estimated under the sudden expansion model:";
    const char* const spatial = "Parameters estimated under the spatial expansion model:";
    const Link links[] = {
        {"Standard diversity indices", "No. of gene copies", 0, "Basic properties", "", "No. of gene copies"},
        {"Standard diversity indices", "No. of loci", 0, "Basic properties", "", "No. of loci"},
        {"Standard diversity indices", "No. of usable loci", 0, "Basic properties", "", "No. of usable loci"},
        {"Standard diversity indices", "No. of polymorphic sites", 0, "Basic properties", "", "No. of polym. loci"},
        {"Molecular diversity indices", "Number of observed transitions", 0, md, "", "No. of transitions"},
        {"Molecular diversity indices", "Number of observed transversions", 0, md, "", "No. of transversions"},
        {"Molecular diversity indices", "Number of substitutions", 0, md, "", "No. of substitutions"},
        {"Molecular diversity indices", "Number of observed indels", 0, md, "", "No. of indels"},
        {"Molecular diversity indices", "Number of observed sites with transitions", 0, md, "", "No. of ts. sites"},
        {"Molecular diversity indices", "Number of observed sites with transversions", 0, md, "", "No. of tv. sites"},
        {"Molecular diversity indices", "Number of observed sites with substitutions", 0, md, "", "No. of subst. sites"},
        {"Molecular diversity indices", "Number of observed sites with indels", 0, md, "", "No. of indel sites"},
        {"Molecular diversity indices", "Mean number of pairwise differences", 0, md, "", "Pi"},
        {"Molecular diversity indices", "Theta(k)", 0, md, "", "Theta_k"},
        {"Molecular diversity indices", "95 % confidence interval limits for theta(k)", 0, md, "", "Theta_k_lower"},
        {"Molecular diversity indices", "95 % confidence interval limits for theta(k)", 1, md, "", "Theta_k_upper"},
        {"Molecular diversity indices", "Theta(Hom)", 0, md, "", "Theta_H"},
        {"Molecular diversity indices", "S.D. Theta(Hom)", 0, md, "", "s.d. Theta_H"},
        {"Molecular diversity indices", "Theta(S)", 0, md, "", "Theta_S"},
        {"Molecular diversity indices", "S.D. Theta(S)", 0, md, "", "s.d. Theta_S"},
        {"Molecular diversity indices", "Theta(Pi)", 0, md, "", "Theta_pi"},
        {"Molecular diversity indices", "S.D. Theta(Pi)", 0, md, "", "s.d. Theta_pi"},
        {"Ewens-Watterson tests", "No. of genes in sample", 0, nt, "Ewens-Watterson test", "Sample size"},
        {"Ewens-Watterson tests", "No. of haplotypes in sample", 0, nt, "Ewens-Watterson test", "No. of alleles(unchecked)"},
        {"Ewens-Watterson tests", "Observed F value", 0, nt, "Ewens-Watterson test", "Observed F value"},
        {"Ewens-Watterson tests", "Expected F value", 0, nt, "Ewens-Watterson test", "Expected F value"},
        {"Ewens-Watterson tests", "Watterson F P.Value", 0, nt, "Ewens-Watterson test", "Watterson F p-value"},
        {"Ewens-Watterson tests", "Slatkin's Exact P.Value", 0, nt, "Ewens-Watterson test", "Slatkin's exact p-value"},
        {"Chakraborty's test", "No. of genes in sample", 0, nt, "Chakraborty's test", "Sample size"},
        {"Chakraborty's test", "No. of alleles in sample (k)", 0, nt, "Chakraborty's test", "No. of alleles(unchecked)"},
        {"Chakraborty's test", "Observed Homozygosity", 0, nt, "Chakraborty's test", "Obs. homozygosity"},
        {"Chakraborty's test", "Exp. No. of alleles", 0, nt, "Chakraborty's test", "Exp. no. of alleles"},
        {"Chakraborty's test", "P(k or more alleles)", 0, nt, "Chakraborty's test", "P(k or more alleles)"},
        {"Tajima's test", "Sample size", 0, nt, "Tajima's D test", "Sample size"},
        {"Tajima's test", "No. of sites with substitutions (S)", 0, nt, "Tajima's D test", "S"},
        // The sample keeps one mean number of pairwise differences, the last one computed: Fu's test's, which
        // counts indels, where Tajima's section printed its own without them ("bay north" has an indel site).
        {"Fu's Fs test", "Theta(Pi)", 0, nt, "Tajima's D test", "Pi"},
        {"Tajima's test", "Tajima's D", 0, nt, "Tajima's D test", "Tajima's D"},
        {"Tajima's test", "P(D simul < D obs)", 0, nt, "Tajima's D test", "Tajima's D p-value"},
        {"Fu's Fs test", "Original No. of alleles(k)", 0, nt, "Fu's FS test", "No. of alleles(unchecked)"},
        {"Fu's Fs test", "Theta(Pi)", 0, nt, "Fu's FS test", "Theta_pi"},
        {"Fu's Fs test", "Exp. No. of alleles", 0, nt, "Fu's FS test", "Exp. no. of alleles"},
        {"Fu's Fs test", "Fs", 0, nt, "Fu's FS test", "FS"},
        {"Fu's Fs test", "Prob(sim_Fs <=obs_Fs)", 0, nt, "Fu's FS test", "FS p-value"},
        // The mismatch estimates and fits; the stored percentiles ("qt" rows) are read at other places of the
        // sorted replicates than the printed intervals, so they have no counterpart in the section.
        {"Mismatch distribution", "Tau", 0, mm, de, "Tau", sudden},
        {"Mismatch distribution", "Theta0", 0, mm, de, "Theta0", sudden},
        {"Mismatch distribution", "Theta1", 0, mm, de, "Theta1", sudden},
        {"Mismatch distribution", "Sum of Squared deviation", 0, mm, de, "SSD", sudden},
        {"Mismatch distribution", "P(Sim. Ssd >= Obs. Ssd)", 0, mm, de, "Model (SSD) p-value", sudden},
        {"Mismatch distribution", "Harpending's Raggedness index", 0, mm, de, "Raggedness index", sudden},
        {"Mismatch distribution", "P(Sim. Rag. >= Obs. Rag.)", 0, mm, de, "Raggedness p-value", sudden},
        {"Mismatch distribution", "Tau", 0, mm, se, "Tau", spatial},
        {"Mismatch distribution", "Theta", 0, mm, se, "Theta", spatial},
        {"Mismatch distribution", "M", 0, mm, se, "M", spatial},
        {"Mismatch distribution", "Sum of Squared deviation", 0, mm, se, "SSD", spatial},
        {"Mismatch distribution", "P(Sim. Ssd >= Obs. Ssd)", 0, mm, se, "Model (SSD) p-value", spatial},
        {"Mismatch distribution", "Harpending's Raggedness index", 0, mm, se, "Raggedness index", spatial},
        {"Mismatch distribution", "P(Sim. Rag. >= Obs. Rag.)", 0, mm, se, "Raggedness p-value", spatial},
    };

    // Each sample's own section: from its heading to the next sample's or to the summary.
    std::vector<std::string> sections;
    for (int i = 0; i < n; ++i) {
        const std::size_t from = page.find("== Sample : \t" + samples[i] + "\n");
        ASSERT_NE(from, std::string::npos) << samples[i];
        const std::size_t to = i + 1 < n ? page.find("== Sample : \t" + samples[i + 1] + "\n") : page.find(kSummaryStart);
        sections.push_back(page.substr(from, to - from));
    }

    int compared = 0;
    for (const Link& link : links) {
        SCOPED_TRACE(std::string(link.table) + " / " + link.part + " / " + link.row);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const SummaryRow& r) {
            return r.table == link.table && r.part == link.part && r.label == link.row;
        });
        ASSERT_NE(row, rows.end()) << summary;
        int compared_here = 0;
        for (int i = 0; i < n; ++i) {
            const std::vector<std::string> shown = section_value(sections[i], link.section_part, link.section_label, link.after);
            double cell = 0.0, own = 0.0;
            int cell_decimals = 0, own_decimals = 0;
            // Values a section does not print (a test that could not run) and "N.A." cells have their own rules.
            if (static_cast<int>(shown.size()) <= link.word || !printed_number(shown[link.word], own, own_decimals) ||
                !printed_number(row->cells[i], cell, cell_decimals))
                continue;
            EXPECT_NEAR(cell, own, rounding(cell_decimals, own_decimals)) << samples[i];
            ++compared_here;
        }
        // A label misspelt on either side would compare nothing.
        EXPECT_GT(compared_here, 0);
        compared += compared_here;
    }
    EXPECT_GE(compared, 120);

    // Mean and s.d. columns of every row whose sample cells are all numbers.
    int summed = 0;
    for (const SummaryRow& row : rows) {
        std::vector<double> x(static_cast<std::size_t>(n));
        int decimals = 0, d = 0;
        bool numbers = true;
        for (int i = 0; i < n && numbers; ++i) {
            numbers = printed_number(row.cells[i], x[i], d);
            decimals = std::min(i == 0 ? d : decimals, d);
        }
        double mean = 0.0, sd = 0.0;
        int mean_decimals = 0, sd_decimals = 0;
        if (!numbers || !printed_number(row.cells[n], mean, mean_decimals) || !printed_number(row.cells[n + 1], sd, sd_decimals))
            continue;
        SCOPED_TRACE(row.table + " / " + row.part + " / " + row.label);
        double sum = 0.0, squares = 0.0;
        for (double v : x) {
            sum += v;
            squares += v * v;
        }
        const double own_mean = sum / n;
        const double var = (squares - n * own_mean * own_mean) / (n - 1);
        EXPECT_NEAR(mean, own_mean, rounding(decimals, mean_decimals));
        // The cells' rounding moves the s.d. by at most a rounding unit of the cells.
        EXPECT_NEAR(sd, var > 0.0 ? std::sqrt(var) : 0.0, 2 * rounding(decimals, sd_decimals));
        ++summed;
    }
    EXPECT_GE(summed, 60);
}

}  // namespace

namespace {

// A sample without molecular diversity ("flat": its own section keeps Fu's infinite marker) and one with a single
// allele ("lone") have no FS: their summary cells read "N.A." and the row's mean and s.d. are those of the two
// other samples as their own sections print them, and so are the collector's values. Tajima's D of the two is 0
// and counts in its mean.
TEST_F(SummaryRun, SamplesWithoutFuFsStayOutOfItsMean)
{
    kavr_test::TempFolder::write(dir + "ssdefs.txt", "MEAN_TAJIMAD\nALL_FUFS\nMEAN_FUFS\nSD_FUFS\n");
    write_settings(dir + "projects/dna_no_diversity.kzs", every_within_sample_task);
    write_associated_run_file({"dna_no_diversity"});
    ASSERT_EQ(run("", "", "--summary-statistics"), 0) << err();
    const std::string page = page_of("dna_no_diversity");
    expect_golden(summary_part_of_page(page), "dna_no_diversity.summary.txt");

    const std::vector<std::string> samples = {"coast", "flat", "lone", "reef"};
    std::vector<std::string> sections;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::size_t from = page.find("== Sample : \t" + samples[i] + "\n");
        ASSERT_NE(from, std::string::npos) << samples[i];
        const std::size_t to =
            i + 1 < samples.size() ? page.find("== Sample : \t" + samples[i + 1] + "\n") : page.find(kSummaryStart);
        sections.push_back(page.substr(from, to - from));
    }
    const auto shown = [&](std::size_t i, const char* part, const char* label) {
        const std::vector<std::string> words = section_value(sections[i], part, label);
        return words.empty() ? std::string("(none)") : words[0];
    };
    EXPECT_EQ(shown(1, "Fu's Fs test", "Fs"), "340282346638528859811704183484516925440.00000");
    EXPECT_EQ(shown(2, "Fu's Fs test", "Fs"), "(none)");
    const double fs_coast = std::stod(shown(0, "Fu's Fs test", "Fs"));
    const double fs_reef = std::stod(shown(3, "Fu's Fs test", "Fs"));
    double d_sum = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) d_sum += std::stod(shown(i, "Tajima's test", "Tajima's D"));

    const std::vector<std::string> lines = lines_of(read_whole_file(dir + "ssOutput.txt"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\tmean_D\tFS_1\tFS_2\tFS_3\tFS_4\tmean_FS\tsd_FS\t");
    std::istringstream values(lines[1]);
    std::vector<std::string> v;
    for (std::string field; std::getline(values, field, '\t');) v.push_back(field);
    ASSERT_EQ(v.size(), 8u) << lines[1];
    EXPECT_NEAR(std::stod(v[1]), d_sum / 4, 1e-5);
    EXPECT_NEAR(std::stod(v[2]), fs_coast, 1e-5);
    EXPECT_EQ(v[3], "N.A.");
    EXPECT_EQ(v[4], "N.A.");
    EXPECT_NEAR(std::stod(v[5]), fs_reef, 1e-5);
    EXPECT_NEAR(std::stod(v[6]), (fs_coast + fs_reef) / 2, 1e-5);
    EXPECT_NEAR(std::stod(v[7]), std::fabs(fs_coast - fs_reef) / std::sqrt(2.0), 1e-5);
}

}  // namespace
