// The Mantel record's life cycle and the line reader of the project file's
// Mantel section.
#include "project/mantel.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/errors.h"
#include "foundation/lexer.h"
#include "foundation/line_readers.h"
#include "foundation/markup_escape.h"
#include "foundation/said.h"
#include "project/dist_mat.h"
#include "project/line_rules.h"
#include "project/project.h"
#include "project/section_io.h"
#include "project/token_sections.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

constexpr int kTypeCount = 6;
const char* const kTypeNames[kTypeCount] = {"fst", "log_fst", "slatkinlinearfst", "log_slatkinlinearfst", "nm",
                                            "custom"};

const char* const kReader = "Mantel::NewReadMantel()";
const char* const kRowReader = "Mantel::newReadmatrixData()";

enum class LineRead { line, none, cut };

// Reads the next line as it is written (a CRLF end read like LF) and counts
// it. none, with the line and the count unchanged, when the input held no
// further line; cut after the report of a line too long to be read whole
// (ERROR `error_number` from `function`), which ends the section.
LineRead read_line(std::istream& in, my_string& line, int& line_number, const char* function, int error_number) {
  if (!in.good()) return LineRead::none;
  my_string next;
  next.getline(in);
  if (in.fail() && in.gcount() == 0) return LineRead::none;
  line = next;
  ++line_number;
  return line_was_cut(in, line_number, function, error_number) ? LineRead::cut : LineRead::line;
}

std::string number_text(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// A refusal: its words at `line` of `file` (null: the project), the sentence
// the log shows after `lead` (`logged`, which names the place inside it; the
// words where it is empty), then ERROR `number` from `function`.
void fail(const char* file, long line, const std::string& words, int number, const char* function = kReader,
          const char* lead = "\t", const std::string& logged = "") {
  say_error(file ? file : "", line, words, lead + (logged.empty() ? words : logged));
  message_log.print_message(ERROR, function, number);
}

// The place of line `line` inside a sentence of the log.
std::string on_line(int line) { return " on line " + std::to_string(line); }

// Words of a matrix row: runs of characters other than blanks and tabs.
std::vector<std::string_view> row_tokens(const my_string& line) {
  std::vector<std::string_view> tokens;
  const char* const text = line.text;
  const int length = line.length;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (int at = 0; at < length;) {
    if (blank(text[at])) {
      ++at;
      continue;
    }
    int end = at;
    while (end < length && !blank(text[end])) ++end;
    tokens.emplace_back(text + at, static_cast<std::size_t>(end - at));
    at = end;
  }
  return tokens;
}

// A brace-delimited label list ("YMatrixLabels", "UsedYMatrixLabels") as it
// is read line by line: where the names of a line start, and whether the
// list has been opened and closed.
struct LabelList {
  bool opened = false;
  bool closed = false;

  // The part of the line that holds labels: after its opening brace, or the
  // whole line once the list is open; empty before the list is opened.
  my_string labels_of(const my_string& line) {
    const ListLine list = list_line(std::string_view(line.text, static_cast<std::size_t>(line.length)));
    if (list.closes) closed = true;
    if (list.opens) {
      opened = true;
      return my_string(line.text + list.names_from);
    }
    return opened ? line : my_string();
  }
};

// Calls `take` with every label of the text, in order, until it returns 0.
// A label between single quotation marks is read whole, as the token reader
// reads it.
template <class Take>
int for_each_label(const my_string& text, Take take) {
  std::istringstream labels(text.text);
  my_string label;
  while (get_quoted_as_the_run(labels, label))
    if (!take(label)) return 0;
  return 1;
}

// A label between single quotation marks on a line of labels that holds
// double ones, which the run's reading of the line passes over (it takes the
// texts between double quotation marks there): the label as written, and
// where it stands ("after \"north\""); an empty label where there is none.
struct SingleQuotedLabel {
  std::string label;
  std::string where;
};

SingleQuotedLabel single_quoted_label(std::string_view labels) {
  if (labels.find('"') == std::string_view::npos) return {};
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::string before;
  for (std::size_t k = 0; k < labels.size() && labels[k] != '}';) {
    const char c = labels[k];
    if (blank(c)) {
      ++k;
      continue;
    }
    if (c == '"') {
      const std::size_t close = labels.find('"', k + 1);
      if (close == std::string_view::npos) return {};
      before = labels.substr(k + 1, close - k - 1);
      k = close + 1;
      continue;
    }
    if (c == '\'') {
      const std::size_t close = labels.find('\'', k + 1);
      return {std::string(labels.substr(k, close == std::string_view::npos ? close : close - k + 1)),
              before.empty() ? "after its opening brace" : "after \"" + escaped_control_bytes(before) + "\""};
    }
    std::size_t end = k;
    while (end < labels.size() && !blank(labels[end]) && labels[end] != '}') ++end;
    before = labels.substr(k, end - k);
    k = end;
  }
  return {};
}

// Calls for_each_label on a line of `keyword`'s labels, after refusing it at
// its line where it holds a label the run would pass over.
template <class Take>
int for_each_label_of_line(const my_string& labels, const char* keyword, int line_number, Take take) {
  const SingleQuotedLabel found =
      single_quoted_label(std::string_view(labels.text, static_cast<std::size_t>(labels.length)));
  if (!found.label.empty()) {
    const std::string held = std::string(keyword) + " holds " + escaped_control_bytes(found.label);
    const std::string why = ", " + found.where +
                            ", between single quotation marks on a line that holds double ones, where a run takes "
                            "the labels between double quotation marks only. Write each label between double "
                            "quotation marks, separated by blanks (" + keyword + " = { \"north\" \"east\" }). "
                            "Aborting reading project.";
    fail(nullptr, line_number, held + why, 12, kReader, "\t", held + on_line(line_number) + why);
    return 0;
  }
  return for_each_label(labels, take);
}

}  // namespace

