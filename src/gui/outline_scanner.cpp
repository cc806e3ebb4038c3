// The project outline scanner (see outline_scanner.h).
//
// A project may be tens of megabytes of sequence data, every line of which is
// tested for a dozen keys. The keys are found in one pass over each line by a
// small automaton built once (the keys' prefixes as states, upper case folded
// into the transitions), so the scan costs a table look-up per character and
// keeps nothing but the current line.
#include "gui/outline_scanner.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "platform/core/held_folder.h"
#include "project/line_rules.h"
#include "project/sample_blocks.h"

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

// The structure reader's keys, in the order that decides a line: a line is a
// group's when "GROUP" is the first found.
enum StructureKey { KEY_STRUCTURE_NAME, KEY_NBGROUPS, KEY_DISTMATLABEL, KEY_INDIVIDUALLEVEL, KEY_GROUP };

const KeyMatcher& structure_keys() {
  static const KeyMatcher matcher{"STRUCTURENAME", "NBGROUPS", "DISTMATLABEL", "INDIVIDUALLEVEL", "GROUP"};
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

// Notes the line of the first refusal a run would make, with its words.
void note_refused(ProjectOutline& outline, int line_number, std::string words) {
  if (outline.refused_header_line != 0) return;
  outline.refused_header_line = line_number;
  outline.refused_header = std::move(words);
}

// The header that a line is read as, every line of the file given in order
// to `lines`; the first one refused is noted with its line, and read as none.
Section header_of(HeaderLines& lines, std::string_view line, int line_number, ProjectOutline& outline) {
  HeaderLine header = lines.next(line);
  if (!header.refusal.empty()) note_refused(outline, line_number, std::move(header.refusal));
  return header.section;
}

// The groups after the structure's header, up to a Mantel header or the line
// limit, each line of a group's list read by the run's rule (group_line); the
// first line a run refuses there, and a closing brace that closes no group,
// are noted. The main scan goes on after the last line read here, whose
// number `line_number` holds.
void scan_structure(std::istream& in, ProjectOutline& outline, int& line_number, HeaderLines& lines) {
  my_string line;
  int lines_read = 0;
  bool mantel = false;
  // The group whose list is read, whether its opening brace was met, and the
  // line of the last group's closing brace.
  std::optional<kav3::TVGroup> group;
  bool opened = false;
  int closed_at = 0;
  auto take = [&](const GroupLine& names) {
    if (!names.refusal.empty()) note_refused(outline, line_number, names.refusal);
    for (const std::string& name : names.names) group->add(text_of(name));
    opened = opened || names.list.opens;
    if (!names.list.closes) return;
    outline.groups.Add(*group);
    group.reset();
    closed_at = line_number;
  };
  while (in.good() && !mantel) {
    line.getline(in);
    if (++lines_read > kStructureScanLines) break;
    ++line_number;
    const std::string_view text(line.text, static_cast<std::size_t>(line.length));
    mantel = header_of(lines, text, line_number, outline) == Section::MANTEL;
    const std::string_view names_text = text.substr(0, text.find('#'));
    const int number = outline.groups.item_count + 1;
    if (group && !mantel) {
      take(group_line(names_text, opened, number));
      continue;
    }
    if (mantel) break;
    if (first_key(structure_keys().keys_in(names_text)) != KEY_GROUP) {
      if (brace_closing_nothing(names_text) != std::string_view::npos)
        note_refused(outline, line_number, stray_group_brace_refusal(number - 1, closed_at));
      continue;
    }
    group.emplace();
    opened = false;
    take(group_line(names_text, false, number));
  }
  // A group a Mantel header or the end of the file ends is read as far as it goes.
  if (group) outline.groups.Add(*group);
  if (mantel) outline.mantel_section = true;
}

}  // namespace

