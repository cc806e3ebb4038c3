// File-system operations over std::filesystem. Errors come back as error
// codes, never as exceptions, so a failing call only yields false.
#include "platform/core/files.h"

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

// The code points of UTF-8 text, each lowered as the system's Unicode table
// lowers it (ASCII only where that table is missing); a byte that starts no
// character stands for itself.
std::u32string lowered(const std::string& text) {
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
      code = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(code), unicode));
    else if (code >= U'A' && code <= U'Z')
      code += U'a' - U'A';
    out += code;
    k += static_cast<std::size_t>(length);
  }
  return out;
}

// Whether the folder `folder` holds an entry spelt `name` exactly.
bool spelt_in(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string() == name) return true;
  return false;
}

}  // namespace

bool same_file_in_other_case(const std::string& path, const std::string& other) {
  std::error_code ec;
  const fs::path one = fs::absolute(path, ec).lexically_normal();
  if (ec) return false;
  const fs::path two = fs::absolute(other, ec).lexically_normal();
  if (ec) return false;
  const std::vector<fs::path> first(one.begin(), one.end());
  const std::vector<fs::path> second(two.begin(), two.end());
  if (first.size() != second.size() || one == two) return false;
  fs::path folder;
  for (std::size_t k = 0; k < first.size(); folder /= first[k++]) {
    const std::string a = first[k].string();
    const std::string b = second[k].string();
    if (a == b) continue;
    if (lowered(a) != lowered(b)) return false;
    // Only a folder that ignores letter case finds the other spelling when
    // no entry is spelt so; there it leads to this very entry, the one of
    // its spellings that folder can hold.
    struct stat st {};
    if (::lstat((folder / b).c_str(), &st) != 0 || spelt_in(folder, b) || !spelt_in(folder, a)) return false;
  }
  return true;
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
