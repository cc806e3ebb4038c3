// DistMat: a matrix of distances between haplotypes with one label per row
// (a TriMat that knows which haplotype each row stands for), the line reader
// of the "[[DistanceMatrix]]" data block and the writer that prints a matrix
// in that section's form into the result file.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/my_string.h"
#include "foundation/tri_mat.h"
#include "project/profile.h"

class DistMat : public TriMat {
 public:
  ProfileSettings profile;  // the project's, copied when the section starts
  int label_position;       // 0 LINE: labels on the block's first line; 1 COLUMN: each row starts with its label
  my_string matrix_name;
  int label_count;          // equals dim after set_label_count
  my_string* labels;        // owned, label_count entries; null when there are none
  // Token reader: the line of the last "MatrixSize" read (0 when unknown);
  // its rows are made when the data that fill them are at hand.
  int size_line = 0;
  // What the readers say of a section that gives no "MatrixData".
  static constexpr const char* kDataNotFound =
      "Keyword \"MatrixData\" not found in Distance Matrix section. Distance matrix is undefined. Check your "
      "project file.";

  DistMat();
  DistMat(const DistMat&) = delete;
  ~DistMat();

  // Element-by-element copy; a source in unit mode gives explicit 0.0 and
  // 1.0 with unit mode cleared.
  DistMat& operator=(const DistMat& source);

  // n rows of zeros and n empty labels.
  void set_label_count(const int& n);
  // No labels, no name, elements 0.0 (dimension kept), unit mode cleared.
  void reset();

  // The rows of the "MatrixSize" line `line` (line `line_number`), read as
  // the run reads the line: the number after its "=", truncated toward zero.
  // A line without "=", a value that is no number and a size below 1
  // give a sentence naming the line and ERROR 15 from `function`; a size no
  // machine holds gives `too_big` (the sentence for a size whose rows cannot
  // be allocated, also set on success) and MEMORY, which throws. 1 with
  // `rows`, or 0.
  int read_size_line(const my_string& line, int line_number, const char* function, int& rows,
                     std::string& too_big) const;

  // Whether the data from the position of `data` to its end can hold the
  // distances of n rows, each distance off the diagonal taking a character
  // at least: a size far beyond its data is refused before anything is
  // allocated for it. 0 after a sentence naming the size's line `size_at`
  // and ERROR 13 with `function`.
  int data_can_hold(std::istream& data, int n, int size_at, const char* function) const;

  // Where the block read by ReadDistanceMatrix comes from, for its
  // sentences.
  struct BlockSource {
    // The file as the user named it (an EXTERN file's name as written), named
    // with every line of it a sentence gives; null for the project file.
    const char* file = nullptr;
    // The run's normalised copy being read, whose cleaner knows the lines it
    // emptied of a comment; null when the stream holds the lines as written.
    const char* copy = nullptr;
  };

  // Reads the labels and the distances of the block; the size must be set.
  // `external`: the stream is an external file, which needs no "}". `line`
  // counts every line read. 1, or 0 after the reports. A negative distance is
  // read as written, with a warning line (no numbered report).
  int ReadDistanceMatrix(std::istream& in, int external, int& line);
  int ReadDistanceMatrix(std::istream& in, int external, int& line, const BlockSource& source);

  // Token reader of the section for the older project reader
  // (token_sections.cpp): the keywords up to the next "[" or the end, one
  // keyword's value, and one matrix block by ReadDistanceMatrix, from the
  // file `file` (null: the project), which its sentences name.
  // Each returns 1, or 0 after its reports.
  int get_settings(std::istream& in);
  int read_id_content(std::istream& in, const my_string& keyword);
  int read_MatrixData(std::istream& in, const char* file = nullptr);
  // The path of an external matrix named `name`: inside the result folder of
  // the profile's run settings; 0 after a sentence when it would leave it.
  int extern_file_path(const my_string& name, my_string& path);
};

// The run's number rule for a distance: a word that is wholly a decimal
// number, sign, digits with an optional point (digits on either side),
// optional exponent. Infinite values (a number beyond the range of a double)
// are refused: no distance is infinite.
bool parse_distance(std::string_view word, double& value);

// What read_row_distances found on a row's line.
struct RowDistances {
  std::vector<std::string_view> words;  // the words read as distances
  std::vector<double> values;           // their values, "-0" read as 0
  long count = 0;                       // every word of the line: those read and those after them
  // The place (from 1) of the word where reading stopped, with the word:
  // none begins there (a NUL byte, the byte 255, or blanks that end the
  // line) or it is no distance; 0 when every word up to the row's diagonal
  // was read.
  long failed = 0;
  std::string_view failed_word;
  bool ends_in_zero() const { return !values.empty() && values.back() == 0.0; }
};

// The distances of row `row` (from 0) of a matrix on its line, as every
// reader of a [[DistanceMatrix]] block's text reads them, inline, in an
// EXTERN file or in a Quenzal distance file: the words up to the row's
// diagonal, row + 1 at most, each a distance by the run's number rule; the
// words after them are counted, never read, so that a row holding more than
// its own (a full square, also one with R's NA above its diagonal) is read
// up to its diagonal. Words end at a blank, a tab, a NUL byte or the byte
// 255. `read` is reused from row to row.
void read_row_distances(std::string_view line, int row, RowDistances& read);

