// The project outline: what the window shows of a project file without the
// core's readers. A light scanner looks for keys as substrings of each
// upper-cased line, first key of its table wins, and passes over whatever it
// does not recognise; the structure's header starts a scan of the groups. It
// reads the lines a run reads, those of the run's copy of the project made
// in memory (CopiedLines: comments gone, blanks folded), the profile's
// values aside, which it takes as written. A section's header is what the
// run takes for one (header_line), the samples, the order of the sections
// and the number of groups are the run's rules (line_rules.h, KeptSamples,
// GroupCount), so that the outline's samples and groups are those a run
// reads. Where a run may refuse the project, the structure section and the
// lines of counts and names are given to the run's own readers of them,
// under a quiet record (said.h), so that nothing reaches a run's log.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/array_vector.h"
#include "foundation/my_string.h"
#include "gui/tgrouplist.h"
#include "platform/core/files.h"

// Data-type codes as the project page shows them.
inline constexpr int OUTLINE_DNA = 0;
inline constexpr int OUTLINE_RFLP = 1;
inline constexpr int OUTLINE_MICROSAT = 2;
inline constexpr int OUTLINE_STANDARD = 3;
inline constexpr int OUTLINE_FREQUENCY = 4;

// Lines a structure scan reads at most before it gives up on the section.
inline constexpr int kStructureScanLines = 100000;

struct ProjectOutline {
  my_string title;
  bool genotypic = false;
  bool phase_known = true;
  bool recessive = false;
  my_string recessive_allele{"null"};
  my_string missing_data{"?"};
  my_string locus_separator{"NONE"};
  int data_type = OUTLINE_STANDARD;
  bool mantel_section = false;
  MY_TArrayAsVector<my_string> sample_names{0, 10};
  MY_TArrayAsVector<kav3::TVGroup> groups{0, 3};
  // The line a run refuses the project at: one that holds a header no
  // reader of projects takes as it stands (header_line), read as no header,
  // which a run refuses before it reads any section; else the first line its
  // readers refuse as they read on: a sample's data with no name above them,
  // a count or a name it cannot read, a section's header out of the order of
  // the sections, the structure section as its reader reads it (the number
  // of groups, a group's list, a name no sample bears, a sample grouped
  // twice; a refusal of it without a line at its header). Its number, 0 for
  // none, and the run's words. Line 1,
  // for a file whose lines end with a carriage return alone
  // (old_mac_line_ends), of which nothing else is outlined.
  int refused_header_line = 0;
  std::string refused_header;
  // A group beyond those "NbGroups" declares (on line `nb_groups_line`),
  // which a run passes over with a warning, as it does the lines after it up
  // to the next section: its line, 0 for none, and the run's words. The
  // groups above it are the outline's. Only where a run reads so far.
  int ignored_group_line = 0;
  std::string ignored_group;
  int nb_groups_line = 0;

  // The values every scan starts from; the arrays keep their storage.
  void reset();
};

// Scans a whole project text into `outline`, reset first. `settings_phase_known`
// is the window settings' phase-known flag, which the "GenotypicData" and
// "GameticPhase" lines also set.
void scan_outline(std::istream& in, ProjectOutline& outline, int& settings_phase_known);

// The file behind `path`: false, the outline untouched, unless the path holds
// ".kzb" or ".kzp"; false, the outline reset, when the file cannot be opened.
// `read`, where given, receives which file was read (unknown where none).
bool scan_outline_file(const char* path, ProjectOutline& outline, int& settings_phase_known,
                       platform::FileIdentity* read = nullptr);

// The outline's groups, each its members' names in order.
std::vector<std::vector<std::string>> outline_groups(const ProjectOutline& outline);

// A run's words of a refusal as the window says them, in a sentence of its
// own on what the run does: without the run's closing "Aborting reading
// project." (its period and the blanks before it too).
std::string without_run_giving_up(std::string words);

// Parts of a line that the scanner's effects use, exposed for the tests.
namespace outline_text {
// The quoted text of the line's value as the run reads it (find_quoted_value), up to its closing mark or the end;
// empty without one.
std::string_view quoted(std::string_view line);
// After the first "=" to the end of the line; empty without one.
std::string_view value(std::string_view line);
// True when the value holds "true" or "TRUE", or reads as the integer 1
// (leading blanks skipped, digits up to the first other character).
bool boolean(std::string_view value);
}  // namespace outline_text
