// The replacement file over the *at() calls of the system: the new file is
// made, checked and renamed relative to one descriptor of the target's
// folder, so that a folder renamed meanwhile cannot send it elsewhere. The
// target's attributes are read through the name /proc gives its descriptor:
// the attribute calls on a descriptor take none opened as a path only, and
// one opened for reading would need a permission a writer may lack.
#include "platform/core/replacement_file.h"

#include "platform/core/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// Links followed at the target's name before giving up, as the system does.
constexpr int kMostLinks = 40;
// Names tried for the new file when the first is taken.
constexpr int kMostNames = 100;
// The access ACL, as its raw attribute.
constexpr char kAccessAcl[] = "system.posix_acl_access";

std::string with_reason(const std::string& what, int error) {
  return error == 0 ? what : what + " (" + std::strerror(error) + ")";
}

// The converter's names for a new file beside `name`: ".NAME.kavr-new", then
// with "-2" to "-100" (`attempt` 1 to kMostNames); attempt 0, "-0", is the
// name of the file that tells the owner a mount shows, never a new file.
std::string new_name(const std::string& name, int attempt) {
  // Within the length a file system allows a name.
  const std::string stem = "." + name.substr(0, 200) + ".kavr-new";
  return attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
}

// An attribute the file system or its policy does not take: said, and the
// conversion goes on.
bool refused(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM || error == EACCES || error == E2BIG ||
         error == ENOSPC;
}

