// Tests of the structure editor's file side: the new section, the header
// test, and the rewrite of a project file against goldens (structure before
// a Mantel section, no structure, no group left, a spaced header, a Mantel
// section and no structure) with its backup; updates read back by the run's
// reader, or refused at the line and
// in the words the run refuses the project with; failures that must leave
// the project as it was; another member's project written in place, whole or
// partway.
#include "gui/structure_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/said.h"
#include "platform/core/held_folder.h"
#include "support/converter.h"
#include "support/file_size_limited.h"
#include "support/fixture_projects.h"
#include "support/golden.h"
#include "support/kavrcore_folder.h"
#include "support/project_dump.h"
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
      {"[[Structure]]\r", true},       {"  [[ Structure ]]", true},         {"\t[[ structure]]  # groups", true},
      {"    }  [[Structure]]", false}, {"  Group={ \"[[Structure]]\" }", true},
  };
  for (const auto& [line, header] : table) EXPECT_EQ(is_structure_header(line), header) << line;
  EXPECT_TRUE(is_section_header("  [[Mantel]]"));
  EXPECT_TRUE(is_section_header("[Data]"));
  EXPECT_TRUE(is_section_header("  [[ Mantel ]]"));
  EXPECT_FALSE(is_section_header("    }  [[Mantel]]"));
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
      {"spaced_header.kzp", kHead + "  [[ Structure ]]\n    StructureName=\"old\"\n" + kMantel, kTwoGroups},
      // Where a run reads a structure: before the Mantel section.
      {"no_structure_before_mantel.kzp", kHead + kMantel, kTwoGroups},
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
  TempFolder::write(path, "[Data]\r\n  [[Samples]]\r\n  [[Structure]]\r\n  x\r\n  [[Mantel]]\r\n  m=1");
  ASSERT_EQ(update_project_structure(path, {{"a"}}), "");
  EXPECT_EQ(TempFolder::read(path),
            "[Data]\r\n  [[Samples]]\r\n\t[[Structure]]\n\n\t\tStructureName=\"New Edited Structure\"\n\t\tNbGroups=1\n\n"
            "\t\tGroup={\n\t\t\t\"a\"\n\t\t}\n\n\n  [[Mantel]]\r\n  m=1\n\n");
}

// Five samples and a Mantel section after them, no structure: a project a
// run reads.
std::string five_bays() { return TempFolder::read(std::string(KAVR_TEST_DATA) + "/run/dna_five_mantel.kzp"); }

const StructureGroups kBays = {{"north", "east"}, {"south", "west", "isle"}};
const std::string kOldBays =
    "    StructureName = \"old\"\n    NbGroups = 1\n    Group = { \"north\" \"east\" \"south\" \"west\" \"isle\" }\n";
const std::string kMantelAfterBrace = "    }\n\n  [[Mantel]]\n";

// The lines of describe() from the one that begins with `from` up to the one
// that begins with `to`.
std::string described_part(const std::string& described, const std::string& from, const std::string& to) {
  const std::size_t begin = described.find("\n" + from);
  const std::size_t end = described.find("\n" + to, begin + 1);
  return begin == std::string::npos ? "(none)" : described.substr(begin + 1, end - begin);
}

// The first sentence of a refusal the reader said, or none.
const Said* refusal_in(const std::vector<Said>& said) {
  for (const Said& s : said)
    if (s.kind == Said::ERROR_SENTENCE) return &s;
  return nullptr;
}

enum class Outcome { READ, REFUSED };

// The structure of `groups` as describe() writes it.
std::string described_structure(const StructureGroups& groups) {
  std::string groups_text;
  std::size_t placed = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    groups_text += "  group " + std::to_string(g + 1) + " (" + std::to_string(groups[g].size()) + "):";
    for (const std::string& member : groups[g]) groups_text += " \"" + member + "\"";
    groups_text += "\n";
    placed += groups[g].size();
  }
  return "structure \"New Edited Structure\": " + std::to_string(groups.size()) + " groups, " +
         std::to_string(placed) + " samples placed\n" + groups_text;
}

