// Quenzal file sets: the reader on a group file with its population and
// distance files (the matrix written inline), its refusals, and the writer's
// files beside the target, named from a safe prefix, never over a file the
// conversion read.
#include "convert/quenzal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "convert/imp_exp.h"
#include "support/amova_run.h"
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
       "\tError in \"<DATA>/quenzal/nothere.dis\": the distance-matrix file cannot be opened: looked for "
       "\"nothere.dis\" in \"<DATA>/quenzal/\".\n"},
      {"errors/quenzal_missing_pop.grp", "dist.dis",
       "\tError in \"<DATA>/quenzal/Swpop9.pop\": the population file of \"pop9\" cannot be opened: looked for "
       "\"Swpop9.pop\" in \"<DATA>/quenzal/\".\n"},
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

// The rows of the distance file as the run's line reader takes them, with or
// without their diagonal for the whole matrix, but blank lines are no rows:
// each holds its distances to the rows before it and then its diagonal or
// not, the empty first row of a matrix without diagonals may be left out, and
// the project text holds every row with its diagonal. A row that does not
// fit, rows in blocks of columns, a matrix cut short, one row too many or an
// empty label line are refused at their line; a row holding more distances
// than its own is read up to them.
TEST(Quenzal, DistanceRowsAreCheckedAsARunReadsThem) {
  const std::string one_line = "a row stands on one line";
  const std::string row_names =
      "the row 1 of the distance matrix holds \"1\" as the distance of \"1\" to itself (distance #1); a distance to "
      "itself is 0: each row may begin with its label, as R's write.table writes rows unless row.names = FALSE; in "
      "this file the labels stand on the first line alone: write the matrix with row.names = FALSE.\n";
  const struct {
    const char* what;
    const char* distances;
    std::string expected;  // the matrix's rows in the project text, or the sentence of the refusal
    bool read;
  } cases[] = {
      {"whole triangle", "h1 h2 h3\n0\n1 0\n2 1 0\n", "h1 h2 h3\n0\n1 0\n2 1 0\n}\n", true},
      {"without the diagonal", "h1 h2 h3\n\n1\n2.5 1e-1\n\n", "h1 h2 h3\n0\n1 0\n2.5 1e-1 0\n}\n", true},
      {"without the diagonal, the empty first row left out", "h1 h2 h3\n1\n2.5 1e-1\n",
       "h1 h2 h3\n0\n1 0\n2.5 1e-1 0\n}\n", true},
      {"the diagonal in some rows", "h1 h2 h3\n0\n1\n2 1 0\n",
       "line 4: the row 3 of the distance matrix holds 3 distances; expected 2: the row 2 (line 3) holds 1 "
       "distance, so no row holds its diagonal (" + one_line + ").\n",
       false},
      {"two blocks of columns", "h1 h2 h3 h4\n0\n1 0\n2 1\n3 2\n\n0\n1 0\n",
       "line 4: the row 3 of the distance matrix holds 2 distances; expected 3: the row 2 (line 3) holds 2 "
       "distances, so every row holds its diagonal (" + one_line + ", and the file's 6 lines of distances hold "
       "its 4 rows in blocks of columns, which a run does not read).\n",
       false},
      {"a row cut", "h1 h2 h3\n0\n1 0\n2\n",
       "line 4: the row 3 of the distance matrix holds 1 distance; expected 3: the row 2 (line 3) holds 2 "
       "distances, so every row holds its diagonal (" + one_line + ").\n",
       false},
      {"an empty line among the rows", "h1 h2 h3\n0\n\n1 0\n2 1 0\n", "h1 h2 h3\n0\n1 0\n2 1 0\n}\n", true},
      {"rows without their diagonal that lost one", "h1 h2 h3 h4\n\n1\n2\n3 2 1\n",
       "line 4: the row 3 of the distance matrix holds 1 distance; expected 2: its 3 rows for 4 labels hold no "
       "diagonal (the empty first row left out), unless a row is missing (" + one_line + ").\n",
       false},
      {"an empty label line", "\n0\n1 0\n",
       "line 1: the first line holds no label; expected the labels of the haplotypes, separated by blanks or "
       "tabs, then the rows of the distance matrix.\n",
       false},
      // As the run reads it: up to its diagonal, with a warning.
      {"a row too long", "h1 h2 h3\n0\n1 0 0\n2 1 0\n", "h1 h2 h3\n0\n1 0\n2 1 0\n}\n", true},
      {"a whole row missing", "h1 h2 h3\n0\n1 0\n",
       "line 3: the distance matrix ends after its row 2; its first line names 3 haplotypes, one row each (its "
       "rows all end in 0, as rows with their diagonal do, so a row may be missing: a matrix without its diagonals "
       "whose rows all end in 0 cannot be told from one with its diagonals that lost a row, so write its rows with "
       "their diagonals).\n",
       false},
      {"two rows missing", "h1 h2 h3 h4\n0\n1 0\n",
       "line 3: the distance matrix ends after its row 2; its first line names 4 haplotypes, one row each.\n",
       false},
      {"a full square", "h1 h2 h3\n0 1 2\n1 0 1\n2 1 0\n", "h1 h2 h3\n0\n1 0\n2 1 0\n}\n", true},
      // A distance to itself is 0 as read; R's row names make it another, with or without the diagonal.
      {"diagonals written -0 and 0.00000", "h1 h2 h3\n-0\n1 0.00000\n2 1 0e1\n",
       "h1 h2 h3\n-0\n1 0.00000\n2 1 0e1\n}\n", true},
      {"R's row names with the diagonal", "1 2 3\n1 0  \n2 1 0 \n3 2 1 0\n", "line 2: " + row_names, false},
      {"R's row names without the diagonal", "1 2 3\n1   \n2 1  \n3 2 1 \n", "line 2: " + row_names, false},
      // A matrix without names: R numbers the rows from 1, whatever the column names above them.
      {"R's row numbers under labels that are words", "h1 h2 h3\n1 0 1 2\n2 1 0 1\n3 2 1 0\n",
       "line 2: " + replace_all(row_names, "of \"1\" to", "of \"h1\" to"), false},
      {"a diagonal of 0.5", "h1 h2 h3\n0\n1 0.5\n2 1 0\n",
       "line 3: the row 2 of the distance matrix holds \"0.5\" as the distance of \"h2\" to itself (distance #2); a "
       "distance to itself is 0.\n",
       false},
      {"one row too many for one label", "h1\n0\n1\n",
       "line 3: the distance matrix holds its 1 row, one a label of its first line, before this line; expected no "
       "more: " + one_line + " (a file in blocks of columns holds more lines than rows).\n",
       false},
      {"one row for two labels that holds a diagonal", "h1 h2\n1 0\n",
       "line 2: the row 2 of the distance matrix holds 2 distances; expected 1: its 1 row for 2 labels holds no "
       "diagonal (the empty first row left out), unless a row is missing (" + one_line + ").\n",
       false},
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

// A full square, as R's write.table writes one, is read as a run reads it:
// its lower triangle, with a warning a row that holds more.
TEST(Quenzal, AFullSquareIsReadAsItsLowerTriangle) {
  TempFolder tmp;
  TempFolder::write(tmp.at("d.dis"), "h1 h2 h3\n0 1 2\n1 0 1\n2 1 0\n");
  const auto result = import_source(QUENZAL_FORMAT, "quenzal/groups.grp", [&](imp_exp& q) {
    quenzal_set(q);
    q.distance_file = tmp.at("d.dis");
  });
  ASSERT_EQ(result.ok, 1) << result.log;
  EXPECT_NE(result.text.find("MatrixData={\nh1 h2 h3\n0\n1 0\n2 1 0\n}\n"), std::string::npos) << result.text;
  const std::string warning = "\tWarning in \"" + tmp.at("d.dis") + "\", line ";
  EXPECT_NE(result.log.find(warning + "2: the row holds 3 distances, 2 more than its own; they are not read: a run "
                                      "reads a full matrix as its lower triangle.\n"),
            std::string::npos)
      << result.log;
  EXPECT_NE(result.log.find(warning + "3: the row holds 3 distances, 1 more than its own;"), std::string::npos)
      << result.log;
  EXPECT_EQ(result.log.find(warning + "4:"), std::string::npos) << result.log;
}

// Population files are looked for by the prefix as it stands, then in the
// program folder: a set in a third folder, with a bare prefix, is refused
// naming both folders whole; with its folder in the prefix it converts. An
// absolute prefix names the only folder looked in, as given.
TEST(Quenzal, PopulationFilesAreLookedForWhereSaid) {
  TempFolder tmp;
  const std::string dir = tmp.at("");
  fs::create_directories(dir + "core");
  fs::create_directories(dir + "set");
  for (const char* name : {"groups.grp", "dist.dis", "Swpop1.pop", "Swpop2.pop", "Swpop3.pop"})
    fs::copy_file(quenzal_file(name), dir + "set/" + name);
  for (const std::string& prefix : {std::string("Sw"), dir + "set/Sw", dir + "none/Sw"}) {
    SCOPED_TRACE(prefix);
    const auto result = convert_in(dir + "core/", QUENZAL_FORMAT, dir + "set/groups.grp", PROJECT_FORMAT,
                                   dir + "set.kzp", [&](imp_exp& q) {
                                     q.distance_file = dir + "set/dist.dis";
                                     q.population_prefix = prefix;
                                   });
    if (prefix == "Sw") {
      EXPECT_EQ(result.ok, 0);
      const std::string sentence =
          "\tError in \"Swpop1.pop\": the population file of \"pop1\" cannot be opened: looked for \"Swpop1.pop\" in "
          "\"" + fs::current_path().string() + "/\" (the current folder) and in \"<TMP>/\" (the program folder); the prefix may hold "
          "the folder of the population files: \"" + dir + "set/Sw\" names those beside the group file.\n";
      EXPECT_NE(result.log.find(sentence), std::string::npos) << result.log;
    } else if (prefix.ends_with("none/Sw")) {
      EXPECT_EQ(result.ok, 0);
      EXPECT_NE(result.log.find("\tError in \"" + dir + "none/Swpop1.pop\": the population file of \"pop1\" cannot be "
                                "opened: looked for \"Swpop1.pop\" in \"" + dir + "none/\".\n"),
                std::string::npos)
          << result.log;
    } else {
      EXPECT_EQ(result.ok, 1) << result.log;
    }
  }
}

// Names between quotation marks (as R's write.table writes texts by default)
// are no labels of the matrix written without them, nor the other way round:
// said as such at the population file's line.
TEST(Quenzal, QuotedLabelsAreSaidAsSuch) {
  const struct {
    const char* what;
    const char* labels;
    const char* entry;
    const char* sentence;
  } cases[] = {
      {"quoted haplotypes", "h1 h2 h3", "\"h1\" 20",
       "line 2: the haplotype \"\"h1\"\" has no label in the distance matrix (\"<TMP>/d.dis\", line 1): it differs "
       "from the label \"h1\" only by quotation marks, which are part of a name in these files; write them "
       "without quotation marks.\n"},
      {"quoted labels", "\"h1\" \"h2\" \"h3\"", "h1 20",
       "line 2: the haplotype \"h1\" has no label in the distance matrix (\"<TMP>/d.dis\", line 1): it differs "
       "from the label \"\"h1\"\" only by quotation marks, which are part of a name in these files; write them "
       "without quotation marks.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    TempFolder::write(tmp.at("d.dis"), std::string(c.labels) + "\n0\n1 0\n2 1 0\n");
    TempFolder::write(tmp.at("g.grp"), "1 One\npop1\n");
    TempFolder::write(tmp.at("Swpop1.pop"), std::string("25 Lake\n") + c.entry + "\n");
    const auto result = import_source(QUENZAL_FORMAT, tmp.at("g.grp"), [&](imp_exp& q) {
      q.distance_file = tmp.at("d.dis");
      q.population_prefix = tmp.at("Sw");
    });
    EXPECT_EQ(result.ok, 0);
    const std::string log = replace_all(result.log, tmp.at(""), "<TMP>/");
    EXPECT_NE(log.find("\tError in \"<TMP>/Swpop1.pop\", " + std::string(c.sentence)), std::string::npos) << log;
  }
}

// The AMOVA of a run of `project` on the haplotypes and the project's own
// matrix, without permutations, into `r`.
void haplotype_amova(const std::string& project, amova_results& r) {
  AmovaRunOptions options;
  options.project = project;
  options.settings_text =
      "TaskNumber=512\nHaplAMOVA=1\nNumPermutationsAMOVA=0\nKeepNullDistrib=0\nComputeDistanceMatrixAMOVA=0\n"
      "ComputeConventionalFST=0\n";
  options.batch_summary = false;
  run_amova(options, r);
}

// ape's woodmouse as R users write a Quenzal set (crosscheck/woodmouse_quenzal.R
// beside it): converted, its AMOVA gives ade4's fixation indices; with one
// value lost from a row written with its diagonal, it is refused at that row's
// line, never read as a row without its diagonal.
TEST(Quenzal, WoodmouseGivesAde4sAmova) {
  const fs::path set = convert_data() / "crosscheck" / "woodmouse";
  std::map<std::string, double> ade4;
  std::ifstream values(set / "ade4.txt");
  for (std::string name; values >> name;) values >> ade4[name];
  ASSERT_EQ(ade4.size(), 3u);

  TempFolder tmp;
  const std::string dir = tmp.at("");
  auto convert = [&](const std::string& distances) {
    return convert_in(dir, QUENZAL_FORMAT, (set / "wm.grp").string(), PROJECT_FORMAT, dir + "wm.kzp",
                      [&](imp_exp& q) {
                        q.distance_file = distances;
                        q.population_prefix = (set / "wm").string();
                      });
  };
  const auto result = convert((set / "wm.dis").string());
  ASSERT_EQ(result.ok, 1) << result.log;
  amova_results r;
  haplotype_amova(dir + "wm.kzp", r);
  ASSERT_EQ(r.results_code, 3);
  EXPECT_NEAR(r.FST, ade4["FST"], 1e-9);
  EXPECT_NEAR(r.FSC, ade4["FSC"], 1e-9);
  EXPECT_NEAR(r.FCT, ade4["FCT"], 1e-9);

  const std::string row = "18 5 5 12 12 16 9 14 0 \n";
  std::string text = read_whole_file(set / "wm.dis");
  ASSERT_NE(text.find(row), std::string::npos);
  TempFolder::write(dir + "cut.dis", replace_all(text, row, "18 5 5 12 12 16 9 0 \n"));
  const auto cut = convert(dir + "cut.dis");
  EXPECT_EQ(cut.ok, 0);
  EXPECT_NE(cut.log.find("\tError in \"<TMP>/cut.dis\", line 10: the row 9 of the distance matrix holds 8 distances; "
                         "expected 9: the row 2 (line 3) holds 2 distances, so every row holds its diagonal (a row "
                         "stands on one line).\n"),
            std::string::npos)
      << cut.log;
}

// Distances by the run's number rule (".5", "+1", "2e-04") go into the
// project as written and come back out to Quenzal as the values a run reads.
TEST(Quenzal, NumbersOfTheRunsRuleComeBackAsARunReadsThem) {
  TempFolder tmp;
  const std::string dir = tmp.at("");
  fs::create_directories(dir + "set");
  fs::create_directories(dir + "out");
  for (const char* name : {"groups.grp", "Swpop1.pop", "Swpop2.pop", "Swpop3.pop"})
    fs::copy_file(quenzal_file(name), dir + "set/" + name);
  TempFolder::write(dir + "set/dist.dis", "h1 h2 h3\n0\n.5 0\n+1 2e-04 0\n");
  const auto in = convert_in(dir, QUENZAL_FORMAT, dir + "set/groups.grp", PROJECT_FORMAT, dir + "p.kzp",
                             [&](imp_exp& q) {
                               q.distance_file = dir + "set/dist.dis";
                               q.population_prefix = dir + "set/Sw";
                             });
  ASSERT_EQ(in.ok, 1) << in.log;
  const auto out = convert_in(dir, PROJECT_FORMAT, dir + "p.kzp", QUENZAL_FORMAT, dir + "out/back.grp");
  ASSERT_EQ(out.ok, 1) << out.log;
  EXPECT_EQ(read_whole_file(dir + "out/Defined In project file"),
            "h1 h2 h3 \n   0.00000\n   0.50000   0.00000\n   1.00000   0.00020   0.00000");
}

// What reading a set back passes over or refuses is said when the set is
// written as the project holds it: a sample in no group of the structure (its
// population file is written, the group file lists the groups' samples only,
// the log says how to add it), a sample's haplotype without a label, a label
// given twice. The set read back gives the run's AMOVA figures of the project
// converted, or is refused.
TEST(Quenzal, WhatReadingTheSetBackLosesOrRefusesIsSaid) {
  auto amova = [](const std::string& project) {
    amova_results r;
    haplotype_amova(project, r);
    return std::vector<double>{static_cast<double>(r.results_code), r.FST, r.FSC, r.FCT};
  };
  // The lines of a log that say something of the files.
  auto said = [](const std::string& log) {
    std::string lines;
    for (std::size_t from = 0, end; (end = log.find('\n', from)) != std::string::npos; from = end + 1) {
      const std::string line = log.substr(from, end + 1 - from);
      if (line.find("Warning in") != std::string::npos || line.find("Error in") != std::string::npos) lines += line;
    }
    return lines;
  };
  const struct {
    const char* fixture;
    bool read_back;
  } cases[] = {{"sample_in_no_group.kzp", true}, {"unlabelled_haplotype.kzp", false}, {"label_twice.kzp", false}};
  std::string transcript;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    TempFolder tmp;
    const std::string dir = tmp.at("");
    fs::create_directory(dir + "out");
    const std::string source = (convert_data() / "project" / c.fixture).string();
    const auto out = convert_in(dir, PROJECT_FORMAT, source, QUENZAL_FORMAT, dir + "out/set.grp");
    ASSERT_EQ(out.ok, 1) << out.log;
    transcript += std::string("== ") + c.fixture + "\n" + said(out.log);
    for (const std::string& name : files_in(dir + "out")) {
      const std::string text = read_whole_file(dir + "out/" + name);
      transcript += "-- " + name + "\n" + text + (text.ends_with('\n') ? "" : "\n");
    }

    const auto back = convert_in(dir, QUENZAL_FORMAT, dir + "out/set.grp", PROJECT_FORMAT, dir + "back.kzp",
                                 [&](imp_exp& q) {
                                   q.distance_file = dir + "out/Defined In project file";
                                   q.population_prefix = dir + "out/first";
                                 });
    EXPECT_EQ(back.ok, c.read_back ? 1 : 0) << back.log;
    transcript += "-- read back\n" + said(back.log);
    if (!c.read_back) continue;
    const std::vector<double> figures = amova(source);
    EXPECT_EQ(figures[0], 3);
    EXPECT_EQ(amova(dir + "back.kzp"), figures);
  }
  expect_golden_text(transcript, "quenzal_read_back.log");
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

  // A group file named as a population file of its set would take its place.
  fs::create_directory(dir + "named");
  result = convert_in(dir, PROJECT_FORMAT, source, QUENZAL_FORMAT, dir + "named/pop_a2.pop");
  EXPECT_EQ(result.ok, 0);
  EXPECT_NE(result.log.find("refused: The Quenzal file \"<TMP>/named/pop_A2.pop\" of the sample 2 would take the "
                            "name of the group file; nothing has been written: give the group file another name."),
            std::string::npos)
      << result.log;
  EXPECT_EQ(kavr_test::files_in(dir + "named"), std::vector<std::string>{"pop_a2.pop"}) << "the refusal only";
}

}  // namespace
