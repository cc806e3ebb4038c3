// The token lexer of the project format: the small readers that the older,
// token-based project readers walk an open input stream with (white space and
// "#" comments, section headers, "keyword =", quoted texts, words, integers,
// quoted characters), and the two fixed tables of the lower-case project
// keywords and second-level section names. Every reader returns 1 or 0
// (`get_next_subsection` a section number) and leaves the stream positioned
// for the next one; problems of their own are numbered reports.
#pragma once

#include <istream>

#include "foundation/my_string.h"

constexpr int PROJECT_KEYWORD_COUNT = 40;
constexpr int SUBSECTION_COUNT = 5;

// The keywords of the project format, lower case, in table order.
extern const my_string project_keywords[PROJECT_KEYWORD_COUNT];
// The second-level section names, lower case; entry i is section number i + 1.
extern const my_string subsection_names[SUBSECTION_COUNT];

// Passes over white space and comments to the start of the next token, which
// stays in the stream; 0 at the end of input or, after a report, at a
// character no token can start with (that character is consumed).
int skip_comments(std::istream& ifs);

// Reads a keyword up to its "=" (consumed), cut at its first blank and lower
// cased; 0 before a section header ("[" left in the stream) or at the end of
// input (keyword "*").
int get_keyword(std::istream& ifs, my_string& keyword);

// 1 when the word is exactly one of project_keywords (callers lower-case it).
int is_project_keyword(const my_string& word);

// Reads a value: a text between double quotation marks, one character between
// single quotation marks, or a word of the current line (ended by "}", which
// stays in the stream, and cut before "/"); 0 when none follows.
int get_qstring(std::istream& ifs, my_string& value);

// The number (1 to 5) of the next "[[name]]" header in subsection_names, the
// name left in the string; 0 when no header follows (error flags cleared) or
// after a report.
int get_next_subsection(std::istream& ifs, my_string& name);
// The same, but a header that names no section gets no report here: 0 with
// `unnamed` set, for a caller that says so at the header's line.
int find_next_subsection(std::istream& ifs, my_string& name, bool& unnamed);

// Positions the stream right after the header "[section]" (letter case does
// not matter); 0 when it is not found.
int position_after(std::istream& ifs, const my_string& section);
int position_after_section(std::istream& ifs, const my_string& section);

// 1 when only blanks or a comment remained on the line (consumed with the
// line end); 0 with the next graphic character left in the stream.
int skip_rest_of_line(std::istream& ifs);

// Reads the next word of the current line, lower cased; 0 when the line holds
// none (the line end, or a "#" comment, is left in the stream).
int get_word_on_line(std::istream& ifs, my_string& word);

// Reads an unsigned decimal integer that follows at once; 0 when none.
int read_int_on_line(std::istream& ifs, int& value);

// Reads one character written between quotation marks (double or single, in
// any pairing) on the current line; 0 when none.
int read_quoted_char(std::istream& ifs, char& value);
