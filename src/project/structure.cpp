// The genetic structure: group lists that borrow the project's samples, the
// structure's life cycle and the line reader of the "[[Structure]]" section.
#include "project/structure.h"

#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "foundation/said.h"
#include "foundation/lexer.h"
#include "foundation/line_readers.h"
#include "project/line_rules.h"
#include "project/project.h"
#include "project/samples.h"
#include "project/section_io.h"

// Reads the "[[Structure]]" section into groups of samples and keeps the memory of the result.
// NewReadStructure sorts each line by its kind, asks a GroupCount whether a declared number or a
// new group is acceptable, and leaves a "Group" line with the rest of its list to StructureReader,
// which finds the named samples through an index. A group borrows its samples, so it is set not to
// own its items and the Samples object must outlive it. The number of groups must come before the
// first group, because the arrays are sized from it once.
TGroup::TGroup() : MY_TIArrayAsVector<Population>(10, 10) { owns_items = 0; }

TGroup::~TGroup() = default;

Structure::Structure()
    : NbSamplesInGroups(0), NbGroups(0), GroupSizes(nullptr), Groups(nullptr), token_groups_read(0) {}

Structure::~Structure() { clear(); }

// Forgets the arrays without releasing them, so on a filled structure clear() must be the caller.
// StructureName and profile keep their values.
void Structure::reset() {
  NbSamplesInGroups = 0;
  NbGroups = 0;
  GroupSizes = nullptr;
  Groups = nullptr;
}

// Needs NbGroups to be the count the arrays were made with, since the loop visits that many
// groups. It may run again on an empty structure: the null test and delete[] of a null pointer
// make it do nothing.
void Structure::clear() {
  if (Groups) {
    for (int g = 0; g < NbGroups; ++g)
      if (Groups[g].item_count > 0) Groups[g].Flush();
    delete[] Groups;
  }
  delete[] GroupSizes;
  reset();
}

namespace {

using Outcome = GroupCount::Outcome;

// The log's lines after the sentence of a number of groups not met.
const char* const kCountMissedLog =
    "\n\n\tCheck your [[Structure]] section, for missing group or unquoted sample names\n\n\tAborting reading project.";

std::string count_missed_sentence(int declared, int groups) {
  return "Invalid number of groups defined. " + std::to_string(declared) + " were expected, while " +
         std::to_string(groups) + " have been found!";
}

// The result is a view into the caller's text, not a copy, so it lasts only as long as that text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Text of a group's line before its list opens, which no reader takes for
// names: after the "=" of the "Group" line, or the whole of a later line.
bool holds_names_before_brace(std::string_view line, bool keyword_line) {
  // On the keyword line only what follows the first "=" counts: "Group =" leaves nothing and gives
  // false, while "Group = A" leaves "A". Without "=" the line counts as empty.
  if (keyword_line) {
    const std::size_t equal = line.find('=');
    line = equal == std::string_view::npos ? std::string_view() : line.substr(equal + 1);
  }
  line = trimmed(line);
  return !line.empty() && !is_note_line(line);
}

// Gives each report in two wordings: one without the line number, which callers pass to say_error
// or say_warning beside the number, and one for the log with the number inside where the outcome
// concerns a line. TAKEN and UNREADABLE give empty texts, as neither has a sentence here.
GroupCount::Said said_for(Outcome outcome, int line_number, int declared, int groups, int samples) {
  const std::string line = std::to_string(line_number);
  std::string rest;
  switch (outcome) {
    case Outcome::AFTER_GROUP:
    case Outcome::OUT_OF_RANGE:
      rest = outcome == Outcome::AFTER_GROUP
                 ? ": the number of groups is given after the first group. Aborting reading project."
                 : ": the number of groups must lie between 0 and 2147483647. Aborting reading project.";
      return {"Invalid value assigned to NbGroups" + rest, "\tInvalid value assigned to NbGroups on line " + line + rest};
    case Outcome::NONE_DECLARED:
      rest =
          ". Expected number of group is zero. Check that \"NbGroups\" has been previously defined. Aborting reading "
          "project.";
      return {"Unexpected \"Group\" section found" + rest,
              "\tError: Unexpected \"Group\" section found on line " + line + rest};
    case Outcome::MORE_THAN_SAMPLES: {
      const std::string words = "Invalid number of groups defined. " + std::to_string(declared) +
                                " groups were declared, while the project defines " + std::to_string(samples) +
                                " samples.";
      return {words, "\t" + words + "\n\tCheck your [[Structure]] section\n\tAborting reading project."};
    }
    case Outcome::BEYOND_COUNT:
      rest = " is beyond the " + std::to_string(declared) + (declared == 1 ? " group" : " groups") +
             " declared by \"NbGroups\". This group and the lines after it, up to the next section, are ignored.";
      return {"The group" + rest, "\tWarning: Group defined on line " + line + rest};
    case Outcome::COUNT_MISSED: {
      const std::string words =
          count_missed_sentence(declared, groups) +
          " Write a \"Group\" line with its names between braces for each group declared, or give \"NbGroups\"" +
          (line_number > 0 ? " on line " + line : std::string()) + " the number of groups written.";
      return {words, "\t" + words + kCountMissedLog};
    }
    case Outcome::TAKEN:
    case Outcome::UNREADABLE:
      break;
  }
  return {};
}

}  // namespace

