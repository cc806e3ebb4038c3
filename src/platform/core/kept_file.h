// A file the user has, written anew as the same file. Where a new file of
// this user's can be the file itself (its owner, its group), the content
// goes into a new file beside it that is renamed onto it once whole, with its
// permissions and ACL (ReplacementFile). Where it cannot (the folder takes no
// new file from this user, or the file is another user's, or in a group this
// user cannot give), the content is written into the file itself, which keeps
// its owner, group, permissions and ACL: its room found first (reserved on
// the disk, or, where the file system reserves none, its free room looked
// at; the file-size limit read), so that a full disk or a limit refuses
// before a byte changes; then written over, the file cut to its new length
// only after the last new byte, so that the room stays reserved until then
// (old bytes past the limit, which no write reaches, are cut before the
// first new byte); every write, the sync and the close checked, so that a
// failure partway puts the old bytes back (or, where they could not be
// read, leaves the new bytes written and says how many: never cut to
// nothing). A kill partway leaves NUL bytes in the file, or the new text
// cut short.
// A link at the name is followed to the file it leads to, which is the one
// written; the link stays. Every step meets the file the judgement of the
// way ended at, pinned there (see ReplacementFile::open). The window's
// project writers (the wizard's skeleton, the structure editor's rewrite)
// and its settings saves go through it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/replacement_file.h"

namespace platform {

// Called, where a test sets it, after each step of a write in place with the
// file open for writing and the step done: "reserved" (its room, before any
// byte changed), "blanked" (the old bytes no first new block covers),
// "begun" (the first block of the new bytes), "failed" (a step failed,
// before the old bytes are put back) and "restoring" (the first block's last
// byte blanked and the file cut to its old length, before the old bytes go
// back): the test takes the disk's free room there, or ends the process, as
// another process could, or makes the next write fail or succeed. Null in
// the programs.
inline void (*between_in_place_steps)(int file, const char* done) = nullptr;

class KeptFile {
 public:
  KeptFile() = default;
  ~KeptFile();
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;

  // Finds the file at `path` (links followed) and the way to write it.
  // False, with failure() saying why, where neither way is open to this
  // user: nothing is changed.
  bool open(const std::string& path);
  // The same, the name taken as `naming` says (a name the program made up
  // follows only the links link_owner.h allows). There another user's file
  // with more than one name is written in place only where it is the
  // folder owner's: a hard link another user put there is never written
  // through.
  bool open(const std::string& path, const ReplacementFile::Naming& naming);
  // Written into the file itself (see why_in_place), else renamed in.
  bool in_place() const { return in_place_; }
  // Why no new file can take the file's place: the folder's refusal as
  // ReplacementFile words it, or "it belongs to another user, ...".
  const std::string& why_in_place() const { return why_in_place_; }
  // Written in place into another user's file, which stays theirs.
  bool others_file() const { return in_place_ && status_.st_uid != ::geteuid(); }
  // Whether a regular file stood at the path when it was opened.
  bool file_stood() const { return pinned_ >= 0; }
  // Which file that was, and its owner (unknown, -1: none stood).
  FileIdentity identity() const { return pinned_ >= 0 ? identity_from(status_) : FileIdentity{}; }
  uid_t file_owner() const { return pinned_ >= 0 ? status_.st_uid : static_cast<uid_t>(-1); }
  // The bytes of that file, read through the file found: false, with
  // failure() saying why, where it cannot be read.
  bool read(std::string& content);

  // Makes `bytes` the content of a new file at `path` that copies the file
  // found (a backup beside it under a name of the program's): written whole
  // under a new name beside `path`, its owner's alone until it has the
  // file's group, permissions and ACL, synced, then renamed onto `path`,
  // replacing the entry there (a link there is replaced, never followed).
  // False, with failure() saying why, and nothing at `path` changed.
  bool write_copy(const std::string& path, std::string_view bytes);

  // Makes the file hold `content`, the way open found. False, with
  // failure() saying why; changed() tells whether the file is no longer
  // what it was (written in place partway), held() then how many of the
  // content's bytes it holds (-1: not known).
  bool write(std::string_view content);
  bool changed() const { return changed_; }
  long long held() const { return held_; }
  const std::string& failure() const { return failure_; }
  // The errno of the call that failure met, where there was one; 0 for a
  // refusal without one (a link not followed, a pipe at the name).
  int failure_error() const { return failure_error_; }
  // Where open failed as no file stood and the folder takes no new file
  // from this user (it may not be written, or opened).
  bool folder_refused() const { return folder_refused_; }
  // Where open refused the way to the file: a link on it not followed,
  // another user's file with more than one name at a made-up name, another
  // entry that took the name while it was judged. Nothing is to be read
  // through the name then either.
  bool link_refused() const { return link_refused_; }
  // The folder of the file (links followed) with its final '/', as far as
  // open found it; empty where it found none.
  const std::string& folder_path() const { return replacement_.folder_path(); }
  // The errno of a write in place that failed partway, or 0.
  int error() const { return error_; }
  // Where the file was not changed, what became of it, for a sentence
  // after "The file ": see ReplacementFile::target_left.
  const char* left() const;
  // What of the file's identity the file renamed in could not take (see
  // ReplacementFile::notes).
  const std::vector<std::string>& notes() const { return replacement_.notes(); }

 private:
  bool fail(const std::string& what, int error = 0);
  // Before a write in place changes a byte: room on the disk for `length`
  // bytes and a file-size limit (`limit` bytes) that takes them; false, with
  // failure() saying why, where either is missing.
  bool secure_room(std::size_t length, std::size_t limit);
  bool write_in_place(std::string_view content);
  void close_file();

  ReplacementFile replacement_;
  int pinned_ = -1;      // the regular file the judgement found (O_PATH), if any
  struct stat status_ {};
  int writing_ = -1;     // the file itself, open for writing in place
  bool in_place_ = false;
  bool changed_ = false;
  long long held_ = -1;
  int error_ = 0;
  int failure_error_ = 0;
  bool folder_refused_ = false;
  bool link_refused_ = false;
  std::string why_in_place_;
  std::string failure_;
};

}  // namespace platform
