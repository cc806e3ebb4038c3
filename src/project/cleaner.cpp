// The project-file cleaner: normalised copies of a project file and of its
// external files in the project's result folder (see cleaner.h).
#include "project/cleaner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/byte_scan.h"
#include "foundation/line_ends.h"
#include "foundation/line_readers.h"
#include "foundation/paths.h"
#include "platform/core/files.h"
#include "platform/core/link_owner.h"
#include "project/line_rules.h"
#include "project/profile.h"
#include "project/section_io.h"

namespace {

// What stands at the name `path` where a copy cannot take it, said with its
// kind ("a link to ..."); "" for nothing there, or a regular file.
std::string standing_there(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const std::string to = std::filesystem::read_symlink(path, ec).string();
    return ec ? "a link" : "a link to \"" + to + "\"";
  }
  return S_ISFIFO(st.st_mode)   ? "a pipe"
         : S_ISDIR(st.st_mode)  ? "a folder"
         : S_ISSOCK(st.st_mode) ? "a socket"
                                : "a device";
}

constexpr int kRoom = 400;            // room of the two path buffers

std::string upper_case(const std::string& text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool contains(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

std::string without_blanks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }), text.end());
  return text;
}

// The separator a "LocusSeparator" line declares, read as the project reader
// reads it: TAB, WHITESPACE, NONE (or "\0"), a one-character word such as
// "/", else one quoted character. -1 for a value the reader refuses (it then
// warns and takes a blank).
int declared_separator(const std::string& line) {
  const std::string upper = upper_case(line);
  if (contains(upper, "TAB")) return '\t';
  if (contains(upper, "WHITESPACE")) return ' ';
  if (contains(upper, "NONE") || contains(line, "\\0")) return 0;
  const std::size_t equal = line.find('=');
  if (equal == std::string::npos) return -1;
  const std::string word = without_blanks(line.substr(equal + 1));
  if (word.size() == 1 && is_unquoted_locus_separator(word[0])) return word[0];
  std::size_t open = 0, close = 0;
  find_quoted_value(line, open, close);
  if (close == std::string::npos) return -1;
  const std::string quoted = without_blanks(line.substr(open + 1, close - open - 1));
  return quoted.size() == 1 ? static_cast<unsigned char>(quoted[0]) : -1;
}

// Normalises `line` in place where the only characters in it that the
// cleaner decides on are blanks, none after the first word followed by
// another (a genotype line: alleles between single blanks): its leading
// blanks become one, a blank at its end goes. Two sixteen-byte scans and one
// move of the line, where the full rule stops at every blank. False, with
// the line untouched, for any other line; `others` holds the characters
// decided on besides the blank.
bool fold_single_blanks(std::string& line, const ByteSet& others) {
  const std::size_t lead = line.find_first_not_of(' ');
  if (lead == std::string::npos) {
    line.clear();
    return true;
  }
  const std::string_view rest = std::string_view(line).substr(lead);
  if (others.next(rest, 0) != rest.size() || holds_twice_in_a_row(rest, ' ')) return false;
  if (line.back() == ' ') line.pop_back();
  if (lead > 1) line.erase(0, lead - 1);
  return true;
}

bool same_text(const my_string& a, const my_string& b) { return std::strcmp(a.text, b.text) == 0; }

// True when `path` lies below `folder`, both resolved, compared part by part.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end() && p != path.end();
}

// The lines of a copy, written to `target` in blocks: the stream writes any
// piece of 1 kB or more straight through, a system call per line of data.
class CopyWriter {
 public:
  // `error` gets the errno of the first write that failed, when it gave one.
  CopyWriter(std::ofstream& target, int& error) : target_(target), error_(error) {}

  // Adds `line` and its line end; false once a write has failed.
  bool add(std::string_view line) {
    block_.append(line);
    block_ += '\n';
    return block_.size() < kBlock || write_block();
  }
  // Writes what is left and closes the copy: whether all of it reached the file.
  bool close() {
    if (!write_block()) return false;
    errno = 0;
    target_.close();
    if (target_.fail() && error_ == 0) error_ = errno;
    return !target_.fail();
  }

