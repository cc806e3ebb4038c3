// Makes the system refuse, for real, the threads this process creates while
// an object of this class lives: the process's own address-space limit
// (RLIMIT_AS) is lowered to what it maps now plus half a thread's stack, so
// that pthread_create cannot map the stack of a new thread and fails with
// EAGAIN, as it does under a container's pids limit or `prlimit --nproc`.
// The limit on processes itself would be the natural choice, but the kernel
// does not apply it to root, and CI runs as root.
//
// glibc keeps the stacks of ended threads for reuse (up to 40 MB) and a
// thread given one maps nothing: threads held here for the object's life
// take every such stack first.
#pragma once

#include <pthread.h>
#include <sys/resource.h>

#include <condition_variable>
#include <cstddef>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kavr_test {

class RefusedThreads {
 public:
  RefusedThreads() {
    for (int k = 0; k < kHeldThreads; ++k)
      held_.emplace_back([this] {
        std::unique_lock<std::mutex> hold(lock_);
        released_.wait(hold, [this] { return release_; });
      });
    if (getrlimit(RLIMIT_AS, &saved_) != 0) throw std::runtime_error("getrlimit(RLIMIT_AS) failed");
    rlimit lowered = saved_;
    lowered.rlim_cur = mapped_bytes() + default_stack_bytes() / 2;
    if (setrlimit(RLIMIT_AS, &lowered) != 0) throw std::runtime_error("setrlimit(RLIMIT_AS) failed");
  }
  ~RefusedThreads() {
    setrlimit(RLIMIT_AS, &saved_);
    {
      std::lock_guard<std::mutex> hold(lock_);
      release_ = true;
    }
    released_.notify_all();
    for (std::thread& thread : held_) thread.join();
  }
  RefusedThreads(const RefusedThreads&) = delete;
  RefusedThreads& operator=(const RefusedThreads&) = delete;

 private:
  // More than the 40 MB cache holds of stacks of the default size or larger.
  static constexpr int kHeldThreads = 8;

  static std::size_t mapped_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
    throw std::runtime_error("no VmSize in /proc/self/status");
  }

  static std::size_t default_stack_bytes() {
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (pthread_getattr_default_np(&attributes) != 0) throw std::runtime_error("no default thread attributes");
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
  }

  rlimit saved_{};
  std::mutex lock_;
  std::condition_variable released_;
  bool release_ = false;
  std::vector<std::thread> held_;
};

}  // namespace kavr_test
