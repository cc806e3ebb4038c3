// The structure section and the project rewrite (see structure_file.h).
#include "gui/structure_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/paths.h"

namespace {

std::string_view before_comment(std::string_view line) { return line.substr(0, line.find('#')); }

bool has_members(const std::vector<std::string>& group) { return !group.empty(); }

}  // namespace

bool is_structure_header(std::string_view line) {
  static constexpr std::string_view kHeader = "[[STRUCTURE]]";
  const std::string_view text = before_comment(line);
  const auto found = std::search(text.begin(), text.end(), kHeader.begin(), kHeader.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == b;
  });
  return found != text.end();
}

bool is_section_header(std::string_view line) {
  const std::string_view text = before_comment(line);
  const std::size_t first = text.find_first_not_of(" \t");
  return first != std::string_view::npos && text[first] == '[';
}

void write_structure_section(std::ostream& out, const StructureGroups& groups) {
  const auto count = std::count_if(groups.begin(), groups.end(), has_members);
  if (count == 0) return;
  out << "\t[[Structure]]\n\n\t\tStructureName=\"New Edited Structure\"\n\t\tNbGroups=" << count << "\n\n";
  bool first = true;
  for (const std::vector<std::string>& group : groups) {
    if (!has_members(group)) continue;
    if (!first) out << "\t\t}\n\n";
    first = false;
    out << "\t\tGroup={\n";
    for (const std::string& member : group) out << "\t\t\t\"" << member << "\"\n";
  }
  out << "\t\t}\n\n";
}

std::string update_project_structure(const std::string& path, const StructureGroups& groups) {
  const std::string temporary = path + ".tmp";
  const std::string backup = path + ".bak";
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return "Cannot read the project file \"" + path + "\": the project is left as it is.";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return "Cannot write the file \"" + temporary + "\": the project is left as it is.";

  std::string line;
  bool header_found = false;
  while (std::getline(in, line)) {
    if (is_structure_header(line)) {
      header_found = true;
      break;
    }
    out << line << '\n';
  }
  write_structure_section(out, groups);
  if (header_found) {
    // The old section ends at the next section header, which is kept with
    // everything after it.
    bool next_found = false;
    while (std::getline(in, line))
      if (is_section_header(line)) {
        next_found = true;
        break;
      }
    if (next_found) {
      out << '\n' << line << '\n';
      while (std::getline(in, line)) out << line << '\n';
    }
  }
  out << '\n';
  out.close();

  const auto give_up = [&temporary](const std::string& why) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    return why + ": the project is left as it is.";
  };
  if (in.bad()) return give_up("Reading the project file \"" + path + "\" failed");
  if (out.fail()) return give_up("Writing the file \"" + temporary + "\" failed");
  in.close();
  if (!copy_file_replacing(path.c_str(), backup.c_str()))
    return give_up("Cannot write the backup \"" + backup + "\"");
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) return give_up("Cannot replace the project file \"" + path + "\" (" + ec.message() + ")");
  return {};
}
