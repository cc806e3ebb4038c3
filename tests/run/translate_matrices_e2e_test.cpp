// A project's distance matrix, and a Mantel section's, converted as a user
// converts them with kavrcore: the conversion reads every matrix and its
// keywords as a run of the project reads them, or refuses them at the file
// and line where the run refuses them, and the AMOVA of a matrix come back
// from Quenzal gives the run's FST; a Mega matrix's numbers are read by the
// run's rule; distances a target's decimals show as 0 are said in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gui/outline_scanner.h"
#include "gui/structure_file.h"
#include "project/cleaner.h"
#include "project/project.h"
#include "settings/settings.h"
#include "support/converter.h"
#include "support/fixture_projects.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"
#include "support/translation.h"

namespace fs = std::filesystem;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

namespace {

// Lines of a text, the lines from `first` to `last` (from 1) replaced by `lines`.
std::string replaced(const std::string& text, int first, int last, const std::vector<std::string>& lines) {
  std::istringstream in(text);
  std::string edited, line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (n == first)
      for (const std::string& replacement : lines) edited += replacement + "\n";
    if (n < first || n > last) edited += line + "\n";
  }
  return edited;
}

// The same of a fixture.
std::string with_lines(const std::string& fixture, int first, int last, const std::vector<std::string>& lines) {
  return replaced(read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / fixture), first, last, lines);
}

// dna_own_matrix.kzp with the lines of its matrix from "MatrixSize" (line
// 23) to the closing brace (line 31) given.
std::string own_matrix(const std::vector<std::string>& lines) {
  return with_lines("dna_own_matrix.kzp", 23, 31, lines);
}

// The four haplotypes' matrix as docs/project-files.md gives it, inline: its block
// begins on line 26 with the labels. `size_line` in place of the line
// "MatrixSize = <size>", and the labels in a column, where given.
std::vector<std::string> inline_block(const std::string& size_line, const std::string& position,
                                      const std::vector<std::string>& rows) {
  std::vector<std::string> lines = {"    " + size_line, "    LabelPosition = " + position, "    MatrixData = {"};
  for (const std::string& row : rows) lines.push_back("      " + row);
  lines.push_back("    }");
  return lines;
}

std::vector<std::string> inline_block(int size, const std::vector<std::string>& rows) {
  return inline_block("MatrixSize = " + std::to_string(size), "LINE", rows);
}