// Update Project on `project` with `groups` as a run reads it before and after (see below).
void expect_update_as_the_run_reads(const std::string& project, Outcome outcome,
                                    const StructureGroups& groups = kBays) {
  TempFolder tmp;
  const std::string path = tmp.at("bays.kzp");
  TempFolder::write(path, project);
  const std::string earlier = "an earlier backup\n";
  TempFolder::write(path + ".bak", earlier);
  Project before;
  std::vector<Said> said;
  int read = 0;
  {
    const SaidRecord record;
    read = kavr_test::read_as_run(before, path);
    said = record.said();
  }
  const std::string answer = update_project_structure(path, groups);
  if (outcome == Outcome::REFUSED) {
    EXPECT_EQ(read, 0);
    const Said* refusal = refusal_in(said);
    ASSERT_NE(refusal, nullptr);
    std::string words = refusal->words;
    const std::string gives_up = " Aborting reading project.";
    ASSERT_TRUE(words.ends_with(gives_up)) << words;
    words.resize(words.size() - gives_up.size());
    EXPECT_EQ(answer, "Cannot update the project \"" + path + "\", which a run refuses at line " +
                          std::to_string(refusal->line) + ": " + words + " The project is left as it is.");
    EXPECT_EQ(TempFolder::read(path), project);
    EXPECT_EQ(TempFolder::read(path + ".bak"), earlier);
    return;
  }
  ASSERT_EQ(read, 1);
  ASSERT_EQ(answer, "");
  EXPECT_EQ(TempFolder::read(path + ".bak"), project);
  const std::string after = TempFolder::read(path);
  Project updated;
  {
    kavr_test::LogCapture capture;
    const SaidRecord record;
    ASSERT_EQ(kavr_test::read_as_run(updated, path), 1) << capture.renumbered() << after;
    // Nothing of the old section is left for the run to warn of (a group beyond the new NbGroups).
    const auto warnings = [](const std::vector<Said>& read) {
      return std::count_if(read.begin(), read.end(), [](const Said& s) { return s.kind == Said::WARNING_SENTENCE; });
    };
    EXPECT_EQ(warnings(record.said()), warnings(said)) << capture.renumbered() << after;
  }
  const std::string described = kavr_test::describe(updated);
  EXPECT_EQ(described_part(described, "structure", "mantel"), described_structure(groups));
  EXPECT_EQ(described_part(described, "mantel", "compute"),
            described_part(kavr_test::describe(before), "mantel", "compute"));
  // The Mantel section whole, after the new structure.
  const std::size_t mantel = project.find("  [[Mantel]]");
  if (mantel != std::string::npos) {
    EXPECT_EQ(after.substr(after.find("  [[Mantel]]")), project.substr(mantel) + "\n");
    EXPECT_LT(after.find("[[Structure]]"), after.find("[[Mantel]]"));
  }
}

