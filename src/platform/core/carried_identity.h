// A file's identity carried onto a new file that takes its place, as cp -a
// carries it: its group (and, where asked, its owner, for the superuser), its
// "user." attributes, its access ACL and its permission bits, in an order
// that never lets in anyone the file shut out. The converter's new file
// beside its target and a run's new result page take the file they replace
// so; a run's files stay the runner's.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace platform {

// Whether the superuser's new file takes the owner of the file it replaces
// (the converter's, as cp -a) or stays the superuser's (a run's files, which
// a run never hands to another user).
enum class Owner { kept, carried };

// What carry_identity did.
struct CarriedIdentity {
  // Why the new file may not take the place of the file it replaces (empty
  // when nothing failed), with the errno of the call that failed (0: none).
  std::string failure;
  int error = 0;
  // What of the identity the new file could not take (its owner or group,
  // its permissions, an attribute), one clause each, such as "its group
  // "staff" (50) could not be given to the new file, ...", for a log.
  std::vector<std::string> notes;
};

// Gives the new file open for writing at `made`, its owner's only so far
// (made 0600, or through the umask where the file system keeps modes of its
// own), the identity of the regular file it is to replace, whose status is
// `replaced` and whose attributes are read through the name `from` (links
// followed: "/proc/self/fd/N" of a descriptor of it): the group first (a
// change of group clears set-id bits; the owner too where the superuser
// runs and `owner` asks for it), then its user attributes while the file is
// still its owner's to write, then its access ACL, first with its mask and others granting nothing
// and then whole, or, where it has none, its permission bits without the
// group's, any ACL the folder's default gave removed, then the group's. Where
// the group cannot be given, others get no more than that group had, its
// members being others now, and the group the file is left in (the user's,
// or its folder's) gets what others get. Set-id and sticky bits are never carried. `shown` names
// the new file in a failure ("the new file "PATH""). False, with `failure`
// set, when the new file would be more open than the file it replaces or
// cannot take its ACL or attributes for a reason other than the file
// system's refusal.
bool carry_identity(int made, const std::string& from, const struct stat& replaced, const std::string& shown,
                    CarriedIdentity& carried, Owner owner = Owner::kept);

// Why the new file `made` (its status as made) cannot take the place of the
// file `replaced` as that file itself, its owner and group carried as
// carry_identity (Owner::carried) gives them: "it belongs to another user,
// "bob" (1001), to whom only the superuser can give a new file", or "its group
// "staff" (50) is not one of this user's". Empty where it can. Judged by the
// owner the file system shows for the new file (one for every file on some
// FUSE mounts).
std::string identity_withheld(const struct stat& replaced, const struct stat& made);

// Permission bits as ls shows them: "rw-r-----".
std::string permissions_shown(mode_t mode);

// A user as the log names them: "name" (id), or the id alone where no
// name is known.
std::string user_called(uid_t id);

}  // namespace platform
