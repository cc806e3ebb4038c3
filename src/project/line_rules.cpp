// What a run makes of the lines of a project file (see line_rules.h).
#include "project/line_rules.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

#include "foundation/lexer.h"
#include "foundation/line_readers.h"
#include "foundation/my_string.h"
#include "project/token_sections.h"

namespace {

bool is_control_byte(char c) { return static_cast<unsigned char>(c) < 32 || c == '\x7f'; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string upper_case(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// The keywords (as run_keyword_of_line names them) whose line opens a block
// of data or a list between braces.
bool opens_block(std::string_view keyword) {
  for (std::string_view opener :
       {"HaplList", "MatrixData", "SampleData", "Group", "YMatrixLabels", "DistMatMantel", "UsedYMatrixLabels"})
    if (keyword == opener) return true;
  return false;
}

// Each section: its header as a project writes it, the word by which the
// line reader finds the header on an upper-case line, and its name.
struct SectionWords {
  Section section;
  const char* header;
  std::string_view found_by;
  std::string_view name;
};
constexpr SectionWords kSectionWords[] = {
    {Section::PROFILE, "[Profile]", "[PROFILE]", "PROFILE"},
    {Section::DATA, "[Data]", "[DATA]", "DATA"},
    {Section::HAPLOTYPE_DEFINITION, "[[HaplotypeDefinition]]", "HAPLOTYPEDEFINITION", "HAPLOTYPEDEFINITION"},
    {Section::DISTANCE_MATRIX, "[[DistanceMatrix]]", "DISTANCEMATRIX", "DISTANCEMATRIX"},
    {Section::SAMPLES, "[[Samples]]", "[SAMPLES]", "SAMPLES"},
    {Section::STRUCTURE, "[[Structure]]", "[STRUCTURE]", "STRUCTURE"},
    {Section::MANTEL, "[[Mantel]]", "[MANTEL]", "MANTEL"},
};

const SectionWords* words_of(Section section) {
  for (const SectionWords& words : kSectionWords)
    if (words.section == section) return &words;
  return nullptr;
}

// What a run takes a word of kSectionEndWords or kDataBlockEndWords for.
const char* start_taken(std::string_view word) {
  if (word == "SAMPLENAME") return "the name of the next sample";
  if (word == "[STRUCTURE]") return "the start of the genetic-structure section";
  return "the start of the Mantel section";
}

// A character of a data line's rest that a run would not keep in it.
const char* data_character_conflict(char c) {
  if (c == '#') return "opens a comment in a project file";
  if (c == '}') return "closes a block of data in a project file";
  if (c == '\0') return "ends the line's text in a project file";
  return nullptr;
}

// The first position of `line` outside its quoted texts that `wanted` takes
// (it is given each such position in turn); npos for none. A quoted text runs
// between the marks of the one rule (line_quotation_mark), as the value
// readers take it; a mark never closed quotes nothing.
template <class Wanted>
std::size_t first_outside_quotes(std::string_view line, Wanted wanted) {
  const char mark = line_quotation_mark(line);
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (line[at] == mark) {
      const std::size_t close = line.find(mark, at + 1);
      if (close != std::string_view::npos) {
        at = close;
        continue;
      }
    }
    if (wanted(at)) return at;
  }
  return std::string_view::npos;
}

// Whether the text holds `a` or `b`: two byte searches, each as fast as the
// library makes one.
bool holds_either(std::string_view text, char a, char b) {
  return text.find(a) != std::string_view::npos || text.find(b) != std::string_view::npos;
}

// Whether position `at` of the line lies in a quoted text.
bool between_quotes(std::string_view line, std::size_t at) {
  return first_outside_quotes(line, [at](std::size_t k) { return k >= at; }) != at;
}

}  // namespace

bool declares_locus_separator(std::string_view line) {
  // Most lines do not hold the word: they are not upper-cased.
  return holds_in_any_case(line, kSeparatorLineWord) && line_kind(upper_case(line)) == LineKind::LOCUS_SEPARATOR;
}

bool holds_in_any_case(std::string_view text, std::string_view word) {
  if (word.empty()) return true;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const char first = word.front();
  const char lower = first >= 'A' && first <= 'Z' ? static_cast<char>(first - 'A' + 'a') : first;
  // The next place of the first character in each case, each searched again only once passed.
  std::size_t as_upper = text.find(first);
  std::size_t as_lower = lower != first ? text.find(lower) : std::string_view::npos;
  for (;;) {
    const std::size_t at = std::min(as_upper, as_lower);
    if (at == std::string_view::npos || text.size() - at < word.size()) return false;
    std::size_t k = 1;
    while (k < word.size() && upper(text[at + k]) == word[k]) ++k;
    if (k == word.size()) return true;
    if (at == as_upper)
      as_upper = text.find(first, at + 1);
    else
      as_lower = text.find(lower, at + 1);
  }
}

std::size_t brace_outside_quotes(std::string_view line, char brace) {
  return first_outside_quotes(line, [line, brace](std::size_t at) { return line[at] == brace; });
}

bool holds_quotation_mark(std::string_view line) {
  return line.find(line_quotation_mark(line)) != std::string_view::npos;
}

ListLine list_line(std::string_view line) {
  ListLine read;
  if (const std::size_t opening = brace_outside_quotes(line, '{'); opening != std::string_view::npos) {
    read.opens = true;
    read.names_from = opening + 1;
  }
  read.closes = brace_outside_quotes(line, '}') != std::string_view::npos;
  return read;
}

namespace {

bool begins_word(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         static_cast<unsigned char>(c) >= 0x80;
}

const char* const kWriteGroupNames =
    " Write each name of a group between double quotation marks, separated by blanks (Group = { \"north\" "
    "\"east\" }). Aborting reading project.";

// A line that begins as a group's own line does ("Group =", any case), not a
// name that holds the word.
bool begins_group_line(std::string_view line) {
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  constexpr std::string_view kWord = "GROUP";
  if (line.size() < kWord.size()) return false;
  for (std::size_t k = 0; k < kWord.size(); ++k)
    if ((line[k] & ~0x20) != kWord[k]) return false;
  line.remove_prefix(kWord.size());
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  return !line.empty() && line.front() == '=';
}

}  // namespace

std::size_t brace_closing_nothing(std::string_view line, std::size_t from) {
  int open = 0;
  const std::size_t at = first_outside_quotes(line, [&](std::size_t k) {
    if (k < from) return false;
    if (line[k] == '{') ++open;
    if (line[k] != '}') return false;
    if (open == 0) return true;
    --open;
    return false;
  });
  return at;
}

GroupLine group_line(std::string_view line, GroupLinePlace place, int group) {
  GroupLine read;
  read.list = list_line(line);
  const std::string in_group = "Group #" + std::to_string(group);
  const bool opened = place == GroupLinePlace::IN_LIST;
  // The next group's line inside this one's list: its names would be read as this group's.
  if (place != GroupLinePlace::OWN_LINE && begins_group_line(line)) {
    read.list = {};
    read.refusal = in_group + " has no " + (opened ? "closing" : "opening") +
                   " brace above this \"Group\" line, whose names a run would read as " + in_group + "'s. " +
                   (opened ? "End " + in_group + " with \"}\" after its last name."
                           : "Write the names of " + in_group + " between braces: Group = { \"north\" \"east\" }.") +
                   " Aborting reading project.";
    return read;
  }
  // The quotation marks of names by the one rule of quoted values.
  const char mark = line_quotation_mark(line);
  // Where a name written without quotation marks that begins at `at` ends.
  auto word_end = [&](std::string_view text, std::size_t at) {
    while (at < text.size() && !is_blank(text[at]) && text[at] != mark && text[at] != '{' && text[at] != '}' &&
           text[at] != ',')
      ++at;
    return at;
  };
  // Text outside the braces. A name between quotation marks there, which the group would lose, is refused: anywhere
  // before the opening brace (after the line's "="); right after the closing one, where a note may follow
  // (" // the \"old\" harbour"). Words there with nothing but separators between them are kept for the reader,
  // which judges them once it knows the samples no group holds. Any other text is a note ("} north coast").
  auto refuse_outside = [&](std::string_view part, bool after) {
    const std::size_t open = part.find(mark);
    const std::size_t close = open == std::string_view::npos ? open : part.find(mark, open + 1);
    if (close != std::string_view::npos && (!after || open == part.find_first_not_of(" \t\r"))) {
      read.names.clear();
      read.refusal = beside_braces_refusal(escaped_control_bytes(part.substr(open, close - open + 1)), group, after);
      return true;
    }
    BesideBraces beside{words_beside_braces(after ? part : line_value(part)), after};
    if (beside.words.empty()) return false;
    read.beside.push_back(std::move(beside));
    return false;
  };
  if (!opened && refuse_outside(line.substr(0, read.list.opens ? read.list.names_from - 1 : line.size()), false))
    return read;
  if (!read.list.opens && !opened) return read;
  const std::size_t from = read.list.opens ? read.list.names_from : 0;
  if (!read.list.opens) {
    std::string_view text = line;
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    if (is_note_line(text)) return read;
  }
  auto refuse = [&](std::string what) {
    read.names.clear();
    read.refusal = std::move(what) + kWriteGroupNames;
    return read;
  };
  auto where = [&] {
    return read.names.empty() ? std::string("after its opening brace")
                              : "after \"" + escaped_control_bytes(read.names.back()) + "\"";
  };
  std::size_t at = from;
  while (at < line.size()) {
    const char c = line[at];
    if (is_blank(c)) {
      ++at;
      continue;
    }
    if (c == '}') break;
    if (c == mark) {
      const std::size_t close = line.find(mark, at + 1);
      if (close == std::string_view::npos)
        return refuse(in_group + " holds a quotation mark, " + where() + ", that no other closes on its line.");
      read.names.emplace_back(line.substr(at + 1, close - at - 1));
      at = close + 1;
      continue;
    }
    if (begins_word(c)) {
      const std::size_t end = word_end(line, at);
      read.names.emplace_back(line.substr(at, end - at));
      at = end;
      continue;
    }
    if (c == '\'') {
      const std::size_t close = line.find('\'', at + 1);
      const std::string_view quoted =
          line.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at + 1);
      return refuse(in_group + " holds " + escaped_control_bytes(quoted) + ", " + where() +
                    ", between single quotation marks on a line that holds double ones, where a run takes the names "
                    "between double quotation marks only.");
    }
    return refuse(in_group + " holds " + shown_character(c) + ", " + where() +
                  ", where a name would begin: a run reads no name from it.");
  }
  if (at < line.size() && brace_closing_nothing(line, at + 1) != std::string_view::npos) {
    read.names.clear();
    read.refusal = "a second closing brace stands on this line after the one that ends " + in_group +
                   ", where it closes no group: the names before it belong to no group. Write the names of each "
                   "group between its two braces. Aborting reading project.";
    return read;
  }
  if (at < line.size()) refuse_outside(line.substr(at + 1), true);
  return read;
}

