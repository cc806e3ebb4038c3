// A project's own distance matrix through kavrcore, read one way inline and in an EXTERN file (the run reads the
// EXTERN file's normalised copy): rows with their diagonal that an empty first row turned into rows without it are
// refused at their line, naming an EXTERN file as the project names it; the layouts a user writes give the AMOVA
// the FST that tests/data/run/crosscheck/own_matrix.py computes by hand, also after a byte-order mark; a negative
// distance is read as written, with a warning line and no report; labels in quotation marks are named.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

struct MatrixCase;

class OwnMatrixRun : public ::testing::Test, public ProgramFolder {
 protected:
  // The one-group AMOVA on the project's own matrix, no permutations.
  static void amova_on_own_matrix(settings& s) {
    s.TaskNumber = 512;
    s.HaplAMOVA = 1;
    s.NumPermutationsAMOVA = 0;
    s.ComputeDistanceMatrixAMOVA = 0;
  }

  // A project run with its own settings: `text` as "projects/<name>.kzp", the files `extern_files` (name as the
  // project names it, content) beside it. Its path.
  std::string add_project(const std::string& name, const std::string& text,
                          const std::vector<std::pair<std::string, std::string>>& extern_files = {}) {
    const std::string path = dir + "projects/" + name + ".kzp";
    TempFolder::write(path, text);
    for (const auto& [file, content] : extern_files) {
      fs::create_directories(fs::path(dir + "projects/" + file).parent_path());
      TempFolder::write(dir + "projects/" + file, content);
    }
    write_settings(dir + "projects/" + name + ".kzs", amova_on_own_matrix);
    run_lines.insert(run_lines.end(), {path, "0", "0"});
    return path;
  }

  void write_runs() {
    std::vector<std::string> lines = {dir, "use_ass_settings"};
    lines.insert(lines.end(), run_lines.begin(), run_lines.end());
    lines.push_back("end");
    write_run_file(lines);
  }

  // The FST the page of project `name` prints, right-aligned in 13 columns, as found there.
  bool page_shows_fst(const std::string& name, const std::string& fst) const {
    const std::string field = std::string(13 - fst.size(), ' ') + fst;
    return page_of(name).find(" Fixation Index      FST :" + field + "\n") != std::string::npos;
  }

  // The project of a case below, with its EXTERN file when it names one.
  void add_case(const MatrixCase& c);

  std::vector<std::string> run_lines;
};

// tests/data/run/dna_own_matrix.kzp (its block on lines 26 to 30, "MatrixData" on line 25) with another size and
// block: `block` inline (its lines as given, then "}"), or, when `extern_name` is given, the line
// 'MatrixData = EXTERN "<extern_name>"' naming a file of those lines.
std::string own_matrix_project(int size, const std::string& block, const std::string& extern_name = "") {
  std::string text = read_whole_file(fs::path(KAVR_TEST_DATA) / "run" / "dna_own_matrix.kzp");
  const std::string old_block =
      "    MatrixData = {\n      h1 h2 h3 h4\n      0\n      2 0\n      1 1 0\n      3 3 2 0\n    }\n";
  const std::size_t at = text.find(old_block);
  EXPECT_NE(at, std::string::npos);
  text.replace(at, old_block.size(),
               extern_name.empty() ? "    MatrixData = {\n" + block + "    }\n"
                                   : "    MatrixData = EXTERN \"" + extern_name + "\"\n");
  const std::string old_size = "MatrixSize = 4";
  text.replace(text.find(old_size), old_size.size(), "MatrixSize = " + std::to_string(size));
  return text;
}

struct MatrixCase {
  const char* name;
  int size;
  std::string block;        // the block's lines (labels, rows), inline or in the EXTERN file
  const char* extern_name;  // the EXTERN file as the project names it; empty: inline
  std::string said;         // the log's sentence: a refusal, or a warning
  const char* fst;          // the FST of a matrix that is read; empty when refused
  // Another text of the project written anew (`from` as the fixture holds it, `to`), with further files beside it.
  std::string from = "", to = "";
  std::vector<std::pair<std::string, std::string>> files = {};
  // The log's line that says which reading stopped.
  const char* stopped = "Problems in reading DistanceMatrix section";
};

