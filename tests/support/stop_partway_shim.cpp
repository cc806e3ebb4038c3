// Preloaded (LD_PRELOAD) into the core program by end-to-end tests: stops a
// conversion partway at a point of the test's choosing, so that the test
// kills it there (SIGKILL, as a power cut) without timing anything. With
// KAVR_SHIM_STOP_AT=<bytes> and KAVR_SHIM_STOP_MARK=<path> set, once a write
// leaves the converter's new file (a name holding ".kavr-new", or a file
// with no name, as O_TMPFILE makes) at least that long, the process makes
// the file <path> and stops itself (SIGSTOP). The test waits for that file,
// looks, and kills the stopped process. Every write goes through unchanged.
//
// As in no_rename_shim.cpp, no header that declares write is included; the
// system is called through syscall alone.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" long syscall(long number, ...);

namespace {

// As the kernel takes them on every Linux architecture this runs on.
constexpr int kSigStop = 19;
constexpr int kHere = -100;                          // AT_FDCWD
constexpr int kWriteOnlyCreate = 01 | 0100 | 01000;  // O_WRONLY | O_CREAT | O_TRUNC

// Whether `fd` is the converter's new file, at least `bytes` long.
bool new_file_past(int fd, long long bytes) {
  struct stat status {};
  if (syscall(SYS_fstat, fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < bytes) return false;
  if (status.st_nlink == 0) return true;
  char link[64], name[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const long length = syscall(SYS_readlinkat, kHere, link, name, sizeof name - 1);
  if (length <= 0) return false;
  name[length] = '\0';
  return std::strstr(name, ".kavr-new") != nullptr;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t size) {
  const ssize_t written = static_cast<ssize_t>(syscall(SYS_write, fd, buffer, size));
  const char* at = std::getenv("KAVR_SHIM_STOP_AT");
  const char* mark = std::getenv("KAVR_SHIM_STOP_MARK");
  if (written <= 0 || at == nullptr || mark == nullptr || !new_file_past(fd, std::atoll(at))) return written;
  const long made = syscall(SYS_openat, kHere, mark, kWriteOnlyCreate, 0644);
  if (made >= 0) syscall(SYS_close, made);
  syscall(SYS_kill, syscall(SYS_getpid), kSigStop);
  return written;
}
