// Phylip files: a line with the numbers of sequences and of sites, then the
// sequences, each after its name (10 characters, or ended by a blank): one
// line a sequence, each sequence continued over the next lines until it holds
// its sites (sequential), or blocks of lines holding a part of every sequence,
// the names in the first block (interleaved). Sites are read one way for the
// whole file: the characters, blanks among them being layout, where every
// sequence holds the sites declared so; else the blank-separated words
// (alleles of several characters), where every sequence holds them so. Names
// follow one rule a file too: where one sequence line holds its sites only
// after a name ended by a blank, no name holds a blank with a site after it
// (a name of 10 characters glued to its sites still reads), nor where every
// other line holds them so does one take the one site its line has too many.
#pragma once

#include <string>

// The two counts that open a Phylip file: the first two words of the line,
// each made of digits only (at most 9). Whatever follows them is ignored.
bool read_phylip_counts(const std::string& line, long& sequences, long& sites);
