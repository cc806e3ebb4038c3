// File-system operations over std::filesystem. Errors come back as error
// codes, never as exceptions, so a failing call only yields false.
#include "platform/core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// How many entries of the folder open at `folder` fold to `key`; -1 where it
// cannot be listed.
int entries_folding_to(int folder, const std::u32string& key) {
  const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return -1;
  DIR* entries = ::fdopendir(readable);
  if (entries == nullptr) {
    ::close(readable);
    return -1;
  }
  int found = 0;
  while (const dirent* entry = ::readdir(entries))
    if (folded(entry->d_name) == key) ++found;
  ::closedir(entries);
  return found;
}

// Whether the names `a` and `b` of the folder open at `folder` lead to one
// file: both find a file, and it is the same file (a link, ext4 with
// casefold, vfat), or the folder lists one entry that both fold to. Through
// FUSE two spellings of one entry show two inode numbers, and neither
// spelling need be the one the folder stores; where the folder tells case
// apart, two spellings that both find a file are two entries.
bool one_entry(int folder, const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (::fstatat(folder, a.c_str(), &first, 0) != 0 || ::fstatat(folder, b.c_str(), &second, 0) != 0) return false;
  if (identity_from(first) == identity_from(second)) return true;
  const std::u32string key = folded(a);
  return key == folded(b) && entries_folding_to(folder, key) == 1;
}

// A mount as /proc/self/mountinfo shows it: which file system (its device),
// the folder of that file system it shows, and where.
struct Mount {
  unsigned long id = 0;
  unsigned long long major_number = 0, minor_number = 0;
  std::string root, point;
};

// A field of mountinfo with its escapes ("\040" for a blank) undone.
std::string unescaped(const std::string& field) {
  std::string text;
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  for (std::size_t k = 0; k < field.size(); ++k) {
    if (field[k] == '\\' && k + 3 < field.size() && octal(field[k + 1]) && octal(field[k + 2]) && octal(field[k + 3])) {
      text += static_cast<char>(((field[k + 1] - '0') << 6) | ((field[k + 2] - '0') << 3) | (field[k + 3] - '0'));
      k += 3;
    } else {
      text += field[k];
    }
  }
  return text;
}

std::vector<Mount> mounts() {
  std::vector<Mount> all;
  std::ifstream in("/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Mount mount;
    std::string parent, device, root, point;
    char colon = 0;
    if (!(fields >> mount.id >> parent >> device >> root >> point)) continue;
    std::istringstream numbers(device);
    if (!(numbers >> mount.major_number >> colon >> mount.minor_number) || colon != ':') continue;
    mount.root = unescaped(root);
    mount.point = unescaped(point);
    all.push_back(std::move(mount));
  }
  return all;
}

// The parts of a path, empty ones and "." left out.
std::vector<std::string> parts_of(const std::string& path) {
  std::vector<std::string> parts;
  std::istringstream in(path);
  for (std::string part; std::getline(in, part, '/');)
    if (!part.empty() && part != ".") parts.push_back(part);
  return parts;
}

// Where the folder open at `folder` lies in its file system, the parts of
// its path from that file system's root, as its mount shows it (a bind
// mount of a sub-folder shows that sub-folder, as spelt when it was
// mounted); false where that cannot be told.
bool place_in_file_system(int folder, const std::vector<Mount>& all, std::vector<std::string>& parts) {
  char text[4096];
  const ssize_t got = ::readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), text, sizeof text - 1);
  if (got <= 0 || got >= static_cast<ssize_t>(sizeof text - 1) || text[0] != '/') return false;
  const std::string path(text, static_cast<std::size_t>(got));
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(folder));
  unsigned long id = 0;
  bool found = false;
  for (std::string line; !found && std::getline(info, line);)
    if (line.starts_with("mnt_id:")) found = static_cast<bool>(std::istringstream(line.substr(7)) >> id);
  if (!found) return false;
  for (const Mount& mount : all) {
    if (mount.id != id) continue;
    const std::vector<std::string> point = parts_of(mount.point), below = parts_of(path);
    if (below.size() < point.size() || !std::equal(point.begin(), point.end(), below.begin())) return false;
    parts = parts_of(mount.root);
    parts.insert(parts.end(), below.begin() + static_cast<std::ptrdiff_t>(point.size()), below.end());
    return true;
  }
  return false;
}

