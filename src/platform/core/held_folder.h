// A folder held open by its descriptor, and the file operations done
// relative to it. Once held, the folder stays the same one however its name
// changes: a name swapped for a link meanwhile leads nowhere else. Inside it
// no link is followed, neither for a file nor for a sub-folder, and a file
// that has other names (hard links) is never written through: such a name is
// replaced by a file of the folder's own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/core/files.h"

namespace platform {

// The identity of what `path` leads to (links followed); unknown when there
// is nothing.
FileIdentity identity_of(const char* path);

// Opens `path` for reading only when it leads (links followed) to a regular
// file: a descriptor for opening the file again through "/proc/self/fd/N",
// never opened for reading itself, so that a pipe or a device is never
// waited on. -1 when there is nothing to open; -2 when the path exists but
// is no regular file. `identity` receives the file's identity when given.
int pin_regular_file(const char* path, FileIdentity* identity = nullptr);

// Opens the folder `path` (relative to the folder open at `at`, or
// AT_FDCWD) to make, write, rename and remove files in by name: for reading
// where this user may, else, where the user may search it but not read it
// (mode 0333), for search alone (O_PATH), which does all that as well but
// cannot list the folder's names, lock it or sync it. -1 with errno set
// where neither is allowed.
int open_folder_for_files(int at, const char* path);
// Whether the folder descriptor `folder` holds its folder for search alone.
bool held_for_search(int folder);

// Makes the folder `name` new in the folder open at `at`, with the
// permission bits `mode` (which the umask narrows), and opens it for reading,
// not through a link: its descriptor, or -1 with errno set (EEXIST when an
// entry has the name). One made that this user may not read (a mount that
// shows every folder as 0333) is removed again: a failure leaves nothing.
int make_folder_at(int at, const char* name, mode_t mode);

// "/proc/self/fd/<descriptor>": a name through which the file the descriptor
// holds is opened again, as it is, whatever its names became.
std::string descriptor_path(int descriptor);

// The name under which HeldFolder::set_aside writes a copy meant for the
// name `to` until it is whole: ".<to>.kavr-new", beside it, and the name of
// a new file that is to take the name `to` (as the converter's: with "-2"
// and on, `number`, where the first is taken). A file cut by a kill stays
// under it, unlocked (see clear_leftover). aside_copy_target gives the `to`
// of such a name, with its number (1 for the first) when asked; "" for any
// other name.
std::string aside_copy_name(const std::string& to, long number = 1);
std::string aside_copy_target(const std::string& name, long* number = nullptr);

// Whether `name` is one of the names ".<last>.kavr<pid>_<n>" under which
// HeldFolder::pin_for_writing makes the file that replaces `last` where
// that has other names or is a link: what a kill there leaves under it,
// unlocked, is what clear_leftover clears.
bool is_spare_name(const std::string& name, const std::string& last);
// The `last` whose spare name `name` is (cut as such names cut it), or ""
// for any other name.
std::string spare_target(const std::string& name);

class HeldFolder {
 public:
    HeldFolder() = default;
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // Holds the existing folder at `path`; a link at the path itself is
    // followed (a result folder may live on another disk). False when it is
    // no folder. A folder this user may search but not read (mode 0333) is
    // held for search alone: its files are made, opened, renamed and removed
    // by name as in any other, but its names are not listed (names() gives
    // none), and it can be neither locked (try_lock fails) nor synced.
    bool open(const char* path);
    // Holds the folder open at `descriptor`, which this object closes from
    // now on. False when it is no folder (the descriptor is closed then).
    bool adopt(int descriptor);
    void close();
    bool is_open() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    FileIdentity identity() const;
    // Whether the held folder was removed (it has no name left).
    bool removed() const;

    // Takes an advisory lock on the held folder without waiting (see
    // FolderLock: locks of separate opens exclude each other): taken,
    // in_use, none_here where the file system gives no locks, or failed
    // when no folder is held.
    Lock try_lock();

