// The replacement file's new file: what it clears at its making and what it
// passes over, and the access ACL a folder's default gives it, kept only
// where no file stood. The converter's own cases run end to end in
// tests/run/translate_findings_e2e_test.cpp.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/new_file.h"
#include "platform/core/replacement_file.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::TempFolder;

namespace {

// Linux keeps a file's access ACL in this extended attribute; asking for it on a file that has
// none fails with ENODATA.
constexpr char kAccessAcl[] = "system.posix_acl_access";

TEST(ReplacementFile, ItsMakingClearsWhatKilledWritersLeftAndPassesOverALiveOne) {
  TempFolder tmp;
  const std::string dir = tmp.at("");
  TempFolder::write(dir + "mine.txt", "old\n");
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  platform::NewFile live;
  // Holds the first name a replacement of mine.txt would take, and keeps it until remove() below,
  // so the replacement has to move on to "-2".
  ASSERT_EQ(live.create(folder, ".mine.txt.kavr-new", 0600), 0);
  // The numbers leave gaps: clearing that stopped at the first number not found would remove "-2"
  // and leave "-9" and "-100" behind.
  for (const char* left : {".mine.txt.kavr-new-2", ".mine.txt.kavr-new-9", ".mine.txt.kavr-new-100"})
    TempFolder::write(dir + left, "left by a kill\n");
  {
    // Never committed, so the end of this block discards its new file; the listing after it shows
    // "-2" gone and mine.txt still there.
    platform::ReplacementFile replacement;
    ASSERT_TRUE(replacement.open(dir + "mine.txt")) << replacement.failure();
    EXPECT_EQ(kavr_test::files_in(dir),
              (std::vector<std::string>{".mine.txt.kavr-new", ".mine.txt.kavr-new-2", "mine.txt"}))
        << "the first name a live writer holds; the next, cleared, is the new file's";
    EXPECT_TRUE(live.still_named());
  }
  EXPECT_EQ(kavr_test::files_in(dir), (std::vector<std::string>{".mine.txt.kavr-new", "mine.txt"}));
  live.remove();
  ::close(folder);
}

TEST(ReplacementFile, AFoldersDefaultAclStaysOnlyWhereNoFileStood) {
  TempFolder tmp;
  const std::string dir = tmp.at("");
  // user::rwx user:65534:rwx group::r-x mask::rwx other::r-x, raw.
  const unsigned char entries[] = {2,    0, 0, 0, 0x01, 0, 7, 0, 0xff, 0xff, 0xff, 0xff, 0x02, 0, 7, 0,
                                   0xfe, 0xff, 0, 0, 0x04, 0, 5, 0, 0xff, 0xff, 0xff, 0xff, 0x10, 0, 7, 0,
                                   0xff, 0xff, 0xff, 0xff, 0x20, 0, 5, 0, 0xff, 0xff, 0xff, 0xff};
  // Set before mine.txt is written, since a default ACL acts only on files made after it.
  if (::setxattr(dir.c_str(), "system.posix_acl_default", entries, sizeof entries, 0) != 0)
    GTEST_SKIP() << "the file system of " << dir << " keeps no ACLs";
  const std::string mine = dir + "mine.txt";
  TempFolder::write(mine, "old\n");
  // mine.txt inherited an access ACL when it was written. It goes before the chmod, because under
  // an ACL the group bits of a mode set the mask, not the owning group's own rights.
  ASSERT_EQ(::removexattr(mine.c_str(), kAccessAcl), 0);
  ASSERT_EQ(::chmod(mine.c_str(), 0640), 0);

  platform::ReplacementFile replacement;
  ASSERT_TRUE(replacement.open(mine)) << replacement.failure();
  const std::string made = dir + ".mine.txt.kavr-new";
  struct stat st {};
  ASSERT_EQ(::stat(made.c_str(), &st), 0);
  // With an ACL present the group bits are its mask, so zero here also denies the entry for user
  // 65534.
  EXPECT_EQ(st.st_mode & 077, 0u) << "the default ACL's entries masked from the first byte";
  replacement.stream() << "new\n";
  ASSERT_TRUE(replacement.commit()) << replacement.failure();
  EXPECT_EQ(TempFolder::read(mine), "new\n");
  // Size 0 asks only for the attribute's length. The next check reads the errno of this call, so
  // no other call may come between.
  EXPECT_LT(::getxattr(mine.c_str(), kAccessAcl, nullptr, 0), 0);
  EXPECT_EQ(errno, ENODATA) << "the replaced file had no ACL";
  ASSERT_EQ(::stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(replacement.notes(), std::vector<std::string>{});

  // The same object is opened again after its commit, now for a name where no file stands.
  ASSERT_TRUE(replacement.open(dir + "fresh.txt")) << replacement.failure();
  replacement.stream() << "fresh\n";
  ASSERT_TRUE(replacement.commit()) << replacement.failure();
  EXPECT_GT(::getxattr((dir + "fresh.txt").c_str(), kAccessAcl, nullptr, 0), 0) << "as any new file there";
}

}  // namespace
