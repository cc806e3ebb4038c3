// End-to-end tests of the core program: kavrcore runs run files that a test
// writes into a temporary program folder, the way the window hands them over,
// on fixture projects copied there; the result folders, logs, result pages and
// the exit status are checked, the logs and pages against golden texts with
// dates, timings and the folder's path masked. Every run is seeded through
// KAVR_SEED. Also the text helpers of the project run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/my_string.h"
#include "foundation/paths.h"
#include "output/result_pages.h"
#include "run/project_run.h"
#include "settings/settings.h"
#include "support/converter.h"
#include "support/log_capture.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::read_whole_file;
using kavr_test::masked;
using kavr_test::files_in;
using kavr_test::ProgramFolder;
using kavr_test::TempFolder;

namespace {

const fs::path data_dir = fs::path(KAVR_TEST_DATA) / "run";

class Kavrcore : public ::testing::Test, public ProgramFolder {};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every file below `folder` with its content, by its path there.
std::map<std::string, std::string> contents_below(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = read_whole_file(entry.path());
  return files;
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Tasks that show the task check at work: Hardy-Weinberg and genotype
// assignment are dropped for haplotypes, the dememorisation steps corrected.
void checked_tasks(settings& s) {
  s.TaskNumber = 1 | 2 | 32 | 512 | 1024 | 32768;
  s.HaplAMOVA = 1;
  s.MarkovChainDememorisationStepsLD = 100;
  s.MarkovChainDememorisationStepsHW = 200;
}

TEST_F(Kavrcore, RunsDnaAndGenotypicProjectsWithStructures) {
  write_settings(dir + "kav_run.kzs", checked_tasks);
  write_run_file({dir, "use_interf_settings", project("dna_coasts"), "0", "0", project("microsat_islands"), "0",
                  "0", "end"});
  ASSERT_EQ(run(), 0) << err();
  EXPECT_EQ(err(), "");
  expect_golden(log_of("dna_coasts"), "dna_coasts.log");
  expect_golden(page_of("dna_coasts"), "dna_coasts.htm");
  expect_golden(read_whole_file(result_folder("dna_coasts") + "dna_coasts.js"), "dna_coasts.js");
  expect_golden(log_of("microsat_islands"), "microsat_islands.log");
  expect_golden(page_of("microsat_islands"), "microsat_islands.htm");
  // The cleaned copies are gone; the pages, the script and the log stay.
  const std::vector<std::string> expected = {"Kavrelin_log.txt",    "dna_coasts.htm",      "dna_coasts.js",
                                             "dna_coasts_main.htm", "dna_coasts_tree.htm", "tree-menu"};
  EXPECT_EQ(files_in(result_folder("dna_coasts")), expected);
  EXPECT_FALSE(fs::exists(dir + "kav_pro.txt"));
}

// The window finds a run's page and log by the names the core gives them,
// whatever the project's extension.
TEST_F(Kavrcore, ResultNamesAreTheOnesTheWindowLooksFor) {
  write_settings(dir + "kav_run.kzs");
  std::vector<std::string> lines = {dir, "use_interf_settings"};
  std::vector<std::string> paths;
  for (const char* name : {"POP.KZP", "a.kzp.bak", "plain", "a\\b.kzp"}) {
    paths.push_back(dir + "projects/" + name);
    fs::copy_file(data_dir / "dna_coasts.kzp", paths.back());
    lines.insert(lines.end(), {paths.back(), "0", "0"});
  }
  lines.push_back("end");
  write_run_file(lines);
  ASSERT_EQ(run(), 0) << err();
  for (const std::string& path : paths) {
    EXPECT_TRUE(fs::exists(make_main_html_name(my_string(path.c_str())).text)) << path;
    EXPECT_TRUE(fs::exists(make_log_file_name(my_string(path.c_str())).text)) << path;
  }
}

TEST_F(Kavrcore, MissingProjectAbandonsTheRestOfTheRunFile) {
  write_settings(dir + "kav_run.kzs");
  // "End" is no end marker: it names a project file that does not exist.
  write_run_file({dir, "use_interf_settings", project("dna_coasts"), "0", "0", "End", "0", "0",
                  project("microsat_islands"), "0", "0", "end"});
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(read_whole_file(dir + "kav_pro.txt"), "error\n");
  EXPECT_TRUE(contains(log_of("dna_coasts"), "Successful run of "));
  EXPECT_FALSE(fs::exists(result_folder("microsat_islands")));
}

// Each settings mode: which file the projects take their tasks from, and the
// message that abandons the run file when that file is missing.
TEST_F(Kavrcore, SettingsModes) {
  struct Mode {
    const char* name;
    std::vector<const char*> header;   // after line 1; "<S>" is the specific settings file
    bool interface_file, specific_file, first_associated, second_associated;
    int status;
    const char* first_log_part;        // in the first project's log
    const char* second_log_part;       // in the second's, or null when it has no result folder
  };
  const Mode modes[] = {
      {"interface settings", {"use_interf_settings"}, true, false, false, false, 0, "Successful run of ",
       "Successful run of "},
      {"interface settings missing", {"use_interf_settings"}, false, false, false, false, 1,
       "Core Routine did not find its settings in:\n    <FOLDER>/kav_run.kzs (No such file or directory)\n", nullptr},
      {"specific settings", {"use_spe_settings", "<S>"}, true, true, false, false, 0, "Successful run of ",
       "Successful run of "},
      {"specific settings missing", {"use_spe_settings", "<S>"}, true, false, false, false, 1,
       "Core Routine did not find its settings in:\n    <FOLDER>/specific.kzs (No such file or directory)\n", nullptr},
      // No interface settings file is needed beside the associated ones.
      {"associated settings", {"use_ass_settings"}, false, false, true, true, 0, "Successful run of ",
       "Successful run of "},
      {"associated settings missing", {"use_ass_settings"}, false, false, true, false, 1, "Successful run of ",
       "The Core Routine did not find the associated settings:\n    <FOLDER>/projects/microsat_islands.kzs (No such file or "
       "directory)\n"},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    ProgramFolder k;
    const std::string first = k.project("dna_coasts");
    const std::string second = k.project("microsat_islands");
    // Each file selects its own task, so the page shows which one was read.
    if (m.interface_file) write_settings(k.dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1; });
    if (m.specific_file) write_settings(k.dir + "specific.kzs", [](settings& s) { s.TaskNumber = 2; });
    if (m.first_associated) write_settings(k.dir + "projects/dna_coasts.kzs", [](settings& s) { s.TaskNumber = 4; });
    if (m.second_associated)
      write_settings(k.dir + "projects/microsat_islands.kzs", [](settings& s) { s.TaskNumber = 8; });
    std::vector<std::string> lines = {k.dir};
    for (const char* h : m.header) lines.push_back(std::string(h) == "<S>" ? k.dir + "specific.kzs" : h);
    for (const std::string& p : {first, second}) lines.insert(lines.end(), {p, "0", "0"});
    lines.push_back("end");
    k.write_run_file(lines);

    EXPECT_EQ(k.run(), m.status);
    EXPECT_TRUE(contains(masked(k.log_of("dna_coasts"), k.dir), m.first_log_part));
    if (m.second_log_part)
      EXPECT_TRUE(contains(masked(k.log_of("microsat_islands"), k.dir), m.second_log_part));
    else
      EXPECT_FALSE(fs::exists(k.result_folder("microsat_islands")));
    if (m.status == 0 || std::string(m.name) == "associated settings missing") {
      const char* shown = m.specific_file      ? "Molecular Diversity:"
                          : m.first_associated ? "Mismatch Distribution:"
                                               : "Standard indices:";
      EXPECT_TRUE(contains(k.page_of("dna_coasts"), shown)) << shown;
    }
  }
}

TEST_F(Kavrcore, AppendFlagAddsRunsToThePage) {
  write_settings(dir + "kav_run.kzs");
  const std::string path = project("dna_coasts");
  write_run_file({dir, "use_interf_settings", path, "0", "0", path, "1", "0", "end"});
  ASSERT_EQ(run(), 0) << err();
  std::string page = page_of("dna_coasts");
  std::string script = read_whole_file(result_folder("dna_coasts") + "dna_coasts.js");
  EXPECT_EQ(count_of(page, "\nRUN NUMBER 1 ("), 1);
  EXPECT_EQ(count_of(page, "\nRUN NUMBER 2 ("), 1);
  EXPECT_EQ(count_of(page, "</html>"), 2);
  // The script was kept: one log entry, one folder per run.
  EXPECT_EQ(count_of(script, "Kavrelin log file"), 1);
  EXPECT_EQ(count_of(script, "Run of "), 2);

  write_run_file({dir, "use_interf_settings", path, "0", "0", "end"});
  ASSERT_EQ(run(), 0) << err();
  page = page_of("dna_coasts");
  script = read_whole_file(result_folder("dna_coasts") + "dna_coasts.js");
  EXPECT_EQ(count_of(page, "\nRUN NUMBER "), 1);
  EXPECT_EQ(count_of(script, "Kavrelin log file"), 1);
  EXPECT_EQ(count_of(script, "Run of "), 1);
}

// Runs appended to one page in the same second, from one run file or from
// two, each get anchors of their own and a tree entry that opens their run;
// the anchors and entries of the runs before are left as they were.
TEST_F(Kavrcore, AppendedRunsInOneSecondKeepTheirOwnAnchors) {
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1; });
  const std::string path = project("dna_coasts");
  const std::string folder = result_folder("dna_coasts");
  const std::regex run_date(R"(\nRUN NUMBER \d+ \(([^)]*)\))");
  std::string page, script, first_page, first_script;
  std::vector<std::string> dates;
  // Four runs take a few milliseconds: two of them share a second, unless
  // the clock turned between each; then the runs are made again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    write_run_file({dir, "use_interf_settings", path, "0", "0", "end"});
    ASSERT_EQ(run(), 0) << err();
    first_page = page_of("dna_coasts");
    first_script = read_whole_file(folder + "dna_coasts.js");
    write_run_file({dir, "use_interf_settings", path, "1", "0", path, "1", "0", path, "1", "0", "end"});
    ASSERT_EQ(run(), 0) << err();
    page = page_of("dna_coasts");
    script = read_whole_file(folder + "dna_coasts.js");
    dates.clear();
    for (std::sregex_iterator it(page.begin(), page.end(), run_date), end; it != end; ++it)
      dates.push_back((*it)[1]);
    ASSERT_EQ(dates.size(), 4u);
    if (std::adjacent_find(dates.begin(), dates.end()) != dates.end()) break;
  }
  ASSERT_NE(std::adjacent_find(dates.begin(), dates.end()), dates.end()) << "no two runs in one second";
  // What the first run wrote stays byte for byte.
  EXPECT_TRUE(page.starts_with(first_page));
  EXPECT_TRUE(script.starts_with(first_script));

  // Every anchor once on the page, with where it stands.
  const std::regex anchor_line("<A NAME=\"([^\"]*)\">");
  std::map<std::string, std::size_t> anchors;
  for (std::sregex_iterator it(page.begin(), page.end(), anchor_line), end; it != end; ++it)
    EXPECT_TRUE(anchors.emplace((*it)[1], static_cast<std::size_t>(it->position())).second) << (*it)[1];
  EXPECT_GT(anchors.size(), 8u);
  // Each run's folder, then its entries; each link leads to an anchor of
  // that run's part of the page, the folder's to the run's "RUN NUMBER" line.
  std::vector<std::size_t> run_starts;
  for (std::size_t at = page.find("\nRUN NUMBER "); at != std::string::npos; at = page.find("\nRUN NUMBER ", at + 1))
    run_starts.push_back(at);
  ASSERT_EQ(run_starts.size(), 4u);
  run_starts.push_back(page.size());
  std::vector<std::string> titles;
  std::istringstream lines(script);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t link = line.find("\"dna_coasts.htm#");
    if (link == std::string::npos) continue;
    const std::size_t from = link + std::string("\"dna_coasts.htm#").size();
    const std::string anchor = line.substr(from, line.find('"', from) - from);
    ASSERT_TRUE(anchors.count(anchor)) << anchor;
    const std::size_t at = anchors[anchor];
    if (line.find("aux1 = insFld(") != std::string::npos) {
      ASSERT_LT(titles.size(), 4u);
      EXPECT_EQ(page.find("\nRUN NUMBER ", at), run_starts[titles.size()]) << anchor;
      const std::size_t title = line.find("gFld(\"") + std::string("gFld(\"").size();
      titles.push_back(line.substr(title, line.find('"', title) - title));
      continue;
    }
    ASSERT_FALSE(titles.empty()) << line;
    EXPECT_GT(at, run_starts[titles.size() - 1]) << anchor;
    EXPECT_LT(at, run_starts[titles.size()]) << anchor;
  }
  ASSERT_EQ(titles.size(), 4u);
  // The second and later runs of a second tell their entries apart.
  for (std::size_t k = 0; k < 4; ++k) {
    std::size_t same_before = 0;
    for (std::size_t j = 0; j < k; ++j) same_before += dates[j] == dates[k];
    EXPECT_EQ(titles[k], "Run of " + dates[k] + (same_before ? " (" + std::to_string(same_before + 1) + ")" : ""));
  }
  // In a browser, each run's entry opens that run.
  const std::string chromium = kavr_test::find_chromium();
  if (chromium.empty()) return;
  const std::string dom = kavr_test::dump_dom(chromium, dir + "profile", folder + "dna_coasts_tree.htm");
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(titles[k]);
    const std::string anchor = kavr_test::tree_entry_anchor(dom, titles[k]);
    ASSERT_TRUE(anchors.count(anchor)) << dom;
    EXPECT_EQ(page.find("\nRUN NUMBER ", anchors[anchor]), run_starts[k]);
  }
}

