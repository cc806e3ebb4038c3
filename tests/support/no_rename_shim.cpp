// Preloaded (LD_PRELOAD) into the core program by end-to-end tests: a file
// system that can neither rename without replacing nor give a file a second
// name, as exFAT through FUSE answers. renameat2 with a flag fails with
// EINVAL and linkat with EPERM; a plain rename still works. With
// KAVR_SHIM_NAMES_TAKEN set, every no-replace rename finds its name taken
// instead (EEXIST), as when another process keeps making the names tried.
//
// The copies a run makes of a kept page (files made new, O_CREAT | O_EXCL,
// whose names hold "_previous": the reservation and the copy itself) can be
// made to fail partway:
// - KAVR_SHIM_COPY_ROOM=<bytes>: the copies take that many bytes in all;
//   the write that reaches past them writes what fits, the next fails with
//   ENOSPC, as on a full disk;
// - with KAVR_SHIM_COPY_DEFERRED set too, the bytes past the room are taken
//   and lost, fsync is not supported (EINVAL) and every close of the file
//   answers EIO, as a FUSE file system reports a write error it deferred;
// - KAVR_SHIM_KILL_AT_WRITE=<n>: the n-th write of the copies writes half of
//   its bytes, then the program is killed (SIGKILL);
// - KAVR_SHIM_SWAP_AT_WRITE=<n>: before the n-th write of the copies another
//   file takes the name of the page being copied ("<stem>.htm" for a copy
//   named after "<stem>_previous..."), as another process could do.
// With KAVR_SHIM_SWAP_PAGE set, the no-replace rename is supported, and
// before each one to a name holding "_previous" another file takes the name
// renamed, as another process could do meanwhile.
// KAVR_SHIM_RENAMES=all lets no-replace renames and second names through, as
// any local file system (for a test that preloads the shim for its other
// variables); KAVR_SHIM_RENAMES=no_links lets no-replace renames through but
// makes no second names, as FAT. KAVR_SHIM_LINK_ERROR=<errno> is the errno
// of a second name refused (EPERM where unset; ENOSPC: a tmpfs whose inodes
// are used up, where a second name takes one).
// With KAVR_SHIM_PAGE_RENAME=<errno> the rename of a run's new page (a name
// holding ".htm.kavr-new") onto its name (none holding "_previous", which a
// copy of a kept page takes) fails with that errno (EIO: a disk's error);
// with KAVR_SHIM_BACK_ERROR=<errno> so do a no-replace rename and a second
// name from a name holding "_previous" onto one without it (a kept page
// moved back).
// The converter's new file beside its target (a file made new whose name
// holds ".kavr-new"): with KAVR_SHIM_MODE_IGNORED=<octal> it is made with
// these permission bits whatever was asked, and fchmod answers EPERM, as a
// file system that keeps modes of its own.
//
// With KAVR_SHIM_FOLDER_SYNC=<errno> every fsync of a folder fails with that
// errno (EINVAL: a FUSE mount without the call; EIO: a write error), and
// with KAVR_SHIM_SYNCFS=<errno> every syncfs of a file system.
// With KAVR_SHIM_NO_LOCKS=new, flock on a file whose name holds ".kavr-new"
// (the converter's new files, also opened by a cleaner, again through the
// descriptor it looked at them by) answers ENOLCK, as an
// NFS share whose lock service is down; with KAVR_SHIM_NO_LOCKS=all every
// flock does, on folders too.
// With KAVR_SHIM_MADE=<path>, each file made new (O_CREAT | O_EXCL) appends
// a line "<name> <mode>" to <path>: its last name part and its permission
// bits in octal as the call that made it left them, before anything else
// can change them.
// With KAVR_SHIM_STEPS=<path>: once the converter's new file is made, and
// after each fchown, fchmod, fsetxattr and fremovexattr on it, the step is
// appended to <path> as a line "<call> <mode> <ACL>": the permission bits in
// octal and the access ACL as "u::rw-,u:4245:r--,g::---,m::r--,o::---" ("-"
// for none), as the file has them then. With KAVR_SHIM_SHUT_OUT=<uid>:<gid>
// too, in a program run by the superuser, a child process of that user and
// group (its only one) tries to open the file for reading at each step, and
// the line ends in " shut out" or " READABLE".
//
// The converter's new files fail partway, counted over all of them, in the
// order the calls come: with KAVR_SHIM_NEW_WRITE_FAILS=<n> the n-th write
// into one fails with EIO, writing nothing; with KAVR_SHIM_NEW_CLOSE_FAILS=<n>
// the n-th close of a second descriptor of one (the checked close before its
// rename) closes it and answers EIO; with KAVR_SHIM_NEW_RENAME_FAILS=<n> the
// n-th rename of one onto its name fails with EIO.
//
// With KAVR_SHIM_PAUSE_FILE=<path> the program makes the file <path> at one
// point and waits until it is gone: a test then acts at that very point. The
// point is the first write of a buffer holding KAVR_SHIM_PAUSE_AT=<text>,
// before it is written, or the first write that takes the converter's new
// file past KAVR_SHIM_PAUSE_AFTER=<bytes>, once it is written, or, with
// KAVR_SHIM_PAUSE_ASIDE set, the moment a page is set aside: once a second
// name, a rename or a no-replace rename onto a name holding "_previous" is
// made (not the copy's name, ".<...>.kavr-new"), or, with
// KAVR_SHIM_PAUSE_AT_RENAME=<n>, once the n-th rename of a converter's new
// file onto its name is made.
//
// No system header declares the functions defined here: glibc's
// declarations of renameat, renameat2 and linkat carry noexcept clauses (its
// __THROW) that these definitions do not repeat.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern "C" long syscall(long number, ...);
extern "C" pid_t fork();

