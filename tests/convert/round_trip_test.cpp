// Round trips through every format on projects of ours: the project read
// back from the foreign file holds the same samples, counts and genotypes (up
// to the allele names a format imposes), and the matrix and groups where the
// format carries them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "convert/imp_exp.h"
#include "support/converter.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace kavr_test;

namespace {

// Exports a project to a foreign format, imports the result into a second project and compares the
// two. go loads the source into original, converts it to the file foreign, converts that to
// back.kzp and loads it into back; a failed step ends go, not the test that called it. The tests
// then compare gene copies, haplotype counts, groups or the matrix. Both projects live as long as
// the test, so tests that loop over fixtures, titles or formats clear both at the start of each
// turn.
class RoundTrip : public ::testing::Test {
 protected:
  TempFolder tmp;
  // Comes after tmp because members are initialised in declaration order and this one calls
  // tmp.at.
  const std::string dir = tmp.at("");
  Project original;
  Project back;

  // `fixture` (relative to the test data) into `code` and back into a
  // project, both read with the converter's reader.
  void go(const std::string& fixture, int code, const std::function<void(imp_exp&)>& read_back = nullptr) {
    const std::string source = (fs::path(KAVR_TEST_DATA) / fixture).string();
    ASSERT_EQ(open_project(original, source), 1) << fixture;
    const auto out = convert_in(dir, PROJECT_FORMAT, source, code, dir + "foreign");
    ASSERT_EQ(out.ok, 1) << out.log;
    // read_back reaches only this second conversion, which reads the foreign file; the export
    // above runs without it.
    const auto in = convert_in(dir, code, dir + "foreign", PROJECT_FORMAT, dir + "back.kzp", read_back);
    ASSERT_EQ(in.ok, 1) << in.log << read_whole_file(dir + "foreign");
    ASSERT_EQ(open_project(back, dir + "back.kzp"), 1) << read_whole_file(dir + "back.kzp");
    // Two projects without samples would compare equal, so both must hold at least one.
    ASSERT_GT(original.samples.populations.item_count, 0);
    ASSERT_EQ(back.samples.populations.item_count > 0, true);
  }
};

// Passed when the genotype tests read GenePop back. HaplotypesThroughGenePop leaves it out and
// expects GenotypicData 0.
void diploid(imp_exp& c) { c.genepop_genotypic = 1; }

TEST_F(RoundTrip, GenotypesThroughGenePop) {
  for (const char* fixture : {"run/microsat_islands.kzp", "convert/project/standard_genotypes.kzp",
                              "convert/crosscheck/same_last_diploid.kzp"}) {
    SCOPED_TRACE(fixture);
    original.clean_up();
    back.clean_up();
    go(fixture, GENEPOP_FORMAT, diploid);
    // canonical on both sides sets aside the allele names, which GenePop imposes.
    EXPECT_EQ(canonical(gene_copies(back)), canonical(gene_copies(original)));
  }
}

TEST_F(RoundTrip, GenotypesThroughGenePopWithThreeDigits) {
  // Over both samples the first locus has the alleles 100 to 219, 120 in all, more than the 99
  // that two digits can number beside 00 for missing data.
  std::string project =
      "[Profile]\n Title=\"many\"\n NbSamples=2\n GenotypicData=1\n GameticPhase=0\n DataType=MICROSAT\n"
      " LocusSeparator=WHITESPACE\n MissingData='?'\n[Data]\n [[Samples]]\n";
  for (int s = 0; s < 2; ++s) {
    project += " SampleName=\"s" + std::to_string(s) + "\"\n SampleSize=60\n SampleData={\n";
    // An individual takes two rows, one per gene copy. For i = 3 in sample 1 they carry 107 7 and
    // 107 8; for i = 0, 7 and so on to 56 the second row ends in a missing allele.
    for (int i = 0; i < 60; ++i)
      project += " i" + std::to_string(i) + " 1 " + std::to_string(100 + 2 * i + s) + " 7\n   " +
                 std::to_string(101 + 2 * i) + (i % 7 ? " 8\n" : " ?\n");
    project += " }\n";
  }
  TempFolder::write(dir + "many.kzp", project);
  const auto out = convert_in(dir, PROJECT_FORMAT, dir + "many.kzp", GENEPOP_FORMAT, dir + "many.gen");
  ASSERT_EQ(out.ok, 1) << out.log;
  const auto in = convert_in(dir, GENEPOP_FORMAT, dir + "many.gen", PROJECT_FORMAT, dir + "back.kzp", diploid);
  ASSERT_EQ(in.ok, 1) << in.log;
  ASSERT_EQ(open_project(original, dir + "many.kzp"), 1);
  ASSERT_EQ(open_project(back, dir + "back.kzp"), 1);
  EXPECT_EQ(canonical(gene_copies(back)), canonical(gene_copies(original)));
}

TEST_F(RoundTrip, GenotypesThroughBiosys) {
  for (const char* fixture : {"run/microsat_islands.kzp", "convert/project/standard_genotypes.kzp"}) {
    SCOPED_TRACE(fixture);
    original.clean_up();
    back.clean_up();
    go(fixture, BIOSYS_FORMAT);
    // The allele names stay.
    EXPECT_EQ(gene_copies(back), gene_copies(original));
  }
}

// A Biosys file's first line is its title: an empty title (or one a "#"
// empties) leaves it empty, and the file reads back.
TEST_F(RoundTrip, UntitledGenotypesThroughBiosys) {
  const std::string project = read_whole_file(fs::path(KAVR_TEST_DATA) / "convert/project/standard_genotypes.kzp");
  for (const char* title : {"Title = \"\"", "Title = # to be given"}) {
    SCOPED_TRACE(title);
    original.clean_up();
    back.clean_up();
    TempFolder::write(dir + "untitled.kzp", replace_all(project, "Title = \"Standard genotypes\"", title));
    const auto out = convert_in(dir, PROJECT_FORMAT, dir + "untitled.kzp", BIOSYS_FORMAT, dir + "untitled.bio");
    ASSERT_EQ(out.ok, 1) << out.log;
    // The newline that ends the empty title, then the five characters that open the second line.
    EXPECT_EQ(read_whole_file(dir + "untitled.bio").substr(0, 6), "\nNOTU=");
    const auto in = convert_in(dir, BIOSYS_FORMAT, dir + "untitled.bio", PROJECT_FORMAT, dir + "back.kzp");
    ASSERT_EQ(in.ok, 1) << in.log;
    ASSERT_EQ(open_project(original, dir + "untitled.kzp"), 1);
    ASSERT_EQ(open_project(back, dir + "back.kzp"), 1);
    EXPECT_EQ(gene_copies(back), gene_copies(original));
  }
}

TEST_F(RoundTrip, HaplotypesThroughGenePop) {
  for (const char* fixture : {"token/both/dna_regions.kzp", "convert/crosscheck/same_last.kzp"}) {
    SCOPED_TRACE(fixture);
    original.clean_up();
    back.clean_up();
    go(fixture, GENEPOP_FORMAT);
    EXPECT_EQ(back.profile.GenotypicData, 0);
    EXPECT_EQ(canonical(gene_copies(back)), canonical(gene_copies(original)));
  }
}

TEST_F(RoundTrip, HaplotypesThroughPhylipAndMega) {
  for (int code : {PHYLIP_FORMAT, MEGA_FORMAT}) {
    SCOPED_TRACE(code);
    original.clean_up();
    back.clean_up();
    go("token/both/dna_regions.kzp", code);
    // One alignment: the samples merged.
    EXPECT_EQ(back.samples.populations.item_count, 1);
    EXPECT_EQ(gene_copies(back), gene_copies(original, true));
  }
}

// Row by row with the diagonal: dimension 3 gives (0,0), (1,0), (1,1), (2,0), (2,1), (2,2).
// Matrices of different dimensions give lists of different lengths and so compare unequal.
std::vector<double> lower_triangle(const DistMat& m) {
  std::vector<double> values;
  for (int i = 0; i < m.dim; ++i)
    for (int j = 0; j <= i; ++j) values.push_back(m(i, j));
  return values;
}

TEST_F(RoundTrip, MatrixThroughMega) {
  go("convert/project/matrix_once.kzp", MEGA_FORMAT);
  EXPECT_EQ(gene_copies(back), gene_copies(original));
  EXPECT_EQ(lower_triangle(back.distance_matrix), lower_triangle(original.distance_matrix));
  EXPECT_EQ(back.distance_matrix.label_count, 3);
}

// Per sample its haplotype identifiers with their counts; per group the
// positions of its samples.
std::vector<std::vector<std::pair<std::string, int>>> counts(const Project& p) {
  std::vector<std::vector<std::pair<std::string, int>>> samples;
  for (int s = 0; s < p.samples.populations.item_count; ++s) {
    samples.emplace_back();
    const Population& sample = *p.samples.populations.slots[s];
    for (int k = 0; k < sample.haplotypes.item_count; ++k)
      samples.back().emplace_back(sample.haplotypes.slots[k]->definition->id.text, sample.haplotypes.slots[k]->count);
  }
  return samples;
}

// Members are found by address, since a group's slots point to the same objects as
// populations.slots. Addresses differ between two projects, but the positions returned can be
// compared. They follow the group's own order, and a member that matches no population is left
// out.
std::vector<std::vector<int>> groups(const Project& p) {
  std::vector<std::vector<int>> result;
  for (int g = 0; g < p.structure.NbGroups; ++g) {
    result.emplace_back();
    for (int k = 0; k < p.structure.Groups[g].item_count; ++k)
      for (int s = 0; s < p.samples.populations.item_count; ++s)
        if (p.samples.populations.slots[s] == p.structure.Groups[g].slots[k]) result.back().push_back(s);
  }
  return result;
}

TEST_F(RoundTrip, FrequenciesWithStructureAndMatrixThroughQuenzal) {
  // A Quenzal project is spread over several files, so the import must be told the matrix file and
  // the prefix of the population files beside the main one.
  go("convert/project/frequency_structure.kzp", QUENZAL_FORMAT, [&](imp_exp& c) {
    c.distance_file = dir + "Defined In project file";
    c.population_prefix = dir + "first";
  });
  EXPECT_EQ(counts(back), counts(original));
  EXPECT_EQ(groups(back), groups(original));
  // Two projects that had both lost their groups would pass the line above; the literal fixes
  // samples 0 and 1 in the first group and 2 in the second.
  EXPECT_EQ(groups(back), (std::vector<std::vector<int>>{{0, 1}, {2}}));
  EXPECT_EQ(lower_triangle(back.distance_matrix), lower_triangle(original.distance_matrix));
  ASSERT_EQ(back.distance_matrix.label_count, 3);
  EXPECT_STREQ(back.distance_matrix.labels[2].text, "z");
}

}  // namespace
