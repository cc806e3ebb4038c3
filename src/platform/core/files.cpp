// File-system operations over std::filesystem. Errors come back as error
// codes, never as exceptions, so a failing call only yields false.
#include "platform/core/files.h"

#include "foundation/paths.h"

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
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

bool usable(const char* path) { return path != nullptr && *path != '\0'; }

// The code points of UTF-8 text, each taken to the lower case of its upper
// case as the system's Unicode table gives them (ASCII only where that
// table is missing): two names a folder that ignores case may take for one
// fold alike here, whichever table of capitals it holds (exFAT keeps the
// dotless i and the micro sign apart from I and mu, where Unicode folds
// them; Greek sigma's three forms are one letter). A byte that starts no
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
      code = static_cast<char32_t>(
          ::towlower_l(::towupper_l(static_cast<wint_t>(code), unicode), unicode));
    else if (code >= U'A' && code <= U'Z')
      code += U'a' - U'A';
    out += code;
    k += static_cast<std::size_t>(length);
  }
  return out;
}

Sameness one() { return {Sameness::one, {}}; }
Sameness two() { return {Sameness::two, {}}; }

// Whether the names `a` and `b` of the folder open at `folder` (shown as
// `shown`) are one entry. Names that fold apart are two; names that fold
// alike are two only where the folder lists both as entries. Through FUSE
// two spellings of one entry show two inode numbers, neither need be the one
// the folder stores, and the folder's own table of capitals is not to be
// read: a folder that cannot be listed cannot tell.
Sameness entry_sameness(int folder, const std::string& shown, const std::string& a, const std::string& b) {
  if (a == b) return one();
  if (folded(a) != folded(b)) return two();
  const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = readable < 0 ? nullptr : ::fdopendir(readable);
  if (entries == nullptr) {
    const int error = errno;
    if (readable >= 0) ::close(readable);
    // Its file system may tell the two apart (ext4) or not (exFAT): the
    // words say what lets the rule see.
    return {Sameness::cannot_tell, "the folder \"" + shown + "\" cannot be listed" + errno_reason(error) +
                                       " to tell \"" + a + "\" from \"" + b + "\", which a file system that "
                                       "ignores letter case takes for one name (give the folder read permission, "
                                       "or choose a name that differs by more than letter case)"};
  }
  bool listed_a = false, listed_b = false;
  while (const dirent* entry = ::readdir(entries)) {
    listed_a = listed_a || a == entry->d_name;
    listed_b = listed_b || b == entry->d_name;
  }
  ::closedir(entries);
  return listed_a && listed_b ? two() : one();
}

// A mount as /proc/self/mountinfo shows it: which file system (its device),
// the folder of that file system it shows, and where; the file system's own
// options.
struct Mount {
  unsigned long id = 0;
  unsigned long long major_number = 0, minor_number = 0;
  std::string root, point;
  std::string options;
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
    // Past the mount's options and optional fields ("-" ends them), its
    // type and its source.
    std::string field;
    while (fields >> field && field != "-") {
    }
    fields >> field >> field >> mount.options;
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

// The mount the descriptor was opened through (its id in mountinfo); 0
// where that cannot be read.
unsigned long mount_of(int descriptor) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(descriptor));
  unsigned long id = 0;
  for (std::string line; std::getline(info, line);)
    if (line.starts_with("mnt_id:") && std::istringstream(line.substr(7)) >> id) return id;
  return 0;
}

// Where the file or folder open at `entry` lies in its file system, the
// parts of its path from that file system's root, as the mount it was opened
// through shows it (a bind mount of a sub-folder, or of the file itself,
// shows that one, as spelt when it was mounted); false where that cannot be
// told.
bool place_in_file_system(int entry, const std::vector<Mount>& all, std::vector<std::string>& parts) {
  const std::string path = path_shown(entry);
  if (!path.starts_with('/')) return false;
  const unsigned long id = mount_of(entry);
  for (const Mount& mount : all) {
    if (id == 0 || mount.id != id) continue;
    const std::vector<std::string> point = parts_of(mount.point), below = parts_of(path);
    if (below.size() < point.size() || !std::equal(point.begin(), point.end(), below.begin())) return false;
    parts = parts_of(mount.root);
    parts.insert(parts.end(), below.begin() + static_cast<std::ptrdiff_t>(point.size()), below.end());
    return true;
  }
  return false;
}

// The folder of the file system on `device` at the first `count` of `parts`,
// opened through a mount that shows it: the folder opened must be met
// through that very mount, as a later mount over its point (or over a folder
// on the way) shows something else at the same path. -1 where none does.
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
    if (opened >= 0 && ::fstat(opened, &st) == 0 && st.st_dev == device && mount_of(opened) == mount.id)
      return opened;
    if (opened >= 0) ::close(opened);
  }
  return -1;
}

