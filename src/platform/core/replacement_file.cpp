// The replacement file over the *at() calls of the system: the new file is
// made, checked and renamed relative to one descriptor of the target's
// folder, so that a folder renamed meanwhile cannot send it elsewhere. The
// target's identity goes onto the new file as carry_identity gives it.
#include "platform/core/replacement_file.h"

#include "foundation/paths.h"
#include "platform/core/carried_identity.h"
#include "platform/core/files.h"
#include "platform/core/held_folder.h"
#include "platform/core/link_owner.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// Names tried for the new file when the first is taken.
constexpr int kMostNames = 100;

std::string with_reason(const std::string& what, int error) {
  return error == 0 ? what : what + " (" + std::strerror(error) + ")";
}

// Within the length a file system allows a name.
std::string new_stem(const std::string& name) { return "." + name.substr(0, 200) + ".kavr-new"; }

// The converter's names for a new file beside `name`: ".NAME.kavr-new", then
// with "-2" to "-100" (`attempt` 1 to kMostNames).
std::string new_name(const std::string& name, int attempt) {
  const std::string stem = new_stem(name);
  return attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
}

// The names of the file that tells the owner a mount shows, never a new
// file: ".NAME.kavr-new-0", then "-0-2" to "-0-<kProbeNames>".
std::vector<std::string> owner_probe_names(const std::string& name) { return probe_names(new_stem(name) + "-0"); }


