// Tests of the older, token-based reader of the project file: every
// "[Profile]" keyword reader on accepted, refused and missing values (result,
// field and reports), the section reader, and Project::open on fixture
// projects as the file converter writes them (golden content and logs, also
// from CRLF copies), its failures, and the fixtures that the line reader
// reads too, which must give the same project.
#include "project/project.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/lexer.h"
#include "settings/run_globals.h"
#include "support/log_capture.h"
#include "support/project_dump.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::copy_as_crlf;
using kavr_test::LogCapture;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

namespace {

// Writes a double with the stream's default six significant digits, so small values stay visible:
// 1e-5 gives "1e-05" and 0.0001 gives "0.0001", where std::to_string would cut 1e-7 to "0.000000".
std::string fmt(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The field a keyword sets, as text.
std::string field_of(const ProfileSettings& p, const std::string& keyword)
{
    // Keywords are compared in lower case, as the tables spell them. A keyword with no line here
    // falls through to the empty text at the end, which the refused rows "samplename" and
    // "compdistmatrix" expect as their field.
    if (keyword == "title") return p.Title.text;
    if (keyword == "nbsamples") return std::to_string(p.NbSamples);
    if (keyword == "nbgroups") return std::to_string(p.NbGroups);
    if (keyword == "genotypicdata") return std::to_string(p.GenotypicData);
    if (keyword == "datatype") return std::to_string(p.DataType);
    // Shown as a character code, so that separators without a visible glyph can stand in the
    // table: tab is 9, a space 32 and no separator 0.
    if (keyword == "locusseparator") return std::to_string(static_cast<int>(p.LocusSeparator));
    if (keyword == "nbloci" || keyword == "locilabels") {
        // The count comes first and the labels follow, so one text checks both: "3: a b c" when
        // labels were read, "3:" when there are none. The null test in the loop is needed because
        // a count can be set while no label array exists.
        std::string text = std::to_string(p.NbLoci) + ":";
        for (int i = 0; p.LociLabels && i < p.NbLoci; ++i) text += std::string(" ") + p.LociLabels[i].text;
        return text;
    }
    if (keyword == "usedhapllist") return p.UsedHaplList.text;
    if (keyword == "missingdata") return std::string(1, p.MissingData);
    if (keyword == "locuslisting") return std::to_string(p.LocusListing);
    if (keyword == "individuallevel") return std::to_string(p.IndividualLevel);
    if (keyword == "interleave") return std::to_string(p.Interleave);
    if (keyword == "frequency") return std::to_string(p.Frequency);
    if (keyword == "gameticphase") return std::to_string(p.GameticPhase);
    if (keyword == "recessivedata") return std::to_string(p.RecessiveData);
    // The allele is shown together with the recessive flag because a refused allele must also
    // switch the flag off: "000/1" when accepted, "null/0" when refused.
    if (keyword == "recessiveallele") return std::string(p.RecessiveAllele.text) + "/" + std::to_string(p.RecessiveData);
    if (keyword == "frequencythreshold") return fmt(p.FrequencyThreshold);
    if (keyword == "epsilonvalue") return fmt(p.EpsilonValue);
    return "";
}

// One call of the keyword dispatcher and all that it should leave behind. Result and log are
// independent: a warning can go with 1 (the default is taken and reading goes on) or with 0 (the
// caller stops), so a new row has to state both.
struct KeywordCase {
    const char* keyword;
    const char* value;  // what follows the "="
    int result;
    const char* field;
    const char* log;    // renumbered reports
};

// Builds one expected report as a string literal. n is the running number over all reports and k
// the number within its severity, so an error that follows a warning is REPORT(2, "ERROR", 1,
// ...). As the result is only adjacent literals, two REPORTs written one after the other join into
// a log of two lines.
#define REPORT(n, severity, k, function, text) \
    "   " #n " #[" severity " # " #k "] from function \"" function "\" : " text "\n"
// Shared by the rows in which NbLoci falls back to its default.
#define W81 REPORT(1, "WARNING", 1, "ProfileSettings::read_NbLoci()", "invalid value for \"NbLoci\": setting to default")
#define W82 \
    REPORT(1, "WARNING", 1, "ProfileSettings::read_LocusSeparator()", \
           "invalid value for \"LocusSeparator\": setting to default")
// The same error covers too few labels, a missing opening brace and a missing closing brace.
#define E76 REPORT(1, "ERROR", 1, "ProfileSettings::read_LociLabels()", "missing loci labels")

// Values start right after the "=", so a leading space is part of the case: "3" sets NbLoci, while
// " 3" gives the default with a warning. The label rows rely on the count of 3 that the test sets
// beforehand, hence "{ a b c d }" keeps three labels and "{ a b }" is an error. Rows with "[Data]"
// on the second line check that the next header is not taken as the value.
const KeywordCase keyword_cases[] = {
    {"title", " \"A title # with a hash\"\n", 1, "A title # with a hash", ""},
    {"title", " plain words\n", 1, "plain", ""},
    {"title", " \n[Data]\n", 0, "",
     REPORT(1, "ERROR", 1, "ProfileSettings::read_profile_id_content()", "unable to read project \"Title\"")},
    {"nbsamples", " 0\n", 1, "0", ""},
    {"nbsamples", " 7\n", 1, "7", ""},
    {"nbsamples", " -1\n", 0, "0",
     REPORT(1, "ERROR", 1, "ProfileSettings::read_profile_id_content()", "invalid value for \"NbSamples\"")},
    {"nbsamples", " many\n", 0, "0",
     REPORT(1, "ERROR", 1, "ProfileSettings::read_profile_id_content()", "missing value for \"NbSamples\"")},
    {"nbgroups", " 2\n", 1, "2", ""},
    {"nbgroups", " -2\n", 0, "0",
     REPORT(1, "ERROR", 1, "ProfileSettings::read_profile_id_content()", "invalid value for \"NbGroups\"")},
    {"nbgroups", "\n", 0, "0",
     REPORT(1, "ERROR", 1, "ProfileSettings::read_profile_id_content()", "missing value for \"NbGroups\"")},
    {"nbloci", "3\n", 1, "3:", ""},
    {"nbloci", " 3\n", 1, "0:", W81},
    {"nbloci", "12\n", 1, "0:", W81},
    {"genotypicdata", " 1\n", 1, "1", ""},
    {"genotypicdata", " 2\n", 1, "0",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_GenotypicData()",
            "invalid value assigned to \"GenotypicData: setting to default\"")},
    {"genotypicdata", " yes\n", 0, "0",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_GenotypicData()",
            "missing value for \"GenotypicData\": setting to default")},
    {"datatype", " \"dna\"\n", 1, "0", ""},
    {"datatype", " Frequency\n", 1, "4", ""},
    {"datatype", " MICROSATELLITE\n", 1, "3",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_DataType()",
            "invalid value assigned to \"DataType\": setting to default")},
    {"locusseparator", " /\n", 1, "47", ""},
    {"locusseparator", " tab\n", 1, "9", ""},
    {"locusseparator", " WhiteSpace\n", 1, "32", ""},
    {"locusseparator", " NONE\n", 1, "0", ""},
    {"locusseparator", " \\0\n", 1, "0", ""},
    {"locusseparator", " '|'\n", 1, "124", ""},
    {"locusseparator", " \"ab\"\n", 1, "32", W82},
    {"locusseparator", " x\n", 1, "32", W82},
    {"locilabels", " { L1 \"locus two\" L3 }\n", 1, "3: L1 locus two L3", ""},
    {"locilabels", " {\n  a\n  b\n  c\n}\n", 1, "3: a b c", ""},
    {"locilabels", " { a b c d }\n", 1, "3: a b c", ""},
    {"locilabels", " { a b }\n", 0, "3:", E76},
    {"locilabels", " a b c\n", 0, "3:", E76},
    {"locilabels", " { a b c\n", 0, "3:", E76},
    {"usedhapllist", " \"mine\"\n", 1, "mine", ""},
    {"usedhapllist", " \n[Data]\n", 0, "NONE",
     REPORT(1, "WARNING", 1, "    ProfileSettings::read_UsedHaplList()",
            "missing value for \"UsedHaplList\": setting to default")},
    {"missingdata", " '-'\n", 1, "-", ""},
    {"missingdata", " \"N'\n", 1, "N", ""},
    {"missingdata", " -\n", 1, "?",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_MissingData()",
            "missing value for \"MissingData\": setting to default")},
    {"locuslisting", " one_by_one\n", 1, "1", ""},
    {"locuslisting", " wide\n", 1, "0",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_LocusListing()",
            "invalid value for \"LocusListing\": setting to default")},
    {"locuslisting", " \n", 1, "0",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_LocusListing()",
            "missing value for \"LocusListing\": setting to default")},
    {"individuallevel", " 1\n", 1, "1", ""},
    {"individuallevel", " 3\n", 1, "0",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_IndividualLevel()",
            "invalid value for \"IndividualLevel\": setting to default")},
    {"individuallevel", " x\n", 0, "0",
     REPORT(1, "ERROR", 1, "ProfileSettings::read_IndividualLevel()", "missing value for \"IndividualLevel\"")},
    {"interleave", " 1\n", 1, "1", ""},
    {"interleave", " x\n", 0, "0",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_Interleave()",
            "missing value for \"Interleave\": setting to default")},
    {"frequency", " rel\n", 1, "1", ""},
    {"frequency", " relative\n", 1, "0",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_Frequency()", "invalid value for \"Frequency\": setting to default")},
    {"frequency", "\n", 0, "0",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_Frequency()", "invalid value for \"Frequency\": setting to default")},
    {"gameticphase", " 0\n", 1, "0", ""},
    {"gameticphase", " 2\n", 1, "1",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_GameticPhase()",
            "invalid value for \"GameticPhase\": setting to default")},
    {"gameticphase", " x\n", 0, "1",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_GameticPhase()",
            "missing value for \"GameticPhase\": setting to default")},
    {"recessivedata", " Yes\n", 1, "0", ""},
    {"recessivedata", " Y\n", 1, "1", ""},
    {"recessivedata", " 1\n", 1, "1", ""},
    {"recessivedata", "\n", 1, "0", ""},
    {"recessiveallele", " \"000\"\n", 1, "000/1", ""},
    {"recessiveallele", " \"a b\"\n", 1, "null/0",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_RecessiveAllele()",
            "invalid recessive allele, switching off recessive data")},
    {"frequencythreshold", " 1.0e-5\n", 1, "1e-05", ""},
    {"frequencythreshold", " 0.001\n", 1, "0.001", ""},
    {"frequencythreshold", " 2.0\n", 0, "1e-05",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_freq_threshold()",
            "invalid frequency threshold value, restoring default (1e-5)")},
    {"epsilonvalue", " 0.5\n", 1, "0.5", ""},
    {"epsilonvalue", " 0\n", 0, "1e-07",
     REPORT(1, "WARNING", 1, "ProfileSettings::read_eps_val", "invalid epsilon value, restoring default (1e-7)")},
    {"samplename", " \"pop\"\n", 0, "",
     REPORT(1, "ERROR", 1, "ProfileSettings::read_profile_id_content()", "invalid keyword in section [Profile]")},
    {"compdistmatrix", " 1\n", 0, "",
     REPORT(1, "ERROR", 1, "ProfileSettings::read_profile_id_content()", "invalid keyword in section [Profile]")},
};

