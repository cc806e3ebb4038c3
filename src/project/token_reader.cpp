// The older, token-based reader of the project format: the "[Profile]"
// section read keyword by keyword with the lexer (the keyword readers also
// serve the section readers that meet profile keywords in their sections),
// and Project::open, which the file converter reads its temporary project
// with, handing each second-level section to that section's token reader.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <string>

#include "foundation/paths.h"
#include "foundation/errors.h"
#include "foundation/lexer.h"
#include "foundation/line_readers.h"
#include "foundation/public.h"
#include "project/line_rules.h"
#include "project/profile.h"
#include "project/project.h"
#include "project/section_io.h"
#include "project/token_sections.h"
#include "settings/run_globals.h"

namespace {

// Reads an int with the stream's number input; 0 when none could be read.
int extract_int(std::istream& ifs, int& value) {
  int read = 0;
  ifs >> read;
  if (ifs.fail()) return 0;
  value = read;
  return 1;
}

// A flag keyword (0 or 1) read with the stream's number input. A missing
// value reports `missing` and gives `result_if_missing`; a value other than
// 0 or 1 reports `invalid` and gives 1. Both give the field `fallback`.
int read_flag(std::istream& ifs, int& field, int fallback, int missing_severity, int missing,
              int result_if_missing, int invalid, const char* function) {
  int value = 0;
  if (!extract_int(ifs, value)) {
    field = fallback;
    message_log.print_message(missing_severity, function, missing);
    return result_if_missing;
  }
  if (value != 0 && value != 1) {
    field = fallback;
    message_log.print_message(WARNING, function, invalid);
    return 1;
  }
  field = value;
  return 1;
}

// A count that must not be negative ("NbSamples", "NbGroups").
int read_count(std::istream& ifs, int& field, int missing, int invalid) {
  const char* const function = "ProfileSettings::read_profile_id_content()";
  int value = 0;
  if (!extract_int(ifs, value)) {
    message_log.print_message(ERROR, function, missing);
    return 0;
  }
  if (value < 0) {
    message_log.print_message(ERROR, function, invalid);
    return 0;
  }
  field = value;
  return 1;
}

// A keyword whose value is one of two words of the line, in any case:
// the first gives 0, the second 1. No word reports `missing` and gives
// `result_if_missing`; another word reports `invalid` and gives 1. Both give
// the field 0.
int read_choice(std::istream& ifs, int& field, const char* word0, const char* word1, int missing,
                int result_if_missing, int invalid, const char* function) {
  my_string word;
  if (!get_word_on_line(ifs, word)) {
    field = 0;
    message_log.print_message(WARNING, function, missing);
    return result_if_missing;
  }
  word.to_upper();
  if (std::strcmp(word.text, word0) == 0) {
    field = 0;
  } else if (std::strcmp(word.text, word1) == 0) {
    field = 1;
  } else {
    field = 0;
    message_log.print_message(WARNING, function, invalid);
  }
  return 1;
}

// A small positive real below 1 taken from the next word of the line.
int read_small_real(std::istream& ifs, double& field, double lower, double fallback, int message,
                    const char* function) {
  my_string word;
  read_word_in_line(ifs, word);
  const double value = my_atof(word.text);
  if (value > lower && value < 1.0) {
    field = value;
    return 1;
  }
  field = fallback;
  message_log.print_message(WARNING, function, message);
  return 0;
}

bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Passes over white space and "#" comments; the next character stays in the
// stream. EOF when the input ended.
int peek_after_blanks(std::istream& ifs) {
  for (;;) {
    const int c = ifs.peek();
    if (c == EOF) return EOF;
    if (c == '#') {
      my_string scratch;
      scratch.read_until(ifs, '\n');
      continue;
    }
    if (!is_space(c)) return c;
    ifs.get();
  }
}

// One label of a list between braces: a text between double quotation
// marks, or the characters up to white space or the closing brace, which
// stays in the stream.
void read_label(std::istream& ifs, my_string& label) {
  label = "";
  if (ifs.peek() == '"') {
    ifs.get();
    label.read_until(ifs, '"');
    return;
  }
  for (int c = ifs.peek(); c != EOF && c != '}' && !is_space(c); c = ifs.peek()) label += static_cast<char>(ifs.get());
}

// The keyword of the line reader that a "[Profile]" line (upper case, from
// its keyword on) stands for, by its rule: the first of its keywords that the
// line holds. false for a line that only the token readers read.
bool run_profile_keyword(std::string_view upper, ProfileSettings::LineKeyword& keyword) {
  using K = ProfileSettings;
  switch (line_kind(upper)) {
    case LineKind::TITLE:
      keyword = K::LINE_TITLE;
      return true;
    case LineKind::NB_SAMPLES:
      keyword = K::LINE_NB_SAMPLES;
      return true;
    case LineKind::DATA_TYPE:
      keyword = K::LINE_DATA_TYPE;
      return true;
    case LineKind::GENOTYPIC_DATA:
      keyword = K::LINE_GENOTYPIC_DATA;
      return true;
    case LineKind::LOCUS_SEPARATOR:
      keyword = K::LINE_LOCUS_SEPARATOR;
      return true;
    case LineKind::GAMETIC_PHASE:
      keyword = K::LINE_GAMETIC_PHASE;
      return true;
    case LineKind::RECESSIVE_DATA:
      keyword = K::LINE_RECESSIVE_DATA;
      return true;
    case LineKind::RECESSIVE_ALLELE:
      keyword = K::LINE_RECESSIVE_ALLELE;
      return true;
    case LineKind::MISSING_DATA:
      keyword = K::LINE_MISSING_DATA;
      return true;
    case LineKind::FREQUENCY:
      keyword = K::LINE_FREQUENCY;
      return true;
    case LineKind::FREQUENCY_THRESHOLD:
      keyword = K::LINE_FREQUENCY_THRESHOLD;
      return true;
    case LineKind::EPSILON_VALUE:
      keyword = K::LINE_EPSILON_VALUE;
      return true;
    case LineKind::COMP_DIST_MATRIX:
      keyword = K::LINE_COMP_DIST_MATRIX;
      return true;
    default:
      return false;
  }
}

// A keyword of a section of [Data] that the run reads on a line of [Profile], as written, and its section.
struct SectionKeyword {
  const char* name = nullptr;
  Section section = Section::NONE;
};

// The section keyword of a line of [Profile] of the kind `kind`; none for another line.
SectionKeyword section_keyword_in_profile(LineKind kind) {
  constexpr Section list = Section::HAPLOTYPE_DEFINITION, matrix = Section::DISTANCE_MATRIX;
  switch (kind) {
    case LineKind::HAPLOTYPE_DEFINITION_HEADER:
      return {"HaplotypeDefinition", list};
    case LineKind::HAPL_LIST_NAME:
      return {"HaplListName", list};
    case LineKind::HAPL_LIST:
      return {"HaplList", list};
    case LineKind::DISTANCE_MATRIX_HEADER:
      return {"DistanceMatrix", matrix};
    case LineKind::MATRIX_NAME:
      return {"MatrixName", matrix};
    case LineKind::MATRIX_SIZE:
      return {"MatrixSize", matrix};
    case LineKind::LABEL_POSITION:
      return {"LabelPosition", matrix};
    case LineKind::MATRIX_DATA:
      return {"MatrixData", matrix};
    default:
      return {};
  }
}

// The line of the stream's position as a keyword reader meets it (line_text), the stream moved past its line end;
// false at the end of the input.
bool next_line_text(std::istream& ifs, std::string& text) {
  std::string line;
  if (!std::getline(ifs, line) && line.empty()) return false;
  ifs.clear();
  text = line_text(line);
  return true;
}

// The line `text` (line `line`, its text as line_text gives it) read as the run's line reader reads a keyword of
// [Profile] on it, what that reader says going out at that line: 1, or 0 after a refusal ("NbSamples"); -1 when the
// run reads no keyword of [Profile] from it.
int read_profile_keyword_as_the_run(ProfileSettings& profile, const std::string& text, int line) {
  my_string upper(text.c_str());
  upper.upper_in_place();
  ProfileSettings::LineKeyword keyword = ProfileSettings::LINE_TITLE;
  if (!run_profile_keyword(std::string_view(upper.text), keyword)) return -1;
  int at = line;
  const my_string read(text.c_str());
  return read_as_the_run(nullptr, at, [&] { return profile.read_profile_line(keyword, read, upper, line); }) ? 1 : 0;
}

}  // namespace

