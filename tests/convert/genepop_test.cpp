// GenePop files: the reader on a file with the layout's edge cases (with and
// without diploid genotypes), its refusal of a file without "POP", the
// separator test, and the writer on genotypic and haplotypic projects,
// 3-digit codes where a locus has more than 99 alleles.
#include "convert/genepop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/imp_exp.h"
#include "support/converter.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace kavr_test;

namespace {

TEST(GenePop, SeparatorIsACommaLessLineStartingWithPop) {
  const struct {
    const char* line;
    bool separator;
  } cases[] = {{"POP", true},           {"pop", true},    {"  Pop \t", true},
               {"POP  # second", true}, {"Hpop1", false}, {"Population", false},
               {"pop5, 0101", false},   {"", false},      {"POPS", false}};
  for (const auto& c : cases) EXPECT_EQ(is_genepop_separator(c.line), c.separator) << '"' << c.line << '"';
}

TEST(GenePop, TokenCodes) {
  const struct {
    const char* token;
    int read;
    int first, second;
  } cases[] = {{"0105", GENOTYPE_READ, 1, 5},          {"0000", GENOTYPE_READ, 0, 0},
               {"120204", GENOTYPE_READ, 120, 204},    {"0a05", GENOTYPE_NOT_A_NUMBER, 0, 5},
               {"0A02", GENOTYPE_NOT_A_NUMBER, 0, 2},  {"12x456", GENOTYPE_NOT_A_NUMBER, 0, 456},
               {"010", GENOTYPE_ONE_CODE, 10, 0},      {"03", GENOTYPE_ONE_CODE, 3, 0},
               {"0a", GENOTYPE_NOT_A_NUMBER, 0, 0},    {"3", GENOTYPE_WRONG_LENGTH, 0, 0},
               {"01010", GENOTYPE_WRONG_LENGTH, 0, 0}, {"0101,0203", GENOTYPE_WRONG_LENGTH, 0, 0}};
  for (const auto& c : cases) {
    int a = -1, b = -1;
    EXPECT_EQ(genepop_token_codes(c.token, a, b), c.read) << c.token;
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(c.first, c.second)) << c.token;
  }
}

TEST(GenePop, ReaderWritesProjectText) {
  const auto diploid =
      import_source(GENEPOP_FORMAT, "genepop/edge.gen", [&](imp_exp& c) { c.genepop_genotypic = 1; });
  ASSERT_EQ(diploid.ok, 1) << diploid.log;
  expect_golden_text(diploid.text, "genepop_edge_diploid.kzp");
  // Each individual's name takes "_" and its number in its sample; the log quotes it as written.
  EXPECT_EQ(diploid.log,
            "\tReading  <DATA>/genepop/edge.gen ...\n"
            "\tWarning in \"<DATA>/genepop/edge.gen\", line 1: the title \"Two \"island\" samples\" holds a quotation "
            "mark, which ends the quoted text in a project file; a title is free text, so \"#\" and quotation marks in "
            "it are written as blanks: \"Two  island  samples\".\n"
            "\tName changed: \"ind 1\" (line 5) is written \"ind1_1\".\n"
            "\tName changed: \"ind2\" (line 6) is written \"ind2_2\".\n"
            "\tName changed: \"pop5\" (line 8) is written \"pop5_3\".\n"
            "\tName changed: \"x1\" (line 11) is written \"x1_1\".\n"
            "\tWarning in \"<DATA>/genepop/edge.gen\", line 12: the genotype \"0101,0203\" has neither 4 nor 6 "
            "characters of digits; it is read as missing data.\n"
            "\tName changed: \"x2\" (line 12) is written \"x2_2\".\n"
            "\tdone.\n");
  // Haploid: one allele and "00" per genotype, as the writer writes haplotypes.
  const auto haploid = import_source(GENEPOP_FORMAT, "genepop/haploid.gen");
  ASSERT_EQ(haploid.ok, 1) << haploid.log;
  expect_golden_text(haploid.text, "genepop_haploid.kzp");
  EXPECT_EQ(haploid.log,
            "\tReading  <DATA>/genepop/haploid.gen ...\n"
            "\tName changed: \"h1\" (line 5) is written \"h1_1\".\n"
            "\tName changed: \"h2\" (line 6) is written \"h2_2\".\n"
            "\tName changed: \"h3\" (line 8) is written \"h3_1\".\n"
            "\tdone.\n");
}

TEST(GenePop, TabsSeparateGenotypes) {
  const auto result =
      import_source(GENEPOP_FORMAT, "genepop/lakes.gen", [&](imp_exp& c) { c.genepop_genotypic = 1; });
  ASSERT_EQ(result.ok, 1) << result.log;
  EXPECT_NE(result.text.find("                     north1_1   1  12 10 15 \n"
                             "                                   14 10 15 \n"),
            std::string::npos)
      << result.text;
  EXPECT_EQ(result.log.find("Warning"), std::string::npos) << result.log;
}