// Each row is read on its own through read_profile_id_content(), the dispatcher that the section
// reader's reports also name, and is then checked by result, field and log.
TEST(ProfileTokenReader, EveryKeywordReaderOnGoodBadAndMissingValues)
{
    for (const KeywordCase& c : keyword_cases) {
        SCOPED_TRACE(std::string(c.keyword) + " =" + c.value);
        // A new profile for each row, so that no row can pass on a value set by an earlier one.
        ProfileSettings profile;
        // The labels need their count first; the recessive allele switches
        // the recessive data off when it is refused.
        profile.NbLoci = 3;
        if (std::string(c.keyword) == "recessiveallele") profile.RecessiveData = 1;
        // The preset count of 3 would make the accepted row "3" pass even if nothing were read, so
        // the count starts at 0 here.
        if (std::string(c.keyword) == "nbloci") profile.NbLoci = 0;
        // The stream begins where get_keyword() leaves it, just after the "=".
        std::istringstream in(c.value);
        LogCapture log;
        EXPECT_EQ(profile.read_profile_id_content(in, c.keyword), c.result);
        EXPECT_EQ(field_of(profile, c.keyword), c.field);
        // Renumbered from 1, so the expected text does not depend on reports made by earlier rows
        // or tests.
        EXPECT_EQ(log.renumbered(), c.log);
    }
}

