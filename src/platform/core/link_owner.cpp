// Links judged by their owner and by what their maker may do with what they
// lead to, over the *at() calls of the system, the link read through a
// descriptor of itself (see link_owner.h).
#include "platform/core/link_owner.h"

#include "platform/core/carried_identity.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace platform {

uid_t owner_of(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 ? st.st_uid : kNoOwner;
}

namespace {

// Links followed on the way before giving up, as the system does.
constexpr int kMostLinks = 40;

int open_path(int folder, const char* name, int flags) {
  int found;
  do {
    found = ::openat(folder, name, flags | O_PATH | O_CLOEXEC);
  } while (found < 0 && errno == EINTR);
  return found;
}

// The owner rule: this user, the owner of the folder open at `folder`, or
// `project_owner`.
bool owner_passes(uid_t owner, int folder, uid_t project_owner) {
  struct stat held {};
  return owner == ::geteuid() || (::fstat(folder, &held) == 0 && owner == held.st_uid) ||
         (project_owner != kNoOwner && owner == project_owner);
}

// What the link open at `link` (O_PATH) holds; false with errno set.
bool read_link(int link, std::string& text) {
  // An empty name reads the link that the descriptor itself holds.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t got = ::readlinkat(link, "", buffer.data(), buffer.size());
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(got));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// look_at_entry, keeping the descriptor (O_PATH) of the entry looked at in
// `held` (the caller's to close) where it is given; -1 there otherwise.
bool look_at(int folder, const std::string& name, uid_t project_owner, EntryAtName& entry, int* held) {
  entry = {};
  if (held) *held = -1;
  const int found = open_path(folder, name.c_str(), O_NOFOLLOW);
  if (found < 0) return false;
  bool looked = ::fstat(found, &entry.status) == 0;
  int error = errno;
  if (looked && S_ISLNK(entry.status.st_mode)) {
    entry.followed = owner_passes(entry.status.st_uid, folder, project_owner);
    if (!read_link(found, entry.leads_to)) {
      looked = false;
      error = errno;
    }
  }
  if (looked && held) {
    *held = found;
  } else {
    ::close(found);
  }
  errno = error;
  return looked;
}

// Whether users other than its owner may write the folder open at `folder`.
bool open_to_others(int folder) {
  struct stat st {};
  return ::fstat(folder, &st) != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The parts of a link's text, in order; empty parts ("a//b", a final '/')
// left out.
std::vector<std::string> parts_of(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t slash = std::min(text.find('/', start), text.size());
    if (slash > start) parts.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Whose links are followed: the project's owner named `with_project`.
std::string rule_words(bool with_project) {
  return with_project ? "the user who runs it, the owner of its folder or the owner of the project"
                      : "the user who runs it or the owner of its folder";
}

// ", and a link at <where> is followed only where its owner is ..." (see
// rule_words).
std::string link_rule(const char* where, bool with_project = true) {
  return std::string(", and a link at ") + where + " is followed only where its owner is " + rule_words(with_project);
}

const char* const kMadeUpName = "a name this program makes up";

// What a walk follows links for: a write (the owner rule at made-up names,
// then way_refusal) or a read of a file a project is read from (way_refusal
// alone).
enum class Walk { write, read };

}  // namespace

bool look_at_entry(int folder, const std::string& name, uid_t project_owner, EntryAtName& entry) {
  return look_at(folder, name, project_owner, entry, nullptr);
}

namespace {

bool walk(int folder, const std::string& folder_path, const std::string& name, uid_t project_owner, FirstLink first,
          Walk use, ChainEnd& end) {
  end = {};
  int current = open_path(folder, ".", O_DIRECTORY);
  if (current < 0) return false;
  std::string current_path = folder_path;
  std::deque<std::string> rest;
  for (std::string& part : parts_of(name)) rest.push_back(std::move(part));
  if (rest.empty()) rest.push_back(name);
  // The parts of the name still to walk: the last ones of `rest`, since the
  // parts of a link's text go before them.
  std::size_t name_left = rest.size();
  // Says the folder the last entry would lie in: `current`, then the parts
  // still to walk (the one that failed first) but the last.
  auto fail = [&](int error) {
    end.folder_path = current_path;
    for (std::size_t k = 0; k + 1 < rest.size(); ++k) end.folder_path += rest[k] + "/";
    ::close(current);
    errno = error;
    return false;
  };
  while (!rest.empty()) {
    const bool at_name = rest.size() == name_left;
    if (at_name) --name_left;
    const std::string part = rest.front();
    rest.pop_front();
    EntryAtName entry;
    int held = -1;
    if (!look_at(current, part, project_owner, entry, &held)) {
      if (errno != ENOENT || !rest.empty()) {
        const int error = errno;
        rest.push_front(part);
        return fail(error);
      }
      end.folder = current;
      end.folder_path = current_path;
      end.name = part;
      return true;
    }
    const bool link = S_ISLNK(entry.status.st_mode);
    if (link) {
      ::close(held);
      const bool judged = use == Walk::write && (at_name ? first == FirstLink::judged : open_to_others(current));
      if (judged && !entry.followed) {
        ::close(current);
        const std::string refused_link = current_path + part;
        const std::string through = "it leads through \"" + refused_link + "\", a link of the user " +
                                    user_called(entry.status.st_uid);
        // "It" is the name only where the link is its last part, met first.
        end.refusal = !at_name ? through +
                                     " in a folder other users may write, and such a link on the way from a name is "
                                     "followed only where its owner is " +
                                     rule_words(project_owner != kNoOwner)
                      : name_left == 0 && end.links == 0 ? link_not_followed(entry.status.st_uid)
                                                         : through + link_rule(kMadeUpName);
        return true;
      }
      // Noted to be judged by what its maker may do, but the link at a name
      // the user gave for a target, which is theirs to follow.
      const bool unknown = !owner_tells_maker(current);
      if ((unknown || (entry.status.st_uid != ::geteuid() && entry.status.st_uid != 0)) &&
          !(at_name && first == FirstLink::followed))
        end.others_links.push_back({current_path + part, entry.status.st_uid, unknown});
      if (++end.links > kMostLinks) return fail(ELOOP);
      const std::vector<std::string> parts = parts_of(entry.leads_to);
      rest.insert(rest.begin(), parts.begin(), parts.end());
      if (entry.leads_to.starts_with('/')) {
        const int root = open_path(AT_FDCWD, "/", O_DIRECTORY);
        if (root < 0) return fail(errno);
        ::close(current);
        current = root;
        current_path = "/";
      }
      // A link to "/" itself leads to the root folder as an entry of its own.
      if (rest.empty()) rest.push_back(".");
      continue;
    }
    if (rest.empty()) {
      ::close(held);
      end.folder = current;
      end.folder_path = current_path;
      end.name = part;
      end.status = entry.status;
      end.exists = true;
      return true;
    }
    if (!S_ISDIR(entry.status.st_mode)) {
      ::close(held);
      rest.push_front(part);
      return fail(ENOTDIR);
    }
    ::close(current);
    current = held;
    current_path += part + "/";
  }
  return fail(ENOENT);
}

}  // namespace

bool follow_chain(int folder, const std::string& folder_path, const std::string& name, uid_t project_owner,
                  FirstLink first, ChainEnd& end) {
  return walk(folder, folder_path, name, project_owner, first, Walk::write, end);
}

std::string way_refusal(const ChainEnd& end, Access access) {
  const bool read = access == Access::read;
  if (end.others_links.empty() || (read && !end.exists)) return {};
  const std::string at = "\"" + end.folder_path + end.name + "\"";
  // What the maker may not do: read or write the end, write into it (a
  // folder), or make a file in its folder (none stands there).
  const std::string folder = end.folder_path.empty() ? std::string(".") : end.folder_path;
  const std::string what = read                        ? "read " + at
                           : !end.exists                 ? "make a file in the folder \"" + folder + "\""
                           : S_ISDIR(end.status.st_mode) ? "write into the folder " + at
                                                         : "write " + at;
  const std::string rule = read ? ", and a link on the way to a file read for a project is followed only where the "
                                  "user who runs it made it or its owner may read the file it leads to"
                                : ", and a link is followed for a write only where the user who runs it made it or "
                                  "its owner may write what it leads to";
  // Each maker judged once, the first refused link named.
  std::vector<std::pair<uid_t, UserAccess>> judged;
  for (const OthersLink& link : end.others_links) {
    const std::string named =
        read ? "\"" + link.link + "\" is a link" : "it leads through \"" + link.link + "\", a link";
    if (link.maker_unknown)
      return named + " on a FUSE mount that every user may enter, where the owner a link shows does not tell who made "
                     "it" + rule;
    auto found = std::find_if(judged.begin(), judged.end(), [&](const auto& j) { return j.first == link.owner; });
    if (found == judged.end()) {
      judged.emplace_back(link.owner, user_may(link.owner, end.folder, end.exists ? end.name : "", access));
      found = judged.end() - 1;
    }
    const UserAccess& verdict = found->second;
    const std::string whose = named + " of the user " + user_called(link.owner);
    if (verdict.verdict == UserAccess::may_not) return whose + ", who may not " + what + rule;
    if (verdict.verdict == UserAccess::cannot_tell)
      return whose + ", and whether they may " + what + " cannot be told: " + verdict.why + rule;
  }
  return {};
}

namespace {

// The walk `use` from the folder `folder_path` (with its final '/', or
// empty for the current one), opened by that path, the link at `name`
// judged.
bool follow_from(const std::string& folder_path, const std::string& name, uid_t project_owner, Walk use,
                 ChainEnd& end) {
  const int holding = open_path(AT_FDCWD, folder_path.empty() ? "." : folder_path.c_str(), O_DIRECTORY);
  if (holding < 0) return false;
  const bool followed = walk(holding, folder_path, name, project_owner, FirstLink::judged, use, end);
  const int error = errno;
  ::close(holding);
  errno = error;
  return followed;
}

// A descriptor (O_PATH) of the regular file at the end of the chain, the
// entry judged and not one that took its name meanwhile; -1 with errno set
// otherwise. The chain's folder is closed.
int pin_end(ChainEnd& end) {
  int pinned = -1;
  errno = ENOENT;
  if (end.exists && S_ISREG(end.status.st_mode)) {
    pinned = open_path(end.folder, end.name.c_str(), O_NOFOLLOW);
    struct stat now {};
    if (pinned >= 0 && (::fstat(pinned, &now) != 0 || !S_ISREG(now.st_mode) ||
                        now.st_dev != end.status.st_dev || now.st_ino != end.status.st_ino)) {
      ::close(pinned);
      pinned = -1;
      errno = ENOENT;
    }
  }
  const int kept = errno;
  if (end.folder >= 0) ::close(end.folder);
  end.folder = -1;
  errno = kept;
  return pinned;
}

}  // namespace

int pin_at_made_up_name(const std::string& path, uid_t project_owner, std::string& refusal) {
  refusal.clear();
  const std::size_t slash = path.find_last_of('/');
  const std::string named_folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string named = path.substr(slash == std::string::npos ? 0 : slash + 1);
  ChainEnd end;
  if (!follow_from(named_folder, named.empty() ? "." : named, project_owner, Walk::write, end)) return -1;
  refusal = end.refusal;
  if (refusal.empty()) refusal = way_refusal(end, Access::write);
  if (refusal.empty() && end.exists && S_ISREG(end.status.st_mode)) refusal = way_refusal(end, Access::read);
  if (!refusal.empty()) {
    if (end.folder >= 0) ::close(end.folder);
    return -1;
  }
  return pin_end(end);
}

std::string link_not_followed(uid_t owner) {
  return "it is a link of the user " + user_called(owner) + link_rule(kMadeUpName);
}

int pin_named_for_reading(const std::string& folder_path, const std::string& name, std::string& refusal) {
  refusal.clear();
  ChainEnd end;
  // A path that ends with '/' names its folder, which is no regular file.
  if (!follow_from(folder_path, name.empty() ? "." : name, kNoOwner, Walk::read, end)) return -1;
  if (end.exists && !S_ISREG(end.status.st_mode)) {
    ::close(end.folder);
    return -2;
  }
  refusal = way_refusal(end, Access::read);
  if (!refusal.empty()) {
    ::close(end.folder);
    return -1;
  }
  return pin_end(end);
}

}  // namespace platform
