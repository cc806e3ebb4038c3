// Where the lines of the temporary project come from: the import notes, for
// each line it makes of one line of the user's files (an entry of a Phylip,
// GenePop or Biosys file, a row of a Mega or Quenzal matrix, a line of a
// project source or of its external files), that line, so that a failure of
// the export names it; a line made of several lines of a source, or of none,
// names the source alone.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "convert/imp_exp.h"
#include "support/converter.h"
#include "support/temp_folder.h"

using namespace kavr_test;

namespace {

struct LineCase {
  const char* what;
  int code;
  std::string source;  // written as "s" in a temporary folder
  // The project line looked for (its start, after blanks), and where it
  // comes from: a file of the folder ("s", "d.dis") and its line, or line 0
  // for the source alone.
  const char* project_line;
  const char* file;
  long line;
};

// The number (from 1) of the first line of `text` that begins with `start`
// after its blanks; 0 when there is none.
long line_of(const std::string& text, const std::string& start) {
  std::istringstream in(text);
  std::string line;
  for (long n = 1; std::getline(in, line); ++n) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line.compare(first, start.size(), start) == 0) return n;
  }
  return 0;
}

TEST(SourceLines, EachProjectLineNamesTheSourceLineItCameFrom) {
  const std::string biosys =
      "Lizards\nNOTU=1, NLOC=1, NALL=2, CRT;\n(1(1X,A7))\nADH\nSTEP DATA:\nDATYP=1,ALPHA\n(A7,3X,1(1X,A2,A2))\n"
      "north\ni1         A B \ni2         B B \nNEXT\nEND;\n";
  const std::string mega = "#mega\nTITLE: t\n\n#s1 ACGT\n#s2 ACGA\n#s3 ACCA\n\n\n1\n2 3\n";
  const LineCase cases[] = {
      {"a Phylip sequence on one line", PHYLIP_FORMAT, "2 4\nalpha     ACGT\nbeta      ACGA\n", "beta", "s", 3},
      {"a Phylip sequence over two lines", PHYLIP_FORMAT, "2 8\nalpha     ACGT\nACGT\nbeta      ACGA\nACGA\n", "beta",
       "s", 0},
      {"a GenePop individual on one line", GENEPOP_FORMAT, "Lakes\nLoc1\nLoc2\nPOP\nf1, 0101 0202\nf2, 0102 0101\n",
       "f2_2", "s", 6},
      {"a GenePop individual over two lines", GENEPOP_FORMAT, "Lakes\nLoc1\nLoc2\nPOP\nf1, 0101\n0202\nf2, 0102 0101\n",
       "f1_1", "s", 0},
      {"the individual after it", GENEPOP_FORMAT, "Lakes\nLoc1\nLoc2\nPOP\nf1, 0101\n0202\nf2, 0102 0101\n", "f2_2",
       "s", 7},
      {"a Biosys individual", BIOSYS_FORMAT, biosys, "i2", "s", 10},
      {"the second gene copy of a Biosys individual", BIOSYS_FORMAT, biosys, "B ", "s", 9},
      {"a Mega matrix row", MEGA_FORMAT, mega, "2 3 0.0", "s", 10},
      {"the labels Mega's reader writes", MEGA_FORMAT, mega, "s1 s2 s3", "s", 0},
      {"a Quenzal matrix row after a blank line", QUENZAL_FORMAT, "", "2 1 0", "d.dis", 5},
      {"the labels of a Quenzal matrix", QUENZAL_FORMAT, "", "h1 h2 h3", "d.dis", 1},
      {"a haplotype of a Quenzal population file", QUENZAL_FORMAT, "", "h2 5", "Swpop1.pop", 3},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    const std::string folder = tmp.at("");
    std::string source = tmp.at("s");
    std::function<void(imp_exp&)> setup = [&](imp_exp& q) { q.genepop_genotypic = 1; };
    if (c.code == QUENZAL_FORMAT) {
      source = (convert_data() / "quenzal" / "groups.grp").string();
      TempFolder::write(tmp.at("d.dis"), "h1 h2 h3\n0\n\n1 0\n2 1 0\n");
      TempFolder::write(tmp.at("Swpop1.pop"), "  25 Lake\nh1 20\nh2 5\n");
      for (const char* name : {"Swpop2.pop", "Swpop3.pop"}) TempFolder::write(tmp.at(name), "3 Isle\nh3 3\n");
      setup = [&](imp_exp& q) {
        q.distance_file = tmp.at("d.dis");
        q.population_prefix = tmp.at("Sw");
      };
    } else {
      TempFolder::write(source, c.source);
    }
    imp_exp::SourcePlace place;
    long line = 0;
    const auto result = import_source(c.code, source, setup, [&](const imp_exp& converter, const std::string& text) {
      line = line_of(text, c.project_line);
      place = converter.temporary_place(line);
    });
    ASSERT_EQ(result.ok, 1) << result.log;
    ASSERT_GT(line, 0) << result.text;
    EXPECT_EQ(place.file, c.line > 0 ? folder + c.file : source) << result.text;
    EXPECT_EQ(place.line, c.line) << result.text;
  }
}

// A project source's lines are its own, those of an external file inlined
// are that file's, blank lines of a matrix file kept (a run counts them as
// rows).
TEST(SourceLines, ProjectSourcesKeepTheLinesOfEveryFile) {
  TempFolder tmp;
  const std::string project =
      "[Profile]\n Title=\"t\"\n NbSamples=1\n GenotypicData=0\n DataType=DNA\n LocusSeparator=NONE\n"
      " MissingData='?'\n[Data]\n [[HaplotypeDefinition]]\n HaplListName=\"l\"\n HaplList=EXTERN \"list.txt\"\n"
      " [[DistanceMatrix]]\n MatrixName=\"m\"\n MatrixSize=3\n LabelPosition=LINE\n MatrixData=EXTERN \"m.txt\"\n"
      " [[Samples]]\n SampleName=\"s\"\n SampleSize=3\n SampleData={\n h1 1\n h2 1\n h3 1\n }\n";
  TempFolder::write(tmp.at("p.kzp"), project);
  TempFolder::write(tmp.at("list.txt"), "h1 ACGT\n\nh2 ACGA\nh3 ACCA\n");
  TempFolder::write(tmp.at("m.txt"), "h1 h2 h3\n\n1\n2 1\n");
  std::vector<imp_exp::SourcePlace> places;
  const auto result =
      import_source(PROJECT_FORMAT, tmp.at("p.kzp"), nullptr, [&](const imp_exp& converter, const std::string& text) {
        for (const char* start : {"h3 ACCA", "h1 h2 h3", "2 1", "h2 1", "MatrixData"})
          places.push_back(converter.temporary_place(line_of(text, start)));
        EXPECT_EQ(text.find("h1 h2 h3\n\n1\n2 1\n}"), text.find("h1 h2 h3")) << text;
      });
  ASSERT_EQ(result.ok, 1) << result.log;
  ASSERT_EQ(places.size(), 5u);
  EXPECT_EQ(places[0].file, tmp.at("list.txt"));
  EXPECT_EQ(places[0].line, 4);
  EXPECT_EQ(places[1].file, tmp.at("m.txt"));
  EXPECT_EQ(places[1].line, 1);
  EXPECT_EQ(places[2].file, tmp.at("m.txt"));
  EXPECT_EQ(places[2].line, 4);
  EXPECT_EQ(places[3].file, tmp.at("p.kzp"));
  EXPECT_EQ(places[3].line, 22);
  EXPECT_EQ(places[4].file, tmp.at("p.kzp"));
  EXPECT_EQ(places[4].line, 16);
}

}  // namespace
