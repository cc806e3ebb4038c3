// Helpers shared by the line readers of the project file's data blocks.
#include "project/section_io.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "foundation/errors.h"
#include "foundation/line_readers.h"
#include "foundation/markup_escape.h"
#include "foundation/paths.h"
#include "foundation/said.h"
#include "platform/core/link_owner.h"
#include "project/cleaner.h"
#include "project/dist_mat.h"
#include "project/line_rules.h"
#include "settings/run_globals.h"

// For callers with no use for `nul_at`: the position the longer form reports is dropped.
int read_block_line(std::istream& in, my_string& line) {
  int nul_at = -1;
  return read_block_line(in, line, nul_at);
}

// Spaces and tabs at the head of the line are consumed first, so `line` starts at its first other
// character. A read that failed after taking characters still returns true and leaves the stream
// failed, which line_was_cut then judges. Input that ends in two spaces without a line end gives
// skipped = 2 and so counts as one last line.
int read_block_line(std::istream& in, my_string& line, int& nul_at) {
  int skipped = 0;
  while (in.peek() == ' ' || in.peek() == '\t') {
    in.get();
    ++skipped;
  }
  line.getline(in, nul_at);
  // A getline that failed without taking a character met the end of the
  // input: there was no line, unless blanks were skipped on it.
  return !in.fail() || in.gcount() > 0 || skipped > 0;
}

// A line that fills the buffer sets failbit without eofbit, while the end of the input sets
// eofbit; the two flags together tell a cut line from a finished file. Returns 1 after the report
// and 0 when reading may go on. `file` is null for the project file itself, and the sentence then
// names no file.
int line_was_cut(std::istream& in, int line, const char* function_name, int error_number, const char* file) {
  if (!in.fail() || in.eof()) return 0;
  const std::string words = "Line " + std::to_string(line) +
                            (file ? " of \"" + std::string(file) + "\"" : std::string()) +
                            " is longer than 99999 bytes and cannot be read, aborting reading procedure";
  say_error(file ? file : "", line, words, "\t" + words);
  message_log.print_message(ERROR, function_name, error_number);
  return 1;
}

namespace {

// The slot of a stream's word array that marks a reading ended.
int ended_slot() {
  // xalloc hands out a new index at every call. The static keeps the first one, so that
  // end_reading and reading_ended use the same slot on every stream.
  static const int slot = std::ios_base::xalloc();
  return slot;
}

}  // namespace

// Stops the loops that read `in` by making it fail, and marks it so that this failure can be told
// from a real one. The mark lies in the stream's own word array, so in.clear() does not remove it.
// Only a file stream has something to close; any other istream is just marked and failed.
void end_reading(std::istream& in) {
  if (auto* file = dynamic_cast<std::ifstream*>(&in)) file->close();
  in.iword(ended_slot()) = 1;
  in.setstate(std::ios::failbit);
}

// A word never written reads as 0, so a stream that end_reading has not touched gives false. The
// failbit set by end_reading can look like a cut line to line_was_cut; this is the test that
// separates them.
bool reading_ended(std::istream& in) { return in.iword(ended_slot()) != 0; }

void log_line(std::string_view text) {
  if (said_quietly()) return;
  if (std::ostream* log = log_stream) {
    // A width left on the stream by an earlier setw would pad this text.
    log->width(0);
    *log << text << std::endl;
  }
}

void log_and_report(std::string_view text) {
  if (said_quietly()) return;
  log_line(text);
  // The log keeps the leading tabs, the error stream gets the text without them. For a text of
  // tabs alone the search gives npos, which substr would answer with an exception; text.size()
  // gives an empty piece instead.
  const std::size_t start = text.find_first_not_of('\t');
  std::cerr << "Kavrelin: " << escaped_log_text(text.substr(start == std::string_view::npos ? text.size() : start))
            << std::endl;
}

void log_untold_links() {
  for (const std::string& link : platform::take_untold_links()) log_line("\tWarning: " + link);
}

void log_text(std::string_view text) {
  if (said_quietly()) return;
  if (std::ostream* log = log_stream) {
    log->width(0);
    *log << text;
    // No line end is written here, so the flush that log_line gets from std::endl has to be asked
    // for.
    log->flush();
  }
}

