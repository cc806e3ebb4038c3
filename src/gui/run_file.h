// The run file "kav_run.txt" as the window writes it for the core, and the
// private folder each run gets: the run file, a copy of the settings file and,
// for a batch, the summary choice live there, so that nothing the window
// writes afterwards (another opening, a saved setting, a second window)
// changes a run that has started. The window holds a lock on that folder
// while the run lasts.
#pragma once

#include <string>
#include <vector>

#include "gui/conversion.h"
#include "platform/core/folder_lock.h"

// Run modes of the window; the run file names them by keyword.
inline constexpr int RUN_MODE_TRANSLATE = 1;
inline constexpr int RUN_MODE_ASSOCIATED_SETTINGS = 2;
inline constexpr int RUN_MODE_SPECIFIC_SETTINGS = 3;
inline constexpr int RUN_MODE_INTERFACE_SETTINGS = 4;

// Longest line the core's run-file reader takes.
inline constexpr std::size_t kRunFileLineRoom = 398;

struct RunFileJob {
  int mode = RUN_MODE_INTERFACE_SETTINGS;
  std::string core_folder;   // ends with "/"
  bool batch = false;
  std::string project_path;  // the project, or the batch file
  std::vector<std::string> batch_entries;
  bool append_results = true;
  bool keep_null_distributions = false;
  std::string specific_settings_path;  // the settings file of a run in mode 3
  ConversionRequest conversion;        // mode 1
};

// The run file's lines: the core folder without its final "/", the mode
// keyword (in mode 3 followed by the path of its settings file), then per
// project its path, the append flag and the keep-null-distributions flag
// ("1" or "0"), and "end". A batch entry's path is the batch file's folder
// (up to its last "/") followed by the entry. In mode 1 the conversion block
// follows the keyword instead, without "end".
std::vector<std::string> run_file_lines(const RunFileJob& job);

// The projects of a run in the run file's order, each path as the run file
// lists it.
std::vector<std::string> run_project_paths(const RunFileJob& job);

// Empty when every line can be read back by the core; otherwise the sentence
// to show, naming the first path that holds a line end or is too long.
std::string run_file_refusal(const std::vector<std::string>& lines);

// Writes the lines, each ended by "\n". False when the file cannot be written.
bool write_run_file(const std::string& path, const std::vector<std::string>& lines);

// A fresh folder "run-XXXXXX/" in the program folder, with its final "/",
// locked by `lock` for as long as the run uses it; empty when none can be
// made.
std::string make_run_folder(const std::string& program_folder, platform::FolderLock& lock);

// Removes the folder with everything in it.
void remove_run_folder(const std::string& folder);

// Removes the run folders of the program folder whose lock can be taken:
// no running window holds them, a killed one left them behind. Anything
// else named "run-..." (a file, a link, another name) stays.
void remove_stale_run_folders(const std::string& program_folder);
