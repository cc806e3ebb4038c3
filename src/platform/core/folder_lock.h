// An advisory lock on a folder, held for as long as the object lives, so that
// two processes never work in one folder at once. The lock goes with the
// process: a killed holder leaves nothing behind that a later run must clear.
#pragma once

#include "platform/core/files.h"

namespace platform {

class FolderLock {
 public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock on an existing folder without waiting: taken; in_use
    // when another open lock (in this process or any other) holds it; failed
    // when the folder cannot be opened. Where the file system gives no locks
    // (none_here) the folder is held all the same, unlocked: the caller goes
    // on without the lock and says so, and a cleaner leaves the folder
    // alone. A lock already held by this object is released first.
    Lock try_lock(const char* folder);

    // Releases the lock; nothing happens when none is held.
    void unlock();

    // Whether this object holds a folder: locked, or where the file system
    // gives no locks, without one.
    bool held() const { return fd_ >= 0; }

    // True when a FolderLock of this process holds the folder at `folder`:
    // work there is then this process's own.
    static bool held_here(const char* folder);

 private:
    int fd_ = -1;
};

}  // namespace platform
