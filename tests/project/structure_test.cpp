// Tests of the genetic structure: the line reader of the "[[Structure]]"
// section over a table of small sections (groups read, where the reader
// stopped, flags, and the whole log as a golden text, read again with CRLF
// line ends), name look-up among samples that share a name, a second read
// replacing the first, and groups that never delete their samples.
#include "project/structure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "project/block_test_support.h"
#include "project/project.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::case_transcript;
using kavr_test::read_whole_file;
using kavr_test::rest_of;
using kavr_test::with_crlf;

namespace {

const fs::path data_dir = fs::path(KAVR_TEST_DATA) / "structure";

// A project whose samples are A, B, C, D, E, a second sample named B, and two
// whose names hold braces.
void add_samples(Project& project) {
  for (const char* name : {"A", "B", "C", "D", "E", "B", "c } d", "Lake {A}"}) {
    auto* sample = new Population;
    sample->name = name;
    project.samples.populations.Add(sample);
  }
}

// "[A B][E] total=3", checking the invariants that every read keeps.
std::string groups_of(const Structure& s) {
  std::string out;
  int total = 0;
  for (int g = 0; g < s.NbGroups && s.Groups; ++g) {
    EXPECT_EQ(s.GroupSizes[g], s.Groups[g].item_count);
    total += s.GroupSizes[g];
    out += "[";
    for (int k = 0; k < s.Groups[g].item_count; ++k) out += (k ? " " : "") + std::string(s.Groups[g][k]->name.text);
    out += "]";
  }
  EXPECT_EQ(total, s.NbSamplesInGroups);
  return out + " total=" + std::to_string(s.NbSamplesInGroups);
}

struct Found {
  bool name = false, nb_groups = false, individual_level = false, group = false;
  std::string text() const {
    return std::string(name ? "S" : "-") + (nb_groups ? "N" : "-") + (individual_level ? "I" : "-") +
           (group ? "G" : "-");
  }
};

struct SectionCase {
  const char* name;
  const char* section;  // the lines after the "[[Structure]]" header
  int result;
  const char* groups;   // as groups_of writes them
  int lines;            // lines read
  const char* buffer;   // the line buffer on return
  const char* flags;    // Found::text
};

const SectionCase section_cases[] = {
    {"two groups on one line each", "NbGroups = 2\nGroup = {\"A\" \"B\"}\nGroup = {\"E\"}\n", 1, "[A B][E] total=3", 3,
     "Group = {\"E\"}", "-N-G"},
    {"named structure, block over lines", "StructureName = \"Two islands\"\nNbGroups = 1\nGroup = {\n  \"A\"\n\t\"C\"\n}\n",
     1, "[A C] total=2", 6, "}", "SN-G"},
    {"opening brace on the line after the group line", "NbGroups = 1\nGroup =\n{ \"D\"\n}\n", 1, "[D] total=1", 4, "}",
     "-N-G"},
    // Every name between a group's braces is read, or the line is refused.
    {"unquoted names", "NbGroups = 1\nGroup = {A B}\n", 1, "[A B] total=2", 2, "Group = {A B}", "-N-G"},
    {"an unquoted name on a line of its own", "NbGroups = 1\nGroup = {\n  \"A\"\n  C\n}\n", 1, "[A C] total=2", 5,
     "}", "-N-G"},
    {"a comma between names", "NbGroups = 1\nGroup = {\"A\",\"B\"}\n", 0, "[] total=0", 2, "Group = {\"A\",\"B\"}",
     "-N-G"},
    {"a name between single quotation marks beside double ones", "NbGroups = 1\nGroup = { \"A\" 'B' }\n", 0,
     "[] total=0", 2, "Group = { \"A\" 'B' }", "-N-G"},
    {"names between single quotation marks on a line without double ones",
     "NbGroups = 1\nGroup = { 'c } d' 'A'\n\"B\" }\n", 1, "[c } d A B] total=3", 3, "\"B\" }", "-N-G"},
    {"a quotation mark that none closes", "NbGroups = 1\nGroup = { \"A\" \"B }\n", 0, "[] total=0", 2,
     "Group = { \"A\" \"B }", "-N-G"},
    {"words after the closing brace", "NbGroups = 1\nGroup = { \"A\" } // south coast\n", 1, "[A] total=1", 2,
     "Group = { \"A\" } // south coast", "-N-G"},
    {"a second closing brace on the group's line", "NbGroups = 1\nGroup = { \"A\" } \"B\" }\n", 0, "[] total=0", 2,
     "Group = { \"A\" } \"B\" }", "-N-G"},
    {"a name after the group's closing brace", "NbGroups = 2\nGroup = { \"A\" }\n  \"B\" }\nGroup = { \"C\" }\n", 0,
     "[A][] total=1", 3, "\"B\" }", "-N-G"},
    {"a note among the names", "NbGroups = 1\nGroup = { \"A\"\n  [Notes]\n  \"B\" }\n", 1, "[A B] total=2", 4,
     "\"B\" }", "-N-G"},
    {"name differing in case", "NbGroups = 1\nGroup = {\"a\"}\n", 0, "[] total=0", 2, "Group = {\"a\"}", "-N-G"},
    {"sample twice in one group", "NbGroups = 1\nGroup = {\n\"A\" \"C\"\n\"A\"\n}\n", 0, "[A C] total=2", 4, "\"A\"",
     "-N-G"},
    {"sample in two groups", "NbGroups = 2\nGroup = {\"A\" \"C\"}\nGroup = {\"D\" \"C\"}\n", 0, "[A C][D] total=3", 3,
     "Group = {\"D\" \"C\"}", "-N-G"},
    {"fractional number of groups", "NbGroups = 2.7\nGroup = {\"A\"}\nGroup = {\"B\"}\n", 1, "[A][B] total=2", 3,
     "Group = {\"B\"}", "-N-G"},
    {"group before the number of groups", "Group = {\"A\"}\nNbGroups = 1\n", 0, " total=0", 1, "Group = {\"A\"}",
     "---G"},
    {"block beyond the number of groups", "NbGroups = 1\nGroup = {\"A\"}\nGroup = {\"B\"}\nrest\n", 1, "[A] total=1", 3,
     "Group = {\"B\"}", "-N-G"},
    {"fewer groups than declared at the end", "NbGroups = 3\nGroup = {\"A\"}\nGroup = {\"B\"}\n", 0, "[A][B][] total=2",
     3, "Group = {\"B\"}", "-N-G"},
    {"fewer groups than declared at a Mantel header", "NbGroups = 3\nGroup = {\"A\"}\nGroup = {\"B\"}\n[[Mantel]]\n", 0,
     "[A][B][] total=2", 4, "[[Mantel]]", "-N-G"},
    {"all groups, then a Mantel header", "NbGroups = 2\nGroup = {\"A\"}\nGroup = {\"B\"}\n[[mantel]]\nYMatrix\n", 1,
     "[A][B] total=2", 4, "[[mantel]]", "-N-G"},
    {"Mantel header inside an unclosed block", "NbGroups = 1\nGroup = {\n\"A\"\n\"B\"\n[[Mantel]]\nrest\n", 1,
     "[A B] total=2", 5, "[[Mantel]]", "-N-G"},
    {"Mantel header inside an empty unclosed block", "NbGroups = 1\nGroup = {\n[[Mantel]]\n", 0, "[] total=0", 3,
     "[[Mantel]]", "-N-G"},
    // A name outside a group's braces would be lost: refused at its line.
    {"closing brace without an opening one", "NbGroups = 2\nGroup = {\"A\"}\nGroup =\n\"B\"\n}\n", 0, "[A][] total=1",
     4, "\"B\"", "-N-G"},
    {"closing brace without an opening one, a word before it", "NbGroups = 2\nGroup = {\"A\"}\nGroup =\nnorth\n}\n", 0,
     "[A][] total=1", 5, "}", "-N-G"},
    // So is a word there that names a sample; other words are notes.
    {"a sample's name before the group's opening brace", "NbGroups = 1\nGroup = A { \"C\" }\n", 0, "[C] total=1", 2,
     "Group = A { \"C\" }", "-N-G"},
    {"a sample's name after the group's closing brace", "NbGroups = 1\nGroup = { \"C\" } A\n", 0, "[C] total=1", 2,
     "Group = { \"C\" } A", "-N-G"},
    {"a sample's name on a line before the brace", "NbGroups = 2\nGroup = {\"A\"}\nGroup =\nB\n}\n", 0,
     "[A][] total=1", 5, "}", "-N-G"},
    {"words after the closing brace that name no sample", "NbGroups = 1\nGroup = { \"C\" } south coast\n", 1,
     "[C] total=1", 2, "Group = { \"C\" } south coast", "-N-G"},
    // Words beside the braces judged once the groups are read: refused where they name only samples, one of them
    // left in no group; a note where that sample is grouped (below), or where other words stand among them.
    {"a grouped sample's name after a group's closing brace", "NbGroups = 2\nGroup = { \"A\" } C\nGroup = { \"C\" }\n",
     1, "[A][C] total=2", 3, "Group = { \"C\" }", "-N-G"},
    {"an ungrouped sample's name after separators", "NbGroups = 2\nGroup = { \"A\" },/;+ D\nGroup = { \"C\" }\n", 0,
     "[A][C] total=2", 3, "Group = { \"C\" }", "-N-G"},
    {"a grouped and an ungrouped sample's name before a brace", "NbGroups = 2\nGroup = A, D { \"C\" }\nGroup = { \"A\" }\n",
     0, "[C][A] total=2", 3, "Group = { \"A\" }", "-N-G"},
    {"an ungrouped sample's name among other words", "NbGroups = 1\nGroup = { \"A\" } x D\n", 1, "[A] total=1", 2,
     "Group = { \"A\" } x D", "-N-G"},
    {"a comment cuts a group line", "NbGroups = 1\nGroup = {\"A\" # \"B\" }\n\"C\"\n}\n", 1, "[A C] total=2", 4, "}",
     "-N-G"},
    {"a quoted name holding group", "NbGroups = 2\nGroup = {\"A\"}\n\"Group1\"\n", 0, "[A][] total=1", 3, "\"Group1\"",
     "-N-G"},
    {"group line without an equal sign", "NbGroups = 1\nGroup {\"A\"}\n", 0, "[] total=0", 2, "Group {\"A\"}", "-N-G"},
    {"name of no sample", "NbGroups = 1\nGroup = {\"A\" \"Z\"}\n", 0, "[A] total=1", 2, "Group = {\"A\" \"Z\"}", "-N-G"},
    {"external structure", "NbGroups = 1\nStructureName = EXTERN \"groups.txt\"\nGroup = {\"A\"}\n", 0, " total=0", 2,
     "StructureName = EXTERN \"groups.txt\"", "SN--"},
    {"external structure before the number of groups", "StructureName = EXTERN \"groups.txt\"\nNbGroups = 1\n", 1,
     " total=0", 1, "StructureName = EXTERN \"groups.txt\"", "S---"},
    {"unreadable structure name", "NbGroups = 1\nStructureName = Two\nGroup = {\"A\"}\n", 0, " total=0", 2,
     "StructureName = Two", "SN--"},
    {"unreadable number of groups", "NbGroups = two\nGroup = {\"A\"}\n", 1, " total=0", 1, "NbGroups = two", "-N--"},
    {"number of groups without an equal sign", "NbGroups 1\nGroup = {\"A\"}\n", 0, " total=0", 2, "Group = {\"A\"}",
     "-N-G"},
    {"negative number of groups", "NbGroups = -2\nGroup = {\"A\"}\n", 0, " total=0", 1, "NbGroups = -2", "-N--"},
    {"more groups than samples", "NbGroups = 9\nGroup = {\"A\"}\n", 0, " total=0", 2, "Group = {\"A\"}", "-N-G"},
    {"number of groups changed after a group", "NbGroups = 1\nGroup = {\"A\"}\nNbGroups = 2\nGroup = {\"B\"}\n", 0,
     "[A] total=1", 3, "NbGroups = 2", "-N-G"},
    // A brace between quotation marks is a name's, on one line or several.
    {"quoted braces on the group's line", "NbGroups = 1\nGroup = { \"c } d\" \"Lake {A}\" \"B\" }\n", 1,
     "[c } d Lake {A} B] total=3", 2, "Group = { \"c } d\" \"Lake {A}\" \"B\" }", "-N-G"},
    {"quoted braces in a group over lines",
     "NbGroups = 2\nGroup = { \"c } d\"\n  \"A\"\n}\nGroup = {\n  \"Lake {A}\"\n  \"C\" }\n", 1,
     "[c } d A][Lake {A} C] total=4", 7, "\"C\" }", "-N-G"},
    {"a quoted opening brace before the group's", "NbGroups = 1\nGroup =\n\"Lake {A}\" {\"A\"\n\"C\" }\n", 0,
     "[] total=0", 3, "\"Lake {A}\" {\"A\"", "-N-G"},
    {"a quoted closing brace without an opening one", "NbGroups = 1\nGroup =\n\"c } d\"\n}\n", 0, "[] total=0",
     3, "\"c } d\"", "-N-G"},
    {"a name after the group's closing brace on its line", "NbGroups = 1\nGroup = { \"A\" } \"C\"\n", 0, "[] total=0",
     2, "Group = { \"A\" } \"C\"", "-N-G"},
    {"a name before the group's opening brace", "NbGroups = 1\nGroup = \"A\" {\n \"C\" }\n", 0, "[] total=0", 2,
     "Group = \"A\" {", "-N-G"},
    // Groups read otherwise than they look written: the sentence on the number of groups names the group's line.
    {"names on the group's line, the brace below", "NbGroups = 2\nGroup = north coast\n{ \"C\" }\n", 0,
     "[C][] total=1", 3, "{ \"C\" }", "-N-G"},
    {"names without braces, a group of none", "NbGroups = 1\nGroup = north coast\n", 0, "[] total=0", 2,
     "Group = north coast", "-N-G"},
    {"names on a line before the brace", "NbGroups = 2\nGroup =\nnorth\n{ \"B\" }\n", 0, "[B][] total=1", 4,
     "{ \"B\" }", "-N-G"},
    // Those names between quotation marks: refused at their line.
    {"quoted names on the group's line without braces", "NbGroups = 2\nGroup = \"A\" \"B\"\nGroup = {\"C\"}\n", 0,
     "[][] total=0", 2, "Group = \"A\" \"B\"", "-N-G"},
    {"quoted names on a line before the brace", "NbGroups = 2\nGroup =\n\"A\"\n{ \"B\" }\n", 0, "[][] total=0", 3,
     "\"A\"", "-N-G"},
    {"the last group unclosed", "NbGroups = 3\nGroup = {\"A\"}\nGroup = {\"B\"\n\"C\"\n", 0, "[A][B C][] total=3", 4,
     "\"C\"", "-N-G"},
    // A list runs to the end of the section, but never over the next group's line: refused at that line.
    {"the last group unclosed, the number met", "NbGroups = 2\nGroup = {\"A\"}\nGroup = {\"B\"\n\"C\"\n", 1,
     "[A][B C] total=3", 4, "\"C\"", "-N-G"},
    {"a group unclosed before the next", "NbGroups = 2\nGroup = {\"A\"\nGroup = {\"C\"}\n", 0, "[A][] total=1", 3,
     "Group = {\"C\"}", "-N-G"},
    {"a group unclosed before the next, the number met",
     "NbGroups = 2\nGroup = {\"A\"\n  group={ \"C\" }\nGroup = {\"D\"}\n", 0, "[A][] total=1", 3,
     "group={ \"C\" }", "-N-G"},
    {"names on the group's line without braces", "NbGroups = 2\nGroup = north coast\nGroup = {\"C\"}\n", 0,
     "[][] total=0", 3, "Group = {\"C\"}", "-N-G"},
    {"a group without a brace before the next, the number met", "NbGroups = 2\nGroup =\nGroup = {\"C\"}\nGroup = {\"D\"}\n",
     0, "[][] total=0", 3, "Group = {\"C\"}", "-N-G"},
    {"obsolete keywords", "DistMatLabel = \"d\"\nIndividualLevel = 1\nNbGroups = 1\nGroup = {\"B\"}\n", 1, "[B] total=1",
     4, "Group = {\"B\"}", "-NIG"},
};

std::string read_sections(bool crlf) {
  return case_transcript(section_cases, [crlf](const SectionCase& c) {
    Project project;
    add_samples(project);
    project.profile.Title = "island project";
    std::istringstream in(crlf ? with_crlf(c.section) : c.section);
    int lines = 0;
    my_string buffer;
    Found f;
    const int result = project.structure.NewReadStructure(in, project, project.samples, lines, buffer, f.name,
                                                          f.nb_groups, f.individual_level, f.group);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(groups_of(project.structure), c.groups);
    EXPECT_EQ(lines, c.lines);
    EXPECT_STREQ(buffer.text, c.buffer);
    EXPECT_EQ(f.text(), c.flags);
    EXPECT_STREQ(project.structure.profile.Title.text, "island project");
  });
}

TEST(StructureReader, SectionsGiveTheirGroupsAndGoldenLog) {
  const std::string read = read_sections(false);
  EXPECT_EQ(read, kavr_test::golden_text((data_dir / "structure_sections.log").string(), read));
  EXPECT_EQ(read_sections(true), read);
}

// Where the reader leaves the project file: the caller reads on from there,
// unless an unreadable naming value closed the file.
TEST(StructureReader, StopsWhereTheCallerGoesOn) {
  struct Case {
    const char* section;
    const char* rest;  // null: the file is closed
  } cases[] = {
      {"NbGroups = 1\nGroup = {\"A\"}\nGroup = {\"B\"}\nrest\n", "rest\n"},
      {"NbGroups = 1\nGroup = {\n\"A\"\n[[Mantel]]\nYMatrix = \"fst\"\n", "YMatrix = \"fst\"\n"},
      {"StructureName = EXTERN \"g\"\nNbGroups = 1\n", "NbGroups = 1\n"},
      {"StructureName = Two\nNbGroups = 1\n", nullptr},
      {"NbGroups = x\nGroup = {\"A\"}\n", nullptr},
  };
  kavr_test::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    kavr_test::LogCapture log;
    Project project;
    add_samples(project);
    kavr_test::TempFolder::write(folder.at("project.kzp"), c.section);
    std::ifstream in(folder.at("project.kzp"));
    int lines = 0;
    my_string buffer;
    Found f;
    project.structure.NewReadStructure(in, project, project.samples, lines, buffer, f.name, f.nb_groups,
                                       f.individual_level, f.group);
    EXPECT_EQ(in.is_open(), c.rest != nullptr);
    if (c.rest) {
      EXPECT_EQ(rest_of(in), c.rest);
    }
  }
}