// The label array has as many entries as the count it was read with. If it survived a larger
// count, a loop up to NbLoci would run past its end: here two labels would be read as three.
TEST(ProfileTokenReader, NewLocusCountDropsTheLabels)
{
    ProfileSettings profile;
    std::istringstream in("NbLoci=2\nLociLabels = { a b }\nNbLoci=3\n");
    my_string keyword;
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        // Asserted, because after a failed search the keyword would not be the one of this line
        // and the checks below would mean nothing.
        ASSERT_TRUE(get_keyword(in, keyword));
        ASSERT_EQ(profile.read_profile_id_content(in, keyword), 1);
        // After the second line the labels must be there. Without this check the final null test
        // would also pass if they had never been read.
        if (i == 1) {
            ASSERT_NE(profile.LociLabels, nullptr);
        }
    }
    // Three loci and no labels: a copy reads no label beyond the two made.
    EXPECT_EQ(profile.NbLoci, 3);
    EXPECT_EQ(profile.LociLabels, nullptr);
    // The copy must cope with a count of 3 and no array, and must not make labels of its own.
    ProfileSettings copy(profile);
    EXPECT_EQ(copy.LociLabels, nullptr);
}

// The whole profile of a section, one field a line.
std::string profile_fields(const ProfileSettings& p)
{
    std::string text;
    // The expected text in the section test follows this order. The labels and the recessive flag
    // have no entry of their own, since "nbloci" and "recessiveallele" already show them.
    for (const char* k : {"title", "nbsamples", "nbgroups", "nbloci", "genotypicdata", "datatype", "locusseparator",
                          "usedhapllist", "missingdata", "locuslisting", "individuallevel", "interleave", "frequency",
                          "gameticphase", "recessiveallele", "frequencythreshold", "epsilonvalue"})
        text += std::string(k) + " " + field_of(p, k) + "\n";
    return text;
}

