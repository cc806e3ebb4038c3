// Pieces shared by the token readers of the project file's sections (samples, haplotype list, distance matrix,
// structure, Mantel section), which the older project reader calls: passing over white space and comments without
// reporting, the words of a line, the path of a file named after "EXTERN", and the reading of a matrix by the run's
// readers, whose sentences name the lines of the user's files.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/errors.h"
#include "foundation/lexer.h"
#include "foundation/my_string.h"
#include "foundation/said.h"
#include "project/line_rules.h"

// A numbered report: severity and message number.
struct TokenReport {
    int severity;
    int number;
};

// The keyword loop of a section: "keyword =" tokens up to the next "[" or the end of the input, each handed to
// `read`. A keyword's "=" stands on its line: a line that holds a keyword without one is refused at that line, in
// the words of `without_equal` when it says them (REFUSED), else in general ones, unless `without_equal` reads it
// as the run does, which passes over such a line after its warning (PASSED); so is a character that no keyword
// begins with where a keyword should begin. A word that is no project keyword is named at its line as no keyword
// of `section` ("[[DistanceMatrix]]"), then `unknown` is reported from `reader`; a value that `read` refuses, or
// reads after an ERROR report, gets `refused` from `reader`, after a sentence at its line where `read` said none.
// 0 after those, 1 at the end of the section.
enum class LineWithoutEqual { NOT_SAID, REFUSED, PASSED };
using WithoutEqual = std::function<LineWithoutEqual(const std::string& text, int line)>;
int read_section_keywords(std::istream& in, Section section, const char* reader, TokenReport unknown,
                          TokenReport refused, const std::function<bool(const my_string& keyword)>& read,
                          const WithoutEqual& without_equal = nullptr);

// Refuses the keyword that begins at the position `at` of `in` (get_keyword has read it since), which the token
// reader of `section` does not take, at its line: the keyword as written before its "=" (a no-break space or another
// byte that is no keyword's shown), what the run's reader of the section does with the line (run_keyword_of_line:
// passes it over, or reads it as one of its keywords) and what to write. Then `report` from `reader`.
void refuse_section_keyword(std::istream& in, std::streampos at, Section section, const char* reader,
                            TokenReport report);

// The line where the next keyword of a section begins, at the stream's position, where it holds no "=": its text
// from its first letter or digit, or from the ASCII character that begins a note where a keyword would begin
// ("// two coasts", "(note)"), without its comment and the blanks that end it. Empty where the line holds an "=" or
// where no keyword begins (a header, the end of the input, a byte beyond ASCII). White space, comments and what
// get_keyword drops before a keyword (a "}" or a quotation mark left over from a value) are passed over; the stream
// is left at the line's first character.
std::string keyword_line_without_equal(std::istream& in);
// Refuses such a line at line `line` in the words every token reader of sections says it: what it holds, and that a
// keyword takes its value after its "=".
void refuse_line_without_equal(int line, const std::string& text);

// Cuts `buffer` at its first "#" and removes its trailing blanks and tabs in place; a text of blanks only keeps its
// first character. The index of the last character kept (0 for an empty text).
int strip_comment_and_trailing_blanks(char* buffer);

// A line's text as a keyword reader meets it: without its comment and the blanks, tabs and carriage return that
// begin or end it.
std::string line_text(std::string_view line);

