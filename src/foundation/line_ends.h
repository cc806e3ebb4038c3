// The line ends a text file may have for every reader of this system (the
// run's readers of projects and settings, each conversion, the window): line
// feeds, alone or after a carriage return. A file whose lines end with a
// carriage return alone is told in one sentence wherever it is read.
#pragma once

#include <istream>
#include <string_view>

// Whether the text from the position of `in` (the start of a file) ends its
// lines with a carriage return alone, the line ends of old Mac files: a
// carriage return stands before other text, and no line feed does but at the
// end of the file. Read by lines, the whole file would be one line, so every
// reader (the run, each conversion, the window) refuses it at line 1 in these
// words. In a file whose lines end with line feeds, alone or after carriage
// returns, a carriage return inside a line is text, as the run's copy of a
// project reads it (a blank). `in` is left where it was.
bool old_mac_line_ends(std::istream& in);
inline constexpr std::string_view kOldMacLineEnds =
    "the lines end with a carriage return alone (the line ends of old Mac files); expected line feeds, alone or "
    "after a carriage return: save the file with Unix or Windows line ends.";