TEST_F(Kavrcore, StopRequestEndsTheRunFileAfterThatProject) {
  // Pairwise FST gives the run a work estimate, under which a stop is taken over.
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1024; });
  const std::string warning = " WARNING !!! Process stopped by user. The results may be incorrect\n";
  for (int stop_at : {1, 2}) {
    SCOPED_TRACE(stop_at);
    fs::remove_all(result_folder("dna_coasts"));
    fs::remove_all(result_folder("microsat_islands"));
    write_run_file({dir, "use_interf_settings", project("dna_coasts"), "0", "0", project("microsat_islands"), "0",
                    "0", project("dna_coasts"), "1", "0", "end"});
    EXPECT_EQ(run("KAVR_STOP_AFTER=" + std::to_string(stop_at)), 1);
    const std::string first = log_of("dna_coasts");
    EXPECT_EQ(contains(first, warning), stop_at == 1);
    // The stopped run still ends with its timing report.
    EXPECT_TRUE(contains(first, "Total computing time for this run : "));
    EXPECT_EQ(count_of(page_of("dna_coasts"), "\nRUN NUMBER "), 1);
    EXPECT_EQ(fs::exists(result_folder("microsat_islands")), stop_at == 2);
    if (stop_at == 2) {
      EXPECT_TRUE(contains(log_of("microsat_islands"), warning));
    }
  }
}

TEST_F(Kavrcore, ExploreMode) {
  // No settings file: explore mode needs none.
  write_run_file({dir, "explore", project("dna_coasts"), "0", "0", "end"});
  ASSERT_EQ(run(), 0) << err();
  EXPECT_TRUE(contains(read_whole_file(dir + "kav_pro.txt"), "DNA of two coasts=Title;\n"));
  EXPECT_EQ(read_whole_file(dir + "samples.txt"), "3\nnorth\nsouth\nwest\n");
  EXPECT_EQ(read_whole_file(dir + "groups.txt"), "2\n{\nnorth\nwest\n}\n{\nsouth\n}\n");
  const std::string log = masked(log_of("dna_coasts"), dir);
  EXPECT_TRUE(contains(log, "Exploring  <FOLDER>/projects/dna_coasts.kzp ...\n"));
  EXPECT_TRUE(log.ends_with("done!\n"));
  EXPECT_FALSE(fs::exists(result_folder("dna_coasts") + "dna_coasts.htm"));

  // A file that explore cannot read: "error" for the window.
  TempFolder::write(dir + "projects/empty.kzp", "");
  write_run_file({dir, "explore", dir + "projects/empty.kzp", "0", "0", "end"});
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(read_whole_file(dir + "kav_pro.txt"), "error\n");
}