// 1 for the ASCII letters and digits: the characters a word or a keyword starts with.
inline int is_token_alnum(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

class ProfileSettings;

// The next section of [Data] from the stream's position, as the run's line reader finds it, for the token readers
// of a project (a conversion's, explore's): the lines before it read into `profile` as the run reads them
// (ProfileSettings::read_profile_lines_between_sections, notes passed over), its header taken where the run takes
// one, the stream left after the header's line and `at` where that line begins. `found`: the section (DATA for a
// "[Data]" line given again), or NONE at the end of the input. A header that names no section, or a section that
// the run's order does not take after the section `reading`, is refused at its line in the run's words, the report
// from `function`: 0. Otherwise 1.
int next_section_as_the_run(std::istream& ifs, ProfileSettings& profile, Section reading, const char* function,
                            Section& found, std::streampos& at);

// Passes over white space (every character up to the blank) and "#" comments up to their line end. The next
// character, left in the stream, or EOF when the input ended first.
int next_visible(std::istream& in);

// Passes over white space, comments and the notes between single brackets ("[Notes]") at the stream's position,
// lines that a run passes over where a keyword, a header or a name may begin (header_line reads no section in them
// and refuses none); the next character, left in the stream, or EOF.
int next_visible_past_notes(std::istream& in);

// Reads the characters up to the next blank, tab, line end (a CRLF one too), "}" or the end of the input, which stay
// in the stream; empty when one of them comes first.
std::string read_line_word(std::istream& in);

// Drops the rest of the current line with its line end.
void skip_line(std::istream& in);

// Removes the first and the last character of a file name that still holds a double quotation mark.
void unquote_file_name(my_string& name);

// The path of the file named `name` after "EXTERN": `folder` + `name`. Without a folder (the profile has no run
// settings) "Pointer to project dir is not initialized. ERROR" goes to the log and the name is taken as it is.
// A name that would leave the folder (absolute, a drive, a ".." component), or that names a file the run writes
// into the result folder (extern_name_written_by_run), gets a sentence naming it and 0; the caller reports its
// error.
int token_extern_path(const char* folder, const my_string& name, my_string& path);

// The reports of a value written as "EXTERN" and a file name: ERROR `no_word` when no word can be read, ERROR
// `not_extern` for another word, ERROR `no_name` when no file name follows (0: the name may be left out).
struct ExternMessages {
    const char* reader;  // function name of the reports
    bool exact_case;     // the word must be "EXTERN" in capitals; otherwise in any case
    int no_word;
    int not_extern;
    int no_name;
};

// Reads a value as get_qstring does (a text between double quotation marks, one character between single ones, or a
// word of the line), but for a value that begins with a single quotation mark, whose quoted text it takes by the
// run's one rule (line_quotation_mark): the text between single quotation marks on a line whose rest holds no double
// one, read whole ("StructureName = 'coasts'"), else the text between its double ones. 1, or 0 when none follows.
int get_quoted_as_the_run(std::istream& in, my_string& value);

// Reads the word "EXTERN" and the file name after it. 1 with the name (empty when it is left out and may be), or 0
// after the report.
int read_extern_value(std::istream& in, const ExternMessages& messages, my_string& file_name);

// The brace that closes a matrix given in the section, on the line after its last row; blanks before it are passed
// over, so that it may be indented like the rest of the section. 1 when it is there (consumed), else 0.
int read_closing_brace(std::istream& in);

// The line of the stream's position, counted from its start (at the end of the input: its last line); 0 when the
// stream cannot tell. The stream is left where it was.
int line_at(std::istream& in);

// Says why a token reader stops at line `line` of `file` (null: the project, CurrentProjectPath): by default the log
// line "\tError in \"<file>\", line <line>: <what>". report_token_warning says a warning so ("\tWarning in ..."); false
// when it is withheld. While a TokenLineReport lives, its functions say them instead: the file converter reads a
// project it made from the user's files, and names the line they hold. It also tells where its project holds the
// lines of an external file inline (token_external_lines).
void report_token_line(const char* file, long line, const std::string& what);
bool report_token_warning(const char* file, long line, const std::string& what);
// The number of lines of an external file that stand inline in the project from its line `line` + 1 on, with the
// file's path in `file`; 0 where the project's own lines follow.
long token_external_lines(long line, std::string& file);
// How many errors report_token_line has said since the program started.
long token_line_errors();
// The words that end the sentence of a reading stopped by reports that named no line: the reports stand before it
// in the log, and a line quoting the sentence elsewhere (stderr) names the log instead.
inline const std::string kSeeReportsAbove = "(see the reports above)";

class TokenLineReport {
public:
    // Says an error (`warning` false) or a warning; false when a warning is withheld.
    using Report = std::function<bool(bool warning, const std::string& file, long line, const std::string& what)>;
    using External = std::function<long(long line, std::string& file)>;
    explicit TokenLineReport(Report report, External external = nullptr);
    ~TokenLineReport();
    TokenLineReport(const TokenLineReport&) = delete;
    TokenLineReport& operator=(const TokenLineReport&) = delete;

private:
    Report previous_;
    External previous_external_;
};

// Reads a matrix with `read`, a reader of the run (the line readers of matrices), which counts in `line` the lines it
// reads of `file` (null: the project): a matrix is read by the run's rules whichever reader of projects reads it.
// What it says as data goes out in order through report_token_line and report_token_warning, each sentence at its
// line (else at `line`), each report after the sentences said before it (a withheld warning's goes with it). The
// result of `read`.
int read_as_the_run(const char* file, int& line, const std::function<int()>& read);

// Says why a run's reader refused the project at `project`, from what it said as data while it read it (`said`), as
// the token readers say theirs: the sentences of the refusal that its first ERROR report ends (else those said since
// the report before it, else those right after it), each at its line of the project or of an external file beside
// it, after what was said as a warning at the same line; then that report. false when no ERROR was reported.
bool pass_on_run_refusal(const std::vector<Said>& said, const std::string& project);

// A keyword whose line the run's line reader reads (`read`: the line's text and number, 1 with its value, or 0 after
// its sentences and report), such as "MatrixSize": the token readers read its value by that reader, so that both read
// one value or refuse it at its line in one way.
struct RunKeyword {
    const char* keyword;  // as the run's sentences write it
    std::function<int(const my_string& text, int line)> read;
};

// Reads the value of `keyword`, whose "=" get_keyword has just read, with its run reader, on the keyword's line as the
// run meets it in its copy of the project: the keyword, " =" and the rest of the line without its comment and the
// blanks that end it. The stream goes on to the next line; `line` gets the keyword's line, at which what the reader
// says goes out as read_as_the_run says. The result of the run reader.
int read_keyword_as_the_run(std::istream& in, const RunKeyword& keyword, int& line);

// A WithoutEqual that reads a line beginning with one of `keywords` (any letter case) by the keyword's run reader, in
// the run's words: refused where that reader refuses it (no value is read from a line without "="), else passed.
WithoutEqual without_equal_as_the_run(std::vector<RunKeyword> keywords);

// The data of a matrix given in its section, the stream just after their "{": the rest of that line is passed over,
// as the run's reader passes over it. `read` reads the rows from `rows` with `file` null (the project's own lines,
// the stream itself), or, where the project holds an external file's lines inline (token_external_lines), from those
// lines alone as that file's; the closing brace must then follow them (else ERROR 12 from `reader`). 1, or 0 after
// the reports.
int read_matrix_block(std::istream& in, const char* reader,
                      const std::function<int(std::istream& rows, const char* file)>& read);
