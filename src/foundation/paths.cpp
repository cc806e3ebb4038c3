// File operations of the core over the platform layer, and the result-file
// names derived from a project path.
#include "foundation/paths.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/files.h"

const char* const kLogFileName = "Kavrelin_log.txt";
const char* const kLDFileName = "ld_dis.xl";
const char* const kPopNamesFileName = "PopNames.txt";
const char* const kTreeMenuFolder = "tree-menu";
const char* const kPhaseFolder = "PhaseDistribution";

int make_directory(const char* path) { return platform::create_folder(path) ? 1 : 0; }

int remove_file(const char* path) {
  if (!platform::file_exists(path)) return 1;
  return platform::delete_file(path) ? 1 : 0;
}

int copy_file_replacing(const char* source, const char* target) {
  return platform::copy_file_replacing(source, target) ? 1 : 0;
}

namespace {
std::vector<std::string>& unwritten_files() {
  static std::vector<std::string> files;
  return files;
}
}  // namespace

void note_unwritten_file(const char* path) {
  std::vector<std::string>& files = unwritten_files();
  const std::string name(path ? path : "");
  if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);
}

std::vector<std::string> take_unwritten_files() { return std::exchange(unwritten_files(), {}); }

int finish_file(std::ofstream& file, const char* path) {
  if (file.is_open()) file.close();
  if (!file.fail()) return 1;
  note_unwritten_file(path);
  return 0;
}

void to_forward_slashes(char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text)
    if (*text == '\\') *text = '/';
}

namespace {

// The file name of the project path without its extension (remove_extension).
my_string project_base(const my_string& project_path) {
  my_string base = project_path;
  base.strip_path();
  remove_extension(base);
  return base;
}

}  // namespace

my_string make_result_folder_name(const my_string& project_path) {
  my_string folder = project_path;
  folder.keep_path();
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

int is_run_output_name(const char* project_path, const char* name) {
  if (name == nullptr) return 0;
  std::vector<std::string> parts;
  std::string part;
  for (const char* c = name;; ++c) {
    if (*c == '/' || *c == '\\' || *c == '\0') {
      if (!part.empty() && part != ".") parts.push_back(lower_case(part));
      part.clear();
      if (*c == '\0') break;
    } else {
      part += *c;
    }
  }
  if (parts.empty()) return 0;
  const std::string& first = parts.front();
  if (first == lower_case(kTreeMenuFolder) || first == lower_case(kPhaseFolder)) return 1;
  if (parts.size() > 1) return 0;

  my_string project_name(project_path ? project_path : "");
  const std::string stem = lower_case(project_base(project_name).text);
  project_name.strip_path();
  const std::string own[] = {
      lower_case(project_name.text), stem + ".htm", stem + ".js", stem + "_main.htm", stem + "_tree.htm",
      stem + ".va", stem + ".vb", stem + ".vc", stem + ".vd",
      lower_case(kLogFileName), lower_case(kLDFileName), lower_case(kPopNamesFileName),
  };
  for (const std::string& taken : own)
    if (first == taken) return 1;
  return is_allele_frequency_file(first) ? 1 : 0;
}