// Translate mode: the source and the target in "projects", the log beside
// the source, the temporary files in the core folder only while it runs.
class Translate : public Kavrcore {
 protected:
  std::string source(const std::string& fixture) {
    const std::string path = dir + "projects/" + fs::path(fixture).filename().string();
    fs::copy_file(fs::path(KAVR_TEST_DATA) / fixture, path, fs::copy_options::overwrite_existing);
    return path;
  }
  int translate(const std::vector<std::string>& request) {
    std::vector<std::string> lines = {dir, "translate"};
    lines.insert(lines.end(), request.begin(), request.end());
    write_run_file(lines);
    return run();
  }
  std::string log() const { return read_whole_file(dir + "projects/Kavrelin_log.txt"); }
  bool temporaries_left() const { return fs::exists(dir + "dum_kav.kzp") || fs::exists(dir + "trans_out.txt"); }
  void expect_translate_golden(const std::string& actual, const std::string& golden) const {
    static const std::regex header_date(R"(\d\d/\d\d/\d\d\d\d at \d\d:\d\d:\d\d\))");
    expect_golden(std::regex_replace(actual, header_date, "DD/MM/YYYY at hh:mm:ss)"), golden);
  }
};

TEST_F(Translate, GenePopIntoProjectAndOnIntoMega) {
  const std::string gen = source("convert/genepop/lakes.gen");
  EXPECT_EQ(translate({"Genepop", "Kavrelin", gen, dir + "projects/lakes.kzp", "1"}), 0) << err();
  expect_translate_golden(read_whole_file(dir + "projects/lakes.kzp"), "translate_genepop.kzp");
  expect_translate_golden(log(), "translate_genepop.log");
  EXPECT_FALSE(temporaries_left());

  const std::string dna = source("token/both/dna_regions.kzp");
  EXPECT_EQ(translate({"Kavrelin", "Mega", dna, dir + "projects/dna.meg"}), 0) << err();
  expect_translate_golden(read_whole_file(dir + "projects/dna.meg"), "translate_dna.meg");
  expect_translate_golden(log(), "translate_dna.log");
  EXPECT_FALSE(fs::exists(dir + "projects/dna_regions.res"));
}

TEST_F(Translate, QuenzalSetFromTheWorkingFolder) {
  for (const char* name : {"groups.grp", "Swpop1.pop", "Swpop2.pop", "Swpop3.pop", "dist.dis"})
    fs::copy_file(fs::path(KAVR_TEST_DATA) / "convert" / "quenzal" / name, dir + name);
  EXPECT_EQ(translate({"Quenzal", "Kavrelin", dir + "groups.grp", dir + "projects/q.kzp", "dist.dis", "Sw"}), 0)
      << err();
  const std::string project = read_whole_file(dir + "projects/q.kzp");
  EXPECT_TRUE(contains(project, "\t\t SampleName=\"Swpop3\"\n\t\t SampleSize=5\n")) << project;
  EXPECT_FALSE(temporaries_left());
}

TEST_F(Translate, NothingToConvertOrUnreadableSourceFails) {
  // The same format on both sides asks for nothing: no target, a failed run.
  const std::string gen = source("convert/genepop/edge.gen");
  EXPECT_EQ(translate({"Genepop", "Genepop", gen, dir + "projects/copy.gen", "0"}), 1);
  EXPECT_FALSE(fs::exists(dir + "projects/copy.gen"));
  EXPECT_TRUE(contains(log(), "Source and target have the same format \"Genepop\": nothing is converted.")) << log();

  const std::string bad = source("convert/errors/genepop_no_pop.gen");
  EXPECT_EQ(translate({"Genepop", "Kavrelin", bad, dir + "projects/bad.kzp", "1"}), 1);
  EXPECT_FALSE(fs::exists(dir + "projects/bad.kzp"));
  expect_translate_golden(log(), "translate_no_pop.log");
  EXPECT_FALSE(temporaries_left());

  EXPECT_EQ(translate({"Genepop", "Nexus", gen, dir + "projects/x.nex", "1"}), 1);
  EXPECT_TRUE(contains(err(), "Unknown file format \"Nexus\"")) << err();
}

// Run files that run nothing: missing, a pipe (never waited on), or ending
// before the mode line (a file whose lines end with no line feed reads as
// one line) fail with their reason; a run file whose list is empty, or that
// ends after its mode line, has run all it lists.
TEST_F(Kavrcore, RunFilesThatRunNothing) {
  const std::string run_file = dir + "kav_run.txt";
  const std::string lines = dir + "\nuse_interf_settings\n";
  const std::string before_mode = ", before its mode line: nothing is run (each of its lines must end with a line "
                                  "feed)\nkavrcore: not every project of \"" + run_file + "\" ran\n";
  const struct {
    const char* name;
    std::function<void()> make;
    int status;
    std::string err;
  } cases[] = {
      {"missing", [] {}, 1, "kavrcore: cannot read the run file \"" + run_file + "\" (No such file or directory)\n"},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(run_file.c_str(), 0600), 0); }, 1,
       "Kavrelin: Error in \"" + run_file + "\": " + kNotRegularFileText + "\nkavrcore: cannot read the run file \"" +
           run_file + "\"\n"},
      {"empty", [&] { TempFolder::write(run_file, ""); }, 1,
       "Kavrelin: the run file \"" + run_file + "\" ends after 0 lines" + before_mode},
      {"on one line", [&] { TempFolder::write(run_file, dir + " use_interf_settings end"); }, 1,
       "Kavrelin: the run file \"" + run_file + "\" ends after 1 line" + before_mode},
      {"with carriage returns alone", [&] { TempFolder::write(run_file, dir + "\ruse_interf_settings\rend\r"); }, 1,
       "Kavrelin: the run file \"" + run_file + "\" ends after 1 line" + before_mode},
      {"an empty list", [&] { TempFolder::write(run_file, lines + "end\n"); }, 0, ""},
      {"no end marker", [&] { TempFolder::write(run_file, lines); }, 0, ""},
  };
  // The summaries asked for are opened, with their banner, all the same.
  fs::create_directory(dir + "batch");
  TempFolder::write(dir + "glbstreams.txt", dir + "batch/\n_GENE_DIVERSITY_\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(run_file);
    fs::remove(dir + "batch/gen_div.sum");
    c.make();
    EXPECT_EQ(run("timeout 60"), c.status);
    EXPECT_EQ(err(), c.err);
    EXPECT_TRUE(contains(read_whole_file(dir + "batch/gen_div.sum"), "\nKavrelin batch run summary file\"\n"));
  }
}

// Faults found in review.

TEST_F(Kavrcore, OutOfMemoryEndsOnlyThatProject) {
  write_settings(dir + "kav_run.kzs");
  write_run_file({dir, "use_interf_settings", project("huge_matrix"), "0", "0", project("dna_coasts"), "0", "0",
                  "end"});
  EXPECT_EQ(run(), 1);
  expect_golden(log_of("huge_matrix"), "huge_matrix.log");
  // The page holds what the run wrote, the MEMORY report echoed last; the
  // cleaned copy is deleted.
  EXPECT_TRUE(contains(page_of("huge_matrix"), "RUN NUMBER 1 (")) ;
  EXPECT_TRUE(contains(page_of("huge_matrix"), " #[MEMORY # 1] : not enough memory"));
  EXPECT_FALSE(fs::exists(result_folder("huge_matrix") + "huge_matrix.kzp"));
  // The next project runs, with the next run number.
  const std::string next = log_of("dna_coasts");
  EXPECT_TRUE(contains(next, "\nRUN NUMBER 2 ("));
  EXPECT_TRUE(contains(next, "Successful run of "));
}

