// The project outline scanner (see outline_scanner.h).
//
// A project may be tens of megabytes of sequence data, every line of which is
// tested for a dozen keys. The keys are found in one pass over each line by a
// small automaton built once (the keys' prefixes as states, upper case folded
// into the transitions), so the scan costs a table look-up per character and
// keeps nothing but the current line.
#include "gui/outline_scanner.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/line_readers.h"
#include "foundation/paths.h"
#include "foundation/said.h"
#include "platform/core/held_folder.h"
#include "project/cleaner.h"
#include "project/dist_mat.h"
#include "project/line_rules.h"
#include "project/profile.h"
#include "project/sample_blocks.h"
#include "project/sample_data.h"
#include "project/section_io.h"
#include "project/structure.h"

namespace {

// Finds which of up to 32 upper-case keys occur in a text, case-insensitively.
class KeyMatcher {
 public:
  explicit KeyMatcher(std::initializer_list<const char*> keys) {
    // The trie of the keys, then failure links breadth first; the finished
    // table answers every byte in every state.
    found_.push_back(0);
    std::vector<std::array<int, 256>> child(1);
    child[0].fill(-1);
    unsigned bit = 1;
    for (const char* key : keys) {
      int state = 0;
      for (const char* p = key; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (child[state][c] < 0) {
          child[state][c] = static_cast<int>(child.size());
          child.emplace_back();
          child.back().fill(-1);
          found_.push_back(0);
        }
        state = child[state][c];
      }
      found_[state] |= bit;
      bit <<= 1;
    }
    const int states = static_cast<int>(child.size());
    next_.assign(states, {});
    std::vector<int> fail(states, 0), queue;
    for (int c = 0; c < 256; ++c) {
      const int to = child[0][c];
      next_[0][c] = static_cast<std::uint8_t>(to < 0 ? 0 : to);
      if (to > 0) queue.push_back(to);
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const int state = queue[head];
      found_[state] |= found_[fail[state]];
      for (int c = 0; c < 256; ++c) {
        const int to = child[state][c];
        if (to < 0) {
          next_[state][c] = next_[fail[state]][c];
        } else {
          fail[to] = next_[fail[state]][c];
          next_[state][c] = static_cast<std::uint8_t>(to);
          queue.push_back(to);
        }
      }
    }
    // Lower-case letters move as their capitals do.
    for (auto& row : next_)
      for (int c = 'a'; c <= 'z'; ++c) row[c] = row[c - 'a' + 'A'];
  }

  // Bit k set when key k occurs in the text.
  unsigned keys_in(std::string_view text) const {
    unsigned found = 0;
    unsigned state = 0;
    for (const char c : text) {
      state = next_[state][static_cast<unsigned char>(c)];
      found |= found_[state];
    }
    return found;
  }

