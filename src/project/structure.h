// Structure: the genetic structure of a project, its samples divided into
// groups, and TGroup, one group's list of borrowed sample pointers. Holds the
// line reader of the "[[Structure]]" section that the project reader calls
// for every run; the groups point into the project's Samples, which owns the
// sample objects and must outlive every use of the groups.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/my_string.h"
#include "foundation/ptr_arrays.h"
#include "project/line_rules.h"
#include "project/population.h"
#include "project/profile.h"

class Project;
class Samples;

// What a run makes of the number of groups a structure section declares,
// line by line, in one place for the run's reader of the section and the
// window's outline of a project: whether it takes each "NbGroups" and
// "Group" line, and what it says where it does not.
class GroupCount {
 public:
  enum class Outcome {
    TAKEN,              // the count declared, or the group read as one of those declared
    AFTER_GROUP,        // a "NbGroups" line below a group, which the groups were sized by the earlier count
    UNREADABLE,         // a "NbGroups" value that is no number, which the reader of the value reported
    OUT_OF_RANGE,       // a "NbGroups" number outside 0 to 2147483647
    NONE_DECLARED,      // a "Group" line while no group is declared
    MORE_THAN_SAMPLES,  // the first "Group" line, more groups declared than the project has samples
    BEYOND_COUNT,       // a "Group" line after those declared: it and the lines after it, up to the next
                        // section, are passed over (a warning); the reading of the section ends there
    COUNT_MISSED,       // the end of the section, another number of groups read than declared
  };

  // A "NbGroups" line holding "=", line `line_number`, whose number
  // `read_value` reads (1, or 0 when it is no number): TAKEN, AFTER_GROUP
  // (its value not read), UNREADABLE or OUT_OF_RANGE.
  Outcome declare(int line_number, const std::function<int(double& value)>& read_value);
  // A "Group" line, line `line_number`, the project holding `samples`
  // samples: TAKEN counts it.
  Outcome next_group(int line_number, int samples);
  // A line of the list of the group counted last, its own "Group" line
  // first (`line` without its comment; `opened`: the list's opening brace
  // stood on a line above): notes text before the opening brace, where a
  // run reads no name.
  void note_list_line(int line_number, std::string_view line, bool opened);
  // The list of the group counted last ran to the end of the section
  // without its closing brace (a Mantel header ends it otherwise).
  void unclosed();
  // The end of the section: TAKEN or COUNT_MISSED.
  Outcome at_end() const { return groups_ == declared_ ? Outcome::TAKEN : Outcome::COUNT_MISSED; }

  // What a run says of an outcome but TAKEN, UNREADABLE and COUNT_MISSED met
  // at line `line_number`: `words` follow the line's number (on the result
  // page, in the window); `log` is the log's text, which names the line
  // itself.
  struct Said {
    std::string words;
    std::string log;
  };
  Said said(Outcome outcome, int line_number, int samples) const;
  // What a run says of COUNT_MISSED, and at which line: that of the first
  // group read otherwise than it looks written (text before its opening
  // brace, a list run to the end of the section), which the wrong number
  // comes from, else the line that declared the number.
  struct SaidAt {
    int line = 0;
    Said said;
  };
  SaidAt count_missed() const;
  // The line of text before the opening brace of group `group` (from 1),
  // where a run reads no name; 0 for none.
  int text_before_brace(int group) const;
  // The same for a group beyond `declared` groups, the words for a reader
  // that keeps its own count.
  static Said beyond_count(int line_number, int declared);

  int declared() const { return declared_; }
  int declared_line() const { return declared_line_; }
  int groups() const { return groups_; }

 private:
  int declared_ = 0;
  int declared_line_ = 0;
  int groups_ = 0;
  bool group_met_ = false;
  // The "Group" line of the group counted last.
  int group_line_ = 0;
  // The first group read otherwise than it looks written: its number from
  // 1, its "Group" line, and the line where it went wrong.
  enum class Misread { NONE, TEXT_BEFORE_BRACE, UNCLOSED };
  Misread misread_ = Misread::NONE;
  int misread_group_ = 0;
  int misread_group_line_ = 0;
  int misread_at_ = 0;
  void note_misread(Misread kind, int at);
};

// The groups a run reads from a structure section, by the names of their
// samples, for the readers that know the samples by name only.
struct NamedGroups {
  int nb_groups = 0;             // as the section declares them
  bool nb_groups_found = false;  // a "NbGroups" line was met
  // Each group read, its samples' names in order; where the run refuses the
  // project, the groups as far as it read them.
  std::vector<std::vector<std::string>> groups;
};

// The samples of one group, in the order the section names them. Never owns
// them: emptying or destroying a group leaves the samples alone.
class TGroup : public MY_TIArrayAsVector<Population> {
 public:
  TGroup();
  ~TGroup();
};

