// End-to-end tests of kavrcore under faults: links in and around the result
// folder, a full disk, too little memory, unwritable batch summaries, run
// files that drop projects, two runs on one result folder, hostile names and
// settings values that cannot be meant. Each checks the exit status, what
// the user is told and which files are left; a canary file beside the
// projects must survive every run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "output/result_pages.h"
#include "platform/core/folder_lock.h"
#include "settings/settings.h"
#include "support/kavrcore_folder.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/translation.h"

namespace fs = std::filesystem;
using kavr_test::files_in;
using kavr_test::masked;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

namespace {

const fs::path faults_dir = fs::path(KAVR_TEST_DATA) / "run" / "faults";
const char* const kCanaryText = "must survive every run\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class Faults : public ::testing::Test, public ProgramFolder {
 protected:
  void SetUp() override {
    TempFolder::write(canary(), kCanaryText);
    write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1 | 1024; });
  }
  void TearDown() override { EXPECT_EQ(read_whole_file(canary()), kCanaryText) << "the canary beside the projects"; }
  std::string canary() const { return dir + "projects/canary.txt"; }

  // The project with its external file beside it in "projects/extern/".
  std::string extern_project() {
    fs::create_directories(dir + "projects/extern");
    fs::copy_file(faults_dir / "extern" / "north.txt", dir + "projects/extern/north.txt",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(faults_dir / "extern_sample.kzp", dir + "projects/extern_sample.kzp",
                  fs::copy_options::overwrite_existing);
    return dir + "projects/extern_sample.kzp";
  }
  void run_one(const std::string& path) { write_run_file({dir, "use_interf_settings", path, "0", "0", "end"}); }
};

// Links in and around the result folder: a copy is written only where it
// stays inside the folder the links lead to and is no file the project
// reads; otherwise nothing runs and nothing is deleted. A result folder that
// is itself a link runs as any other.
TEST_F(Faults, LinksNeverLeadToDeletion) {
  const std::string data = read_whole_file(faults_dir / "extern" / "north.txt");
  struct Case {
    const char* name;
    void (*arrange)(const std::string& projects, const std::string& elsewhere);
    int status;
    const char* told;  // on stderr and in the log, "<FOLDER>/" for the test's folder
  };
  const Case cases[] = {
      {"the result folder's extern/ links to the project's own",
       [](const std::string& projects, const std::string&) {
         fs::create_directory(projects + "extern_sample.res");
         fs::create_directory_symlink("../extern", projects + "extern_sample.res/extern");
       },
       1,
       "The copy \"<FOLDER>/projects/extern_sample.res/extern/north.txt\" would be written to "
       "\"<FOLDER>/projects/extern/north.txt\", outside the result folder \"<FOLDER>/projects/extern_sample.res\": "
       "the project \"<FOLDER>/projects/extern_sample.kzp\" is not run"},
      {"the result folder's extern/ links to an outside folder with the same names",
       [](const std::string& projects, const std::string& elsewhere) {
         fs::create_directory(projects + "extern_sample.res");
         fs::create_directory_symlink(elsewhere, projects + "extern_sample.res/extern");
       },
       1, "outside the result folder \"<FOLDER>/projects/extern_sample.res\""},
      {"the result folder links to the project's folder",
       [](const std::string& projects, const std::string&) {
         fs::create_directory_symlink(".", projects + "extern_sample.res");
       },
       1,
       "The copy \"<FOLDER>/projects/extern_sample.res/extern_sample.kzp\" would be written onto "
       "\"<FOLDER>/projects/extern_sample.kzp\", a file the project reads"},
      {"the copy of the external file is a hard link of it",
       [](const std::string& projects, const std::string&) {
         fs::create_directories(projects + "extern_sample.res/extern");
         fs::create_hard_link(projects + "extern/north.txt", projects + "extern_sample.res/extern/north.txt");
       },
       1, "would be written onto \"<FOLDER>/projects/extern/north.txt\", a file the project reads"},
      {"the result folder links to a folder elsewhere",
       [](const std::string& projects, const std::string& elsewhere) {
         fs::create_directory_symlink(elsewhere, projects + "extern_sample.res");
       },
       0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir + "projects");
    const std::string elsewhere = tmp.at("elsewhere/");
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    TempFolder::write(elsewhere + "north.txt", "same name, outside\n");
    fs::create_directories(dir + "projects");
    TempFolder::write(canary(), kCanaryText);
    const std::string path = extern_project();
    const std::string project_text = read_whole_file(path);
    c.arrange(dir + "projects/", elsewhere);
    run_one(path);

    EXPECT_EQ(run(), c.status) << err();
    EXPECT_EQ(read_whole_file(path), project_text);
    EXPECT_EQ(read_whole_file(dir + "projects/extern/north.txt"), data);
    EXPECT_EQ(read_whole_file(elsewhere + "north.txt"), "same name, outside\n");
    const std::string folder = result_folder("extern_sample");
    if (c.told) {
      EXPECT_TRUE(masked(err(), dir).starts_with("Kavrelin: The copy \"")) << err();
      EXPECT_TRUE(contains(masked(err(), dir), c.told)) << err();
      const std::string log = masked(log_of("extern_sample"), dir);
      EXPECT_TRUE(contains(log, std::string("\tThe copy \"")) && contains(log, c.told)) << log;
      EXPECT_TRUE(contains(log, "Error during run of <FOLDER>/projects/extern_sample.kzp\n")) << log;
      // Nothing ran: no page.
      EXPECT_FALSE(fs::exists(folder + "extern_sample.htm"));
    } else {
      EXPECT_EQ(err(), "");
      EXPECT_TRUE(contains(read_whole_file(elsewhere + "extern_sample.htm"), "END OF RUN NUMBER 1"));
      // Only the run's own files are there besides the one that was; its
      // copies and the sub-folder made for them are gone.
      const std::vector<std::string> expected = {"Kavrelin_log.txt",       "extern_sample.htm",
                                                 "extern_sample.js",       "extern_sample_main.htm",
                                                 "extern_sample_tree.htm", "north.txt",
                                                 "tree-menu"};
      EXPECT_EQ(files_in(elsewhere), expected);
    }
  }
}

