// The identity carried over the attribute calls of the system: set through
// the new file's descriptor, read through a name of the replaced file, since
// the attribute calls on a descriptor take none opened as a path only, and
// one opened for reading would need a permission a writer may lack.
#include "platform/core/carried_identity.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>

#include "platform/core/files.h"
#include "platform/core/raw_acl.h"

namespace platform {

namespace {

std::string with_reason(const std::string& what, int error) {
  return error == 0 ? what : what + " (" + std::strerror(error) + ")";
}

// An attribute the file system or its policy does not take: said, and the
// new file goes on without it.
bool refused(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM || error == EACCES || error == E2BIG ||
         error == ENOSPC;
}

int list_attributes(const std::string& path, std::string& names) {
  return attribute_text(names, [&](char* buffer, std::size_t size) { return ::listxattr(path.c_str(), buffer, size); });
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

std::string group_called(gid_t id) { return called(id, ::getgrgid_r, &group::gr_name); }

// One carrying: the new file, the name of the file it replaces and what is
// said.
class Carrier {
 public:
  Carrier(int made, const std::string& from, const std::string& shown, CarriedIdentity& carried, Owner owner)
      : made_(made), from_(from), shown_(shown), carried_(carried), owner_(owner) {}

  bool carry(const struct stat& replaced);

 private:
  bool fail(const std::string& what, int error = 0) {
    carried_.failure = shown_ + " " + what;
    carried_.error = error;
    return false;
  }
  bool copy_user_attributes();
  // The permission bits `mode`, where the file system lets it give them
  // (some keep modes of their own: the caller judges what it has).
  bool give_mode(mode_t mode);
  // The raw access ACL `acl`, never more open on the way.
  bool give_access_acl(const std::string& acl);
  // Removes an access ACL that the folder's default gave.
  bool drop_access_acl();

  int made_;
  const std::string& from_;
  const std::string& shown_;
  CarriedIdentity& carried_;
  Owner owner_;
};

bool Carrier::carry(const struct stat& replaced) {
  struct stat own {};
  if (::fstat(made_, &own) != 0) return fail("cannot be looked at", errno);

  // The group first: a change of owner or group clears a set-id bit.
  bool group_given = own.st_gid == replaced.st_gid;
  const bool owner_wanted = owner_ == Owner::carried && own.st_uid != replaced.st_uid;
  if (owner_wanted || !group_given) {
    const bool root = ::geteuid() == 0;
    const uid_t owner = root && owner_wanted ? replaced.st_uid : static_cast<uid_t>(-1);
    const gid_t group = !group_given && (root || member_of(replaced.st_gid)) ? replaced.st_gid : static_cast<gid_t>(-1);
    // Judged by what it leaves: FUSE mounts answer EPERM with their own ids.
    if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) && ::fchown(made_, owner, group) != 0 &&
        errno == EROFS)
      return fail("cannot take the owner and group of the file it replaces", errno);
    if (::fstat(made_, &own) != 0) return fail("cannot be looked at", errno);
    group_given = own.st_gid == replaced.st_gid;
    if (owner_wanted && own.st_uid != replaced.st_uid)
      carried_.notes.push_back("its owner " + user_called(replaced.st_uid) +
                               " could not be given to the new file, which belongs to " + user_called(own.st_uid));
    if (!group_given)
      carried_.notes.push_back("its group " + group_called(replaced.st_gid) +
                               " could not be given to the new file, which is in the group " +
                               group_called(own.st_gid) + " and gives that group and others no more than the " +
                               "group " + group_called(replaced.st_gid) + " and others had, since its members are " +
                               "others there");
  }

  // While the new file is still its owner's to write.
  if (!copy_user_attributes()) return false;

  std::string acl;
  const int error = read_attribute(from_, kAccessAcl, acl);
  if (error != 0 && error != ENODATA && !no_attributes_here(error))
    return fail("cannot take the access ACL of the file it replaces, which cannot be read", error);
  // What the new file may give: where the group was not given, the
  // replaced file's group's members are others now, so others get no more
  // than that group had; the group the new file is in (the user's, or its
  // folder's) was others to the replaced file, and gets what others get
  // now, so that whoever could use the file as one of them still can (its
  // former owner among them, in a shared folder's group).
  mode_t limit;
  if (error == 0) {
    RawAcl entries(acl);
    if (!group_given) {
      const int mask = entries.get(RawAcl::kMask);
      const int group = std::max(entries.get(RawAcl::kOwningGroup), 0) & (mask >= 0 ? mask : 07);
      const auto shared = static_cast<unsigned>(std::max(entries.get(RawAcl::kOthers), 0) & group);
      entries.set(RawAcl::kOthers, shared);
      entries.set(RawAcl::kOwningGroup, shared);
    }
    if (!give_access_acl(acl)) return false;
    // Its permission bits are the ACL's.
    limit = entries.mode();
  } else {
    const mode_t others = replaced.st_mode & (group_given ? 07 : replaced.st_mode >> 3 & 07);
    limit = (replaced.st_mode & (group_given ? 0770 : 0700)) | (group_given ? 0 : others << 3) | others;
    // The group bits wait until no ACL from the folder is left: with one
    // they are its mask, and would let in its named entries meanwhile.
    if (!give_mode(limit & ~mode_t{070}) || !drop_access_acl() || !give_mode(limit)) return false;
  }