// dna_own_matrix.kzp with its matrix section (lines 21 to 32) moved after
// its line `after`, and `more` lines inserted before its line `before`
// (past the last line: at the end).
std::string moved_matrix(int after, int before = 0, const std::vector<std::string>& more = {}) {
  std::istringstream in(read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / "dna_own_matrix.kzp"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const auto at = [&](int line) { return lines.begin() + std::min<std::ptrdiff_t>(line, std::ssize(lines)); };
  lines.insert(at(before > 0 ? before - 1 : std::numeric_limits<int>::max()), more.begin(), more.end());
  const std::vector<std::string> matrix(at(20), at(32));
  lines.erase(at(20), at(32));
  lines.insert(at(after > 32 ? after - 12 : after), matrix.begin(), matrix.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A Mantel section of the three samples.
const std::vector<std::string> kMantelSection = {
    "  [[Mantel]]",
    "    YMatrix = \"fst\"",
    "    MatrixSize = 3",
    "    MatrixNumber = 2",
    "    YMatrixLabels = { \"north\" \"south\" \"isle\" }",
    "    DistMatMantel = {",
    "      0",
    "      1 0",
    "      2 3 0",
    "    }",
    "    UsedYMatrixLabels = { \"north\" \"south\" \"isle\" }",
};

std::vector<std::string> extern_block(int size) {
  return {"    MatrixSize = " + std::to_string(size), "    LabelPosition = LINE", "    MatrixData = EXTERN \"m.txt\""};
}

// The line a sentence says first ("line 31", "Line 31"), or 0.
long line_said(const std::string& sentence) {
  static const std::regex said(R"(\b[Ll]ine #?(\d+))");
  std::smatch m;
  return std::regex_search(sentence, m, said) ? std::stol(m[1].str()) : 0;
}

// Where the run's log says the run refused its project: the line named by the
// sentence before its first error report.
long run_refusal_line(const std::string& log) {
  const std::size_t report = log.find("#[ERROR");
  if (report == std::string::npos) return 0;
  const std::size_t end = log.rfind('\n', report);
  const std::size_t start = end == std::string::npos || end == 0 ? std::string::npos : log.rfind('\n', end - 1);
  return start == std::string::npos ? 0 : line_said(log.substr(start + 1, end - start - 1));
}

struct Refusal {
  std::string file;
  long line = 0;
};

// The file and line of a conversion's first "Error in" sentence; line 0
// where it names the file only.
Refusal conversion_refusal(const std::string& log) {
  static const std::regex error("\tError in \"([^\"]*)\"(, line (\\d+))?: ");
  std::smatch m;
  if (!std::regex_search(log, m, error)) return {};
  return {m[1].str(), m[3].matched ? std::stol(m[3].str()) : 0};
}

// The lower triangle of a matrix, each value at `decimals`, rows by "/".
std::string triangle(const TriMat& m, const std::vector<int>& rows, int decimals) {
  std::string text;
  char value[64];
  for (std::size_t i = 0; i < rows.size(); ++i) {
    text += i > 0 ? "/" : "";
    for (std::size_t j = 0; j <= i; ++j) {
      std::snprintf(value, sizeof value, "%s%.*f", j > 0 ? " " : "", decimals, m(rows[i], rows[j]));
      text += value;
    }
  }
  return text;
}

std::vector<int> all_rows(int n) {
  std::vector<int> rows;
  for (int i = 0; i < n; ++i) rows.push_back(i);
  return rows;
}

// The page of a run of the project at `path` with the settings `edit` gives.
std::string page_of_run(const std::string& path, const std::function<void(settings&)>& edit) {
  ProgramFolder runner;
  const std::string settings_path = runner.dir + "run.kzs";
  ProgramFolder::write_settings(settings_path, edit);
  runner.write_run_file({runner.dir, "use_spe_settings", settings_path, path, "0", "0", "end"});
  EXPECT_EQ(runner.run(), 0) << runner.err();
  const fs::path project(path);
  return read_whole_file(project.parent_path() / (project.stem().string() + ".res") /
                         (project.stem().string() + ".htm"));
}

// The FST of the one-group AMOVA on the project's own matrix, as its page
// shows it; "none" where it shows none.
std::string own_matrix_fst(const std::string& path) {
  const std::string page = page_of_run(path, [](settings& s) {
    s.TaskNumber = 512;
    s.HaplAMOVA = 1;
    s.NumPermutationsAMOVA = 0;
    s.ComputeDistanceMatrixAMOVA = 0;
  });
  static const std::regex fst(R"( Fixation Index      FST : +(\S+)\n)");
  std::smatch m;
  return std::regex_search(page, m, fst) ? m[1].str() : "none";
}

class TranslateMatrices : public ::testing::Test, public kavr_test::ConversionFolder {
 protected:
  // "projects" holding only the project "p.kzp" and "m.txt" beside it, `extern_file` (read only where the
  // project names it).
  void write_project(const std::string& project, const std::string& extern_file) {
    fs::remove_all(projects());
    fs::create_directories(projects());
    TempFolder::write(projects() + "p.kzp", project);
    TempFolder::write(projects() + "m.txt", extern_file);
  }
  // The matrix of a project as a run reads it (from its copy of the project and of its external files), or
  // "unread".
  static std::string run_reads(const std::string& path, const std::function<std::string(const Project&)>& shown) {
    cleaner copies;
    copies.clean(' ', path.c_str());
    Project p;
    const char* copy = copies.get_clean_project_file();
    std::string read = "unread";
    try {
      if (copy && kavr_test::read_project_file(p, copy) == 1) read = shown(p);
    } catch (ExceptionType) {
      // A matrix too large for memory: refused as the run refuses it.
    }
    copies.delete_copies();
    return read;
  }
  static std::string run_reads(const std::string& path, const std::function<std::string(const DistMat&)>& shown) {
    return run_reads(path, [&](const Project& p) { return shown(p.distance_matrix); });
  }
  // The same as the converter reads it.
  static std::string converter_reads(const std::string& path, const std::function<std::string(const Project&)>& shown) {
    Project p;
    if (kavr_test::open_project(p, path) != 1) return "unread";
    return shown(p);
  }
  static std::string converter_reads(const std::string& path,
                                     const std::function<std::string(const DistMat&)>& shown) {
    return converter_reads(path, [&](const Project& p) { return shown(p.distance_matrix); });
  }
};

// A text as UTF-16 in little-endian order with its byte-order mark, as
// Windows Notepad saves "Unicode": ASCII characters take a NUL byte each.
std::string utf16(const std::string& ascii) {
  std::string text = "\xFF\xFE";
  for (const char c : ascii) text += {c, '\0'};
  return text;
}

// A text with the line ends of old Mac files: a carriage return alone.
std::string old_mac(std::string text) {
  std::replace(text.begin(), text.end(), '\n', '\r');
  return text;
}

// The layouts of docs/project-files.md and the projects R writes: each conversion reads the
// distances a run reads, into Mega and Quenzal and back, and Phylip, which
// carries no matrix, converts too; a matrix the run refuses is refused by
// every conversion at the run's file and line, also where the refusal is of
// another file's text, and in the same words.
TEST_F(TranslateMatrices, EveryConversionReadsTheMatrixAsTheRunDoes) {
  const std::string readme = "0.00000/2.00000 0.00000/1.00000 1.00000 0.00000/3.00000 3.00000 2.00000 0.00000";
  const std::string sample_file = "    SampleData = EXTERN \"m.txt\"";
  const struct {
    const char* what;
    std::string project;
    std::string extern_file;  // m.txt beside it
    std::string read;         // the run's matrix at 5 decimals; empty when the run refuses it
    const char* refused_in;   // where the run refuses it: "p.kzp" or "m.txt"
    // The line the refusal names: -1, the line of the run's sentence before
    // its first error; 0, none (the run's end checks name none).
    long line = -1;
    std::string said = "";    // words of the refusal that the logs of the run and of each conversion hold
  } cases[] = {
      {"the documented layout without diagonals", own_matrix(inline_block(4, {"h1 h2 h3 h4", "", "2", "1 1", "3 3 2"})),
       "", readme, nullptr},
      {"more labels than the size", own_matrix(inline_block(4, {"h1 h2 h3 h4 h5", "0", "2 0", "1 1 0", "3 3 2 0",
                                                                "4 4 4 4 0"})),
       "", readme, nullptr},
      {"a full square, as write.table writes one",
       own_matrix(inline_block(4, {"h1 h2 h3 h4", "0 2 1 3", "2 0 1 3", "1 1 0 2", "3 3 2 0"})), "", readme, nullptr},
      {"the rows shifted by a blank line", own_matrix(inline_block(4, {"h1 h2 h3 h4", "", "0", "2 0", "1 1 0",
                                                                       "3 3 2 0"})),
       "", "", "p.kzp"},
      {"an external file without diagonals", own_matrix(extern_block(4)), "h1 h2 h3 h4\n\n2\n1 1\n3 3 2\n", readme,
       nullptr},
      {"an external file shifted by a blank line", own_matrix(extern_block(4)),
       "h1 h2 h3 h4\n\n0\n2 0\n1 1 0\n3 3 2 0\n", "", "m.txt"},
      // A byte-order mark before the labels, as Excel's "CSV UTF-8" writes one, is no part of the first label, nor
      // of the first haplotype of a list or of a sample in an external file.
      {"an external file with a byte-order mark", own_matrix(extern_block(4)),
       "\xEF\xBB\xBFh1 h2 h3 h4\n0\n2 0\n1 1 0\n3 3 2 0\n", readme, nullptr},
      {"an external haplotype list with a byte-order mark",
       with_lines("dna_own_matrix.kzp", 14, 19, {"    HaplList = EXTERN \"m.txt\""}),
       "\xEF\xBB\xBFh1 ACGTACGA\nh2 ACGTATGA\nh3 TCGAATGC\nh4 TTGAAAGC\n", readme, nullptr},
      {"an external sample with a byte-order mark",
       with_lines("dna_own_matrix.kzp", 36, 39, {"    SampleData = EXTERN \"m.txt\""}), "\xEF\xBB\xBFh1 3\nh2 1\n", readme,
       nullptr},
      // A blank line is a row up to the file's end, and none after the last row.
      {"an external file whose last row is a blank line", own_matrix(extern_block(4)),
       "h1 h2 h3 h4\n0\n2 0\n1 1 0\n\n", "", "m.txt"},
      // The size is read from its line by one rule: the number after "=", truncated toward zero.
      {"a size written 4.0", own_matrix(inline_block("MatrixSize = 4.0", "LINE", {"h1 h2 h3 h4", "0", "2 0",
                                                                                  "1 1 0", "3 3 2 0"})),
       "", readme, nullptr},
      {"a size line without \"=\"", own_matrix(inline_block("MatrixSize 4", "LINE", {"h1 h2 h3 h4", "0", "2 0",
                                                                                      "1 1 0", "3 3 2 0"})),
       "", "", "p.kzp"},
      {"a size line with a colon", own_matrix(inline_block("MatrixSize: 4", "LINE", {"h1 h2 h3 h4", "0", "2 0",
                                                                                    "1 1 0", "3 3 2 0"})),
       "", "", "p.kzp"},
      // Below 1 it would give no rows, the matrix then passed over.
      {"a size of 0.5", own_matrix(inline_block("MatrixSize = 0.5", "LINE", {"h1 h2 h3 h4", "0", "2 0", "1 1 0",
                                                                             "3 3 2 0"})),
       "", "", "p.kzp"},
      {"labels in a column", own_matrix(inline_block("MatrixSize = 4", "COLUMN", {"h1 0", "h2 2 0", "h3 1 1 0",
                                                                                 "h4 3 3 2 0"})),
       "", readme, nullptr},
      // Rows beyond the size are refused at their line in either layout.
      {"a fifth row in a column", own_matrix(inline_block("MatrixSize = 4", "COLUMN", {"h1 0", "h2 2 0", "h3 1 1 0",
                                                                                      "h4 3 3 2 0", "h4 9 9 9 0"})),
       "", "", "p.kzp"},
      {"a fourth row in a column of 3", own_matrix(inline_block("MatrixSize = 3", "COLUMN", {"h1 0", "h2 2 0",
                                                                                            "h3 1 1 0", "h4 3 3 2 0"})),
       "", "", "p.kzp"},
      // A name in single quotation marks is the run reader's too.
      {"an external file named in single quotation marks",
       own_matrix({"    MatrixSize = 4", "    LabelPosition = LINE", "    MatrixData = EXTERN 'm.txt'"}),
       "h1 h2 h3 h4\n0\n2 0\n1 1 0\n3 3 2 0\n", readme, nullptr},
      {"an empty external file", own_matrix(extern_block(4)), "", "", "p.kzp", -1,
       "External file \"m.txt\" listed on line 25 is empty: it must hold the lines that the block of MatrixData "
       "would hold between its braces. Aborting reading project.\n"},
      {"an external file of a byte-order mark only", own_matrix(extern_block(4)), "\xEF\xBB\xBF", "", "p.kzp", -1,
       " listed on line 25 holds nothing but a byte-order mark: it must hold the lines that the block of MatrixData "
       "would hold between its braces. Aborting reading project.\n"},
      {"a project saved in UTF-16", utf16(own_matrix(inline_block(4, {"h1 h2 h3 h4", "0", "2 0", "1 1 0",
                                                                       "3 3 2 0"}))),
       "", "", "p.kzp", -1, "begins with the bytes FF FE, which mark a text written in UTF-16"},
      {"an external file saved in UTF-16", own_matrix(extern_block(4)), utf16("h1 h2 h3 h4\n0\n2 0\n1 1 0\n3 3 2 0\n"),
       "", "m.txt", -1, "begins with the bytes FF FE, which mark a text written in UTF-16"},
      // R's write.table quotes the haplotypes of a sample unless told not to; an escape byte is said escaped.
      {"an external sample whose haplotypes R quoted", with_lines("dna_own_matrix.kzp", 36, 39, {sample_file}),
       "\"h1\" 3\n\"h2\" 1\n", "", "m.txt", -1,
       " is undefined: it differs from the haplotype \"h1\" only by quotation marks, which are part of a name in these "
       "files; write them without quotation marks. Aborting reading project.\n"},
      {"a haplotype holding an escape byte", with_lines("dna_own_matrix.kzp", 43, 43, {"      h\x1b" "3 2"}), "", "",
       "p.kzp", -1, "Haplotype \"h\\x1b3\" "},
      // A section the run's order cannot take is refused at its header's line.
      {"the matrix after the samples", moved_matrix(52), "", "", "p.kzp", 41},
      {"the matrix after the structure", moved_matrix(57), "", "", "p.kzp", 46},
      {"a Mantel section before the structure", moved_matrix(20, 54, kMantelSection), "", "", "p.kzp", 65},
      {"a second [Data] line after the samples", with_lines("dna_own_matrix.kzp", 53, 53, {"[Data]"}), "", "",
       "p.kzp", 53, "[Data] stands once, above the first section of the data: remove this line"},
      {"the structure before the samples",
       replaced(replaced(read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / "dna_own_matrix.kzp"), 54, 57, {}), 33,
                33,
                {"  [[Structure]]", "    StructureName = \"one group\"", "    NbGroups = 1",
                 "    Group = { \"north\" \"south\" \"isle\" }", "  [[Samples]]"}),
       "", "", "p.kzp", 33, "the [[Structure]] section begins here, before the [[Samples]] section"},
      // The run's refusal, passed on as it said it: its line and its words.
      {"a sample size followed by a semicolon", with_lines("dna_own_matrix.kzp", 35, 35, {"    SampleSize = 4;"}), "",
       "", "p.kzp", 35, "Bad value after keyword 'SampleSize'"},
      {"a sample without its name line", with_lines("dna_own_matrix.kzp", 40, 40, {}), "", "", "p.kzp", 41,
       "no \"SampleName\" line stands between them and the data of the sample \"north\""},
      {"a sample's data under a misspelt keyword", with_lines("dna_own_matrix.kzp", 42, 42, {"    SampleDta = {"}),
       "", "", "p.kzp", 42, "a block of data begins here without the keyword \"SampleData\" after the name \"south\""},
      {"a sample's data keyword in two words", with_lines("dna_own_matrix.kzp", 42, 42, {"    Sample Data = {"}), "",
       "", "p.kzp", 42, "a block of data begins here without the keyword \"SampleData\" after the name \"south\""},
      // Lines ended by a carriage return alone would all be line 1.
      {"a project with old Mac line ends", old_mac(own_matrix(inline_block(4, {"h1 h2 h3 h4", "0", "2 0", "1 1 0",
                                                                               "3 3 2 0"}))),
       "", "", "p.kzp", 1, "the lines end with a carriage return alone (the line ends of old Mac files)"},
      {"an external file with old Mac line ends", own_matrix(extern_block(4)),
       old_mac("h1 h2 h3 h4\n0\n2 0\n1 1 0\n3 3 2 0\n"), "", "m.txt", -1,
       "the lines end with a carriage return alone (the line ends of old Mac files)"},
      // Carriage returns before a line feed end a line as CR LF does; inside a line of such a file one is text.
      {"a project whose lines end with two carriage returns",
       kavr_test::replace_all(own_matrix(inline_block(4, {"h1 h2 h3 h4", "0", "2 0", "1 1 0", "3 3 2 0"})), "\n",
                              "\r\r\n"),
       "", readme, nullptr},
      {"an external file whose lines end with two carriage returns", own_matrix(extern_block(4)),
       "h1 h2 h3 h4\r\r\n0\r\r\n2 0\r\r\n1 1 0\r\r\n3 3 2 0\r\r\n", readme, nullptr},
      {"a carriage return inside the project's first line",
       "# Example\r project\n" + own_matrix(inline_block(4, {"h1 h2 h3 h4", "0", "2 0", "1 1 0", "3 3 2 0"})), "",
       readme, nullptr},
      {"a carriage return inside the first row of an external file", own_matrix(extern_block(4)),
       "h1 h2\rh3 h4\n0\n2 0\n1 1 0\n3 3 2 0\n", readme, nullptr},
      {"a matrix size too large for memory",
       own_matrix(inline_block("MatrixSize = 999999", "LINE", {"h1 h2 h3 h4", "0", "2 0", "1 1 0", "3 3 2 0"})), "",
       "", "p.kzp", 23, "Required size (999999) reported on line 23 is probably too big"},
      {"a Mantel section of more matrices than it gives",
       with_lines("dna_five_mantel.kzp", 52, 52, {"    MatrixNumber = 3"}), "", "", "p.kzp", 52,
       "Unexpected number of matrices defined (2 instead of 3)"},
      // A keyword the run does not read as written is named as written, at its line.
      {"a misspelt number of matrices", with_lines("dna_five_mantel.kzp", 52, 52, {"    MatrixNumbr = 2"}), "", "",
       "p.kzp", 52, "where \"MatrixNumbr\" is no keyword of a [[Mantel]] section"},
      {"the labels used under a keyword holding YMatrix",
       with_lines("dna_five_mantel.kzp", 61, 61, {"    UsedYMatrixLabel = { \"north\" \"east\" }"}), "", "",
       "p.kzp", 61,
       "the line's keyword is written \"UsedYMatrixLabel\", which a run reads as \"YMatrix\""},
      // Headers and keywords as the run reads them.
      {"a header between spaced brackets", with_lines("dna_own_matrix.kzp", 21, 21, {"  [[ DistanceMatrix ]]"}), "",
       readme, nullptr},
      {"every header between spaced brackets",
       replaced(replaced(with_lines("dna_own_matrix.kzp", 54, 54, {"  [[\tStructure ]] "}), 33, 33,
                         {"  [[ samples]]"}),
                11, 11, {"[ Data ]"}),
       "", readme, nullptr},
      {"a label position on the name's line, which is the name's",
       with_lines("dna_own_matrix.kzp", 22, 24, {"    MatrixName = \"given\" LabelPosition = COLUMN",
                                                 "    MatrixSize = 4"}),
       "", readme, nullptr},
      {"a label position in the plural", with_lines("dna_own_matrix.kzp", 24, 24, {"    LabelPosition = LINES"}), "",
       readme, nullptr},
      // What the run refuses, each conversion refuses at the run's line in its words.
      {"a list's brace on the next line",
       with_lines("dna_own_matrix.kzp", 14, 14, {"    HaplList =", "    {"}), "", "", "p.kzp"},
      {"a matrix's brace on the next line",
       with_lines("dna_own_matrix.kzp", 25, 25, {"    MatrixData =", "    {"}), "", "", "p.kzp"},
      {"a sample's braces on its keyword's line",
       with_lines("dna_own_matrix.kzp", 36, 39, {"    SampleData = { }"}), "", "", "p.kzp"},
      {"a comment sign in the matrix's name",
       with_lines("dna_own_matrix.kzp", 22, 22, {"    MatrixName = \"given # one\""}), "", "", "p.kzp", 22},
      // A size the run does not read leaves the matrix no rows: refused at its data, saying what to write.
      {"a size on the name's line", with_lines("dna_own_matrix.kzp", 22, 23, {"    MatrixName = \"given\" MatrixSize = 4"}),
       "", "", "p.kzp", 24,
       "the matrix's data begin here, but no \"MatrixSize\" line above them gives its number of rows: write "
       "\"MatrixSize = \" and the number of rows above \"MatrixData\". Aborting reading project."},
      {"a misspelt size above an external matrix",
       own_matrix({"    MatrixSiz = 4", "    LabelPosition = LINE", "    MatrixData = EXTERN \"m.txt\""}),
       "h1 h2 h3 h4\n0\n2 0\n1 1 0\n3 3 2 0\n", "", "p.kzp", 25,
       "the matrix's data begin here, but no \"MatrixSize\" line above them gives its number of rows, and "
       "\"MatrixSiz\" on line 23 is no keyword of the section, whose line a run passes over: write \"MatrixSize = \" "
       "and the number of rows above \"MatrixData\". Aborting reading project."},
      {"the data on the label position's line",
       with_lines("dna_own_matrix.kzp", 24, 25, {"    LabelPosition = LINE MatrixData = {"}), "", "", "p.kzp", 0},
      {"an escape byte before a count", with_lines("dna_own_matrix.kzp", 37, 37, {"      h1 \x1b" "3"}), "", "",
       "p.kzp"},
      {"an escape byte before a haplotype", with_lines("dna_own_matrix.kzp", 37, 37, {"      \x1bh1 3"}), "", "",
       "p.kzp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_project(c.project, c.extern_file);

    ProgramFolder runner;
    const int run_status = kavr_test::run_project(runner, projects() + "p.kzp");
    EXPECT_EQ(run_status, c.read.empty() ? 1 : 0) << runner.err();
    const std::string run_log = read_whole_file(projects() + "p.res/Kavrelin_log.txt");
    const long run_line = run_refusal_line(run_log);
    EXPECT_NE(run_log.find(c.said), std::string::npos) << run_log;
    EXPECT_EQ(run_reads(projects() + "p.kzp", [](const DistMat& m) { return triangle(m, all_rows(m.dim), 5); }),
              c.read.empty() ? "unread" : c.read);

    for (const char* format : {"Phylip", "Mega", "Quenzal"}) {
      SCOPED_TRACE(format);
      const std::string target = std::string("p.") + format;
      const int status = translate("Kavrelin", format, "p.kzp", target);
      const std::string said = log();
      EXPECT_EQ(status, run_status) << said;
      EXPECT_EQ(said.find("dum_kav"), std::string::npos) << said;
      if (status != 0) {
        const Refusal refusal = conversion_refusal(said);
        EXPECT_EQ(refusal.file, projects() + c.refused_in) << said;
        if (c.line < 0) {
          EXPECT_EQ(refusal.line, run_line) << said;
          EXPECT_GT(run_line, 0);
        } else {
          EXPECT_EQ(refusal.line, c.line) << said;
        }
      }
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    if (c.line > 0) {
      const std::string run_log = read_whole_file(projects() + "p.res/Kavrelin_log.txt");
      const std::string n = std::to_string(c.line);
      EXPECT_TRUE(run_log.find("Line #" + n + " ") != std::string::npos ||
                  run_log.find("line " + n + " ") != std::string::npos ||
                  run_log.find("line " + n + ",") != std::string::npos ||
                  run_log.find("line " + n + ".") != std::string::npos ||
                  run_log.find("line " + n + ";") != std::string::npos)
          << run_log;
    }
    if (c.read.empty()) continue;

    // Back from Quenzal: the labels and the distances, at its 5 decimals. The
    // distance file takes the marker name beside an external file read.
    const std::string distances = projects() + "Defined In project file";
    ASSERT_EQ(translate("Quenzal", "Kavrelin", "p.Quenzal", "from_quenzal.kzp", {distances, projects() + "north"}), 0)
        << log();
    // The run's answer on the matrix come back.
    EXPECT_EQ(own_matrix_fst(projects() + "from_quenzal.kzp"), "0.18699");
    EXPECT_EQ(run_reads(projects() + "from_quenzal.kzp",
                        [](const DistMat& m) {
                          std::string labels;
                          for (int i = 0; i < m.label_count; ++i) labels += std::string(m.labels[i].text) + " ";
                          return labels + triangle(m, all_rows(m.dim), 5);
                        }),
              "h1 h2 h3 h4 " + c.read);
    // Back from Mega: a row a sequence written, each haplotype's copies
    // named by its name and the copy's number.
    ASSERT_EQ(translate("Mega", "Kavrelin", "p.Mega", "from_mega.kzp"), 0) << log();
    EXPECT_EQ(converter_reads(projects() + "from_mega.kzp",
                        [](const DistMat& m) {
                          std::string text;
                          for (int i = 0; i < m.label_count; ++i) {
                            const std::string label = m.labels[i].text;
                            text += (i > 0 ? "/" : "") + label.substr(0, 2) + ":";
                            for (int j = 0; j <= i; ++j) {
                              char value[32];
                              std::snprintf(value, sizeof value, " %.3f", m(i, j));
                              text += value;
                            }
                          }
                          return text;
                        }),
              run_reads(projects() + "p.kzp", [](const DistMat& m) {
                // The written sequences: h1 3, h2 1 (north), h3 2, h4 2 (south), h1 1, h3 1, h4 2 (isle); Mega
                // merges the samples.
                const std::vector<int> rows = {0, 0, 0, 1, 2, 2, 3, 3, 0, 2, 3, 3};
                std::string text;
                for (std::size_t i = 0; i < rows.size(); ++i) {
                  text += (i > 0 ? "/" : "") + std::string(m.labels[rows[i]].text) + ":";
                  for (std::size_t j = 0; j <= i; ++j) {
                    char value[32];
                    std::snprintf(value, sizeof value, " %.3f", m(rows[i], rows[j]));
                    text += value;
                  }
                }
                return text;
              }));
  }
}

// A line the run takes for a section's header is read as that header, and a
// line holding a header that no reader takes as it stands (a misspelt one, one
// with a bracket missing, one after a closing brace on its line, outside
// quotation marks) is refused at its line: by the run, by every conversion and
// by the window's outline of the project alike, which shows the groups of a
// structure whose header the run reads. So is a sample's data with no name.
TEST_F(TranslateMatrices, AHeaderLineIsReadOrRefusedAlikeByEveryReader) {
  const std::string own = read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / "dna_own_matrix.kzp");
  write_project(own, "");
  const std::string own_fst = own_matrix_fst(projects() + "p.kzp");
  ASSERT_NE(own_fst, "none");
  const struct {
    const char* what;
    std::string project;
    long refused;      // the line refused; 0: read
    bool mantel;       // the Mantel section read
    bool own_figures;  // the FST of dna_own_matrix.kzp as it stands
    int groups;        // in the window's outline: the structure's, where the run reads its header
  } cases[] = {
      {"a misspelt header after the samples", with_lines("dna_own_matrix.kzp", 54, 54, {"  [[Structur]]"}), 54,
       false, false, 0},
      {"a header after a sample's closing brace", with_lines("dna_own_matrix.kzp", 52, 54, {"    }  [[Structure]]"}),
       52, false, false, 0},
      {"a header on a sample's closing brace", with_lines("dna_own_matrix.kzp", 52, 54, {"    }[[Structure]]"}), 52,
       false, false, 0},
      {"a Mantel header after a sample's closing brace",
       with_lines("dna_five_mantel.kzp", 47, 49, {"    }  [[Mantel]]"}), 47, false, false, 0},
      {"a misspelt Mantel header", with_lines("dna_five_mantel.kzp", 49, 49, {"  [[Mantell]]"}), 49, false, false, 0},
      {"a Mantel header between spaced brackets", with_lines("dna_five_mantel.kzp", 49, 49, {"  [[ Mantel ]]"}), 0,
       true, false, 0},
      // A brace between quotation marks is text.
      {"a title holding a brace and [Data]", replaced(own, 4, 4, {"  Title = \"Lakes {2024} [Data]\""}), 0, false,
       true, 1},
      {"a title holding a brace and a header word",
       replaced(own, 4, 4, {"  Title = \"Coasts {mtDNA} [see the DistanceMatrix notes]\""}), 0, false, true, 1},
      {"a title holding a brace glued to a header", replaced(own, 4, 4, {"  Title = \"}[[Samples]]\""}), 0, false,
       true, 1},
      {"a sample's name holding a brace and [Data]",
       replaced(replaced(own, 57, 57, {"    Group = { \"north harbour {1} [Data]\" \"south\" \"isle\" }"}), 34, 34,
                {"    SampleName = \"north harbour {1} [Data]\""}),
       0, false, true, 1},
      {"a structure's name holding a brace and [Profile]",
       replaced(own, 55, 55, {"    StructureName = \"groups {2} [Profile]\""}), 0, false, true, 1},
      {"a structure without its StructureName line", replaced(own, 55, 55, {}), 0, false, true, 1},
      // A header with a bracket missing is no section's: refused at its line, never passed over with its lines.
      {"a structure's header with a bracket missing", replaced(own, 54, 54, {"  [[Structur]"}), 54, false, false, 0},
      {"a structure's header with a bracket missing",
       replaced(own, 54, 54, {"  [Structure"}), 54, false, false, 0},
      {"a matrix's header misspelt with a bracket missing", replaced(own, 21, 21, {"  [[DistanceMatri]"}), 21, false,
       false, 1},
      // A sample's data with no name above them: refused at their line.
      {"a sample's block with its SampleName misspelt", replaced(own, 40, 40, {"    SamplName = \"south\""}), 42,
       false, false, 1},
      {"a sample's block without its SampleName line", replaced(own, 40, 40, {}), 41, false, false, 1},
      // A section's name with its brackets misshapen, or with a stray word: refused at its line.
      {"[[Structure}}", replaced(own, 54, 54, {"  [[Structure}}"}), 54, false, false, 0},
      {"[[Structure}]", replaced(own, 54, 54, {"  [[Structure}]"}), 54, false, false, 0},
      {"[{Structure]]", replaced(own, 54, 54, {"  [{Structure]]"}), 54, false, false, 0},
      {"Structure]]", replaced(own, 54, 54, {"  Structure]]"}), 54, false, false, 0},
      {"[[Structure 2", replaced(own, 54, 54, {"  [[Structure 2"}), 54, false, false, 0},
      {"[[Structure-2", replaced(own, 54, 54, {"  [[Structure-2"}), 54, false, false, 0},
      {"[[1", replaced(own, 54, 54, {"  [[1"}), 54, false, false, 0},
      {"[S[tructure]]", replaced(own, 54, 54, {"  [S[tructure]]"}), 54, false, false, 0},
      {"[[Mantel}]", with_lines("dna_five_mantel.kzp", 49, 49, {"  [[Mantel}]"}), 49, false, false, 0},
      {"Mantel]]", with_lines("dna_five_mantel.kzp", 49, 49, {"  Mantel]]"}), 49, false, false, 0},
      {"a header after words after a sample's closing brace", replaced(own, 52, 54, {"    } end [[Structure]]"}), 52,
       false, false, 0},
      {"a header after a quoted word after a sample's closing brace",
       replaced(own, 52, 54, {"    }  \"x\" [[Structure]]"}), 52, false, false, 0},
      // Below the samples' header, a structure or Mantel header in a quoted name ends its section there: refused
      // at its line, not at the end for the keywords that its section then lacks.
      {"a structure's name holding a brace and the Mantel header",
       replaced(own, 55, 55, {"    StructureName = \"x } [[Mantel]]\""}), 55, false, false, 1},
      {"a sample's name holding a brace and the structure's header",
       replaced(own, 34, 34, {"    SampleName = \"N } [[Structure]] h\""}), 34, false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_project(c.project, "");
    const std::string path = projects() + "p.kzp";

    ProgramFolder runner;
    EXPECT_EQ(kavr_test::run_project(runner, path), c.refused > 0 ? 1 : 0) << runner.err();
    const std::string run_log = read_whole_file(projects() + "p.res/Kavrelin_log.txt");
    if (c.refused > 0) {
      EXPECT_NE(run_log.find("\tProject file, Line #" + std::to_string(c.refused) + " : "), std::string::npos)
          << run_log;
    } else {
      EXPECT_EQ(run_log.find("Reading mantel section") != std::string::npos, c.mantel) << run_log;
    }
    if (c.own_figures) {
      EXPECT_EQ(own_matrix_fst(path), own_fst);
    }

    // A refusal comes before any target is judged: every one refuses alike. A project read converts into the
    // targets that carry its data, haplotypes without a structure.
    const std::vector<const char*> formats =
        c.refused > 0 ? std::vector<const char*>{"Genepop", "Phylip", "Mega", "Biosys", "Quenzal"}
                      : std::vector<const char*>{"Phylip", "Mega"};
    for (const char* format : formats) {
      SCOPED_TRACE(format);
      const int status = translate("Kavrelin", format, "p.kzp", std::string("p.") + format);
      const std::string said = log();
      EXPECT_EQ(status, c.refused > 0 ? 1 : 0) << said;
      if (c.refused > 0) {
        const Refusal refusal = conversion_refusal(said);
        EXPECT_EQ(refusal.file, path) << said;
        EXPECT_EQ(refusal.line, c.refused) << said;
      } else {
        EXPECT_EQ(said.find("the [[Mantel]] section is left out") != std::string::npos, c.mantel) << said;
      }
    }

    ProjectOutline outline;
    int phase_known = 1;
    ASSERT_TRUE(scan_outline_file(path.c_str(), outline, phase_known));
    EXPECT_EQ(outline.refused_header_line, c.refused) << outline.refused_header;
    EXPECT_EQ(outline.mantel_section, c.mantel);
    EXPECT_EQ(outline.groups.item_count, c.groups);

    // Update Project places its section by the headers: with the groups edited, it refuses a header line where
    // the run does, with the run's words (a sample's data without a name hold no header); with the groups the
    // window read, a project the run refuses at any line the outline tells.
    const RewrittenProject update = rewritten_project(c.project, {{"north"}, {"south", "isle"}});
    const bool header_refused = outline.refused_header.find("SampleName") == std::string::npos;
    EXPECT_EQ(update.refused_line, header_refused ? c.refused : 0) << update.refusal;
    if (header_refused && c.refused > 0) {
      EXPECT_EQ(update.refusal, outline.refused_header);
    }
    EXPECT_EQ(rewritten_project(c.project, outline_groups(outline)).refused_line, c.refused);
  }
}

// A count is the number a run reads: "2e1" is 20 in the Quenzal file the
// conversion writes, and the project read back from it gives the run's FST
// of the project converted.
TEST_F(TranslateMatrices, CountsAreWrittenAsTheRunReadsThem) {
  write_project(with_lines("dna_own_matrix.kzp", 43, 43, {"      h3 2e1"}), "");
  const std::string fst = own_matrix_fst(projects() + "p.kzp");
  EXPECT_NE(fst, "none");
  ASSERT_EQ(translate("Kavrelin", "Quenzal", "p.kzp", "p.grp"), 0) << log();
  EXPECT_NE(read_whole_file(projects() + "north2.pop").find("\nh3  20\n"), std::string::npos)
      << read_whole_file(projects() + "north2.pop");
  ASSERT_EQ(translate("Quenzal", "Kavrelin", "p.grp", "back.kzp",
                      {projects() + "Defined In project file", projects() + "north"}),
            0)
      << log();
  EXPECT_EQ(own_matrix_fst(projects() + "back.kzp"), fst);
}

// How often `text` stands in `log`.
std::size_t times(const std::string& log, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// A conversion says what the run says of a matrix, once: labels in quotation marks, which name no haplotype, in
// the words of the line the run's AMOVA gives after its error (the Quenzal set written is then refused when read
// back); a negative distance in one warning, also when the Quenzal reader has read it, never as a reading error.
TEST_F(TranslateMatrices, AMatrixIsSaidOfOnceInTheRunsWords) {
  const std::string quoted = "\"h1\" \"h2\" \"h3\" \"h4\"";
  const std::string quotes_said =
      "the haplotype \"h1\" of the sample \"north\" has no label in the distance matrix written to \"" +
      projects() + "Defined In project file\", so reading the set back refuses it: it differs from the label "
      "\"\"h1\"\" only by quotation marks, which are part of a name in these files; write them without quotation "
      "marks.\n";
  const std::string negative_said = " is negative: a distance is zero or more. It is read as written.\n";
  const struct {
    const char* what;
    std::string project;
    std::string extern_file;  // m.txt beside it
    std::string said;         // once in the log of the conversion into Quenzal
    std::string said_back;    // once in the log of the conversion back; empty when it is refused
  } cases[] = {
      {"labels in quotation marks", own_matrix(inline_block(4, {quoted, "0", "2 0", "1 1 0", "3 3 2 0"})), "",
       quotes_said, ""},
      {"labels in quotation marks in an external file", own_matrix(extern_block(4)),
       quoted + "\n0\n2 0\n1 1 0\n3 3 2 0\n", quotes_said, ""},
      {"a negative distance", own_matrix(inline_block(4, {"h1 h2 h3 h4", "0", "2 0", "1 -0.0002 0", "3 3 2 0"})), "",
       "\tWarning in \"" + projects() + "p.kzp\", line 29: Distance #2 (\"-0.0002\")" + negative_said,
       // As the Quenzal set holds it, at 5 decimals.
       "\tWarning in \"" + projects() + "Defined In project file\", line 4: distance #2 (\"-0.00020\")" +
           negative_said},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_project(c.project, c.extern_file);
    ASSERT_EQ(translate("Kavrelin", "Quenzal", "p.kzp", "p.grp"), 0) << log();
    EXPECT_EQ(times(log(), c.said), 1u) << log();
    EXPECT_EQ(log().find("error while reading distance matrix"), std::string::npos) << log();

    const int back = translate("Quenzal", "Kavrelin", "p.grp", "back.kzp",
                               {projects() + "Defined In project file", projects() + "north"});
    if (c.said_back.empty()) {
      EXPECT_EQ(back, 1);
      EXPECT_NE(log().find("only by quotation marks"), std::string::npos) << log();
      continue;
    }
    EXPECT_EQ(back, 0) << log();
    EXPECT_EQ(times(log(), c.said_back), 1u) << log();
    EXPECT_EQ(times(log(), "is negative"), 1u) << log();
    EXPECT_EQ(log().find("error while reading distance matrix"), std::string::npos) << log();
  }
}

// The Mantel test's section of the page of a run of the project at `path`
// (no permutations): its matrices and figures, from its title to the end of
// the run; "none" where the page holds none.
std::string mantel_figures(const std::string& path) {
  const std::string page = page_of_run(path, [](settings& s) {
    s.TaskNumber = 1024 | 65536;
    s.NumPermutationsFST = 0;
    s.NumPermMantel = 0;
  });
  const std::size_t from = page.find("== MATRIX CORRELATION ANALYSIS");
  const std::size_t to = page.find("END OF RUN NUMBER", from);
  return from == std::string::npos || to == std::string::npos ? "none" : page.substr(from, to - from);
}

// The Mantel section's matrices, read by the run's reader of that section:
// a full square is its lower triangle (the run warns of each row), a row
// without its diagonal is refused at its line, as the run refuses it; an
// external file read past its byte-order mark. Its "MatrixSize" and
// "MatrixNumber" are read from their lines by the run's rule: the number
// after "=", cut to a whole number, or a refusal at the line in the run's
// words. A matrix read gives the Mantel test's figures of the matrix as it is.
TEST_F(TranslateMatrices, MantelMatricesAreReadAsTheRunReadsThem) {
  const struct Fixture {
    const char* name;
    int header_line;          // the line "[[Mantel]]"
    int keyword_line;         // the line "MatrixSize", "MatrixNumber" the next
    int first_row, last_row;  // the first matrix's rows
  } five = {"dna_five_mantel.kzp", 49, 51, 55, 59}, three = {"microsat_mantel_three.kzp", 55, 57, 61, 64};
  const struct {
    const char* what;
    Fixture fixture;
    std::vector<std::string> keywords;  // in place of "MatrixSize" and "MatrixNumber", where given
    std::vector<std::string> rows;      // in place of the first matrix's rows, where given
    int refused_at;                     // the line where both refuse the project; 0: both read it
    std::string read;  // "<MatrixSize> <MatrixNumber>" as both read them; where refused, the words both say
    std::string extern_file = "";  // x1.txt, which the line 'DistMatMantel = EXTERN "x1.txt"' names in place of
                                   // the first matrix (lines 54 to 60 of the five), where given
  } cases[] = {
      {"as it is", five, {}, {}, 0, "5 2"},
      {"a full square", five, {},
       {"0 12 30 41 25", "12 0 20 35 28", "30 20 0 16 33", "41 35 16 0 22", "25 28 33 22 0"}, 0, "5 2"},
      {"a row without its diagonal", five, {}, {"0", "12", "30 20 0", "41 35 16 0", "25 28 33 22 0"}, 56,
       "Unable to read distance #2"},
      {"an external file with a byte-order mark", five, {}, {}, 0, "5 2",
       "\xEF\xBB\xBF" "0\n12 0\n30 20 0\n41 35 16 0\n25 28 33 22 0\n"},
      {"a size written 5.0", five, {"    MatrixSize = 5.0", "    MatrixNumber = 2"}, {}, 0, "5 2"},
      {"a number written 2.5 before a comment", five, {"    MatrixSize = 5", "    MatrixNumber = 2.5 # Y, X1"}, {}, 0,
       "5 2"},
      {"three matrices written 3.0", three, {"    MatrixSize = 4.0", "    MatrixNumber = 3.0"}, {}, 0, "4 3"},
      {"a size line without \"=\"", five, {"    MatrixSize 5", "    MatrixNumber = 2"}, {}, 51,
       "Missing '=' sign after keyword \"MatrixSize\""},
      {"a number line with a colon", five, {"    MatrixSize = 5", "    MatrixNumber: 2"}, {}, 52,
       "Missing '=' sign after keyword \"MatrixNumber\""},
      {"a size of 2", five, {"    MatrixSize = 2", "    MatrixNumber = 2"}, {}, 51,
       "Value of MatrixSize needs to be at least 3"},
      {"a size that is no number", five, {"    MatrixSize = five", "    MatrixNumber = 2"}, {}, 51,
       "\"five\" is no number: write it in digits. Aborting reading project."},
      {"no matrices", five, {"    MatrixSize = 5", "    MatrixNumber = 0"}, {}, 52,
       "Invalid value (0) assigned to MatrixNumber"},
      {"four matrices", three, {"    MatrixSize = 4", "    MatrixNumber = 4"}, {}, 58,
       "Invalid value (4) assigned to MatrixNumber"},
      {"an external file of a byte-order mark only", five, {}, {}, 54,
       "External file \"x1.txt\" listed on line 54 holds nothing but a byte-order mark: it must hold the lines that "
       "the block of DistMatMantel would hold between its braces. Aborting reading project.",
       "\xEF\xBB\xBF"},
  };
  const auto size_and_number = [](const Project& p) {
    return std::to_string(p.mantel.MatrixSize) + " " + std::to_string(p.mantel.MatrixNumber);
  };
  std::string figures;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Fixture& f = c.fixture;
    std::string text = read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / f.name);
    // The keywords stand before the rows: a replacement of either leaves the other's lines where they were.
    if (!c.rows.empty()) text = replaced(text, f.first_row, f.last_row, c.rows);
    if (!c.extern_file.empty()) {
      text = replaced(text, f.first_row - 1, f.last_row + 1, {"    DistMatMantel = EXTERN \"x1.txt\""});
      TempFolder::write(projects() + "x1.txt", c.extern_file);
    }
    if (!c.keywords.empty()) text = replaced(text, f.keyword_line, f.keyword_line + 1, c.keywords);
    TempFolder::write(projects() + "mantel.kzp", text);
    const int status = c.refused_at == 0 ? 0 : 1;
    ProgramFolder runner;
    EXPECT_EQ(kavr_test::run_project(runner, projects() + "mantel.kzp"), status) << runner.err();
    const std::string run_log = read_whole_file(projects() + "mantel.res/Kavrelin_log.txt");
    // A file that holds alleles of several characters (the microsatellites of the three).
    EXPECT_EQ(translate("Kavrelin", "Genepop", "mantel.kzp", "mantel.gen"), status) << log();
    if (status == 0) {
      // No format but a project's carries the section: the log says it is left out.
      EXPECT_NE(log().find("\tWarning in \"" + projects() + "mantel.kzp\", line " + std::to_string(f.header_line) +
                           ": the [[Mantel]] section is left out: a Genepop file carries no Mantel matrices.\n"),
                std::string::npos)
          << log();
      EXPECT_EQ(run_reads(projects() + "mantel.kzp", size_and_number), c.read);
      // The reader's copy of the project stands apart from the project's external files.
      if (c.extern_file.empty()) {
        EXPECT_EQ(converter_reads(projects() + "mantel.kzp", size_and_number), c.read);
      }
      if (&f == &five) {
        const std::string read = mantel_figures(projects() + "mantel.kzp");
        EXPECT_NE(read, "none");
        if (figures.empty()) figures = read;
        EXPECT_EQ(read, figures);
      }
      continue;
    }
    EXPECT_EQ(run_refusal_line(run_log), c.refused_at) << run_log;
    const Refusal refusal = conversion_refusal(log());
    EXPECT_EQ(refusal.file, projects() + "mantel.kzp") << log();
    EXPECT_EQ(refusal.line, c.refused_at) << log();
    EXPECT_NE(run_log.find(c.read), std::string::npos) << run_log;
    EXPECT_NE(log().find(c.read), std::string::npos) << log();
  }
}

// dna_own_matrix.kzp with its haplotypes numbered 1 to 4, as vegan's sites are, and the lines of its matrix from
// "MatrixSize" to the closing brace given.
std::string numbered_own_matrix(const std::vector<std::string>& lines) {
  return std::regex_replace(own_matrix(lines), std::regex(R"(\bh([1-4])\b)"), "$1");
}

// The figures of a Mantel section of a page: "Mean value Y" to "Determination of Y by X1(%)", by name.
std::map<std::string, double> mantel_statistics(const std::string& section) {
  static const std::regex figure(R"(([A-Za-z][^:]*[^ :]) +: (-?[0-9.]+))");
  std::map<std::string, double> figures;
  std::istringstream lines(section);
  std::smatch m;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, m, figure)) figures[m[1].str()] = std::stod(m[2].str());
  return figures;
}

// R's writers of matrices, as a user calls them on a matrix between haplotypes or plots numbered 1 to n:
// write.table's row names (row.names = TRUE, its default) before each row, with or without the diagonal, read as
// distances would shift every row, and a full square under its line of column names would leave a row after the
// last; each is refused at its line by the run and by every conversion, in the run's words. A Mantel matrix's
// diagonal is free: a similarity with 1s there runs, with vegan's figures.
TEST_F(TranslateMatrices, RsMatrixWritersAreReadOrRefusedAtTheirLine) {
  // write.table(L, quote = FALSE, na = "") of the documented matrix with its diagonal (T1) and without it (T2), and
  // write.table(L, quote = FALSE) of the full square, as R 4 writes them.
  const std::vector<std::string> with_diagonal = {"1 2 3 4", "1 0   ", "2 2 0  ", "3 1 1 0 ", "4 3 3 2 0"};
  const std::vector<std::string> without_diagonal = {"1 2 3 4", "1    ", "2 2   ", "3 1 1  ", "4 3 3 2 "};
  const std::vector<std::string> full_square = {"1 2 3 4", "1 0 2 1 3", "2 2 0 1 3", "3 1 1 0 2", "4 3 3 2 0"};
  const auto lines_of = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  };
  const std::string mantel = read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / "dna_five_mantel.kzp");
  // Its first matrix stands on lines 55 to 59, its DistMatMantel line on 54.
  const std::vector<std::string> five_rows = {"0", "12 0", "30 20 0", "41 35 16 0", "25 28 33 22 0"};
  const auto mantel_rows = [&](const std::vector<std::string>& rows) { return replaced(mantel, 55, 59, rows); };
  const std::string mantel_extern = replaced(mantel, 54, 60, {"    DistMatMantel = EXTERN \"m.txt\""});
  const std::string row_names = "each row may begin with its label, as R's write.table writes rows unless "
                                "row.names = FALSE";
  const struct {
    const char* what;
    std::string project;
    std::string extern_file;  // m.txt beside it, where given
    const char* refused_in;   // the file where both refuse it; null when both read it
    long line;
    std::string words;        // what both say there
  } cases[] = {
      {"numbered labels without row names", numbered_own_matrix(inline_block(4, {"1 2 3 4", "0", "2 0", "1 1 0",
                                                                                 "3 3 2 0"})),
       "", nullptr, 0, ""},
      {"numbered labels with row names", numbered_own_matrix(inline_block(4, with_diagonal)), "", "p.kzp", 27,
       "holds \"1\" as the distance of \"1\" to itself (distance #1); a distance to itself is 0: " + row_names},
      {"numbered labels with row names, without the diagonal",
       numbered_own_matrix(inline_block(4, without_diagonal)), "", "p.kzp", 27,
       "holds \"1\" as the distance of \"1\" to itself (distance #1); a distance to itself is 0: " + row_names},
      {"numbered labels with row names in an external file", numbered_own_matrix(extern_block(4)),
       lines_of(with_diagonal), "m.txt", 2, row_names},
      {"a full square with row names", numbered_own_matrix(inline_block(4, full_square)), "", "p.kzp", 27,
       row_names},
      {"a diagonal of 0.5", own_matrix(inline_block(4, {"h1 h2 h3 h4", "0.5", "2 0.5", "1 1 0.5", "3 3 2 0.5"})),
       "", "p.kzp", 27, "holds \"0.5\" as the distance of \"h1\" to itself (distance #1); a distance to itself is 0"},
      {"a Mantel full square under a line of column names",
       mantel_rows({"1 2 3 4 5", "0 12 30 41 25", "12 0 20 35 28", "30 20 0 16 33", "41 35 16 0 22",
                    "25 28 33 22 0"}),
       "", "mantel.kzp", 60,
       "holds distances after the last of the 5 rows of the matrix (line 59): its first row (line 55) holds 5 words "
       "where it holds 1 distance, as a line of labels above the rows would, which R's write.table writes unless "
       "col.names = FALSE"},
      {"Mantel rows with row names", mantel_rows({"1 0", "2 12 0", "3 30 20 0", "4 41 35 16 0", "5 25 28 33 22 0"}),
       "", "mantel.kzp", 55, "every row up to line 59 holds one word more than its distances: " + row_names},
      {"a Mantel full square with row names",
       mantel_rows({"1 0 12 30 41 25", "2 12 0 20 35 28", "3 30 20 0 16 33", "4 41 35 16 0 22",
                    "5 25 28 33 22 0"}),
       "", "mantel.kzp", 55, "a full row of the matrix holds 5 distances, as does every row up to line 59"},
      {"a Mantel row after the last", mantel_rows({"0", "12 0", "30 20 0", "41 35 16 0", "25 28 33 22 0",
                                                   "9 9 9 9 9 0"}),
       "", "mantel.kzp", 60, "holds distances after the last of the 5 rows of the matrix (line 59)."},
      {"a Mantel row after the last in an external file", mantel_extern,
       lines_of(five_rows) + "# plot 6\n9 9 9 9 9 0\n", "m.txt", 7,
       "holds distances after the last of the 5 rows of the matrix (line 5)."},
      {"Mantel rows in an external file with notes after them", mantel_extern, lines_of(five_rows) + "plots 1-5\n",
       nullptr, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool is_mantel = c.project.find("[[Mantel]]") != std::string::npos;
    const std::string name = is_mantel ? "mantel.kzp" : "p.kzp";
    fs::remove_all(projects());
    fs::create_directories(projects());
    TempFolder::write(projects() + name, c.project);
    if (!c.extern_file.empty()) TempFolder::write(projects() + "m.txt", c.extern_file);
    const int status = c.refused_in ? 1 : 0;

    ProgramFolder runner;
    EXPECT_EQ(kavr_test::run_project(runner, projects() + name), status) << runner.err();
    const std::string run_log = read_whole_file(projects() + (is_mantel ? "mantel" : "p") + ".res/Kavrelin_log.txt");
    if (c.refused_in) {
      EXPECT_EQ(run_refusal_line(run_log), c.line) << run_log;
      EXPECT_NE(run_log.find(c.words), std::string::npos) << run_log;
    } else if (!is_mantel) {
      EXPECT_EQ(own_matrix_fst(projects() + name), "0.18699");
    }
    // The Mantel projects hold no structure, which a Quenzal set needs.
    for (const char* format : is_mantel ? std::vector<const char*>{"Phylip", "Mega"}
                                        : std::vector<const char*>{"Quenzal", "Phylip"}) {
      SCOPED_TRACE(format);
      EXPECT_EQ(translate("Kavrelin", format, name, std::string("out.") + format), status) << log();
      if (!c.refused_in) continue;
      const Refusal refusal = conversion_refusal(log());
      EXPECT_EQ(refusal.file, projects() + c.refused_in) << log();
      EXPECT_EQ(refusal.line, c.line) << log();
      EXPECT_NE(log().find(c.words), std::string::npos) << log();
      EXPECT_EQ(log().find("dum_kav"), std::string::npos) << log();
    }
  }

  // Back from Quenzal: a distance file that R wrote with its row names is refused at its line.
  fs::remove_all(projects());
  fs::create_directories(projects());
  TempFolder::write(projects() + "p.kzp", numbered_own_matrix(inline_block(4, {"1 2 3 4", "0", "2 0", "1 1 0",
                                                                               "3 3 2 0"})));
  ASSERT_EQ(translate("Kavrelin", "Quenzal", "p.kzp", "p.grp"), 0) << log();
  const std::string distances = projects() + "Defined In project file";
  for (const auto& rows : {with_diagonal, without_diagonal}) {
    TempFolder::write(distances, lines_of(rows));
    EXPECT_EQ(translate("Quenzal", "Kavrelin", "p.grp", "back.kzp", {distances, projects() + "north"}), 1) << log();
    const Refusal refusal = conversion_refusal(log());
    EXPECT_EQ(refusal.file, distances) << log();
    EXPECT_EQ(refusal.line, 2) << log();
    EXPECT_NE(log().find(row_names), std::string::npos) << log();
    EXPECT_FALSE(fs::exists(projects() + "back.kzp"));
  }

  // A Mantel similarity with 1s on its diagonal: the test uses the cells below it, whose figures vegan, ade4 and
  // lm give (oracle/mantel_ones_vegan.R); the run and a conversion read it.
  const std::string custom = read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / "dna_custom_y.kzp");
  TempFolder::write(projects() + "ones.kzp", replaced(custom, 50, 54, {"1", "3 1", "7 5 1", "12 9 4 1", "8 11 2 6 1"}));
  EXPECT_EQ(translate("Kavrelin", "Phylip", "ones.kzp", "ones.phy"), 0) << log();
  const std::map<std::string, double> figures = mantel_statistics(mantel_figures(projects() + "ones.kzp"));
  const std::pair<const char*, double> vegan[] = {
      {"Correlation coefficient (rY1)", 0.99054105891380406},  // vegan::mantel, ade4::mantel.rtest
      {"Regression coefficient (bY1)", 0.077972027972027944},  // lm
      {"Determination of Y by X1(%)", 0.99054105891380406 * 0.99054105891380406},
      {"Mean value Y", 0.485},
      {"Sums of squares Y", 0.62025},
      {"Mean value  X1", 6.7},
      {"Sums of squares X1", 100.1},
      {"ZY1", 40.3},
      {"Sum of products (SP(Y,X1))", 7.805},
  };
  for (const auto& [figure, value] : vegan) {
    SCOPED_TRACE(figure);
    ASSERT_EQ(figures.count(figure), 1u);
    EXPECT_NEAR(figures.at(figure), value, 5e-7);
  }
}

