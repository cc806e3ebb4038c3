// Names derived from an opened path (see window_paths.h).
#include "gui/window_paths.h"

#include <fstream>

#include "foundation/paths.h"
#include "project/line_rules.h"

bool is_batch_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return path.find(".kzb", slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

std::string folder_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string open_file_caption(const std::string& name_and_version, const std::string& path) {
  return name_and_version + " [" + path + "]";
}

bool has_old_mac_line_ends(const std::string& path) {
  // Probed without blocking: a pipe or a device is no file to look at.
  std::ifstream in;
  if (open_input(in, path, std::ios::in | std::ios::binary) != 1) return false;
  return old_mac_line_ends(in);
}