std::vector<std::string> words_beside_braces(std::string_view part) {
  std::vector<std::string> words;
  const auto separates = [](char c) { return is_blank(c) || c == ',' || c == '/' || c == ';' || c == '+'; };
  for (std::size_t at = 0; at < part.size();) {
    if (separates(part[at])) {
      ++at;
      continue;
    }
    const std::size_t from = at;
    while (at < part.size() && !separates(part[at])) ++at;
    words.emplace_back(part.substr(from, at - from));
  }
  return words;
}

std::string beside_braces_refusal(const std::string& held, int group, bool after) {
  return "Group #" + std::to_string(group) + " holds " + held +
         (after ? " after its closing brace" : " before its opening brace") +
         ", where a run reads no name of the group. Write every name of a group between its two braces (Group = { "
         "\"north\" \"east\" }). Aborting reading project.";
}

std::string ungrouped_beside_refusal(const BesideBraces& beside, int group, const SampleGrouping& grouping) {
  std::string ungrouped;
  for (const std::string& word : beside.words) {
    const SampleOf of = grouping(word);
    if (of == SampleOf::NO_SAMPLE) return {};
    if (of == SampleOf::UNGROUPED && ungrouped.empty()) ungrouped = word;
  }
  if (ungrouped.empty()) return {};
  return beside_braces_refusal(escaped_control_bytes(ungrouped) + ", the name of a sample,", group, beside.after);
}

