// What a run makes of the lines of a project file, in one place: the words
// whose presence anywhere on a line (in any letter case) ends a sample's data
// block or the samples section, the word of the line that the run's copy of a
// project rewrites, the characters that end a name, and the longest line the
// line reader takes. The line readers and the cleaner take their rules from
// here; a writer of projects (the converter) tells from the same rules why a
// text it wrote would not be read whole.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/line_ends.h"  // old_mac_line_ends, the rule every reader of these files refuses such lines by
#include "foundation/markup_escape.h"  // escaped_control_bytes, for the sentences that quote a text

// The most characters of one line the line reader takes; a longer line ends
// the reading of the project.
constexpr int kLongestProjectLine = 99999;

// Words that end the samples section on any line of it.
inline constexpr std::string_view kSectionEndWords[] = {"[STRUCTURE]", "[MANTEL]"};
// Words that, on a line of a sample's data block, start a new section: the
// block's closing brace is then missing.
inline constexpr std::string_view kDataBlockEndWords[] = {"SAMPLENAME", "[STRUCTURE]", "[MANTEL]"};
// Words that end the genetic-structure section on any line of it.
inline constexpr std::string_view kStructureEndWords[] = {"[MANTEL]"};
// A line holding this word, which the run's reader takes for the
// "LocusSeparator" keyword (declares_locus_separator), is rewritten by the
// run's copy of the project into "LocusSeparator=WHITESPACE" (when the
// project separates its loci).
inline constexpr std::string_view kSeparatorLineWord = "LOCUSSEPARATOR";

// Whether the run's reader of the whole file takes `line` (without its
// comment, in any letter case) for a "LocusSeparator" line (line_kind): not a
// title or a name that holds the word. Only a line that reader reads (above
// the samples, outside a block: HeaderLines) declares the separator.
bool declares_locus_separator(std::string_view line);

// What the line reader takes a line for: the first of its keywords, in the
// order it tries them, that the line (upper case, without its comment) holds
// anywhere; LineKind::NONE when it holds none. A line holding
// "FREQUENCYTHRESHOLD" is never "Frequency", one holding "USEDHAPLLIST"
// never "HaplList".
enum class LineKind {
  NONE,
  TITLE,
  NB_SAMPLES,
  DATA_TYPE,
  GENOTYPIC_DATA,
  LOCUS_SEPARATOR,
  GAMETIC_PHASE,
  RECESSIVE_DATA,
  RECESSIVE_ALLELE,
  MISSING_DATA,
  FREQUENCY,
  COMP_DIST_MATRIX,
  FREQUENCY_THRESHOLD,
  EPSILON_VALUE,
  DATA_HEADER,
  HAPLOTYPE_DEFINITION_HEADER,
  HAPL_LIST_NAME,
  HAPL_LIST,
  DISTANCE_MATRIX_HEADER,
  MATRIX_NAME,
  MATRIX_SIZE,
  LABEL_POSITION,
  MATRIX_DATA,
  SAMPLES_HEADER,
};
LineKind line_kind(std::string_view upper);

// The sections of a project, in the order a run reads them ("[[HaplotypeDefinition]]"
// and "[[DistanceMatrix]]" in either order).
enum class Section { NONE, PROFILE, DATA, HAPLOTYPE_DEFINITION, DISTANCE_MATRIX, SAMPLES, STRUCTURE, MANTEL };

// The header of a section as a project writes it: "[[DistanceMatrix]]".
const char* section_header(Section section);

// The section whose header the line reader takes a line (upper case, without
// its comment) for: the first keyword of the line when it is a header's
// ("[DATA]", "HAPLOTYPEDEFINITION", "DISTANCEMATRIX", "[SAMPLES]"), else
// "[STRUCTURE]", "[MANTEL]" or "[PROFILE]" anywhere on it; Section::NONE
// for another line. Headers are recognised in any letter case, inside longer
// words and between brackets of any spacing ("[[ DistanceMatrix ]]").
Section header_on_line(std::string_view upper);