// The first file of comparisons, open at `fd` by the path `path`, with what
// is learnt of it once for all the files it is compared with: the mounts and
// its place in its file system, read at the first comparison that needs them.
struct FirstFile {
  FirstFile(int descriptor, const std::string& name) : fd(descriptor), path(name) {}
  int fd;
  const std::string& path;
  struct stat st {};
  bool looked = false;
  std::vector<Mount> all;
  bool placed = false;
  std::vector<std::string> parts;
};

// Whether the file open at `two_fd` by the path `b` is the first file: the
// same identity (a link, a hard link, a bind mount, ext4
// with casefold, vfat), or the same place in one file system, each part of
// their paths there that differs one entry of its folder. Through FUSE each
// spelling of a file or folder shows an identity of its own.
Sameness open_files_sameness(FirstFile& first, int two_fd, const std::string& b) {
  const std::string& a = first.path;
  struct stat second {};
  if (::fstat(two_fd, &second) != 0) return two();
  if (identity_from(first.st) == identity_from(second)) return one();
  if (first.st.st_dev != second.st_dev) return two();
  if (!first.looked) {
    first.all = mounts();
    first.placed = place_in_file_system(first.fd, first.all, first.parts);
    first.looked = true;
  }
  const std::vector<Mount>& all = first.all;
  std::vector<std::string> pa = first.parts, pb;
  const bool placed = first.placed && place_in_file_system(two_fd, all, pb);
  if (!placed) {
    // Compared by the paths they were opened by: names that fold apart
    // somewhere are two files all the same.
    pa = parts_of(path_shown(first.fd));
    pb = parts_of(path_shown(two_fd));
  }
  if (pa.size() != pb.size()) return two();
  for (std::size_t k = 0; k < pa.size(); ++k)
    if (folded(pa[k]) != folded(pb[k])) return two();
  if (!placed)
    return {Sameness::cannot_tell, "no mount shows where \"" + a + "\" and \"" + b + "\" lie in their file system"};
  for (std::size_t k = 0; k < pa.size(); ++k) {
    if (pa[k] == pb[k]) continue;
    const Descriptor above(open_in_file_system(all, first.st.st_dev, pa, k));
    if (above.fd < 0)
      return {Sameness::cannot_tell, "no mount shows the folder that holds \"" + pa[k] + "\" and \"" + pb[k] +
                                         "\", to tell them apart"};
    std::string shown = path_shown(above.fd);
    if (!shown.ends_with('/')) shown += '/';
    const Sameness here = entry_sameness(above.fd, shown, pa[k], pb[k]);
    if (here.answer != Sameness::one) return here;
  }
  return one();
}

}  // namespace

std::string path_shown(int descriptor) {
  char text[4096];
  const ssize_t got = ::readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), text, sizeof text - 1);
  if (got <= 0 || got >= static_cast<ssize_t>(sizeof text - 1)) return {};
  return std::string(text, static_cast<std::size_t>(got));
}

bool mount_options_shown(int descriptor, std::string& options) {
  const unsigned long id = mount_of(descriptor);
  for (Mount& mount : mounts()) {
    if (id == 0 || mount.id != id) continue;
    options = std::move(mount.options);
    return true;
  }
  return false;
}

std::vector<Sameness> file_samenesses(const std::string& a, const std::vector<std::string>& others) {
  std::vector<Sameness> answers;
  answers.reserve(others.size());
  const Descriptor opened(a.empty() ? -1 : ::open(a.c_str(), O_PATH | O_CLOEXEC));
  FirstFile first_file(opened.fd, a);
  const bool first_seen = opened.fd >= 0 && ::fstat(opened.fd, &first_file.st) == 0;
  std::error_code ec;
  std::optional<fs::path> one_path;
  for (const std::string& b : others) {
    if (a.empty() || b.empty()) {
      answers.push_back(two());
      continue;
    }
    const Descriptor second(::open(b.c_str(), O_PATH | O_CLOEXEC));
    if (opened.fd >= 0 && second.fd >= 0) {
      answers.push_back(first_seen ? open_files_sameness(first_file, second.fd, b) : two());
      continue;
    }
    // Where no file is (any more): the one path, once links, "." and ".."
    // are resolved as far as it exists.
    if (!one_path) one_path = fs::weakly_canonical(a, ec);
    if (ec) {
      answers.push_back(a == b ? one() : two());
      continue;
    }
    std::error_code two_error;
    const fs::path two_path = fs::weakly_canonical(b, two_error);
    answers.push_back((two_error ? a == b : *one_path == two_path) ? one() : two());
  }
  return answers;
}

Sameness file_sameness(const std::string& a, const std::string& b) { return file_samenesses(a, {b}).front(); }

bool same_file(const std::string& a, const std::string& b) { return file_sameness(a, b).answer != Sameness::two; }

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
