// Runs a piece of a test in a child process of its own under a file-size
// limit, so that the limit binds that child alone: a write past it fails
// with EFBIG, as in the programs, which make it a write error first.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "platform/core/file_size_limit.h"

namespace kavr_test {

// Runs `child` under a file-size limit of `bytes` (and no core file), after
// the call the programs make; how the child ended, as waitpid tells it. The
// child exits with what `child` returned, 126 when the limit could not be set.
// With `alarm_seconds`, SIGALRM ends a child still running after that long:
// one that waits for ever (on a pipe it opened) fails the test, never hangs it.
inline int wait_for_file_size_limited(const std::function<int()>& child, rlim_t bytes = 4096,
                                      unsigned alarm_seconds = 0) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_DFL);  // as in a user's shell, whatever the tests were started from
    platform::make_file_size_limit_a_write_error();
    const rlimit no_core{0, 0}, bounds{bytes, bytes};
    if (setrlimit(RLIMIT_CORE, &no_core) != 0 || setrlimit(RLIMIT_FSIZE, &bounds) != 0) _exit(126);
    if (alarm_seconds > 0) ::alarm(alarm_seconds);
    _exit(child());
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return status;
}

}  // namespace kavr_test
