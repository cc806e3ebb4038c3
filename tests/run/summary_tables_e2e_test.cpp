// The R and Python lines of docs/batches-and-summaries.md that load a batch summary as a table, run as they
// stand: on the "gen_div.sum" that the page's own example writes (the bracketed column left out of every row, then,
// the same project run again with InferHaplotypeDefinitionFromDistanceMatrix=1, held by every row), and on a batch
// of a DNA project run with that key and a genotype project, whose "gen_div.sum" block mixes rows with and without
// the bracketed column and whose "ewens.sum" holds a row with a sentence in place of figures, and on the "ewens.sum"
// and "chakra.sum" of a sample of a single haplotype, which hold their names and no row. Every value comes out under
// its name, NA under a name its row does not hold; names without rows give a table of no row. The interpreters are
// Debian's; none is installed by the test.
#include <gtest/gtest.h>

#include <algorithm>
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

const std::string kSummariesPage = std::string(KAVR_EXAMPLES) + "/../docs/batches-and-summaries.md";

// The line of the page's fenced block opened by "```<language>" that reads "gen_div.sum".
std::string page_line(const std::string& language) {
  std::istringstream page(read_whole_file(kSummariesPage));
  std::string line;
  bool in_block = false;
  while (std::getline(page, line)) {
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
// last line that begins with file_name, each a column; a bracketed name takes a value only in rows that hold one
// value more than the others, and a row that holds fewer (a sentence in place of its figures) gives values to
// file_name and pop_name alone. NA where a name takes none.
std::vector<std::string> expected_rows(const std::string& summary) {
  const std::vector<std::string> lines = split(summary, '\n');
  std::size_t names_at = 0;
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k].rfind("file_name\t", 0) == 0) names_at = k;
  const std::vector<std::string> names = split(lines[names_at], '\t');
  const auto unbracketed = std::count_if(names.begin(), names.end(), [](const std::string& n) { return n[0] != '['; });
  std::vector<std::string> rows;
  for (std::size_t k = names_at + 1; k < lines.size(); ++k) {
    if (lines[k].empty()) continue;
    const std::vector<std::string> values = split(lines[k], '\t');
    const bool holds_bracketed = values.size() == names.size();
    const bool sentence = values.size() < static_cast<std::size_t>(unbracketed);
    std::string row;
    std::size_t v = 0;  // the row's place under this name
    for (const std::string& name : names) {
      const bool bracketed = name.front() == '[';
      std::string value = "NA";
      if (!bracketed || holds_bracketed) {
        if (!sentence || v < 2) value = values.at(v);
        ++v;
      }
      if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
      row += (row.empty() ? "" : "\t") + (bracketed ? name.substr(1, name.size() - 2) : name) + "=" + value;
    }
    if (!sentence) {
      EXPECT_EQ(v, values.size()) << lines[k];
    }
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
  // The page's example: the bundled project with its settings, "gen_div.sum" into the core folder. The run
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

  // A batch of two projects in one computation: a DNA project whose first sample's gene copies all differ and a
  // genotype project, run with InferHaplotypeDefinitionFromDistanceMatrix=1 and few simulations; "gen_div.sum"
  // and "ewens.sum" into the core folder.
  void run_batch() {
    TempFolder::write(dir + "projects/haplotypes.kzp",
                      "[Profile]\n Title=\"Haplotypes\"\n NbSamples=2\n GenotypicData=0\n DataType=DNA\n"
                      " LocusSeparator=NONE\n MissingData='?'\n[Data]\n [[HaplotypeDefinition]]\n"
                      " HaplListName=\"list\"\n HaplList={\n h1 ACGTAC\n h2 ACGAAC\n h3 TCGAAG\n }\n [[Samples]]\n"
                      " SampleName=\"all differ\"\n SampleSize=3\n SampleData={\n h1 1\n h2 1\n h3 1\n }\n"
                      " SampleName=\"mixed\"\n SampleSize=4\n SampleData={\n h1 2\n h2 1\n h3 1\n }\n");
    TempFolder::write(dir + "projects/genotypes.kzp",
                      "[Profile]\n Title=\"Genotypes\"\n NbSamples=1\n GenotypicData=1\n GameticPhase=1\n"
                      " DataType=STANDARD\n LocusSeparator=WHITESPACE\n MissingData='?'\n[Data]\n [[Samples]]\n"
                      " SampleName=\"one\"\n SampleSize=3\n SampleData={\n g1 1 A B\n A C\n g2 1 B B\n A C\n"
                      " g3 1 A B\n B C\n }\n");
    write_settings(dir + "kav_run.kzs", [](settings& s) {
      s.TaskNumber = 1 | 128;
      s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
      s.NumIterationsNeutralityTests = 100;
    });
    TempFolder::write(dir + "glbstreams.txt", dir + "\n_GENE_DIVERSITY_\n_EWENS_WATTERSON_\n");
    write_run_file({dir, "use_interf_settings", dir + "projects/haplotypes.kzp", "0", "0",
                    dir + "projects/genotypes.kzp", "0", "0", "end"});
    ASSERT_EQ(run(), 0) << err();
  }

  // A project whose one sample holds a single haplotype, run with the Ewens-Watterson and Chakraborty tests:
  // "ewens.sum" and "chakra.sum" get their names and no row, and the log says why for the sample.
  void run_single_haplotype() {
    TempFolder::write(dir + "projects/single.kzp",
                      "[Profile]\n Title=\"Single\"\n NbSamples=1\n GenotypicData=0\n DataType=DNA\n"
                      " LocusSeparator=NONE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"alone\"\n"
                      " SampleSize=5\n SampleData={\n h1 5 ACGTAC\n }\n");
    write_settings(dir + "kav_run.kzs", [](settings& s) {
      s.TaskNumber = 128 | 256;
      s.NumIterationsNeutralityTests = 100;
    });
    TempFolder::write(dir + "glbstreams.txt", dir + "\n_EWENS_WATTERSON_\n_CHAKRABORTY_\n");
    write_run_file({dir, "use_interf_settings", dir + "projects/single.kzp", "0", "0", "end"});
    ASSERT_EQ(run(), 0) << err();
  }

  // Runs the page's line of `language`, made to read `summary`, with `dump` after it, in the folder; what it
  // printed.
  std::string run_line(const std::string& program, const std::string& language, const std::string& dump,
                       const std::string& summary = "gen_div.sum") {
    std::string line = page_line(language);
    EXPECT_FALSE(line.empty()) << "no " << language << " line reads \"gen_div.sum\" in " << kSummariesPage;
    const std::size_t at = line.find("\"gen_div.sum\"");
    if (at != std::string::npos) line.replace(at, 13, "\"" + summary + "\"");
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
      EXPECT_EQ(expected[0].find("\torig_nb_haplotypes=NA\t") == std::string::npos, infer) << expected[0];
      expect_same_rows(run_line(program, language, dump), expected);
    }
  }

  // The batch's "gen_div.sum" block holds rows with the bracketed column and a row without it, its "ewens.sum" a
  // row with a sentence; each loads with every value under its name.
  void expect_batch_tables(const std::string& program, const std::string& language, const std::string& dump) {
    run_batch();
    const std::string gen_div = read_whole_file(dir + "gen_div.sum");
    const std::vector<std::string> diversity = expected_rows(gen_div);
    ASSERT_EQ(diversity.size(), 3u) << gen_div;
    EXPECT_NE(diversity[1].find("\torig_nb_haplotypes=3\t"), std::string::npos) << diversity[1];
    // The genotypes' row: 6 gene copies, 4 haplotypes, 2 loci, all usable and polymorphic, and its diversity last.
    const std::vector<std::string> last_row = split(split(gen_div, '\n').at(split(gen_div, '\n').size() - 2), '\t');
    EXPECT_EQ(diversity[2].substr(diversity[2].find("\tnb_gene_copies=")),
              "\tnb_gene_copies=6\tnb_haplotypes=4\torig_nb_haplotypes=NA\tnum_loci=2\t_nb_usable_loci=2\t"
              "_nb_pol_sites=2\tgene_diversity=" + last_row.back());
    expect_same_rows(run_line(program, language, dump), diversity);

    const std::string ewens = read_whole_file(dir + "ewens.sum");
    ASSERT_NE(ewens.find("\"all differ\"\t3\t3\t3\tEwens-Watterson test is impossible because all gene copies are "
                         "different\n"),
              std::string::npos)
        << ewens;
    const std::vector<std::string> tests = expected_rows(ewens);
    ASSERT_EQ(tests.size(), 3u) << ewens;
    EXPECT_EQ(tests[0].substr(tests[0].find("\tnb_genes=")),
              "\tnb_genes=NA\tnb_orig_hapl=NA\tnb_#all=NA\tobs_F=NA\texp_F=NA\tp_Ewens_Watt=NA\tp_exact_Slatkin=NA");
    EXPECT_NE(tests[1].find("\tnb_genes=4\tnb_orig_hapl=3\tnb_#all=3\tobs_F=0.37500\t"), std::string::npos)
        << tests[1];
    EXPECT_NE(tests[2].find("\tnb_genes=6\tnb_orig_hapl=NA\tnb_#all=4\tobs_F="), std::string::npos) << tests[2];
    expect_same_rows(run_line(program, language, dump, "ewens.sum"), tests);
  }

  // A summary of names and no rows loads as a table of no row with a column per name, brackets taken off; the log
  // names the one-haplotype sample that gives no row, as a warning of its own, and no file.
  void expect_tables_without_rows(const std::string& program, const std::string& language, const std::string& shape) {
    run_single_haplotype();
    const std::string log = read_whole_file(dir + "projects/single.res/Kavrelin_log.txt");
    EXPECT_NE(log.find("\t\tWarning: Ewens-Watterson's test of selective neutrality cannot be performed \n\t\twhen there "
                       "is a single haplotype in the sample. Skipping task...\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("not found"), std::string::npos) << log;
    const struct {
      const char* file;
      const char* names;
    } summaries[] = {
        {"ewens.sum", "file_name\tpop_name\tnb_genes\tnb_orig_hapl\tnb_#all\tobs_F\texp_F\tp_Ewens_Watt\tp_exact_Slatkin"},
        {"chakra.sum",
         "file_name\tpop_name\tnb_genes\tnb_haplotypes\thomozygosity\texp_k(hom)\tp_k_all\tp_>=k_all"},
    };
    for (const auto& summary : summaries) {
      SCOPED_TRACE(summary.file);
      const std::string text = read_whole_file(dir + summary.file);
      ASSERT_TRUE(expected_rows(text).empty()) << text;
      EXPECT_EQ(run_line(program, language, shape, summary.file), "0\t" + std::string(summary.names) + "\n");
    }
  }
};

// Prints the number of rows of the loaded table and its names, joined by tabs.
const char kRShape[] = "cat(nrow(d), names(d), sep = \"\\t\"); cat(\"\\n\")";
const char kPythonShape[] = "print(\"\\t\".join([str(len(d))] + k))";

// Prints the loaded table `d`, one row a line, "name=value" fields joined by tabs.
const char kRDump[] =
    "for (i in seq_len(nrow(d))) cat(paste0(names(d), \"=\", sapply(d[i, ], as.character), collapse = \"\\t\"), "
    "\"\\n\", sep = \"\")";
const char kPythonDump[] =
    "for r in d: print(\"\\t\".join(k + \"=\" + (\"NA\" if v is None else v) for k, v in r.items()))";

bool have_r() { return fs::exists("/usr/bin/Rscript"); }
bool have_python() { return fs::exists("/usr/bin/python3"); }

TEST_F(SummaryTables, TheDocumentedRLineReadsGenDivWithEachValueUnderItsName) {
  if (!have_r()) GTEST_SKIP() << "R is not installed (Debian's r-base-core, scripts/install-deps.sh)";
  expect_each_value_under_its_name("/usr/bin/Rscript", "r", kRDump);
}

TEST_F(SummaryTables, TheDocumentedPythonLineReadsGenDivWithEachValueUnderItsName) {
  if (!have_python()) GTEST_SKIP() << "Debian's python3 is not installed (scripts/install-deps.sh)";
  expect_each_value_under_its_name("/usr/bin/python3", "python", kPythonDump);
}

TEST_F(SummaryTables, TheDocumentedRLineReadsMixedRowsAndSentencesOfABatch) {
  if (!have_r()) GTEST_SKIP() << "R is not installed (Debian's r-base-core, scripts/install-deps.sh)";
  expect_batch_tables("/usr/bin/Rscript", "r", kRDump);
}

TEST_F(SummaryTables, TheDocumentedRLineReadsASummaryWithoutRows) {
  if (!have_r()) GTEST_SKIP() << "R is not installed (Debian's r-base-core, scripts/install-deps.sh)";
  expect_tables_without_rows("/usr/bin/Rscript", "r", kRShape);
}

TEST_F(SummaryTables, TheDocumentedPythonLineReadsASummaryWithoutRows) {
  if (!have_python()) GTEST_SKIP() << "Debian's python3 is not installed (scripts/install-deps.sh)";
  expect_tables_without_rows("/usr/bin/python3", "python", kPythonShape);
}

TEST_F(SummaryTables, TheDocumentedPythonLineReadsMixedRowsAndSentencesOfABatch) {
  if (!have_python()) GTEST_SKIP() << "Debian's python3 is not installed (scripts/install-deps.sh)";
  expect_batch_tables("/usr/bin/python3", "python", kPythonDump);
}

}  // namespace