std::string stray_group_brace_refusal(int group, long closed_at) {
  const std::string after =
      group > 0 ? " after the end of Group #" + std::to_string(group) + " (its closing brace on line " +
                      std::to_string(closed_at) + "), where it closes no group: the names before it belong to no group."
                : ", where it closes no group.";
  return "a closing brace stands here" + after +
         " Write the names of each group between its two braces, after \"Group =\". Aborting reading project.";
}

LineKind line_kind(std::string_view upper) {
  auto holds = [&](std::string_view word) { return upper.find(word) != std::string_view::npos; };
  using K = LineKind;
  static constexpr struct {
    std::string_view word;
    K keyword;
  } kInOrder[] = {
      {"TITLE", K::TITLE},
      {"NBSAMPLES", K::NB_SAMPLES},
      {"DATATYPE", K::DATA_TYPE},
      {"GENOTYPICDATA", K::GENOTYPIC_DATA},
      {"LOCUSSEPARATOR", K::LOCUS_SEPARATOR},
      {"GAMETICPHASE", K::GAMETIC_PHASE},
      {"RECESSIVEDATA", K::RECESSIVE_DATA},
      {"RECESSIVEALLELE", K::RECESSIVE_ALLELE},
      {"MISSINGDATA", K::MISSING_DATA},
      {"FREQUENCY", K::FREQUENCY},
      {"COMPDISTMATRIX", K::COMP_DIST_MATRIX},
      {"FREQUENCYTHRESHOLD", K::FREQUENCY_THRESHOLD},
      {"EPSILONVALUE", K::EPSILON_VALUE},
      {"[DATA]", K::DATA_HEADER},
      {"HAPLOTYPEDEFINITION", K::HAPLOTYPE_DEFINITION_HEADER},
      {"HAPLLISTNAME", K::HAPL_LIST_NAME},
      {"HAPLLIST", K::HAPL_LIST},
      {"DISTANCEMATRIX", K::DISTANCE_MATRIX_HEADER},
      {"MATRIXNAME", K::MATRIX_NAME},
      {"MATRIXSIZE", K::MATRIX_SIZE},
      {"LABELPOSITION", K::LABEL_POSITION},
      {"MATRIXDATA", K::MATRIX_DATA},
      {"[SAMPLES]", K::SAMPLES_HEADER},
  };
  for (const auto& [word, keyword] : kInOrder) {
    if (!holds(word)) continue;
    if (keyword == K::FREQUENCY && holds("FREQUENCYTHRESHOLD")) continue;
    if (keyword == K::HAPL_LIST && holds("USEDHAPLLIST")) continue;
    return keyword;
  }
  return K::NONE;
}

