// A link at a name the program makes up (the files of a Quenzal set beside
// the group file the user named, a project's result folder
// "<project>.res") is followed only where its owner is the runner, the
// owner of the folder that holds it or the owner of the project file, as
// the kernel's protected_symlinks follows a link in a sticky folder only
// for its owner or the folder's: a link that another user put there (in a
// folder shared with a group, say) is that user's choice, not the runner's.
// A name the user gave for a target is followed whoever made it. As the
// kernel does, the rule holds at every step of a chain: a link that the
// first one leads to (or through), in a folder other users may write, is
// judged so too, whether the first name was made up or given by the user,
// since what such a link leads to is its owner's choice.
//
// Past that, a link that the runner did not make is followed only where its
// maker may read (for a write: write) what it leads to, at every step of the
// way, wherever it lies (user_access.h): nobody reads or writes through the
// runner's run what they could not themselves. The names of the files a
// project is read from (the project itself, its external files, a
// conversion's source) are judged by that rule alone: another member's link
// there, or the project owner's, would otherwise hand the runner's own
// private data to a page or a target that member reads. The superuser may
// read and write every file: their links are followed. On a FUSE mount that
// every user may enter, the owner a link shows (one for every entry, on
// ntfs-3g) does not tell who made it: such a link is refused.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/core/user_access.h"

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
// "it is a link of the user ... ", the project's owner named in the rule
// `with_project` (not where there is no project, as in the program folder).
std::string link_not_followed(uid_t owner, bool with_project = true);

// A link on the way that this user did not make (the superuser's left
// out, as they may read and write every file).
struct OthersLink {
  std::string link;            // as the chain spells it
  uid_t owner = kNoOwner;      // its owner
  bool maker_unknown = false;  // on a FUSE mount open to every user, whose owners tell nothing
  bool at_folder = false;      // at a folder of the name as the caller gave it
};

// Where a name leads through a chain of links.
struct ChainEnd {
  ChainEnd() = default;
  ~ChainEnd();
  ChainEnd(const ChainEnd&) = delete;
  ChainEnd& operator=(const ChainEnd&) = delete;

  int folder = -1;          // the folder holding the last entry (O_PATH), the caller's to close; -1 when refused
  int entry = -1;           // the last entry itself (O_PATH, a link not followed) where it exists: what is
                            // judged and read; closed with this object
  std::string folder_path;  // that folder as the chain spells it, with its final '/'; empty for the current one.
                            // Where the way cannot be followed, the folder the last entry would lie in (a
                            // link's target folder that is missing, say), for the words
  std::string name;         // the last entry's name in it
  struct stat status {};    // the last entry's status, when it exists
  bool exists = false;      // an entry (no link) is there
  int links = 0;            // the links followed from the name on (those at the folders before it left out)
  std::string refusal;      // why a link on the way is not followed by its owner; empty otherwise
  // The links followed on the way that this user did not make, in order
  // (the link at a name the user gave for a target left out): each to be
  // judged by what its maker may do with the end (way_refusal).
  std::vector<OthersLink> others_links;
};

// Whether the link at the name itself is judged by its owner.
enum class FirstLink { judged, followed };

// Follows the entry `name` of the folder open at `folder` (spelt
// `folder_path`, with its final '/', or empty) through every link on its way,
// the folders a link's text names included, one step at a time below
// descriptors, each link read through a descriptor of itself, for a write
// there. A link at a part of `name` (which may name sub-folders:
// "data/list.txt") is judged as look_at_entry judges it where `first` says
// so; every other link that lies in a folder whose group or others may write
// it is judged so always, against the owner of that folder. A link not
// followed ends the walk with `refusal` set. Every link followed that this
// user did not make is noted in `others_links`. A missing last entry (a
// name free, a link leading nowhere) ends it with `exists` false. False with
// errno set when the way cannot be followed: a part on it that is no folder,
// a folder missing or closed to this user, more than 40 links (ELOOP);
// `end` then holds the folder_path the walk was to reach.
bool follow_chain(int folder, const std::string& folder_path, const std::string& name, uid_t project_owner,
                  FirstLink first, ChainEnd& end);