// What the readers of projects (the run's, the converter's and the window's)
// make of a line as a header, by one rule: the section whose header the run
// takes the line for, or why no reader takes the line as it stands, which
// every reader refuses at its line rather than pass it over.
struct HeaderLine {
  Section section = Section::NONE;
  // Empty, or the words that follow the line's number in a refusal. Refused
  // (the line's text taken without its comment and the blanks around it):
  // - a header between double brackets that names no section ("[[Structur]]")
  //   or one word between brackets with a bracket missing ("[[Structur]",
  //   "[Structure"), which the run would pass over with the lines of its
  //   section;
  // - a header after a closing brace outside quotation marks ("}  [[Structure]]",
  //   "} end [[Structure]]"), which the run's readers of blocks would drop
  //   with the rest of the brace's line;
  // - below the [[Samples]] header, a structure or Mantel header between
  //   quotation marks ("SampleName = \"N [[Structure]]\""), which the run
  //   takes for the header all the same, the section before it ending there
  //   (above it, the run refuses the header at its line for the order of the
  //   sections);
  // - outside a data block, a line that stands for a header with misshapen
  //   brackets: no keyword and no "=" on it, and its text, blanks and bracket,
  //   brace and parenthesis characters aside, a section's name alone or with
  //   one stray word ("[[Structure}}", "Structure]]", "[S[tructure]]",
  //   "[[Structure 2"), or beginning with "[[" ("[[1").
  // A brace in a quoted title or name ("Title = \"Lakes {2024} [Data]\"") is
  // text; "[Notes]" and a haplotype named in brackets ("[h1] ACGT") are no
  // headers.
  std::string refusal;
};
// Where a line stands in its file, as far as the header rule asks.
struct LinePlace {
  // The line begins inside a braced block (HaplList = {, a sample's data, a
  // group), whose lines hold names and data, not headers.
  bool in_data_block = false;
  // The [[Samples]] header stands above the line.
  bool samples_begun = false;
};
// `line` as written, with or without its comment and line end.
HeaderLine header_line(std::string_view line, LinePlace place = {});

// header_line for the lines of one file given in order from its first,
// knowing from the braces outside quoted texts which begin inside a data
// block, and where the samples begin. `quoted_headers`: a structure or Mantel
// header between quotation marks below the samples' header is refused; a
// reader that leaves that to the run's reader (the token reader of the
// converter, which judges the names of a project it made one by one) passes
// false.
// A block opens where the run opens one: at the brace of a keyword that
// opens a block or a list (HaplList, MatrixData, SampleData, Group and the
// Mantel section's), on its line or a line after it; a brace on a line the
// run passes over ("see {fig 2") opens none.
class HeaderLines {
 public:
  explicit HeaderLines(bool quoted_headers = true) : quoted_headers_(quoted_headers) {}
  HeaderLine next(std::string_view line);
  // Whether the next line begins inside a braced block.
  bool in_data_block() const { return place_.in_data_block; }
  // Whether the next line, after those given, reaches the run's reader of
  // the whole file, which takes the keywords of [Profile] wherever it meets
  // them: above the samples, whose section readers take every line below,
  // and outside a block of data.
  bool next_line_read_by_project_reader() const {
    return !in_data_block() && reading_ < Section::SAMPLES;
  }

 private:
  bool quoted_headers_;
  bool samples_seen_ = false;
  LinePlace place_;
  // The section whose reader takes the lines, as far as keywords go.
  Section reading_ = Section::NONE;
  // A keyword that opens a block stood on a line without its opening brace.
  bool brace_due_ = false;
};

// Where the first `brace` ("{" or "}") of the line stands outside a quoted
// text, or npos: a brace in a title, a name or a label is text. A quoted
// text runs between the quotation marks of the one rule (line_quotation_mark:
// double ones, or single ones where the line's value holds no double one), as
// the value readers take it; a mark never closed quotes nothing.
std::size_t brace_outside_quotes(std::string_view line, char brace = '}');

// Whether the line (without its comment) holds a quotation mark of the one
// rule, so that a name may stand on it: a header's words there are a name's,
// in a group's list.
bool holds_quotation_mark(std::string_view line);

