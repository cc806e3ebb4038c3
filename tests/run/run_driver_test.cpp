// The run driver's records that the window reads after a run: the projects
// that wrote no log, each with the line that stderr got for it, in the run
// file's order, the projects that failed with their logs, and the pages the
// run wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/folder_lock.h"
#include "run/run_driver.h"
#include "support/file_size_limited.h"
#include "support/kavrcore_folder.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::contains;
using kavr_test::ProgramFolder;
using kavr_test::TempFolder;

namespace {

struct Listed {
  std::string path;
  std::string reason;
  bool opened;
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> listed() {
  std::vector<Listed> all;
  for (const ProjectWithoutLog& project : projects_without_log())
    all.push_back({project.path, project.reason, project.opened});
  return all;
}

// Runs the folder's run file in this process, as the window does; what
// stderr got.
std::string run_here(const ProgramFolder& f, int expected_result) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_core_from_run_file(f.dir.c_str()), expected_result);
  return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(RunDriver, ListsTheProjectsThatWroteNoLog) {
  ProgramFolder f;
  ProgramFolder::write_settings(f.dir + "kav_run.kzs");
  const std::string ran = f.project("dna_coasts");
  // A file where the result folder belongs.
  const std::string blocked = f.project_as("dna_coasts", "blocked");
  TempFolder::write(f.dir + "projects/blocked.res", "in the way\n");
  // A result folder that another run holds, with that run's log.
  const std::string held = f.project_as("dna_coasts", "held");
  fs::create_directories(f.result_folder("held"));
  TempFolder::write(f.result_folder("held") + "Kavrelin_log.txt", "the other run's log\n");
  platform::FolderLock other_run;
  ASSERT_EQ(other_run.try_lock(f.result_folder("held").c_str()), platform::Lock::taken);
  const std::string missing = f.dir + "projects/missing.kzp";
  f.write_run_file({f.dir, "use_interf_settings", blocked, "0", "0", ran, "0", "0", held, "0", "0", missing, "0", "0",
                    ran, "0", "0", "end"});

  const std::string err = run_here(f, 0);
  const std::vector<Listed> expected = {
      {blocked,
       "Core Routine cannot write into the result folder \"" + f.result_folder("blocked") +
           "\" (File exists): project \"" + blocked + "\" is not run",
       true},
      {held,
       "the result folder \"" + f.result_folder("held") + "\" is in use by another run: the project \"" + held +
           "\" is not run",
       true},
      {missing, "cannot open the project file \"" + missing + "\" (No such file or directory)", false},
  };
  EXPECT_EQ(listed(), expected);
  // Each as stderr said it; stderr is as it was.
  EXPECT_TRUE(contains(err, expected[0].reason + "\n")) << err;
  EXPECT_TRUE(contains(err, "Kavrelin: " + expected[1].reason + "\n")) << err;
  EXPECT_TRUE(contains(err, "Kavrelin: " + expected[2].reason + "; the rest of the run file is not processed\n"))
      << err;
  EXPECT_TRUE(contains(f.log_of("dna_coasts"), "Successful run of " + ran));

  // The next run starts a list of its own.
  fs::remove(f.dir + "projects/blocked.res");
  other_run.unlock();
  f.write_run_file({f.dir, "use_interf_settings", blocked, "0", "0", held, "0", "0", "end"});
  run_here(f, 1);
  EXPECT_EQ(listed(), std::vector<Listed>{});
}

// Every project that failed, in the run file's order, by its block: with
// its log where it wrote one (its reading failed, the task check refused its
// settings), else with the block of its reason among the projects without a
// log.
TEST(RunDriver, ListsTheProjectsThatFailed) {
  ProgramFolder f;
  ProgramFolder::write_settings(f.dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = AMOVA_TASK; });
  const std::string ran = f.project("dna_coasts");
  const std::string unread = f.dir + "projects/unread.kzp";
  TempFolder::write(unread, "[Profile]\n  NbSamples = 2\n  DataType = DNA\n[Data]\n  [[Samples]]\n");
  const std::string blocked = f.project_as("dna_coasts", "blocked");
  TempFolder::write(f.dir + "projects/blocked.res", "in the way\n");
  const std::string refused = f.dir + "projects/refused.kzp";
  fs::copy_file(std::string(KAVR_TEST_DATA) + "/run/recessive_phased.kzp", refused);
  const std::string missing = f.dir + "projects/missing.kzp";
  f.write_run_file({f.dir, "use_interf_settings", ran, "0", "0", unread, "0", "0", blocked, "0", "0", refused, "0",
                    "0", ran, "0", "0", missing, "0", "0", "end"});