    // The sub-folder `relative` ("a/b", or "" for the folder itself), each
    // part a real folder: a descriptor the caller closes, or -1. With
    // `make`, missing parts are made and a part that is a link is replaced
    // by a new folder; the identities of the folders made are added to
    // `made` when given.
    int open_folder(const std::string& relative, bool make, std::vector<FileIdentity>* made = nullptr);

    // A descriptor (O_PATH, to be opened again through descriptor_path) of the
    // regular file `relative`, the file's only name, made when missing
    // (through the umask). A link there, or a file with other names, is
    // replaced by a new file, made under a spare name beside it (see
    // is_spare_name) and locked until it has the name: in place of a file it
    // takes that file's identity (carry_identity: its group, ACL and bits,
    // never more open meanwhile; the owner stays this user) and, with
    // `keep_content`, its content; in place of a link it is made as where
    // none stood. A folder, pipe or device there fails.
    // With `private_file` (a copy of the user's data) every file made is its
    // owner's only (0600) from the call that makes it, whatever the umask,
    // and takes no other identity; a regular file that stands there is
    // taken only when no one else can hold it open (this user's, its bits
    // giving nobody else any access): any other is replaced by a new file
    // and left as it is.
    // -1 on failure, with errno set (EISDIR for a folder, EINVAL for a pipe or
    // device). The folders made on the way are added to `made` when given.
    int pin_for_writing(const std::string& relative, bool keep_content, FileIdentity* identity = nullptr,
                        std::vector<FileIdentity>* made = nullptr, bool private_file = false);

    // A descriptor of the regular file `relative` for reading, links not
    // followed: -1 when there is none, -2 when the name is something else.
    int pin_for_reading(const std::string& relative, FileIdentity* identity = nullptr);

    // Which files with other names (hard links) pin_in_place takes.
    enum class OtherNames {
        // Only where the file's owner is this user: anyone who may write
        // into a shared folder can give another's file (the folder owner's
        // included) a second name there, so such a file is never written
        // through.
        own,
        none,  // never
    };
    // A descriptor (O_PATH) of the regular file `relative` as it stands, made
    // when missing; unlike pin_for_writing nothing is replaced: a link there
    // is left alone, never followed, and a file with other names keeps them,
    // written through where `other_names` takes it. -2 when the entry is no
    // regular file (a link, a pipe, a device, a folder) or a file with other
    // names that is not taken, -1 on failure. `status` receives the entry's
    // status when given (also for -2).
    int pin_in_place(const std::string& relative, OtherNames other_names, struct stat* status = nullptr);

    // Deletes the entry `relative` (never a folder, never what a link
    // points to). With `expected` known, only when the entry is still that
    // file. True when it was deleted or there was nothing.
    bool remove_file(const std::string& relative, const FileIdentity& expected = {});

    // Deletes the empty sub-folder `relative` when it is still the folder
    // `expected`. True when deleted.
    bool remove_folder(const std::string& relative, const FileIdentity& expected);

    // Deletes the entry `relative` when it is what a killed writer left: a
    // regular file of this user (or showing `owner`) that no living writer
    // holds, never where the file system gives no locks (see
    // platform::clear_leftover). True when deleted.
    bool clear_leftover(const std::string& relative);
    bool clear_leftover(const std::string& relative, uid_t owner);

    // The same for an empty sub-folder that a writer held locked (see
    // make_folder); one that holds anything stays.
    bool clear_leftover_folder(const std::string& relative, uid_t owner);

    // Makes the sub-folder `relative` new with the permission bits `mode`
    // (which the umask narrows), where no entry has the name: a descriptor
    // of it, not followed through a link, which the caller closes; -1 with
    // errno set (EEXIST when an entry has the name).
    int make_folder(const std::string& relative, mode_t mode);

    // The owner the file system shows for a file this process makes in the
    // folder of `relative` (see NewFile::owner): a file made new at
    // `relative`, a free name that clear_leftover would clear should a kill
    // leave it there, and removed at once. False when none could be made.
    bool owner_shown(const std::string& relative, uid_t& owner);

