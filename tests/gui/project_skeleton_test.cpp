// Tests of the project wizard's skeleton: the whole file against goldens for
// the initial choices, genotypes of unknown phase with recessive alleles and
// five samples with every section; the values the boxes give; files that
// cannot be written, a file replaced whole or left as it was, one written in
// place where its folder takes no new file; the bytes the wizard compares;
// the skeleton read back by the outline scanner.
#include "gui/project_skeleton.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gui/outline_scanner.h"
#include "support/file_size_limited.h"
#include "support/golden.h"
#include "support/temp_folder.h"

namespace {

using kavr_test::TempFolder;

const std::string kGolden = std::string(KAVR_TEST_DATA) + "/gui/skeleton/";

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
    const std::string text = project_skeleton_text(skeleton);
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

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A file that stands there is replaced whole, with its permissions; a
// longer one leaves nothing of its own behind.
TEST(ProjectSkeleton, FileReplacedOrNotWritten) {
  TempFolder tmp;
  const std::string text = project_skeleton_text(ProjectSkeleton());
  EXPECT_EQ(write_project_skeleton_file("", text).failure, "The skeleton was not written into \"\": no file is named.");
  const SkeletonWrite nowhere = write_project_skeleton_file(tmp.at("no/such/folder/p.kzp"), text);
  EXPECT_EQ(nowhere.failure, "The skeleton was not written into \"" + tmp.at("no/such/folder/p.kzp") +
                                 "\": its folder \"" + tmp.at("no/such/folder/") +
                                 "\" cannot be opened (No such file or directory).");
  EXPECT_FALSE(nowhere.changed);
  EXPECT_FALSE(std::filesystem::exists(tmp.at("no")));

  const std::string path = tmp.at("p.kzp");
  TempFolder::write(path, std::string(5000, 'x'));
  ::chmod(path.c_str(), 0640);
  const SkeletonWrite replaced = write_project_skeleton_file(path, text);
  ASSERT_EQ(replaced.failure, "");
  EXPECT_TRUE(replaced.changed);
  EXPECT_EQ(TempFolder::read(path), text);
  struct stat written {};
  ASSERT_EQ(::stat(path.c_str(), &written), 0);
  EXPECT_EQ(written.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(tmp.at("")), std::vector<std::string>{"p.kzp"});
}

// A write that fails partway (a file-size limit of 4 KB, in a child process
// of its own) leaves the file that stood there byte for byte, and nothing
// beside it.
TEST(ProjectSkeleton, AFailedWriteLeavesTheFileAsItWas) {
  TempFolder tmp;
  const std::string path = tmp.at("p.kzp");
  const std::string old_text = "the user's project\r\n\xC3\xA9";
  TempFolder::write(path, old_text);
  const std::string text = project_skeleton_text(
      skeleton_from_choices(50, "DNA", false, false, false, "NONE", "?", true, true, true));
  ASSERT_GT(text.size(), 4096u);
  const int status =
      kavr_test::wait_for_file_size_limited([&] { return write_project_skeleton_file(path, text).failure.empty() ? 0 : 1; });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << "126: no limit; 0: written";
  EXPECT_EQ(TempFolder::read(path), old_text);
  EXPECT_EQ(names_in(tmp.at("")), std::vector<std::string>{"p.kzp"});
}

// In a folder that takes no new file from the user (65534 where the test
// runs as the superuser), the file is written in place: a skeleton past a
// file-size limit of 4 KB is refused before a byte changes, saying why it was
// to be written in place.
TEST(ProjectSkeleton, AWriteInPlacePastTheLimitLeavesTheFileAsItWas) {
  TempFolder tmp;
  const std::string folder = tmp.at("shut");
  const std::string path = folder + "/p.kzp";
  ASSERT_EQ(::chmod(tmp.at("").c_str(), 0755), 0);
  std::filesystem::create_directory(folder);
  TempFolder::write(path, "the user's project\n");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const std::string text = project_skeleton_text(
      skeleton_from_choices(50, "DNA", false, false, false, "NONE", "?", true, true, true));
  const std::string expected = "The skeleton was not written into \"" + path + "\": its new length of " +
                               std::to_string(text.size()) + " bytes passes the file-size limit of this process, 4096 "
                               "bytes (File too large), and no new file can take its place, as no new file can be "
                               "made beside it in the folder \"" + folder + "/\" (Permission denied). The file is left "
                               "unchanged.";
  const int status = kavr_test::wait_for_file_size_limited([&] {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) return 126;
    const SkeletonWrite written = write_project_skeleton_file(path, text);
    if (written.failure != expected) std::fprintf(stderr, "said: %s\n", written.failure.c_str());
    return written.failure == expected && !written.changed ? 1 : written.failure.empty() ? 0 : 2;
  });
  ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << "126: no limit or no user 65534; 0: written; 2: other words";
  EXPECT_EQ(TempFolder::read(path), "the user's project\n");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"p.kzp"});
}

// The bytes of a regular file, none past the limit, none of what is not one.
TEST(ProjectSkeleton, FileBytes) {
  TempFolder tmp;
  const std::string bytes("a\0b\r\n", 5);
  TempFolder::write(tmp.at("f"), bytes);
  EXPECT_EQ(file_bytes(tmp.at("f"), 5), bytes);
  EXPECT_EQ(file_bytes(tmp.at("f"), 4), std::nullopt);
  EXPECT_EQ(file_bytes(tmp.at("none"), 100), std::nullopt);
  EXPECT_EQ(file_bytes(tmp.at(""), 100), std::nullopt);
  ASSERT_EQ(::mkfifo(tmp.at("pipe").c_str(), 0600), 0);
  EXPECT_EQ(file_bytes(tmp.at("pipe"), 100), std::nullopt);
}

TEST(ProjectSkeleton, ReadBackByTheOutlineScanner) {
  const ProjectSkeleton skeleton =
      skeleton_from_choices(5, "MICROSAT", true, false, true, "TAB", "-", true, true, true);
  std::istringstream in(project_skeleton_text(skeleton));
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