 private:
  std::vector<std::array<std::uint8_t, 256>> next_;
  std::vector<unsigned> found_;
};

// The main scan's keys, in the order that decides a line.
enum MainKey {
  KEY_SAMPLENAME,
  KEY_SAMPLESIZE,
  KEY_SAMPLEDATA,
  KEY_STRUCTURENAME,
  KEY_MANTEL,
  KEY_TITLE,
  KEY_GENOTYPICDATA,
  KEY_GAMETICPHASE,
  KEY_RECESSIVEDATA,
  KEY_RECESSIVEALLELE,
  KEY_MISSINGDATA,
  KEY_DATATYPE,
  KEY_LOCUSSEPARATOR,
};

const KeyMatcher& main_keys() {
  static const KeyMatcher matcher{"SAMPLENAME",    "SAMPLESIZE",     "SAMPLEDATA",    "STRUCTURENAME", "[MANTEL]",
                                  "TITLE",         "GENOTYPICDATA",  "GAMETICPHASE",  "RECESSIVEDATA",
                                  "RECESSIVEALLELE", "MISSINGDATA",  "DATATYPE",      "LOCUSSEPARATOR"};
  return matcher;
}

bool has(unsigned keys, int key) { return (keys & (1u << key)) != 0; }

int first_key(unsigned keys) {
  for (int k = 0; k < 32; ++k)
    if (has(keys, k)) return k;
  return -1;
}

my_string text_of(std::string_view view) {
  my_string text;
  for (const char c : view) text += c;
  return text;
}

// The value text without blanks and tabs, and without the characters of `drop`.
my_string squeezed(std::string_view value, const char* drop = "") {
  my_string text;
  for (const char c : value)
    if (c != ' ' && c != '\t' && std::strchr(drop, c) == nullptr) text += c;
  return text;
}

int data_type_code(std::string_view value, int current) {
  my_string word = squeezed(value);
  word.to_upper();
  static const struct {
    const char* name;
    int code;
  } types[] = {{"STANDARD", OUTLINE_STANDARD}, {"RFLP", OUTLINE_RFLP},           {"DNA", OUTLINE_DNA},
               {"MICROSAT", OUTLINE_MICROSAT}, {"FREQUENCY", OUTLINE_FREQUENCY}};
  for (const auto& type : types)
    if (word.contains(type.name)) return type.code;
  return current;
}

// Whether the reader of the structure meets a header on the line (the copy's)
// that it cannot take there: the run refuses it, and the section ends.
bool ends_structure(std::string_view text) { return !section_order_refusal_of_line(text, Section::STRUCTURE).empty(); }

std::string upper_of(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// The first refusal met, with its line and words.
struct Refusal {
  int line = 0;
  std::string words;

  void note(int at, std::string why) {
    if (line != 0 || why.empty()) return;
    line = at;
    words = std::move(why);
  }
};

// The lines a run's reader is given, judged by that reader itself: `read`
// calls it and returns 0 where it refuses the project, having set `stopped`
// to the line where it stopped reading at a value it could not read. What the
// reader says is kept and goes nowhere else (a quiet record: a run may be
// writing its log in another thread). The refusal is the run's sentence at
// its line: where the reading stopped at such a value, the value reader's
// first sentence there (the run's own sentence after it says only that it
// stopped); else the first sentence of a refusal said at a line before the
// report that ends the reading; else, where the refusal names no line, its
// first sentence at `section_line`, the header of the section it speaks of.
template <class Read>
Refusal judged_by_run(Read read, int section_line) {
  const SaidRecord record(SaidRecord::QUIET);
  int stopped = 0;
  int result = 0;
  try {
    result = read(stopped);
  } catch (ExceptionType) {
    // A MEMORY report ends the reading, as it ends a run.
  }
  Refusal refused;
  if (result != 0) return refused;
  const std::vector<Said>& said = record.said();
  const auto report = std::find_if(said.begin(), said.end(), [](const Said& s) {
    return s.kind == Said::REPORT && (s.severity == ERROR || s.severity == MEMORY);
  });
  // The first sentence before that report that `holds`, or null.
  const auto first = [&](auto holds) {
    const auto found =
        std::find_if(said.begin(), report, [&](const Said& s) { return s.kind != Said::REPORT && holds(s); });
    return found == report ? nullptr : &*found;
  };
  if (const Said* value = first([&](const Said& s) { return stopped > 0 && s.line == stopped; }))
    refused.note(stopped, value->words);
  else if (const Said* at_line = first([](const Said& s) { return s.kind == Said::ERROR_SENTENCE && s.line > 0; }))
    refused.note(static_cast<int>(at_line->line), at_line->words);
  else if (const Said* lineless = first([](const Said& s) { return s.kind == Said::ERROR_SENTENCE; }))
    refused.note(section_line, lineless->words);
  return refused;
}

// One scan of a project text, following the run's readers over the lines of
// the run's copy of the project (CopiedLines): the line reader of the whole
// file until the samples' header, the reader of the samples, that of the
// structure, the line reader again after a group beyond the count, that of
// the Mantel section. A run refuses a header no reader takes before it reads
// any section (`headers_`); past that, at the first line its readers refuse
// (`reading_`). The profile's values are the lines' as written.
class OutlineScan {
 public:
  OutlineScan(std::istream& in, ProjectOutline& outline, int& settings_phase_known)
      : copy_(in), outline_(outline), settings_phase_known_(settings_phase_known) {}
  void scan();

 private:
  // The header that a line is read as, every line of the file given in
  // order; one no reader takes is noted, and read as none.
  Section header_of(std::string_view line) {
    HeaderLine header = lines_.next(line);
    headers_.note(line_number_, std::move(header.refusal));
    return header.section;
  }
  // A header the reader of `reading` looks for on the line and cannot take
  // there; true when the line is refused.
  bool refuses_order(std::string_view text, Section reading) {
    std::string why = section_order_refusal_of_line(text, reading);
    if (why.empty()) return false;
    reading_.note(line_number_, std::move(why));
    return true;
  }
  void scan_structure();
  // The structure section read by the run's own reader of it, from the lines
  // scan_structure read after its header on line `header_line`.
  void judge_structure(int header_line);
  // A line of the run's reader of the whole file, by the reader of its
  // keyword where a run may refuse the project at it: the number of samples,
  // the haplotype list's name, the distance matrix's name, size and label
  // position. `text` is the copy's line.
  void judge_file_line(std::string_view text);
  // A "SampleSize" line of the samples section, by the run's reader of it.
  void judge_sample_size(std::string_view text);
  void take_profile_line(int key, std::string_view text);

  // Moves to the next line of the copy, its number in `line_number_`.
  bool next_line() {
    if (!copy_.next()) return false;
    line_number_ = static_cast<int>(copy_.number());
    return true;
  }

  CopiedLines copy_;
  ProjectOutline& outline_;
  int& settings_phase_known_;
  int line_number_ = 0;
  HeaderLines lines_;
  Refusal headers_;
  Refusal reading_;
  // The section whose reader takes the lines: NONE up to the samples'
  // header; STRUCTURE past a group beyond the count, where the line reader
  // of the whole file reads on.
  Section section_ = Section::NONE;
  // Cleared where the scan no longer follows the run's readers (past the
  // structure scan's line cap).
  bool following_ = true;
  // In the samples section, the samples the run keeps, as it reads its blocks.
  KeptSamples kept_;
  // The copy's lines of the structure section after its header, as far as
  // scan_structure read them.
  std::string structure_lines_;
  // The distance matrix of the run's reader of the whole file, as far as its
  // name, which its sentences give.
  DistMat matrix_;
};

// The groups after the structure's header, as the run's reader of the
// section takes its lines (structure_line_kind, group_line, GroupCount), up
// to a Mantel header, the line limit, a header the reader cannot take there,
// or a group beyond the count, after which the main scan reads on. A group's
// list read over lines is read as far as it goes. `line_number_` holds the
// number of the last line read here, `structure_lines_` the lines read. Where
// the count cannot be used (no number, one the run refuses), the groups are
// taken as written, so that the Structure Editor can write them back with
// their count. What a run refuses here is judge_structure's.
void OutlineScan::scan_structure() {
  int lines_read = 0;
  bool mantel = false;
  GroupCount count;
  bool count_used = true;
  // The group whose list is read, and whether its opening brace was met.
  std::optional<kav3::TVGroup> group;
  bool opened = false;
  auto take = [&](const GroupLine& names) {
    for (const std::string& name : names.names) group->add(text_of(name));
    opened = opened || names.list.opens;
    if (!names.list.closes) return;
    outline_.groups.Add(*group);
    group.reset();
  };
  const int samples = static_cast<int>(kept_.names().size());
  while (next_line()) {
    if (++lines_read > kStructureScanLines) {
      following_ = false;
      break;
    }
    // The copy's line holds no comment.
    const std::string_view names_text = copy_.copied();
    structure_lines_.append(names_text).push_back('\n');
    // The Mantel header ends the section, one refused before any section is read (header_of) aside.
    const bool mantel_here = header_of(names_text) == Section::MANTEL;
    StructureLine kind = structure_line_kind(upper_of(names_text));
    if (kind == StructureLine::END && !mantel_here) kind = StructureLine::OTHER;
    if (kind == StructureLine::END) {
      mantel = true;
      break;
    }
    const int number = outline_.groups.item_count + 1;
    if (group) {
      // A header on a line without quotation marks is the header's, not a name.
      if (!holds_quotation_mark(names_text) && ends_structure(names_text)) break;
      take(group_line(names_text, opened ? GroupLinePlace::IN_LIST : GroupLinePlace::BEFORE_BRACE, number));
      continue;
    }
    // A keyword's "=" first on its line makes no value, as the run reads it.
    const std::size_t equal = names_text.find('=');
    if (kind == StructureLine::NB_GROUPS && equal != std::string_view::npos && equal != 0) {
      const my_string value_line = text_of(names_text);
      const GroupCount::Outcome read =
          count.declare(line_number_, [&](double& value) { return decimal_content(value_line, value); });
      if (read != GroupCount::Outcome::TAKEN) count_used = false;
    } else if (kind == StructureLine::GROUP) {
      if (count_used) {
        const GroupCount::Outcome turn = count.next_group(line_number_, samples);
        if (turn == GroupCount::Outcome::BEYOND_COUNT) {
          // The run's line reader of the whole file reads on from the next line.
          if (reading_.line == 0) {
            outline_.ignored_group_line = line_number_;
            outline_.ignored_group = count.said(turn, line_number_, samples).words;
            outline_.nb_groups_line = count.declared_line();
          }
          return;
        }
        if (turn != GroupCount::Outcome::TAKEN) count_used = false;
      }
      group.emplace();
      opened = false;
      take(group_line(names_text, GroupLinePlace::OWN_LINE, number));
    } else if (kind == StructureLine::OTHER && ends_structure(names_text)) {
      break;
    }
  }
  if (group) outline_.groups.Add(*group);
  if (mantel) {
    outline_.mantel_section = true;
    section_ = Section::MANTEL;
  }
}

void OutlineScan::judge_structure(int header_line) {
  std::istringstream lines(std::move(structure_lines_));
  structure_lines_.clear();
  if (!following_ || reading_.line != 0) return;
  const Refusal refused = judged_by_run(
      [&](int& stopped) {
        int line_number = header_line;
        my_string line;
        NamedGroups read;
        const int result = Structure::read_by_names(lines, ProfileSettings(), kept_.names(), line_number, line, read);
        // As the run's reader of the whole file tells it: its input closed before its end.
        if (lines.fail() && !lines.eof()) stopped = line_number;
        return result;
      },
      header_line);
  if (refused.line == 0) return;
  reading_.note(refused.line, refused.words);
  // The run never reads as far as a group beyond the count.
  outline_.ignored_group_line = 0;
  outline_.ignored_group.clear();
  outline_.nb_groups_line = 0;
}

void OutlineScan::judge_file_line(std::string_view text) {
  const std::string upper = upper_of(text);
  const LineKind kind = line_kind(upper);
  if (kind != LineKind::NB_SAMPLES && kind != LineKind::HAPL_LIST_NAME && kind != LineKind::MATRIX_NAME &&
      kind != LineKind::MATRIX_SIZE && kind != LineKind::LABEL_POSITION)
    return;
  const int at = line_number_;
  const my_string line = text_of(text);
  const Refusal refused = judged_by_run(
      [&](int& stopped) {
        constexpr const char* kReader = "Project::newOpen()";
        int rows = 0;
        std::string too_big;
        my_string list_name;
        switch (kind) {
          case LineKind::NB_SAMPLES:
            // The run reads nothing after a number of samples it cannot read.
            stopped = at;
            return ProfileSettings().read_profile_line(ProfileSettings::LINE_NB_SAMPLES, line, text_of(upper), at);
          case LineKind::HAPL_LIST_NAME:
            // Nor after a name it cannot read.
            stopped = at;
            return read_hapl_list_name_line(list_name, line, at, kReader);
          case LineKind::MATRIX_NAME:
            stopped = at;
            return read_matrix_name_line(matrix_, line, at, kReader);
          case LineKind::MATRIX_SIZE:
            return matrix_.read_size_line(line, at, kReader, rows, too_big);
          default:
            return read_label_position_line(matrix_, line, at, kReader);
        }
      },
      at);
  reading_.note(refused.line, refused.words);
}

void OutlineScan::judge_sample_size(std::string_view text) {
  const int at = line_number_;
  const Refusal refused = judged_by_run(
      [&](int&) {
        const my_string line = text_of(text);
        if (!checkForPresenceOfEqualSign(line, "SampleSize", at)) return 1;
        double size = 0.0;
        return read_sample_size_line(line, at, "Samples::NewRead()", size);
      },
      at);
  reading_.note(refused.line, refused.words);
}

void OutlineScan::take_profile_line(int key, std::string_view text) {
  using namespace outline_text;
  switch (key) {
    case KEY_MANTEL:
      outline_.mantel_section = true;
      break;
    case KEY_TITLE:
      outline_.title = text_of(quoted(text));
      break;
    case KEY_GENOTYPICDATA:
      outline_.genotypic = boolean(value(text));
      if (!outline_.genotypic) settings_phase_known_ = 1;
      break;
    case KEY_GAMETICPHASE:
      outline_.phase_known = boolean(value(text));
      settings_phase_known_ = outline_.phase_known ? 1 : 0;
      break;
    case KEY_RECESSIVEDATA:
      outline_.recessive = boolean(value(text));
      break;
    case KEY_RECESSIVEALLELE:
      outline_.recessive_allele = squeezed(value(text));
      break;
    case KEY_MISSINGDATA:
      outline_.missing_data = squeezed(value(text), "'");
      break;
    case KEY_DATATYPE:
      outline_.data_type = data_type_code(value(text), outline_.data_type);
      break;
    case KEY_LOCUSSEPARATOR: {
      my_string separator = squeezed(value(text));
      outline_.locus_separator = separator.contains("\\0") ? my_string("NONE") : separator;
      break;
    }
    default:
      break;
  }
}

void OutlineScan::scan() {
  // The line of the closing brace of the last sample's data (0: none).
  int closed_at = 0;
  while (next_line()) {
    // The run's line, and the line as written without its comment, which
    // the profile's values and the keys that decide them are read from.
    const std::string_view text = copy_.copied();
    std::string_view written = copy_.as_written();
    written = written.substr(0, written.find('#'));
    const bool in_samples = section_ == Section::SAMPLES;
    // What the samples section held before this line: a name given since the last sample's data, and the samples.
    const bool named = kept_.named();
    const std::string pending_name = kept_.pending();
    const std::size_t samples_before = kept_.names().size();
    const SamplesLine samples_kind = in_samples ? kept_.next(text) : SamplesLine::OTHER;
    const bool data_line = in_samples && kept_.data_line();
    if (kept_.names().size() > samples_before) outline_.sample_names.Add(text_of(kept_.names().back()));
    if (data_line && text.find('}') != std::string_view::npos) closed_at = line_number_;

    const bool in_block = lines_.in_data_block();
    const Section header = header_of(text);
    // The Mantel header is the run's (spaced brackets too), at its place in
    // the order of the keys.
    unsigned keys = main_keys().keys_in(written) & ~(1u << KEY_MANTEL);
    if (header == Section::MANTEL) keys |= 1u << KEY_MANTEL;
    const int key = first_key(keys);

    // The refusals of the samples' reader, in its order on a line: a closing
    // brace outside the blocks, a name without its quotation marks, a header
    // it cannot take, data without their keyword; at a "SampleData" line,
    // data without a name, data on its line.
    if (in_samples && !data_line && header == Section::NONE && key != KEY_SAMPLEDATA &&
        brace_closing_nothing(text) != std::string_view::npos)
      reading_.note(line_number_, stray_data_brace_refusal(kept_.names().empty() ? nullptr
                                                                                 : kept_.names().back().c_str(),
                                                           closed_at));
    if (in_samples && kept_.name_refused()) reading_.note(line_number_, kSampleNameRefusal);
    if (in_samples && !data_line && samples_kind == SamplesLine::SAMPLE_SIZE) judge_sample_size(text);
    // Where a section's reader looks for a header it cannot take there: the
    // line reader of the whole file on every line it reads (above the
    // samples, where it refuses the structure's and Mantel headers only), the
    // samples' and the Mantel section's readers on a line of no keyword of
    // theirs.
    const Section reading = section_;
    bool looks = false;
    if (following_) {
      switch (reading) {
        case Section::NONE:
          looks = !in_block && (header == Section::STRUCTURE || header == Section::MANTEL);
          break;
        case Section::SAMPLES:
          looks = !data_line && samples_line_kind(upper_of(text)) == SamplesLine::OTHER;
          break;
        case Section::MANTEL:
          looks = !in_block && mantel_line_kind(upper_of(text)) == MantelLine::OTHER;
          break;
        default:
          looks = true;
          break;
      }
    }
    const bool refused_here = looks && refuses_order(text, reading);
    // The lines the run's reader of the whole file reads: above the samples,
    // outside a block, and past a group beyond the count.
    if (!refused_here && following_ && !in_block && (reading == Section::NONE || reading == Section::STRUCTURE))
      judge_file_line(text);

    switch (key) {
      case KEY_SAMPLENAME:  // read with the samples section's lines
      case KEY_STRUCTURENAME:  // read with the structure's lines
        break;
      case KEY_SAMPLEDATA:
        if (!in_samples || data_line) break;
        if (!named)
          reading_.note(line_number_, unnamed_sample_refusal(samples_before > 0
                                                                 ? kept_.names()[samples_before - 1].c_str()
                                                                 : nullptr));
        if (text.find("EXTERN") != std::string_view::npos)
          closed_at = 0;
        else
          reading_.note(line_number_, [&] {
            const std::string_view data = data_after_opening_brace(text);
            return data.empty() ? std::string() : data_on_keyword_line_refusal(data);
          }());
        break;
      default:  // "SampleSize" lines, the profile's and everything unknown
        take_profile_line(key, written);
        if (in_samples && !data_line && header == Section::NONE && opens_data_without_keyword(text))
          reading_.note(line_number_, dataless_block_refusal(named ? pending_name.c_str() : nullptr));
        break;
    }
    if (refused_here || !following_) continue;
    // The sections a run reads in turn.
    if (header == Section::SAMPLES && reading == Section::NONE) section_ = Section::SAMPLES;
    if ((header == Section::STRUCTURE || header == Section::MANTEL) && reading == Section::SAMPLES &&
        kept_.names().empty())
      reading_.note(line_number_, no_samples_refusal(header));
    if (header == Section::MANTEL && (reading == Section::SAMPLES || reading == Section::STRUCTURE))
      section_ = Section::MANTEL;
    // The run reads the groups from the structure's header on, whatever
    // names the structure.
    if (header == Section::STRUCTURE && reading == Section::SAMPLES) {
      section_ = Section::STRUCTURE;
      const int header_line = line_number_;
      scan_structure();
      judge_structure(header_line);
    }
  }
  const Refusal& refused = headers_.line != 0 ? headers_ : reading_;
  outline_.refused_header_line = refused.line;
  outline_.refused_header = refused.words;
  // A run refuses such headers before it reads a group.
  if (headers_.line != 0) {
    outline_.ignored_group_line = 0;
    outline_.ignored_group.clear();
    outline_.nb_groups_line = 0;
  }
}

}  // namespace

namespace outline_text {

std::string_view quoted(std::string_view line) {
  std::size_t open = 0, close = 0;
  find_quoted_value(line, open, close);
  if (open == std::string_view::npos) return {};
  return line.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
}

std::string_view value(std::string_view line) {
  const std::size_t equal = line.find('=');
  return equal == std::string_view::npos ? std::string_view{} : line.substr(equal + 1);
}

bool boolean(std::string_view value) {
  if (value.find("true") != std::string_view::npos || value.find("TRUE") != std::string_view::npos) return true;
  std::size_t at = 0;
  while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
  int number = 0;
  for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at)
    if (number < 10) number = number * 10 + (value[at] - '0');  // 10 and more are all "not 1"
  return number == 1;
}

}  // namespace outline_text