// Update Project on projects as users have them, each judged by the run's own
// reader (the run's copy of the lines, then the line reader): an updated
// project reads with the new structure alone and its Mantel section as
// before; a project the run refuses at a header line or at the place of its
// structure or Mantel section is left byte for byte with its earlier backup,
// the update saying the run's line and words.
TEST(StructureFile, UpdatesAsTheRunReadsTheProject) {
  using enum Outcome;
  const std::string bays = five_bays();
  const std::string structure_first = kavr_test::replace_all(
      bays, kMantelAfterBrace, "    }\n\n  [[Structure]]\n" + kOldBays + "\n  [[Mantel]]\n");
  // The sample "south" named otherwise, in the project and in the groups.
  const auto renamed = [](const std::string& project, const std::string& name) {
    return kavr_test::replace_all(project, "\"south\"", "\"" + name + "\"");
  };
  const auto groups_renamed = [](const std::string& name) {
    StructureGroups groups = kBays;
    groups[1][0] = name;
    return groups;
  };
  const std::string over_lines = kavr_test::replace_all(
      structure_first, "    Group = { \"north\" \"east\" \"south\" \"west\" \"isle\" }\n",
      "    Group = {\n      \"north\" \"east\"\n      \"south\"\n      \"west\" \"isle\" }\n");
  const struct {
    const char* what;
    std::string project;
    Outcome outcome;
    StructureGroups groups = kBays;
  } cases[] = {
      {"a spaced header", kavr_test::replace_all(structure_first, "[[Structure]]", "[[ Structure ]]"), READ},
      {"a header spaced inside one bracket, no Mantel section",
       bays.substr(0, bays.find("\n  [[Mantel]]")) + "\n  [[ Structure]]\n" + kOldBays, READ},
      {"a Mantel section and no structure", bays, READ},
      {"the title holding a header word", kavr_test::replace_all(bays, "five bays", "five bays [Data]"), READ},
      {"the title holding a brace and a header word", kavr_test::replace_all(bays, "five bays", "Lakes {2024} [Data]"),
       READ},
      {"lines ended by a carriage return alone", kavr_test::replace_all(bays, "\n", "\r"), REFUSED},
      {"the Mantel header after the last sample's brace",
       kavr_test::replace_all(bays, kMantelAfterBrace, "    }  [[Mantel]]\n"), REFUSED},
      {"the structure header after the last sample's brace",
       kavr_test::replace_all(bays, kMantelAfterBrace, "    }  [[Structure]]\n" + kOldBays + "\n  [[Mantel]]\n"),
       REFUSED},
      // What the update once made of a spaced header: a second section.
      {"a second structure",
       kavr_test::replace_all(structure_first, "\n  [[Mantel]]\n", "\n  [[Structure]]\n" + kOldBays + "\n  [[Mantel]]\n"),
       REFUSED},
      // A run takes it for the structure's header, before the samples.
      {"the title holding the structure's header",
       kavr_test::replace_all(bays, "five bays", "five bays [[Structure]]"), REFUSED},
      // The old section ends where a run's reader of it ends it: a keyword's line, and a group's names, whatever
      // header word they hold, are the old section's.
      {"the structure's name holding a brace and a header word",
       kavr_test::replace_all(structure_first, "StructureName = \"old\"", "StructureName = \"groups {2} [Profile]\""),
       READ},
      {"a member holding a header word", renamed(structure_first, "Bay [Data]"), READ, groups_renamed("Bay [Data]")},
      {"a member holding a header word, the group over lines", renamed(over_lines, "Bay [Data]"), READ,
       groups_renamed("Bay [Data]")},
      {"a header among the old group's names",
       kavr_test::replace_all(over_lines, "      \"south\"\n", "      \"south\"\n  [Data]\n"), REFUSED},
      // Where a run refuses the header that ends the old section, nothing is lost.
      {"a section after the old structure",
       kavr_test::replace_all(structure_first, "\n  [[Mantel]]\n", "\n  [[DistanceMatrix]]\n    MatrixSize=3\n\n  [[Mantel]]\n"),
       REFUSED},
      // Written one name a line, a name holding braces reads whole.
      {"a member holding braces", renamed(over_lines, "South {bay} }"), READ, groups_renamed("South {bay} }")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_update_as_the_run_reads(c.project, c.outcome, c.groups);
  }
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Whatever fails, the project keeps its text and no new file stays beside it,
// nor what a kill left there. An entry at "<project>.tmp" is never opened nor
// in the way.
TEST(StructureFile, FailuresLeaveTheProjectAsItWas) {
  TempFolder tmp;
  const std::string missing = tmp.at("missing.kzp");
  EXPECT_EQ(update_project_structure(missing, kTwoGroups),
            "Cannot read the project file \"" + missing + "\": no file stands there.");
  EXPECT_EQ(names_in(tmp.at("")), std::vector<std::string>{});

  const std::string path = tmp.at("pop.kzp");
  const std::string before = kHead + kOldStructure;
  TempFolder::write(path, before);
  std::filesystem::create_directory(path + ".tmp");
  ASSERT_EQ(update_project_structure(path, kTwoGroups), "");
  EXPECT_TRUE(std::filesystem::is_directory(path + ".tmp"));
  EXPECT_EQ(TempFolder::read(path + ".bak"), before);
  std::filesystem::remove(path + ".tmp");
  std::filesystem::remove(path + ".bak");

  // A folder where the backup would go.
  TempFolder::write(path, before);
  std::filesystem::create_directory(path + ".bak");
  EXPECT_EQ(update_project_structure(path, kTwoGroups),
            "Cannot write the backup \"" + path + ".bak\": the new file \"" + tmp.at(".pop.kzp.bak.kavr-new") +
                "\" cannot be renamed onto it (Is a directory); the project is left as it is.");
  EXPECT_EQ(TempFolder::read(path), before);
  EXPECT_EQ(names_in(tmp.at("")), (std::vector<std::string>{"pop.kzp", "pop.kzp.bak"}));
  std::filesystem::remove(path + ".bak");

  // A backup cut short (a file-size limit of 4 KB, in a child process of its
  // own) leaves nothing beside the project, which is left as it was.
  const std::string longer = before + "# " + std::string(5000, 'x') + "\n";
  TempFolder::write(path, longer);
  const std::string cut = "Cannot write the backup \"" + path + ".bak\": the new file \"" +
                          tmp.at(".pop.kzp.bak.kavr-new") +
                          "\" cannot be written (File too large); the project is left as it is.";
  const int status =
      kavr_test::wait_for_file_size_limited([&] { return update_project_structure(path, kTwoGroups) == cut ? 1 : 2; });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << "126: no limit; 2: other words";
  EXPECT_EQ(TempFolder::read(path), longer);
  EXPECT_EQ(names_in(tmp.at("")), std::vector<std::string>{"pop.kzp"});

  // What a killed update left beside the project (an unlocked file of the
  // user's under the backup's new name) is cleared by the next one.
  TempFolder::write(tmp.at(".pop.kzp.bak.kavr-new"), "cut short by a kill");
  ASSERT_EQ(update_project_structure(path, kTwoGroups), "");
  EXPECT_EQ(TempFolder::read(path + ".bak"), longer);
  EXPECT_EQ(names_in(tmp.at("")), (std::vector<std::string>{"pop.kzp", "pop.kzp.bak"}));
}

// Only the file the window read is updated: a file of other data that took
// the project's name since (a third member's, renamed there) is left byte
// for byte, with no backup beside it; the project back at its name is
// updated as ever.
TEST(StructureFile, OnlyTheFileTheWindowReadIsUpdated) {
  TempFolder tmp;
  const std::string path = tmp.at("pop.kzp");
  const std::string before = kHead + kOldStructure + kMantel;
  TempFolder::write(path, before);
  const platform::FileIdentity read = platform::identity_of(path.c_str());
  ASSERT_TRUE(read.known());
  std::filesystem::rename(path, tmp.at("moved.kzp"));
  const std::string data = "id;lake;count\n1;north;12\n";
  TempFolder::write(tmp.at("data.csv"), data);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(tmp.at("data.csv").c_str(), 4243, 4243), 0);
    ASSERT_EQ(::chmod(tmp.at("data.csv").c_str(), 0666), 0);
  }
  std::filesystem::rename(tmp.at("data.csv"), path);
  EXPECT_EQ(update_project_structure(path, kTwoGroups, read),
            "Cannot update the project \"" + path +
                "\": another file took its name since the project was opened (it is not the file the window read); "
                "that file is left as it is. Open the project again to update it.");
  EXPECT_EQ(TempFolder::read(path), data);
  EXPECT_EQ(names_in(tmp.at("")), (std::vector<std::string>{"moved.kzp", "pop.kzp"}));
  std::filesystem::rename(tmp.at("moved.kzp"), path);
  EXPECT_EQ(update_project_structure(path, kTwoGroups, read), "");
  EXPECT_EQ(TempFolder::read(path + ".bak"), before);
  EXPECT_EQ(TempFolder::read(path), rewritten_project(before, kTwoGroups).text);
}

