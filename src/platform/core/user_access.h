// What another user may do with a file, judged without becoming them: a
// link that user made is followed only where they may read (for a write:
// write) what it leads to, so that nobody reads or writes through a run what
// they could not themselves. Judged by the permission bits and the access
// ACL of the file and of every folder above it up to the root (each to be
// searched), with the user's groups from the group database; the superuser
// may do everything. What cannot be known (the groups of a user the user
// database does not name, an ACL that cannot be read) is said as such, and
// the caller refuses then rather than follows.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// What is asked of the file.
enum class Access { read, write };

struct UserAccess {
  enum Verdict { may, may_not, cannot_tell };
  Verdict verdict = may;
  // For cannot_tell: what could not be told, as a sentence part ("the
  // groups of the user 5104 are not known (no entry in the user database)").
  std::string why;
};

// Whether the user `user` may read (or write) the entry `name` of the folder
// open at `folder` (a descriptor, O_PATH will do) by its way from the root:
// a regular file read or written, a folder to make files in (write). An
// empty `name` judges the folder itself, where a file is to be made. On a
// FUSE mount that only its mounting user may enter, only that user may.
UserAccess user_may(uid_t user, int folder, const std::string& name, Access access);
// The same for the entry open at `entry` (O_PATH, a link not followed) that
// was found in the folder open at `folder`: the very entry judged, not one
// that took its name meanwhile; -1 judges the folder itself.
UserAccess user_may_entry(uid_t user, int folder, int entry, Access access);

// Whether the owner that an entry of the folder open at `folder` shows tells
// who made it: not on a FUSE mount that every user may enter (allow_other),
// which may show one owner for every entry (ntfs-3g, exFAT) whoever made it.
bool owner_tells_maker(int folder);

}  // namespace platform