 private:
  static constexpr std::size_t kBlock = 256 * 1024;

  bool write_block() {
    errno = 0;
    target_.write(block_.data(), static_cast<std::streamsize>(block_.size()));
    block_.clear();
    if (!target_ && error_ == 0) error_ = errno;
    return static_cast<bool>(target_);
  }

  std::ofstream& target_;
  int& error_;
  std::string block_;
};

// Reads the next line of any length into `line` (emptied first, as at the
// end of the file); false once the stream has failed.
bool next_line(std::istream& in, std::string& line) {
  // A getline at the end of the input leaves the string as it was: the last
  // line of a file without a line end would be copied twice.
  line.clear();
  std::getline(in, line);
  return !in.fail();
}

// The copies of the cleaners alive, by path: the cleaner that wrote each,
// the lines of it emptied of a comment (from 1, ascending), and for a copy
// begun that is not complete, why.
struct MadeCopy {
  const cleaner* by;
  std::vector<int> comment_lines;
  std::string unmade;
};
std::mutex made_copies_mutex;
std::map<std::string, MadeCopy>& made_copies() {
  static std::map<std::string, MadeCopy> copies;
  return copies;
}

}  // namespace

bool cleaner::made_copy(const std::string& copy) {
  const std::lock_guard<std::mutex> lock(made_copies_mutex);
  const auto made = made_copies().find(copy);
  return made != made_copies().end() && made->second.unmade.empty();
}

std::string cleaner::unmade_copy(const std::string& copy) {
  const std::lock_guard<std::mutex> lock(made_copies_mutex);
  const auto made = made_copies().find(copy);
  return made != made_copies().end() ? made->second.unmade : std::string();
}

bool cleaner::emptied_comment_line(const std::string& copy, int line) {
  const std::lock_guard<std::mutex> lock(made_copies_mutex);
  const auto made = made_copies().find(copy);
  return made != made_copies().end() &&
         std::binary_search(made->second.comment_lines.begin(), made->second.comment_lines.end(), line);
}

std::optional<cleaner::NulByte> cleaner::nul_byte_of(const std::string& copy) {
  const std::lock_guard<std::mutex> lock(made_copies_mutex);
  const auto made = made_copies().find(copy);
  if (made == made_copies().end()) return std::nullopt;
  return made->second.by->FirstNul;
}

std::optional<cleaner::EmptyFile> cleaner::empty_file_of(const std::string& copy) {
  const std::lock_guard<std::mutex> lock(made_copies_mutex);
  const auto made = made_copies().find(copy);
  if (made == made_copies().end()) return std::nullopt;
  return made->second.by->FirstEmpty;
}

std::optional<std::string> cleaner::old_mac_file_of(const std::string& copy) {
  const std::lock_guard<std::mutex> lock(made_copies_mutex);
  const auto made = made_copies().find(copy);
  if (made == made_copies().end()) return std::nullopt;
  return made->second.by->FirstOldMacFile;
}

std::optional<RefusedHeader> cleaner::refused_header_of(const std::string& copy) {
  const std::lock_guard<std::mutex> lock(made_copies_mutex);
  const auto made = made_copies().find(copy);
  if (made == made_copies().end()) return std::nullopt;
  return made->second.by->FirstRefusedHeader;
}

std::string cleaner::NulByte::holds() const {
  if (!utf16.empty())
    return "begins with the bytes " + utf16 +
           ", which mark a text written in UTF-16: a run reads UTF-8 or ASCII text only, and takes a NUL byte, "
           "half of every such character, for the end of a line's text. Save the file as UTF-8. Aborting reading "
           "project.";
  return "holds " + named + ", at column " + std::to_string(column) +
         ": the line's text would end there, the words after it lost. Aborting reading project.";
}