bool ProfileSettings::read_shown_keyword_line(std::string_view text) {
  my_string keyword(std::string(keyword_as_written(text)).c_str());
  keyword.to_lower();
  const std::string_view k(keyword.text);
  if (k != "interleave" && k != "individuallevel") return false;
  std::istringstream value(std::string(text.substr(text.find('=') + 1)));
  // A value refused leaves the keyword at its default, after the reader's report; the run reads on.
  if (k == "interleave")
    read_Interleave(value);
  else
    read_IndividualLevel(value);
  return true;
}

int ProfileSettings::get_profile_settings(std::istream& ifs, bool as_the_run) {
  const char* const function = "ProfileSettings::get_profile_settings(ifstream& ifs";
  if (as_the_run) return read_profile_as_the_run(ifs);
  skip_comments(ifs);
  if (!position_after(ifs, "Profile")) return 0;
  skip_comments(ifs);
  my_string keyword;
  while (get_keyword(ifs, keyword)) {
    if (!is_project_keyword(keyword) || !read_profile_id_content(ifs, keyword)) {
      message_log.print_message(ERROR, function, 98);
      return 0;
    }
  }
  return 1;
}

int ProfileSettings::read_profile_as_the_run(std::istream& ifs) {
  const char* const function = "ProfileSettings::get_profile_settings(ifstream& ifs";
  ifs.clear();
  int line = line_at(ifs) - 1;
  bool profile_begun = false;
  bool data_met = false;
  std::string text;
  for (;;) {
    const std::streampos start = ifs.tellg();
    if (!next_line_text(ifs, text)) break;
    ++line;
    my_string upper(text.c_str());
    upper.upper_in_place();
    const std::string_view upper_view(upper.text);
    if (upper_view.find("[PROFILE]") != std::string_view::npos) profile_begun = true;
    // The run's reader has said why where it refuses ("NbSamples").
    if (const int read = read_profile_keyword_as_the_run(*this, text, line); read >= 0) {
      if (read == 0) return 0;
      continue;
    }
    // The run takes a line that holds "[Data]" anywhere for its header (after a form feed or a no-break space
    // too), and reads [Profile] below a "[Data]" line above it all the same: the first one below "[Profile]" ends
    // the profile, the stream left after it.
    const Section header = header_on_line(upper_view);
    if (header == Section::DATA) {
      data_met = true;
      if (profile_begun) break;
      continue;
    }
    // The header of a later section at the start of its line ends it too; the stream is left at that line.
    if (text.starts_with('[') && header > Section::DATA) {
      ifs.clear();
      ifs.seekg(start);
      break;
    }
    if (const SectionKeyword misplaced = section_keyword_in_profile(line_kind(upper_view)); misplaced.name) {
      // The run reads it there; the section readers here read it only in its section.
      const std::string header = section_header(misplaced.section);
      report_token_line(nullptr, line,
                        "\"" + std::string(misplaced.name) + "\" stands in [Profile]: a run reads it there, before "
                        "[Data], but a conversion reads it only in the " + header + " section. Move this line, and "
                        "the lines of that section with it, after [Data] under a line " + header + ".");
      message_log.print_message(ERROR, function, 98);
      return 0;
    }
    // Any other line (a note, "NbGroups", words after "[Profile]") is passed over as the run passes it over, a
    // misspelt keyword of [Profile] with the run's warning.
    if (profile_begun) {
      int at = line;
      read_as_the_run(nullptr, at, [&] {
        warn_unknown_keyword(text, line, Section::PROFILE, "Project::newOpen()");
        return 1;
      });
    }
  }
  if (!profile_begun) {
    message_log.print_message(ERROR, "position_after() (1)", 102);
    return 0;
  }
  // Without a "[Data]" line above, the lexer looks for its header further on.
  if (!data_met) position_after_section(ifs, "data");
  return 1;
}

