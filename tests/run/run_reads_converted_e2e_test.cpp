// Every project the converter writes, a run reads: names, sample names and
// titles that a run would read otherwise are refused at their source line,
// naming the word or the character; those a run reads are written, and the
// project written runs. Names a run reads go through whole, changed names
// are logged, targets without data are refused, hostile files leave small
// logs, and GenePop's haploid layout is read, numbered afresh in each POP
// too, as is Biosys's. Titles are free text.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/converter.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"
#include "support/translation.h"

using kavr_test::expect_findings;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

namespace {

const char* const kNotReadAsWritten = "; a run of the project written would not read it as written here.\n";

// The two texts joined by a NUL byte.
std::string nul_between(const std::string& before, const std::string& after) { return before + '\0' + after; }

std::string line_error(const std::string& where, const std::string& what) {
  return "\tError in \"<P>" + where + ": " + what;
}

// The table of the ways a run reads a project's lines otherwise, from the
// sources that write each into a project.
TEST(RunReadsConverted, NamesARunReadsOtherwiseAreRefusedAtTheirLine) {
  const std::string sample_name =
      "\", which a run takes (in any letter case) for the name of the next sample, before the sample's closing brace" +
      std::string(kNotReadAsWritten);
  const std::string sample_name_in_data =
      "\", which a run takes (in any letter case) for the name of the next sample, before the sample's closing brace"
      "; a run of the project written would not read them as written here.\n";
  const std::string structure = "\"[Structure]\", which a run takes (in any letter case) for the start of the "
                                "genetic-structure section";
  const std::string mantel = "\"[Mantel]\", which a run takes (in any letter case) for the start of the Mantel section";
  const char* const biosys_two_samples =
      "Lizards\nNOTU=2, NLOC=1, NALL=2, CRT;\n(1(1X,A7))\nADH\nSTEP DATA:\nDATYP=1,ALPHA\n(A7,3X,1(1X,A2,A2))\n"
      "north\ni1         A B \nNEXT\nAbLocusSeparator1\ni2         A A \nNEXT\nEND;\n";
  const std::string long_name(200000, 'n');
  auto too_long = [](const std::string& length) {
    return "[... " + length + " bytes in all]\" is " + length +
           " bytes long; a project holds names and titles of at most 99900 bytes.\n";
  };
  const std::vector<std::pair<std::string, std::string>> lake = {{"dist.dis", "h1 h2\n0\n1 0\n"},
                                                                 {"Swa{b.pop", "3 Lake\nh1 2\nh2 1\n"}};
  const std::string biosys_head =
      "Lizards\nNOTU=1, NLOC=1, NALL=2, CRT;\n(1(1X,A7))\nADH\nSTEP DATA:\nDATYP=1,ALPHA\n(A7,3X,1(1X,A2,A2))\n";
  auto biosys_individual = [&](const std::string& sample, const std::string& alleles) {
    return biosys_head + sample + "\ni1         " + alleles + "\nNEXT\nEND;\n";
  };
  const std::string byte_255 = "the byte 255, which ends a quoted text where the converter reads the project back; "
                               "expected a ";
  auto allele_holds = [&](const std::string& where, const std::string& allele, const std::string& what) {
    return line_error(where, "the allele \"" + allele + "\" of locus 1 holds " + what +
                                 "; expected alleles a run reads whole.\n");
  };
  const std::string hash_title = "\tWarning in \"<P>hash.gen\", line 1: the title \"Lakes #3 survey\" holds \"#\", "
                                 "which opens a comment in a project file; a title is free text, so \"#\" and "
                                 "quotation marks in it are written as blanks: \"Lakes  3 survey\".\n";
  const std::string quoted_title = "\tWarning in \"<P>quoted.meg\", line 2: the title \": \"Big\" lake #1\" holds a "
                                   "quotation mark";
  expect_findings({
      {"Phylip entry holding \"samplename\" in lower case", "Phylip", "word.phy", "2 4\nnosamplenamex ACGT\nb ACGA\n",
       "Kavrelin", "word.kzp", {}, 1,
       line_error("word.phy\", line 2", "the name \"nosamplenamex\" holds \"samplename" + sample_name)},
      {"Phylip entry holding \"[Structure]\"", "Phylip", "structure.phy", "2 4\nAb[Structure]1 ACGT\nb ACGA\n",
       "Kavrelin", "structure.kzp", {}, 1,
       line_error("structure.phy\", line 2",
                  "the name \"Ab[Structure]1\" holds " + structure + ", before the sample's closing brace" +
                      kNotReadAsWritten)},
      {"Phylip entry holding \"[Mantel]\"", "Phylip", "mantel.phy", "2 4\nb ACGA\nAb[Mantel]1 ACGT\n", "Kavrelin",
       "mantel.kzp", {}, 1,
       line_error("mantel.phy\", line 3",
                  "the name \"Ab[Mantel]1\" holds " + mantel + ", before the sample's closing brace" +
                      kNotReadAsWritten)},
      {"GenePop title holding \"[Structure]\"", "Genepop", "title.gen", "[Structure] of lakes\nLoc1\nPOP\nf1, 0101\n",
       "Kavrelin", "title.kzp", {"1"}, 1,
       line_error("title.gen\", line 1", "the title \"[Structure] of lakes\" holds " + structure +
                                             ", before any sample" + kNotReadAsWritten)},
      {"Mega title holding \"[Mantel]\"", "Mega", "title.meg", "#mega\nTITLE: [Mantel] test\n\n#s1 ACGT\n#s2 ACGA\n",
       "Kavrelin", "title.kzp", {}, 1,
       line_error("title.meg\", line 2",
                  "the title \": [Mantel] test\" holds " + mantel + ", before any sample" + kNotReadAsWritten)},
      // The run's copy rewrites the declaration of the separator only: a name holding its word is read as written.
      {"GenePop individual holding \"LocusSeparator\"", "Genepop", "separator.gen",
       "Lakes\nLoc1\nPOP\nAbLocusSeparator1, 0101\nf2, 0102\n", "Kavrelin", "separator.kzp", {"1"}, 0,
       "sample Population1\n  AbLocusSeparator1_1: 1 | 1\n  f2_2: 1 | 2\n"},
      {"Biosys sample name holding \"LocusSeparator\"", "Biosys", "separator.bio", biosys_two_samples, "Kavrelin",
       "separator.kzp", {}, 0, "sample north\n  i1: A | B\nsample AbLocusSeparator1\n  i2: A | A\n"},
      // A brace between quotation marks is a name's in a group too.
      {"Quenzal population holding \"{\"", "Quenzal", "brace.grp", "1 One\na{b\n", "Kavrelin", "brace.kzp",
       {"<P>dist.dis", "<P>Sw"}, 0, "sample <P>Swa{b\n  h1 x2: \n  h2 x1: \n", lake},
      {"Phylip file of no sequence", "Phylip", "none.phy", "0 0\n", "Kavrelin", "none.kzp", {}, 1,
       line_error("none.phy\", line 1", "the sample \"Population1\" holds no entry; a run refuses a sample without "
                                       "data.\n")},
      // Data holding what a run reads otherwise.
      {"Phylip sites holding \"SampleName\"", "Phylip", "protein.phy", "2 12\na SAMPLENAMEAC\nb ACDEFGHIKLMN\n",
       "Kavrelin", "protein.kzp", {}, 1,
       line_error("protein.phy\", line 2", "the data of the entry \"a\" hold \"SAMPLENAME" + sample_name_in_data)},
      {"Phylip sites holding \"#\"", "Phylip", "hash.phy", "2 4\na AC#T\nb ACGT\n", "Kavrelin", "hash.kzp", {}, 1,
       line_error("hash.phy\", line 2", "the data of the entry \"a\" hold \"#\", which opens a comment in a project "
                                        "file; a run of the project written would not read them as written here.\n")},
      // Characters that end a name for either reader of projects.
      {"Phylip name holding a NUL byte", "Phylip", "nul.phy", nul_between("2 4\nHo", "x      ACGT\nb         ACGA\n"),
       "Kavrelin", "nul.kzp", {}, 1,
       line_error("nul.phy\", line 2",
                  "the line holds a NUL byte (\\x00) at column 3, which ends a line's text in a project file; "
                  "expected a name and its sites.\n")},
      {"Mega name holding a NUL byte", "Mega", "nul.meg", nul_between("#mega\nTITLE: t\n\n#Ho", "x ACGT\n#s2 ACGA\n"),
       "Phylip", "nul.phy", {}, 1,
       line_error("nul.meg\", line 4", "the name \"Ho")},
      {"GenePop individual holding the byte 255", "Genepop", "byte.gen", "Lakes\nLoc1\nPOP\nHo\xffx, 0101\n",
       "Kavrelin", "byte.kzp", {"1"}, 1,
       line_error("byte.gen\", line 4",
                  "the name \"Ho\xffx_1\" holds the byte 255, which ends a name in a project file; expected a name "
                  "without the byte 255.\n")},
      {"Quenzal label holding the byte 255", "Quenzal", "label.grp", "1 One\npop1\n", "Kavrelin", "label.kzp",
       {"<P>labels.dis", "<P>Sw"}, 1,
       line_error("labels.dis\", line 1", "the name \"h\xff" "2\" holds the byte 255"),
       {{"labels.dis", "h1 h\xff" "2\n0\n1 0\n"}, {"Swpop1.pop", "3 Lake\nh1 3\n"}}},
      {"Biosys individual holding a NUL byte", "Biosys", "nul.bio",
       nul_between("Lizards\nNOTU=1, NLOC=1, NALL=2, CRT;\n(1(1X,A7))\nADH\nSTEP DATA:\nDATYP=1,ALPHA\n"
                   "(A7,3X,1(1X,A2,A2))\nnorth\ni", "1         A B \nNEXT\nEND;\n"),
       "Kavrelin", "nul.kzp", {}, 1, line_error("nul.bio\", line 9", "the name \"i")},
      // Names and titles longer than a project's line: refused, quoted by their start.
      {"Phylip name longer than a project's line", "Phylip", "long.phy", "2 4\n" + long_name + " ACGT\nb ACGA\n",
       "Kavrelin", "long.kzp", {}, 1,
       line_error("long.phy\", line 2", "the name \"" + long_name.substr(0, 200) + too_long("200000"))},
      {"GenePop title longer than a project's line", "Genepop", "long.gen", long_name + "\nLoc1\nPOP\nf1, 0101\n",
       "Kavrelin", "long.kzp", {"1"}, 1,
       line_error("long.gen\", line 1", "the title \"" + long_name.substr(0, 200) + too_long("200000"))},
      {"Mega title longer than a project's line", "Mega", "long.meg",
       "#mega\nTITLE" + long_name + "\n\n#s1 ACGT\n#s2 ACGA\n", "Kavrelin", "long.kzp", {}, 1,
       line_error("long.meg\", line 2", "the title \"" + long_name.substr(0, 200) + too_long("200000"))},
      // The byte 255 in a quoted text of a project made of another format: a run keeps it, the token reader that
      // reads such a project back for the export cannot.
      {"GenePop title holding the byte 255", "Genepop", "byte.gen", "Lakes \xff survey\nLoc1\nPOP\nf1, 0101\n",
       "Kavrelin", "byte.kzp", {"1"}, 1,
       line_error("byte.gen\", line 1", "the title \"Lakes \xff survey\" holds " + byte_255 + "title without the "
                                        "byte 255.\n")},
      {"Biosys sample name holding \"[Mantel]\"", "Biosys", "mantel.bio", biosys_individual("n[Mantel]", "A B "),
       "Kavrelin", "mantel.kzp", {}, 1,
       line_error("mantel.bio\", line 8", "the sample name \"n[Mantel]\" holds " + mantel + ", the end of the samples" +
                                          kNotReadAsWritten)},
      {"Biosys sample name holding the byte 255", "Biosys", "byte.bio", biosys_individual("n\xffrth", "A B "),
       "Kavrelin", "byte.kzp", {}, 1,
       line_error("byte.bio\", line 8", "the sample name \"n\xffrth\" holds " + byte_255 + "name without the byte "
                                        "255.\n")},
      // A project's quoted texts are read as the run reads them, the byte 255 kept between either marks.
      {"Project title and sample name holding the byte 255", "Kavrelin", "byte.kzp",
       "[Profile]\n Title=\"Lakes \xff survey\"\n NbSamples=1\n GenotypicData=0\n DataType=DNA\n"
       " LocusSeparator=NONE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName='n\xffrth'\n SampleSize=2\n"
       " SampleData={\n h1 1 ACGT\n h2 1 ACGA\n }\n [[Structure]]\n NbGroups=1\n Group={ \"n\xffrth\" }\n",
       "Quenzal", "byte.grp", {}, 0, "1 Lakes \xff survey\n1 \n"},
      // Biosys alleles, refused at their line.
      {"Biosys allele holding \"#\"", "Biosys", "hash.bio", biosys_individual("north", "A# B "), "Kavrelin",
       "hash.kzp", {}, 1, allele_holds("hash.bio\", line 9", "A#", "\"#\", which opens a comment in a project file")},
      {"Biosys allele holding a NUL byte", "Biosys", "nul.bio", biosys_individual("north", nul_between("A", " B ")),
       "Kavrelin", "nul.kzp", {}, 1,
       allele_holds("nul.bio\", line 9", "A\\x00", "a NUL byte, which ends the line's text in a project file")},
      {"Biosys allele holding the byte 255", "Biosys", "byte.bio", biosys_individual("north", "A B\xff "), "Kavrelin",
       "byte.kzp", {}, 1,
       allele_holds("byte.bio\", line 9", "B\xff", "the byte 255, which ends an allele in a project file")},
      // Read as written: the project is written and runs.
      {"Phylip entry holding \"LocusSeparator\" where no separator is", "Phylip", "kept.phy",
       "2 4\nAbLocusSeparator1 ACGT\nb ACGA\n", "Kavrelin", "kept.kzp", {}, 0,
       "sample Population1\n  AbLocusSeparator1 x1: ACGT\n  b x1: ACGA\n"},
      {"GenePop title holding \"SampleName\"", "Genepop", "title.gen", "SampleName of lakes\nLoc1\nPOP\nf1, 0101\n",
       "Kavrelin", "title.kzp", {"1"}, 0, "sample Population1\n  f1_1: 1 | 1\n"},
      // Titles are free text; a sample name's quotation mark is a changed name.
      {"GenePop title holding \"#\"", "Genepop", "hash.gen", "Lakes #3 survey\nLoc1\nPOP\nf1, 0101\n", "Kavrelin",
       "hash.kzp", {"1"}, 0, "sample Population1\n  f1_1: 1 | 1\n", {}, hash_title.c_str()},
      {"Mega title holding quotation marks and \"#\"", "Mega", "quoted.meg",
       "#mega\nTITLE: \"Big\" lake #1\n\n#s1 ACGT\n#s2 ACGA\n", "Kavrelin", "quoted.kzp", {}, 0,
       "sample \n  s1 x1: ACGT\n  s2 x1: ACGA\n", {}, quoted_title.c_str()},
      {"Biosys sample name holding a quotation mark", "Biosys", "quoted.bio", biosys_individual("\"north\"", "A B "),
       "Kavrelin", "quoted.kzp", {}, 0, "sample  north \n  i1: A | B\n", {},
       "\tName changed: \"\"north\"\" (line 8) is written \" north \".\n"},
  });
}

// A sample left without data once a run has dropped its entries missing at
// every locus is refused at its source line, as the run's check of the
// samples refuses it; missing data that leave every sample some are written
// and run.
TEST(RunReadsConverted, SamplesWithoutDataAreRefusedAtTheirLine) {
  const std::string no_data = "; a run refuses a sample without data.\n";
  expect_findings({
      {"GenePop POP of individuals missing everywhere", "Genepop", "zeros.gen",
       "Lakes\nLoc1\nLoc2\nPOP\nf1, 0101 0202\nPOP\ng1, 0000 0000\ng2, 0000 0000\n", "Kavrelin", "zeros.kzp", {"1"},
       1,
       line_error("zeros.gen\", line 7", "the sample \"Population2\" holds no data: each of its 2 entries is missing "
                                         "at every locus" + no_data)},
      {"GenePop empty POP", "Genepop", "empty.gen", "Lakes\nLoc1\nPOP\nf1, 0101\nPOP\nPOP\ng1, 0202\n", "Kavrelin",
       "empty.kzp", {"1"}, 1,
       line_error("empty.gen\", line 5", "the sample \"Population2\" holds no entry" + no_data)},
      {"Phylip sequences all missing", "Phylip", "unknown.phy", "2 4\na ????\nb ????\n", "Kavrelin", "unknown.kzp",
       {}, 1,
       line_error("unknown.phy\", line 2", "the sample \"Population1\" holds no data: each of its 2 entries is "
                                           "missing at every locus" + no_data)},
      {"Mega sequence all missing", "Mega", "unknown.meg", "#mega\nTITLE: t\n\n#s1 ????\n", "Kavrelin", "unknown.kzp",
       {}, 1,
       line_error("unknown.meg\", line 4", "the sample \"\" holds no data: its entry is missing at every locus" +
                                               no_data)},
      {"GenePop individual missing everywhere among others", "Genepop", "one.gen",
       "Lakes\nLoc1\nLoc2\nPOP\nf1, 0101 0202\nf2, 0000 0000\n", "Kavrelin", "one.kzp", {"1"}, 0,
       "sample Population1\n  f1_1: 1 2 | 1 2\n  f2_2: ? ? | ? ?\n"},
      {"GenePop locus missing everywhere", "Genepop", "locus.gen",
       "Lakes\nLoc1\nLoc2\nPOP\nf1, 0101 0000\nf2, 0102 0000\n", "Kavrelin", "locus.kzp", {"1"}, 0,
       "sample Population1\n  f1_1: 1 ? | 1 ?\n  f2_2: 1 ? | 2 ?\n"},
  });
}

class Conversions : public ::testing::Test, public kavr_test::ConversionFolder {
 protected:
  std::string file(const std::string& name) const { return read_whole_file(projects() + name); }
};

// Names that begin with a letter beyond ASCII, "_" or "-", as a run reads
// them, go from GenePop and Biosys into a project, run, and come back out.
TEST_F(Conversions, NamesARunReadsGoThroughAndBack) {
  TempFolder::write(projects() + "names.gen",
                    "Names\nLoc1\nLoc2\nPOP\n\xC3\x85lesund, 0101 0202\n\xC3\x98rsta-3, 0102 0202\n"
                    "_R_AB123456.1, 0202 0101\n");
  ASSERT_EQ(translate("Genepop", "Kavrelin", "names.gen", "names.kzp", {"1"}), 0) << log();
  EXPECT_EQ(kavr_test::project_data(projects() + "names.kzp"),
            "sample Population1\n  \xC3\x85lesund_1: 1 2 | 1 2\n  \xC3\x98rsta-3_2: 1 2 | 2 2\n"
            "  _R_AB123456.1_3: 2 1 | 2 1\n");
  EXPECT_NE(log().find("\tName changed: \"\xC3\x85lesund\" (line 5) is written \"\xC3\x85lesund_1\".\n"),
            std::string::npos)
      << log();
  EXPECT_EQ(kavr_test::run_project(*this, projects() + "names.kzp"), 0) << err();
  ASSERT_EQ(translate("Kavrelin", "Genepop", "names.kzp", "back.gen"), 0) << log();
  const std::string back = file("back.gen");
  // Each with "_" and its number in the file.
  for (const char* line : {"\n\xC3\x85lesund_1_1, ", "\n\xC3\x98rsta-3_2_2, ", "\n_R_AB123456.1_3_3, "})
    EXPECT_NE(back.find(line), std::string::npos) << line << "\n" << back;

  TempFolder::write(projects() + "names.bio",
                    "Names\nNOTU=1, NLOC=1, NALL=2, CRT;\n(1(1X,A7))\nADH\nSTEP DATA:\nDATYP=1,ALPHA\n"
                    "(A7,3X,1(1X,A2,A2))\nnorth\n\xC3\x98rsta3    A B \n_R_AB1     A A \n-x         B B \n"
                    "NEXT\nEND;\n");
  ASSERT_EQ(translate("Biosys", "Kavrelin", "names.bio", "bio.kzp"), 0) << log();
  EXPECT_EQ(kavr_test::project_data(projects() + "bio.kzp"),
            "sample north\n  \xC3\x98rsta3: A | B\n  _R_AB1: A | A\n  -x: B | B\n");
  EXPECT_EQ(kavr_test::run_project(*this, projects() + "bio.kzp"), 0) << err();
  ASSERT_EQ(translate("Kavrelin", "Biosys", "bio.kzp", "back.bio"), 0) << log();
  const std::string biosys = file("back.bio");
  for (const char* line : {"\n\xC3\x98rsta3    ", "\n_R_AB1     ", "\n-x         "})
    EXPECT_NE(biosys.find(line), std::string::npos) << line << "\n" << biosys;
  EXPECT_EQ(log().find("Name changed"), std::string::npos) << log();

  // A comma ends a name in a GenePop file: such a name is refused, not cut.
  TempFolder::write(projects() + "comma.kzp",
                    "[Profile]\n Title=\"c\"\n NbSamples=1\n GenotypicData=0\n DataType=STANDARD\n"
                    " LocusSeparator=WHITESPACE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"s\"\n"
                    " SampleSize=2\n SampleData={\n a,b 1 1 2\n c 1 2 2\n }\n");
  EXPECT_EQ(translate("Kavrelin", "Genepop", "comma.kzp", "comma.gen"), 1);
  EXPECT_EQ(file("comma.gen"), "  The name \"a,b\" of the sample \"s\" holds a comma, which ends a name\n"
                               "  in GENEPOP format.\n");
}

// The block of pairwise FSTs of a page, from its title to the end of its
// matrix.
std::string pairwise_fsts(const std::string& page) {
  const std::size_t from = page.find("Population pairwise FSTs");
  const std::size_t to = page.find("\n\n\n", page.find("Distance method", from));
  return from == std::string::npos || to == std::string::npos ? "(none)\n" + page : page.substr(from, to + 1 - from);
}

// A run reads DNA in capitals, and "n" as the missing "N" of a project whose
// MissingData is "N": the example written so runs as the same data written
// in capitals with "?", and converts into the same GenePop and Biosys files.
// Read back, the GenePop file runs to the example's pairwise FSTs.
TEST_F(Conversions, TargetsHoldTheDataTheRunReads) {
  const std::string example = read_whole_file(KAVR_EXAMPLES "/two_regions.kzp");
  const std::string s3 = "s3 3 ACCTTTCGGATGCTAG";
  ASSERT_NE(example.find(s3), std::string::npos);
  auto edited = [&](const char* missing, const char* data) {
    return kavr_test::replace_all(kavr_test::replace_all(example, "MissingData = '?'", missing), s3, data);
  };
  TempFolder::write(projects() + "lower.kzp", edited("MissingData = 'N'", "s3 3 acctttcggatgctan"));
  TempFolder::write(projects() + "capitals.kzp", edited("MissingData = '?'", "s3 3 ACCTTTCGGATGCTA?"));
  const std::string diploid = read_whole_file(kavr_test::convert_data() / "crosscheck" / "coasts_diploid.kzp");
  const std::string diploid_n = kavr_test::replace_all(
      kavr_test::replace_all(diploid, "MissingData='?'", "MissingData='N'"), "ACGTACG?AC", "ACGTACGnAC");
  TempFolder::write(projects() + "lower_diploid.kzp",
                    kavr_test::replace_all(diploid_n, " i1 1 ACGTACGTAC\n      ACGTTCGTAC",
                                           " i1 1 acgtacgtac\n      ACnTTCGTAC"));
  TempFolder::write(projects() + "capitals_diploid.kzp",
                    kavr_test::replace_all(diploid, " i1 1 ACGTACGTAC\n      ACGTTCGTAC",
                                           " i1 1 ACGTACGTAC\n      AC?TTCGTAC"));
  // The example's settings: diversity indices, AMOVA and pairwise FSTs.
  const std::string settings_path = KAVR_EXAMPLES "/two_regions.kzs";
  auto run_all = [&](const std::vector<std::string>& names) {
    std::vector<std::string> lines = {dir, "use_spe_settings", settings_path};
    for (const std::string& name : names) lines.insert(lines.end(), {projects() + name + ".kzp", "0", "0"});
    lines.push_back("end");
    write_run_file(lines);
    return run();
  };
  ASSERT_EQ(run_all({"lower", "capitals", "lower_diploid", "capitals_diploid"}), 0) << err();
  for (const char* name : {"lower", "lower_diploid"}) {
    const std::string capitals = kavr_test::replace_all(name, "lower", "capitals");
    EXPECT_EQ(kavr_test::masked_times(kavr_test::pass_part_of_page(page_of(name))),
              kavr_test::masked_times(kavr_test::pass_part_of_page(page_of(capitals))))
        << name;
  }
  const std::string fsts = pairwise_fsts(page_of("lower"));
  EXPECT_EQ(fsts, pairwise_fsts(page_of("capitals")));
  EXPECT_NE(fsts.find("           4   0.76477   0.74303   0.22383   0.00000\n"), std::string::npos) << fsts;

  for (const auto& [format, extension, name] :
       {std::tuple{"Genepop", ".gen", "lower"}, std::tuple{"Genepop", ".gen", "lower_diploid"},
        std::tuple{"Biosys", ".bio", "lower_diploid"}}) {
    SCOPED_TRACE(std::string(name) + extension);
    const std::string capitals = kavr_test::replace_all(name, "lower", "capitals");
    ASSERT_EQ(translate("Kavrelin", format, std::string(name) + ".kzp", std::string(name) + extension), 0) << log();
    ASSERT_EQ(translate("Kavrelin", format, capitals + ".kzp", capitals + extension), 0) << log();
    EXPECT_EQ(file(std::string(name) + extension), file(capitals + extension));
  }

  // Back into a project, with the example's structure over the samples read.
  ASSERT_EQ(translate("Genepop", "Kavrelin", "lower.gen", "back.kzp", {"0"}), 0) << log();
  TempFolder::write(projects() + "back.kzp",
                    file("back.kzp") + "[[Structure]]\n StructureName=\"coasts\"\n NbGroups=2\n"
                                       " Group={ \"Population1\" \"Population2\" }\n"
                                       " Group={ \"Population3\" \"Population4\" }\n");
  ASSERT_EQ(run_all({"back"}), 0) << err();
  EXPECT_EQ(kavr_test::replace_all(pairwise_fsts(page_of("back")), "Pairwise differences", "Pairwise difference"),
            fsts);
}

// A frequency project (as a Quenzal set gives) holds no data for a file of
// sequences or genotypes: its conversion into one is refused.
TEST_F(Conversions, TargetsWithoutDataAreRefused) {
  TempFolder::write(projects() + "freq.kzp",
                    "[Profile]\n Title=\"f\"\n NbSamples=1\n GenotypicData=0\n DataType=FREQUENCY\n"
                    " LocusSeparator=NONE\n[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=3\n"
                    " SampleData={\n h1 2\n h2 1\n }\n");
  for (const auto& [format, target, name] : {std::tuple{"Phylip", "freq.phy", "PHYLIP"},
                                             std::tuple{"Mega", "freq.meg", "MEGA"},
                                             std::tuple{"Genepop", "freq.gen", "GENEPOP"}}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(translate("Kavrelin", format, "freq.kzp", target), 1);
    const std::string refusal = "  The entries hold no data (frequency data name the haplotypes and count them only): "
                                "there is nothing to write\n  into " + std::string(name) + " format.\n";
    EXPECT_EQ(file(target), refusal);
    EXPECT_NE(log().find("... refused: The entries hold no data"), std::string::npos) << log();
  }
}

// The names the writers change and the GenePop reader's "_<n>" are logged,
// each with the name written.
TEST_F(Conversions, ChangedNamesAreLogged) {
  TempFolder::write(projects() + "horses.kzp",
                    "[Profile]\n Title=\"h\"\n NbSamples=1\n GenotypicData=0\n DataType=DNA\n"
                    " LocusSeparator=NONE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"s\"\n"
                    " SampleSize=5\n SampleData={\n Mesohippus 1 ACGT\n IXI_234 1 ACGA\n IXI_235 1 ACGG\n"
                    " IXI_236 1 ACGC\n IXI_237 1 ACTT\n }\n");
  ASSERT_EQ(translate("Kavrelin", "Phylip", "horses.kzp", "horses.phy"), 0) << log();
  const std::string phylip = log();
  for (const char* line : {"\tName changed: \"Mesohippus\" is written \"Mesohi0\".\n",
                           "\tName changed: \"IXI_234\" is written \"IXI_230\".\n",
                           "\tName changed: \"IXI_235\" is written \"IXI_230_1\".\n",
                           "\tName changed: \"IXI_237\" is written \"IXI_230_3\".\n"})
    EXPECT_NE(phylip.find(line), std::string::npos) << line << phylip;
  // Every name is cut there; in Mega each is the entry's whole name and its copy number, the rule said once
  // with the count of its names.
  EXPECT_EQ(phylip.find("copy-numbering rule"), std::string::npos) << phylip;
  ASSERT_EQ(translate("Kavrelin", "Mega", "horses.kzp", "horses.meg"), 0) << log();
  EXPECT_EQ(log().find("\tName changed: \"Mesohippus\""), std::string::npos) << log();
  EXPECT_NE(log().find("\tName changed by the copy-numbering rule (the entry's name followed by the copy's number "
                       "from 0, a genotype's two gene copies adding \"0\" and \"1\"): 5 names, the first "
                       "\"Mesohippus\" written \"Mesohippus0\".\n"),
            std::string::npos)
      << log();
  TempFolder::write(projects() + "lakes.gen", "Lakes\nLoc1\nPOP\nind1, 0101\nind2, 0102\n");
  ASSERT_EQ(translate("Genepop", "Kavrelin", "lakes.gen", "lakes.kzp", {"1"}), 0) << log();
  EXPECT_NE(log().find("\tName changed: \"ind1\" (line 4) is written \"ind1_1\".\n"
                       "\tName changed: \"ind2\" (line 5) is written \"ind2_2\".\n"),
            std::string::npos)
      << log();
}

// Small hostile files are refused at their line, with a log of a few
// kilobytes: warnings of one kind are counted past the first ten, names and
// lines are quoted by their start.
TEST_F(Conversions, HostileFilesLeaveSmallLogs) {
  std::string genotypes = "Lakes\nLoc1\nPOP\nx, ";
  for (int k = 0; k < 600000; ++k) genotypes += "1 ";
  TempFolder::write(projects() + "long.gen", genotypes + "\n");
  EXPECT_EQ(translate("Genepop", "Kavrelin", "long.gen", "long.kzp", {"1"}), 1);
  EXPECT_LT(log().size(), 5000u) << log().substr(0, 5000);
  EXPECT_EQ(kavr_test::count_of(log(), "has neither 4 nor 6 characters of digits"), 10) << log();
  EXPECT_NE(log().find("\tError in \"" + projects() + "long.gen\", line 4: the individual \"x_1\" holds more genotypes "
                       "than a project's line holds (99999 bytes); expected one genotype per locus.\n"),
            std::string::npos)
      << log();
  EXPECT_NE(log().find("\tWarning in \"" + projects() + "long.gen\": 49973 more warnings of genotypes of other lengths "
                       "are not shown (the first 10 are).\n"),
            std::string::npos)
      << log();

  const std::string population(1 << 20, 'p');
  TempFolder::write(projects() + "long.grp", "1 One\n" + population + "\n");
  TempFolder::write(projects() + "dist.dis", "h1 h2\n0\n1 0\n");
  EXPECT_EQ(translate("Quenzal", "Kavrelin", "long.grp", "long.kzp", {projects() + "dist.dis", projects() + "Sw"}), 1);
  EXPECT_LT(log().size(), 2000u);
  EXPECT_NE(log().find("line 2: the sample name \"" + projects() + "Swppp"), std::string::npos) << log();
  EXPECT_NE(log().find("[... " + std::to_string(projects().size() + 2 + population.size()) +
                       " bytes in all]\" is " + std::to_string(projects().size() + 2 + population.size()) +
                       " bytes long; a project holds names and titles of at most 99900 bytes.\n"),
            std::string::npos)
      << log();

  // A sequence file names each gene copy after its entry and its number: a
  // project of 200,003 copies gives a log of a few lines, the rule said
  // once with its count, a name cut still on a line of its own.
  TempFolder::write(projects() + "copies.kzp",
                    "[Profile]\n Title=\"copies\"\n NbSamples=1\n GenotypicData=0\n DataType=DNA\n"
                    " LocusSeparator=NONE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"s\"\n"
                    " SampleSize=200003\n SampleData={\n n1 200000 ACGTACGTAC\n n2 2 ACGTACGTAA\n"
                    " Mesohippus 1 ACGTACGTAT\n }\n");
  for (const auto& [format, target, first] : {std::tuple{"Phylip", "copies.phy", "\nn10       ACGTACGTAC\n"},
                                              std::tuple{"Mega", "copies.meg", "\n#n10  ACGTACGTAC\n"}}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(translate("Kavrelin", format, "copies.kzp", target), 0) << log().substr(0, 5000);
    EXPECT_LT(log().size(), 3000u) << log().substr(0, 5000);
    EXPECT_EQ(kavr_test::count_of(file(target), "\n"), std::string(format) == "Phylip" ? 200004 : 200008);
    EXPECT_NE(file(target).find(first), std::string::npos);
    EXPECT_EQ(kavr_test::count_of(log(), "Name changed"), std::string(format) == "Phylip" ? 2 : 1) << log();
    EXPECT_NE(log().find("\tName changed by the copy-numbering rule (the entry's name followed by the copy's number "
                         "from 0, a genotype's two gene copies adding \"0\" and \"1\"): " +
                         std::string(std::string(format) == "Phylip" ? "200002" : "200003") +
                         " names, the first \"n1\" written \"n10\".\n"),
              std::string::npos)
        << log();
  }

  // A format line that repeats a field 99,999,999 times: refused at that
  // line, before any record is read.
  TempFolder::write(projects() + "repeat.bio",
                    "Lizards\nNOTU=1, NLOC=3, NALL=2, CRT;\n(3(1X,A7))\nADH\nSTEP DATA:\nDATYP=1,ALPHA\n"
                    "(A10,2X,99999999(1X,A2,A2))\nnorth\ni1          A B \nNEXT\nEND;\n");
  EXPECT_EQ(translate("Biosys", "Kavrelin", "repeat.bio", "repeat.kzp"), 1);
  EXPECT_NE(log().find("\tError in \"" + projects() + "repeat.bio\", line 7: the format's line groups hold 99999999 "
                       "loci where NLOC declares 3; expected the loci of the groups to add up to NLOC.\n"),
            std::string::npos)
      << log();
}

// GenePop's haploid layout, one 2- or 3-digit code per locus, read as the
// one allele of each individual: the project holds what the same data
// written as "0300" give, and its run agrees.
TEST_F(Conversions, HaploidGenePopCodes) {
  TempFolder::write(projects() + "short.gen",
                    "Haploid lakes\nLoc1\nLoc2\nLoc3\nPOP\nind1, 03 04 002\nind2, 03 05 02\nPOP\nind3, 01 04 00\n");
  TempFolder::write(projects() + "long.gen", "Haploid lakes\nLoc1\nLoc2\nLoc3\nPOP\nind1, 0300 0400 0200\n"
                                             "ind2, 0300 0500 0200\nPOP\nind3, 0100 0400 0000\n");
  ASSERT_EQ(translate("Genepop", "Kavrelin", "short.gen", "short.kzp", {"0"}), 0) << log();
  EXPECT_EQ(log().find("Warning"), std::string::npos) << log();
  ASSERT_EQ(translate("Genepop", "Kavrelin", "long.gen", "long.kzp", {"0"}), 0) << log();
  const std::string data = kavr_test::project_data(projects() + "short.kzp");
  EXPECT_EQ(data, "sample Population1\n  ind1_1 x1: 3 4 2\n  ind2_2 x1: 3 5 2\nsample Population2\n"
                  "  ind3_1 x1: 1 4 ?\n");
  EXPECT_EQ(kavr_test::project_data(projects() + "long.kzp"), data);
  ASSERT_EQ(kavr_test::run_projects(*this, {projects() + "short.kzp", projects() + "long.kzp"}), 0) << err();
  EXPECT_EQ(kavr_test::masked_times(kavr_test::pass_part_of_page(page_of("short"))),
            kavr_test::masked_times(kavr_test::pass_part_of_page(page_of("long"))));

  // Read as diploid, a single code is refused.
  EXPECT_EQ(translate("Genepop", "Kavrelin", "short.gen", "diploid.kzp", {"1"}), 1);
  EXPECT_NE(log().find("line 6: the genotype \"03\" is a single allele code, as haploid files hold them, but the "
                       "file is read as diploid; clear the diploid flag"),
            std::string::npos)
      << log();
}

// Haploid Biosys, a DATYP=1 format whose second allele has the width 0: one
// line an individual, each a haplotype of the project written. Its run
// counts one gene copy an individual and gives the figures of the same
// haplotypes written by hand.
TEST_F(Conversions, HaploidBiosysRuns) {
  TempFolder::write(projects() + "haploid.bio",
                    "Haploid lizards\nNOTU=2, NLOC=3, NALL=6, CRT;\n(3(1X,A7))\nADH PGM EST\nSTEP DATA:\n"
                    "DATYP=1,ALPHA\n(A7,3X,3(1X,A2,A0))\nnorth\n1          A  B  C\n2          B  ?  C\n"
                    "3          A  B  D\nNEXT\nsouth\n1          A  B  C\n2          A  A  D\nEND;\n");
  TempFolder::write(projects() + "by_hand.kzp",
                    "[Profile]\n Title=\"Haploid lizards\"\n NbSamples=2\n GenotypicData=0\n DataType=STANDARD\n"
                    " LocusSeparator=WHITESPACE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"north\"\n"
                    " SampleSize=3\n SampleData={\n 1 1 A B C\n 2 1 B ? C\n 3 1 A B D\n }\n SampleName=\"south\"\n"
                    " SampleSize=2\n SampleData={\n 1 1 A B C\n 2_1 1 A A D\n }\n");
  ASSERT_EQ(translate("Biosys", "Kavrelin", "haploid.bio", "haploid.kzp"), 0) << log();
  EXPECT_NE(log().find("\tName changed: \"2\" (line 15) is written \"2_1\".\n"), std::string::npos) << log();
  ASSERT_EQ(kavr_test::run_projects(*this, {projects() + "haploid.kzp", projects() + "by_hand.kzp"}), 0) << err();
  const std::string page = page_of("haploid");
  for (const char* line : {"\tGenotypicData  =  0\n", "== Sample : \tnorth\n", "No. of gene copies       : 3\n",
                           "== Sample : \tsouth\n", "No. of gene copies       : 2\n"})
    EXPECT_NE(page.find(line), std::string::npos) << line << page;
  EXPECT_EQ(kavr_test::masked_times(kavr_test::pass_part_of_page(page)),
            kavr_test::masked_times(kavr_test::pass_part_of_page(page_of("by_hand"))));
}

// Haploid GenePop files number their individuals afresh in each POP: a name
// made again for other alleles takes one of its own, logged, and the project
// runs to the figures of the same data under distinct names.
TEST_F(Conversions, HaploidGenePopNumberedInEachPop) {
  TempFolder::write(projects() + "numbered.gen",
                    "Haploid lakes\nLoc1\nLoc2\nPOP\n1, 03 04\n2, 03 05\n3, 01 04\nPOP\n1, 03 04\n2, 01 05\n"
                    "3, 02 02\nPOP\n1, 01 04\n2, 01 05\nPOP\n2_2, 02 05\n");
  TempFolder::write(projects() + "distinct.gen",
                    "Haploid lakes\nLoc1\nLoc2\nPOP\na, 03 04\nb, 03 05\nc, 01 04\nPOP\nd, 03 04\ne, 01 05\n"
                    "f, 02 02\nPOP\ng, 01 04\nh, 01 05\nPOP\ni, 02 05\n");
  ASSERT_EQ(translate("Genepop", "Kavrelin", "numbered.gen", "numbered.kzp", {"0"}), 0) << log();
  // The first "1" of the second sample holds the alleles of the first
  // sample's: the same haplotype, under the same name. The last individual's
  // name made ("2_2_1") is a name given before.
  EXPECT_EQ(kavr_test::project_data(projects() + "numbered.kzp"),
            "sample Population1\n  1_1 x1: 3 4\n  2_2 x1: 3 5\n  3_3 x1: 1 4\nsample Population2\n"
            "  1_1 x1: 3 4\n  2_2_1 x1: 1 5\n  3_3_1 x1: 2 2\nsample Population3\n  1_1_1 x1: 1 4\n"
            "  2_2_2 x1: 1 5\nsample Population4\n  2_2_1_1 x1: 2 5\n");
  for (const char* line : {"\tName changed: \"2\" (line 10) is written \"2_2_1\".\n",
                           "\tName changed: \"3\" (line 11) is written \"3_3_1\".\n",
                           "\tName changed: \"1\" (line 13) is written \"1_1_1\".\n",
                           "\tName changed: \"2\" (line 14) is written \"2_2_2\".\n",
                           "\tName changed: \"2_2\" (line 16) is written \"2_2_1_1\".\n"})
    EXPECT_NE(log().find(line), std::string::npos) << line << log();
  ASSERT_EQ(translate("Genepop", "Kavrelin", "distinct.gen", "distinct.kzp", {"0"}), 0) << log();
  ASSERT_EQ(kavr_test::run_projects(*this, {projects() + "numbered.kzp", projects() + "distinct.kzp"}), 0) << err();
  EXPECT_EQ(kavr_test::masked_times(kavr_test::pass_part_of_page(page_of("numbered"))),
            kavr_test::masked_times(kavr_test::pass_part_of_page(page_of("distinct"))));
}

}  // namespace
