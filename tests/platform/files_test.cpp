// Tests of the file-system layer: each call must answer what really happened.
#include "platform/core/files.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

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
}

}  // namespace