    // The identity of the entry `relative`, its last part not followed when a
    // link; unknown when there is none.
    FileIdentity entry_identity(const std::string& relative);

    // Renames the entry `from` to `to` within the held folder, only when no
    // entry is at `to`: whatever is there is never replaced. True when done;
    // otherwise `error`, when given, receives the errno (EEXIST: an entry is
    // at `to`).
    bool rename(const std::string& from, const std::string& to, int* error = nullptr);

    // Renames the entry `from` onto `to`, replacing in one step the file or
    // link at `to` (never a folder). 0, or the errno of the failure.
    int replace_entry(const std::string& from, const std::string& to);

    // What set_aside did.
    enum class Aside {
        linked,            // the file has the second name `to`; `from` stays
        moved,             // the file is at `to` now, no longer at `from`
        copied,            // a new file at `to` holds the file's content; `from` stays
        name_taken,        // an entry is at `to`; nothing changed
        other_linked,      // another file than `expected` was at `from`: it has the second name `to`
        other_moved,       // another file than `expected` was at `from`: it is at `to` now, `from` is free
        other_copied,      // another file than `expected` was at `from`: its copy is at `to`; `from` stays
        other_not_copied,  // the same, or it took the name during the copy, and the copy failed: nothing at `to`
        failed,            // nothing at `to` (error or failure tells why)
    };
    struct AsideResult {
        Aside way = Aside::failed;
        FileIdentity kept;  // the file itself when linked or moved, its copy when copied; unknown otherwise
        int error = 0;      // errno of the failure: of the copy's read, write, fsync or close when copied
        std::string failure;             // why a copy could not take the file's identity, where it could not
        std::vector<std::string> notes;  // what of the file's identity its copy could not take (carry_identity)
    };

    // Sets the regular file `from`, still the file `expected`, aside under
    // the new name `to`, never replacing an entry at `to`: as a second name
    // (a hard link), so that `from` keeps its file until the caller puts
    // another in its place (replace_entry); where the file system makes no
    // second names (EPERM, EINVAL, ENOTSUP, ENOSYS: FAT, a file of another
    // user where hard links are protected) or none for this file (ENOSPC: a
    // second name takes an inode on tmpfs, where a move takes none; EMLINK:
    // the file has all the names it may), like rename; where it supports
    // neither a no-replace rename nor a second name (exFAT through FUSE, some
    // network file systems), by copying the file to `to`.
    // Linked or moved, the file at `to` is checked to be `expected`: another
    // one found there (the name swapped meanwhile) is left where it is
    // (other_linked, other_moved).
    // Copied, `to` is first reserved with an empty file, and the copy is
    // written under aside_copy_name(to), for its owner only, every write, the
    // fsync where the file system has one and the close checked; given the
    // file's identity (carry_identity), it is renamed onto the reservation
    // once whole, while the reservation is still the one made. When the
    // file at `from` is, or becomes during the copy, another one, that file
    // is copied in its stead (other_copied). A copy that failed is removed,
    // and the reservation with it, while they are still the files made;
    // `error` (or `failure`) says why. The folder is synced after the rename where the file system
    // can: where that fails, the copy goes as a failed one does.
    AsideResult set_aside(const std::string& from, const std::string& to, const FileIdentity& expected);

    // The names of the entries of the sub-folder `relative` ("" for the
    // folder itself), "." and ".." left out, in no particular order; empty
    // when it is no folder.
    std::vector<std::string> names(const std::string& relative);

 private:
    // Splits `relative` into its folder (opened, made when `make`) and its
    // last part; -1 when the folder is not there or a part is no name.
    int open_parent(const std::string& relative, bool make, std::string& last,
                    std::vector<FileIdentity>* made = nullptr);
    // `call` with the descriptor of the folder of `relative` and its last
    // part; false when that folder is not there.
    template <typename Call>
    bool in_parent(const std::string& relative, Call call);

    int fd_ = -1;
};

}  // namespace platform
