// An exclusive lock on a file that several processes write one after
// another (a conversion's log beside its source), held while the object
// lives: a second writer waits for the first, as flock(1) serialises jobs,
// rather than interleaving its lines with the first's. The lock goes with
// the process: a killed holder leaves nothing that a later writer must clear.
#pragma once

#include <functional>
#include <string>

namespace platform {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  enum class Taken {
    at_once,        // nobody held it
    after_waiting,  // another held it; it is ours now that they let go
    // Nothing excludes another writer: no regular file at the path could
    // be opened for writing, or the file system gives no locks there
    // (ENOLCK, EINVAL, EOPNOTSUPP, ENOSYS). The caller goes on without.
    not_held,
  };

  // Locks the regular file at `path` (made when missing, its content left
  // as it is; a link at its last part is not followed), waiting while
  // another holds it; `waiting` is called once before the wait. A lock
  // already held by this object is released first.
  Taken lock(const std::string& path, const std::function<void()>& waiting);
  void unlock();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform
