// A file that takes the place of another only once it is written whole, as
// install and editors replace a file: the content goes into a new file of its
// own beside the target (".NAME.kavr-new", created new, never an entry that
// was there), which is renamed onto the target only when committed. Until
// then, and whenever it is dropped, the target stays as it was: a failure
// partway, a refusal or a killed process never leaves it cut short.
//
// The new file beside an existing target is its owner's alone from its first
// byte (0600) and takes the target's group, permissions, user attributes and
// access ACL at commit; where no file stood it is made as any new file is
// (0666 through the umask and the folder's default ACL). It is locked while
// it is written: what a killed conversion left under the converter's names is
// cleared by the next conversion onto the same target, judged by the owner a
// file it makes there shows (one owner for every file on some FUSE mounts),
// learnt before any name counts as taken; on a file system without locks
// nothing is cleared.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/new_file.h"

namespace platform {

// Called, where a test sets it, between the judgement of a target's name and
// the pin of the entry it found, with the folder (O_PATH) and the name there:
// the test changes the entry meanwhile, as another process could. Null in the
// programs.
inline void (*between_judgement_and_pin)(int folder, const std::string& name) = nullptr;

class ReplacementFile {
 public:
  ReplacementFile();
  // Drops a new file that was not committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Makes the new file for `target`, after clearing what killed conversions
  // onto it left. A link at `target` is followed to the file it leads to,
  // which is the one replaced; the link stays a link. What the judgement of
  // the way found there is pinned below its folder, no link followed, and
  // must be the entry judged: another one that took the name meanwhile is
  // refused. False, with failure() saying why, when the target is there but
  // is no regular file or may not be written or replaced by this user, or
  // when no new file can be made in its folder.
  bool open(const std::string& target);
  // How open takes the target's name besides.
  struct Naming {
    // A folder the caller holds open for files written together (a set):
    // where the target lies in it, the new file is made and renamed through
    // it rather than through a descriptor of this file's own. It must stay
    // open as long as this object. -1: none.
    int set_folder = -1;
    // The name is one the program made up (a file of a set beside the
    // target the user named): a link there is followed only where its
    // owner is this user, the owner of the folder that holds it or
    // `project_owner` (see link_owner.h); another's refuses the file.
    bool made_up = false;
    uid_t project_owner = static_cast<uid_t>(-1);
    // A file of a set that lies in `set_folder` leaves its syncing to the
    // set: prepare does not sync the new file to the disk (the set syncs
    // its file system once, sync_file_system, before any rename), and
    // commit does not sync the folder (the set syncs it once after the
    // last rename).
    bool set_syncs = false;
    // The names `set_folder` held when the set began, listed once: what
    // killed conversions left is looked for among them only. Null: every
    // name that a leftover may have is looked at.
    const std::unordered_set<std::string>* folder_entries = nullptr;
    // What writes the file, as failures and notes name it ("its folder was
    // removed during the conversion").
    const char* activity = "the conversion";
  };
  bool open(const std::string& target, const Naming& naming);
  // The target as open was given it.
  const std::string& path() const { return path_; }
  // The new file's content goes here; a write that fails sets badbit.
  std::ostream& stream();
  // True when a file stands at the target's place (links followed).
  bool target_exists() const;
  // True, with failure() saying why, when a write into the stream failed.
  bool write_failed();
  // Writes out what the stream holds, gives the new file the identity of the
  // file it replaces (group, permissions, attributes; never a set-id or
  // sticky bit), never more open than that file at any step (where its group
  // cannot be given, others get no more than that group had, as its members
  // are others then), syncs it to the disk where the file system can,
  // renames it onto the target and syncs the folder (not one this user may
  // search but not read, mode 0333: held for search, see
  // open_folder_for_files, it is written all the same). False, with failure()
  // saying why, and the new file removed; among the failures, a new file
  // that would be more open than the file it replaces, or that cannot take
  // its access ACL.
  bool commit();
  // Every step of commit before the rename, so that files written together
  // are all checked and on the disk before any takes its place: a commit
  // after it only renames. False, with failure() saying why, and the new
  // file removed.
  bool prepare();
  // prepare, then whether the new file can take its place now: its folder
  // is still there (found again after release) and the new file's name
  // still leads to it. False, with failure() saying why, and the new file
  // removed where it is still this file's; a commit after it only renames.
  bool ready();
  // After prepare: lets go of every descriptor this file holds (the new
  // file, whose lock goes with it, the file it replaces and a folder of its
  // own), so that files written together hold none each. commit finds the
  // folder again by its path and identity and the new file by its name and
  // identity; what a kill leaves meanwhile is cleared as any leftover.
  void release();
  // Removes the new file, while its name still leads to the file made.
  void discard();
  const std::string& failure() const { return failure_; }
  // The errno of that failure, where a call gave one; 0 otherwise (a link
  // not followed, a pipe at the name).
  int error() const { return error_; }
  // What of the replaced file's identity the committed file could not take
  // (its owner or group, its permissions, an attribute), what became
  // meanwhile of the file that stood at the target's place when it was
  // opened, a folder that could not be synced: one clause each, such as
  // "its group "staff" (50) could not be given to the new file, ...", for
  // the caller's log.
  const std::vector<std::string>& notes() const { return notes_; }
  // True when the commit replaced a file; false when it made the target,
  // where no file stood (any more).
  bool replaced() const { return replaced_; }
  // True when the target's folder was removed while the new file was
  // written (the target went with it).
  bool folder_removed() const;
  // Where no commit replaced it, what became of the file that stood at the
  // target's place when it was opened, for the log: "is left unchanged",
  // "was removed meanwhile" or "was replaced by another file meanwhile".
  const char* target_left() const;

