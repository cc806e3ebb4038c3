// Links at made-up names judged by their owner over the *at() calls of the
// system, the link read through a descriptor of itself (see link_owner.h).
#include "platform/core/link_owner.h"

#include "platform/core/carried_identity.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace platform {

uid_t owner_of(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 ? st.st_uid : kNoOwner;
}

bool look_at_entry(int folder, const std::string& name, uid_t project_owner, EntryAtName& entry) {
  entry = {};
  int found;
  do {
    found = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  } while (found < 0 && errno == EINTR);
  if (found < 0) return false;
  bool looked = ::fstat(found, &entry.status) == 0;
  int error = errno;
  if (looked && S_ISLNK(entry.status.st_mode)) {
    struct stat held {};
    const uid_t owner = entry.status.st_uid;
    entry.followed = owner == ::geteuid() || (::fstat(folder, &held) == 0 && owner == held.st_uid) ||
                     (project_owner != kNoOwner && owner == project_owner);
    // An empty name reads the link that the descriptor itself holds.
    std::vector<char> text(256);
    for (;;) {
      const ssize_t got = ::readlinkat(found, "", text.data(), text.size());
      if (got < 0) {
        looked = false;
        error = errno;
        break;
      }
      if (static_cast<std::size_t>(got) < text.size()) {
        entry.leads_to.assign(text.data(), static_cast<std::size_t>(got));
        break;
      }
      text.resize(text.size() * 2);
    }
  }
  ::close(found);
  errno = error;
  return looked;
}

std::string link_not_followed(uid_t owner) {
  return "it is a link of the user " + user_called(owner) +
         ", and a link at a name this program makes up is followed only where its owner is the user who runs it, "
         "the owner of its folder or the owner of the project";
}

}  // namespace platform