// The value is read through a callback, and only once no group has been met, so a late "NbGroups"
// is refused without its value being looked at. The count and its line change only on TAKEN; a
// second declaration before the first group replaces the first.
GroupCount::Outcome GroupCount::declare(int line_number, const std::function<int(double& value)>& read_value) {
  // The groups already read were sized by the earlier count.
  if (group_met_) return Outcome::AFTER_GROUP;
  double value = 0.0;
  if (!read_value(value)) return Outcome::UNREADABLE;
  // The limits are tested before truncation and are exclusive: -0.5 passes and becomes 0,
  // 2147483647.5 becomes 2147483647, while -1 and 2147483648 are refused.
  if (value <= -1.0 || value >= 2147483648.0) return Outcome::OUT_OF_RANGE;
  declared_ = static_cast<int>(value);
  declared_line_ = line_number;
  return Outcome::TAKEN;
}

GroupCount::Outcome GroupCount::next_group(int line_number, int samples) {
  // A count declared as 0 and a count never declared end here alike.
  if (declared_ == 0) return Outcome::NONE_DECLARED;
  // Every group needs a sample of its own: more groups than samples can
  // never be read, and would only cost memory.
  if (!group_met_ && declared_ > samples) return Outcome::MORE_THAN_SAMPLES;
  // From here on declare() refuses another "NbGroups" line.
  group_met_ = true;
  // The count and the group's line stay as they were: with 2 declared, a third "Group" line gets
  // BEYOND_COUNT and the number of groups read remains 2.
  if (groups_ == declared_) return Outcome::BEYOND_COUNT;
  ++groups_;
  group_line_ = line_number;
  return Outcome::TAKEN;
}

// Keeps the first misreading only, so that count_missed() points at the earliest one. The group's
// number and line are copied now because next_group() moves both on.
void GroupCount::note_misread(Misread kind, int at) {
  if (misread_ != Misread::NONE) return;
  misread_ = kind;
  misread_group_ = groups_;
  misread_group_line_ = group_line_;
  misread_at_ = at;
}

void GroupCount::note_list_line(int line_number, std::string_view line, bool opened) {
  if (!opened && !list_line(line).opens && holds_names_before_brace(line, line_number == group_line_))
    note_misread(Misread::TEXT_BEFORE_BRACE, line_number);
}

void GroupCount::unclosed() { note_misread(Misread::UNCLOSED, group_line_); }

