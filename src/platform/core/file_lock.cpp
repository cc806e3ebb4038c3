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
#include "platform/core/held_folder.h"
#include "platform/core/link_owner.h"

namespace platform {

FileLock::~FileLock() { unlock(); }

FileLock::Taken FileLock::lock(const std::string& path, const std::function<void()>& waiting) {
  unlock();
  // A link there is not the log: the log refuses it too. A pipe or a device
  // is never opened for writing (a pipe would wait for a reader, a device
  // may act on being opened): the entry is looked at first, and only a
  // regular file is opened again through its descriptor.
  // Its folder by a way whose links their makers may write through, as the
  // log's own: nothing is made through another's link.
  const std::size_t slash = path.find_last_of('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  std::string refused;
  const Descriptor folder(open_folder_for_writing(slash == std::string::npos ? "." : path.substr(0, slash + 1),
                                                  refused));
  if (folder.fd < 0) return Taken::not_held;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    const int entry = ::openat(folder.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0) {
      if (errno == EINTR) continue;
      if (errno != ENOENT) return Taken::not_held;
      const int made = ::openat(folder.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (made >= 0) fd = made;
      else if (errno != EEXIST && errno != EINTR) return Taken::not_held;
      continue;
    }
    struct stat st {};
    if (::fstat(entry, &st) == 0 && S_ISREG(st.st_mode)) {
      do {
        fd = ::open(descriptor_path(entry).c_str(), O_WRONLY | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
    }
    ::close(entry);
    if (fd < 0) return Taken::not_held;
  }
  if (fd < 0) return Taken::not_held;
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
