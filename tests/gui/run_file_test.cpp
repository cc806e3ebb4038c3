// Tests of the run file the window writes for the core and of the run's
// private folder.
#include "gui/run_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/folder_lock.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::TempFolder;
using Lines = std::vector<std::string>;

// The expected lists fix the layout: the run folder without its trailing slash, the settings
// keyword, then three lines per project (path, append flag, keep-null-distributions flag), and
// "end" last.
TEST(RunFile, LinesForEachKindOfRun) {
  RunFileJob project;
  project.core_folder = "/cfg/kavrelin/run-a1/";
  project.project_path = "/data/pop.kzp";
  project.append_results = true;
  EXPECT_EQ(run_file_lines(project),
            (Lines{"/cfg/kavrelin/run-a1", "use_interf_settings", "/data/pop.kzp", "1", "0", "end"}));

  // Backslashes are name characters: only the batch file's folder is taken.
  RunFileJob batch;
  batch.mode = RUN_MODE_ASSOCIATED_SETTINGS;
  batch.core_folder = "/run/";
  batch.batch = true;
  batch.project_path = "/runs/set.kzb";
  // Each entry is joined to the batch file's folder exactly as it stands: "/runs/set.kzb" gives
  // "/runs/", so "a.kzp" becomes "/runs/a.kzp" and the single space becomes "/runs/ ", neither
  // trimmed nor skipped. The two flags are repeated for every entry.
  batch.batch_entries = {"a.kzp", "sub\\b.kzp", " "};
  batch.append_results = false;
  batch.keep_null_distributions = true;
  EXPECT_EQ(run_file_lines(batch), (Lines{"/run", "use_ass_settings", "/runs/a.kzp", "0", "1", "/runs/sub\\b.kzp", "0",
                                          "1", "/runs/ ", "0", "1", "end"}));

  // With no entries, no project lines are written: the batch file's own path never stands in for
  // them.
  batch.batch_entries.clear();
  EXPECT_EQ(run_file_lines(batch), (Lines{"/run", "use_ass_settings", "end"}));
}

TEST(RunFile, RefusesLinesTheCoreCannotReadBack) {
  // An empty answer means the lines are accepted. The limit is inclusive: 398 bytes pass here,
  // while the slash plus 398 letters below makes 399 and is refused.
  EXPECT_EQ(run_file_refusal({"/run", "use_interf_settings", std::string(398, 'a'), "end"}), "");
  // The room is counted in bytes: a path of 304 characters, 157 of them beyond ASCII, takes 461.
  std::string non_latin = "/" + std::string(146, 'a');
  // The total is 1 + 146 + 2 * 157 = 461 bytes. A check that counted characters would see 304 and
  // let the path through.
  for (int k = 0; k < 157; ++k) non_latin += "\u00e9";  // two bytes each
  ASSERT_EQ(non_latin.size(), 461u);
  const struct {
    std::string path;
    std::string told;
  } cases[] = {
      {"/" + std::string(398, 'a'), "takes 399 bytes, more than the 398 bytes a path may take"},
      {non_latin, "takes 461 bytes, more than the 398 bytes a path may take"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run_file_refusal({"/run", c.path}),
              "The path \"" + c.path + "\" " + c.told + ": Kavrelin cannot hand it to its computations.");
  EXPECT_EQ(run_file_refusal({"/run", "/data/a\nb.kzp"}),
            "The path \"/data/a\nb.kzp\" holds a line break: Kavrelin cannot hand it to its computations.");
  // A carriage return alone is refused too; only the refusal is checked here, not its wording.
  EXPECT_NE(run_file_refusal({"/run", "/data/a\rb.kzp"}), "");
}

TEST(RunFile, PrivateFolderWrittenAndRemoved) {
  TempFolder tmp;
  const std::string program = tmp.at("");
  platform::FolderLock first_lock, second_lock;
  const std::string first = make_run_folder(program, first_lock);
  const std::string second = make_run_folder(program, second_lock);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first_lock.held());
  platform::FolderLock other;
  // A second lock object is turned away even within the same process, so the test can stand in for
  // another window.
  EXPECT_EQ(other.try_lock(first.c_str()), platform::Lock::in_use);  // the run holds its folder
  EXPECT_NE(first, second);
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(first.rfind(program + "run-", 0), 0u);
  EXPECT_EQ(first.back(), '/');
  ASSERT_TRUE(write_run_file(first + "kav_run.txt", {"/run", "end"}));
  EXPECT_EQ(TempFolder::read(first + "kav_run.txt"), "/run\nend\n");
  remove_run_folder(first);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(second));
  platform::FolderLock none;
  // When the parent folder is missing, failure shows as an empty path and a lock not held, so
  // callers must test the path before building file names on it.
  EXPECT_EQ(make_run_folder(tmp.at("no/such/"), none), "");
  EXPECT_FALSE(none.held());
}

enum class Entry { kFolder, kHeldFolder, kFile, kLink };

// A folder named as the window names run folders and held by no one goes, with
// its files; anything else stays, a link and what it leads to included.
TEST(RunFile, StaleRunFoldersRemoved) {
  TempFolder tmp;
  const std::string program = tmp.at("program") + "/";
  const std::string outside = tmp.at("outside") + "/";
  std::filesystem::create_directories(outside);
  TempFolder::write(outside + "canary.txt", "keep");
  const struct {
    const char* name;
    Entry kind;
    // "run-notes" has five characters after the dash, where the other "run-" names have six. Those
    // others that stay are thus spared for their lock or their kind, not their name.
    bool removed;
  } cases[] = {
      {"run-a1B2c3", Entry::kFolder, true},
      {"run-Held01", Entry::kHeldFolder, false},
      {"run-notes", Entry::kFolder, false},
      {"runs-a1B2c3", Entry::kFolder, false},
      {"run-file01", Entry::kFile, false},
      {"run-link01", Entry::kLink, false},
  };
  std::filesystem::create_directories(program);
  // Declared outside the loop so that the lock object still exists when the sweep runs; one local
  // to the loop body would be destroyed before it.
  platform::FolderLock held;
  for (const auto& c : cases) {
    const std::string path = program + c.name;
    if (c.kind == Entry::kFile) {
      TempFolder::write(path, "a file");
    } else if (c.kind == Entry::kLink) {
      std::filesystem::create_directory_symlink(outside, path);
    } else {
      std::filesystem::create_directories(path);
      TempFolder::write(path + "/kav_run.txt", "/run\nend\n");
      if (c.kind == Entry::kHeldFolder) {
        ASSERT_EQ(held.try_lock(path.c_str()), platform::Lock::taken);
      }
    }
  }
  remove_stale_run_folders(program);
  for (const auto& c : cases) {
    // symlink_status looks at the link itself, so the check would notice the link's removal even
    // with its target intact.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(program + c.name)), !c.removed) << c.name;
  }
  // This would fail if the sweep had followed "run-link01" and emptied the folder behind it.
  EXPECT_EQ(TempFolder::read(outside + "canary.txt"), "keep");
  remove_stale_run_folders(tmp.at("no/such/"));  // nothing to do, nothing thrown
}

}  // namespace