// An attribute call answered so because the file system has none.
bool no_attributes_here(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// What an attribute call on `path` (links followed) gives, by `call` (with a
// buffer and its size, the size needed when the buffer is empty): 0, or the
// errno (ENODATA for an attribute the file has not).
template <typename Call>
int attribute_text(std::string& text, Call call) {
  for (;;) {
    text.clear();
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return errno;
    text.resize(static_cast<std::size_t>(size));
    const ssize_t got = call(text.data(), text.size());
    if (got >= 0) {
      text.resize(static_cast<std::size_t>(got));
      return 0;
    }
    // It grew between the two calls.
    if (errno != ERANGE) return errno;
  }
}

int read_attribute(const std::string& path, const char* name, std::string& value) {
  return attribute_text(value, [&](char* buffer, std::size_t size) { return ::getxattr(path.c_str(), name, buffer, size); });
}

int list_attributes(const std::string& path, std::string& names) {
  return attribute_text(names, [&](char* buffer, std::size_t size) { return ::listxattr(path.c_str(), buffer, size); });
}

// The raw access ACL (a 4-byte version, then entries of a 2-byte tag, 2-byte
// permissions and a 4-byte id, little-endian on every machine), entry by
// entry.
class RawAcl {
 public:
  static constexpr unsigned kOwner = 0x01, kOwningGroup = 0x04, kMask = 0x10, kOthers = 0x20;

  explicit RawAcl(std::string& raw) : raw_(raw) {}
  // The permissions of the first entry tagged `tag`, -1 where there is none.
  int get(unsigned tag) const {
    for (std::size_t at = kHeader; at + kEntry <= raw_.size(); at += kEntry)
      if (tag_at(at) == tag) return static_cast<unsigned char>(raw_[at + 2]);
    return -1;
  }
  void set(unsigned tag, unsigned permissions) {
    for (std::size_t at = kHeader; at + kEntry <= raw_.size(); at += kEntry)
      if (tag_at(at) == tag) {
        raw_[at + 2] = static_cast<char>(permissions & 07);
        raw_[at + 3] = 0;
      }
  }
  // The permissions of the owning group's class: the mask, or the owning
  // group's entry where there is no mask.
  unsigned group_class() const {
    const int mask = get(kMask);
    return static_cast<unsigned>(std::max(mask >= 0 ? mask : get(kOwningGroup), 0));
  }
  // The permission bits that a file with this ACL has.
  mode_t mode() const {
    return static_cast<mode_t>(std::max(get(kOwner), 0) << 6 | group_class() << 3 | std::max(get(kOthers), 0));
  }

 private:
  static constexpr std::size_t kHeader = 4, kEntry = 8;
  unsigned tag_at(std::size_t at) const {
    return static_cast<unsigned char>(raw_[at]) | static_cast<unsigned char>(raw_[at + 1]) << 8;
  }
  std::string& raw_;
};

// Clears what killed conversions left under the names of the new file
// beside `name` in `folder` (and of the file that tells the owner shown),
// showing the owner `owner`; whether an entry stays under one of them.
bool clear_new_file_leftovers(int folder, const std::string& name, uid_t owner) {
  bool stays = false;
  for (int attempt = 0; attempt <= kMostNames; ++attempt) {
    const std::string left = new_name(name, attempt);
    struct stat st {};
    if (!clear_leftover(folder, left, owner) && ::fstatat(folder, left.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      stays = true;
  }
  return stays;
}

bool member_of(gid_t group) {
  if (::getegid() == group) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// A user or group as the log names it: "name" (id) from the entry that
// `lookup` (getpwuid_r, getgrgid_r) finds, or the id alone.
template <typename Entry, typename Id, typename Lookup>
std::string called(Id id, Lookup lookup, char* Entry::*name) {
  Entry entry {};
  Entry* found = nullptr;
  char space[4096];
  lookup(id, &entry, space, sizeof space, &found);
  const std::string number = std::to_string(id);
  return found ? "\"" + std::string(found->*name) + "\" (" + number + ")" : number;
}

std::string user_called(uid_t id) { return called(id, ::getpwuid_r, &passwd::pw_name); }
std::string group_called(gid_t id) { return called(id, ::getgrgid_r, &group::gr_name); }

// Permission bits as ls shows them: "rw-r-----".
std::string permissions(mode_t mode) {
  const char letters[] = "rwxrwxrwx";
  std::string shown;
  for (int bit = 8; bit >= 0; --bit) shown += mode & (1u << bit) ? letters[8 - bit] : '-';
  return shown;
}

}  // namespace

ReplacementFile::ReplacementFile() : buffer_(std::make_unique<NewFileBuffer>()), stream_(buffer_.get()) {}

ReplacementFile::~ReplacementFile() {
  discard();
  if (target_ >= 0) ::close(target_);
}

std::ostream& ReplacementFile::stream() { return stream_; }

bool ReplacementFile::fail(const std::string& what, int error) {
  // Whatever call met it once the new file was made, that is the reason.
  failure_ = error == EROFS && file_.is_open()
                 ? with_reason("its file system became read-only during the conversion", error)
                 : with_reason(what, error);
  return false;
}

bool ReplacementFile::open(const std::string& target) {
  discard();
  if (target_ >= 0) ::close(target_);
  target_ = -1;
  failure_.clear();
  notes_.clear();
  replaced_ = false;
  folder_removed_ = false;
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
  if (exists && S_ISDIR(st.st_mode)) return fail("it is a folder");
  if (exists && !S_ISREG(st.st_mode)) return fail("it is not a regular file but a pipe or a device");
  // A file its owner made read-only is not replaced behind their back.
  if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return fail(errno == EROFS ? "its file system is read-only" : "this user may not write it", errno);

  const std::size_t slash = path.find_last_of('/');
  folder_path_ = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  name_ = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..") return fail("it names a folder");
  const std::string folder = folder_path_.empty() ? "." : folder_path_;
  folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return fail("its folder \"" + folder + "\" cannot be opened", errno);
  // The rename at commit would be refused there, after the whole conversion.
  struct stat held {};
  const uid_t user = ::geteuid();
  if (exists && ::fstat(folder_, &held) == 0 && (held.st_mode & S_ISVTX) && st.st_uid != user &&
      held.st_uid != user && user != 0)
    return fail("it belongs to another user in the folder \"" + folder +
                "\", where only a file's owner may replace it (a sticky folder)");

  // Held, so that the file found here is known again at the end.
  if (exists) target_ = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);

  // A mount that shows one owner for every file (FUSE with allow_other)
  // shows it for this user's leftovers too: where some stay, a file made
  // and removed tells that owner before any name counts as taken.
  uid_t cleared_for = user;
  if (clear_new_file_leftovers(folder_, name_, user) && owner_shown(folder_, new_name(name_, 0), cleared_for) &&
      cleared_for != user)
    clear_new_file_leftovers(folder_, name_, cleared_for);
  // Private from its first byte when it is to take another file's place.
  const mode_t mode = exists ? 0600 : 0666;
  for (int attempt = 1; attempt <= kMostNames && !file_.is_open(); ++attempt) {
    const int error = file_.create(folder_, new_name(name_, attempt), mode);
    if (error != 0 && error != EEXIST)
      return fail("no new file can be made beside it in the folder \"" + folder + "\"", error);
  }
  if (!file_.is_open())
    return fail("the names for a new file beside it are all taken (\"" + folder_path_ + new_name(name_, 1) +
                "\" and on)");
  // Where the owner could not be told first, the file just made tells it.
  if (file_.owner() != cleared_for) clear_new_file_leftovers(folder_, name_, file_.owner());
  buffer_->attach(&file_);
  stream_.clear();
  return true;
}

bool ReplacementFile::target_exists() const {
  struct stat st {};
  return folder_ >= 0 && ::fstatat(folder_, name_.c_str(), &st, 0) == 0;
}

bool ReplacementFile::folder_removed() const {
  struct stat st {};
  return folder_ >= 0 ? ::fstat(folder_, &st) == 0 && st.st_nlink == 0 : folder_removed_;
}

std::string ReplacementFile::shown() const { return "the new file \"" + folder_path_ + file_.name() + "\""; }

bool ReplacementFile::write_failed() {
  if (file_.is_open() && stream_.good() && buffer_->error() == 0) return false;
  fail(shown() + " cannot be written", buffer_->error());
  return true;
}

bool ReplacementFile::commit() {
  if (!file_.is_open()) return fail("no new file is open");
  const std::string new_file = shown();
  auto given_up = [&](const std::string& what, int error) {
    fail(new_file + " " + what, error);
    discard();
    return false;
  };
  auto folder_gone = [&] {
    discard();
    return fail("its folder \"" + (folder_path_.empty() ? std::string(".") : folder_path_) +
                "\" was removed during the conversion");
  };
  stream_.flush();
  if (write_failed()) {
    discard();
    return false;
  }
  // The entry the rename replaces, as it stands now.
  const int target = ::openat(folder_, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (target < 0 && errno != ENOENT) return given_up("cannot look at the file it replaces", errno);
  replaced_ = target >= 0;
  struct stat replaced {};
  if (target >= 0) {
    const bool looked = ::fstat(target, &replaced) == 0;
    const int error = errno;
    if (!looked) {
      ::close(target);
      return given_up("cannot look at the file it replaces", error);
    }
    note_target_changed(&replaced);
    const bool taken = !S_ISREG(replaced.st_mode) || take_identity(target, replaced);
    ::close(target);
    if (!taken) {
      discard();
      return false;
    }
  } else {
    note_target_changed(nullptr);
  }
  if (const int error = file_.finish(); error != 0) return given_up("cannot be written to the disk", error);
  if (folder_removed()) return folder_gone();
  // Its name is gone or another entry's now: not ours to rename or remove.
  if (!file_.still_named()) {
    struct stat st {};
    const bool gone = ::fstatat(folder_, file_.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    return given_up(gone ? "was removed meanwhile" : "was replaced by another file meanwhile", 0);
  }
  if (::renameat(folder_, file_.name().c_str(), folder_, name_.c_str()) != 0) {
    const int error = errno;
    return folder_removed() ? folder_gone() : given_up("cannot be renamed onto it", error);
  }
  file_.keep();
  // The rename lasts through a crash once the folder is synced; a FUSE
  // mount may have no such call.
  if (::fsync(folder_) != 0 && !no_sync_here(errno))
    notes_.push_back(with_reason(std::string("its folder could not be synced to the disk, so a crash may ") +
                                     (replaced_ ? "bring the old file back" : "lose it"),
                                 errno));
  discard();
  return true;
}

void ReplacementFile::note_target_changed(const struct stat* now) {
  struct stat held {};
  const bool stood = target_ >= 0 && ::fstat(target_, &held) == 0;
  if (!stood && now == nullptr) return;
  if (now == nullptr) {
    // Nothing wider than the file the user meant to replace: the new file
    // keeps the mode it was made with, that file's owner's only.
    struct stat own {};
    const mode_t mode = ::fstat(file_.descriptor(), &own) == 0 ? own.st_mode : mode_t{0600};
    notes_.push_back("the file that stood there was removed during the conversion, so the new file keeps the "
                     "permissions it was made with, " +
                     permissions(mode));
  } else if (!stood) {
    notes_.push_back("no file stood there when the conversion began: another file took its name meanwhile and is "
                     "the one replaced");
  } else if (now->st_dev != held.st_dev || now->st_ino != held.st_ino) {
    notes_.push_back("not the file that stood there when the conversion began: another file took its place "
                     "meanwhile and is the one replaced");
  }
}

bool ReplacementFile::take_identity(int target, const struct stat& replaced) {
  const int made = file_.descriptor();
  struct stat own {};
  if (::fstat(made, &own) != 0) return fail(shown() + " cannot be looked at", errno);

  // The group first: a change of owner or group clears a set-id bit.
  bool group_given = own.st_gid == replaced.st_gid;
  if (own.st_uid != replaced.st_uid || !group_given) {
    const bool root = ::geteuid() == 0;
    const uid_t owner = root && own.st_uid != replaced.st_uid ? replaced.st_uid : static_cast<uid_t>(-1);
    const gid_t group = !group_given && (root || member_of(replaced.st_gid)) ? replaced.st_gid : static_cast<gid_t>(-1);
    // Judged by what it leaves: FUSE mounts answer EPERM with their own ids.
    if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) && ::fchown(made, owner, group) != 0 &&
        errno == EROFS)
      return fail(shown() + " cannot take the owner and group of the file it replaces", errno);
    if (::fstat(made, &own) != 0) return fail(shown() + " cannot be looked at", errno);
    group_given = own.st_gid == replaced.st_gid;
    if (own.st_uid != replaced.st_uid)
      notes_.push_back("its owner " + user_called(replaced.st_uid) + " could not be given to the new file, which " +
                       "belongs to " + user_called(own.st_uid));
    if (!group_given)
      notes_.push_back("its group " + group_called(replaced.st_gid) + " could not be given to the new file, which " +
                       "is in the group " + group_called(own.st_gid) + " and gives that group no permission, nor " +
                       "others more than the group " + group_called(replaced.st_gid) +
                       " had, since its members are others there");
  }

  std::string from = "/proc/self/fd/" + std::to_string(target);
  if (::access(from.c_str(), F_OK) != 0) from = folder_path_ + name_;
  // While the new file is still its owner's to write.
  if (!copy_user_attributes(from)) return false;

  std::string acl;
  const int error = read_attribute(from, kAccessAcl, acl);
  if (error != 0 && error != ENODATA && !no_attributes_here(error))
    return fail(shown() + " cannot take the access ACL of the file it replaces, which cannot be read", error);
  // What the new file may give: where the group was not given, the user's
  // own group nothing (nor the ACL's owning group, whose permissions its mask
  // would otherwise become), and others no more than the replaced file's
  // group had, whose members are others now.
  mode_t limit;
  if (error == 0) {
    RawAcl entries(acl);
    if (!group_given) {
      const int mask = entries.get(RawAcl::kMask);
      const int group = std::max(entries.get(RawAcl::kOwningGroup), 0) & (mask >= 0 ? mask : 07);
      entries.set(RawAcl::kOthers, static_cast<unsigned>(std::max(entries.get(RawAcl::kOthers), 0) & group));
      entries.set(RawAcl::kOwningGroup, 0);
    }
    if (!give_access_acl(acl)) return false;
    // Its permission bits are the ACL's.
    limit = entries.mode();
  } else {
    const mode_t others = replaced.st_mode & (group_given ? 07 : replaced.st_mode >> 3 & 07);
    limit = (replaced.st_mode & (group_given ? 0770 : 0700)) | others;
    // The group bits wait until no ACL from the folder is left: with one
    // they are its mask, and would let in its named entries meanwhile.
    if (!give_mode(limit & ~mode_t{070}) || !drop_access_acl() || !give_mode(limit)) return false;
  }

  if (::fstat(made, &own) != 0) return fail(shown() + " cannot be looked at", errno);
  const mode_t has = own.st_mode & 0777;
  if ((has & ~limit) != 0)
    return fail(shown() + " would be more open than the file it replaces: " + permissions(has) +
                " where that file has " + permissions(replaced.st_mode));
  if (has != limit)
    notes_.push_back("its permissions " + permissions(limit) + " could not be given to the new file, which has " +
                     permissions(has));
  return true;
}

bool ReplacementFile::give_mode(mode_t mode) {
  struct stat own {};
  if (::fstat(file_.descriptor(), &own) != 0) return fail(shown() + " cannot be looked at", errno);
  if ((own.st_mode & 0777) == mode) return true;
  if (::fchmod(file_.descriptor(), mode) != 0 && !unsupported_here(errno))
    return fail(shown() + " cannot take the permissions of the file it replaces", errno);
  return true;
}

bool ReplacementFile::copy_user_attributes(const std::string& from) {
  std::string names;
  int error = list_attributes(from, names);
  if (no_attributes_here(error)) return true;
  if (error != 0) {
    if (!refused(error)) return fail(shown() + " cannot take the attributes of the file it replaces", error);
    notes_.push_back(with_reason("its attributes could not be read", error));
    return true;
  }
  // Only the user's own: security labels and trusted names are the system's
  // to give, and the ACL goes on its own.
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.rfind("user.", 0) != 0) continue;
    std::string value;
    error = read_attribute(from, name.c_str(), value);
    // Removed meanwhile.
    if (error == ENODATA) continue;
    if (error == 0 && ::fsetxattr(file_.descriptor(), name.c_str(), value.data(), value.size(), 0) != 0)
      error = errno;
    if (error == 0) continue;
    if (!refused(error))
      return fail(shown() + " cannot take the attribute \"" + name + "\" of the file it replaces", error);
    notes_.push_back(with_reason("its attribute \"" + name + "\" could not be given to the new file", error));
  }
  return true;
}

