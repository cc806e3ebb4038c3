// The structure section and the project rewrite (see structure_file.h).
#include "gui/structure_file.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "foundation/paths.h"
#include "platform/core/kept_file.h"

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

std::string rewritten_project(const std::string& project, const StructureGroups& groups) {
  std::istringstream in(project);
  std::ostringstream out;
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
  return out.str();
}

std::string update_project_structure(const std::string& path, const StructureGroups& groups) {
  const std::string backup = path + ".bak";
  const std::string at = "\"" + path + "\"";
  const std::string kept = "; the project is left as it is.";
  platform::KeptFile project;
  std::string before;
  if (!project.open(path)) return "Cannot update the project " + at + ": " + project.failure() + kept;
  if (!project.file_stood()) return "Cannot read the project file " + at + ": no file stands there.";
  if (!project.read(before)) return "Cannot read the project file " + at + ": " + project.failure() + kept;
  const std::string after = rewritten_project(before, groups);
  // Whole before the project changes.
  if (!project.write_copy(backup, before))
    return "Cannot write the backup \"" + backup + "\": " + project.failure() + kept;
  if (project.write(after)) return {};
  if (!project.changed())
    return "Cannot update the project " + at + ": " + project.failure() + "; the project " + project.left() + ".";
  const std::string part = project.held() >= 0 ? "the first " + std::to_string(project.held()) + " of its " +
                                                      std::to_string(after.size()) + " new bytes"
                                                : "only part of its new text, or none";
  return "The project " + at + " was not updated whole" + errno_reason(project.error()) +
         ": it was written in place, as " + project.why_in_place() + ", and holds " + part +
         " now; the project as it was is in \"" + backup + "\".";
}
