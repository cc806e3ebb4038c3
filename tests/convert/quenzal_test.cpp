// Quenzal file sets: the reader on a group file with its population and
// distance files (the matrix written inline), its refusals, and the writer's
// files beside the target, named from a safe prefix, never over a file the
// conversion read.
#include "convert/quenzal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "convert/imp_exp.h"
#include "support/converter.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace kavr_test;

namespace {

std::string quenzal_file(const char* name) { return (convert_data() / "quenzal" / name).string(); }

void quenzal_set(imp_exp& c) {
  c.distance_file = quenzal_file("dist.dis");
  c.population_prefix = quenzal_file("Sw");
}

TEST(Quenzal, ReaderWritesProjectText) {
  const auto result = import_source(QUENZAL_FORMAT, "quenzal/groups.grp", quenzal_set);
  ASSERT_EQ(result.ok, 1) << result.log;
  expect_golden_text(result.text, "quenzal_groups.kzp");

  // The distance file is also looked up in the program folder.
  const auto again = import_source(QUENZAL_FORMAT, "quenzal/groups.grp", [](imp_exp& c) {
    quenzal_set(c);
    c.program_folder = (convert_data() / "quenzal").string() + "/";
    c.distance_file = "dist.dis";
  });
  EXPECT_EQ(again.ok, 1) << again.log;
}

TEST(Quenzal, MalformedSetsAreRefused) {
  const struct {
    const char* groups;
    const char* distance;
    const char* sentence;
  } cases[] = {
      {"errors/quenzal_count.grp", "dist.dis",
       "\tError in \"<DATA>/errors/quenzal_count.grp\", line 1: expected the number of groups at the start of the "
       "line, then the title.\n"},
      {"errors/quenzal_ok.grp", "nothere.dis",
       "\tError in \"<DATA>/quenzal/nothere.dis\": the distance-matrix file cannot be opened (nor in the program "
       "folder).\n"},
      {"errors/quenzal_missing_pop.grp", "dist.dis",
       "\tError in \"<DATA>/quenzal/Swpop9.pop\": the population file of \"pop9\" cannot be opened (nor in the "
       "program folder).\n"},
      {"errors/quenzal_dots.grp", "dist.dis",
       "\tError in \"<DATA>/errors/quenzal_dots.grp\", line 2: the population name \"../pop1\" holds \"/\" or "
       "\"..\"; expected a plain name.\n"},
  };
  for (const auto& c : cases) {
    const auto result = import_source(QUENZAL_FORMAT, c.groups, [&](imp_exp& q) {
      quenzal_set(q);
      q.distance_file = quenzal_file(c.distance);
    });
    EXPECT_EQ(result.ok, 0) << c.groups;
    EXPECT_NE(result.log.find(c.sentence), std::string::npos) << result.log;
  }
}

// The rows of the distance file as the project reader walks them: the
// lower triangle row by row, or in blocks of columns, the first row of a
// block that stops right before its diagonal fixing the block's width. A row
// that does not fit, a matrix cut short or one row too many is refused at
// its line.
TEST(Quenzal, DistanceRowsAreCheckedAsTheProjectReaderWalksThem) {
  const struct {
    const char* what;
    const char* distances;
    const char* sentence;  // empty: read
  } cases[] = {
      {"whole triangle", "h1 h2 h3\n0\n1 0\n2 1 0\n", ""},
      {"two blocks of columns", "h1 h2 h3\n0\n1 0\n2 1\n0\n", ""},
      {"last row cut", "h1 h2 h3\n0\n1 0\n2 1\n",
       "line 4: the row 3 of the distance matrix holds 2 distances; expected 3 with the diagonal, as no block of "
       "further columns follows.\n"},
      {"whole row missing", "h1 h2 h3\n0\n1 0\n",
       "line 3: the distance matrix ends after its row 2; its first line names 3 haplotypes, one row each.\n"},
      {"second block cut", "h1 h2 h3 h4\n0\n1 0\n2 1\n3 2\n\n0\n",
       "line 7: the distance matrix ends after 1 of the rows 3 to 4 of its block of the columns from 3 on: the row 3 "
       "(line 4), which stops right before its diagonal, makes the rows blocks of columns.\n"},
      {"row wider than its block", "h1 h2 h3 h4\n0\n1 0\n2 1\n3 2 1\n",
       "line 5: the row 4 of the distance matrix holds 3 distances; expected 2: the row 3 (line 4), which stops "
       "right before its diagonal, makes the rows blocks of 2 columns.\n"},
      {"row too long in the second block", "h1 h2 h3 h4\n0\n1 0\n2 1\n3 2\n0\n1 0 0\n",
       "line 7: the row 4 of the distance matrix holds 3 distances in its block of the columns from 3 on; expected 2 "
       "with the diagonal.\n"},
      {"one row too many", "h1 h2\n0\n1 0\n2 1\n",
       "line 4: the distance matrix holds its 2 rows, one a label of its first line, before this line; expected no "
       "more.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    TempFolder::write(tmp.at("d.dis"), c.distances);
    const auto result = import_source(QUENZAL_FORMAT, "quenzal/groups.grp", [&](imp_exp& q) {
      quenzal_set(q);
      q.distance_file = tmp.at("d.dis");
    });
    if (*c.sentence == '\0') {
      EXPECT_EQ(result.ok, 1) << result.log;
    } else {
      EXPECT_EQ(result.ok, 0);
      EXPECT_NE(result.log.find("\tError in \"" + tmp.at("d.dis") + "\", " + c.sentence), std::string::npos)
          << result.log;
    }
  }
}

TEST(Quenzal, PrefixStaysInTheFolder) {
  EXPECT_EQ(quenzal_prefix("pop A"), "pop_A");
  EXPECT_EQ(quenzal_prefix("../etc/x"), "___et");
  EXPECT_EQ(quenzal_prefix("Lake"), "Lake");
}

TEST(Quenzal, WriterMakesTheSetBesideTheTarget) {
  TempFolder tmp;
  const std::string dir = tmp.at("");
  fs::create_directory(dir + "out");
  const std::string source = (fs::path(KAVR_TEST_DATA) / "token" / "both" / "dna_regions.kzp").string();
  auto result = convert_in(dir, PROJECT_FORMAT, source, QUENZAL_FORMAT, dir + "out/set.grp");
  ASSERT_EQ(result.ok, 1) << result.log;
  std::string files;
  for (const char* name : {"set.grp", "pop_A1.pop", "pop_A2.pop", "pop_A3.pop", "Defined In project file"})
    files += std::string("== ") + name + "\n" + read_whole_file(dir + "out/" + name);
  expect_golden_text(files, "dna_regions.quenzal");

  // Refusals: genotypes; no structure.
  expect_written_goldens(QUENZAL_FORMAT, {{"run/microsat_islands.kzp", "microsat_islands.grp", 0},
                                          {"token/both/standard_loci.kzp", "standard_loci.grp", 0}});

  // A file of the set that would replace one the conversion read.
  TempFolder::write(dir + "pop_A1.pop", "mine\n");
  TempFolder::write(dir + "p.kzp", kavr_test::replace_all(read_whole_file(source), "    SampleData = {\n      h1 3\n",
                                                          "    SampleData = EXTERN \"pop_A1.pop\"\n    XX = {\n"));
  result = convert_in(dir, PROJECT_FORMAT, dir + "p.kzp", QUENZAL_FORMAT, dir + "set.grp");
  EXPECT_EQ(result.ok, 0);
  EXPECT_EQ(read_whole_file(dir + "pop_A1.pop"), "mine\n");
}

}  // namespace