// Takes the group counted from 1. It answers 0 when the noted misreading is of another kind or
// belongs to another group, and read_group uses that 0 as "no".
int GroupCount::text_before_brace(int group) const {
  return misread_ == Misread::TEXT_BEFORE_BRACE && misread_group_ == group ? misread_at_ : 0;
}

GroupCount::Said GroupCount::said(Outcome outcome, int line_number, int samples) const {
  return said_for(outcome, line_number, declared_, groups_, samples);
}

GroupCount::SaidAt GroupCount::count_missed() const {
  if (misread_ == Misread::NONE)
    return {declared_line_, said_for(Outcome::COUNT_MISSED, declared_line_, declared_, groups_, 0)};
  const std::string group = "Group #" + std::to_string(misread_group_);
  const std::string words =
      count_missed_sentence(declared_, groups_) +
      (misread_ == Misread::TEXT_BEFORE_BRACE
           ? " The text of " + group + " on line " + std::to_string(misread_at_) +
                 " stands before the group's opening brace, where a run reads no name. Write the group's names "
                 "between braces: Group = { \"A\" \"B\" }."
           : " " + group + ", begun on line " + std::to_string(misread_group_line_) +
                 ", has no closing brace: its list took in every line after it. End it with \"}\" after its last "
                 "name.");
  return {misread_at_, {words, "\t" + words + kCountMissedLog}};
}

// For a caller that knows the declared number but keeps no GroupCount; the zeros stand for values
// that this outcome's sentence does not use.
GroupCount::Said GroupCount::beyond_count(int line_number, int declared) {
  return said_for(Outcome::BEYOND_COUNT, line_number, declared, 0, 0);
}

namespace {

const char* const kReader = "Structure::NewReadStructure";

// Keywords are matched in upper case on this copy, so the line itself keeps the letter case of the
// names it holds.
my_string upper_copy(const my_string& line) {
  my_string upper(line);
  upper.to_upper();
  return upper;
}

// The reader's state for one section: the groups read so far and the indexes
// that keep the name look-ups and the check for repeated samples linear.
class StructureReader {
 public:
  // The line and its number are the caller's own variables, not copies. When a header ends the
  // section, the caller therefore finds that line still in its buffer, already counted.
  StructureReader(Structure& structure, Samples& samples, int& line_number, my_string& line, bool& group_found)
      : s_(structure), samples_(samples), line_number_(line_number), line_(line), group_found_(group_found) {}

  // The groups declared and those read, as the run counts them.
  GroupCount count;
  // The line of the closing brace of the last group read.
  int group_closed_at = 0;

  // Outcome of one "Group" line.
  enum class Group { read, failed, mantel_reached, beyond_count };
  Group read_group(std::istream& in);

  // Set, after its report, when a line was too long to be read whole.
  bool cut = false;

  // Reads the next line into the line buffer and counts it; false, with the
  // buffer unchanged, when the input held no further line, and false after
  // the report of a line too long to be read (`cut`).
  bool next_line(std::istream& in) {
    my_string next;
    if (!read_block_line(in, next)) return false;
    line_ = next;
    ++line_number_;
    // Asked after the counter has moved, because the report names this line. `cut` then lets
    // callers tell this stop, already reported, from a plain end of input.
    if (line_was_cut(in, line_number_, kReader, 101)) {
      cut = true;
      return false;
    }
    strip_comment(line_);
    return true;
  }

 private:
  // Appends the names of a line of group `group` (from 0) to it; 0 after the
  // report where the line is refused, a name is no sample or a sample is
  // placed twice.
  int take_names(const GroupLine& names, int group);
  // A refusal at the current line: its words `before` + `after`, which the
  // log and the page give after "\tError: " with the line's place between them.
  void refuse(const std::string& before, const std::string& after) const {
    say_error({}, line_number_, before + after,
              "\tError: " + before + " on line " + std::to_string(line_number_) + after + "\n");
  }
  Population* find_sample(std::string_view name);
  // Group lines as every reader takes them, the words beside the braces kept for the end of the section.
  GroupLine group_line_of(GroupLinePlace place, int group) {
    return group_line(std::string_view(line_.text, static_cast<std::size_t>(line_.length)), place, group);
  }

