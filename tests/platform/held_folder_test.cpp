// The held folder: names inside it are never followed as links, a file with
// other names is replaced rather than written through, and deletion takes
// only the file recorded.
#include "platform/core/held_folder.h"
#include "platform/core/new_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

  // Kept content: a hard-linked file appended to keeps what it held, and its
  // permission bits.
  fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_hard_link(outside, tmp.at("held/appended.txt"));
  const int pinned = held.pin_for_writing("appended.txt", true);
  ASSERT_GE(pinned, 0);
  std::ofstream(platform::descriptor_path(pinned), std::ios::app) << "more\n";
  ::close(pinned);
  EXPECT_EQ(TempFolder::read(tmp.at("held/appended.txt")), "outside\nmore\n");
  EXPECT_EQ(TempFolder::read(outside), "outside\n");
  EXPECT_EQ(fs::status(tmp.at("held/appended.txt")).permissions(), fs::status(outside).permissions());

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

// A folder made new: only where no entry has the name (a link there is not
// followed), its descriptor the folder made; held by another object, it is
// the same folder.
TEST(HeldFolder, AFolderIsMadeOnlyWhereNoEntryWas) {
  TempFolder tmp;
  fs::create_directory(tmp.at("elsewhere"));
  fs::create_symlink(tmp.at("elsewhere"), tmp.at("link"));
  TempFolder::write(tmp.at("file"), "a user's\n");
  platform::HeldFolder held;
  ASSERT_TRUE(held.open(tmp.at("").c_str()));
  for (const char* taken : {"link", "file", "elsewhere"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(held.make_folder(taken, 0700), -1);
    EXPECT_EQ(errno, EEXIST);
  }
  EXPECT_TRUE(fs::is_empty(tmp.at("elsewhere")));
  const int made = held.make_folder("made", 0700);
  ASSERT_GE(made, 0);
  platform::HeldFolder inner;
  ASSERT_TRUE(inner.adopt(made));
  EXPECT_EQ(inner.identity(), platform::identity_of(tmp.at("made").c_str()));
  EXPECT_EQ(fs::status(tmp.at("made")).permissions() & fs::perms::mask, fs::perms::owner_all);
  EXPECT_FALSE(platform::HeldFolder().adopt(::open(tmp.at("file").c_str(), O_RDONLY | O_CLOEXEC)))
      << "a file is no folder";
}

// The owner a file made in the folder shows, learnt by a file made there and
// removed at once; a name taken is no such file, and of a series of names
// the first free one is taken.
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
  owner = 12345;
  ASSERT_TRUE(platform::owner_shown_at_first_free(held.descriptor(), {"taken", "next"}, owner));
  EXPECT_EQ(owner, ::geteuid());
  EXPECT_FALSE(fs::exists(tmp.at("next")));
  EXPECT_EQ(TempFolder::read(tmp.at("taken")), "a user's\n");
  EXPECT_FALSE(platform::owner_shown_at_first_free(held.descriptor(), {"taken", "taken"}, owner));
}

// A folder that may be written and searched but not read (mode 0333) is
// held all the same, by a user whom the mode binds (the superuser's test:
// a child that becomes the unprivileged user 65534): a file is made and
// written there by name, while the names are not listed and no lock is
// taken on the folder. A folder made there that this user may not read
// (as a mount that shows every folder 0333 makes it) is removed again.
TEST(HeldFolder, AFolderThatCannotBeReadIsHeldForSearch) {
  TempFolder tmp;
  const std::string folder = tmp.at("write-only");
  fs::create_directory(folder);
  TempFolder::write(tmp.at("write-only/there.txt"), "there\n");
  ASSERT_EQ(::chmod(tmp.at("").c_str(), 0755), 0);
  const uid_t nobody = 65534;
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0333), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
      ::_exit(100);
    platform::HeldFolder held;
    if (!held.open(folder.c_str())) ::_exit(101);
    const int pinned = held.pin_for_writing("made.txt", false);
    if (pinned < 0) ::_exit(102);
    std::ofstream(platform::descriptor_path(pinned), std::ios::trunc) << "made\n";
    ::close(pinned);
    if (!held.names("").empty()) ::_exit(103);
    if (held.try_lock() != platform::Lock::failed) ::_exit(104);
    if (held.make_folder("unreadable", 0333) != -1 || errno != EACCES) ::_exit(105);
    ::_exit(0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(TempFolder::read(tmp.at("write-only/made.txt")), "made\n");
  EXPECT_EQ(TempFolder::read(tmp.at("write-only/there.txt")), "there\n");
  EXPECT_FALSE(fs::exists(tmp.at("write-only/unreadable"))) << "a folder made that could not be opened";
}

}  // namespace
