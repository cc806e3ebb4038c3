// File operations of the core and the names of a project's result files.
//
// The file operations answer 1 when they did what was asked and 0 when they
// could not; they report nothing themselves, so each caller reports the
// failure in its own terms (which file, for what) or goes on without it.
// The result files of a project live in "<folder><base>.res/", where <base> is
// the project's file name without its extension (remove_extension), as the
// run driver makes the folder.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/my_string.h"
#include "platform/core/held_folder.h"

// A result folder held open for as long as the object lives. While it is
// held, every file operation below on a path that starts with its name
// works relative to the held folder: no link inside it is followed, a file
// with other names is replaced rather than written through, and a swap of
// the folder's name meanwhile changes nothing. The innermost hold whose name
// starts a path serves it.
class HeldResultFolder {
 public:
  HeldResultFolder() = default;
  ~HeldResultFolder();
  HeldResultFolder(const HeldResultFolder&) = delete;
  HeldResultFolder& operator=(const HeldResultFolder&) = delete;

  // Makes the folder `name` (ending with its separator) when missing and
  // holds it; a link at the name itself is followed. From here on the name is
  // served by this hold, also when the folder could not be held: then every
  // operation under it fails. True when held.
  bool hold(const std::string& name);
  // The same for the folder open at `descriptor`, which the hold takes over:
  // a folder the caller made, held as it is under `name`, nothing made and
  // no name followed.
  bool hold(const std::string& name, int descriptor);
  // The same for the result folder `name` of the project file `project`,
  // a name the program makes up: a link at it is followed only where its
  // owner is this user, the owner of the folder that holds it or the
  // project's owner, and every link on the way that this user did not make
  // only where its maker may write into the folder it leads to (see
  // platform/core/link_owner.h); another's link is refused, nothing made or
  // written, and refusal() says why.
  bool hold(const std::string& name, const std::string& project);
  // Why the folder is not held where a link refused it; empty otherwise.
  const std::string& refusal() const { return refusal_; }
  // The folder's identity where hold(name, project) made it (also where it
  // could not be opened then, and was removed again); unknown otherwise.
  const platform::FileIdentity& made() const { return made_; }
  bool held() const { return folder_.is_open(); }
  // Where the folder is not held, the errno of what failed (the folder could
  // not be made, or opened), which every operation under it then gives.
  int error() const { return error_; }
  const std::string& name() const { return name_; }
  platform::HeldFolder& folder() { return folder_; }

  // Files written and folders made through this hold: the only ones
  // remove_own_file and remove_own_folder delete.
  void note_own(const platform::FileIdentity& identity);
  bool is_own(const platform::FileIdentity& identity) const;

 private:
  void register_as(const std::string& name);

  std::string name_;
  platform::HeldFolder folder_;
  std::vector<platform::FileIdentity> own_;
  std::string refusal_;
  platform::FileIdentity made_;
  int error_ = 0;
  bool registered_ = false;
};

// The hold that serves `path` (see HeldResultFolder), or null; `relative`
// then receives the rest of the path after the hold's name.
HeldResultFolder* hold_serving(const std::string& path, std::string* relative = nullptr);

// A file stream that keeps the errno of the first write that failed since it
// was opened, or of the open that failed (open_output, open_regular_output),
// for finish_file and kept_write_error: a stream that failed on a long write
// has nothing left for its close to try again, and by then errno tells
// nothing. The writes pass through unbuffered to the stream's own file
// buffer, so that its close writes out all there is.
class OutputFile : public std::ofstream {
 public:
  OutputFile();
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The errno of the first failure, 0 for none or unknown.
  int error() const { return keeper_.error; }
  void keep_error(int error) {
    if (keeper_.error == 0) keeper_.error = error;
  }
  void forget_error() { keeper_.error = 0; }
  // From now on every control byte written other than a tab or a line end,
  // and a byte-order mark, goes to the file escaped (escaped_log_text): for a
  // log, whose sentences quote names and values from the user's files.
  void escape_control_bytes() { keeper_.escaping = true; }

