// Tests of the structure editor's file side: the new section, the header
// test, and the rewrite of a project file against goldens (structure before
// a Mantel section, no structure, no group left, another section after the
// structure) with its backup; failures that must leave the project as it was;
// another member's project written in place, whole or partway.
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

#include "support/file_size_limited.h"
#include "support/golden.h"
#include "support/kavrcore_folder.h"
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
  TempFolder::write(path, "[Data]\r\n  [[Samples]]\r\n  [[Structure]]\r\n  x\r\n  [[Mantel]]\r\n  m=1");
  ASSERT_EQ(update_project_structure(path, {{"a"}}), "");
  EXPECT_EQ(TempFolder::read(path),
            "[Data]\r\n  [[Samples]]\r\n\t[[Structure]]\n\n\t\tStructureName=\"New Edited Structure\"\n\t\tNbGroups=1\n\n"
            "\t\tGroup={\n\t\t\t\"a\"\n\t\t}\n\n\n  [[Mantel]]\r\n  m=1\n\n");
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

// Another member's project in the group's folder (02775), which every member
// may write: a new file of the user's could not be that member's, so the
// project is written in place, keeping its owner, group, permissions and
// inode, once its old text is whole in the ".bak". A write that fails partway
// (a file-size limit of 4 KB) says how much of the new text the project holds
// and where the old one is. A project in its owner's own group, which the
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
        c.limited ? "The project \"" + path +
                        "\" was not updated whole (File too large): it was written in place, as it belongs to another "
                        "user, " + owner + ", to whom only the superuser can give a new file, and holds the first 4096 "
                        "of its " +
                        std::to_string(after.size()) + " new bytes now; the project as it was is in \"" + path +
                        ".bak\"."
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
    EXPECT_EQ(TempFolder::read(path), c.limited ? after.substr(0, 4096) : after);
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

}  // namespace