// A line of a list between braces (a group's samples, the labels of a Mantel
// section), one line or several, as every reader of such lists reads it: its
// names begin after its opening brace (`opens`) or at its start, and a
// closing brace ends the list on it (`closes`); braces between quotation
// marks belong to the names ("Lake {A}").
struct ListLine {
  std::size_t names_from = 0;
  bool opens = false;
  bool closes = false;
};
ListLine list_line(std::string_view line);

// Words beside a group's braces on one side of them, with nothing but
// separators (commas, slashes, semicolons, plus signs, blanks, tabs)
// between them: before the opening brace (after the line's "="), or after
// the closing one (`after`).
struct BesideBraces {
  std::vector<std::string> words;
  bool after = false;
};

// A line of a group's list of samples (`line` without its comment), as every
// reader of groups takes it: the run's reader of the structure, the
// conversions', explore and the window's outline. The names stand between
// the list's opening brace (on this line, or above it: `opened`) and its
// closing brace, separated by blanks or tabs: each between quotation marks
// (double ones, or single ones on a line that holds no double one), or a word
// without them (from a letter, a digit or a byte beyond ASCII up to a blank,
// a tab, a quotation mark, a brace or a comma). Text before the opening brace
// and after the closing one is no name's: a text between quotation marks (by
// the same rule) before the opening brace, or right after the closing one, is
// a name the group would lose, and refused. Words there with nothing but
// separators between them go to `beside` (one entry a side): a reader refuses
// the line once the section is read where they all name samples and one
// names a sample that no group holds (ungrouped_beside_refusal), and they are
// a note otherwise ("} north coast" with "north" in a group, "} note: south
// left out"), as is any other text ("} // south coast").
// `refusal`: empty, or why a run refuses the line, the words that follow its
// number: another character where a name would begin (a comma, a name
// between single quotation marks on a line holding double ones), a quotation
// mark that none closes on the line, a name outside the braces, or a closing
// brace after the list's, which closes no group. `group`: the group's number
// from 1, for those words. A note alone on its line ("[Notes]") gives no name.
// A line below the group's own that begins as a group's line does ("Group
// =", any case) is never a name: it is refused, since the group above it
// lacks its brace.
struct GroupLine {
  ListLine list;
  std::vector<std::string> names;
  std::string refusal;
  std::vector<BesideBraces> beside;
};
// Where a line of a group's list stands: the group's own "Group" line (or
// what follows its "="), a line below it before the list's opening brace,
// or a line inside the list.
enum class GroupLinePlace { OWN_LINE, BEFORE_BRACE, IN_LIST };
GroupLine group_line(std::string_view line, GroupLinePlace place, int group);

// The words of a side of a group's braces (`part`), split at the separators
// BesideBraces names.
std::vector<std::string> words_beside_braces(std::string_view part);

// What a word names among a reader's samples once its groups are read.
enum class SampleOf { NO_SAMPLE, GROUPED, UNGROUPED };
using SampleGrouping = std::function<SampleOf(std::string_view word)>;
// Why a run refuses the line of group `group` (from 1) where `beside` stands:
// every word names a sample, and one a sample that no group holds (the
// first such is named); the words that follow the line's number. Empty where
// the words are a note.
std::string ungrouped_beside_refusal(const BesideBraces& beside, int group, const SampleGrouping& grouping);
// The words of a refusal of `held` (a quoted name as written, or a word and
// what it names) beside the braces of group `group`.
std::string beside_braces_refusal(const std::string& held, int group, bool after);

// Why a run refuses a closing brace of the structure section that closes no
// group (outside a group, or after a group's closing brace on its line): the
// words that follow its line's number. `group`: the number of the group that
// ended before it (0: none), whose closing brace stood on line `closed_at`.
std::string stray_group_brace_refusal(int group, long closed_at);

// Where the first closing brace outside quoted texts stands that closes no
// opening brace of the line before it, from position `from`; npos for none.
std::size_t brace_closing_nothing(std::string_view line, std::size_t from = 0);

// A note between single brackets alone on its line ("[Notes]"), which a run
// passes over wherever it stands: `text` without its comment and the blanks
// around it.
bool is_note_line(std::string_view text);

