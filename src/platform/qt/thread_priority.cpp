// Per-thread priority on Linux, where a thread's nice value is set through
// its thread id (see thread_priority.h).
#include "platform/qt/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace platform_qt {

int this_thread_nice_value() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

bool lower_this_thread_priority() {
  const int nice_value = this_thread_nice_value();
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice_value + 1) == 0;
}

}  // namespace platform_qt