void tighten_section_header(std::string& line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line[start] != '[') return;
  std::size_t at = start;
  std::size_t opening = 0;
  while (at < line.size() && line[at] == '[') ++at, ++opening;
  const auto blank = [&](std::size_t k) { return k < line.size() && (line[k] == ' ' || line[k] == '\t'); };
  const std::size_t before_word = at;
  while (blank(at)) ++at;
  const std::size_t word_start = at;
  while (at < line.size() && std::isalpha(static_cast<unsigned char>(line[at]))) ++at;
  const std::size_t word_end = at;
  while (blank(at)) ++at;
  const std::size_t after_word = at;
  std::size_t closing = 0;
  while (at < line.size() && line[at] == ']') ++at, ++closing;
  const std::size_t end = at;
  while (blank(at)) ++at;
  if (at != line.size() || closing == 0 || word_start == word_end) return;
  if (word_start == before_word && after_word == word_end) return;
  const std::string word = upper_case(std::string_view(line).substr(word_start, word_end - word_start));
  if (std::none_of(std::begin(kSectionWords), std::end(kSectionWords),
                   [&word](const SectionWords& words) { return words.name == word; }))
    return;
  line = line.substr(0, start) + std::string(opening, '[') + line.substr(word_start, word_end - word_start) +
         std::string(closing, ']') + line.substr(end);
}

const char* section_header(Section section) {
  const SectionWords* words = words_of(section);
  return words ? words->header : "";
}

Section header_on_line(std::string_view upper) {
  switch (line_kind(upper)) {
    case LineKind::DATA_HEADER:
      return Section::DATA;
    case LineKind::HAPLOTYPE_DEFINITION_HEADER:
      return Section::HAPLOTYPE_DEFINITION;
    case LineKind::DISTANCE_MATRIX_HEADER:
      return Section::DISTANCE_MATRIX;
    case LineKind::SAMPLES_HEADER:
      return Section::SAMPLES;
    default:
      break;
  }
  // The line reader looks for these on every line, whatever keyword it holds.
  if (upper.find("[STRUCTURE]") != std::string_view::npos) return Section::STRUCTURE;
  if (upper.find("[MANTEL]") != std::string_view::npos) return Section::MANTEL;
  if (upper.find("[PROFILE]") != std::string_view::npos) return Section::PROFILE;
  return Section::NONE;
}

namespace {

// A header the run reads as none: between double brackets and nothing else
// ("[[Structur]]"), or one word between brackets with a bracket missing
// ("[[Structur]", "[Structure"). One word between single brackets ("[Notes]")
// is no header of [Data].
bool names_no_section(std::string_view words) {
  if (!words.starts_with('[') || header_on_line(upper_case(words)) != Section::NONE) return false;
  const std::size_t opening = std::min(words.find_first_not_of('['), words.size());
  const std::size_t end = std::max(words.find_last_not_of(']') + 1, opening);
  const std::string_view middle = words.substr(opening, end - opening);
  if (middle.find_first_of("[]") != std::string_view::npos) return false;
  const std::size_t closing = words.size() - end;
  if (opening == 2 && closing == 2) return true;
  const bool one_word = std::all_of(middle.begin(), middle.end(), [](char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == ' ' || c == '\t';
  });
  return one_word && middle.find_first_not_of(" \t") != std::string_view::npos && (opening != 1 || closing != 1);
}

// A line outside a data block that stands for a header with its brackets
// misshapen, which a run passes over with the lines of its section: one that
// holds no keyword of the run's and begins with "[[" ("[[1"), or that holds
// no "=" either and whose text, blanks and bracket, brace and parenthesis
// characters aside, is a section's name alone or followed by one stray word
// ("[[Structure}}", "Structure]]", "[S[tructure]]", "[[Structure 2",
// "[[Structure-2"). The section named, or Section::NONE for a name the line
// does not give.
struct Misshapen {
  bool header = false;
  Section named = Section::NONE;
};
Misshapen misshapen_header(std::string_view text) {
  const std::string upper = upper_case(text);
  if (line_kind(upper) != LineKind::NONE || header_on_line(upper) != Section::NONE) return {};
  // Only a header begins with "[[".
  if (text.find('=') != std::string_view::npos) return {text.starts_with("[["), Section::NONE};
  std::string bare;
  for (char c : upper)
    if (std::string_view("[]{}()").find(c) == std::string_view::npos) bare += c;
  const std::size_t start = std::min(bare.find_first_not_of(" \t\r"), bare.size());
  for (const SectionWords& words : kSectionWords) {
    const std::string_view name = words.name;
    // The name's letters in order, blanks between them aside.
    std::size_t at = start;
    std::size_t matched = 0;
    for (; at < bare.size() && matched < name.size(); ++at) {
      if (bare[at] == name[matched])
        ++matched;
      else if (matched == 0 || !is_blank(bare[at]))
        break;
    }
    if (matched < name.size()) continue;
    // A letter after the name makes another word ("StructureName").
    if (at < bare.size() && std::isalpha(static_cast<unsigned char>(bare[at]))) continue;
    std::string_view stray = std::string_view(bare).substr(at);
    while (!stray.empty() && is_blank(stray.front())) stray.remove_prefix(1);
    while (!stray.empty() && is_blank(stray.back())) stray.remove_suffix(1);
    if (std::none_of(stray.begin(), stray.end(), is_blank)) return {true, words.section};
  }
  return {text.starts_with("[["), Section::NONE};
}

// Where the header of `section` that the run finds in `text` stands, with
// the brackets around it, as written ("[[Mantel]]"); `text` itself when it
// cannot be told.
std::string header_as_written(const std::string& text, Section section, std::size_t from = 0) {
  const SectionWords* words = words_of(section);
  if (!words) return text;
  const std::string_view word = words->found_by;
  const std::size_t at = upper_case(text).find(word, from);
  if (at == std::string::npos) return text;
  std::size_t begin = at, end = at + word.size();
  while (begin > 0 && text[begin - 1] == '[') --begin;
  while (end < text.size() && text[end] == ']') ++end;
  return text.substr(begin, end - begin);
}

std::string no_section_words(const std::string& text, Section named) {
  const std::string write =
      named == Section::NONE ? std::string() : std::string(" (write ") + section_header(named) + ", alone on its line)";
  return "\"" + text + "\" names no section" + write + ": the sections of [Data] are " +
         std::string(kDataSectionNames) + ".";
}

}  // namespace

