// Tests of the window's configuration file and recent-files list: the 23
// lines written (golden), the read cases of the lines' texts, and the list's
// count, order and limit.
#include "gui/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