// Reads one section with every profile keyword in it, along with comments, indentation, a blank
// line and a keyword in capitals, and expects no report at all.
TEST(ProfileTokenReader, SectionReadsEveryKeywordAndStopsAtTheNextHeader)
{
    // Two details of this text matter: NbLoci stands before LociLabels, which needs the count, and
    // its value follows the "=" without a space, since " 2" would give the default and a warning.
    std::istringstream in(
        "# comment before the section\n"
        "[Profile]\n"
        "  Title = \"Whole profile\"   # a comment\n"
        "  NbSamples = 2\n"
        "  NBGROUPS = 1\n"
        "  NbLoci=2\n"
        "  LociLabels = { first second }\n"
        "  GenotypicData = 1\n"
        "  DataType = MICROSAT\n"
        "  LocusSeparator = :\n"
        "  UsedHaplList = \"list\"\n"
        "  MissingData = 'N'\n"
        "  LocusListing = TABLE\n"
        "  IndividualLevel = 1\n"
        "  Interleave = 0\n"
        "  Frequency = REL\n"
        "  GameticPhase = 0\n"
        "  RecessiveData = YES\n"
        "  RecessiveAllele = \"x\"\n"
        "  FrequencyThreshold = 0.0001\n"
        "  EpsilonValue = 0.01\n"
        "\n"
        "[Data]\n");
    ProfileSettings profile;
    LogCapture log;
    ASSERT_EQ(profile.get_profile_settings(in), 1);
    EXPECT_EQ(log.renumbered(), "");
    // Most values differ from the defaults, so a line that was skipped would show. The words
    // appear as their codes: MICROSAT is 2, ":" is 58, TABLE is 0 and REL is 1.
    EXPECT_EQ(profile_fields(profile),
              "title Whole profile\nnbsamples 2\nnbgroups 1\nnbloci 2: first second\ngenotypicdata 1\n"
              "datatype 2\nlocusseparator 58\nusedhapllist list\nmissingdata N\nlocuslisting 0\n"
              "individuallevel 1\ninterleave 0\nfrequency 1\ngameticphase 0\nrecessiveallele x/1\n"
              "frequencythreshold 0.0001\nepsilonvalue 0.01\n");
    // The header that ends the section must stay in the stream, since whoever reads the next
    // section has to find it.
    EXPECT_EQ(in.peek(), '[');
}

