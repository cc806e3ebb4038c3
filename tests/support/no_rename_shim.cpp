// Preloaded (LD_PRELOAD) into the core program by end-to-end tests: a file
// system that can neither rename without replacing nor give a file a second
// name, as exFAT through FUSE answers. renameat2 with a flag fails with
// EINVAL and linkat with EPERM; a plain rename still works. With
// KAVR_SHIM_NAMES_TAKEN set, every no-replace rename finds its name taken
// instead (EEXIST), as when another process keeps making the names tried.
//
// No system header declares the two functions here: theirs would carry
// noexcept clauses (glibc's __THROW) that these definitions do not repeat.
#include <sys/syscall.h>

#include <cerrno>
#include <cstdlib>

extern "C" long syscall(long number, ...);

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned int flags) {
  if (flags == 0) return static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, 0));
  errno = std::getenv("KAVR_SHIM_NAMES_TAKEN") ? EEXIST : EINVAL;
  return -1;
}

extern "C" int linkat(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}