std::string cleaner::EmptyFile::said() const {
  return "External file \"" + escaped_control_bytes(file) + "\" listed on line " + std::to_string(line) +
         (byte_order_mark ? " holds nothing but a byte-order mark" : " is empty") +
         ": it must hold the lines that the block of " + keyword +
         " would hold between its braces. Aborting reading project.";
}

void cleaner::note_encoding_and_emptiness(int i, std::istream& source, std::optional<bool> old_mac) {
  const std::istream::pos_type start = source.tellg();
  char head[2] = {0, 0};
  source.read(head, 2);
  const bool two = source.gcount() == 2;
  source.clear();
  source.seekg(start);
  const char* utf16 = !two ? nullptr
                      : head[0] == '\xff' && head[1] == '\xfe' ? "FF FE"
                      : head[0] == '\xfe' && head[1] == '\xff' ? "FE FF"
                                                               : nullptr;
  const std::string file = FileKinds[i] == 0 ? std::string() : std::string(SourceFiles[i].text);
  if (utf16 && !FirstNul) FirstNul = NulByte{file, 1, 1, {}, utf16};
  if (!FirstOldMacFile && (old_mac ? *old_mac : old_mac_line_ends(source))) FirstOldMacFile = file;
  if (FileKinds[i] == 0 || FirstEmpty || static_cast<std::size_t>(i) >= namings_.size()) return;
  const Naming& naming = namings_[static_cast<std::size_t>(i)];
  const bool empty = source.peek() == std::char_traits<char>::eof();
  source.clear();
  if (!empty || naming.data_keyword == nullptr) return;
  // A UTF-8 byte-order mark was passed over when the file was opened.
  const bool byte_order_mark = static_cast<std::streamoff>(start) > 0;
  FirstEmpty = EmptyFile{file, naming.line, naming.data_keyword, byte_order_mark,
                         std::string_view(naming.data_keyword) == "SampleData" ? 193 : 200};
}

void cleaner::note_nul_byte(int i, int line, std::size_t raw_nul, const std::string& copied) {
  if (raw_nul == std::string::npos || FirstNul) return;
  // A NUL byte in the comment goes with it.
  const std::size_t kept = copied.find('\0');
  if (kept == std::string::npos) return;
  FirstNul = NulByte{FileKinds[i] == 0 ? std::string() : std::string(SourceFiles[i].text), line,
                     static_cast<int>(raw_nul) + 1, nul_byte_named(std::string_view(copied).substr(0, kept)), {}};
}

void cleaner::note_made(int k, std::vector<int> comment_lines) {
  CopyStates[k] = COPY_DONE;
  const std::lock_guard<std::mutex> lock(made_copies_mutex);
  made_copies()[CopyFiles[k].text] = {this, std::move(comment_lines), {}};
}

int cleaner::note_unmade(int k, const std::string& why) {
  const std::lock_guard<std::mutex> lock(made_copies_mutex);
  made_copies()[CopyFiles[k].text] = {this, {}, why};
  return 0;
}

cleaner::cleaner()
    : SourceFiles(5, 5), CopyFiles(5, 5), FileKinds(5, 5), LocusSeparator(0), CopyStates(5, 5),
      MadeFolders(5, 5), SeparatorDeclared(true), WriteError(0) {
  SourcePath[0] = '\0';
  std::snprintf(SourceFolder, sizeof SourceFolder, "%s", "//");
}

cleaner::~cleaner() {
  const std::lock_guard<std::mutex> lock(made_copies_mutex);
  for (auto made = made_copies().begin(); made != made_copies().end();)
    made = made->second.by == this ? made_copies().erase(made) : std::next(made);
}

int cleaner::clean(char separator, const char* path) {
  LocusSeparator = separator;
  // A path cut to fit would name another file: such a project gets no copy.
  if (path == nullptr || std::strlen(path) > static_cast<std::size_t>(kRoom)) return 1;
  std::snprintf(SourcePath, sizeof SourcePath, "%s", path);
  SourceFiles.Add(my_string(SourcePath));
  FileKinds.Add(0);
  // The list grows while it is walked: the project file registers its
  // external files.
  for (int i = 0; i < SourceFiles.item_count && Refusal.empty(); ++i) {
    if (FileKinds[i] == 0)
      clean_project_file(i);
    else
      clean_external_file(i);
  }
  return 1;
}