void OwnMatrixRun::add_case(const MatrixCase& c) {
  std::string project = own_matrix_project(c.size, c.block, c.extern_name);
  if (!c.from.empty()) {
    const std::size_t at = project.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    project.replace(at, c.from.size(), c.to);
  }
  auto files = c.files;
  if (*c.extern_name != '\0') files.emplace_back(c.extern_name, c.block);
  add_project(c.name, project, files);
}

// The refusal of a NUL byte on line `line` (with its file), named `named`.
std::string nul_at(const std::string& line, const std::string& named) {
  return "\tLine " + line + " holds a NUL byte (\\x00) " + named +
         ": the line's text would end there, the words after it lost. Aborting reading project.\n";
}

const std::string kMatrix = "h1 h2 h3 h4\n0\n2 0\n1 1 0\n3 3 2 0\n";
const std::string kList = "      h1 ACGTACGA\n      h2 ACGTATGA\n      h3 TCGAATGC\n      h4 TTGAAAGC\n";

const std::string kRowsEndInZero =
    "as rows with their diagonal do, so a row may be missing: a matrix without its diagonals whose rows all end in "
    "0 cannot be told from one with its diagonals that lost a row, so write its rows with their diagonals. Aborting "
    "reading distance matrix.\n";

// The last row lost after an empty first row, every row then ending in 0 (so the rows came out without their
// diagonal), also with more labels than the size, and an empty first row made by a comment; rows double-spaced.
const MatrixCase kRefused[] = {
    {"lost_row", 4, "h1 h2 h3 h4\n\n0\n2 0\n1 1 0\n", "",
     "\tLine 30 holds the last of the 4 rows of the matrix, read without their diagonal from line 27 on, a blank "
     "line, which counts as a row; but every row after it ends in 0, " + kRowsEndInZero,
     ""},
    {"lost_row_extern", 4, "h1 h2 h3 h4\n\n0\n2 0\n1 1 0\n", "data/own.dis",
     "\tLine 5 of \"data/own.dis\" holds the last of the 4 rows of the matrix, read without their diagonal from line "
     "2 on, a blank line, which counts as a row; but every row after it ends in 0, " + kRowsEndInZero,
     ""},
    {"more_labels", 4, "h1 h2 h3 h4 h5\n\n0\n2 0\n1 1 0\n3 3 2 0\n", "",
     "\tLine 30 holds the last of the 4 rows of the matrix, read without their diagonal from line 27 on, a blank "
     "line, which counts as a row; but every row after it ends in 0, " + kRowsEndInZero,
     ""},
    {"more_labels_extern", 4, "h1 h2 h3 h4 h5\n\n0\n2 0\n1 1 0\n3 3 2 0\n", "more.dis",
     "\tLine 5 of \"more.dis\" holds the last of the 4 rows of the matrix, read without their diagonal from line 2 "
     "on, a blank line, which counts as a row; but every row after it ends in 0, " + kRowsEndInZero,
     ""},
    // A matrix without diagonals whose every row ends in 0 reads the same: it is written with its diagonals.
    {"zeros_without_diagonal", 2, "h1 h2\n\n0\n", "",
     "\tLine 28 holds the last of the 2 rows of the matrix, read without their diagonal from line 27 on, a blank "
     "line, which counts as a row; but every row after it ends in 0, " + kRowsEndInZero,
     ""},
    {"comment_row_extern", 4, "h1 h2 h3 h4\n  # the rows\n0\n2 0\n1 1 0\n", "comment.dis",
     "\tLine 5 of \"comment.dis\" holds the last of the 4 rows of the matrix, read without their diagonal from line 2 "
     "on, a comment line, which counts as a row; but every row after it ends in 0, " + kRowsEndInZero,
     ""},
    // Nothing lost: the last row stands after the shifted ones.
    {"comment_row_shifted", 4, "h1 h2 h3 h4\n# the rows\n0\n2 0\n1 1 0\n3 3 2 0\n", "",
     "\tLine 31 holds distances after the last of the 4 rows of the matrix (line 30): the rows are read out of "
     "place from line 27 on, a comment line, which counts as a row. Aborting reading distance matrix.\n",
     ""},
    {"double_spaced", 4, "h1 h2 h3 h4\n0\n\n2 0\n\n1 1 0\n\n3 3 2 0\n", "",
     "\tUnable to read distance #1 on line 28, a blank line, which counts as a row. Aborting reading distance "
     "matrix.\n",
     ""},
    {"double_spaced_extern", 4, "h1 h2 h3 h4\n0\n\n2 0\n\n1 1 0\n\n3 3 2 0\n", "double.dis",
     "\tUnable to read distance #1 on line 3 of \"double.dis\", a blank line, which counts as a row. Aborting reading "
     "distance matrix.\n",
     ""},
    // A NUL byte would end its line's text there, the rest of a row, a haplotype's sites or a sample's count lost,
    // the next line then blamed: refused at its line and column in the project or in its EXTERN file (tabs and
    // blanks counted as written, a NUL byte in a comment passed over), before any section is read.
    {"nul_byte", 4, "h1 h2 h3 h4\n0\n\t2\0 0\n1 1 0\n3 3 2 0\n"s, "", nul_at("28", "after \"2\", at column 3"), "", "",
     "", {}, "Error opening project"},
    {"nul_byte_extern", 4, "h1 h2 h3 h4 # h\0\n0\n2\0 0\n1 1 0\n3 3 2 0\n"s, "nul.dis",
     nul_at("3 of \"nul.dis\"", "after \"2\", at column 2"), "", "", "", {}, "Error opening project"},
    {"nul_byte_haplotype", 4, kMatrix, "", nul_at("16", "after \"ACGT\", at column 14"), "", "h2 ACGTATGA",
     "h2 ACGT\0ATGA"s, {}, "Error opening project"},
    {"nul_byte_haplotype_extern", 4, kMatrix, "", nul_at("2 of \"list.txt\"", "before any word, at column 1"), "",
     "{\n" + kList + "    }", "EXTERN \"list.txt\"", {{"list.txt", "h1 ACGTACGA\n\0h2 ACGTATGA\n"s}},
     "Error opening project"},
    {"nul_byte_sample", 4, kMatrix, "", nul_at("37", "after \"h1\", at column 9"), "", "      h1 3\n",
     "      h1\0 3\n"s, {}, "Error opening project"},
    {"nul_byte_sample_extern", 4, kMatrix, "", nul_at("1 of \"north.txt\"", "after \"h1\", at column 4"), "",
     "{\n      h1 3\n      h2 1\n    }", "EXTERN \"north.txt\"", {{"north.txt", "h1\t\0 3\nh2 1\n"s}},
     "Error opening project"},
    // After a byte-order mark the lines of an EXTERN file are counted as written.
    {"byte_order_mark_sample_refused_extern", 4, kMatrix, "",
     "\tHaplotype \"h9\" listed on line 2 of \"north_h9.txt\" is undefined. Aborting reading project.\n", "",
     "{\n      h1 3\n      h2 1\n    }", "EXTERN \"north_h9.txt\"", {{"north_h9.txt", "\xEF\xBB\xBFh1 3\nh9 1\n"}},
     "Problems in reading Samples section"},
    {"nul_byte_mantel", 4, kMatrix, "", nul_at("65", "after \"1\", at column 8"), "", "\"isle\" }\n",
     "\"isle\" }\n  [[Mantel]]\n    MatrixSize = 3\n    MatrixNumber = 2\n    YMatrix = \"fst\"\n"
     "    YMatrixLabels = { \"north\" \"south\" \"isle\" }\n    DistMatMantel = {\n      0\n      1\0 0\n      2 1 0\n"
     "    }\n    UsedYMatrixLabels = { \"north\" \"south\" \"isle\" }\n"s,
     {}, "Error opening project"},
};