  // Why open refused, as data, for a caller that has another way to write
  // the file (into the file itself, where its folder takes no new file).
  enum class Refusal {
    none,    // open made the new file
    folder,  // the folder takes no new file from this user: it may not be
             // opened or written (refusal_error() says how), or only the
             // file's owner may replace it there (a sticky folder)
    link,    // the way to the file: a link on it not followed, or another
             // entry that took the name while it was judged; nothing is read
             // through the name either
    other,   // the file itself, a missing folder, no room
  };
  Refusal refusal() const { return refusal_; }
  // The errno of the folder's refusal; 0 for a sticky folder.
  int refusal_error() const { return refusal_error_; }
  // The folder of the file replaced (links followed), with its final '/';
  // empty for the current folder.
  const std::string& folder_path() const { return folder_path_; }
  // The status of the new file as open made it (its owner and group as the
  // file system shows them); false where none is open.
  bool new_file_status(struct stat& st) const;
  // The entry open found at the target's place, as judged and pinned (O_PATH,
  // held by this object until the next open or release): -1 where none
  // stood, or open was refused before it found one.
  int found_entry() const { return target_; }

 private:
  bool fail(const std::string& what, int error = 0);
  // A failure of open where the folder refuses this user what `error` (an
  // errno) says: a refusal of the folder for EACCES and EPERM, and for a
  // sticky folder (0).
  bool refused_by_folder(const std::string& what, int error);
  // The part of commit that gives the new file the identity of the regular
  // file `target` (a descriptor of it, O_PATH, and its fstat). False, with
  // failure() set, when the commit must fail.
  bool take_identity(int target, const struct stat& replaced);
  // A note where the file at the target's place at commit (`now`; none:
  // nullptr) is not the one found there when it was opened.
  void note_target_changed(const struct stat* now);
  // "the new file "PATH"", for a failure's sentence.
  std::string shown() const;
  // A failure of the new file (`what` follows its name), which is removed.
  bool given_up(const std::string& what, int error);
  bool folder_gone();

  // Holds the folder again after release, when it is still the one held
  // before; false otherwise.
  bool regain_folder();
  // The file found at the target's place when opened, as it is now held.
  bool held_target(FileIdentity& held) const;

  std::unique_ptr<NewFileBuffer> buffer_;
  std::ostream stream_;
  int folder_ = -1;          // the folder of the file replaced
  bool folder_owned_ = false;  // false for a set's folder, which the caller holds
  FileIdentity folder_identity_;
  int target_ = -1;          // the file found at the target's place (O_PATH), if any
  FileIdentity target_identity_;  // of that file, kept after release
  NewFile file_;             // the new file
  std::string path_;         // the target as named
  std::string folder_path_;  // with its final '/', or empty
  std::string name_;         // of the file replaced, in its folder
  std::string failure_;
  int error_ = 0;
  std::string activity_ = "the conversion";
  std::vector<std::string> notes_;
  bool folder_removed_ = false;  // seen when the folder was let go
  bool replaced_ = false;        // by the last commit
  bool set_syncs_ = false;       // the set syncs it and its folder (Naming::set_syncs)
  bool released_ = false;        // prepared, it holds no descriptor
  bool prepared_ = false;        // the new file waits only for its rename
  Refusal refusal_ = Refusal::none;
  int refusal_error_ = 0;
};

}  // namespace platform
