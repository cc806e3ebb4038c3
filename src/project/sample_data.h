// Line handling shared by the samples-section reader and the readers of a sample's data block.
#pragma once

#include <istream>

// 1 when the last line read from `in` stopped at the line-length limit (99,999 characters) rather than at a line
// end: the line was cut and the stream has stopped. Writes the sentence naming line `line` and reports ERROR 63
// from `function_name` first.
int line_was_cut(std::istream& in, int line, const char* function_name);
