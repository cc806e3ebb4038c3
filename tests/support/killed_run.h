// Test support: kavrcore stopped at a point of its run and killed there, as a power cut would, then waited for
// until it has ended itself: the shell that starts it is replaced by it (exec), so that the process waited for is
// kavrcore, whose locks and open files (closed on a FUSE mount by the file system's daemon) are let go only then.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "support/kavrcore_folder.h"

namespace kavr_test {

// Runs kavrcore on `folder` with `environment` (which sets the no-rename shim's KAVR_SHIM_PAUSE_FILE to
// `pause_file`), after `prepare` in the child (false: it ends there), the program run being the build's or
// `program`; once it pauses (within `seconds`) does `meanwhile`, then kills its process group and waits for
// kavrcore itself to end. Whether it paused.
inline bool run_killed_at_pause(const ProgramFolder& folder, const std::string& pause_file,
                                const std::string& environment, const std::function<void()>& meanwhile = nullptr,
                                const std::function<bool()>& prepare = nullptr, const std::string& program = "",
                                int seconds = 60) {
  std::string shell_command = folder.command(environment, "", "", program);
  const std::size_t run_from = shell_command.find(" && ") + 4;
  shell_command.insert(run_from, "exec ");
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    if (prepare && !prepare()) ::_exit(126);
    ::execl("/bin/sh", "sh", "-c", shell_command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (child < 0) return false;
  ::setpgid(child, child);
  const bool paused = ProgramFolder::wait_until([&] { return std::filesystem::exists(pause_file); }, seconds);
  EXPECT_TRUE(paused) << "it never paused: " << folder.err();
  if (paused && meanwhile) meanwhile();
  ::kill(-child, SIGKILL);
  EXPECT_EQ(::waitpid(child, nullptr, 0), child);
  std::error_code ec;
  std::filesystem::remove(pause_file, ec);
  return paused;
}

}  // namespace kavr_test