Mantel::Mantel()
    : MatrixNumber(0),
      matrices_read(0),
      permutations_done(0),
      X1(0),
      X2(0),
      CustomY(0),
      UsedLabels(10, 10),
      YMatrixType("fst"),
      ymatrix_types(nullptr),
      ymatrix_type_count(kTypeCount),
      MatrixSize(0),
      YMatrixLabels(nullptr),
      computed_matrix_asked(0) {
  reset();
  init_ymatrix_types();
}

Mantel::~Mantel() {
  delete[] ymatrix_types;
  delete[] YMatrixLabels;
}

void Mantel::init_ymatrix_types() {
  delete[] ymatrix_types;
  ymatrix_types = new (std::nothrow) my_string[kTypeCount];
  if (!ymatrix_types) message_log.print_message(MEMORY, "Mantel::Mantel()", 0);
  for (int k = 0; k < kTypeCount; ++k) ymatrix_types[k] = kTypeNames[k];
  ymatrix_type_count = kTypeCount;
}

void Mantel::reset() {
  ZY1 = ZY2 = Z12 = 0.0;
  SPY1 = SPY2 = SP12 = 0.0;
  bY1 = bY2 = b12 = b21 = bY1_2 = bY2_1 = 0.0;
  rY1 = rY2 = r12 = rY1_2 = rY2_1 = 0.0;
  PrY1 = PrY2 = PrY1_2 = PrY2_1 = 0.0;
  beta1 = beta2 = R2 = one_minus_R2 = 0.0;
  meanY = SSY = meanX1 = SSX1 = meanX2 = SSX2 = 0.0;
  for (int k = 0; k < 3; ++k) ZY1_counts[k] = ZY2_counts[k] = rY1_2_counts[k] = rY2_1_counts[k] = 0;
  MatrixNumber = 0;
  matrices_read = 0;
  permutations_done = 0;
  X1.resize(0);
  X2.resize(0);
  CustomY.resize(0);
  UsedLabels.Flush();
  profile.set_defaults();
  YMatrixType = "fst";
  MatrixSize = 0;
  delete[] YMatrixLabels;
  YMatrixLabels = nullptr;
  computed_matrix_asked = 0;
}