// A missing-data value without its quotation marks gives the default, and the
// profile goes on with the next keyword, also when the value is missing.
TEST(ProfileTokenReader, MissingDataWithoutQuotationMarksLeavesTheNextKeywordsRead)
{
    // Six ways to have no quoted value: bare, bare with a comment, nothing, blanks only, and a
    // quotation mark on one side only.
    for (const char* value : {" ?", " ? # default", "", "  \t", " '?", " ?'"}) {
        SCOPED_TRACE(value);
        // NbSamples comes directly after the faulty line because it is the first thing lost if the
        // reader runs over the line end in search of a value. DNA is used for DataType because its
        // code 0 differs from the default 3.
        std::istringstream in(std::string("[Profile]\n  MissingData =") + value +
                              "\n  NbSamples = 2\n  DataType = DNA\n[Data]\n");
        ProfileSettings profile;
        // Starts from another character, so that the "?" checked below can only come from the
        // reader restoring the default.
        profile.MissingData = '-';
        LogCapture log;
        ASSERT_EQ(profile.get_profile_settings(in), 1);
        EXPECT_EQ(log.renumbered(), REPORT(1, "WARNING", 1, "ProfileSettings::read_MissingData()",
                                           "missing value for \"MissingData\": setting to default"));
        EXPECT_EQ(profile.MissingData, '?');
        EXPECT_EQ(profile.NbSamples, 2);
        EXPECT_EQ(profile.DataType, 0);
        EXPECT_EQ(in.peek(), '[');
    }
}

