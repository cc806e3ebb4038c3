// The run driver, entry point of the computational core: reads the run file
// "kav_run.txt" that the window writes into the program folder and, for every
// project it lists, prepares the result folder and the log, reads the
// calculation settings and explores or runs the project; or hands one file
// conversion to the converter.
//
// Run file, one item a line (LF or CRLF):
//   1  the core folder ('/' appended when missing)
//   2  the mode: "translate", "use_spe_settings", "use_ass_settings",
//      "explore"; any other text means the interface settings
//   3  "use_spe_settings" only: the settings file of every project
//   then per project three lines: the project path, the append flag
//   ("1" append to the result page, "0" rewrite it) and the
//   keep-null-distributions flag; last "end" or "END" (or the end of file).
// In mode "translate" lines 3 to 6 name the source format, the target format,
// the source file and the target file; "Genepop" sources add line 7 (1 for
// diploid genotypes), "Quenzal" sources lines 7 and 8 (distance-matrix file,
// population-file prefix).
//
// Test hook: when the environment variable KAVR_STOP_AFTER holds a whole
// number N >= 1, the driver requests a stop, as the window's Stop does, just
// before the N-th project of the run file is run. As with the window, the run
// takes the request over once its work estimate is above 0 (some task
// selected); it then ends with the stop warning and no later project is
// processed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/files.h"

// Runs the run file of `program_folder` (ending with its separator, or empty
// for the current folder). 1 when every project listed was explored or run to
// its end, without a stop, and every batch summary and every file it writes
// by a name of its own into the current or the core folder was written whole; 0 when the run
// file is missing, a project failed, was stopped, the rest of the run file
// was abandoned, a summary lost rows or such a file was left unwritten
// (left_unwritten, paths.h). In translate mode 1
// when the target file was written, 0 when the conversion failed, was refused
// by the target format or had nothing to convert.
int run_core_from_run_file(const char* program_folder);

// The window's run: the run file of the run's private folder `run_folder`,
// run as above. A conversion looks for the files a Quenzal source names in
// the window's `program_folder` when they are not where named, and names it,
// never the private folder, which holds none of the user's files and is gone
// once the run ends.
int run_core_for_window(const char* run_folder, const std::string& program_folder);

// The log of the conversion the last run made in translate mode (beside its
// source), where this conversion wrote it whole; empty otherwise, and after
// a run in any other mode. A conversion without it is among the projects
// without a log.
std::string translation_log();
// Whether the last run was in translate mode.
bool translation_run();

// A project of the last run that wrote no log, and why, as its line on
// stderr said: without the "Kavrelin: " mark, and without "; the rest of the
// run file is not processed" where it ended the run file; a project file that
// is no regular file adds what the line before said of it. The window shows
// these, as it cannot read stderr.
struct ProjectWithoutLog {
  std::string path;    // as the run file lists it
  std::string reason;
  bool opened = true;  // false when the project file itself could not be opened
  int block = 0;       // its project block in the run file, counted from 0 (0 for a conversion)
};

// In the order of the run file; after a conversion, the conversion (its
// source file) where it wrote no whole log, whether it failed or not: why it
// failed, if it did, then "; " and why it has no log. Written by the run:
// read it once the run has ended.
std::vector<ProjectWithoutLog> projects_without_log();

// A project of the last run that failed: its project block in the run file,
// counted from 0, its path as the run file lists it, and its log where it
// wrote one whole that is still there; where it wrote none, the projects
// without a log hold the same block with the reason. A log that could not be
// written completely, or whose result folder was removed or moved during the
// run, is no log. In the order of the run file; written by the run: read it
// once the run has ended.
struct FailedProject {
  int block = 0;
  std::string path;
  std::string log;
};
std::vector<FailedProject> failed_projects();

// The result pages that the last run wrote, each project's frame page
// ("<name>_main.htm") in the order of the run file: written whole by this
// run, whether the project then ran to its end or not, and still in the
// result folder it held. A page standing at such a name that the run did not
// write (another run's, an earlier one's) is never listed. Empty after a
// conversion. Written by the run: read it once the run has ended.
std::vector<std::string> pages_written();

// The files outside the result folders that the last run left unwritten,
// the batch summaries among them, are those left_unwritten (paths.h) gives:
// the run forgets the earlier run's when it begins, and each was named once
// with why on stderr and in the log open then. A run whose projects all ran
// fails for them alone.

// Whether the last run explored or ran every project of its run file to its
// end, without a stop: what run_core_from_run_file answers, the files left
// unwritten aside. False after a conversion and where the run file could
// not be read.
bool every_project_ran();

// The worker's run with summary statistics: when `summary_statistics_on`, the
// definitions "ssdefs.txt" of the current folder are read first; then `core`
// runs the run file; then, when on, "ssOutput.txt" of the current folder gets
// the header line (when the run processed exactly one project) and the value
// line, laid out for the data type of the last project. A pipe, a device or
// a folder at "ssdefs.txt" is never read, and a summary file that cannot be
// written (or is left alone as TSumStat::write_values says) is reported on
// stderr with the reason and noted with the files left unwritten (a list
// that each call begins empty). Returns what `core` returned.
int run_core_with_summary_statistics(const char* program_folder, bool summary_statistics_on,
                                     const std::function<int(const char*)>& core = run_core_from_run_file);

// Whether the last run_core_with_summary_statistics, with summary
// statistics on, refused "ssdefs.txt" (a pipe, a device or a folder), which
// then chose no statistic: the run went on, and kavrcore fails it.
bool summary_definitions_refused();

// Names the result folder of a project, "<path without extension>.res/",
// in `result_folder` (room for 800 characters and the NUL), which the hold
// of the run makes (HeldResultFolder::hold, its way judged as the project's
// is). 1 when the project file can be opened; 0 when it cannot, after
// writing "error" into the core folder's "kav_pro.txt", with errno telling
// why it did not open (0 when unknown). A link at the project's name (or on
// its way) that another user made is not followed (open_project_input):
// `refusal`, where given, then says why.
int name_result_folder(const char* core_folder, const char* project_path, char* result_folder,
                       std::string* refusal = nullptr);
