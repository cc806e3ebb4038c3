// The structure section and the project rewrite (see structure_file.h).
#include "gui/structure_file.h"

#include <algorithm>
#include <sstream>

#include "foundation/paths.h"
#include "gui/outline_scanner.h"
#include "platform/core/kept_file.h"
#include "project/line_rules.h"
#include "project/section_io.h"

namespace {

bool has_members(const std::vector<std::string>& group) { return !group.empty(); }

// The section a run takes the line's header for. Only a line holding a "["
// is judged, as the run's first pass and the window's outline judge them.
Section header_of(std::string_view line) {
  return line.find('[') == std::string_view::npos ? Section::NONE : header_line(line).section;
}

// Whether the line still belongs to the structure section that a run reads
// from its header on, as its reader takes the lines: a keyword's line is the
// keyword's and a group's names are names, whatever header word they hold;
// a Mantel header, a header on another line, or a header inside a group's
// braces on a line without names, end it. `in_group`: the line stands in a
// group's braces, which the line may close.
bool structure_goes_on(std::string_view line, bool& in_group) {
  const std::string_view text = line.substr(0, line.find('#'));
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const StructureLine kind = structure_line_kind(upper);
  if (kind == StructureLine::END) return false;
  if (in_group) {
    if (!holds_quotation_mark(text) && header_of(line) != Section::NONE) return false;
    if (list_line(text).closes) in_group = false;
    return true;
  }
  if (kind == StructureLine::GROUP) {
    in_group = text.find('=') != std::string_view::npos && !list_line(text).closes;
    return true;
  }
  return kind != StructureLine::OTHER || header_of(line) == Section::NONE;
}

}  // namespace

bool is_structure_header(std::string_view line) { return header_of(line) == Section::STRUCTURE; }

bool is_section_header(std::string_view line) { return header_of(line) != Section::NONE; }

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

RewrittenProject rewritten_project(const std::string& project, const StructureGroups& groups) {
  RewrittenProject rewritten;
  std::istringstream in(project);
  // Read by lines, such a file is one line: the new section would follow it.
  if (old_mac_line_ends(in)) {
    rewritten.refused_line = 1;
    rewritten.refusal = std::string(kOldMacLineEnds);
    return rewritten;
  }
  // A header line the run refuses may hold the end of the section before it
  // ("    }  [[Mantel]]"): no line of it is dropped or moved.
  if (RefusedHeader header = first_refused_header(in); header.line > 0) {
    rewritten.refused_line = header.line;
    rewritten.refusal = without_run_giving_up(std::move(header.why));
    return rewritten;
  }
  // The groups the window read of a project a run refuses are read as far
  // as they go, no one's choice: written back unedited, they would become
  // the groups a run reads, another count or a group dropped with them.
  {
    ProjectOutline outline;
    int phase_known = 0;
    scan_outline(in, outline, phase_known);
    if (outline.refused_header_line > 0 && outline_groups(outline) == groups) {
      rewritten.refused_line = outline.refused_header_line;
      rewritten.refusal = without_run_giving_up(outline.refused_header);
      return rewritten;
    }
    in.clear();
    in.seekg(0);
  }
  // Lines are counted from 0; the old section runs from its header to the
  // line where a run's reader of the section ends it.
  constexpr std::size_t kNone = std::string::npos;
  std::size_t structure = kNone, after_structure = kNone, mantel = kNone, count = 0;
  Section reading = Section::NONE;
  bool in_structure = false, in_group = false;
  std::string line;
  for (; std::getline(in, line); ++count) {
    if (in_structure && structure_goes_on(line, in_group)) continue;
    // The run's reader of the structure refuses a header it ends at but the Mantel one.
    const bool ends_structure = in_structure;
    in_structure = false;
    const Section found = header_of(line);
    if (found == Section::NONE) continue;
    if (ends_structure || found == Section::STRUCTURE || found == Section::MANTEL) {
      std::string why = section_order_refusal(found, reading, line);
      if (!why.empty()) {
        // The run's sentence ends with its own giving up, which is not the update's.
        rewritten.refused_line = static_cast<long>(count) + 1;
        rewritten.refusal = without_run_giving_up(std::move(why));
        return rewritten;
      }
    }
    if (structure != kNone && after_structure == kNone) after_structure = count;
    if (found == Section::STRUCTURE) {
      structure = count;
      in_structure = true;
      in_group = false;
    }
    if (found == Section::MANTEL) mantel = count;
    reading = std::max(reading, found);
  }
  // Lines [0, begin) stay before the new section, [end, count) after it.
  std::size_t begin = count, end = count;
  if (structure != kNone) {
    begin = structure;
    if (after_structure != kNone) end = after_structure;
  } else if (mantel != kNone) {
    begin = end = mantel;
  }

  in.clear();
  in.seekg(0);
  std::ostringstream out;
  for (std::size_t i = 0; std::getline(in, line); ++i) {
    if (i == begin) {
      write_structure_section(out, groups);
      if (end < count) out << '\n';
    }
    if (i < begin || i >= end) out << line << '\n';
  }
  if (begin == count) write_structure_section(out, groups);
  out << '\n';
  rewritten.text = out.str();
  return rewritten;
}

std::string update_project_structure(const std::string& path, const StructureGroups& groups,
                                     const platform::FileIdentity& read) {
  const std::string backup = path + ".bak";
  const std::string at = "\"" + path + "\"";
  const std::string kept = "; the project is left as it is.";
  platform::KeptFile project;
  std::string before;
  if (!project.open(path)) return "Cannot update the project " + at + ": " + project.failure() + kept;
  if (!project.file_stood()) return "Cannot read the project file " + at + ": no file stands there.";
  if (read.known() && project.identity() != read)
    return "Cannot update the project " + at +
           ": another file took its name since the project was opened (it is not the file the window read)" +
           "; that file is left as it is. Open the project again to update it.";
  if (!project.read(before)) return "Cannot read the project file " + at + ": " + project.failure() + kept;
  const RewrittenProject rewritten = rewritten_project(before, groups);
  if (rewritten.refused_line > 0)
    return "Cannot update the project " + at + ", which a run refuses at line " +
           std::to_string(rewritten.refused_line) + ": " + rewritten.refusal + " The project is left as it is.";
  const std::string& after = rewritten.text;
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
