// Mega sequence files (the layout of version 1.0): a "#mega" line, a title
// line, header lines, then one line per sequence, "#", its name, blanks and
// its sites, possibly in interleaved blocks, and possibly a lower-triangular
// distance matrix after the sequences.
#pragma once

#include <string>

// The sites of a sequence line without its comments, which run from one
// double quote to the next (or to the end of the line).
std::string without_mega_comments(const std::string& part);