// Why a run refuses the "SampleData" line of a sample's block that holds no
// "SampleName" line (missing, or misspelt "SamplName"): its data would be
// computed under the previous sample's name or none. `previous`: the name of
// the sample read before, null for the first; the words follow the line's
// number.
std::string unnamed_sample_refusal(const char* previous);

// The sections of [Data], as a sentence names them.
inline constexpr std::string_view kDataSectionNames =
    "[[DistanceMatrix]], [[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]]";

// Why a run refuses the header of `found` on a line of the section `reading`,
// the last one begun, whose reader takes every line up to the header of a
// section that may follow it: the words that follow the line's number in the
// run's sentence, naming the order a run reads; empty when a run reads the
// section there (anything before the samples, a structure or Mantel section
// after them, a Mantel section after the structure). `written`: the header's
// line as the user wrote it, quoted in the sentence unless it is the
// section's own header.
std::string section_order_refusal(Section found, Section reading, std::string_view written);

// The section whose header the run finds on `line` as the user wrote it
// (with or without its comment and line end), read from the run's copy of
// the project, which writes a header between spaced brackets as a project
// writes it (tighten_section_header): header_on_line of that copy's line.
Section header_in_run_copy(std::string_view line);

// section_order_refusal for the header the run finds on `line` as written
// (header_in_run_copy), where the reader of the section `reading` looks for
// one: empty when a run reads the line there.
std::string section_order_refusal_of_line(std::string_view line, Section reading);

// Why a run refuses the header of `found` (the structure's or the Mantel
// section's) below a [[Samples]] header that no sample follows: the words
// that follow the line's number.
std::string no_samples_refusal(Section found);

// A line that holds only a section's header between brackets with blanks
// inside them ("  [[ Structure ]]"), made the header as a project writes it
// ("  [[Structure]]"), so that every reader takes it for that section: the
// structure, Mantel, samples, data and profile headers are found only
// between brackets. Any other line is left as it is.
void tighten_section_header(std::string& line);

// The UTF-8 byte-order mark, which some programs write at the first byte of a
// text file (Excel's "CSV UTF-8", R's fileEncoding = "UTF-8-BOM"). It carries
// no data: the run's copy of a project and of each of its external files
// leaves it out, every reader of an external file passes over it
// (open_extern_input), as the converter's readers of sources do.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Passes over a byte-order mark at the position of `in` (the start of a
// file); else leaves `in` where it was.
void skip_byte_order_mark(std::istream& in);

// The first of `words` (upper case) that the upper-case text holds; empty
// when it holds none.
template <std::size_t N>
std::string_view first_word_held(std::string_view upper, const std::string_view (&words)[N]) {
  for (std::string_view word : words)
    if (upper.find(word) != std::string_view::npos) return word;
  return {};
}

// Whether the text holds `word` (upper case) in any letter case, as its
// upper-case copy would hold it, read where it stands: byte searches for the
// word's first character in either case.
bool holds_in_any_case(std::string_view text, std::string_view word);

// first_word_held for a text in any letter case, without its upper-case copy.
template <std::size_t N>
std::string_view first_word_held_in_any_case(std::string_view text, const std::string_view (&words)[N]) {
  for (std::string_view word : words)
    if (holds_in_any_case(text, word)) return word;
  return {};
}

// The characters that end the identifier of a data line, and a label of a
// distance matrix.
inline bool ends_identifier(char c) { return c == ' ' || c == '\t' || c == '\0' || c == '\xff'; }

// Where a text stands in a project file.
enum class ProjectPlace {
  TITLE,         // the value of "Title", between quotation marks
  SAMPLE_NAME,   // the value of "SampleName", between quotation marks
  ENTRY_NAME,    // the identifier that opens a line of a sample's data block
  ENTRY_DATA,    // the rest of such a line
  MATRIX_LABEL,  // a label of a distance matrix, on the line of its labels
  GROUP_MEMBER,  // a sample's name between quotation marks in a group of the structure
};