const char* cleaner::get_clean_project_file() const {
  if (CopyFiles.item_count == 0 || CopyStates[0] != COPY_DONE) return nullptr;
  return CopyFiles[0].text;
}

const char* cleaner::get_result_folder() const { return ResultFolder.text; }

void cleaner::delete_copies() {
  // Only what the held folder still has of the copies written: a name that
  // leads elsewhere now is left alone.
  for (int i = 0; i < CopyFiles.item_count; ++i) {
    if (CopyStates[i] == COPY_NONE) continue;
    remove_own_file(CopyFiles[i].text);
    CopyStates[i] = COPY_NONE;
    const std::lock_guard<std::mutex> lock(made_copies_mutex);
    const auto made = made_copies().find(CopyFiles[i].text);
    if (made != made_copies().end() && made->second.by == this) made_copies().erase(made);
  }
  // Deepest first; a folder that still holds something is kept.
  for (int i = MadeFolders.item_count - 1; i >= 0; --i) remove_own_folder(MadeFolders[i].text);
  MadeFolders.Flush();
}

bool cleaner::open_source(std::ifstream& source, int i, int* error) {
  const std::string path = source_path(i);
  std::string refusal;
  int opened = 0;
  errno = 0;
  if (FileKinds[i] == 0) {
    opened = open_project_input(source, path, refusal, std::ios::binary);
    if (opened > 0) skip_byte_order_mark(source);
  } else {
    opened = open_extern_input(source, SourceFolder, SourceFiles[i].text, refusal, std::ios::binary);
  }
  if (error) *error = opened == 0 ? errno : 0;
  if (opened > 0) return true;
  if (!refusal.empty()) {
    Refusal = link_refused(i, refusal);
    LinkRefusal = refusal;
  } else if (is_special_file(path)) {
    Refusal = "Error in \"" + path + "\": " + kNotRegularFileText;
  }
  return false;
}

std::string cleaner::link_refused(int i, const std::string& why) const {
  if (FileKinds[i] == 0) return "The project file \"" + source_path(i) + "\" is not read: " + why;
  const int line = naming_line(i);
  return "External file \"" + escaped_control_bytes(SourceFiles[i].text) + "\" listed on line " +
         std::to_string(line) + " is not read: " + why;
}

bool cleaner::sources_reachable() {
  for (int j = 0; j < SourceFiles.item_count; ++j) {
    if (FileKinds[j] == 0) continue;
    std::string refusal;
    const int pinned = platform::pin_named_for_reading(SourceFolder, SourceFiles[j].text, refusal);
    if (pinned >= 0) ::close(pinned);
    if (!refusal.empty()) {
      Refusal = link_refused(j, refusal);
      LinkRefusal = refusal;
      return false;
    }
  }
  return true;
}

void cleaner::name_copies(int i) {
  const my_string path = SourceFiles[i];
  ResultFolder = make_result_folder_name(path);
  std::snprintf(SourceFolder, sizeof SourceFolder, "%s", path_folder(path.text).c_str());
  CopyFiles.Add(ResultFolder + my_string(path_file_name(path.text).c_str()));
  CopyStates.Add(COPY_NONE);
}

bool cleaner::read_names(int i, LineEndCount& line_ends) {
  std::ifstream source;
  if (!open_source(source, i)) return false;
  // The project's own declaration decides which character separates its
  // loci. Mapping any other character to a blank would change its data: the
  // separator handed in may be left over from the previous project of a run.
  bool declared = true;
  LocusSeparator = copy_locus_separator(source, declared);
  SeparatorDeclared = declared;
  source.close();

  if (!open_source(source, i)) return false;
  namings_.resize(static_cast<std::size_t>(SourceFiles.item_count));
  for (registering_line_ = 1; next_line(source, Line); ++registering_line_) {
    line_ends.take(Line);
    if (!source.eof()) line_ends.take("\n");
    // Normalising takes characters out or turns them into blanks, never
    // makes the word: a line without it names no file.
    if (!contains(Line, "EXTERN")) continue;
    normalise_line();
    register_external_file();
  }
  return true;
}