TEST_F(Kavrcore, UnwritableResultFolderFailsThatProject) {
  write_settings(dir + "kav_run.kzs");
  // A file where the result folder should be: nothing can be written there.
  TempFolder::write(dir + "projects/dna_coasts.res", "in the way\n");
  write_run_file({dir, "use_interf_settings", project("dna_coasts"), "0", "0", project("microsat_islands"), "0",
                  "0", "end"});
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(contains(err(), "cannot write into the result folder \"" + dir + "projects/dna_coasts.res/\"")) << err();
  EXPECT_EQ(read_whole_file(dir + "projects/dna_coasts.res"), "in the way\n");
  EXPECT_TRUE(contains(log_of("microsat_islands"), "Successful run of "));
}

// The log opens, but the cleaned copy or the result page cannot be written:
// the file is named, on stderr too, and not mistaken for the project file.
TEST_F(Kavrcore, UnwritableCopyOrPageFailsThatProject) {
  const struct {
    const char* in_the_way;  // a folder where the file should go
    const char* told;        // "<R>" the result folder, "<P>" the project
  } cases[] = {
      {"dna_coasts.kzp",
       "The copy \"<R>dna_coasts.kzp\" cannot be made: a folder stands at its name, and is left as it is: the "
       "project \"<P>\" is not run"},
      {"dna_coasts.htm",
       "The result page \"<R>dna_coasts.htm\" of the project \"<P>\" cannot be written (Is a directory): the project "
       "is not run"},
  };
  write_settings(dir + "kav_run.kzs");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in_the_way);
    fs::remove_all(result_folder("dna_coasts"));
    fs::create_directories(result_folder("dna_coasts") + c.in_the_way);
    write_run_file({dir, "use_interf_settings", project("dna_coasts"), "0", "0", project("microsat_islands"), "0",
                    "0", "end"});
    EXPECT_EQ(run(), 1);
    std::string told = c.told;
    told.replace(told.find("<R>"), 3, result_folder("dna_coasts"));
    told.replace(told.find("<P>"), 3, dir + "projects/dna_coasts.kzp");
    const std::string log = log_of("dna_coasts");
    EXPECT_TRUE(contains(log, "\t" + told + "\n")) << log;
    EXPECT_TRUE(contains(err(), "Kavrelin: " + told + "\n")) << err();
    EXPECT_FALSE(contains(log, "unable to open project file")) << log;
    EXPECT_TRUE(contains(log, "Error during run of ")) << log;
    EXPECT_TRUE(contains(log_of("microsat_islands"), "Successful run of "));
  }
}

TEST_F(Kavrcore, ExternalNamesOutsideTheProjectFolderTouchNothingThere) {
  write_settings(dir + "kav_run.kzs");
  const std::string path = project("extern_escape");
  const std::string project_text = read_whole_file(path);
  TempFolder::write(dir + "outside.txt", "h1 2 ACGT\n");
  // Where a copy named "../outside.txt" would land beside the result folder.
  TempFolder::write(dir + "projects/outside.txt", "beside\n");
  write_run_file({dir, "use_interf_settings", path, "0", "0", "end"});
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(read_whole_file(dir + "outside.txt"), "h1 2 ACGT\n");
  EXPECT_EQ(read_whole_file(dir + "projects/outside.txt"), "beside\n");
  EXPECT_EQ(read_whole_file(path), project_text);
  EXPECT_TRUE(contains(log_of("extern_escape"), "is not inside the project folder"));
  const std::vector<std::string> expected = {"Kavrelin_log.txt",       "extern_escape.htm",      "extern_escape.js",
                                             "extern_escape_main.htm", "extern_escape_tree.htm", "tree-menu"};
  EXPECT_EQ(files_in(result_folder("extern_escape")), expected);
}

// A project named like a file of the tree-menu library: its navigation
// script takes that name, the library in its sub-folder stays whole, also
// when a second run is appended.
TEST_F(Kavrcore, AProjectNamedLikeTheTreeMenuLibraryKeepsBoth) {
  write_settings(dir + "kav_run.kzs");
  const std::string path = project_as("dna_coasts", "ftiens4");
  write_run_file({dir, "use_interf_settings", path, "0", "0", path, "1", "0", "end"});
  const std::string elsewhere = tmp.at("elsewhere");
  fs::create_directory(elsewhere);
  ASSERT_EQ(run("", elsewhere), 0) << err();
  const std::string folder = result_folder("ftiens4");
  EXPECT_EQ(read_whole_file(folder + "tree-menu/ftiens4.js"), tree_menu_library);
  EXPECT_EQ(read_whole_file(folder + "tree-menu/ua.js"), browser_check_script);
  const std::string script = read_whole_file(folder + "ftiens4.js");
  EXPECT_EQ(script.rfind("\nUSETEXTLINKS = 1", 0), 0u);
  EXPECT_EQ(count_of(script, "Run of "), 2);
  EXPECT_EQ(count_of(script, "Kavrelin log file"), 1);
  EXPECT_TRUE(contains(read_whole_file(folder + "ftiens4_tree.htm"), "<script src=\"tree-menu/ftiens4.js\">"));
}

// An external file may not bear the name of a file the run writes into the
// result folder: the project is refused, and the log, the pages and the file
// beside the project stay as they are.
TEST_F(Kavrcore, ExternalFilesNamedLikeTheRunsOwnFilesAreRefused) {
  const struct {
    const char* project;
    const char* section;  // the data part of the project
    const char* file;     // the file it names, beside the project
    const char* report;
  } cases[] = {
      {"list_log",
       "  [[HaplotypeDefinition]]\n    HaplListName = \"list\"\n    HaplList = EXTERN \"Kavrelin_log.txt\"\n"
       "  [[Samples]]\n    SampleName = \"a\"\n    SampleSize = 1\n    SampleData = {\n      h1 1\n    }\n",
       "Kavrelin_log.txt", "from function \"Project::newOpen()\" : unable to open external haplotype file\n"},
      {"page",
       "  [[Samples]]\n    SampleName = \"a\"\n    SampleSize = 1\n    SampleData = EXTERN \"page.htm\"\n",
       "page.htm", "from function \"Project::newOpen()\" : unable to read sample data\n"},
      {"histogram",
       "  [[DistanceMatrix]]\n    MatrixSize = 2\n    MatrixData = EXTERN \"ld_dis.xl\"\n"
       "  [[Samples]]\n    SampleName = \"a\"\n    SampleSize = 1\n    SampleData = {\n      h1 1 A\n    }\n",
       "ld_dis.xl", "from function \"Project::newOpen()\" : unable to read external distance matrix file\n"},
  };
  write_settings(dir + "kav_run.kzs");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.project);
    const std::string path = dir + "projects/" + c.project + ".kzp";
    TempFolder::write(path, std::string("[Profile]\n  NbSamples = 1\n  DataType = DNA\n  GenotypicData = 0\n"
                                        "  LocusSeparator = NONE\n[Data]\n") +
                                c.section);
    const std::string beside = dir + "projects/" + c.file;
    TempFolder::write(beside, "h1 1 A\n");
    write_run_file({dir, "use_interf_settings", path, "0", "0", "end"});
    EXPECT_EQ(run(), 1);
    const std::string log = masked(log_of(c.project), dir);
    EXPECT_EQ(log.rfind("Core Routine Directory: <FOLDER>/\n", 0), 0u) << log;
    EXPECT_TRUE(contains(log, std::string("\tExternal file \"") + c.file + "\" listed on line ")) << log;
    EXPECT_TRUE(contains(log, "bears the name of a file that the run writes into the result folder")) << log;
    EXPECT_TRUE(contains(log, c.report)) << log;
    EXPECT_TRUE(contains(log, "Error during run of <FOLDER>/projects/" + std::string(c.project) + ".kzp\n")) << log;
    EXPECT_EQ(read_whole_file(beside), "h1 1 A\n");
    // The log the tree links to is there; no copy is left.
    const std::string p = c.project;
    const std::vector<std::string> expected = {"Kavrelin_log.txt", p + ".htm", p + ".js", p + "_main.htm",
                                               p + "_tree.htm", "tree-menu"};
    EXPECT_EQ(files_in(result_folder(c.project)), expected);
    EXPECT_TRUE(contains(read_whole_file(result_folder(c.project) + p + ".js"), "\"Kavrelin_log.txt\""));
    fs::remove(beside);
  }
}