// Follows `name` as follow_chain does, from the folder `folder_path` (with
// its final '/', or empty for the current one) walked first a part at a
// time from the root (an absolute name) or the current folder: no link at a
// folder of it is left to the system. A link at such a folder is never
// judged by its owner; it joins `others_links` (at_folder) to be judged by
// what its maker may do with the end, as one at the name is.
bool follow_path(const std::string& folder_path, const std::string& name, uid_t project_owner, FirstLink first,
                 ChainEnd& end);

// Why the way of `end` (its folder and entry still open) is refused for
// `access` although every link on it was followed by its owner: a link on it
// that this user did not make whose maker may not read (write) what it leads
// to (for a write where no file stands: may not make a file in its folder),
// or of whom that cannot be told. What such a link leads to is its maker's
// choice, never a file this user would read or write at their word. The
// maker is judged on the entry the walk found (`end.entry`), never on one
// looked up again by its name. A link at a folder of the name as given whose
// maker cannot be told (a FUSE mount open to every user, a user the user
// database does not name) is followed all the same, as such a folder always
// was: it is noted for take_untold_links. Empty where every maker may; for
// a read where no entry stands, nothing is judged.
std::string way_refusal(const ChainEnd& end, Access access);

// The links at a folder of a name that way_refusal followed though their
// maker could not be told, in the words a log gives them ("the link
// \"/g/a2\" at a folder of the way to ... is followed, though ..."): those
// noted since the last call, none that an earlier call gave since
// forget_untold_links, which begins a project or a conversion.
std::vector<std::string> take_untold_links();
void forget_untold_links();

// The steps of a judged walk where a test may change the entry at the end's
// name (renameat2 with RENAME_EXCHANGE, as another process could): after the
// walk and before the judgement of the makers of the links on it, and after
// that judgement. Null in the programs.
enum class JudgementStep { walked, judged };
inline void (*judgement_step)(JudgementStep step, int folder, const std::string& name) = nullptr;

// The regular file that the made-up name `path` leads to, its way judged as
// a write there judges it (follow_path, the link at the name judged, and
// way_refusal for a write) and as a read through it (way_refusal for a read),
// so that nothing is read through a way a write would refuse: a descriptor
// (O_PATH) of the entry judged, which the caller closes. -1 where the way is
// refused (`refusal` saying why: also where another entry took the name
// while the makers were judged), or no regular file stands at its end, or the
// way cannot be followed (errno set then, `refusal` empty).
int pin_at_made_up_name(const std::string& path, uid_t project_owner, std::string& refusal);

// The regular file that `name` (see follow_chain) of the folder
// `folder_path` (with its final '/', or empty for the current one) leads to,
// where the name is one that a run, a conversion or explore reads: the
// project itself, a file it names, a conversion's source. The way is walked
// from the root or the current folder (follow_path). Every link on it,
// wherever it lies, that this user did not make is followed only where its
// maker may read the file (way_refusal). A descriptor (O_PATH) of the entry
// judged, which the caller closes; -1 with `refusal` saying why
// ("\"<link>\" is a link of the user ..., who may not read ...") where a
// link is not followed, or where another entry took the name while the
// makers were judged; -1 with errno set where the way cannot be followed or
// ends at no entry; -2 where it ends at no regular file (a pipe, a device, a
// folder).
int pin_named_for_reading(const std::string& folder_path, const std::string& name, std::string& refusal);

// The folder `path` (relative to the current folder, or absolute), opened
// for making and writing files in it (as HeldFolder::open opens one), where
// a run or a conversion writes beside what it read (a conversion's log, the
// folder of a result folder): walked a part at a time, every link on the way
// that this user did not make followed only where its maker may write into
// that folder (way_refusal). -1 with `refusal` saying why where a link is
// not followed; -1 with errno set where the folder cannot be opened.
int open_folder_for_writing(const std::string& path, std::string& refusal);

}  // namespace platform
