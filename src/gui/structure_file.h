// Writing an edited genetic structure back into its project file: the new
// "[[Structure]]" section, and the rewrite of the file that puts it in place
// of the old one, keeping every other section, with a ".bak" copy of the old
// file.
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

// The project text `project` with its structure section replaced: the lines
// before the structure header, the new section, then the old section's next
// section header (after an empty line) and everything after it; without a
// structure header the new section comes after the last line.
std::string rewritten_project(const std::string& project, const StructureGroups& groups);

// Rewrites the project file at `path` (a link there is followed, and stays)
// as rewritten_project gives it, keeping the file itself: its old text is
// first written whole to `path`.bak (a new file renamed onto that name, with
// the project's permissions, group and ACL; an entry there is replaced, never
// written through), then the new text goes in as platform::KeptFile writes:
// renamed in, or into the project itself where a new file cannot be it.
// Empty on success; otherwise the sentence that says what failed and what the
// project holds: as it was, or, where a write in place failed partway, how
// much of its new text, the old one being in the ".bak".
std::string update_project_structure(const std::string& path, const StructureGroups& groups);