// Another member's project in the group's folder (02775), which every member
// may write: a new file of the user's could not be that member's, so the
// project is written in place, keeping its owner, group, permissions and
// inode, once its old text is whole in the ".bak". A new text past a
// file-size limit of 4 KB is refused before a byte of the project changes. A project in its owner's own group, which the
// user cannot give the ".bak": its owner, a member of the folder's group,
// can still read and write the ".bak", as anyone could the project. Acted as
// the user 65534, of the group 65534.
TEST(StructureFile, AnotherMembersProjectIsUpdatedInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's project needs the superuser to make it";
  constexpr uid_t kMember = 65534, kOwner = 4242;
  // Sample names long enough that the new text passes 4 KB, the old one not.
  const StructureGroups groups = {{std::string(2500, 'a')}, {std::string(2500, 'b')}};
  const std::string before = kHead + kOldStructure + kMantel;
  const std::string after = rewritten_project(before, groups).text;
  ASSERT_LT(before.size(), 4096u);
  ASSERT_GT(after.size(), 4096u);
  const struct {
    bool limited;
    uid_t owner;
    gid_t group;
  } cases[] = {{false, 0, kMember}, {true, 0, kMember}, {false, kOwner, kOwner}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.limited ? "a write that fails partway" : "a whole write") + " of the user " +
                 std::to_string(c.owner));
    TempFolder tmp;
    ASSERT_EQ(::chmod(tmp.at("").c_str(), 0755), 0);
    const std::string folder = tmp.at("group/");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 0, kMember), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    const std::string path = folder + "pop.kzp";
    TempFolder::write(path, before);
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    struct stat was {};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);
    const std::string owner = c.owner == 0 ? "\"root\" (0)" : std::to_string(c.owner);
    const std::string expected =
        c.limited ? "Cannot update the project \"" + path + "\": its new length of " + std::to_string(after.size()) +
                        " bytes passes the file-size limit of this process, 4096 bytes (File too large), and no new "
                        "file can take its place, as it belongs to another user, " + owner +
                        ", to whom only the superuser can give a new file; the project is left unchanged."
                  : "";
    const int status = kavr_test::wait_for_file_size_limited(
        [&] {
          if (::setgroups(0, nullptr) != 0 || ::setgid(kMember) != 0 || ::setuid(kMember) != 0) return 126;
          const std::string said = update_project_structure(path, groups);
          if (said != expected) std::fprintf(stderr, "said: %s\n", said.c_str());
          return said == expected ? 1 : 2;
        },
        c.limited ? 4096 : RLIM_INFINITY);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "126: no limit or no user 65534; 2: other words";
    EXPECT_EQ(TempFolder::read(path), c.limited ? before : after);
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(now.st_uid, c.owner);
    EXPECT_EQ(now.st_gid, c.group);
    EXPECT_EQ(now.st_mode & 07777, 0666u);
    EXPECT_EQ(TempFolder::read(path + ".bak"), before);
    struct stat backup {};
    ASSERT_EQ(::stat((path + ".bak").c_str(), &backup), 0);
    EXPECT_EQ(backup.st_mode & 07777, 0666u);
    if (c.owner != 0) {
      EXPECT_TRUE(kavr_test::readable_by(c.owner, kMember, path + ".bak")) << "the project's owner";
      EXPECT_TRUE(kavr_test::readable_by(4243, 4243, path + ".bak")) << "another user";
    }
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"pop.kzp", "pop.kzp.bak"}));
  }
}

