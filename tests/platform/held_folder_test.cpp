// The held folder: names inside it are never followed as links, a file with
// other names is replaced rather than written through, and deletion takes
// only the file recorded.
#include "platform/core/held_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::TempFolder;

namespace {

// Writes `text` through the pinned descriptor, as the run's writers do.
void write_pinned(int pinned, const std::string& text) {
  ASSERT_GE(pinned, 0);
  std::ofstream(platform::descriptor_path(pinned), std::ios::trunc) << text;
  ::close(pinned);
}

TEST(HeldFolder, LinksAndHardLinksAreReplacedNeverWrittenThrough) {
  TempFolder tmp;
  const std::string outside = tmp.at("outside.txt");
  TempFolder::write(outside, "outside\n");
  fs::create_directories(tmp.at("held"));
  fs::create_symlink(outside, tmp.at("held/link.txt"));
  fs::create_hard_link(outside, tmp.at("held/hard.txt"));
  fs::create_directory_symlink(tmp.at(""), tmp.at("held/sub"));

  platform::HeldFolder held;
  ASSERT_TRUE(held.open(tmp.at("held").c_str()));
  write_pinned(held.pin_for_writing("link.txt", false), "mine\n");
  write_pinned(held.pin_for_writing("hard.txt", false), "mine\n");
  write_pinned(held.pin_for_writing("sub/deeper/file.txt", false), "mine\n");
  EXPECT_EQ(TempFolder::read(outside), "outside\n");
  EXPECT_FALSE(fs::is_symlink(tmp.at("held/link.txt")));
  EXPECT_EQ(TempFolder::read(tmp.at("held/link.txt")), "mine\n");
  EXPECT_EQ(fs::hard_link_count(tmp.at("held/hard.txt")), 1u);
  EXPECT_FALSE(fs::is_symlink(tmp.at("held/sub")));
  EXPECT_EQ(TempFolder::read(tmp.at("held/sub/deeper/file.txt")), "mine\n");
  EXPECT_FALSE(fs::exists(tmp.at("deeper")));

  // Kept content: a hard-linked file appended to keeps what it held.
  fs::create_hard_link(outside, tmp.at("held/appended.txt"));
  const int pinned = held.pin_for_writing("appended.txt", true);
  ASSERT_GE(pinned, 0);
  std::ofstream(platform::descriptor_path(pinned), std::ios::app) << "more\n";
  ::close(pinned);
  EXPECT_EQ(TempFolder::read(tmp.at("held/appended.txt")), "outside\nmore\n");
  EXPECT_EQ(TempFolder::read(outside), "outside\n");

  // A pipe is neither written nor read.
  ASSERT_EQ(mkfifo(tmp.at("held/pipe").c_str(), 0600), 0);
  EXPECT_LT(held.pin_for_writing("pipe", false), 0);
  EXPECT_EQ(held.pin_for_reading("pipe"), -2);
  EXPECT_EQ(platform::pin_regular_file(tmp.at("held/pipe").c_str()), -2);
  EXPECT_EQ(held.pin_for_reading("../outside.txt"), -1);
}

TEST(HeldFolder, TheNameMovedAwayChangesNothing) {
  TempFolder tmp;
  fs::create_directories(tmp.at("held"));
  platform::HeldFolder held;
  ASSERT_TRUE(held.open(tmp.at("held").c_str()));
  platform::FileIdentity mine;
  write_pinned(held.pin_for_writing("file.txt", false, &mine), "mine\n");

  // The folder's name now leads to another folder with a file of that name.
  fs::rename(tmp.at("held"), tmp.at("moved"));
  fs::create_directories(tmp.at("held"));
  TempFolder::write(tmp.at("held/file.txt"), "another\n");
  // Only the file recorded is deleted.
  TempFolder::write(tmp.at("moved/other.txt"), "other\n");
  EXPECT_FALSE(held.remove_file("other.txt", mine));
  EXPECT_TRUE(fs::exists(tmp.at("moved/other.txt")));

  EXPECT_TRUE(held.remove_file("file.txt", mine));
  EXPECT_FALSE(fs::exists(tmp.at("moved/file.txt")));
  EXPECT_EQ(TempFolder::read(tmp.at("held/file.txt")), "another\n");
}

// The owner a file made in the folder shows, learnt by a file made there and
// removed at once; a name taken is no such file.
TEST(HeldFolder, TheOwnerShownByAFileMadeThere) {
  TempFolder tmp;
  TempFolder::write(tmp.at("taken"), "a user's\n");
  platform::HeldFolder held;
  ASSERT_TRUE(held.open(tmp.at("").c_str()));
  uid_t owner = 12345;
  ASSERT_TRUE(held.owner_shown("probe", owner));
  EXPECT_EQ(owner, ::geteuid());
  EXPECT_FALSE(fs::exists(tmp.at("probe")));
  EXPECT_FALSE(held.owner_shown("taken", owner));
  EXPECT_EQ(TempFolder::read(tmp.at("taken")), "a user's\n");
}

}  // namespace
