// A file-size limit as a write error: in a process that made it so (kavrcore
// and the window do, first), the write past the limit fails with EFBIG and
// the process goes on; a program it starts is ended by the limit's signal as
// usual, since SIGXFSZ is caught there, not ignored. Each case runs in a
// child process of its own, so that the limit binds it alone.
#include "platform/core/file_size_limit.h"

#include "support/file_size_limited.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

using kavr_test::TempFolder;

namespace {

using kavr_test::wait_for_file_size_limited;

TEST(FileSizeLimit, AWritePastItFailsAndTheProcessGoesOn) {
  TempFolder tmp;
  const std::string path = tmp.at("big");
  const int status = wait_for_file_size_limited([&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 2;
    static char block[8192];
    if (::write(fd, block, sizeof block) != 4096) return 3;  // what fits
    errno = 0;
    if (::write(fd, block, 1) != -1 || errno != EFBIG) return 4;
    return ::close(fd) == 0 ? 0 : 5;
  });
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "126 no limit, 2 no file, 3 not what fits written, 4 no EFBIG, 5 close failed";
  EXPECT_EQ(TempFolder::read(path).size(), 4096u);
}

TEST(FileSizeLimit, AProgramStartedIsEndedByItAsUsual) {
  TempFolder tmp;
  const std::string path = tmp.at("big");
  const int status = wait_for_file_size_limited([&] {
    execl("/bin/sh", "sh", "-c", "exec head -c 8192 /dev/zero >\"$0\"", path.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << ": SIGXFSZ ignored in the program";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
}

}  // namespace
