// The run driver: the run file, one project block per listed project, and the
// translate branch (see run_driver.h).
#include "run/run_driver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "convert/imp_exp.h"
#include "foundation/errors.h"
#include "foundation/my_string.h"
#include "foundation/paths.h"
#include "foundation/random.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "project/cleaner.h"
#include "project/line_rules.h"
#include "project/section_io.h"
#include "project/token_sections.h"
#include "run/project_run.h"
#include "output/batch_streams.h"
#include "output/sum_stat.h"
#include "platform/core/file_lock.h"
#include "platform/core/folder_lock.h"
#include "platform/core/link_owner.h"
#include "settings/run_globals.h"
#include "settings/settings_file.h"

namespace {

// Longest lines of the run file; a longer one fails the file.
constexpr std::size_t kPathRoom = 398;
constexpr std::size_t kModeRoom = 58;
constexpr std::size_t kFlagRoom = 18;

// The run file's lines read so far, and the first that was too long for its
// room (number 0: none), kept to name it.
struct {
  int lines_read = 0;
  int number = 0;
  std::size_t room = 0;
  std::string start;
} long_line;

void read_run_line(std::istream& in, std::string& line, std::size_t room) {
  if (!std::getline(in, line)) {
    line.clear();
    return;
  }
  ++long_line.lines_read;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > room) {
    if (long_line.number == 0) {
      long_line.number = long_line.lines_read;
      long_line.room = room;
      long_line.start = line.substr(0, 60);
    }
    line.resize(room);
    in.setstate(std::ios::failbit);
  }
}

bool usable(const std::istream& in) { return !in.fail() && !in.bad(); }

// A flag line read as a decimal integer; an empty or unreadable line is 0.
int read_flag(std::istream& in) {
  std::string line;
  read_run_line(in, line, kFlagRoom);
  return static_cast<int>(std::strtol(line.c_str(), nullptr, 10));
}

// Whether `path` is a regular file that can be read; a pipe, a device or a
// folder is never opened (a pipe would wait for a writer, a device might
// never end) and is named on stderr with `what` it was to be.
// Whether the file can be read; `error` the system's reason when it cannot
// (0: a pipe, a device or a folder, which is said here, or no reason known).
bool can_read(const std::string& path, int& error) {
  std::ifstream probe;
  errno = 0;
  const int opened = open_input(probe, path);
  error = opened == 0 ? errno : 0;
  if (opened < 0) std::cerr << "Kavrelin: Error in \"" << path << "\": " << kNotRegularFileText << "\n";
  return opened > 0;
}

// The settings file of a project block outside mode "use_ass_settings" (line
// 3 of the run file, or "kav_run.kzs" of the core folder), read once: what
// is checked is what is read. Its name is one a run reads: a link on the way
// that the runner did not make is followed only where its maker may read
// the file (open_named_input), so that no other member reads a private file
// of the runner's through its page, log or settings report.
struct BlockSettings {
  std::optional<std::string> text;  // the file's bytes; none where not read
  std::string refusal;              // why a link on the way is not followed
  int error = 0;                    // the system's reason otherwise (0: unknown)
  bool special = false;             // a pipe, a device or a folder, never opened
};

BlockSettings read_block_settings(const std::string& path) {
  BlockSettings read;
  std::ifstream in;
  errno = 0;
  const int opened = open_named_input(in, path_folder(path), path_file_name(path), read.refusal, std::ios::binary);
  read.error = opened == 0 ? errno : 0;
  read.special = opened == -1;
  if (opened == 1) {
    std::ostringstream text;
    text << in.rdbuf();
    read.text = text.str();
  }
  return read;
}

// The folder of a path, "." for a bare name.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string without_extension(const std::string& path) {
  my_string base(path.c_str());
  remove_extension(base);
  return base.text;
}

// The log of the last project block and its project: what is said about the
// run file after it goes there too.
struct LastLog {
  std::string log;
  std::string project;
};

// Lines for the user about the run file as a whole: on stderr and at the end
// of the log of the last project block, when there was one.
void tell(const std::vector<std::string>& lines, const LastLog& last) {
  for (const std::string& text : lines) std::cerr << "Kavrelin: " << text << "\n";
  if (last.log.empty()) return;
  // The project's hold is gone: hold its folder again for the log.
  HeldResultFolder folder;
  folder.hold(folder_of(last.log) + "/", last.project);
  std::ofstream log;
  open_output(log, last.log, std::ios::out | std::ios::app);
  for (const std::string& text : lines) log << text << "\n";
}

// After the rest of a run file was abandoned: `why`, then one line for each
// project path it still holds up to the end marker. The project blocks, three
// lines each, start on line `first_project_line`.
void tell_abandoned(std::istream& run_file, int first_project_line, const std::string& why,
                    const LastLog& last_log) {
  std::vector<std::string> lines = {why + "; the rest of the run file is not processed"};
  run_file.clear();
  std::string line;
  for (int number = long_line.lines_read + 1; std::getline(run_file, line); ++number) {
    if (number < first_project_line || (number - first_project_line) % 3 != 0) continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "end" || line == "END") break;
    lines.push_back("not processed: \"" + line + "\"");
  }
  tell(lines, last_log);
}