int Mantel::NewReadMantel(std::istream& in, Project& project, int& line_number, my_string& line,
                          bool& matrix_size_found, bool& ymatrix_found, bool& matrix_number_found,
                          bool& ymatrix_labels_found, bool& dist_mat_mantel_found, bool& used_ymatrix_labels_found,
                          ReadScope scope) {
  const bool outline = scope == ReadScope::OUTLINE;
  settings& run = project.profile.RunSettings ? *project.profile.RunSettings : project.calc_settings;
  bool matrix_size_given = false;
  bool used_labels_given = false;
  // The count of matrices read that the last "YMatrix" line started from.
  int first_matrix_count = 0;
  int matrix_number_line = 0;
  // The header's line, and the first "keyword = value" line whose keyword the reader does not know.
  const int header_line = line_number;
  int unknown_line = 0;
  std::string unknown_keyword;
  const auto n = [&line_number] { return std::to_string(line_number); };

  for (;;) {
    const LineRead read = read_line(in, line, line_number, kReader, 197);
    if (read == LineRead::none) break;
    if (read == LineRead::cut) return 0;
    strip_comment(line);
    my_string upper(line);
    upper.to_upper();

    const MantelLine kind = mantel_line_kind(std::string_view(upper.text));
    if (kind == MantelLine::YMATRIX) {
      ymatrix_found = true;
      if (!checkForPresenceOfEqualSign(line, "YMatrix", line_number)) {
        fail(nullptr, line_number, "Missing '=' sign after keyword \"YMatrix\". Aborting reading project.", 197,
             kReader, "\t",
             "Missing '=' sign after keyword \"YMatrix\"" + on_line(line_number) + ". Aborting reading project.");
        return 0;
      }
      my_string value;
      // When the string reader finds no closing quotation mark it has warned;
      // what it leaves (the text after the opening mark, or after "=" when
      // there is none) is the value, then refused unless it is a type name.
      readStringContent(line, value, "YMatrix", line_number);
      if (value.is_empty()) {
        fail(nullptr, line_number, "Invalid value ('" + std::string(value.text) + "\") assigned to keyword \"YMatrix\"",
             197, kReader, ("\tProject file, Line #" + n() + " : ").c_str());
        return 0;
      }
      my_string type(value);
      type.to_lower();
      int k = 0;
      while (k < ymatrix_type_count && std::string_view(ymatrix_types[k].text) != type.text) ++k;
      if (k == ymatrix_type_count) {
        const std::string invalid = std::string("Invalid YMatrix type (\"") + value.text + "\")defined";
        // A keyword that holds "YMatrix" ("UsedYMatrixLabel") is read as that one.
        const std::string written(keyword_as_written(std::string_view(line.text)));
        my_string written_upper(written.c_str());
        written_upper.to_upper();
        const std::string misread =
            written.empty() || std::string_view(written_upper.text) == "YMATRIX"
                ? std::string()
                : "; the line's keyword is written \"" + written +
                      "\", which a run reads as \"YMatrix\" (it holds that word): write the keyword meant, spelt as "
                      "it is, alone before the \"=\"";
        fail(nullptr, line_number, invalid + misread + ". Aborting reading project.", 59, kReader, "\t",
             invalid + on_line(line_number) + misread + ". Aborting reading project.");
        return 0;
      }
      YMatrixType = type;
      if (std::string_view(type.text) == "custom") {
        matrices_read = 0;
      } else {
        if (run.ComputeDistanceMatrixAMOVA == 0) computed_matrix_asked = 1;
        run.ComputeDistanceMatrixAMOVA = 1;
        matrices_read = 1;
      }
      first_matrix_count = matrices_read;
    } else if (kind == MantelLine::MATRIX_SIZE) {
      matrix_size_found = true;
      int size = 0;
      if (!read_number_line(line, line_number, NumberKeyword::MatrixSize, kReader, size)) return 0;
      const int old_size = MatrixSize;
      MatrixSize = size;
      matrix_size_given = true;
      // The labels array holds exactly MatrixSize entries: labels read for
      // another size no longer fit and must be given again.
      if (YMatrixLabels && MatrixSize != old_size) {
        const std::string words =
            "MatrixSize on line " + n() + " discards the YMatrixLabels read before it; they must be given again.";
        say_warning({}, line_number, words, "\tWarning: " + words);
        message_log.print_message(WARNING, kReader, 15);
        delete[] YMatrixLabels;
        YMatrixLabels = nullptr;
      }
      // Each matrix is made when its rows have been read, so that memory
      // follows the data given rather than the size announced. Matrices read
      // before this line are lost and no longer count.
      X1.resize(0);
      X2.resize(0);
      CustomY.resize(0);
      if (matrices_read > first_matrix_count) {
        const std::string words = "MatrixSize on line " + n() + " discards the " +
                                  std::to_string(matrices_read - first_matrix_count) +
                                  " distance matrices read before it; they must be given again.";
        say_warning({}, line_number, words, "\tWarning: " + words);
        message_log.print_message(WARNING, kReader, 15);
        matrices_read = first_matrix_count;
      }
    } else if (kind == MantelLine::MATRIX_NUMBER) {
      matrix_number_found = true;
      if (!read_number_line(line, line_number, NumberKeyword::MatrixNumber, kReader, MatrixNumber)) return 0;
      matrix_number_line = line_number;
    } else if (kind == MantelLine::YMATRIX_LABELS) {
      ymatrix_labels_found = true;
      if (!matrix_size_given)
        fail(nullptr, line_number,
             "Keyword YMatrixLabels found before MatrixSize has been defined. Abort reading matrix.", 197, kReader,
             "\t",
             "Keyword YMatrixLabels found" + on_line(line_number) +
                 " before MatrixSize has been defined. Abort reading matrix.");
      // The labels are gathered first and the array of MatrixSize labels
      // made once all of them are there: a failed list leaves none.
      delete[] YMatrixLabels;
      YMatrixLabels = nullptr;
      if (!checkForPresenceOfEqualSign(line, "YMatrixLabels", line_number)) continue;

      if (!read_ymatrix_labels(in, line, line_number)) return 0;
    } else if (kind == MantelLine::DIST_MAT_MANTEL) {
      dist_mat_mantel_found = true;
      ++matrices_read;
      std::ifstream external_file;
      const bool external = line.contains("EXTERN");
      my_string name;
      std::string copy;
      if (external) {
        if (!readStringContent(line, name, "Extern Distance Matrix ", line_number)) {
          fail(nullptr, line_number, "No file name in double quotes after EXTERN. Aborting reading project", 20,
               kReader, "\t",
               "No file name in double quotes after EXTERN" + on_line(line_number) + ". Aborting reading project");
          return 0;
        }
        if (outline) {
          if (!extern_name_usable(name, line_number, 200)) return 0;
          continue;
        }
        if (!open_extern_file(external_file, my_string(run.ProjectFolder), name, line_number, 200)) return 0;
        if (!open_extern_copy(external_file, name, line_number, 200, copy)) return 0;
        log_line(std::string("\tReading Distance Matrix in external file \"") + name.text + "\"");
        message_log.print_message(WARNING, kReader, 17);
      }
      if (!outline) log_line("\t\tReading Mantel distance matrix ...");
      const auto start = std::chrono::steady_clock::now();
      TriMat* target = matrices_read == 1   ? &CustomY
                       : matrices_read == 2 ? &X1
                       : matrices_read == 3 ? &X2
                                            : nullptr;
      if (target) {
        // An external file numbers its own lines from 1.
        int file_line = 0;
        const int read = external ? newReadmatrixData(external_file, *target, 1, file_line, name.text,
                                                      copy.empty() ? nullptr : copy.c_str())
                                  : newReadmatrixData(in, *target, 0, line_number, nullptr, CurrentProjectPath);
        if (!read) {
          log_line("\t\tProblems in reading DisMatMantel section... aborting reading  project file.\n");
          return 0;
        }
      }
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (!outline) log_line("\t\tdone ! (" + std::to_string(elapsed) + " ms)\n");
    } else if (kind == MantelLine::USED_YMATRIX_LABELS) {
      used_ymatrix_labels_found = true;
      UsedLabels.Flush();
      if (!matrix_size_given)
        fail(nullptr, line_number,
             "Keyword UsedYMatrixLabels found before MatrixSize has been defined. Abort reading matrix.", 197, kReader,
             "\t",
             "Keyword UsedYMatrixLabels found" + on_line(line_number) +
                 " before MatrixSize has been defined. Abort reading matrix.");
      if (checkForPresenceOfEqualSign(line, "UsedYMatrixLabels", line_number)) {
        const auto too_many = [&] {
          fail(nullptr, line_number,
               "Too many labels found. Check UsedYMatrixLabels definition. Abort reading project.", 12, kReader, "\t",
               "Too many labels found" + on_line(line_number) +
                   ". Check UsedYMatrixLabels definition. Abort reading project.");
          return 0;
        };
        LabelList list;
        // Labels of the keyword line are taken as they are; the test checks them.
        const auto take_any = [&](const my_string& label) {
          if (UsedLabels.item_count >= MatrixSize) return too_many();
          UsedLabels.Add(label);
          return 1;
        };
        if (!for_each_label_of_line(list.labels_of(line), "UsedYMatrixLabels", line_number, take_any)) return 0;

        std::unordered_set<std::string_view> known;
        for (int k = 0; YMatrixLabels && k < MatrixSize; ++k) known.emplace(YMatrixLabels[k].text);
        const auto take_known = [&](const my_string& label) {
          if (UsedLabels.item_count >= MatrixSize) return too_many();
          if (!known.count(std::string_view(label.text))) {
            fail(nullptr, line_number,
                 std::string("Label \"") + label.text + "\" defined on line " + line.text +
                     " has not been defined previously in YMatrixLabels section. Aborting reading project.",
                 201);
            return 0;
          }
          UsedLabels.Add(label);
          return 1;
        };
        while (!list.closed) {
          const LineRead read = read_line(in, line, line_number, kReader, 197);
          if (read == LineRead::none) {
            fail(nullptr, line_number,
                 "Missing closing brace in UsedYMatrixLabels definition. Aborting reading project.", 12);
            return 0;
          }
          if (read == LineRead::cut) return 0;
          strip_comment(line);
          const my_string labels = list.labels_of(line);
          if (list.closed && !list.opened) {
            fail(nullptr, line_number,
                 "Missing opening brace in UsedYMatrixLabels definition. Aborting reading project", 12);
            return 0;
          }
          if (list.opened && !for_each_label_of_line(labels, "UsedYMatrixLabels", line_number, take_known)) return 0;
        }
      }
      if (UsedLabels.item_count < 2) {
        fail(nullptr, line_number,
             "Too few labels (" + std::to_string(UsedLabels.item_count) +
                 ") defined in UsedYMatrixLabels section. At least 2 labels need to be defined. Aborting reading "
                 "project.",
             30);
        return 0;
      }
      used_labels_given = true;
    } else if (refuses_section_header(std::string_view(upper.text), std::string_view(line.text), Section::MANTEL,
                                      line_number, kReader)) {
      return 0;
    } else if (unknown_line == 0 && !keyword_as_written(std::string_view(line.text)).empty()) {
      unknown_line = line_number;
      unknown_keyword = keyword_as_written(std::string_view(line.text));
    }
  }

  if (!used_labels_given && YMatrixLabels && MatrixSize > 0) {
    log_line("\tWarning: Section UsedYMatrixLabels not found. We shall assume that all labels previously defined in "
             "section YMatrixLabels are valid");
    for (int k = 0; k < MatrixSize; ++k) UsedLabels.Add(YMatrixLabels[k]);
  }
  if (MatrixNumber == matrices_read) {
    profile = project.profile;
    return 1;
  }
  // Said at the line that gave the number; at a line of no keyword of the section that the reader passed over,
  // which may have been meant to give it or a matrix; else at the header.
  const std::string counts = "Unexpected number of matrices defined (" + std::to_string(matrices_read) +
                             " instead of " + std::to_string(MatrixNumber) + ")";
  if (unknown_line > 0) {
    const std::string why = ", where \"" + unknown_keyword +
                            "\" is no keyword of a [[Mantel]] section, and a run passes its line over: write one of "
                            "its keywords (" + section_keywords_written(Section::MANTEL) +
                            ") before the \"=\". Aborting reading project.";
    fail(nullptr, unknown_line, counts + why, 186, kReader, "\t", counts + on_line(unknown_line) + why);
    return 0;
  }
  const int said_at = matrix_number_line > 0 ? matrix_number_line : header_line;
  const std::string where =
      matrix_number_line > 0 ? std::string()
                             : ": no \"MatrixNumber\" line gives their number in the [[Mantel]] section begun here";
  fail(nullptr, said_at, counts + where + ". Aborting reading project.", 186, kReader, "\t",
       counts + on_line(said_at) + where + ". Aborting reading project.");
  return 0;
}

