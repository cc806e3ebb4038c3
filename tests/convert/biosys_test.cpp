// Biosys files: the control-line keys, the three format parsers, the exact
// count from a frequency, the reader on one file of each data type and on a
// haploid one, one fixture per malformed input (allele fields that hold no
// allele among them), and the writer (its allele width over every allele
// written).
#include "convert/biosys.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/imp_exp.h"
#include "support/converter.h"

using namespace kavr_test;

namespace {

// The last case asks for NLOC, whose own value is short, and still gets -1: the ten digits given
// to NOTU before it end the search. A key must also stand where and as the parser expects it, so
// two blanks after a comma or lower-case letters give 0.
TEST(Biosys, ControlLineKeys) {
  const struct {
    const char* line;
    const char* key;
    int found;
    const char* value;
  } cases[] = {{"NOTU=3, NLOC=5, NALL=12, CRT;", "NOTU", 1, "3"},
               {"NOTU=3, NLOC=5, NALL=12, CRT;", "NLOC", 1, "5"},
               {"NOTU=3,  NLOC=5", "NLOC", 0, ""},
               {"DATYP=1,ALPHA", "DATYP", 1, "1"},
               {"notu=3", "NOTU", 0, ""},
               {"NOTU=1234567890, NLOC=2", "NLOC", -1, ""}};
  for (const auto& c : cases) {
    std::string value;
    EXPECT_EQ(biosys_key_value(c.line, c.key, value), c.found) << c.line << " " << c.key;
    // The value is compared only after a return of 1; what the string holds after 0 or -1 is left
    // open.
    if (c.found == 1) {
      EXPECT_EQ(value, c.value) << c.line;
    }
  }
}

// One BiosysFormat serves all the calls, so a successful parse has to set again what an earlier
// one left. The name width goes from 10 to 7 in the second format and must come back as 0 from the
// third, which has no name field.
TEST(Biosys, FormatLines) {
  BiosysFormat f;
  // A name of 10 columns, 2 skipped, then 12 loci of 1 + 2 + 2 columns: a record of 72 columns.
  ASSERT_TRUE(parse_biosys_format(1, "(A10,2X,12(1X,A2,A2))", f));
  EXPECT_EQ(f.groups, 1);
  EXPECT_EQ(f.name_width, 10);
  EXPECT_EQ(f.leading, 2);
  EXPECT_EQ(f.loci[0], 12);
  EXPECT_EQ(f.skip[0], 1);
  EXPECT_EQ(f.first_width[0], 2);
  EXPECT_EQ(f.second_width[0], 2);

  // The slash opens a second line group with its own count, skip and widths, kept at index 1. A0
  // is accepted and gives a second allele of width 0, the mark of haploid data. Blanks after the
  // commas do no harm.
  ASSERT_TRUE(parse_biosys_format(1, "(A7, 3X, 4(1X,A3,A0)/2(2X,A1,A1))", f));
  EXPECT_EQ(f.groups, 2);
  EXPECT_EQ(f.second_width[0], 0);
  EXPECT_EQ(f.loci[1], 2);
  EXPECT_EQ(f.skip[1], 2);

  ASSERT_TRUE(parse_biosys_format(2, "(2X,10(1X,A1,A1,1X,I3))", f));
  EXPECT_EQ(f.name_width, 0);
  EXPECT_EQ(f.value_width[0], 3);
  // Of F5.3 only the 5 is the field's width; the 3 decimals lie within it.
  ASSERT_TRUE(parse_biosys_format(3, "(2X,10(1X,A1,A1,1X,F5.3))", f));
  EXPECT_EQ(f.value_width[0], 5);
  EXPECT_EQ(f.loci[0], 10);

  // Refused in turn: a name that is not an A field, a width of ten digits, 2X where the accepted
  // format has 1X before the count, an F field without decimals, eleven line groups, and an empty
  // line.
  for (const auto& [datyp, line] : std::initializer_list<std::pair<int, const char*>>{
           {1, "(I7,3X,2(1X,A1,A1))"},
           {1, "(A1234567890,3X,2(1X,A1,A1))"},
           {2, "(2X,10(1X,A1,A1,2X,I3))"},
           {3, "(2X,10(1X,A1,A1,1X,F5))"},
           {1,
            "(A7,3X,1(1X,A1,A1)/1(1X,A1,A1)/1(1X,A1,A1)/1(1X,A1,A1)/1(1X,A1,A1)/1(1X,A1,A1)/1(1X,A1,A1)/"
            "1(1X,A1,A1)/1(1X,A1,A1)/1(1X,A1,A1)/1(1X,A1,A1))"},
           {1, ""}})
    EXPECT_FALSE(parse_biosys_format(datyp, line, f)) << line;
}

// A field without a point has its first digit as the units, so "0250" is 0.250 and gives 10 of 40.
// "029" of 100 must give 29, where 0.29 * 100 in doubles falls just below 29 and would be cut to
// 28. "0333" of 3 is 0.999 and gives 0, so counts are cut, not rounded. "9999" of 1000000 would be
// 9999000, above the 1000000 passed last, and gives -1, as does a field that is no number.
TEST(Biosys, FrequencyCountsAreExact) {
  const struct {
    const char* field;
    long size;
    long count;
  } cases[] = {{"0250", 40, 10}, {" 25 ", 40, 10}, {"029", 100, 29}, {"0.50", 40, 20},
               {"1000", 7, 7},   {"0333", 3, 0},   {"0x5", 10, -1},  {"9999", 1000000, -1}};
  for (const auto& c : cases) EXPECT_EQ(biosys_frequency_count(c.field, c.size, 1000000), c.count) << c.field;
}

TEST(Biosys, ReaderWritesProjectText) {
  for (const char* name : {"datyp1", "datyp2", "datyp3", "haploid"}) {
    const auto result = import_source(BIOSYS_FORMAT, std::string("biosys/") + name + ".bio");
    // Stops the test at the first file refused, since its text could not be compared with a golden
    // one; the names after it are then not tried.
    ASSERT_EQ(result.ok, 1) << name << result.log;
    expect_golden_text(result.text, std::string("biosys_") + name + ".kzp");
  }
}

TEST(Biosys, MalformedFilesAreRefused) {
  const struct {
    const char* source;
    // Searched for directly after the file's name in the log, so the start of a sentence is
    // enough. The cases that end in a line break pin the sentence to its end too.
    const char* sentence;
    bool error_line;  // " ***** ERROR *****" is the last line written
  } cases[] = {
      {"errors/biosys_no_nloc.bio",
       "line 2: expected a control line with the keys NOTU and NLOC, such as \"NOTU=3, NLOC=5\".", false},
      {"errors/biosys_long_value.bio",
       "line 2: a value of 10 characters or more; expected a control line such as \"NOTU=3, NLOC=5\".", false},
      {"errors/biosys_datyp.bio", "line 4: expected the data type line \"DATYP=1\", \"DATYP=2\" or \"DATYP=3\".",
       false},
      {"errors/biosys_bad_format.bio",
       "line 5: this format line does not describe DATYP=1 records (expected for instance "
       "\"(A10,2X,12(1X,A2,A2))\").",
       true},
      {"errors/biosys_long_number.bio", "line 5: this format line does not describe DATYP=1 records", true},
      {"errors/biosys_slashes.bio", "line 5: this format line does not describe DATYP=1 records", true},
      {"errors/biosys_more_individuals.bio",
       "line 8: locus 2 of sample 1 lists more individuals than its first locus (2).", false},
      {"errors/biosys_mixed_widths.bio",
       "line 5: the second allele has the width 0 in line group 1 of the format and 1 in line group 2; expected a "
       "width of 0 in every group (haploid data, one allele a locus) or in none.\n",
       false},
      // Allele fields that hold no allele.
      {"errors/biosys_blank_allele.bio",
       "line 8: the first allele of locus 2 (column 15) holds only blanks; expected an allele (\"?\" marks a missing "
       "allele).\n",
       false},
      {"errors/biosys_past_line_end.bio",
       "line 8: the line ends after column 18, before the second allele of locus 3 (column 19); expected an allele "
       "(\"?\" marks a missing allele).\n",
       false},
      {"errors/biosys_blank_to_line_end.bio",
       "line 8: the first allele of locus 2 (columns 17-18) holds only blanks up to the line's end after column 17; "
       "expected an allele (\"?\" marks a missing allele).\n",
       false},
      {"errors/biosys_blank_count_allele.bio",
       "line 8: the first allele of locus 2 (column 4) holds only blanks; expected an allele (\"?\" marks a missing "
       "allele).\n",
       false},
  };
  for (const auto& c : cases) {
    const auto result = import_source(BIOSYS_FORMAT, c.source);
    EXPECT_EQ(result.ok, 0) << c.source;
    EXPECT_NE(result.log.find("\tError in \"<DATA>/" + std::string(c.source) + "\", " + c.sentence), std::string::npos)
        << result.log;
    const std::string end = " ***** ERROR *****\n";
    // The size is tested first: for a text shorter than the error line the subtraction would wrap
    // round and compare() would throw. The result is held against the flag both ways, so a file
    // refused without that line must not end in it either.
    EXPECT_EQ(
        result.text.size() >= end.size() && result.text.compare(result.text.size() - end.size(), end.size(), end) == 0,
        c.error_line)
        << c.source;
  }
}

// A line that ends inside an allele field gives the characters before its
// end, as FORTRAN pads a short line with blanks; a second allele of width 0
// is no field.
TEST(Biosys, ShortFieldsAndEmptySecondAllelesAreRead) {
  // Each expected text runs on to the closing "}", so an individual too many at the end fails as
  // well. The diploid file gives two lines an individual, one for each gene copy; the haploid one
  // gives a single line, with no blank second copy.
  const struct {
    const char* source;
    const char* data;  // the individuals as written into the project
  } cases[] = {
      {"biosys/short_lines.bio", "i1      1 A  C  \n\t\t B  D \ni2      1 A  C  \n\t\t B  C \n}\n"},
      {"biosys/haploid.bio", "1       1 A  B C \n2       1 B  ? C \n}\n"},
  };
  for (const auto& c : cases) {
    const auto result = import_source(BIOSYS_FORMAT, c.source);
    ASSERT_EQ(result.ok, 1) << c.source << result.log;
    EXPECT_NE(result.text.find(c.data), std::string::npos) << result.text;
  }
}

TEST(Biosys, WriterOnProjects) {
  // Each entry pairs a project with the stored file its output must equal; only the last sets the
  // third member, which the others leave at its default.
  expect_written_goldens(BIOSYS_FORMAT, {{"run/microsat_islands.kzp", "microsat_islands.bio"},
                                         {"convert/project/long_first_allele.kzp", "long_first_allele.bio"},
                                         {"token/both/dna_regions.kzp", "dna_regions.bio", 0}});
}

}  // namespace
