// Tests of the file-system layer: each call must answer what really happened.
#include "platform/core/files.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using kavr_test::TempFolder;

namespace {

TEST(PlatformFiles, CreateFolderMakesOneLevelAndAcceptsExisting) {
  TempFolder tmp;
  const std::string dir = tmp.at("res");
  EXPECT_TRUE(platform::create_folder(dir.c_str()));
  EXPECT_TRUE(fs::is_directory(dir));

  TempFolder::write(tmp.at("res/keep.txt"), "x");
  EXPECT_TRUE(platform::create_folder(dir.c_str()));  // already there: made, and untouched
  EXPECT_EQ(TempFolder::read(tmp.at("res/keep.txt")), "x");

  EXPECT_TRUE(platform::create_folder((dir + "/").c_str()));  // trailing separator
}

TEST(PlatformFiles, CreateFolderFailures) {
  TempFolder tmp;
  TempFolder::write(tmp.at("plain"), "data");
  const std::string cases[] = {
      tmp.at("missing/child"),  // parents are not made
      tmp.at("plain"),          // name taken by a file
      tmp.at("plain/child"),    // parent is a file
      "",
  };
  for (const auto& c : cases) EXPECT_FALSE(platform::create_folder(c.c_str())) << c;
  EXPECT_FALSE(fs::exists(tmp.at("missing")));
  EXPECT_EQ(TempFolder::read(tmp.at("plain")), "data");
  EXPECT_FALSE(platform::create_folder(nullptr));
}

TEST(PlatformFiles, FileExistsOnlyForFiles) {
  TempFolder tmp;
  TempFolder::write(tmp.at("f.txt"), "");
  fs::create_directory(tmp.at("d"));
  EXPECT_TRUE(platform::file_exists(tmp.at("f.txt").c_str()));
  EXPECT_FALSE(platform::file_exists(tmp.at("d").c_str()));
  EXPECT_FALSE(platform::file_exists(tmp.at("none").c_str()));
  EXPECT_FALSE(platform::file_exists(""));
  EXPECT_FALSE(platform::file_exists(nullptr));
}

TEST(PlatformFiles, DeleteFileRemovesFilesOnly) {
  TempFolder tmp;
  TempFolder::write(tmp.at("f.txt"), "x");
  EXPECT_TRUE(platform::delete_file(tmp.at("f.txt").c_str()));
  EXPECT_FALSE(fs::exists(tmp.at("f.txt")));
  EXPECT_FALSE(platform::delete_file(tmp.at("f.txt").c_str()));  // nothing left to delete

  fs::create_directory(tmp.at("empty"));
  EXPECT_FALSE(platform::delete_file(tmp.at("empty").c_str()));
  EXPECT_TRUE(fs::is_directory(tmp.at("empty")));

  // A link whose target is gone is still a file entry that can be deleted.
  fs::create_symlink(tmp.at("gone"), tmp.at("link"));
  EXPECT_TRUE(platform::delete_file(tmp.at("link").c_str()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.at("link"))));
}

TEST(PlatformFiles, CopyReplacesTarget) {
  TempFolder tmp;
  const std::string src = tmp.at("a.kzp"), dst = tmp.at("b.kzp");
  TempFolder::write(src, "new content\n");
  EXPECT_TRUE(platform::copy_file_replacing(src.c_str(), dst.c_str()));
  EXPECT_EQ(TempFolder::read(dst), "new content\n");

  TempFolder::write(dst, "an older and longer content\n");
  EXPECT_TRUE(platform::copy_file_replacing(src.c_str(), dst.c_str()));
  EXPECT_EQ(TempFolder::read(dst), "new content\n");
  EXPECT_EQ(TempFolder::read(src), "new content\n");
}