TEST(GenePop, FileWithoutPopLineIsRefused) {
  const auto result = import_source(GENEPOP_FORMAT, "errors/genepop_no_pop.gen");
  EXPECT_EQ(result.ok, 0);
  EXPECT_EQ(result.log,
            "\tReading  <DATA>/errors/genepop_no_pop.gen ...\n"
            "\tError in \"<DATA>/errors/genepop_no_pop.gen\", line 4: the file ends without a line \"POP\" that "
            "opens the first sample.\n");
}

TEST(GenePop, WriterOnProjects) {
  kavr_test::expect_written_goldens(GENEPOP_FORMAT, {{"token/both/standard_loci.kzp", "standard_loci.gen"},
                                                     {"token/both/dna_regions.kzp", "dna_regions.gen"},
                                                     {"run/microsat_islands.kzp", "microsat_islands.gen"}});
}

TEST(GenePop, MoreThan99AllelesGiveThreeDigitsThroughout) {
  TempFolder tmp;
  std::string project =
      "[Profile]\n Title=\"many alleles\"\n NbSamples=1\n GenotypicData=1\n GameticPhase=0\n DataType=MICROSAT\n"
      " LocusSeparator=WHITESPACE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=60\n"
      " SampleData={\n";
  for (int i = 0; i < 60; ++i)
    project += " i" + std::to_string(i) + " 1 " + std::to_string(100 + 2 * i) + " 7\n   " +
               std::to_string(101 + 2 * i) + " 7\n";
  project += " }\n";
  TempFolder::write(tmp.at("many.kzp"), project);
  const auto result = convert_in(tmp.at(""), PROJECT_FORMAT, tmp.at("many.kzp"), GENEPOP_FORMAT, tmp.at("many.gen"));
  ASSERT_EQ(result.ok, 1) << result.log;
  const std::string written = read_whole_file(tmp.at("many.gen"));
  // 120 alleles and the recessive-allele name at locus 1: codes up to 121.
  EXPECT_NE(written.find("\ni0_1, 002003 002002 \n"), std::string::npos) << written.substr(0, 200);
  EXPECT_NE(written.find("\ni59_60, 120121 002002 \n"), std::string::npos);
}

// A project of one sample whose first locus holds `names` in order, two a
// genotype (the last repeated where they are odd), and whose second locus
// holds "7" only.
std::string first_locus_project(std::vector<std::string> names) {
  if (names.size() % 2) names.push_back(names.back());
  const std::size_t individuals = names.size() / 2;
  std::string project =
      "[Profile]\n Title=\"codes\"\n NbSamples=1\n GenotypicData=1\n GameticPhase=0\n DataType=MICROSAT\n"
      " LocusSeparator=WHITESPACE\n MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=" +
      std::to_string(individuals) + "\n SampleData={\n";
  for (std::size_t i = 0; i < individuals; ++i)
    project += " i" + std::to_string(i) + " 1 " + names[2 * i] + " 7\n   " + names[2 * i + 1] + " 7\n";
  return project + " }\n";
}

// The names of `alleles` alleles, "?" the fourth where `missing` (so that
// the names after it take the positions after its own).
std::vector<std::string> allele_names(int alleles, bool missing) {
  std::vector<std::string> names;
  for (int k = 0; static_cast<int>(names.size()) < alleles; ++k)
    names.push_back(missing && k == 3 ? "?" : std::to_string(100 + k));
  return names;
}

// A locus of 9, 99, 100 and 999 alleles, the recessive-allele name among
// them, and the missing-data character as one allele name: every
// individual's codes are the positions of its alleles in the order they were
// met (the recessive-allele name first), printed as "%0*d" prints them, two
// digits or three where a locus has more than 99 alleles.
TEST(GenePop, CodesAreTheAllelesPositionsInTheWidthOfTheLargestLocus) {
  for (const int alleles : {9, 99, 100, 999}) {
    SCOPED_TRACE(std::to_string(alleles) + " alleles");
    // The names met at the first locus, in order: all but the recessive-allele name, "?" fourth.
    std::vector<std::string> names = allele_names(alleles - 1, true);
    if (names.size() % 2) names.push_back(names.back());
    const int individuals = static_cast<int>(names.size() / 2);
    TempFolder tmp;
    TempFolder::write(tmp.at("codes.kzp"), first_locus_project(names));
    const auto result =
        convert_in(tmp.at(""), PROJECT_FORMAT, tmp.at("codes.kzp"), GENEPOP_FORMAT, tmp.at("codes.gen"));
    ASSERT_EQ(result.ok, 1) << result.log;
    const int digits = alleles > 99 ? 3 : 2;
    auto formatted = [&](int code) {
      char text[16];
      std::snprintf(text, sizeof text, "%0*d", digits, code);
      return std::string(text);
    };
    // The recessive-allele name is 1, the names follow from 2, "?" is missing data.
    auto code_of = [&](const std::string& name) {
      if (name == "?") return 0;
      return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin()) + 2;
    };
    std::string expected = "Title line:\"codes\"\nLocus_1\nLocus_2\nPOP\n";
    for (int i = 0; i < individuals; ++i)
      expected += "i" + std::to_string(i) + "_" + std::to_string(i + 1) + ", " + formatted(code_of(names[2 * i])) +
                  formatted(code_of(names[2 * i + 1])) + " " + formatted(2) + formatted(2) + " \n";
    EXPECT_EQ(read_whole_file(tmp.at("codes.gen")), expected);
  }
}

