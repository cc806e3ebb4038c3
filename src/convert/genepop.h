// GenePop files: a title line, the locus names, then samples opened by "POP"
// lines, one individual a line: its name, a comma and one genotype token per
// locus, two 2-digit or two 3-digit allele codes (0 for missing data).
#pragma once

#include <string>

// A sample separator: a line without a comma whose first word is "POP" in
// any case (a locus or an individual named "Hpop1" is none).
bool is_genepop_separator(const std::string& line);

enum GenotypeToken : int {
  GENOTYPE_WRONG_LENGTH = 0,
  GENOTYPE_READ = 1,
  GENOTYPE_NOT_A_NUMBER = 2,
  GENOTYPE_ONE_CODE = 3,
};

// The codes of one genotype token: the two halves of a 4- or 6-character
// token, each made of digits; or the one code of a 2- or 3-character token,
// a haploid genotype as GenePop's own haploid files write it (second 0,
// GENOTYPE_ONE_CODE). A half or a code that is not a number gives 0
// (missing) and GENOTYPE_NOT_A_NUMBER; another length gives 0, 0 and
// GENOTYPE_WRONG_LENGTH.
int genepop_token_codes(const std::string& token, int& first, int& second);
