// The held folder's renaming, which never replaces what stands at the new
// name, and its listing of names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/held_folder.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::TempFolder;

namespace {

TEST(HeldFolderNames, RenamingNeverReplacesAnEntry) {
  TempFolder tmp;
  const std::string outside = tmp.at("outside.txt");
  TempFolder::write(outside, "outside\n");
  fs::create_directories(tmp.at("held/folder"));
  TempFolder::write(tmp.at("held/page.htm"), "page\n");
  TempFolder::write(tmp.at("held/file.htm"), "file\n");
  fs::create_symlink(outside, tmp.at("held/link.htm"));
  ASSERT_EQ(::mkfifo(tmp.at("held/pipe.htm").c_str(), 0600), 0);

  platform::HeldFolder held;
  ASSERT_TRUE(held.open(tmp.at("held").c_str()));
  for (const char* taken : {"file.htm", "link.htm", "folder", "pipe.htm"}) {
    SCOPED_TRACE(taken);
    const platform::FileIdentity before = held.entry_identity(taken);
    EXPECT_FALSE(held.rename("page.htm", taken));
    EXPECT_EQ(held.entry_identity(taken), before);
    EXPECT_EQ(TempFolder::read(tmp.at("held/page.htm")), "page\n");
  }
  EXPECT_EQ(TempFolder::read(tmp.at("held/file.htm")), "file\n");
  EXPECT_EQ(TempFolder::read(outside), "outside\n");

  const platform::FileIdentity page = held.entry_identity("page.htm");
  EXPECT_TRUE(held.rename("page.htm", "kept.htm"));
  EXPECT_EQ(held.entry_identity("kept.htm"), page);
  EXPECT_FALSE(held.entry_identity("page.htm").known());
  EXPECT_FALSE(held.rename("page.htm", "again.htm")) << "nothing left to rename";
}

// Setting a file aside never replaces an entry, and keeps only the file
// expected: it gives the file a second name, so that its own name keeps it
// until another file is put there in one step; another file found at the new
// name (swapped in meanwhile) is left there, unrecorded, and said to be
// there. (The move made where a file system has no second names, and the
// copy made where it has neither them nor the no-replace rename, are tested
// end to end with a shim, in tests/run/previous_page_e2e_test.cpp.)
TEST(HeldFolderNames, SettingAsideKeepsOnlyTheFileExpected) {
  using Aside = platform::HeldFolder::Aside;
  TempFolder tmp;
  fs::create_directories(tmp.at("held"));
  TempFolder::write(tmp.at("held/page.htm"), "page\n");
  TempFolder::write(tmp.at("held/taken.htm"), "taken\n");
  TempFolder::write(tmp.at("held/other.htm"), "other\n");

  platform::HeldFolder held;
  ASSERT_TRUE(held.open(tmp.at("held").c_str()));
  const platform::FileIdentity page = held.entry_identity("page.htm");
  EXPECT_EQ(held.set_aside("page.htm", "taken.htm", page).way, Aside::name_taken);
  EXPECT_EQ(TempFolder::read(tmp.at("held/taken.htm")), "taken\n");

  const platform::HeldFolder::AsideResult other = held.set_aside("other.htm", "kept_other.htm", page);
  EXPECT_EQ(other.way, Aside::other_linked) << "another file than the one expected";
  EXPECT_FALSE(other.kept.known());
  EXPECT_EQ(TempFolder::read(tmp.at("held/kept_other.htm")), "other\n");
  EXPECT_EQ(held.entry_identity("other.htm"), held.entry_identity("kept_other.htm")) << "one file, two names";

  const platform::HeldFolder::AsideResult kept = held.set_aside("page.htm", "kept.htm", page);
  EXPECT_EQ(kept.way, Aside::linked);
  EXPECT_EQ(kept.kept, page);
  EXPECT_EQ(TempFolder::read(tmp.at("held/kept.htm")), "page\n");
  EXPECT_EQ(held.entry_identity("page.htm"), page) << "its own name keeps it";

  TempFolder::write(tmp.at("held/new.htm"), "new\n");
  EXPECT_EQ(held.replace_entry("new.htm", "page.htm"), 0);
  EXPECT_EQ(TempFolder::read(tmp.at("held/page.htm")), "new\n");
  EXPECT_EQ(held.entry_identity("kept.htm"), page);
  fs::create_directory(tmp.at("held/folder"));
  EXPECT_EQ(held.replace_entry("page.htm", "folder"), EISDIR) << "never a folder";
  fs::remove(tmp.at("held/page.htm"));
  EXPECT_EQ(held.set_aside("page.htm", "again.htm", page).way, Aside::failed) << "nothing left to set aside";
}

// The names of a copy being kept and of a new file beside its target, and
// back: numbered from 2, no other name taken for one.
TEST(HeldFolderNames, AsideCopyNamesAndBack) {
  EXPECT_EQ(platform::aside_copy_name("p.htm"), ".p.htm.kavr-new");
  EXPECT_EQ(platform::aside_copy_name("p.htm", 12), ".p.htm.kavr-new-12");
  const struct {
    const char* name;
    const char* target;  // "" for none
    long number;
  } cases[] = {
      {".p.htm.kavr-new", "p.htm", 1},         {".p.htm.kavr-new-12", "p.htm", 12},
      {".p-2.htm.kavr-new", "p-2.htm", 1},     {".p.htm.kavr-new-1", "", 0},
      {".p.htm.kavr-new-02", "", 0},           {".p.htm.kavr-new-", "", 0},
      {".p.htm.kavr-new-1234567890", "", 0},   {"p.htm.kavr-new", "", 0},
      {".kavr-new", "", 0},                    {".p.htm.kavr-new-2x", "", 0},
  };
  for (const auto& c : cases) {
    long number = 0;
    EXPECT_EQ(platform::aside_copy_target(c.name, &number), c.target) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
}

TEST(HeldFolderNames, NamesListsEveryEntryOnce) {
  TempFolder tmp;
  fs::create_directories(tmp.at("held/sub"));
  TempFolder::write(tmp.at("held/a.htm"), "a\n");
  TempFolder::write(tmp.at("held/sub/b.htm"), "b\n");
  fs::create_symlink(tmp.at(""), tmp.at("held/link"));

  platform::HeldFolder held;
  ASSERT_TRUE(held.open(tmp.at("held").c_str()));
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> names = held.names("");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.htm", "link", "sub"})) << "pass " << pass;
  }
  EXPECT_EQ(held.names("sub"), std::vector<std::string>{"b.htm"});
  EXPECT_TRUE(held.names("link").empty()) << "a link is not followed";
  EXPECT_TRUE(held.names("a.htm").empty());
  EXPECT_TRUE(held.names("missing").empty());
}

}  // namespace