std::vector<cleaner::NamedFile> cleaner::named_files(const char* path) {
  cleaner names;
  if (path == nullptr || std::strlen(path) > static_cast<std::size_t>(kRoom)) return {};
  std::snprintf(names.SourcePath, sizeof names.SourcePath, "%s", path);
  names.SourceFiles.Add(my_string(path));
  names.FileKinds.Add(0);
  names.name_copies(0);
  LineEndCount line_ends;
  std::vector<NamedFile> files;
  if (!names.read_names(0, line_ends)) return files;
  for (int j = 1; j < names.SourceFiles.item_count; ++j)
    files.push_back({names.source_path(j), names.naming_line(j)});
  files.insert(files.end(), names.refused_names_.begin(), names.refused_names_.end());
  return files;
}

int cleaner::clean_project_file(int i) {
  if (i < 0 || i >= SourceFiles.item_count) return 0;
  std::ifstream source;
  if (!open_source(source, i)) return 0;
  source.close();

  name_copies(i);
  // The copies are written relative to the held result folder: the run's
  // hold, or this cleaner's own when nobody holds it (a conversion).
  if (hold_serving(ResultFolder.text) == nullptr) {
    own_hold_ = std::make_unique<HeldResultFolder>();
    own_hold_->hold(ResultFolder.text);
  }
  make_directory(ResultFolder.text);
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::canonical(ResultFolder.text, ec);
  ResolvedResultFolder = ec ? std::string() : resolved.string();
  const int copy = CopyFiles.item_count - 1;

  // Every file the project names is known, and every copy checked, before
  // the first is written: a copy that truncated a source would lose it.
  // The line ends are judged on the pass that reads every byte the copy is
  // made from.
  LineEndCount line_ends;
  if (!read_names(i, line_ends) || !sources_reachable()) return 0;
  for (int k = copy; k < CopyFiles.item_count; ++k)
    if (!copy_allowed(k)) return 0;
  for (int k = copy; k < CopyFiles.item_count; ++k)
    if (!copy_is_no_source(k)) return 0;

  OutputFile target;
  if (!open_private_output(target, CopyFiles[copy].text, std::ios::binary | std::ios::trunc)) {
    if (WriteError == 0) WriteError = target.error();
    return 0;
  }
  CopyStates[copy] = COPY_STARTED;
  if (!open_source(source, i)) return 0;
  note_encoding_and_emptiness(i, source, line_ends.old_mac());
  CopyWriter writer(target, WriteError);
  std::vector<int> comment_lines;
  if (!copy_project_lines(source, i, writer, comment_lines) || !writer.close()) return 0;
  note_made(copy, std::move(comment_lines));
  return 1;
}

template <class Sink>
bool cleaner::copy_project_lines(std::istream& source, int i, Sink& sink, std::vector<int>& comment_lines) {
  // The read that meets the end of the file gives an empty line, which is
  // copied too, and the copy ends with one more.
  CopiedLines lines(source, LocusSeparator, SeparatorDeclared);
  bool written = true;
  while (written && lines.next()) {
    const int n = static_cast<int>(lines.number());
    const std::string& copied = lines.copied();
    if (copied.empty() && lines.as_written().find('#') != std::string::npos) comment_lines.push_back(n);
    note_nul_byte(i, n, lines.as_written().find('\0'), copied);
    written = sink.add(copied);
  }
  FirstRefusedHeader = lines.first_refused_header();
  return written;
}

