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
  platform::FolderLock second;
  {
    platform::FolderLock first;
    ASSERT_TRUE(first.try_lock(dir.c_str()));
    EXPECT_TRUE(first.held());
    EXPECT_FALSE(second.try_lock(dir.c_str()));
    EXPECT_FALSE(second.held());
  }
  EXPECT_TRUE(second.try_lock(dir.c_str()));
  second.unlock();
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(second.try_lock(dir.c_str()));
}

TEST(FolderLock, AnotherProcessCannotTakeAHeldLock) {
  TempFolder tmp;
  const std::string dir = tmp.at("res");
  std::filesystem::create_directory(dir);
  platform::FolderLock mine;
  ASSERT_TRUE(mine.try_lock(dir.c_str()));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::FolderLock theirs;
    _exit(theirs.try_lock(dir.c_str()) ? 1 : 0);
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
    EXPECT_FALSE(lock.try_lock(path.c_str())) << path;
  EXPECT_FALSE(lock.try_lock(nullptr));
}

}  // namespace
