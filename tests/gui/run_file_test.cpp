// Tests of the run file the window writes for the core and of the run's
// private folder.
#include "gui/run_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

using kavr_test::TempFolder;
using Lines = std::vector<std::string>;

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
  batch.batch_entries = {"a.kzp", "sub\\b.kzp", " "};
  batch.append_results = false;
  batch.keep_null_distributions = true;
  EXPECT_EQ(run_file_lines(batch), (Lines{"/run", "use_ass_settings", "/runs/a.kzp", "0", "1", "/runs/sub\\b.kzp", "0",
                                          "1", "/runs/ ", "0", "1", "end"}));

  batch.batch_entries.clear();
  EXPECT_EQ(run_file_lines(batch), (Lines{"/run", "use_ass_settings", "end"}));
}

TEST(RunFile, RefusesLinesTheCoreCannotReadBack) {
  EXPECT_EQ(run_file_refusal({"/run", "use_interf_settings", std::string(398, 'a'), "end"}), "");
  const std::string long_path = "/" + std::string(398, 'a');
  EXPECT_EQ(run_file_refusal({"/run", long_path}),
            "The path \"" + long_path + "\" is longer than 398 characters: Kavrelin cannot hand it to its computations.");
  EXPECT_EQ(run_file_refusal({"/run", "/data/a\nb.kzp"}),
            "The path \"/data/a\nb.kzp\" holds a line break: Kavrelin cannot hand it to its computations.");
  EXPECT_NE(run_file_refusal({"/run", "/data/a\rb.kzp"}), "");
}

TEST(RunFile, PrivateFolderWrittenAndRemoved) {
  TempFolder tmp;
  const std::string program = tmp.at("");
  const std::string first = make_run_folder(program);
  const std::string second = make_run_folder(program);
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(first.rfind(program + "run-", 0), 0u);
  EXPECT_EQ(first.back(), '/');
  ASSERT_TRUE(write_run_file(first + "kav_run.txt", {"/run", "end"}));
  EXPECT_EQ(TempFolder::read(first + "kav_run.txt"), "/run\nend\n");
  remove_run_folder(first);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(second));
  EXPECT_EQ(make_run_folder(tmp.at("no/such/")), "");
}

}  // namespace
