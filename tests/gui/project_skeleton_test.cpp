// Tests of the project wizard's skeleton: the whole file against goldens for
// the initial choices, genotypes of unknown phase with recessive alleles and
// five samples with every section; the values the boxes give; files that
// cannot be written; the skeleton read back by the outline scanner.
#include "gui/project_skeleton.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "gui/outline_scanner.h"
#include "support/golden.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::TempFolder;

const std::string kGolden = std::string(KAVR_TEST_DATA) + "/gui/skeleton/";

std::string skeleton_text(const ProjectSkeleton& skeleton) {
  std::ostringstream out;
  write_project_skeleton(out, skeleton);
  return out.str();
}

struct Choices {
  const char* golden;
  int samples;
  const char* data_type;
  bool genotypic, known_phase, recessive;
  const char* separator;
  const char* missing;
  bool haplotypes, distances, structure;
};

TEST(ProjectSkeleton, WholeFileForEachKindOfChoice) {
  const Choices table[] = {
      {"initial.kzp", 1, "STANDARD", false, false, false, "WHITESPACE", "?", false, false, false},
      {"genotypic_unknown_recessive.kzp", 1, "STANDARD", true, false, true, "WHITESPACE", "?", false, false, false},
      {"five_samples_every_section.kzp", 5, "DNA", false, false, false, "TAB", "-", true, true, true},
  };
  for (const Choices& c : table) {
    SCOPED_TRACE(c.golden);
    const ProjectSkeleton skeleton =
        skeleton_from_choices(c.samples, c.data_type, c.genotypic, c.known_phase, c.recessive, c.separator, c.missing,
                              c.haplotypes, c.distances, c.structure);
    const std::string text = skeleton_text(skeleton);
    EXPECT_EQ(text, kavr_test::golden_text(kGolden + c.golden, text));
  }
}

TEST(ProjectSkeleton, ValuesTheBoxesGive) {
  // The two boxes under "Genotypic data" count only while it is checked.
  ProjectSkeleton s = skeleton_from_choices(1, "DNA", false, true, true, "NONE", "?", false, false, false);
  EXPECT_TRUE(s.gametic_phase);
  EXPECT_FALSE(s.recessive);
  s = skeleton_from_choices(1, "DNA", true, true, true, "NONE", "?", false, false, false);
  EXPECT_TRUE(s.gametic_phase);
  EXPECT_TRUE(s.recessive);
  s = skeleton_from_choices(1, "DNA", true, false, false, "NONE", "?", false, false, false);
  EXPECT_FALSE(s.gametic_phase);
  // The first character of the edit, a whole UTF-8 character; '?' for none.
  EXPECT_EQ(skeleton_from_choices(1, "DNA", false, false, false, "NONE", "", false, false, false).missing_data, "?");
  EXPECT_EQ(skeleton_from_choices(1, "DNA", false, false, false, "NONE", "N-", false, false, false).missing_data, "N");
  EXPECT_EQ(skeleton_from_choices(1, "DNA", false, false, false, "NONE", "\xC3\xA9x", false, false, false).missing_data,
            "\xC3\xA9");
}

TEST(ProjectSkeleton, FileReplacedOrNotWritten) {
  TempFolder tmp;
  const ProjectSkeleton skeleton;
  EXPECT_FALSE(write_project_skeleton_file("", skeleton));
  EXPECT_FALSE(write_project_skeleton_file(tmp.at("no/such/folder/p.kzp"), skeleton));
  EXPECT_FALSE(std::filesystem::exists(tmp.at("no")));

  const std::string path = tmp.at("p.kzp");
  TempFolder::write(path, std::string(5000, 'x'));
  ASSERT_TRUE(write_project_skeleton_file(path, skeleton));
  EXPECT_EQ(TempFolder::read(path), skeleton_text(skeleton));
}

TEST(ProjectSkeleton, ReadBackByTheOutlineScanner) {
  const ProjectSkeleton skeleton =
      skeleton_from_choices(5, "MICROSAT", true, false, true, "TAB", "-", true, true, true);
  std::istringstream in(skeleton_text(skeleton));
  ProjectOutline outline;
  int phase_setting = 1;
  scan_outline(in, outline, phase_setting);
  EXPECT_STREQ(outline.title.text, "");
  EXPECT_TRUE(outline.genotypic);
  EXPECT_FALSE(outline.phase_known);
  EXPECT_TRUE(outline.recessive);
  EXPECT_STREQ(outline.recessive_allele.text, "\"null\"");  // the scanner keeps the quotes
  EXPECT_STREQ(outline.missing_data.text, "-");
  EXPECT_STREQ(outline.locus_separator.text, "TAB");
  EXPECT_EQ(outline.data_type, OUTLINE_MICROSAT);
  ASSERT_EQ(outline.sample_names.item_count, 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(std::string(outline.sample_names[i].text), "Name of Population number " + std::to_string(i + 1));
  ASSERT_EQ(outline.groups.item_count, 2);
  for (int g = 0; g < 2; ++g) {
    ASSERT_EQ(outline.groups[g].count(), 2);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(std::string(outline.groups[g].name(i).text),
                "Name of Population number " + std::to_string(2 * g + i + 1));
  }
}

}  // namespace
