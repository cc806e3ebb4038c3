// Test support: killing a child process and waiting until it and every
// process of the group it leads have ended. A killed program still closes
// its files (and so lets go of its locks) after the shell that started it is
// gone, most slowly on a FUSE mount: a test that went on meanwhile would meet
// the lock of the process it killed. Every test that kills uses this.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace kavr_test {

// Whether a process of the group `group` has not ended yet. A zombie has:
// it has closed its files, and nobody may reap it (an orphan whose init
// reaps none stays one).
inline bool group_lives(pid_t group) {
  if (::kill(-group, 0) != 0 && errno == ESRCH) return false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat;
    std::getline(stat_file, stat);
    // "<pid> (<name>) <state> <ppid> <pgrp> ...": the name may hold anything.
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    char state = 0;
    long parent = 0, process_group = 0;
    if (std::sscanf(stat.c_str() + name_end + 1, " %c %ld %ld", &state, &parent, &process_group) != 3) continue;
    if (process_group == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

// Kills the child `child` and every process of the group it leads (when it
// leads one), reaps the child (its wait status into `status` when given) and
// waits, `seconds` at most, until no process of that group lives. Whether
// all of them ended in time.
inline bool kill_and_wait(pid_t child, int* status = nullptr, int seconds = 60) {
  ::kill(-child, SIGKILL);
  ::kill(child, SIGKILL);
  int child_status = 0;
  pid_t reaped = 0;
  do {
    reaped = ::waitpid(child, &child_status, 0);
  } while (reaped < 0 && errno == EINTR);
  if (status) *status = child_status;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool lives = group_lives(child);
  while (lives && std::chrono::steady_clock::now() < deadline) {
    ::kill(-child, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lives = group_lives(child);
  }
  return reaped == child && !lives;
}

}  // namespace kavr_test
