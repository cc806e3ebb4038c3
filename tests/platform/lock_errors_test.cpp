// What each holder and cleaner of a lock does with each answer of flock: where
// the file system gives no locks (ENOLCK, EINVAL, EOPNOTSUPP, ENOSYS) the new
// file and the folder locks go on unlocked and nothing is cleared; a lock
// another holds, or any other failure, is no lock either.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/core/folder_lock.h"
#include "platform/core/held_folder.h"
#include "platform/core/new_file.h"
#include "platform/core/replacement_file.h"
#include "support/temp_folder.h"

namespace {
// The errno every flock of this program answers with; 0: flock as it is.
int flock_answer = 0;
}  // namespace

// Takes the place of the C library's flock in this test program.
extern "C" int flock(int fd, int operation) noexcept {
  if (flock_answer != 0) {
    errno = flock_answer;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

namespace {

namespace fs = std::filesystem;
using kavr_test::TempFolder;

// flock answers `error` while it lives.
class FlockAnswers {
 public:
  explicit FlockAnswers(int error) { flock_answer = error; }
  ~FlockAnswers() { flock_answer = 0; }
};

TEST(LockErrors, NoLocksHereGoesOnUnlockedAndClearsNothing) {
  const struct {
    int error;
    platform::Lock lock;
  } rows[] = {
      {ENOLCK, platform::Lock::none_here},     {EINVAL, platform::Lock::none_here},
      {EOPNOTSUPP, platform::Lock::none_here}, {ENOSYS, platform::Lock::none_here},
      {EWOULDBLOCK, platform::Lock::in_use},   {ENOMEM, platform::Lock::failed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::strerror(row.error));
    TempFolder tmp;
    const std::string dir = tmp.at("");
    TempFolder::write(dir + "left", "left by a kill\n");
    TempFolder::write(dir + "target.txt", "the user's\n");
    fs::create_directory(dir + "left folder");
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    platform::HeldFolder held;
    ASSERT_TRUE(held.open(dir.c_str()));
    const bool no_locks = row.lock == platform::Lock::none_here;
    {
      const FlockAnswers answers(row.error);
      platform::FolderLock lock;
      EXPECT_EQ(lock.try_lock(dir.c_str()), row.lock);
      EXPECT_EQ(lock.held(), no_locks) << "held without a lock only where there are none";
      EXPECT_EQ(held.try_lock(), row.lock);

      EXPECT_FALSE(platform::clear_leftover(folder, "left"));
      EXPECT_FALSE(held.clear_leftover("left"));
      EXPECT_FALSE(held.clear_leftover_folder("left folder", ::geteuid()));
      EXPECT_TRUE(fs::exists(dir + "left")) << "a lock not taken clears nothing";
      EXPECT_TRUE(fs::exists(dir + "left folder"));

      // Its lock is waited for: only where there are none does it go on.
      platform::NewFile file;
      EXPECT_EQ(file.create(folder, ".made.kavr-new", 0600), no_locks ? 0 : row.error);
      EXPECT_EQ(fs::exists(dir + ".made.kavr-new"), no_locks) << "a failed one is not left";

      platform::ReplacementFile replacement;
      EXPECT_EQ(replacement.open(dir + "target.txt"), no_locks) << replacement.failure();
    }
    EXPECT_TRUE(platform::clear_leftover(folder, "left")) << "with locks again, the leftover goes";
    EXPECT_TRUE(held.clear_leftover_folder("left folder", ::geteuid()));
    ::close(folder);
  }
}

}  // namespace
