// Phylip files: the count line (notes before it go to the log), the locus
// separator found from the first sequence line's length, one entry per line
// with blank lines skipped, sequences over several lines (sequential and
// interleaved, as ape writes them, sequential after a first sequence on one
// line, and names alone on their lines), a refusal of more lines than
// declared,
// and the writer with its notes and unique 10-character names.
#include "convert/phylip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/imp_exp.h"
#include "support/converter.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace kavr_test;

namespace {

// `text` read as a Phylip file: refused where `entries` is empty, else a
// project of those entries (and that locus separator, where given); `log`
// among its log lines.
void expect_read(const std::string& text, const std::vector<std::string>& entries, const std::string& log,
                 const char* separator = nullptr) {
  TempFolder tmp;
  TempFolder::write(tmp.at("s.phy"), text);
  const auto result = import_source(PHYLIP_FORMAT, tmp.at("s.phy"));
  const std::string logged = replace_all(result.log, tmp.at("s.phy"), "<DIR>/s.phy");
  ASSERT_EQ(result.ok, entries.empty() ? 0 : 1) << logged;
  EXPECT_NE(logged.find(log), std::string::npos) << logged;
  if (entries.empty()) return;
  if (separator) {
    EXPECT_NE(result.text.find(std::string("\t LocusSeparator=") + separator + "\n"), std::string::npos);
  }
  std::string written;
  for (const std::string& entry : entries) written += entry + "\n";
  EXPECT_NE(result.text.find("SampleData={\n" + written + "}\n"), std::string::npos) << result.text;
}

// A file read: its entries, or none where it is refused with `log`.
struct ReadCase {
  const char* what;
  const char* text;
  std::vector<std::string> entries;
  std::string log;
};

TEST(Phylip, CountLine) {
  const struct {
    const char* line;
    bool ok;
    long sequences, sites;
  } cases[] = {{"  12   898", true, 12, 898}, {"100 25", true, 100, 25}, {"3\t8 words after", true, 3, 8},
               {"12", false, 0, 0},           {"12 x", false, 0, 0},     {"  As it is not", false, 0, 0},
               {"1234567890 5", false, 0, 0}};
  for (const auto& c : cases) {
    long n = -1, s = -1;
    EXPECT_EQ(read_phylip_counts(c.line, n, s), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(n, c.sequences) << c.line;
      EXPECT_EQ(s, c.sites) << c.line;
    }
  }
}

TEST(Phylip, ReaderWritesProjectText) {
  const struct {
    const char* source;
    const char* golden;
    const char* log;
  } cases[] = {
      {"phylip/none.phy", "phylip_none.kzp",
       "\tReading  <DATA>/phylip/none.phy ...\n"
       "\tNote in \"<DATA>/phylip/none.phy\", line 2:   As it is not possible to convert files containing more than "
       "one population\n"
       "\tdone.\n"},
      {"phylip/spaced.phy", "phylip_spaced.kzp", "\tReading  <DATA>/phylip/spaced.phy ...\tdone.\n"},
      // As ape writes woodmouse: interleaved (its default) and sequential, 60 sites a line.
      {"phylip/ape_interleaved.phy", "phylip_ape_interleaved.kzp",
       "\tReading  <DATA>/phylip/ape_interleaved.phy ...\tdone.\n"},
      {"phylip/ape_sequential.phy", "phylip_ape_sequential.kzp",
       "\tReading  <DATA>/phylip/ape_sequential.phy ...\tdone.\n"},
      {"phylip/classic_interleaved.phy", "phylip_classic_interleaved.kzp",
       "\tReading  <DATA>/phylip/classic_interleaved.phy ...\n"
       "\tWarning in \"<DATA>/phylip/classic_interleaved.phy\", line 2: the name \"Homo sapie\" holds blanks; they "
       "are replaced by \"_\" in this and every name.\n"
       "\tName changed: \"Homo sapie\" (line 2) is written \"Homo_sapie\".\n"
       "\tName changed: \"Pan trogla\" (line 3) is written \"Pan_trogla\".\n"
       "\tName changed: \"Gorilla go\" (line 4) is written \"Gorilla_go\".\n"
       "\tdone.\n"},
  };
  for (const auto& c : cases) {
    const auto result = import_source(PHYLIP_FORMAT, c.source);
    ASSERT_EQ(result.ok, 1) << result.log;
    expect_golden_text(result.text, c.golden);
    EXPECT_EQ(result.log, c.log);
  }
}

// Sites set apart by blanks are characters where every word of every
// sequence is one character; one word of several characters keeps the file
// one site a word.
TEST(Phylip, BlanksAmongSitesOfOneCharacterAreLayout) {
  std::string spaced;
  for (int k = 0; k < 60000; ++k) spaced += k == 0 ? "A" : " C";
  const struct {
    const char* what;
    std::string text;
    const char* separator;
    std::vector<std::string> entries;
  } cases[] = {
      {"one line a sequence", "2 4\na         A C G T\nb         A C G A\n", "NONE",
       {"a          1 ACGT", "b          1 ACGA"}},
      {"alleles of one and two characters", "2 3\nm1 1 2 3\nm2 12 3 4\n", "WHITESPACE",
       {"m1         1 1 2 3", "m2         1 12 3 4"}},
      {"over two lines, a word of two characters in the second sequence", "2 3\nm1 1 2\n 3\nm2 12 1\n 4\n",
       "WHITESPACE", {"m1         1 1 2 3", "m2         1 12 1 4"}},
      {"60000 sites, 119999 characters", "1 60000\nlong      " + spaced + "\n", "NONE",
       {"long       1 A" + std::string(59999, 'C')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    TempFolder::write(tmp.at("s.phy"), c.text);
    const auto result = import_source(PHYLIP_FORMAT, tmp.at("s.phy"));
    ASSERT_EQ(result.ok, 1) << result.log;
    EXPECT_NE(result.text.find(std::string("\t LocusSeparator=") + c.separator + "\n"), std::string::npos);
    std::string entries;
    for (const std::string& entry : c.entries) entries += entry + "\n";
    EXPECT_NE(result.text.find("SampleData={\n" + entries + "}\n"), std::string::npos) << result.text.substr(0, 600);
  }
}

// One line a sequence: names end at a blank in the whole file where one line
// holds its sites only so, or where a name of 10 columns would take a site,
// and then no line's name of 10 columns takes one; strict files (blanks
// inside names of 10) and a name of 10 glued to its sites read as before.
TEST(Phylip, OneNameRuleAFile) {
  auto refused = [](int line, int relaxed_line, const std::string& relaxed_name, int held,
                    const std::string& strict_name) {
    return "\tError in \"<DIR>/s.phy\", line " + std::to_string(line) +
           ": the names of this file end at a blank (line " + std::to_string(relaxed_line) + ": \"" + relaxed_name +
           "\"), and so this line holds " + std::to_string(held) +
           " sites where the first line declares 10; a name of 10 characters, \"" + strict_name +
           "\", would leave 10 but hold a blank and a site.\n";
  };
  const ReadCase cases[] = {
      {"names of 8 padded to 9 columns", "2 10\nCY012160 acgtacgtac\nCY012161 acgttcgtaa\n",
       {"CY012160   1 acgtacgtac", "CY012161   1 acgttcgtaa"},
       "\tWarning in \"<DIR>/s.phy\", line 2: the name ends at the first blank, not after 10 characters: so the line "
       "holds the 10 sites declared; such lines are read so.\n"},
      {"one base too many, the line last", "3 10\nCY012160 acgtacgtac\nCY012161 acgttcgtaa\nCY012162 aacg-acgtnn\n",
       {}, refused(4, 2, "CY012160", 11, "CY012162 a")},
      {"one base too many, the line first", "3 10\nCY012162 aacg-acgtnn\nCY012160 acgtacgtac\nCY012161 acgttcgtaa\n",
       {}, refused(2, 3, "CY012160", 11, "CY012162 a")},
      {"a name of 10 glued to its sites among names ended by blanks",
       "3 8\nABCDEFGHIJACGTACGT\nNo1 ACGTACGA\nNo2 ACGTACGG\n",
       {"ABCDEFGHIJ 1 ACGTACGT", "No1        1 ACGTACGA", "No2        1 ACGTACGG"},
       "\tWarning in \"<DIR>/s.phy\", line 3: the name ends at the first blank, not after 10 characters: so the line "
       "holds the 8 sites declared; such lines are read so.\n"},
      {"strict names with blanks inside", "2 8\nHomo sapieACGTACGT\nPan       ACGTACGA\n",
       {"Homo_sapie 1 ACGTACGT", "Pan        1 ACGTACGA"},
       "\tWarning in \"<DIR>/s.phy\", line 2: the name \"Homo sapie\" holds blanks; they are replaced by \"_\" in this "
       "and every name.\n"
       "\tName changed: \"Homo sapie\" (line 2) is written \"Homo_sapie\".\n"},
      // A name of 10 would take "10" of each first allele and leave as many words.
      {"alleles as words after names of 7", "2 3\nmsat_01 101 102 103\nmsat_02 111 102 104\n",
       {"msat_01    1 101 102 103", "msat_02    1 111 102 104"},
       "\tWarning in \"<DIR>/s.phy\", line 2: the name ends at the first blank, not after 10 characters: so the line "
       "holds the 3 sites declared; such lines are read so.\n"},
      {"a strict name with a blank inside among names ended by blanks",
       "2 10\nHomo sapieACGTACGTAC\nPan_troglodytes ACGTACGTAA\n", {},
       refused(2, 3, "Pan_troglodytes", 15, "Homo sapie")},
      // Names of 9 and one blank read both ways: a name of 10 that would take
      // the blank and the one base a line has too many is no name there.
      {"names of 9, one base too many at the end of a line",
       "3 10\nCY0121601 acgtacgtac\nCY012162 acg-acgtnna\nCY0121603 acgttcgtaa\n", {},
       refused(3, 2, "CY0121601", 11, "CY012162 a")},
      {"names of 9, one base too many at the start of the first line",
       "3 10\nCY012162 aacg-acgtnn\nCY0121601 acgtacgtac\nCY0121603 acgttcgtaa\n", {},
       refused(2, 3, "CY0121601", 11, "CY012162 a")},
      {"names of 9, one base short", "3 10\nCY0121601 acgtacgtac\nCY012162 cg-acgtnn\nCY0121603 acgttcgtaa\n",
       {},
       "\tError in \"<DIR>/s.phy\", line 3: expected a name and 10 sites, as every sequence of the file reads them "
       "(one a character, blanks being layout, or one a word); the line holds 9 sites as characters and 1 as words "
       "after the name \"CY012162\" (8 and 1 after a name of 10 characters).\n"},
      {"names of 9, one base short, the line first",
       "3 10\nCY012162 cg-acgtnn\nCY0121601 acgtacgtac\nCY0121603 acgttcgtaa\n", {},
       "\tError in \"<DIR>/s.phy\", line 2: expected a name and 10 sites, as every sequence of the file reads them "
       "(one a character, blanks being layout, or one a word); the line holds 9 sites as characters and 1 as words "
       "after the name \"CY012162\" (8 and 1 after a name of 10 characters).\n"},
      // Where another name would hold a blank and more than that one base,
      // the names are of 10 characters.
      {"a strict name with a blank inside beside one that would take a base",
       "3 8\nHomo sapieACGTACGT\nPan t     ACGTACGA\nGorilla   ACGTACGG\n",
       {"Homo_sapie 1 ACGTACGT", "Pan_t      1 ACGTACGA", "Gorilla    1 ACGTACGG"},
       "\tName changed: \"Pan t\" (line 3) is written \"Pan_t\".\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_read(c.text, c.entries, c.log);
  }
}

// Sequential files whose first sequence stands on one line: each later one
// goes on over its lines until it holds the sites declared, its name read by
// the file's one rule; one left short is refused where it ends.
TEST(Phylip, LaterSequencesGoOnOverTheirLines) {
  const struct {
    const char* what;
    const char* text;
    const char* separator;
    std::vector<std::string> entries;  // none: refused with `log`
    std::string log;
  } cases[] = {
      {"bases without blanks", "3 12\ns1 ACGTACGTACGT\ns2 ACGTAC\nGTACGA\ns3 ACG\nTACGTA\nCGG\n", "NONE",
       {"s1         1 ACGTACGTACGT", "s2         1 ACGTACGTACGA", "s3         1 ACGTACGTACGG"}, ""},
      {"bases in groups, the lines after the first indented",
       "2 12\nseq_1     ACGTA CGTAC GT\nseq_2     ACGTA\n          CGTAC GA\n", "NONE",
       {"seq_1      1 ACGTACGTACGT", "seq_2      1 ACGTACGTACGA"}, ""},
      {"alleles as words", "2 3\nm1 101 102 103\nm2 111\n 102 104\n", "WHITESPACE",
       {"m1         1 101 102 103", "m2         1 111 102 104"}, ""},
      {"names of 10 with a blank inside", "2 8\nHomo sapieACGTACGT\nPan troglaACGT\nACGA\n", "NONE",
       {"Homo_sapie 1 ACGTACGT", "Pan_trogla 1 ACGTACGA"}, ""},
      {"a name that would take a base", "2 8\nCY012160 ACGTACGT\nCY012161 AACGT\nACGA\n", "", {},
       "\tError in \"<DIR>/s.phy\", line 3: the names of this file end at a blank (line 2: \"CY012160\"), and so the "
       "sequence begun on this line holds 9 sites where the first line declares 8; a name of 10 characters, "
       "\"CY012161 A\", would leave 8 but hold a blank and a site.\n"},
      {"the last sequence one base short", "2 12\ns1 ACGTACGTACGT\ns2 ACGTAC\nGTACG\n", "", {},
       "\tError in \"<DIR>/s.phy\", line 4: the sequence 2 (\"s2\") holds 11 sites (5 after a name of 10 characters) "
       "where the first line declares 12; "
       "the layouts read are one line a sequence, each sequence continued over the next lines until it holds its "
       "sites (sequential), and blocks holding a part of every sequence, the names in the first block "
       "(interleaved).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_read(c.text, c.entries, c.log, c.separator);
  }
}

// Sequential files whose names stand alone on their lines, padded with
// blanks or not, the sites on the lines below (phangorn's seqfile.txt); a
// line of the name and other words is no name alone.
TEST(Phylip, NamesOnLinesOfTheirOwn) {
  const ReadCase cases[] = {
      {"names padded to 10 columns", "2 8\nseqA      \nACGTACGT\nseqB      \nACGTACGA\n",
       {"seqA       1 ACGTACGT", "seqB       1 ACGTACGA"}, ""},
      {"names without blanks, sites over two lines", "2 8\nseqA\nACGT\nACGT\nseqB\nACG\nTACGA\n",
       {"seqA       1 ACGTACGT", "seqB       1 ACGTACGA"}, ""},
      {"a name longer than 10 characters, sites in groups", "2 8\nsequence_alpha \nACGT ACGT\nseqB\nACGTACGA\n",
       {"sequence_alpha 1 ACGTACGT", "seqB       1 ACGTACGA"}, ""},
      {"a name alone before another line with a name", "2 4\nseqA\nseqB ACGT\n", {},
       "\tError in \"<DIR>/s.phy\", line 2: expected a name and 4 sites, as every sequence of the file reads them (one "
       "a character, blanks being layout, or one a word); the line holds 0 sites as characters and 0 as words after "
       "the name \"seqA\".\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_read(c.text, c.entries, c.log, c.entries.empty() ? nullptr : "NONE");
  }
}

TEST(Phylip, MalformedFilesAreRefused) {
  const struct {
    const char* source;
    const char* sentence;
  } cases[] = {
      {"errors/phylip_no_counts.phy",
       "\tError in \"<DATA>/errors/phylip_no_counts.phy\", line 1: expected the number of sequences and the number of "
       "sites, two whole numbers.\n"},
      {"errors/phylip_extra_line.phy",
       "\tError in \"<DATA>/errors/phylip_extra_line.phy\", line 4: the first line declares 2 sequences and this line "
       "holds one more.\n"},
  };
  for (const auto& c : cases) {
    const auto result = import_source(PHYLIP_FORMAT, c.source);
    EXPECT_EQ(result.ok, 0) << c.source;
    EXPECT_NE(result.log.find(c.sentence), std::string::npos) << result.log;
  }
}

// Microsatellites, several characters per allele, are refused: each
// character of a Phylip sequence is one site; so are DNA loci of several
// sites separated, which a sequence cannot tell apart.
TEST(Phylip, WriterOnProjects) {
  kavr_test::expect_written_goldens(PHYLIP_FORMAT, {{"token/both/dna_regions.kzp", "dna_regions.phy"},
                                                    {"run/microsat_islands.kzp", "microsat_islands.phy", 0},
                                                    {"run/dna_dashed_loci.kzp", "dna_dashed_loci.phy", 0}});
}

TEST(Phylip, GenotypeNamesAreCutAndKeptUnique) {
  TempFolder tmp;
  TempFolder::write(tmp.at("g.kzp"),
                    "[Profile]\n Title=\"g\"\n NbSamples=1\n GenotypicData=1\n GameticPhase=0\n DataType=DNA\n"
                    " LocusSeparator=NONE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=3\n"
                    " SampleData={\n individual 2 ACGT\n   ACGA\n individuals 1 ACCT\n   ACGT\n }\n");
  const auto result = convert_in(tmp.at(""), PROJECT_FORMAT, tmp.at("g.kzp"), PHYLIP_FORMAT, tmp.at("g.phy"));
  ASSERT_EQ(result.ok, 1) << result.log;
  // The note goes to the log: readers take anything before the count line for an error.
  EXPECT_NE(result.log.find("\tThe original data was of genotypic type and PHYLIP accepts only haplotypic data. We "
                            "have therefore made two dummy haplotypes with each genotype.\n"),
            std::string::npos)
      << result.log;
  EXPECT_EQ(read_whole_file(tmp.at("g.phy")),
            "6     4\n"
            "indivi00  ACGT\n"
            "indivi01  ACGA\n"
            "indivi10  ACGT\n"
            "indivi11  ACGA\n"
            "indivi00_1 ACCT\n"
            "indivi01_2 ACGT\n");
  // Each name written is logged beside the genotype's own.
  EXPECT_NE(result.log.find("\tName changed: \"individual\" is written \"indivi00\".\n"
                            "\tName changed: \"individual\" is written \"indivi01\".\n"
                            "\tName changed: \"individual\" is written \"indivi10\".\n"
                            "\tName changed: \"individual\" is written \"indivi11\".\n"
                            "\tName changed: \"individuals\" is written \"indivi00_1\".\n"
                            "\tName changed: \"individuals\" is written \"indivi01_2\".\n"),
            std::string::npos)
      << result.log;
}

}  // namespace
