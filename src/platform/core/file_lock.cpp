// flock on a descriptor of the file, opened for writing: NFS takes an
// exclusive flock only on such a one. Locks of separate opens exclude each
// other, also within one process.
#include "platform/core/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int flock_retried(int fd, int how) {
  int rc;
  do {
    rc = ::flock(fd, how);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

}  // namespace

FileLock::~FileLock() { unlock(); }

FileLock::Taken FileLock::lock(const std::string& path, const std::function<void()>& waiting) {
  unlock();
  // Without blocking: a pipe at the name is not waited on.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Taken::not_held;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Taken::not_held;
  }
  Taken taken = Taken::at_once;
  int error = flock_retried(fd, LOCK_EX | LOCK_NB);
  if (error == EWOULDBLOCK) {
    if (waiting) waiting();
    taken = Taken::after_waiting;
    error = flock_retried(fd, LOCK_EX);
  }
  if (error != 0) {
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
