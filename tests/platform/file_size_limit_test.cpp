// A file-size limit as a write error: in a process that made it so (kavrcore
// and the window do, first), the write past the limit fails with EFBIG and
// the process goes on; a program it starts is ended by the limit's signal as
// usual, since SIGXFSZ is caught there, not ignored. Each case runs in a
// child process of its own, so that the limit binds it alone.
#include "platform/core/file_size_limit.h"

#include "support/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>

using kavr_test::TempFolder;

namespace {

// Runs `child` in a child process under a file-size limit of 4 KB (and no
// core file), after the call the programs make; how the child ended.
int wait_for_limited(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_DFL);  // as in a user's shell, whatever the tests were started from
    platform::make_file_size_limit_a_write_error();
    const rlimit no_core{0, 0}, bounds{4096, 4096};
    if (setrlimit(RLIMIT_CORE, &no_core) != 0 || setrlimit(RLIMIT_FSIZE, &bounds) != 0) _exit(126);
    _exit(child());
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return status;
}

TEST(FileSizeLimit, AWritePastItFailsAndTheProcessGoesOn) {
  TempFolder tmp;
  const std::string path = tmp.at("big");
  const int status = wait_for_limited([&] {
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
  const int status = wait_for_limited([&] {
    execl("/bin/sh", "sh", "-c", "exec head -c 8192 /dev/zero >\"$0\"", path.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status) << ": SIGXFSZ ignored in the program";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
}

}  // namespace
