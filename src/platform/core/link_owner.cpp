// Links judged by their owner and by what their maker may do with what they
// lead to, over the *at() calls of the system, the link read through a
// descriptor of itself (see link_owner.h).
#include "platform/core/link_owner.h"

#include "platform/core/carried_identity.h"
#include "platform/core/files.h"
#include "platform/core/held_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

ChainEnd::~ChainEnd() {
  if (entry >= 0) ::close(entry);
}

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

// The parts of `name`; a name of no part ("/") is one part of its own.
std::vector<std::string> name_parts(const std::string& name) {
  std::vector<std::string> parts = parts_of(name);
  if (parts.empty()) parts.push_back(name);
  return parts;
}

// The walk from the folder open at `folder` (spelt `folder_path`) through
// the folders `way` (a path relative to it, each of its links judged by what
// its maker may do with the end alone) to `name`.
bool walk(int folder, const std::string& folder_path, const std::string& way, const std::string& name,
          uid_t project_owner, FirstLink first, Walk use, ChainEnd& end) {
  if (end.entry >= 0) ::close(end.entry);
  end.entry = -1;
  end.folder = -1;
  end.folder_path.clear();
  end.name.clear();
  end.status = {};
  end.exists = false;
  end.links = 0;
  end.refusal.clear();
  end.others_links.clear();
  int current = open_path(folder, ".", O_DIRECTORY);
  if (current < 0) return false;
  std::string current_path = folder_path;
  // The parts given are spelt as given, wherever a link at one led: the
  // words name the user's own names.
  std::string given_path = folder_path;
  std::deque<std::string> rest;
  for (std::string& part : parts_of(way)) rest.push_back(std::move(part));
  const std::vector<std::string> named = name_parts(name);
  rest.insert(rest.end(), named.begin(), named.end());
  // The parts given still to walk: the last ones of `rest`, since the parts
  // of a link's text go before them; the last `named.size()` of them are the
  // name's.
  std::size_t given_left = rest.size();
  int all_links = 0;
  bool past_way = false;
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
    const bool given = rest.size() == given_left;
    if (given) {
      --given_left;
      current_path = given_path;
    }
    const bool at_folder = given && given_left >= named.size();
    const bool at_name = given && !at_folder;
    past_way = past_way || at_name;
    const std::size_t name_left = at_name ? given_left : 0;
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
      // A folder of the way as given is no name made up, nor one a link
      // chose: its link is judged by its maker alone.
      const bool judged = use == Walk::write && !at_folder &&
                          (at_name ? first == FirstLink::judged : open_to_others(current));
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
                      : name_left == 0 && end.links == 0
                          ? link_not_followed(entry.status.st_uid, project_owner != kNoOwner)
                          : through + link_rule(kMadeUpName, project_owner != kNoOwner);
        return true;
      }
      // Noted to be judged by what its maker may do, but the link at a name
      // the user gave for a target, which is theirs to follow. The runner's
      // own and the superuser's ask nothing of the user database.
      const bool unknown = !owner_tells_maker(current);
      if ((unknown || (entry.status.st_uid != ::geteuid() && entry.status.st_uid != 0)) &&
          !(at_name && first == FirstLink::followed))
        end.others_links.push_back({current_path + part, entry.status.st_uid, unknown, at_folder});
      if (given) given_path += part + "/";
      if (++all_links > kMostLinks) return fail(ELOOP);
      if (past_way) ++end.links;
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
      end.entry = held;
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
    if (given) given_path = current_path;
  }
  return fail(ENOENT);
}

}  // namespace

bool follow_chain(int folder, const std::string& folder_path, const std::string& name, uid_t project_owner,
                  FirstLink first, ChainEnd& end) {
  return walk(folder, folder_path, "", name, project_owner, first, Walk::write, end);
}

namespace {

// The links followed though their maker could not be told: those not yet
// taken, and those taken since the last forget_untold_links.
std::mutex untold_mutex;
struct UntoldLinks {
  std::vector<std::string> new_ones, taken;
};
UntoldLinks& untold_links() {
  static UntoldLinks links;
  return links;
}

void note_untold(const std::string& words) {
  const std::lock_guard<std::mutex> guard(untold_mutex);
  UntoldLinks& links = untold_links();
  for (const std::vector<std::string>* said : {&links.new_ones, &links.taken})
    if (std::find(said->begin(), said->end(), words) != said->end()) return;
  links.new_ones.push_back(words);
}

// The end of `end` as the chain spells it: its folder for ".".
std::string end_shown(const ChainEnd& end) {
  if (end.name != ".") return end.folder_path + end.name;
  if (end.folder_path.size() > 1 && end.folder_path.back() == '/')
    return end.folder_path.substr(0, end.folder_path.size() - 1);
  return end.folder_path.empty() ? std::string(".") : end.folder_path;
}

}  // namespace

