// The keyword = value readers of the line-based project readers.
#include "foundation/line_readers.h"

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

#include "foundation/errors.h"
#include "foundation/said.h"

namespace {

// A WARNING report, then the sentence that points the user at the line:
// "\tProject file, Line #" + line + " : " + lead + keyword + tail.
void report_line(int number, const char* function_name, int line_number, const char* lead, const char* keyword,
                 const char* tail)
{
    message_log.print_message(WARNING, function_name, number);
    say_project_warning(line_number, std::string(lead) + (keyword ? keyword : "") + tail);
}

// The line less the carriage return of a CRLF line end, for callers that
// got the line some other way than my_string::getline, which drops it.
my_string without_cr(const my_string& line)
{
    my_string body = line;
    if (body.length > 0 && body.text[body.length - 1] == '\r') body.erase(body.length - 1, 1);
    return body;
}

// The text after the first "=" (the whole line without one).
my_string value_text(const my_string& line) { return without_cr(line).after_char('='); }

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// End of the decimal number that starts text after optional white space:
// sign, digits with an optional point, an optional exponent. No hexadecimal
// form and no words for infinity or not-a-number. Returns text itself when no
// number starts there, so nothing counts as consumed.
const char* end_of_decimal(const char* text)
{
    const char* p = text;
    while (is_space(*p)) ++p;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (is_digit(*p)) ++p;
    bool any_digit = p > digits;
    if (*p == '.') {
        const char* fraction = ++p;
        while (is_digit(*p)) ++p;
        any_digit = any_digit || p > fraction;
    }
    if (!any_digit) return text;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (is_digit(*q)) {
            while (is_digit(*q)) ++q;
            p = q;
        }
    }
    return p;
}

}  // namespace

int checkForPresenceOfEqualSign(const my_string& line, const char* keyword, int line_number)
{
    const int at = line.find_char('=');
    if (at >= 0) return at;
    report_line(188, "checkForPresenceOfEqualSign(...)", line_number, "Missing equal sign after keyword '", keyword,
                "'");
    return 0;
}

void strip_comment(my_string& line)
{
    const int at = line.find_char('#');
    if (at >= 0) line.erase(at, line.length - at);
}

void find_quoted_value(std::string_view line, std::size_t& open, std::size_t& close)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The value is the text after the first "=", or the whole line without one.
    const std::size_t equal = line.find('=');
    const std::string_view value = equal == std::string_view::npos ? line : line.substr(equal + 1);
    const char mark = value.find('"') != std::string_view::npos ? '"' : '\'';
    close = std::string_view::npos;
    open = value.find(mark) == std::string_view::npos ? std::string_view::npos : line.find(mark);
    if (open != std::string_view::npos) close = line.find(mark, open + 1);
}

int readStringContent(const my_string& line, my_string& value, const char* keyword, int line_number)
{
    const std::string_view text(line.text);
    std::size_t open = 0, close = 0;
    find_quoted_value(text, open, close);
    if (open == std::string_view::npos) {
        value = value_text(line);
        report_line(190, "readStringContent(...)", line_number, "No open quote after keyword '", keyword, "'");
        return 0;
    }
    if (close != std::string_view::npos) {
        value = std::string(text.substr(open + 1, close - open - 1)).c_str();
        return 1;
    }
    value = without_cr(line).after_char(text[open]);
    report_line(190, "readStringContent(...)", line_number, "Opened quote not closed after keyword '", keyword,
                "'. Unable to assign value to key...");
    return 0;
}

int readValueContent(const my_string& line, my_string& value, const char* keyword, int line_number)
{
    value = value_text(line);
    return 1;
}

int decimal_content(const my_string& line, double& number)
{
    const my_string value = value_text(line);
    const char* end = end_of_decimal(value.text);
    // Converted from the checked text alone, so that only the decimal form is
    // ever read.
    number = end == value.text ? 0.0 : std::strtod(std::string(value.text, end - value.text).c_str(), nullptr);
    // Either infinity is a number too large for a double: both are refused, so
    // no integer keyword is ever given one to truncate.
    return *end == '\0' && std::isfinite(number) ? 1 : 0;
}

int readDoubleContent(const my_string& line, double& number, const char* keyword, int line_number)
{
    if (decimal_content(line, number)) return 1;
    report_line(190, "readStringContent(...)", line_number, "Bad value after keyword '", keyword, "'");
    return 0;
}