HeaderLine header_line(std::string_view line, LinePlace place) {
  line = line.substr(0, line.find('#'));
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  std::string text(line);
  tighten_section_header(text);
  HeaderLine read;
  if (names_no_section(text)) {
    read.refusal = no_section_words(text, Section::NONE);
    return read;
  }
  if (const std::size_t brace = brace_outside_quotes(text); brace != std::string::npos) {
    std::string after = text.substr(brace + 1);
    after.erase(0, after.find_first_not_of(" \t\r"));
    tighten_section_header(after);
    const Section found = header_on_line(upper_case(after));
    // Only what the run takes for a header on the whole line: a keyword it
    // tries first ("Title = 'a \"b\" } [Data]'") keeps the line its own.
    const std::string whole = upper_case(text.substr(0, brace + 1) + " " + after);
    const bool header_there = found != Section::NONE && header_on_line(whole) == found;
    const bool misshapen_there =
        line_kind(whole) == LineKind::NONE && (names_no_section(after) || misshapen_header(after).header);
    if (header_there || misshapen_there) {
      read.refusal = "\"" + header_as_written(after, found) +
                     "\" stands after a closing brace, on the brace's line, where a run does not read a header: put it "
                     "on a line of its own.";
      return read;
    }
  }
  // The structure and Mantel headers are the run's wherever they stand, in a
  // quoted name too, whose keyword's section then ends before its value.
  // Above the samples a run refuses them at their line for the order of the
  // sections.
  const std::string upper = upper_case(text);
  for (const Section anywhere : {Section::STRUCTURE, Section::MANTEL}) {
    if (!place.samples_begun) break;
    const std::string_view word = anywhere == Section::STRUCTURE ? "[STRUCTURE]" : "[MANTEL]";
    for (std::size_t at = upper.find(word); at != std::string::npos; at = upper.find(word, at + 1)) {
      if (!between_quotes(text, at)) continue;
      read.refusal = "\"" + header_as_written(text, anywhere, at) +
                     "\" stands between quotation marks, where a run still takes it for the header of its section, "
                     "which would begin on this line: take it out of the quoted text.";
      return read;
    }
  }
  if (!place.in_data_block) {
    if (const Misshapen misshapen = misshapen_header(text); misshapen.header) {
      read.refusal = no_section_words(text, misshapen.named);
      return read;
    }
  }
  read.section = header_on_line(upper);
  return read;
}

bool is_note_line(std::string_view text) {
  if (text.size() <= 2 || text.front() != '[' || text.back() != ']') return false;
  if (text.find_first_of("[]", 1) != text.size() - 1 || text.find('=') != std::string_view::npos) return false;
  const HeaderLine header = header_line(text);
  return header.section == Section::NONE && header.refusal.empty();
}

