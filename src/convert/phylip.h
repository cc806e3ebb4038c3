// Phylip files: a line with the numbers of sequences and of sites, then one
// line per sequence whose first 10 characters are its name.
#pragma once

#include <string>

// The two counts that open a Phylip file: the first two words of the line,
// each made of digits only (at most 9). Whatever follows them is ignored.
bool read_phylip_counts(const std::string& line, long& sequences, long& sites);