// Why a run would not read `text` whole where it stands: the word or the
// character it holds and what a run makes of it ("\"[Mantel]\", which ends
// the samples section"), or empty when a run reads it as it is.
std::string run_reading_conflict(std::string_view text, ProjectPlace place);

// The same for one character of a name alone (a character the cleaner or the
// reader would take for a comment, the end of a block or of the name); null
// when the character stands in a name. `quoted`: the name stands between
// quotation marks (a title or a sample's name).
const char* name_character_conflict(char c, bool quoted);

// How a character is shown in a sentence: "\"#\"", "a blank", "a tab", "a NUL
// byte", "the byte 255", another control byte as "the control byte \x1b":
// never raw, which a terminal or an editor would act on or hide.
std::string shown_character(char c);

// A NUL byte ends the text of a line the line reader takes (a C text), the
// words after it lost; a run refuses it where it stands. How it is named
// there, from the line's text before it (words separated by blanks or tabs):
// "a NUL byte (\x00) after "2"", or "a NUL byte (\x00) before any word".
std::string nul_byte_named(std::string_view before);

// What the run's reader of the samples section takes a line of it for, out
// of a sample's data block (upper case, without its comment): the first of
// its words that the line holds anywhere, OTHER (passed over) for none.
enum class SamplesLine { END, SAMPLE_NAME, SAMPLE_SIZE, SAMPLE_DATA, OTHER };
SamplesLine samples_line_kind(std::string_view upper);

// The same for the genetic-structure section, out of a group's braces;
// END (a Mantel header) is looked for inside them too.
enum class StructureLine { END, STRUCTURE_NAME, NB_GROUPS, DIST_MAT_LABEL, INDIVIDUAL_LEVEL, GROUP, OTHER };
StructureLine structure_line_kind(std::string_view upper);

// The same for the Mantel section.
enum class MantelLine { YMATRIX, MATRIX_SIZE, MATRIX_NUMBER, YMATRIX_LABELS, DIST_MAT_MANTEL, USED_YMATRIX_LABELS, OTHER };
MantelLine mantel_line_kind(std::string_view upper);

// The keyword that the run's reader of the section `reading` takes a line of
// it for (upper case, without its comment; out of a data block or a list),
// as a project writes it ("SampleSize"); empty where the reader passes the
// line over or ends the section at it. The haplotype list and the distance
// matrix are read by the line reader of the whole file (line_kind).
std::string run_keyword_of_line(Section reading, std::string_view upper);

// The keyword of a "keyword = value" line as written (`line` without its
// comment): the one word of letters and digits before its first "=", blanks
// around it aside; empty where the line holds no "=" or other text before it.
std::string_view keyword_as_written(std::string_view line);

// The keywords of a section's own lines, as a project writes them, for a
// sentence: "SampleName, SampleSize or SampleData".
std::string section_keywords_written(Section section);

// The section whose keyword `keyword` is (in lower case, as the token readers
// take it) where only another section than `section` reads it ("samplesize"
// in [[DistanceMatrix]]: Section::SAMPLES); Section::NONE for a keyword of
// `section`, of [Profile] too (NbGroups), or of none.
Section keyword_of_another_section(std::string_view keyword, Section section);

// The word of a line that reads as a keyword and its value ("Word = value":
// one word of ASCII letters, digits and "_" from a letter, then "="; `line`
// without its comment), where the word is no keyword of the project format,
// as a misspelling is ("MisingData = 'N'", "SampleSiz = 7"); empty for any
// other line (a keyword, free text: "// four villages", "see fig. 2"). A run
// passes such a line over and warns at it, as the settings file's reader
// warns of a key it does not know.
std::string unknown_keyword_of_line(std::string_view line);

// The word of such a line that is no keyword of the project format but holds
// `keyword` (as a project writes it, "SampleSize") in any letter case, so that
// the run's reader, which looks for its keywords anywhere on a line, takes
// the line for that keyword's ("SampleSize_2018 = 70", "PreviousSampleName =
// \"x\"", "Frequency_old = REL"); empty for any other line.
std::string word_holding_keyword(std::string_view line, std::string_view keyword);
