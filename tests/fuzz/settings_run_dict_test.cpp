// The dictionary of the settings and run files' fuzz target
// (fuzz/settings_run.dict) cannot drift from the code: it holds "KEY=" for
// every key of the settings reader's table and no other, and every format
// name of translate mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "convert/imp_exp.h"
#include "settings/settings_file.h"

namespace {

// The quoted entries of a libFuzzer dictionary (`"text"` or `name="text"`),
// which here hold no escapes.
std::set<std::string> dictionary_entries(const std::filesystem::path& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.is_open()) << path;
  std::set<std::string> entries;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t open = line.find('"');
    const std::size_t close = line.rfind('"');
    EXPECT_TRUE(open != std::string::npos && close > open) << line;
    if (open != std::string::npos && close > open) entries.insert(line.substr(open + 1, close - open - 1));
  }
  return entries;
}

TEST(SettingsRunDictionary, HoldsEveryKeyOfTheTableAndEveryFormat) {
  const std::set<std::string> entries =
      dictionary_entries(std::filesystem::path(KAVR_TEST_DATA) / ".." / ".." / "fuzz" / "settings_run.dict");
  std::set<std::string> keys;
  for (const std::string& key : settings_file_keys()) keys.insert(key + "=");
  ASSERT_FALSE(keys.empty());
  for (const std::string& key : keys) EXPECT_TRUE(entries.count(key)) << "missing: \"" << key << "\"";
  for (const std::string& entry : entries)
    if (entry.ends_with("=")) {
      EXPECT_TRUE(keys.count(entry)) << "no key of the table: \"" << entry << "\"";
    }

  // format_names() lists them as "Kavrelin", "Genepop", ...
  const std::string names = format_names();
  int formats = 0;
  for (std::size_t open = names.find('"'); open != std::string::npos; open = names.find('"', open)) {
    const std::size_t close = names.find('"', open + 1);
    ASSERT_NE(close, std::string::npos) << names;
    const std::string name = names.substr(open + 1, close - open - 1);
    EXPECT_TRUE(entries.count(name)) << "missing format: \"" << name << "\"";
    ++formats;
    open = close + 1;
  }
  EXPECT_EQ(formats, 6) << names;
}

}  // namespace