int ProfileSettings::read_profile_id_content(std::istream& ifs, const my_string& keyword) {
  const char* const function = "ProfileSettings::read_profile_id_content()";
  const std::string_view k(keyword.text);
  if (k == "title") {
    my_string value;
    if (!get_qstring(ifs, value)) {
      message_log.print_message(ERROR, function, 93);
      return 0;
    }
    Title = value;
    return 1;
  }
  if (k == "nbsamples") return read_count(ifs, NbSamples, 94, 95);
  if (k == "nbgroups") return read_count(ifs, NbGroups, 96, 97);
  if (k == "nbloci") return read_NbLoci(ifs);
  if (k == "genotypicdata") return read_GenotypicData(ifs);
  if (k == "datatype") return read_DataType(ifs);
  if (k == "locusseparator") return read_LocusSeparator(ifs);
  if (k == "locilabels") return read_LociLabels(ifs);
  if (k == "usedhapllist") return read_UsedHaplList(ifs);
  if (k == "missingdata") return read_MissingData(ifs);
  if (k == "locuslisting") return read_LocusListing(ifs);
  if (k == "individuallevel") return read_IndividualLevel(ifs);
  if (k == "interleave") return read_Interleave(ifs);
  if (k == "frequency") return read_Frequency(ifs);
  if (k == "gameticphase") return read_GameticPhase(ifs);
  if (k == "recessivedata") return read_RecessiveData(ifs);
  if (k == "recessiveallele") return read_RecessiveAllele(ifs);
  if (k == "frequencythreshold") return read_freq_threshold(ifs);
  if (k == "epsilonvalue") return read_eps_val(ifs);
  message_log.print_message(ERROR, function, 98);
  return 0;
}