// An EXTERN name that leads into the project's own result folder to a file
// the run writes there (its log, its page), however the folder is written, is
// refused at its line: the run would read its own output.
TEST_F(Kavrcore, ExternalNamesIntoTheRunsOwnResultFolderAreRefused) {
  write_settings(dir + "kav_run.kzs");
  for (const char* name : {"lg.res/Kavrelin_log.txt", "./LG.RES//lg.htm"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "projects/lg.kzp";
    TempFolder::write(path, std::string("[Profile]\n  NbSamples = 1\n  DataType = DNA\n  GenotypicData = 0\n"
                                        "  LocusSeparator = NONE\n[Data]\n  [[Samples]]\n    SampleName = \"a\"\n"
                                        "    SampleSize = 1\n    SampleData = EXTERN \"") +
                                name + "\"\n");
    write_run_file({dir, "use_interf_settings", path, "0", "0", "end"});
    EXPECT_EQ(run(), 1);
    const std::string log = log_of("lg");
    EXPECT_TRUE(contains(log, std::string("\tExternal file \"") + name + "\" listed on line 10 leads into the result "
                              "folder to a file that the run writes there")) << log;
    EXPECT_TRUE(contains(log, "from function \"Project::newOpen()\" : unable to read sample data\n")) << log;
    EXPECT_FALSE(fs::exists(result_folder("lg") + "lg.res")) << "nothing of the result folder is copied into it";
  }
}

// EXTERN names judged by where they lead, both projects in one run: a name
// through a link to the result folder ("to_lk/Kavrelin_log.txt") is refused
// at its line as the folder's own name is, and nothing is copied; a user's
// file in such a folder, reached through a link, is read.
TEST_F(Kavrcore, ExternalNamesThroughLinksAreJudgedByWhereTheyLead) {
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1; });
  const auto project_reading = [&](const std::string& name, const std::string& file) {
    const std::string path = dir + "projects/" + name + ".kzp";
    TempFolder::write(path, "[Profile]\n  NbSamples = 1\n  DataType = DNA\n  GenotypicData = 0\n"
                            "  LocusSeparator = NONE\n[Data]\n  [[Samples]]\n    SampleName = \"a\"\n"
                            "    SampleSize = 3\n    SampleData = EXTERN \"" + file + "\"\n");
    fs::create_directories(result_folder(name));
    fs::create_directory_symlink(result_folder(name), dir + "projects/to_" + name);
    return path;
  };
  const std::string refused = project_reading("lk", "to_lk/Kavrelin_log.txt");
  const std::string read = project_reading("mine", "to_mine/data.txt");
  const std::string data = "h1 2 ACGT\nh2 1 ACGA\n";
  TempFolder::write(result_folder("mine") + "data.txt", data);
  write_run_file({dir, "use_interf_settings", refused, "0", "0", read, "0", "0", "end"});
  EXPECT_EQ(run(), 1) << "the first project is refused";

  expect_golden(log_of("lk"), "extern_through_link.log");
  EXPECT_FALSE(fs::exists(result_folder("lk") + "to_lk")) << "nothing is copied";
  EXPECT_TRUE(contains(log_of("mine"), "Successful run of " + read)) << log_of("mine");
  expect_golden(kavr_test::pass_part_of_page(page_of("mine")), "extern_through_link_read.txt");
  EXPECT_EQ(read_whole_file(result_folder("mine") + "data.txt"), data);
}

// A project named "a\b.kzp" beside a folder "a/" that holds a project "b.kzp"
// and its results: the backslash is a character of the name, every file of
// the run lies in "a\b.res/" under the whole name, and the other project's
// folder stays as it was.
TEST_F(Kavrcore, ABackslashInTheProjectsNameStaysInItsOwnFolder) {
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1; });
  fs::create_directories(dir + "projects/a");
  const std::string other = dir + "projects/a/b.kzp";
  fs::copy_file(data_dir / "dna_coasts.kzp", other);
  write_run_file({dir, "use_interf_settings", other, "0", "0", "end"});
  ASSERT_EQ(run(), 0) << err();
  const std::map<std::string, std::string> before = contents_below(dir + "projects/a");
  ASSERT_TRUE(contains(before.at("b.res/b.htm"), "END OF RUN NUMBER 1"));

  const std::string path = project_as("dna_coasts", "a\\b");
  write_run_file({dir, "use_interf_settings", path, "0", "0", "end"});
  ASSERT_EQ(run(), 0) << err();
  EXPECT_TRUE(contents_below(dir + "projects/a") == before) << "the project \"a/b.kzp\" and its results";
  EXPECT_EQ(files_in(dir + "projects"), (std::vector<std::string>{"a", "a\\b.kzp", "a\\b.res"}));
  const std::string folder = dir + "projects/a\\b.res/";
  const std::vector<std::string> expected = {"Kavrelin_log.txt", "a\\b.htm",      "a\\b.js",
                                             "a\\b_main.htm",   "a\\b_tree.htm", "tree-menu"};
  EXPECT_EQ(files_in(folder), expected);
  EXPECT_TRUE(contains(read_whole_file(folder + "a\\b.htm"), "END OF RUN NUMBER 1"));
  // A browser would read a "\\" in a link as "/".
  const std::string frames = read_whole_file(folder + "a\\b_main.htm");
  EXPECT_TRUE(contains(frames, "src=\"a%5Cb_tree.htm\"")) << frames;
  EXPECT_TRUE(contains(frames, "SRC=\"a%5Cb.htm\"")) << frames;
}

// Sites separated by a "/" written without quotation marks: both readers
// take the word, the cleaner turns it into blanks; a value the readers refuse
// stays in the copy, and its warning in the log.
TEST_F(Kavrcore, AnUnquotedSeparatorWordSeparatesTheSites) {
  write_settings(dir + "kav_run.kzs");
  const std::string data =
      "[Data]\n  [[Samples]]\n    SampleName = \"a\"\n    SampleSize = 3\n    SampleData = {\n"
      "      h1 2 A/C/G\n      h2 1 A/C/T\n    }\n";
  const std::string profile = "[Profile]\n  NbSamples = 1\n  DataType = DNA\n  GenotypicData = 0\n";
  TempFolder::write(dir + "projects/slash.kzp", profile + "  LocusSeparator = /\n" + data);
  TempFolder::write(dir + "projects/refused.kzp", profile + "  LocusSeparator = x\n" + data);
  write_run_file({dir, "use_interf_settings", dir + "projects/slash.kzp", "0", "0", "end"});
  EXPECT_EQ(run(), 0) << err();
  const std::string log = log_of("slash");
  EXPECT_TRUE(contains(log, "Successful run of ")) << log;
  EXPECT_FALSE(contains(log, " #[WARNING")) << log;

  write_run_file({dir, "use_interf_settings", dir + "projects/refused.kzp", "0", "0", "end"});
  EXPECT_EQ(run(), 1);
  const std::string refused = log_of("refused");
  EXPECT_TRUE(contains(refused, "from function \"Project::newOpen()\" : invalid value for \"LocusSeparator\": "
                                "setting to default\n\tProject file, Line #5 : Invalid value ('x\") assigned to "
                                "keyword \"LocusSeparator\"\n"))
      << refused;
  // The sites, not separated by a blank, are no DNA.
  EXPECT_TRUE(contains(refused, "invalid DNA data")) << refused;
}

// A project's path that fits the run file, but whose result page beside it
// does not fit a name: the project is refused, its log saying so in bytes,
// the unit the room is counted in (a name beyond ASCII, fewer characters).
TEST_F(Kavrcore, ANameTooLongIsToldInBytes) {
  write_settings(dir + "kav_run.kzs");
  std::string name;
  for (int k = 0; k < 100; ++k) name += "\u00e9";
  const std::string path = project_as("dna_coasts", name);
  ASSERT_LE(path.size(), 398u);
  write_run_file({dir, "use_interf_settings", path, "0", "0", "end"});
  EXPECT_EQ(run(), 1);
  const std::string page = result_folder(name) + name + ".htm";
  EXPECT_TRUE(contains(log_of(name), "\tThe name \"" + page + "\" takes " + std::to_string(page.size()) +
                                         " bytes, more than the 400 bytes it may take. Move the project to a shorter "
                                         "path.\n"))
      << log_of(name);
}

