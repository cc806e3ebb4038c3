// Writing an edited genetic structure back into its project file: the new
// "[[Structure]]" section, and the rewrite of the file that puts it in place
// of the old one, or where a run reads it, keeping every other section, with
// a ".bak" copy of the old file. Headers are read as the run reads them.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/files.h"

// The groups in order, each with its member sample names in order.
using StructureGroups = std::vector<std::vector<std::string>>;

// True when a run takes the line for the header of the structure section
// (header_line): "[[STRUCTURE]]" in any case and bracket spacing, before any
// "#", and not after a closing brace.
bool is_structure_header(std::string_view line);
// True when a run takes the line for a section header of any kind.
bool is_section_header(std::string_view line);

// The section "[[Structure]]" named "New Edited Structure", one "Group={"
// block per group. Groups without members are left out and not counted;
// nothing is written when no group has a member.
void write_structure_section(std::ostream& out, const StructureGroups& groups);

// What an update makes of a project's text: the new text, or, where a run
// refuses the project at a line the update would place its section by, that
// line and the run's words (the text then empty).
struct RewrittenProject {
  std::string text;
  long refused_line = 0;
  std::string refusal;
};

// The project text `project` with its structure section replaced: the lines
// before the structure header, the new section, then the line where a run's
// reader of the old section ends it (a Mantel header, after an empty line)
// and everything after it. The old section's keyword lines and group names
// are its own, whatever header word they hold. Without a structure header
// the new section goes where a run reads it: before the Mantel section
// (after an empty line, as above), else after the last line. Refused where a
// run refuses a header line (a misspelt one, one after a closing brace,
// whose line holds the end of the section before it), the structure or
// Mantel header where it stands (before the samples, a second one, the
// structure after the Mantel section), or another section's header that
// ends the old structure; and, where `groups` are those the outline reads
// unedited, at the line the outline says a run refuses the project at
// (ProjectOutline::refused_header_line).
RewrittenProject rewritten_project(const std::string& project, const StructureGroups& groups);

// Rewrites the project file at `path` (a link there is followed, and stays)
// as rewritten_project gives it, keeping the file itself: its old text is
// first written whole to `path`.bak (a new file renamed onto that name, with
// the project's permissions, group and ACL; an entry there is replaced, never
// written through), then the new text goes in as platform::KeptFile writes:
// renamed in, or into the project itself where a new file cannot be it.
// Empty on success; otherwise the sentence that says what failed and what the
// project holds: as it was (a project a run refuses too, with the run's line
// and words, and no ".bak" written), or, where a write in place failed
// partway, how much of its new text, the old one being in the ".bak".
// With `read` known, only that file is updated: where another file stands at
// `path` (one renamed there since the window read the project), the update
// is refused, nothing written.
std::string update_project_structure(const std::string& path, const StructureGroups& groups,
                                     const platform::FileIdentity& read = {});