HeaderLine HeaderLines::next(std::string_view line) {
  line = line.substr(0, line.find('#'));
  // In a block only a "[" or a closing brace may make a line a header's: the
  // lines of data pass at once, at the cost of a byte search for each
  // character (a search for a set of two takes a call per character).
  HeaderLine read;
  place_.samples_begun = quoted_headers_ && samples_seen_;
  if (!place_.in_data_block || holds_either(line, '[', '}')) read = header_line(line, place_);
  if (read.section == Section::SAMPLES) samples_seen_ = true;
  // From the samples on, a section's reader takes every line up to the header of one that may follow it.
  if (samples_seen_ && read.section > reading_ && read.section >= Section::SAMPLES) reading_ = read.section;
  // Outside a block, whether the line is a keyword's that opens a block.
  bool opener = false;
  if (!place_.in_data_block && line.find_first_not_of(" \t\r") != std::string_view::npos) {
    const std::string keyword = run_keyword_of_line(reading_, upper_case(line));
    opener = opens_block(keyword) && line.find("EXTERN") == std::string_view::npos;
    if (!keyword.empty() || read.section != Section::NONE) brace_due_ = opener;
  }
  // A brace outside quoted texts opens a block or closes it.
  if (!holds_either(line, '{', '}')) return read;
  first_outside_quotes(line, [&](std::size_t at) {
    if (line[at] == '{' && (place_.in_data_block || opener || brace_due_)) place_.in_data_block = true;
    if (line[at] == '}') place_.in_data_block = false;
    return false;
  });
  brace_due_ = false;
  return read;
}

std::string unnamed_sample_refusal(const char* previous) {
  return "the data of a sample begin here, and no \"SampleName\" line stands between them and " +
         (previous ? "the data of the sample \"" + std::string(previous) + "\"" : std::string("the [[Samples]] header")) +
         ": begin each sample's block with its name (SampleName = \"north\"), then its SampleSize and SampleData "
         "lines. Aborting reading project.";
}

std::string section_order_refusal(Section found, Section reading, std::string_view written) {
  const std::string order =
      ": a run reads each section once, in this order: [Profile], [Data], [[HaplotypeDefinition]] and "
      "[[DistanceMatrix]] (either first), [[Samples]], [[Structure]], [[Mantel]]";
  // A header written otherwise than the section's own ("[[Profile]]") is
  // quoted as the user wrote it, so that the line can be found; blanks inside
  // its brackets are left out, as the run's copy of the project leaves them.
  std::string as_written = line_text(written);
  tighten_section_header(as_written);
  const bool own_header = as_written == section_header(found);
  const auto begins = [&](const std::string& section) {
    return own_header ? section + " section begins here" : "\"" + as_written + "\" begins " + section + " section here";
  };
  // The structure and the Mantel section name samples: they follow them.
  if ((found == Section::STRUCTURE || found == Section::MANTEL) && reading < Section::SAMPLES)
    return begins(std::string("the ") + section_header(found)) + ", before the [[Samples]] section" + order +
           ". Move it after the samples. Aborting reading project.";
  // Before the samples a run reads every section, one given again too.
  if (found == Section::NONE || found > reading || reading < Section::SAMPLES) return {};
  if (found == reading)
    return begins(std::string("a second ") + section_header(found)) + order + ". Aborting reading project.";
  // The sections it must stand before.
  std::string before;
  switch (found) {
    case Section::PROFILE:
      before = "[Data]";
      break;
    case Section::DATA:
      // A second "[Data]" line, or one written after its sections.
      return "\"" + as_written + "\" stands here, after the " + section_header(reading) +
             " section, where a run does not read it" + order +
             ". [Data] stands once, above the first section of the data: remove this line, or move it there if no "
             "[Data] line stands above that section. Aborting reading project.";
    case Section::HAPLOTYPE_DEFINITION:
    case Section::DISTANCE_MATRIX:
      before = "[[Samples]]";
      break;
    default:
      before = section_header(reading);
      break;
  }
  return begins(std::string("the ") + section_header(found)) + ", after the " + section_header(reading) +
         " section, where a run does not read it" + order + ". Move it before " + before +
         ". Aborting reading project.";
}

Section header_in_run_copy(std::string_view line) {
  std::string text(line.substr(0, line.find('#')));
  // The copy's lines end with a line feed alone.
  while (!text.empty() && text.back() == '\r') text.pop_back();
  tighten_section_header(text);
  return header_on_line(upper_case(text));
}

std::string section_order_refusal_of_line(std::string_view line, Section reading) {
  const Section found = header_in_run_copy(line);
  return found == Section::NONE ? std::string() : section_order_refusal(found, reading, line);
}

std::string no_samples_refusal(Section found) {
  return std::string("No samples were defined before the ") +
         (found == Section::STRUCTURE ? "[STRUCTURE]" : "[MANTEL]") + " section. Aborting reading project";
}

void skip_byte_order_mark(std::istream& in) {
  const std::istream::pos_type start = in.tellg();
  char head[kByteOrderMark.size()];
  in.read(head, static_cast<std::streamsize>(sizeof head));
  if (in.gcount() == static_cast<std::streamsize>(sizeof head) && std::string_view(head, sizeof head) == kByteOrderMark)
    return;
  in.clear();
  in.seekg(start);
}

const char* name_character_conflict(char c, bool quoted) {
  if (c == '#') return "opens a comment in a project file";
  if (quoted) {
    if (c == '"') return "ends the quoted text in a project file";
    if (c == '\0') return "ends the line's text in a project file";
    return nullptr;
  }
  if (c == '}') return "closes a block of data in a project file";
  // The run's copy of a project makes a carriage return a blank.
  if (ends_identifier(c) || c == '\r') return "ends a name in a project file";
  return nullptr;
}

