// A file-size limit as a write error (see file_size_limit.h).
#include "platform/core/file_size_limit.h"

#include <csignal>

namespace platform {

namespace {

void on_file_size_limit(int) {}

}  // namespace

void make_file_size_limit_a_write_error() {
  struct sigaction action {};
  action.sa_handler = on_file_size_limit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace platform