int ProfileSettings::read_NbLoci(std::istream& ifs) {
  int value = 0;
  if (!read_int_on_line(ifs, value) || value < 0 || value > 10) {
    value = 0;
    message_log.print_message(WARNING, "ProfileSettings::read_NbLoci()", 81);
  }
  // The labels hold exactly NbLoci entries: a new count drops the old ones.
  if (value != NbLoci) {
    delete[] LociLabels;
    LociLabels = nullptr;
  }
  NbLoci = value;
  return 1;
}

int ProfileSettings::read_GenotypicData(std::istream& ifs) {
  return read_flag(ifs, GenotypicData, 0, WARNING, 73, 0, 74, "ProfileSettings::read_GenotypicData()");
}

int ProfileSettings::read_DataType(std::istream& ifs) {
  my_string value;
  if (get_qstring(ifs, value)) {
    value.to_upper();
    for (int code = DNA_DATA; code <= FREQUENCY_DATA; ++code) {
      if (std::strcmp(value.text, data_type_name(code)) == 0) {
        DataType = code;
        take_missing_data_in_case_of_data();
        return 1;
      }
    }
  }
  DataType = STANDARD_DATA;
  message_log.print_message(WARNING, "ProfileSettings::read_DataType()", 75);
  return 1;
}

int ProfileSettings::read_LocusSeparator(std::istream& ifs) {
  my_string word;
  word.read_word(ifs);
  if (word.length == 1) {
    if (word.text[0] == ' ' || is_unquoted_locus_separator(word.text[0])) {
      LocusSeparator = word.text[0];
      return 1;
    }
  } else if (word.length > 1) {
    my_string upper = word;
    upper.to_upper();
    if (upper.contains("TAB")) {
      LocusSeparator = '\t';
      return 1;
    }
    if (upper.contains("WHITESPACE")) {
      LocusSeparator = ' ';
      return 1;
    }
    if (upper.contains("NONE") || word.contains("\\0")) {
      LocusSeparator = 0;
      return 1;
    }
    my_string value;
    readStringContent(word, value, "LocusSeparator", -1);
    value.remove_blanks();
    if (value.length == 1) {
      LocusSeparator = value.text[0];
      return 1;
    }
  }
  LocusSeparator = ' ';
  message_log.print_message(WARNING, "ProfileSettings::read_LocusSeparator()", 82);
  return 1;
}

int ProfileSettings::read_LociLabels(std::istream& ifs) {
  const char* const function = "ProfileSettings::read_LociLabels()";
  if (peek_after_blanks(ifs) != '{') {
    message_log.print_message(ERROR, function, 76);
    return 0;
  }
  ifs.get();
  std::unique_ptr<my_string[]> labels(NbLoci > 0 ? new (std::nothrow) my_string[NbLoci] : nullptr);
  if (NbLoci > 0 && !labels) {
    message_log.print_message(MEMORY, function, 0);
    return 0;
  }
  for (int i = 0; i < NbLoci; ++i) {
    const int c = peek_after_blanks(ifs);
    if (c == '}' || c == EOF) {
      message_log.print_message(ERROR, function, 76);
      return 0;
    }
    read_label(ifs, labels[i]);
  }
  // Whatever follows a complete list is passed over up to its closing brace.
  int c = ifs.get();
  while (c != EOF && c != '}') c = ifs.get();
  if (c != '}') {
    message_log.print_message(ERROR, function, 76);
    return 0;
  }
  delete[] LociLabels;
  LociLabels = labels.release();
  return 1;
}

