// Source layouts through the core program, one table, each project written
// then run: Quenzal distance files whose rows stand one a line, with or
// without their diagonal, and those in blocks of columns or with a row cut
// short, refused at their line; Phylip files mixing spaced and unspaced
// bases, one line a sequence, in both orders, read as ape's read.dna reads
// them (its reading stored by crosscheck.R beside the files), and one whose
// lines no single reading of the sites fits; one whose names ape padded to 9
// columns, a line of it with a base too many, which ape refuses too; a
// Biosys record cut short by
// "NEXT" or "END;".
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/converter.h"
#include "support/translation.h"

using kavr_test::expect_findings;
using kavr_test::read_whole_file;

namespace {

std::string crosscheck_file(const std::string& name) {
  return read_whole_file(kavr_test::convert_data() / "crosscheck" / name);
}

// ape's sequences ("name SEQUENCE" a line) as the project written holds them.
std::string as_ape_reads(const std::string& stem) {
  std::istringstream lines(crosscheck_file(stem + ".txt"));
  std::string data = "sample Population1\n", name, sequence;
  while (lines >> name >> sequence) data += "  " + name + " x1: " + sequence + "\n";
  return data;
}

TEST(SourceLayouts, ReadAsARunReadsTheProjectOrRefusedAtTheirLine) {
  const std::vector<std::pair<std::string, std::string>> populations = {
      {"Swpop1.pop", "25 Lake\nh1 20\nh2 5\n"}, {"Swpop2.pop", "10 River\nh2 4\nh3 6\n"},
      {"Swpop3.pop", "5 Coast\nh1 2\nh3 3\n"}};
  auto quenzal_set = [&](const std::string& distances) {
    auto files = populations;
    files.emplace_back("dist.dis", distances);
    return files;
  };
  const std::string groups = "2 Two regions\npop1 pop2\npop3\n";
  const std::string quenzal_data = "sample <P>Swpop1\n  h1 x20: \n  h2 x5: \nsample <P>Swpop2\n  h2 x4: \n  h3 x6: \n"
                                   "sample <P>Swpop3\n  h1 x2: \n  h3 x3: \n";
  const std::string quenzal_error = "\tError in \"<P>dist.dis\", ";
  const std::string biosys_head =
      "Lizards\nNOTU=1, NLOC=4, NALL=8, CRT;\n(1(1X,A7))\nADH\nSTEP DATA:\nDATYP=1,ALPHA\n"
      "(A7,3X,2(1X,A2,A2)/2(1X,A2,A2))\nnorth\ni1         A B  C D\n E F  G H\n";
  expect_findings({
      {"Quenzal rows with their diagonal", "Quenzal", "groups.grp", groups, "Kavrelin", "whole.kzp",
       {"<P>dist.dis", "<P>Sw"}, 0, quenzal_data, quenzal_set("h1 h2 h3\n0\n1 0\n2 1 0\n")},
      {"Quenzal rows without their diagonal", "Quenzal", "groups.grp", groups, "Kavrelin", "lower.kzp",
       {"<P>dist.dis", "<P>Sw"}, 0, quenzal_data, quenzal_set("h1 h2 h3\n\n1\n2 1\n")},
      {"Quenzal rows in blocks of columns", "Quenzal", "groups.grp", groups, "Kavrelin", "blocks.kzp",
       {"<P>dist.dis", "<P>Sw"}, 1,
       quenzal_error + "line 4: the row 3 of the distance matrix holds 2 distances; expected 3: the row 2 (line 3) "
                       "holds 2 distances, so every row holds its diagonal (a row stands on one line, and the file's "
                       "6 lines of distances hold its 4 rows in blocks of columns, which a run does not read).\n",
       quenzal_set("h1 h2 h3 h4\n0\n1 0\n2 1\n3 2\n\n0\n1 0\n")},
      {"Quenzal row cut short", "Quenzal", "groups.grp", groups, "Kavrelin", "cut.kzp", {"<P>dist.dis", "<P>Sw"}, 1,
       quenzal_error + "line 4: the row 3 of the distance matrix holds 1 distance; expected 3: the row 2 (line 3) "
                       "holds 2 distances, so every row holds its diagonal (a row stands on one line).\n",
       quenzal_set("h1 h2 h3\n0\n1 0\n2\n")},
      {"Phylip spaced bases first", "Phylip", "spaced.phy", crosscheck_file("mixed_spaced_first.phy"), "Kavrelin",
       "spaced.kzp", {}, 0, as_ape_reads("mixed_spaced_first")},
      {"Phylip unspaced bases first", "Phylip", "unspaced.phy", crosscheck_file("mixed_unspaced_first.phy"),
       "Kavrelin", "unspaced.kzp", {}, 0, as_ape_reads("mixed_unspaced_first")},
      {"Phylip names ended by a blank, one base too many on a line", "Phylip", "base.phy",
       crosscheck_file("base_in_name.phy"), "Kavrelin", "base.kzp", {}, 1,
       "\tError in \"<P>base.phy\", line 3: the names of this file end at a blank (line 2: \"CY012160\"), and so "
       "this line holds 11 sites where the first line declares 10; a name of 10 characters, \"CY012161 a\", would "
       "leave 10 but hold a blank and a site.\n"},
      {"Phylip alleles as words, then bases", "Phylip", "words.phy", "2 3\nind1 101 102 103\nind2 ACG\n", "Kavrelin",
       "words.kzp", {}, 1,
       "\tError in \"<P>words.phy\", line 3: expected a name and 3 sites, as every sequence of the file reads them "
       "(one a character, blanks being layout, or one a word); the line holds 3 sites as characters and 1 as words "
       "after the name \"ind2\" (0 and 0 after a name of 10 characters), and line 2 holds 9 sites as characters and "
       "3 as words after the name \"ind1\" (5 and 2 after a name of 10 characters): no reading gives both lines the "
       "sites declared.\n"},
      {"Biosys record of two lines", "Biosys", "whole.bio",
       biosys_head + "i2         A A  C C\n E E  G G\nNEXT\nEND;\n", "Kavrelin", "whole.kzp", {}, 0,
       "sample north\n  i1: A  C  E  G | B  D F  H\n  i2: A  C  E  G | A  C E  G\n"},
      {"Biosys record cut short by NEXT", "Biosys", "cut.bio", biosys_head + "i2         A A  C C\nNEXT\nEND;\n",
       "Kavrelin", "cut.kzp", {}, 1,
       "\tError in \"<P>cut.bio\", line 12: a line \"NEXT\" ends the sample inside the record of \"i2\" (line 11), "
       "after 1 of the 2 lines that the format line (line 7) gives a record; expected its line 2, with the loci from "
       "3 on.\n"},
      {"Biosys record cut short by END;", "Biosys", "end.bio", biosys_head + "i2         A A  C C\nEND;\n", "Kavrelin",
       "end.kzp", {}, 1,
       "\tError in \"<P>end.bio\", line 12: a line \"END;\" ends the file inside the record of \"i2\" (line 11), "
       "after 1 of the 2 lines that the format line (line 7) gives a record; expected its line 2, with the loci from "
       "3 on.\n"},
  });
}

}  // namespace