// Sequences (no locus separator) share one table of their sites' alleles: each site's code is its character's
// place among the characters met at that site, in the order of the definitions, after the recessive-allele name
// that every locus begins with; "00" for the missing character,
// followed by "00" for the second allele; over more sites than a block of 64 and entries counted twice.
TEST(GenePop, SequenceSitesAreCodedByTheirCharactersPlaceAtTheSite) {
  const std::vector<std::string> sequences = [] {
    std::vector<std::string> made(4);
    std::uint32_t state = 7;
    for (std::string& s : made)
      for (int site = 0; site < 150; ++site) {
        state = state * 1103515245u + 12345u;
        s += "ACGT-?"[(state >> 16) % 6];
      }
    return made;
  }();
  std::string project =
      "[Profile]\n Title=\"sites\"\n NbSamples=1\n GenotypicData=0\n DataType=DNA\n LocusSeparator=NONE\n"
      " MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"s\"\n SampleSize=6\n SampleData={\n";
  for (std::size_t k = 0; k < sequences.size(); ++k)
    project += " h" + std::to_string(k) + " " + (k == 1 || k == 2 ? "2" : "1") + " " + sequences[k] + "\n";
  project += " }\n";
  TempFolder tmp;
  TempFolder::write(tmp.at("sites.kzp"), project);
  const auto result = convert_in(tmp.at(""), PROJECT_FORMAT, tmp.at("sites.kzp"), GENEPOP_FORMAT, tmp.at("sites.gen"));
  ASSERT_EQ(result.ok, 1) << result.log;

  std::string expected = "Title line:\"sites\"\n";
  for (int site = 1; site <= 150; ++site) expected += "Locus_" + std::to_string(site) + "\n";
  expected += "POP\n";
  int individual = 0;
  for (std::size_t k = 0; k < sequences.size(); ++k) {
    std::string codes;
    for (std::size_t site = 0; site < 150; ++site) {
      std::string met;
      for (std::size_t j = 0; j <= k; ++j)
        if (met.find(sequences[j][site]) == std::string::npos) met += sequences[j][site];
      const char c = sequences[k][site];
      // Code 1 is the recessive-allele name, allele 0 of every locus.
      const std::size_t code = c == '?' ? 0 : met.find(c) + 2;
      codes += std::string(1, static_cast<char>('0' + code / 10)) + static_cast<char>('0' + code % 10) + "00 ";
    }
    for (int copy = 0; copy < (k == 1 || k == 2 ? 2 : 1); ++copy)
      expected += "h" + std::to_string(k) + "_" + std::to_string(++individual) + " , " + codes + "\n";
  }
  EXPECT_EQ(read_whole_file(tmp.at("sites.gen")), expected);
}

// Code 001 is the recessive allele's slot, so 998 alleles are the most a
// locus takes: the 998th is written 999; one more, or 998 and the missing
// data, which keeps a position of its own, are refused in words that count
// the alleles as the data hold them.
TEST(GenePop, ALocusOfMoreThan998AllelesIsRefusedWithItsCount) {
  const std::string head =
      "  Impossible to write this data into GENEPOP format, because a locus has\n"
      "  more than 998 alleles besides the recessive allele (code 001), the most that\n"
      "  codes of three digits number: Locus_1 holds 999";
  const struct {
    const char* what;
    int alleles;
    bool missing;
    std::string refusal;  // empty: written
  } cases[] = {
      {"998 alleles", 998, false, ""},
      {"999 alleles", 999, false, head + ".\n"},
      {"998 alleles and the missing data", 999, true,
       head + ", the missing data \"?\" among them, which takes a number though written 000.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    TempFolder::write(tmp.at("codes.kzp"), first_locus_project(allele_names(c.alleles, c.missing)));
    const auto result =
        convert_in(tmp.at(""), PROJECT_FORMAT, tmp.at("codes.kzp"), GENEPOP_FORMAT, tmp.at("codes.gen"));
    if (c.refusal.empty()) {
      ASSERT_EQ(result.ok, 1) << result.log;
      EXPECT_NE(read_whole_file(tmp.at("codes.gen")).find(", 998999 002002 \n"), std::string::npos);
      continue;
    }
    EXPECT_EQ(result.ok, 0);
    EXPECT_EQ(read_whole_file(tmp.at("codes.gen")), c.refusal);
    std::string said = c.refusal;
    for (const char* layout : {"\n  ", "\n"}) said = replace_all(said, layout, layout[1] ? " " : "");
    EXPECT_NE(result.log.find("refused: " + said.substr(2)), std::string::npos) << result.log;
  }
}

}  // namespace