// A sample file that cannot be opened: a warning, an empty sample, and the
// verification of the samples refuses the run.
TEST_F(Kavrcore, AMissingSampleFileGivesAnEmptySampleThatIsRefused) {
  write_settings(dir + "kav_run.kzs");
  TempFolder::write(dir + "projects/absent_file.kzp",
                    "[Profile]\n  NbSamples = 2\n  DataType = DNA\n  GenotypicData = 0\n  LocusSeparator = NONE\n"
                    "[Data]\n  [[Samples]]\n    SampleName = \"a\"\n    SampleSize = 1\n"
                    "    SampleData = EXTERN \"absent.txt\"\n    SampleName = \"b\"\n    SampleSize = 1\n"
                    "    SampleData = {\n      h1 1 ACGT\n    }\n");
  write_run_file({dir, "use_interf_settings", dir + "projects/absent_file.kzp", "0", "0", "end"});
  EXPECT_EQ(run(), 1);
  const std::string log = log_of("absent_file");
  EXPECT_TRUE(contains(log, "\tWarning: External file \"absent.txt\" listed on line 10 cannot be open. Check that "
                            "it exists...\n\n"))
      << log;
  EXPECT_TRUE(contains(log, "\tReading b ... \n")) << log;
  EXPECT_TRUE(contains(log, "a population has no defined data")) << log;
  EXPECT_FALSE(contains(log, "Aborting reading project")) << log;
}

// A sample's name given again before its data, in DNA and in genotypes: the
// run reads the sample under the last name with a warning at that line, and
// every sample keeps its place among the samples (which indexes their
// per-sample vectors), so that the page holds the figures of the project
// with one name line.
TEST_F(Kavrcore, ASampleNameGivenAgainKeepsThePlacesOfTheSamples) {
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1 | 2 | 512 | 1024; });
  for (const char* name : {"dna_coasts", "microsat_islands"}) {
    SCOPED_TRACE(name);
    const std::string path = project(name);
    write_run_file({dir, "use_interf_settings", path, "0", "0", "end"});
    ASSERT_EQ(run(), 0) << err();
    const std::string page = masked(page_of(name), dir);

    // Line 13 names the first sample.
    std::string text = read_whole_file(path);
    std::size_t line_13 = 0;
    for (int line = 1; line < 13; ++line) line_13 = text.find('\n', line_13) + 1;
    const std::string name_line = text.substr(line_13, text.find('\n', line_13) + 1 - line_13);
    ASSERT_NE(name_line.find("SampleName"), std::string::npos) << name_line;
    TempFolder::write(path, text.insert(line_13, name_line));
    ASSERT_EQ(run(), 0) << err();
    const std::string log = log_of(name);
    const std::string warning = "from function \"Samples::NewRead()\" : invalid keyword in section [Samples]";
    EXPECT_EQ(count_of(log, warning), 1) << log;
    EXPECT_TRUE(contains(log, "\tProject file, Line #14 : \"SampleName\" is given again before the data of the "
                              "sample \"")) << log;
    // The page differs by the warning alone: its sentence, as the log's, right above its report.
    std::string twice = masked(page_of(name), dir);
    const std::string page_warning = " #[WARNING # 1] : invalid keyword in section [Samples]\n";
    ASSERT_EQ(count_of(twice, page_warning), 1) << twice;
    const std::size_t sentence = twice.find("\tProject file, Line #14 : &quot;SampleName&quot; is given again before "
                                            "the data of the sample &quot;");
    ASSERT_NE(sentence, std::string::npos) << twice;
    EXPECT_EQ(twice.find('\n', sentence) + 1, twice.find(page_warning));
    EXPECT_EQ(twice.erase(sentence, twice.find(page_warning) + page_warning.size() - sentence), page);
  }
}

// A project refused for the order of its sections, or for a group's sample
// that no sample defines: its page carries the sentence that says where and
// what (the section to move; the sample, its group and line), above the
// report's generic words, as the log has them.
TEST_F(Kavrcore, ARefusalOfTheProjectIsOnThePage) {
  write_settings(dir + "kav_run.kzs");
  std::string pages;
  for (const char* name : {"matrix_after_samples", "matrix_after_structure", "structure_after_mantel",
                           "structure_before_samples", "mantel_before_samples", "structure_reader_fails"}) {
    SCOPED_TRACE(name);
    fs::copy_file(fs::path(KAVR_TEST_DATA) / "projects" / "faults" / (std::string(name) + ".kzp"),
                  dir + "projects/" + name + ".kzp");
    write_run_file({dir, "use_interf_settings", dir + "projects/" + name + ".kzp", "0", "0", "end"});
    EXPECT_EQ(run(), 1) << err();
    const std::string page = page_of(name);
    const std::size_t from = page.find("RUN NUMBER");
    ASSERT_NE(from, std::string::npos) << page;
    pages += std::string("== ") + name + "\n" + masked(page.substr(page.rfind('\n', from) + 1), dir);
  }
  kavr_test::expect_golden_file(pages, data_dir / "golden" / "order_refused_pages.txt");
}

// What the log says of a refusal, the page says too, above each report: a
// sample whose data are refused (the entry and its line, then the sample),
// a required keyword missing (named), a "SampleName" given again, a word
// that is no keyword or data without their keyword (the keyword, the
// sample, the line) and a settings file whose keys are not read (the file,
// the line looked for), or whose value or key is not one a run reads (the
// key, the line). The page from its run's head to the settings' anchor, and
// from the list of tasks on where the task check refuses the samples.
TEST_F(Kavrcore, WhatTheLogSaysOfARefusalIsOnThePage) {
  write_settings(dir + "kav_run.kzs");
  const std::string example = read_whole_file(std::string(KAVR_EXAMPLES) + "/two_regions.kzp");
  const std::string example_settings = read_whole_file(std::string(KAVR_EXAMPLES) + "/two_regions.kzs");
  const auto edited = [](const std::string& text, const std::string& from, const std::string& to) {
    EXPECT_TRUE(contains(text, from)) << from;
    return kavr_test::replace_all(text, from, to);
  };
  const struct {
    const char* name;
    std::string project;
    std::string settings;  // the project's own; none: the interface settings
    int status;
  } cases[] = {
      {"undefined_haplotype", edited(example, "n4 2 ACGTTACGCATCCTAG", "n5 2"), "", 1},
      {"lengths_differ", edited(example, "s3 3 ACCTTTCGGATGCTAG", "s3 3 ACCTTTCGGATGCTA"), "", 1},
      {"haplotype_defined_twice", edited(example, "      n1 3\n", "      n1 3 ACGTTACGGATCCTAA\n"), "", 1},
      {"missing_gametic_phase",
       read_whole_file(fs::path(KAVR_TEST_DATA) / "projects" / "faults" / "missing_gametic_phase.kzp"), "", 1},
      {"sample_name_again",
       edited(example, "SampleName = \"North cliffs\"",
              "SampleName = \"North\"\n    SampleName = \"North cliffs\""),
       "", 0},
      {"missing_locus_separator", edited(example, "  LocusSeparator = NONE\n", ""), "", 1},
      {"keyword_misspelt", edited(example, "    SampleSize = 7\n", "    SampleSize = 7\n    SampleSiz = 7\n"), "", 0},
      {"data_without_keyword",
       edited(example, "SampleSize = 8\n    SampleData = {\n      s1", "SampleSize = 8\n    SampleDta = {\n      s1"),
       "", 1},
      {"settings_keys_unread", example, edited(example_settings, "[Setting for Calculations]\n", ""), 0},
      {"settings_misread", example,
       edited(edited(example_settings, "\nGammaAValue=0.000000\n", "\nGammaAValue=half\n"), "NumPermutationsFST=",
              "NumPermutationFST="),
       0},
  };
  std::string pages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "projects/" + c.name + ".kzp";
    TempFolder::write(path, c.project);
    if (!c.settings.empty()) TempFolder::write(dir + "projects/" + c.name + ".kzs", c.settings);
    write_run_file({dir, c.settings.empty() ? "use_interf_settings" : "use_ass_settings", path, "0", "0", "end"});
    EXPECT_EQ(run(), c.status) << err();
    const std::string page = page_of(c.name);
    const std::size_t from = page.rfind('\n', page.find("RUN NUMBER")) + 1;
    ASSERT_NE(from, 0u) << page;
    // Up to the anchor of the settings, or the end of a page refused before.
    const std::size_t settings = std::min(page.find("<A NAME=", from), page.size());
    std::string shown = page.substr(from, settings - from);
    const std::size_t tasks = page.find("\n Active Tasks:");
    if (c.status != 0 && tasks != std::string::npos) shown += "...\n" + page.substr(tasks + 1);
    pages += std::string("== ") + c.name + "\n" + masked(shown, dir);
  }
  kavr_test::expect_golden_file(pages, data_dir / "golden" / "refusal_words_pages.txt");
}