 private:
  class Keeper : public std::streambuf {
   public:
    explicit Keeper(std::streambuf* file) : file_(file) {}
    int error = 0;
    bool escaping = false;

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize size) override;
    int sync() override;

   private:
    std::streamsize put(const char* text, std::streamsize size);  // to the file as it is
    std::streambuf* file_;
  };
  Keeper keeper_;
};

// The errno an OutputFile kept (0 for another stream).
int kept_write_error(const std::ostream& file);

// Opens `file` at `path` with `mode` (out, with app or trunc, binary as
// given). Under a hold: the regular file of that name in the held folder,
// made when missing, its only name (see HeldResultFolder). 1 when open; 0
// with errno telling why (0 where nothing tells).
int open_output(std::ofstream& file, const std::string& path, std::ios::openmode mode);
// The same for a copy of the user's data: a file made is its owner's only
// (0600) from the call that makes it, whatever the umask, also where it
// replaces a link or a file with other names; a file standing there is
// written only where no one else can hold it open, else a new one takes
// its name and it is left as it is (HeldFolder::pin_for_writing). Without a
// hold its folder is held for the open alone.
int open_private_output(std::ofstream& file, const std::string& path, std::ios::openmode mode);

// Opens `file` at `path` for writing (`mode`: out with app or trunc, binary
// as given) in a folder that is the user's, not a run's: only the regular
// file of that name, made when missing. A link at the last part of the path
// is never followed nor replaced; one at a folder of it only where this user
// made it or its maker may write into the folder it leads to
// (platform::open_folder_for_writing); a file with other names (a hard link)
// is written through only where its owner is this user, and never with
// `sole_name`; a file the run reads (read_by_this_run) is never written.
// Holds are not consulted. 1 when open; -1 when the entry is something else
// (a link, a pipe, a device, a folder, a file with other names not taken, a
// file the run reads) or a link on the way is refused, which is left alone,
// and `left_alone` receives why, as a clause ("a link has its name, ...",
// "it leads through ..."), where given; 0 when it cannot be opened. A stream
// that did not open is in the failed state.
int open_regular_output(std::ofstream& file, const std::string& path, std::ios::openmode mode,
                        bool sole_name = false, std::string* left_alone = nullptr);

// Why an OutputFile did not open with open_regular_output, as the end of a
// sentence that names the file: ": " and what `left_alone` says has its name,
// else the system's words for the failure the file kept (errno_reason).
std::string not_opened_reason(const OutputFile& file, const std::string& left_alone);

// The identity of the entry at `path` as open_output finds it, nothing made
// and, under a hold, a link taken as itself; unknown when there is none.
platform::FileIdentity output_entry_identity(const std::string& path);

// Opens `file` at `path` for reading, only when it is a regular file (links
// followed, except inside a held folder): 1 when open, 0 when there is no
// such file or it cannot be read, -1 when the path exists but is a pipe, a
// device or a folder (kNotRegularFileText), which is never opened. The
// stream reads in large blocks (read_in_blocks).
int open_input(std::ifstream& file, const std::string& path, std::ios::openmode mode = std::ios::in);

// Opens `file` for reading, as open_input does, at the name `name` of the
// folder `folder` (with its final '/', or empty), a name that a run, a
// conversion or explore reads (a file a project names with EXTERN, a file
// of a conversion's source set): a link on the way is followed only where
// platform::pin_named_for_reading follows it (its maker, where not this
// user, may read the file); -2 with `refusal` saying why where it is not.
// Otherwise as open_input.
int open_named_input(std::ifstream& file, const std::string& folder, const std::string& name, std::string& refusal,
                     std::ios::openmode mode = std::ios::in);
// The same for the file at `path` itself: a project, a conversion's
// source.
int open_project_input(std::ifstream& file, const std::string& path, std::string& refusal,
                       std::ios::openmode mode = std::ios::in);