  Structure& s_;
  Samples& samples_;
  int& line_number_;
  my_string& line_;
  bool& group_found_;
  // The keys are views into the samples' own names, so no name may change while the reader lives.
  std::unordered_map<std::string_view, Population*> by_name_;
  bool indexed_ = false;
  // Group of each placed sample, counted from 0. It reveals a sample placed twice and tells
  // judge_beside() which samples have a group.
  std::unordered_map<const Population*, int> group_of_;
  // The words beside a group's braces, with their line and group (from 1).
  struct Beside {
    int line;
    int group;
    BesideBraces words;
  };
  // Filled by take_names() in the order of the lines, which makes the first refusal in
  // judge_beside() the one nearest the top of the section.
  std::vector<Beside> beside_;

 public:
  // Once the groups are read: the first line whose words beside its group's
  // braces name only samples, one of them a sample that no group holds, is
  // refused at its line. 1, or 0 after the report.
  int judge_beside() {
    // Answered only after the last group, since a word beside the braces of group 1 may name a
    // sample that group 2 places.
    const SampleGrouping grouping = [this](std::string_view word) {
      const Population* sample = find_sample(word);
      return !sample ? SampleOf::NO_SAMPLE : group_of_.count(sample) ? SampleOf::GROUPED : SampleOf::UNGROUPED;
    };
    for (const Beside& beside : beside_) {
      const std::string words = ungrouped_beside_refusal(beside.words, beside.group, grouping);
      // An empty text means that the words are not refused.
      if (words.empty()) continue;
      say_project_error(beside.line, words);
      message_log.print_message(ERROR, kReader, 55);
      return 0;
    }
    return 1;
  }
};

// The first sample of that name, as a search of the array in order finds it.
Population* StructureReader::find_sample(std::string_view name) {
  // Built once, at the first look-up; samples added to the array later would not be found.
  if (!indexed_) {
    const auto& populations = samples_.populations;
    by_name_.reserve(static_cast<std::size_t>(populations.item_count));
    // Empty slots are skipped, and emplace leaves an existing key alone, so of two samples with
    // the same name the earlier one is found.
    for (int k = 0; k < populations.item_count; ++k)
      if (Population* sample = populations[k]) by_name_.emplace(std::string_view(sample->name.text), sample);
    indexed_ = true;
  }
  const auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : found->second;
}

// Names are added one by one, so those before a refused name stay in the group; the 0 makes
// read_group() and then the whole section fail.
int StructureReader::take_names(const GroupLine& names, int group) {
  if (!names.refusal.empty()) {
    say_project_error(line_number_, names.refusal);
    message_log.print_message(ERROR, kReader, 55);
    return 0;
  }
  for (const BesideBraces& words : names.beside) beside_.push_back({line_number_, group + 1, words});
  for (const std::string& text : names.names) {
    const my_string name(text.c_str());
    Population* sample = find_sample(std::string_view(name.text));
    const std::string where =
        std::string("Sample \"") + name.text + "\" defined in Group #" + std::to_string(group + 1);
    if (!sample) {
      refuse(where, " has not been defined in the [Samples] section.");
      log_line("\tAborting reading project.");
      message_log.print_message(ERROR, kReader, 51);
      return 0;
    }
    // emplace changes nothing when the sample already has a group and returns the earlier entry,
    // whose number goes into the report. "A" in group 1 and again in group 3 is said to be already
    // in group #1; a repeat within one list is refused in the same way.
    const auto placed = group_of_.emplace(sample, group);
    if (!placed.second) {
      refuse(where, " has already been included in group #" + std::to_string(placed.first->second + 1) + ".");
      log_line("\tAborting reading project.");
      message_log.print_message(ERROR, kReader, 206);
      return 0;
    }
    if (!s_.Groups[group].Add(sample)) message_log.print_message(MEMORY, kReader, 0);
    // Kept in step with the items of the group, as read_by_names() walks a group by this number.
    ++s_.GroupSizes[group];
    ++s_.NbSamplesInGroups;
  }
  return 1;
}

// Starts at the "Group" line in the buffer and reads on until the list closes, a line of kind END
// comes or the input stops. GroupCount decides first whether the group may begin. Each line is
// then noted for misreadings, split into names and passed to take_names(); last, a group left
// without samples is refused.
StructureReader::Group StructureReader::read_group(std::istream& in) {
  // Set before any check, so it says that a "Group" line was met, not that a group was read.
  group_found_ = true;
  const int samples = samples_.populations.item_count;
  const Outcome turn = count.next_group(line_number_, samples);
  const GroupCount::Said said = count.said(turn, line_number_, samples);
  if (turn == Outcome::BEYOND_COUNT) {
    say_warning({}, line_number_, said.words, said.log);
    message_log.print_message(WARNING, kReader, 53);
    return Group::beyond_count;
  }
  if (turn != Outcome::TAKEN) {
    say_error({}, line_number_, said.words, said.log);
    message_log.print_message(ERROR, kReader, turn == Outcome::NONE_DECLARED ? 49 : 47);
    return Group::failed;
  }
  // Made at the first accepted group only. By then next_group() has refused a count of zero and
  // one above the number of samples, so the sizes asked for are bounded by the samples. The "()"
  // starts every group size at 0.
  if (!s_.Groups) {
    const auto n = static_cast<std::size_t>(s_.NbGroups);
    s_.Groups = new (std::nothrow) TGroup[n];
    s_.GroupSizes = new (std::nothrow) int[n]();
    if (!s_.Groups || !s_.GroupSizes) {
      // Both arrays are released by clear(); it needs the count they were made with.
      s_.clear();
      message_log.print_message(MEMORY, kReader, 0);
    }
  }

  // next_group() has already counted this group, so the first one gets index 0.
  const int group = count.groups() - 1;
  // Saved because next_line() moves the counter on; the report of an empty group points to its
  // first line.
  const int keyword_line = line_number_;
  Group outcome = Group::read;
  // Without "=" no list is read, so the group stays empty and is refused below.
  if (checkForPresenceOfEqualSign(line_, "Group", line_number_)) {
    s_.GroupSizes[group] = 0;
    // Makes the view anew at each call, as next_line() replaces the buffer's text.
    const auto line_text = [&] { return std::string_view(line_.text, static_cast<std::size_t>(line_.length)); };
    count.note_list_line(line_number_, line_text(), false);
    GroupLine names = group_line_of(GroupLinePlace::OWN_LINE, group + 1);
    bool brace_seen = names.list.opens;
    bool closed = names.list.closes;
    if (!take_names(names, group)) return Group::failed;
    // `closed` is tested first: a list that ends on its own "Group" line, as in Group = { "A" "B"
    // }, takes no further line from the input.
    while (!closed && !in.fail() && next_line(in)) {
      // A line of kind END finishes the group even when its list is still open. It stays in the
      // buffer for the caller, and the names read so far are kept.
      if (structure_line_kind(std::string_view(upper_copy(line_).text)) == StructureLine::END) {
        outcome = Group::mantel_reached;
        break;
      }
      // Given `brace_seen` as the earlier lines left it, so this must come before the update
      // below.
      count.note_list_line(line_number_, line_text(), brace_seen);
      // A header on a line without quotation marks is the header's, not a name.
      if (!holds_quotation_mark(line_text()) && refuses_section_header(std::string_view(upper_copy(line_).text),
                                                              std::string_view(line_.text), Section::STRUCTURE,
                                                              line_number_, kReader))
        return Group::failed;
      // Until a brace has opened the list, the line is split as BEFORE_BRACE, even when it holds
      // that brace itself; the lines after it are IN_LIST.
      names = group_line_of(brace_seen ? GroupLinePlace::IN_LIST : GroupLinePlace::BEFORE_BRACE, group + 1);
      brace_seen = brace_seen || names.list.opens;
      closed = names.list.closes;
      // A list such as "Group =" followed by a line with only "}" ends here, before any name of
      // that line is taken.
      if (closed && !brace_seen) {
        const std::string words =
            "Missing opening brace in Group #" + std::to_string(group + 1) + ". Aborting reading project";
        say_error({}, line_number_, words, "\tError: " + words);
        message_log.print_message(ERROR, kReader, 50);
        return Group::failed;
      }
      if (!take_names(names, group)) return Group::failed;
    }
    if (closed) group_closed_at = line_number_;
    // Comes before the note of an unclosed list, since a line that was cut has had its own report.
    if (cut) return Group::failed;
    // Running out of input is only noted, not refused here: the names read stay in the group, and
    // count_missed() uses the note if groups turn out to be missing.
    if (!closed && outcome != Group::mantel_reached) count.unclosed();
  }
  if (s_.Groups[group].item_count == 0) {
    std::string words = "Error while exploring structure of Group # " + std::to_string(group + 1) +
                        ". It does not contain any population sample";
    // Picks the explanation: if text before this group's brace was noted, the sentence names its
    // line, and the general hint about unquoted names is left out.
    const int before_brace = count.text_before_brace(group + 1);
    if (before_brace)
      words += ": the text on line " + std::to_string(before_brace) +
               " stands before its opening brace, where a run reads no name. Write the group's names between "
               "braces: Group = { \"A\" \"B\" }";
    say_error({}, keyword_line, words, "\t\t" + words + "\n");
    if (!before_brace) log_line("\t\t\tCheck your [[Structure]] section, for unquoted sample names\n");
    log_line("\t\tAborting reading project.");
    message_log.print_message(ERROR, kReader, 205);
    return Group::failed;
  }
  return outcome;
}

}  // namespace

