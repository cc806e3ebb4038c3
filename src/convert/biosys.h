// Biosys files: allele data of several samples in fixed columns that a
// FORTRAN-style format line describes, after a control line (NOTU samples,
// NLOC loci) and a data-type line (DATYP=1 individual genotypes, 2 genotype
// counts, 3 genotype frequencies with a sample size). A DATYP=1 format whose
// second allele has the width 0 in every line group holds haploid data: one
// allele a locus, each individual a haplotype of the project.
#pragma once

#include <string>

// What a format line says, for up to ten line groups ("/" separates them).
struct BiosysFormat {
  static constexpr int kMaxGroups = 10;
  int groups = 0;      // groups read
  int name_width = 0;  // DATYP=1 only
  int leading = 0;     // blanks before the first locus field
  int loci[kMaxGroups] = {};
  int skip[kMaxGroups] = {};
  int first_width[kMaxGroups] = {};
  int second_width[kMaxGroups] = {};
  int value_width[kMaxGroups] = {};  // the count (DATYP=2) or frequency (DATYP=3) after one blank
};

// Parses the format line of data type `datyp` (1, 2 or 3); false when the
// line is refused: another layout, more than nine "/", or a number of 10
// characters or more.
bool parse_biosys_format(int datyp, const std::string& line, BiosysFormat& format);

// One key of a control line ("NOTU=3, NLOC=5, NALL=12, CRT;"): its value
// from the first 100 characters, split as key=value pairs, each value ended
// by "," and followed by at most one blank. 1 when found, 0 when absent, -1
// when the line holds a value of 10 characters or more.
int biosys_key_value(const std::string& line, const std::string& key, std::string& value);

// trunc(frequency x size) exactly, for a frequency field whose first
// character is the units digit and the others the decimals (or that holds a
// decimal point), blanks counting as 0. -1 for a field with other
// characters, or a result above `limit`.
long biosys_frequency_count(const std::string& field, long size, long limit);
