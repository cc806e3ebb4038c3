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

// The rows of the distance file as the run's line reader takes them: one a
// line, an empty line too, each holding its distances to the rows before it
// and then its diagonal or not; the project text holds every row with its
// diagonal. A row that does not fit, rows in blocks of columns, a matrix cut
// short or one row too many are refused at their line.
TEST(Quenzal, DistanceRowsAreCheckedAsARunReadsThem) {
  const std::string one_line = "a row stands on one line";
  const struct {
    const char* what;
    const char* distances;
    std::string expected;  // the matrix's rows in the project text, or the sentence of the refusal
    bool read;
  } cases[] = {
      {"whole triangle", "h1 h2 h3\n0\n1 0\n2 1 0\n", "h1 h2 h3\n0\n1 0\n2 1 0\n}\n", true},
      {"without the diagonal", "h1 h2 h3\n\n1\n2.5 1e-1\n\n", "h1 h2 h3\n0\n1 0\n2.5 1e-1 0\n}\n", true},
      {"the diagonal in some rows", "h1 h2 h3\n0\n1\n2 1 0\n", "h1 h2 h3\n0\n1 0\n2 1 0\n}\n", true},
      {"two blocks of columns", "h1 h2 h3 h4\n0\n1 0\n2 1\n3 2\n\n0\n1 0\n",
       "line 5: the row 4 of the distance matrix holds 2 distances; expected 3 (without its diagonal) or 4 (with "
       "it): " + one_line + ", and the file's 6 lines of distances hold its 4 rows in blocks of columns, which a "
       "run does not read.\n",
       false},
      {"a row cut", "h1 h2 h3\n0\n1 0\n2\n",
       "line 4: the row 3 of the distance matrix holds 1 distance; expected 2 (without its diagonal) or 3 (with "
       "it): " + one_line + ".\n",
       false},
      {"an empty line among the rows", "h1 h2 h3\n0\n\n1 0\n2 1 0\n",
       "line 3: the row 2 of the distance matrix holds 0 distances; expected 1 (without its diagonal) or 2 (with "
       "it): " + one_line + ".\n",
       false},
      {"a row too long", "h1 h2 h3\n0\n1 0 0\n2 1 0\n",
       "line 3: the row 2 of the distance matrix holds 3 distances; expected 1 (without its diagonal) or 2 (with "
       "it).\n",
       false},
      {"a whole row missing", "h1 h2 h3\n0\n1 0\n",
       "line 3: the distance matrix ends after its row 2; its first line names 3 haplotypes, one row each.\n", false},
      {"one row too many", "h1 h2\n0\n1 0\n2 1\n",
       "line 4: the distance matrix holds its 2 rows, one a label of its first line, before this line; expected no "
       "more: " + one_line + " (a file in blocks of columns holds more lines than rows).\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    TempFolder::write(tmp.at("d.dis"), c.distances);
    const auto result = import_source(QUENZAL_FORMAT, "quenzal/groups.grp", [&](imp_exp& q) {
      quenzal_set(q);
      q.distance_file = tmp.at("d.dis");
    });
    if (c.read) {
      EXPECT_EQ(result.ok, 1) << result.log;
      EXPECT_NE(result.text.find("MatrixData={\n" + c.expected), std::string::npos) << result.text;
    } else {
      EXPECT_EQ(result.ok, 0);
      EXPECT_NE(result.log.find("\tError in \"" + tmp.at("d.dis") + "\", " + c.expected), std::string::npos)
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