TEST_F(OwnMatrixRun, RowsShiftedByAnEmptyFirstRowAreRefusedAtTheirLine) {
  for (const MatrixCase& c : kRefused) add_case(c);
  write_runs();
  EXPECT_NE(run(), 0);
  for (const MatrixCase& c : kRefused) {
    SCOPED_TRACE(c.name);
    const std::string log = log_of(c.name);
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    EXPECT_NE(log.find(c.stopped), std::string::npos) << log;
    EXPECT_EQ(page_of(c.name).find("Fixation Index"), std::string::npos);
    // Every refusal names the user's file, never the run's copy of it.
    EXPECT_EQ(log.find(std::string(".res/") + c.extern_name), std::string::npos) << log;
    // The copy is gone with the run.
    EXPECT_FALSE(*c.extern_name != '\0' && fs::exists(result_folder(c.name) + c.extern_name));
  }
}

// The line after the association's error.
const std::string kQuotedLabels =
    "\"Haplo_DB::associate_with1()\" : unable to associate Haplotype with a valid matrix LABEL\n"
    "\tThe haplotype \"h1\" has no label in the distance matrix: it differs from the label \"\"h1\"\" only by "
    "quotation marks, which are part of a name in these files; write them without quotation marks.\n";

// The layouts a user writes read as the matrix of dna_own_matrix.kzp, inline and in an EXTERN file as R's cat()
// writes one (a blank at the end of every line) or with tabs, CR LF line ends and comments: the EXTERN file reads as
// its lines would inline.
const MatrixCase kRead[] = {
    {"as_it_is", 4, "h1 h2 h3 h4\n0\n2 0\n1 1 0\n3 3 2 0\n", "", "", "0.18699"},
    {"as_it_is_extern", 4, "h1 h2 h3 h4\n0\n2 0\n1 1 0\n3 3 2 0\n", "as_it_is.dis", "", "0.18699"},
    {"without_diagonals", 4, "h1 h2 h3 h4\n\n2\n1 1\n3 3 2\n", "", "", "0.18699"},
    {"lone_zero_then_without", 4, "h1 h2 h3 h4\n0\n2\n1 1\n3 3 2\n", "", "", "0.18699"},
    {"without_diagonals_by_cat", 4, "h1 h2 h3 h4 \n \n2 \n1 1 \n3 3 2 \n", "", "", "0.18699"},
    {"without_diagonals_by_cat_extern", 4, "h1 h2 h3 h4 \n \n2 \n1 1 \n3 3 2 \n", "by_cat.dis", "", "0.18699"},
    {"tabs_crlf_comments_extern", 4, "h1\th2\th3\th4\r\n\r\n2 # h2\r\n1\t1\r\n3 3 2\t\r\n", "crlf.dis", "", "0.18699"},
    {"negative_distance", 4, "h1 h2 h3 h4\n0\n2 0\n1 -0.0002 0\n3 3 2 0\n", "",
     "\tWarning: Distance #2 on line 29 (\"-0.0002\") is negative: a distance is zero or more. It is read as "
     "written.\n",
     "0.15611"},
    {"negative_and_minus_zero_extern", 4, "h1 h2 h3 h4\n0\n2 0\n1 -0.0002 0\n3 3 2 -0\n", "negative.dis",
     "\tWarning: Distance #2 on line 4 of \"negative.dis\" (\"-0.0002\") is negative: a distance is zero or more. It is "
     "read as written.\n",
     "0.15611"},
    // As Excel's "CSV UTF-8" and R's fileEncoding = "UTF-8-BOM" write it: the byte-order mark is no part of h1, in
    // any EXTERN file (the run reads the copy it made of each, without the mark).
    {"byte_order_mark_extern", 4, "\xEF\xBB\xBFh1 h2 h3 h4\n0\n2 0\n1 1 0\n3 3 2 0\n", "bom.dis", "", "0.18699"},
    {"byte_order_mark_list_extern", 4, kMatrix, "", "", "0.18699", "{\n" + kList + "    }", "EXTERN \"list.txt\"",
     {{"list.txt", "\xEF\xBB\xBFh1 ACGTACGA\nh2 ACGTATGA\nh3 TCGAATGC\nh4 TTGAAAGC\n"}}},
    {"byte_order_mark_sample_extern", 4, kMatrix, "", "", "0.18699", "{\n      h1 3\n      h2 1\n    }",
     "EXTERN \"north.txt\"", {{"north.txt", "\xEF\xBB\xBFh1 3\nh2 1\n"}}},
    // A custom Y leaves the AMOVA on the project's own matrix.
    {"byte_order_mark_mantel_extern", 4, kMatrix, "", "", "0.18699", "\"isle\" }\n",
     "\"isle\" }\n  [[Mantel]]\n    MatrixSize = 3\n    MatrixNumber = 2\n    YMatrix = \"custom\"\n"
     "    YMatrixLabels = { \"north\" \"south\" \"isle\" }\n    DistMatMantel = EXTERN \"y.txt\"\n"
     "    DistMatMantel = {\n      0\n      1 0\n      2 1 0\n    }\n"
     "    UsedYMatrixLabels = { \"north\" \"south\" \"isle\" }\n",
     {{"y.txt", "\xEF\xBB\xBF" "0\n0.2 0\n0.5 0.4 0\n"}}},
    // Labels as write.table quotes them are read with their quotation marks: they name no haplotype, so the AMOVA
    // gives its error, and the log says why.
    {"quoted_labels", 4, "\"h1\" \"h2\" \"h3\" \"h4\"\n0\n2 0\n1 1 0\n3 3 2 0\n", "", kQuotedLabels, ""},
    {"quoted_labels_extern", 4, "\"h1\" \"h2\" \"h3\" \"h4\"\n0\n2 0\n1 1 0\n3 3 2 0\n", "quoted.dis",
     kQuotedLabels, ""},
};

