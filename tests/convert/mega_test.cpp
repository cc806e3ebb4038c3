// Mega files: the reader on interleaved blocks with comments, header lines
// and a matrix after the sequences, its refusals, and the writer: the
// refusal of data with a locus separator, sequence names kept unique and one
// matrix row per written sequence, from its haplotype's row.
#include "convert/mega.h"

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

TEST(Mega, CommentsLeaveTheSequence) {
  EXPECT_EQ(without_mega_comments("ACGT\"a comment\"TTA"), "ACGTTTA");
  EXPECT_EQ(without_mega_comments("AC\"open to the end"), "AC");
  EXPECT_EQ(without_mega_comments("ACGT"), "ACGT");
}

TEST(Mega, ReaderWritesProjectText) {
  const auto result = import_source(MEGA_FORMAT, "mega/interleaved.meg");
  ASSERT_EQ(result.ok, 1) << result.log;
  expect_golden_text(result.text, "mega_interleaved.kzp");
  EXPECT_EQ(result.log, "\tReading  <DATA>/mega/interleaved.meg ...\tdone.\n");
}

// A well-formed file (one line a sequence, the sample's name, a matrix) converts
// whole: every sequence and every distance. After one blank line a line of
// distances only is the matrix's row 2, never the sample's name.
TEST(Mega, WellFormedFileConvertsWhole) {
  const struct {
    const char* file;
    const char* sample;
  } cases[] = {{"sequential.meg", "Lake"}, {"one_blank.meg", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempFolder tmp;
    const auto result = convert_in(tmp.at(""), MEGA_FORMAT, (convert_data() / "mega" / c.file).string(),
                                   PROJECT_FORMAT, tmp.at("s.kzp"));
    ASSERT_EQ(result.ok, 1) << result.log;
    Project p;
    ASSERT_EQ(open_project(p, tmp.at("s.kzp")), 1);
    EXPECT_EQ(gene_copies(p), (std::vector<std::vector<GeneCopy>>{{split_loci("ACGTTTAGGA", 0),
                                                                    split_loci("ACGTTCAGGA", 0),
                                                                    split_loci("ACCTTCAGGT", 0)}}));
    ASSERT_EQ(p.samples.populations.item_count, 1);
    EXPECT_STREQ(p.samples.populations.slots[0]->name.text, c.sample);
    // The converter's reader of projects keeps distances in single precision.
    ASSERT_EQ(p.distance_matrix.dim, 3);
    EXPECT_FLOAT_EQ(p.distance_matrix(1, 0), 0.1);
    EXPECT_FLOAT_EQ(p.distance_matrix(2, 0), 0.2);
    EXPECT_FLOAT_EQ(p.distance_matrix(2, 1), 0.3);
    // No other reading fits: nothing to warn of.
    EXPECT_EQ(result.log.find("Warning"), std::string::npos) << result.log;
  }
}

// With two sequences the line after one blank line reads either way: as the
// one distance, which it stays, or as the sample's name. The log says so at
// its line, and how to make it a name.
TEST(Mega, OneDistanceThatCouldNameTheSampleIsSaid) {
  const struct {
    const char* last;
    const char* sample;
    const char* matrix_row;  // in the project, or null
    bool warned;
  } cases[] = {{"2019", "", "2019 0.0", true}, {"pop 2019", "pop 2019", nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    TempFolder tmp;
    TempFolder::write(tmp.at("two.meg"), std::string("#mega\nTITLE: t\n#s1 ACGTACGT\n#s2 ACGTACGA\n\n") + c.last + "\n");
    const auto result = import_source(MEGA_FORMAT, tmp.at("two.meg"));
    ASSERT_EQ(result.ok, 1) << result.log;
    EXPECT_NE(result.text.find("SampleName=\"" + std::string(c.sample) + "\"\n"), std::string::npos) << result.text;
    EXPECT_EQ(result.text.find("[[DistanceMatrix]]") != std::string::npos, c.matrix_row != nullptr) << result.text;
    if (c.matrix_row) {
      EXPECT_NE(result.text.find(std::string("\n") + c.matrix_row + "\n"), std::string::npos) << result.text;
    }
    const std::string warning =
        "\tWarning in \"" + tmp.at("two.meg") +
        "\", line 6: the line after one blank line after the sequences holds distances only: it is read as the "
        "distance of \"s2\" to \"s1\", the row 2 of the distance matrix (the first, empty, left out), not as the "
        "sample's name. To read it as the sample's name, write a word that is no number in it (\"pop 2019\").\n";
    EXPECT_EQ(result.log.find(warning) != std::string::npos, c.warned) << result.log;
  }
}

TEST(Mega, MalformedFilesAreRefused) {
  const struct {
    const char* source;
    const char* sentence;
  } cases[] = {
      {"errors/mega_first_line.meg",
       "\tError in \"<DATA>/errors/mega_first_line.meg\", line 1: expected \"#mega\", the first line of a Mega "
       "file.\n"},
      {"errors/mega_no_sequence.meg",
       "\tError in \"<DATA>/errors/mega_no_sequence.meg\", line 3: the file ends before its first sequence, a line "
       "beginning with \"#\".\n"},
      // After one blank line, a line of distances only begins the matrix.
      {"errors/mega_one_blank_cut.meg",
       "\tError in \"<DATA>/errors/mega_one_blank_cut.meg\", line 8: the distance matrix ends after its row 2; "
       "expected 3 rows, one a sequence (the first, empty, left out) (the line 8, after one blank line after the "
       "sequences, holds distances only: it is read as the row 2 of the matrix, not as the sample's name).\n"},
      // A triangle written with its diagonal, with or without its first row.
      {"errors/mega_diagonal.meg",
       "\tError in \"<DATA>/errors/mega_diagonal.meg\", line 12: the distance matrix is written with its diagonal: "
       "each of its lines from line 10 on holds one distance more than its row of a Mega triangle and ends in 0, "
       "the distance of a sequence to itself. A Mega triangle has no diagonal (its first row, empty, is left out): "
       "leave out its first line (\"0\") and the 0 that ends each other line.\n"},
      {"errors/mega_diagonal_first_row_out.meg",
       "\tError in \"<DATA>/errors/mega_diagonal_first_row_out.meg\", line 8: the distance matrix is written with "
       "its diagonal: each of its lines from line 8 on holds one distance more than its row of a Mega triangle and "
       "ends in 0, the distance of a sequence to itself. A Mega triangle has no diagonal (its first row, empty, is "
       "left out): leave out the 0 that ends each line.\n"},
      {"errors/mega_number_named.meg",
       "\tError in \"<DATA>/errors/mega_number_named.meg\", line 10: the row 3 of the distance matrix holds 1 "
       "distance; expected 2, one a sequence before it, and 3 rows, one a sequence (the first, empty, left out) (the "
       "line 8, after one blank line after the sequences, holds distances only: it is read as the row 2 of the "
       "matrix, not as the sample's name).\n"},
  };
  for (const auto& c : cases) {
    const auto result = import_source(MEGA_FORMAT, c.source);
    EXPECT_EQ(result.ok, 0) << c.source;
    EXPECT_NE(result.log.find(c.sentence), std::string::npos) << result.log;
  }
}

TEST(Mega, WriterOnProjects) {
  expect_written_goldens(MEGA_FORMAT, {{"convert/project/matrix_once.kzp", "matrix_once.meg"},
                                       {"convert/project/matrix_repeated.kzp", "matrix_repeated.meg"},
                                       {"token/both/standard_loci.kzp", "standard_loci.meg"},
                                       {"run/microsat_islands.kzp", "microsat_islands.meg", 0},
                                       {"run/dna_dashed_loci.kzp", "dna_dashed_loci.meg", 0}});
}

}  // namespace
