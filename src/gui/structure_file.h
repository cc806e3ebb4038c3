// Writing an edited genetic structure back into its project file: the new
// "[[Structure]]" section, and the rewrite of the file that puts it in place
// of the old one, keeping every other section, with a ".bak" copy of the old
// file. The rewrite streams the file line by line.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The groups in order, each with its member sample names in order.
using StructureGroups = std::vector<std::vector<std::string>>;

// True when the text of the line before any "#" holds "[[STRUCTURE]]" in any case.
bool is_structure_header(std::string_view line);
// True when the text of the line before any "#" begins, after blanks and
// tabs, with "[": a section header of any kind.
bool is_section_header(std::string_view line);

// The section "[[Structure]]" named "New Edited Structure", one "Group={"
// block per group. Groups without members are left out and not counted;
// nothing is written when no group has a member.
void write_structure_section(std::ostream& out, const StructureGroups& groups);

// Rewrites the project file: the lines before the structure header, the new
// section, then the old section's next section header (after an empty line)
// and everything after it; without a structure header the new section comes
// after the last line. The new text goes to `path`.tmp first; the old file is
// then copied to `path`.bak and the new one renamed onto `path`. Empty on
// success; otherwise the sentence that says what failed, with the project
// file untouched and no ".tmp" left.
std::string update_project_structure(const std::string& path, const StructureGroups& groups);
