// Tests of the structure editor's file side: the new section, the header
// test, and the rewrite of a project file against goldens (structure before
// a Mantel section, no structure, no group left, another section after the
// structure) with its backup; failures that must leave the project as it was.
#include "gui/structure_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/golden.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::TempFolder;

const std::string kGolden = std::string(KAVR_TEST_DATA) + "/gui/structure/";

const std::string kHead =
    "[Profile]\n  Title=\"Two groups\"  # a [[Structure]] here is only a comment\n  NbSamples=3\n"
    "[Data]\n  [[Samples]]\n    SampleName=\"s1\"\n    SampleName=\"s2\"\n    SampleName=\"s3\"\n";
const std::string kOldStructure =
    "  [[Structure]]\n    StructureName=\"old\"\n    NbGroups=1\n    Group={ \"s1\" \"s2\" \"s3\" }\n";
const std::string kMantel = "  [[Mantel]]\n    MatrixSize=3\n";
const StructureGroups kTwoGroups = {{"s1", "s2"}, {"s3"}};

TEST(StructureFile, SectionOfTwoGroups) {
  std::ostringstream out;
  write_structure_section(out, kTwoGroups);
  EXPECT_EQ(out.str(),
            "\t[[Structure]]\n\n\t\tStructureName=\"New Edited Structure\"\n\t\tNbGroups=2\n\n"
            "\t\tGroup={\n\t\t\t\"s1\"\n\t\t\t\"s2\"\n\t\t}\n\n\t\tGroup={\n\t\t\t\"s3\"\n\t\t}\n\n");
  // A group without members is neither written nor counted.
  std::ostringstream skipped;
  write_structure_section(skipped, {{}, {"s1"}, {}});
  EXPECT_EQ(skipped.str(),
            "\t[[Structure]]\n\n\t\tStructureName=\"New Edited Structure\"\n\t\tNbGroups=1\n\n"
            "\t\tGroup={\n\t\t\t\"s1\"\n\t\t}\n\n");
  std::ostringstream none;
  write_structure_section(none, {{}, {}});
  EXPECT_EQ(none.str(), "");
}

TEST(StructureFile, HeaderLines) {
  const std::pair<const char*, bool> table[] = {
      {"[[Structure]]", true},          {"\t[[STRUCTURE]]  # groups", true}, {"  [[structure]]", true},
      {"# [[Structure]]", false},       {"Title=\"x\" # [[Structure]]", false}, {"[[Structur]]", false},
      {"[[Structure]]\r", true},
  };
  for (const auto& [line, header] : table) EXPECT_EQ(is_structure_header(line), header) << line;
  EXPECT_TRUE(is_section_header("  [[Mantel]]"));
  EXPECT_TRUE(is_section_header("[Data]"));
  EXPECT_FALSE(is_section_header("# [[Mantel]]"));
  EXPECT_FALSE(is_section_header("  Group={ \"[x]\" }"));
}

struct Rewrite {
  const char* golden;
  std::string before;
  StructureGroups groups;
};

TEST(StructureFile, RewriteAgainstGoldensWithItsBackup) {
  const Rewrite table[] = {
      {"before_mantel.kzp", kHead + kOldStructure + kMantel, kTwoGroups},
      {"no_structure.kzp", kHead, kTwoGroups},
      {"every_sample_in_group_0.kzp", kHead + kOldStructure + kMantel, {}},
      // The old section ends at the next header of any kind; nothing after it is lost.
      {"section_after_structure.kzp", kHead + kOldStructure + "  [[DistanceMatrix]]\n    MatrixSize=3\n" + kMantel,
       kTwoGroups},
  };
  for (const Rewrite& r : table) {
    SCOPED_TRACE(r.golden);
    TempFolder tmp;
    const std::string path = tmp.at("pop.kzp");
    TempFolder::write(path, r.before);
    ASSERT_EQ(update_project_structure(path, r.groups), "");
    const std::string after = TempFolder::read(path);
    EXPECT_EQ(after, kavr_test::golden_text(kGolden + r.golden, after));
    EXPECT_EQ(TempFolder::read(path + ".bak"), r.before);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  }
}

TEST(StructureFile, LineEndsKeptAndALastLineWithoutOne) {
  TempFolder tmp;
  const std::string path = tmp.at("pop.kzp");
  TempFolder::write(path, "[Data]\r\n  [[Structure]]\r\n  x\r\n  [[Mantel]]\r\n  m=1");
  ASSERT_EQ(update_project_structure(path, {{"a"}}), "");
  EXPECT_EQ(TempFolder::read(path),
            "[Data]\r\n\t[[Structure]]\n\n\t\tStructureName=\"New Edited Structure\"\n\t\tNbGroups=1\n\n"
            "\t\tGroup={\n\t\t\t\"a\"\n\t\t}\n\n\n  [[Mantel]]\r\n  m=1\n\n");
}

// Whatever fails, the project keeps its text and no temporary file stays.
TEST(StructureFile, FailuresLeaveTheProjectAsItWas) {
  TempFolder tmp;
  const std::string missing = tmp.at("missing.kzp");
  EXPECT_NE(update_project_structure(missing, kTwoGroups), "");
  EXPECT_FALSE(std::filesystem::exists(missing + ".tmp"));
  EXPECT_FALSE(std::filesystem::exists(missing));

  const std::string path = tmp.at("pop.kzp");
  const std::string before = kHead + kOldStructure;
  TempFolder::write(path, before);
  // A folder where the temporary file would go.
  std::filesystem::create_directory(path + ".tmp");
  const std::string no_temporary = update_project_structure(path, kTwoGroups);
  EXPECT_NE(no_temporary.find("the project is left as it is"), std::string::npos) << no_temporary;
  EXPECT_EQ(TempFolder::read(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
  std::filesystem::remove(path + ".tmp");

  // A folder where the backup would go.
  std::filesystem::create_directory(path + ".bak");
  EXPECT_NE(update_project_structure(path, kTwoGroups), "");
  EXPECT_EQ(TempFolder::read(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

}  // namespace
