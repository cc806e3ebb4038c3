// The README's R and Python lines that load a batch summary as a table, run as they stand on the "gen_div.sum"
// that the README's own example writes: every value of every row comes out under its name, with the bracketed
// column left out where the rows do not hold it and kept where they do (the same project run again with
// InferHaplotypeDefinitionFromDistanceMatrix=1 appends a block whose rows hold it). The interpreters are Debian's;
// none is installed by the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/kavrcore_folder.h"

namespace {

namespace fs = std::filesystem;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

const std::string kReadme = std::string(KAVR_EXAMPLES) + "/../README.md";

// The line of the README's fenced block opened by "```<language>" that reads "gen_div.sum".
std::string readme_line(const std::string& language) {
  std::istringstream readme(read_whole_file(kReadme));
  std::string line;
  bool in_block = false;
  while (std::getline(readme, line)) {
    if (line == "```" + language) {
      in_block = true;
    } else if (line.rfind("```", 0) == 0) {
      in_block = false;
    } else if (in_block && line.find("\"gen_div.sum\"") != std::string::npos) {
      return line;
    }
  }
  return {};
}

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, at)) parts.push_back(part);
  if (!text.empty() && text.back() == at) parts.emplace_back();
  return parts;
}

// The rows of the file's last block as "name=value" fields joined by tabs, taken apart by hand: the names are the
// last line that begins with file_name; a bracketed name counts only in rows that hold one value more.
std::vector<std::string> expected_rows(const std::string& summary) {
  const std::vector<std::string> lines = split(summary, '\n');
  std::size_t names_at = 0;
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k].rfind("file_name\t", 0) == 0) names_at = k;
  const std::vector<std::string> names = split(lines[names_at], '\t');
  std::vector<std::string> rows;
  for (std::size_t k = names_at + 1; k < lines.size(); ++k) {
    if (lines[k].empty()) continue;
    const std::vector<std::string> values = split(lines[k], '\t');
    std::string row;
    std::size_t v = 0;
    for (const std::string& name : names) {
      const bool bracketed = name.front() == '[';
      if (bracketed && values.size() < names.size()) continue;
      std::string value = values.at(v++);
      if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
      row += (row.empty() ? "" : "\t") + (bracketed ? name.substr(1, name.size() - 2) : name) + "=" + value;
    }
    EXPECT_EQ(v, values.size()) << lines[k];
    rows.push_back(row);
  }
  return rows;
}

// Numbers are compared as numbers (R writes 0.600000 as 0.6), other values as text.
void expect_same_rows(const std::string& printed, const std::vector<std::string>& expected) {
  const std::vector<std::string> got = split(printed, '\n');
  ASSERT_EQ(got.size(), expected.size() + 1) << printed;  // and the final line end
  for (std::size_t r = 0; r < expected.size(); ++r) {
    const std::vector<std::string> a = split(got[r], '\t');
    const std::vector<std::string> b = split(expected[r], '\t');
    ASSERT_EQ(a.size(), b.size()) << got[r] << "\n" << expected[r];
    for (std::size_t k = 0; k < a.size(); ++k) {
      const std::size_t ea = a[k].find('=');
      const std::size_t eb = b[k].find('=');
      EXPECT_EQ(a[k].substr(0, ea), b[k].substr(0, eb)) << got[r];
      const std::string va = a[k].substr(ea + 1);
      const std::string vb = b[k].substr(eb + 1);
      char* end_a = nullptr;
      char* end_b = nullptr;
      const double na = std::strtod(va.c_str(), &end_a);
      const double nb = std::strtod(vb.c_str(), &end_b);
      if (!va.empty() && !vb.empty() && *end_a == '\0' && *end_b == '\0')
        EXPECT_DOUBLE_EQ(na, nb) << a[k];
      else
        EXPECT_EQ(va, vb);
    }
  }
}

class SummaryTables : public ::testing::Test, public ProgramFolder {
 protected:
  // The README's example: the bundled project with its settings, "gen_div.sum" into the core folder. The run
  // appends a block to the summary; `infer` runs it with InferHaplotypeDefinitionFromDistanceMatrix=1.
  void run_example(bool infer) {
    fs::copy_file(std::string(KAVR_EXAMPLES) + "/two_regions.kzp", dir + "two_regions.kzp",
                  fs::copy_options::overwrite_existing);
    std::string settings = read_whole_file(std::string(KAVR_EXAMPLES) + "/two_regions.kzs");
    const std::string key = "InferHaplotypeDefinitionFromDistanceMatrix=0";
    const std::size_t at = settings.find(key);
    ASSERT_NE(at, std::string::npos);
    if (infer) settings.replace(at, key.size(), "InferHaplotypeDefinitionFromDistanceMatrix=1");
    TempFolder::write(dir + "two_regions.kzs", settings);
    TempFolder::write(dir + "glbstreams.txt", dir + "\n_GENE_DIVERSITY_\n");
    write_run_file({dir, "use_ass_settings", dir + "two_regions.kzp", "0", "0", "end"});
    ASSERT_EQ(run(), 0) << err();
  }

  // Runs the README's line of `language` with `dump` after it, in the folder; what it printed.
  std::string run_line(const std::string& program, const std::string& language, const std::string& dump) {
    const std::string line = readme_line(language);
    EXPECT_FALSE(line.empty()) << "no " << language << " line reads \"gen_div.sum\" in " << kReadme;
    const std::string script = dir + "line." + language;
    TempFolder::write(script, line + "\n" + dump + "\n");
    const std::string out = dir + "printed.txt";
    const int status =
        std::system(("cd '" + dir + "' && '" + program + "' '" + script + "' >'" + out + "' 2>&1").c_str());
    EXPECT_EQ(status, 0) << read_whole_file(out);
    return read_whole_file(out);
  }

  void expect_each_value_under_its_name(const std::string& program, const std::string& language,
                                        const std::string& dump) {
    for (const bool infer : {false, true}) {
      SCOPED_TRACE(infer ? "rows with the bracketed column" : "rows without it");
      run_example(infer);
      const std::vector<std::string> expected = expected_rows(read_whole_file(dir + "gen_div.sum"));
      ASSERT_EQ(expected.size(), 4u);
      EXPECT_EQ(expected[0].find("orig_nb_haplotypes=") != std::string::npos, infer) << expected[0];
      expect_same_rows(run_line(program, language, dump), expected);
    }
  }
};

TEST_F(SummaryTables, TheReadmeRLineReadsGenDivWithEachValueUnderItsName) {
  const std::string rscript = "/usr/bin/Rscript";
  if (!fs::exists(rscript)) GTEST_SKIP() << "R is not installed (Debian's r-base-core, scripts/install-deps.sh)";
  expect_each_value_under_its_name(
      rscript, "r",
      "for (i in seq_len(nrow(d))) cat(paste0(names(d), \"=\", sapply(d[i, ], as.character), collapse = \"\\t\"), "
      "\"\\n\", sep = \"\")");
}

TEST_F(SummaryTables, TheReadmePythonLineReadsGenDivWithEachValueUnderItsName) {
  const std::string python = "/usr/bin/python3";
  if (!fs::exists(python)) GTEST_SKIP() << "Debian's python3 is not installed (scripts/install-deps.sh)";
  expect_each_value_under_its_name(python, "python",
                                   "for r in d: print(\"\\t\".join(k + \"=\" + v for k, v in r.items()))");
}

}  // namespace