int Mantel::read_ymatrix_labels(std::istream& in, my_string& line, int& line_number) {
  std::vector<my_string> labels_read;
  const auto take = [&](const my_string& label) {
    if (static_cast<int>(labels_read.size()) >= MatrixSize) {
      fail(nullptr, line_number, "Too many labels found. Check YMatrixLabels definition. Abort reading project.", 12,
           kReader, "\t",
           "Too many labels found" + on_line(line_number) + ". Check YMatrixLabels definition. Abort reading project.");
      return 0;
    }
    labels_read.push_back(label);
    return 1;
  };
  LabelList list;
  if (!for_each_label_of_line(list.labels_of(line), "YMatrixLabels", line_number, take)) return 0;
  while (!list.closed) {
    const LineRead read = read_line(in, line, line_number, kReader, 197);
    if (read == LineRead::none) break;
    if (read == LineRead::cut) return 0;
    strip_comment(line);
    my_string next_upper(line);
    next_upper.to_upper();
    const my_string labels = list.labels_of(line);
    if (next_upper.contains("DISTMATMANTEL") || next_upper.contains("USEDYMATRIXLABELS")) {
      if (!list.closed) {
        fail(nullptr, line_number, "Missing closing brace in YMatrixLabels definition. Aborting reading project.",
             12);
        return 0;
      }
      if (!list.opened) {
        fail(nullptr, line_number, "Missing opening brace in YMatrixLabels definition. Aborting reading project",
             12);
        return 0;
      }
    }
    if (list.closed && !list.opened) {
      fail(nullptr, line_number, "Missing opening brace in YMatrixLabels definition. Aborting reading project",
           12);
      return 0;
    }
    if (list.opened && !for_each_label_of_line(labels, "YMatrixLabels", line_number, take)) return 0;
  }
  if (static_cast<int>(labels_read.size()) < MatrixSize) {
    fail(nullptr, line_number,
         "Insufficient number of labels defined in YMatrixLabels section (" +
             std::to_string(labels_read.size()) + " instead of " + std::to_string(MatrixSize) +
             "). Aborting reading project",
         12);
    return 0;
  }
  if (!list.closed) {
    fail(nullptr, line_number, "Missing closing brace in YMatrixLabels definition. Aborting reading project.", 12);
    return 0;
  }
  YMatrixLabels = new (std::nothrow) my_string[static_cast<std::size_t>(MatrixSize)];
  if (!YMatrixLabels) message_log.print_message(MEMORY, kReader, 0);
  for (int k = 0; k < MatrixSize; ++k) YMatrixLabels[k] = labels_read[static_cast<std::size_t>(k)];
  return 1;
}