bool ReplacementFile::give_access_acl(const std::string& acl) {
  // Some file systems (tmpfs) write an ACL's mask into the mode before the
  // ACL is in place, so that a permission check in between goes by the mode
  // alone. First the ACL with its mask (or owning group) and others granting
  // nothing, which lets none but the owner in whether a check meets its mode
  // or itself; then the ACL, whose mode a check can meet only beside the
  // first one.
  std::string shut = acl;
  RawAcl entries(shut);
  entries.set(entries.get(RawAcl::kMask) >= 0 ? RawAcl::kMask : RawAcl::kOwningGroup, 0);
  entries.set(RawAcl::kOthers, 0);
  for (const std::string& step : {shut, acl})
    if (::fsetxattr(file_.descriptor(), kAccessAcl, step.data(), step.size(), 0) != 0)
      return fail(shown() + " cannot take the access ACL of the file it replaces", errno);
  return true;
}

bool ReplacementFile::drop_access_acl() {
  // None on the file replaced, so none here, whatever the folder's default
  // ACL gave. Only one that is there is removed: a FUSE mount refuses the
  // call to a user who is not the owner it shows.
  const bool has_one =
      ::fgetxattr(file_.descriptor(), kAccessAcl, nullptr, 0) >= 0 || (errno != ENODATA && !no_attributes_here(errno));
  if (has_one && ::fremovexattr(file_.descriptor(), kAccessAcl) != 0 && errno != ENODATA &&
      !no_attributes_here(errno))
    return fail(shown() + " keeps an access ACL from its folder, which the file it replaces has not", errno);
  return true;
}

const char* ReplacementFile::target_left() const {
  if (target_ < 0) return "is left unchanged";
  struct stat held {};
  struct stat now {};
  if (::fstat(target_, &held) != 0) return "is left unchanged";
  const bool named = folder_ >= 0 ? ::fstatat(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
                                  : ::lstat((folder_path_ + name_).c_str(), &now) == 0;
  if (!named) return "was removed meanwhile";
  return now.st_dev == held.st_dev && now.st_ino == held.st_ino ? "is left unchanged"
                                                                : "was replaced by another file meanwhile";
}

void ReplacementFile::discard() {
  folder_removed_ = folder_removed();
  file_.remove();
  buffer_->attach(nullptr);
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

}  // namespace platform