std::vector<std::vector<std::string>> outline_groups(const ProjectOutline& outline) {
  std::vector<std::vector<std::string>> groups;
  for (int g = 0; g < outline.groups.item_count; ++g) {
    groups.emplace_back();
    for (int i = 0; i < outline.groups[g].count(); ++i) groups.back().emplace_back(outline.groups[g].name(i).text);
  }
  return groups;
}

std::string without_run_giving_up(std::string words) {
  static constexpr std::string_view kGivesUp = "Aborting reading project";
  std::string_view kept(words);
  if (kept.ends_with('.')) kept.remove_suffix(1);
  if (!kept.ends_with(kGivesUp)) return words;
  kept.remove_suffix(kGivesUp.size());
  while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t' || kept.back() == '\n')) kept.remove_suffix(1);
  words.resize(kept.size());
  return words;
}

void ProjectOutline::reset() {
  title = "";
  genotypic = false;
  phase_known = true;
  recessive = false;
  recessive_allele = "null";
  missing_data = "?";
  locus_separator = "NONE";
  data_type = OUTLINE_STANDARD;
  mantel_section = false;
  refused_header_line = 0;
  refused_header.clear();
  ignored_group_line = 0;
  ignored_group.clear();
  nb_groups_line = 0;
  sample_names.Flush();
  groups.Flush();
}