// A full disk, as a file-size limit (`ulimit -f`, its signal at its default
// action): the cut-off page makes the project an error, named with the
// reason on stderr and in the log, exit status 1; on a first run and over an
// earlier page, which stays whole where the run kept it, and which the same
// words name.
TEST_F(Faults, AFullDiskIsAnError) {
  const std::string path = project("dna_coasts");
  const std::string project_text = read_whole_file(path);
  const std::string folder = result_folder("dna_coasts");
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "over an earlier page" : "a first run");
    fs::remove_all(folder);
    run_one(path);
    std::string earlier_page;
    if (earlier) {
      ASSERT_EQ(run(), 0) << err();
      earlier_page = page_of("dna_coasts");
      ASSERT_GT(earlier_page.size(), 8u * 1024u);
    }
    EXPECT_EQ(run_limited(RLIMIT_FSIZE, 8 * 1024), 1) << err();
    const std::string page = folder + "dna_coasts.htm";
    EXPECT_EQ(fs::file_size(page), 8u * 1024u);
    const std::string told =
        "The file \"" + page + "\" of the project \"" + path + "\" could not be written completely (File too large)" +
        (earlier ? ": the page of the earlier run is kept in \"" + folder + "dna_coasts_previous.htm\"" : "");
    EXPECT_TRUE(contains(err(), "Kavrelin: " + told)) << err();
    EXPECT_TRUE(contains(err(), "Kavrelin: error in the project \"" + path + "\"; see \"" + folder +
                                    "Kavrelin_log.txt\"\n"))
        << err();
    const std::string log = log_of("dna_coasts");
    EXPECT_TRUE(contains(log, "\t" + told + "\n")) << log;
    EXPECT_FALSE(contains(log, "could not be written completely\n")) << "each file with its reason\n" << log;
    EXPECT_TRUE(contains(log, "Error during run of " + path + "\n")) << log;
    EXPECT_FALSE(contains(log, "Successful run of")) << log;
    EXPECT_EQ(read_whole_file(path), project_text);
    EXPECT_FALSE(fs::exists(folder + "dna_coasts.kzp"));
    if (earlier) {
      EXPECT_EQ(read_whole_file(folder + "dna_coasts_previous.htm"), earlier_page);
    } else {
      EXPECT_FALSE(fs::exists(folder + "dna_coasts_previous.htm"));
    }
  }
}