class Structure {
 public:
  ProfileSettings profile;  // the project's, copied when the section is read
  my_string StructureName;
  int NbSamplesInGroups;    // members of all groups together
  int NbGroups;             // groups the section declares
  int* GroupSizes;          // owned, NbGroups entries (0 until the group is read), or null
  TGroup* Groups;           // owned, NbGroups groups, or null
  int token_groups_read;    // the token reader's count of completed groups in one section read
  // The token reader's words beside a group's braces in one section read,
  // with their line and group (from 1), judged at the section's end.
  struct TokenBeside {
    int line;
    int group;
    BesideBraces words;
  };
  std::vector<TokenBeside> token_beside;

  Structure();
  Structure(const Structure&) = delete;
  Structure& operator=(const Structure&) = delete;
  ~Structure();

  // Forgets the arrays without freeing them; follows clear or construction.
  void reset();
  // Empties every group, frees both arrays and resets; name and profile stay.
  void clear();

  // Line reader of the section, `in` positioned after the "[[Structure]]"
  // line. `line_number` counts every line read; `line` is the caller's line
  // buffer and holds the last line read on return, so that the caller sees a
  // Mantel header that ended the section. The flags are raised when a line of
  // their keyword ("StructureName", "NbGroups", "IndividualLevel", "Group")
  // is met. 1 when the section was read, 0 after the reports.
  int NewReadStructure(std::istream& in, Project& project, Samples& samples, int& line_number, my_string& line,
                       bool& structure_name_found, bool& nb_groups_found, bool& individual_level_found,
                       bool& group_found);
  // The same with the project's profile alone.
  int NewReadStructure(std::istream& in, const ProfileSettings& project_profile, Samples& samples, int& line_number,
                       my_string& line, bool& structure_name_found, bool& nb_groups_found,
                       bool& individual_level_found, bool& group_found);

  // The run's reading of the section for a reader that knows the project's
  // samples by the names the run gives them (`sample_names`, in order), not
  // their data: the window's outline. NewReadStructure on samples that hold
  // those names only, then the run's end checks of a structure section (its
  // "NbGroups" and "Group" lines). `in`, `line_number` and `line` as
  // NewReadStructure takes them; `read` gets the groups. 1 where a run reads
  // the section, 0 where it refuses the project, after the run's sentences
  // and reports (a SaidRecord keeps them with their lines).
  static int read_by_names(std::istream& in, const ProfileSettings& project_profile,
                           const std::vector<std::string>& sample_names, int& line_number, my_string& line,
                           NamedGroups& read);

  // The run's sentences at the end of a project whose structure section has
  // no "NbGroups" line, or no "Group" line.
  static constexpr const char* kNbGroupsNotFound =
      "Keyword \"NbGroups\" not found in Structure section. Unknown number of groups to read. Check your project "
      "file.";
  static constexpr const char* kGroupNotFound =
      "Keyword \"Group\" not found in Structure section. No groups definition could be read. Check your project "
      "file.";

  // What the run makes of two lines of the section, whichever reader of
  // projects reads them. A "NbGroups" line holding its "=": 1 with the
  // number after it in `groups` (truncated); 0 when it holds no number (the
  // lexer has reported it); -1 after the sentence and ERROR 47 from
  // `function` when the number lies outside 0 to 2147483647. A "Group" line
  // beyond the `groups` declared: the warning that it and the lines after
  // it, up to the next section, are passed over, and WARNING 53.
  static int read_nb_groups_line(const my_string& line, int line_number, const char* function, int& groups);
  // The value of a "NbGroups" whose "=" get_keyword has just read, by
  // read_nb_groups_line on its line as the run meets it
  // (read_keyword_as_the_run): 1 with the number in `groups`, or 0 after the
  // reports. For the token readers of the section.
  static int read_nb_groups_token(std::istream& in, const char* function, int& groups);
  static void say_group_beyond_count(int line_number, int groups, const char* function);

  // Token reader of the section for the older project reader.
  int open(std::istream& in, Project& project, Samples& samples);
  int read_id_content(std::istream& in, Samples& samples, const my_string& keyword);
  // The lines of group `group` (from 0) from the stream's position after its
  // "Group =", as the run reads them (group_line), up to the line of its
  // closing brace, or before a Mantel header; `take` gets each name, 0 when it
  // refuses it; `beside` gets the words beside the braces (GroupLine::beside)
  // with their line. 1, or 0 after the reports, made from `function`: a line
  // the run refuses is said at its line.
  static int read_group_lines(std::istream& in, int group, const char* function,
                              const std::function<int(const my_string& name)>& take,
                              const std::function<void(const BesideBraces& words, int line)>& beside);

  // Explore mode (explore.cpp): writes the number of groups and each group
  // read with its samples' names (as Project::read_outline read them; where
  // the run refused the section, the groups as far as it read them) into the
  // file `file_name`. 1 when the file was written.
  int explore(const my_string& file_name);

  // Printing, membership and the rebuild on one-locus copies of the samples.
  // The AMOVA banner of a result page, names escaped for HTML.
  std::ostream& print_amova_header(std::ostream& os);
  int contains_population(Population* population);
  int build_one_loci_str(Samples& one_locus_samples, Structure& source);
};

// The structure in the syntax of its section; nothing without groups.
std::ostream& operator<<(std::ostream& os, Structure& structure);