int ProfileSettings::read_UsedHaplList(std::istream& ifs) {
  my_string value;
  if (!get_qstring(ifs, value)) {
    UsedHaplList = "NONE";
    message_log.print_message(WARNING, "    ProfileSettings::read_UsedHaplList()", 77);
    return 0;
  }
  UsedHaplList = value;
  return 1;
}

int ProfileSettings::read_MissingData(std::istream& ifs) {
  // Blanks and control characters up to the value; a line end stays in the
  // stream, so that what follows a missing value is its own line.
  for (int c = ifs.peek(); c != EOF && c != '\n' && (c <= ' ' || c >= 127); c = ifs.peek()) ifs.get();
  const bool on_this_line = ifs.peek() != '\n' && ifs.peek() != EOF;
  char value = 0;
  if (!on_this_line || !read_quoted_char(ifs, value)) {
    // An unquoted value ("?") would stop the next keyword's read: the rest of
    // its line goes with it.
    if (on_this_line && !ifs.fail()) ifs.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    MissingData = '?';
    message_log.print_message(WARNING, "ProfileSettings::read_MissingData()", 78);
    return 1;
  }
  MissingData = value;
  take_missing_data_in_case_of_data();
  return 1;
}

int ProfileSettings::read_LocusListing(std::istream& ifs) {
  return read_choice(ifs, LocusListing, "TABLE", "ONE_BY_ONE", 79, 1, 80, "ProfileSettings::read_LocusListing()");
}

int ProfileSettings::read_IndividualLevel(std::istream& ifs) {
  return read_flag(ifs, IndividualLevel, 0, ERROR, 83, 0, 84, "ProfileSettings::read_IndividualLevel()");
}

int ProfileSettings::read_Interleave(std::istream& ifs) {
  return read_flag(ifs, Interleave, 0, WARNING, 85, 0, 86, "ProfileSettings::read_Interleave()");
}

int ProfileSettings::read_Frequency(std::istream& ifs) {
  return read_choice(ifs, Frequency, "ABS", "REL", 87, 0, 87, "ProfileSettings::read_Frequency()");
}

int ProfileSettings::read_GameticPhase(std::istream& ifs) {
  return read_flag(ifs, GameticPhase, 1, WARNING, 88, 0, 89, "ProfileSettings::read_GameticPhase()");
}

int ProfileSettings::read_RecessiveData(std::istream& ifs) {
  my_string word;
  read_word_in_line(ifs, word);
  const std::string_view w(word.text);
  RecessiveData = (w == "YES" || w == "Y" || w == "yes" || w == "1") ? 1 : 0;
  return 1;
}

int ProfileSettings::read_RecessiveAllele(std::istream& ifs) {
  my_string value;
  get_qstring(ifs, value);
  if (value.contains_char(' ') || value.contains_char('\t')) {
    RecessiveAllele = "null";
    RecessiveData = 0;
    message_log.print_message(WARNING, "ProfileSettings::read_RecessiveAllele()", 90);
    return 1;
  }
  RecessiveAllele = value;
  return 1;
}

int ProfileSettings::read_freq_threshold(std::istream& ifs) {
  return read_small_real(ifs, FrequencyThreshold, 1e-16, 1e-5, 91, "ProfileSettings::read_freq_threshold()");
}

int ProfileSettings::read_eps_val(std::istream& ifs) {
  return read_small_real(ifs, EpsilonValue, 0.0, 1e-7, 92, "ProfileSettings::read_eps_val");
}

