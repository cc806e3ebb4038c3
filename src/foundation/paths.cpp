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

// The file name of the project path cut at its first ".kzp". Only the file
// name is searched, so a folder named "x.kzp files" does not shorten it.
my_string project_base(const my_string& project_path) {
  my_string base = project_path;
  base.strip_path();
  const int cut = base.find(my_string(".kzp"));
  if (cut >= 0) base.erase(cut, base.length - cut);
  return base;
}

// "<folder><base>.res/": the folder keeps whichever separator the path used;
// the one after ".res" is always "/".
my_string result_folder(const my_string& project_path, const my_string& base) {
  my_string folder = project_path;
  folder.keep_path();
  folder += base;
  folder += ".res/";
  return folder;
}

}  // namespace

my_string make_main_html_name(const my_string& project_path) {
  const my_string base = project_base(project_path);
  my_string name = result_folder(project_path, base);
  name += base;
  name += "_main.htm";
  return name;
}

my_string make_log_file_name(const my_string& project_path) {
  my_string name = result_folder(project_path, project_base(project_path));
  name += "Kavrelin_log.txt";
  return name;
}