// Gives 1 with `groups` set, 0 when the value is unreadable and -1 after the report of a value out
// of range; `groups` is untouched in the last two cases. The GroupCount is a fresh one that has
// met no group, so AFTER_GROUP cannot arise.
int Structure::read_nb_groups_line(const my_string& line, int line_number, const char* function, int& groups) {
  GroupCount count;
  const Outcome read = count.declare(
      line_number, [&](double& value) { return readDoubleContent(line, value, "NbGroups", line_number); });
  if (read == Outcome::UNREADABLE) return 0;
  if (read == Outcome::OUT_OF_RANGE) {
    const GroupCount::Said said = count.said(read, line_number, 0);
    say_error({}, line_number, said.words, said.log);
    message_log.print_message(ERROR, function, 47);
    return -1;
  }
  groups = count.declared();
  return 1;
}

// `groups` is the number declared, not the number read.
void Structure::say_group_beyond_count(int line_number, int groups, const char* function) {
  const GroupCount::Said said = GroupCount::beyond_count(line_number, groups);
  say_warning({}, line_number, said.words, said.log);
  message_log.print_message(WARNING, function, 53);
}

// Of the project only its profile is used.
int Structure::NewReadStructure(std::istream& in, Project& project, Samples& samples, int& line_number,
                                my_string& line, bool& structure_name_found, bool& nb_groups_found,
                                bool& individual_level_found, bool& group_found) {
  return NewReadStructure(in, project.profile, samples, line_number, line, structure_name_found, nb_groups_found,
                          individual_level_found, group_found);
}

