// Tests of the Mantel section's line reader: a table of small sections (what
// the record holds afterwards, the found flags, the lines read, and the whole
// log as a golden text, read again with CRLF line ends), matrices in external
// files inside and outside the project folder, and the record's return to its
// constructed state.
#include "project/mantel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "project/block_test_support.h"
#include "project/project.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::case_transcript;
using kavr_test::read_whole_file;
using kavr_test::with_crlf;

namespace {

// Folder of the golden texts, mantel_sections.log and mantel_extern.log. KAVR_TEST_DATA has to be
// a macro the build defines; both tests read from here, and write here when they regenerate.
const fs::path data_dir = fs::path(KAVR_TEST_DATA) / "structure";

// Lower triangle with its diagonal, each row closed by a semicolon: the rows 0, then 1 0, then 2 3
// 0 give "0;1 0;2 3 0;". Values go through the stream's default format, six significant digits, so
// a case with longer decimals would have to expect them rounded. A matrix with dim 0 gives an
// empty text.
std::string matrix_text(const TriMat& m) {
  std::ostringstream out;
  for (int i = 0; i < m.dim; ++i) {
    // j runs up to i itself, so the diagonal is printed too; the case with ones on the diagonal
    // relies on it to show that 1 is kept and not turned into 0.
    for (int j = 0; j <= i; ++j) out << (j ? " " : "") << m(i, j);
    out << ";";
  }
  return out.str();
}

// "type=fst number=2 read=1 size=3 labels=a,b,c used=a,b X1=0;1 0;... amova=1"
std::string record_of(const Mantel& m, const settings& run) {
  std::ostringstream out;
  // For a type derived from the run, such as fst, the Y matrix counts as read as soon as the type
  // is accepted: "fst" alone gives read=1, and one matrix in the section makes it 2. For custom
  // the count starts at 0 and the section's first matrix becomes Y.
  out << "type=" << m.YMatrixType << " number=" << m.MatrixNumber << " read=" << m.matrices_read
      << " size=" << m.MatrixSize << " labels=";
  // The pointer is tested first because a record can have a size and no labels yet. There is no
  // separate label count, so MatrixSize names are printed; with size 3 even empty names would
  // leave two commas, and a bare "labels=" therefore means that the array is null.
  for (int k = 0; m.YMatrixLabels && k < m.MatrixSize; ++k) out << (k ? "," : "") << m.YMatrixLabels[k];
  out << " used=";
  // Printed by the list's own count, so a list cut off by an error shows what it had taken.
  // Without a line of used labels, the list is filled with all the labels once the section has
  // been read to its end: "one matrix short" shows used=a,b,c though it fails, while a section
  // stopped at a bad row shows "used=" empty.
  for (int k = 0; k < m.UsedLabels.item_count; ++k) out << (k ? "," : "") << m.UsedLabels[k];
  // A matrix appears only when it has a dimension. The cases with a refused matrix expect no X1 at
  // all, so rows read before the error must not stay in the record, even though the read count has
  // already moved on to 2.
  if (m.CustomY.dim) out << " Y=" << matrix_text(m.CustomY);
  if (m.X1.dim) out << " X1=" << matrix_text(m.X1);
  if (m.X2.dim) out << " X2=" << matrix_text(m.X2);
  // This one comes from the run settings and not from the Mantel record: reading an FST-derived
  // type turns it to 1, custom leaves it at 0.
  out << " amova=" << run.ComputeDistanceMatrixAMOVA;
  return out.str();
}

// Flags the reader sets through references, and their short form for the tables. A flag tells that
// the keyword was met, not that its value was good: "MatrixSize = many" and "MatrixSize 4" are
// both refused and still give "S-----".
struct Found {
  bool size = false, ymatrix = false, number = false, labels = false, matrix = false, used = false;
  std::string text() const {
    // The order of the letters is the order of the expected texts in the table, size, type,
    // number, labels, matrix, used. The first piece is made a std::string because two string
    // literals cannot be added to each other.
    return std::string(size ? "S" : "-") + (ymatrix ? "Y" : "-") + (number ? "N" : "-") + (labels ? "L" : "-") +
           (matrix ? "D" : "-") + (used ? "U" : "-");
  }
};

// The reader under test, on a project whose run settings say 0 for the
// FST-derived distances and whose folder is `folder`.
struct Reading {
  Project project;
  // Starts at 0, so the value after the read is the number of lines the reader consumed.
  int lines = 0;
  my_string buffer;
  Found f;
  // Neither of the two results the tables expect, so it cannot pass for a reader's answer.
  int result = -1;

