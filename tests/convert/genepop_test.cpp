// GenePop files: the reader on a file with the layout's edge cases (with and
// without diploid genotypes), its refusal of a file without "POP", the
// separator test, and the writer on genotypic and haplotypic projects,
// 3-digit codes where a locus has more than 99 alleles.
#include "convert/genepop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
    bool ok;
    int first, second;
  } cases[] = {{"0105", true, 1, 5}, {"0000", true, 0, 0}, {"120204", true, 120, 204},
               {"0a05", true, 0, 5}, {"010", false, 0, 0}, {"0101,0203", false, 0, 0}};
  for (const auto& c : cases) {
    int a = -1, b = -1;
    EXPECT_EQ(genepop_token_codes(c.token, a, b), c.ok) << c.token;
    if (c.ok) {
      EXPECT_EQ(std::make_pair(a, b), std::make_pair(c.first, c.second)) << c.token;
    }
  }
}

TEST(GenePop, ReaderWritesProjectText) {
  for (int diploid : {1, 0}) {
    const auto result =
        import_source(GENEPOP_FORMAT, "genepop/edge.gen", [&](imp_exp& c) { c.genepop_genotypic = diploid; });
    ASSERT_EQ(result.ok, 1) << result.log;
    expect_golden_text(result.text, diploid ? "genepop_edge_diploid.kzp" : "genepop_edge_haploid.kzp");
    EXPECT_EQ(result.log,
              "\tReading  <DATA>/genepop/edge.gen ...\n"
              "\tWarning in \"<DATA>/genepop/edge.gen\", line 12: the genotype \"0101,0203\" has neither 4 nor 6 "
              "characters; it is read as missing data.\n"
              "\tdone.\n");
  }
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
  EXPECT_NE(written.find("\ni0, 002003 002002 \n"), std::string::npos) << written.substr(0, 200);
  EXPECT_NE(written.find("\ni59, 120121 002002 \n"), std::string::npos);
}

}  // namespace
