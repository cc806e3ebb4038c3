// Files and numbers of the window's settings pages: numbers in the C locale,
// the settings tree as text, the batch summaries' "glbstreams.txt".
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "gui/batch_summary_file.h"
#include "gui/settings_numbers.h"
#include "gui/tree_text.h"
#include "support/temp_folder.h"

using kavr_test::TempFolder;

namespace {

TEST(SettingsNumbers, TextsReadStrictly) {
  const struct {
    const char* text;
    std::optional<int> as_int;
    std::optional<int> as_trunc;
    std::optional<double> as_real;
  } cases[] = {
      {"1000", 1000, 1000, 1000.0},
      {" -12 ", -12, -12, -12.0},
      {"+7", 7, 7, 7.0},
      {"1e6", std::nullopt, 1000000, 1e6},
      {"2.9", std::nullopt, 2, 2.9},
      {"-2.9", std::nullopt, -2, -2.9},
      {"0.05", std::nullopt, 0, 0.05},
      {"1,5", std::nullopt, std::nullopt, std::nullopt},
      {"abc", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"12x", std::nullopt, std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt, std::nullopt},
      {"3e10", std::nullopt, std::nullopt, 3e10},
      {"inf", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings_text_to_int(c.text), c.as_int) << c.text;
    EXPECT_EQ(settings_text_to_trunc(c.text), c.as_trunc) << c.text;
    EXPECT_EQ(settings_text_to_real(c.text), c.as_real) << c.text;
  }
}

TEST(SettingsNumbers, RealsReadBackAndIgnoreTheUsersLocale) {
  // A locale with a decimal comma, when the machine has one, must not change
  // what the page writes or reads.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  for (double value : {1.0, 0.05, 1e-5, 1e-7, 0.1 + 0.2, 1000000.0, -3.25, 0.0})
    EXPECT_EQ(settings_text_to_real(settings_real_text(value)), value) << settings_real_text(value);
  EXPECT_EQ(settings_real_text(1.0), "1");
  EXPECT_EQ(settings_real_text(0.05), "0.05");
  EXPECT_EQ(settings_int_text(-40), "-40");
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(TreeText, WritesTabsAndReadsThemBack) {
  TempFolder tmp;
  const std::vector<TreeTextLine> tree = {{0, "TOP"}, {0, "Calc"}, {1, "Group"}, {2, "Leaf"}, {1, "Other"}, {0, "Last"}};
  ASSERT_TRUE(write_tree_text(tmp.at("tree.tmp"), tree));
  EXPECT_EQ(TempFolder::read(tmp.at("tree.tmp")), "TOP\nCalc\n\tGroup\n\t\tLeaf\n\tOther\nLast\n");
  EXPECT_EQ(read_tree_text(tmp.at("tree.tmp")), tree);
  // A line too deep for its place hangs under the line before it; CRs and
  // empty lines are dropped.
  TempFolder::write(tmp.at("odd.tmp"), "A\r\n\t\t\tB\r\n\r\nC\n");
  EXPECT_EQ(read_tree_text(tmp.at("odd.tmp")), (std::vector<TreeTextLine>{{0, "A"}, {1, "B"}, {0, "C"}}));
  EXPECT_TRUE(read_tree_text(tmp.at("missing.tmp")).empty());
}

TEST(BatchSummaryFile, FolderSelectedKeywordsAndAnEmptyLine) {
  TempFolder tmp;
  std::array<bool, kBatchSummaryCount> selected{};
  selected[0] = selected[4] = selected[13] = true;
  ASSERT_TRUE(write_batch_summary_file(tmp.at("glbstreams.txt"), "/data/batch/", selected));
  EXPECT_EQ(TempFolder::read(tmp.at("glbstreams.txt")),
            TempFolder::read(std::string(KAVR_TEST_DATA) + "/gui/glbstreams.txt"));
  std::array<bool, kBatchSummaryCount> read{};
  ASSERT_TRUE(read_batch_summary_file(tmp.at("glbstreams.txt"), read));
  EXPECT_EQ(read, selected);
}

TEST(BatchSummaryFile, ReadsWholeLinesAfterTheFolderLine) {
  TempFolder tmp;
  const struct {
    const char* text;
    std::vector<int> selected;
  } cases[] = {
      {"/data/_THETA_/\n_TAJIMA_\n\n", {7}},         // a folder named like a keyword selects nothing
      {"/d/\n _THETA_\n_THETA_x\n#_FU_FS_\n", {}},  // only whole lines count
      {"/d/\r\n_AMOVA_RES_\r\n", {12}},
      {"", {}},                                    // an empty file unchecks every box
  };
  for (const auto& c : cases) {
    TempFolder::write(tmp.at("g.txt"), c.text);
    std::array<bool, kBatchSummaryCount> read;
    read.fill(true);
    ASSERT_TRUE(read_batch_summary_file(tmp.at("g.txt"), read)) << c.text;
    std::array<bool, kBatchSummaryCount> expected{};
    for (int i : c.selected) expected[i] = true;
    EXPECT_EQ(read, expected) << c.text;
  }
  std::array<bool, kBatchSummaryCount> untouched;
  untouched.fill(true);
  EXPECT_FALSE(read_batch_summary_file(tmp.at("missing.txt"), untouched));
  EXPECT_TRUE(untouched[0] && untouched[13]);
}

}  // namespace