std::vector<std::string> take_untold_links() {
  const std::lock_guard<std::mutex> guard(untold_mutex);
  UntoldLinks& links = untold_links();
  links.taken.insert(links.taken.end(), links.new_ones.begin(), links.new_ones.end());
  return std::exchange(links.new_ones, {});
}

void forget_untold_links() {
  const std::lock_guard<std::mutex> guard(untold_mutex);
  untold_links() = {};
}

std::string way_refusal(const ChainEnd& end, Access access) {
  const bool read = access == Access::read;
  if (end.others_links.empty() || (read && !end.exists)) return {};
  const std::string at = "\"" + end_shown(end) + "\"";
  // What the maker may not do: read or write the end, write into it (a
  // folder), or make a file in its folder (none stands there). Past a link
  // at a folder of the name, the end is spelt where it lies, not by the
  // user's own name for it.
  const auto what_with = [&](const std::string& at, const std::string& folder) {
    return read                        ? "read " + at
           : !end.exists                 ? "make a file in the folder \"" + folder + "\""
           : S_ISDIR(end.status.st_mode) ? "write into the folder " + at
                                         : "write " + at;
  };
  const std::string what = what_with(at, end.folder_path.empty() ? std::string(".") : end.folder_path);
  const auto what_there = [&] {
    const std::string lies = path_shown(end.exists ? end.entry : end.folder);
    return lies.empty() ? what : what_with("\"" + lies + "\"", lies + (lies == "/" ? "" : "/"));
  };
  const std::string rule = read ? ", and a link on the way to a file read for a project is followed only where the "
                                  "user who runs it made it or its owner may read the file it leads to"
                                : ", and a link is followed for a write only where the user who runs it made it or "
                                  "its owner may write what it leads to";
  const auto untold = [&](const OthersLink& link, const std::string& why) {
    note_untold("the link \"" + link.link + "\" at a folder of the way to " + at + " is followed, though " + why);
  };
  // Each maker judged once, on the entry the walk found, the first refused
  // link named.
  std::vector<std::pair<uid_t, UserAccess>> judged;
  for (const OthersLink& link : end.others_links) {
    const std::string named =
        read ? "\"" + link.link + "\" is a link" : "it leads through \"" + link.link + "\", a link";
    if (link.maker_unknown) {
      const std::string fuse = " on a FUSE mount that every user may enter, where the owner a link shows does not "
                               "tell who made it";
      if (link.at_folder) {
        untold(link, "it lies" + fuse);
        continue;
      }
      return named + fuse + rule;
    }
    auto found = std::find_if(judged.begin(), judged.end(), [&](const auto& j) { return j.first == link.owner; });
    if (found == judged.end()) {
      judged.emplace_back(link.owner, user_may_entry(link.owner, end.folder, end.exists ? end.entry : -1, access));
      found = judged.end() - 1;
    }
    const UserAccess& verdict = found->second;
    const std::string whose = named + " of the user " + user_called(link.owner);
    if (verdict.verdict == UserAccess::may_not)
      return whose + ", who may not " + (link.at_folder ? what_there() : what) + rule;
    if (verdict.verdict == UserAccess::cannot_tell) {
      if (link.at_folder) {
        untold(link, "whether its maker, the user " + user_called(link.owner) + ", may " + what_there() +
                         " cannot be told: " + verdict.why);
        continue;
      }
      return whose + ", and whether they may " + what + " cannot be told: " + verdict.why + rule;
    }
  }
  return {};
}

namespace {

// follow_path for `use`.
bool follow_from(const std::string& folder_path, const std::string& name, uid_t project_owner, FirstLink first,
                 Walk use, ChainEnd& end) {
  const bool from_root = folder_path.starts_with('/');
  const int start = open_path(AT_FDCWD, from_root ? "/" : ".", O_DIRECTORY);
  if (start < 0) return false;
  const bool followed = walk(start, from_root ? "/" : "", folder_path, name, project_owner, first, use, end);
  const int error = errno;
  ::close(start);
  errno = error;
  return followed;
}

}  // namespace