// Each text must make the section reader return 0. The logs show which level complained: the
// keyword's own reader, the section reader, or both in that order.
TEST(ProfileTokenReader, SectionFailures)
{
    struct Case {
        const char* text;
        const char* log;
    };
    const Case cases[] = {
        // A keyword of another section inside the profile: refused twice.
        {"[Profile]\n  NbSamples = 1\n  SampleName = \"pop\"\n[Data]\n",
         REPORT(1, "ERROR", 1, "ProfileSettings::read_profile_id_content()", "invalid keyword in section [Profile]")
             REPORT(2, "ERROR", 2, "ProfileSettings::get_profile_settings(ifstream& ifs",
                    "invalid keyword in section [Profile]")},
        // A word that is no keyword at all.
        {"[Profile]\n  Colour = blue\n",
         REPORT(1, "ERROR", 1, "ProfileSettings::get_profile_settings(ifstream& ifs",
                "invalid keyword in section [Profile]")},
        // A reader that fails.
        {"[Profile]\n  FrequencyThreshold = 2.0\n",
         REPORT(1, "WARNING", 1, "ProfileSettings::read_freq_threshold()",
                "invalid frequency threshold value, restoring default (1e-5)")
             REPORT(2, "ERROR", 1, "ProfileSettings::get_profile_settings(ifstream& ifs",
                    "invalid keyword in section [Profile]")},
        // No profile header: the search ends with the input, without a
        // report of its own; the project readers report the failure.
        {"[Data]\n  [[Samples]]\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        ProfileSettings profile;
        LogCapture log;
        EXPECT_EQ(profile.get_profile_settings(in), 0);
        EXPECT_EQ(log.renumbered(), c.log);
    }
}

const fs::path data_dir = fs::path(KAVR_TEST_DATA);
// Built from data_dir, so it has to stay below it: constants of one source file are initialised
// from top to bottom.
const fs::path token_dir = data_dir / "token";

// What the file converter has in place before it reads its project: the
// project's folder holds the external files, as the result folder does in a
// run.
void prepare(Project& project, const std::string& path)
{
    // CurrentProjectPath is a global shared by all tests, so it is set anew before each read.
    // snprintf cuts a path that is too long for the buffer and still terminates it.
    std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", path.c_str());
    project.set_output_names();
    // ProjectFolder is copied only after set_output_names() has run on the new path.
    std::snprintf(project.calc_settings.ResultFolder, sizeof project.calc_settings.ResultFolder, "%s",
                  project.calc_settings.ProjectFolder);
    project.profile.set_defaults();
    // The profile points into the same Project object, so the pointer holds only while that object
    // stays alive and in place.
    project.profile.RunSettings = &project.calc_settings;
}

// For both readers the preparation has to come before the read; content_lines() does the same by
// hand because it chooses the reader.
int open_project(Project& project, const std::string& path)
{
    prepare(project, path);
    return project.open();
}

// The project's content. External matrices are named by their paths: the
// fixtures' folder, which depends on the checkout, is shown as "<folder>/".
std::string content_of(Project& project)
{
    std::string text = kavr_test::describe(project);
    const std::string folder = project.calc_settings.ProjectFolder;
    // Replaces the folder wherever it occurs. The empty test prevents an endless loop, since an
    // empty text is found at position 0 every time. The loop ends because the replacement does not
    // contain the folder's path.
    for (std::size_t at; !folder.empty() && (at = text.find(folder)) != std::string::npos;)
        text.replace(at, folder.size(), "<folder>/");
    return text;
}

// Result, log and content of one read.
std::string open_transcript(const std::string& path)
{
    Project project;
    LogCapture log;
    // Set to a fixed 0 before the read, because the project's description has a line for it and a
    // reader may switch it on.
    project.calc_settings.ComputeDistanceMatrixAMOVA = 0;
    const int result = open_project(project, path);
    return "result " + std::to_string(result) + "\n-- log\n" + kavr_test::without_times(log.renumbered()) +
           "-- project\n" + content_of(project);
}

// When regenerating, the text is written first and then compared with itself, so that run passes
// and only the diff shows what changed. The temporary stream closes at the end of its statement,
// before the file is read back, and binary mode keeps the line ends as they are on every platform.
void check_golden(const std::string& actual, const std::string& golden_name)
{
    const fs::path golden = token_dir / "golden" / (golden_name + ".txt");
    // KAVR_REGENERATE_GOLDEN rewrites the golden text (read the diff before committing).
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << actual;
    EXPECT_EQ(actual, read_whole_file(golden));
}

// Each name stands for two files: the project "<name>.kzp" and its golden text "open_<name>.txt".
const char* const converter_projects[] = {"column_labels", "extern_samples", "extern_genotypes"};

TEST(TokenProjectReader, ConverterStyleProjects)
{
    TempFolder crlf;
    // The whole folder is copied, not just the project files, so that the external files they
    // refer to also have CRLF line ends.
    copy_as_crlf(token_dir, crlf.at(""));
    for (const char* name : converter_projects) {
        SCOPED_TRACE(name);
        const std::string file = std::string(name) + ".kzp";
        check_golden(open_transcript((token_dir / file).string()), std::string("open_") + name);
        // Compared directly rather than through check_golden(), so the CRLF copy can never rewrite
        // the golden text. It has to give the very text of the original.
        EXPECT_EQ(open_transcript(crlf.at(file)),
                  read_whole_file(token_dir / "golden" / ("open_" + std::string(name) + ".txt")));
    }
}

struct FaultCase {
    const char* name;
    int result;
};

// The transcript is joined in this order, so moving a row changes the golden file. Two of the
// fixtures are expected to open with result 1; for them the interest lies in the reports.
const FaultCase fault_cases[] = {
    {"missing_file", 0},           {"profile_samplename", 1},    {"no_sections", 0},
    {"structure_first", 0},        {"mantel_first", 0},          {"five_sections", 0},
    {"used_list_empty", 1},        {"sample_extern_parent", 0},  {"list_extern_absolute", 0},
    {"matrix_extern_climb", 0},    {"mantel_extern_absolute", 0}, {"misspelt_section", 0},
    {"matrix_after_samples", 0},   {"structure_after_mantel", 0},
};

// Opens each faulty project, checks its result at once and collects the reports of all of them
// into one golden text.
TEST(TokenProjectReader, EveryFaultGivesItsReports)
{
    std::string transcript;
    for (const FaultCase& c : fault_cases) {
        SCOPED_TRACE(c.name);
        Project project;
        LogCapture log;
        // An expectation and not an assertion: the loop must go on after a wrong result, or the
        // transcript would be cut short and could be written so when regenerating.
        EXPECT_EQ(open_project(project, (token_dir / "faults" / (std::string(c.name) + ".kzp")).string()), c.result);
        // The sentences name the fixture by its path, which depends on the checkout.
        std::string said = kavr_test::without_times(log.renumbered());
        // Ends in "/" and so is never empty, which is why the loop below needs no test for it.
        const std::string folder = (token_dir / "faults").string() + "/";
        for (std::size_t at; (at = said.find(folder)) != std::string::npos;)
            said.replace(at, folder.size(), "<faults>/");
        // The heading shows which project the reports belong to, and keeps a project without
        // reports visible.
        transcript += std::string("== ") + c.name + "\n" + said;
    }
    check_golden(transcript, "open_faults");
}

// A file read by both readers: the content of each, line by line.
std::vector<std::string> content_lines(const std::string& path, bool token_reader)
{
    Project project;
    LogCapture log;
    prepare(project, path);
    project.calc_settings.ComputeDistanceMatrixAMOVA = 0;
    // project.open() is the token reader and newOpen() the line reader. Everything before this
    // line is the same for both, so a difference in the lines comes from the reading.
    const int result = token_reader ? project.open() : project.newOpen();
    std::istringstream text("result " + std::to_string(result) + "\n" + content_of(project));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// Holds pointers only. In the table they point to literals, in the test to strings of the two line
// vectors, which must outlive the entry and stay unchanged.
struct Difference {
    const char* token_line;
    const char* line_reader_line;
};

// The differences are matched by position, so they must be listed in the order in which their
// lines appear in the content.
struct BothCase {
    const char* path;  // below tests/data
    std::vector<Difference> differences;
};

// An empty list demands identical content. To see how the counts differ, take "Coast" in
// microsat_genotypes: its one genotype k1 occurs twice, which makes size 4; the token reader
// counts 1 entry for the individual and the line reader 2 for its gene copies.
const BothCase both_cases[] = {
    {"token/both/dna_regions.kzp", {}},
    {"token/both/header_layouts.kzp", {}},
    {"token/both/standard_loci.kzp", {}},
    {"projects/frequency_rel.kzp", {}},
    {"projects/frequency_abs.kzp", {}},
    // The older matrix reader names an external matrix after its file.
    {"projects/rflp_extern.kzp",
     {{"distance matrix \"<folder>/extern/rflp_matrix.txt\", 3 labels, position 1: r1 r2 r3",
       "distance matrix \"site differences\", 3 labels, position 1: r1 r2 r3"}}},
    // Genotypes: the older reader counts individuals rather than gene copies,
    // keeps each data line whole after the count (the second without its
    // indentation); the line reader joins the words behind a separator. The
    // line reader's Mantel section asks for the AMOVA distances of FST.
    {"token/both/mantel_fst.kzp",
     {{"  #0 \"Lake\" MICROSAT size 2 entries 1", "  #0 \"Lake\" MICROSAT size 2 entries 2"},
      {"    i1 x1 \"120 204\" / \"122 204\"", "    i1 x1 \" 120 204\" / \" 122 204\""},
      {"  #1 \"River\" MICROSAT size 2 entries 1", "  #1 \"River\" MICROSAT size 2 entries 2"},
      {"    j1 x1 \"124 204\" / \"122 208\"", "    j1 x1 \" 124 204\" / \" 122 208\""},
      {"  #2 \"Coast\" MICROSAT size 2 entries 1", "  #2 \"Coast\" MICROSAT size 2 entries 2"},
      {"    k1 x1 \"120 206\" / \"120 206\"", "    k1 x1 \" 120 206\" / \" 120 206\""},
      {"compute AMOVA distances 0", "compute AMOVA distances 1"}}},
    {"projects/microsat_genotypes.kzp",
     {{"  #0 \"Lake\" MICROSAT size 4 entries 2", "  #0 \"Lake\" MICROSAT size 4 entries 4"},
      {"    i1 x1 \"120 204\" / \"122 204\"", "    i1 x1 \" 120 204\" / \" 122 204\""},
      {"    i2 x1 \"120 ?\" / \"120 206\"", "    i2 x1 \" 120 ?\" / \" 120 206\""},
      {"  #1 \"River\" MICROSAT size 2 entries 1", "  #1 \"River\" MICROSAT size 2 entries 2"},
      {"    j1 x1 \"124 204\" / \"122 208\"", "    j1 x1 \" 124 204\" / \" 122 208\""},
      {"  #2 \"Coast\" MICROSAT size 4 entries 1", "  #2 \"Coast\" MICROSAT size 4 entries 2"},
      {"    k1 x2 \"120 206\" / \"120 206\"", "    k1 x2 \" 120 206\" / \" 120 206\""},
      {"  #3 \"Island\" MICROSAT size 2 entries 1", "  #3 \"Island\" MICROSAT size 2 entries 2"},
      {"    m1 x1 \"126 210\" / \"124 204\"", "    m1 x1 \" 126 210\" / \" 124 204\""},
      {"compute AMOVA distances 0", "compute AMOVA distances 1"}}},
};

// Compares the two readers with each other instead of with a golden text, so a change to either
// one that alters the project shows here.
TEST(TokenProjectReader, FilesBothReadersAcceptGiveTheSameProject)
{
    for (const BothCase& c : both_cases) {
        SCOPED_TRACE(c.path);
        const std::string path = (data_dir / c.path).string();
        const std::vector<std::string> token = content_lines(path, true);
        const std::vector<std::string> line = content_lines(path, false);
        // Asserted because the loop below uses one index for both vectors. It also means that a
        // reader may change a line but not add or drop one.
        ASSERT_EQ(token.size(), line.size());
        EXPECT_EQ(token[0], "result 1");
        // Every line alike except the differences listed for the file, each
        // of which must show.
        std::vector<Difference> found;
        for (std::size_t i = 0; i < token.size(); ++i) {
            if (token[i] == line[i]) continue;
            found.push_back({token[i].c_str(), line[i].c_str()});
        }
        // Stops here when the numbers differ, since the next loop indexes both lists up to the
        // size of the first. A listed difference that no longer occurs fails here too.
        ASSERT_EQ(found.size(), c.differences.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            // Wrapped in std::string to compare the text; two const char pointers would be
            // compared by address.
            EXPECT_EQ(std::string(found[i].token_line), c.differences[i].token_line);
            EXPECT_EQ(std::string(found[i].line_reader_line), c.differences[i].line_reader_line);
        }
    }
}

}  // namespace