  if (::fstat(made_, &own) != 0) return fail("cannot be looked at", errno);
  const mode_t has = own.st_mode & 0777;
  if ((has & ~limit) != 0)
    return fail("would be more open than the file it replaces: " + permissions_shown(has) + " where that file has " +
                permissions_shown(replaced.st_mode));
  if (has != limit)
    carried_.notes.push_back("its permissions " + permissions_shown(limit) +
                             " could not be given to the new file, which has " + permissions_shown(has));
  return true;
}

bool Carrier::give_mode(mode_t mode) {
  struct stat own {};
  if (::fstat(made_, &own) != 0) return fail("cannot be looked at", errno);
  if ((own.st_mode & 0777) == mode) return true;
  if (::fchmod(made_, mode) != 0 && !unsupported_here(errno))
    return fail("cannot take the permissions of the file it replaces", errno);
  return true;
}

bool Carrier::copy_user_attributes() {
  std::string names;
  int error = list_attributes(from_, names);
  if (no_attributes_here(error)) return true;
  if (error != 0) {
    if (!refused(error)) return fail("cannot take the attributes of the file it replaces", error);
    carried_.notes.push_back(with_reason("its attributes could not be read", error));
    return true;
  }
  // Only the user's own: security labels and trusted names are the system's
  // to give, and the ACL goes on its own.
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    if (name.rfind("user.", 0) != 0) continue;
    std::string value;
    error = read_attribute(from_, name.c_str(), value);
    // Removed meanwhile.
    if (error == ENODATA) continue;
    if (error == 0 && ::fsetxattr(made_, name.c_str(), value.data(), value.size(), 0) != 0) error = errno;
    if (error == 0) continue;
    if (!refused(error)) return fail("cannot take the attribute \"" + name + "\" of the file it replaces", error);
    carried_.notes.push_back(with_reason("its attribute \"" + name + "\" could not be given to the new file", error));
  }
  return true;
}

bool Carrier::give_access_acl(const std::string& acl) {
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
    if (::fsetxattr(made_, kAccessAcl, step.data(), step.size(), 0) != 0)
      return fail("cannot take the access ACL of the file it replaces", errno);
  return true;
}

bool Carrier::drop_access_acl() {
  // None on the file replaced, so none here, whatever the folder's default
  // ACL gave. Only one that is there is removed: a FUSE mount refuses the
  // call to a user who is not the owner it shows.
  const bool has_one = ::fgetxattr(made_, kAccessAcl, nullptr, 0) >= 0 || (errno != ENODATA && !no_attributes_here(errno));
  if (has_one && ::fremovexattr(made_, kAccessAcl) != 0 && errno != ENODATA && !no_attributes_here(errno))
    return fail("keeps an access ACL from its folder, which the file it replaces has not", errno);
  return true;
}

}  // namespace

std::string user_called(uid_t id) { return called(id, ::getpwuid_r, &passwd::pw_name); }

bool carry_identity(int made, const std::string& from, const struct stat& replaced, const std::string& shown,
                    CarriedIdentity& carried, Owner owner) {
  return Carrier(made, from, shown, carried, owner).carry(replaced);
}

std::string identity_withheld(const struct stat& replaced, const struct stat& made) {
  if (::geteuid() == 0) return {};
  if (replaced.st_uid != made.st_uid)
    return "it belongs to another user, " + user_called(replaced.st_uid) +
           ", to whom only the superuser can give a new file";
  if (replaced.st_gid != made.st_gid && !member_of(replaced.st_gid))
    return "its group " + group_called(replaced.st_gid) + " is not one of this user's";
  return {};
}

std::string permissions_shown(mode_t mode) {
  const char letters[] = "rwxrwxrwx";
  std::string shown;
  for (int bit = 8; bit >= 0; --bit) shown += mode & (1u << bit) ? letters[8 - bit] : '-';
  return shown;
}

}  // namespace platform