const char* Mantel::keyword_name(NumberKeyword keyword) {
  return keyword == NumberKeyword::MatrixSize ? "MatrixSize" : "MatrixNumber";
}

int Mantel::read_number_line(const my_string& line, int line_number, NumberKeyword keyword, const char* function,
                             int& value) {
  const bool size = keyword == NumberKeyword::MatrixSize;
  const std::string name = keyword_name(keyword);
  const std::string on_line = " on line " + std::to_string(line_number);
  double number = 0.0;
  switch (read_keyword_number(line, line_number, name.c_str(), size ? 3.0 : 2.0, size ? INT_MAX : 3.0, number,
                              value)) {
    case NumberLine::READ:
      return 1;
    case NumberLine::NO_EQUAL_SIGN:
      fail(nullptr, line_number, "Missing '=' sign after keyword \"" + name + "\". Aborting reading project.",
           size ? 197 : 199, function, "\t",
           "Missing '=' sign after keyword \"" + name + "\"" + on_line + ". Aborting reading project.");
      return 0;
    case NumberLine::NO_NUMBER:
      fail(nullptr, line_number,
           "Bad value assigned to " + name + ": " + number_refusal(line) + ". Aborting reading project.",
           size ? 14 : 198, function, "",
           "Bad value assigned to " + name + on_line + ": " + number_refusal(line) + ". Aborting reading project.");
      return 0;
    case NumberLine::BELOW:
    case NumberLine::ABOVE:
      break;
  }
  if (size) {
    const std::string rest = std::string(". Value of MatrixSize ") +
                             (number < 3.0 ? "needs to be at least 3" : "is too large") + ". Aborting reading project.";
    fail(nullptr, line_number, "Invalid value assigned to MatrixSize" + rest, 15, function, "\t",
         "Invalid value assigned to MatrixSize" + on_line + rest);
  } else {
    const std::string invalid = "Invalid value (" + number_text(std::trunc(number)) + ") assigned to MatrixNumber";
    const std::string rest = ". Value needs to be either 2 or 3. Aborting reading project.";
    fail(nullptr, line_number, invalid + rest, 199, function, "", invalid + on_line + rest);
  }
  return 0;
}

