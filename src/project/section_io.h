// Helpers shared by the line readers of the project file's data blocks
// (haplotype list, distance matrix): reading one line of a block, writing a
// free sentence to the log stream, and opening the external file that a
// "HaplList" or "MatrixData" line names, inside the project's folder only.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <istream>
#include <string>
#include <string_view>

#include "foundation/my_string.h"
#include "project/line_rules.h"

// Skips the blanks and tabs that start the next line, then reads the rest of
// it (at most 99,999 characters, a CRLF end read like LF). 0 when the input
// held no further line.
int read_block_line(std::istream& in, my_string& line);
// The same; `nul_at` gets where in `line` the first NUL byte of the line
// stood, or -1: the line's text ends there (my_string::getline).
int read_block_line(std::istream& in, my_string& line, int& nul_at);

// 1 when the last line read from `in` stopped at the line-length limit
// (99,999 characters) rather than at a line end: the line was cut and the
// stream has stopped. Writes the sentence naming line `line` (of the file
// `file` as the user named it, when given) and reports ERROR `error_number`
// from `function_name` first.
int line_was_cut(std::istream& in, int line, const char* function_name, int error_number,
                 const char* file = nullptr);

// Ends the reading of the project's lines from `in` after a value that
// cannot be read: nothing more is read from it (a file is closed), and
// reading_ended tells the project reader, which says where it stopped.
void end_reading(std::istream& in);
bool reading_ended(std::istream& in);

// Writes the text to the log stream, when there is one and no quiet record
// lives in the thread (said_quietly): log_line ends it with a line end and
// flushes; log_text writes it as it is.
void log_line(std::string_view text);
void log_text(std::string_view text);

// A sentence that the result page carries too, while a run's page is open
// (the message log's echo stream, page_line), where the report that follows
// it would show only its generic words.
void log_and_page_line(std::string_view text);

// A failure that must reach the user even when the log cannot: the line goes
// to the log (as log_line) and to the standard error stream, there after
// "Kavrelin: " and without the leading tabs; nowhere under a quiet record.
void log_and_report(std::string_view text);

// Writes into the log, one warning each, the links at a folder of a name
// read or written that were followed though whether their maker may do so
// could not be told (platform::take_untold_links), since the last call.
void log_untold_links();

class DistMat;

// The "MatrixName" and "LabelPosition" lines of a distance-matrix section
// (line `line_number`, `line` as written, without its comment) read into
// `matrix` as the run reads them, whichever reader of projects reads them.
// A line without "=" has no effect after its warning (1). MatrixName: the
// text between its quotation marks; unreadable, a sentence, WARNING 24 from
// `function`, the name "undefined" and 0. LabelPosition: LINE (0) when the
// line holds "LINE" in any letter case, else COLUMN (1) when it holds
// "COLUMN", else a sentence, ERROR 16 from `function` and 0.
int read_matrix_name_line(DistMat& matrix, const my_string& line, int line_number, const char* function);

// The "HaplListName" line of a haplotype-list section (line `line_number`,
// `line` as written, without its comment) read into `name` as the run reads
// it, whichever reader of projects reads it. A line without "=" has no
// effect after its warning (1); the text between its quotation marks (1);
// unreadable, WARNING 34 from `function`, `name` empty and 0.
int read_hapl_list_name_line(my_string& name, const my_string& line, int line_number, const char* function);
int read_label_position_line(DistMat& matrix, const my_string& line, int line_number, const char* function);

// The error a section reports for a header of `found` it cannot take (section_order_refusal): that of a
// structure or Mantel section before any sample, or of a keyword the samples or structure reader does not
// know, or of the Mantel reader.
int section_error_number(Section found, Section reading);

// Warns at line `line_number` of a line of `section` ([Profile], [[Samples]]
// or [[Structure]]; `line` without its comment) that names a keyword the
// project format does not know (unknown_keyword_of_line), which a run passes
// over: the sentence naming the word, then WARNING 98, 67 or 54 ("invalid
// keyword in section ...") from `function`; a run's page carries the
// sentence too. Any other line says nothing.
void warn_unknown_keyword(std::string_view line, int line_number, Section section, const char* function);

// Warns in the same way at a line of `section` that the run's reader takes
// for the keyword `keyword` (as a project writes it) for a word that only
// holds it (word_holding_keyword): the sentence naming the word and the
// keyword it is read as; the line is read as that keyword's all the same.
// Any other line says nothing.
void warn_keyword_in_word(std::string_view line, int line_number, Section section, std::string_view keyword,
                          const char* function);

// 1 when line `line` of the project (`upper`: in upper case, without its
// comment; `written`: as the user wrote it) holds the header of a section
// that a run does not read inside the section `reading`
// (section_order_refusal): after the sentence naming the line and the ERROR
// of section_error_number from `function`. 0 otherwise.
int refuses_section_header(std::string_view upper, std::string_view written, Section reading, int line,
                           const char* function);

// The first line of `in`, read from its start, that header_line refuses
// (HeaderLines, with `quoted_headers` as it takes it): its number (0 when
// none) and the words of the refusal. `in` is left at its start.
struct RefusedHeader {
  long line = 0;
  std::string why;
};
RefusedHeader first_refused_header(std::istream& in, bool quoted_headers = true);