int cleaner::clean_text(const char* path, std::string& text) {
  text.clear();
  if (path == nullptr || std::strlen(path) > static_cast<std::size_t>(kRoom)) return 0;
  std::snprintf(SourcePath, sizeof SourcePath, "%s", path);
  SourceFiles.Add(my_string(SourcePath));
  FileKinds.Add(0);
  // The names a copy would take, which the reading of the names needs.
  name_copies(0);
  LineEndCount line_ends;
  std::ifstream source;
  if (!read_names(0, line_ends) || !open_source(source, 0)) return 0;
  note_encoding_and_emptiness(0, source, line_ends.old_mac());
  struct {
    std::string& text;
    bool add(std::string_view line) {
      text.append(line);
      text += '\n';
      return true;
    }
  } into{text};
  std::vector<int> comment_lines;
  return copy_project_lines(source, 0, into, comment_lines) ? 1 : 0;
}

int cleaner::clean_external_file(int i) {
  if (i < 0 || i >= SourceFiles.item_count || i >= CopyFiles.item_count) return 0;
  std::ifstream source;
  int open_error = 0;
  if (!open_source(source, i, &open_error)) {
    // A file that stands there but cannot be read says why where its copy
    // is looked for.
    if (Refusal.empty() && stands_unreadable(open_error))
      note_unmade(i, "the file could not be read when its copy was made" + errno_reason(open_error));
    return 0;
  }
  if (!copy_allowed(i)) return 0;

  // A name with folders ("data/list.txt") is found by the reader in the same
  // sub-folder of the result folder; make the ones missing. Only the ones
  // made here are deleted with the copies.
  const std::string name(SourceFiles[i].text);
  for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    const std::string sub = std::string(ResultFolder.text) + name.substr(0, slash);
    if (!make_directory(sub.c_str())) return 0;
    MadeFolders.Add(my_string(sub.c_str()));
  }

  OutputFile target;
  if (!copy_is_no_source(i)) return 0;
  const std::string unwritten = "the copy could not be written there";
  if (!open_private_output(target, CopyFiles[i].text, std::ios::binary | std::ios::trunc))
    return note_unmade(i, unwritten + errno_reason(target.error()));
  CopyStates[i] = COPY_STARTED;
  note_encoding_and_emptiness(i, source);
  bool written = true;
  int error = 0;
  CopyWriter writer(target, error);
  std::vector<int> comment_lines;
  for (int n = 1; written && next_line(source, Line); ++n) {
    const bool comment = Line.find('#') != std::string::npos;
    const std::size_t nul = Line.find('\0');
    normalise_line();
    if (comment && Line.empty()) comment_lines.push_back(n);
    note_nul_byte(i, n, nul, Line);
    written = writer.add(Line);
  }
  if (source.bad()) return note_unmade(i, "the file could not be read to its end");
  if (!written || !writer.close()) return note_unmade(i, unwritten + errno_reason(error));
  note_made(i, std::move(comment_lines));
  return 1;
}

void cleaner::normalise_line() { normalise_copy_line(Line, LocusSeparator); }

void cleaner::register_external_file() {
  if (Line.size() > static_cast<std::size_t>(kMaxExternLine) || !contains(Line, "EXTERN")) return;
  // The name the project reader takes: between double quotation marks, or
  // single ones when the value holds no double one.
  std::size_t open = 0, close = 0;
  find_quoted_value(Line, open, close);
  if (close == std::string::npos || close - open - 1 > static_cast<std::size_t>(kMaxExternName)) return;
  const my_string name(Line.substr(open + 1, close - open - 1).c_str());
  // The copy must land inside the result folder, where the reader of the
  // copied project looks for it, and must not take the name of a file the run
  // writes there (its log, its pages): other names are left to the reader's
  // report.
  if (!extern_name_inside_folder(name) || is_run_output_name(SourcePath, name.text) ||
      leads_to_run_output(SourcePath, name.text)) {
    if (name.length > 0)
      refused_names_.push_back(
          {name.text[0] == '/' ? std::string(name.text) : SourceFolder + std::string(name.text), registering_line_});
    return;
  }
  const my_string copy = ResultFolder + name;
  // One copy per path: a second mention, or the name of the project file
  // itself, must not overwrite a copy already made.
  for (int k = 0; k < CopyFiles.item_count; ++k)
    if (same_text(CopyFiles[k], copy)) return;
  SourceFiles.Add(name);
  CopyFiles.Add(copy);
  FileKinds.Add(1);
  CopyStates.Add(COPY_NONE);
  // What the file stands for, as the keyword before EXTERN says: a matrix's
  // or a sample's data cannot be empty.
  const std::string keyword = upper_case(Line.substr(0, Line.find("EXTERN")));
  const char* data_keyword = contains(keyword, "MATRIXDATA")      ? "MatrixData"
                             : contains(keyword, "DISTMATMANTEL") ? "DistMatMantel"
                             : contains(keyword, "SAMPLEDATA")    ? "SampleData"
                                                                  : nullptr;
  namings_.push_back({registering_line_, data_keyword});
}