// A one-line group on the project's last line, without a line end, is read
// once: no group beyond the count is said.
TEST_F(Kavrcore, ALastGroupLineWithoutALineEndIsReadOnce) {
  write_settings(dir + "kav_run.kzs");
  std::string text = read_whole_file(std::string(KAVR_EXAMPLES) + "/two_regions.kzp");
  ASSERT_EQ(text.back(), '\n');
  text.pop_back();
  TempFolder::write(dir + "projects/last.kzp", text);
  write_run_file({dir, "use_interf_settings", dir + "projects/last.kzp", "0", "0", "end"});
  EXPECT_EQ(run(), 0) << err();
  const std::string log = log_of("last");
  EXPECT_TRUE(contains(log, "\tdone reading genetic structure!")) << log;
  EXPECT_FALSE(contains(log, " #[WARNING")) << log;
}

// The example's figures whatever its line ends: LF, CR LF, "\r\r\n" (a CR LF
// text written again in text mode), or a carriage return inside its first
// line, which is text; lines ended by a carriage return alone are one line,
// refused at line 1, also where one line feed is left among them. So too its
// groups as written, each name read (between single quotation marks on a line
// without double ones, a comment after the closing brace), or refused at its
// line, as is a brace where the run would open or close no block.
TEST_F(Kavrcore, TheExampleRunsWhateverItsLineEnds) {
  const std::string example = read_whole_file(std::string(KAVR_EXAMPLES) + "/two_regions.kzp");
  const std::string settings = read_whole_file(std::string(KAVR_EXAMPLES) + "/two_regions.kzs");
  ASSERT_TRUE(example.starts_with("# Example project"));
  const std::string mac = kavr_test::replace_all(example, "\n", "\r");
  std::string mac_one_lf = mac;
  mac_one_lf[mac.find("\r  [[Samples]]")] = '\n';
  const auto edited = [&example](const std::string& from, const std::string& to) {
    EXPECT_NE(example.find(from), std::string::npos) << from;
    return kavr_test::replace_all(example, from, to);
  };
  const std::string south = "Group = { \"South bay\" \"South point\" }";
  const struct {
    const char* name;
    std::string text;
  } variants[] = {
      {"lf", example},
      {"crlf", kavr_test::replace_all(example, "\n", "\r\n")},
      {"crcrlf", kavr_test::replace_all(example, "\n", "\r\r\n")},
      {"stray", "# Example\r" + example.substr(std::string("# Example").size())},
      {"mac", mac},
      {"mac_one_lf", mac_one_lf},
      {"single_quotes", edited(south, "Group = { 'South bay'\n      \"South point\" }")},
      {"comment_after_brace", edited(south, south + " // south coast")},
      {"comma", edited(south, "Group = { \"South bay\", \"South point\" }")},
      {"single_beside_double", edited(south, "Group = { \"South bay\" 'South point' }")},
      {"unquoted", edited(south, "Group = {\n      \"South bay\"\n      South_point\n    }")},
      {"after_brace", edited("Group = { \"North harbour\" \"North cliffs\" }",
                             "Group = { \"North harbour\" }\n      \"North cliffs\" }")},
      {"brace_in_data", edited("      s1 3\n      s3 3", "      s1 3\n    }\n      s3 3")},
      {"data_on_keyword_line", edited("    SampleData = {\n      s1 3\n", "    SampleData = { s1 3\n")},
      {"note_with_brace", edited("\n  [[Structure]]", "\n  see {fig 2\n  [[Structure}}")},
      // A header after the last section, written otherwise than the section's own.
      {"profile_after_structure", example + "[[Profile]]\n"},
      {"data_after_structure", example + "  [[Data]]  # moved\n"},
      // A note in [Profile], which a run passes over.
      {"note", kavr_test::replace_all(example, "  NbSamples = 4\n", "  NbSamples = 4\n  // four villages, sampled in 2019\n")},
  };
  std::vector<std::string> lines = {dir, "use_ass_settings"};
  for (const auto& v : variants) {
    const std::string path = dir + "projects/" + v.name + ".kzp";
    TempFolder::write(path, v.text);
    TempFolder::write(dir + "projects/" + v.name + ".kzs", settings);
    lines.insert(lines.end(), {path, "0", "0"});
  }
  lines.push_back("end");
  write_run_file(lines);
  EXPECT_EQ(run(), 1) << err();

  // From the genetic structure to the end of the pass: the AMOVA, the pairwise FSTs and every sample's indices,
  // the anchors' times aside.
  const auto figures = [this](const char* name) {
    const std::string page = page_of(name);
    const std::size_t from = page.find("== GENETIC STRUCTURE ANALYSIS");
    const std::size_t to = page.find("END OF RUN NUMBER", from);
    if (from == std::string::npos || to == std::string::npos) return "(none)\n" + page;
    static const std::regex anchor_time(R"(\d\d_\d\d_\d\dat\d\d_\d\d_\d\d)");
    return std::regex_replace(page.substr(from, to - from), anchor_time, "TIME");
  };
  const std::string lf = figures("lf");
  EXPECT_TRUE(contains(lf, "FST :      0.68751")) << lf;
  for (const char* name : {"crlf", "crcrlf", "stray", "note"}) EXPECT_EQ(figures(name), lf) << name;
  for (const char* name : {"single_quotes", "comment_after_brace"}) EXPECT_EQ(figures(name), lf) << name;
  const std::string write_names =
      " Write each name of a group between double quotation marks, separated by blanks (Group = { \"north\" "
      "\"east\" }). Aborting reading project.\n";
  const struct {
    const char* name;
    std::string said;
  } refused[] = {
      {"mac",
       "\tProject file, Line #1 : the lines end with a carriage return alone (the line ends of old Mac files); "
       "expected line feeds, alone or after a carriage return: save the file with Unix or Windows line ends. "
       "Aborting reading project.\n"},
      {"mac_one_lf", "\tProject file, Line #1 : the lines end with a carriage return alone"},
      {"comma", "\tProject file, Line #47 : Group #2 holds \",\", after \"South bay\", where a name would begin: a run "
                "reads no name from it." + write_names},
      {"single_beside_double",
       "\tProject file, Line #47 : Group #2 holds 'South point', after \"South bay\", between single quotation marks "
       "on a line that holds double ones, where a run takes the names between double quotation marks only." +
           write_names},
      {"unquoted",
       "\tError: Sample \"South_point\" defined in Group #2 on line 49 has not been defined in the [Samples] "
       "section.\n"},
      {"after_brace",
       "\tProject file, Line #47 : a closing brace stands here after the end of Group #1 (its closing brace on line "
       "46), where it closes no group: the names before it belong to no group. Write the names of each group between "
       "its two braces, after \"Group =\". Aborting reading project.\n"},
      {"brace_in_data",
       "\tProject file, Line #42 : a closing brace stands here outside any block of data, after the end of the data "
       "of the sample \"South point\" (their closing brace on line 40): the lines between are no sample's data. "
       "Remove the closing brace that ends the data early, or this one. Aborting reading project.\n"},
      {"data_on_keyword_line",
       "\tProject file, Line #38 : \"s1 3\" stands on the \"SampleData\" line after its opening brace, where a run "
       "reads no data: begin the sample's data on the line below it. Aborting reading project.\n"},
      {"note_with_brace",
       "\tProject file, Line #44 : \"[[Structure}}\" names no section (write [[Structure]], alone on its line): the "
       "sections of [Data] are [[DistanceMatrix]], [[HaplotypeDefinition]], [[Samples]], [[Structure]] and "
       "[[Mantel]]. Aborting reading project.\n"},
      {"profile_after_structure",
       "\tProject file, Line #48 : \"[[Profile]]\" begins the [Profile] section here, after the [[Structure]] "
       "section, where a run does not read it: a run reads each section once, in this order: [Profile], [Data], "
       "[[HaplotypeDefinition]] and [[DistanceMatrix]] (either first), [[Samples]], [[Structure]], [[Mantel]]. Move "
       "it before [Data]. Aborting reading project.\n"},
      {"data_after_structure",
       "\tProject file, Line #48 : \"[[Data]]\" stands here, after the [[Structure]] section, where a run does not "
       "read it: a run reads each section once, in this order: [Profile], [Data], [[HaplotypeDefinition]] and "
       "[[DistanceMatrix]] (either first), [[Samples]], [[Structure]], [[Mantel]]. [Data] stands once, above the "
       "first section of the data: remove this line, or move it there if no [Data] line stands above that section. "
       "Aborting reading project.\n"},
  };
  for (const auto& r : refused) {
    EXPECT_TRUE(contains(log_of(r.name), r.said)) << r.name << "\n" << log_of(r.name);
    EXPECT_TRUE(contains(figures(r.name), "(none)")) << r.name;
  }
}

