// File operations of the core over the platform layer, and the result-file
// names derived from a project path.
#include "foundation/paths.h"

#include "platform/core/files.h"

int make_directory(const char* path) { return platform::create_folder(path) ? 1 : 0; }

int remove_file(const char* path) {
  if (!platform::file_exists(path)) return 1;
  return platform::delete_file(path) ? 1 : 0;
}

int copy_file_replacing(const char* source, const char* target) {
  return platform::copy_file_replacing(source, target) ? 1 : 0;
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
  name += "Kavrelin_log.txt";
  return name;
}
