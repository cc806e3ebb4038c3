// Preloaded (LD_PRELOAD) into the core program by end-to-end tests: a file
// system that can neither rename without replacing nor give a file a second
// name, as exFAT through FUSE answers. renameat2 with a flag fails with
// EINVAL and linkat with EPERM; a plain rename still works. With
// KAVR_SHIM_NAMES_TAKEN set, every no-replace rename finds its name taken
// instead (EEXIST), as when another process keeps making the names tried.
//
// The copy of a kept page (a file made new, O_CREAT | O_EXCL, whose name
// holds "_previous") can be made to fail partway:
// - KAVR_SHIM_COPY_ROOM=<bytes>: the copy takes that many bytes; the write
//   that reaches past them writes what fits, the next fails with ENOSPC, as
//   on a full disk;
// - with KAVR_SHIM_COPY_DEFERRED set too, the bytes past the room are taken
//   and lost, fsync is not supported (EINVAL) and close answers EIO, as a
//   FUSE file system reports a write error it deferred.
// With KAVR_SHIM_SWAP_PAGE set, the no-replace rename is supported, and
// before each one to a name holding "_previous" another file takes the name
// renamed, as another process could do meanwhile.
//
// The converter's new file beside its target (a file made new whose name
// holds ".kavr-new"):
// - KAVR_SHIM_PAUSE=<FIFO> with KAVR_SHIM_PAUSE_AFTER=<bytes>: the first
//   write that takes it past that many bytes is done, then the program waits
//   at the FIFO until a test has opened it for writing and closed it again
//   (or kills the program there);
// - KAVR_SHIM_MODE_IGNORED=<octal>: it is made with these permission bits
//   whatever was asked, and fchmod answers EPERM, as a file system that
//   keeps modes of its own.
//
// No system header declares the functions defined here: glibc's
// declarations of renameat2 and linkat carry noexcept clauses (its __THROW)
// that these definitions do not repeat.
#include <sys/syscall.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

extern "C" long syscall(long number, ...);