namespace {

// Flags of openat, as the kernel takes them on every Linux architecture
// this runs on.
constexpr int kWriteOnly = 01;
constexpr int kCreate = 0100;
constexpr int kExclusive = 0200;
constexpr int kRenameNoReplace = 1;
constexpr int kCurrentFolder = -100;

// A number from the environment, or `none` when the variable is unset.
long long number_in(const char* variable, long long none) {
  const char* value = std::getenv(variable);
  return value ? std::atoll(value) : none;
}

struct Settings {
  long long room = number_in("KAVR_SHIM_COPY_ROOM", -1);
  bool deferred = std::getenv("KAVR_SHIM_COPY_DEFERRED") != nullptr;
  long long kill_at = number_in("KAVR_SHIM_KILL_AT_WRITE", 0);
  long long swap_at = number_in("KAVR_SHIM_SWAP_AT_WRITE", 0);
  const char* pause_at = std::getenv("KAVR_SHIM_PAUSE_AT");
  long long pause_after = number_in("KAVR_SHIM_PAUSE_AFTER", -1);
  const char* pause_file = std::getenv("KAVR_SHIM_PAUSE_FILE");
  const char* mode_ignored = std::getenv("KAVR_SHIM_MODE_IGNORED");
  const char* no_locks = std::getenv("KAVR_SHIM_NO_LOCKS");
  long long folder_sync = number_in("KAVR_SHIM_FOLDER_SYNC", 0);
  long long syncfs_error = number_in("KAVR_SHIM_SYNCFS", 0);
  const char* shut_out = std::getenv("KAVR_SHIM_SHUT_OUT");
  const char* steps = std::getenv("KAVR_SHIM_STEPS");
  const char* made = std::getenv("KAVR_SHIM_MADE");
  const char* renames = std::getenv("KAVR_SHIM_RENAMES");
  bool pause_aside = std::getenv("KAVR_SHIM_PAUSE_ASIDE") != nullptr;
  long long link_error = number_in("KAVR_SHIM_LINK_ERROR", EPERM);
  long long page_rename = number_in("KAVR_SHIM_PAGE_RENAME", 0);
  long long back_error = number_in("KAVR_SHIM_BACK_ERROR", 0);
  long long pause_at_rename = number_in("KAVR_SHIM_PAUSE_AT_RENAME", 0);
  long long new_write_fails = number_in("KAVR_SHIM_NEW_WRITE_FAILS", 0);
  long long new_close_fails = number_in("KAVR_SHIM_NEW_CLOSE_FAILS", 0);
  long long new_rename_fails = number_in("KAVR_SHIM_NEW_RENAME_FAILS", 0);
  bool copies_watched() const { return room >= 0 || kill_at > 0 || swap_at > 0; }
};

const Settings& settings() {
  static const Settings read;
  return read;
}

constexpr int kDescriptors = 4096;
std::atomic<bool> copies[kDescriptors];
// What the copies may still take, and the writes they had.
std::atomic<long long> room_left{-2};
std::atomic<long long> writes{0};
std::atomic<bool> paused{false};
// Per descriptor: 0 when it is no converter's new file, else 1 + the bytes
// written into it.
std::atomic<long long> new_files[kDescriptors];
// Per descriptor: opened at a name of the converter's new files.
std::atomic<bool> converter_named[kDescriptors];
// The writes, checked closes and renames of the converter's new files so far.
std::atomic<long long> new_writes{0};
std::atomic<long long> new_closes{0};
std::atomic<long long> new_renames{0};
// The folder and the page of the copy made last.
std::atomic<int> page_folder{-1};
char page_name[4096];


bool marked(int fd) { return fd >= 0 && fd < kDescriptors && copies[fd]; }

const char* last_part(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool copy_of_a_page(const char* path) { return path != nullptr && std::strstr(last_part(path), "_previous"); }

bool new_file_of_the_converter(const char* path) {
  return path != nullptr && std::strstr(last_part(path), ".kavr-new") != nullptr;
}

// Such a name, or "/proc/self/fd/N" where N was opened at one.
bool converter_name(const char* path) {
  constexpr char kReopened[] = "/proc/self/fd/";
  if (path == nullptr || std::strncmp(path, kReopened, sizeof kReopened - 1) != 0)
    return new_file_of_the_converter(path);
  const long fd = std::strtol(path + sizeof kReopened - 1, nullptr, 10);
  return fd >= 0 && fd < kDescriptors && converter_named[fd];
}

void unmark(int fd) {
  if (fd < 0 || fd >= kDescriptors) return;
  copies[fd] = false;
  new_files[fd] = 0;
  converter_named[fd] = false;
}

bool new_file(int fd) { return fd >= 0 && fd < kDescriptors && new_files[fd] > 0; }

// The access ACL of the file `fd` holds, as "u::rw-,u:4245:r--,g::---" ("-"
// for none), into `text`.
void acl_text(int fd, char* text, size_t size) {
  unsigned char raw[4 + 8 * 64];
  const long got = syscall(SYS_fgetxattr, fd, "system.posix_acl_access", raw, sizeof raw);
  size_t used = 0;
  text[0] = '\0';
  for (long at = 4; at + 8 <= got && used + 32 < size; at += 8) {
    const unsigned tag = raw[at] | raw[at + 1] << 8;
    const unsigned bits = raw[at + 2];
    const unsigned id = raw[at + 4] | raw[at + 5] << 8 | raw[at + 6] << 16 | static_cast<unsigned>(raw[at + 7]) << 24;
    const char kind = tag <= 0x02 ? 'u' : tag <= 0x08 ? 'g' : tag == 0x10 ? 'm' : 'o';
    char named[16] = "";
    if (tag == 0x02 || tag == 0x08) std::snprintf(named, sizeof named, "%u", id);
    used += static_cast<size_t>(std::snprintf(text + used, size - used, "%s%c:%s:%c%c%c", used ? "," : "", kind, named,
                                              bits & 4 ? 'r' : '-', bits & 2 ? 'w' : '-', bits & 1 ? 'x' : '-'));
  }
  if (used == 0) std::snprintf(text, size, "-");
}

// Whether the user and group of KAVR_SHIM_SHUT_OUT, in a child process, can
// open the file `fd` holds for reading: " shut out", " READABLE", or "" where
// no user is given.
const char* shut_out_verdict(int fd) {
  const Settings& watched = settings();
  if (!watched.shut_out) return "";
  const unsigned long user = std::strtoul(watched.shut_out, nullptr, 10);
  const char* colon = std::strchr(watched.shut_out, ':');
  const unsigned long group = colon ? std::strtoul(colon + 1, nullptr, 10) : user;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const pid_t child = fork();
  if (child == 0) {
    const gid_t groups[] = {static_cast<gid_t>(group)};
    if (syscall(SYS_setgroups, 1, groups) != 0 || syscall(SYS_setgid, group) != 0 || syscall(SYS_setuid, user) != 0)
      syscall(SYS_exit_group, 2);
    syscall(SYS_exit_group, syscall(SYS_openat, kCurrentFolder, path, 0) >= 0 ? 1 : 0);
  }
  int status = 0;
  if (child > 0) syscall(SYS_wait4, child, &status, 0, nullptr);
  return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0   ? " shut out"
         : child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 1 ? " READABLE"
                                                                      : " NOT CHECKED";
}

// The step `call` on the converter's new file `fd`, into KAVR_SHIM_STEPS.
void record_step(int fd, const char* call) {
  const Settings& watched = settings();
  if (!watched.steps || !new_file(fd)) return;
  const int error = errno;
  struct stat status {};
  syscall(SYS_fstat, fd, &status);
  char acl[1024];
  acl_text(fd, acl, sizeof acl);
  char line[1200];
  const int length = std::snprintf(line, sizeof line, "%s %04o %s%s\n", call,
                                   static_cast<unsigned>(status.st_mode & 07777), acl, shut_out_verdict(fd));
  constexpr int kAppend = 02000;
  const int steps = static_cast<int>(syscall(SYS_openat, kCurrentFolder, watched.steps, kWriteOnly | kCreate | kAppend, 0600));
  if (steps >= 0) {
    syscall(SYS_write, steps, line, static_cast<size_t>(length));
    syscall(SYS_close, steps);
  }
  errno = error;
}

// The file `path` that `fd` holds, just made, into KAVR_SHIM_MADE.
void record_made(int fd, const char* path) {
  const Settings& watched = settings();
  if (!watched.made) return;
  const int error = errno;
  struct stat status {};
  syscall(SYS_fstat, fd, &status);
  char line[4200];
  const int length = std::snprintf(line, sizeof line, "%s %04o\n", last_part(path),
                                   static_cast<unsigned>(status.st_mode & 07777));
  constexpr int kAppend = 02000;
  const int made = static_cast<int>(syscall(SYS_openat, kCurrentFolder, watched.made, kWriteOnly | kCreate | kAppend, 0600));
  if (made >= 0) {
    if (length > 0)
      syscall(SYS_write, made, line, static_cast<size_t>(length < static_cast<int>(sizeof line) ? length : sizeof line - 1));
    syscall(SYS_close, made);
  }
  errno = error;
}

void mark(int fd, int folder, const char* path, int flags) {
  if (!settings().copies_watched() || fd < 0 || fd >= kDescriptors) return;
  if ((flags & (kCreate | kExclusive)) != (kCreate | kExclusive) || !copy_of_a_page(path)) return;
  copies[fd] = true;
  long long unset = -2;
  room_left.compare_exchange_strong(unset, settings().room);
  // "<stem>.htm" from ".<stem>_previous....kavr-new" or "<stem>_previous...".
  const char* name = last_part(path);
  if (*name == '.') ++name;
  const std::size_t stem = static_cast<std::size_t>(std::strstr(name, "_previous") - name);
  if (stem + 5 > sizeof page_name) return;
  std::memcpy(page_name, name, stem);
  std::strcpy(page_name + stem, ".htm");
  page_folder = folder;
}

// The mode that follows the flags of an open that may make a file (O_CREAT,
// O_TMPFILE).
mode_t mode_of(int flags, va_list rest) {
  constexpr int kTemporary = 020200000;
  return (flags & kCreate) || (flags & kTemporary) == kTemporary ? va_arg(rest, mode_t) : 0;
}

struct Identity {
  unsigned long long device = 0, inode = 0;
};

Identity identity_of(int fd) {
  struct stat status {};
  if (syscall(SYS_fstat, fd, &status) != 0) return {};
  return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

// Files (device and inode) noted for their closes.
class Files {
 public:
  void note(int fd) {
    const Identity file = identity_of(fd);
    const int at = count_.fetch_add(1);
    if (at >= kMost) return;
    device_[at] = file.device;
    inode_[at] = file.inode;
  }
  bool holds(int fd) const {
    if (count_ == 0) return false;
    const Identity file = identity_of(fd);
    const int count = count_ < kMost ? count_.load() : kMost;
    for (int at = 0; at < count; ++at)
      if (device_[at] == file.device && inode_[at] == file.inode) return true;
    return false;
  }

 private:
  static constexpr int kMost = 256;
  std::atomic<unsigned long long> device_[kMost];
  std::atomic<unsigned long long> inode_[kMost];
  std::atomic<int> count_{0};
};

// Those that lost bytes, and the converter's new files made.
Files lost_files;
Files made_new_files;

int open_at(int folder, const char* path, int flags, mode_t mode) {
  const bool converter_named_path = converter_name(path);
  const int fd = static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
  if (fd >= 0 && (flags & (kCreate | kExclusive)) == (kCreate | kExclusive)) record_made(fd, path);
  unmark(fd);
  mark(fd, folder, path, flags);
  if (fd >= 0 && fd < kDescriptors) converter_named[fd] = converter_named_path;
  if (fd >= 0 && fd < kDescriptors && (flags & (kCreate | kExclusive)) == (kCreate | kExclusive) &&
      new_file_of_the_converter(path)) {
    new_files[fd] = 1;
    if (settings().new_close_fails > 0) made_new_files.note(fd);
    if (settings().mode_ignored)
      syscall(SYS_fchmod, fd, static_cast<mode_t>(std::strtol(settings().mode_ignored, nullptr, 8)));
    record_step(fd, "made");
  }
  return fd;
}

// A file named `path` in `folder`, of other content, takes the name `path`.
void swap_in_another_file(int folder, const char* path) {
  char spare[4096];
  if (std::strlen(path) + 7 > sizeof spare) return;
  std::strcpy(spare, path);
  std::strcat(spare, ".other");
  const int fd = static_cast<int>(syscall(SYS_openat, folder, spare, kWriteOnly | kCreate | kExclusive, 0666));
  if (fd < 0) return;
  const char text[] = "another file\n";
  syscall(SYS_write, fd, text, sizeof text - 1);
  syscall(SYS_close, fd);
  syscall(SYS_renameat2, folder, spare, folder, path, 0);
}

bool holds(const void* buffer, size_t size, const char* text) {
  const size_t length = std::strlen(text);
  return length > 0 && memmem(buffer, size, text, length) != nullptr;
}

// Makes the pause file and waits, a millisecond at a time, until it is gone.
void pause_here(const char* file) {
  const int fd = static_cast<int>(syscall(SYS_openat, kCurrentFolder, file, kWriteOnly | kCreate, 0600));
  if (fd >= 0) syscall(SYS_close, fd);
  const timespec millisecond{0, 1000000};
  while (syscall(SYS_faccessat, kCurrentFolder, file, 0, 0) == 0) syscall(SYS_nanosleep, &millisecond, nullptr);
}

// A write of a copy: room, kill and swap.
ssize_t write_copy(int fd, const void* buffer, size_t size) {
  const long long number = ++writes;
  if (number == settings().swap_at && page_folder >= 0) swap_in_another_file(page_folder, page_name);
  if (number == settings().kill_at) {
    syscall(SYS_write, fd, buffer, size / 2);
    syscall(SYS_kill, syscall(SYS_getpid), SIGKILL);
  }
  if (room_left < 0) return static_cast<ssize_t>(syscall(SYS_write, fd, buffer, size));
  const size_t left = static_cast<size_t>(room_left.load());
  const size_t fits = left < size ? left : size;
  if (fits == 0 && size > 0 && !settings().deferred) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t written = fits == 0 ? 0 : static_cast<ssize_t>(syscall(SYS_write, fd, buffer, fits));
  if (written > 0) room_left -= written;
  if (!settings().deferred || written < 0) return written;
  // Taken, as far as the caller can tell, and lost.
  if (static_cast<size_t>(written) < size) lost_files.note(fd);
  return static_cast<ssize_t>(size);
}

// Whether KAVR_SHIM_RENAMES lets a call through: a no-replace rename
// (`second_names` false) or a second name.
bool let_through(bool second_names) {
  const char* renames = settings().renames;
  return renames != nullptr &&
         (std::strcmp(renames, "all") == 0 || (!second_names && std::strcmp(renames, "no_links") == 0));
}

// The result of a call that gave the name `to`, after the pause for a page
// set aside.
int after_naming(int done, const char* to) {
  const Settings& watched = settings();
  if (done == 0 && watched.pause_aside && watched.pause_file && copy_of_a_page(to) && !new_file_of_the_converter(to) &&
      !paused.exchange(true))
    pause_here(watched.pause_file);
  return done;
}

// The errno with which KAVR_SHIM_PAGE_RENAME or KAVR_SHIM_BACK_ERROR fail
// the call that gives `from` the name `to`, 0 for none.
int refused_naming(const char* from, const char* to, bool second_name) {
  const Settings& watched = settings();
  if (watched.page_rename != 0 && !second_name && std::strstr(last_part(from), ".htm.kavr-new") != nullptr &&
      !copy_of_a_page(to))
    return static_cast<int>(watched.page_rename);
  if (watched.back_error != 0 && copy_of_a_page(from) && !copy_of_a_page(to))
    return static_cast<int>(watched.back_error);
  return 0;
}

}  // namespace

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned int flags) {
  if (const int refused = refused_naming(from, to, false); refused != 0) {
    errno = refused;
    return -1;
  }
  if (flags == 0 || let_through(false))
    return after_naming(static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, flags)), to);
  if (std::getenv("KAVR_SHIM_SWAP_PAGE")) {
    if (flags == kRenameNoReplace && copy_of_a_page(to)) swap_in_another_file(from_folder, from);
    return after_naming(static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, flags)), to);
  }
  errno = std::getenv("KAVR_SHIM_NAMES_TAKEN") ? EEXIST : EINVAL;
  return -1;
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  if (const int refused = refused_naming(from, to, false); refused != 0) {
    errno = refused;
    return -1;
  }
  const Settings& watched = settings();
  const bool new_file_renamed = new_file_of_the_converter(from) && !new_file_of_the_converter(to);
  const long long number = new_file_renamed ? ++new_renames : 0;
  if (number > 0 && number == watched.new_rename_fails) {
    errno = EIO;
    return -1;
  }
  const int done = after_naming(static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, 0)), to);
  if (done == 0 && number > 0 && number == watched.pause_at_rename && watched.pause_file && !paused.exchange(true))
    pause_here(watched.pause_file);
  return done;
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  if (const int refused = refused_naming(from, to, true); refused != 0) {
    errno = refused;
    return -1;
  }
  if (let_through(true))
    return after_naming(static_cast<int>(syscall(SYS_linkat, from_folder, from, to_folder, to, flags)), to);
  errno = static_cast<int>(settings().link_error);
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
  const Settings& watched = settings();
  if (watched.pause_at && watched.pause_file && !paused && holds(buffer, size, watched.pause_at) &&
      !paused.exchange(true))
    pause_here(watched.pause_file);
  if (marked(fd)) return write_copy(fd, buffer, size);
  if (new_file(fd) && ++new_writes == watched.new_write_fails) {
    errno = EIO;
    return -1;
  }
  const ssize_t written = static_cast<ssize_t>(syscall(SYS_write, fd, buffer, size));
  if (written > 0 && fd >= 0 && fd < kDescriptors && new_files[fd] > 0) {
    const int error = errno;
    new_files[fd] += written;
    if (watched.pause_after >= 0 && watched.pause_file && new_files[fd] - 1 > watched.pause_after &&
        !paused.exchange(true))
      pause_here(watched.pause_file);
    errno = error;
  }
  return written;
}