// A file-size limit that cuts the cleaned copy of a project (some 80 KB) in
// its result folder: a run says so with the reason, in the log and on
// stderr, and does not run the project; a conversion of the project says the
// same of its copy.
TEST_F(Faults, ACopyCutByAFileSizeLimitSaysWhy) {
  const std::string projects = dir + "projects/";
  const std::string path = projects + "many.kzp";
  TempFolder::write(path, kavr_test::many_loci_project());
  const struct {
    const char* name;
    std::vector<std::string> run_file;
    std::string log;
    std::string told;  // in the log and on stderr
  } cases[] = {
      {"a run",
       {dir, "use_interf_settings", path, "0", "0", "end"},
       projects + "many.res/Kavrelin_log.txt",
       "The copy \"" + projects + "many.res/many.kzp\" of the project file \"" + path +
           "\" cannot be written (File too large): the project is not run"},
      {"a conversion",
       {dir, "translate", "Kavrelin", "Genepop", path, projects + "many.gen"},
       projects + "Kavrelin_log.txt",
       "rror in \"" + path + "\": its cleaned copy cannot be written into the folder \"" + projects +
           "many.res/\" (File too large)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_run_file(c.run_file);
    EXPECT_EQ(run_limited(RLIMIT_FSIZE, 16 * 1024), 1) << err();
    EXPECT_TRUE(contains(read_whole_file(c.log), c.told + "\n")) << read_whole_file(c.log);
    EXPECT_TRUE(contains(err(), c.told + "\n")) << err();
    EXPECT_FALSE(fs::exists(projects + "many.res/many.kzp"));
    EXPECT_FALSE(fs::exists(projects + "many.gen"));
  }
}

// Each stream of a run on a full disk ("/dev/full" in place of its file): the
// file is named once and the run ends with status 1. The null-distribution
// files are left silent, as they always were. In the result folder a link is
// never written through: there the run replaces it with its own file and
// ends well. In the batch folder the link is refused, which names the
// summary alike (batch_links_e2e_test.cpp fills the disk without a link).
TEST_F(Faults, EachStreamOnAFullDiskIsNamed) {
  struct Case {
    const char* file;  // linked to /dev/full; "<R>" the result folder, "<B>" the batch folder
    const char* append;
    const char* told;
    bool project_error;  // else the project runs and only the run fails
  };
  const Case cases[] = {
      {"<R>dna_coasts.htm", "0", "The file \"<R>dna_coasts.htm\" of the project", true},
      // Appended runs keep the script, so the link stays.
      {"<R>dna_coasts.js", "1", "The file \"<R>dna_coasts.js\" of the project", true},
      {"<R>Kavrelin_log.txt", "0", "the log \"<R>Kavrelin_log.txt\" could not be written completely", true},
      // Its header already fails: the summary is named before the project runs.
      {"<B>gen_div.sum", "0",
       "The batch summary file \"<B>gen_div.sum\" cannot be written: a link has its name, which is never followed "
       "there: rows are lost",
       false},
  };
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to stand for a full disk";
  const std::string path = project("dna_coasts");
  fs::create_directory(dir + "batch");
  TempFolder::write(dir + "glbstreams.txt", dir + "batch/\n_GENE_DIVERSITY_\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(result_folder("dna_coasts"));
    fs::remove_all(dir + "batch");
    fs::create_directories(result_folder("dna_coasts"));
    fs::create_directories(dir + "batch");
    auto resolved = [&](std::string text) {
      for (const auto& [mark, folder] : {std::pair<std::string, std::string>{"<R>", result_folder("dna_coasts")},
                                         {"<B>", dir + "batch/"}})
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
          text.replace(at, mark.size(), folder);
      return text;
    };
    const std::string file = resolved(c.file);
    // A page of an earlier run, which an appending run takes.
    if (std::string(c.append) == "1") {
      std::ostringstream head;
      write_html_result_head(head);
      TempFolder::write(result_folder("dna_coasts") + "dna_coasts.htm", head.str());
    }
    fs::create_symlink("/dev/full", file);
    write_run_file({dir, "use_interf_settings", path, c.append, "0", "end"});
    if (std::string(c.file).starts_with("<R>")) {
      EXPECT_EQ(run(), 0) << err();
      EXPECT_FALSE(fs::is_symlink(fs::symlink_status(file)));
      EXPECT_TRUE(fs::is_regular_file(file));
      continue;
    }
    EXPECT_EQ(run(), 1) << err();
    EXPECT_EQ(count_of(err(), resolved(c.told)), 1) << err();
    // A summary alone fails no project: the last line names the summary.
    EXPECT_EQ(contains(err(), "kavrcore: not every project of \"" + dir + "kav_run.txt\" ran\n"), c.project_error)
        << err();
    EXPECT_EQ(contains(err(), "kavrcore: not every batch summary was written: \"" + dir + "batch/gen_div.sum\"\n"),
              !c.project_error)
        << err();
    EXPECT_EQ(contains(err(), "Kavrelin: error in the project \"" + path + "\""), c.project_error) << err();
    if (!contains(c.file, "Kavrelin_log.txt")) {
      const std::string log = log_of("dna_coasts");
      EXPECT_EQ(contains(log, "Error during run of " + path + "\n"), c.project_error) << log;
      EXPECT_TRUE(contains(log, resolved(c.told))) << log;
    }
  }
}

// Too little memory: growing an array ends the program at once, with
// "not enough memory" on stderr and in the log and exit status 1.
TEST_F(Faults, OutOfMemoryEndsTheProgramWithStatus1) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
  // 20 samples of 150 sequences of 600 sites.
  std::mt19937 draw(7);
  std::string text = "[Profile]\n  NbSamples = 20\n  DataType = DNA\n  GenotypicData = 0\n  LocusSeparator = NONE\n"
                     "[Data]\n  [[Samples]]\n";
  for (int s = 0; s < 20; ++s) {
    text += "    SampleName = \"s" + std::to_string(s) + "\"\n    SampleSize = 150\n    SampleData = {\n";
    for (int i = 0; i < 150; ++i) {
      text += "      h" + std::to_string(s) + "_" + std::to_string(i) + " 1 ";
      for (int k = 0; k < 600; ++k) text += "ACGT"[draw() % 4];
      text += "\n";
    }
    text += "    }\n";
  }
  const std::string path = dir + "projects/big.kzp";
  TempFolder::write(path, text);
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1 | 2 | 512 | 1024; s.HaplAMOVA = 1; });
  run_one(path);
  EXPECT_EQ(run_limited(RLIMIT_AS, 12000 * 1024), 1) << err();
  // Where memory runs out depends on the build: growing an array ends the
  // program at once, a failed allocation elsewhere ends the project.
  const std::string log = read_whole_file(result_folder("big") + "Kavrelin_log.txt");
  if (contains(err(), "Kavrelin: Out of memory....\n")) {
    EXPECT_TRUE(contains(log, "Out of memory....\nError during run of " + path + "\n")) << log;
  } else {
    EXPECT_EQ(err(), "not enough memory\n");
    EXPECT_TRUE(log.ends_with("\nnot enough memory\n")) << log;
  }
  EXPECT_FALSE(contains(log, "Successful run of")) << log;
  EXPECT_EQ(read_whole_file(path), text);
}