// A Mega matrix's numbers by the run's rule: ".5", "+1" and "2." read as a run
// reads them; "0x10" and "0,5" are refused at the Mega file's line in the
// run's words, never naming the converter's temporary project.
TEST_F(TranslateMatrices, MegaDistancesByTheRunsNumberRule) {
  const std::string head = "#mega\nTITLE: t\n\n#s1 ACGT\n#s2 ACGA\n#s3 ACCA\n\n\n";
  TempFolder::write(projects() + "read.meg", head + ".5\n+1 2.\n");
  ASSERT_EQ(translate("Mega", "Kavrelin", "read.meg", "read.kzp"), 0) << log();
  EXPECT_EQ(converter_reads(projects() + "read.kzp", [](const DistMat& m) { return triangle(m, all_rows(m.dim), 3); }),
            "0.000/0.500 0.000/1.000 2.000 0.000");
  // Before the samples, where a run reads it too.
  EXPECT_EQ(run_reads(projects() + "read.kzp", [](const DistMat& m) { return triangle(m, all_rows(m.dim), 3); }),
            "0.000/0.500 0.000/1.000 2.000 0.000");
  for (const std::string& number : {std::string("0x10"), std::string("0,5")}) {
    SCOPED_TRACE(number);
    TempFolder::write(projects() + "bad.meg", head + ".5\n+1 " + number + "\n");
    EXPECT_EQ(translate("Mega", "Phylip", "bad.meg", "bad.phy"), 1);
    const std::string said = log();
    const Refusal refusal = conversion_refusal(said);
    EXPECT_EQ(refusal.file, projects() + "bad.meg") << said;
    EXPECT_EQ(refusal.line, 10) << said;
    EXPECT_NE(said.find("Bad value (\"" + number + "\") for distance #2."), std::string::npos) << said;
    EXPECT_EQ(said.find("dum_kav"), std::string::npos) << said;
    EXPECT_EQ(err().find("dum_kav"), std::string::npos) << err();
    EXPECT_NE(err().find("bad.meg\", line 10"), std::string::npos) << err();
  }
}

