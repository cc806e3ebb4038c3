// GenePop files: a title line, the locus names, then samples opened by "POP"
// lines, one individual a line: its name, a comma and one genotype token per
// locus, two 2-digit or two 3-digit allele codes (0 for missing data).
#pragma once

#include <string>

// A sample separator: a line without a comma whose first word is "POP" in
// any case (a locus or an individual named "Hpop1" is none).
bool is_genepop_separator(const std::string& line);

// The codes of one genotype token: two halves of a 4- or 6-character token,
// each the value of its leading digits. False for any other length.
bool genepop_token_codes(const std::string& token, int& first, int& second);