// A sentence as the middle of another: without its final period.
std::string without_final_period(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// With the system's reason, as a project file that cannot be opened is said.
std::string settings_missing(const std::string& settings_path, const std::string& project_path, int error) {
  return "cannot read the settings file \"" + settings_path + "\"" + errno_reason(error) + " for \"" + project_path +
         "\"";
}

// Whether the last run's projects all ran, the files left unwritten aside.
bool every_ran = false;

// Whether the last run with summary statistics found "ssdefs.txt" no regular file.
bool definitions_refused = false;

// What is said of a summary whose rows did not all reach it, with why, as
// the conversion's log says why it left a name alone.
std::string summary_lost(const FailedSummary& summary) {
  note_left_unwritten(summary.path, true);
  return "The batch summary file \"" + summary.path + "\" cannot be written" + summary.reason + ": rows are lost";
}

// Reports the summary files that failed since the last call, into the log
// and on stderr; false when there was one.
bool summaries_written() {
  bool written = true;
  for (const FailedSummary& summary : take_failed_summary_files()) {
    log_and_report("\t" + summary_lost(summary));
    written = false;
  }
  return written;
}

// Closes the summaries at the end of a computation; one that could not be
// written is named on stderr (no log is open any more).
void close_summaries() {
  for (const FailedSummary& summary : close_global_streams())
    std::cerr << "Kavrelin: " << summary_lost(summary) << "\n";
}

// Closes the log: 0 when a write did not reach it, with `error` the errno of
// the first write that failed (kept by the log's stream, else the one the
// close shows), else 0.
int close_log(int& error) {
  errno = 0;
  const int written = message_log.close_log_file();
  const int kept = message_log.log_file ? kept_write_error(*message_log.log_file) : 0;
  error = written ? 0 : kept != 0 ? kept : errno;
  return written;
}

void set_core_folder(const std::string& folder) { std::snprintf(CoreFolder, sizeof CoreFolder, "%s", folder.c_str()); }

void seed_from_clock() {
  int idum = 1;
  initialize_ran3(idum);
}

// The project number (from 1) before whose run KAVR_STOP_AFTER asks to stop;
// 0 when the variable is unset or not a whole number from 1.
int stop_hook_project() {
  const char* value = std::getenv("KAVR_STOP_AFTER");
  if (value == nullptr || *value == '\0') return 0;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  return (*end == '\0' && n >= 1 && n <= 1000000) ? static_cast<int>(n) : 0;
}

std::string translation_log_path;
bool translation_run_made = false;

std::vector<ProjectWithoutLog> without_log;

std::vector<FailedProject> failed;

std::vector<std::string> written_pages;

// The log's line for a folder (`what` "result folder") whose file system
// gives no locks: the work there goes on without one.
std::string no_locks_line(const std::string& what, const std::string& folder) {
  return "\tWarning: the file system of the " + what + " \"" + folder +
         "\" gives no locks: nothing keeps another run or conversion out of it meanwhile";
}

// Keeps why the project `path` wrote no log, for the window, which cannot
// read the stderr line that said so.
void note_without_log(const std::string& path, const std::string& reason, bool opened = true) {
  without_log.push_back({path, reason, opened, ProjectsDone.load()});
}

// Keeps that the project `path` of the block being run failed, with the log
// it wrote (none: empty), for the window to name them.
void note_failed(const std::string& path, const std::string& log = {}) {
  failed.push_back({ProjectsDone.load(), path, log});
}

// A line of a conversion on stderr. The names and values it quotes come from
// files and run files: their control bytes are shown escaped, never sent to
// the terminal, where a carriage return would overwrite the line.
void say_on_terminal(const std::string& text) { std::cerr << "Kavrelin: " << escaped_control_bytes(text) << "\n"; }

// Why the conversion of `source` into `target` failed, in one line, from the
// sentence of its log that said so (none: empty).
std::string conversion_failed(const std::string& source, const std::string& target, std::string sentence) {
  sentence.erase(0, std::min(sentence.size(), sentence.find_first_not_of(" \t")));
  if (sentence.rfind("Error: ", 0) == 0) sentence.erase(0, 7);
  if (sentence.rfind("Error in ", 0) == 0) sentence[0] = 'e';
  const std::string why = "the conversion of \"" + source + "\" into \"" + target + "\" failed";
  return sentence.empty() ? why : why + ": " + sentence;
}

// Lines 3 on of a run file in translate mode.
struct ConversionLines {
  std::string source_format, target_format, source_file, target_file;
  int genepop_genotypic = 0;                     // line 7 of a GenePop source
  std::string distance_file, population_prefix;  // lines 7 and 8 of a Quenzal source
};

ConversionLines read_conversion_lines(std::istream& run_file) {
  ConversionLines lines;
  read_run_line(run_file, lines.source_format, kPathRoom);
  read_run_line(run_file, lines.target_format, kPathRoom);
  read_run_line(run_file, lines.source_file, kPathRoom);
  read_run_line(run_file, lines.target_file, kPathRoom);
  const int source_code = format_code_of(lines.source_format);
  if (source_code == GENEPOP_FORMAT) {
    lines.genepop_genotypic = read_flag(run_file);
  } else if (source_code == QUENZAL_FORMAT) {
    read_run_line(run_file, lines.distance_file, kPathRoom);
    read_run_line(run_file, lines.population_prefix, kPathRoom);
  }
  return lines;
}

// Line 1 of the run file as the core folder: '/' appended unless it is
// empty or ends with a separator.
std::string core_folder_line(std::string line) {
  if (!line.empty() && line.back() != '/' && line.back() != '\\') line += '/';
  return line;
}

// The settings file of every project of a run file of mode `mode`: line 3
// in "use_spe_settings", read here, else the interface settings of the core
// folder ("use_ass_settings" replaces it project by project).
std::string run_settings_path(std::istream& run_file, const std::string& mode, const std::string& core_folder) {
  std::string path;
  if (mode == "use_spe_settings")
    read_run_line(run_file, path, kPathRoom);
  else
    path = core_folder + "kav_run.kzs";
  return path;
}

// The settings file read for the project `path`.
std::string block_settings_path(bool associated, const std::string& run_settings, const std::string& path) {
  return associated ? without_extension(path) + ".kzs" : run_settings;
}

// Notes the external files the project `project` names as files the run
// reads, each with the project's line that names it, those a run refuses
// included: no file of a name of the program's own goes over the data they
// hold.
void note_named_files(const std::string& project) {
  for (const cleaner::NamedFile& named : cleaner::named_files(project.c_str()))
    note_file_read(named.path, "the external file \"" + named.path + "\" named on line " + std::to_string(named.line) +
                                   " of \"" + project + "\"");
}

// Notes every file the run file has this run read (note_file_read), its
// lines read as the run reads them: each project listed up to the end marker
// or a line that fails the file, with its settings file and the files it
// names with EXTERN (an explored project's too, which explore does not read:
// its files are the user's data all the same); a conversion's source, with
// its EXTERN files or a Quenzal source's distance matrix where the
// conversion finds it (`set_files_folder`: see run_core). Done before the
// batch summaries open, which come before the first project block, so that
// none of them, nor "randseed.txt", the log or the temporary files of a
// conversion or an explore file of a block before, is written over or
// removed from a file of a later block.
void note_files_the_run_reads(const std::string& run_file_path, const std::string& set_files_folder) {
  std::ifstream run_file;
  if (open_input(run_file, run_file_path) != 1) return;
  // The run's own reading below counts the lines and names a long one.
  const auto counted = long_line;
  std::string line;
  read_run_line(run_file, line, kPathRoom);
  const std::string core_folder = core_folder_line(line);
  std::string mode;
  read_run_line(run_file, mode, kModeRoom);
  if (mode == "translate") {
    const ConversionLines lines = read_conversion_lines(run_file);
    note_file_read(lines.source_file, "the source \"" + lines.source_file + "\"");
    if (format_code_of(lines.source_format) == PROJECT_FORMAT) note_named_files(lines.source_file);
    if (format_code_of(lines.source_format) == QUENZAL_FORMAT) {
      std::error_code ec;
      for (const std::string& place :
           set_file_places(lines.distance_file, set_files_folder.empty() ? core_folder : set_files_folder))
        if (std::filesystem::exists(place, ec)) {
          note_file_read(place, "the distance-matrix file \"" + place + "\"");
          break;
        }
    }
  } else {
    const bool associated = mode == "use_ass_settings";
    const std::string settings_path = run_settings_path(run_file, mode, core_folder);
    for (read_run_line(run_file, line, kPathRoom); line != "end" && line != "END" && usable(run_file);
         read_run_line(run_file, line, kPathRoom)) {
      note_file_read(line, "the project file \"" + line + "\"");
      const std::string settings = block_settings_path(associated, settings_path, line);
      note_file_read(settings, "the settings file \"" + settings + "\"");
      note_named_files(line);
      if (usable(run_file)) read_flag(run_file);
      if (usable(run_file)) read_flag(run_file);
    }
  }
  long_line = counted;
}

// The conversion itself, once its log is open: 1 only when the target was
// written; else 0, and `failure` gets the log's sentence that said why.
// `set_files_folder`: see run_core.
int convert(const ConversionLines& lines, Project& project, const std::string& set_files_folder,
            std::string& failure) {
  const std::string& source_format = lines.source_format;
  const std::string& target_format = lines.target_format;
  const std::string& source_file = lines.source_file;
  const std::string& target_file = lines.target_file;
  const int source_code = format_code_of(source_format);
  const int target_code = format_code_of(target_format);
  imp_exp converter;
  converter.project = &project;
  converter.genepop_genotypic = lines.genepop_genotypic;
  converter.distance_file = lines.distance_file;
  converter.population_prefix = lines.population_prefix;
  seed_from_clock();
  converter.program_folder = CoreFolder;
  converter.set_files_folder = set_files_folder;
  converter.window_run = !set_files_folder.empty();  // only the window's runs name a folder for them

  if (source_code == 0 || target_code == 0) {
    const std::string unknown = source_code == 0 ? source_format : target_format;
    failure = "Unknown file format \"" + unknown + "\": nothing is converted. The formats are " + format_names() + ".";
    log_line(failure);
    return 0;
  }
  if (source_code == target_code) {
    failure = "Source and target have the same format \"" + source_format + "\": nothing is converted.";
    log_line(failure);
    return 0;
  }

  int done = 0;
  try {
    done = convert_file(converter, source_code, source_file, target_code, target_file);
  } catch (ExceptionType exception) {
    converter.log_failure(exception_words(exception));
  } catch (const std::bad_alloc&) {
    converter.log_failure("Out of memory....");
  }
  failure = converter.failure;
  if (!done) log_line("The conversion of \"" + source_file + "\" into \"" + target_file + "\" failed.");
  return done;
}

// Translate mode: one conversion through the temporary project of the core
// folder. 1 only when the target was written from a project read whole; a
// failed conversion leaves an existing target as it was, no new target (but
// a refusal's text where no file stood) and no temporary file. A failure
// says why on stderr in one line. Where its log was not written whole, its
// entry among the projects without a log says so and why it has no log, also
// after a success.
int translate(std::istream& run_file, Project& project, const std::string& set_files_folder) {
  const ConversionLines lines = read_conversion_lines(run_file);
  const std::string& source_file = lines.source_file;
  const std::string& target_file = lines.target_file;
  translation_run_made = true;

  // One conversion at a time through a core folder: two would share its
  // temporary project and each could write the other's data. A folder this
  // process holds already (the window's run folder) is its own.
  platform::FolderLock core_lock;
  const char* core_folder = *CoreFolder ? CoreFolder : ".";
  std::error_code folder_error;
  const platform::Lock core_locked =
      platform::FolderLock::held_here(core_folder) ? platform::Lock::taken : core_lock.try_lock(core_folder);
  if ((core_locked == platform::Lock::in_use || core_locked == platform::Lock::failed) &&
      std::filesystem::is_directory(core_folder, folder_error)) {
    const std::string why = "the core folder \"" + std::string(CoreFolder) +
                            (core_locked == platform::Lock::in_use ? "\" is in use by another conversion: \""
                                                                   : "\" cannot be locked: \"") +
                            source_file + "\" is not converted";
    say_on_terminal(why);
    note_without_log(source_file, why);
    return 0;
  }

  platform::forget_untold_links();
  // Beside the source: only "/" separates its folders, as a project's.
  const my_string log_path((path_folder(source_file) + kLogFileName).c_str());
  // One conversion a log at a time: each empties the log beside its source,
  // so another conversion of a file there waits for this one's end. Taken
  // after the core folder's lock, whose holders never wait for each other,
  // and before the log is emptied.
  platform::FileLock log_lock;
  log_lock.lock(log_path.text, [&] {
    say_on_terminal("another conversion is writing the log \"" + std::string(log_path.text) +
                    "\": this one waits until it ends");
  });
  message_log.open_log_file(log_path.text);
  const bool log_open = message_log.enabled != 0;
  log_line(std::string("Core Routine Directory: ") + CoreFolder);
  if (core_locked == platform::Lock::none_here) log_line(no_locks_line("core folder", CoreFolder));

  std::string failure;
  const int done = convert(lines, project, set_files_folder, failure);
  log_untold_links();
  // Only a log this conversion wrote whole is named: a file of its name may
  // be another's, or an earlier one's.
  int log_error = 0;
  const bool log_written = close_log(log_error) != 0 && log_open;
  if (log_written) {
    translation_log_path = log_path.text;
  } else if (log_open) {
    say_on_terminal("the log \"" + std::string(log_path.text) + "\" could not be written completely" +
                    errno_reason(log_error));
  }
  // A log beside the source may be an earlier one: whether the conversion
  // failed or not, the window says that it wrote none.
  const std::string no_log =
      log_open ? "the log \"" + std::string(log_path.text) + "\" could not be written completely" +
                     errno_reason(log_error)
               : "no log was written: the log \"" + std::string(log_path.text) + "\" could not be opened" +
                     message_log.log_not_opened;
  // Why it failed goes to stderr also beside a log: a conversion waiting for
  // this one's end empties the log right after it.
  if (!done) {
    std::string why = conversion_failed(source_file, target_file, failure);
    // The reports it points to are in the log, not on stderr (none where no log was opened).
    if (const std::size_t above = why.rfind(" " + kSeeReportsAbove); above != std::string::npos)
      why.replace(above, kSeeReportsAbove.size() + 1,
                  log_open ? " (see the reports before it in the log \"" + std::string(log_path.text) + "\")" : "");
    say_on_terminal(why);
    if (!log_written) note_without_log(source_file, without_final_period(why) + "; " + no_log);
  } else if (!log_written) {
    note_without_log(source_file, no_log);
  }
  return done;
}

}  // namespace