// The folder of the file system on `device` at the first `count` of `parts`,
// opened through a mount of it that shows that folder; -1 where none does.
int open_in_file_system(const std::vector<Mount>& all, dev_t device, const std::vector<std::string>& parts,
                        std::size_t count) {
  for (const Mount& mount : all) {
    if (mount.major_number != major(device) || mount.minor_number != minor(device)) continue;
    const std::vector<std::string> root = parts_of(mount.root);
    if (root.size() > count || !std::equal(root.begin(), root.end(), parts.begin())) continue;
    std::string path = mount.point;
    for (std::size_t k = root.size(); k < count; ++k) path += "/" + parts[k];
    const int opened = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    // Another file system mounted on the way shows another folder.
    if (opened >= 0 && ::fstat(opened, &st) == 0 && st.st_dev == device) return opened;
    if (opened >= 0) ::close(opened);
  }
  return -1;
}

// Whether the folders open at `one` and `two` are one: the same identity
// (through a link to it, "..", a bind mount of it), or the same place in one
// file system, each part of their paths there one entry of its folder
// (through FUSE each spelling of a folder shows an identity of its own, and
// a bind mount of it keeps the spelling it was mounted by).
bool one_folder(int one, int two) {
  struct stat first {}, second {};
  if (::fstat(one, &first) != 0 || ::fstat(two, &second) != 0) return false;
  if (identity_from(first) == identity_from(second)) return true;
  if (first.st_dev != second.st_dev) return false;
  const std::vector<Mount> all = mounts();
  std::vector<std::string> a, b;
  if (!place_in_file_system(one, all, a) || !place_in_file_system(two, all, b) || a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] == b[k]) continue;
    const Descriptor above(open_in_file_system(all, first.st_dev, a, k));
    if (above.fd < 0 || !one_entry(above.fd, a[k], b[k])) return false;
  }
  return true;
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

// Whether the existing files `path` and `other` are one file spelt
// otherwise: links followed to the names they lead to, their folders one
// folder and their last names one entry of it.
bool one_file_spelt_otherwise(const std::string& path, const std::string& other) {
  std::error_code ec;
  const std::string resolved = fs::canonical(path, ec).string();
  if (ec) return false;
  const std::string other_resolved = fs::canonical(other, ec).string();
  if (ec) return false;
  std::string name, other_name;
  const Descriptor folder(folder_of(resolved, name));
  const Descriptor other_folder(folder_of(other_resolved, other_name));
  // Two files already (the identities differ): one only as spellings of one
  // name.
  return folder.fd >= 0 && other_folder.fd >= 0 && folded(name) == folded(other_name) &&
         one_folder(folder.fd, other_folder.fd) && one_entry(folder.fd, name, other_name);
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  if (one_file_spelt_otherwise(a, b)) return true;
  // Where no file is (any more): the one path, once links, "." and ".." are
  // resolved as far as it exists.
  const fs::path first = fs::weakly_canonical(a, ec);
  if (ec) return a == b;
  const fs::path second = fs::weakly_canonical(b, ec);
  return ec ? a == b : first == second;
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
  // Copying a file onto itself would truncate it before reading it.
  if (same_file(source, target)) return false;
  std::error_code ec;
  const bool copied = fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  return copied && !ec;
}

void forget_cached(const std::string& path) {
  // A device is never opened: its open may do something.
  const Descriptor pinned(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat st {};
  if (pinned.fd < 0 || ::fstat(pinned.fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const Descriptor file(::open(("/proc/self/fd/" + std::to_string(pinned.fd)).c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) return;
  struct statx fresh {};
  ::statx(file.fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE | STATX_MTIME, &fresh);
  ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_DONTNEED);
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
