// Token readers of the "[[Samples]]", "[[HaplotypeDefinition]]" and "[[DistanceMatrix]]" sections for the older
// project reader (the one the file converter uses), and the pieces that the structure and Mantel token readers share
// with them. Keywords come from the lexer as "keyword =" tokens; the data blocks are read as streams of characters.
#include "project/token_sections.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/byte_scan.h"
#include "foundation/paths.h"
#include "foundation/said.h"
#include "foundation/errors.h"
#include "foundation/lexer.h"
#include "foundation/line_readers.h"
#include "foundation/public.h"
#include "project/dist_mat.h"
#include "project/haplo_def.h"
#include "project/population.h"
#include "project/project.h"
#include "project/line_rules.h"
#include "project/sample_data.h"
#include "project/samples.h"
#include "project/section_io.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

// ------------------------------------------------------------------------------------------------ shared pieces

namespace {

bool is_blank(int c) { return c == ' ' || c == '\t'; }

bool same(const my_string& a, const char* b) { return std::strcmp(a.text, b) == 0; }

std::string quoted(const char* text) { return std::string("\"") + text + "\""; }

// Passes over blanks, tabs and carriage returns on the current line.
void skip_blanks(std::istream& in)
{
    while (is_blank(in.peek()) || in.peek() == '\r') in.get();
}

long long elapsed_ms(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int strip_comment_and_trailing_blanks(char* buffer)
{
    if (char* hash = std::strchr(buffer, '#')) *hash = '\0';
    std::size_t n = std::strlen(buffer);
    while (n > 1 && is_blank(buffer[n - 1])) --n;
    buffer[n] = '\0';
    return n > 0 ? static_cast<int>(n) - 1 : 0;
}

int next_visible(std::istream& in)
{
    for (;;) {
        const int c = in.peek();
        if (c == EOF) return EOF;
        if (c == '#') {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        if (c > ' ') return c;
        in.get();
    }
}

int next_visible_past_notes(std::istream& in)
{
    for (;;) {
        const int c = next_visible(in);
        if (c != '[') return c;
        const std::streampos at = in.tellg();
        std::string line;
        std::getline(in, line);
        if (is_note_line(line_text(line))) continue;
        in.clear();
        in.seekg(at);
        return c;
    }
}

std::string read_line_word(std::istream& in)
{
    std::string word;
    for (int c = in.peek(); c != EOF && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '}'; c = in.peek())
        word += static_cast<char>(in.get());
    return word;
}

void skip_line(std::istream& in) { in.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); }

void unquote_file_name(my_string& name)
{
    if (!name.contains_char('"')) return;
    name = name.length > 2 ? std::string(name.text + 1, static_cast<std::size_t>(name.length - 2)).c_str() : "";
}

int token_extern_path(const char* folder, const my_string& name, my_string& path)
{
    if (!extern_name_inside_folder(name)) {
        log_line(std::string("\tExternal file ") + quoted(name.text) +
                 " is not inside the project folder: give a name relative to that folder, without \"..\".");
        return 0;
    }
    if (extern_name_written_by_run(name)) {
        log_line(std::string("\tExternal file ") + quoted(name.text) +
                 " bears the name of a file that the run writes into the result folder: rename the file.");
        return 0;
    }
    if (!folder) {
        log_line("Pointer to project dir is not initialized. ERROR");
        path = name;
        return 1;
    }
    path = (std::string(folder) + name.text).c_str();
    return 1;
}

int get_quoted_as_the_run(std::istream& in, my_string& value)
{
    while (in.peek() == ' ' || in.peek() == '\t') in.get();
    if (in.peek() == '\'') {
        const std::streampos at = in.tellg();
        std::string rest;
        std::getline(in, rest);
        in.clear();
        // A "#" begins a comment, between quotation marks too.
        rest.resize(std::min(rest.size(), rest.find('#')));
        // The value's quoted text by the one rule: between its double quotation marks where it holds one.
        const char mark = quotation_mark_of(rest);
        const std::size_t open = rest.find(mark);
        const std::size_t close = rest.find(mark, open + 1);
        if (close != std::string::npos) {
            value = rest.substr(open + 1, close - open - 1).c_str();
            in.seekg(at + static_cast<std::streamoff>(close + 1));
            return 1;
        }
        in.seekg(at);
    }
    return get_qstring(in, value);
}

int read_extern_value(std::istream& in, const ExternMessages& messages, my_string& file_name)
{
    my_string word;
    if (!get_qstring(in, word)) {
        message_log.print_message(ERROR, messages.reader, messages.no_word);
        return 0;
    }
    if (!messages.exact_case) word.to_upper();
    if (!same(word, "EXTERN")) {
        message_log.print_message(ERROR, messages.reader, messages.not_extern);
        return 0;
    }
    file_name = "";
    if (get_quoted_as_the_run(in, file_name) || messages.no_name == 0) return 1;
    message_log.print_message(ERROR, messages.reader, messages.no_name);
    return 0;
}

int line_at(std::istream& in)
{
    const bool ended = in.eof();
    in.clear();
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1)) {
        if (ended) in.setstate(std::ios::eofbit);
        return 0;
    }
    in.seekg(0);
    // Asked once a sample of a large project: the line ends counted sixteen bytes at a time.
    std::array<std::int64_t, 1> line_ends{};
    char last = '\0';
    std::vector<char> buffer(1 << 16);
    for (std::streamoff left = here; left > 0 && in;) {
        in.read(buffer.data(), static_cast<std::streamsize>(std::min<std::streamoff>(left, buffer.size())));
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        count_characters(buffer.data(), static_cast<std::size_t>(got), std::array<char, 1>{'\n'}, line_ends);
        last = buffer[static_cast<std::size_t>(got) - 1];
        left -= got;
    }
    int line = static_cast<int>(std::min<std::int64_t>(1 + line_ends[0], INT_MAX));
    in.clear();
    in.seekg(here);
    // At the end, after the line end of the last line: that line.
    if (ended) {
        if (last == '\n' && line > 1) --line;
        in.setstate(std::ios::eofbit);
    }
    return line;
}