// Gives the closed stream `file` a buffer of 256 kB for its reads, kept for
// its later opens, from now until the stream is destroyed (copyfmt into it
// is not supported): each read is a system call, dear on a virtual machine,
// and a project is read whole several times. Every reader of a project or
// of its external files opens through here.
void read_in_blocks(std::ifstream& file);

// The path exists but is no regular file: a pipe, a device or a folder.
bool is_special_file(const std::string& path);
// A pipe, a device or a socket stands at `path` (under a hold, in the held
// folder; a link not followed): no file of a run can be written there.
bool pipe_or_device_at(const std::string& path);
extern const char* const kPipeOrDeviceText;  // what is said about such a name
extern const char* const kNotRegularFileText;  // what is said about such a file

// Makes one folder (not its parents). 1 when made or already there, else 0.
// Under a hold: a link in its place is replaced by the folder.
int make_directory(const char* path);

// Deletes the file when there is one. 1 when no file was there or it was
// deleted, 0 when it is still there. Under a hold, a link is deleted itself.
int remove_file(const char* path);

// Deletes the file or the empty folder at `path` only when a hold serves it
// and it is one this hold wrote or made (and still is). 1 when deleted.
int remove_own_file(const char* path);
int remove_own_folder(const char* path);

// Copies source to target, replacing an existing target. 1 when copied, else 0.
int copy_file_replacing(const char* source, const char* target);

// " (<the system's words for the errno `error`>)", to follow a sentence on
// a failure; nothing when `error` is 0 (unknown).
std::string errno_reason(int error);

// Whether an open that failed with the errno `error` met a file there that it
// may not read (EACCES, say), rather than none (ENOENT, ENOTDIR) or nothing
// known (0).
bool stands_unreadable(int error);

// Files of a project run whose writing failed (a full disk, a file-size
// limit, a file that cannot be opened): the writers that open and close a
// file for each entry note it here, and the run reports them at its end.
// take_unwritten_files gives the files noted since its last call, each once,
// in the order first noted, with the errno of the first failure noted that
// gave one (0: unknown).
struct UnwrittenFile {
  std::string path;
  int error;
};
void note_unwritten_file(const char* path, int error = 0);
std::vector<UnwrittenFile> take_unwritten_files();
// Files a run writes outside the result folders that it left unwritten
// (refused at their name, or a write that failed): the batch summaries, and
// the files it writes by a name of its own into the current or the core
// folder ("ssOutput.txt", the fit log "glob_res.xl", explore's files). Each
// is noted once a run, however often a sample, a pass or a project meets it
// again: note_left_unwritten answers true only the first time, when the
// caller says why. forget_left_unwritten begins a run; left_unwritten gives
// the files in the order first noted.
struct LeftUnwritten {
  std::string path;  // as the sentences name it
  bool batch_summary;
};
bool note_left_unwritten(const std::string& path, bool batch_summary = false);
std::vector<LeftUnwritten> left_unwritten();
void forget_left_unwritten();
// `not every batch summary was written: "a", "b"` for the batch summaries
// among `files` (`batch_summaries`), else `not every file was written: …`
// for the others; empty where there is none.
std::string not_every_written(const std::vector<LeftUnwritten>& files, bool batch_summaries);
// The files a run reads: its projects, their settings and external files,
// a conversion's sources, each noted (with `what` names it: "the project
// file \"p.kzp\"") before anything of a name of the program's own is
// written, so that no such file (open_regular_output: "randseed.txt",
// explore's files, "ssOutput.txt", "glob_res.xl", the batch summaries, a
// conversion's log) is written over one. forget_files_read begins a run.
void note_file_read(const std::string& path, const std::string& what);
void forget_files_read();
// Why `path` is not written, by the same-file rule (platform::file_sameness):
// "it is <what>, which this run reads", or, where the rule cannot tell,
// "it may be <what>, which this run reads: <why>"; empty where it is none
// of them.
std::string read_by_this_run(const std::string& path);

