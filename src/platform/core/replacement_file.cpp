// The replacement file over the *at() calls of the system: the new file is
// made, checked and renamed relative to one descriptor of the target's
// folder, so that a folder renamed meanwhile cannot send it elsewhere.
#include "platform/core/replacement_file.h"

#include "platform/core/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// Links followed at the target's name before giving up, as the system does.
constexpr int kMostLinks = 40;
// Names tried for the new file when the first is taken.
constexpr int kMostNames = 100;

std::string with_reason(const std::string& what, int error) {
  return error == 0 ? what : what + " (" + std::strerror(error) + ")";
}

}  // namespace

// Writes go straight to the descriptor through one buffer; the first failed
// write is kept, with its errno, and every later one fails too.
class ReplacementFile::DescriptorBuffer : public std::streambuf {
 public:
  DescriptorBuffer() : space_(new char[kSize]) { setp(space_.get(), space_.get() + kSize); }
  void attach(int descriptor) {
    descriptor_ = descriptor;
    error_ = 0;
    setp(space_.get(), space_.get() + kSize);
  }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  static constexpr std::size_t kSize = 1 << 16;

  bool drain() {
    if (error_ != 0 || descriptor_ < 0) {
      if (error_ == 0) error_ = EBADF;
      return false;
    }
    if (!write_all(descriptor_, pbase(), static_cast<std::size_t>(pptr() - pbase()))) {
      error_ = errno;
      return false;
    }
    setp(space_.get(), space_.get() + kSize);
    return true;
  }

  std::unique_ptr<char[]> space_;
  int descriptor_ = -1;
  int error_ = 0;
};

ReplacementFile::ReplacementFile() : buffer_(std::make_unique<DescriptorBuffer>()), stream_(buffer_.get()) {}

ReplacementFile::~ReplacementFile() { discard(); }

std::ostream& ReplacementFile::stream() { return stream_; }

bool ReplacementFile::fail(const std::string& what, int error) {
  failure_ = with_reason(what, error);
  return false;
}

bool ReplacementFile::open(const std::string& target) {
  discard();
  failure_.clear();
  if (target.empty()) return fail("no file is named");
  std::string path = target;
  struct stat st {};
  bool exists = false;
  for (int links = 0;; ++links) {
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return fail("it cannot be looked at", errno);
      break;
    }
    exists = true;
    if (!S_ISLNK(st.st_mode)) break;
    if (links == kMostLinks) return fail("it leads through too many links", ELOOP);
    std::error_code ec;
    const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
    if (ec) return fail("its link cannot be read", ec.value());
    exists = false;
    path = next.is_absolute() ? next.string() : path.substr(0, path.find_last_of('/') + 1) + next.string();
  }
  if (exists && !S_ISREG(st.st_mode)) return fail("it is not a regular file but a pipe, a device or a folder");
  // A file its owner made read-only is not replaced behind their back.
  if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return fail("this user may not write it", errno);

  const std::size_t slash = path.find_last_of('/');
  folder_path_ = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  name_ = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..") return fail("it names a folder");
  const std::string folder = folder_path_.empty() ? "." : folder_path_;
  folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return fail("its folder \"" + folder + "\" cannot be opened", errno);

  // Within the length a file system allows a name.
  const std::string stem = "." + name_.substr(0, 200) + ".kavr-new";
  for (int attempt = 1; attempt <= kMostNames && file_ < 0; ++attempt) {
    new_name_ = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
    do {
      file_ = ::openat(folder_, new_name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (file_ < 0 && errno == EINTR);
    if (file_ < 0 && errno != EEXIST) {
      const int error = errno;
      new_name_.clear();
      return fail("no new file can be made beside it in the folder \"" + folder + "\"", error);
    }
  }
  if (file_ < 0) {
    new_name_.clear();
    return fail("the names for a new file beside it are all taken (\"" + folder_path_ + stem + "\" and on)");
  }
  struct stat made {};
  if (::fstat(file_, &made) != 0) {
    const int error = errno;
    discard();
    return fail("the new file cannot be looked at", error);
  }
  device_ = made.st_dev;
  inode_ = made.st_ino;
  buffer_->attach(file_);
  stream_.clear();
  return true;
}

bool ReplacementFile::target_exists() const {
  struct stat st {};
  return folder_ >= 0 && ::fstatat(folder_, name_.c_str(), &st, 0) == 0;
}

bool ReplacementFile::write_failed() {
  if (file_ >= 0 && stream_.good() && buffer_->error() == 0) return false;
  fail("the new file \"" + folder_path_ + new_name_ + "\" cannot be written", buffer_->error());
  return true;
}

bool ReplacementFile::commit() {
  const std::string shown = "the new file \"" + folder_path_ + new_name_ + "\"";
  auto given_up = [&](const std::string& what, int error) {
    discard();
    return fail(shown + " " + what, error);
  };
  if (file_ < 0) return fail("no new file is open");
  stream_.flush();
  if (write_failed()) {
    discard();
    return false;
  }
  struct stat replaced {};
  if (::fstatat(folder_, name_.c_str(), &replaced, 0) == 0 && ::fchmod(file_, replaced.st_mode & 0777) != 0 &&
      !unsupported_here(errno))
    return given_up("cannot take the permissions of the file it replaces", errno);
  if (::fsync(file_) != 0 && !no_sync_here(errno)) return given_up("cannot be synced to the disk", errno);
  // Some file systems report a deferred write error only here.
  const int closed = ::close(file_);
  const int close_error = errno;
  file_ = -1;
  if (closed != 0 && close_error != EINTR) return given_up("cannot be closed", close_error);
  struct stat standing {};
  if (::fstatat(folder_, new_name_.c_str(), &standing, AT_SYMLINK_NOFOLLOW) != 0 || standing.st_dev != device_ ||
      standing.st_ino != inode_) {
    // Another entry has its name now: not ours to rename or remove.
    new_name_.clear();
    return given_up("was replaced by another file meanwhile", 0);
  }
  if (::renameat(folder_, new_name_.c_str(), folder_, name_.c_str()) != 0)
    return given_up("cannot be renamed onto it", errno);
  new_name_.clear();
  discard();
  return true;
}

void ReplacementFile::discard() {
  if (file_ >= 0) ::close(file_);
  file_ = -1;
  buffer_->attach(-1);
  struct stat st {};
  if (folder_ >= 0 && !new_name_.empty() &&
      ::fstatat(folder_, new_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device_ &&
      st.st_ino == inode_)
    ::unlinkat(folder_, new_name_.c_str(), 0);
  new_name_.clear();
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

}  // namespace platform
