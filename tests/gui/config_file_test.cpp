// Tests of the window's configuration file and recent-files list: the 23
// lines written (golden), the read cases of the lines' texts, and the list's
// count, order and limit; the window's own files (these two and the batch
// summaries chosen) written whole or left as they were.
#include "gui/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "gui/batch_summary_file.h"
#include "support/file_size_limited.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::TempFolder;
const std::string kGolden = std::string(KAVR_TEST_DATA) + "/gui/";

TEST(ConfigFile, WritesTwentyThreeLines) {
  TempFolder tmp;
  WindowConfig config;
  config.use_associated_settings = true;
  config.keep_null_distributions = true;
  config.text_editor = "/usr/bin/ed";
  config.data_folder = "/ignored/";
  const std::string path = tmp.at("Kavrelin.ini");
  write_config_file(path, config, "/home/u/.config/kavrelin/");
  EXPECT_EQ(TempFolder::read(path), TempFolder::read(kGolden + "Kavrelin.ini"));

  WindowConfig back;
  back.append_results = false;
  ASSERT_TRUE(read_config_file(path, back));
  EXPECT_TRUE(back.use_associated_settings);
  EXPECT_TRUE(back.append_results);
  EXPECT_TRUE(back.keep_null_distributions);
  EXPECT_EQ(back.web_browser, "");
  EXPECT_EQ(back.text_editor, "/usr/bin/ed");
  EXPECT_EQ(back.data_folder, "/home/u/.config/kavrelin/");  // line 9: the program folder
  EXPECT_FALSE(back.prompt_unphased_data);
}

TEST(ConfigFile, ReadCases) {
  const struct {
    const char* what;
    const char* text;
    bool associated, append, keep;
    const char* editor;
    const char* data_folder;
    bool prompt;
  } cases[] = {
      {"True and untrue count as true; line 10 only as written",
       "True\nuntrue\nfalse\nTRUE\nbrowser\neditor\nx\n/\n/data/\nTrue\n", true, true, true, "editor", "/data/", false},
      {"five lines: the rest empty and false", "false\nfalse\nfalse\nfalse\nb\n", false, false, false, "", "", false},
      {"CRLF lines", "false\r\ntrue\r\nfalse\r\nfalse\r\n\r\n/bin/vi\r\nx\r\n/\r\n/d/\r\ntrue\r\n", false, true, false,
       "/bin/vi", "/d/", true},
      {"an empty file", "", false, false, false, "", "", false},
  };
  TempFolder tmp;
  for (const auto& c : cases) {
    TempFolder::write(tmp.at("Kavrelin.ini"), c.text);
    WindowConfig config;
    ASSERT_TRUE(read_config_file(tmp.at("Kavrelin.ini"), config)) << c.what;
    EXPECT_EQ(config.use_associated_settings, c.associated) << c.what;
    EXPECT_EQ(config.append_results, c.append) << c.what;
    EXPECT_EQ(config.keep_null_distributions, c.keep) << c.what;
    EXPECT_EQ(config.text_editor, c.editor) << c.what;
    EXPECT_EQ(config.data_folder, c.data_folder) << c.what;
    EXPECT_EQ(config.prompt_unphased_data, c.prompt) << c.what;
  }
  WindowConfig untouched;
  untouched.text_editor = "kept";
  EXPECT_FALSE(read_config_file(tmp.at("none.ini"), untouched));
  EXPECT_EQ(untouched.text_editor, "kept");
}