  // The whole read happens in the constructor; afterwards the members only hold its outcome. The
  // folder matters for sections with EXTERN files, and the section table leaves it empty.
  Reading(std::istream& in, const std::string& folder = "") {
    // Points into the same Project object, so the pointer is good only while that project stays
    // where it is.
    project.profile.RunSettings = &project.calc_settings;
    // A recognisable title: the section test looks for it in the record's own profile to tell
    // whether the reader took the profile over.
    project.profile.Title = "mantel project";
    // Set before the read, so that "amova=1" in a record can only come from the reader.
    project.calc_settings.ComputeDistanceMatrixAMOVA = 0;
    // ProjectFolder is a fixed array: snprintf cuts a longer path and still ends it with a null.
    // The "%s" keeps a percent sign in the path from being read as a format.
    std::snprintf(project.calc_settings.ProjectFolder, sizeof project.calc_settings.ProjectFolder, "%s",
                  folder.c_str());
    // Has to come last, as the reader works from the profile, settings and folder filled in above.
    result = project.mantel.NewReadMantel(in, project, lines, buffer, f.size, f.ymatrix, f.number, f.labels,
                                          f.matrix, f.used);
  }
  std::string record() const { return record_of(project.mantel, project.calc_settings); }
};

#define HEAD4 "YMatrix = \"fst\"\nMatrixSize = 4\nMatrixNumber = 2\nYMatrixLabels = {\"a\" \"b\" \"c\" \"d\"}\n"
// Five lines, with the closing brace on a line of its own; changing that would shift the line
// counts expected in the table.
#define ROWS4 "0\n1 0\n2 3 0\n4 5 6 0\n}\n"
// Also four lines, but the labels are bare words where the other head quotes them. As its type is
// custom, the first matrix after it is Y and the second X1, which together make up MatrixNumber =
// 2.
#define HEAD3 "YMatrix = \"custom\"\nMatrixSize = 3\nMatrixNumber = 2\nYMatrixLabels = {a b c}\n"
#define ROWS3 "0\n1 0\n2 3 0\n}\n"

// One section and everything expected of it, failed reads included: the record, flags and line
// count say how far the reader got and what it left behind.
struct SectionCase {
  const char* name;
  const char* section;  // the lines after the Mantel header
  // 1 for an accepted section, 0 for a refused one. Acceptance needs the matrices read to equal
  // the number announced, so a section holding only a size and labels passes with 0 and 0, while
  // "fst" without a MatrixNumber fails with 1 against 0.
  int result;
  const char* record;   // as record_of writes it
  const char* flags;    // Found::text
  // Lines consumed when the reader stopped, blank and comment lines included. An error in a line
  // stops it there: a blank line before the first row gives 4 + 1 + 1 = 6. A missing matrix is
  // known only at the end, so "one matrix short" counts all 9.
  int lines;
};

// Some expectations follow from shared rules. Sizes and numbers are cut to whole numbers before
// their range is checked: 3.7 gives 3, and 2.9 gives 2, which is below 3 and refused. Row i takes
// its first i words, so "1 0 7" as second row gives 1 0. Only when every row has the surplus word
// of a row name is the matrix refused; one row without it, and the same words are read as
// distances.
const SectionCase section_cases[] = {
    {"fst against one matrix", HEAD4 "DistMatMantel = {\n" ROWS4 "UsedYMatrixLabels = {\"a\" \"c\" \"d\"}\n", 1,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used=a,c,d X1=0;1 0;2 3 0;4 5 6 0; "
     "amova=1",
     "SYNLDU", 11},
    {"custom Y and one matrix", HEAD3 "DistMatMantel = {\n" ROWS3 "DistMatMantel = {\n0\n7 0\n8 9 0 }\n"
     "UsedYMatrixLabels = {\n a b\n c }\n", 1,
     "type=custom number=2 read=2 size=3 labels=a,b,c used=a,b,c Y=0;1 0;2 3 0; X1=0;7 0;8 9 0; "
     "amova=0",
     "SYNLDU", 16},
    {"one matrix short", "YMatrix = \"fst\"\nMatrixSize = 3\nMatrixNumber = 3\nYMatrixLabels = {a b c}\n"
     "DistMatMantel = {\n" ROWS3, 0,
     "type=fst number=3 read=2 size=3 labels=a,b,c used=a,b,c X1=0;1 0;2 3 0; amova=1",
     "SYNLD-", 9},
    {"a fourth matrix is not read",
     "YMatrix = \"custom\"\nMatrixSize = 3\nMatrixNumber = 3\nYMatrixLabels = {a b c}\n"
     "DistMatMantel = {\n" ROWS3 "DistMatMantel = {\n" ROWS3 "DistMatMantel = {\n" ROWS3 "DistMatMantel = {\n9\n"
     "9 9\n}\n",
     0,
     "type=custom number=3 read=4 size=3 labels=a,b,c used=a,b,c Y=0;1 0;2 3 0; X1=0;1 0;2 3 0; X2=0;1 0;2 3 0; "
     "amova=0",
     "SYNLD-", 23},
    // A line whose keyword the reader does not take as written is named as written.
    {"a misspelt number of matrices",
     "YMatrix = \"fst\"\nMatrixSize = 3\nMatrixNumbr = 2\nYMatrixLabels = {a b c}\nDistMatMantel = {\n" ROWS3, 0,
     "type=fst number=0 read=2 size=3 labels=a,b,c used=a,b,c X1=0;1 0;2 3 0; amova=1", "SY-LD-", 9},
    {"no number of matrices", "YMatrix = \"fst\"\nMatrixSize = 3\nYMatrixLabels = {a b c}\nDistMatMantel = {\n" ROWS3,
     0, "type=fst number=0 read=2 size=3 labels=a,b,c used=a,b,c X1=0;1 0;2 3 0; amova=1", "SY-LD-", 8},
    {"the labels used under a keyword holding YMatrix", HEAD4 "DistMatMantel = {\n" ROWS4
     "UsedYMatrixLabel = {\"a\" \"c\"}\n", 0,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used= X1=0;1 0;2 3 0;4 5 6 0; amova=1", "SYNLD-", 11},
    {"type name with capitals", "YMatrix = \"Slatkinlinearfst\" # comment\n", 0,
     "type=slatkinlinearfst number=0 read=1 size=0 labels= used= amova=1", "-Y----", 1},
    {"unknown type name", "YMatrix = \"slatkin\"\n", 0, "type=fst number=0 read=0 size=0 labels= used= amova=0",
     "-Y----", 1},
    {"empty type name", "YMatrix = \"\"\n", 0, "type=fst number=0 read=0 size=0 labels= used= amova=0", "-Y----", 1},
    {"type name without quotation marks", "YMatrix = fst\n", 0,
     "type=fst number=0 read=0 size=0 labels= used= amova=0", "-Y----", 1},
    // The string reader warns; the text after the opening mark is the type.
    {"type name without its closing quotation mark", "YMatrix = \"Custom\n", 1,
     "type=custom number=0 read=0 size=0 labels= used= amova=0", "-Y----", 1},
    {"type without an equal sign", "YMatrix \"fst\"\n", 0, "type=fst number=0 read=0 size=0 labels= used= amova=0",
     "-Y----", 1},
    {"size below 3", "MatrixSize = 2.9\n", 0, "type=fst number=0 read=0 size=0 labels= used= amova=0", "S-----", 1},
    {"fractional size", "MatrixSize = 3.7\nMatrixNumber = 2.5\n", 0,
     "type=fst number=2 read=0 size=3 labels= used= amova=0", "S-N---",
     2},
    {"unreadable size", "MatrixSize = many\n", 0, "type=fst number=0 read=0 size=0 labels= used= amova=0", "S-----",
     1},
    {"size without an equal sign", "MatrixSize 4\n", 0, "type=fst number=0 read=0 size=0 labels= used= amova=0",
     "S-----", 1},
    {"four matrices", "MatrixNumber = 4\n", 0, "type=fst number=0 read=0 size=0 labels= used= amova=0", "--N---", 1},
    {"unreadable number of matrices", "MatrixNumber = 2x\n", 0,
     "type=fst number=0 read=0 size=0 labels= used= amova=0", "--N---", 1},
    {"number of matrices without an equal sign", "MatrixNumber 2\n", 0,
     "type=fst number=0 read=0 size=0 labels= used= amova=0", "--N---", 1},
    {"labels before the size", "YMatrixLabels = {a b}\n", 0,
     "type=fst number=0 read=0 size=0 labels= used= amova=0", "---L--", 1},
    {"labels over lines", "MatrixSize = 3\nYMatrixLabels =\n{ 'a'\n\"b\" c\n}\n", 1,
     "type=fst number=0 read=0 size=3 labels=a,b,c used=a,b,c amova=0",
     "S--L--", 5},
    // A brace between quotation marks is a label's, on one line or several.
    {"quoted braces in labels over lines",
     "MatrixSize = 3\nYMatrixLabels = { \"c } d\"\n\"Lake {A}\"\n\"}\" }\n"
     "UsedYMatrixLabels = {\n\"Lake {A}\" \"}\"\n\"c } d\"\n}\n",
     1, "type=fst number=0 read=0 size=3 labels=c } d,Lake {A},} used=Lake {A},},c } d amova=0", "S--L-U", 8},
    {"quoted braces in labels on one line",
     "MatrixSize = 3\nYMatrixLabels = { \"{\" \"c } d\" e }\nUsedYMatrixLabels = { \"c } d\" \"{\" }\n", 1,
     "type=fst number=0 read=0 size=3 labels={,c } d,e used=c } d,{ amova=0", "S--L-U", 3},
    // Between single quotation marks a label is read whole, on a line without double ones.
    {"labels between single quotation marks",
     "MatrixSize = 3\nYMatrixLabels = { 'north-x' 'b c'\n'}' }\nUsedYMatrixLabels = { 'north-x' '}' }\n", 1,
     "type=fst number=0 read=0 size=3 labels=north-x,b c,} used=north-x,} amova=0", "S--L-U", 4},
    // On a line that holds double ones, where the run takes the texts between them, refused at its line.
    {"a label between single quotation marks beside double ones", "MatrixSize = 3\nYMatrixLabels = { \"a\" 'b' c }\n",
     0, "type=fst number=0 read=0 size=3 labels= used= amova=0", "S--L--", 2},
    {"a used label between single quotation marks beside double ones",
     "MatrixSize = 3\nYMatrixLabels = { a b c }\nUsedYMatrixLabels = {\n'a' \"b\" }\n", 0,
     "type=fst number=0 read=0 size=3 labels=a,b,c used= amova=0", "S--L-U", 4},
    {"too many labels", "MatrixSize = 3\nYMatrixLabels = {a b\nc d}\n", 0,
     "type=fst number=0 read=0 size=3 labels= used= amova=0",
     "S--L--", 3},
    {"too few labels", "MatrixSize = 3\nYMatrixLabels = {a b}\n", 0,
     "type=fst number=0 read=0 size=3 labels= used= amova=0",
     "S--L--", 2},
    {"label list open at the next keyword", "MatrixSize = 3\nYMatrixLabels = {a b c\nDistMatMantel = {\n", 0,
     "type=fst number=0 read=0 size=3 labels= used= amova=0",
     "S--L--", 3},
    {"label list without an opening brace", "MatrixSize = 3\nYMatrixLabels =\na b c\n}\n", 0,
     "type=fst number=0 read=0 size=3 labels= used= amova=0",
     "S--L--", 4},
    {"label list open at the end", "MatrixSize = 3\nYMatrixLabels = {a b c\n", 0,
     "type=fst number=0 read=0 size=3 labels= used= amova=0",
     "S--L--", 2},
    {"one used label", HEAD3 "DistMatMantel = {\n" ROWS3 "DistMatMantel = {\n" ROWS3 "UsedYMatrixLabels = {\n a\n}\n",
     0,
     "type=custom number=2 read=2 size=3 labels=a,b,c used=a Y=0;1 0;2 3 0; X1=0;1 0;2 3 0; amova=0",
     "SYNLDU", 17},
    {"unknown used label on a later line",
     HEAD3 "DistMatMantel = {\n" ROWS3 "DistMatMantel = {\n" ROWS3 "UsedYMatrixLabels = {\n a z\n}\n", 0,
     "type=custom number=2 read=2 size=3 labels=a,b,c used=a Y=0;1 0;2 3 0; X1=0;1 0;2 3 0; amova=0",
     "SYNLDU", 16},
    {"unknown used label on the keyword line",
     HEAD3 "DistMatMantel = {\n" ROWS3 "DistMatMantel = {\n" ROWS3 "UsedYMatrixLabels = {a z}\n", 1,
     "type=custom number=2 read=2 size=3 labels=a,b,c used=a,z Y=0;1 0;2 3 0; X1=0;1 0;2 3 0; "
     "amova=0",
     "SYNLDU", 15},
    {"too many used labels", "MatrixSize = 3\nUsedYMatrixLabels = {a b c d}\n", 0,
     "type=fst number=0 read=0 size=3 labels= used=a,b,c amova=0",
     "S----U", 2},
    {"used labels before the size", "UsedYMatrixLabels = {a b}\n", 0,
     "type=fst number=0 read=0 size=0 labels= used= amova=0", "-----U", 1},
    {"used labels without an equal sign", "MatrixSize = 3\nUsedYMatrixLabels {a b}\n", 0,
     "type=fst number=0 read=0 size=3 labels= used= amova=0",
     "S----U", 2},
    {"used label list open at the end", "MatrixSize = 3\nYMatrixLabels = {a b c}\nUsedYMatrixLabels = {a\nb\n", 0,
     "type=fst number=0 read=0 size=3 labels=a,b,c used=a,b amova=0",
     "S--L-U", 4},
    {"used label list without an opening brace", "MatrixSize = 3\nYMatrixLabels = {a b c}\nUsedYMatrixLabels =\na b }\n",
     0, "type=fst number=0 read=0 size=3 labels=a,b,c used= amova=0",
     "S--L-U", 4},
    {"rows with extra distances", HEAD4 "DistMatMantel = {\n0\n1 0 7\n2 3 0\n4 5 6 0 8 9 }\n", 1,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used=a,b,c,d X1=0;1 0;2 3 0;4 5 6 0; "
     "amova=1",
     "SYNLD-", 9},
    // The diagonal is free: a similarity or model matrix holds 1s there.
    {"ones on the diagonal", HEAD4 "DistMatMantel = {\n1\n0.5 1\n0.2 0.3 1\n0.1 0.2 0.4 1\n}\n", 1,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used=a,b,c,d X1=1;0.5 1;0.2 0.3 1;0.1 0.2 0.4 1; amova=1",
     "SYNLD-", 10},
    // An empty line among the rows counts as a row, as in a [[DistanceMatrix]]: said so at its line (a blank one
    // below).
    {"a comment line among the rows", HEAD4 "DistMatMantel = {\n0\n# from the survey\n1 0\n2 3 0\n4 5 6 0\n}\n", 0,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used= amova=1", "SYNLD-", 7},
    // Every row one word more than its place, or than a full row: R's row names, refused at the first row.
    {"rows with R's row names", HEAD4 "DistMatMantel = {\n1 0\n2 1 0\n3 2 3 0\n4 4 5 6 0\n}\n", 0,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used= amova=1", "SYNLD-", 9},
    {"a full square with R's row names", HEAD4 "DistMatMantel = {\n1 0 1 2 4\n2 1 0 3 5\n3 2 3 0 6\n4 4 5 6 0\n}\n",
     0, "type=fst number=2 read=2 size=4 labels=a,b,c,d used= amova=1", "SYNLD-", 9},
    {"one row without a row name", HEAD4 "DistMatMantel = {\n1 0\n2 1 0\n3 2 3 0\n4 5 6 0\n}\n", 1,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used=a,b,c,d X1=1;2 1;3 2 3;4 5 6 0; amova=1", "SYNLD-", 10},
    // A line of distances after the last row, before the brace: refused at its line.
    {"a full square under a line of labels", HEAD4 "DistMatMantel = {\n1 2 3 4\n0 1 2 4\n1 0 3 5\n2 3 0 6\n"
     "4 5 6 0\n}\n", 0, "type=fst number=2 read=2 size=4 labels=a,b,c,d used= amova=1", "SYNLD-", 10},
    {"a row after the last", HEAD4 "DistMatMantel = {\n" "0\n1 0\n2 3 0\n4 5 6 0\n# more\n7 7 7 7 0\n}\n", 0,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used= amova=1", "SYNLD-", 11},
    {"distances before the brace after the last row", HEAD4 "DistMatMantel = {\n" "0\n1 0\n2 3 0\n4 5 6 0\n7 }\n",
     0, "type=fst number=2 read=2 size=4 labels=a,b,c,d used= amova=1", "SYNLD-", 10},
    {"lower-case extern is no file", HEAD4 "DistMatMantel = extern \"x1.txt\" {\n" ROWS4, 1,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used=a,b,c,d X1=0;1 0;2 3 0;4 5 6 0; "
     "amova=1",
     "SYNLD-", 10},
    {"blank line before the first row", HEAD4 "DistMatMantel = {\n\n" ROWS4, 0,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used= "
     "amova=1",
     "SYNLD-", 6},
    {"row too short", HEAD4 "DistMatMantel = {\n0\n1 0\n2 3\n", 0,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used= "
     "amova=1",
     "SYNLD-", 8},
    {"values that are no decimal numbers", HEAD4 "DistMatMantel = {\n0\nnan 0\n", 0,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used= "
     "amova=1",
     "SYNLD-", 7},
    {"infinite value", HEAD4 "DistMatMantel = {\n0\n1e999 0\n", 0,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used= "
     "amova=1",
     "SYNLD-", 7},
    {"matrix ends early", HEAD4 "DistMatMantel = {\n0\n1 0\n", 0,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used= "
     "amova=1",
     "SYNLD-", 7},
    {"lines before the closing brace", HEAD4 "DistMatMantel = {\n0\n1 0\n2 3 0\n4 5 6 0\n# note\n\nany text\n}\n", 1,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used=a,b,c,d X1=0;1 0;2 3 0;4 5 6 0; "
     "amova=1",
     "SYNLD-", 13},
    {"no closing brace", HEAD4 "DistMatMantel = {\n0\n1 0\n2 3 0\n4 5 6 0\n", 0,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used= "
     "amova=1",
     "SYNLD-", 9},
    {"a size announced far beyond the data", "MatrixSize = 100000\nDistMatMantel = {\n0\n1 0\n}\n", 0,
     "type=fst number=0 read=1 size=100000 labels= used= amova=0", "S---D-", 5},
    {"a new size discards the matrices read",
     "YMatrix = \"fst\"\nMatrixSize = 3\nMatrixNumber = 2\nDistMatMantel = {\n" ROWS3
     "MatrixSize = 4\nYMatrixLabels = {a b c d}\n", 0,
     "type=fst number=2 read=1 size=4 labels=a,b,c,d used=a,b,c,d amova=1", "SYNLD-", 10},
    {"a new size discards the labels read", "MatrixSize = 3\nYMatrixLabels = { \"a\" \"b\" \"c\" }\nMatrixSize = 4\n", 1,
     "type=fst number=0 read=0 size=4 labels= used= amova=0", "S--L--", 3},
    {"the same size keeps the labels",
     "MatrixSize = 3\nYMatrixLabels = {a b c}\nMatrixSize = 3\nUsedYMatrixLabels = {\nb c\n}\n", 1,
     "type=fst number=0 read=0 size=3 labels=a,b,c used=b,c amova=0", "S--L-U", 6},
    {"an empty label list before the size", "YMatrixLabels = {}\nMatrixSize = 3\nUsedYMatrixLabels = {\na b\n}\n", 0,
     "type=fst number=0 read=0 size=3 labels= used= amova=0", "S--L-U", 4},
    {"extern without a file name", HEAD4 "DistMatMantel = EXTERN x1.txt\n", 0,
     "type=fst number=2 read=2 size=4 labels=a,b,c,d used= "
     "amova=1",
     "SYNLD-", 5},
};

// The log with its timings, which vary from run to run, written as "#".
std::string untimed(const std::string& log) {
  // Matches whole milliseconds in parentheses, "(12 ms)", and nothing looser, so other numbers in
  // the log still have to agree with the golden text. Static, so the expression is compiled once
  // and not at each call.
  static const std::regex timing(R"(\(\d+ ms\))");
  return std::regex_replace(log, timing, "(# ms)");
}

// Runs the whole table with LF or CRLF line ends and returns the log without its timings. The
// expectations inside are checked on each call, so they hold for both kinds of line end and also
// while the golden text is being regenerated.
std::string read_sections(bool crlf) {
  return untimed(case_transcript(section_cases, [crlf](const SectionCase& c) {
    // The stream keeps its own copy of the text, so the converted section need not outlive this
    // statement.
    std::istringstream in(crlf ? with_crlf(c.section) : c.section);
    // A new project for each case, so nothing read in one case can reach the next.
    Reading r(in);
    // EXPECT and not ASSERT here: a failed ASSERT would leave the lambda and hide the remaining
    // checks of the case.
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.record(), c.record);
    EXPECT_EQ(r.f.text(), c.flags);
    EXPECT_EQ(r.lines, c.lines);
    // The profile is taken only by a read that succeeds.
    EXPECT_STREQ(r.project.mantel.profile.Title.text, c.result ? "mantel project" : "");
  }));
}

TEST(MantelSection, SectionsGiveTheirRecordAndGoldenLog) {
  // KAVR_REGENERATE_GOLDEN rewrites the golden text (read the diff before committing).
  if (std::getenv("KAVR_REGENERATE_GOLDEN"))
    std::ofstream(data_dir / "mantel_sections.log", std::ios::binary) << read_sections(false);
  // Read after the possible rewrite above. The temporary output stream is closed at the end of its
  // statement, so the new text is already on disk.
  const std::string golden = read_whole_file(data_dir / "mantel_sections.log");
  EXPECT_EQ(read_sections(false), golden);
  // Compared with the same golden text as the LF run: a carriage return must not end up in a
  // label, a message or a line count.
  EXPECT_EQ(read_sections(true), golden);
}

// Matrices in files of the project folder: their rows are numbered from 1
// and the project's line count does not move; a name outside the folder or a
// missing file stops the reading.
TEST(MantelSection, ExternalMatricesStayInTheProjectFolder) {
  kavr_test::TempFolder folder;
  // CRLF line ends, no braces, and a fourth word in the last row: the record expects 2 3 0, so the
  // surplus 9 is dropped as it is in a matrix written in the section.
  kavr_test::TempFolder::write(folder.at("x1.txt"), with_crlf("0\n1 0\n2 3 0 9\n"));
  // Serves two cases: "sub/x2.txt" is a file below the project folder and is accepted, while
  // "sub/../../x1.txt" goes into this folder and then up two levels, to the parent of the project
  // folder, and is refused.
  fs::create_directory(folder.at("sub"));
  kavr_test::TempFolder::write(folder.at("sub/x2.txt"), "0\n5 0\n6 7 0\n");
  // After the last row, words other than distances are passed over; a line of distances is refused at its line.
  kavr_test::TempFolder::write(folder.at("notes.txt"), "0\n1 0\n2 3 0\n\nplots 1 to 3\n");
  // The same shape as notes.txt, but the line after the blank one holds numbers, so the matrix is
  // refused where the notes were passed over.
  kavr_test::TempFolder::write(folder.at("more.txt"), "0\n1 0\n2 3 0\n\n4 4 4 0\n");
  const std::string project_folder = folder.at("") ;
  // As SectionCase, without the flags.
  struct Case {
    const char* name;
    const char* section;
    int result;
    const char* record;
    // Lines of the section alone: the first case gives 6, four lines of head and two EXTERN lines,
    // though the two files hold three rows each.
    int lines;
  } cases[] = {
      {"files in the folder",
       "YMatrix = \"fst\"\nMatrixSize = 3\nMatrixNumber = 3\nYMatrixLabels = {a b c}\n"
       "DistMatMantel = EXTERN \"x1.txt\"\nDistMatMantel = EXTERN \"sub/x2.txt\"\n",
       1, "type=fst number=3 read=3 size=3 labels=a,b,c used=a,b,c X1=0;1 0;2 3 0; X2=0;5 0;6 7 0; amova=1",
       6},
      {"notes after the rows",
       "YMatrix = \"fst\"\nMatrixSize = 3\nMatrixNumber = 2\nYMatrixLabels = {a b c}\n"
       "DistMatMantel = EXTERN \"notes.txt\"\n",
       1, "type=fst number=2 read=2 size=3 labels=a,b,c used=a,b,c X1=0;1 0;2 3 0; amova=1", 5},
      {"a row after the last",
       "YMatrix = \"fst\"\nMatrixSize = 3\nMatrixNumber = 2\nYMatrixLabels = {a b c}\n"
       "DistMatMantel = EXTERN \"more.txt\"\n",
       0, "type=fst number=2 read=2 size=3 labels=a,b,c used= amova=1", 5},
      {"missing file", "MatrixSize = 3\nDistMatMantel = EXTERN \"x9.txt\"\n", 0,
       "type=fst number=0 read=1 size=3 labels= used= amova=0", 2},
      {"absolute name", "MatrixSize = 3\nDistMatMantel = EXTERN \"/etc/passwd\"\n", 0,
       "type=fst number=0 read=1 size=3 labels= used= amova=0", 2},
      {"name leaving the folder", "MatrixSize = 3\nDistMatMantel = EXTERN \"sub/../../x1.txt\"\n", 0,
       "type=fst number=0 read=1 size=3 labels= used= amova=0", 2},
  };
  // Built once and used both for the rewrite and for the comparison below, unlike the section
  // test, which reads its table again for each.
  const std::string transcript = untimed(case_transcript(cases, [&](const Case& c) {
    std::istringstream in(c.section);
    Reading r(in, project_folder);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.record(), c.record);
    EXPECT_EQ(r.lines, c.lines);
  }));
  if (std::getenv("KAVR_REGENERATE_GOLDEN"))
    std::ofstream(data_dir / "mantel_extern.log", std::ios::binary) << transcript;
  // Stands after the rewrite, so a regenerating run compares the transcript with the file it has
  // just written; the expectations in the lambda are then what can still fail.
  EXPECT_EQ(transcript, read_whole_file(data_dir / "mantel_extern.log"));
}

TEST(MantelSection, ResetGivesTheConstructedRecord) {
  kavr_test::LogCapture log;
  // The smallest section that fills type, size, number, labels and X1 and is accepted, so that
  // reset has something to clear in each.
  std::istringstream in(HEAD4 "DistMatMantel = {\n" ROWS4);
  Reading r(in);
  // The test has to stop here if the read fails: the profile is taken only on success, and without
  // it the checks on the empty profile would hold even if reset did nothing to it.
  ASSERT_EQ(r.result, 1);
  Mantel& m = r.project.mantel;
  // These three are not in the text of record_of, so they are given values by hand and checked one
  // by one after the reset.
  m.rY1 = 0.5;
  // An element past the first, so that a reset clearing only the start of the array is noticed.
  m.ZY1_counts[2] = 7;
  m.permutations_done = 100;
  m.reset();
  const Mantel fresh;
  // Both texts use the same run settings, so their amova part is equal in any case and the
  // comparison is about the Mantel fields alone.
  EXPECT_EQ(record_of(m, r.project.calc_settings), record_of(fresh, r.project.calc_settings));
  EXPECT_EQ(m.rY1, 0.0);
  EXPECT_EQ(m.ZY1_counts[2], 0);
  EXPECT_EQ(m.permutations_done, 0);
  // After the accepted read the profile was the project's; a record that has been reset must no
  // longer point to that project's settings.
  EXPECT_EQ(m.profile.RunSettings, nullptr);
  EXPECT_TRUE(m.profile.Title.is_empty());
  // The type names belong to the constructed state: reset must neither lose them nor add them a
  // second time, which would give 12. ASSERT, because the next check indexes into the table.
  ASSERT_EQ(m.ymatrix_type_count, 6);
  // Names are kept in lower case, in line with "Slatkinlinearfst" being recorded as
  // slatkinlinearfst. Checking one entry by its index also fixes the order of the table.
  EXPECT_STREQ(m.ymatrix_types[3].text, "log_slatkinlinearfst");
  // record_of shows the used labels but not the capacity of their list, so it is checked here: 11
  // again, after a section whose size was 4.
  EXPECT_EQ(m.UsedLabels.limit, 11);
}

}  // namespace