bool follow_path(const std::string& folder_path, const std::string& name, uid_t project_owner, FirstLink first,
                 ChainEnd& end) {
  return follow_from(folder_path, name, project_owner, first, Walk::write, end);
}

namespace {

// Why the end of `end` is not taken after its makers were judged: another
// entry took its name meanwhile (or it was removed), so that the entry
// judged is no longer the one the name leads to; empty otherwise. Nothing is
// asked where no maker was judged.
std::string changed_since_walk(const ChainEnd& end) {
  if (end.others_links.empty() || !end.exists) return {};
  struct stat now {};
  if (::fstatat(end.folder, end.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      identity_from(now) == identity_from(end.status))
    return {};
  return "\"" + end_shown(end) + "\" changed while the makers of the links on its way were judged (another entry " +
         "took its name, or it was removed), and is not taken";
}

// The judgement of the makers of the links on the way of `end` for `access`,
// between the steps a test may change the end at.
std::string judged_way(const ChainEnd& end, Access access) {
  if (judgement_step && end.folder >= 0) judgement_step(JudgementStep::walked, end.folder, end.name);
  std::string refusal = way_refusal(end, access);
  if (judgement_step && end.folder >= 0) judgement_step(JudgementStep::judged, end.folder, end.name);
  if (refusal.empty()) refusal = changed_since_walk(end);
  return refusal;
}

// A descriptor (O_PATH) of the regular file at the end of the chain: the
// entry walked and judged; -1 with errno set where none is. The chain's
// folder is closed.
int pin_end(ChainEnd& end) {
  int pinned = -1;
  errno = ENOENT;
  if (end.exists && S_ISREG(end.status.st_mode)) std::swap(pinned, end.entry);
  if (end.folder >= 0) ::close(end.folder);
  end.folder = -1;
  return pinned;
}

}  // namespace

int pin_at_made_up_name(const std::string& path, uid_t project_owner, std::string& refusal) {
  refusal.clear();
  const std::size_t slash = path.find_last_of('/');
  const std::string named_folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string named = path.substr(slash == std::string::npos ? 0 : slash + 1);
  ChainEnd end;
  if (!follow_from(named_folder, named.empty() ? "." : named, project_owner, FirstLink::judged, Walk::write, end))
    return -1;
  refusal = end.refusal;
  if (refusal.empty()) refusal = way_refusal(end, Access::write);
  if (refusal.empty() && end.exists && S_ISREG(end.status.st_mode)) refusal = judged_way(end, Access::read);
  if (!refusal.empty()) {
    if (end.folder >= 0) ::close(end.folder);
    return -1;
  }
  return pin_end(end);
}

std::string link_not_followed(uid_t owner, bool with_project) {
  return "it is a link of the user " + user_called(owner) + link_rule(kMadeUpName, with_project);
}

int pin_named_for_reading(const std::string& folder_path, const std::string& name, std::string& refusal) {
  refusal.clear();
  ChainEnd end;
  // A path that ends with '/' names its folder, which is no regular file.
  if (!follow_from(folder_path, name.empty() ? "." : name, kNoOwner, FirstLink::judged, Walk::read, end)) return -1;
  if (end.exists && !S_ISREG(end.status.st_mode)) {
    ::close(end.folder);
    return -2;
  }
  refusal = judged_way(end, Access::read);
  if (!refusal.empty()) {
    ::close(end.folder);
    return -1;
  }
  return pin_end(end);
}

int open_folder_for_writing(const std::string& path, std::string& refusal) {
  refusal.clear();
  ChainEnd end;
  // Its last part is walked as a folder of the way too: "." is the name.
  if (!follow_from(path.empty() ? "." : path + "/", ".", kNoOwner, FirstLink::judged, Walk::write, end)) return -1;
  refusal = end.refusal;
  if (refusal.empty()) refusal = way_refusal(end, Access::write);
  const int folder = refusal.empty() ? open_folder_for_files(end.entry, ".") : -1;
  const int error = errno;
  if (end.folder >= 0) ::close(end.folder);
  errno = error;
  return folder;
}

}  // namespace platform