namespace {

using Clock = std::chrono::steady_clock;

std::string ms_since(Clock::time_point start) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Says at its line that the header whose line begins at the position `from`
// (its "[") names no section, quoting that line: never the line where the
// search for its name stopped, which may be another or the end of the file.
void refuse_header(std::istream& ifs, std::streampos from) {
  ifs.clear();
  std::string header;
  if (from != std::streampos(-1)) {
    ifs.seekg(from);
    std::getline(ifs, header);
    ifs.clear();
    ifs.seekg(from);
  }
  report_token_line(nullptr, line_at(ifs),
                    "\"" + line_text(header) + "\" names no section: the sections of [Data] are " +
                        std::string(kDataSectionNames) + ".");
}

// The section whose header the line at the stream's position is, by the
// line reader's rule (header_on_line), which passes the line; NONE, with the
// stream where it was, for another line ("[Profile]" names no section of
// [Data]; a "[Data]" line is DATA, which the run passes over before the
// samples).
Section header_by_the_run(std::istream& ifs) {
  if (ifs.peek() == EOF) return Section::NONE;
  const std::streampos start = ifs.tellg();
  std::string text;
  std::getline(ifs, text);
  std::string upper = line_text(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const Section section = header_on_line(upper);
  if (section >= Section::DATA) return section;
  ifs.clear();
  ifs.seekg(start);
  return Section::NONE;
}

// What `read` takes from the stream at the position `at`, the stream left where it was.
template <class Read>
auto read_at_position(std::istream& ifs, std::streampos at, Read read) {
  ifs.clear();
  const std::streampos here = ifs.tellg();
  ifs.seekg(at);
  auto taken = read(ifs);
  ifs.clear();
  ifs.seekg(here);
  return taken;
}

// The line of the position `at`, the stream left where it was.
int line_of_position(std::istream& ifs, std::streampos at) { return read_at_position(ifs, at, line_at); }

// The text of the line from the position `at`, the stream left where it was.
std::string text_from_position(std::istream& ifs, std::streampos at) {
  return read_at_position(ifs, at, [](std::istream& in) {
    std::string text;
    std::getline(in, text);
    return text;
  });
}

}  // namespace

int next_section_as_the_run(std::istream& ifs, ProfileSettings& profile, Section reading, const char* function,
                            Section& found, std::streampos& at) {
  found = Section::NONE;
  if (!profile.read_profile_lines_between_sections(ifs)) return 0;
  at = ifs.tellg();
  found = header_by_the_run(ifs);
  if (found == Section::NONE) {
    my_string name;
    const int errors = message_counters().count[ERROR];
    bool unnamed = false;
    const int code = find_next_subsection(ifs, name, unnamed);
    if (unnamed || (code == 0 && message_counters().count[ERROR] > errors)) {
      // A header that names no section: nothing after it would be read. Its
      // sentence comes first, then the report.
      refuse_header(ifs, at);
      if (unnamed) message_log.print_message(ERROR, function, 104);
      return 0;
    }
    constexpr Section kByCode[] = {Section::NONE,    Section::DISTANCE_MATRIX, Section::HAPLOTYPE_DEFINITION,
                                   Section::SAMPLES, Section::STRUCTURE,       Section::MANTEL};
    found = kByCode[code];
    if (found == Section::NONE) return 1;
  }
  if (const std::string why = section_order_refusal(found, reading, text_from_position(ifs, at)); !why.empty()) {
    report_token_line(nullptr, line_of_position(ifs, at), why);
    message_log.print_message(ERROR, function, section_error_number(found, reading));
    return 0;
  }
  return 1;
}

int ProfileSettings::read_profile_lines_between_sections(std::istream& ifs) {
  for (;;) {
    next_visible_past_notes(ifs);
    if (const int next = ifs.peek(); next == EOF || next == '[') return 1;
    const std::streampos start = ifs.tellg();
    if (header_by_the_run(ifs) != Section::NONE) {
      // Left at the header's line, for the caller's search.
      ifs.clear();
      ifs.seekg(start);
      return 1;
    }
    const int line = line_at(ifs);
    std::string text;
    next_line_text(ifs, text);
    if (read_profile_keyword_as_the_run(*this, text, line) == 0) return 0;
  }
}

namespace {

// The sections of the project `p` from the stream, as Project::open reads
// them. A header is taken where the run's line reader takes one, and a
// section that the run's order cannot take is refused in the run's words.
int read_sections(Project& p, std::istream& ifs) {
  const char* const function = "Project::open()";
  Clock::time_point start = Clock::now();
  log_line("Reading general settings in input file ...");
  if (!p.profile.get_profile_settings(ifs, true)) {
    message_log.print_message(ERROR, function, 127);
    return 0;
  }
  log_line("done ! (" + ms_since(start) + " ms)");

  start = Clock::now();
  log_line("Reading data section in input file ...");
  int sections_read = 0;
  // The last section read by the run's order, and where a Mantel section began.
  Section reading = Section::NONE;
  std::set<Section> read_once;
  std::streampos mantel_at(-1);
  for (;;) {
    Section found = Section::NONE;
    std::streampos before;
    if (!next_section_as_the_run(ifs, p.profile, reading, function, found, before)) return 0;
    if (found == Section::NONE) {
      if (sections_read == 0) {
        message_log.print_message(ERROR, function, 128);
        return 0;
      }
      log_line("done ! (" + ms_since(start) + " ms)");
      return 1;
    }
    // A "[Data]" line given again before the samples, which a run passes over.
    if (found == Section::DATA) continue;
    // Before the samples a run reads a section given again, the last one read in place of the one before.
    if ((found == Section::HAPLOTYPE_DEFINITION || found == Section::DISTANCE_MATRIX) &&
        !read_once.insert(found).second) {
      report_token_line(nullptr, line_of_position(ifs, before),
                        std::string("a second ") + section_header(found) +
                            " section begins here; a run reads the last one given in place of the one before it, and "
                            "a conversion reads each section once: keep one " + section_header(found) + " section.");
      message_log.print_message(ERROR, function, found == Section::HAPLOTYPE_DEFINITION ? 40 : 24);
      return 0;
    }
    reading = std::max(reading, found);
    const Clock::time_point section_start = Clock::now();
    switch (found) {
      case Section::DISTANCE_MATRIX:
        if (p.profile.GivenDistMat) {
          p.distance_matrix.profile = p.profile;
          log_line("\tReading distance matrix ...");
          if (!p.distance_matrix.get_settings(ifs)) return 0;
        }
        break;
      case Section::HAPLOTYPE_DEFINITION:
        log_line("\tReading haplotype list ...");
        if (!p.haplotype_list.read_from_project(ifs, p)) return 0;
        break;
      case Section::SAMPLES:
        log_line("\tReading sample data ...");
        if (!p.samples.Read(ifs, p.profile, p.haplotype_list)) {
          log_line("\n\tUnable to read the specified number of populations.\n");
          return 0;
        }
        // The samples found, as a run counts them.
        p.profile.NbSamples = p.samples.profile.NbSamples;
        if (std::strcmp(p.profile.UsedHaplList.text, "NONE") != 0 && p.haplotype_list.definitions.item_count == 0)
          message_log.print_message(WARNING, function, 130);
        break;
      case Section::STRUCTURE:
        if (p.samples.populations.item_count == 0) {
          message_log.print_message(ERROR, function, 172);
          return 0;
        }
        log_line("\tReading genetic structure ...");
        if (!p.structure.open(ifs, p, p.samples)) return 0;
        break;
      case Section::MANTEL:
        if (p.samples.populations.item_count == 0) {
          message_log.print_message(ERROR, function, 196);
          return 0;
        }
        mantel_at = before;
        p.mantel.profile = p.profile;
        log_line("\tReading mantel section ...");
        if (!p.mantel.get_settings(ifs)) return 0;
        break;
      default:
        break;
    }
    log_line("\tdone ! (" + ms_since(section_start) + " ms)");
    if (++sections_read > 4) {
      // The Mantel section, when there is one, is the one no other format
      // carries: without it the project converts.
      if (mantel_at != std::streampos(-1))
        report_token_line(nullptr, line_of_position(ifs, mantel_at),
                          "the project holds five sections, and a conversion reads four at most: remove its "
                          "[[Mantel]] section, which begins here and which no format but a project's carries, and "
                          "the project converts (a run reads it still).");
      message_log.print_message(ERROR, function, 131);
      return 0;
    }
  }
}

}  // namespace

int Project::open() {
  const char* const function = "Project::open()";
  dist_matrix_computed = 0;
  std::ifstream ifs;
  if (open_input(ifs, CurrentProjectPath) <= 0) {
    message_log.print_message(WARNING, function, 126);
    return 0;
  }
  // A header that no reader takes as it stands, refused at its line as the
  // run refuses it. A structure or Mantel header in a quoted name is left to
  // the run's reader, which reads a project source first, and which judges
  // each name of a project the converter made (check_run_reading) at the
  // line of the user's file it came from.
  if (const RefusedHeader header = first_refused_header(ifs, false); header.line > 0) {
    report_token_line(nullptr, header.line, header.why);
    message_log.print_message(ERROR, function, 104);
    return 0;
  }
  const long errors_before = token_line_errors();
  const int read = read_sections(*this, ifs);
  // Where no sentence named the line reading stopped at, this one does.
  if (!read && token_line_errors() == errors_before)
    report_token_line(nullptr, line_at(ifs), "reading the project stops here " + kSeeReportsAbove + ".");
  return read;
}
