// The summary-statistics collector's keywords: the definitions reader and
// the definitions file of the window's page.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "output/sum_stat.h"
#include "support/temp_folder.h"

using kavr_test::TempFolder;

namespace {

// Collects the keywords in the order of sum_stat_keywords, not in the order a file or a callback
// names them, so the expected vectors below must follow that table.
std::vector<std::string> set_flags(const TSumStat& s) {
  std::vector<std::string> names;
  for (const SumStatKeyword& k : sum_stat_keywords)
    if (s.*k.flag) names.emplace_back(k.keyword);
  return names;
}

TEST(SumStatKeywords, LinesSelectEveryKeywordTheyHoldBeforeTheirComment) {
  const struct {
    const char* line;
    std::vector<std::string> selected;
  } cases[] = {
      {"  mean_k  ", {"MEAN_K"}},
      {"TOT_K #MEAN_K", {"TOT_K"}},
      {"#ALL_K", {}},
      {"ALL_K ALL_H", {"ALL_K", "ALL_H"}},
      {"ALLSD_H", {"ALLSD_H", "SD_H"}},
      {"pairwise_fst", {"PAIRWISE_FST"}},
      {"GLOBALSD_FSTAT", {"GLOBALSD_FSTAT"}},
      {"List of summary statistics to compute (# sign means that these summary statisticss will not be computed)", {}},
      {"-------------------------------------", {}},
  };
  // Each line gets a fresh collector, so a flag set by one case cannot make the next one pass.
  for (const auto& c : cases) {
    TSumStat s;
    my_string line(c.line);
    s.parse_definition_line(line);
    EXPECT_EQ(set_flags(s), c.selected) << c.line;
  }
}

TEST(SumStatKeywords, ReadingReplacesEveryFlag) {
  TempFolder tmp;
  TSumStat s;
  // has_FST is set here but is not named in the file, so it shows that reading clears old flags;
  // enabled and append must survive the same reading.
  s.TOT_PI = s.has_FST = true;
  s.enabled = s.append = true;
  my_string name(tmp.at("defs.txt").c_str());
  // Covers both line endings and a last line without any, which must still select PAIRWISE_PI.
  TempFolder::write(name.text, "ALL_K\n#SD_K\r\nTOT_PI\nPAIRWISE_PI");
  s.read_definitions(name);
  EXPECT_EQ(set_flags(s), (std::vector<std::string>{"ALL_K", "TOT_PI", "PAIRWISE_PI"}));
  EXPECT_FALSE(s.has_FST);
  EXPECT_TRUE(s.enabled && s.append);
  EXPECT_STREQ(s.definitions_file_name.text, name.text);
  my_string missing(tmp.at("none.txt").c_str());
  // With no file to read, the three flags of the first reading must still be cleared.
  s.read_definitions(missing);
  EXPECT_TRUE(set_flags(s).empty());
}

TEST(SumStatKeywords, ThePagesFileHasTwoTitleLinesAnd41Keywords) {
  std::ostringstream out;
  write_sum_stat_definitions(out, [](const char* keyword) {
    const std::string k = keyword;
    return k == "ALLSD_H" || k == "PAIRWISE_PI" || k == "GLOBAL_FSTAT";
  });
  EXPECT_EQ(out.str(), TempFolder::read(std::string(KAVR_TEST_DATA) + "/gui/ssdefs.txt"));
  // Read back, the title lines select nothing and ALLSD_H brings SD_H.
  TempFolder tmp;
  TempFolder::write(tmp.at("ssdefs.txt"), out.str());
  TSumStat s;
  my_string name(tmp.at("ssdefs.txt").c_str());
  s.read_definitions(name);
  // SD_H was not chosen by the callback; it appears because reading ALLSD_H sets both flags.
  EXPECT_EQ(set_flags(s), (std::vector<std::string>{"ALLSD_H", "SD_H", "GLOBAL_FSTAT", "PAIRWISE_PI"}));
}

}  // namespace