namespace outline_text {

std::string_view quoted(std::string_view line) {
  const std::size_t open = line.find('"');
  if (open == std::string_view::npos) return {};
  const std::size_t close = line.find('"', open + 1);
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
  sample_names.Flush();
  groups.Flush();
}

void scan_outline(std::istream& in, ProjectOutline& outline, int& settings_phase_known) {
  using namespace outline_text;
  outline.reset();
  // Lines ended by a carriage return alone would be read as one: a run
  // refuses the file at its line 1, and so nothing of it is outlined.
  if (old_mac_line_ends(in)) {
    outline.refused_header_line = 1;
    outline.refused_header = kOldMacLineEnds;
    return;
  }
  my_string line;
  int line_number = 0;
  HeaderLines lines;
  // In the samples section, the samples the run keeps, as it reads its blocks.
  bool in_samples = false;
  KeptSamples kept;
  // The first sample's block a run refuses (data without a name, or without
  // their keyword, data on the keyword's line, a closing brace outside the
  // blocks), noted after any header it refuses: a run refuses a
  // header anywhere in the file before it reads a sample.
  int unnamed_line = 0;
  std::string unnamed_words;
  // The line of the closing brace of the last sample's data (0: none).
  int closed_at = 0;
  while (in.good()) {
    line.getline(in);
    ++line_number;
    std::string_view text(line.text, static_cast<std::size_t>(line.length));
    const std::size_t hash = text.find('#');
    if (hash != std::string_view::npos) text = text.substr(0, hash);
    // What the samples section held before this line: a name given since the last sample's data, and the samples.
    const bool named = kept.named();
    const std::string pending_name = kept.pending();
    const std::size_t samples_before = kept.names().size();
    if (in_samples) kept.next(text);
    const bool data_line = in_samples && kept.data_line();
    if (kept.names().size() > samples_before) outline.sample_names.Add(text_of(kept.names().back()));
    if (data_line && text.find('}') != std::string_view::npos) closed_at = line_number;

    // The Mantel header is the run's (spaced brackets too), at its place in
    // the order of the keys.
    const Section header = header_of(lines, text, line_number, outline);
    unsigned keys = main_keys().keys_in(text) & ~(1u << KEY_MANTEL);
    if (header == Section::MANTEL) keys |= 1u << KEY_MANTEL;
    if (in_samples && !data_line && header == Section::NONE && unnamed_line == 0 &&
        first_key(keys) != KEY_SAMPLEDATA && brace_closing_nothing(text) != std::string_view::npos) {
      unnamed_line = line_number;
      unnamed_words =
          stray_data_brace_refusal(kept.names().empty() ? nullptr : kept.names().back().c_str(), closed_at);
    }
    switch (first_key(keys)) {
      case KEY_SAMPLENAME:  // read with the samples section's lines
        break;
      case KEY_SAMPLEDATA:
        if (!in_samples || data_line) break;
        if (!named && unnamed_line == 0) {
          unnamed_line = line_number;
          unnamed_words = unnamed_sample_refusal(samples_before > 0 ? kept.names()[samples_before - 1].c_str()
                                                                     : nullptr);
        }
        if (text.find("EXTERN") != std::string_view::npos) {
          closed_at = 0;
        } else if (const std::string_view data = data_after_opening_brace(text); !data.empty() && unnamed_line == 0) {
          unnamed_line = line_number;
          unnamed_words = data_on_keyword_line_refusal(data);
        }
        break;
      case KEY_STRUCTURENAME:  // read with the structure's lines
        break;
      case KEY_MANTEL:
        outline.mantel_section = true;
        break;
      case KEY_TITLE:
        outline.title = text_of(quoted(text));
        break;
      case KEY_GENOTYPICDATA:
        outline.genotypic = boolean(value(text));
        if (!outline.genotypic) settings_phase_known = 1;
        break;
      case KEY_GAMETICPHASE:
        outline.phase_known = boolean(value(text));
        settings_phase_known = outline.phase_known ? 1 : 0;
        break;
      case KEY_RECESSIVEDATA:
        outline.recessive = boolean(value(text));
        break;
      case KEY_RECESSIVEALLELE:
        outline.recessive_allele = squeezed(value(text));
        break;
      case KEY_MISSINGDATA:
        outline.missing_data = squeezed(value(text), "'");
        break;
      case KEY_DATATYPE:
        outline.data_type = data_type_code(value(text), outline.data_type);
        break;
      case KEY_LOCUSSEPARATOR: {
        my_string separator = squeezed(value(text));
        outline.locus_separator = separator.contains("\\0") ? my_string("NONE") : separator;
        break;
      }
      default:  // "SampleSize" lines and everything unknown
        if (in_samples && !data_line && header == Section::NONE && unnamed_line == 0 &&
            opens_data_without_keyword(text)) {
          unnamed_line = line_number;
          unnamed_words = dataless_block_refusal(named ? pending_name.c_str() : nullptr);
        }
        break;
    }
    if (header == Section::SAMPLES) in_samples = true;
    if (header == Section::STRUCTURE || header == Section::MANTEL) in_samples = false;
    // The run reads the groups from the structure's header on, whatever
    // names the structure.
    if (header == Section::STRUCTURE) scan_structure(in, outline, line_number, lines);
  }
  if (unnamed_line != 0) note_refused(outline, unnamed_line, std::move(unnamed_words));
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
