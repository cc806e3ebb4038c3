// A file made new beside the files of a folder, its writer's own until it is
// done with: created only where no entry was (O_EXCL, no link followed),
// locked (flock) for as long as the writer holds it, so that a cleaner of
// leftovers passes it over, and removed only while its name still leads to
// it. A writer killed midway leaves it unlocked: clear_leftover then removes
// it the next time the same name is wanted. Where the file system gives no
// locks the file is made unlocked, and no cleaner removes it: a leftover that
// stays is cheaper than a live file lost.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/core/files.h"

namespace platform {

class NewFile {
 public:
  NewFile() = default;
  // Closes the file and removes it unless it was kept.
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes `name` in the folder held by `folder` (a descriptor that must stay
  // open while this file is held) with the permission bits `mode`, which the
  // umask narrows (0600 for a file nobody else may read while it is
  // written). 0, or the errno of the failure: EEXIST when an entry has the
  // name.
  int create(int folder, const std::string& name, mode_t mode);
  bool is_open() const { return file_ >= 0; }
  int descriptor() const { return file_; }
  const FileIdentity& identity() const { return identity_; }
  // The owner the file system shows for it: this user, or on a mount that
  // shows one owner for every file (FUSE with allow_other) that one.
  uid_t owner() const { return owner_; }
  const std::string& name() const { return name_; }

  // Appends `size` bytes; 0 or the errno of the write that failed.
  int write(const char* data, std::size_t size);
  // Syncs the file to the disk where the file system can (unless `sync` is
  // false: the caller syncs files written together at once), and closes a
  // descriptor of it, checked: some file systems report a deferred write
  // error only at a close. The file stays open and locked until kept or
  // removed. 0 or the errno.
  int finish(bool sync = true);
  // Closes the file, its lock going with it, and keeps it known by its name
  // and identity only: files written together hold no descriptor each. The
  // folder's descriptor is let go of too unless `keep_folder` (a folder the
  // caller holds for several files); rehome gives one again.
  void release(bool keep_folder);
  // The folder held by `folder` is the one the file was made in (found
  // again after release).
  void rehome(int folder) { folder_ = folder; }
  // Whether the name still leads to this file.
  bool still_named() const;
  // The name now belongs to another entry (the file was renamed into place)
  // or is no longer this one's to remove: the file is only closed.
  void keep();
  // Closes the file and removes it while its name still leads to it.
  void remove();

 private:
  void close();

  int folder_ = -1;
  int file_ = -1;
  std::string name_;
  FileIdentity identity_;
  uid_t owner_ = 0;
};

// Writes into a NewFile through one buffer, for a stream over it. The first
// failed write is kept with its errno, and every later one fails too.
class NewFileBuffer : public std::streambuf {
 public:
  NewFileBuffer();
  // Writes go to `file` from now on (none: every write fails).
  void attach(NewFile* file);
  // The errno of the write that failed, or 0.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  static constexpr std::size_t kSize = 1 << 16;
  bool drain();

  std::unique_ptr<char[]> space_;
  NewFile* file_ = nullptr;
  int error_ = 0;
};

// Removes the entry `name` of the folder held by `folder` when it is a
// writer's leftover: a regular file that shows the owner `owner` (this user
// where none is given; see NewFile::owner) and that no living writer holds
// locked, as a lock taken here shows. Where the file system gives no locks
// nothing is removed. An entry is judged by what it is and whose it shows
// before it is opened: a pipe or a device there is never opened. True when
// it was removed.
bool clear_leftover(int folder, const std::string& name);
bool clear_leftover(int folder, const std::string& name, uid_t owner);

// The owner the file system shows for a file this process makes in the
// folder held by `folder` (see NewFile::owner): a NewFile made at `name`, a
// free name that a cleaner clears should a kill leave it there, and removed
// at once. Learnt so before a writer counts names as taken: on a mount that
// shows one owner for every file, leftovers show that owner too. False when
// none could be made.
bool owner_shown(int folder, const std::string& name, uid_t& owner);
// The same at the first of `names` that no entry has: a short series of
// names kept for such files, so that one a kill left (which only the owner
// learnt here tells a leftover) does not keep the owner from being learnt.
bool owner_shown_at_first_free(int folder, const std::vector<std::string>& names, uid_t& owner);
// The names of that series a writer keeps: kProbeNames of them,
// "<stem><end>", then "<stem>-2<end>" to "<stem>-<kProbeNames><end>".
constexpr int kProbeNames = 4;
std::vector<std::string> probe_names(const std::string& stem, const std::string& end = "");
// Where every name of the series is taken (what kills in a probe's instant
// leave, or anything else), an entry is a probe's leftover when it is a
// regular file, empty and unlocked, whoever it shows as its owner (the
// owner is what is to be learnt): those are removed and the series tried
// again. The names that stay taken then go into `staying`, for the caller
// to say which to remove.
bool owner_shown_at_first_free(int folder, const std::vector<std::string>& names, uid_t& owner,
                               std::vector<std::string>& staying);
// The end of a sentence saying that the names a writer may take are all
// taken, where probe names stayed taken (`staying`, in `folder` as the user
// names it, with its final '/'): "; what killed conversions left under them
// cannot be told ...: remove "A", "B", ...". Empty where none stayed.
std::string probes_to_remove(const std::string& folder, const std::vector<std::string>& staying);

// As clear_leftover, for an empty folder that a writer made and held locked
// while it lived (a folder that holds anything stays).
bool clear_leftover_folder(int folder, const std::string& name, uid_t owner);

}  // namespace platform