std::string shown_character(char c) {
  switch (c) {
    case ' ':
      return "a blank";
    case '\t':
      return "a tab";
    case '\r':
      return "a carriage return";
    case '\0':
      return "a NUL byte";
    case '\xff':
      return "the byte 255";
    default:
      if (is_control_byte(c)) return "the control byte " + escaped_control_bytes(std::string_view(&c, 1));
      return std::string("\"") + c + "\"";
  }
}

std::string nul_byte_named(std::string_view before) {
  // The last word (npos + 1 is 0: none).
  before = before.substr(0, before.find_last_not_of(" \t") + 1);
  const std::string_view last = before.substr(before.find_last_of(" \t") + 1);
  return last.empty() ? "a NUL byte (\\x00) before any word"
                      : "a NUL byte (\\x00) after \"" + escaped_control_bytes(last) + "\"";
}

std::string run_reading_conflict(std::string_view text, ProjectPlace place) {
  const bool quoted =
      place == ProjectPlace::TITLE || place == ProjectPlace::SAMPLE_NAME || place == ProjectPlace::GROUP_MEMBER;
  for (char c : text) {
    const char* effect =
        place == ProjectPlace::ENTRY_DATA ? data_character_conflict(c) : name_character_conflict(c, quoted);
    if (effect) return shown_character(c) + ", which " + effect;
  }
  const std::string upper = upper_case(text);
  // The word as the text writes it.
  auto as_written = [&](std::string_view word) {
    return "\"" + std::string(text.substr(upper.find(word), word.size())) + "\"";
  };
  std::string_view word;
  const char* before = "";
  switch (place) {
    case ProjectPlace::TITLE:
      word = first_word_held(upper, kSectionEndWords);
      before = ", before any sample";
      break;
    case ProjectPlace::SAMPLE_NAME:
      word = first_word_held(upper, kSectionEndWords);
      before = ", the end of the samples";
      break;
    case ProjectPlace::ENTRY_NAME:
    case ProjectPlace::ENTRY_DATA:
      word = first_word_held(upper, kDataBlockEndWords);
      before = ", before the sample's closing brace";
      break;
    case ProjectPlace::GROUP_MEMBER:
      word = first_word_held(upper, kStructureEndWords);
      before = ", before the group's closing brace";
      break;
    case ProjectPlace::MATRIX_LABEL:
      break;
  }
  if (!word.empty())
    return as_written(word) + ", which a run takes (in any letter case) for " + start_taken(word) + before;
  return {};
}

SamplesLine samples_line_kind(std::string_view upper) {
  if (!first_word_held(upper, kSectionEndWords).empty()) return SamplesLine::END;
  static constexpr std::pair<std::string_view, SamplesLine> kInOrder[] = {
      {"SAMPLENAME", SamplesLine::SAMPLE_NAME},
      {"SAMPLESIZE", SamplesLine::SAMPLE_SIZE},
      {"SAMPLEDATA", SamplesLine::SAMPLE_DATA},
  };
  for (const auto& [word, kind] : kInOrder)
    if (upper.find(word) != std::string_view::npos) return kind;
  return SamplesLine::OTHER;
}

StructureLine structure_line_kind(std::string_view upper) {
  if (!first_word_held(upper, kStructureEndWords).empty()) return StructureLine::END;
  static constexpr std::pair<std::string_view, StructureLine> kInOrder[] = {
      {"STRUCTURENAME", StructureLine::STRUCTURE_NAME},
      {"NBGROUPS", StructureLine::NB_GROUPS},
      {"DISTMATLABEL", StructureLine::DIST_MAT_LABEL},
      {"INDIVIDUALLEVEL", StructureLine::INDIVIDUAL_LEVEL},
      {"GROUP", StructureLine::GROUP},
  };
  for (const auto& [word, kind] : kInOrder)
    if (upper.find(word) != std::string_view::npos) return kind;
  return StructureLine::OTHER;
}

MantelLine mantel_line_kind(std::string_view upper) {
  const auto holds = [&](std::string_view word) { return upper.find(word) != std::string_view::npos; };
  if (holds("YMATRIX") && !holds("YMATRIXLABELS")) return MantelLine::YMATRIX;
  if (holds("MATRIXSIZE")) return MantelLine::MATRIX_SIZE;
  if (holds("MATRIXNUMBER")) return MantelLine::MATRIX_NUMBER;
  if (holds("YMATRIXLABELS") && !holds("USEDYMATRIXLABELS")) return MantelLine::YMATRIX_LABELS;
  if (holds("DISTMATMANTEL")) return MantelLine::DIST_MAT_MANTEL;
  if (holds("USEDYMATRIXLABELS")) return MantelLine::USED_YMATRIX_LABELS;
  return MantelLine::OTHER;
}