// Batch summaries that cannot be written: each file is named once, with the
// system's reason, on stderr and in the log, and the run ends with status 1
// and a line naming them; the projects themselves run.
TEST_F(Faults, UnwritableBatchSummariesAreNamed) {
  struct Case {
    const char* name;
    bool needs_permissions;
    void (*arrange)(const std::string& batch);
    const char* reason;
  };
  const Case cases[] = {
      {"missing folder", false, [](const std::string&) {}, " (No such file or directory)"},
      {"a file in the way", false, [](const std::string& batch) { TempFolder::write(batch, "in the way\n"); },
       " (Not a directory)"},
      {"read-only folder", true,
       [](const std::string& batch) {
         fs::create_directory(batch);
         fs::permissions(batch, fs::perms::owner_read | fs::perms::owner_exec);
       },
       " (Permission denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string batch = dir + "batch";
    fs::remove_all(batch);
    c.arrange(batch);
    TempFolder::write(dir + "glbstreams.txt", batch + "/\n_GENE_DIVERSITY_\n_MISMATCH_\n");
    write_run_file({dir, "use_interf_settings", project("dna_coasts"), "0", "0", project("microsat_islands"), "0",
                    "0", "end"});
    EXPECT_EQ(c.needs_permissions ? run_unprivileged() : run(), 1) << err();
    std::string named;
    for (const char* file : {"gen_div.sum", "mismatch.sum", "mismatch_sp3.sum", "mismatch_sp4.sum",
                             "only_mismatch_sp.txt"}) {
      const std::string told =
          "The batch summary file \"" + batch + "/" + file + "\" cannot be written" + c.reason + ": rows are lost";
      EXPECT_EQ(count_of(err(), told), 1) << err();
      EXPECT_EQ(count_of(log_of("dna_coasts"), told), 1) << log_of("dna_coasts");
      named += (named.empty() ? " \"" : ", \"") + batch + "/" + file + "\"";
    }
    EXPECT_TRUE(err().ends_with("\nkavrcore: not every batch summary was written:" + named + "\n")) << err();
    EXPECT_TRUE(contains(log_of("dna_coasts"), "Successful run of "));
    EXPECT_TRUE(contains(log_of("microsat_islands"), "Successful run of "));
    if (c.needs_permissions) fs::permissions(batch, fs::perms::owner_all, fs::perm_options::add);
  }

  // A folder line without its "/": the names are appended as they stand,
  // with a warning.
  fs::remove_all(dir + "batch");
  TempFolder::write(dir + "glbstreams.txt", dir + "batch\n_GENE_DIVERSITY_\n");
  run_one(project("dna_coasts"));
  EXPECT_EQ(run(), 0) << err();
  EXPECT_TRUE(fs::exists(dir + "batchgen_div.sum"));
  EXPECT_TRUE(contains(log_of("dna_coasts"), "\tWarning: the batch folder \"" + dir +
                                                 "batch\" does not end with \"/\": the summary file names are "
                                                 "appended to it as they stand\n"))
      << log_of("dna_coasts");
}

// A project the run file cannot lead to is never dropped in silence: the
// project or the over-long line is named, with every project not processed,
// on stderr and in the log of the project before.
TEST_F(Faults, NoProjectIsDroppedInSilence) {
  const std::string first = project("dna_coasts");
  const std::string last = project("microsat_islands");
  const std::string long_path = dir + "projects/" + std::string(400, 'x') + ".kzp";
  const std::string missing = dir + "projects/missing.kzp";
  struct Case {
    const char* name;
    std::string line;  // the line after the first project's block
    std::string told;
    bool kav_pro_error;
  };
  const Case cases[] = {
      {"over-long line", long_path,
       "line 6 of the run file \"" + dir + "kav_run.txt\" is longer than 398 bytes (\"" + long_path.substr(0, 60) +
           "...\"); the rest of the run file is not processed",
       false},
      {"missing project", missing,
       "cannot open the project file \"" + missing + "\" (No such file or directory); the rest of the run file is not "
       "processed",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(result_folder("microsat_islands"));
    fs::remove(dir + "kav_pro.txt");
    write_run_file({dir, "use_interf_settings", first, "0", "0", c.line, "0", "0", last, "0", "0", "end"});
    EXPECT_EQ(run(), 1) << err();
    const std::string told = c.told + "\nnot processed: \"" + last + "\"\n";
    EXPECT_TRUE(contains(err(), "Kavrelin: " + c.told + "\nKavrelin: not processed: \"" + last + "\"\n")) << err();
    const std::string log = log_of("dna_coasts");
    EXPECT_TRUE(contains(log, "Successful run of " + first + "\n" + told)) << log;
    EXPECT_FALSE(fs::exists(result_folder("microsat_islands")));
    EXPECT_EQ(fs::exists(dir + "kav_pro.txt"), c.kav_pro_error);
    if (c.kav_pro_error) {
      EXPECT_EQ(read_whole_file(dir + "kav_pro.txt"), "error\n");
    }
  }

  // A project that is there but cannot be read, the file itself or the folder it lies in: not said as missing.
  const std::string locked = project_as("dna_coasts", "locked");
  fs::create_directory(dir + "projects/closed");
  const std::string enclosed = dir + "projects/closed/enclosed.kzp";
  fs::copy_file(locked, enclosed);
  for (const auto& [project, shut] : {std::pair{locked, locked}, std::pair{enclosed, dir + "projects/closed"}}) {
    SCOPED_TRACE(project);
    fs::permissions(shut, fs::perms::none);
    fs::remove(dir + "kav_pro.txt");
    write_run_file({dir, "use_interf_settings", first, "0", "0", project, "0", "0", last, "0", "0", "end"});
    EXPECT_EQ(run_unprivileged(), 1) << err();
    const std::string told = "cannot read the project file \"" + project +
                             "\" (Permission denied); the rest of the run file is not processed\nnot processed: \"" +
                             last + "\"\n";
    EXPECT_TRUE(contains(err(), "Kavrelin: " + told.substr(0, told.find('\n') + 1) + "Kavrelin: not processed: \"" +
                                    last + "\"\n"))
        << err();
    EXPECT_TRUE(contains(log_of("dna_coasts"), "Successful run of " + first + "\n" + told)) << log_of("dna_coasts");
    EXPECT_EQ(read_whole_file(dir + "kav_pro.txt"), "error\n");
    EXPECT_FALSE(fs::exists(result_folder("microsat_islands")));
    fs::permissions(shut, fs::perms::owner_all);
  }
  EXPECT_FALSE(fs::exists(result_folder("locked")));
  EXPECT_FALSE(fs::exists(dir + "projects/closed/enclosed.res"));
}

// Two runs on one result folder: the second refuses, leaves the first's log
// and page alone and ends with status 1.
TEST_F(Faults, ASecondRunOnAResultFolderRefuses) {
  const std::string path = project("dna_coasts");
  const std::string folder = result_folder("dna_coasts");
  fs::create_directories(folder);
  TempFolder::write(folder + "Kavrelin_log.txt", "the log of the run in progress\n");

  // Another process holds the folder, as a running kavrcore or window does.
  platform::FolderLock held;
  ASSERT_EQ(held.try_lock(folder.c_str()), platform::Lock::taken);
  run_one(path);
  EXPECT_EQ(run(), 1);
  const std::string refusal = "Kavrelin: the result folder \"" + folder +
                              "\" is in use by another run: the project \"" + path + "\" is not run\n";
  EXPECT_EQ(err(), refusal + "kavrcore: not every project of \"" + dir + "kav_run.txt\" ran\n");
  EXPECT_EQ(read_whole_file(folder + "Kavrelin_log.txt"), "the log of the run in progress\n");
  EXPECT_EQ(files_in(folder), std::vector<std::string>{"Kavrelin_log.txt"});
  held.unlock();

  // Two kavrcore runs at once. The first, slowed by many permutations, holds
  // its folder (its banner in the page: a loaded machine may take long to
  // write it) while the second, from another program folder, tries the same
  // project; then the first is stopped by a kill.
  ProgramFolder second;
  write_settings(second.dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1 | 1024; });
  second.write_run_file({second.dir, "use_interf_settings", path, "0", "0", "end"});
  write_settings(dir + "kav_run.kzs", [](settings& s) {
    s.TaskNumber = 1 | 1024;
    s.NumPermutationsFST = 2000000;
  });
  run_one(path);
  run_killed_when([&] { return contains(page_of("dna_coasts"), "\nRUN NUMBER "); },
                  [&] {
                    EXPECT_EQ(second.run(), 1);
                    EXPECT_TRUE(contains(second.err(), "Kavrelin: the result folder \"" + folder +
                                                           "\" is in use by another run"))
                        << second.err();
                  });
  EXPECT_EQ(count_of(page_of("dna_coasts"), "\nRUN NUMBER "), 1);
  EXPECT_EQ(count_of(log_of("dna_coasts"), "Opening next project...\n"), 1);
}

// Names that are markup reach the AMOVA banner escaped.
TEST_F(Faults, TheAmovaBannerEscapesNames) {
  write_settings(dir + "kav_run.kzs", [](settings& s) {
    s.TaskNumber = 512;
    s.HaplAMOVA = 1;
    s.NumPermutationsAMOVA = 0;
  });
  fs::copy_file(faults_dir / "hostile_names.kzp", dir + "projects/hostile_names.kzp");
  run_one(dir + "projects/hostile_names.kzp");
  ASSERT_EQ(run(), 0) << err();
  const std::string page = page_of("hostile_names");
  EXPECT_TRUE(contains(page,
                       "Genetic structure to test :\n---------------------------\n\nNo. of Groups = 1\n\n"
                       "\n\t[[Structure]]\n\n\t\tStructureName = \"&lt;b&gt;one group&lt;/b&gt;\"\n\t\tNbGroups = 1\n"
                       "\t\tGroup={\n\t\t\"&lt;img src=x onerror=alert(1)&gt;\"\n\t\t\"a&amp;b\"\n\t\t}\n\n"))
      << page;
  EXPECT_FALSE(contains(page, "<img")) << page;
  EXPECT_FALSE(contains(page, "<b>one")) << page;
}

// Settings values that cannot be meant: a warning with the line, the key and
// the value used; the values keep the meaning the conversions give them.
TEST_F(Faults, SettingsValuesThatCannotBeMeantAreWarnedAbout) {
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1 | 512; s.HaplAMOVA = 1; });
  std::string text = read_whole_file(dir + "kav_run.kzs");
  auto set = [&](const std::string& key, const std::string& value) {
    const std::size_t at = text.find("\n" + key + "=");
    ASSERT_NE(at, std::string::npos) << key;
    const std::size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, key + "=" + value);
  };
  set("NumPermutationsAMOVA", "1000000000000");
  set("NumPermutationsFST", "abc");
  TempFolder::write(dir + "kav_run.kzs", text);
  auto line_of = [&](const std::string& key) {
    const std::size_t at = text.find("\n" + key + "=");
    return std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<long>(at) + 1, '\n'));
  };
  fs::copy_file(faults_dir / "hostile_names.kzp", dir + "projects/hostile_names.kzp");
  run_one(dir + "projects/hostile_names.kzp");
  ASSERT_EQ(run(), 0) << err();
  const std::string log = masked(log_of("hostile_names"), dir);
  EXPECT_TRUE(contains(log,
                       "   1 #[WARNING # 1] from function \"settings::read_settings_file()\" : invalid value assigned "
                       "to keyword\n\tSettings file \"<FOLDER>/kav_run.kzs\", line " + line_of("NumPermutationsFST") +
                           ": the value of NumPermutationsFST=abc is not a whole number; the value used is 0\n"
                           "   2 #[WARNING # 2] from function \"settings::read_settings_file()\" : invalid value "
                           "assigned to keyword\n\tSettings file \"<FOLDER>/kav_run.kzs\", line " +
                           line_of("NumPermutationsAMOVA") +
                           ": the value of NumPermutationsAMOVA=1000000000000 does not fit in 32 bits; the value "
                           "used is -727379968\n"))
      << log;
  // A negative count still means no test.
  EXPECT_FALSE(contains(page_of("hostile_names"), "Significance tests")) << page_of("hostile_names");
}

// What the user is told names the file that failed: the project file as the
// user wrote it, never its copy in the result folder.
TEST_F(Faults, MessagesNameTheFileThatFailed) {
  TempFolder::write(dir + "projects/bad.kzp",
                    "[Profile]\n  NbSamples = 1\n  DataType = DNA\n  GenotypicData = 0\n[Data]\n  [[Samples]]\n"
                    "    SampleName = \"a\"\n    SampleSize = 2\n    SampleData = {\n      h1 2 ACGT\n"
                    "      h1 1 ACGA\n    }\n");
  run_one(dir + "projects/bad.kzp");
  EXPECT_EQ(run(), 1);
  const std::string log = masked(log_of("bad"), dir);
  EXPECT_TRUE(contains(log, "Error opening project... <FOLDER>/projects/bad.kzp\n")) << log;
  EXPECT_FALSE(contains(log, "bad.res/bad.kzp")) << log;
  EXPECT_EQ(err(), "Kavrelin: error in the project \"" + dir + "projects/bad.kzp\"; see \"" + result_folder("bad") +
                       "Kavrelin_log.txt\"\nkavrcore: not every project of \"" + dir + "kav_run.txt\" ran\n");
}

}  // namespace
