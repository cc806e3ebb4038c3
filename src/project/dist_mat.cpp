// DistMat: labelled distance matrix, the reader of its data block and its
// section-form writer.
#include "project/dist_mat.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <string_view>

#include "foundation/errors.h"
#include "foundation/said.h"
#include "foundation/line_readers.h"
#include "project/cleaner.h"
#include "project/line_rules.h"
#include "project/section_io.h"

namespace {

const char* const reader_name = "DistMat::ReadDistanceMatrix()";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Walks the words of one line: words end at a blank, tab, NUL or byte 255.
class LineWords {
 public:
  explicit LineWords(const my_string& line) : text_(line.text) {}
  explicit LineWords(std::string_view text) : text_(text) {}
  bool exhausted() const { return at_ >= text_.size(); }
  // The text after the words read so far.
  std::string_view rest() const { return text_.substr(at_); }
  // The next word after blanks and tabs; empty when none starts there.
  std::string_view next() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    const std::size_t start = at_;
    while (at_ < text_.size() && !ends_identifier(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool only_distances(const my_string& line, bool labelled) {
  LineWords words(line);
  if (labelled && words.next().empty()) return false;
  bool any = false;
  double value = 0.0;
  for (std::string_view word = words.next(); !word.empty(); word = words.next()) {
    if (!parse_distance(word, value)) return false;
    any = true;
  }
  return any;
}

void read_row_distances(std::string_view line, int row, RowDistances& read) {
  read.words.clear();
  read.values.clear();
  read.count = 0;
  read.failed = 0;
  read.failed_word = {};
  LineWords words(line);
  for (long c = 0; c <= row && !words.exhausted(); ++c) {
    const std::string_view word = words.next();
    double value = 0.0;
    if (word.empty() || !parse_distance(word, value)) {
      read.failed = c + 1;
      read.failed_word = word;
      return;
    }
    // "-0" is zero, kept without its sign.
    if (value == 0.0) value = 0.0;
    read.words.push_back(word);
    read.values.push_back(value);
  }
  read.count = static_cast<long>(read.values.size());
  while (!words.next().empty()) ++read.count;
}

std::string empty_row_words(const my_string& raw, const char* copy, int line) {
  const std::string_view text(raw.text, static_cast<std::size_t>(raw.length));
  const std::size_t first = text.find_first_not_of(" \t");
  const bool comment =
      (first != std::string_view::npos && text[first] == '#') || (copy && cleaner::emptied_comment_line(copy, line));
  return std::string(comment ? "a comment line" : "a blank line") + ", which counts as a row";
}

std::string distances_after_last_row(int rows, int last_row_line) {
  return " holds distances after the last of the " + std::to_string(rows) + " rows of the matrix (line " +
         std::to_string(last_row_line) + ")";
}

namespace {

void cut_at(my_string& line, int at) { line.erase(at, line.length - at); }

// A text of the user's between quotation marks, its control bytes escaped
// as on stderr.
std::string quoted(std::string_view text) { return "\"" + escaped_control_bytes(text) + "\""; }

}  // namespace

bool parse_distance(std::string_view word, double& value) {
  std::size_t p = 0;
  const std::size_t n = word.size();
  if (p < n && (word[p] == '+' || word[p] == '-')) ++p;
  std::size_t digits = 0;
  while (p < n && is_digit(word[p])) ++p, ++digits;
  if (p < n && word[p] == '.') {
    ++p;
    while (p < n && is_digit(word[p])) ++p, ++digits;
  }
  if (digits == 0) return false;
  if (p < n && (word[p] == 'e' || word[p] == 'E')) {
    ++p;
    if (p < n && (word[p] == '+' || word[p] == '-')) ++p;
    std::size_t exponent_digits = 0;
    while (p < n && is_digit(word[p])) ++p, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  if (p != n) return false;
  // from_chars reads the word as strtod does, rounded alike, without a copy of it; beyond the range of a double,
  // where strtod gives 0 or an infinity, it gives nothing.
  const char* first = word.data() + (word[0] == '+' ? 1 : 0);
  if (std::from_chars(first, word.data() + n, value).ec != std::errc())
    value = std::strtod(std::string(word).c_str(), nullptr);
  return std::isfinite(value);
}

std::string negative_distances_words(long negatives) {
  return (negatives > 1 ? " and " + std::to_string(negatives - 1) +
                              (negatives == 2 ? " more distance" : " more distances") + " of the matrix are"
                        : std::string(" is")) +
         std::string(kNegativeDistances) + (negatives > 1 ? " They are" : " It is") + " read as written.";
}

DistanceRow DiagonalRule::fit(int row, long distances) { return fit(row, distances, false); }

DistanceRow DiagonalRule::fit(int row, long distances, bool ends_in_zero) {
  if (row == 0) {
    row_zero_filled_ = distances > 0;
  } else {
    ++later_rows_;
    later_end_in_zero_ = later_end_in_zero_ && ends_in_zero;
  }
  const long r = row;
  if (r == 0) return distances == 0 ? DistanceRow::WITHOUT_DIAGONAL
                     : distances == 1 ? DistanceRow::WITH_DIAGONAL
                                      : DistanceRow::TOO_MANY;
  if (distances < r) return DistanceRow::TOO_FEW;
  if (layout_ == Layout::UNDECIDED)
    layout_ = distances == r ? Layout::WITHOUT_DIAGONAL : Layout::WITH_DIAGONAL;
  const long wanted = expected(row);
  if (distances == wanted)
    return layout_ == Layout::WITH_DIAGONAL ? DistanceRow::WITH_DIAGONAL : DistanceRow::WITHOUT_DIAGONAL;
  return distances <= r + 1 ? DistanceRow::OTHER_LAYOUT : DistanceRow::TOO_MANY;
}

bool DiagonalRule::begins_with_row_name(std::string_view label, std::string_view first, int row) {
  double value = 0.0;
  if (parse_distance(label, value)) return true;
  return parse_distance(first, value) && value == static_cast<double>(row) + 1.0;
}

long DiagonalRule::expected(int row) const {
  return layout_ == Layout::WITHOUT_DIAGONAL ? row : static_cast<long>(row) + 1;
}

DistMat::DistMat() : TriMat(0), label_position(0), label_count(0), labels(nullptr) {}

DistMat::~DistMat() { delete[] labels; }

void DistMat::set_label_count(const int& n) {
  delete[] labels;
  labels = nullptr;
  label_count = 0;
  resize(n);
  // A failed allocation has been reported (and has thrown unless the log is
  // off); the matrix then stays empty.
  if (n <= 0 || dim != n) return;
  labels = new (std::nothrow) my_string[n];
  if (!labels) {
    deallocate_matrix();
    message_log.print_message(MEMORY, "DistMat::set_label_count()", 0);
    return;
  }
  label_count = n;
}

namespace {

// Bytes from the stream's position to its end: none when it has ended, as
// many as can be when it cannot tell.
double bytes_left(std::istream& in) {
  if (!in.good()) return 0.0;
  const std::streampos here = in.tellg();
  if (here == std::streampos(-1)) return HUGE_VAL;
  in.seekg(0, std::ios::end);
  const std::streampos end = in.tellg();
  in.clear();
  in.seekg(here);
  return end == std::streampos(-1) ? HUGE_VAL : static_cast<double>(end - here);
}

}  // namespace

int DistMat::data_can_hold(std::istream& data, int n, int size_at, const char* function) const {
  if (bytes_left(data) >= static_cast<double>(n) * (n - 1) / 2.0) return 1;
  const std::string before =
      "The data of distance matrix \"" + std::string(matrix_name.text) + "\" cannot hold the " + std::to_string(n) +
      " rows given";
  const std::string after = ". Aborting reading project.";
  say_error({}, size_at, before + after, "\t" + before + " on line " + std::to_string(size_at) + after);
  message_log.print_message(ERROR, function, 13);
  return 0;
}

namespace {

// Matrices beyond this many cells (128 GB of doubles) are refused as too
// large before any allocation is tried.
constexpr double kMaxMatrixCells = 17179869184.0;

}  // namespace

int DistMat::read_size_line(const my_string& line, int line_number, const char* function, int& rows,
                            std::string& too_big) const {
  const std::string on_line = " on line " + std::to_string(line_number);
  double size = 0.0;
  // From 1 row, so that a size below 1 never gives 0 rows, after which the
  // distances would be computed from the data in place of the user's.
  const NumberLine read = read_keyword_number(line, line_number, "MatrixSize", 1.0, INT_MAX, size, rows);
  if (read == NumberLine::NO_EQUAL_SIGN || read == NumberLine::NO_NUMBER) {
    say_error({}, line_number, "Unable to read MatrixSize. Aborting project reading.",
              "\tWarning: Unable to read MatrixSize" + on_line + ". Aborting project reading.");
    message_log.print_message(ERROR, function, 15);
    return 0;
  }
  std::ostringstream shown;
  shown << size;
  if (read == NumberLine::BELOW) {
    const std::string words = "Bad size (" + shown.str() + ") for distance matrix \"" + matrix_name.text +
                              "\". Check size (" + shown.str() + ") reported" + on_line;
    say_error({}, line_number, words, "\t" + words);
    message_log.print_message(ERROR, function, 15);
    return 0;
  }
  too_big = "Unable to allocate memory for distance matrix \"" + std::string(matrix_name.text) +
            "\". Required size (" + shown.str() + ") reported" + on_line + " is probably too big...";
  // Sizes beyond an int, or whose triangle no machine holds, are refused
  // before anything is allocated.
  if (read == NumberLine::ABOVE || size * (size + 1.0) / 2.0 > kMaxMatrixCells) {
    say_error({}, line_number, too_big, "\t" + too_big);
    message_log.print_message(MEMORY, function, 0);
    return 0;  // reached only with the log switched off
  }
  return 1;
}

void DistMat::reset() {
  label_count = 0;
  matrix_name = "";
  delete[] labels;
  labels = nullptr;
  set_to_zero();
  unit = 0;
}

DistMat& DistMat::operator=(const DistMat& source) {
  if (this == &source) return *this;
  reset();
  profile = source.profile;
  matrix_name = source.matrix_name;
  label_position = source.label_position;
  if (source.labels && source.label_count > 0) {
    labels = new (std::nothrow) my_string[source.label_count];
    if (!labels) {
      message_log.print_message(MEMORY, "DistMat::operator=()", 0);
      return *this;
    }
    for (int i = 0; i < source.label_count; ++i) labels[i] = source.labels[i];
  }
  label_count = source.label_count;
  resize(source.dim);
  if (dim != source.dim) return *this;
  const DistMat& from = source;
  for (int i = 0; i < dim; ++i)
    for (int j = 0; j <= i; ++j) (*this)(i, j) = from(i, j);
  return *this;
}

int DistMat::ReadDistanceMatrix(std::istream& in, int external, int& line) {
  return ReadDistanceMatrix(in, external, line, BlockSource{});
}

int DistMat::ReadDistanceMatrix(std::istream& in, int external, int& line, const BlockSource& source) {
  const int n = dim;
  my_string buffer;
  // The size comes first ("MatrixSize"); without its labels there is
  // nowhere to read into.
  if (n > 0 && (!labels || label_count < n)) {
    message_log.print_message(ERROR, reader_name, 12);
    return 0;
  }
  // "3", or "3 of "file.dis"" for a file the user named.
  const std::string of_file = source.file ? " of " + quoted(source.file) : std::string();
  auto at = [&](int l) { return std::to_string(l) + of_file; };
  // The refusal at line `l`: its words, and the sentence of the log, which
  // names that place inside it.
  auto refuse_at = [&](int l, const std::string& words, const std::string& logged, int error_number) {
    const std::string end = " Aborting reading distance matrix.";
    say_error(source.file ? source.file : "", l, words + end, "\t" + logged + end);
    message_log.print_message(ERROR, reader_name, error_number);
    return 0;
  };
  auto refuse = [&](const std::string& words, const std::string& logged, int error_number) {
    return refuse_at(line, words, logged, error_number);
  };
  // The place of line `l` inside a sentence: " on line 3", or at its start "Line 3" (the words say "the line").
  auto on = [&](int l) { return " on line " + at(l); };
  auto line_start = [&](int l) { return "Line " + at(l); };
  // An empty row line: as it was written (the run's copy empties a comment
  // line), for the sentences.
  auto empty_line = [&](const my_string& raw, int l) { return empty_row_words(raw, source.copy, l); };
  // The line just read, its text not ended early: 1; 0 after the reports
  // when it was cut at the length limit or held a NUL byte outside a
  // comment, where its text ends and the words after it would be lost.
  int nul_at = -1;
  auto read_whole_line = [&](int error_number) {
    if (line_was_cut(in, line, reader_name, 13, source.file)) return 0;
    if (nul_at < 0 || buffer.contains_char('#')) return 1;
    const std::string_view before(buffer.text, static_cast<std::size_t>(buffer.length));
    const std::string holds = " holds " + nul_byte_named(before) +
                              ": a line of a distance matrix holds labels and distances separated by blanks or tabs.";
    return refuse("the line" + holds, line_start(line) + holds, error_number);
  };

  bool more_labels = false;
  if (label_position == 0) {
    read_block_line(in, buffer, nul_at);
    ++line;
    if (!read_whole_line(12)) return 0;
    strip_comment(buffer);
    if (buffer.contains_char('}')) {
      const std::string end = ". Aborting reading distance matrix.";
      say_error(source.file ? source.file : "", line, "Unexpected closing brace found" + end,
                "\tUnexpected closing brace found" + on(line) + end);
      message_log.print_message(ERROR, reader_name, 12);
      return 0;
    }
    LineWords words(buffer);
    std::string last;
    for (int i = 0; i < n; ++i) {
      const std::string_view word = words.next();
      if (word.empty()) {
        const std::string rest = ". Only " + std::to_string(i) + " labels were found while " + std::to_string(n) +
                                 " were expected. Last correctly read label was " + quoted(last) +
                                 ". Aborting reading Distance Matrix";
        say_error(source.file ? source.file : "", line, "Missing labels" + rest, "\tMissing labels" + on(line) + rest);
        message_log.print_message(ERROR, reader_name, 12);
        return 0;
      }
      last = word;
      labels[i] = last.c_str();
    }
    more_labels = !words.next().empty();
    if (more_labels) {
      const std::string words = "More labels than anticipated (" + std::to_string(label_count) + ") are declared";
      say_warning(source.file ? source.file : "", line, words, "\tWarning: " + words + on(line));
      message_log.print_message(WARNING, reader_name, 15);
    }
  }

  bool closed = false;
  int rows_read = 0;
  DiagonalRule rule(BlankLine::ROW);
  int deciding_line = 0;    // the line of row 1
  int first_blank_row = 0;  // the line of the first empty row, 0 when none
  std::string first_blank_words;
  // The negative distances, and the first of them.
  long negatives = 0;
  std::string first_negative, first_negative_logged;
  int first_negative_line = 0;
  RowDistances row;
  for (int r = 0; r < n && in.good(); ++r) {
    if (!read_block_line(in, buffer, nul_at)) break;
    ++line;
    if (!read_whole_line(13)) return 0;
    ++rows_read;
    const my_string raw = buffer;
    strip_comment(buffer);
    int brace = buffer.find_char('}');
    if (brace >= 0) {
      // The brace ends the row, the blanks before it too ("3 3 2 }").
      while (brace > 0 && (buffer.text[brace - 1] == ' ' || buffer.text[brace - 1] == '\t')) --brace;
      cut_at(buffer, brace);
      closed = true;
    }
    const bool blank = LineWords(buffer).next().empty() && brace < 0;
    LineWords words(buffer);
    if (label_position == 1) {
      const std::string_view label = words.next();
      if (label.empty()) {
        const std::string label = "Unable to read label #" + std::to_string(r + 1);
        const std::string rest =
            (blank ? ", " + empty_line(raw, line) : std::string()) + ". Aborting reading Distance Matrix";
        say_error(source.file ? source.file : "", line, label + rest, "\t" + label + on(line) + rest);
        message_log.print_message(ERROR, reader_name, 12);
        return 0;
      }
      labels[r] = std::string(label).c_str();
    }
    read_row_distances(words.rest(), r, row);
    const int c = static_cast<int>(row.values.size());
    for (int k = 0; k < c; ++k) {
      const double value = row.values[static_cast<std::size_t>(k)];
      if (value < 0.0 && negatives++ == 0) {
        const std::string distance = "Distance #" + std::to_string(k + 1);
        const std::string word = " (" + quoted(row.words[static_cast<std::size_t>(k)]) + ")";
        first_negative = distance + word;
        first_negative_logged = distance + on(line) + word;
        first_negative_line = line;
      }
      (*this)(r, k) = value;
    }
    if (row.failed > 0 && row.failed_word.empty()) {
      const std::string unable = "Unable to read distance #" + std::to_string(row.failed);
      return refuse(unable + ".", unable + on(line) + ".", 13);
    }
    if (row.failed > 0) {
      const std::string bad =
          "Bad value (" + quoted(row.failed_word) + ") for distance #" + std::to_string(row.failed);
      return refuse(bad + ".", bad + on(line) + ".", 13);
    }
    // The word of distance #r+1, as written.
    const std::string_view diagonal = c > r ? row.words[static_cast<std::size_t>(r)] : std::string_view();
    const long distances = row.count;
    if (label_position == 0 && distances == 0 && first_blank_row == 0) {
      first_blank_row = line;
      first_blank_words = empty_line(raw, line);
    }
    if (r == 1) deciding_line = line;
    const DistanceRow fit = rule.fit(r, distances, row.ends_in_zero());
    if ((fit == DistanceRow::WITH_DIAGONAL || fit == DistanceRow::TOO_MANY) && rule.holds_diagonal() &&
        !diagonal.empty() && (*this)(r, r) != 0.0) {
      // Labels read as distances, most likely: where they stand says how.
      std::string cause;
      if (label_position == 0) {
        if (DiagonalRule::begins_with_row_name(labels[r].text, row.words.front(), r))
          cause = std::string(DiagonalRule::kRowNames) +
                  " (write the matrix with row.names = FALSE, or give LabelPosition = COLUMN and leave out the line "
                  "of labels above the rows)";
        // A lone value first: also rows without their diagonal whose empty first row was left out.
        if (r == 0 && distances == 1)
          cause += std::string(cause.empty() ? "" : ", or ") +
                   "the empty first row of rows without their diagonal may be left out (every line of the block is a "
                   "row, an empty one too)";
        if (!cause.empty()) cause = ": " + cause;
      } else if (r == 0)
        cause = ": a line of labels may stand above the rows, as R's write.table writes one unless col.names = "
                "FALSE; with LabelPosition = COLUMN each row begins with its label and no line of labels stands "
                "above them";
      const std::string holds = " holds " + quoted(diagonal) + " as the distance of " + quoted(labels[r].text) +
                                " to itself (distance #" + std::to_string(r + 1) + "); a distance to itself is 0" +
                                cause + ".";
      return refuse("the line" + holds, line_start(line) + holds, 13);
    }
    switch (fit) {
      case DistanceRow::TOO_FEW: {
        // Only the diagonal, a haplotype's distance to itself, may be left
        // out; any other missing distance would silently make two
        // haplotypes equal.
        const std::string unable = "Unable to read distance #" + std::to_string(c + 1);
        const std::string rest = (blank ? ", " + empty_line(raw, line) : std::string()) + ".";
        return refuse(unable + rest, unable + on(line) + rest, 13);
      }
      case DistanceRow::OTHER_LAYOUT: {
        // A row that lost a value is no row without its diagonal: the
        // layout is the matrix's, decided by its row 1.
        const bool with = rule.layout() == DiagonalRule::Layout::WITH_DIAGONAL;
        const std::string holds = " holds " + std::to_string(distances) + " distances where " +
                                  std::to_string(rule.expected(r)) + " were expected: the row on line " +
                                  std::to_string(deciding_line) +
                                  ", the first with a distance between two haplotypes, holds " +
                                  (with ? "2, so every row holds its diagonal" : "1, so no row holds its diagonal") +
                                  ".";
        return refuse("the line" + holds, line_start(line) + holds, 13);
      }
      case DistanceRow::WITHOUT_DIAGONAL:
        (*this)(r, r) = 0.0;
        break;
      case DistanceRow::TOO_MANY: {
        if (rule.layout() == DiagonalRule::Layout::WITHOUT_DIAGONAL) (*this)(r, r) = 0.0;
        const std::string counts =
            "(" + std::to_string(distances) + " instead of " + std::to_string(rule.expected(r)) + ")";
        say_warning(source.file ? source.file : "", line, "Too many distances are defined " + counts,
                    "\tWarning:  Too many distances are defined" + on(line) + counts);
        message_log.print_message(WARNING, reader_name, 15);
        break;
      }
      case DistanceRow::WITH_DIAGONAL:
        break;
    }
  }

  if (rows_read != n) {
    const std::string words = "Invalid dimension for distance matrix: " + std::to_string(n) +
                              " rows were expected, but only " + std::to_string(rows_read) + " were found" +
                              (source.file ? " in " + quoted(source.file) + ", which ends at line " +
                                                 std::to_string(line)
                                           : std::string()) +
                              ". Aborting reading project.";
    say_error(source.file ? source.file : "", line, words, "\t" + words);
    message_log.print_message(ERROR, reader_name, 13);
    return 0;
  }

  // After the last row: lines of distances there (after their label in the
  // COLUMN layout) mean rows read out of place (a blank line taken for a row)
  // or a matrix larger than its size, unless the label line said it is (more
  // labels than the size).
  const int last_row_line = line;
  auto out_of_place = [&](const my_string& text) {
    if (more_labels || !only_distances(text, label_position == 1)) return false;
    std::string why;
    if (first_blank_row > 0)
      why = ": the rows are read out of place from line " + std::to_string(first_blank_row) + " on, " +
            first_blank_words;
    const std::string holds = distances_after_last_row(n, last_row_line) + why + ".";
    refuse("the line" + holds, line_start(line) + holds, 13);
    return true;
  };
  // Rows read whole: unless they are rows with their diagonal shifted by an
  // empty first row, which no line after them showed, they are the matrix.
  auto read_whole = [&] {
    if (label_position == 0 && rule.lost_a_row())
    {
      const std::string holds = " holds the last of the " + std::to_string(n) +
                                " rows of the matrix, read without their diagonal from line " +
                                std::to_string(first_blank_row) + " on, " + first_blank_words +
                                "; but every row after it ends in 0, " + DiagonalRule::kRowsEndInZero + ".";
      return refuse_at(last_row_line, "the line" + holds, line_start(last_row_line) + holds, 13);
    }
    // A matrix read as written is no reading error: a line of the log, no
    // report, which the result page would echo.
    if (negatives > 0) {
      const std::string rest = negative_distances_words(negatives);
      say_warning(source.file ? source.file : "", first_negative_line, first_negative + rest,
                  "\tWarning: " + first_negative_logged + rest);
    }
    return 1;
  };
  if (external) {
    while (in.good() && read_block_line(in, buffer, nul_at)) {
      ++line;
      if (!read_whole_line(13)) return 0;
      strip_comment(buffer);
      if (out_of_place(buffer)) return 0;
    }
    return read_whole();
  }
  if (!closed) {
    for (;;) {
      if (!in.good() || !read_block_line(in, buffer, nul_at)) break;
      ++line;
      if (!read_whole_line(13)) return 0;
      strip_comment(buffer);
      const int brace = buffer.find_char('}');
      if (brace >= 0) cut_at(buffer, brace);
      if (out_of_place(buffer)) return 0;
      if (brace >= 0) return read_whole();
      my_string upper = buffer;
      upper.upper_in_place();
      if (upper.contains("[SAMPLES]") || upper.contains("[STRUCTURE]") || upper.contains("[MANTEL]")) break;
    }
    const std::string words =
        "No closing brace in Matrix Data " + quoted(matrix_name.text) + "definition." + " Aborting reading project.";
    say_error(source.file ? source.file : "", line, words, "\t" + words);
    message_log.print_message(ERROR, reader_name, 21);
    return 0;
  }
  return read_whole();
}

std::ostream& operator<<(std::ostream& os, DistMat& DM) {
  if (DM.label_count == 0) return os;
  os.width(0);
  os << "\t[[DistanceMatrix]]\n\n"
     << "\t\tMatrixName= \"" << DM.matrix_name << "\"\n"
     << "\t\tMatrixSize= " << std::to_string(DM.label_count) << "\n"
     << "\t\tLabelPosition=LINE\n"
     << "\t\tMatrixData={\n";
  if (!DM.labels) message_log.print_message(INFO, "operator <<(ostream& os, DistMat& DM)", 11);
  os << std::endl;
  if (DM.labels)
    for (int i = 0; i < DM.label_count; ++i) os << DM.labels[i] << ' ';
  os << std::endl;
  if (DM.unit)
    os << "\nConventional FST Matrix: Dij=1 if i!=j and O else:\n" << std::endl;
  else
    DM.print(os);
  os << "\n\t\t}" << std::endl;
  return os;
}
