// The rules by which a run reads a project's lines: what each place of a
// text makes of a word or a character, and the line reader ending a data
// block or the samples section at each word of the tables.
#include "project/line_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "support/fixture_projects.h"
#include "support/temp_folder.h"

namespace {

TEST(LineRules, ConflictsByPlace) {
  using P = ProjectPlace;
  const std::string next_sample = ", which a run takes (in any letter case) for the name of the next sample";
  const struct {
    std::string text;
    ProjectPlace place;
    std::string conflict;
  } cases[] = {
      {"AbSampleName1", P::ENTRY_NAME, "\"SampleName\"" + next_sample + ", before the sample's closing brace"},
      {"ACGT[STRUCTURE]", P::ENTRY_DATA,
       "\"[STRUCTURE]\", which a run takes (in any letter case) for the start of the genetic-structure section, "
       "before the sample's closing brace"},
      {"AbSampleName1", P::SAMPLE_NAME, ""},
      {"AbSampleName1", P::TITLE, ""},
      {"x[mantel]", P::TITLE,
       "\"[mantel]\", which a run takes (in any letter case) for the start of the Mantel section, before any sample"},
      {"x[Mantel]", P::SAMPLE_NAME,
       "\"[Mantel]\", which a run takes (in any letter case) for the start of the Mantel section, the end of the "
       "samples"},
      {"x[Structure]", P::GROUP_MEMBER, ""},
      // The run's copy rewrites only the line the reader takes for the separator's declaration.
      {"AbLocusSeparator", P::ENTRY_NAME, ""},
      {"LocusSeparator study", P::SAMPLE_NAME, ""},
      {"a b", P::ENTRY_NAME, "a blank, which ends a name in a project file"},
      {"a\tb", P::MATRIX_LABEL, "a tab, which ends a name in a project file"},
      {"a\rb", P::ENTRY_NAME, "a carriage return, which ends a name in a project file"},
      {"a b", P::SAMPLE_NAME, ""},
      {"a b", P::ENTRY_DATA, ""},
      {"a#b", P::SAMPLE_NAME, "\"#\", which opens a comment in a project file"},
      {"a\"b", P::TITLE, "\"\"\", which ends the quoted text in a project file"},
      {"a}b", P::ENTRY_NAME, "\"}\", which closes a block of data in a project file"},
      {"a}b", P::ENTRY_DATA, "\"}\", which closes a block of data in a project file"},
      {"a{b", P::SAMPLE_NAME, ""},
      // A brace between quotation marks is a name's in a group too.
      {"a{b", P::GROUP_MEMBER, ""},
      {"c } d", P::GROUP_MEMBER, ""},
      {"a#b", P::GROUP_MEMBER, "\"#\", which opens a comment in a project file"},
      {"a\xff"
       "b",
       P::ENTRY_NAME, "the byte 255, which ends a name in a project file"},
      {"a\xff"
       "b",
       P::SAMPLE_NAME, ""},
      {std::string("a\0b", 3), P::TITLE, "a NUL byte, which ends the line's text in a project file"},
      {"\xC3\x85lesund_1", P::ENTRY_NAME, ""},
      {"_R_AB123456.1", P::ENTRY_NAME, ""},
      {"-x", P::MATRIX_LABEL, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(run_reading_conflict(c.text, c.place), c.conflict) << c.text;
}

// The word before "=" that holds the keyword a run reads the line as, without being a keyword itself; a keyword's
// own line, a keyword found in the value only, and another keyword holding it say nothing.
TEST(LineRules, WordsHoldingAKeyword) {
  const struct {
    const char* line;
    const char* keyword;
    const char* word;
  } cases[] = {
      {"Frequency_old = REL", "Frequency", "Frequency_old"},
      {"  SampleSize_2018 = 70", "SampleSize", "SampleSize_2018"},
      {"PreviousSampleName = \"x\"", "SampleName", "PreviousSampleName"},
      {"SubGroup = { \"a\" }", "Group", "SubGroup"},
      {"Title2 = \"t\"", "Title", "Title2"},
      {"SampleSize = 70", "SampleSize", ""},
      {"samplesize=70", "SampleSize", ""},
      {"FrequencyThreshold = 1e-4", "FrequencyThreshold", ""},
      {"NbGroups = 2", "Group", ""},
      {"HaplListName = \"locusseparator\"", "LocusSeparator", ""},
      {"Comment = \"SampleSize was 70\"", "SampleSize", ""},
      {"SampleSize_2018 70", "SampleSize", ""},
      {"SampleSize_2018 = 70", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(word_holding_keyword(c.line, c.keyword), c.word) << c.line;
}

// The line reader itself stops a sample's data block at each word of
// kDataBlockEndWords, in any letter case, and the samples section at each of
// kSectionEndWords: the tables are the reader's.
TEST(LineRules, TheReaderStopsAtEachWordOfItsTables) {
  kavr_test::TempFolder tmp;
  auto project = [](const std::string& sample, const std::string& entry) {
    return "[Profile]\n Title=\"t\"\n NbSamples=1\n GenotypicData=0\n DataType=STANDARD\n LocusSeparator=NONE\n"
           " MissingData='?'\n[Data]\n [[Samples]]\n SampleName=\"" +
           sample + "\"\n SampleSize=2\n SampleData={\n a 1 AC\n " + entry + " 1 AG\n }\n";
  };
  auto read = [&](const std::string& text, int& samples, int& entries) {
    kavr_test::TempFolder::write(tmp.at("p.kzp"), text);
    Project p;
    const int whole = kavr_test::read_project_file(p, tmp.at("p.kzp"));
    samples = p.samples.populations.item_count;
    entries = samples > 0 ? p.samples.populations.slots[0]->haplotypes.item_count : 0;
    return whole;
  };
  int samples = 0, entries = 0;
  ASSERT_EQ(read(project("s", "b"), samples, entries), 1);
  EXPECT_EQ(entries, 2);
  for (std::string_view word : kDataBlockEndWords) {
    std::string lower(word);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    EXPECT_EQ(read(project("s", "x" + lower + "y"), samples, entries), 0) << word;
    EXPECT_EQ(samples, 0) << word;
    EXPECT_FALSE(run_reading_conflict("x" + lower + "y", ProjectPlace::ENTRY_NAME).empty()) << word;
  }
  for (std::string_view word : kSectionEndWords) {
    read(project("s" + std::string(word), "b"), samples, entries);
    EXPECT_EQ(samples, 0) << word;
    EXPECT_FALSE(run_reading_conflict("s" + std::string(word), ProjectPlace::SAMPLE_NAME).empty()) << word;
  }
}

// The words of a line in any letter case, read where they stand, are those
// its upper-case copy holds: random texts over the words' letters in both
// cases, with the words cut, doubled and overlapping ("SAMPLESAMPLENAME").
TEST(LineRules, WordsHeldInAnyCaseAsTheUpperCaseCopyHoldsThem) {
  const std::string letters = "sSaAmMpPlLeEnN[]tTrRuUcC x\t";
  std::uint64_t state = 7;
  const auto next = [&state](std::size_t below) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>(state >> 33) % below;
  };
  int held = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const std::size_t length = next(40);
    while (text.size() < length) {
      if (next(4) == 0) {
        std::string word(kDataBlockEndWords[next(std::size(kDataBlockEndWords))]);
        word = word.substr(0, word.size() - next(3));
        for (char& c : word)
          if (c >= 'A' && c <= 'Z' && next(2)) c = static_cast<char>(c - 'A' + 'a');
        text += word;
      } else {
        text += letters[next(letters.size())];
      }
    }
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const std::string_view expected = first_word_held(upper, kDataBlockEndWords);
    EXPECT_EQ(first_word_held_in_any_case(text, kDataBlockEndWords), expected) << text;
    for (std::string_view word : kDataBlockEndWords)
      EXPECT_EQ(holds_in_any_case(text, word), upper.find(word) != std::string::npos) << text << " " << word;
    held += !expected.empty();
  }
  // Texts with a word and without one are both among them.
  EXPECT_GT(held, 2000);
  EXPECT_LT(held, 18000);
}

// A character is shown in words, and a control byte in a quoted text as an
// escape: no raw control byte reaches a sentence.
TEST(LineRules, ControlBytesShownEscaped) {
  const struct {
    char c;
    const char* shown;
  } characters[] = {{'#', "\"#\""},        {' ', "a blank"}, {'\t', "a tab"},
                    {'\r', "a carriage return"}, {'\0', "a NUL byte"}, {'\xff', "the byte 255"},
                    {'\x1b', "the control byte \\x1b"}, {'\n', "the control byte \\n"},
                    {'\x7f', "the control byte \\x7f"}};
  for (const auto& c : characters) EXPECT_EQ(shown_character(c.c), c.shown) << static_cast<int>(c.c);
  EXPECT_EQ(escaped_control_bytes(std::string("a\0b\rc\x1b[2Jd\te\nf\x01\x7f\xc3\x85\\g", 20)),
            "a\\x00b\\rc\\x1b[2Jd\\te\\nf\\x01\\x7f\xc3\x85\\g");
  EXPECT_EQ(escaped_control_bytes("plain text"), "plain text");
  // A byte-order mark inside a text shows nothing in an editor.
  EXPECT_EQ(escaped_control_bytes("\xEF\xBB\xBFh1 \xEF\xBB"), "\\xef\\xbb\\xbfh1 \xEF\xBB");
  EXPECT_EQ(escaped_log_text("\tA\x1b\n\xEF\xBB\xBF\r\n"), "\tA\\x1b\n\\xef\\xbb\\xbf\\r\n");
}

// A header is where the line reader takes one: the first keyword of the line
// when it is a header's, else a structure, Mantel or profile header anywhere;
// a section is refused after a section that the run's order puts after it.
TEST(LineRules, HeadersAndTheOrderOfSections) {
  using S = Section;
  const struct {
    const char* upper;
    Section header;
  } lines[] = {
      {"[[DISTANCEMATRIX]]", S::DISTANCE_MATRIX},
      {"  [[ DISTANCEMATRIX ]]", S::DISTANCE_MATRIX},
      {"DISTANCEMATRIX", S::DISTANCE_MATRIX},
      {"MATRIXNAME = \"DISTANCEMATRIX\"", S::DISTANCE_MATRIX},
      {"TITLE = \"[[DISTANCEMATRIX]]\"", S::NONE},
      {"[[HAPLOTYPEDEFINITION]]", S::HAPLOTYPE_DEFINITION},
      {"[[SAMPLES]]", S::SAMPLES},
      {"[[STRUCTURE]]", S::STRUCTURE},
      {"TITLE = \"[STRUCTURE]\"", S::STRUCTURE},
      {"[[ STRUCTURE ]]", S::NONE},
      {"[[MANTEL]]", S::MANTEL},
      {"[DATA]", S::DATA},
      {"[PROFILE]", S::PROFILE},
      {"SAMPLENAME = \"BAY\"", S::NONE},
  };
  for (const auto& c : lines) EXPECT_EQ(header_on_line(c.upper), c.header) << c.upper;

  const std::string order =
      ": a run reads each section once, in this order: [Profile], [Data], [[HaplotypeDefinition]] and "
      "[[DistanceMatrix]] (either first), [[Samples]], [[Structure]], [[Mantel]]";
  // `written`: the header's line as written, the section's own header when null.
  const struct {
    Section found, reading;
    std::string refusal;
    const char* written = nullptr;
  } orders[] = {
      {S::DISTANCE_MATRIX, S::SAMPLES,
       "the [[DistanceMatrix]] section begins here, after the [[Samples]] section, where a run does not read it" +
           order + ". Move it before [[Samples]]. Aborting reading project."},
      {S::HAPLOTYPE_DEFINITION, S::STRUCTURE,
       "the [[HaplotypeDefinition]] section begins here, after the [[Structure]] section, where a run does not read "
       "it" + order + ". Move it before [[Samples]]. Aborting reading project."},
      {S::STRUCTURE, S::MANTEL,
       "the [[Structure]] section begins here, after the [[Mantel]] section, where a run does not read it" + order +
           ". Move it before [[Mantel]]. Aborting reading project."},
      {S::SAMPLES, S::SAMPLES, "a second [[Samples]] section begins here" + order + ". Aborting reading project."},
      {S::STRUCTURE, S::SAMPLES, ""},
      {S::MANTEL, S::STRUCTURE, ""},
      {S::HAPLOTYPE_DEFINITION, S::DISTANCE_MATRIX, ""},
      {S::DISTANCE_MATRIX, S::DISTANCE_MATRIX, ""},
      {S::NONE, S::MANTEL, ""},
      // The structure and the Mantel section name samples: before them they are refused.
      {S::STRUCTURE, S::DISTANCE_MATRIX,
       "the [[Structure]] section begins here, before the [[Samples]] section" + order +
           ". Move it after the samples. Aborting reading project."},
      {S::MANTEL, S::NONE,
       "the [[Mantel]] section begins here, before the [[Samples]] section" + order +
           ". Move it after the samples. Aborting reading project."},
      {S::DATA, S::SAMPLES,
       "\"[Data]\" stands here, after the [[Samples]] section, where a run does not read it" + order +
           ". [Data] stands once, above the first section of the data: remove this line, or move it there if no "
           "[Data] line stands above that section. Aborting reading project."},
      // A header written otherwise is quoted as written, without its comment and blanks (inside its brackets too);
      // the section's own header with them is not.
      {S::PROFILE, S::STRUCTURE,
       "\"[[Profile]]\" begins the [Profile] section here, after the [[Structure]] section, where a run does not read "
       "it" + order + ". Move it before [Data]. Aborting reading project.",
       "  [[ Profile ]]  # moved\r"},
      {S::DATA, S::STRUCTURE,
       "\"[[Data]]\" stands here, after the [[Structure]] section, where a run does not read it" + order +
           ". [Data] stands once, above the first section of the data: remove this line, or move it there if no "
           "[Data] line stands above that section. Aborting reading project.",
       "\t[[Data]]"},
      {S::SAMPLES, S::SAMPLES,
       "\"[[samples]]\" begins a second [[Samples]] section here" + order + ". Aborting reading project.",
       "[[samples]]"},
      {S::MANTEL, S::DATA,
       "\"[MANTEL]\" begins the [[Mantel]] section here, before the [[Samples]] section" + order +
           ". Move it after the samples. Aborting reading project.",
       "[MANTEL]"},
      {S::PROFILE, S::SAMPLES,
       "the [Profile] section begins here, after the [[Samples]] section, where a run does not read it" + order +
           ". Move it before [Data]. Aborting reading project.",
       "  [Profile] # moved"},
      {S::SAMPLES, S::STRUCTURE,
       "the [[Samples]] section begins here, after the [[Structure]] section, where a run does not read it" + order +
           ". Move it before [[Structure]]. Aborting reading project.",
       "[[ Samples ]]"},

  };
  for (const auto& c : orders)
    EXPECT_EQ(section_order_refusal(c.found, c.reading, c.written ? c.written : section_header(c.found)), c.refusal)
        << section_header(c.found) << " in " << section_header(c.reading);
}

// One rule for every reader of projects: a line holding a header is read as it, one whose header no reader takes as
// it stands is refused.
TEST(LineRules, AHeaderLineIsReadOrRefused) {
  using S = Section;
  const std::string names =
      " names no section: the sections of [Data] are [[DistanceMatrix]], [[HaplotypeDefinition]], [[Samples]], "
      "[[Structure]] and [[Mantel]].";
  const std::string data_names =
      ": the sections of [Data] are [[DistanceMatrix]], [[HaplotypeDefinition]], [[Samples]], [[Structure]] and "
      "[[Mantel]].";
  const std::string write_structure = " names no section (write [[Structure]], alone on its line)" + data_names;
  const std::string write_mantel = " names no section (write [[Mantel]], alone on its line)" + data_names;
  const std::string after_brace =
      " stands after a closing brace, on the brace's line, where a run does not read a header: put it on a line of "
      "its own.";
  const struct {
    const char* line;
    Section section;
    std::string refusal;
  } lines[] = {
      {"  [[Structure]]  # groups", S::STRUCTURE, ""},
      {"\t[[ Mantel ]]\r", S::MANTEL, ""},
      {"  [[Structur]]", S::NONE, "\"[[Structur]]\"" + names},
      {"[[ Distance Matrix ]]", S::NONE, "\"[[ Distance Matrix ]]\"" + names},
      {"[[]]", S::NONE, "\"[[]]\"" + names},
      {"# [[Structur]]", S::NONE, ""},
      {"    }  [[Structure]]", S::NONE, "\"[[Structure]]\"" + after_brace},
      {"}[[ Mantel ]]", S::NONE, "\"[[Mantel]]\"" + after_brace},
      {"  Group = { \"a\" } [[Mantel]]", S::NONE, "\"[[Mantel]]\"" + after_brace},
      {"}  [[Structur]]", S::NONE, "\"[[Structur]]\"" + after_brace},
      {"    }  # [[Structure]]", S::NONE, ""},
      {"  } [x]", S::NONE, ""},
      // A keyword's value is no header line: the run reads its keyword first.
      {"  SampleName = \"[[north]]\"", S::NONE, ""},
      {"HaplotypeDefinition", S::HAPLOTYPE_DEFINITION, ""},
      // A brace between quotation marks is text; the headers found in the line stay the run's.
      {"  Title = \"Lakes {2024} [Data]\"", S::NONE, ""},
      {"  Title = \"Coasts {mtDNA} [see the DistanceMatrix notes]\"", S::NONE, ""},
      {"  Title = \"}[[Samples]]\"", S::NONE, ""},
      {"  Title = 'Lakes {2024} [Data]'", S::NONE, ""},
      {"    SampleName = \"north harbour {1} [Data]\"", S::DATA, ""},
      {"    StructureName = \"groups {2} [Profile]\"", S::PROFILE, ""},
      {"    SampleName = \"x {1} [[Structure]]\"", S::STRUCTURE, ""},
      {"  Group = { \"a}\" } [[Mantel]]", S::NONE, "\"[[Mantel]]\"" + after_brace},
      // Single quotation marks quote too, where the line holds double ones as well.
      {"  Title = 'say \"hi\" } [Data]'", S::NONE, ""},
      {"  Group = { '}' \"a\" } [[Mantel]]", S::NONE, "\"[[Mantel]]\"" + after_brace},
      // An apostrophe without its like is text.
      {"  Group = { o'Hara \"a}\" } [[Mantel]]", S::NONE, "\"[[Mantel]]\"" + after_brace},
      {"  Title = O'Hara \"} [Data]\"", S::NONE, ""},
      // A mark never closed quotes nothing.
      {"      h1 1 A\"C }  [[Structure]]", S::NONE, "\"[[Structure]]\"" + after_brace},
      // A bracket missing: refused where the run reads no section, read where it finds one.
      {"  [[Structur]", S::NONE, "\"[[Structur]\"" + names},
      {"  [[Structure", S::NONE, "\"[[Structure\"" + names},
      {"[Structure  # groups", S::NONE, "\"[Structure\"" + names},
      {"[[DistanceMatri]", S::NONE, "\"[[DistanceMatri]\"" + names},
      {"  [[Structure]", S::STRUCTURE, ""},
      {"[Structure]]", S::STRUCTURE, ""},
      {"  [Structure]", S::STRUCTURE, ""},
      {"  [[DistanceMatrix", S::DISTANCE_MATRIX, ""},
      {"  [Notes]", S::NONE, ""},
      {"  [h1", S::NONE, ""},
      // Outside a data block, a section's name with its brackets misshapen, or with one stray word.
      {"  [[Structure}}", S::NONE, "\"[[Structure}}\"" + write_structure},
      {"[[Structure}]", S::NONE, "\"[[Structure}]\"" + write_structure},
      {"[{Structure]]", S::NONE, "\"[{Structure]]\"" + write_structure},
      {"  Structure]]  # groups", S::NONE, "\"Structure]]\"" + write_structure},
      {"[[Structure 2", S::NONE, "\"[[Structure 2\"" + write_structure},
      {"[[Structure-2", S::NONE, "\"[[Structure-2\"" + write_structure},
      {"[S[tructure]]", S::NONE, "\"[S[tructure]]\"" + write_structure},
      {"[[Mantel}]", S::NONE, "\"[[Mantel}]\"" + write_mantel},
      {"Mantel]]", S::NONE, "\"Mantel]]\"" + write_mantel},
      {"(Haplotype Definition)", S::NONE,
       "\"(Haplotype Definition)\" names no section (write [[HaplotypeDefinition]], alone on its line)" + data_names},
      {"  [[1", S::NONE, "\"[[1\"" + names},
      {"[[Structure = 2", S::NONE, "\"[[Structure = 2\"" + names},
      // A line the run reads as its keyword's.
      {"  [[Title = \"x\"", S::NONE, ""},
      {"  [h1] ACGT", S::NONE, ""},
      {"  Samples of 2019", S::NONE, ""},
      {"  StructurName \"coasts\"", S::NONE, ""},
      {"  Structure = 2", S::NONE, ""},
      {"  StructureName = \"coasts\"", S::NONE, ""},
      {"    } end [[Structure]]", S::NONE, "\"[[Structure]]\"" + after_brace},
      {"    }  \"x\" [[Structure]]", S::NONE, "\"[[Structure]]\"" + after_brace},
      {"    } Structure]]", S::NONE, "\"Structure]]\"" + after_brace},
  };
  for (const auto& c : lines) {
    const HeaderLine read = header_line(c.line);
    EXPECT_EQ(read.section, c.section) << c.line;
    EXPECT_EQ(read.refusal, c.refusal) << c.line;
  }
}

// A line of a list between braces, as every list reader takes it: its names
// begin after its opening brace, a closing brace ends the list, and braces
// between quotation marks belong to the names.
TEST(LineRules, ListLinesKeepQuotedBracesInTheirNames) {
  const struct {
    const char* line;
    bool opens;
    std::size_t names_from;
    bool closes;
  } cases[] = {
      {"Group = { \"a\" \"b\" }", true, 9, true},
      {"Group = {", true, 9, false},
      {"  \"c } d\"", false, 0, false},
      {"  \"Lake {A}\" }", false, 0, true},
      {"  \"Lake {A}\" {\"b\"", true, 14, false},
      {"YMatrixLabels = { 'a' '}' \"{\" }", true, 17, true},
      {"  o'Hara }", false, 0, true},
      {"  \"a \"b\" }\"", false, 0, false},
      {"  \"a }", false, 0, true},
      {"", false, 0, false},
  };
  for (const auto& c : cases) {
    const ListLine read = list_line(c.line);
    EXPECT_EQ(read.opens, c.opens) << c.line;
    EXPECT_EQ(read.names_from, c.names_from) << c.line;
    EXPECT_EQ(read.closes, c.closes) << c.line;
  }
}

// A line of a group's list as every reader of groups takes it: its names, or
// why a run refuses the line.
TEST(LineRules, AGroupLineGivesTheNamesARunReadsOrIsRefused) {
  constexpr GroupLinePlace OWN = GroupLinePlace::OWN_LINE, BEFORE = GroupLinePlace::BEFORE_BRACE,
                           IN = GroupLinePlace::IN_LIST;
  const struct {
    const char* line;
    GroupLinePlace place;
    const char* names;  // "|"-separated; "refused: " and the refusal's first words
  } cases[] = {
      {"Group = { \"a\" \"b\" }", OWN, "a|b"},
      {"Group = { a b2\tc }", OWN, "a|b2|c"},
      {"  'c } d' 'e'", IN, "c } d|e"},
      {"  \"Lake {A}\" }", IN, "Lake {A}"},
      {"Group = { \"a\" } // south coast", OWN, "a"},
      {"Group = {}", OWN, ""},
      {"Group =", OWN, ""},
      {"  x {\"a\"", BEFORE, "a"},
      // A name outside the braces would be lost: refused, a note after the closing brace passed over.
      {"  \"x\" {\"a\"", BEFORE, "refused: Group #2 holds \"x\" before its opening brace, where a run reads no name"},
      {"Group = \"a\"", OWN, "refused: Group #2 holds \"a\" before its opening brace"},
      {"  'a' {", BEFORE, "refused: Group #2 holds 'a' before its opening brace"},
      {"Group = { \"a\" } \"b\"", OWN, "refused: Group #2 holds \"b\" after its closing brace, where a run reads"},
      {"  'a' } 'b' // note", IN, "refused: Group #2 holds 'b' after its closing brace"},
      {"Group = { \"a\" } // the \"old\" harbour", OWN, "a"},
      {"Group = { \"a\" }  \"b\" // note", OWN, "refused: Group #2 holds \"b\" after its closing brace"},
      {"Group = { 'a' } // north's coast", OWN, "a"},
      {"Group = { \"a\" } 'b'", OWN, "a"},
      {"  [Notes]", IN, ""},
      {"Group = { \"a\", \"b\" }", OWN, "refused: Group #2 holds \",\", after \"a\", where a name would begin"},
      {"Group = { \"a\" 'b' }", OWN, "refused: Group #2 holds 'b', after \"a\", between single quotation marks"},
      {"  \"a", IN, "refused: Group #2 holds a quotation mark, after its opening brace, that no other closes"},
      {"Group = { \"a\" } \"b\" }", OWN, "refused: a second closing brace stands on this line"},
      {"  [Notes] \"a\"", IN, "refused: Group #2 holds \"[\", after its opening brace"},
      // Words beside the braces are a note, unless a side holds nothing but separators and names of samples (NH):
      // names the group would lose.
      {"Group = { \"a\" } NH", OWN, "refused: Group #2 holds NH, the name of a sample, after its closing brace, where "
                                    "a run reads no name of the group."},
      {"Group = NH { \"a\" }", OWN, "refused: Group #2 holds NH, the name of a sample, before its opening brace"},
      {"  NH", BEFORE, "refused: Group #2 holds NH, the name of a sample, before its opening brace"},
      {"Group = { \"a\" },NH", OWN, "refused: Group #2 holds NH, the name of a sample, after its closing brace"},
      {"Group = { \"a\" } , NH", OWN, "refused: Group #2 holds NH, the name of a sample, after its closing brace"},
      {"Group = { \"a\" } / NH", OWN, "refused: Group #2 holds NH, the name of a sample, after its closing brace"},
      {"Group = { \"a\" } + NH;NH", OWN, "refused: Group #2 holds NH, the name of a sample, after its closing brace"},
      {"Group = { \"a\" } // NH", OWN, "refused: Group #2 holds NH, the name of a sample, after its closing brace"},
      {"Group = NH, { \"a\" }", OWN, "refused: Group #2 holds NH, the name of a sample, before its opening brace"},
      {"Group = north NH{", OWN, ""},
      {"  \"a\" } NH // north", IN, "a"},
      {" NH = { \"a\" }", OWN, "a"},
      {"Group = { \"a\" } north NH", OWN, "a"},
      {"Group = { \"a\" } x NH", OWN, "a"},
      {"Group = { \"a\" } - NH", OWN, "a"},
      {"Group = { \"a\" } NHx", OWN, "a"},
      {"Group = { \"a\" } north coast", OWN, "a"},
      {"  north {\"a\"", BEFORE, "a"},
      // The next group's line inside a list is never a name; a name holding the word is.
      {"  Group = { \"a\" }", IN, "refused: Group #2 has no closing brace above this \"Group\" line, whose names a "
                                  "run would read as Group #2's. End Group #2 with \"}\" after its last name."},
      {"\tgROUP={", BEFORE, "refused: Group #2 has no opening brace above this \"Group\" line"},
      {"  Group = { \"a\" }", OWN, "a"},
      {"  Group1 \"Groups =\" }", IN, "Group1|Groups ="},
      {"  Group", IN, "Group"},
  };
  for (const auto& c : cases) {
    GroupLine read = group_line(c.line, c.place, 2);
    // As a reader judges the words beside the braces once the section is read, NH in no group.
    for (const BesideBraces& beside : read.beside) {
      if (!read.refusal.empty()) break;
      read.refusal = ungrouped_beside_refusal(beside, 2, [](std::string_view word) {
        return word == "NH" ? SampleOf::UNGROUPED : SampleOf::NO_SAMPLE;
      });
      if (!read.refusal.empty()) read.names.clear();
    }
    std::string names;
    for (const std::string& name : read.names) names += (names.empty() ? "" : "|") + name;
    if (!read.refusal.empty()) {
      EXPECT_TRUE(read.names.empty()) << c.line;
      names = "refused: " + read.refusal;
    }
    EXPECT_EQ(names.substr(0, std::string(c.names).size()), c.names) << c.line;
    EXPECT_EQ(names.empty(), std::string(c.names).empty()) << c.line;
  }
  // A reader that knows its groups takes the words beside the braces, one entry a side, and judges them after the
  // section: refused where they name only samples, one of them in no group.
  const GroupLine both = group_line("Group = NH, south { \"a\" } + NH // note", GroupLinePlace::OWN_LINE, 2);
  ASSERT_EQ(both.beside.size(), 2u);
  EXPECT_EQ(both.beside[0].words, (std::vector<std::string>{"NH", "south"}));
  EXPECT_FALSE(both.beside[0].after);
  EXPECT_EQ(both.beside[1].words, (std::vector<std::string>{"NH", "note"}));
  EXPECT_TRUE(both.beside[1].after);
  EXPECT_EQ(group_line("Group = { \"a\" } // south coast", GroupLinePlace::OWN_LINE, 2).beside[0].words,
            (std::vector<std::string>{"south", "coast"}));
  EXPECT_TRUE(group_line("Group = { \"a\" } \"b\"", GroupLinePlace::OWN_LINE, 2).beside.empty());
  const SampleGrouping grouping = [](std::string_view word) {
    return word == "NH" ? SampleOf::UNGROUPED : word == "south" ? SampleOf::GROUPED : SampleOf::NO_SAMPLE;
  };
  EXPECT_EQ(ungrouped_beside_refusal(both.beside[0], 2, grouping),
            "Group #2 holds NH, the name of a sample, before its opening brace, where a run reads no name of the group. "
            "Write every name of a group between its two braces (Group = { \"north\" \"east\" }). Aborting reading "
            "project.");
  EXPECT_EQ(ungrouped_beside_refusal(both.beside[1], 2, grouping), "");
  EXPECT_EQ(ungrouped_beside_refusal({{"south"}, true}, 2, grouping), "");
  EXPECT_EQ(brace_closing_nothing("  \"b\" }"), 6u);
  EXPECT_EQ(brace_closing_nothing("  { \"b\" }"), std::string_view::npos);
  EXPECT_EQ(brace_closing_nothing("  \"b }\""), std::string_view::npos);
}

// The lines of a file judged in order: inside a data block a line holds
// names and data, whatever they look like; below the [[Samples]] header a
// structure or Mantel header between quotation marks is refused, above it
// the run's order of sections refuses it at its line.
TEST(LineRules, TheLinesOfAFileAreJudgedWhereTheyStand) {
  const std::string quoted =
      " stands between quotation marks, where a run still takes it for the header of its section, which would begin "
      "on this line: take it out of the quoted text.";
  const struct {
    const char* line;
    Section section;
    std::string refusal;
  } lines[] = {
      {"[Profile]", Section::PROFILE, ""},
      {"  Title = \"x [[Structure]]\"", Section::STRUCTURE, ""},
      {"[Data]", Section::DATA, ""},
      {"  [[HaplotypeDefinition]]", Section::HAPLOTYPE_DEFINITION, ""},
      {"    HaplList = {", Section::NONE, ""},
      {"      Structure 2", Section::NONE, ""},
      {"      [[1 ACGT", Section::NONE, ""},
      {"      Mantel-2", Section::NONE, ""},
      {"    }", Section::NONE, ""},
      {"  Mantel-2", Section::NONE,
       "\"Mantel-2\" names no section (write [[Mantel]], alone on its line): the sections of [Data] are "
       "[[DistanceMatrix]], [[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]]."},
      {"  [[Samples]]", Section::SAMPLES, ""},
      {"    SampleName = \"N } [[Structure]] h\"", Section::NONE, "\"[[Structure]]\"" + quoted},
      {"    SampleName = 'x [[Mantel]]'", Section::NONE, "\"[[Mantel]]\"" + quoted},
      {"    SampleName = \"x {1} [Data]\"", Section::DATA, ""},
      {"    SampleData = { h1 1 }", Section::NONE, ""},
      // A brace on a line the run passes over opens no block.
      {"    see {fig 2", Section::NONE, ""},
      {"    [[Structure 2", Section::NONE,
       "\"[[Structure 2\" names no section (write [[Structure]], alone on its line): the sections of [Data] are "
       "[[DistanceMatrix]], [[HaplotypeDefinition]], [[Samples]], [[Structure]] and [[Mantel]]."},
      {"  [[Structure]]", Section::STRUCTURE, ""},
      {"    StructureName = \"x } [[Mantel]]\"", Section::NONE, "\"[[Mantel]]\"" + quoted},
      {"    StructureName = \"groups {2} [Profile]\"", Section::PROFILE, ""},
      // A group's brace on the line after its keyword opens it.
      {"    Group =", Section::NONE, ""},
      {"    {", Section::NONE, ""},
      {"      Structure", Section::NONE, ""},
      {"    }", Section::NONE, ""},
      {"    Group = {", Section::NONE, ""},
      {"      \"Structure\"", Section::NONE, ""},
      {"    } [[Mantel]]", Section::NONE,
       "\"[[Mantel]]\" stands after a closing brace, on the brace's line, where a run does not read a header: put it "
       "on a line of its own."},
  };
  HeaderLines file;
  for (const auto& c : lines) {
    const HeaderLine read = file.next(c.line);
    EXPECT_EQ(read.section, c.section) << c.line;
    EXPECT_EQ(read.refusal, c.refusal) << c.line;
  }
  // A reader that leaves a quoted header to the run's reader takes it for the header, as the run does.
  HeaderLines leaving_quoted(false);
  EXPECT_EQ(leaving_quoted.next("  [[Samples]]").section, Section::SAMPLES);
  const HeaderLine quoted_header = leaving_quoted.next("    SampleName = \"N } [[Structure]] h\"");
  EXPECT_EQ(quoted_header.section, Section::STRUCTURE);
  EXPECT_EQ(quoted_header.refusal, "");
}

// A file's line ends as every reader judges them: a carriage return alone
// ends its lines where more of them than of line feeds stand before text,
// and is text inside a line of an LF or CR LF file; before a line feed,
// however many, it ends a line as CR LF does.
TEST(LineRules, OldMacLineEndsAreCarriageReturnsAloneEndingEveryLine) {
  const struct {
    std::string text;
    bool old_mac;
  } cases[] = {
      {"a\rb\r", true},
      {"a\rb", true},
      {"\rb\n", true},
      {"a\rb\rc\n\r\n", true},
      {std::string(5000, 'a') + "\rb", true},
      {"a\r\nb\r\n", false},
      {"a\r\r\nb\n", false},
      {"a\nb\rc\r", false},
      {"# Example\r project\n[Profile]\n", false},
      {"# Example\r project\r\n[Profile]\r\n", false},
      {"a\r", false},
      {"a\r\r", false},
      // A line feed left in an old Mac file ends one line of it.
      {"a\rb\rc\nd\re\r", true},
      {"a\rb\nc\nd\re\n", false},
      {"", false},
      {"abc", false},
  };
  for (const auto& c : cases) {
    std::istringstream in("x" + c.text);
    in.get();
    EXPECT_EQ(old_mac_line_ends(in), c.old_mac) << c.text.substr(0, 20);
    EXPECT_EQ(in.tellg(), 1) << "left where it was";
  }
}

// The judgement as its words state it, a character at a time.
bool old_mac_by_characters(std::string_view text) {
  long cr_before_text = 0, line_feed_before_text = 0;
  bool after_cr = false, after_line_feed = false;
  for (const char c : text) {
    if (c == '\n') after_line_feed = true;
    if (c != '\r' && c != '\n') {
      cr_before_text += after_cr;
      line_feed_before_text += after_line_feed;
      after_line_feed = false;
    }
    after_cr = c == '\r';
  }
  return cr_before_text > line_feed_before_text;
}

// Every text of up to eight characters of text, carriage returns and line
// feeds, judged whole, cut into lines as a line reader gives them, and cut
// in two anywhere: the same answer as the stream's, and as character by character.
TEST(LineRules, OldMacLineEndsAreJudgedAlikeInAnyCuts) {
  const char alphabet[] = {'a', '\r', '\n'};
  int judged = 0;
  for (int length = 0; length <= 8; ++length) {
    int codes = 1;
    for (int k = 0; k < length; ++k) codes *= 3;
    for (int code = 0; code < codes; ++code) {
      std::string text;
      for (int k = 0, rest = code; k < length; ++k, rest /= 3) text += alphabet[rest % 3];
      const bool expected = old_mac_by_characters(text);
      std::istringstream in(text);
      ASSERT_EQ(old_mac_line_ends(in), expected) << testing::PrintToString(text);
      LineEndCount by_lines;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);) {
        by_lines.take(line);
        if (!lines.eof()) by_lines.take("\n");
      }
      ASSERT_EQ(by_lines.old_mac(), expected) << testing::PrintToString(text);
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        LineEndCount in_two;
        in_two.take(std::string_view(text).substr(0, cut));
        in_two.take(std::string_view(text).substr(cut));
        ASSERT_EQ(in_two.old_mac(), expected) << testing::PrintToString(text) << " cut at " << cut;
      }
      judged += expected;
    }
  }
  // Old Mac texts are among them, not only the others.
  EXPECT_GT(judged, 100);
}

}  // namespace
