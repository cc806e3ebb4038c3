// File operations of the core over the platform layer, and the result-file
// names derived from a project path.
#include "foundation/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/markup_escape.h"
#include "platform/core/carried_identity.h"
#include "platform/core/files.h"
#include "platform/core/link_owner.h"

const char* const kLogFileName = "Kavrelin_log.txt";
const char* const kLDFileName = "ld_dis.xl";
const char* const kPopNamesFileName = "PopNames.txt";
const char* const kTreeMenuFolder = "tree-menu";
const char* const kPhaseFolder = "PhaseDistribution";

const char* const kPipeOrDeviceText = "a pipe or a device has its name";

const char* const kNotRegularFileText =
    "not a regular file but a pipe, a device or a folder; only regular files are read.";

namespace {

// The holds in force, innermost last. The window's thread may look while the
// run's thread holds a folder.
std::mutex holds_mutex;
std::vector<HeldResultFolder*>& holds() {
  static std::vector<HeldResultFolder*> list;
  return list;
}

// A pinned descriptor's file opened into `stream`, the descriptor closed.
template <class Stream>
bool open_pinned(Stream& stream, int pinned, std::ios::openmode mode) {
  if (pinned < 0) return false;
  stream.open(platform::descriptor_path(pinned), mode);
  const int error = errno;
  ::close(pinned);
  errno = error;
  return stream.is_open();
}

// A new open of `file`: an OutputFile forgets what failed before.
void opening(std::ofstream& file) {
  if (auto* kept = dynamic_cast<OutputFile*>(&file)) kept->forget_error();
}

// An open of `file` that failed with `error`, kept by an OutputFile.
void not_opened(std::ofstream& file, int error) {
  if (auto* kept = dynamic_cast<OutputFile*>(&file)) kept->keep_error(error);
}

}  // namespace

OutputFile::OutputFile() : keeper_(std::ofstream::rdbuf()) { std::ios::rdbuf(&keeper_); }

OutputFile::~OutputFile() { std::ios::rdbuf(std::ofstream::rdbuf()); }

OutputFile::Keeper::int_type OutputFile::Keeper::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : c;
  if (escaping) {
    const char byte = traits_type::to_char_type(c);
    const std::string_view one(&byte, 1);
    if (needs_log_escape(one)) return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  errno = 0;
  const int_type put = file_->sputc(traits_type::to_char_type(c));
  if (traits_type::eq_int_type(put, traits_type::eof()) && error == 0) error = errno;
  return put;
}

std::streamsize OutputFile::Keeper::xsputn(const char* text, std::streamsize size) {
  const std::string_view written(text, static_cast<std::size_t>(size));
  if (!escaping || !needs_log_escape(written)) return put(text, size);
  const std::string shown = escaped_log_text(written);
  const auto shown_size = static_cast<std::streamsize>(shown.size());
  return put(shown.data(), shown_size) == shown_size ? size : 0;
}

std::streamsize OutputFile::Keeper::put(const char* text, std::streamsize size) {
  errno = 0;
  const std::streamsize put = file_->sputn(text, size);
  if (put < size && error == 0) error = errno;
  return put;
}

int OutputFile::Keeper::sync() {
  errno = 0;
  const int synced = file_->pubsync();
  if (synced != 0 && error == 0) error = errno;
  return synced;
}

int kept_write_error(const std::ostream& file) {
  const auto* kept = dynamic_cast<const OutputFile*>(&file);
  return kept ? kept->error() : 0;
}

