// File-system operations the core needs from the operating system: make one
// folder, test for and delete one file, copy one file over another. Each
// answers whether it did what was asked, so callers can refuse to go on. Also
// which failures only mean that a file system lacks a call, and the advisory
// locks that tell a live holder from a dead one.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Which file an entry was when it was looked at: compared to tell whether a
// name still leads to the file a run made.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool known() const { return device != 0 || inode != 0; }
  bool operator==(const FileIdentity&) const = default;
};

// The identity of an entry by its status (stat, fstat).
FileIdentity identity_from(const struct stat& st);

// A descriptor closed at the end of its scope (-1: none).
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// True when the path names an existing entry that is not a folder.
bool file_exists(const char* path);

// Makes one folder; its parent must exist already. True when the folder was
// made or was there already; false when it cannot be made or the path names
// something that is not a folder.
bool create_folder(const char* path);

// Deletes one file (never a folder). True when it was deleted.
bool delete_file(const char* path);

// Copies the source file to the target, replacing a target file that exists.
// False when the source cannot be read, the target cannot be written, or both
// name the same file (which is then left untouched).
bool copy_file_replacing(const char* source, const char* target);

// What the paths `a` and `b` are to each other: one file (the same file, by
// another spelling or through links, "..", a bind mount of a folder or of
// the file), two files, or names the rule cannot tell apart. On folders that
// ignore letter case (exFAT, vfat, NTFS in Windows mode, ext4 with casefold)
// both names find a file, and through FUSE two spellings of one file show two
// inode numbers; each folder may fold names by a table of capitals of its
// own. So names that differ but fold alike by Unicode's upper and lower case
// (Greek sigma's three forms, the dotless i and I, the micro sign and mu) are
// two files only where their folder lists both as entries; where the folder
// cannot be listed (mode 0333), or no mount shows it (a later mount covers
// it), the answer is cannot_tell, with `why` saying what could not be seen
// (a sentence part: "the folder "..." cannot be listed (Permission denied)
// to tell ..."). Folders are compared by their place in their file system,
// read through a mount that shows them. Where no file is (any more), the
// one path once links, "." and ".." are resolved.
struct Sameness {
  enum Answer { two, one, cannot_tell };
  Answer answer = two;
  std::string why;
};
Sameness file_sameness(const std::string& a, const std::string& b);
// file_sameness of `a` with each of `others`, in their order: `a` is looked
// up, and the mounts read, once for all of them.
std::vector<Sameness> file_samenesses(const std::string& a, const std::vector<std::string>& others);

// Whether `a` and `b` may name one file: one file, or names the rule cannot
// tell apart (see file_sameness). A writer refuses to write one over the
// other on true.
bool same_file(const std::string& a, const std::string& b);

// The path the system shows for what the open descriptor holds, "" where
// it shows none.
std::string path_shown(int descriptor);

// The own options of the file system the open descriptor was reached
// through, as the mount it was reached by shows them
// ("rw,user_id=0,group_id=0,allow_other"). False where no mount shows it.
bool mount_options_shown(int descriptor, std::string& options);

// Makes the next read of the regular file `path` show what was written into
// it by another name: through FUSE, on a folder that ignores case, each
// spelling of a file is a file of its own to the system, whose size and bytes
// it keeps from the last look by that spelling. Nothing else is opened.
void forget_cached(const std::string& path);

// Whether a file-system call failed with `error` only because this file
// system does not support it (exFAT and FUSE mounts, NFS): the caller then
// falls back to the next safe way.
bool unsupported_here(int error);
// Whether an fsync that failed with `error` had nothing to make durable here
// (unsupported, or a read-only file system).
bool no_sync_here(int error);

// Syncs to the disk every file of the file system that holds the open
// descriptor (syncfs), for files written together and synced once: 0, or
// the errno of a failure (one that only means the file system has no such
// call counts as done, as no_sync_here tells).
int sync_file_system(int descriptor);

// What an attempt at an advisory lock found.
enum class Lock {
  taken,      // the caller holds it now
  in_use,     // another holder has it (only where the caller did not wait)
  none_here,  // the file system gives no locks there: nothing tells a live holder from a dead one
  failed,     // no lock, for another reason (a folder that cannot be opened, ...)
};

// Takes flock `how` (LOCK_EX or LOCK_SH, with LOCK_NB not to wait) on the
// open descriptor, again after an interruption. ENOLCK (NFS without its lock
// service), EINVAL (some FUSE mounts), EOPNOTSUPP and ENOSYS mean none_here.
Lock lock_descriptor(int descriptor, int how);

// Writes the `size` bytes at `data` to the open descriptor, again after an
// interruption; false with errno set when a write failed (EIO for one that
// took nothing, which would be tried for ever).
bool write_all(int descriptor, const char* data, std::size_t size);

}  // namespace platform