// Distances that a target's fixed decimals write as 0 are counted in one
// warning of the log, with the smallest of them.
TEST_F(TranslateMatrices, DistancesWrittenAsZeroAreSaid) {
  TempFolder::write(projects() + "small.kzp",
                    own_matrix(inline_block(4, {"h1 h2 h3 h4", "0", "1e-7 0", "2.4e-7 3e-6 0", "0.2 4e-4 6e-6 0"})));
  ASSERT_EQ(translate("Kavrelin", "Quenzal", "small.kzp", "small.grp"), 0) << log();
  EXPECT_NE(log().find("\tWarning in \"" + projects() +
                       "Defined In project file\": 3 distances other than 0 are written as 0 at the 5 decimals this "
                       "file holds; the smallest is 1e-07.\n"),
            std::string::npos)
      << log();
  // Mega writes a row a sequence: h1 is written 4 times, h3 3 times, h4 4.
  ASSERT_EQ(translate("Kavrelin", "Mega", "small.kzp", "small.meg"), 0) << log();
  const std::string said = log();
  const std::size_t warning = said.find("\tWarning in \"" + projects() + "small.meg\": ");
  ASSERT_NE(warning, std::string::npos) << said;
  EXPECT_NE(said.find("distances other than 0 are written as 0 at the 3 decimals this file holds; the smallest is "
                      "1e-07.\n",
                      warning),
            std::string::npos)
      << said;
  // A project whose distances all show is said nothing of.
  TempFolder::write(projects() + "whole.kzp",
                    own_matrix(inline_block(4, {"h1 h2 h3 h4", "0", "2 0", "1 1 0", "3 3 2 0"})));
  ASSERT_EQ(translate("Kavrelin", "Quenzal", "whole.kzp", "whole.grp"), 0) << log();
  EXPECT_EQ(log().find("written as 0"), std::string::npos) << log();
}

}  // namespace