std::string run_keyword_of_line(Section reading, std::string_view upper) {
  switch (reading) {
    case Section::SAMPLES: {
      static constexpr const char* kNames[] = {"", "SampleName", "SampleSize", "SampleData", ""};
      static_assert(std::size(kNames) == static_cast<std::size_t>(SamplesLine::OTHER) + 1);
      return kNames[static_cast<int>(samples_line_kind(upper))];
    }
    case Section::STRUCTURE: {
      static constexpr const char* kNames[] = {"",         "StructureName",   "NbGroups", "DistMatLabel",
                                               "IndividualLevel", "Group", ""};
      static_assert(std::size(kNames) == static_cast<std::size_t>(StructureLine::OTHER) + 1);
      return kNames[static_cast<int>(structure_line_kind(upper))];
    }
    case Section::MANTEL: {
      static constexpr const char* kNames[] = {"YMatrix",       "MatrixSize",        "MatrixNumber", "YMatrixLabels",
                                               "DistMatMantel", "UsedYMatrixLabels", ""};
      static_assert(std::size(kNames) == static_cast<std::size_t>(MantelLine::OTHER) + 1);
      return kNames[static_cast<int>(mantel_line_kind(upper))];
    }
    default:
      break;
  }
  static constexpr const char* kNames[] = {
      "",           "Title",          "NbSamples",     "DataType",       "GenotypicData",
      "LocusSeparator", "GameticPhase", "RecessiveData", "RecessiveAllele", "MissingData",
      "Frequency",  "CompDistMatrix", "FrequencyThreshold", "EpsilonValue", "[Data]",
      "[[HaplotypeDefinition]]", "HaplListName", "HaplList", "[[DistanceMatrix]]", "MatrixName",
      "MatrixSize", "LabelPosition",  "MatrixData",    "[[Samples]]",
  };
  static_assert(std::size(kNames) == static_cast<std::size_t>(LineKind::SAMPLES_HEADER) + 1);
  return kNames[static_cast<int>(line_kind(upper))];
}

std::string section_keywords_written(Section section) {
  switch (section) {
    case Section::HAPLOTYPE_DEFINITION:
      return "HaplListName or HaplList";
    case Section::DISTANCE_MATRIX:
      return "MatrixName, MatrixSize, LabelPosition or MatrixData";
    case Section::SAMPLES:
      return "SampleName, SampleSize or SampleData";
    case Section::STRUCTURE:
      return "StructureName, NbGroups or Group";
    case Section::MANTEL:
      return "YMatrix, MatrixSize, MatrixNumber, YMatrixLabels, DistMatMantel or UsedYMatrixLabels";
    default:
      return "";
  }
}

Section keyword_of_another_section(std::string_view keyword, Section section) {
  static constexpr std::pair<Section, std::string_view> kOwn[] = {
      {Section::HAPLOTYPE_DEFINITION, "hapllistname"}, {Section::HAPLOTYPE_DEFINITION, "hapllist"},
      {Section::DISTANCE_MATRIX, "matrixname"},         {Section::DISTANCE_MATRIX, "matrixsize"},
      {Section::DISTANCE_MATRIX, "labelposition"},      {Section::DISTANCE_MATRIX, "matrixdata"},
      {Section::SAMPLES, "samplename"},                 {Section::SAMPLES, "samplesize"},
      {Section::SAMPLES, "sampledata"},                 {Section::STRUCTURE, "structurename"},
      {Section::STRUCTURE, "group"},                    {Section::MANTEL, "ymatrix"},
      {Section::MANTEL, "matrixsize"},                  {Section::MANTEL, "matrixnumber"},
      {Section::MANTEL, "ymatrixlabels"},               {Section::MANTEL, "distmatmantel"},
      {Section::MANTEL, "usedymatrixlabels"},
  };
  Section another = Section::NONE;
  for (const auto& [owner, word] : kOwn) {
    if (word != keyword) continue;
    if (owner == section) return Section::NONE;
    if (another == Section::NONE) another = owner;
  }
  return another;
}

std::string_view keyword_as_written(std::string_view line) {
  const std::size_t equal = line.find('=');
  if (equal == std::string_view::npos) return {};
  std::string_view word = line.substr(0, equal);
  while (!word.empty() && is_blank(word.front())) word.remove_prefix(1);
  while (!word.empty() && is_blank(word.back())) word.remove_suffix(1);
  const bool one_word = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  return one_word ? word : std::string_view();
}

std::string unknown_keyword_of_line(std::string_view line) {
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto in_word = [&](char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_'; };
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos || !is_letter(line[at])) return {};
  const std::size_t start = at;
  while (at < line.size() && in_word(line[at])) ++at;
  const std::string word(line.substr(start, at - start));
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at == line.size() || line[at] != '=') return {};
  my_string lower(word.c_str());
  lower.to_lower();
  return is_project_keyword(lower) ? std::string() : word;
}

std::string word_holding_keyword(std::string_view line, std::string_view keyword) {
  if (keyword.empty() || !holds_in_any_case(line, upper_case(keyword))) return {};
  std::string word = unknown_keyword_of_line(line);
  return holds_in_any_case(word, upper_case(keyword)) ? word : std::string();
}