// Closes `file`: false when its stream has failed (not opened, or a write
// that did not reach the file, the close's own included), with `error` the
// errno an OutputFile kept, else the one the close shows (0: unknown).
bool close_output(std::ofstream& file, int& error);
// Closes a file the run wrote; when its stream has failed (not opened, or a
// write that did not reach the file) notes it as unwritten, with the errno
// an OutputFile kept, else the one the close shows, and answers 0.
int finish_file(std::ofstream& file, const char* path);

// Turns every backslash of the text into "/", in place.
void to_forward_slashes(char* text);

// The folder of a path, up to and including its last "/" (empty without
// one), and the file name after it. Only "/" separates: "\" is an ordinary
// character of a file name on this system, so that every name built from a
// project's file name lies in the folder the system opens for it ("a\b.kzp"
// writes "a\b.res/a\b.htm", never into a folder "a/").
std::string path_folder(const std::string& path);
std::string path_file_name(const std::string& path);

// "<folder><base>.res/": the project's result folder, as the run driver and
// the cleaner make it and the window looks for it (folder and file name as
// path_folder and path_file_name split them).
my_string make_result_folder_name(const my_string& project_path);

// "<folder><base>.res/<base>_main.htm": the project's result frame page.
my_string make_main_html_name(const my_string& project_path);

// "<folder><base>.res/Kavrelin_log.txt": the project's log file.
my_string make_log_file_name(const my_string& project_path);

// Names a run writes into a project's result folder ("<project path without
// its extension>.res/"), besides the pages named after the project.
extern const char* const kLogFileName;        // the project's log
extern const char* const kLDFileName;         // the linkage-disequilibrium histogram
extern const char* const kPopNamesFileName;   // the samples of the allele-frequency files
extern const char* const kTreeMenuFolder;     // the tree-menu library the tree page loads
extern const char* const kPhaseFolder;        // the phase files of the Gibbs sampler

// The names under which a run keeps the previous result page of the project
// whose name without extension is `stem` while it rewrites the page:
// "<stem>_previous.htm" (number 1), then "<stem>_previous_<n>.htm" for n from
// 2, decimal without leading zeros. previous_page_number gives the number of
// `name`, 0 when it is no such name; letters compare as they stand.
std::string previous_page_name(const std::string& stem, long number);
long previous_page_number(const std::string& stem, const std::string& name);

// The numbers under which a page is tried, in order, to be kept when `found`
// are the numbers of the kept pages' names in the folder: up to `attempts`
// numbers after the highest, while they keep nine digits, then up to
// `attempts` free numbers from 1 upward, none of them found or tried already.
std::vector<long> previous_page_numbers_to_try(const std::vector<long>& found, int attempts);

// 1 when `name`, a path relative to the result folder of the project file
// `project_path`, is a file that a run of that project writes there: the log,
// "<project>.htm", ".js", "_main.htm", "_tree.htm", every name of a kept
// previous page (previous_page_name), of the copy of a page being kept
// there and of the new page being made (platform::aside_copy_name, numbered
// or not), the null distributions
// ".va" to ".vd", the cleaned copy of the project file, kLDFileName,
// kPopNamesFileName, "AllFreqLocus_<k>.txt", or anything under kTreeMenuFolder
// or kPhaseFolder. Letters compare without regard to case, as on file systems
// that ignore it; "." components and doubled separators are passed over; a
// "\" counts both as a separator and as a character of a name.
int is_run_output_name(const char* project_path, const char* name);

// 1 when `name`, a path relative to the folder of the project file
// `project_path` (an EXTERN name), leads into the project's result folder
// to a file that a run writes there (named as for is_run_output_name): by
// its spelling ("<project>.res/...", compared as above), or by where it
// leads through links ("lnk/Kavrelin_log.txt" with a link "lnk" to the
// result folder or to a folder that leads there), the folders compared by
// identity. A file of the user's in that folder does not count, however
// reached.
int leads_to_run_output(const char* project_path, const char* name);

// The project file whose cleaned copy a run reads at `path`: the file of
// that name beside the result folder that holds `path`, when it is there;
// else empty. The EXTERN names of the copy are the project file's, relative
// to its folder.
std::string run_copy_source(const std::string& path);