// A line without an equal sign is not a failure here: it returns 1 and leaves the name as it was.
// When the content cannot be read, the matrix is called "undefined" and 0 follows a warning, not
// an ERROR report.
int read_matrix_name_line(DistMat& matrix, const my_string& line, int line_number, const char* function) {
  if (!checkForPresenceOfEqualSign(line, "MatrixName", line_number)) return 1;
  my_string name;
  if (readStringContent(line, name, "MatrixName", line_number)) {
    matrix.matrix_name = name;
    return 1;
  }
  say_warning({}, line_number, "Unable to read MatrixName",
              "\tWarning: Unable to read MatrixName on line " + std::to_string(line_number));
  message_log.print_message(WARNING, function, 24);
  matrix.matrix_name = "undefined";
  return 0;
}

// Follows read_matrix_name_line, but an unreadable name becomes empty. `name` keeps its value when
// the line has no equal sign.
int read_hapl_list_name_line(my_string& name, const my_string& line, int line_number, const char* function) {
  if (!checkForPresenceOfEqualSign(line, "HaplListName", line_number)) return 1;
  my_string read;
  if (readStringContent(line, read, "HaplListName", line_number)) {
    name = read;
    return 1;
  }
  message_log.print_message(WARNING, function, 34);
  name = "";
  return 0;
}

int read_label_position_line(DistMat& matrix, const my_string& line, int line_number, const char* function) {
  if (!checkForPresenceOfEqualSign(line, "LabelPosition", line_number)) return 1;
  // The whole line is searched in an upper-cased copy, so the case of the keyword does not matter.
  // LINE is tested first: a line holding both words gives 0. With neither word, label_position is
  // left unchanged and 0 is returned after the ERROR report.
  my_string upper = line;
  upper.upper_in_place();
  if (upper.contains("LINE")) {
    matrix.label_position = 0;
  } else if (upper.contains("COLUMN")) {
    matrix.label_position = 1;
  } else {
    const std::string words =
        "Invalid keyword for LabelPosition on line" + std::to_string(line_number) + ". Aborting reading project.";
    say_error({}, line_number, words, "\t" + words);
    message_log.print_message(ERROR, function, 16);
    return 0;
  }
  return 1;
}

// Relies on the order of the Section values: everything before SAMPLES shares one pair of numbers.
// There a STRUCTURE header gives 172 and another one 196; from SAMPLES on, only the section being
// read decides, whatever header was found.
int section_error_number(Section found, Section reading) {
  if (reading < Section::SAMPLES) return found == Section::STRUCTURE ? 172 : 196;
  return reading == Section::SAMPLES ? 67 : reading == Section::STRUCTURE ? 54 : 197;
}

void log_and_page_line(std::string_view text) {
  log_line(text);
  page_line(text);
}

namespace {

void warn_not_a_keyword(const std::string& word, const std::string& reading, int line_number, Section section,
                        const char* function) {
  say_project_warning_on_page(line_number, "\"" + word + "\" is no keyword of " + section_header(section) + "; " +
                                               reading);
  const int number = section == Section::SAMPLES ? 67 : section == Section::STRUCTURE ? 54 : 98;
  message_log.print_message(WARNING, function, number);
}

}  // namespace

void warn_unknown_keyword(std::string_view line, int line_number, Section section, const char* function) {
  const std::string word = unknown_keyword_of_line(line);
  if (!word.empty()) warn_not_a_keyword(word, "the line is passed over.", line_number, section, function);
}

void warn_keyword_in_word(std::string_view line, int line_number, Section section, std::string_view keyword,
                          const char* function) {
  const std::string word = word_holding_keyword(line, keyword);
  if (!word.empty())
    warn_not_a_keyword(word, "the line is read as a \"" + std::string(keyword) + "\" line, the keyword the word holds.",
                       line_number, section, function);
}

// The header is looked for in `upper`, while the order is judged on `written`; `found` serves only
// to choose the error number. 1 means refused and already reported, 0 that there is nothing to
// refuse.
int refuses_section_header(std::string_view upper, std::string_view written, Section reading, int line,
                           const char* function) {
  const Section found = header_on_line(upper);
  const std::string why = section_order_refusal_of_line(written, reading);
  if (why.empty()) return 0;
  say_project_error(line, why);
  message_log.print_message(ERROR, function, section_error_number(found, reading));
  return 1;
}

