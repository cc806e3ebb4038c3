// The keyword = value readers of the line-based project readers. The callers
// read the project file one line at a time and count the lines; these
// routines take the value after the "=" of a line as a quoted text, as raw
// text or as a number. A malformed line gives a WARNING report followed by a
// "\tProject file, Line #" sentence on the log stream that names the line and
// the keyword; the caller decides what follows. Lines of CRLF files are read
// like those of LF files: a carriage return that ends the line is no part of a
// value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/my_string.h"

// Position of the first "=" of the line; 0 after a report when there is none
// (also 0, without report, when the line begins with "=").
int checkForPresenceOfEqualSign(const my_string& line, const char* keyword, int line_number);

// Removes the first "#" of the line and everything after it, quoted or not.
void strip_comment(my_string& line);

// The text between the quotation marks after "=" (double ones when the value
// holds one, else single ones); 0 after a report when there is no mark or no
// closing one (the value then keeps what was taken so far).
int readStringContent(const my_string& line, my_string& value, const char* keyword, int line_number);

// Where readStringContent finds its text in `line` (a carriage return that
// ends it aside): `open` the position of the opening mark, npos when there is
// none; `close` the position of the closing one, npos when it is not closed.
// For the readers of a line that must take the name a run takes from it.
void find_quoted_value(std::string_view line, std::size_t& open, std::size_t& close);

// The one rule of quoted texts on a line of a project, which every reader of
// the run's text follows (the run's value readers, the cleaner's copy, the
// line rules, the token readers, explore, the conversions and the window):
// a quoted text stands between double quotation marks, or between single
// ones where the line's value holds no double one. `line` is without its
// comment ("#" ends a line between quotation marks too).
//
// The line's value: the text after its first "=", the whole line without one.
std::string_view line_value(std::string_view line);
// The quotation mark of the quoted texts of a value (line_value, or a value
// a token reader stands at).
inline char quotation_mark_of(std::string_view value)
{
    return value.find('"') != std::string_view::npos ? '"' : '\'';
}
// The same for a whole line.
inline char line_quotation_mark(std::string_view line) { return quotation_mark_of(line_value(line)); }

// The text after the first "=" as written, blanks and quotation marks kept;
// always 1.
int readValueContent(const my_string& line, my_string& value, const char* keyword, int line_number);

// The decimal number that makes up the whole text after "=" (an empty text
// is 0). The converted value is stored even when it is refused; 0 after a
// report when anything follows the number or it is beyond the range of a
// double in either direction, the report saying what is wrong with it
// (number_refusal).
int readDoubleContent(const my_string& line, double& number, const char* keyword, int line_number);

// What is wrong with a value readDoubleContent refuses, the value quoted as
// written ("\"3 // c\" holds \"// c\" after the number \"3\": write the number
// alone ..."). Empty for a value it takes.
std::string number_refusal(const my_string& line);

// The same without the report, for a reader that only tells what a run would
// read: 1 when the text after "=" is such a number.
int decimal_content(const my_string& line, double& number);
