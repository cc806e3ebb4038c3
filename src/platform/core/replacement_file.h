// A file that takes the place of another only once it is written whole, as
// install and editors replace a file: the content goes into a new file of its
// own beside the target (".NAME.kavr-new", created new, never an entry that
// was there), which is renamed onto the target only when committed. Until
// then, and whenever it is dropped, the target stays as it was: a failure
// partway, a refusal or a killed process never leaves it cut short.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace platform {

class ReplacementFile {
 public:
  ReplacementFile();
  // Drops a new file that was not committed.
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Makes the new file for `target`. A link at `target` is followed to the
  // file it leads to, which is the one replaced; the link stays a link.
  // False, with failure() saying why, when the target is there but is no
  // regular file or may not be written by this user, or when no new file can
  // be made in its folder.
  bool open(const std::string& target);
  // The new file's content goes here; a write that fails sets badbit.
  std::ostream& stream();
  // True when a file stands at the target's place (links followed).
  bool target_exists() const;
  // True, with failure() saying why, when a write into the stream failed.
  bool write_failed();
  // Writes out what the stream holds, syncs the file to the disk where the
  // file system can, gives it the permission bits of the file it replaces
  // and renames it onto the target. False, with failure() saying why, and
  // the new file removed.
  bool commit();
  // Removes the new file, while its name still leads to the file made.
  void discard();
  const std::string& failure() const { return failure_; }

 private:
  class DescriptorBuffer;
  bool fail(const std::string& what, int error = 0);

  std::unique_ptr<DescriptorBuffer> buffer_;
  std::ostream stream_;
  int folder_ = -1;          // the folder of the file replaced
  int file_ = -1;            // the new file, open for writing
  std::string folder_path_;  // with its final '/', or empty
  std::string name_;         // of the file replaced, in its folder
  std::string new_name_;     // of the new file, in the same folder
  unsigned long long device_ = 0, inode_ = 0;  // of the new file
  std::string failure_;
};

}  // namespace platform
