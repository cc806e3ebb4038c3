// The window's own files in the program folder: its configuration
// "Kavrelin.ini" (23 lines, booleans as "true"/"false") and the list of
// recently opened files "recent_pro.txt" (a count, then one path a line,
// newest first).
#pragma once

#include <string>
#include <vector>

// What "Kavrelin.ini" keeps of the configuration page and the window.
struct WindowConfig {
  bool use_associated_settings = false;
  bool append_results = true;
  bool keep_null_distributions = false;
  std::string web_browser;
  std::string text_editor;
  std::string data_folder;
  bool prompt_unphased_data = false;
};

// Writes the 23 lines; line 9 holds the program folder. The file is written
// whole (see program_file.h): false, the file as it was, when it cannot be.
bool write_config_file(const std::string& path, const WindowConfig& config, const std::string& program_folder);

// Reads lines 1 to 10 into `config`: false, `config` unchanged, when the file
// cannot be opened. Lines 1, 2 and 4 are true when they hold "true" in any
// case, line 10 only when it holds "true" as written; missing lines read as
// empty texts and false.
bool read_config_file(const std::string& path, WindowConfig& config);

inline constexpr int kRecentLimit = 10;

// The paths of "recent_pro.txt": the count of line 1 (truncated, and held
// between 0 and 10), then as many lines, a missing one empty. An unreadable
// file gives no list.
std::vector<std::string> read_recent_projects(const std::string& path);

// The count and the paths (at most 10), or the single line "0" for no list,
// written whole as write_config_file writes.
bool write_recent_projects(const std::string& path, const std::vector<std::string>& paths);

// A path opened anew goes first, the others move down, the oldest beyond 10
// falls off; a path already listed moves to the front instead.
void put_first(std::vector<std::string>& paths, const std::string& path);
