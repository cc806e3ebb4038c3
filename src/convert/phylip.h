// Phylip files: a line with the numbers of sequences and of sites, then the
// sequences, each after its name (10 characters, or ended by a blank): one
// line a sequence, each sequence continued over the next lines until it holds
// its sites (sequential), or blocks of lines holding a part of every sequence,
// the names in the first block (interleaved). Sites are read one way for the
// whole file: the characters, blanks among them being layout, where every
// sequence holds the sites declared so; else the blank-separated words
// (alleles of several characters), where every sequence holds them so.
#pragma once

#include <string>

// The two counts that open a Phylip file: the first two words of the line,
// each made of digits only (at most 9). Whatever follows them is ignored.
bool read_phylip_counts(const std::string& line, long& sequences, long& sites);

// One sequence line: its name (without the blanks at its ends) and its data,
// whose sites are its words when `separated`, else its characters (blanks
// being layout).
struct PhylipLine {
  std::string name;
  std::string data;
  bool separated = true;
  bool decided = false;  // `separated` was set by an earlier line
};

// Splits a sequence line after a name of 10 characters or, when `relaxed`,
// after a name ended by blanks: true when the data then hold `sites` sites.
// A first split (`decided` false) counts the sites in whichever way gives
// `sites`: one a character when the data hold no blank, else one a word,
// else one a character with the blanks as layout.
bool split_phylip_line(const std::string& line, long sites, bool relaxed, PhylipLine& split);