namespace {

// Flags of openat, as the kernel takes them on every Linux architecture
// this runs on.
constexpr int kCreate = 0100;
constexpr int kExclusive = 0200;
constexpr int kRenameNoReplace = 1;

constexpr int kDescriptors = 4096;
// Per descriptor: 0 when it is no marked copy, else 1 + the bytes it may
// still take.
std::atomic<long long> slots[kDescriptors];
// Marked copies that lost bytes, for the close to report.
std::atomic<bool> lost[kDescriptors];
// Per descriptor: 0 when it is no converter's new file, else 1 + the bytes
// written into it.
std::atomic<long long> new_files[kDescriptors];
std::atomic<bool> paused{false};

bool marked(int fd) { return fd >= 0 && fd < kDescriptors && slots[fd] > 0; }

bool copy_of_a_page(const char* path) {
  if (path == nullptr) return false;
  const char* last = std::strrchr(path, '/');
  return std::strstr(last ? last + 1 : path, "_previous") != nullptr;
}

bool new_file_of_the_converter(const char* path) {
  if (path == nullptr) return false;
  const char* last = std::strrchr(path, '/');
  return std::strstr(last ? last + 1 : path, ".kavr-new") != nullptr;
}

void unmark(int fd) {
  if (fd < 0 || fd >= kDescriptors) return;
  slots[fd] = 0;
  lost[fd] = false;
  new_files[fd] = 0;
}

void mark(int fd, const char* path, int flags) {
  const char* room = std::getenv("KAVR_SHIM_COPY_ROOM");
  if (room == nullptr || fd < 0 || fd >= kDescriptors) return;
  if ((flags & (kCreate | kExclusive)) != (kCreate | kExclusive) || !copy_of_a_page(path)) return;
  slots[fd] = 1 + std::atoll(room);
}

// The mode that follows the flags of an open that may make a file (O_CREAT,
// O_TMPFILE).
mode_t mode_of(int flags, va_list rest) {
  constexpr int kTemporary = 020200000;
  return (flags & kCreate) || (flags & kTemporary) == kTemporary ? va_arg(rest, mode_t) : 0;
}

bool deferred() { return std::getenv("KAVR_SHIM_COPY_DEFERRED") != nullptr; }

int open_at(int folder, const char* path, int flags, mode_t mode) {
  const int fd = static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
  unmark(fd);
  mark(fd, path, flags);
  if (fd >= 0 && fd < kDescriptors && (flags & (kCreate | kExclusive)) == (kCreate | kExclusive) &&
      new_file_of_the_converter(path)) {
    new_files[fd] = 1;
    if (const char* kept = std::getenv("KAVR_SHIM_MODE_IGNORED"))
      syscall(SYS_fchmod, fd, static_cast<mode_t>(std::strtol(kept, nullptr, 8)));
  }
  return fd;
}

// After a write of `written` bytes into `fd`: the pause, once, when it took
// a converter's new file past the bytes asked.
void pause_when_grown(int fd, long long written) {
  if (fd < 0 || fd >= kDescriptors || new_files[fd] == 0 || written <= 0) return;
  new_files[fd] += written;
  const char* fifo = std::getenv("KAVR_SHIM_PAUSE");
  const char* after = std::getenv("KAVR_SHIM_PAUSE_AFTER");
  if (fifo == nullptr || after == nullptr || new_files[fd] - 1 <= std::atoll(after) || paused.exchange(true)) return;
  // The open waits for the test's, each read for what it writes or its close.
  constexpr int kHere = -100, kReadOnly = 0;
  const int waiting = static_cast<int>(syscall(SYS_openat, kHere, fifo, kReadOnly, 0));
  if (waiting < 0) return;
  char sign;
  while (syscall(SYS_read, waiting, &sign, 1) > 0) {
  }
  syscall(SYS_close, waiting);
}

// A file named `path` in `folder`, of other content, takes the name `path`.
void swap_in_another_file(int folder, const char* path) {
  char spare[4096];
  if (std::strlen(path) + 7 > sizeof spare) return;
  std::strcpy(spare, path);
  std::strcat(spare, ".other");
  const int fd = static_cast<int>(syscall(SYS_openat, folder, spare, 01 | kCreate | kExclusive, 0666));
  if (fd < 0) return;
  const char text[] = "another file\n";
  syscall(SYS_write, fd, text, sizeof text - 1);
  syscall(SYS_close, fd);
  syscall(SYS_renameat2, folder, spare, folder, path, 0);
}

}  // namespace

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned int flags) {
  if (flags == 0) return static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, 0));
  if (std::getenv("KAVR_SHIM_SWAP_PAGE")) {
    if (flags == kRenameNoReplace && copy_of_a_page(to)) swap_in_another_file(from_folder, from);
    return static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, flags));
  }
  errno = std::getenv("KAVR_SHIM_NAMES_TAKEN") ? EEXIST : EINVAL;
  return -1;
}

extern "C" int linkat(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = mode_of(flags, rest);
  va_end(rest);
  return open_at(folder, path, flags, mode);
}

// The same call where large-file names are asked for.
extern "C" int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  if (!marked(fd)) {
    const ssize_t written = static_cast<ssize_t>(syscall(SYS_write, fd, buffer, size));
    const int error = errno;
    pause_when_grown(fd, written);
    errno = error;
    return written;
  }
  const size_t left = static_cast<size_t>(slots[fd] - 1);
  const size_t fits = left < size ? left : size;
  if (fits == 0 && size > 0 && !deferred()) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t written = fits == 0 ? 0 : static_cast<ssize_t>(syscall(SYS_write, fd, buffer, fits));
  if (written > 0) slots[fd] -= written;
  if (!deferred() || written < 0) return written;
  // Taken, as far as the caller can tell, and lost.
  if (static_cast<size_t>(written) < size) lost[fd] = true;
  return static_cast<ssize_t>(size);
}

extern "C" int fsync(int fd) {
  if (marked(fd) && deferred()) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fchmod(int fd, mode_t mode) {
  if (std::getenv("KAVR_SHIM_MODE_IGNORED")) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fchmod, fd, mode));
}

extern "C" int close(int fd) {
  const bool report_lost = marked(fd) && lost[fd];
  unmark(fd);
  const int closed = static_cast<int>(syscall(SYS_close, fd));
  if (closed == 0 && report_lost) {
    errno = EIO;
    return -1;
  }
  return closed;
}