int Mantel::newReadmatrixData(std::istream& in, TriMat& target, int external, int& line_number,
                              const char* file, const char* copy) {
  while (in.peek() == ' ' || in.peek() == '\t') in.get();
  // "3", or "3 of "m.txt"" for a file the user named.
  const std::string of_file = file ? " of \"" + std::string(file) + "\"" : std::string();
  const auto at = [&of_file](int line) { return std::to_string(line) + of_file; };
  const auto n = [&] { return at(line_number); };

  // The rows are gathered first: the matrix is made only once they are all
  // there, so a large announced size costs nothing until its data are read.
  std::vector<double> cells;
  my_string row;
  int rows_read = 0;
  bool closing_seen = false;
  // Rows that each hold one word more than their place in the triangle, or
  // than a full row, are rows that begin with a label (R's row names): while
  // every row so far does, their warnings wait, as the matrix may be refused.
  bool named_triangle = true, named_square = true;
  // A held warning: its line, its words and the sentence of the log.
  struct Held {
    int line;
    std::string words;
    std::string logged;
  };
  std::vector<Held> held;
  const auto too_many = [&](const Held& warning) {
    say_warning(file ? file : "", warning.line, warning.words, "\tWarning:  " + warning.logged);
    message_log.print_message(WARNING, kRowReader, 15);
  };
  const auto release_held = [&] {
    for (const Held& warning : held) too_many(warning);
    held.clear();
  };
  const auto refuse = [&](const std::string& words, const std::string& logged, int number) {
    release_held();
    fail(file, line_number, words, number, kRowReader, "\t", logged);
    return 0;
  };
  const auto refuse_whole = [&](const std::string& words, int number) { return refuse(words, words, number); };
  std::size_t first_words = 0;  // words on the first row's line
  int first_line = 0;
  for (int i = 0; i < MatrixSize; ++i) {
    const LineRead read = read_line(in, row, line_number, kRowReader, 13);
    if (read == LineRead::none) break;
    if (read == LineRead::cut) {
      release_held();
      return 0;
    }
    ++rows_read;
    const my_string raw = row;
    strip_comment(row);
    const int brace = row.find_char('}');
    if (brace >= 0) {
      row.erase(brace, row.length - brace);
      closing_seen = true;
    }
    const std::vector<std::string_view> tokens = row_tokens(row);
    for (int j = 0; j <= i; ++j) {
      if (j >= static_cast<int>(tokens.size())) {
        const std::string unable = "Unable to read distance #" + std::to_string(j + 1);
        const std::string rest = (tokens.empty() && brace < 0 ? ", " + empty_row_words(raw, copy, line_number)
                                                              : std::string()) +
                                 ". Aborting reading distance matrix.";
        return refuse(unable + rest, unable + " on line " + n() + rest, 13);
      }
      double value = 0.0;
      if (!parse_distance(tokens[j], value)) {
        const std::string bad = "Bad value (\"" + std::string(tokens[j]) + "\") for distance #" + std::to_string(j + 1);
        return refuse(bad + ". Aborting reading distance matrix.",
                      bad + " on line " + n() + ". Aborting reading distance matrix.", 13);
      }
      cells.push_back(value);
    }
    if (i == 0) {
      first_words = tokens.size();
      first_line = line_number;
    }
    named_triangle = named_triangle && tokens.size() == static_cast<std::size_t>(i) + 2;
    named_square = named_square && tokens.size() == static_cast<std::size_t>(MatrixSize) + 1;
    if (!named_triangle && !named_square) release_held();
    const int extra = static_cast<int>(tokens.size()) - (i + 1);
    if (extra > 0) {
      const std::string counts =
          "(" + std::to_string(i + 1 + extra) + " instead of " + std::to_string(i + 1) + ")";
      const Held warning{line_number, "Too many distances are defined " + counts,
                         "Too many distances are defined on line " + n() + counts};
      if (named_triangle || named_square)
        held.push_back(warning);
      else
        too_many(warning);
    }
  }
  if (rows_read < MatrixSize)
    return refuse_whole("Invalid dimension for distance matrix: " + std::to_string(MatrixSize) +
                      " rows were expected, but only " + std::to_string(rows_read) +
                      " were found. Aborting reading project.",
                  13);
  const int last_row_line = line_number;
  if (named_triangle || named_square) {
    held.clear();
    const std::string holds =
        " holds " + std::to_string(first_words) + " words where " +
        (named_triangle ? "the first row of the matrix holds 1 distance, and every row up to line " +
                              std::to_string(last_row_line) + " holds one word more than its distances"
                        : "a full row of the matrix holds " + std::to_string(MatrixSize) +
                              " distances, as does every row up to line " + std::to_string(last_row_line)) +
        ": " + DiagonalRule::kRowNames +
        "; the rows of a Mantel matrix hold distances only, named by YMatrixLabels: write the matrix with "
        "row.names = FALSE. Aborting reading distance matrix.";
    fail(file, first_line, "the line" + holds, 13, kRowReader, "\t", "Line " + at(first_line) + holds);
    return 0;
  }
  // Distances after the last row: rows shifted by a line above them, or a
  // matrix larger than its size. Other lines before the closing brace are
  // passed over.
  const auto after_last_row = [&] {
    const std::string holds = distances_after_last_row(MatrixSize, last_row_line) +
                              (first_words > 1 ? ": its first row (line " + std::to_string(first_line) + ") holds " +
                                                     std::to_string(first_words) +
                                                     " words where it holds 1 distance, as a line of labels above "
                                                     "the rows would, which R's write.table writes unless "
                                                     "col.names = FALSE"
                                               : std::string()) +
                              ". Aborting reading distance matrix.";
    fail(file, line_number, "the line" + holds, 13, kRowReader, "\t", "Line " + n() + holds);
    return 0;
  };
  if (external) {
    for (;;) {
      const LineRead read = read_line(in, row, line_number, kRowReader, 13);
      if (read == LineRead::none) break;
      if (read == LineRead::cut) return 0;
      strip_comment(row);
      if (only_distances(row, false)) return after_last_row();
    }
  } else if (!closing_seen) {
    for (;;) {
      const LineRead read = read_line(in, row, line_number, kRowReader, 13);
      if (read == LineRead::none) {
        fail(file, line_number,
             "No closing brace in distance matrix definition up to line " + n() + ". Aborting reading project.", 21,
             kRowReader);
        return 0;
      }
      if (read == LineRead::cut) return 0;
      strip_comment(row);
      const int brace = row.find_char('}');
      if (brace >= 0) row.erase(brace, row.length - brace);
      if (only_distances(row, false)) return after_last_row();
      if (brace >= 0) break;
    }
  }
  target.resize(MatrixSize);
  std::size_t cell = 0;
  for (int i = 0; i < MatrixSize; ++i)
    for (int j = 0; j <= i; ++j) target(i, j) = cells[cell++];
  return 1;
}
