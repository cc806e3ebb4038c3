// flock on the folder's own descriptor: locks taken through separate opens
// exclude each other, also within one process.
#include "platform/core/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The folders this process holds locked, as device and inode.
std::mutex held_mutex;
// Read and changed only under held_mutex, which callers take first. One folder can be listed
// twice: where the file system gives no locks, two FolderLock objects may both hold it.
std::vector<std::pair<dev_t, ino_t>>& held_folders() {
    static std::vector<std::pair<dev_t, ino_t>> list;
    return list;
}

bool identity(int fd, std::pair<dev_t, ino_t>& id) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

}  // namespace

FolderLock::~FolderLock() { unlock(); }

// Compares device and inode, so another spelling or a link to a held folder matches too. An empty
// path means the current folder here, though try_lock refuses one.
bool FolderLock::held_here(const char* folder) {
    struct stat st {};
    if (folder == nullptr || ::stat(*folder ? folder : ".", &st) != 0) return false;
    const std::lock_guard<std::mutex> guard(held_mutex);
    const auto& list = held_folders();
    return std::find(list.begin(), list.end(), std::make_pair(st.st_dev, st.st_ino)) != list.end();
}

Lock FolderLock::try_lock(const char* folder) {
    // Must come before the open: this object's own earlier lock on the same folder would otherwise
    // answer in_use.
    unlock();
    if (folder == nullptr || *folder == '\0') return Lock::failed;
    int fd;
    do {
        fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Lock::failed;
    const Lock lock = lock_descriptor(fd, LOCK_EX | LOCK_NB);
    if (lock != Lock::taken && lock != Lock::none_here) {
        ::close(fd);
        return lock;
    }
    fd_ = fd;
    std::pair<dev_t, ino_t> id;
    if (identity(fd_, id)) {
        const std::lock_guard<std::mutex> guard(held_mutex);
        held_folders().push_back(id);
    }
    return lock;
}

void FolderLock::unlock() {
    if (fd_ < 0) return;
    std::pair<dev_t, ino_t> id;
    // Needs the descriptor still open, so the entry is taken out before the close.
    if (identity(fd_, id)) {
        const std::lock_guard<std::mutex> guard(held_mutex);
        auto& list = held_folders();
        const auto at = std::find(list.begin(), list.end(), id);
        // Erases one entry only, so a second holder of the same folder stays listed.
        if (at != list.end()) list.erase(at);
    }
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    // Makes a repeated unlock, such as the destructor's, return early instead of closing a reused
    // descriptor number.
    fd_ = -1;
}

}  // namespace platform