// Counts that an int holds whose gene copies the analyses cannot index, with
// the example's analyses: refused at the line of the count that takes the
// project past them, naming the sample and the limit, never a memory fault
// (the sanitizer build runs this too). With relative frequencies the counts
// are shares of the sample size: refused at the SampleSize line, naming the
// size as written.
TEST_F(Kavrcore, GeneCopiesPastWhatTheAnalysesIndexAreRefusedAtTheirCount) {
  const std::string settings = read_whole_file(std::string(KAVR_EXAMPLES) + "/two_regions.kzs");
  const auto project = [](const char* north, const char* south) {
    return std::string("[Profile]\n  Title = \"many\"\n  NbSamples = 2\n  DataType = DNA\n  GenotypicData = 0\n"
                       "  LocusSeparator = NONE\n  MissingData = '?'\n[Data]\n  [[Samples]]\n"
                       "    SampleName = \"North harbour\"\n    SampleSize = ") + north +
           "\n    SampleData = {\n      n1 " + north + " ACGTTACGGATCCTAG\n    }\n"
           "    SampleName = \"South point\"\n    SampleSize = " + south +
           "\n    SampleData = {\n      s1 " + south + " ACCTTACGGATGCTAG\n    }\n"
           "  [[Structure]]\n    StructureName = \"coasts\"\n    NbGroups = 2\n"
           "    Group = { \"North harbour\" }\n    Group = { \"South point\" }\n";
  };
  const auto relative = [](const char* north) {
    return std::string("[Profile]\n  Title = \"shares\"\n  NbSamples = 2\n  DataType = DNA\n  GenotypicData = 0\n"
                       "  LocusSeparator = NONE\n  MissingData = '?'\n  Frequency = REL\n[Data]\n  [[Samples]]\n"
                       "    SampleName = \"North harbour\"\n    SampleSize = ") + north +
           "\n    SampleData = {\n      n1 0.6 ACGTTACGGATCCTAG\n      n2 0.4 ACGTTACGGATGCTAG\n    }\n"
           "    SampleName = \"South point\"\n    SampleSize = 4\n    SampleData = {\n"
           "      s1 1 ACCTTACGGATGCTAG\n    }\n";
  };
  const std::string shares = ", past the 1073741823 that the analyses can index: with relative frequencies (Frequency "
                             "= REL) each entry holds its share of the sample size. Aborting reading project.\n";
  const struct {
    const char* name;
    std::string text;
    std::string said;
  } cases[] = {
      {"two_billions", project("2000000000", "2000000000"),
       "\tThe count 2000000000 of the sample \"North harbour\" on line 13 brings the gene copies of the project to "
       "2000000000, past the 1073741823 that the analyses can index. Aborting reading project.\n"},
      {"six_hundred_millions", project("600000000", "600000000"),
       "\tThe count 600000000 of the sample \"South point\" on line 18 brings the gene copies of the project to "
       "1200000000, past the 1073741823 that the analyses can index. Aborting reading project.\n"},
      {"relative_two_billions", relative("2000000000"),
       "\tThe sample size 2000000000 of the sample \"North harbour\" on line 12 brings the gene copies of the project "
       "to 2000000000" + shares},
      // A share whose count no int holds.
      {"relative_past_an_int", relative("4294967300"),
       "\tThe sample size 4294967300 of the sample \"North harbour\" on line 12 brings the gene copies of the project "
       "to at least 2576980380" + shares},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "projects/" + c.name + ".kzp";
    TempFolder::write(path, c.text);
    TempFolder::write(dir + "projects/" + c.name + ".kzs", settings);
    write_run_file({dir, "use_ass_settings", path, "0", "0", "end"});
    EXPECT_EQ(run(), 1) << c.name << ": " << err();
    const std::string log = log_of(c.name);
    EXPECT_TRUE(contains(log, c.said)) << log;
    EXPECT_TRUE(contains(log, "from function \"Samples::NewRead()\" : unable to read sample data")) << log;
  }
}

// Explore from another folder: "samples.txt" and "groups.txt" go to that
// folder, replacing what an earlier project left there; long comments and an
// unquoted missing-data character are read past.
TEST_F(Kavrcore, ExploreReadsPastLongCommentsAndAnUnquotedMissingDataCharacter) {
  const std::string elsewhere = tmp.at("elsewhere/");
  fs::create_directory(elsewhere);
  for (const char* name : {"long_comments", "missing_data_unquoted"}) {
    SCOPED_TRACE(name);
    TempFolder::write(elsewhere + "samples.txt", "1\nearlier\n");
    TempFolder::write(elsewhere + "groups.txt", "1\n{\nearlier\n}\n");
    const std::string path = dir + "projects/" + name + ".kzp";
    fs::copy_file(fs::path(KAVR_TEST_DATA) / "token" / "explore" / (std::string(name) + ".kzp"), path,
                  fs::copy_options::overwrite_existing);
    write_run_file({dir, "explore", path, "0", "0", "end"});
    ASSERT_EQ(run("", elsewhere), 0) << err();
    const std::string profile = read_whole_file(dir + "kav_pro.txt");
    EXPECT_TRUE(contains(profile, "2=NbSamples;\n")) << profile;
    EXPECT_TRUE(contains(profile, "?=MissingData;\n")) << profile;
    if (std::string(name) == "long_comments") {
      EXPECT_EQ(read_whole_file(elsewhere + "samples.txt"), "2\nnorth\nsouth\n");
      EXPECT_EQ(read_whole_file(elsewhere + "groups.txt"), "2\n{\nNorth\n}\n{\nSouth\n}\n");
    } else {
      EXPECT_TRUE(contains(profile, "MICROSAT=DataType;\n")) << profile;
      EXPECT_EQ(read_whole_file(elsewhere + "samples.txt"), "2\none\ntwo\n");
      EXPECT_EQ(read_whole_file(elsewhere + "groups.txt"), "0\n");
    }
    EXPECT_FALSE(fs::exists(dir + "samples.txt"));
  }
}

TEST(ProjectRunText, ComputingTime) {
  EXPECT_EQ(computing_time_text(0), "0h 0m 0s 0 ms");
  EXPECT_EQ(computing_time_text(61001), "0h 1m 1s 1 ms");
  EXPECT_EQ(computing_time_text(3600000 + 59999), "1h 0m 59s 999 ms");
}

TEST(ProjectRunText, FileNamePart) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"/a/b/c.kzp", "c.kzp"}, {"c.kzp", "c.kzp"}, {"a/", ""}, {"a\\b.kzp", "a\\b.kzp"}};
  for (const auto& c : cases) {
    my_string path(c.path);
    file_name_part(path);
    EXPECT_STREQ(path.text, c.name) << c.path;
  }
}

}  // namespace
