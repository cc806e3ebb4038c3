// End-to-end cases through kavrcore where a test does not happen or cannot be computed: a permutation count too
// large to run, a bootstrap without memory, Fu's test refused for a large sample, the Ewens-Watterson and
// Chakraborty tests refused beyond their table, collinear Mantel matrices, summary values wider than their columns
// and a misspelled settings key. Each checks the exit status, what the user is told (stderr and log) and that the
// page shows no number that reads as a result.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The line of `text` that starts with `start` after its leading blanks; empty when there is none.
std::string line_starting(const std::string& text, const std::string& start)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, start.size(), start) == 0) return line;
    }
    return "";
}

// The blank-separated words of a line.
std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

class RefusedResults : public ::testing::Test, public ProgramFolder {
protected:
    void run_project(const std::string& path) { write_run_file({dir, "use_interf_settings", path, "0", "0", "end"}); }
};

// A permutation count whose rounded count does not fit in 32 bits is not run: no negative count and no P value,
// "N.A." instead, and a warning naming the key and its value; the run itself succeeds.
TEST_F(RefusedResults, PermutationCountsTooLargeToRunPrintNA)
{
    struct Case {
        const char* name;
        std::function<void(settings&)> edit;
        const char* key;
        std::vector<std::string> shown;  // on the page
    };
    const Case cases[] = {
        {"pairwise FST",
         [](settings& s) {
             s.TaskNumber = 1024;
             s.HaplAMOVA = 0;
             s.ComputeDistanceMatrixAMOVA = 1;
             s.NumPermutationsFST = 2147483647;
             s.PrintFstVals = 1;
             s.PrintMissIntermatchs = 1;
         },
         "NumPermutationsFST",
         {"Number of permutations : N.A.\n", "    N.A.  ", "PXY P value"}},
        {"AMOVA",
         [](settings& s) {
             s.TaskNumber = 512;
             s.HaplAMOVA = 1;
             s.NumPermutationsAMOVA = 2147483647;
         },
         "NumPermutationsAMOVA",
         {"Significance tests (N.A. permutations)\n------------------\n\nP-values : N.A. (too many permutations)\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_settings(dir + "kav_run.kzs", c.edit);
        run_project(project("dna_coasts"));
        ASSERT_EQ(run(), 0) << err();
        EXPECT_EQ(err(), "");
        const std::string log = log_of("dna_coasts");
        const std::string page = page_of("dna_coasts");
        EXPECT_EQ(count_of(log, "] from function "), 1) << log;
        EXPECT_TRUE(contains(log, "invalid value assigned to keyword\n\t" + std::string(c.key) +
                                      "=2147483647 rounds up to 2147488280 permutations, more than can be run: the "
                                      "test is not run\n"))
            << log;
        for (const std::string& shown : c.shown) EXPECT_TRUE(contains(page, shown)) << shown << "\n" << page;
        EXPECT_FALSE(contains(page, "-2147")) << page;
        EXPECT_FALSE(contains(page, "-0.00000")) << page;
        EXPECT_FALSE(contains(page, "P-value = ")) << page;
        EXPECT_FALSE(std::regex_search(page, std::regex("\n +3 +[-+] +[-+]"))) << "significance marks\n" << page;
        EXPECT_TRUE(contains(log, "Successful run of")) << log;
    }
}

// The parametric bootstrap of the expansion fit cannot get its storage: nothing reads as its P values, and the run
// ends as out of memory, as a failed allocation elsewhere does.
TEST_F(RefusedResults, BootstrapWithoutMemoryEndsTheRunAsAnError)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
    write_settings(dir + "kav_run.kzs", [](settings& s) {
        s.TaskNumber = 4;
        s.MismatchDemogExp = 1;
        s.MismatchSpatialExp = 0;
        s.NumBootExpDem = 2147483647;
    });
    const std::string path = project("dna_coasts");
    run_project(path);
    // Far below the 85 GB the replicate values would take, far above what the program needs besides.
    EXPECT_EQ(run_limited(RLIMIT_AS, 1024L * 1024 * 1024), 1) << err();
    EXPECT_EQ(err(), "Kavrelin: Out of memory....\nKavrelin: error in the project \"" + path + "\"; see \"" +
                         result_folder("dna_coasts") + "Kavrelin_log.txt\"\nkavrcore: not every project of \"" +
                         dir + "kav_run.txt\" ran\n");
    const std::string log = log_of("dna_coasts");
    EXPECT_EQ(count_of(log, "ann_missmatch::make_bootstrap: Unable to allocate enough memory...\n"), 1) << log;
    EXPECT_TRUE(contains(log, "\tNot enough memory for the sudden expansion fit of sample \"north\"\n")) << log;
    EXPECT_TRUE(contains(log, "Out of memory....\nError during run of " + path + "\n")) << log;
    EXPECT_FALSE(contains(log, "Successful run of")) << log;
    const std::string page = page_of("dna_coasts");
    EXPECT_FALSE(contains(page, "P(Sim. Ssd >= Obs. Ssd)")) << page;
    EXPECT_FALSE(contains(page, "Model (SSD) p-value")) << page;
    EXPECT_FALSE(contains(page, "Raggedness p-value")) << page;
}

// Haplotypic DNA of two samples: "big" of 5,000 gene copies (50 haplotypes of 100 copies), too large for Fu's
// test, and "wide" of 4,999 copies in 4,998 haplotypes, whose theta(k) is above 10^7 and whose FS is below
// -10,000. Sequences of 7 sites spell the haplotype's number in base 4.
std::string large_samples_project()
{
    const auto sequence = [](int number) {
        std::string text(7, 'A');
        for (int i = 6; i >= 0; --i, number /= 4) text[i] = "ACGT"[number % 4];
        return text;
    };
    std::string text = "[Profile]\n  Title = \"large samples\"\n  NbSamples = 2\n  DataType = DNA\n"
                       "  GenotypicData = 0\n  LocusSeparator = NONE\n  MissingData = '?'\n[Data]\n  [[Samples]]\n"
                       "    SampleName = \"big\"\n    SampleSize = 5000\n    SampleData = {\n";
    for (int h = 0; h < 50; ++h) text += "      b" + std::to_string(h) + " 100 " + sequence(h * 80) + "\n";
    text += "    }\n    SampleName = \"wide\"\n    SampleSize = 4999\n    SampleData = {\n";
    for (int h = 0; h < 4998; ++h)
        text += "      w" + std::to_string(h) + " " + (h == 0 ? "2 " : "1 ") + sequence(h) + "\n";
    return text + "    }\n";
}

// Fu's test refused for a sample of 5,000 gene copies: its section, its summary cells and its batch row say
// "N.A." for FS and P, and the summary's mean is the other sample's FS alone. Values wider than their summary
// columns (theta(k) above 10^7, FS below -10,000) stay apart from label, neighbours and mean.
TEST_F(RefusedResults, RefusedFuTestAndWideSummaryValues)
{
    const std::string path = dir + "projects/large.kzp";
    TempFolder::write(path, large_samples_project());
    write_settings(dir + "kav_run.kzs", [](settings& s) {
        s.TaskNumber = MOLECULAR_DIVERSITY_TASK | FU_FS_TASK;
        s.ComputeTheta = 4;
        s.NumSimulFuTest = 3;
    });
    std::filesystem::create_directory(dir + "batch");
    TempFolder::write(dir + "glbstreams.txt", dir + "batch/\n_FU_FS_\n");
    run_project(path);
    ASSERT_EQ(run(), 0) << err();
    EXPECT_EQ(err(), "");
    const std::string log = log_of("large");
    EXPECT_TRUE(contains(log, "from function \"PopulDNA::Fu_Fs()\" : too many alleles, or too large sample")) << log;
    const std::string page = page_of("large");

    // The section of "big": FS and P unknown, the simulations run as asked.
    const std::size_t big = page.find("Fu's Fs test of selective neutrality");
    ASSERT_NE(big, std::string::npos) << page;
    const std::string big_section = page.substr(big, page.find("Fu's Fs test", big + 10) - big);
    EXPECT_TRUE(contains(big_section, "\nFs                           :        N.A.\n")) << big_section;
    EXPECT_TRUE(contains(big_section, "\nProb(sim_Fs <=obs_Fs)        :        N.A.\n")) << big_section;
    EXPECT_TRUE(contains(big_section, "\nNo. of simulations           :           3")) << big_section;

    // The summary: FS of "wide" alone makes the mean (its s.d. over one value is 0).
    const std::size_t summary = page.find("== Summary of computations done within populations");
    ASSERT_NE(summary, std::string::npos) << page;
    const std::string fs_row = line_starting(page.substr(summary), "FS ");
    const std::vector<std::string> fs = words_of(fs_row);
    ASSERT_EQ(fs.size(), 5u) << fs_row;
    EXPECT_EQ(fs[1], "N.A.") << fs_row;
    EXPECT_LT(std::stod(fs[2]), -10000.0) << fs_row;
    EXPECT_EQ(fs[3], fs[2]) << fs_row;
    EXPECT_EQ(fs[4], "0.00000") << fs_row;
    const std::vector<std::string> fs_p = words_of(line_starting(page.substr(summary), "FS p-value"));
    ASSERT_EQ(fs_p.size(), 6u);
    EXPECT_EQ(fs_p[2], "N.A.");
    const std::string theta_row = line_starting(page.substr(summary), "Theta_k ");
    const std::vector<std::string> theta = words_of(theta_row);
    ASSERT_EQ(theta.size(), 5u) << theta_row;
    EXPECT_GT(std::stod(theta[2]), 1e7) << theta_row;

    // The batch row of "big".
    const std::string rows = read_whole_file(dir + "batch/fu_fs.sum");
    EXPECT_TRUE(std::regex_search(rows, std::regex("\t\"big\"\t5000\t50\t[0-9.]+\tN\\.A\\.\tN\\.A\\.\tN\\.A\\.\t3\n")))
        << rows;
}

// The Ewens-Watterson and Chakraborty tests take 4,990 gene copies at most: a sample of 4,995 after one of 4,990,
// which grew their table to its largest, is refused all the same, in words that give that limit. In the summary
// the refused sample has no figure of either test: its observed F reads N.A. as the test's other figures do, and
// its E[k] reads N.A. (not 0, nor what theta(k) last tried), the row's mean and s.d. those of the tested sample;
// neither batch summary has a row of it.
TEST_F(RefusedResults, NeutralityTestsRefuseMoreThan4990GeneCopiesWhateverCameBefore)
{
    std::string text = "[Profile]\n  Title = \"near the limit\"\n  NbSamples = 2\n  DataType = DNA\n"
                       "  GenotypicData = 0\n  LocusSeparator = NONE\n  MissingData = '?'\n[Data]\n  [[Samples]]\n";
    for (const int size : {4990, 4995})
        text += "    SampleName = \"s" + std::to_string(size) + "\"\n    SampleSize = " + std::to_string(size) +
                "\n    SampleData = {\n      h1 " + std::to_string(size - 10) + " ACGT\n      h2 10 ACGA\n    }\n";
    const std::string path = dir + "projects/near.kzp";
    TempFolder::write(path, text);
    write_settings(dir + "kav_run.kzs", [](settings& s) {
        s.TaskNumber = MOLECULAR_DIVERSITY_TASK | EWENS_WATTERSON_TASK | CHAKRABORTY_TASK;
        s.ComputeTheta = 4;
        s.NumIterationsNeutralityTests = 10;
    });
    std::filesystem::create_directory(dir + "batch");
    TempFolder::write(dir + "glbstreams.txt", dir + "batch/\n_EWENS_WATTERSON_\n_CHAKRABORTY_\n");
    run_project(path);
    ASSERT_EQ(run(), 0) << err();
    const std::string page = page_of("near");
    const std::size_t second = page.find("Ewens-Watterson tests of selective neutrality : (s4995)");
    ASSERT_NE(second, std::string::npos) << page;
    const std::string first = page.substr(0, second);
    const std::size_t summary = page.find("== Summary of computations done within populations");
    const std::string last = page.substr(second, summary - second);
    EXPECT_TRUE(contains(first, "Watterson F P.Value")) << first;
    EXPECT_TRUE(contains(first, "P(k or more alleles)")) << first;
    EXPECT_TRUE(contains(last, "Watterson F-test of selective neutrality is not possible with more than 990 alleles "
                               "or \nwith more than 4990 gene copies\n"))
        << last;
    EXPECT_TRUE(contains(last, "Chakraborty neutrality test not possible with more than 990 alleles or\nmore than "
                               "4990 gene copies.\n"))
        << last;
    EXPECT_FALSE(contains(last, "Watterson F P.Value")) << last;
    EXPECT_FALSE(contains(last, "P(k or more alleles)")) << last;

    ASSERT_NE(summary, std::string::npos) << page;
    expect_golden(page.substr(summary, page.find("\n////", summary) - summary), "near_limit_summary.txt");
    for (const char* rows_file : {"ewens.sum", "chakra.sum"}) {
        const std::string rows = read_whole_file(dir + "batch/" + rows_file);
        EXPECT_EQ(count_of(rows, "\t\"s4990\"\t4990\t2\t0."), 1) << rows;
        EXPECT_FALSE(contains(rows, "s4995")) << rows;
    }
}

// The collinear explanatory matrices X2 = X1 and X2 = 2 X1, where rounding leaves 1 - r12^2 a hair above 0: every
// partial and standardized figure and the P values of the partial correlations are "nan", with the note.
TEST_F(RefusedResults, MantelWithCollinearMatricesPrintsNan)
{
    const std::string fixture = read_whole_file(data_dir / "dna_collinear_mantel.kzp");
    const std::size_t third = fixture.rfind("DistMatMantel = {");
    const std::size_t end = fixture.find('}', third);
    ASSERT_NE(third, std::string::npos);
    const char* const x1[] = {"0", "3 0", "7 5 0", "12 9 4 0", "8 11 2 6 0"};
    const char* const twice[] = {"0", "6 0", "14 10 0", "24 18 8 0", "16 22 4 12 0"};
    for (const auto* rows : {x1, twice}) {
        SCOPED_TRACE(rows[1]);
        std::string matrix = "DistMatMantel = {\n";
        for (int r = 0; r < 5; ++r) matrix += std::string("      ") + rows[r] + "\n";
        matrix += "    ";
        const std::string path = dir + "projects/collinear.kzp";
        TempFolder::write(path, fixture.substr(0, third) + matrix + fixture.substr(end));
        write_settings(dir + "kav_run.kzs", [](settings& s) {
            s.TaskNumber = 65536;
            s.NumPermMantel = 99;
        });
        run_project(path);
        ASSERT_EQ(run(), 0) << err();
        EXPECT_EQ(err(), "");
        const std::string page = page_of("collinear");
        for (const char* label :
             {"Partial regression  (bY1_2)       : ", "Partial regression  (bY2_1)       : ",
              "Partial correlation  (rY1_2)      : ", "Partial correlation  (rY2_1)      : ",
              "Determination of Y by X1(%)       : ", "Determination of Y by X2(%)       : ",
              "Total determination of Y (%)      : ", "Unexplained variance of Y (%)     : ",
              "P(rY1_2 rand >= rY1_2 obs)        : ", "P(rY2_1 rand >= rY2_1 obs)        : "})
            EXPECT_TRUE(contains(page, std::string(label) + "nan\n")) << label << "\n" << page;
        EXPECT_TRUE(contains(page, "\nCorrelation coefficient (r12)     : 1.000000\n")) << page;
        EXPECT_TRUE(contains(page, "nan: a matrix without variation, a correlation of 1 or collinear explanatory "
                                   "matrices leave these coefficients undefined"))
            << page;
        EXPECT_FALSE(std::regex_search(page, std::regex(": -?inf\n"))) << page;
    }
}

// The likelihood-ratio test of linkage disequilibrium of genotypes of unknown phase with no EM start and no
// permutation, as a settings file that leaves out InitialCondEMLD and MarkovChainStepsLD (or sets them 0) asks: the
// task is skipped, both keys named once in the log and on the page, and no likelihood, statistic or P value is
// printed.
TEST_F(RefusedResults, LinkageDisequilibriumWithoutStartsOrPermutationsIsSkipped)
{
    const std::string notice = "  The test of linkage disequilibrium of genotypes of unknown gametic phase (task 16) "
                               "needs InitialCondEMLD=1 or more (EM starts) and MarkovChainStepsLD=1 or more "
                               "(permutations) in the settings file: no test could run, the task is skipped.\n";
    const struct {
        const char* what;
        std::function<void(const std::string& settings_path)> write;
        const char* golden;  // of the page and the log, when the case has one
    } cases[] = {
        {"keys left out",
         [](const std::string& path) {
             TempFolder::write(path, "[Setting for Calculations]\nTaskNumber=16\nMakeExactTestLD=1\n");
         },
         "ld_without_starts"},
        {"keys set to 0",
         [](const std::string& path) {
             write_settings(path, [](settings& s) {
                 s.TaskNumber = 16;
                 s.MakeExactTestLD = 1;
                 s.InitialCondEMLD = 0;
                 s.MarkovChainStepsLD = 0;
             });
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = project("microsat_islands");
        c.write(dir + "projects/microsat_islands.kzs");
        write_run_file({dir, "use_ass_settings", path, "0", "0", "end"});
        ASSERT_EQ(run(), 0) << err();
        EXPECT_EQ(err(), "");
        const std::string log = log_of("microsat_islands");
        const std::string page = page_of("microsat_islands");
        EXPECT_EQ(count_of(log, notice), 1) << log;
        EXPECT_EQ(count_of(page, notice), 1) << page;
        for (const char* absent : {"Chi-square", "LnLHood", "Exact P", "nan", "] from function "}) {
            EXPECT_FALSE(contains(page, absent)) << absent << "\n" << page;
            EXPECT_FALSE(contains(log, absent)) << absent << "\n" << log;
        }
        if (c.golden) {
            expect_golden(page, std::string(c.golden) + ".htm");
            expect_golden(log, std::string(c.golden) + ".log");
        }
    }
}

// A misspelled settings key is not ignored in silence: a warning of its own, with the key and its line, in the log
// only; the run goes on.
TEST_F(RefusedResults, UnknownSettingsKeyIsWarnedAbout)
{
    write_settings(dir + "kav_run.kzs", [](settings& s) {
        s.TaskNumber = 1024;
        s.NumPermutationsFST = 10;
    });
    std::string text = read_whole_file(dir + "kav_run.kzs");
    const std::size_t at = text.find("\nPrintFstVals=");
    ASSERT_NE(at, std::string::npos);
    text.replace(at + 1, std::string("PrintFstVals").size(), "PrintFstValues");
    TempFolder::write(dir + "kav_run.kzs", text);
    int line = 1;
    for (std::size_t i = 0; i <= at; ++i) line += text[i] == '\n' ? 1 : 0;
    run_project(project("dna_coasts"));
    ASSERT_EQ(run(), 0) << err();
    EXPECT_EQ(err(), "");
    const std::string log = log_of("dna_coasts");
    EXPECT_TRUE(contains(log, "\" : unknown keyword in settings file\n\tSettings file \"" + dir +
                                  "kav_run.kzs\", line " + std::to_string(line) +
                                  ": the key PrintFstValues is not known; the line is ignored\n"))
        << log;
    EXPECT_EQ(count_of(log, "] from function "), 1) << log;
    EXPECT_TRUE(contains(log, "Successful run of")) << log;
}

// A settings file whose keys a run does not read, as a user leaves one (its section line deleted or misspelt, bare
// key lines), is not read as nothing in silence: the log says so, naming the file, the line looked for and the key
// lines not read; the run takes the defaults, as it always has, and computes nothing. One whose lines end with a
// carriage return alone is said so, in the words every reader of this system refuses such lines with, in a line of
// the log that quotes none of it.
TEST_F(RefusedResults, SettingsWhoseKeysAreNotReadAreSaid)
{
    write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1; });
    const std::string saved = read_whole_file(dir + "kav_run.kzs");
    const std::string line = "[Setting for Calculations]\n";
    const std::size_t at = saved.find(line);
    ASSERT_NE(at, std::string::npos);
    int keys = 0;
    std::istringstream lines(saved);
    for (std::string text; std::getline(lines, text);) keys += !text.empty() && text[0] != '#' && contains(text, "=");
    const int first_key = 1 + count_of(saved.substr(0, saved.find("\nTaskNumber=") + 1), "\n");
    const std::string unread = ", so a run takes the defaults and computes nothing. Write the line \"[Setting for "
                               "Calculations]\" above its keys, or save the settings into it again.";
    std::string old_mac = saved;
    std::replace(old_mac.begin(), old_mac.end(), '\n', '\r');
    const struct {
        const char* what;
        std::string text;
        std::string said;  // after the file's name
    } cases[] = {
        {"its section line deleted", std::string(saved).erase(at, line.size()),
         " holds no line \"[Setting for Calculations]\", the section a run reads its keys from: its " +
             std::to_string(keys) + " key lines (the first, TaskNumber on line " + std::to_string(first_key - 1) +
             ", under no section line) are not read" + unread},
        {"its section line misspelt", std::string(saved).replace(at, line.size(), "[Settings for Calculations]\n"),
         " holds no line \"[Setting for Calculations]\", the section a run reads its keys from: its " +
             std::to_string(keys) + " key lines (the first, TaskNumber on line " + std::to_string(first_key) +
             ", under \"[Settings for Calculations]\") are not read" + unread},
        {"bare key lines", "TaskNumber=1\nNumPermutationsAMOVA=100\n",
         " holds no line \"[Setting for Calculations]\", the section a run reads its keys from: its 2 key lines (the "
         "first, TaskNumber on line 1, under no section line) are not read" + unread},
        {"lines ended by a carriage return alone", old_mac,
         ", line 1: the lines end with a carriage return alone (the line ends of old Mac files); expected line "
         "feeds, alone or after a carriage return: save the file with Unix or Windows line ends. A run reads it as "
         "one line, which holds no key it reads, so it takes the defaults and computes nothing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder::write(dir + "kav_run.kzs", c.text);
        run_project(project("dna_coasts"));
        ASSERT_EQ(run(), 0) << err();
        EXPECT_EQ(err(), "");
        const std::string log = log_of("dna_coasts");
        EXPECT_TRUE(contains(log, "] from function \"settings::read_settings_file()\" : settings file section missing "
                                  "or empty\n\tThe settings file \"" + dir + "kav_run.kzs\"" + c.said + "\n"))
            << c.said << "\n" << log;
        EXPECT_EQ(count_of(log, "] from function "), 1) << log;
        EXPECT_FALSE(contains(page_of("dna_coasts"), "Standard diversity indices")) << page_of("dna_coasts");
    }
}

// A GenePop export writes allele codes as positions in the allele list and loci as Locus_<n>: its log says so once.
TEST_F(RefusedResults, GenePopExportSaysOnceThatCodesArePositions)
{
    const std::string source = project("microsat_islands");
    write_run_file({dir, "translate", "Kavrelin", "Genepop", source, dir + "projects/islands.gen"});
    ASSERT_EQ(run(), 0) << err();
    EXPECT_EQ(err(), "");
    const std::string log = read_whole_file(dir + "projects/Kavrelin_log.txt");
    const std::string gen = read_whole_file(dir + "projects/islands.gen");
    int loci = 0;
    while (contains(gen, "\nLocus_" + std::to_string(loci + 1) + "\n")) ++loci;
    ASSERT_GT(loci, 0) << gen;
    EXPECT_EQ(count_of(log, "\tGenePop allele codes are the alleles' positions in their locus's allele list, from 1, "
                            "and the loci are named Locus_1 to Locus_" +
                                std::to_string(loci) +
                                ": allele names (repeat sizes) and locus names are not carried over.\n"),
              1)
        << log;
}

}  // namespace
