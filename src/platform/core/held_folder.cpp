// The held folder over the *at() calls of the system: every name is looked
// up relative to a descriptor, parts one at a time, with O_NOFOLLOW.
#include "platform/core/held_folder.h"

#include "platform/core/carried_identity.h"
#include "platform/core/files.h"
#include "platform/core/new_file.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

// Attempts at a name another process keeps changing; then the call fails.
constexpr int kAttempts = 8;

int retry_open_at(int folder, const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(folder, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The parts of a relative path; false for "..", which would leave the folder.
bool split(const std::string& relative, std::vector<std::string>& parts) {
    std::string part;
    for (std::size_t i = 0; i <= relative.size(); ++i) {
        if (i == relative.size() || relative[i] == '/') {
            if (part == "..") return false;
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
        } else {
            part += relative[i];
        }
    }
    return true;
}

// The part of `last` that a spare name beside it holds.
std::string spare_stem(const std::string& last) { return "." + last.substr(0, 200) + ".kavr"; }

// A fresh name beside `last` for a file that is to replace it.
std::string spare_name(const std::string& last) {
    static std::atomic<unsigned> counter{0};
    return spare_stem(last) + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// A descriptor (O_PATH) of the entry `last` of `folder` as it is, a link
// taken as itself; an empty regular file is made first, with `mode` (which
// the umask narrows), when there is none. `st` receives the entry's status,
// and `made`, when given, whether the entry is the file made here.
// -1 on failure.
int pin_entry(int folder, const std::string& last, struct stat& st, mode_t mode = 0666, bool* made = nullptr) {
    FileIdentity new_file;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int pinned = retry_open_at(folder, last.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (pinned >= 0) {
            if (::fstat(pinned, &st) == 0) {
                if (made) *made = new_file.known() && identity_from(st) == new_file;
                return pinned;
            }
            ::close(pinned);
            return -1;
        }
        if (errno != ENOENT) return -1;
        const int fresh =
            retry_open_at(folder, last.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fresh >= 0) {
            struct stat status {};
            if (::fstat(fresh, &status) == 0) new_file = identity_from(status);
            ::close(fresh);
        } else if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// Copies what is left to read of `from` into `to`; false with errno set by
// the call that failed.
bool copy_between(int from, int to) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        if (!write_all(to, buffer, static_cast<size_t>(got))) return false;
    }
}

bool copy_content(int from_pinned, int to) {
    const int from = ::open(descriptor_path(from_pinned).c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    const bool ok = copy_between(from, to);
    ::close(from);
    return ok;
}

enum class Move { done, taken, unsupported, failed };

// Gives the entry `from` the name `to`, never replacing an entry there.
// `error` receives errno when it is not done.
Move move_noreplace(int from_folder, const char* from, int to_folder, const char* to, int& error) {
    if (::renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) return Move::done;
    error = errno;
    if (error == EEXIST) return Move::taken;
    if (!unsupported_here(error)) return Move::failed;
    // A file system without the flag: a second name, which fails where an
    // entry is, then the first one goes.
    if (::linkat(from_folder, from, to_folder, to, 0) == 0) {
        ::unlinkat(from_folder, from, 0);
        return Move::done;
    }
    error = errno;
    if (error == EEXIST) return Move::taken;
    return unsupported_here(error) ? Move::unsupported : Move::failed;
}

FileIdentity entry_at(int folder, const char* name) {
    struct stat st {};
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? identity_from(st) : FileIdentity{};
}

// The regular file `from`, when it is `expected`, copied to the new name `to`
// so that a kill at any moment leaves at `to` nothing or the whole copy: `to`
// is reserved with an empty file, the copy written under aside_copy_name(to),
// private until it is whole and synced, then renamed onto the reservation
// while that is still the one made here. Both are locked while this runs, so
// that what a kill leaves is told from a live copy (clear_leftover). Another
// file found at `from`, before or during the copy, is copied in its stead.
HeldFolder::AsideResult copy_aside(int from_folder, const char* from, int to_folder, const char* to,
                                   const FileIdentity& expected) {
    HeldFolder::AsideResult result;
    NewFile reservation;
    if (const int error = reservation.create(to_folder, to, 0600); error != 0) {
        result.error = error;
        if (error == EEXIST) result.way = HeldFolder::Aside::name_taken;
        return result;
    }
    const std::string temporary = aside_copy_name(to);
    NewFile copy;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Not blocking: whatever the name leads to by now, a pipe is never waited on.
        const int source = retry_open_at(from_folder, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (source < 0) {
            result.error = errno;
            return result;
        }
        struct stat st {};
        if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(source);
            return result;
        }
        const bool other = identity_from(st) != expected;
        int error = copy.create(to_folder, temporary, 0600);
        if (error == EEXIST) {
            // Not this run's copy, and no leftover that could be cleared.
            ::close(source);
            result.way = HeldFolder::Aside::name_taken;
            return result;
        }
        if (error == 0 && !copy_between(source, copy.descriptor())) error = errno;
        // Private while it was written; then the file's own group, ACL and
        // bits, as the file kept.
        CarriedIdentity carried;
        if (error == 0 &&
            !carry_identity(copy.descriptor(), descriptor_path(source), st, "the copy \"" + temporary + "\"", carried)) {
            error = carried.error;
            result.failure = carried.failure;
        }
        ::close(source);
        if (error == 0 && result.failure.empty()) error = copy.finish();
        if (error != 0 || !result.failure.empty()) {
            // Another file that took the name meanwhile is the one left as it is.
            const FileIdentity now = entry_at(from_folder, from);
            const bool taken_meanwhile = now.known() && now != identity_from(st);
            result.way = other || taken_meanwhile ? HeldFolder::Aside::other_not_copied : HeldFolder::Aside::failed;
            result.error = error;
            return result;
        }
        // Another file took the name meanwhile: that one is copied instead.
        if (entry_at(from_folder, from) != identity_from(st)) continue;
        if (!reservation.still_named()) {
            result.way = HeldFolder::Aside::name_taken;
            return result;
        }
        if (::renameat(to_folder, temporary.c_str(), to_folder, to) != 0) {
            result.error = errno;
            return result;
        }
        const FileIdentity kept = copy.identity();
        // The rename lasts through a crash only once the folder is synced: a
        // copy that may yet fall back to its own name is no kept page.
        if (::fsync(to_folder) != 0 && !no_sync_here(errno)) {
            result.error = errno;
            result.way = other ? HeldFolder::Aside::other_not_copied : HeldFolder::Aside::failed;
            if (entry_at(to_folder, to) == kept) ::unlinkat(to_folder, to, 0);
            return result;
        }
        copy.keep();
        reservation.keep();
        result.notes = carried.notes;
        if (other) {
            result.way = HeldFolder::Aside::other_copied;
        } else {
            result.way = HeldFolder::Aside::copied;
            result.kept = kept;
        }
        return result;
    }
    return result;
}

}  // namespace

FileIdentity identity_of(const char* path) {
    struct stat st {};
    if (path == nullptr || ::stat(path, &st) != 0) return {};
    return identity_from(st);
}

int pin_regular_file(const char* path, FileIdentity* identity) {
    if (path == nullptr || *path == '\0') return -1;
    const int fd = ::open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -2;
    }
    if (identity) *identity = identity_from(st);
    return fd;
}

std::string descriptor_path(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

namespace {
const std::string kAsideCopyEnd = ".kavr-new";
}  // namespace

std::string aside_copy_name(const std::string& to, long number) {
    return "." + to + kAsideCopyEnd + (number > 1 ? "-" + std::to_string(number) : std::string());
}

std::string aside_copy_target(const std::string& name, long* number) {
    std::string unnumbered = name;
    long found = 1;
    const std::size_t dash = name.find_last_of('-');
    if (dash != std::string::npos && dash + 1 < name.size() && dash + 10 >= name.size() && name[dash + 1] != '0' &&
        name.find_first_not_of("0123456789", dash + 1) == std::string::npos) {
        found = std::stol(name.substr(dash + 1));
        unnumbered = name.substr(0, dash);
        if (found < 2) return {};
    }
    if (unnumbered.size() <= 1 + kAsideCopyEnd.size() || unnumbered[0] != '.' || !unnumbered.ends_with(kAsideCopyEnd))
        return {};
    if (number) *number = found;
    return unnumbered.substr(1, unnumbered.size() - 1 - kAsideCopyEnd.size());
}

std::string spare_target(const std::string& name) {
    static const std::string mark = ".kavr";
    const std::size_t at = name.rfind(mark);
    if (name.size() < 2 || name[0] != '.' || at == std::string::npos || at < 2) return {};
    const std::string rest = name.substr(at + mark.size());
    const std::size_t underscore = rest.find('_');
    const auto digits = [](const std::string& part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
    };
    if (underscore == std::string::npos || !digits(rest.substr(0, underscore)) || !digits(rest.substr(underscore + 1)))
        return {};
    return name.substr(1, at - 1);
}

bool is_spare_name(const std::string& name, const std::string& last) {
    const std::string target = spare_target(name);
    return !target.empty() && target == last.substr(0, 200);
}

HeldFolder::~HeldFolder() { close(); }

int open_folder_for_files(int at, const char* path) {
    const int held = retry_open_at(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Files are made and opened in it by name, which takes search permission
    // alone: a folder the user may write but not list is held for that.
    if (held < 0 && errno == EACCES) return retry_open_at(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return held;
}

int make_folder_at(int at, const char* name, mode_t mode) {
    if (::mkdirat(at, name, mode) != 0) return -1;
    struct stat made {};
    const bool known = ::fstatat(at, name, &made, AT_SYMLINK_NOFOLLOW) == 0;
    const int held = retry_open_at(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (held >= 0 || !known) return held;
    const int error = errno;
    struct stat now {};
    if (::fstatat(at, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && identity_from(now) == identity_from(made))
        ::unlinkat(at, name, AT_REMOVEDIR);
    errno = error;
    return -1;
}

bool held_for_search(int folder) {
    const int flags = ::fcntl(folder, F_GETFL);
    return flags != -1 && (flags & O_PATH) != 0;
}

bool HeldFolder::open(const char* path) {
    close();
    if (path == nullptr || *path == '\0') return false;
    fd_ = open_folder_for_files(AT_FDCWD, path);
    return fd_ >= 0;
}

bool HeldFolder::adopt(int descriptor) {
    close();
    struct stat st {};
    if (descriptor < 0) return false;
    if (::fstat(descriptor, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(descriptor);
        return false;
    }
    fd_ = descriptor;
    return true;
}

void HeldFolder::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

FileIdentity HeldFolder::identity() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
    return identity_from(st);
}

bool HeldFolder::removed() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink == 0;
}

Lock HeldFolder::try_lock() { return fd_ < 0 ? Lock::failed : lock_descriptor(fd_, LOCK_EX | LOCK_NB); }

int HeldFolder::open_folder(const std::string& relative, bool make, std::vector<FileIdentity>* made) {
    std::vector<std::string> parts;
    if (fd_ < 0 || !split(relative, parts)) return -1;
    int current = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    for (const std::string& part : parts) {
        if (current < 0) return -1;
        int next = -1;
        for (int attempt = 0; attempt < kAttempts && next < 0; ++attempt) {
            next = retry_open_at(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next >= 0 || !make) break;
            if (errno == ENOENT) {
                if (::mkdirat(current, part.c_str(), 0777) == 0 && made) {
                    struct stat st {};
                    if (::fstatat(current, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                        made->push_back(identity_from(st));
                }
                continue;
            }
            // A link where a folder belongs is replaced, never followed.
            struct stat st {};
            if (::fstatat(current, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                ::unlinkat(current, part.c_str(), 0);
                continue;
            }
            break;
        }
        ::close(current);
        current = next;
    }
    return current;
}

int HeldFolder::open_parent(const std::string& relative, bool make, std::string& last,
                            std::vector<FileIdentity>* made) {
    const std::size_t slash = relative.find_last_of('/');
    last = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return -1;
    return open_folder(slash == std::string::npos ? std::string() : relative.substr(0, slash), make, made);
}

int HeldFolder::pin_for_writing(const std::string& relative, bool keep_content, FileIdentity* identity,
                                std::vector<FileIdentity>* made, bool private_file) {
    std::string last;
    const int folder = open_parent(relative, true, last, made);
    if (folder < 0) return -1;
    int result = -1;
    int error = 0;
    for (int attempt = 0; attempt < kAttempts && result < 0; ++attempt) {
        struct stat st {};
        bool made_here = false;
        const int pinned = pin_entry(folder, last, st, private_file ? 0600 : 0666, &made_here);
        if (pinned < 0) {
            error = errno;
            break;
        }
        // A private file is taken as it stands only where no one else can
        // hold it open: made just now, or the user's own giving nobody else
        // any access. Another member's file in a group folder, or a copy an
        // older run left readable, may be open elsewhere: a new file takes
        // its name, and the file itself stays as it is.
        const bool closed_to_others = made_here || (st.st_uid == ::geteuid() && (st.st_mode & 077) == 0);
        if (S_ISREG(st.st_mode) && st.st_nlink == 1 && (!private_file || closed_to_others)) {
            if (identity) *identity = identity_from(st);
            result = pinned;
            break;
        }
        if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode)) {
            ::close(pinned);
            error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            break;
        }
        // A link, a file with other names, or one a private file may not
        // be: a new file takes the name. In place of a file it is that
        // file's owner's only until it has taken the file's identity, as the
        // file it replaces; in place of a link, where no file of the folder
        // stood, it is any new file. A private file stays its owner's only
        // and takes no other identity. It is locked while it lives, so that
        // what a kill leaves of it is told from a live one (clear_leftover).
        const bool file = S_ISREG(st.st_mode);
        NewFile fresh;
        error = fresh.create(folder, spare_name(last), file || private_file ? 0600 : 0666);
        bool replaced = error == 0;
        CarriedIdentity carried;
        if (replaced && file && !private_file &&
            !carry_identity(fresh.descriptor(), descriptor_path(pinned), st, "the new file", carried)) {
            replaced = false;
            error = carried.error != 0 ? carried.error : EPERM;
        }
        if (replaced && keep_content && file && !copy_content(pinned, fresh.descriptor())) {
            replaced = false;
            error = errno;
        }
        ::close(pinned);
        if (replaced && ::renameat(folder, fresh.name().c_str(), folder, last.c_str()) != 0) {
            replaced = false;
            error = errno;
        }
        // A file that did not take the name goes with `fresh`.
        if (!replaced) break;
        if (private_file) {
            // Taken as made, whatever owner and bits the file system shows
            // for it (one for every file through FUSE).
            result = ::open(descriptor_path(fresh.descriptor()).c_str(), O_PATH | O_CLOEXEC);
            error = result < 0 ? errno : 0;
            if (result >= 0 && identity) *identity = fresh.identity();
            fresh.keep();
            break;
        }
        fresh.keep();
    }
    ::close(folder);
    errno = error;
    return result;
}

int HeldFolder::pin_for_reading(const std::string& relative, FileIdentity* identity) {
    std::string last;
    const int folder = open_parent(relative, false, last);
    if (folder < 0) return -1;
    const int pinned = retry_open_at(folder, last.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    ::close(folder);
    if (pinned < 0) return -1;
    struct stat st {};
    if (::fstat(pinned, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(pinned);
        return -2;
    }
    if (identity) *identity = identity_from(st);
    return pinned;
}

int HeldFolder::pin_in_place(const std::string& relative, OtherNames other_names, struct stat* status) {
    std::string last;
    const int folder = open_parent(relative, false, last);
    if (folder < 0) return -1;
    struct stat st {};
    int pinned = pin_entry(folder, last, st);
    ::close(folder);
    if (pinned < 0) return -1;
    if (status) *status = st;
    const bool other_names_taken = st.st_nlink <= 1 || (other_names == OtherNames::own && st.st_uid == ::geteuid());
    if (!S_ISREG(st.st_mode) || !other_names_taken) {
        ::close(pinned);
        pinned = -2;
    }
    return pinned;
}

bool HeldFolder::remove_file(const std::string& relative, const FileIdentity& expected) {
    std::string last;
    const int folder = open_parent(relative, false, last);
    if (folder < 0) return errno == ENOENT;
    struct stat st {};
    bool removed;
    if (::fstatat(folder, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        removed = errno == ENOENT;
    else if (S_ISDIR(st.st_mode) || (expected.known() && identity_from(st) != expected))
        removed = false;
    else
        removed = ::unlinkat(folder, last.c_str(), 0) == 0 || errno == ENOENT;
    ::close(folder);
    return removed;
}

bool HeldFolder::remove_folder(const std::string& relative, const FileIdentity& expected) {
    std::string last;
    const int folder = open_parent(relative, false, last);
    if (folder < 0) return false;
    struct stat st {};
    const bool removed = ::fstatat(folder, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
                         identity_from(st) == expected && ::unlinkat(folder, last.c_str(), AT_REMOVEDIR) == 0;
    ::close(folder);
    return removed;
}

bool HeldFolder::clear_leftover(const std::string& relative) { return clear_leftover(relative, ::geteuid()); }

template <typename Call>
bool HeldFolder::in_parent(const std::string& relative, Call call) {
    std::string last;
    const int folder = open_parent(relative, false, last);
    if (folder < 0) return false;
    const bool done = call(folder, last);
    ::close(folder);
    return done;
}

bool HeldFolder::clear_leftover(const std::string& relative, uid_t owner) {
    return in_parent(relative, [&](int folder, const std::string& last) {
        return platform::clear_leftover(folder, last, owner);
    });
}

bool HeldFolder::clear_leftover_folder(const std::string& relative, uid_t owner) {
    return in_parent(relative, [&](int folder, const std::string& last) {
        return platform::clear_leftover_folder(folder, last, owner);
    });
}

int HeldFolder::make_folder(const std::string& relative, mode_t mode) {
    std::string last;
    const int folder = open_parent(relative, false, last);
    if (folder < 0) return -1;
    const int made = make_folder_at(folder, last.c_str(), mode);
    const int error = errno;
    ::close(folder);
    errno = error;
    return made;
}

bool HeldFolder::owner_shown(const std::string& relative, uid_t& owner) {
    return in_parent(relative, [&](int folder, const std::string& last) {
        return platform::owner_shown(folder, last, owner);
    });
}

FileIdentity HeldFolder::entry_identity(const std::string& relative) {
    std::string last;
    const int folder = open_parent(relative, false, last);
    if (folder < 0) return {};
    struct stat st {};
    const bool found = ::fstatat(folder, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(folder);
    return found ? identity_from(st) : FileIdentity{};
}

bool HeldFolder::rename(const std::string& from, const std::string& to, int* error) {
    std::string from_last, to_last;
    int failure = 0;
    errno = 0;
    const int from_folder = open_parent(from, false, from_last);
    const int to_folder = from_folder < 0 ? -1 : open_parent(to, false, to_last);
    if (to_folder < 0) failure = errno != 0 ? errno : ENOENT;
    const bool renamed =
        to_folder >= 0 &&
        move_noreplace(from_folder, from_last.c_str(), to_folder, to_last.c_str(), failure) == Move::done;
    if (to_folder >= 0) ::close(to_folder);
    if (from_folder >= 0) ::close(from_folder);
    if (!renamed && error) *error = failure;
    return renamed;
}

int HeldFolder::replace_entry(const std::string& from, const std::string& to) {
    std::string from_last, to_last;
    const int from_folder = open_parent(from, false, from_last);
    if (from_folder < 0) return errno;
    const int to_folder = open_parent(to, false, to_last);
    int error = to_folder < 0 ? errno : 0;
    struct stat st {};
    if (error == 0 && ::fstatat(to_folder, to_last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        error = EISDIR;
    if (error == 0 && ::renameat(from_folder, from_last.c_str(), to_folder, to_last.c_str()) != 0) error = errno;
    if (to_folder >= 0) ::close(to_folder);
    ::close(from_folder);
    return error;
}

HeldFolder::AsideResult HeldFolder::set_aside(const std::string& from, const std::string& to,
                                              const FileIdentity& expected) {
    AsideResult result;
    std::string from_last, to_last;
    const int from_folder = open_parent(from, false, from_last);
    if (from_folder < 0) {
        result.error = errno;
        return result;
    }
    const int to_folder = open_parent(to, false, to_last);
    if (to_folder < 0) {
        result.error = errno;
        ::close(from_folder);
        return result;
    }
    // A second name first, so that `from` is never without a file; where
    // the file system makes none, the file itself goes.
    Move way;
    const bool linked = ::linkat(from_folder, from_last.c_str(), to_folder, to_last.c_str(), 0) == 0;
    if (linked) {
        way = Move::done;
    } else {
        result.error = errno;
        const bool no_second_name =
            unsupported_here(result.error) || result.error == ENOSPC || result.error == EMLINK;
        way = result.error == EEXIST ? Move::taken
              : no_second_name       ? move_noreplace(from_folder, from_last.c_str(), to_folder, to_last.c_str(),
                                                      result.error)
                                     : Move::failed;
    }
    switch (way) {
        case Move::done: {
            // What has the name `to` now: the file expected, or another.
            struct stat st {};
            result.error = 0;
            if (::fstatat(to_folder, to_last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                result.error = errno;
            } else if (identity_from(st) == expected) {
                result.way = linked ? Aside::linked : Aside::moved;
                result.kept = expected;
            } else {
                result.way = linked ? Aside::other_linked : Aside::other_moved;
            }
            break;
        }
        case Move::taken:
            result.way = Aside::name_taken;
            break;
        case Move::unsupported:
            result = copy_aside(from_folder, from_last.c_str(), to_folder, to_last.c_str(), expected);
            break;
        case Move::failed:
            break;
    }
    ::close(to_folder);
    ::close(from_folder);
    return result;
}

std::vector<std::string> HeldFolder::names(const std::string& relative) {
    std::vector<std::string> list;
    const int folder = open_folder(relative, false);
    if (folder < 0) return list;
    // An open of its own: reading the entries moves an offset, which a
    // duplicate would share with the held descriptor.
    const int own = retry_open_at(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    if (own < 0) return list;
    DIR* entries = ::fdopendir(own);
    if (entries == nullptr) {
        ::close(own);
        return list;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") list.push_back(name);
    }
    ::closedir(entries);
    return list;
}

}  // namespace platform
