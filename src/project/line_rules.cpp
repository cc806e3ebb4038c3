// What a run makes of the lines of a project file (see line_rules.h).
#include "project/line_rules.h"

namespace {

bool is_control_byte(char c) { return static_cast<unsigned char>(c) < 32 || c == '\x7f'; }

std::string upper_case(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// What a run takes a word of kSectionEndWords or kDataBlockEndWords for.
const char* start_taken(std::string_view word) {
  if (word == "SAMPLENAME") return "the name of the next sample";
  if (word == "[STRUCTURE]") return "the start of the genetic-structure section";
  return "the start of the Mantel section";
}

// A character of a group's member that a run would not keep in it.
const char* member_character_conflict(char c) {
  if (c == '{') return "opens the group's list of samples in a project file";
  if (c == '}') return "closes the group's list of samples in a project file";
  return name_character_conflict(c, true);
}

// A character of a data line's rest that a run would not keep in it.
const char* data_character_conflict(char c) {
  if (c == '#') return "opens a comment in a project file";
  if (c == '}') return "closes a block of data in a project file";
  if (c == '\0') return "ends the line's text in a project file";
  return nullptr;
}

}  // namespace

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

std::string run_reading_conflict(std::string_view text, ProjectPlace place, bool separated) {
  const bool quoted = place == ProjectPlace::TITLE || place == ProjectPlace::SAMPLE_NAME;
  for (char c : text) {
    const char* effect = place == ProjectPlace::ENTRY_DATA     ? data_character_conflict(c)
                         : place == ProjectPlace::GROUP_MEMBER ? member_character_conflict(c)
                                                               : name_character_conflict(c, quoted);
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
  if (separated && upper.find(kSeparatorLineWord) != std::string::npos)
    return as_written(kSeparatorLineWord) +
           ", which makes a run's copy of the project (in any letter case) replace the line by "
           "\"LocusSeparator=WHITESPACE\"";
  return {};
}