TEST_F(OwnMatrixRun, LayoutsAUserWritesReadAsOneMatrix) {
  for (const MatrixCase& c : kRead) add_case(c);
  write_runs();
  ASSERT_EQ(run(), 0) << read_whole_file(dir + "stderr.txt");
  for (const MatrixCase& c : kRead) {
    SCOPED_TRACE(c.name);
    const std::string page = page_of(c.name);
    if (*c.fst == '\0')
      EXPECT_EQ(page.find("Fixation Index"), std::string::npos) << page;
    else
      EXPECT_TRUE(page_shows_fst(c.name, c.fst)) << page;
    const std::string log = log_of(c.name);
    EXPECT_TRUE(c.said.empty() || log.find(c.said) != std::string::npos) << log;
    EXPECT_EQ(log.find("is negative: a distance") != std::string::npos, c.said.find("negative") != std::string::npos)
        << log;
    // A matrix read is no reading error, in the log or on the page.
    EXPECT_EQ(log.find("error while reading distance matrix"), std::string::npos) << log;
    EXPECT_EQ(page.find("error while reading"), std::string::npos) << page;
  }
}

// ape's woodmouse matrix (15 labels, rows with their diagonal, as tests/data/convert/crosscheck/woodmouse_quenzal.R
// writes it) in an EXTERN file shared by a project of its 14 first haplotypes (MatrixSize = 14): read, the extra
// label and row skipped, with the FST own_matrix.py computes; with a blank line after the labels, refused at the
// last of its 14 rows rather than read shifted.
TEST_F(OwnMatrixRun, WoodmouseMatrixWithMoreLabelsThanItsSize) {
  const std::string matrix =
      read_whole_file(fs::path(KAVR_TEST_DATA) / "convert" / "crosscheck" / "woodmouse" / "wm.dis");
  const std::size_t label_end = matrix.find('\n') + 1;
  const std::string shifted = matrix.substr(0, label_end) + "\n" + matrix.substr(label_end);
  auto project = [](const std::string& file) {
    return "[Profile]\n  Title = \"woodmouse\"\n  NbSamples = 4\n  DataType = FREQUENCY\n  GenotypicData = 0\n"
           "  Frequency = ABS\n[Data]\n  [[DistanceMatrix]]\n    MatrixName = \"woodmouse\"\n    MatrixSize = 14\n"
           "    LabelPosition = LINE\n    MatrixData = EXTERN \"" + file + "\"\n  [[Samples]]\n"
           "    SampleName = \"A\"\n    SampleSize = 7\n    SampleData = {\n      h1 3\n      h2 1\n      h3 2\n"
           "      h4 1\n    }\n"
           "    SampleName = \"B\"\n    SampleSize = 6\n    SampleData = {\n      h5 2\n      h6 2\n      h7 1\n"
           "      h8 1\n    }\n"
           "    SampleName = \"C\"\n    SampleSize = 7\n    SampleData = {\n      h9 1\n      h10 3\n      h11 2\n"
           "      h12 1\n    }\n"
           "    SampleName = \"D\"\n    SampleSize = 3\n    SampleData = {\n      h13 2\n      h14 1\n    }\n"
           "  [[Structure]]\n    StructureName = \"one group\"\n    NbGroups = 1\n"
           "    Group = { \"A\" \"B\" \"C\" \"D\" }\n";
  };
  add_project("woodmouse", project("wm.dis"), {{"wm.dis", matrix}});
  write_runs();
  ASSERT_EQ(run(), 0) << read_whole_file(dir + "stderr.txt");
  EXPECT_TRUE(page_shows_fst("woodmouse", "0.16925")) << page_of("woodmouse");
  EXPECT_NE(log_of("woodmouse").find("\tWarning: More labels than anticipated (14) are declared on line 1 of "
                                     "\"wm.dis\"\n"),
            std::string::npos);

  run_lines.clear();
  add_project("woodmouse_shifted", project("wm_shifted.dis"), {{"wm_shifted.dis", shifted}});
  write_runs();
  EXPECT_NE(run(), 0);
  const std::string log = log_of("woodmouse_shifted");
  EXPECT_NE(log.find("\tLine 15 of \"wm_shifted.dis\" holds the last of the 14 rows of the matrix, read without "
                     "their diagonal from line 2 on, a blank line, which counts as a row; but every row after it "
                     "ends in 0, " + kRowsEndInZero),
            std::string::npos)
      << log;
  EXPECT_EQ(page_of("woodmouse_shifted").find("Fixation Index"), std::string::npos);
}