// Returns true while the caller should go on. Each line of the file has to be passed in, in order,
// since line_ is counted here, before the test. After a refusal the calls return false without
// counting, so the first refusal is the one kept.
bool RefusedHeaderWatch::take(std::string_view line) {
  if (refused_.line > 0) return false;
  ++line_;
  HeaderLine header = lines_.next(line);
  if (header.refusal.empty()) return true;
  refused_ = {line_, std::move(header.refusal)};
  return false;
}

RefusedHeader first_refused_header(std::istream& in, bool quoted_headers) {
  RefusedHeaderWatch watch(quoted_headers);
  std::string text;
  while (std::getline(in, text) && watch.take(text)) {
  }
  // Reading to the end leaves failbit set, and seekg does nothing on a failed stream, so the flags
  // are cleared first. The caller gets the stream back at its very beginning, wherever it stood
  // before.
  in.clear();
  in.seekg(0);
  return watch.first();
}

int extern_name_inside_folder(const my_string& name) {
  const std::string_view text(name.text);
  if (text.empty()) return 0;
  if (text[0] == '/' || text[0] == '\\') return 0;
  // A drive letter ("C:...") makes the name absolute, or relative to another
  // drive's current folder: outside the project folder either way.
  if (text.size() >= 2 && text[1] == ':') return 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = text.size();
    // Whole parts between separators are compared: "a/../b" is refused, "a..b/c" is accepted. Both
    // kinds of slash separate on every platform. A name ending in a slash yields one last empty
    // part, which the loop bound allows.
    if (text.substr(start, end - start) == "..") return 0;
    start = end + 1;
  }
  return 1;
}

namespace {

// The project file whose folder the EXTERN names are relative to: the user's,
// also while its copy in the result folder is read, so that a name is judged
// by where it leads from there.
std::string extern_names_project() {
  const std::string source = run_copy_source(CurrentProjectPath);
  return source.empty() ? std::string(CurrentProjectPath) : source;
}

}  // namespace

int extern_name_written_by_run(const my_string& name) {
  const std::string project = extern_names_project();
  return is_run_output_name(project.c_str(), name.text) || leads_to_run_output(project.c_str(), name.text);
}

// Gives the first reason that applies, or an empty text when the name can be used. The reason
// starts with a space because extern_name_usable puts it straight after the line number.
std::string extern_name_refusal(const std::string& project, const my_string& name) {
  if (!extern_name_inside_folder(name))
    return " is not inside the project folder: give a name relative to that folder, without \"..\".";
  if (is_run_output_name(project.c_str(), name.text))
    return " bears the name of a file that the run writes into the result folder: rename the file.";
  if (leads_to_run_output(project.c_str(), name.text))
    return " leads into the result folder to a file that the run writes there, which it would read rewritten: "
           "keep the file elsewhere.";
  return {};
}

int extern_name_usable(const my_string& name, int line, int error_number) {
  const std::string why = extern_name_refusal(extern_names_project(), name);
  if (why.empty()) return 1;
  const std::string words = std::string("External file \"") + name.text + "\" listed on line " +
                            std::to_string(line) + why + " Aborting reading project";
  say_error({}, line, words, "\t" + words);
  message_log.print_message(ERROR, "Project::newOpen()", error_number);
  return 0;
}

int open_extern_input(std::ifstream& in, const std::string& path, std::ios::openmode mode) {
  const int opened = open_input(in, path, mode);
  // Skipped only on an opened stream; left in place, the mark would become part of the first word
  // read.
  if (opened > 0) skip_byte_order_mark(in);
  return opened;
}

int open_extern_input(std::ifstream& in, const std::string& folder, const std::string& name, std::string& refusal,
                      std::ios::openmode mode) {
  const int opened = open_named_input(in, folder, name, refusal, mode);
  if (opened > 0) skip_byte_order_mark(in);
  return opened;
}

// A refusal comes before the error code, and the code decides between a file to look for and one
// that stands there but cannot be read. The text has no closing stop, as open_extern_file appends
// its own ending.
std::string extern_not_opened(const my_string& name, int line, int error, const std::string& refusal) {
  const std::string file = std::string("External file \"") + name.text + "\" listed on line " + std::to_string(line);
  if (!refusal.empty()) return file + " is not read: " + refusal;
  if (!stands_unreadable(error)) return file + " cannot be open. Check that it exists";
  return file + " cannot be read" + errno_reason(error);
}

// Both the project and the external file, looked up beside it, must have been copied.
bool extern_copy_made(const my_string& name) {
  const std::string project(CurrentProjectPath);
  return cleaner::made_copy(project) && cleaner::made_copy(path_folder(project) + name.text);
}