// The same rule over lines taken one by one, from a file's first line, by a
// reader that reads them anyway.
class RefusedHeaderWatch {
 public:
  explicit RefusedHeaderWatch(bool quoted_headers = true) : lines_(quoted_headers) {}
  // Takes the next line; false once a line has been refused.
  bool take(std::string_view line);
  const RefusedHeader& first() const { return refused_; }
  // HeaderLines::next_line_read_by_project_reader, up to the line refused.
  bool next_line_read_by_project_reader() const { return lines_.next_line_read_by_project_reader(); }

 private:
  HeaderLines lines_;
  long line_ = 0;
  RefusedHeader refused_;
};

// 1 when `name` is a relative file name without a ".." component, so that it
// names a file inside the project folder.
int extern_name_inside_folder(const my_string& name);

// 1 when `name` is a file that the run of the project being read
// (CurrentProjectPath) writes into its result folder: by its name there
// (is_run_output_name; a project runs from its cleaned copy in that folder,
// so such an external file would be the run's own output, overwritten by the
// copy or read in its place, then deleted), or as it leads there from the
// project folder, by its spelling or through links (leads_to_run_output:
// "<project>.res/Kavrelin_log.txt" would be read after the run has rewritten
// it). While the run's copy is read, the name is judged from the folder of
// the project file copied (run_copy_source).
int extern_name_written_by_run(const my_string& name);

// Why a run refuses the external file `name` of the project file `project`
// (" is not inside the project folder: ...", " bears the name of a file that
// the run writes into the result folder: ..."), to follow the file's name in
// a sentence; empty where it reads it.
std::string extern_name_refusal(const std::string& project, const my_string& name);

// 1 when `name`, named on line `line` of the project file, may be opened as
// an external file: inside the project folder and not written by the run.
// Otherwise a sentence, ERROR `error_number` from "Project::newOpen()", and 0.
int extern_name_usable(const my_string& name, int line, int error_number);

// Opens the file at `path` for reading as open_input does (1 when open, 0
// when it cannot be read, -1 when it is no regular file), past a UTF-8
// byte-order mark at its first byte (kByteOrderMark), which carries no data:
// the file reads as it would without the mark, its lines and columns counted
// as an editor shows them. Every reader of a file a project names with
// EXTERN opens it here, and the cleaner opens the files it copies here.
int open_extern_input(std::ifstream& in, const std::string& path, std::ios::openmode mode = std::ios::in);
// The same for the file a project names `name`, in its folder `folder`: a
// link on the way is followed only as open_named_input follows it, -2 with
// `refusal` saying why where it is not.
int open_extern_input(std::ifstream& in, const std::string& folder, const std::string& name, std::string& refusal,
                      std::ios::openmode mode = std::ios::in);

// Why the external file `name` named on line `line` did not open (errno
// `error`, or `refusal` where a link on its way is not followed), as a
// sentence without its end: where it is missing, that it "cannot be open.
// Check that it exists"; where it stands there but cannot be read, the
// system's reason ("cannot be read (Permission denied)").
std::string extern_not_opened(const my_string& name, int line, int error, const std::string& refusal);

// Whether the run reads its cleaner's copy of the project and made a
// complete copy of its external file `name`: then that copy is read
// (open_extern_copy), and the file itself, judged and read when the copy was
// made, is not opened again.
bool extern_copy_made(const my_string& name);

// Opens `folder` + `name` for reading, the external file named on line `line`
// of the project file, by its way as the cleaner reads it (open_extern_input
// of the folder and the name); 1 with `in` untouched where the run reads the
// file's copy (extern_copy_made), which open_extern_copy opens. A name that
// would leave the folder or that the run writes itself
// (extern_name_written_by_run), or a file that cannot be opened
// (extern_not_opened), gives a sentence and ERROR `error_number` (36 for a
// haplotype list, 200 for a distance matrix) from "Project::newOpen()", and
// 0.
int open_extern_file(std::ifstream& in, const my_string& folder, const my_string& name, int line,
                     int error_number);

// While a run reads its cleaner's copy of the project (CurrentProjectPath),
// the external file `name` named on line `line` (a haplotype list, a matrix,
// a sample's data, a Mantel matrix) is read from its copy beside it, whose
// lines are normalised as the project's own are (its separator of loci made
// a blank, as the copy's "LocusSeparator" line then says), so that the file
// reads as its lines would inline: `in` is reopened on the copy, `copy`
// names it, and 1. 1 with both untouched when the project is read as
// written. 0 after a sentence and ERROR `error_number` from `function` when
// the cleaner made no complete copy of the file.
int open_extern_copy(std::ifstream& in, const my_string& name, int line, int error_number, std::string& copy,
                     const char* function = "Project::newOpen()");

// Why the cleaner made no complete copy `copy` of the external file `name`:
// the system's words for the write that failed ("the copy could not be
// written there (File too large)"), or why it began none (a name or a line
// longer than it copies).
std::string missing_copy_reason(const std::string& copy, const char* name);

// What a "keyword = number" line of a section gives (read_keyword_number).
enum class NumberLine { READ, NO_EQUAL_SIGN, NO_NUMBER, BELOW, ABOVE };

// The number of the `keyword` line `line` (line `line_number`) as the line
// readers of the sections read it: the number after its "=", which must lie
// from `least` to `most` (at most INT_MAX) as written; `value` gets it
// truncated toward zero.
// `number` gets what was read, for the caller's sentence, which is each
// section's own; the lexer's reports on an unreadable value have been made.
NumberLine read_keyword_number(const my_string& line, int line_number, const char* keyword, double least, double most,
                               double& number, int& value);
