// The window's configuration and recent-files list (see config_file.h).
#include "gui/config_file.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/my_string.h"
#include "foundation/paths.h"
#include "gui/program_file.h"

namespace {

// Keeps the window's settings and recent-files list as plain text in which a value is known by its
// line position alone, so each writer and its reader must change together. Both writers build the
// whole text in memory before handing it to write_program_file. put_first changes only the list in
// memory; write_recent_projects has to be called to keep the result.
const char* truth(bool value) { return value ? "true" : "false"; }

// Takes its own copy, so lowering the case leaves the caller's line as read. "true" may stand
// anywhere in the line.
bool holds_true_any_case(my_string line) {
  line.to_lower();
  return line.contains("true") != 0;
}

}  // namespace

bool write_config_file(const std::string& path, const WindowConfig& config, const std::string& program_folder) {
  std::ostringstream out;
  // `program_folder` must end with a separator, since the executable's name is appended directly
  // to it.
  out << truth(config.use_associated_settings) << "\n"
      << truth(config.append_results) << "\n"
      << "false\n"
      << truth(config.keep_null_distributions) << "\n"
      << config.web_browser << "\n"
      << config.text_editor << "\n"
      << program_folder << "kavrcore.exe\n"
      << "/\n"
      << program_folder << "\n"
      << truth(config.prompt_unphased_data) << "\n";
  // Thirteen fixed lines after the ten above make the 23.
  for (int line = 11; line <= 23; ++line) out << "false\n";
  return write_program_file(path, out.str());
}

bool read_config_file(const std::string& path, WindowConfig& config) {
  std::ifstream in;
  if (open_input(in, path, std::ios::in | std::ios::binary) != 1) return false;
  my_string lines[10];
  for (my_string& line : lines) line.getline(in);
  config.use_associated_settings = holds_true_any_case(lines[0]);
  config.append_results = holds_true_any_case(lines[1]);
  config.keep_null_distributions = holds_true_any_case(lines[3]);
  config.web_browser = lines[4].text;
  config.text_editor = lines[5].text;
  config.data_folder = lines[8].text;
  config.prompt_unphased_data = lines[9].contains("true") != 0;
  return true;
}

std::vector<std::string> read_recent_projects(const std::string& path) {
  std::vector<std::string> paths;
  std::ifstream in;
  if (open_input(in, path, std::ios::in | std::ios::binary) != 1) return paths;
  my_string line;
  line.getline(in);
  // A count outside 0..10 would make a list the menu cannot hold.
  const double count = std::strtod(line.text, nullptr);
  // The limits are tested before the cast, because converting a double beyond int's range is
  // undefined. "250" gives 10, "3.7" gives 3, and a negative number, NaN or text without a number
  // gives 0.
  const int n = count >= kRecentLimit ? kRecentLimit : count > 0 ? static_cast<int>(count) : 0;
  for (int k = 0; k < n; ++k) {
    line.getline(in);
    paths.emplace_back(line.text);
  }
  return paths;
}

bool write_recent_projects(const std::string& path, const std::vector<std::string>& paths) {
  std::ostringstream out;
  // The count written is the limited one, so it matches the lines that follow.
  const std::size_t n = std::min<std::size_t>(paths.size(), kRecentLimit);
  out << n << "\n";
  for (std::size_t k = 0; k < n; ++k) out << paths[k] << "\n";
  return write_program_file(path, out.str());
}

// `path` must not refer to an element of `paths`, as erase shifts the elements before insert reads
// it.
void put_first(std::vector<std::string>& paths, const std::string& path) {
  const auto listed = std::find(paths.begin(), paths.end(), path);
  if (listed != paths.end()) paths.erase(listed);
  paths.insert(paths.begin(), path);
  // Only a longer list is resized; a shorter one would be padded with empty paths.
  if (paths.size() > static_cast<std::size_t>(kRecentLimit)) paths.resize(kRecentLimit);
}