HeldResultFolder::~HeldResultFolder() {
  if (!registered_) return;
  const std::lock_guard<std::mutex> guard(holds_mutex);
  std::vector<HeldResultFolder*>& list = holds();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool HeldResultFolder::hold(const std::string& name) {
  register_as(name);
  std::error_code made;
  if (!name.empty()) std::filesystem::create_directory(name, made);
  if (folder_.open(name.empty() ? "." : name.c_str())) return true;
  // A folder that could not be made says why it is missing.
  error_ = made ? made.value() : errno;
  return false;
}

bool HeldResultFolder::hold(const std::string& name, int descriptor) {
  register_as(name);
  if (folder_.adopt(descriptor)) return true;
  error_ = ENOTDIR;
  return false;
}

bool HeldResultFolder::hold(const std::string& name, const std::string& project) {
  register_as(name);
  std::string path = name;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.find_last_of('/');
  const std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const uid_t project_owner = platform::owner_of(project);
  // Only looked through, never listed: a folder of mode 0333 holds results too.
  const std::string holding_path = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  int folder = -1;
  // A name that another process keeps changing fails after a few tries.
  for (int attempt = 0; attempt < 8 && folder < 0 && error_ == 0 && refusal_.empty(); ++attempt) {
    // Every link on the way is judged, from the start of the name: the first
    // one at the made-up name by its owner too, one at a folder of the
    // project's by what its maker may do with the result folder.
    platform::ChainEnd end;
    if (!platform::follow_path(holding_path, last, project_owner, platform::FirstLink::judged, end)) {
      error_ = errno;
      break;
    }
    if (end.refusal.empty()) end.refusal = platform::way_refusal(end, platform::Access::write);
    if (!end.refusal.empty()) {
      if (end.folder >= 0) ::close(end.folder);
      refusal_ = end.refusal;
      break;
    }
    if (!end.exists) {
      // Made where the name is free; a link leading nowhere says so.
      // One this user may not open (a mount that shows every folder as
      // 0333) goes again, made() telling the caller that it was made.
      struct stat made {};
      if (end.links > 0) {
        error_ = ENOENT;
      } else if (::mkdirat(end.folder, end.name.c_str(), 0777) != 0) {
        if (errno != EEXIST) error_ = errno;
      } else if (::fstatat(end.folder, end.name.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0) {
        made_ = platform::identity_from(made);
        folder = ::openat(end.folder, end.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0 && errno != ELOOP && errno != ENOENT && errno != ENOTDIR) {
          error_ = errno;
          struct stat now {};
          if (::fstatat(end.folder, end.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
              platform::identity_from(now) == made_)
            ::unlinkat(end.folder, end.name.c_str(), AT_REMOVEDIR);
        }
      }
    } else if (!S_ISDIR(end.status.st_mode)) {
      // As making the folder there says.
      error_ = EEXIST;
    } else {
      // The folder judged, while its name still leads there: another entry
      // that took the name meanwhile is tried again.
      folder = ::openat(end.entry, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      struct stat now {};
      if (folder < 0) {
        error_ = errno;
      } else if (::fstatat(end.folder, end.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                 platform::identity_from(now) != platform::identity_from(end.status)) {
        ::close(folder);
        folder = -1;
      }
    }
    ::close(end.folder);
  }
  if (folder >= 0 && folder_.adopt(folder)) return true;
  if (error_ == 0) error_ = refusal_.empty() ? ENOTDIR : ELOOP;
  return false;
}

void HeldResultFolder::register_as(const std::string& name) {
  name_ = name;
  own_.clear();
  refusal_.clear();
  made_ = {};
  error_ = 0;
  if (!registered_) {
    const std::lock_guard<std::mutex> guard(holds_mutex);
    holds().push_back(this);
  }
  registered_ = true;
}

void HeldResultFolder::note_own(const platform::FileIdentity& identity) {
  if (identity.known() && !is_own(identity)) own_.push_back(identity);
}

bool HeldResultFolder::is_own(const platform::FileIdentity& identity) const {
  return identity.known() && std::find(own_.begin(), own_.end(), identity) != own_.end();
}

HeldResultFolder* hold_serving(const std::string& path, std::string* relative) {
  const std::lock_guard<std::mutex> guard(holds_mutex);
  const std::vector<HeldResultFolder*>& list = holds();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const std::string& name = (*it)->name();
    if (name.empty() || path.compare(0, name.size(), name) != 0) continue;
    if (relative) *relative = path.substr(name.size());
    return *it;
  }
  return nullptr;
}

namespace {

int open_output_file(std::ofstream& file, const std::string& path, std::ios::openmode mode, bool private_file) {
  if (file.is_open()) file.close();
  opening(file);
  std::string relative;
  HeldResultFolder* hold = hold_serving(path, &relative);
  errno = 0;
  if (hold == nullptr && !private_file) {
    file.open(path, mode);
    if (!file.is_open()) not_opened(file, errno);
    return file.is_open() ? 1 : 0;
  }
  // A stream would make a private file through the umask: without a hold its
  // folder is held for this open.
  platform::HeldFolder unheld;
  int held_error = hold == nullptr || hold->held() ? 0 : hold->error();
  if (hold == nullptr) {
    const std::string folder = path_folder(path);
    if (!unheld.open(folder.empty() ? "." : folder.c_str())) held_error = errno != 0 ? errno : ENOTDIR;
    relative = path_file_name(path);
  }
  platform::HeldFolder& folder = hold ? hold->folder() : unheld;
  platform::FileIdentity identity;
  std::vector<platform::FileIdentity> made;
  const int pinned = folder.pin_for_writing(relative, (mode & std::ios::app) != 0, &identity, &made, private_file);
  const int error = held_error == 0 ? errno : held_error;
  if (hold)
    for (const platform::FileIdentity& made_folder : made) hold->note_own(made_folder);
  if (!open_pinned(file, pinned, mode)) {
    // The stream reports the failure as any stream that did not open.
    if (pinned < 0) errno = error;
    not_opened(file, errno);
    file.setstate(std::ios::failbit);
    return 0;
  }
  if (hold) hold->note_own(identity);
  return 1;
}

}  // namespace

int open_output(std::ofstream& file, const std::string& path, std::ios::openmode mode) {
  return open_output_file(file, path, mode, false);
}

int open_private_output(std::ofstream& file, const std::string& path, std::ios::openmode mode) {
  return open_output_file(file, path, mode, true);
}

namespace {

struct FileRead {
  std::string path;
  std::string what;
};
std::mutex files_read_mutex;
std::vector<FileRead>& files_read() {
  static std::vector<FileRead> files;
  return files;
}

}  // namespace

void note_file_read(const std::string& path, const std::string& what) {
  const std::lock_guard<std::mutex> guard(files_read_mutex);
  std::vector<FileRead>& files = files_read();
  if (std::none_of(files.begin(), files.end(), [&](const FileRead& file) { return file.path == path; }))
    files.push_back({path, what});
}

void forget_files_read() {
  const std::lock_guard<std::mutex> guard(files_read_mutex);
  files_read().clear();
}

namespace {

std::vector<FileRead> files_read_now() {
  const std::lock_guard<std::mutex> guard(files_read_mutex);
  return files_read();
}

std::string read_words(const FileRead& file) { return "it is " + file.what + ", which this run reads"; }

// read_by_this_run for the file pinned, known by its identity.
std::string read_by_this_run(const platform::FileIdentity& identity) {
  for (const FileRead& file : files_read_now())
    if (platform::identity_of(file.path.c_str()) == identity) return read_words(file);
  return {};
}

}  // namespace

std::string read_by_this_run(const std::string& path) {
  const std::vector<FileRead> files = files_read_now();
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const FileRead& file : files) paths.push_back(file.path);
  // A batch lists many files: `path` and the mounts are looked at once.
  const std::vector<platform::Sameness> answers = platform::file_samenesses(path, paths);
  std::string unsure;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (answers[k].answer == platform::Sameness::one) return read_words(files[k]);
    if (answers[k].answer == platform::Sameness::cannot_tell && unsure.empty())
      unsure = "it may be " + files[k].what + ", which this run reads: " + answers[k].why;
  }
  return unsure;
}

int open_regular_output(std::ofstream& file, const std::string& path, std::ios::openmode mode, bool sole_name,
                        std::string* left_alone) {
  if (file.is_open()) file.close();
  const std::size_t slash = path.find_last_of('/');
  const std::string folder_name = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  opening(file);
  platform::HeldFolder folder;
  int opened = 0;
  errno = 0;
  // Judged before the name is pinned (a free name is made there) and again
  // on the entry pinned.
  std::string read = read_by_this_run(path);
  // Its folder by a way whose links their makers may write through.
  std::string refused;
  if (read.empty() && folder.adopt(platform::open_folder_for_writing(folder_name, refused))) {
    struct stat st {};
    int pinned = folder.pin_in_place(slash == std::string::npos ? path : path.substr(slash + 1),
                                     sole_name ? platform::HeldFolder::OtherNames::none
                                               : platform::HeldFolder::OtherNames::own,
                                     &st);
    if (pinned >= 0) read = read_by_this_run(platform::identity_from(st));
    if (!read.empty()) {
      ::close(pinned);
      pinned = -2;
    }
    opened = pinned == -2 ? -1 : open_pinned(file, pinned, mode) ? 1 : 0;
    if (opened == -1 && left_alone && read.empty()) {
      if (S_ISLNK(st.st_mode))
        *left_alone = "a link has its name, which is never followed there";
      else if (S_ISDIR(st.st_mode))
        *left_alone = "a folder has its name";
      else if (!S_ISREG(st.st_mode))
        *left_alone = kPipeOrDeviceText;
      else if (sole_name)
        *left_alone = "it is a file with other names (a hard link)";
      else
        *left_alone = "it is a file of the user " + platform::user_called(st.st_uid) +
                      " with other names (a hard link), which is written through only where its owner is the user "
                      "who runs this";
    }
  }
  if (!read.empty() || !refused.empty()) {
    opened = -1;
    if (left_alone) *left_alone = !read.empty() ? read : refused;
  }
  if (opened == 0) not_opened(file, errno);
  if (opened != 1) file.setstate(std::ios::failbit);
  return opened;
}

std::string not_opened_reason(const OutputFile& file, const std::string& left_alone) {
  return left_alone.empty() ? errno_reason(file.error()) : ": " + left_alone;
}

platform::FileIdentity output_entry_identity(const std::string& path) {
  std::string relative;
  HeldResultFolder* hold = hold_serving(path, &relative);
  if (hold == nullptr) return platform::identity_of(path.c_str());
  return hold->folder().entry_identity(relative);
}

namespace {

// Files are read in blocks of this size: each read is a system call, dear on a
// virtual machine, and a project is read several times whole.
constexpr std::size_t kInputBlock = 256 * 1024;

// The block buffer of a stream, freed when the stream goes.
void free_input_block(std::ios_base::event event, std::ios_base& stream, int index) {
  if (event != std::ios_base::erase_event) return;
  delete[] static_cast<char*>(stream.pword(index));
  stream.pword(index) = nullptr;
}

}  // namespace

void read_in_blocks(std::ifstream& file) {
  static const int index = std::ios_base::xalloc();
  const std::ios::iostate state = file.rdstate();
  void*& held = file.pword(index);
  const bool no_slot = file.bad() && (state & std::ios::badbit) == 0;
  file.clear(state);
  // Without the slot the stream keeps its own small buffer.
  if (no_slot || held != nullptr) return;
  char* block = new char[kInputBlock + 1];
  // A filebuf reads one byte less than its buffer holds: the reads are whole blocks.
  file.rdbuf()->pubsetbuf(block, static_cast<std::streamsize>(kInputBlock + 1));
  held = block;
  file.register_callback(free_input_block, index);
}

int open_input(std::ifstream& file, const std::string& path, std::ios::openmode mode) {
  if (file.is_open()) file.close();
  read_in_blocks(file);
  std::string relative;
  HeldResultFolder* hold = hold_serving(path, &relative);
  const int pinned =
      hold ? hold->folder().pin_for_reading(relative) : platform::pin_regular_file(path.c_str());
  if (pinned == -2) return -1;
  return open_pinned(file, pinned, mode) ? 1 : 0;
}

int open_named_input(std::ifstream& file, const std::string& folder, const std::string& name, std::string& refusal,
                     std::ios::openmode mode) {
  refusal.clear();
  // Inside a held folder no link is followed at all.
  if (hold_serving(folder + name) != nullptr) return open_input(file, folder + name, mode);
  if (file.is_open()) file.close();
  read_in_blocks(file);
  const int pinned = platform::pin_named_for_reading(folder, name, refusal);
  if (!refusal.empty()) return -2;
  if (pinned == -2) return -1;
  return open_pinned(file, pinned, mode) ? 1 : 0;
}

int open_project_input(std::ifstream& file, const std::string& path, std::string& refusal, std::ios::openmode mode) {
  return open_named_input(file, path_folder(path), path_file_name(path), refusal, mode);
}

bool is_special_file(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

bool pipe_or_device_at(const std::string& path) {
  std::string relative;
  HeldResultFolder* hold = hold_serving(path, &relative);
  struct stat st {};
  bool found = false;
  if (hold == nullptr) {
    found = ::lstat(path.c_str(), &st) == 0;
  } else if (const int folder = hold->folder().open_folder(path_folder(relative), false); folder >= 0) {
    found = ::fstatat(folder, path_file_name(relative).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(folder);
  }
  return found && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

int make_directory(const char* path) {
  std::string relative;
  HeldResultFolder* hold = path ? hold_serving(path, &relative) : nullptr;
  if (hold == nullptr) return platform::create_folder(path) ? 1 : 0;
  std::vector<platform::FileIdentity> made;
  const int folder = hold->folder().open_folder(relative, true, &made);
  for (const platform::FileIdentity& identity : made) hold->note_own(identity);
  if (folder < 0) return 0;
  ::close(folder);
  return 1;
}

int remove_file(const char* path) {
  std::string relative;
  HeldResultFolder* hold = path ? hold_serving(path, &relative) : nullptr;
  if (hold != nullptr) return hold->folder().remove_file(relative) ? 1 : 0;
  if (!platform::file_exists(path)) return 1;
  return platform::delete_file(path) ? 1 : 0;
}

int remove_own_file(const char* path) {
  std::string relative;
  HeldResultFolder* hold = path ? hold_serving(path, &relative) : nullptr;
  if (hold == nullptr) return 0;
  const platform::FileIdentity identity = hold->folder().entry_identity(relative);
  return hold->is_own(identity) && hold->folder().remove_file(relative, identity) ? 1 : 0;
}

int remove_own_folder(const char* path) {
  std::string relative;
  HeldResultFolder* hold = path ? hold_serving(path, &relative) : nullptr;
  if (hold == nullptr) return 0;
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  const platform::FileIdentity identity = hold->folder().entry_identity(relative);
  return hold->is_own(identity) && hold->folder().remove_folder(relative, identity) ? 1 : 0;
}

int copy_file_replacing(const char* source, const char* target) {
  return platform::copy_file_replacing(source, target) ? 1 : 0;
}

std::string errno_reason(int error) {
  return error == 0 ? std::string() : std::string(" (") + std::strerror(error) + ")";
}

bool stands_unreadable(int error) { return error != 0 && error != ENOENT && error != ENOTDIR; }

namespace {
std::vector<UnwrittenFile>& unwritten_files() {
  static std::vector<UnwrittenFile> files;
  return files;
}
}  // namespace

void note_unwritten_file(const char* path, int error) {
  std::vector<UnwrittenFile>& files = unwritten_files();
  const std::string name(path ? path : "");
  const auto noted =
      std::find_if(files.begin(), files.end(), [&](const UnwrittenFile& file) { return file.path == name; });
  if (noted == files.end())
    files.push_back({name, error});
  else if (noted->error == 0)
    noted->error = error;
}

std::vector<UnwrittenFile> take_unwritten_files() { return std::exchange(unwritten_files(), {}); }

namespace {
std::vector<LeftUnwritten>& files_left_unwritten() {
  static std::vector<LeftUnwritten> files;
  return files;
}
}  // namespace

bool note_left_unwritten(const std::string& path, bool batch_summary) {
  std::vector<LeftUnwritten>& files = files_left_unwritten();
  if (std::any_of(files.begin(), files.end(), [&](const LeftUnwritten& file) { return file.path == path; }))
    return false;
  files.push_back({path, batch_summary});
  return true;
}

std::vector<LeftUnwritten> left_unwritten() { return files_left_unwritten(); }

void forget_left_unwritten() { files_left_unwritten().clear(); }

std::string not_every_written(const std::vector<LeftUnwritten>& files, bool batch_summaries) {
  std::string names;
  for (const LeftUnwritten& file : files)
    if (file.batch_summary == batch_summaries) names += (names.empty() ? "\"" : ", \"") + file.path + "\"";
  if (names.empty()) return {};
  return std::string("not every ") + (batch_summaries ? "batch summary" : "file") + " was written: " + names;
}

bool close_output(std::ofstream& file, int& error) {
  // A stream that failed may keep what it could not write: the close tries
  // it once more, which gives the reason where no OutputFile kept one.
  errno = 0;
  if (file.is_open()) file.close();
  const int kept = kept_write_error(file);
  error = file.fail() ? (kept != 0 ? kept : errno) : 0;
  return !file.fail();
}

int finish_file(std::ofstream& file, const char* path) {
  int error = 0;
  if (close_output(file, error)) return 1;
  note_unwritten_file(path, error);
  return 0;
}

void to_forward_slashes(char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text)
    if (*text == '\\') *text = '/';
}

std::string path_folder(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

std::string path_file_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

namespace {

// The file name of the project path without its extension (remove_extension).
my_string project_base(const my_string& project_path) {
  my_string base(path_file_name(project_path.text).c_str());
  remove_extension(base);
  return base;
}

}  // namespace

my_string make_result_folder_name(const my_string& project_path) {
  my_string folder(path_folder(project_path.text).c_str());
  folder += project_base(project_path);
  folder += ".res/";
  return folder;
}

my_string make_main_html_name(const my_string& project_path) {
  my_string name = make_result_folder_name(project_path);
  name += project_base(project_path);
  name += "_main.htm";
  return name;
}

my_string make_log_file_name(const my_string& project_path) {
  my_string name = make_result_folder_name(project_path);
  name += kLogFileName;
  return name;
}

namespace {

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "allfreqlocus_<whole number>.txt", already in lower case.
bool is_allele_frequency_file(const std::string& name) {
  const std::string head = "allfreqlocus_";
  const std::string tail = ".txt";
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  std::size_t at = head.size();
  if (name[at] == '-') ++at;
  const std::size_t end = name.size() - tail.size();
  if (at == end) return false;
  for (; at < end; ++at)
    if (!std::isdigit(static_cast<unsigned char>(name[at]))) return false;
  return true;
}

}  // namespace

namespace {
const std::string kPreviousPageMark = "_previous";
const std::string kPageExtension = ".htm";
// Enough for any number of backups one folder can hold; a longer number is
// no backup's.
constexpr std::size_t kMaxPreviousDigits = 9;
}  // namespace

std::string previous_page_name(const std::string& stem, long number) {
  return stem + kPreviousPageMark + (number > 1 ? "_" + std::to_string(number) : std::string()) + kPageExtension;
}

long previous_page_number(const std::string& stem, const std::string& name) {
  const std::string head = stem + kPreviousPageMark;
  if (name.size() < head.size() + kPageExtension.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - kPageExtension.size(), kPageExtension.size(), kPageExtension) != 0)
    return 0;
  const std::string middle = name.substr(head.size(), name.size() - head.size() - kPageExtension.size());
  if (middle.empty()) return 1;
  const std::string digits = middle.substr(1);
  if (middle[0] != '_' || digits.empty() || digits.size() > kMaxPreviousDigits || digits[0] == '0') return 0;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  const long number = std::stol(digits);
  return number >= 2 ? number : 0;
}

std::vector<long> previous_page_numbers_to_try(const std::vector<long>& found, int attempts) {
  long largest = 1;
  for (std::size_t digit = 0; digit < kMaxPreviousDigits; ++digit) largest *= 10;
  --largest;
  std::set<long> taken(found.begin(), found.end());
  std::vector<long> tried;
  const long highest = taken.empty() ? 0 : *taken.rbegin();
  for (long number = highest + 1; number <= largest && static_cast<int>(tried.size()) < attempts; ++number)
    tried.push_back(number);
  taken.insert(tried.begin(), tried.end());
  // A name taken above the highest (a number past nine digits, another
  // process making names) leaves the free ones below.
  const std::size_t above = tried.size();
  for (long number = 1; number <= largest && tried.size() < above + static_cast<std::size_t>(attempts); ++number)
    if (taken.count(number) == 0) tried.push_back(number);
  return tried;
}

namespace {

// The parts of `name` split at each of `separators`, in lower case, empty
// and "." parts passed over.
std::vector<std::string> lower_parts(const char* name, const char* separators) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* c = name;; ++c) {
    if (*c == '\0' || std::strchr(separators, *c) != nullptr) {
      if (!part.empty() && part != ".") parts.push_back(lower_case(part));
      part.clear();
      if (*c == '\0') break;
    } else {
      part += *c;
    }
  }
  return parts;
}

// Whether `parts`, from `first` on, name a file of the result folder that a
// run of the project `project_path` writes (is_run_output_name).
bool names_run_output(const std::vector<std::string>& parts, std::size_t first_part, const char* project_path) {
  if (parts.size() <= first_part) return false;
  const std::string& first = parts[first_part];
  if (first == lower_case(kTreeMenuFolder) || first == lower_case(kPhaseFolder)) return true;
  if (parts.size() > first_part + 1) return false;

  const my_string project_name(project_path ? project_path : "");
  const std::string stem = lower_case(project_base(project_name).text);
  const std::string own[] = {
      lower_case(path_file_name(project_name.text)), stem + ".htm", stem + ".js", stem + "_main.htm",
      stem + "_tree.htm", stem + ".va", stem + ".vb", stem + ".vc", stem + ".vd",
      lower_case(kLogFileName), lower_case(kLDFileName), lower_case(kPopNamesFileName),
  };
  for (const std::string& taken : own)
    if (first == taken) return true;
  const std::string aside_of = platform::aside_copy_target(first);
  return previous_page_number(stem, first) != 0 || previous_page_number(stem, aside_of) != 0 ||
         aside_of == stem + ".htm" || platform::is_spare_name(first, stem + ".htm") || is_allele_frequency_file(first);
}

// "\" separates a name where the project was made, and is a character of it
// here: a name counts when either reading reaches the file.
const char* const kNameSeparatorsThere = "/\\";
const char* const kNameSeparatorsHere = "/";

// Whether `name`, relative to the folder of the project file `project_path`,
// leads through the links on its way into the project's result folder to a
// file that a run writes there. The name is resolved as far as it exists, and
// each folder of the resolved path is compared with the result folder by
// identity, so that a link to the folder or into one of its sub-folders counts
// as the folder's own name does, also for files the run has not made yet.
bool leads_there_through_links(const char* project_path, const std::string& name) {
  namespace fs = std::filesystem;
  const my_string project(project_path);
  const platform::FileIdentity results = platform::identity_of(make_result_folder_name(project).text);
  if (!results.known()) return false;
  const fs::path named = path_folder(project_path) + name;
  std::error_code ec;
  fs::path resolved = fs::canonical(named, ec);
  if (ec) resolved = fs::weakly_canonical(named, ec);
  if (ec) return false;
  std::vector<std::string> below;
  for (fs::path at = resolved; at.has_relative_path(); at = at.parent_path()) {
    below.insert(below.begin(), lower_case(at.filename().string()));
    if (platform::identity_of(at.parent_path().c_str()) == results && names_run_output(below, 0, project_path))
      return true;
  }
  return false;
}

}  // namespace

int is_run_output_name(const char* project_path, const char* name) {
  if (name == nullptr) return 0;
  for (const char* separators : {kNameSeparatorsThere, kNameSeparatorsHere})
    if (names_run_output(lower_parts(name, separators), 0, project_path)) return 1;
  return 0;
}

int leads_to_run_output(const char* project_path, const char* name) {
  if (name == nullptr || project_path == nullptr) return 0;
  const std::string folder = lower_case(project_base(my_string(project_path)).text) + ".res";
  for (const char* separators : {kNameSeparatorsThere, kNameSeparatorsHere}) {
    const std::vector<std::string> parts = lower_parts(name, separators);
    if (!parts.empty() && parts[0] == folder && names_run_output(parts, 1, project_path)) return 1;
  }
  std::string there(name);
  std::replace(there.begin(), there.end(), '\\', '/');
  return leads_there_through_links(project_path, there) || leads_there_through_links(project_path, name);
}

std::string run_copy_source(const std::string& path) {
  const std::string folder = path_folder(path);
  if (folder.size() < 2) return "";
  const std::string source = path_folder(folder.substr(0, folder.size() - 1)) + path_file_name(path);
  if (std::string(make_result_folder_name(my_string(source.c_str())).text) != folder) return "";
  return platform::identity_of(source.c_str()).known() ? source : "";
}
