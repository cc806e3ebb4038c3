// flock on a descriptor of the file, opened for writing: NFS takes an
// exclusive flock only on such a one. Locks of separate opens exclude each
// other, also within one process.
#include "platform/core/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/files.h"

namespace platform {

FileLock::~FileLock() { unlock(); }

FileLock::Taken FileLock::lock(const std::string& path, const std::function<void()>& waiting) {
  unlock();
  // Without blocking: a pipe at the name is not waited on. A link there is
  // not the log: the log refuses it too.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Taken::not_held;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Taken::not_held;
  }
  Taken taken = Taken::at_once;
  Lock locked = lock_descriptor(fd, LOCK_EX | LOCK_NB);
  if (locked == Lock::in_use) {
    if (waiting) waiting();
    taken = Taken::after_waiting;
    locked = lock_descriptor(fd, LOCK_EX);
  }
  if (locked != Lock::taken) {
    ::close(fd);
    return Taken::not_held;
  }
  fd_ = fd;
  return taken;
}

void FileLock::unlock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