// Clears what killed conversions left under the names of the new file
// beside `name` in `folder` (at `folder_path`) (and of the file that tells
// the owner shown), showing the owner `owner`, among the names `present`
// (null: all); whether an entry stays under one of them. A file the run
// reads is no leftover, whatever its name: it stays, and the new file takes
// another name.
bool clear_new_file_leftovers(int folder, const std::string& folder_path, const std::string& name, uid_t owner,
                              const std::unordered_set<std::string>* present) {
  std::vector<std::string> names = owner_probe_names(name);
  for (int attempt = 1; attempt <= kMostNames; ++attempt) names.push_back(new_name(name, attempt));
  bool stays = false;
  for (const std::string& left : names) {
    if (present && present->count(left) == 0) continue;
    struct stat st {};
    if (::fstatat(folder, left.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!read_by_this_run(folder_path + left).empty()) {
      stays = true;
      continue;
    }
    if (!clear_leftover(folder, left, owner) && ::fstatat(folder, left.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      stays = true;
  }
  return stays;
}

}  // namespace

ReplacementFile::ReplacementFile() : buffer_(std::make_unique<NewFileBuffer>()), stream_(buffer_.get()) {}

ReplacementFile::~ReplacementFile() {
  discard();
  if (target_ >= 0) ::close(target_);
}

std::ostream& ReplacementFile::stream() { return stream_; }

bool ReplacementFile::fail(const std::string& what, int error) {
  error_ = error;
  // Whatever call met it once the new file was made, that is the reason.
  failure_ = error == EROFS && file_.is_open()
                 ? with_reason("its file system became read-only during " + activity_, error)
                 : with_reason(what, error);
  return false;
}

bool ReplacementFile::refused_by_folder(const std::string& what, int error) {
  if (error == 0 || error == EACCES || error == EPERM) {
    refusal_ = Refusal::folder;
    refusal_error_ = error;
  }
  return fail(what, error);
}

bool ReplacementFile::open(const std::string& target) { return open(target, Naming{}); }

bool ReplacementFile::open(const std::string& target, const Naming& naming) {
  refusal_ = Refusal::other;
  refusal_error_ = 0;
  activity_ = naming.activity;
  discard();
  if (target_ >= 0) ::close(target_);
  target_ = -1;
  target_identity_ = {};
  folder_identity_ = {};
  failure_.clear();
  notes_.clear();
  replaced_ = false;
  folder_removed_ = false;
  set_syncs_ = false;
  path_ = target;
  folder_path_.clear();
  name_.clear();
  if (target.empty()) return fail("no file is named");
  // Every link on the way from the target's name is judged where the
  // chain lies (see link_owner.h), the first one only for a made-up name;
  // the folders the user named before it are followed as named.
  const std::size_t slash = target.find_last_of('/');
  const std::string named_folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string named = target.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string shown_folder = named_folder.empty() ? "." : named_folder;
  const int holding = ::open(shown_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (holding < 0) {
    folder_path_ = named_folder;
    return fail("its folder \"" + shown_folder + "\" cannot be opened", errno);
  }
  ChainEnd end;
  const bool followed = follow_chain(holding, named_folder, named.empty() ? "." : named, naming.project_owner,
                                     naming.made_up ? FirstLink::judged : FirstLink::followed, end);
  const int chain_error = errno;
  ::close(holding);
  if (!followed) {
    if (chain_error == ELOOP) return fail("it leads through too many links", chain_error);
    // The folder a link leads into, where that is the one missing.
    folder_path_ = end.folder_path;
    if (chain_error == ENOTDIR && folder_path_.size() > 1)
      return fail("its way passes through \"" + folder_path_.substr(0, folder_path_.size() - 1) +
                      "\", which is no folder",
                  chain_error);
    return fail("its folder \"" + (folder_path_.empty() ? std::string(".") : folder_path_) + "\" cannot be opened",
                chain_error);
  }
  if (!end.refusal.empty()) {
    refusal_ = Refusal::link;
    return fail(end.refusal);
  }
  if (const std::string why = way_refusal(end, Access::write); !why.empty()) {
    ::close(end.folder);
    refusal_ = Refusal::link;
    return fail(why);
  }
  const int chain_folder = end.folder;
  const bool exists = end.exists;
  const struct stat st = end.status;
  folder_path_ = end.folder_path;
  name_ = end.name;
  auto failed_there = [&](const std::string& what, int error = 0) {
    ::close(chain_folder);
    return fail(what, error);
  };
  // The entry judged is the one every later step meets: pinned below the
  // folder the way ended in, no link followed, and refused where another
  // took the name meanwhile (a second lookup by the path could meet a link
  // the judgement never saw).
  if (exists) {
    if (between_judgement_and_pin) between_judgement_and_pin(chain_folder, name_);
    target_ = ::openat(chain_folder, name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat pinned {};
    if (target_ < 0 || ::fstat(target_, &pinned) != 0 || identity_from(pinned) != identity_from(st) ||
        (pinned.st_mode & S_IFMT) != (st.st_mode & S_IFMT)) {
      const bool gone = target_ < 0 && errno == ENOENT;
      if (target_ >= 0) ::close(target_);
      target_ = -1;
      refusal_ = Refusal::link;
      return failed_there(gone ? "it was removed while it was looked at"
                          : S_ISLNK(pinned.st_mode)
                              ? "another entry, a link of the user " + user_called(pinned.st_uid) +
                                    ", took its name while it was looked at, and is not followed"
                              : "another entry took its name while it was looked at, and is not written");
    }
    target_identity_ = identity_from(st);
  }
  if (exists && S_ISDIR(st.st_mode)) return failed_there("it is a folder");
  if (exists && !S_ISREG(st.st_mode)) return failed_there("it is not a regular file but a pipe or a device");
  // A file its owner made read-only is not replaced behind their back.
  if (exists && ::faccessat(AT_FDCWD, descriptor_path(target_).c_str(), W_OK, AT_EACCESS) != 0)
    return failed_there(errno == EROFS ? "its file system is read-only" : "this user may not write it", errno);
  if (name_.empty() || name_ == "." || name_ == "..") return failed_there("it names a folder");
  const std::string folder = folder_path_.empty() ? "." : folder_path_;
  folder_ = open_folder_for_files(chain_folder, ".");
  const int folder_error = errno;
  ::close(chain_folder);
  if (folder_ < 0) return refused_by_folder("its folder \"" + folder + "\" cannot be opened", folder_error);
  folder_owned_ = true;
  struct stat held {};
  if (::fstat(folder_, &held) == 0) folder_identity_ = identity_from(held);
  // The set's folder serves where the target lies in it.
  struct stat set {};
  if (naming.set_folder >= 0 && ::fstat(naming.set_folder, &set) == 0 && identity_from(set) == folder_identity_) {
    ::close(folder_);
    folder_ = naming.set_folder;
    folder_owned_ = false;
  }
  // The rename at commit would be refused there, after the whole conversion.
  const uid_t user = ::geteuid();
  if (exists && folder_identity_.known() && (held.st_mode & S_ISVTX) && st.st_uid != user && held.st_uid != user &&
      user != 0)
    return refused_by_folder("it belongs to another user in the folder \"" + folder +
                                 "\", where only a file's owner may replace it (a sticky folder)",
                             0);

  // A mount that shows one owner for every file (FUSE with allow_other)
  // shows it for this user's leftovers too: where some stay, a file made
  // and removed tells that owner before any name counts as taken.
  uid_t cleared_for = user;
  std::vector<std::string> probes_staying;
  // Names listed once for a set's folder serve for the files that lie there.
  const std::unordered_set<std::string>* present = folder_owned_ ? nullptr : naming.folder_entries;
  set_syncs_ = naming.set_syncs && !folder_owned_;
  if (clear_new_file_leftovers(folder_, folder_path_, name_, user, present) &&
      owner_shown_at_first_free(folder_, owner_probe_names(name_), cleared_for, probes_staying) &&
      cleared_for != user)
    clear_new_file_leftovers(folder_, folder_path_, name_, cleared_for, present);
  // Private from its first byte when it is to take another file's place.
  const mode_t mode = exists ? 0600 : 0666;
  for (int attempt = 1; attempt <= kMostNames && !file_.is_open(); ++attempt) {
    const int error = file_.create(folder_, new_name(name_, attempt), mode);
    if (error != 0 && error != EEXIST)
      return refused_by_folder("no new file can be made beside it in the folder \"" + folder + "\"", error);
  }
  if (!file_.is_open())
    return fail("the names for a new file beside it are all taken (\"" + folder_path_ + new_name(name_, 1) +
                "\" and on)" + probes_to_remove(folder_path_, probes_staying));
  // Where the owner could not be told first, the file just made tells it.
  if (file_.owner() != cleared_for) clear_new_file_leftovers(folder_, folder_path_, name_, file_.owner(), present);
  buffer_->attach(&file_);
  stream_.clear();
  refusal_ = Refusal::none;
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

bool ReplacementFile::new_file_status(struct stat& st) const {
  return file_.is_open() && ::fstat(file_.descriptor(), &st) == 0;
}

std::string ReplacementFile::shown() const { return "the new file \"" + folder_path_ + file_.name() + "\""; }

bool ReplacementFile::write_failed() {
  if (file_.is_open() && stream_.good() && buffer_->error() == 0) return false;
  fail(shown() + " cannot be written", buffer_->error());
  return true;
}

bool ReplacementFile::given_up(const std::string& what, int error) {
  fail(shown() + " " + what, error);
  discard();
  return false;
}

bool ReplacementFile::folder_gone() {
  discard();
  return fail("its folder \"" + (folder_path_.empty() ? std::string(".") : folder_path_) +
              "\" was removed during " + activity_);
}

bool ReplacementFile::prepare() {
  if (prepared_) return true;
  if (!file_.is_open()) return fail("no new file is open");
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
  if (const int error = file_.finish(!set_syncs_); error != 0) return given_up("cannot be written to the disk", error);
  prepared_ = true;
  return true;
}

void ReplacementFile::release() {
  if (!prepared_ || released_) return;
  if (target_ >= 0) ::close(target_);
  target_ = -1;
  file_.release(!folder_owned_);
  if (folder_owned_ && folder_ >= 0) ::close(folder_);
  if (folder_owned_) folder_ = -1;
  released_ = true;
}

bool ReplacementFile::regain_folder() {
  if (folder_ >= 0) return true;
  const std::string folder = folder_path_.empty() ? "." : folder_path_;
  const int found = open_folder_for_files(AT_FDCWD, folder.c_str());
  struct stat st {};
  if (found >= 0 && ::fstat(found, &st) == 0 && identity_from(st) == folder_identity_ && st.st_nlink > 0) {
    folder_ = found;
    folder_owned_ = true;
    file_.rehome(found);
    return true;
  }
  if (found >= 0) ::close(found);
  return false;
}

bool ReplacementFile::ready() {
  if (!prepare()) return false;
  if (!regain_folder()) {
    folder_removed_ = true;
    discard();
    return fail("its folder \"" + (folder_path_.empty() ? std::string(".") : folder_path_) +
                "\" was moved or removed during " + activity_);
  }
  if (folder_removed()) return folder_gone();
  // Its name is gone or another entry's now: not ours to rename or remove.
  if (!file_.still_named()) {
    struct stat st {};
    const bool gone = ::fstatat(folder_, file_.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    return given_up(gone ? "was removed meanwhile" : "was replaced by another file meanwhile", 0);
  }
  return true;
}

bool ReplacementFile::commit() {
  if (!ready()) return false;
  if (::renameat(folder_, file_.name().c_str(), folder_, name_.c_str()) != 0) {
    const int error = errno;
    return folder_removed() ? folder_gone() : given_up("cannot be renamed onto it", error);
  }
  file_.keep();
  // The rename lasts through a crash once the folder is synced; a FUSE
  // mount may have no such call, and a folder held for search alone cannot
  // be synced by this user.
  if (!set_syncs_ && !held_for_search(folder_) && ::fsync(folder_) != 0 && !no_sync_here(errno))
    notes_.push_back(with_reason(std::string("its folder could not be synced to the disk, so a crash may ") +
                                     (replaced_ ? "bring the old file back" : "lose it"),
                                 errno));
  discard();
  return true;
}

bool ReplacementFile::held_target(FileIdentity& held) const {
  struct stat st {};
  if (target_ >= 0) {
    if (::fstat(target_, &st) != 0) return false;
    held = identity_from(st);
    return true;
  }
  held = target_identity_;
  return held.known();
}

void ReplacementFile::note_target_changed(const struct stat* now) {
  FileIdentity held;
  const bool stood = held_target(held);
  if (!stood && now == nullptr) return;
  if (now == nullptr) {
    // Nothing wider than the file the user meant to replace: the new file
    // keeps the mode it was made with, that file's owner's only.
    struct stat own {};
    const mode_t mode = ::fstat(file_.descriptor(), &own) == 0 ? own.st_mode : mode_t{0600};
    notes_.push_back("the file that stood there was removed during " + activity_ + ", so the new file keeps the "
                     "permissions it was made with, " +
                     permissions_shown(mode));
  } else if (!stood) {
    notes_.push_back("no file stood there when " + activity_ + " began: another file took its name meanwhile and is "
                     "the one replaced");
  } else if (identity_from(*now) != held) {
    notes_.push_back("not the file that stood there when " + activity_ + " began: another file took its place "
                     "meanwhile and is the one replaced");
  }
}

bool ReplacementFile::take_identity(int target, const struct stat& replaced) {
  std::string from = "/proc/self/fd/" + std::to_string(target);
  if (::access(from.c_str(), F_OK) != 0) from = folder_path_ + name_;
  CarriedIdentity carried;
  const bool taken = carry_identity(file_.descriptor(), from, replaced, shown(), carried, Owner::carried);
  notes_.insert(notes_.end(), carried.notes.begin(), carried.notes.end());
  return taken || fail(carried.failure, carried.error);
}

const char* ReplacementFile::target_left() const {
  FileIdentity held;
  if (!held_target(held)) return "is left unchanged";
  struct stat now {};
  const bool named = folder_ >= 0 ? ::fstatat(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
                                  : ::lstat((folder_path_ + name_).c_str(), &now) == 0;
  if (!named) return "was removed meanwhile";
  return identity_from(now) == held ? "is left unchanged" : "was replaced by another file meanwhile";
}

void ReplacementFile::discard() {
  // A file let go of is removed through its folder found again.
  if (released_ && !folder_removed_) regain_folder();
  prepared_ = false;
  released_ = false;
  folder_removed_ = folder_removed();
  file_.remove();
  buffer_->attach(nullptr);
  if (folder_ >= 0 && folder_owned_) ::close(folder_);
  folder_ = -1;
}

}  // namespace platform