void cleaner::rewrite_locus_separator(bool read_by_project_reader) {
  rewrite_copy_locus_separator(Line, LocusSeparator, SeparatorDeclared, read_by_project_reader);
}

bool cleaner::copy_allowed(int k) {
  namespace fs = std::filesystem;
  if (k < 0 || k >= CopyFiles.item_count) return false;
  // Without a result folder no copy can be opened: that failure is reported as an unwritten copy.
  if (ResolvedResultFolder.empty()) return true;
  const std::string copy(CopyFiles[k].text);
  // A copy goes where nothing or a file stands: a link there is never
  // followed, nor replaced, nor is a pipe opened.
  if (const std::string standing = standing_there(copy); !standing.empty()) {
    Refusal = "The copy \"" + copy + "\" cannot be made: " + standing + " stands at its name, and is left as it is";
    return false;
  }
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(copy, ec);
  if (ec) {
    Refusal = "The path of the copy \"" + copy + "\" cannot be resolved (" + ec.message() + ")";
    return false;
  }
  if (!lies_inside(target, fs::path(ResolvedResultFolder))) {
    Refusal = "The copy \"" + copy + "\" would be written to \"" + target.string() +
              "\", outside the result folder \"" + ResolvedResultFolder + "\"";
    return false;
  }
  for (int j = 0; j < SourceFiles.item_count; ++j) {
    const std::string source = source_path(j);
    const platform::Sameness onto = platform::file_sameness(target.string(), source);
    if (onto.answer != platform::Sameness::two) return refuse_onto_source(k, source, onto.why);
  }
  return true;
}

bool cleaner::copy_is_no_source(int k) {
  if (k < 0 || k >= CopyFiles.item_count) return false;
  // The copy's name in the held folder, whatever the names lead to by now,
  // must not be a file the project reads (a hard link of it, say).
  const platform::FileIdentity written = output_entry_identity(CopyFiles[k].text);
  if (!written.known()) return true;
  for (int j = 0; j < SourceFiles.item_count; ++j) {
    const std::string source = source_path(j);
    if (platform::identity_of(source.c_str()) == written) return refuse_onto_source(k, source);
  }
  return true;
}

int cleaner::naming_line(int j) const {
  return j >= 0 && static_cast<std::size_t>(j) < namings_.size() ? namings_[static_cast<std::size_t>(j)].line : 0;
}

std::string cleaner::source_path(int j) const {
  return FileKinds[j] == 0 ? std::string(SourceFiles[j].text) : std::string(SourceFolder) + SourceFiles[j].text;
}

bool cleaner::refuse_onto_source(int k, const std::string& source, const std::string& unsure) {
  Refusal = "The copy \"" + std::string(CopyFiles[k].text) + "\" " +
            (unsure.empty() ? "would be written onto" : "may be written onto") + " \"" + source +
            "\", a file the project reads" + (unsure.empty() ? "" : ": " + unsure);
  return false;
}

