// ProfileSettings: defaults, deep copy and release of a project profile, and
// the line reader's handling of the "[Profile]" keyword lines.
#include "project/profile.h"

#include <cstring>
#include <new>
#include <ostream>
#include <string>

#include "foundation/errors.h"
#include "foundation/line_readers.h"
#include "foundation/said.h"
#include "project/section_io.h"

namespace {

// The shared default texts.
const my_string& default_used_hapl_list() {
  // Built on the first call, so a profile constructed during the static initialisation of another
  // source file still finds its text ready.
  static const my_string text("NONE");
  return text;
}
const my_string& default_recessive_allele() {
  static const my_string text("null");
  return text;
}

}  // namespace

// The test for '\0' is needed because strchr() also matches the terminating null of the string it
// searches.
int is_unquoted_locus_separator(char c) { return c != '\0' && std::strchr(",/:;|", c) != nullptr; }

const char* data_type_name(int code) {
  // The code indexes this table directly, so the texts must stay in the order of the data type
  // constants. A code outside the range gives null, which callers have to expect.
  static const char* const names[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
  return code >= DNA_DATA && code <= FREQUENCY_DATA ? names[code] : nullptr;
}

// LociLabels must be null before set_defaults(), which calls delete[] on it; the copy constructor
// relies on the same order.
ProfileSettings::ProfileSettings() : LociLabels(nullptr), RunSettings(nullptr) {
  set_defaults();
}

ProfileSettings::ProfileSettings(const ProfileSettings& source) : LociLabels(nullptr), RunSettings(nullptr) {
  set_defaults();
  *this = source;
}

// Only the labels are owned. RunSettings is a borrowed pointer and is left alone.
ProfileSettings::~ProfileSettings() { delete[] LociLabels; }

void ProfileSettings::set_defaults() {
  Title = "";
  NbSamples = 0;
  NbGroups = 0;
  GenotypicData = 0;
  GameticPhase = 1;
  // Same value as the position of "STANDARD" in the table of data_type_name(), counting from 0.
  DataType = 3;
  LocusListing = 0;
  NbLoci = 0;
  delete[] LociLabels;
  LociLabels = nullptr;
  LocusSeparator = ' ';
  MissingData = '?';
  DistMatLabel = "";
  UsedHaplList = default_used_hapl_list();
  Interleave = 0;
  IndividualLevel = 0;
  Frequency = 0;
  RecessiveData = 0;
  RecessiveAllele = default_recessive_allele();
  GivenDistMat = 1;
  EpsilonValue = 1e-7;
  FrequencyThreshold = 1e-5;
  RunSettings = nullptr;
}

ProfileSettings& ProfileSettings::operator=(const ProfileSettings& source) {
  // Without this test a self-assignment would delete the labels before copying them.
  if (this == &source) return *this;
  Title = source.Title;
  NbSamples = source.NbSamples;
  NbGroups = source.NbGroups;
  GenotypicData = source.GenotypicData;
  GameticPhase = source.GameticPhase;
  DataType = source.DataType;
  LocusListing = source.LocusListing;
  NbLoci = source.NbLoci;
  LocusSeparator = source.LocusSeparator;
  MissingData = source.MissingData;
  DistMatLabel = source.DistMatLabel;
  UsedHaplList = source.UsedHaplList;
  ExtHaplFile = source.ExtHaplFile;
  Interleave = source.Interleave;
  IndividualLevel = source.IndividualLevel;
  Frequency = source.Frequency;
  RecessiveData = source.RecessiveData;
  RecessiveAllele = source.RecessiveAllele;
  GivenDistMat = source.GivenDistMat;
  EpsilonValue = source.EpsilonValue;
  FrequencyThreshold = source.FrequencyThreshold;
  // Only the pointer is copied, so both profiles then refer to the same settings object, which
  // must outlive them.
  RunSettings = source.RunSettings;

  // NbLoci already holds the source's value here and sizes the new array, so the source's labels
  // must number at least NbLoci. When the source has none, LociLabels stays null even if NbLoci is
  // positive; code that reads labels has to test the pointer, not the count.
  delete[] LociLabels;
  LociLabels = nullptr;
  if (NbLoci > 0 && source.LociLabels) {
    LociLabels = new (std::nothrow) my_string[NbLoci];
    if (!LociLabels) {
      // Throws, except with the log switched off: the copy then has no labels.
      message_log.print_message(MEMORY, "ProfileSettings::operator=()", 0);
      return *this;
    }
    for (int i = 0; i < NbLoci; ++i) LociLabels[i] = source.LociLabels[i];
  }
  return *this;
}

namespace {

const char* const kReader = "Project::newOpen()";

// Indexed by LineKeyword in read_profile_line(), so the order must follow that enumeration; a new
// keyword needs its text at the matching place.
const char* const kKeywordTexts[] = {"Title",          "NbSamples",       "DataType",    "GenotypicData",
                                     "LocusSeparator", "GameticPhase",    "RecessiveData", "RecessiveAllele",
                                     "MissingData",    "Frequency",       "FrequencyThreshold", "EpsilonValue",
                                     "CompDistMatrix"};

// "\tProject file, Line #<n> : Invalid value (<open><value>\") assigned to
// keyword \"<keyword>\"": a warning, or the refusal of the whole read.
void invalid_value_sentence(int line_number, const char* open, const my_string& value, const char* keyword,
                            bool refused = false) {
  const std::string words =
      std::string("Invalid value (") + open + value.text + "\") assigned to keyword \"" + keyword + "\"";
  if (refused)
    say_project_error(line_number, words);
  else
    say_project_warning(line_number, words);
}

// A flag keyword: the number truncated toward zero must be 0 or 1. The range
// test comes first so that no out-of-range double is ever converted.
bool read_flag(const my_string& line, const char* keyword, int line_number, int& flag) {
  double value = 0.0;
  if (!readDoubleContent(line, value, keyword, line_number)) return false;
  // Written as a negated range so that a NaN, which fails both comparisons, is refused too. 1.9
  // passes and becomes 1, -0.5 becomes 0, and 2 is refused. On refusal the flag is untouched and
  // the caller sets the default.
  if (!(value > -1.0 && value < 2.0)) return false;
  flag = static_cast<int>(value);
  return true;
}

// The quoted value, or, when it has no quotation mark, what the string
// reader left: the text after "=" as written (after its report).
my_string quoted_or_raw(const my_string& line, const char* keyword, int line_number) {
  my_string value;
  readStringContent(line, value, keyword, line_number);
  return value;
}

bool has_blank(const my_string& text) { return text.contains_char(' ') || text.contains_char('\t'); }

}  // namespace

// Called after either the data type or the missing-data character is read, since the two lines may
// come in either order. For DNA, 'n' becomes 'N'; for other types the character keeps its case. A
// later change of type does not turn it back.
void ProfileSettings::take_missing_data_in_case_of_data() {
  if (DataType == DNA_DATA && MissingData >= 'a' && MissingData <= 'z')
    MissingData = static_cast<char>(MissingData - 'a' + 'A');
}

// Stores the value of one keyword line in its field. Only an unusable NbSamples returns 0 and so
// refuses the read; other bad values fall back to a default, mostly with a warning, and return 1.
// The keyword also selects the text used in the messages, so it must be a valid index of
// kKeywordTexts.
int ProfileSettings::read_profile_line(LineKeyword keyword, const my_string& line, const my_string& upper,
                                       int line_number) {
  const char* name = kKeywordTexts[keyword];
  // "Frequency_old = REL" is read as "Frequency" all the same: said at its line.
  warn_keyword_in_word(line.text, line_number, Section::PROFILE, name, kReader);
  // Handled before the check for "=", so this keyword gets its warning whether or not a value
  // follows.
  if (keyword == LINE_COMP_DIST_MATRIX) {
    const std::string words =
        "Keyword \"CompDistMatrix\" is now obsolete. Please set this parameter directly throug the interface";
    // An empty line follows it in the log.
    say_warning({}, line_number, words,
                "\tProject file, Line #" + std::to_string(line_number) + " : " + words + "\n");
    return 1;
  }
  // Without an equal sign the line changes no field and the read goes on.
  if (!checkForPresenceOfEqualSign(line, name, line_number)) return 1;

  switch (keyword) {
    case LINE_TITLE: {
      my_string value;
      // A failed read leaves the title empty, whatever text the string reader put in value.
      Title = readStringContent(line, value, name, line_number) ? value : my_string("");
      return 1;
    }
    case LINE_NB_SAMPLES: {
      double value = 0.0;
      if (!readDoubleContent(line, value, name, line_number)) {
        message_log.print_message(ERROR, kReader, 95);
        return 0;
      }
      // A negative count would reach the samples as their expected number;
      // one beyond an int cannot be stored.
      if (!(value > -1.0 && value < 2147483648.0)) {
        my_string shown = line.after_char('=');
        shown.remove_blanks();
        invalid_value_sentence(line_number, "\"", shown, name, true);
        message_log.print_message(ERROR, kReader, 95);
        return 0;
      }
      // The fraction is cut off: 3.9 gives 3, and -0.5, which the range test lets through, gives
      // 0.
      NbSamples = static_cast<int>(value);
      return 1;
    }
    case LINE_DATA_TYPE: {
      const my_string value = upper.after_char('=');
      // The first keyword in code order that the value holds.
      int code = DNA_DATA;
      while (code <= FREQUENCY_DATA && !value.contains(data_type_name(code))) ++code;
      if (code <= FREQUENCY_DATA) {
        DataType = code;
      } else {
        DataType = STANDARD_DATA;
        message_log.print_message(WARNING, kReader, 75);
      }
      // The missing-data character may have been read before this line, when the type was not yet
      // known.
      take_missing_data_in_case_of_data();
      return 1;
    }
    case LINE_GENOTYPIC_DATA:
      if (!read_flag(line, name, line_number, GenotypicData)) {
        GenotypicData = 0;
        message_log.print_message(WARNING, kReader, 74);
      }
      return 1;
    case LINE_LOCUS_SEPARATOR: {
      // The named separators are looked for before any single character is tried. A separator of 0
      // means one locus per character, as Population::num_loci() reads it.
      if (upper.contains("TAB")) {
        LocusSeparator = '\t';
      } else if (upper.contains("WHITESPACE")) {
        LocusSeparator = ' ';
      } else if (upper.contains("NONE") || line.contains("\\0")) {
        LocusSeparator = 0;
      } else {
        my_string word = line.after_char('=');
        word.remove_blanks();
        // Lets a line such as LocusSeparator = ; pass without quotation marks. Other single
        // characters must be quoted.
        if (word.length == 1 && is_unquoted_locus_separator(word.text[0])) {
          // A one-character word, as the token reader takes it.
          LocusSeparator = word.text[0];
          return 1;
        }
        my_string value;
        const int quoted = readStringContent(line, value, name, line_number);
        value.remove_blanks();
        // Both conditions matter: for an unquoted value the reader still leaves the raw text in
        // value, so a length of 1 alone would accept an unquoted letter.
        if (quoted && value.length == 1) {
          LocusSeparator = value.text[0];
        } else {
          LocusSeparator = ' ';
          message_log.print_message(WARNING, kReader, 82);
          invalid_value_sentence(line_number, "'", value, name);
        }
      }
      return 1;
    }
    case LINE_GAMETIC_PHASE:
      if (!read_flag(line, name, line_number, GameticPhase)) {
        GameticPhase = 1;
        message_log.print_message(WARNING, kReader, 89);
      }
      return 1;
    case LINE_RECESSIVE_DATA: {
      double value = 0.0;
      const int read = readDoubleContent(line, value, name, line_number);
      // Stricter than read_flag(): just exactly 1 turns it on, so 1.5 gives 0 here where
      // read_flag() would give 1. Other values turn it off without a warning from this case.
      RecessiveData = read && value == 1.0 ? 1 : 0;
      return 1;
    }
    case LINE_RECESSIVE_ALLELE: {
      const my_string value = quoted_or_raw(line, name, line_number);
      // A name with a blank in it, such as "a b", also switches RecessiveData off, so the order of
      // the two lines matters: a RecessiveData line read later sets the flag anew.
      if (!has_blank(value)) {
        RecessiveAllele = value;
      } else {
        RecessiveAllele = "null";
        RecessiveData = 0;
        message_log.print_message(WARNING, kReader, 90);
        invalid_value_sentence(line_number, "\"", value, name);
      }
      return 1;
    }
    case LINE_MISSING_DATA: {
      // Unquoted values are accepted here, because the raw text is trimmed and then judged by its
      // length alone.
      my_string value = quoted_or_raw(line, name, line_number);
      value.remove_blanks();
      if (value.length == 1) {
        MissingData = value.text[0];
        take_missing_data_in_case_of_data();
      } else {
        invalid_value_sentence(line_number, "\"", value, name);
        MissingData = '?';
        message_log.print_message(WARNING, kReader, 78);
      }
      return 1;
    }
    case LINE_FREQUENCY: {
      // Taken from the line as written, not from its upper variant. "ABS" is tested first, so a
      // value holding both words counts as absolute.
      const my_string value = line.after_char('=');
      if (value.contains("ABS"))
        Frequency = 0;
      else if (value.contains("REL"))
        Frequency = 1;
      else {
        invalid_value_sentence(line_number, "\"", value, name);
        Frequency = 0;
        message_log.print_message(WARNING, kReader, 87);
      }
      return 1;
    }
    case LINE_FREQUENCY_THRESHOLD: {
      double value = 0.0;
      // The fallback repeats the value in set_defaults(), and the two should be changed together;
      // the same goes for EpsilonValue.
      FrequencyThreshold = readDoubleContent(line, value, name, line_number) ? value : 1e-5;
      return 1;
    }
    case LINE_EPSILON_VALUE: {
      double value = 0.0;
      EpsilonValue = readDoubleContent(line, value, name, line_number) ? value : 1e-7;
      return 1;
    }
    // Already answered before the switch; the case keeps every keyword listed here.
    case LINE_COMP_DIST_MATRIX:
      break;
  }
  return 1;
}