std::string translation_log() { return translation_log_path; }

bool translation_run() { return translation_run_made; }

std::vector<ProjectWithoutLog> projects_without_log() { return without_log; }

std::vector<FailedProject> failed_projects() { return failed; }

std::vector<std::string> pages_written() { return written_pages; }

bool every_project_ran() { return every_ran; }

bool summary_definitions_refused() { return definitions_refused; }

int name_result_folder(const char* core_folder, const char* project_path, char* result_folder,
                       std::string* refusal) {
  std::ifstream project;
  errno = 0;
  std::string refused;
  if (open_project_input(project, project_path, refused) <= 0) {
    if (refusal) *refusal = refused;
    const int open_error = errno;
    if (refused.empty() && is_special_file(project_path))
      std::cerr << "Kavrelin: Error in \"" << project_path << "\": " << kNotRegularFileText << "\n";
    // Never through a link, nor into a pipe or a device, at its name.
    std::ofstream signal;
    if (open_regular_output(signal, std::string(core_folder) + "kav_pro.txt", std::ios::out | std::ios::trunc) == 1)
      signal << "error" << std::endl;
    errno = open_error;
    return 0;
  }
  project.close();
  const my_string folder = make_result_folder_name(my_string(project_path));
  std::snprintf(result_folder, SETTINGS_FOLDER_ROOM + 1, "%s", folder.text);
  return 1;
}