// Two samples named B: the groups take the first, as a search in sample
// order finds it.
TEST(StructureReader, SharedNameMeansTheFirstSample) {
  kavr_test::LogCapture log;
  Project project;
  add_samples(project);
  std::istringstream in("NbGroups = 1\nGroup = {\"B\" \"E\"}\n");
  int lines = 0;
  my_string buffer;
  Found f;
  ASSERT_EQ(project.structure.NewReadStructure(in, project, project.samples, lines, buffer, f.name, f.nb_groups,
                                               f.individual_level, f.group),
            1);
  EXPECT_EQ(project.structure.Groups[0][0], project.samples.populations[1]);
  EXPECT_EQ(project.structure.Groups[0][1], project.samples.populations[4]);
}

// A second read replaces the groups of the first; the name stays unless the
// new section gives one. Clearing leaves every sample to the samples set
// (the sanitizer build catches a sample deleted twice).
TEST(StructureReader, SecondReadReplacesTheFirst) {
  kavr_test::LogCapture log;
  Project project;
  add_samples(project);
  Structure& s = project.structure;
  int lines = 0;
  my_string buffer;
  Found f;
  std::istringstream first("StructureName = \"first\"\nNbGroups = 2\nGroup = {\"A\" \"B\"}\nGroup = {\"C\"}\n");
  ASSERT_EQ(s.NewReadStructure(first, project, project.samples, lines, buffer, f.name, f.nb_groups,
                               f.individual_level, f.group),
            1);
  std::istringstream second("NbGroups = 1\nGroup = {\"C\" \"D\" \"E\"}\n");
  ASSERT_EQ(s.NewReadStructure(second, project, project.samples, lines, buffer, f.name, f.nb_groups,
                               f.individual_level, f.group),
            1);
  EXPECT_EQ(groups_of(s), "[C D E] total=3");
  EXPECT_STREQ(s.StructureName.text, "first");
  EXPECT_EQ(lines, 6);

  s.clear();
  EXPECT_EQ(s.NbGroups, 0);
  EXPECT_EQ(s.NbSamplesInGroups, 0);
  EXPECT_EQ(s.Groups, nullptr);
  EXPECT_EQ(s.GroupSizes, nullptr);
  EXPECT_EQ(project.samples.populations.item_count, 8);
  EXPECT_STREQ(project.samples.populations[2]->name.text, "C");
}

TEST(StructureReader, NewStructureIsEmpty) {
  Structure s;
  EXPECT_EQ(s.NbGroups, 0);
  EXPECT_EQ(s.NbSamplesInGroups, 0);
  EXPECT_EQ(s.Groups, nullptr);
  EXPECT_EQ(s.GroupSizes, nullptr);
  EXPECT_TRUE(s.StructureName.is_empty());
  TGroup group;
  EXPECT_EQ(group.owns_items, 0);
  EXPECT_EQ(group.limit, 11);
  EXPECT_EQ(group.delta, 10);
}

}  // namespace