  run_here(f, 0);
  const struct {
    int block;
    std::string path, log;
  } expected[] = {
      {1, unread, f.result_folder("unread") + "Kavrelin_log.txt"},
      {2, blocked, ""},
      {3, refused, f.result_folder("refused") + "Kavrelin_log.txt"},
      {5, missing, ""},
  };
  const std::vector<FailedProject> failed = failed_projects();
  ASSERT_EQ(failed.size(), std::size(expected));
  for (std::size_t k = 0; k < failed.size(); ++k) {
    SCOPED_TRACE(expected[k].path);
    EXPECT_EQ(failed[k].block, expected[k].block);
    EXPECT_EQ(failed[k].path, expected[k].path);
    EXPECT_EQ(failed[k].log, expected[k].log);
  }
  EXPECT_TRUE(contains(f.log_of("refused"), "Error during run of " + refused));
  std::vector<int> blocks;
  for (const ProjectWithoutLog& project : projects_without_log()) blocks.push_back(project.block);
  EXPECT_EQ(blocks, (std::vector<int>{2, 5}));

  // The next run starts a list of its own.
  f.write_run_file({f.dir, "use_interf_settings", ran, "0", "0", "end"});
  run_here(f, 1);
  EXPECT_TRUE(failed_projects().empty());
}

// A log cut short (a file-size limit, in a child process of its own) is no
// log: the project failed without one, for the reason stderr gave.
TEST(RunDriver, ALogCutShortIsNoLog) {
  ProgramFolder f;
  ProgramFolder::write_settings(f.dir + "kav_run.kzs");
  const std::string path = f.project("dna_coasts");
  f.write_run_file({f.dir, "use_interf_settings", path, "0", "0", "end"});
  const std::string log = f.result_folder("dna_coasts") + "Kavrelin_log.txt";
  const int status = kavr_test::wait_for_file_size_limited(
      [&] {
        if (run_core_from_run_file(f.dir.c_str()) != 0) return 2;
        const std::vector<FailedProject> failed = failed_projects();
        if (failed.size() != 1 || failed[0].block != 0 || failed[0].path != path || !failed[0].log.empty()) return 3;
        const std::vector<ProjectWithoutLog> without = projects_without_log();
        const std::string why = "the log \"" + log + "\" could not be written completely (File too large)";
        return without.size() == 1 && without[0].block == 0 && without[0].reason == why ? 0 : 4;
      },
      1024);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the run did not fail; 3: not listed as failed without a log; 4: no reason";
  EXPECT_EQ(fs::file_size(log), 1024u);
}

// The pages the run wrote, which the window may open: a project that ran, and
// one whose reading failed after its page was written; no project that did
// not run, whatever stands at its page's name (another run's live page, an
// earlier run's).
TEST(RunDriver, ListsThePagesItWrote) {
  ProgramFolder f;
  ProgramFolder::write_settings(f.dir + "kav_run.kzs");
  const std::string ran = f.project("dna_coasts");
  const std::string unread = f.dir + "projects/unread.kzp";
  TempFolder::write(unread, "[Profile]\n  NbSamples = 2\n  DataType = DNA\n[Data]\n  [[Samples]]\n");
  const std::string blocked = f.project_as("dna_coasts", "blocked");
  TempFolder::write(f.dir + "projects/blocked.res", "in the way\n");
  const std::string held = f.project_as("dna_coasts", "held");
  fs::create_directories(f.result_folder("held"));
  const std::string others_page = f.result_folder("held") + "held_main.htm";
  TempFolder::write(others_page, "the other run's page\n");
  platform::FolderLock other_run;
  ASSERT_EQ(other_run.try_lock(f.result_folder("held").c_str()), platform::Lock::taken);
  const std::string missing = f.dir + "projects/missing.kzp";
  fs::create_directories(f.result_folder("missing"));
  TempFolder::write(f.result_folder("missing") + "missing_main.htm", "an earlier run's page\n");
  f.write_run_file({f.dir, "use_interf_settings", ran, "0", "0", unread, "0", "0", blocked, "0", "0", held, "0", "0",
                    missing, "0", "0", "end"});

  run_here(f, 0);
  EXPECT_EQ(pages_written(), (std::vector<std::string>{f.result_folder("dna_coasts") + "dna_coasts_main.htm",
                                                       f.result_folder("unread") + "unread_main.htm"}));
  EXPECT_TRUE(contains(f.log_of("unread"), "Error during run of " + unread));
  EXPECT_EQ(TempFolder::read(others_page), "the other run's page\n");

  // The next run starts a list of its own.
  f.write_run_file({f.dir, "use_interf_settings", held, "0", "0", "end"});
  run_here(f, 0);
  EXPECT_EQ(pages_written(), std::vector<std::string>{});
}