namespace {

TokenLineReport::Report line_report;
TokenLineReport::External external_lines;
long errors_said = 0;

std::string place_words(bool warning, const std::string& path, long line)
{
    return std::string(warning ? "\tWarning in \"" : "\tError in \"") + path + "\"" +
           (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": ";
}

}  // namespace

void report_token_line(const char* file, long line, const std::string& what)
{
    ++errors_said;
    const std::string path = file ? file : CurrentProjectPath;
    if (line_report) {
        line_report(false, path, line, what);
        return;
    }
    log_line(place_words(false, path, line) + what);
}

bool report_token_warning(const char* file, long line, const std::string& what)
{
    const std::string path = file ? file : CurrentProjectPath;
    if (line_report) return line_report(true, path, line, what);
    log_line(place_words(true, path, line) + what);
    return true;
}

long token_external_lines(long line, std::string& file)
{
    return external_lines ? external_lines(line, file) : 0;
}

long token_line_errors() { return errors_said; }

TokenLineReport::TokenLineReport(Report report, External external)
    : previous_(std::move(line_report)), previous_external_(std::move(external_lines))
{
    line_report = std::move(report);
    external_lines = std::move(external);
}

TokenLineReport::~TokenLineReport()
{
    line_report = std::move(previous_);
    external_lines = std::move(previous_external_);
}

namespace {

// Says a sentence that a run's reader said, at its place: the file it names (taken from `folder`, the project's with
// its final separator), else `file` (empty: the project); its line, else `line`. `as_error`: said as an error
// whatever it was. false when a warning is withheld.
bool say_again(const Said& said, const std::string& file, long line, const std::string& folder, bool as_error)
{
    const std::string path = said.file.empty() ? file : folder + said.file;
    const char* const place = path.empty() ? nullptr : path.c_str();
    const long at = said.line > 0 ? said.line : line;
    if (!as_error && said.kind == Said::WARNING_SENTENCE) return report_token_warning(place, at, said.words);
    report_token_line(place, at, said.words);
    return true;
}

// Makes a run reader's report again where it is passed on: as the log showed it, or made anew where the log was
// switched off while the reader read.
void report_again(const Said& report)
{
    if (!report.shown.empty())
        log_line(report.shown);
    else
        message_log.pass_on_report(report.severity, my_string(report.function.c_str()), report.number);
}

}  // namespace

int read_as_the_run(const char* file, int& line, const std::function<int()>& read)
{
    // What the reader writes to the log goes on as the token readers say theirs, from what it said as data.
    std::ostringstream unsaid;
    // A MEMORY report throws through the reading: what it wrote goes on as it is.
    struct Catching {
        std::ostream* log;
        std::ostringstream& unsaid;
        bool passed = false;
        ~Catching()
        {
            log_stream = log;
            if (!passed && log) *log << unsaid.str();
        }
    } catching{log_stream, unsaid};
    const SaidRecord record;
    log_stream = &unsaid;
    const int result = read();
    log_stream = catching.log;
    catching.passed = true;
    // A report follows the sentences said before it; after a withheld warning, its report is withheld too.
    bool shown = true;
    for (const Said& said : record.said()) {
        if (said.kind != Said::REPORT) {
            shown = say_again(said, file ? file : "", line, "", false) && shown;
            continue;
        }
        if (shown || said.severity != WARNING) report_again(said);
        shown = true;
    }
    return result;
}

bool pass_on_run_refusal(const std::vector<Said>& said, const std::string& project)
{
    // The first report of an error ends the reading.
    const auto is_refusal = [](const Said& s) {
        return s.kind == Said::REPORT && (s.severity == ERROR || s.severity == MEMORY);
    };
    const auto report = std::find_if(said.begin(), said.end(), is_refusal);
    if (report == said.end()) return false;
    // Its reasons: the sentences of a refusal said before it; else those said since the report before it, and
    // else those right after it (the keyword = value readers say theirs after their report).
    std::vector<const Said*> reasons;
    for (auto it = said.begin(); it != report; ++it)
        if (it->kind == Said::ERROR_SENTENCE) reasons.push_back(&*it);
    if (reasons.empty()) {
        auto from = report;
        while (from != said.begin() && std::prev(from)->kind != Said::REPORT) --from;
        for (auto it = from; it != report; ++it) reasons.push_back(&*it);
    }
    for (auto it = std::next(report); reasons.empty() && it != said.end() && it->kind != Said::REPORT; ++it)
        reasons.push_back(&*it);
    const std::string folder = project.substr(0, project.find_last_of('/') + 1);
    // What was said as a warning at the place of a reason first: the cause the line's value reader gave.
    for (auto it = said.begin(); it != report; ++it) {
        if (it->kind != Said::WARNING_SENTENCE || it->line <= 0) continue;
        const bool at_a_reason = std::any_of(reasons.begin(), reasons.end(), [&](const Said* reason) {
            return reason != &*it && reason->line == it->line && reason->file == it->file;
        });
        if (at_a_reason && std::find(reasons.begin(), reasons.end(), &*it) == reasons.end())
            say_again(*it, project, 0, folder, false);
    }
    for (const Said* reason : reasons) say_again(*reason, project, 0, folder, true);
    report_again(*report);
    return true;
}

int read_keyword_as_the_run(std::istream& in, const RunKeyword& keyword, int& line)
{
    line = line_at(in);
    std::string value;
    std::getline(in, value);
    const my_string text((std::string(keyword.keyword) + " = " + line_text(value)).c_str());
    int at = line;
    return read_as_the_run(nullptr, at, [&] { return keyword.read(text, line); });
}

WithoutEqual without_equal_as_the_run(std::vector<RunKeyword> keywords)
{
    return [keywords = std::move(keywords)](const std::string& text, int line) {
        my_string upper(text.c_str());
        upper.upper_in_place();
        for (const RunKeyword& keyword : keywords) {
            my_string name(keyword.keyword);
            name.upper_in_place();
            if (!std::string_view(upper.text).starts_with(name.text)) continue;
            int at = line;
            return read_as_the_run(nullptr, at, [&] { return keyword.read(my_string(text.c_str()), line); })
                       ? LineWithoutEqual::PASSED
                       : LineWithoutEqual::REFUSED;
        }
        return LineWithoutEqual::NOT_SAID;
    };
}

int read_matrix_block(std::istream& in, const char* reader,
                      const std::function<int(std::istream& rows, const char* file)>& read)
{
    const int brace_line = line_at(in);
    skip_line(in);
    std::string file;
    const long count = token_external_lines(brace_line, file);
    if (count <= 0) return read(in, nullptr);
    std::string lines, one;
    for (long k = 0; k < count && std::getline(in, one); ++k) (lines += one) += '\n';
    std::istringstream rows(lines);
    if (!read(rows, file.c_str())) return 0;
    if (read_closing_brace(in)) {
        skip_line(in);  // the run reads nothing after the block's closing brace on its line
        return 1;
    }
    message_log.print_message(ERROR, reader, 12);
    return 0;
}

int read_closing_brace(std::istream& in)
{
    skip_blanks(in);
    return in.get() == '}';
}

std::string line_text(std::string_view line)
{
    line = line.substr(0, line.find('#'));
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
    while (!line.empty() && (is_blank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
    return std::string(line);
}

namespace {

// The rest of the stream's line from its position, without its comment and the blanks that end it; the stream is
// left where it was.
std::string rest_of_line(std::istream& in)
{
    const std::streampos start = in.tellg();
    std::string text;
    std::getline(in, text);
    in.clear();
    in.seekg(start);
    return line_text(text);
}

std::string upper_text(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The line of the position `at` of the stream, which is left where it was. Counting lines reads the stream from its
// start: a line is counted only where a sentence names it.
int line_of(std::istream& in, std::streampos at)
{
    in.clear();
    const std::streampos here = in.tellg();
    if (at == std::streampos(-1) || here == std::streampos(-1)) return line_at(in);
    in.seekg(at);
    const int line = line_at(in);
    in.clear();
    in.seekg(here);
    return line;
}

// Refuses a closing brace after the data of `whose` on the line just read (brace_after_data), where a run ends the
// block with the data before it: the sentence, saying what to write, then ERROR `number` from `reader`.
void refuse_brace_after_data(std::istream& in, const std::string& whose, const char* reader, int number)
{
    // The stream is past the line's end, unless the input ended with it.
    const long line = line_at(in) - (in.eof() ? 0 : 1);
    report_token_line(nullptr, line,
                      "a closing brace stands after the data of " + whose + " on this line, where a conversion reads "
                      "none: write the \"}\" that closes the data on a line of its own, below their last line.");
    message_log.print_message(ERROR, reader, number);
}

}  // namespace

void refuse_line_without_equal(int line, const std::string& text)
{
    report_token_line(nullptr, line,
                      "the line holds " + quoted(text.substr(0, text.find_first_of(" \t")).c_str()) +
                          " without \"=\": a keyword takes its value after its \"=\", on its line.");
}

std::string keyword_line_without_equal(std::istream& in)
{
    for (;;) {
        const int c = next_visible(in);
        if (c == '}' || c == '"' || c == '\'') {
            in.get();  // left over from a value, which get_keyword drops
            continue;
        }
        // A note a run passes over, which no keyword begins with, is a line without "=" too; so is one that
        // begins with "[" where the run takes the line for no header ("[Notes] x").
        const bool note = c > ' ' && c < 127;
        if ((!is_token_alnum(c) && !note) || in.tellg() == std::streampos(-1)) return {};
        const std::string text = rest_of_line(in);
        if (c == '[' && header_on_line(upper_text(text)) != Section::NONE) return {};
        return text.find('=') == std::string::npos ? text : std::string();
    }
}

namespace {

enum class KeywordFound { KEYWORD, END, REFUSED };

// The next keyword of a section with its "=", as read_section_keywords reads it: where it begins, and its text as
// written before the "=".
KeywordFound next_section_keyword(std::istream& in, my_string& keyword, std::string& written, std::streampos& at,
                                  const WithoutEqual& without_equal)
{
    for (;;) {
        next_visible_past_notes(in);
        if (!skip_comments(in)) {
            if (!in.good()) return KeywordFound::END;
            // skip_comments has taken the character and reported it.
            in.unget();
            const char c = static_cast<char>(in.get());
            report_token_line(nullptr, line_at(in),
                              "the character " + quoted(std::string(1, c).c_str()) +
                                  " stands where a keyword or a section should begin.");
            return KeywordFound::REFUSED;
        }
        const int c = in.peek();
        if (c == EOF || c == '[') return KeywordFound::END;
        if (!is_token_alnum(c)) {
            in.get();  // a "}" or a quotation mark left over from a value, which get_keyword drops too
            continue;
        }
        at = in.tellg();
        const std::string text = at == std::streampos(-1) ? std::string("=") : rest_of_line(in);
        const std::size_t equal = text.find('=');
        if (equal != std::string::npos) {
            written = line_text(std::string_view(text).substr(0, equal));
            return get_keyword(in, keyword) ? KeywordFound::KEYWORD : KeywordFound::END;
        }
        const int line = line_at(in);
        const LineWithoutEqual said = without_equal ? without_equal(text, line) : LineWithoutEqual::NOT_SAID;
        if (said == LineWithoutEqual::PASSED) {
            // The run passes over the line after its warning.
            skip_line(in);
            continue;
        }
        if (said == LineWithoutEqual::NOT_SAID) refuse_line_without_equal(line, text);
        return KeywordFound::REFUSED;
    }
}

// Runs `read`, passing on what it writes to the log as it comes; `error` gets the text of its first ERROR report,
// which says what went wrong first.
bool read_noting_error(const std::function<bool()>& read, std::string& error)
{
    std::ostringstream caught;
    struct Restore {
        std::ostream* log;
        std::ostringstream& caught;
        ~Restore()
        {
            log_stream = log;
            if (log) *log << caught.str() << std::flush;
        }
    } restore{log_stream, caught};
    log_stream = &caught;
    const bool accepted = read();
    const std::string text = caught.str();
    const std::size_t report = text.find(" #[ERROR # ");
    const std::size_t from = report == std::string::npos ? report : text.find("\" : ", report);
    if (from != std::string::npos) error = text.substr(from + 4, text.find('\n', from) - from - 4);
    return accepted;
}

}  // namespace

void refuse_section_keyword(std::istream& in, std::streampos at, Section section, const char* reader,
                            TokenReport report)
{
    in.clear();
    const std::streampos here = in.tellg();
    in.seekg(at);
    const std::string text = rest_of_line(in);
    const int line = line_at(in);
    in.clear();
    in.seekg(here);
    const std::string written = line_text(std::string_view(text).substr(0, text.find('=')));
    std::string shown = "\"";
    for (const char c : written) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= ' ' && byte < 127) {
            shown += c;
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        shown += hex;
    }
    shown += "\"";
    if (written.find("\xc2\xa0") != std::string::npos) shown += " (with a no-break space)";
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::string run = run_keyword_of_line(section, upper);
    const std::string head = shown + " is no keyword of a " + section_header(section) + " section";
    const auto lowered = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    const std::string lower = lowered(written);
    const Section owner = keyword_of_another_section(lower, section);
    if (owner != Section::NONE && lowered(run) == lower) {
        // The run's reader of the whole file obeys it there (a matrix's size among the haplotype list's keywords).
        report_token_line(nullptr, line,
                          shown + " stands in the " + section_header(section) + " section: a run reads it there, but a "
                          "conversion reads it only in the " + section_header(owner) + " section. Move this line "
                          "into that section.");
    } else {
        report_token_line(nullptr, line,
                          run.empty() ? head + ", and a run passes its line over: write one of its keywords (" +
                                            section_keywords_written(section) +
                                            ") before the \"=\", or begin the line with \"#\" to make it a comment."
                                      : head + ", though a run reads its line as its \"" + run + "\" line: write \"" +
                                            run + "\" alone before the \"=\", with blanks or tabs only between them.");
    }
    message_log.print_message(report.severity, reader, report.number);
}

int read_section_keywords(std::istream& in, Section section, const char* reader, TokenReport unknown,
                          TokenReport refused, const std::function<bool(const my_string& keyword)>& read,
                          const WithoutEqual& without_equal)
{
    for (;;) {
        my_string keyword;
        std::string written;
        std::streampos at;
        switch (next_section_keyword(in, keyword, written, at, without_equal)) {
            case KeywordFound::END:
                return 1;
            case KeywordFound::REFUSED:
                message_log.print_message(refused.severity, reader, refused.number);
                return 0;
            case KeywordFound::KEYWORD:
                break;
        }
        // A keyword of another section, which a run passes over here, is named as written at its line.
        if (!is_project_keyword(keyword) || keyword_of_another_section(keyword.text, section) != Section::NONE) {
            refuse_section_keyword(in, at, section, reader, unknown);
            return 0;
        }
        const int errors = message_counters().count[ERROR];
        const long said = token_line_errors();
        std::string error;
        const bool accepted = read_noting_error([&] { return read(keyword); }, error);
        if (accepted && message_counters().count[ERROR] == errors) continue;
        if (token_line_errors() == said) {
            // A block read from the lines after the keyword's stops at a line of its own.
            const int stop = line_at(in);
            const int line = line_of(in, at);
            report_token_line(nullptr, line,
                              "the value of " + quoted(written.c_str()) + " cannot be read" +
                                  (error.empty() ? std::string() : ": " + error) +
                                  (stop > line ? ", where the reading stops at line " + std::to_string(stop) : "") +
                                  ".");
        }
        message_log.print_message(refused.severity, reader, refused.number);
        return 0;
    }
}

// ------------------------------------------------------------------------------------------------ samples

namespace {

const char* const samples_reader = "Samples::Read()";
const char* const gametic_reader = "Population::read_gametic_data()";
const char* const genotypic_reader = "Population::read_genotypic_data()";

// The profile keywords a sample block may hold; they change the profile of the set, for the samples that follow.
const char* const sample_profile_keywords[] = {
    "nbloci",    "genotypicdata", "datatype",        "locusseparator", "locilabels", "usedhapllist",
    "missingdata", "locuslisting", "individuallevel", "interleave",     "frequency",  "gameticphase",
};

bool is_sample_profile_keyword(const my_string& keyword)
{
    for (const char* k : sample_profile_keywords)
        if (same(keyword, k)) return true;
    return false;
}

std::string sample_detail(const char* reader, const my_string& name)
{
    return std::string(reader) + " (" + quoted(name.text) + ")";
}

// The log line of an unexpected character in a haplotypic block, then ERROR 100.
int unexpected_character(const char* where, int c)
{
    std::string line = std::string(" ** read gametic data") + where + ":the character is not the expected one c:";
    if (c != EOF) line += static_cast<char>(c);
    log_line(line);
    message_log.print_message(ERROR, gametic_reader, 100);
    return 0;
}

// The first of the words "samplelocation" is given, "(x, y)": blanks anywhere, parentheses optional, the two
// numbers separated by a comma or blanks.
bool parse_location(const std::string& text, double& x, double& y)
{
    std::string numbers;
    for (char c : text)
        numbers += (c == '(' || c == ')' || c == ',') ? ' ' : c;
    char* end = nullptr;
    x = std::strtod(numbers.c_str(), &end);
    if (end == numbers.c_str()) return false;
    const char* second = end;
    y = std::strtod(second, &end);
    if (end == second) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
    return *end == '\0' && std::isfinite(x) && std::isfinite(y);
}

// The characters after a sample's data, up to the next letter, digit, "}" or "[" (the last one read, or EOF).
int skip_to_next_token(std::istream& in)
{
    char c = 0;
    while (in.get(c))
        if (is_token_alnum(static_cast<unsigned char>(c)) || c == '}' || c == '[') return c;
    return EOF;
}

// The "SampleData" value: inline data between braces, or "EXTERN" and a file name. 1, or 0 after the reports.
int read_sample_data(std::istream& in, Samples& set, Population& sample, Haplo_DB& haplo_db)
{
    auto read_block = [&](std::istream& from, int external) {
        return sample.profile.GenotypicData ? sample.read_genotypic_data(from, external)
                                            : sample.read_gametic_data(from, haplo_db, external);
    };

    const int c = next_visible(in);
    if (c == EOF) return 0;
    if (is_token_alnum(c)) {
        my_string file_name;
        if (!read_extern_value(in, {samples_reader, false, 38, 38, 0}, file_name)) return 0;
        if (!file_name.is_empty()) {
            message_log.print_message(INFO, samples_reader, 35);
            unquote_file_name(file_name);
            my_string path;
            std::ifstream external;
            if (set.extern_file_path(path, file_name)) open_extern_input(external, path.text);
            if (!external.is_open()) {
                message_log.print_message(ERROR, samples_reader, 36);
                return 0;
            }
            if (!read_block(external, 1)) {
                message_log.print_message(ERROR, samples_reader, 37);
                return 0;
            }
        }
        // The project stream goes on with the next keyword.
        if (skip_to_next_token(in) != EOF) in.unget();
        return 1;
    }
    if (c != '{') {
        message_log.print_message(ERROR, samples_reader, 39);
        return 0;
    }
    in.get();
    log_line(std::string("\tReading ") + sample.name.text + " ... ");
    const auto start = std::chrono::steady_clock::now();
    if (!read_block(in, 0)) {
        message_log.print_message(ERROR, samples_reader, 63);
        return 0;
    }
    log_line("\tdone ! (" + std::to_string(elapsed_ms(start)) + " ms)\n");
    if (skip_to_next_token(in) != '}')
        message_log.print_message(ERROR, sample_detail(samples_reader, sample.name).c_str(), 64);
    else
        skip_line(in);  // the run reads nothing after the block's closing brace on its line
    return 1;
}

// A line of a sample block where a keyword should begin that holds no "=", at the stream's position: a run passes
// over it (after its warning where it holds "SampleSize" or "SampleName", anywhere) and reads the sample otherwise.
// Refused at its line, saying what to write; false for another line.
bool refused_without_equal(std::istream& in)
{
    const std::string text = keyword_line_without_equal(in);
    if (text.empty()) return false;
    my_string upper(text.c_str());
    upper.upper_in_place();
    const char* const keyword = upper.contains("SAMPLESIZE") ? "SampleSize"
                                : upper.contains("SAMPLENAME") ? "SampleName"
                                                               : nullptr;
    if (!keyword) {
        refuse_line_without_equal(line_at(in), text);
        message_log.print_message(ERROR, samples_reader, 67);
        return true;
    }
    report_token_line(nullptr, line_at(in),
                      std::string("\"") + keyword +
                          "\" has no \"=\" on its line: write \"=\" between the keyword and its value.");
    message_log.print_message(ERROR, samples_reader, std::strcmp(keyword, "SampleSize") == 0 ? 66 : 62);
    return true;
}

// A sample's name, its "=" just read, as the run reads the line: the text between its quotation marks, what follows
// them passed over ("SampleName = \"s2\";"). 1, or 0 after the run's sentences.
int read_sample_name(std::istream& in, my_string& name)
{
    const RunKeyword keyword{"SampleName", [&](const my_string& text, int line) {
                                 if (readStringContent(text, name, "SampleName", line)) return 1;
                                 say_project_error(line, "The value of \"SampleName\" is a name between quotation "
                                                         "marks (SampleName = \"north\").");
                                 message_log.print_message(ERROR, samples_reader, 62);
                                 return 0;
                             }};
    int line = 0;
    return read_keyword_as_the_run(in, keyword, line);
}

// The keywords of one sample block after its name, up to and including its data. 1, or 0 after the reports.
int read_sample_block(std::istream& in, Samples& set, Population& sample, Haplo_DB& haplo_db)
{
    for (;;) {
        next_visible_past_notes(in);
        if (refused_without_equal(in)) return 0;
        my_string keyword;
        const std::streampos at = in.tellg();
        if (!get_keyword(in, keyword)) {
            // The section ended before the sample's data: nothing can come any more.
            log_line(std::string("\tNo \"SampleData\" found for sample ") + quoted(sample.name.text) +
                     " before the end of the section. Aborting reading project.");
            message_log.print_message(ERROR, sample_detail(samples_reader, sample.name).c_str(), 63);
            return 0;
        }
        if (same(keyword, "samplename")) {
            // A name given again: a run takes the last one, and counts two samples.
            report_token_line(nullptr, line_at(in),
                              "\"SampleName\" is given again before the data of the sample " +
                                  quoted(sample.name.text) +
                                  " (\"SampleData\"): keep one \"SampleName\" line for each sample.");
            message_log.print_message(ERROR, samples_reader, 67);
            return 0;
        }
        if (same(keyword, "samplesize")) {
            // By the run's number rule ("8.0", "8e0"; "8.5" is 8), or refused at its line in the run's words.
            double size = 0.0;
            int line = 0;
            const RunKeyword run{"SampleSize", [&](const my_string& text, int at) {
                                     return read_sample_size_line(text, at, samples_reader, size);
                                 }};
            if (!read_keyword_as_the_run(in, run, line)) return 0;
            sample.sample_size = std::trunc(size);
        } else if (same(keyword, "samplelocation")) {
            std::string rest;
            for (int c = in.get(); c != EOF && c != '\n'; c = in.get())
                if (rest.size() < 99) rest += static_cast<char>(c);
            if (!parse_location(rest, sample.location_x, sample.location_y)) {
                sample.location_x = sample.location_y = 0.0;
                message_log.print_message(WARNING, sample_detail(samples_reader, my_string("SampleLocation")).c_str(),
                                          55);
            }
        } else if (is_sample_profile_keyword(keyword)) {
            if (!set.profile.read_profile_id_content(in, keyword)) return 0;
        } else if (same(keyword, "sampledata")) {
            return read_sample_data(in, set, sample, haplo_db);
        } else {
            refuse_section_keyword(in, at, Section::SAMPLES, samples_reader, {ERROR, 67});
            return 0;
        }
    }
}

}  // namespace

int Samples::extern_file_path(my_string& path, const my_string& name)
{
    return token_extern_path(profile.RunSettings ? profile.RunSettings->ResultFolder : nullptr, name, path);
}

int Samples::Read(std::istream& in, const ProfileSettings& project_profile, Haplo_DB& haplo_db)
{
    flush_populations();
    profile = project_profile;
    std::unordered_set<std::string> names;

    // Every sample block of the section, as a run reads them whatever "NbSamples" says.
    int i = 0;
    for (;; ++i) {
        next_visible_past_notes(in);
        if (refused_without_equal(in)) return 0;
        my_string keyword;
        const std::streampos at = in.tellg();
        if (!get_keyword(in, keyword)) {
            // The section ends at the next "[" or at the end of the input.
            if (in.eof() || in.peek() == '[') break;
            message_log.print_message(ERROR, samples_reader, 62);
            return 0;
        }
        if (same(keyword, "samplesize") || same(keyword, "sampledata")) {
            // A run reads such a line for the sample named after it.
            const std::string written = same(keyword, "samplesize") ? "SampleSize" : "SampleData";
            report_token_line(nullptr, line_of(in, at),
                              "\"" + written + "\" stands before the \"SampleName\" of its sample: a conversion "
                              "reads a sample's block from its \"SampleName\" line on; move this line after it.");
            message_log.print_message(ERROR, samples_reader, 61);
            return 0;
        }
        if (!same(keyword, "samplename")) {
            refuse_section_keyword(in, at, Section::SAMPLES, samples_reader, {ERROR, 61});
            return 0;
        }
        my_string sample_name;
        if (!read_sample_name(in, sample_name)) return 0;

        Population sample;
        sample.reset();
        sample.profile = profile;
        sample.number = i;
        sample.name = sample_name;
        if (!read_sample_block(in, *this, sample, haplo_db)) return 0;

        // The class follows the set's profile, which a "DataType" inside the block may have changed.
        if (!add_read_sample(*this, sample, names, samples_reader)) return 0;
    }
    if (i != profile.NbSamples) {
        // As a run reads them: the samples found, with its warning.
        report_token_warning(nullptr, 0,
                             std::to_string(i) + (i == 1 ? " sample is" : " samples are") +
                                 " listed in the project, while \"NbSamples\" is " +
                                 std::to_string(profile.NbSamples) + ": the samples listed are converted, as a run "
                                 "reads them; give \"NbSamples = " + std::to_string(i) + "\".");
        message_log.print_message(WARNING, samples_reader, 95);
        profile.NbSamples = i;
    }
    return 1;
}

int Population::read_gametic_data(std::istream& in, Haplo_DB& haplo_db, int external)
{
    HaploDefList& definitions = haplo_db.definitions;
    BlockTotals totals(*this);
    entry_count = 0;

    while (!in.fail()) {
        const int next = next_visible(in);
        // The end of the block, or of an external file, which needs no brace: both get the final checks.
        if (next == '}' || (next == EOF && external)) {
            finish_block_totals(*this, totals, gametic_reader, 141, 1.0);
            return 1;
        }
        if (next == EOF) return unexpected_character("1_l_172", EOF);

        my_string id;
        read_word_in_line(in, id);
        if (id.is_empty()) {
            message_log.print_message(ERROR, gametic_reader, 142);
            return 0;
        }
        bool known = false;
        HaploDef* definition = find_or_add_definition(definitions, id, known);
        if (!definition) {
            message_log.print_message(ERROR, gametic_reader, 143);
            return 0;
        }

        // The count is the next word of the line, read by the run's rule: both readers take one number from it or
        // refuse it.
        skip_blanks(in);
        const std::string count_word = read_line_word(in);
        double value = 0.0;
        // Entries and the definition's count over all samples are ints.
        if (count_word.empty() || !take_count(count_word, totals, value) ||
            definition->total_count > INT_MAX - static_cast<int>(value)) {
            message_log.print_message(ERROR, gametic_reader, 144);
            return 0;
        }
        if (in.peek() == '}') return unexpected_character("2_l_285", '}');
        totals.total += value;

        // A "#" comment, a "}" or the end of the input after the count leave the line without data, like its end.
        skip_blanks(in);
        const int c = in.peek();
        const bool has_more = c != '\n' && c != EOF && c != '#' && c != '}';
        if (profile.DataType == FREQUENCY_DATA) {
            // Frequency data have no haplotype data: the rest of the line is passed over.
            if (has_more) skip_line(in);
        } else if (definition->data.is_empty()) {
            if (!has_more) {
                // In the run's words for the line.
                const std::string quoted_otherwise = undefined_quoted_words(id.text, definitions);
                report_token_line(nullptr, line_at(in),
                                  "Haplotype " + quoted(id.text) + " is undefined" +
                                      (quoted_otherwise.empty() ? "." : quoted_otherwise) +
                                      " Aborting reading project.");
                message_log.print_message(
                    ERROR, (std::string(gametic_reader) + " (Hapl " + definition->id.text + ")").c_str(), 145);
                return 0;
            }
            bool brace = false;
            if (!definition->read_data(in, profile, &brace)) {
                if (brace)
                    refuse_brace_after_data(in, "the sample " + quoted(name.text), gametic_reader, 100);
                haplotypes.Flush();
                return 0;
            }
        } else if (has_more) {
            message_log.print_message(WARNING,
                                      (std::string(gametic_reader) + ",  " + definition->id.text + " : ").c_str(),
                                      146);
            HaploDef repeated;
            bool brace = false;
            if (!repeated.read_data(in, profile, &brace)) {
                if (brace)
                    refuse_brace_after_data(in, "the sample " + quoted(name.text), gametic_reader, 100);
                haplotypes.Flush();
                return 0;
            }
            if (std::strcmp(repeated.data.text, definition->data.text) != 0) {
                haplotypes.Flush();
                message_log.print_message(ERROR, gametic_reader, 31);
                return 0;
            }
            // The end of the input here is the end of an external file; the top of the loop sees it.
            if (!skip_comments(in)) {
                if (!in.eof()) return 0;
                in.clear();
            }
        }

        if (value != 0.0 && !add_haplotype_entry(*this, definition, static_cast<int>(value), gametic_reader))
            return 0;
    }
    message_log.print_message(ERROR, gametic_reader, 147);
    return 0;
}

int Population::read_genotypic_data(std::istream& in, int external)
{
    BlockTotals totals(*this);
    entry_count = 0;
    my_string line;

    while (!in.fail()) {
        // An individual's name starts at any character a run's reader starts one at: a letter beyond ASCII, "_"
        // or "-" too.
        const int next = next_visible(in);
        if (next == '}' || (next == EOF && external)) {
            finish_block_totals(*this, totals, genotypic_reader, 148, 2.0);
            entry_count = phenotypes.phenotypes.item_count;
            return 1;
        }
        if (next == EOF) {
            message_log.print_message(ERROR, genotypic_reader, 64);
            return 0;
        }

        skip_blanks(in);
        const std::string id = read_line_word(in);
        skip_blanks(in);
        const std::string count_word = read_line_word(in);
        // By the run's rule, and above 0 as written (with REL, what it adds to the relative total).
        const double rel_before = totals.rel_total;
        double individuals = 0.0;
        const bool counted = take_count(count_word, totals, individuals);
        if (!counted || !((totals.rel ? totals.rel_total - rel_before : individuals) > 0.0)) {
            message_log.print_message(ERROR, genotypic_reader, 149);
            return 0;
        }
        individuals = std::trunc(individuals);
        totals.total += individuals;

        skip_blanks(in);
        if (in.peek() == '#') skip_comments(in);
        const int c = in.peek();
        if (c == '\n' || c == EOF) {
            message_log.print_message(ERROR, genotypic_reader, 150);
            return 0;
        }

        std::unique_ptr<TPhenotype> individual(new (std::nothrow) TPhenotype);
        if (!individual) {
            message_log.print_message(MEMORY, genotypic_reader, 0);
            return 0;
        }
        individual->name = id.c_str();
        individual->count = individuals;
        std::string data;
        for (my_string* text : {&individual->text1, &individual->text2}) {
            // The second line is usually indented under the first one's data:
            // its leading blanks are no locus, as for the line reader.
            if (text == &individual->text2) skip_blanks(in);
            line.getline(in);
            if (brace_after_data(line.text) != std::string_view::npos) {
                refuse_brace_after_data(in, "the sample " + quoted(name.text), genotypic_reader, 150);
                return 0;
            }
            strip_comment_and_trailing_blanks(line.text);
            data.assign(line.text);
            name_microsat_sizes(data, profile);
            *text = data.c_str();
        }
        if (!phenotypes.phenotypes.Add(individual.get())) {
            message_log.print_message(MEMORY, genotypic_reader, 0);
            return 0;
        }
        individual.release();
    }
    message_log.print_message(ERROR, genotypic_reader, 151);
    return 0;
}

// ------------------------------------------------------------------------------------------------ haplotype list

namespace {

const char* const list_settings_reader = "Haplo_DB::get_settings(ifstream& ifs)";
const char* const list_content_reader = "Haplo_DB::read_id_content()";
const char* const list_haplotype_reader = "Haplo_DB::read_haplotype()";

}  // namespace

int Haplo_DB::read_from_project(std::istream& in, Project& project)
{
    profile = project.profile;
    definitions.Flush();
    return get_settings(in);
}

int Haplo_DB::get_settings(std::istream& in)
{
    return read_section_keywords(in, Section::HAPLOTYPE_DEFINITION, list_settings_reader, {WARNING, 41}, {WARNING, 41},
                                 [&](const my_string& keyword) {
                                     if (read_id_content(in, keyword)) return true;
                                     definitions.Flush();
                                     return false;
                                 });
}

int Haplo_DB::read_id_content(std::istream& in, const my_string& keyword)
{
    if (same(keyword, "hapllistname")) {
        if (get_quoted_as_the_run(in, list_name)) return 1;
        message_log.print_message(ERROR, list_content_reader, 34);
        return 0;
    }
    if (!same(keyword, "hapllist")) {
        if (profile.read_profile_id_content(in, keyword)) return 1;
        message_log.print_message(WARNING, list_content_reader, 41);
        return 0;
    }

    const int c = next_visible(in);
    if (c == EOF) return 0;
    if (is_token_alnum(c)) {
        my_string file_name;
        if (!read_extern_value(in, {list_content_reader, true, 38, 38, 0}, file_name)) return 0;
        if (file_name.is_empty()) return 1;
        message_log.print_message(INFO, list_content_reader, 35);
        my_string path;
        std::ifstream external;
        if (extern_file_path(file_name, path)) open_extern_input(external, path.text);
        if (!external.is_open()) {
            message_log.print_message(ERROR, list_content_reader, 36);
            return 0;
        }
        if (!read_haplotype(external)) {
            message_log.print_message(ERROR, list_content_reader, 37);
            return 0;
        }
        return 1;
    }
    if (c != '{') {
        message_log.print_message(ERROR, list_content_reader, 39);
        return 0;
    }
    in.get();
    if (!read_haplotype(in)) {
        message_log.print_message(ERROR, list_content_reader, 40);
        return 0;
    }
    if (in.peek() == '}') {
        in.get();
        // The run reads nothing after the list's closing brace on its line.
        skip_line(in);
    }
    return 1;
}

int Haplo_DB::read_haplotype(std::istream& in)
{
    for (;;) {
        // An identifier starts at any character a run's reader starts one at, a letter beyond ASCII, "_" or "-"
        // too ("[h1]"); one between quotation marks may hold blanks. A brace, a line that the run ends the list at
        // or the end of the input ends the list.
        const int c = next_visible(in);
        if (c == EOF || c == '}') return 1;
        my_string upper(rest_of_line(in).c_str());
        upper.upper_in_place();
        if (ends_list(upper.text)) return 1;
        my_string id;
        if (c == '"' || c == '\'') {
            if (!get_qstring(in, id)) return 1;
        } else {
            id = read_line_word(in).c_str();
            // The blank that ends it is taken with it, as with a quoted one.
            if (in.peek() == ' ' || in.peek() == '\r') in.get();
        }
        const std::string detail = std::string(list_haplotype_reader) + " (" + quoted(id.text) + ")";
        if (definitions.FindById(id) != INT_MAX) {
            definitions.Flush();
            message_log.print_message(ERROR, detail.c_str(), 31);
            return 0;
        }
        if (skip_rest_of_line(in)) {
            message_log.print_message(ERROR, detail.c_str(), 32);
            return 0;
        }
        std::unique_ptr<HaploDef> definition(new (std::nothrow) HaploDef);
        if (!definition) {
            message_log.print_message(MEMORY, list_haplotype_reader, 0);
            return 0;
        }
        definition->id = id;
        bool brace = false;
        if (!definition->read_data(in, profile, &brace)) {
            if (brace)
                refuse_brace_after_data(in, "the haplotype list", list_haplotype_reader, 33);
            else
                message_log.print_message(ERROR, list_haplotype_reader, 33);
            definitions.Flush();
            return 0;
        }
        if (!definitions.Add(definition.get())) {
            message_log.print_message(MEMORY, list_haplotype_reader, 0);
            return 0;
        }
        definition.release();
    }
}

int Haplo_DB::extern_file_path(const my_string& name, my_string& path)
{
    return token_extern_path(profile.RunSettings ? profile.RunSettings->ProjectFolder : nullptr, name, path);
}

// ------------------------------------------------------------------------------------------------ distance matrix

namespace {

const char* const matrix_settings_reader = "DistMat::get_settings( ifstream& ifs)";
const char* const matrix_content_reader = "DistMat::read_id_content()";
const char* const matrix_data_reader = "DistMat::read_MatrixData()";

}  // namespace

namespace {

int fresh_labels(DistMat& matrix);

// A line of the section that begins with `keyword` ("MatrixName", "MatrixSize" or "LabelPosition"), read as the
// run reads it: by the first keyword the line holds, in the run's order (a line holding "MatrixName" is a name,
// whatever follows it), so that both readers read one value or refuse it at its line alike. A size goes into
// `rows`, and `sized` says so; a line the run takes for another keyword sets nothing here.
RunKeyword matrix_keyword(const char* keyword, DistMat& matrix, int& rows, bool& sized)
{
    return {keyword, [&matrix, &rows, &sized](const my_string& text, int line) {
                my_string upper = text;
                upper.upper_in_place();
                switch (line_kind(std::string_view(upper.text))) {
                    case LineKind::MATRIX_NAME:
                        return read_matrix_name_line(matrix, text, line, matrix_content_reader);
                    case LineKind::MATRIX_SIZE: {
                        sized = true;
                        std::string too_big;
                        return matrix.read_size_line(text, line, matrix_content_reader, rows, too_big);
                    }
                    case LineKind::LABEL_POSITION:
                        return read_label_position_line(matrix, text, line, matrix_content_reader);
                    default:
                        return 1;
                }
            }};
}

std::vector<RunKeyword> matrix_keywords(DistMat& matrix, int& rows, bool& sized)
{
    return {matrix_keyword("MatrixName", matrix, rows, sized), matrix_keyword("MatrixSize", matrix, rows, sized),
            matrix_keyword("LabelPosition", matrix, rows, sized)};
}

// The rows of a size just read; labels of another size (from "HaplLabels") would not fit them: they go. The rows
// wait for the data that fill them, so that a size beyond them is refused before anything is allocated for it.
void take_size(DistMat& matrix, int rows, int line)
{
    if (!matrix.labels || matrix.label_count != rows) {
        delete[] matrix.labels;
        matrix.labels = nullptr;
    }
    matrix.clear();
    matrix.label_count = rows;
    matrix.size_line = line;
}

// The rows of the declared size, with fresh labels, made when what is given
// can fill them: the data in `data`, or for a section without data
// (`labelled`) its labels ("HaplLabels"), whose rows are zeros. 0 after the
// reports.
int make_declared_rows(DistMat& matrix, std::istream& data, bool labelled)
{
    const bool labels_given = labelled && matrix.labels;
    if (!labels_given) {
        // The run's check, at the line of the size.
        int line = matrix.size_line;
        if (!read_as_the_run(nullptr, line, [&] {
                return matrix.data_can_hold(data, matrix.label_count, matrix.size_line, matrix_content_reader);
            }))
            return 0;
    }
    matrix.resize(matrix.label_count);
    if (matrix.dim != matrix.label_count) return 0;  // the rows could not be had (reported)
    return labels_given ? 1 : fresh_labels(matrix);
}

}  // namespace

int DistMat::get_settings(std::istream& in)
{
    // A keyword line without "=" is read as the run reads it: a size is refused (it gives none), a name or a label
    // position is passed over with a warning.
    int rows = 0;
    bool sized = false;
    const WithoutEqual keyword_without_equal = without_equal_as_the_run(matrix_keywords(*this, rows, sized));
    if (!read_section_keywords(
            in, Section::DISTANCE_MATRIX, matrix_settings_reader, {WARNING, 23}, {ERROR, 24},
            [&](const my_string& keyword) { return read_id_content(in, keyword) != 0; }, keyword_without_equal))
        return 0;
    if (label_count > 0 && dim != label_count) {
        // A size without its data: rows of zeros for the labels of "HaplLabels". Without them nothing would name
        // the rows, and the run reads no project whose matrix has no data.
        if (!labels) report_token_line(nullptr, size_line, DistMat::kDataNotFound);
        if (!labels || !make_declared_rows(*this, in, true)) {
            message_log.print_message(ERROR, matrix_settings_reader, 24);
            return 0;
        }
    }
    return 1;
}

namespace {

// label_count empty labels in place of the old ones; 0 after a MEMORY report.
int fresh_labels(DistMat& matrix)
{
    delete[] matrix.labels;
    matrix.labels = nullptr;
    if (matrix.label_count <= 0) return 1;
    matrix.labels = new (std::nothrow) my_string[matrix.label_count];
    if (matrix.labels) return 1;
    message_log.print_message(MEMORY, matrix_content_reader, 0);
    return 0;
}

// "HaplLabels": the labels on the rest of the line after "{", ended by "}" or by the line end.
int read_hapl_labels(std::istream& in, DistMat& matrix)
{
    for (int c = in.get(); c != EOF && c != '{' && c != '\n'; c = in.get()) {}
    if (!fresh_labels(matrix)) return 0;
    for (int i = 0; i < matrix.label_count; ++i) {
        skip_blanks(in);
        const std::string word = read_line_word(in);
        const bool brace = in.peek() == '}';
        // A list that ends (at a brace or at the line end) with labels still missing names no haplotype for them.
        if (word.empty()) {
            message_log.print_message(ERROR, matrix_content_reader, 11);
            return 0;
        }
        matrix.labels[i] = word.c_str();
        if (brace) {
            if (i + 1 < matrix.label_count) {
                message_log.print_message(ERROR, matrix_content_reader, 11);
                return 0;
            }
            in.get();
            return 1;
        }
    }
    for (int c = in.get(); c != EOF && c != '}' && c != '\n'; c = in.get()) {}
    return 1;
}

}  // namespace

int DistMat::read_id_content(std::istream& in, const my_string& keyword)
{
    static constexpr std::pair<const char*, const char*> kLineKeywords[] = {
        {"matrixname", "MatrixName"}, {"matrixsize", "MatrixSize"}, {"labelposition", "LabelPosition"}};
    for (const auto& [token, written] : kLineKeywords) {
        if (!same(keyword, token)) continue;
        int line = 0;
        int rows = 0;
        bool sized = false;
        if (!read_keyword_as_the_run(in, matrix_keyword(written, *this, rows, sized), line)) return 0;
        if (sized) take_size(*this, rows, line);
        return 1;
    }

    if (same(keyword, "hapllabels")) return read_hapl_labels(in, *this);

    if (!same(keyword, "matrixdata")) {
        message_log.print_message(ERROR, matrix_content_reader, 22);
        return 0;
    }
    if (label_count == 0) {
        message_log.print_message(ERROR, matrix_content_reader, 14);
        return 0;
    }
    const int c = next_visible(in);
    if (c == EOF) return 0;
    if (is_token_alnum(c)) {
        my_string file_name;
        if (!read_extern_value(in, {matrix_content_reader, false, 21, 19, 20}, file_name)) return 0;
        my_string path;
        std::ifstream external;
        if (extern_file_path(file_name, path)) open_extern_input(external, path.text);
        if (!external.is_open() || !make_declared_rows(*this, external, false) ||
            !read_MatrixData(external, path.text)) {
            message_log.print_message(ERROR, matrix_content_reader, 18);
            return 0;
        }
        matrix_name = path;
        return 1;
    }
    if (c != '{') {
        message_log.print_message(ERROR, matrix_content_reader, 21);
        return 0;
    }
    in.get();
    return read_matrix_block(in, matrix_content_reader, [&](std::istream& rows, const char* file) {
        return make_declared_rows(*this, rows, false) && read_MatrixData(rows, file);
    });
}

int DistMat::read_MatrixData(std::istream& in, const char* file)
{
    // The rows are label_count; the matrix must hold them.
    if (dim < label_count || (label_count > 0 && !labels)) {
        message_log.print_message(ERROR, matrix_data_reader, 14);
        return 0;
    }
    // In the project the block's lines follow the line of its "{".
    int line = file ? 0 : line_at(in) - 1;
    return read_as_the_run(file, line, [&] { return ReadDistanceMatrix(in, file ? 1 : 0, line); });
}

int DistMat::extern_file_path(const my_string& name, my_string& path)
{
    return token_extern_path(profile.RunSettings ? profile.RunSettings->ResultFolder : nullptr, name, path);
}
