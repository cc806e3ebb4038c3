// The new file over the *at() calls of the system, relative to a descriptor
// of its folder, with flock as the sign that a writer still lives.
#include "platform/core/new_file.h"

#include "platform/core/held_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Attempts at a name that a cleaner took away just after it was made.
constexpr int kAttempts = 8;

FileIdentity entry_at(int folder, const std::string& name) {
  struct stat st {};
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? identity_from(st) : FileIdentity{};
}

}  // namespace

NewFile::~NewFile() { remove(); }

int NewFile::create(int folder, const std::string& name, mode_t mode) {
  remove();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int made;
    do {
      made = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (made < 0 && errno == EINTR);
    if (made < 0) return errno;
    struct stat st {};
    if (::fstat(made, &st) != 0) {
      const int error = errno;
      ::close(made);
      return error;
    }
    // Where the file system gives no locks the file goes on unlocked.
    const Lock lock = lock_descriptor(made, LOCK_EX);
    if (lock != Lock::taken && lock != Lock::none_here) {
      const int error = errno;
      if (entry_at(folder, name) == identity_from(st)) ::unlinkat(folder, name.c_str(), 0);
      ::close(made);
      return error;
    }
    // A cleaner may have taken the file between its making and the lock.
    if (entry_at(folder, name) != identity_from(st)) {
      ::close(made);
      continue;
    }
    folder_ = folder;
    file_ = made;
    name_ = name;
    identity_ = identity_from(st);
    owner_ = st.st_uid;
    return 0;
  }
  return EAGAIN;
}

int NewFile::write(const char* data, std::size_t size) {
  if (file_ < 0) return EBADF;
  return write_all(file_, data, size) ? 0 : errno;
}

int NewFile::finish(bool sync) {
  if (file_ < 0) return EBADF;
  if (sync && ::fsync(file_) != 0 && !no_sync_here(errno)) return errno;
  // A second descriptor is closed so that the first keeps the lock.
  const int second = ::fcntl(file_, F_DUPFD_CLOEXEC, 0);
  if (second < 0) return errno;
  if (::close(second) != 0 && errno != EINTR) return errno;
  return 0;
}

void NewFile::release(bool keep_folder) {
  if (file_ >= 0) ::close(file_);
  file_ = -1;
  if (!keep_folder) folder_ = -1;
}

bool NewFile::still_named() const {
  return folder_ >= 0 && identity_.known() && !name_.empty() && entry_at(folder_, name_) == identity_;
}

void NewFile::keep() {
  name_.clear();
  close();
}

void NewFile::remove() {
  if (still_named()) ::unlinkat(folder_, name_.c_str(), 0);
  name_.clear();
  close();
}

void NewFile::close() {
  if (file_ >= 0) ::close(file_);
  file_ = -1;
  folder_ = -1;
  identity_ = {};
}

NewFileBuffer::NewFileBuffer() : space_(new char[kSize]) { setp(space_.get(), space_.get() + kSize); }

void NewFileBuffer::attach(NewFile* file) {
  file_ = file;
  error_ = 0;
  setp(space_.get(), space_.get() + kSize);
}

NewFileBuffer::int_type NewFileBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int NewFileBuffer::sync() { return drain() ? 0 : -1; }

