// Escaping of names for the result browser: a sample, group or project name
// goes into HTML text or attributes and into the JavaScript strings of the
// navigation-tree script, where a quotation mark or a '<' in it must not end
// the string or start markup; a file name goes into links, where it must
// reach the browser whole. Texts from files quoted in the log and on a
// terminal keep their control bytes escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text with &, <, >, " and ' written as character references, fit for
// HTML text and for a double- or single-quoted attribute value.
std::string html_escape(std::string_view text);

// The text fit for the inside of a JavaScript string literal in either kind
// of quotes: backslash, quotes, control characters and the line separators
// U+2028 and U+2029 are written as escape sequences. Other bytes (UTF-8
// included) are kept.
std::string js_string_escape(std::string_view text);

// A file name or path as the path of a relative link: blanks, '#', '?', '%',
// '\' and control characters written as "%XX", all in one pass, so that the
// name is neither cut into a fragment, a query or folders nor decoded into
// another name. Other bytes ('/' and UTF-8 included) are kept.
std::string link_path_escape(std::string_view text);

// `text` with each control byte (below 32, and 127) shown as an escape:
// "\t", "\n", "\r", else "\x" and two hex digits ("\x00" for NUL, "\x1b"
// for ESC); a UTF-8 byte-order mark, which no editor shows, as
// "\xef\xbb\xbf". Other bytes stay as they are. For a line on a terminal
// or in a log that quotes names from a file: a carriage return there would
// overwrite the line, an escape sequence would be acted on.
std::string escaped_control_bytes(std::string_view text);

// The same for a text of the log, whose tabs and line ends are its own
// layout: those two stay.
std::string escaped_log_text(std::string_view text);

// Whether escaped_log_text changes `text`.
bool needs_log_escape(std::string_view text);

// A text as a log sentence or a message box quotes it: whole up to
// kShownCharacters bytes, else its start (whole UTF-8 characters) and how
// long it is; its control bytes escaped as on stderr ("\x00",
// escaped_control_bytes).
constexpr std::size_t kShownCharacters = 200;
std::string shown_text(std::string_view text);

// The length of the longest start of `text` within `bytes` bytes that ends
// between two UTF-8 characters (bytes that are no UTF-8 count one each).
std::size_t whole_characters(std::string_view text, std::size_t bytes);