void normalise_copy_line(std::string& line, char separator) {
  // Quoted texts are names (samples, files, titles), never loci: the
  // separator stays in them, so "data_1.txt" and 'north-x' survive a '_' or
  // '-' separator. They are quoted by the readers' one rule
  // (line_quotation_mark) on the line up to its comment, where a mark that
  // none closes quotes nothing; a separator that is the mark quotes nothing
  // either. The mark is decided at the line's first quotation mark: most
  // lines hold none.
  const bool separated = separator != 0;
  char mark = 0;
  std::size_t comment = std::string::npos;
  // The characters that take a decision below; the runs of the others (the
  // sites of a sequence) are copied whole.
  ByteSet decides;
  for (const char c : {'\r', '\t', '#'}) decides.add(c);
  if (separated) {
    decides.add('"');
    decides.add('\'');
    // A blank separator is a blank: it only takes the blanks' rule.
    if (separator != ' ') decides.add(separator);
  }
  if (fold_single_blanks(line, decides)) {
    tighten_section_header(line);
    return;
  }
  decides.add(' ');
  std::string result;
  result.reserve(line.size());
  bool quoted = false;
  const std::size_t length = line.size();
  for (std::size_t k = 0; k < length;) {
    const std::size_t run = decides.next(line, k);
    result.append(line, k, run - k);
    if (run == length) break;
    char c = line[run];
    k = run + 1;
    if (separated && (c == '"' || c == '\'')) {
      if (mark == 0) {
        comment = line.find('#', run);
        mark = line_quotation_mark(std::string_view(line).substr(0, comment));
      }
      if (c == mark && mark != separator) quoted = !quoted && line.find(mark, run + 1) < comment;
    }
    if (c == '\r' || c == '\t' || (separated && c == separator && !quoted)) c = ' ';
    if (c == '#') break;
    if (c == ' ' && !result.empty() && result.back() == ' ') continue;
    result += c;
  }
  while (!result.empty() && result.back() == ' ') result.pop_back();
  tighten_section_header(result);
  line.swap(result);
}

char copy_locus_separator(std::istream& in, bool& declared) {
  // Without a declaration the reader takes the default, a blank. The lines
  // the reader takes for the keyword's: a title or a sample's name that
  // holds the word declares nothing. Of two such lines the reader keeps the
  // last, as for every keyword of [Profile].
  int separator = ' ';
  // Below the samples' header no line reaches that reader.
  HeaderLines place;
  std::string line;
  while (next_line(in, line)) {
    normalise_copy_line(line, 0);
    const bool read_by_project_reader = place.next_line_read_by_project_reader();
    if (place.next(line).section == Section::SAMPLES) break;
    if (read_by_project_reader && declares_locus_separator(line)) separator = declared_separator(line);
  }
  // A line the reader refuses stays as written, so that its warning reaches
  // the log; the blank it then takes needs no turning into blanks.
  declared = separator >= 0;
  return static_cast<char>(declared ? separator : ' ');
}

void rewrite_copy_locus_separator(std::string& line, char separator, bool declared, bool read_by_project_reader) {
  if (separator == 0 || !declared || !read_by_project_reader || !declares_locus_separator(line) ||
      contains(line, "NONE"))
    return;
  line = "LocusSeparator=WHITESPACE";
}

CopiedLines::CopiedLines(std::istream& in) : in_(in) {
  skip_byte_order_mark(in_);
  const std::istream::pos_type start = in_.tellg();
  separator_ = copy_locus_separator(in_, declared_);
  in_.clear();
  in_.seekg(start);
}

CopiedLines::CopiedLines(std::istream& in, char separator, bool declared)
    : in_(in), separator_(separator), declared_(declared) {}

bool CopiedLines::next() {
  if (in_.fail() || in_.bad()) {
    // The copy's last line, after the one the read at the end of the file gave.
    if (last_given_) return false;
    last_given_ = true;
    written_.clear();
    copied_.clear();
    ++number_;
    headers_.take(copied_);
    return true;
  }
  next_line(in_, written_);
  ++number_;
  copied_ = written_;
  normalise_copy_line(copied_, separator_);
  rewrite_copy_locus_separator(copied_, separator_, declared_, headers_.next_line_read_by_project_reader());
  headers_.take(copied_);
  while (!written_.empty() && written_.back() == '\r') written_.pop_back();
  return true;
}