// A project in a folder its user may write and search but not list (mode
// 0333): the update and its backup are made by name all the same.
TEST(StructureFile, AFolderThatCannotBeListedTakesTheUpdateAndItsBackup) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder the user may not list needs another user than its owner";
  constexpr uid_t kMember = 65534;
  TempFolder tmp;
  ASSERT_EQ(::chmod(tmp.at("").c_str(), 0755), 0);
  const std::string folder = tmp.at("unlisted/");
  std::filesystem::create_directory(folder);
  const std::string path = folder + "pop.kzp";
  const std::string before = kHead + kOldStructure + kMantel;
  TempFolder::write(path, before);
  for (const std::string& name : {folder, path}) ASSERT_EQ(::chown(name.c_str(), kMember, kMember), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0333), 0);
  const int status = kavr_test::wait_for_file_size_limited(
      [&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kMember) != 0 || ::setuid(kMember) != 0) return 126;
        const std::string said = update_project_structure(path, kTwoGroups);
        if (!said.empty()) std::fprintf(stderr, "said: %s\n", said.c_str());
        return said.empty() ? 1 : 2;
      },
      RLIM_INFINITY);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << "126: no user 65534; 2: refused";
  EXPECT_EQ(TempFolder::read(path), rewritten_project(before, kTwoGroups).text);
  EXPECT_EQ(TempFolder::read(path + ".bak"), before);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"pop.kzp", "pop.kzp.bak"}));
}

}  // namespace