extern "C" int fsync(int fd) {
  if (marked(fd) && settings().deferred) {
    errno = EINVAL;
    return -1;
  }
  struct stat status {};
  if (settings().folder_sync != 0 && syscall(SYS_fstat, fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    errno = static_cast<int>(settings().folder_sync);
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int syncfs(int fd) {
  if (settings().syncfs_error != 0) {
    errno = static_cast<int>(settings().syncfs_error);
    return -1;
  }
  return static_cast<int>(syscall(SYS_syncfs, fd));
}

extern "C" int fchmod(int fd, mode_t mode) {
  if (settings().mode_ignored) {
    errno = EPERM;
    return -1;
  }
  const int done = static_cast<int>(syscall(SYS_fchmod, fd, mode));
  record_step(fd, "fchmod");
  return done;
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) {
  const int done = static_cast<int>(syscall(SYS_fchown, fd, owner, group));
  record_step(fd, "fchown");
  return done;
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  const int done = static_cast<int>(syscall(SYS_fsetxattr, fd, name, value, size, flags));
  record_step(fd, "fsetxattr");
  return done;
}

extern "C" int fremovexattr(int fd, const char* name) {
  const int done = static_cast<int>(syscall(SYS_fremovexattr, fd, name));
  record_step(fd, "fremovexattr");
  return done;
}

extern "C" int flock(int fd, int operation) {
  const char* no_locks = settings().no_locks;
  if (no_locks && (std::strcmp(no_locks, "all") == 0 || (fd >= 0 && fd < kDescriptors && converter_named[fd]))) {
    errno = ENOLCK;
    return -1;
  }
  return static_cast<int>(syscall(SYS_flock, fd, operation));
}

extern "C" int close(int fd) {
  // A second descriptor of a converter's new file: its checked close.
  const bool report_lost = (settings().deferred && lost_files.holds(fd)) ||
                           (settings().new_close_fails > 0 && !new_file(fd) && made_new_files.holds(fd) &&
                            ++new_closes == settings().new_close_fails);
  unmark(fd);
  const int closed = static_cast<int>(syscall(SYS_close, fd));
  if (closed == 0 && report_lost) {
    errno = EIO;
    return -1;
  }
  return closed;
}