TEST(RecentList, ReadCases) {
  const struct {
    const char* what;
    const char* text;
    std::vector<std::string> paths;
  } cases[] = {
      {"two paths", "2\n/a.kzp\n/b.kzp\n", {"/a.kzp", "/b.kzp"}},
      {"count 3 with one path", "3\n/a.kzp\n", {"/a.kzp", "", ""}},
      {"a real count is truncated", "1.9\r\n/a b.kzp\r\n/b.kzp\r\n", {"/a b.kzp"}},
      {"no list", "0\n/a.kzp\n", {}},
      {"a negative count", "-4\n/a.kzp\n", {}},
      {"a count beyond the limit", "12\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"no count", "", {}},
  };
  TempFolder tmp;
  for (const auto& c : cases) {
    TempFolder::write(tmp.at("recent_pro.txt"), c.text);
    EXPECT_EQ(read_recent_projects(tmp.at("recent_pro.txt")), c.paths) << c.what;
  }
  EXPECT_TRUE(read_recent_projects(tmp.at("none.txt")).empty());
}

TEST(RecentList, WriteAndOrder) {
  TempFolder tmp;
  const std::string path = tmp.at("recent_pro.txt");
  std::vector<std::string> paths;
  write_recent_projects(path, paths);
  EXPECT_EQ(TempFolder::read(path), "0\n");

  put_first(paths, "/a.kzp");
  put_first(paths, "/b.kzp");
  put_first(paths, "/a.kzp");
  EXPECT_EQ(paths, (std::vector<std::string>{"/a.kzp", "/b.kzp"}));
  for (int k = 1; k <= 11; ++k) put_first(paths, "/p" + std::to_string(k) + ".kzp");
  ASSERT_EQ(paths.size(), 10u);
  EXPECT_EQ(paths.front(), "/p11.kzp");
  EXPECT_EQ(paths.back(), "/p2.kzp");
  write_recent_projects(path, paths);
  EXPECT_EQ(read_recent_projects(path), paths);
}

// The window's own files, each written by its writer: a write that fails
// partway (a file-size limit) leaves the old file byte for byte and nothing
// beside it; a pipe at the name is never opened; another user's file with a
// second name there keeps its content under that other name; a third
// member's link is not followed, the file it leads to byte for byte. Each
// write runs in a child that an alarm ends should it wait on a pipe.
TEST(ProgramFiles, AreWrittenWholeOrLeftAsTheyWere) {
  namespace fs = std::filesystem;
  constexpr uid_t kOtherUser = 4245;
  const struct {
    const char* name;
    std::function<bool(const std::string&)> write;
  } writers[] = {
      {"Kavrelin.ini",
       [](const std::string& path) {
         WindowConfig config;
         config.text_editor = "/usr/bin/ed";
         return write_config_file(path, config, "/home/u/.config/kavrelin/");
       }},
      {"recent_pro.txt",
       [](const std::string& path) { return write_recent_projects(path, {"/a.kzp", "/b.kzp"}); }},
      {"glbstreams.txt",
       [](const std::string& path) {
         std::array<bool, kBatchSummaryCount> selected{};
         selected[0] = true;
         return write_batch_summary_file(path, "/data/", selected);
       }},
  };
  const char* const kOld = "the file as it was\n";
  for (const auto& w : writers) {
    for (const std::string entry : {"file-size limit", "pipe", "other user's hard link", "third member's link"}) {
      SCOPED_TRACE(std::string(w.name) + ", " + entry);
      const bool others = entry == "other user's hard link" || entry == "third member's link";
      if (others && ::geteuid() != 0) {
        std::cout << "another user's file or link needs the superuser: not tried\n";
        continue;
      }
      TempFolder tmp;
      const std::string path = tmp.at(w.name);
      const std::string other = tmp.at("other.txt");
      if (entry == "pipe") {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      } else if (entry == "file-size limit") {
        TempFolder::write(path, kOld);
      } else {
        TempFolder::write(other, kOld);
        ASSERT_EQ(::chmod(other.c_str(), 0666), 0);
        ASSERT_EQ(::chown(other.c_str(), kOtherUser, kOtherUser), 0);
        if (entry == "other user's hard link") {
          fs::create_hard_link(other, path);
        } else {
          fs::create_symlink(other, path);
          ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0);
        }
      }
      // Under a limit below the new text where it is the one tried.
      const rlim_t limit = entry == "file-size limit" ? 8 : RLIM_INFINITY;
      const int status = kavr_test::wait_for_file_size_limited([&] { return w.write(path) ? 1 : 0; }, limit, 60);
      ASSERT_TRUE(WIFEXITED(status)) << "the writer waited on the pipe, or died: " << status;
      const bool replaced = entry == "other user's hard link";
      EXPECT_EQ(WEXITSTATUS(status), replaced ? 1 : 0);
      if (entry == "pipe") {
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path)));
      } else if (entry == "file-size limit") {
        EXPECT_EQ(TempFolder::read(path), kOld);
        EXPECT_EQ(kavr_test::files_in(tmp.at("")), std::vector<std::string>{w.name});
      } else {
        EXPECT_EQ(TempFolder::read(other), kOld);
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(path)), !replaced);
        if (replaced) {
          EXPECT_EQ(fs::hard_link_count(path), 1u);
          EXPECT_NE(TempFolder::read(path), kOld);
        }
      }
    }
  }
}

}  // namespace
