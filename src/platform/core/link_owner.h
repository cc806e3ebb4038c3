// A link at a name the program makes up (the files of a Quenzal set beside
// the group file the user named, a project's result folder
// "<project>.res") is followed only where its owner is the runner, the
// owner of the folder that holds it or the owner of the project file, as
// the kernel's protected_symlinks follows a link in a sticky folder only
// for its owner or the folder's: a link that another user put there (in a
// folder shared with a group, say) is that user's choice, not the runner's.
// A name the user gave for a target is followed whoever made the link; the
// names of the files a project is read from (the project itself, its
// external files) are judged as made-up names are: another member's link
// there would hand the runner's own private data to a page or a target that
// member reads. As the kernel does, the rule holds at every step of a chain:
// a link that the first one leads to (or through), in a folder other users
// may write, is judged so too, whether the first name was made up or given
// by the user, since what such a link leads to is its owner's choice.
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

// Where a name leads through a chain of links.
struct ChainEnd {
  int folder = -1;          // the folder holding the last entry (O_PATH), the caller's to close; -1 when refused
  std::string folder_path;  // that folder as the chain spells it, with its final '/'; empty for the current one.
                            // Where the way cannot be followed, the folder the last entry would lie in (a
                            // link's target folder that is missing, say), for the words
  std::string name;         // the last entry's name in it
  struct stat status {};    // the last entry's status, when it exists
  bool exists = false;      // an entry (no link) is there
  int links = 0;            // the links followed on the way
  std::string refusal;      // why a link on the way is not followed; empty otherwise
  std::string refused_link;     // that link as the chain spells it
  uid_t refused_owner = kNoOwner;  // its owner
  bool refused_at_name = false;    // it is a part of the name itself
  // A link judged on the way was followed as the project owner's (who is not
  // this user): the first such link, as the chain spells it.
  std::string project_owners_link;
};

// Whether the link at the name itself is judged by its owner.
enum class FirstLink { judged, followed };

// Follows the entry `name` of the folder open at `folder` (spelt
// `folder_path`, with its final '/', or empty) through every link on its way,
// the folders a link's text names included, one step at a time below
// descriptors, each link read through a descriptor of itself. A link at a
// part of `name` (which may name sub-folders: "data/list.txt") is judged as
// look_at_entry judges it where `first` says so; every other link that lies
// in a folder whose group or others may write it is judged so always,
// against the owner of that folder. A link not followed
// ends the walk with `refusal` set. A missing last entry (a name free, a
// link leading nowhere) ends it with `exists` false. False with errno set
// when the way cannot be followed: a part on it that is no folder, a folder
// missing or closed to this user, more than 40 links (ELOOP); `end` then
// holds the folder_path the walk was to reach.
bool follow_chain(int folder, const std::string& folder_path, const std::string& name, uid_t project_owner,
                  FirstLink first, ChainEnd& end);

// Why a write at the end of a chain is refused although every link on the
// way was followed: a link the project's owner made (who is not this user)
// leads to no file of theirs (another user's file, or none, where this user
// would make one). What such a link leads to is its owner's choice, never a
// file this user would not write at their word. Empty where the write may go
// on; `project_owner` as given to follow_chain.
std::string write_end_refusal(const ChainEnd& end, uid_t project_owner);

// The regular file that the made-up name `path` leads to, its way judged as
// a write there judges it (follow_chain, the link at the name judged, and
// write_end_refusal), so that nothing is read through a way a write would
// refuse: a descriptor (O_PATH) the caller closes. -1 where the way is
// refused (`refusal` saying why), or no regular file stands at its end, or
// the way cannot be followed (errno set then, `refusal` empty).
int pin_at_made_up_name(const std::string& path, uid_t project_owner, std::string& refusal);

// The regular file that `name` (see follow_chain) of the folder
// `folder_path` (with its final '/', or empty for the current one) leads to,
// where the name is one a project gives for a file that is read: the
// project itself or a file it names. A link at a part of the name is
// followed only where its owner is this user, the owner of the folder that
// holds it or the project's owner `project_owner` (kNoOwner: none), and
// every later link as
// follow_chain judges it; unlike a write there (write_end_refusal), wherever
// such links lead. A descriptor (O_PATH) of the entry judged, which the
// caller closes; -1 with `refusal` saying why ("\"<link>\" is a link of the
// user ...") where a link is not followed; -1 with errno set where the way
// cannot be followed or ends at no entry; -2 where it ends at no regular
// file (a pipe, a device, a folder).
int pin_named_for_reading(const std::string& folder_path, const std::string& name, uid_t project_owner,
                          std::string& refusal);

}  // namespace platform