TEST(PlatformFiles, CopyFailuresLeaveFilesAlone) {
  TempFolder tmp;
  const std::string src = tmp.at("a.kzp"), dst = tmp.at("b.kzp");
  TempFolder::write(src, "source");
  TempFolder::write(dst, "target");
  fs::create_directory(tmp.at("dir"));
  struct Case { std::string from, to; };
  const Case cases[] = {
      {tmp.at("none.kzp"), dst},          // no source
      {src, tmp.at("missing/b.kzp")},     // no target folder
      {src, tmp.at("dir")},               // target is a folder
      {tmp.at("dir"), dst},               // source is a folder
      {src, src},                         // onto itself
      {src, tmp.at("./a.kzp")},           // onto itself by another name
      {src, ""},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(platform::copy_file_replacing(c.from.c_str(), c.to.c_str())) << c.from << " -> " << c.to;
  EXPECT_EQ(TempFolder::read(src), "source");
  EXPECT_EQ(TempFolder::read(dst), "target");
  EXPECT_FALSE(platform::copy_file_replacing(nullptr, dst.c_str()));
}

// On a folder that tells letter case apart (the temporary folder's), no
// other spelling is the file: both spellings there are two files, and a
// spelling with no file of its own is none. (The folder that ignores case
// is tried on exFAT, end to end: conversions, the run's copies, the
// window's questions.)
TEST(PlatformFiles, AnotherSpellingIsTheFileOnlyWhereTheFolderIgnoresCase) {
  TempFolder tmp;
  TempFolder::write(tmp.at("Mine.kzp"), "mine");
  fs::create_directories(tmp.at("Data/sub"));
  TempFolder::write(tmp.at("Data/a.kzp"), "a");
  const struct {
    std::string path, other;
    bool same;
    const char* why;
  } cases[] = {
      {tmp.at("Mine.kzp"), tmp.at("mine.kzp"), false, "no file of that spelling"},
      {tmp.at("Mine.kzp"), tmp.at("MINE.KZP"), false, "no file of that spelling"},
      {tmp.at("Mine.kzp"), tmp.at("Mine.kzp"), true, "the same spelling"},
      {tmp.at("Mine.kzp"), tmp.at("Mines.kzp"), false, "another name"},
      {tmp.at("Data/a.kzp"), tmp.at("data/a.kzp"), false, "no folder of that spelling"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::same_file(c.path, c.other), c.same) << c.why;
  TempFolder::write(tmp.at("mine.kzp"), "another file");
  EXPECT_FALSE(platform::same_file(tmp.at("Mine.kzp"), tmp.at("mine.kzp"))) << "two files";
  EXPECT_FALSE(platform::same_file(tmp.at("mine.kzp"), tmp.at("Mine.kzp"))) << "two files";
  fs::create_directories(tmp.at("data/sub"));
  TempFolder::write(tmp.at("data/a.kzp"), "another a");
  EXPECT_FALSE(platform::same_file(tmp.at("Data/a.kzp"), tmp.at("data/a.kzp"))) << "two folders";
}

// Names that fold alike (the dotless i and I, the micro sign and mu, which
// Unicode folds and exFAT keeps apart) are two files where the folder lists
// both; in a folder the user may search and write but not list (0333) the
// rule cannot tell them apart and says why, while names that fold apart are
// two files there as anywhere. Looked at by a user who may not list it: the
// user 65534 where the test runs as the superuser, who lists every folder.
TEST(PlatformFiles, AFolderThatCannotBeListedCannotTellNamesThatFoldAlike) {
  TempFolder tmp;
  ASSERT_EQ(::chmod(tmp.at("").c_str(), 0755), 0);
  const std::string dir = tmp.at("shared/");
  fs::create_directory(dir);
  for (const char* name : {"Mine.kzp", "Mıne.kzp", "μέτρα.kzp", "µέτρα.kzp", "other.kzp"})
    TempFolder::write(dir + name, name);
  const struct {
    const char *path, *other;
    platform::Sameness::Answer listed, unlisted;
  } cases[] = {
      {"Mine.kzp", "Mıne.kzp", platform::Sameness::two, platform::Sameness::cannot_tell},
      {"μέτρα.kzp", "µέτρα.kzp", platform::Sameness::two, platform::Sameness::cannot_tell},
      {"Mine.kzp", "other.kzp", platform::Sameness::two, platform::Sameness::two},
      {"Mine.kzp", "Mine.kzp", platform::Sameness::one, platform::Sameness::one},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::file_sameness(dir + c.path, dir + c.other).answer, c.listed) << c.path << " " << c.other;
  ASSERT_EQ(::chmod(dir.c_str(), 0333), 0);
  // Each answer of the child as one byte, the first sentence after them.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(126);
    std::string answers, why;
    for (const auto& c : cases) {
      const platform::Sameness sameness = platform::file_sameness(dir + c.path, dir + c.other);
      answers += static_cast<char>('0' + sameness.answer);
      if (why.empty()) why = sameness.why;
    }
    const std::string all = answers + why;
    ::_exit(platform::write_all(ends[1], all.data(), all.size()) ? 0 : 125);
  }
  ::close(ends[1]);
  std::string got;
  char block[512];
  for (ssize_t n; (n = ::read(ends[0], block, sizeof block)) > 0;) got.append(block, static_cast<std::size_t>(n));
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  ASSERT_GE(got.size(), std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(got[k] - '0', cases[k].unlisted) << cases[k].path << " " << cases[k].other;
  EXPECT_EQ(got.substr(std::size(cases)),
            "the folder \"" + dir +
                "\" cannot be listed (Permission denied) to tell \"Mine.kzp\" from \"Mıne.kzp\", which a file system "
                "that ignores letter case takes for one name (give the folder read permission, or choose a name that "
                "differs by more than letter case)");
}

// The folders are compared by what they are, not by their spelling: the
// file reached through a link to its folder, "..", "." or a link to itself
// is the file; a file of that name in another folder is not. Where no file
// is, the one path once "." and ".." are resolved (a file the window shows
// that was removed since) names it.
TEST(PlatformFiles, AnotherSpellingIsComparedByTheFolderItLeadsTo) {
  TempFolder tmp;
  fs::create_directories(tmp.at("d/sub"));
  fs::create_directories(tmp.at("e"));
  TempFolder::write(tmp.at("d/Mine.kzp"), "mine");
  TempFolder::write(tmp.at("e/Mine.kzp"), "another file");
  fs::create_directory_symlink(tmp.at("d"), tmp.at("lnk"));
  fs::create_symlink("Mine.kzp", tmp.at("d/alias.kzp"));
  const std::string mine = tmp.at("d/Mine.kzp");
  const struct {
    std::string path, other;
    bool same;
    const char* why;
  } cases[] = {
      {mine, tmp.at("lnk/Mine.kzp"), true, "a link to the folder"},
      {mine, tmp.at("d/sub/../Mine.kzp"), true, "\"..\""},
      {mine, tmp.at("d/./Mine.kzp"), true, "\".\""},
      {mine, tmp.at("d/alias.kzp"), true, "a link to the file"},
      {mine, tmp.at("lnk/mine.kzp"), false, "no file of that spelling"},
      {mine, tmp.at("e/Mine.kzp"), false, "another folder"},
      {mine, tmp.at("d/sub/Mine.kzp"), false, "no file there"},
      {mine, tmp.at("d/sub/.."), false, "a folder"},
      {mine, "", false, "no name"},
      {tmp.at("d/gone.kzp"), tmp.at("d/sub/../gone.kzp"), true, "no file, one path"},
      {tmp.at("d/gone.kzp"), tmp.at("lnk/gone.kzp"), true, "no file, through a link to the folder"},
      {tmp.at("d/gone.kzp"), tmp.at("e/gone.kzp"), false, "no file, another path"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::same_file(c.path, c.other), c.same) << c.why;
  // Asked in one call, each path against all its others in turn: each
  // answer as asked alone.
  for (const std::string& path : {mine, tmp.at("d/gone.kzp")}) {
    std::vector<std::string> others;
    std::vector<bool> same;
    for (const auto& c : cases)
      if (c.path == path) {
        others.push_back(c.other);
        same.push_back(c.same);
      }
    const std::vector<platform::Sameness> answers = platform::file_samenesses(path, others);
    ASSERT_EQ(answers.size(), others.size());
    for (std::size_t k = 0; k < others.size(); ++k)
      EXPECT_EQ(answers[k].answer == platform::Sameness::one, same[k]) << path << " " << others[k];
  }
}

}  // namespace
