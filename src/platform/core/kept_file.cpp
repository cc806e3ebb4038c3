// The kept file over ReplacementFile and the file itself (see kept_file.h):
// the file found at the path is held by a descriptor (O_PATH) from the start,
// and opened again through it to be read, written in place or copied, so that
// every step meets the same file.
#include "platform/core/kept_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/resource.h>
#include <unistd.h>

#include "foundation/paths.h"
#include "platform/core/carried_identity.h"
#include "platform/core/files.h"
#include "platform/core/held_folder.h"
#include "platform/core/new_file.h"

namespace platform {

namespace {

// Names tried for a copy's new file when the first is taken.
constexpr long kMostNames = 100;

int open_again(int pinned, int flags) {
  int fd;
  do {
    fd = ::open(descriptor_path(pinned).c_str(), flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reserves room for `length` bytes from the start of the file open at `fd`
// without changing its size or bytes; 0, or the errno of the refusal.
int reserve_room(int fd, std::size_t length) {
  int reserved;
  do {
    reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length));
  } while (reserved != 0 && errno == EINTR);
  return reserved == 0 ? 0 : errno;
}

// The bytes the disk of the file open at `fd` lacks for `length` bytes of
// it, beyond the blocks the file holds, by the free room its file system
// tells; 0 where that is enough, or where it tells none to judge by.
std::uintmax_t room_lacking(int fd, std::size_t length) {
  struct statvfs disk {};
  struct stat st {};
  if (::fstatvfs(fd, &disk) != 0 || ::fstat(fd, &st) != 0 || disk.f_frsize == 0 || disk.f_blocks == 0) return 0;
  const std::uintmax_t unit = disk.f_frsize;
  const auto blocks_of = [unit](std::uintmax_t bytes) { return (bytes + unit - 1) / unit; };
  // A file that holds fewer blocks than its size (sparse) is taken at its
  // size: a write that meets a full disk all the same puts the old bytes back.
  const std::uintmax_t held = std::max(blocks_of(static_cast<std::uintmax_t>(st.st_size)),
                                       static_cast<std::uintmax_t>(st.st_blocks) * 512 / unit);
  const std::uintmax_t needed = blocks_of(length);
  if (needed <= held || needed - held <= disk.f_bavail) return 0;
  return (needed - held - disk.f_bavail) * unit;
}

// Writes `size` bytes at `at` of the file open at `fd`, on after a short
// write: 0, or the errno of the write that failed. `taken` is set once a
// byte is in.
int write_at(int fd, const char* data, std::size_t size, std::size_t at, bool& taken) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = ::pwrite(fd, data + done, size - done, static_cast<off_t>(at + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put == 0 ? EIO : errno;
    taken = true;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

// The bytes of the regular file held at `pinned`, read through a descriptor
// of its own; false where it cannot be read.
bool read_whole(int pinned, std::string& content) {
  content.clear();
  const int fd = open_again(pinned, O_RDONLY);
  if (fd < 0) return false;
  char block[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return got == 0;
    }
    content.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace

KeptFile::~KeptFile() {
  close_file();
  if (pinned_ >= 0) ::close(pinned_);
}

bool KeptFile::fail(const std::string& what, int error) {
  failure_ = what + errno_reason(error);
  failure_error_ = error;
  return false;
}

void KeptFile::close_file() {
  if (writing_ >= 0) ::close(writing_);
  writing_ = -1;
}

bool KeptFile::open(const std::string& path) { return open(path, {.activity = "the write"}); }

bool KeptFile::open(const std::string& path, const ReplacementFile::Naming& naming) {
  close_file();
  if (pinned_ >= 0) ::close(pinned_);
  in_place_ = changed_ = false;
  held_ = -1;
  error_ = failure_error_ = 0;
  folder_refused_ = false;
  why_in_place_.clear();
  failure_.clear();
  link_refused_ = false;
  pinned_ = -1;
  const bool replaceable = replacement_.open(path, naming);
  // The regular file the judgement of the way found, as it pinned it: read,
  // copied and written in place through that very descriptor.
  if (const int found = replacement_.found_entry(); found >= 0) {
    struct stat st {};
    if (::fstat(found, &st) != 0) return fail("it cannot be looked at", errno);
    if (S_ISREG(st.st_mode)) {
      pinned_ = ::fcntl(found, F_DUPFD_CLOEXEC, 0);
      if (pinned_ < 0) return fail("it cannot be looked at", errno);
      status_ = st;
    }
  }

  if (replaceable) {
    struct stat made {};
    if (pinned_ < 0 || !replacement_.new_file_status(made)) return true;
    why_in_place_ = identity_withheld(status_, made);
    if (why_in_place_.empty()) return true;
    replacement_.discard();
  } else if (replacement_.refusal() == ReplacementFile::Refusal::folder && pinned_ >= 0) {
    why_in_place_ = replacement_.failure();
  } else if (replacement_.refusal() == ReplacementFile::Refusal::folder) {
    // No file stands there to be written in place.
    const std::string& folder = replacement_.folder_path();
    folder_refused_ = true;
    return fail("no file can be made in the folder \"" + (folder.empty() ? std::string(".") : folder) + "\"",
                replacement_.refusal_error());
  } else {
    link_refused_ = replacement_.refusal() == ReplacementFile::Refusal::link;
    failure_ = replacement_.failure();
    failure_error_ = replacement_.error();
    return false;
  }
  // Anyone who may write the folder may give another's file (the folder
  // owner's too) a second name there: only the user's own is written through.
  if (naming.made_up && status_.st_nlink > 1 && status_.st_uid != ::geteuid()) {
    replacement_.discard();
    link_refused_ = true;
    return fail("it is a file of the user " + user_called(status_.st_uid) +
                " with more than one name (a hard link), and is not written through");
  }
  in_place_ = true;
  writing_ = open_again(pinned_, O_WRONLY);
  if (writing_ < 0) {
    const int error = errno;
    fail("it cannot be opened for writing" + errno_reason(error) + ", and no new file can take its place, as " +
         why_in_place_);
    failure_error_ = error;
    return false;
  }
  return true;
}

bool KeptFile::read(std::string& content) {
  content.clear();
  if (pinned_ < 0) return fail("no file stands there");
  return read_whole(pinned_, content) || fail("it cannot be read", errno);
}

bool KeptFile::write_copy(const std::string& path, std::string_view bytes) {
  if (pinned_ < 0) return fail("no file stands where it is to copy");
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name == "." || name == "..") return fail("it names a folder");
  // Held for search where the user may not list it (mode 0333): the copy is
  // made, cleared and renamed by name all the same.
  const Descriptor held{open_folder_for_files(AT_FDCWD, folder.c_str())};
  if (held.fd < 0) return fail("its folder \"" + folder + "\" cannot be opened", errno);
  NewFile made;
  int error = EEXIST;
  for (long number = 1; number <= kMostNames && error == EEXIST; ++number) {
    // What a killed update left under the name is cleared first.
    const std::string aside = aside_copy_name(name, number);
    clear_leftover(held.fd, aside);
    error = made.create(held.fd, aside, 0600);
  }
  if (error != 0) return fail("no new file can be made beside it in the folder \"" + folder + "\"", error);
  const std::string shown = "the new file \"" + folder + made.name() + "\"";
  if ((error = made.write(bytes.data(), bytes.size())) != 0) return fail(shown + " cannot be written", error);
  CarriedIdentity carried;
  if (!carry_identity(made.descriptor(), descriptor_path(pinned_), status_, shown, carried, Owner::carried))
    return fail(carried.failure, carried.error);
  if ((error = made.finish()) != 0) return fail(shown + " cannot be written to the disk", error);
  if (!made.still_named()) return fail(shown + " was removed or replaced meanwhile");
  // Whatever entry has the name (an older copy, a link) is replaced, never
  // written through; a folder there refuses.
  if (::renameat(held.fd, made.name().c_str(), held.fd, name.c_str()) != 0)
    return fail(shown + " cannot be renamed onto it", errno);
  made.keep();
  // A folder held for search alone cannot be synced; the copy synced itself.
  if (!held_for_search(held.fd) && ::fsync(held.fd) != 0 && !no_sync_here(errno))
    return fail("its folder cannot be synced to the disk", errno);
  return true;
}

bool KeptFile::write(std::string_view content) {
  if (in_place_) return write_in_place(content);
  replacement_.stream().write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!replacement_.commit()) {
    failure_ = replacement_.failure();
    failure_error_ = replacement_.error();
    return false;
  }
  changed_ = true;
  return true;
}

bool KeptFile::secure_room(std::size_t length, std::size_t limit) {
  const std::string instead = ", and no new file can take its place, as " + why_in_place_;
  const std::string wanted = "its new length of " + std::to_string(length) + " bytes";
  if (length > limit) {
    fail(wanted + " passes the file-size limit of this process, " + std::to_string(limit) + " bytes" +
         errno_reason(EFBIG) + instead);
    failure_error_ = EFBIG;
    return false;
  }
  if (length == 0) return true;
  // Reserved past the end, the file's size and bytes as they are.
  const int error = reserve_room(writing_, length);
  if (error == 0) return true;
  if (!unsupported_here(error)) {
    fail("no room for " + wanted + " can be reserved on its disk" + errno_reason(error) + instead);
    failure_error_ = error;
    return false;
  }
  // A file system that cannot reserve (NTFS and exFAT through FUSE) is asked
  // for its free room: a disk that is full already refuses before a byte
  // changes. Room another process takes after this look is met by a write,
  // which then puts the old bytes back.
  if (room_lacking(writing_, length) == 0) return true;
  fail("no room for " + wanted + " is free on its disk" + errno_reason(ENOSPC) + instead);
  failure_error_ = ENOSPC;
  return false;
}

bool KeptFile::write_in_place(std::string_view content) {
  if (writing_ < 0) return fail("it is not open for writing");
  struct stat was {};
  if (::fstat(writing_, &was) != 0) {
    const int error = errno;
    close_file();
    return fail("it cannot be looked at" + errno_reason(error) + ", and no new file can take its place, as " +
                why_in_place_);
  }
  // No write of this process reaches past its file-size limit.
  rlimit bounds {};
  const std::size_t limit = ::getrlimit(RLIMIT_FSIZE, &bounds) == 0 && bounds.rlim_cur != RLIM_INFINITY
                                ? static_cast<std::size_t>(bounds.rlim_cur)
                                : std::numeric_limits<std::size_t>::max();
  if (!secure_room(content.size(), limit)) {
    close_file();
    return false;
  }
  if (between_in_place_steps) between_in_place_steps(writing_, "reserved");
  // The file is never made shorter before its last new byte is written, as
  // a cut would give back the room reserved to whoever writes next. The old
  // bytes that no new block takes over at once are blanked first, the last
  // first, so that a kill at any step leaves NUL bytes, which the settings
  // reader takes for a save cut short whatever the file's first line, or the
  // new text cut short or followed by nothing: never a line of the old text
  // after new ones, nor the old text cut short in silence. Old bytes past
  // the file-size limit, which no write may blank, are cut once those before
  // them are blanked: the new text does not reach them, and the room it
  // needs stays reserved. A block is written at one go, which a kill does not
  // split.
  constexpr std::size_t kBlock = 4096;
  static const char kBlank[kBlock] = {};
  const auto old_size = static_cast<std::size_t>(was.st_size);
  const std::size_t length = content.size();
  const std::size_t reach = std::min(old_size, limit);
  // The old bytes, put back where a step fails (none where the file cannot
  // be read).
  std::string old_bytes;
  const bool old_kept = length > 0 && read_whole(pinned_, old_bytes) && old_bytes.size() == old_size;
  std::size_t written = 0;
  bool whole = true;
  // Counted as a change from its first byte taken: a refusal before any
  // (no room, on a file system that copies what it writes over) leaves the
  // file as it was.
  const auto put = [&](const char* data, std::size_t size, std::size_t at) {
    const int error = write_at(writing_, data, size, at, changed_);
    if (error != 0) errno = error;
    return whole = error == 0;
  };
  const bool cut_past_limit = length > 0 && old_size > reach;
  // The old bytes under the first new block go with it; an empty content
  // only cuts. Where old bytes past the limit are cut and no other is
  // blanked, the last one before the limit is, so that the cut is said too.
  const std::size_t first_block = std::min(kBlock, length);
  const std::size_t blank_from = cut_past_limit ? std::min(first_block, reach - 1) : first_block;
  for (std::size_t end = length == 0 ? 0 : reach; whole && end > blank_from;) {
    const std::size_t start = std::max(blank_from, (end - 1) / kBlock * kBlock);
    put(kBlank, end - start, start);
    end = start;
  }
  bool cut_done = false;
  if (whole && cut_past_limit) {
    whole = cut_done = ::ftruncate(writing_, static_cast<off_t>(reach)) == 0;
    changed_ = changed_ || cut_done;
  }
  if (whole && changed_ && between_in_place_steps) between_in_place_steps(writing_, "blanked");
  while (whole && written < length) {
    const std::size_t size = std::min(kBlock, length - written);
    if (put(content.data() + written, size, written)) written += size;
    if (whole && written == size && between_in_place_steps) between_in_place_steps(writing_, "begun");
  }
  // What stood past the new end, blanked, goes now.
  if (whole && (cut_done ? reach : old_size) > length) {
    whole = ::ftruncate(writing_, static_cast<off_t>(length)) == 0;
    changed_ = changed_ || whole;
  }
  int error = whole ? 0 : errno;
  const bool written_whole = whole;
  // Some file systems report a deferred write error only at the sync or the close.
  if (whole && ::fsync(writing_) != 0 && !no_sync_here(errno)) {
    whole = false;
    error = errno;
  }
  // A failure partway (a full disk that could not be reserved, a limit, an
  // I/O error) puts the old bytes back, never cuts the file to nothing nor
  // leaves it less than it was; where they could not be read, it leaves the
  // new bytes written, and only those. The last byte of the first block is
  // blanked first and that block goes back last, at one go, so that a kill
  // meanwhile leaves a NUL byte in the file too.
  bool cut = false;
  if (!written_whole && changed_ && old_kept) {
    if (between_in_place_steps) between_in_place_steps(writing_, "failed");
    // Bytes past the limit, where they were not cut, were never written.
    const std::size_t head = std::min(kBlock, reach);
    bool taken = false;
    bool restored = (head == 0 || write_at(writing_, kBlank, 1, head - 1, taken) == 0) &&
                    ::ftruncate(writing_, static_cast<off_t>(cut_done ? reach : old_size)) == 0;
    if (restored && between_in_place_steps) between_in_place_steps(writing_, "restoring");
    restored = restored && write_at(writing_, old_bytes.data() + head, reach - head, head, taken) == 0 &&
               write_at(writing_, old_bytes.data(), head, 0, taken) == 0 &&
               (::fsync(writing_) == 0 || no_sync_here(errno));
    changed_ = !restored || cut_done;
  } else if (!written_whole && changed_ && written > 0) {
    cut = ::ftruncate(writing_, static_cast<off_t>(written)) == 0;
  }
  const int closing = ::close(writing_);
  writing_ = -1;
  if (closing != 0 && whole) {
    whole = false;
    error = errno;
  }
  if (whole) return true;
  if (!changed_) {
    fail("it cannot be written" + errno_reason(error) + ", and no new file can take its place, as " + why_in_place_);
    failure_error_ = error;
    return false;
  }
  held_ = cut ? static_cast<long long>(written) : -1;
  error_ = error;
  failure_ = "it was written in place, as " + why_in_place_ + ", and holds only part of its new content";
  return false;
}

const char* KeptFile::left() const { return replacement_.target_left(); }

}  // namespace platform