namespace {

// Removes the result folder `folder` (with its final '/') that a run made,
// `made`, while it is still that folder and empty: a project not run leaves
// no folder of its own.
void remove_made_folder(const std::string& folder, const platform::FileIdentity& made) {
  if (!made.known()) return;
  const std::string name = folder.substr(0, folder.find_last_not_of('/') + 1);
  const std::string parent = path_folder(name);
  platform::HeldFolder holding;
  if (holding.open(parent.empty() ? "." : parent.c_str())) holding.remove_folder(path_file_name(name), made);
}

// The run file of `program_folder`; a conversion looks for the files a
// Quenzal source names in `set_files_folder` when they are not where named
// (empty: in the core folder).
int run_core(const char* program_folder, const std::string& set_files_folder) {
  const std::string program(program_folder ? program_folder : "");
  // The project lives for this call: one object serves every project block.
  auto project = std::make_unique<Project>();
  translation_log_path.clear();
  translation_run_made = false;
  without_log.clear();
  failed.clear();
  written_pages.clear();
  forget_left_unwritten();
  forget_files_read();
  every_ran = false;
  take_written_page();
  GlobalAlleleDB.clear();
  set_core_folder(program);

  if (!read_global_flags(program.c_str())) {
    std::cerr << "Kavrelin: Error in \"" << program << "glbstreams.txt\": " << kNotRegularFileText << "\n";
    close_summaries();
    return 0;
  }
  long_line = {};
  const std::string run_file_path = program + "kav_run.txt";
  note_files_the_run_reads(run_file_path, set_files_folder);
  initialize_kavrelin_global_objects();

  // A pipe or a device there is never read: it might never end.
  std::ifstream run_file;
  if (const int opened = open_input(run_file, run_file_path); opened != 1) {
    if (opened < 0) std::cerr << "Kavrelin: Error in \"" << run_file_path << "\": " << kNotRegularFileText << "\n";
    close_summaries();
    return 0;
  }

  std::string line;
  read_run_line(run_file, line, kPathRoom);
  set_core_folder(core_folder_line(line));
  ProjectsDone = 0;
  ProjectsCompleted = 0;
  ProjectsFailed = 0;
  LastRunDataType = -1;

  std::string mode;
  read_run_line(run_file, mode, kModeRoom);
  // Without its mode line the file says nothing to do: most likely its lines
  // do not end with line feeds (a file of one line, or with carriage returns
  // alone), so it is no empty list.
  if (long_line.lines_read < 2) {
    std::cerr << "Kavrelin: the run file \"" << run_file_path << "\" ends after " << long_line.lines_read
              << (long_line.lines_read == 1 ? " line" : " lines")
              << ", before its mode line: nothing is run (each of its lines must end with a line feed)\n";
    close_summaries();
    return 0;
  }
  if (mode == "translate") {
    const int done = translate(run_file, *project, set_files_folder);
    close_summaries();
    return done;
  }
  const bool explore = mode == "explore";
  const bool associated = mode == "use_ass_settings";

  std::string settings_path = run_settings_path(run_file, mode, CoreFolder);

  const int first_project_line = mode == "use_spe_settings" ? 4 : 3;
  const int stop_before = stop_hook_project();
  int all_ran = 1;
  LastLog last_log;
  bool abandoned = false;
  bool batch_folder_noted = false;
  read_run_line(run_file, line, kPathRoom);
  while (line != "end" && line != "END" && usable(run_file)) {
    const std::string path = line;
    // What the walks of an earlier block noted went with its log, or with none.
    platform::forget_untold_links();
    set_current_project_path(path.c_str());
    project->set_output_names();

    char result_folder[SETTINGS_FOLDER_ROOM + 1];
    platform::FileIdentity made_folder;
    std::string link_refusal;
    if (!name_result_folder(CoreFolder, path.c_str(), result_folder, &link_refusal)) {
      const int open_error = errno;
      all_ran = 0;
      abandoned = true;
      ProjectsFailed += 1;
      const bool special = link_refusal.empty() && is_special_file(path);
      // A file that is there but refused (no permission to read it) is no missing one.
      const bool closed = !special && stands_unreadable(open_error);
      // With the system's reason: a name that differs by a blank at its end is told apart by it and the quotes.
      const std::string why = !link_refusal.empty() ? "the project file \"" + path + "\" is not read: " + link_refusal
                              : (closed ? "cannot read the project file \"" : "cannot open the project file \"") +
                                    path + "\"" + (special ? std::string() : errno_reason(open_error));
      // The kind of file was named on a line of its own.
      note_without_log(path, special ? why + ": " + without_final_period(kNotRegularFileText) : why, false);
      note_failed(path);
      tell_abandoned(run_file, first_project_line, why, last_log);
      break;
    }
    // A project not run for its result folder: said on stderr (no log can
    // be written), the block's flags passed over, the folder gone again
    // where this run made it.
    auto not_run = [&](const std::string& why) {
      std::cerr << "Kavrelin: " << why << "\n";
      remove_made_folder(result_folder, made_folder);
      note_without_log(path, why);
      note_failed(path);
      all_ran = 0;
      if (usable(run_file)) read_flag(run_file);
      if (usable(run_file)) read_flag(run_file);
      read_run_line(run_file, line, kPathRoom);
      ProjectsFailed += 1;
      ProjectsDone += 1;
    };
    // The result folder is held open for the whole project: whatever its
    // name leads to meanwhile, every file of the run is made, written and
    // deleted in this folder only. Its name is made up: another user's link
    // there is not followed.
    HeldResultFolder held;
    held.hold(result_folder, path);
    made_folder = held.made();
    if (!held.refusal().empty()) {
      not_run(std::string("the result folder \"") + result_folder + "\" is not used: " + held.refusal() +
              ": the project \"" + path + "\" is not run");
      continue;
    }
    // One run at a time in a result folder: a second would empty the first's
    // log and mix its files into the first's page. A folder the user may
    // write and search but not list (mode 0333) is not held: no lock can be
    // taken on it, nor its names looked at.
    std::error_code folder_error;
    const platform::Lock locked = held.folder().try_lock();
    const int lock_error = errno;
    if ((locked == platform::Lock::in_use || locked == platform::Lock::failed) &&
        (std::filesystem::is_directory(result_folder, folder_error) || made_folder.known())) {
      not_run(std::string("the result folder \"") + result_folder +
              (!held.held()                       ? "\" cannot be opened" + errno_reason(held.error())
               : locked == platform::Lock::in_use ? "\" is in use by another run"
                                                  : "\" cannot be locked" + errno_reason(lock_error)) +
              ": the project \"" + path + "\" is not run");
      continue;
    }

    const std::string log_path = std::string(result_folder) + kLogFileName;
    if (pipe_or_device_at(log_path)) {
      not_run("the log \"" + log_path + "\" of the project \"" + path + "\" cannot be written: " + kPipeOrDeviceText +
              ": the project is not run");
      continue;
    }
    message_log.open_log_file(log_path.c_str());
    const bool log_open = message_log.enabled != 0;
    if (log_open) last_log = {log_path, path};
    log_line(std::string("Core Routine Directory: ") + CoreFolder);
    if (locked == platform::Lock::none_here) log_line(no_locks_line("result folder", result_folder));
    if (!batch_folder_noted && batch_folder_lacks_separator()) {
      log_line(std::string("\tWarning: the batch folder \"") + global_streams.BatchFolder +
               "\" does not end with \"/\": the summary file names are appended to it as they stand");
      batch_folder_noted = true;
    }
    if (!batch_folder_noted && batch_folder_is_empty()) {
      std::error_code here_error;
      log_line("\tWarning: the batch folder line is empty: the summary files are written into the current folder \"" +
               std::filesystem::current_path(here_error).string() + "\"");
      batch_folder_noted = true;
    }
    summaries_written();

    // Associated settings are read below, where their own file is named.
    BlockSettings block_settings;
    if (!associated) block_settings = read_block_settings(settings_path);
    const std::string settings_refused =
        block_settings.refusal.empty() ? std::string()
                                       : "the settings file \"" + settings_path + "\" for \"" + path +
                                             "\" is not read: " + block_settings.refusal;
    if (!explore && !associated && !block_settings.text) {
      if (block_settings.special)
        std::cerr << "Kavrelin: Error in \"" << settings_path << "\": " << kNotRegularFileText << "\n";
      log_text((settings_refused.empty() ? "Core Routine did not find its settings in:\n    "
                                         : "The Core Routine does not read its settings:\n    ") +
               settings_path + errno_reason(block_settings.error) + "\n");
      message_log.close_log_file();
      all_ran = 0;
      abandoned = true;
      ProjectsFailed += 1;
      const std::string why =
          settings_refused.empty() ? settings_missing(settings_path, path, block_settings.error) : settings_refused;
      if (!log_open) note_without_log(path, why);
      note_failed(path, log_open ? log_path : std::string());
      tell_abandoned(run_file, first_project_line, why, last_log);
      break;
    }
    // Explore takes the defaults where it reads no settings, as where there
    // are none; a refused link is said all the same.
    if (explore && !settings_refused.empty())
      log_line("\tWarning: " + settings_refused + ": the project is explored with the default settings");
    // The links the project, its result folder and its settings were reached
    // through whose makers could not be told.
    log_untold_links();
    seed_from_clock();
    log_line("Reading project profile section...");
    log_line("done !");
    // The project's own settings are read as the window reads them into its
    // panels: never through a link there that a save would refuse.
    std::optional<std::string> associated_text;
    if (associated) {
      settings_path = block_settings_path(associated, settings_path, path);
      std::string refusal;
      associated_text = associated_settings_text(settings_path, platform::owner_of(path), refusal);
      if (!associated_text) {
        int settings_error = 0;
        if (refusal.empty() && is_special_file(settings_path))
          std::cerr << "Kavrelin: Error in \"" << settings_path << "\": " << kNotRegularFileText << "\n";
        else if (refusal.empty())
          can_read(settings_path, settings_error);
        log_text((refusal.empty() ? "The Core Routine did not find the associated settings:\n    "
                                  : "The Core Routine does not read the associated settings:\n    ") +
                 settings_path + errno_reason(settings_error) + "\n");
        message_log.close_log_file();
        all_ran = 0;
        abandoned = true;
        ProjectsFailed += 1;
        const std::string why = refusal.empty() ? settings_missing(settings_path, path, settings_error)
                                                : "the settings file \"" + settings_path + "\" for \"" + path +
                                                      "\" is not read: " + refusal;
        if (!log_open) note_without_log(path, why);
        note_failed(path, log_open ? log_path : std::string());
        tell_abandoned(run_file, first_project_line, why, last_log);
        break;
      }
    }
    {
      // What the reading says of the file goes on the project's page too,
      // which is opened later: held until then.
      std::ostringstream said_for_page;
      // Put back also when the reading throws: the stream dies here.
      struct EchoBack {
        std::ostream* echo;
        ~EchoBack() { message_log.echo_stream = echo; }
      } echo_back{std::exchange(message_log.echo_stream, &said_for_page)};
      if (const std::optional<std::string>& text = associated ? associated_text : block_settings.text)
        read_settings_text(project->calc_settings, settings_path, *text);
      else
        // As a missing file reads, without a second look at its name.
        project->calc_settings.set_defaults();
      project->said_before_page = said_for_page.str();
    }
    if (usable(run_file)) {
      project->calc_settings.AppendResults = read_flag(run_file);
      if (usable(run_file)) project->calc_settings.KeepNullDistrib = read_flag(run_file);
    }
    // Reading the settings emptied the path.
    set_current_project_path(path.c_str());
    project->set_output_names();

    int done = 0;
    // Whether the block ends with its "Successful run of" or "Error during run of" line.
    bool closing_line = !explore && log_open;
    try {
      if (explore) {
        log_line("Exploring  " + path + " ...");
        done = project->explore(CoreFolder);
        if (!done) project->signal_explore_error();
        log_line("done!");
      } else if (!log_open) {
        // Every report of the run would be lost and its page could not be
        // written either: the project is not run.
        const std::string why = std::string("Core Routine cannot write into the result folder \"") +
                                result_folder + "\"" + errno_reason(kept_write_error(*message_log.log_file)) +
                                ": project \"" + path + "\" is not run";
        std::cerr << why << "\n";
        note_without_log(path, why);
      } else {
        project->run_possible = 1;
        log_line("Opening next project...");
        log_line(path);
        if (stop_before == ProjectsDone + 1) request_stop();
        done = project->run();
      }
    } catch (ExceptionType exception) {
      // Raised after a MEMORY report; the run has given back what it held.
      log_and_report(exception_words(exception));
      done = 0;
      closing_line = true;
    } catch (const std::bad_alloc&) {
      log_and_report("Out of memory....");
      done = 0;
      closing_line = true;
    }
    // Rows of this project that did not reach their summary make it an error.
    if (!summaries_written()) done = 0;
    // Its page and its log went with it, or stand elsewhere now, where
    // nobody looks for them (its name led to a link, a file or nothing):
    // no result of the project is where it belongs.
    const bool removed = held.folder().removed();
    const bool moved =
        held.held() && !removed && platform::identity_of(result_folder) != held.folder().identity();
    if ((removed || moved) && log_open) {
      log_line(std::string("\tThe result folder \"") + result_folder + "\" was " + (removed ? "removed" : "moved") +
               " during the run");
      done = 0;
    }
    if (closing_line) log_line((done ? "Successful run of " : "Error during run of ") + path);
    if (!done) all_ran = 0;

    read_run_line(run_file, line, kPathRoom);
    int log_error = 0;
    const bool log_written = close_log(log_error) != 0;
    if (log_open && !log_written) {
      std::cerr << "Kavrelin: the log \"" << log_path << "\" could not be written completely" << errno_reason(log_error)
                << "\n";
      done = 0;
      all_ran = 0;
    }
    // The log is named only where it is still found.
    const bool standing = !removed && !moved;
    if (!standing) last_log = {};
    // A page in a folder that was moved or removed is not at its name any more.
    if (const std::string page = take_written_page(); standing && !page.empty()) written_pages.push_back(page);
    const std::string where = standing ? "see \"" + log_path + "\""
                                       : "the result folder \"" + std::string(result_folder) + "\" was " +
                                             (removed ? "removed" : "moved") + " during the run";
    if (!done && log_open) std::cerr << "Kavrelin: error in the project \"" << path << "\"; " << where << "\n";
    if (!done) {
      // Without a log open the block said why above.
      if (log_open && !standing)
        note_without_log(path, "error in the project \"" + path + "\"; " + where);
      else if (log_open && !log_written)
        note_without_log(path,
                         "the log \"" + log_path + "\" could not be written completely" + errno_reason(log_error));
      note_failed(path, log_open && standing && log_written ? log_path : std::string());
    }
    if (project->calc_settings.StopFlag) {
      line = "end";
      all_ran = 0;
    }
    LastRunDataType = project->calc_settings.DataType;
    (done ? ProjectsCompleted : ProjectsFailed) += 1;
    ProjectsDone += 1;
  }
  if (!abandoned && long_line.number > 0) {
    all_ran = 0;
    tell_abandoned(run_file, first_project_line,
                   "line " + std::to_string(long_line.number) + " of the run file \"" + run_file_path +
                       "\" is longer than " + std::to_string(long_line.room) + " bytes (\"" + long_line.start +
                       "...\")",
                   last_log);
  }

  close_summaries();
  every_ran = all_ran != 0;
  return all_ran && left_unwritten().empty() ? 1 : 0;
}

}  // namespace