// A line holding words, every one a distance (after a label first where each
// row begins with its label, `labelled`): a row of a matrix. The readers of
// matrices refuse one after the last row.
bool only_distances(const my_string& line, bool labelled);
// How they say so after the line's place ("Line 31"): " holds distances after
// the last of the 3 rows of the matrix (line 30)".
std::string distances_after_last_row(int rows, int last_row_line);

// How both readers of matrices name an empty line among the rows, `raw` as
// read: "a comment line" where it held one (the run's copy `copy`, when
// given, empties a comment line, its line `line`), else "a blank line", and
// that it counts as a row.
std::string empty_row_words(const my_string& raw, const char* copy, int line);

// The warning of both readers of matrices on the negative distances of one
// matrix (`negatives` of them), once, after the place of the first: " is
// negative: a distance is zero or more. It is read as written.", or " and 2
// more distances of the matrix are negative: ...".
std::string negative_distances_words(long negatives);
inline constexpr std::string_view kNegativeDistances = " negative: a distance is zero or more.";

// What a row's line holds, as the rule below takes it.
enum class DistanceRow { WITHOUT_DIAGONAL, WITH_DIAGONAL, TOO_FEW, OTHER_LAYOUT, TOO_MANY };

// How a reader of matrices counts a blank line among the rows: the run's
// line reader takes it for a row without distances (every line of a
// project's block is the next row); the converter's reader of a Quenzal
// distance file skips it (that format's writers put blank lines anywhere, and
// the converter writes its own rows into the project).
enum class BlankLine { ROW, NO_ROW };

// Whether the rows of a matrix hold their diagonal, decided once for the
// whole matrix, never row by row, for both readers of matrices. A row stands
// on one line: its distances to the rows before it, then its diagonal or
// not. Row 0 holds only its diagonal, so its line (empty, or a lone value)
// fits either layout; row 1, the first with a distance between two items,
// decides: one value, no row holds its diagonal; two or more, every row does.
// A later row holding the other count, or fewer, does not fit (a row that
// lost a value is never read as one without its diagonal). A row holding
// more is TOO_MANY: both readers read it up to its diagonal and ignore the
// extra values, each with a warning (a full square reads as its lower
// triangle).
//
// Rows read without their diagonal after an empty row 0 (a blank line, or
// the first row left out) whose every later row ends in 0 are judged by
// lost_a_row: they look like rows with their diagonal that lost a row, the
// others shifted by a blank line, and a matrix without diagonals whose every
// row ends in 0 cannot be told from them. Both readers refuse such rows and
// ask for the rows with their diagonals (kRowsEndInZero); the run's reader
// where the labels stand on a line of their own, as rows that begin with
// their label cannot shift.
class DiagonalRule {
 public:
  enum class Layout { UNDECIDED, WITHOUT_DIAGONAL, WITH_DIAGONAL };
  explicit DiagonalRule(BlankLine blank, Layout layout = Layout::UNDECIDED) : blank_(blank), layout_(layout) {}
  // Whether a line holding `distances` is a row at all.
  bool is_row(long distances) const { return distances > 0 || blank_ == BlankLine::ROW; }
  // What the line of row `row` (from 0) holding `distances` is; row 1
  // decides the layout. A row fitted so, without saying how it ends, counts
  // as one that does not end in 0.
  DistanceRow fit(int row, long distances);
  // The same for a row whose last distance is 0 or not (`ends_in_zero`).
  DistanceRow fit(int row, long distances, bool ends_in_zero);
  Layout layout() const { return layout_; }
  // Whether the rows fitted so far hold their diagonal: row r's distance
  // #r+1, where it holds that many.
  bool holds_diagonal() const { return layout_ != Layout::WITHOUT_DIAGONAL; }
  // The number of distances the layout asks of row `row` (with its diagonal
  // while undecided).
  long expected(int row) const;
  // Whether the rows fitted so far came out without their diagonal after an
  // empty row 0 and every later one ends in 0 (see above).
  bool lost_a_row() const {
    return layout_ == Layout::WITHOUT_DIAGONAL && !row_zero_filled_ && later_rows_ > 0 && later_end_in_zero_;
  }
  // A distance to itself is 0: a diagonal that is not 0 as read ("0", "-0"
  // and "0.00000" are) refuses the matrix at its row's line, in both readers.
  // The likely cause, after the sentence that says so: a label read as a
  // distance shifts the row, which then ends in another distance or in the
  // label itself, whether R wrote the diagonal or not.
  static constexpr const char* kRowNames =
      "each row may begin with its label, as R's write.table writes rows unless row.names = FALSE";
  // Whether row `row` (from 0), labelled `label`, whose first word is
  // `first`, reads as one that R began with its row name: its label is a
  // number, so R's names stand above the rows too; or its first word is its
  // own number from 1, R's names of a matrix that has none, whatever the
  // labels above.
  static bool begins_with_row_name(std::string_view label, std::string_view first, int row);
  // Why such rows are refused and what to write instead, after "every row
  // ends in 0, " in the sentences of both readers.
  static constexpr const char* kRowsEndInZero =
      "as rows with their diagonal do, so a row may be missing: a matrix without its diagonals whose rows all end "
      "in 0 cannot be told from one with its diagonals that lost a row, so write its rows with their diagonals";

 private:
  BlankLine blank_;
  Layout layout_;
  bool row_zero_filled_ = false;   // row 0 held its diagonal
  long later_rows_ = 0;            // rows after row 0 fitted
  bool later_end_in_zero_ = true;  // every one of them ends in 0
};

// The matrix in section form; nothing for a matrix without labels.
std::ostream& operator<<(std::ostream& os, DistMat& DM);
