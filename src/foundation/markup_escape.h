// Escaping of names for the result browser: a sample, group or project name
// goes into HTML text or attributes and into the JavaScript strings of the
// navigation-tree script, where a quotation mark or a '<' in it must not end
// the string or start markup; a file name goes into links, where it must
// reach the browser whole.
#pragma once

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
