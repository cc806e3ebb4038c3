// The keyword = value readers of the line-based project readers.
#include "foundation/line_readers.h"

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>

#include "foundation/errors.h"
#include "foundation/markup_escape.h"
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

std::string_view line_value(std::string_view line)
{
    const std::size_t equal = line.find('=');
    return equal == std::string_view::npos ? line : line.substr(equal + 1);
}

void find_quoted_value(std::string_view line, std::size_t& open, std::size_t& close)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view value = line_value(line);
    const char mark = quotation_mark_of(value);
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

namespace {

std::string_view trimmed_end(std::string_view text)
{
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The number at the start of a value, as readDoubleContent converts it, and
// where it ends.
double leading_number(const char* value, const char*& end)
{
    end = end_of_decimal(value);
    // Converted from the checked text alone, so that only the decimal form is
    // ever read.
    return end == value ? 0.0 : std::strtod(std::string(value, end - value).c_str(), nullptr);
}

}  // namespace

std::string number_refusal(const my_string& line)
{
    const my_string value = value_text(line);
    const char* end = nullptr;
    const double number = leading_number(value.text, end);
    std::string_view written(value.text);
    while (!written.empty() && is_space(written.front())) written.remove_prefix(1);
    std::string_view rest(end);
    const auto quoted = [](std::string_view text) { return "\"" + escaped_control_bytes(text) + "\""; };
    if (*end == '\0')
        return std::isfinite(number) ? std::string() : quoted(written) + " is beyond the largest number a run reads";
    if (end == value.text && trimmed_end(written).empty()) return "only blanks follow \"=\": write the number";
    if (end == value.text) return quoted(written) + " is no number: write it in digits";
    const std::string_view number_text = written.substr(0, written.size() - rest.size());
    rest = trimmed_end(rest);
    if (rest.empty())
        return quoted(written) + " holds blanks after the number " + quoted(number_text) + ": remove them";
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    return quoted(written) + " holds " + quoted(rest) + " after the number " + quoted(number_text) +
           ": write the number alone (a comment begins with \"#\")";
}

int decimal_content(const my_string& line, double& number)
{
    const my_string value = value_text(line);
    const char* end = nullptr;
    number = leading_number(value.text, end);
    // Either infinity is a number too large for a double: both are refused, so
    // no integer keyword is ever given one to truncate.
    return *end == '\0' && std::isfinite(number) ? 1 : 0;
}

int readDoubleContent(const my_string& line, double& number, const char* keyword, int line_number)
{
    if (decimal_content(line, number)) return 1;
    const std::string why = "': " + number_refusal(line);
    report_line(190, "readStringContent(...)", line_number, "Bad value after keyword '", keyword, why.c_str());
    return 0;
}
