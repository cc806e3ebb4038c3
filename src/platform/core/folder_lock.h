// An advisory lock on a folder, held for as long as the object lives, so that
// two processes never work in one folder at once. The lock goes with the
// process: a killed holder leaves nothing behind that a later run must clear.
#pragma once

namespace platform {

class FolderLock {
 public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock on an existing folder without waiting. False when the
    // folder cannot be opened or another open lock (in this process or any
    // other) holds it; a lock already held by this object is released first.
    bool try_lock(const char* folder);

    // Releases the lock; nothing happens when none is held.
    void unlock();

    bool held() const { return fd_ >= 0; }

    // True when a FolderLock of this process holds the folder at `folder`:
    // work there is then this process's own.
    static bool held_here(const char* folder);

 private:
    int fd_ = -1;
};

}  // namespace platform