// The run reads an EXTERN matrix only from the copy that this run made of it whole: never from a copy cut short by
// a full disk (here a file-size limit, `ulimit -f`), nor from one an earlier run left in the result folder of a
// file that is gone.
TEST_F(OwnMatrixRun, OnlyAWholeCopyOfThisRunIsRead) {
  std::string labels = "h1 h2 h3 h4";
  while (labels.size() < 200 * 1024) labels += " x" + std::to_string(labels.size());
  const std::string big = labels + "\n0\n2 0\n1 1 0\n3 3 2 0\n";
  add_project("cut", own_matrix_project(4, "", "big.dis"), {{"big.dis", big}});
  write_runs();
  EXPECT_EQ(run_limited(RLIMIT_FSIZE, 64 * 1024), 1) << read_whole_file(dir + "stderr.txt");
  std::string log = log_of("cut");
  EXPECT_NE(log.find("\tExternal file \"big.dis\" listed on line 25 has no complete copy in the result folder \"" +
                     result_folder("cut") + "\", from which the run reads it: the copy could not be written there "
                     "(File too large). Aborting reading project\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Reading distance matrix"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(result_folder("cut") + "big.dis"));

  run_lines.clear();
  add_project("gone", own_matrix_project(4, "", "gone.dis"));
  fs::create_directories(result_folder("gone"));
  TempFolder::write(result_folder("gone") + "gone.dis", "h1 h2 h3 h4\n0\n2 0\n1 1 0\n3 3 2 0\n");
  write_runs();
  EXPECT_EQ(run(), 1);
  log = log_of("gone");
  EXPECT_NE(log.find("\tWarning: External file \"gone.dis\" listed on line 25 cannot be open. Check that it exists."),
            std::string::npos)
      << log;
  EXPECT_EQ(page_of("gone").find("Fixation Index"), std::string::npos);
}

}  // namespace
