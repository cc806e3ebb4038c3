// Test support for the file converter: imports of one source into a string
// and whole conversions in a temporary folder, with the clock of the header
// fixed and the log caught; golden comparison of written files with the data
// and temporary folders masked; reading a project file back with the token
// reader; the gene copies of a read project for round-trip comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/imp_exp.h"
#include "project/project.h"
#include "settings/run_globals.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/time_masks.h"

namespace kavr_test {

inline const std::filesystem::path& convert_data() {
  static const std::filesystem::path dir = std::filesystem::path(KAVR_TEST_DATA) / "convert";
  return dir;
}

// 3 March 2015 at 09:05:07, local time.
inline std::time_t fixed_header_time() {
  std::tm t{};
  t.tm_year = 115;
  t.tm_mon = 2;
  t.tm_mday = 3;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

inline std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Folders that vary from machine to machine, written as <DATA>/ and <TMP>/.
// Reading a project file puts a cleaned copy into the result folder beside
// it, so two test processes reading one fixture in place would trip over each
// other's copy: a project fixture is read from this process's own copy of it,
// at the same path below a private folder, removed when the process ends.
class PrivateFixtures {
 public:
  static const std::filesystem::path& folder() {
    static const PrivateFixtures made;
    return made.root_;
  }
  // `path` itself unless it is a project file of the test data.
  static std::string copy_of(const std::string& path) {
    const std::filesystem::path data(KAVR_TEST_DATA);
    const std::filesystem::path relative = std::filesystem::path(path).lexically_relative(data);
    if (relative.empty() || *relative.begin() == ".." || relative.extension() != ".kzp") return path;
    const std::filesystem::path copy = folder() / relative;
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    return copy.string();
  }

 private:
  PrivateFixtures() : root_(std::filesystem::path(temp_folder_.at("")) / "data") {}
  TempFolder temp_folder_;
  std::filesystem::path root_;
};

inline std::string masked_paths(std::string text, const std::string& temporary = "") {
  const std::string copies = PrivateFixtures::folder().string() + "/";
  text = replace_all(text, copies + "convert/", "<DATA>/");
  text = replace_all(text, copies, "<TESTDATA>/");
  text = replace_all(text, convert_data().string() + "/", "<DATA>/");
  text = replace_all(text, std::string(KAVR_TEST_DATA) + "/", "<TESTDATA>/");
  return replace_all(text, temporary, "<TMP>/");
}

inline void expect_golden_text(const std::string& actual, const std::string& golden_name) {
  const std::filesystem::path golden = convert_data() / "golden" / golden_name;
  if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << actual;
  EXPECT_EQ(actual, read_whole_file(golden)) << golden_name;
}

struct Imported {
  int ok = 0;
  std::string text;  // the project text, paths masked
  std::string log;   // the log, renumbered, paths masked
};

// import_file of one source (its path relative to the convert fixtures, or
// absolute), into a string; `inspect` sees the converter and the project
// text (paths not masked) after the import.
inline Imported import_source(int code, const std::string& source,
                              const std::function<void(imp_exp&)>& setup = nullptr,
                              const std::function<void(const imp_exp&, const std::string&)>& inspect = nullptr) {
  const std::string path = source.empty() || source[0] == '/' ? source : (convert_data() / source).string();
  Project project;
  imp_exp converter;
  converter.project = &project;
  converter.clock = fixed_header_time;
  if (setup) setup(converter);
  std::ostringstream out;
  LogCapture log;
  Imported result;
  result.ok = converter.import_file(code, path, "dum_kav.kzp", out);
  if (inspect) inspect(converter, out.str());
  result.text = masked_paths(out.str());
  result.log = masked_paths(log.renumbered());
  return result;
}

struct Converted {
  int ok = 0;
  std::string log;  // renumbered, paths masked, timings as "#"
};

// convert_file with `folder` as the program folder; a fresh project.
inline Converted convert_in(const std::string& folder, int from, const std::string& source, int to,
                            const std::string& target, const std::function<void(imp_exp&)>& setup = nullptr) {
  Project project;
  imp_exp converter;
  converter.project = &project;
  converter.program_folder = folder;
  converter.clock = fixed_header_time;
  if (setup) setup(converter);
  LogCapture log;
  Converted result;
  result.ok = convert_file(converter, from, from == PROJECT_FORMAT ? PrivateFixtures::copy_of(source) : source, to,
                           target);
  result.log = timings_as_hash(masked_paths(log.renumbered(), folder));
  return result;
}

// Converts fixture projects (paths relative to the test data) into `code`
// and compares each target (or refusal) with its golden file.
struct WriterCase {
  const char* source;
  const char* golden;
  int ok = 1;  // 0 for a refusal, whose text is the golden
};
inline void expect_written_goldens(int code, std::initializer_list<WriterCase> cases) {
  for (const WriterCase& c : cases) {
    TempFolder folder;
    const auto result = convert_in(folder.at(""), PROJECT_FORMAT,
                                   (std::filesystem::path(KAVR_TEST_DATA) / c.source).string(), code, folder.at("out"));
    EXPECT_EQ(result.ok, c.ok) << c.source << result.log;
    expect_golden_text(read_whole_file(folder.at("out")), c.golden);
  }
}

// Reads a project file with the converter's reader; 1 when read whole.
inline int open_project(Project& project, const std::string& path) {
  LogCapture quiet;
  const std::string copy = PrivateFixtures::copy_of(path);
  std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", copy.c_str());
  project.profile.RunSettings = &project.calc_settings;
  return project.open();
}

// The alleles of one gene copy, locus by locus.
using GeneCopy = std::vector<std::string>;

inline GeneCopy split_loci(const char* text, char separator) {
  GeneCopy loci;
  std::string piece;
  const std::string s(text);
  if (separator == 0) {
    for (char c : s)
      if (c != ' ' && c != '\t') loci.push_back(std::string(1, c));
    return loci;
  }
  std::istringstream words(s);
  while (words >> piece) loci.push_back(piece);
  return loci;
}

// Every gene copy of every sample, counts written out, genotypes as their two
// copies in turn; with `merged` all samples as one.
inline std::vector<std::vector<GeneCopy>> gene_copies(Project& p, bool merged = false) {
  std::vector<std::vector<GeneCopy>> samples;
  const char separator = p.profile.LocusSeparator;
  for (int s = 0; s < p.samples.populations.item_count; ++s) {
    if (!merged || samples.empty()) samples.emplace_back();
    const Population& sample = *p.samples.populations.slots[s];
    for (int k = 0; k < sample.phenotypes.phenotypes.item_count; ++k) {
      const TPhenotype& g = *sample.phenotypes.phenotypes.slots[k];
      for (int r = 0; r < static_cast<int>(g.count + 0.1); ++r) {
        samples.back().push_back(split_loci(g.text1.text, separator));
        samples.back().push_back(split_loci(g.text2.text, separator));
      }
    }
    for (int k = 0; k < sample.haplotypes.item_count; ++k) {
      const PHaploDef& e = *sample.haplotypes.slots[k];
      for (int r = 0; r < e.count; ++r) samples.back().push_back(split_loci(e.definition->data.text, separator));
    }
  }
  return samples;
}

// The same with every allele renamed by its order of first appearance at its
// locus ("?" stays), so that data written with other allele names compare.
inline std::vector<std::vector<GeneCopy>> canonical(std::vector<std::vector<GeneCopy>> samples) {
  std::vector<std::map<std::string, std::string>> names;
  for (auto& sample : samples)
    for (GeneCopy& copy : sample)
      for (std::size_t l = 0; l < copy.size(); ++l) {
        if (copy[l] == "?") continue;
        if (names.size() <= l) names.resize(l + 1);
        auto found = names[l].try_emplace(copy[l], "a" + std::to_string(names[l].size()));
        copy[l] = found.first->second;
      }
  return samples;
}

}  // namespace kavr_test