int open_extern_file(std::ifstream& in, const my_string& folder, const my_string& name, int line,
                     int error_number) {
  if (!extern_name_usable(name, line, error_number)) return 0;
  // Returns 1 with `in` not opened: the copy is to be read instead, and open_extern_copy opens it.
  // A result of 1 therefore does not promise an open stream.
  if (extern_copy_made(name)) return 1;
  const std::string path = std::string(folder.text) + name.text;
  std::string refusal;
  // Cleared so that an older error is not reported for this file, and saved right after the
  // opening, before later calls can change it.
  errno = 0;
  const int opened = open_extern_input(in, folder.text, name.text, refusal);
  const int error = errno;
  if (opened == -1) {
    const std::string words = "Error in \"" + path + "\": " + kNotRegularFileText + " Aborting reading project";
    say_error({}, line, words, "\t" + words);
    message_log.print_message(ERROR, "Project::newOpen()", error_number);
    return 0;
  }
  if (opened <= 0) {
    const std::string words = extern_not_opened(name, line, error, refusal) + ". Aborting reading project";
    say_error({}, line, words, "\tWarning: " + words);
    message_log.print_message(ERROR, "Project::newOpen()", error_number);
    return 0;
  }
  return 1;
}

// When no reason was recorded for the copy, one is worked out from the limits: a name over
// kMaxExternName bytes is blamed first, otherwise the length of the line that names the file.
std::string missing_copy_reason(const std::string& copy, const char* name) {
  std::string why = cleaner::unmade_copy(copy);
  if (why.empty())
    why = std::strlen(name) > static_cast<std::size_t>(cleaner::kMaxExternName)
              ? "the name is longer than " + std::to_string(cleaner::kMaxExternName) + " bytes"
              : "the line naming the file is longer than " + std::to_string(cleaner::kMaxExternLine) + " bytes";
  return why;
}

int open_extern_copy(std::ifstream& in, const my_string& name, int line, int error_number, std::string& copy,
                     const char* function) {
  const std::string project(CurrentProjectPath);
  // The project is not read from a copy: `in` stays as open_extern_file left it and `copy` is not
  // set. Once the project is a copy, there is no falling back to the original file; a missing copy
  // ends the reading.
  if (!cleaner::made_copy(project)) return 1;
  const std::string path = path_folder(project) + name.text;
  if (!cleaner::made_copy(path)) {
    const std::string words = std::string("External file \"") + name.text + "\" listed on line " +
                              std::to_string(line) + " has no complete copy in the result folder \"" +
                              path_folder(project) + "\", from which the run reads it: " +
                              missing_copy_reason(path, name.text) + ". Aborting reading project";
    say_error({}, line, words, "\t" + words);
    message_log.print_message(ERROR, function, error_number);
    return 0;
  }
  // An ifstream still open on another file would refuse to open a second one, and closing one that
  // was never opened sets failbit. Hence the close first and the clear after it.
  in.close();
  in.clear();
  if (open_input(in, path) <= 0) {
    const std::string words = "The copy \"" + path + "\" of the external file \"" + name.text + "\" listed on line " +
                              std::to_string(line) + " cannot be opened. Aborting reading project";
    say_error({}, line, words, "\t" + words);
    message_log.print_message(ERROR, function, error_number);
    return 0;
  }
  copy = path;
  return 1;
}

// `value` is written only for READ, whereas `number` is always set, to 0 at first. The bounds are
// inclusive and tested before the fraction is cut off: with 1 and 10, 2.9 gives 2 and 10.5 gives
// ABOVE. They must lie within the range of int for the cast to be defined.
NumberLine read_keyword_number(const my_string& line, int line_number, const char* keyword, double least, double most,
                               double& number, int& value) {
  number = 0.0;
  if (!checkForPresenceOfEqualSign(line, keyword, line_number)) return NumberLine::NO_EQUAL_SIGN;
  if (!readDoubleContent(line, number, keyword, line_number)) return NumberLine::NO_NUMBER;
  // Written as a negation so that a NaN, for which every comparison is false, ends here as BELOW
  // and does not reach the cast.
  if (!(number >= least)) return NumberLine::BELOW;
  if (number > most) return NumberLine::ABOVE;
  value = static_cast<int>(number);
  return NumberLine::READ;
}
