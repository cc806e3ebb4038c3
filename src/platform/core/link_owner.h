// A link at a name the program makes up (the files of a Quenzal set beside
// the group file the user named, a project's result folder
// "<project>.res") is followed only where its owner is the runner, the
// owner of the folder that holds it or the owner of the project file, as
// the kernel's protected_symlinks follows a link in a sticky folder only
// for its owner or the folder's: a link that another user put there (in a
// folder shared with a group, say) is that user's choice, not the runner's.
// A name the user gave is followed whoever made the link.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace platform {

// No owner: where the project's owner is not known.
constexpr uid_t kNoOwner = static_cast<uid_t>(-1);

// The owner of the file at `path` (links followed), or kNoOwner.
uid_t owner_of(const std::string& path);

// What stands at a made-up name.
struct EntryAtName {
  struct stat status {};   // the entry itself, a link not followed
  bool followed = false;   // a link whose owner is one of those above
  std::string leads_to;    // what that very link holds
};

// Looks at the entry `name` of the folder open at `folder`, without
// following it; for a link, judges its owner against this user, the
// folder's owner and `project_owner`, and reads what it holds from the link
// judged (so that a link swapped meanwhile is not the one followed). False
// with errno set when there is no entry (ENOENT) or it cannot be looked at.
bool look_at_entry(int folder, const std::string& name, uid_t project_owner, EntryAtName& entry);

// Why a link of `owner` at a made-up name is not followed, for a refusal:
// "it is a link of the user ... ".
std::string link_not_followed(uid_t owner);

}  // namespace platform