void scan_outline(std::istream& in, ProjectOutline& outline, int& settings_phase_known) {
  outline.reset();
  // Lines ended by a carriage return alone would be read as one: a run
  // refuses the file at its line 1, and so nothing of it is outlined.
  if (old_mac_line_ends(in)) {
    outline.refused_header_line = 1;
    outline.refused_header = kOldMacLineEnds;
    return;
  }
  OutlineScan(in, outline, settings_phase_known).scan();
}

bool scan_outline_file(const char* path, ProjectOutline& outline, int& settings_phase_known,
                       platform::FileIdentity* read) {
  if (read) *read = {};
  if (path == nullptr || (std::strstr(path, ".kzb") == nullptr && std::strstr(path, ".kzp") == nullptr))
    return false;
  // Only a regular file is opened, so that a pipe or a device there is not
  // waited on; read through the descriptor that tells which file it is.
  platform::FileIdentity identity;
  const int pinned = platform::pin_regular_file(path, &identity);
  std::ifstream in;
  read_in_blocks(in);
  if (pinned >= 0) in.open(platform::descriptor_path(pinned), std::ios::in | std::ios::binary);
  if (pinned >= 0) ::close(pinned);
  if (!in.is_open()) {
    outline.reset();
    return false;
  }
  if (read) *read = identity;
  scan_outline(in, outline, settings_phase_known);
  return true;
}