// A project that is a folder, and missing settings of a project that has no
// log: the reason names the cause that stderr gave on the lines before.
TEST(RunDriver, ReasonsOfProjectsThatEndTheRunFile) {
  ProgramFolder f;
  const std::string folder = f.dir + "projects/folder.kzp";
  fs::create_directories(folder);
  f.write_run_file({f.dir, "use_interf_settings", folder, "0", "0", "end"});
  ProgramFolder::write_settings(f.dir + "kav_run.kzs");
  std::string err = run_here(f, 0);
  const std::string not_regular = "not a regular file but a pipe, a device or a folder; only regular files are read";
  EXPECT_EQ(listed(), (std::vector<Listed>{
                          {folder, "cannot open the project file \"" + folder + "\": " + not_regular, false}}));
  EXPECT_TRUE(contains(err, "Kavrelin: Error in \"" + folder + "\": " + not_regular + ".\n")) << err;

  const std::string blocked = f.project_as("dna_coasts", "blocked");
  TempFolder::write(f.dir + "projects/blocked.res", "in the way\n");
  f.write_run_file({f.dir, "use_ass_settings", blocked, "0", "0", "end"});
  err = run_here(f, 0);
  const std::string why =
      "cannot read the settings file \"" + f.dir + "projects/blocked.kzs\" (No such file or directory) for \"" + blocked +
      "\"";
  EXPECT_EQ(listed(), (std::vector<Listed>{{blocked, why, true}}));
  EXPECT_TRUE(contains(err, "Kavrelin: " + why + "; the rest of the run file is not processed\n")) << err;
}

// A conversion names its log only where it wrote it whole; where it wrote
// none, it is listed with the reason stderr gave for its failure, as a
// project is, and why it has no log; also where it succeeded, as the log
// beside its source is then another one.
TEST(RunDriver, AConversionWithoutItsLogIsListedWithItsReason) {
  ProgramFolder f;
  const std::string projects = f.dir + "projects/";
  const std::string log = projects + "Kavrelin_log.txt";
  const std::string no_log = "no log was written: the log \"" + log + "\" could not be opened: a folder has its name";
  f.write_run_file({f.dir, "translate", "Phylip", "Kavrelin", projects + "in.phy", projects + "in.kzp"});
  fs::create_directory(log);
  std::string err = run_here(f, 0);
  const std::string why = "the conversion of \"" + projects + "in.phy\" into \"" + projects +
                          "in.kzp\" failed: error in \"" + projects + "in.phy\": the file cannot be opened";
  EXPECT_EQ(listed(), (std::vector<Listed>{{projects + "in.phy", why + "; " + no_log, true}}));
  EXPECT_TRUE(contains(err, "Kavrelin: " + why + ".\n")) << err;
  EXPECT_EQ(translation_log(), "");
  EXPECT_TRUE(translation_run());

  TempFolder::write(projects + "in.phy", "2 4\nnorth     ACGT\nsouth     ACGA\n");
  err = run_here(f, 1);
  EXPECT_TRUE(fs::exists(projects + "in.kzp"));
  EXPECT_EQ(listed(), (std::vector<Listed>{{projects + "in.phy", no_log, true}}));
  EXPECT_TRUE(contains(err, "Unable to open the log file \"" + log + "\"")) << err;
  EXPECT_EQ(translation_log(), "");

  fs::remove(log);
  fs::remove(projects + "in.kzp");
  run_here(f, 1);
  EXPECT_EQ(listed(), std::vector<Listed>{});
  EXPECT_EQ(translation_log(), log);
}
