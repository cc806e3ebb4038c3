// What another user may do with a file, judged as the kernel judges a
// process of theirs: the owner's bits for the owner, else an ACL entry naming
// the user, else the group class (the owning group's and the named groups'
// entries, under the mask) where the user is of one of those groups, else
// the others' bits; the way there searched folder by folder, read through
// ".." from the file up to the root (see user_access.h).
#include "platform/core/user_access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/held_folder.h"
#include "platform/core/raw_acl.h"

namespace platform {

namespace {

constexpr unsigned kRead = 4, kWrite = 2, kSearch = 1;

// As statfs shows a FUSE file system.
constexpr long kFuseMagic = 0x65735546;

// Folders above a file before giving up: no real way is that deep.
constexpr int kMostFolders = 4096;

// The groups of a user as the group database gives them (the user's own
// and every group that lists them); not known where the user database names
// no such user.
struct Groups {
  bool known = false;
  std::vector<gid_t> ids;
  bool has(gid_t id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
};

Groups groups_of(uid_t user) {
  Groups groups;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> space(4096);
  while (::getpwuid_r(user, &entry, space.data(), space.size(), &found) == ERANGE) space.resize(space.size() * 2);
  if (found == nullptr) return groups;
  int count = 32;
  groups.ids.resize(static_cast<std::size_t>(count));
  while (::getgrouplist(found->pw_name, found->pw_gid, groups.ids.data(), &count) < 0) {
    // `count` now says how many there are.
    groups.ids.resize(static_cast<std::size_t>(std::max(count, static_cast<int>(groups.ids.size()) * 2)));
    count = static_cast<int>(groups.ids.size());
  }
  groups.ids.resize(static_cast<std::size_t>(count));
  groups.known = true;
  return groups;
}

std::string with_reason(const std::string& what, int error) {
  return error == 0 ? what : what + " (" + std::strerror(error) + ")";
}

UserAccess said(UserAccess::Verdict verdict, std::string why = {}) { return {verdict, std::move(why)}; }

// Whether `permissions` hold all of `need`.
bool grants(unsigned permissions, unsigned need) { return (permissions & need) == need; }

// An entry of the group class: a group and what it grants, the mask
// applied.
struct GroupEntry {
  gid_t group;
  unsigned permissions;
};

// The verdict for `user` of the groups `groups` on the entry of status `st`,
// with the raw access ACL `acl` (empty where it has none), for `need`.
UserAccess::Verdict verdict_of(uid_t user, const Groups& groups, const struct stat& st, std::string& acl,
                               unsigned need) {
  const auto yes_or_no = [](bool granted) { return granted ? UserAccess::may : UserAccess::may_not; };
  if (st.st_uid == user) return yes_or_no(grants((st.st_mode >> 6) & 07, need));
  std::vector<GroupEntry> group_class = {{st.st_gid, (st.st_mode >> 3) & 07u}};
  unsigned others = st.st_mode & 07u;
  if (!acl.empty()) {
    const RawAcl entries(acl);
    const int mask = entries.get(RawAcl::kMask);
    const unsigned masked = mask >= 0 ? static_cast<unsigned>(mask) : 07u;
    group_class.clear();
    int named_user = -1;
    entries.each([&](unsigned tag, unsigned permissions, unsigned id) {
      if (tag == RawAcl::kNamedUser && id == user && named_user < 0)
        named_user = static_cast<int>(permissions & masked);
      if (tag == RawAcl::kOwningGroup) group_class.push_back({st.st_gid, permissions & masked});
      if (tag == RawAcl::kNamedGroup) group_class.push_back({static_cast<gid_t>(id), permissions & masked});
      if (tag == RawAcl::kOthers) others = permissions;
    });
    if (named_user >= 0) return yes_or_no(grants(static_cast<unsigned>(named_user), need));
  }
  if (groups.known) {
    bool member = false, granted = false;
    for (const GroupEntry& entry : group_class) {
      if (!groups.has(entry.group)) continue;
      member = true;
      granted = granted || grants(entry.permissions, need);
    }
    return yes_or_no(member ? granted : grants(others, need));
  }
  // Of no group, or of any of them: known only where all agree.
  const bool by_others = grants(others, need);
  const bool by_every_group = std::all_of(group_class.begin(), group_class.end(),
                                          [&](const GroupEntry& entry) { return grants(entry.permissions, need); });
  const bool by_some_group = std::any_of(group_class.begin(), group_class.end(),
                                         [&](const GroupEntry& entry) { return grants(entry.permissions, need); });
  if (by_others && by_every_group) return UserAccess::may;
  if (!by_others && !by_some_group) return UserAccess::may_not;
  return UserAccess::cannot_tell;
}

// How the FUSE mount of the entry open at `entry` lets users in.
enum class Fuse { none, one_user, every_user, unknown };

// `only` receives the one user's id.
Fuse fuse_mount_of(int entry, uid_t& only) {
  struct statfs fs {};
  if (::fstatfs(entry, &fs) != 0 || fs.f_type != kFuseMagic) return Fuse::none;
  std::string options;
  if (!mount_options_shown(entry, options)) return Fuse::unknown;
  bool every_user = false;
  long long user_id = -1;
  for (std::size_t start = 0; start <= options.size();) {
    const std::size_t comma = std::min(options.find(',', start), options.size());
    const std::string option = options.substr(start, comma - start);
    every_user = every_user || option == "allow_other";
    if (option.starts_with("user_id=")) user_id = std::atoll(option.c_str() + 8);
    start = comma + 1;
  }
  if (every_user) return Fuse::every_user;
  only = static_cast<uid_t>(user_id);
  return user_id < 0 ? Fuse::unknown : Fuse::one_user;
}

// The verdict on the entry open at `entry` for `need`, and for a folder
// also its search where `search_folder` asks for it.
UserAccess judge(uid_t user, const Groups& groups, int entry, unsigned need, bool search_folder) {
  struct stat st {};
  if (::fstat(entry, &st) != 0) {
    const int error = errno;
    return said(UserAccess::cannot_tell, with_reason("\"" + path_shown(entry) + "\" cannot be looked at", error));
  }
  if (search_folder && S_ISDIR(st.st_mode)) need |= kSearch;
  // Only the mounting user enters a FUSE mount without allow_other.
  uid_t only = 0;
  const Fuse fuse = fuse_mount_of(entry, only);
  if (fuse == Fuse::one_user) return said(only == user ? UserAccess::may : UserAccess::may_not);
  if (fuse == Fuse::unknown)
    return said(UserAccess::cannot_tell,
                "no mount shows who may enter the FUSE file system of \"" + path_shown(entry) + "\"");
  std::string acl;
  const int error = read_attribute(descriptor_path(entry), kAccessAcl, acl);
  if (error != 0 && error != ENODATA && !no_attributes_here(error))
    return said(UserAccess::cannot_tell, with_reason("the ACL of \"" + path_shown(entry) + "\" cannot be read", error));
  if (error == 0 && !RawAcl(acl).well_formed())
    return said(UserAccess::cannot_tell, "the ACL of \"" + path_shown(entry) + "\" cannot be read");
  if (error != 0) acl.clear();
  const UserAccess::Verdict verdict = verdict_of(user, groups, st, acl, need);
  if (verdict != UserAccess::cannot_tell) return said(verdict);
  return said(verdict, "the user database names no user " + std::to_string(user) +
                           ", whose groups would tell it at \"" + path_shown(entry) + "\"");
}

}  // namespace

UserAccess user_may(uid_t user, int folder, const std::string& name, Access access) {
  if (name.empty()) return user_may_entry(user, folder, -1, access);
  const Descriptor entry(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (entry.fd < 0) return said(UserAccess::cannot_tell, with_reason("\"" + name + "\" cannot be looked at", errno));
  return user_may_entry(user, folder, entry.fd, access);
}

UserAccess user_may_entry(uid_t user, int folder, int entry, Access access) {
  if (user == 0) return {};
  const Groups groups = groups_of(user);
  const unsigned wanted = access == Access::read ? kRead : kWrite;
  UserAccess verdict;
  // True where the verdict is known to be no.
  const auto take = [&](UserAccess found) {
    if (found.verdict == UserAccess::may_not ||
        (found.verdict == UserAccess::cannot_tell && verdict.verdict == UserAccess::may))
      verdict = std::move(found);
    return verdict.verdict == UserAccess::may_not;
  };
  unsigned need_here = wanted | kSearch;
  if (entry >= 0) {
    if (take(judge(user, groups, entry, wanted, true))) return verdict;
    need_here = kSearch;
  }
  int current = ::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) return said(UserAccess::cannot_tell, with_reason("its folder cannot be looked at", errno));
  // Up through ".." to the root, which is its own parent.
  bool ended = false;
  for (int depth = 0; depth < kMostFolders && !ended; ++depth) {
    if (take(judge(user, groups, current, need_here, false))) break;
    need_here = kSearch;
    const int parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat here {};
    struct stat above {};
    const bool looked = parent >= 0 && ::fstat(current, &here) == 0 && ::fstat(parent, &above) == 0;
    const int error = errno;
    if (!looked) {
      const std::string shown = path_shown(current);
      take(said(UserAccess::cannot_tell, with_reason("the folder above \"" + shown + "\" cannot be looked at", error)));
    }
    ::close(current);
    current = parent;
    ended = !looked || identity_from(here) == identity_from(above);
  }
  if (current >= 0) ::close(current);
  if (!ended && verdict.verdict == UserAccess::may)
    take(said(UserAccess::cannot_tell, "its way passes more than " + std::to_string(kMostFolders) + " folders"));
  return verdict;
}

bool owner_tells_maker(int folder) {
  uid_t only = 0;
  const Fuse fuse = fuse_mount_of(folder, only);
  return fuse == Fuse::none || fuse == Fuse::one_user;
}

}  // namespace platform
