// Tests of the folder lock: one holder at a time, across processes too, and
// the lock gone with its holder.
#include "platform/core/folder_lock.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

using kavr_test::TempFolder;

namespace {

TEST(FolderLock, OneHolderAtATimeAndFreedWithItsHolder) {
  TempFolder tmp;
  const std::string dir = tmp.at("res");
  std::filesystem::create_directory(dir);
  // Declared outside the inner block so that it outlives `first`; the same object is refused once
  // and must still be able to take the lock later.
  platform::FolderLock second;
  {
    platform::FolderLock first;
    ASSERT_EQ(first.try_lock(dir.c_str()), platform::Lock::taken);
    EXPECT_TRUE(first.held());
    EXPECT_EQ(second.try_lock(dir.c_str()), platform::Lock::in_use);
    EXPECT_FALSE(second.held());
  }
  // No unlock was called on `first`: the end of its scope alone has to free the folder.
  EXPECT_EQ(second.try_lock(dir.c_str()), platform::Lock::taken);
  second.unlock();
  EXPECT_FALSE(second.held());
  EXPECT_EQ(second.try_lock(dir.c_str()), platform::Lock::taken);
}

TEST(FolderLock, AnotherProcessCannotTakeAHeldLock) {
  TempFolder tmp;
  const std::string dir = tmp.at("res");
  std::filesystem::create_directory(dir);
  platform::FolderLock mine;
  ASSERT_EQ(mine.try_lock(dir.c_str()), platform::Lock::taken);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::FolderLock theirs;
    // The exit status carries the answer, since a failed expectation in the child would not reach
    // the parent's results: 0 for in_use, 1 for taken or failed alike. `_exit` runs no
    // destructors, so the child's copies of `mine` and `tmp` are not torn down while the parent
    // still uses the folder.
    _exit(theirs.try_lock(dir.c_str()) == platform::Lock::in_use ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FolderLock, RefusesWhatIsNotAFolder) {
  TempFolder tmp;
  TempFolder::write(tmp.at("plain"), "x");
  platform::FolderLock lock;
  for (const std::string& path : {tmp.at("plain"), tmp.at("missing"), std::string()})
    EXPECT_EQ(lock.try_lock(path.c_str()), platform::Lock::failed) << path;
  // Apart from the loop, because a std::string cannot be made from a null pointer.
  EXPECT_EQ(lock.try_lock(nullptr), platform::Lock::failed);
}

}  // namespace
