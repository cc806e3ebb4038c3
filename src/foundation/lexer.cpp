// The token lexer of the project format and its keyword tables.
#include "foundation/lexer.h"

#include <cstring>
#include <limits>

#include "foundation/errors.h"

const my_string project_keywords[PROJECT_KEYWORD_COUNT] = {
    "recessiveallele", "datatype",       "distmat",         "distmatlabel",       "exthaplfile",
    "frequency",       "genotypicdata",  "group",           "gameticphase",       "hapllabels",
    "hapllistname",    "hapllist",       "individuallevel", "interleave",         "labelposition",
    "locilabels",      "locuslisting",   "locusseparator",  "matrixname",         "matrixsize",
    "matrixdata",      "missingdata",    "nbgroups",        "nbloci",             "nbsamples",
    "sampledata",      "samplename",     "samplesize",      "structurename",      "title",
    "usedhapllist",    "recessivedata",  "compdistmatrix",  "frequencythreshold", "epsilonvalue",
    "distmatmantel",   "usedymatrixlabels", "matrixnumber", "ymatrix",            "ymatrixlabels",
};

const my_string subsection_names[SUBSECTION_COUNT] = {
    "distancematrix", "haplotypedefinition", "samples", "structure", "mantel",
};

namespace {

// Character classes of the plain ASCII table: bytes of 128 and above belong
// to none, whatever locale the process runs in.
inline bool is_graphic(char c) { return c > ' ' && c < 127; }
inline bool is_printable(char c) { return c >= ' ' && c < 127; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_blank_tab_cr(char c) { return c == ' ' || c == '\t' || c == '\r'; }
inline bool is_quote(char c) { return c == '"' || c == '\''; }

// The short line skip: drops the rest of the line with its line end, but
// reads at most 79 characters of it; a longer rest leaves the stream failed,
// which ends the reading of whoever relies on it.
void short_line_skip(std::istream& ifs)
{
    char buffer[80];
    ifs.getline(buffer, sizeof buffer);
}

// Drops the rest of the line and its line end, however long.
void discard_line(std::istream& ifs)
{
    my_string scratch;
    scratch.read_until(ifs, '\n');
}

// The same for a comment: like a line read, a last line without its line
// end leaves only the end-of-file flag. Unbounded, unlike the short line
// skip: a comment of any length is passed over.
void skip_comment_line(std::istream& ifs)
{
    ifs.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

// Cuts s before the first occurrence of c, if any.
void cut_before(my_string& s, char c)
{
    const int at = s.find_char(c);
    if (at >= 0) s.erase(at, s.length - at);
}

// The word of a value, from its first character `first` (already read) to
// a blank or a CR, which are consumed, or to a line end or the end of the
// input; a tab stays part of it. A word may run into the brace that closes its
// block: it ends before the brace, which is left in the stream for the caller.
// Characters are looked at before they are taken: a read-only stream can give
// back only the character read last.
void read_value_word(std::istream& ifs, char first, my_string& word)
{
    word = "";
    word += first;
    for (int c = ifs.peek(); c != EOF && c != '\n' && c != '}'; c = ifs.peek()) {
        ifs.get();
        if (c == ' ' || c == '\r' || c == 255) return;
        word += static_cast<char>(c);
    }
}

int position_after_header(std::istream& ifs, const my_string& section)
{
    my_string wanted = section;
    wanted.to_lower();
    for (;;) {
        if (ifs.fail()) {
            ifs.clear();
            message_log.print_message(ERROR, "position_after() (5)", 102);
            return 0;
        }
        // Lines that start with a letter or digit are passed over whole; other
        // token starts go through skip_comments one character at a time.
        char c = 0;
        while (!ifs.fail() && c != '[') {
            if (!skip_comments(ifs)) return 0;
            ifs.get(c);
            if (is_alnum(c)) short_line_skip(ifs);
        }
        if (ifs.fail()) {
            ifs.clear();
            message_log.print_message(ERROR, "position_after() (1)", 102);
            return 0;
        }
        my_string header;
        header.read_until(ifs, ']');
        header.to_lower();
        if (std::strcmp(header.text, wanted.text) == 0) return 1;
        short_line_skip(ifs);
    }
}

}  // namespace

int skip_comments(std::istream& ifs)
{
    if (ifs.eof()) return 1;
    char c = 0;
    while (!ifs.fail() && !is_graphic(c)) {
        if (!ifs.get(c)) return 0;
        if (c == '#') {
            // "#" directly followed by the line end is an empty comment: the
            // line end is white space and the search goes on.
            ifs.get(c);
            if (c != '\n') {
                ifs.putback(c);
                skip_comment_line(ifs);
                if (ifs.fail()) return 0;
                c = 0;
            }
        }
    }
    if (is_alnum(c) || c == '[' || c == '}' || is_quote(c) || c == 0) {
        ifs.putback(c);
        return 1;
    }
    if (std::ostream* log = log_stream)
        *log << " ** a_public::skip_comments_l_253:the character is not the expected one c:" << c << '\n';
    my_string function_name = "skip_comments(ifstream& ifs) (\"";
    function_name += c;
    function_name += "\")";
    message_log.print_message(ERROR, function_name, 100);
    return 0;
}

int get_keyword(std::istream& ifs, my_string& keyword)
{
    while (!ifs.fail()) {
        if (!skip_comments(ifs)) {
            keyword = "*";
            return 0;
        }
        char c = 0;
        if (!ifs.get(c)) break;
        if (c == '[') {
            ifs.putback(c);
            return 0;
        }
        if (is_alnum(c)) {
            ifs.putback(c);
            keyword.read_until(ifs, '=');
            if (ifs.fail()) {
                keyword = "*";
                return 0;
            }
            cut_before(keyword, ' ');
            keyword.to_lower();
            return 1;
        }
        // A "}" or a quotation mark left over from a value: dropped.
    }
    return 0;
}

int is_project_keyword(const my_string& word)
{
    for (const my_string& keyword : project_keywords)
        if (std::strcmp(word.text, keyword.text) == 0) return 1;
    return 0;
}

int get_qstring(std::istream& ifs, my_string& value)
{
    char c = 0;
    while (ifs.get(c) && is_blank_tab_cr(c)) {}
    // White space and comments, over line ends.
    for (;;) {
        if (c == '#') {
            discard_line(ifs);
            c = '\n';
        }
        if (ifs.fail() || !is_space(c)) break;
        ifs.get(c);
    }

    if (c == '"') {
        my_string text;
        text.read_until(ifs, '"');
        if (ifs.fail()) return 0;
        value = text;
        return 1;
    }
    if (c == '\'') {
        value.read_until(ifs, '\'');
        if (ifs.fail()) return 0;
        if (value.length > 1) {
            message_log.print_message(ERROR, "get_qstring(ifstream& ifs, my_string& s)", 101);
            return 0;
        }
        return 1;
    }
    if (is_alnum(c)) {
        read_value_word(ifs, c, value);
        // A word that ends the input without a line end is still a word.
        if (ifs.bad()) return 0;
        ifs.clear();
        cut_before(value, '/');
        return 1;
    }
    ifs.putback(c);
    return 0;
}

int get_next_subsection(std::istream& ifs, my_string& name)
{
    bool unnamed = false;
    const int section = find_next_subsection(ifs, name, unnamed);
    if (unnamed) {
        my_string function_name = "get_next_subsection() (\"";
        function_name += name;
        function_name += "\"";
        message_log.print_message(ERROR, function_name, 105);
    }
    return section;
}

int find_next_subsection(std::istream& ifs, my_string& name, bool& unnamed)
{
    unnamed = false;
    char c = 0;
    while (ifs.get(c) && is_blank_tab_cr(c)) {}
    if (!ifs.fail() && (c == '[' || c == '#')) ifs.putback(c);

    // Every "#" met before the header starts a comment, also the first one of
    // the pass and one that begins the line after another comment: a "[" in a
    // comment is no header. Comments of any length are passed over: a bounded
    // skip would fail the stream at a long one and end the search there, as
    // if no header followed.
    bool found = false;
    while (!ifs.fail()) {
        if (!ifs.get(c)) break;
        if (c == '[') {
            found = true;
            break;
        }
        if (c == '#') skip_comment_line(ifs);
    }
    if (!found) {
        // No further header: leave the stream usable for the caller.
        ifs.clear();
        return 0;
    }

    ifs.get(c);
    if (!ifs.fail() && c == '[') {
        name.read_until(ifs, ']');
        // The rest of the header line, a comment of any length included.
        if (!ifs.fail()) skip_comment_line(ifs);
        name.to_lower();
    }
    if (ifs.fail()) {
        message_log.print_message(ERROR, "get_next_subsection()", 104);
        return 0;
    }
    for (int i = 0; i < SUBSECTION_COUNT; ++i)
        if (std::strcmp(name.text, subsection_names[i].text) == 0) return i + 1;
    unnamed = true;
    return 0;
}

int position_after(std::istream& ifs, const my_string& section) { return position_after_header(ifs, section); }

int position_after_section(std::istream& ifs, const my_string& section) { return position_after_header(ifs, section); }

int skip_rest_of_line(std::istream& ifs)
{
    char c = 0;
    while (!ifs.fail() && !is_graphic(c) && c != '\n') {
        if (!ifs.get(c)) break;
        if (c == '#') {
            discard_line(ifs);
            return 1;
        }
    }
    if (ifs.fail() || c == '\n') return 1;
    ifs.putback(c);
    return 0;
}

int get_word_on_line(std::istream& ifs, my_string& word)
{
    char c = 0;
    while (!ifs.fail() && !is_alnum(c) && c != '\n' && c != '#') ifs.get(c);
    if (!ifs.fail() && is_alnum(c)) {
        ifs.putback(c);
        word.read_word(ifs);
        word.to_lower();
        return 1;
    }
    // A comment before any word means the line holds none; the comment, like
    // a line end, stays for the next reader.
    if (!ifs.fail()) ifs.putback(c);
    return 0;
}

int read_int_on_line(std::istream& ifs, int& value)
{
    char c = 0;
    while (!ifs.fail() && !is_printable(c)) {
        if (c == '\n') return 0;
        ifs.get(c);
    }
    if (ifs.fail() || !is_digit(c)) return 0;
    ifs.putback(c);
    ifs >> value;
    return ifs.fail() ? 0 : 1;
}

int read_quoted_char(std::istream& ifs, char& value)
{
    char c = 0;
    while (!ifs.fail() && (!is_printable(c) || c == ' ')) {
        if (c == '\n') return 0;
        ifs.get(c);
    }
    if (ifs.fail()) return 0;
    if (!is_quote(c)) {
        ifs.putback(c);
        return 0;
    }
    ifs.get(value);
    ifs.get(c);
    if (ifs.fail()) return 0;
    if (is_quote(c)) return 1;
    ifs.putback(c);
    ifs.putback(value);
    return 0;
}
