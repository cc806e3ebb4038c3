// File-system operations over std::filesystem. Errors come back as error
// codes, never as exceptions, so a failing call only yields false.
#include "platform/core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

bool usable(const char* path) { return path != nullptr && *path != '\0'; }

// The code points of UTF-8 text, each upper-cased as the system's Unicode
// table does it (ASCII only where that table is missing), as a folder that
// ignores case compares names through its table of capitals (exFAT, NTFS):
// Greek sigma's three forms are one letter there. A byte that starts no
// character stands for itself.
std::u32string folded(const std::string& text) {
  static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::u32string out;
  for (std::size_t k = 0; k < text.size();) {
    const auto byte = static_cast<unsigned char>(text[k]);
    const int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    char32_t code = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    bool whole = length > 0 && k + static_cast<std::size_t>(length) <= text.size();
    for (int i = 1; whole && i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[k + static_cast<std::size_t>(i)]);
      whole = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (!whole) {
      out += static_cast<char32_t>(byte);
      ++k;
      continue;
    }
    if (unicode != static_cast<locale_t>(nullptr))
      code = static_cast<char32_t>(::towupper_l(static_cast<wint_t>(code), unicode));
    else if (code >= U'a' && code <= U'z')
      code -= U'a' - U'A';
    out += code;
    k += static_cast<std::size_t>(length);
  }
  return out;
}

// Whether the folder open at `folder` lists an entry spelt `name` exactly.
bool listed(int folder, const std::string& name) {
  const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return false;
  DIR* entries = ::fdopendir(readable);
  if (entries == nullptr) {
    ::close(readable);
    return false;
  }
  bool found = false;
  while (const dirent* entry = ::readdir(entries))
    if (name == entry->d_name) {
      found = true;
      break;
    }
  ::closedir(entries);
  return found;
}

// Whether the names `a` and `b` of the folder open at `folder` lead to one
// file, as that folder compares names: it looks `b` up as the file `a` is
// (ext4 with casefold, vfat, a link), or, through FUSE, where two spellings
// of one file show two inode numbers, it finds `b` though it lists `a` alone,
// and the two are one name as a folder that ignores case upper-cases them.
bool one_entry(int folder, const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (::fstatat(folder, a.c_str(), &first, 0) != 0 || ::fstatat(folder, b.c_str(), &second, 0) != 0) return false;
  if (identity_from(first) == identity_from(second)) return true;
  return folded(a) == folded(b) && listed(folder, a) && !listed(folder, b);
}

// The last part of the name of the folder open at `folder`, as the system
// knows it; "" for the root or where it cannot tell.
std::string folder_name(int folder) {
  char text[4096];
  const ssize_t got = ::readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), text, sizeof text - 1);
  if (got <= 0) return {};
  const std::string path(text, static_cast<std::size_t>(got));
  return path.starts_with('/') ? path.substr(path.find_last_of('/') + 1) : std::string();
}

// Folders above one below which a comparison gives up.
constexpr int kMostFolders = 64;

// Whether the folders open at `one` and `two` are one: the same identity
// (through a link to it, "..", a bind mount), or, through FUSE, where each
// spelling of a folder shows an identity of its own, one entry of one
// parent.
bool one_folder(int one, int two, int above) {
  struct stat first {}, second {};
  if (::fstat(one, &first) != 0 || ::fstat(two, &second) != 0) return false;
  if (identity_from(first) == identity_from(second)) return true;
  if (above == 0 || first.st_dev != second.st_dev) return false;
  const std::string a = folder_name(one), b = folder_name(two);
  if (a.empty() || b.empty()) return false;
  const Descriptor up_one(::openat(one, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  const Descriptor up_two(::openat(two, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  return up_one.fd >= 0 && up_two.fd >= 0 && one_folder(up_one.fd, up_two.fd, above - 1) &&
         one_entry(up_one.fd, a, b);
}

// The folder of `path` held (links in it followed, as the system follows
// them), and its last part in `name`; -1 for a name that is a folder.
int folder_of(const std::string& path, std::string& name) {
  const std::size_t slash = path.find_last_of('/');
  name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name == "." || name == "..") return -1;
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

bool same_file_in_other_case(const std::string& path, const std::string& other) {
  if (path == other) return false;
  std::string name, other_name;
  const Descriptor folder(folder_of(path, name));
  const Descriptor other_folder(folder_of(other, other_name));
  return folder.fd >= 0 && other_folder.fd >= 0 && one_folder(folder.fd, other_folder.fd, kMostFolders) &&
         one_entry(folder.fd, name, other_name);
}

Descriptor::~Descriptor() {
  if (fd >= 0) ::close(fd);
}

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
