// File-system operations over std::filesystem. Errors come back as error
// codes, never as exceptions, so a failing call only yields false.
#include "platform/core/files.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

bool usable(const char* path) { return path != nullptr && *path != '\0'; }

}  // namespace

FileIdentity identity_from(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

bool file_exists(const char* path) {
  if (!usable(path)) return false;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool create_folder(const char* path) {
  if (!usable(path)) return false;
  std::error_code ec;
  fs::create_directory(path, ec);
  if (ec) return false;
  // create_directory is silent when the name is taken; only a folder will do.
  return fs::is_directory(path, ec);
}

bool delete_file(const char* path) {
  if (!usable(path)) return false;
  std::error_code ec;
  // The link itself is what gets deleted, so look at it rather than its target.
  const fs::file_status st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st) || fs::is_directory(st)) return false;
  return fs::remove(path, ec) && !ec;
}

bool copy_file_replacing(const char* source, const char* target) {
  if (!usable(source) || !usable(target)) return false;
  std::error_code ec;
  // Copying a file onto itself would truncate it before reading it.
  if (fs::equivalent(source, target, ec)) return false;
  ec.clear();
  const bool copied = fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  return copied && !ec;
}

bool unsupported_here(int error) {
  return error == EINVAL || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

bool no_sync_here(int error) { return unsupported_here(error) || error == EROFS; }

int sync_file_system(int descriptor) {
  if (::syncfs(descriptor) == 0) return 0;
  return no_sync_here(errno) ? 0 : errno;
}

Lock lock_descriptor(int descriptor, int how) {
  int rc;
  do {
    rc = ::flock(descriptor, how);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return Lock::taken;
  switch (errno) {
    case EWOULDBLOCK:
      return Lock::in_use;
    case ENOLCK:
    case EINVAL:
    case EOPNOTSUPP:
    case ENOSYS:
      return Lock::none_here;
    default:
      return Lock::failed;
  }
}

bool write_all(int descriptor, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = ::write(descriptor, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace platform