bool NewFileBuffer::drain() {
  if (error_ == 0 && file_ == nullptr) error_ = EBADF;
  if (error_ == 0) error_ = file_->write(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  if (error_ != 0) return false;
  setp(space_.get(), space_.get() + kSize);
  return true;
}

namespace {

// The one judgement of every cleaner: the entry open at `found` (its status
// `st`), still the one at `name` in `folder`, is what a killed writer left
// when it shows `owner` and no living writer holds it locked, as a lock
// taken here shows. Where the file system gives no locks nothing tells, and
// it stays.
bool left_by_a_kill(int folder, const std::string& name, int found, const struct stat& st, uid_t owner) {
  return st.st_uid == owner && lock_descriptor(found, LOCK_EX | LOCK_NB) == Lock::taken &&
         entry_at(folder, name) == identity_from(st);
}

int open_entry(int folder, const std::string& name, int flags) {
  int found;
  do {
    found = ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  } while (found < 0 && errno == EINTR);
  return found;
}

}  // namespace

bool clear_leftover(int folder, const std::string& name) { return clear_leftover(folder, name, ::geteuid()); }

bool clear_leftover(int folder, const std::string& name, uid_t owner) {
  // Looked at before it is opened: a pipe opened for writing would wake its
  // reader, and another user's file is no leftover of this one's.
  const int pinned = open_entry(folder, name, O_PATH);
  if (pinned < 0) return false;
  struct stat st {};
  bool removed = false;
  if (::fstat(pinned, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == owner) {
    // Opened again through the descriptor, so the very file looked at.
    // Written to, never read: NFS takes an exclusive flock only on a file
    // open for writing.
    int found;
    do {
      found = ::openat(AT_FDCWD, descriptor_path(pinned).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    } while (found < 0 && errno == EINTR);
    if (found >= 0) {
      removed = left_by_a_kill(folder, name, found, st, owner) && ::unlinkat(folder, name.c_str(), 0) == 0;
      ::close(found);
    }
  }
  ::close(pinned);
  return removed;
}

bool owner_shown(int folder, const std::string& name, uid_t& owner) {
  std::vector<std::string> staying;
  return owner_shown_at_first_free(folder, {name}, owner, staying);
}

bool owner_shown_at_first_free(int folder, const std::vector<std::string>& names, uid_t& owner) {
  std::vector<std::string> staying;
  return owner_shown_at_first_free(folder, names, owner, staying);
}

std::vector<std::string> probe_names(const std::string& stem, const std::string& end) {
  std::vector<std::string> names = {stem + end};
  for (int k = 2; k <= kProbeNames; ++k) names.push_back(stem + "-" + std::to_string(k) + end);
  return names;
}

namespace {

// A probe is made, closed unwritten and removed at once: an empty regular
// file of its name that no living writer holds is what a kill left of one.
bool clear_probe_leftover(int folder, const std::string& name) {
  const int pinned = open_entry(folder, name, O_PATH);
  if (pinned < 0) return false;
  struct stat st {};
  bool removed = false;
  if (::fstat(pinned, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    int found;
    do {
      found = ::openat(AT_FDCWD, descriptor_path(pinned).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    } while (found < 0 && errno == EINTR);
    if (found >= 0) {
      struct stat now {};
      removed = left_by_a_kill(folder, name, found, st, st.st_uid) && ::fstat(found, &now) == 0 &&
                now.st_size == 0 && ::unlinkat(folder, name.c_str(), 0) == 0;
      ::close(found);
    }
  }
  ::close(pinned);
  return removed;
}

// Makes and removes a probe at the first free name of `names`: 0, or the
// errno of the first failure other than a name taken (EEXIST: all were).
int probe_first_free(int folder, const std::vector<std::string>& names, uid_t& owner) {
  for (const std::string& name : names) {
    NewFile probe;
    const int error = probe.create(folder, name, 0600);
    if (error == 0) {
      owner = probe.owner();
      probe.remove();
      return 0;
    }
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

}  // namespace

bool owner_shown_at_first_free(int folder, const std::vector<std::string>& names, uid_t& owner,
                               std::vector<std::string>& staying) {
  staying.clear();
  const int error = probe_first_free(folder, names, owner);
  if (error != EEXIST) return error == 0;
  bool cleared = false;
  for (const std::string& name : names)
    if (clear_probe_leftover(folder, name)) cleared = true;
  if (cleared && probe_first_free(folder, names, owner) == 0) return true;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) staying.push_back(name);
  }
  return false;
}

std::string probes_to_remove(const std::string& folder, const std::vector<std::string>& staying) {
  if (staying.empty()) return {};
  std::string names;
  for (const std::string& name : staying) names += (names.empty() ? "\"" : ", \"") + folder + name + "\"";
  return "; what killed conversions left under them cannot be told from another user's files, as the names of the "
         "file that tells the owner the file system shows are taken too: remove " +
         names + ", which no conversion is writing";
}

bool clear_leftover_folder(int folder, const std::string& name, uid_t owner) {
  const int found = open_entry(folder, name, O_RDONLY | O_DIRECTORY);
  if (found < 0) return false;
  struct stat st {};
  const bool removed = ::fstat(found, &st) == 0 && S_ISDIR(st.st_mode) &&
                       left_by_a_kill(folder, name, found, st, owner) &&
                       ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
  ::close(found);
  return removed;
}

}  // namespace platform
