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
// whole: every sequence and every distance.
TEST(Mega, WellFormedFileConvertsWhole) {
  TempFolder tmp;
  const auto result = convert_in(tmp.at(""), MEGA_FORMAT, (convert_data() / "mega" / "sequential.meg").string(),
                                 PROJECT_FORMAT, tmp.at("s.kzp"));
  ASSERT_EQ(result.ok, 1) << result.log;
  Project p;
  ASSERT_EQ(open_project(p, tmp.at("s.kzp")), 1);
  EXPECT_EQ(gene_copies(p), (std::vector<std::vector<GeneCopy>>{{split_loci("ACGTTTAGGA", 0),
                                                                  split_loci("ACGTTCAGGA", 0),
                                                                  split_loci("ACCTTCAGGT", 0)}}));
  // The converter's reader of projects keeps distances in single precision.
  ASSERT_EQ(p.distance_matrix.dim, 3);
  EXPECT_FLOAT_EQ(p.distance_matrix(1, 0), 0.1);
  EXPECT_FLOAT_EQ(p.distance_matrix(2, 0), 0.2);
  EXPECT_FLOAT_EQ(p.distance_matrix(2, 1), 0.3);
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
                                       {"run/microsat_islands.kzp", "microsat_islands.meg", 0}});
}

}  // namespace