// Returns 1 when the section is accepted and 0 when it is refused. It empties the structure first,
// so one object can be read into again. The four "found" flags are only ever set to true here, so
// the caller must start them at false.
int Structure::NewReadStructure(std::istream& in, const ProfileSettings& project_profile, Samples& samples,
                                int& line_number, my_string& line, bool& structure_name_found, bool& nb_groups_found,
                                bool& individual_level_found, bool& group_found) {
  clear();
  profile = project_profile;
  StructureReader reader(*this, samples, line_number, line, group_found);

  while (in.good() && reader.next_line(in)) {
    const my_string upper = upper_copy(line);
    const StructureLine kind = structure_line_kind(std::string_view(upper.text));
    // The line that ends the section is left in `line`, already counted, for the caller to go on
    // from.
    if (kind == StructureLine::END) break;
    // A closing brace outside the groups closes none: the names before it would be no group's.
    if (kind != StructureLine::GROUP &&
        brace_closing_nothing(std::string_view(line.text, static_cast<std::size_t>(line.length))) !=
            std::string_view::npos) {
      // The number of groups read and the line where the last one closed let the refusal refer to
      // the group before the stray brace.
      say_project_error(line_number, stray_group_brace_refusal(reader.count.groups(), reader.group_closed_at));
      message_log.print_message(ERROR, kReader, 50);
      return 0;
    }
    // "OldStructureName = \"x\"" is read as the structure's name all the same: said at its line.
    warn_keyword_in_word(line.text, line_number, Section::STRUCTURE,
                         run_keyword_of_line(Section::STRUCTURE, std::string_view(upper.text)), kReader);

    if (kind == StructureLine::STRUCTURE_NAME) {
      // The flag is set before the "=" is checked, so a line without it still counts as found
      // although it sets no name.
      structure_name_found = true;
      if (!checkForPresenceOfEqualSign(line, "StructureName", line_number)) continue;
      // This case leaves the loop, not the method: the checks after the loop still decide the
      // result.
      if (line.contains("EXTERN")) {
        message_log.print_message(ERROR, "Structure::NewReadStructure()", 195);
        const char* const words = "External definition of the GENETIC STRUCTURE is not possible anymore.";
        say_warning({}, line_number, words, std::string("\tWarning: ") + words + "\n");
        log_line("\tPlease incorporate it into the project. Skipping reading of the Genetic structure.");
        break;
      }
      my_string value;
      if (readStringContent(line, value, "StructureName", line_number)) {
        StructureName = value;
      } else {
        // Stops the input, so no later line of the section is read; the checks after the loop then
        // judge the groups read so far.
        end_reading(in);
        say_warning({}, line_number, "Bad value assigned to StructureName",
                    "\tWarning: Bad value assigned to StructureName on line " + std::to_string(line_number));
        message_log.print_message(WARNING, kReader, 46);
      }
    } else if (kind == StructureLine::NB_GROUPS) {
      nb_groups_found = true;
      if (!checkForPresenceOfEqualSign(line, "NbGroups", line_number)) continue;
      // The callback is run only if no group has been met, so a late "NbGroups" line gets the
      // report about its place and none about its value.
      const Outcome read = reader.count.declare(
          line_number, [&](double& value) { return readDoubleContent(line, value, "NbGroups", line_number); });
      if (read == Outcome::UNREADABLE) {
        // NbGroups keeps its earlier value, since declare() changed nothing.
        end_reading(in);
        message_log.print_message(WARNING, kReader, 47);
      } else if (read != Outcome::TAKEN) {
        const GroupCount::Said said = reader.count.said(read, line_number, 0);
        say_error({}, line_number, said.words, said.log);
        message_log.print_message(ERROR, kReader, 47);
        return 0;
      } else {
        // Kept equal to the reader's count, because read_group() sizes the arrays from this member
        // and clear() walks them by it.
        NbGroups = reader.count.declared();
      }
    } else if (kind == StructureLine::DIST_MAT_LABEL) {
      log_line("\tWarning: Keyword \"DistMatLabel\" is obsolete. Skipping keyword.");
    } else if (kind == StructureLine::INDIVIDUAL_LEVEL) {
      individual_level_found = true;
      const std::string rest = " is obsolete. Activation of this option is now made through the interface.";
      say_warning({}, line_number, "Keyword \"IndividualLevel\"" + rest,
                  "\tWarning: Keyword \"IndividualLevel\" defined on line " + std::to_string(line_number) + rest);
    } else if (kind == StructureLine::GROUP) {
      const auto outcome = reader.read_group(in);
      if (outcome == StructureReader::Group::failed) return 0;
      // Every declared group has been read by then, so the count check is skipped; the words
      // beside the braces are still judged. The lines after this one are left unread here.
      if (outcome == StructureReader::Group::beyond_count) return reader.judge_beside();
      // The buffer already holds the line that ends the section, so reading another here would
      // lose it.
      if (outcome == StructureReader::Group::mantel_reached) break;
    } else if (refuses_section_header(std::string_view(upper.text), std::string_view(line.text), Section::STRUCTURE,
                                      line_number, kReader)) {
      return 0;
    } else {
      warn_unknown_keyword(line.text, line_number, Section::STRUCTURE, kReader);
    }
  }

  // A cut line has been reported, so nothing more is said of it. The words beside braces are
  // judged before the count, so a sample left outside its group is reported at its own line rather
  // than as a wrong number of groups.
  if (reader.cut || !reader.judge_beside()) return 0;
  if (reader.count.at_end() == Outcome::TAKEN) return 1;
  const GroupCount::SaidAt missed = reader.count.count_missed();
  say_error({}, missed.line, missed.said.words, missed.said.log);
  message_log.print_message(ERROR, kReader, 47);
  return 0;
}

