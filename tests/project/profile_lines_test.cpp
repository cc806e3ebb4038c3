// Tests of the line reader's "[Profile]" keyword lines: one table of lines,
// each with the field it must leave and the reader's result, whose whole log
// (reports and "Project file, Line #" sentences) is a golden text.
#include "project/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "project/block_test_support.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using kavr_test::case_transcript;
using kavr_test::read_whole_file;

namespace {

using K = ProfileSettings;

// The field a keyword sets, as text; the separator and missing-data
// characters by their codes so that a tab and NUL show.
std::string field_of(const ProfileSettings& p, K::LineKeyword keyword)
{
    // Each case returns one field as text, so a table row can state its expected value as a plain
    // string whatever the field's own type is. A keyword added to the enumeration needs a case
    // here, or its rows would compare against the empty text after the switch.
    switch (keyword) {
        case K::LINE_TITLE: return p.Title.text;
        case K::LINE_NB_SAMPLES: return std::to_string(p.NbSamples);
        case K::LINE_DATA_TYPE: return std::to_string(p.DataType);
        case K::LINE_GENOTYPIC_DATA: return std::to_string(p.GenotypicData);
        case K::LINE_LOCUS_SEPARATOR: return std::to_string(static_cast<int>(p.LocusSeparator));
        case K::LINE_GAMETIC_PHASE: return std::to_string(p.GameticPhase);
        case K::LINE_RECESSIVE_DATA: return std::to_string(p.RecessiveData);
        case K::LINE_RECESSIVE_ALLELE:
            // The flag is joined to the name because a RecessiveAllele line can change both. The
            // line with "x y" starts from RecessiveData 1 and must end as "null/0", while "xx"
            // ends as "xx/1"; the name alone would not show the flag being cleared.
            return std::string(p.RecessiveAllele.text) + "/" + std::to_string(p.RecessiveData);
        case K::LINE_MISSING_DATA: return std::to_string(static_cast<int>(p.MissingData));
        case K::LINE_FREQUENCY: return std::to_string(p.Frequency);
        case K::LINE_FREQUENCY_THRESHOLD: {
            char text[32];
            // %g drops trailing zeros and turns to an exponent of at least two digits below
            // 0.0001. So 1e-4 must be written "0.0001" in the table, but 1e-5 must be written
            // "1e-05".
            std::snprintf(text, sizeof text, "%g", p.FrequencyThreshold);
            return text;
        }
        case K::LINE_EPSILON_VALUE: {
            char text[32];
            std::snprintf(text, sizeof text, "%g", p.EpsilonValue);
            return text;
        }
        case K::LINE_COMP_DIST_MATRIX: return "";  // sets nothing
    }
    return "";
}

// One row of the table. The keyword is handed to the reader together with the line, so it has to
// match the word the line starts with. The field text and the result are independent expectations:
// "FrequencyThreshold = small" keeps 1e-05 and still gives 1, while "NbSamples = -3" keeps 9 and
// gives 0.
struct LineCase {
    const char* name;
    K::LineKeyword keyword;
    const char* line;  // as read, comment removed
    const char* field;
    int result;
};

// Every case starts from a profile with its defaults and RecessiveData 1,
// except that the NbSamples cases start from 9 and the Title cases from "old".
const LineCase cases[] = {
    {"title", K::LINE_TITLE, "Title = \"A small project\"", "A small project", 1},
    {"title cut by a comment", K::LINE_TITLE, "Title = \"A ", "", 1},
    {"title without =", K::LINE_TITLE, "Title \"x\"", "old", 1},
    {"nbsamples", K::LINE_NB_SAMPLES, "NbSamples = 5", "5", 1},
    {"nbsamples truncated", K::LINE_NB_SAMPLES, "NbSamples=5.9", "5", 1},
    {"nbsamples with a trailing blank", K::LINE_NB_SAMPLES, "NbSamples = 5 ", "9", 0},
    {"nbsamples negative", K::LINE_NB_SAMPLES, "NbSamples = -3", "9", 0},
    {"nbsamples beyond an int", K::LINE_NB_SAMPLES, "NbSamples = 3e9", "9", 0},
    {"nbsamples without =", K::LINE_NB_SAMPLES, "NbSamples 5", "9", 1},
    {"datatype small letters", K::LINE_DATA_TYPE, "DataType = microsat", "2", 1},
    {"datatype dna", K::LINE_DATA_TYPE, "DATATYPE=Dna", "0", 1},
    {"datatype dna tested first", K::LINE_DATA_TYPE, "DataType = STANDARD_DNA", "0", 1},
    {"datatype rflp", K::LINE_DATA_TYPE, "DataType = RFLP", "1", 1},
    {"datatype frequency", K::LINE_DATA_TYPE, "DataType = FREQUENCY", "4", 1},
    {"datatype unknown", K::LINE_DATA_TYPE, "DataType = SNP", "3", 1},
    {"genotypic 1.7", K::LINE_GENOTYPIC_DATA, "GenotypicData = 1.7", "1", 1},
    {"genotypic 2", K::LINE_GENOTYPIC_DATA, "GenotypicData = 2", "0", 1},
    {"genotypic huge", K::LINE_GENOTYPIC_DATA, "GenotypicData = 1e300", "0", 1},
    {"separator TAB", K::LINE_LOCUS_SEPARATOR, "LocusSeparator = TAB", "9", 1},
    {"separator tab", K::LINE_LOCUS_SEPARATOR, "LocusSeparator = tab", "9", 1},
    {"separator whitespace", K::LINE_LOCUS_SEPARATOR, "LocusSeparator = WHITESPACE", "32", 1},
    {"separator none", K::LINE_LOCUS_SEPARATOR, "LocusSeparator = NONE", "0", 1},
    {"separator backslash zero", K::LINE_LOCUS_SEPARATOR, "LocusSeparator = \\0", "0", 1},
    {"separator slash", K::LINE_LOCUS_SEPARATOR, "LocusSeparator = '/'", "47", 1},
    {"separator two characters", K::LINE_LOCUS_SEPARATOR, "LocusSeparator = \"ab\"", "32", 1},
    // The one-character words the token reader takes, also without quotation marks; no other.
    {"separator slash unquoted", K::LINE_LOCUS_SEPARATOR, "LocusSeparator = /", "47", 1},
    {"separator bar unquoted", K::LINE_LOCUS_SEPARATOR, "LocusSeparator=|", "124", 1},
    {"separator letter unquoted", K::LINE_LOCUS_SEPARATOR, "LocusSeparator = x", "32", 1},
    {"separator two slashes unquoted", K::LINE_LOCUS_SEPARATOR, "LocusSeparator = //", "32", 1},
    {"gametic phase yes", K::LINE_GAMETIC_PHASE, "GameticPhase = yes", "1", 1},
    {"gametic phase 0", K::LINE_GAMETIC_PHASE, "GameticPhase = 0", "0", 1},
    {"recessive data 0.5", K::LINE_RECESSIVE_DATA, "RecessiveData = 0.5", "0", 1},
    {"recessive data 1", K::LINE_RECESSIVE_DATA, "RecessiveData = 1", "1", 1},
    {"recessive allele", K::LINE_RECESSIVE_ALLELE, "RecessiveAllele = \"xx\"", "xx/1", 1},
    {"recessive allele with a blank", K::LINE_RECESSIVE_ALLELE, "RecessiveAllele = \"x y\"", "null/0", 1},
    {"recessive allele unquoted", K::LINE_RECESSIVE_ALLELE, "RecessiveAllele=n", "n/1", 1},
    {"recessive allele unquoted after a blank", K::LINE_RECESSIVE_ALLELE, "RecessiveAllele = n", "null/0", 1},
    {"missing data with a blank", K::LINE_MISSING_DATA, "MissingData = '? '", "63", 1},
    {"missing data dash", K::LINE_MISSING_DATA, "MissingData = \"-\"", "45", 1},
    {"missing data two characters", K::LINE_MISSING_DATA, "MissingData = \"-.\"", "63", 1},
    {"frequency REL", K::LINE_FREQUENCY, "Frequency = REL", "1", 1},
    {"frequency rel", K::LINE_FREQUENCY, "Frequency = rel", "0", 1},
    {"frequency ABS", K::LINE_FREQUENCY, "Frequency=ABS", "0", 1},
    {"threshold", K::LINE_FREQUENCY_THRESHOLD, "FrequencyThreshold = 1e-4", "0.0001", 1},
    {"threshold unreadable", K::LINE_FREQUENCY_THRESHOLD, "FrequencyThreshold = small", "1e-05", 1},
    {"epsilon", K::LINE_EPSILON_VALUE, "EpsilonValue = 1e-9", "1e-09", 1},
    {"epsilon unreadable", K::LINE_EPSILON_VALUE, "EpsilonValue = 1e-9x", "1e-07", 1},
};

// Each row is checked twice, directly through its result and field, and again through the golden
// text of the whole table. Adding, removing or reordering rows can therefore call for a new golden
// text even when every direct check passes.
TEST(ProfileLines, EveryKeywordLineLeavesItsFieldAndItsReports)
{
    const std::string transcript = case_transcript(cases, [](const LineCase& c) {
        ProfileSettings p;
        // These start values differ from what the lines under test should leave, so a field that
        // was reset can be told from one left alone. The cut title must give "" and the title line
        // without = must keep "old"; a refused NbSamples line must keep 9, not fall to 0.
        p.RecessiveData = 1;
        p.NbSamples = 9;
        p.Title = "old";
        // The reader gets the line as written and a second copy in capitals, made separately
        // because upper_in_place changes its own string. Both are needed: a title must keep its
        // small letters, and "rel" must not count as REL, yet "microsat" must be recognised as
        // data type 2.
        my_string line(c.line);
        my_string upper(c.line);
        upper.upper_in_place();
        // EXPECT rather than ASSERT lets the remaining checks and rows run after a mismatch, so
        // the transcript still covers the whole table.
        EXPECT_EQ(p.read_profile_line(c.keyword, line, upper, 12), c.result);
        EXPECT_EQ(field_of(p, c.keyword), c.field);
    });
    const fs::path golden = fs::path(KAVR_TEST_DATA) / "projects" / "profile_lines.log";
    // KAVR_REGENERATE_GOLDEN rewrites the golden text (read the diff before committing).
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << transcript;
    // After a regeneration this compares the transcript with the text just written, because the
    // temporary stream is closed at the end of its statement. Such a run says nothing about the
    // golden text; only the result and field checks above still test the reader.
    EXPECT_EQ(transcript, read_whole_file(golden));
}

// DNA is read in capitals: its missing-data character too, whichever of the two lines comes first, by the line
// reader and by the token readers of a section's profile keywords; other data keep the character as written.
TEST(ProfileLines, TheMissingDataCharacterIsReadInTheCaseOfTheData)
{
    // The rows cover both kinds of quotation mark, DNA in capitals and small letters, a character
    // that has no capital form, and three other data types whose small letter must stay.
    const struct {
        const char* type;
        const char* missing;
        char read;
    } cases[] = {{"DNA", "'n'", 'N'}, {"dna", "\"n\"", 'N'}, {"DNA", "'?'", '?'}, {"MICROSAT", "'n'", 'n'},
                 {"STANDARD", "'x'", 'x'}, {"RFLP", "'n'", 'n'}};
    for (const auto& c : cases) {
        // The two orders ask for different work. With the type first, 'n' can be raised as it is
        // read; with the type last, the 'n' already stored must become 'N' once the data turn out
        // to be DNA.
        for (const bool type_first : {true, false}) {
            // A failed comparison prints just the two characters, so the trace supplies the row
            // and the order that led to it.
            SCOPED_TRACE(std::string(c.type) + " " + c.missing + (type_first ? ", type first" : ", type last"));
            kavr_test::LogCapture quiet;
            const my_string type_line((std::string("DataType = ") + c.type).c_str());
            const my_string missing_line((std::string("MissingData = ") + c.missing).c_str());
            ProfileSettings p;
            // The defaults set DataType to 3, which is not DNA (0). When the type comes last, the
            // missing-data character is thus read while the profile does not yet describe DNA.
            p.set_defaults();
            // The list holds pointers to the two lines rather than copies, since the loop below
            // tells the lines apart by address.
            const std::vector<const my_string*> lines =
                type_first ? std::vector{&type_line, &missing_line} : std::vector{&missing_line, &type_line};
            for (const my_string* line : lines) {
                my_string upper = *line;
                upper.upper_in_place();
                // The address comparison picks the keyword that belongs to the line, in either
                // order. Comparing against a copy would label the type line as missing data.
                p.read_profile_line(line == &type_line ? K::LINE_DATA_TYPE : K::LINE_MISSING_DATA, *line, upper, 3);
            }
            EXPECT_EQ(p.MissingData, c.read);

            // The same row and order now go through the token readers on a separate profile, so
            // nothing the line reader stored can make this check pass.
            ProfileSettings token;
            token.set_defaults();
            // These streams hold what follows the keyword: a blank, the value and a line end, with
            // neither the keyword nor an equal sign.
            std::istringstream type_value(std::string(" ") + c.type + "\n");
            std::istringstream missing_value(std::string(" ") + c.missing + "\n");
            // Exactly one of the two guarded calls runs, so the type is read once, either before
            // or after the missing-data character.
            if (type_first) token.read_DataType(type_value);
            token.read_MissingData(missing_value);
            if (!type_first) token.read_DataType(type_value);
            EXPECT_EQ(token.MissingData, c.read);
        }
    }
}

}  // namespace