int run_core_from_run_file(const char* program_folder) { return run_core(program_folder, ""); }

int run_core_for_window(const char* run_folder, const std::string& program_folder) {
  return run_core(run_folder, program_folder);
}

int run_core_with_summary_statistics(const char* program_folder, bool summary_statistics_on,
                                     const std::function<int(const char*)>& core) {
  forget_left_unwritten();
  definitions_refused = false;
  if (summary_statistics_on) {
    summary_statistics.definitions_file_name = "ssdefs.txt";
    definitions_refused = summary_statistics.read_definitions(summary_statistics.definitions_file_name) < 0;
    if (definitions_refused)
      std::cerr << "Kavrelin: Error in \"ssdefs.txt\": " << kNotRegularFileText << "\n";
    summary_statistics.output_file_name = "ssOutput.txt";
    summary_statistics.clear_values();
  }
  // The files the run read are its own concern only while it lasts: the
  // window writes files of its own between runs.
  struct ForgetFilesRead {
    ~ForgetFilesRead() { forget_files_read(); }
  } forget;
  const int result = core(program_folder);
  if (!summary_statistics_on) return result;
  summary_statistics.append = true;
  const int data_type = LastRunDataType;
  int written = 1;
  std::string why;
  if (ProjectsDone == 1) written = summary_statistics.write_header(data_type, &why);
  if (written) written = summary_statistics.write_values(data_type, &why);
  if (!written && note_left_unwritten(summary_statistics.output_file_name.text))
    std::cerr << "Kavrelin: cannot write the summary statistics into \"" << summary_statistics.output_file_name.text
              << "\"" << why << "\n";
  return result;
}