// Runs the same reader on samples that carry nothing but the given names, then copies the groups
// out as strings, because those samples and the structure end with this call. `read` is filled
// even when the section is refused, with the groups read up to then.
int Structure::read_by_names(std::istream& in, const ProfileSettings& project_profile,
                             const std::vector<std::string>& sample_names, int& line_number, my_string& line,
                             NamedGroups& read) {
  Samples named;
  for (const std::string& name : sample_names) {
    Population* sample = new (std::nothrow) Population();
    if (sample) sample->name = name.c_str();
    // The array takes the sample over only when Add succeeds; otherwise it is deleted here.
    if (!sample || !named.populations.Add(sample)) {
      delete sample;
      message_log.print_message(MEMORY, kReader, 0);
      return 0;
    }
  }
  // Declared after `named` so that it is destroyed first, while the samples its groups point to
  // still exist.
  Structure structure;
  bool name_found = false, nb_groups_found = false, level_found = false, group_found = false;
  int result = structure.NewReadStructure(in, project_profile, named, line_number, line, name_found, nb_groups_found,
                                          level_found, group_found);
  read.nb_groups = structure.NbGroups;
  read.nb_groups_found = nb_groups_found;
  read.groups.clear();
  // Groups is null when no group was accepted, even with a count declared. Groups without samples
  // are skipped: with 3 declared and 2 read, the result has 2 entries.
  for (int g = 0; structure.Groups && g < structure.NbGroups; ++g) {
    if (structure.GroupSizes[g] == 0) continue;
    std::vector<std::string>& names = read.groups.emplace_back();
    for (int k = 0; k < structure.GroupSizes[g]; ++k) names.emplace_back(structure.Groups[g][k]->name.text);
  }
  // A refused section has had its report, so the checks for missing lines are made only on an
  // accepted one.
  if (!result) return 0;
  // What the run requires of the section when it has read the whole file.
  for (const auto& [found, words] : {std::pair{nb_groups_found, kNbGroupsNotFound}, {group_found, kGroupNotFound}}) {
    if (found) continue;
    say_error({}, 0, words, "\t" + std::string(words) + "\n");
    result = 0;
  }
  if (!result) message_log.print_message(ERROR, "Project::newOpen()", 203);
  return result;
}
