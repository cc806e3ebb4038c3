// Helpers shared by the line readers of the project file's data blocks
// (haplotype list, distance matrix): reading one line of a block, writing a
// free sentence to the log stream, and opening the external file that a
// "HaplList" or "MatrixData" line names, inside the project's folder only.
#pragma once

#include <fstream>
#include <istream>
#include <string_view>

#include "foundation/my_string.h"

// Skips the blanks and tabs that start the next line, then reads the rest of
// it (at most 99,999 characters, a CRLF end read like LF). 0 when the input
// held no further line.
int read_block_line(std::istream& in, my_string& line);

// Writes the text to the log stream, when there is one: log_line ends it with
// a line end and flushes; log_text writes it as it is.
void log_line(std::string_view text);
void log_text(std::string_view text);

// 1 when `name` is a relative file name without a ".." component, so that it
// names a file inside the project folder.
int extern_name_inside_folder(const my_string& name);

// Opens `folder` + `name` for reading, the external file named on line `line`
// of the project file. A name that would leave the folder, or a file that
// cannot be opened, gives a sentence and ERROR `error_number` (36 for a
// haplotype list, 200 for a distance matrix) from "Project::newOpen()", and 0.
int open_extern_file(std::ifstream& in, const my_string& folder, const my_string& name, int line,
                     int error_number);
