// Tests of the keyword = value readers: one table of single lines per reader,
// and a walk over a small faulty [Profile] section whose log must match a
// golden text byte for byte, for LF and CRLF copies of the file alike.
#include "foundation/line_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "support/log_capture.h"

namespace fs = std::filesystem;
using kavr_test::LogCapture;
using kavr_test::read_whole_file;

namespace {

const fs::path data_dir = fs::path(KAVR_TEST_DATA) / "lexer";

// Head of the log text for a refused value. The number test expects it too, so a refused number is
// also logged under the name readStringContent; the reader's own sentence with the line number
// follows.
const std::string bad_value_report =
    "   1 #[WARNING # 1] from function \"readStringContent(...)\" : bad value assigned to keyword in project file\n";

struct StringCase {
    const char* line;
    int result;
    // Checked even when the result is 0: a refusal still overwrites the caller's text, so only the
    // result tells whether the value counts.
    const char* value;
    const char* log;
};

TEST(LineReaders, ReadStringContentTakesTheTextBetweenTheMarks)
{
    // Text behind the closing mark is ignored, so "Two" passes although villages follows it. In
    // 'It"s' the value starts after the double mark and no second one is found, which leaves s'
    // behind. Without any mark the value becomes all that follows "=", leading blank included, or
    // the whole line when "=" is missing too.
    const StringCase cases[] = {
        {"Title = \"Two villages\"", 1, "Two villages", ""},
        {"Title = \"Two\" villages", 1, "Two", ""},
        {"Title = 'Two villages'", 1, "Two villages", ""},
        {"Title = \"Two villages\"\r", 1, "Two villages", ""},
        {"Title = \"\"", 1, "", ""},
        // The double mark wins as soon as the value holds one.
        {"Title = 'It\"s'", 0, "s'",
         "\tProject file, Line #7 : Opened quote not closed after keyword 'Title'. Unable to assign value to key...\n"},
        {"Title = \"Two villages\r", 0, "Two villages",
         "\tProject file, Line #7 : Opened quote not closed after keyword 'Title'. Unable to assign value to key...\n"},
        {"Title = Two villages", 0, " Two villages", "\tProject file, Line #7 : No open quote after keyword 'Title'\n"},
        {"Title", 0, "Title", "\tProject file, Line #7 : No open quote after keyword 'Title'\n"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        // Starting from "old" shows that the reader replaces the text: two adjacent marks must end
        // in an empty value.
        my_string value = "old";
        EXPECT_EQ(readStringContent(my_string(c.line), value, "Title", 7), c.result);
        EXPECT_STREQ(value.text, c.value);
        EXPECT_EQ(log.renumbered(), c.result ? std::string() : bad_value_report + c.log);
    }
}

struct DoubleCase {
    const char* line;
    int result;
    // Checked after a refusal as well, since the reader stores what it could convert: 1 for "1e",
    // infinity for "1e999".
    double number;
    const char* why;  // the words after the keyword in the sentence of a refusal
};

TEST(LineReaders, ReadDoubleContentAcceptsOnlyAWholeFiniteDecimalNumber)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Nothing at all after "=" counts as 0, but blanks alone are refused. A number too small
    // becomes 0 and passes (1e-400), one too large does not (1e999). One final carriage return is
    // dropped, so "3\r" passes, while "3\r\r" keeps one and is refused for a trailing blank.
    const DoubleCase cases[] = {
        {"NbSamples = 3", 1, 3, ""},
        {"NbSamples=-2.5e-3", 1, -2.5e-3, ""},
        {"NbSamples=.5", 1, 0.5, ""},
        {"NbSamples=7.", 1, 7, ""},
        {"NbSamples=", 1, 0, ""},
        {"NbSamples=3\r", 1, 3, ""},
        {"NbSamples=1e-400", 1, 0, ""},
        {"NbSamples = 3 ", 0, 3, "\"3 \" holds blanks after the number \"3\": remove them"},
        {"NbSamples =   ", 0, 0, "only blanks follow \"=\": write the number"},
        {"NbSamples = 1e999", 0, inf, "\"1e999\" is beyond the largest number a run reads"},
        {"NbSamples = -1e999", 0, -inf, "\"-1e999\" is beyond the largest number a run reads"},
        {"NbSamples = 1e", 0, 1, "\"1e\" holds \"e\" after the number \"1\": write the number alone (a comment begins with \"#\")"},
        {"NbSamples = 0x10", 0, 0, "\"0x10\" holds \"x10\" after the number \"0\": write the number alone (a comment begins with \"#\")"},
        {"NbSamples = inf", 0, 0, "\"inf\" is no number: write it in digits"},
        {"NbSamples = -nan", 0, 0, "\"-nan\" is no number: write it in digits"},
        {"NbSamples = yes", 0, 0, "\"yes\" is no number: write it in digits"},
        {"NbSamples = 3 // c", 0, 3, "\"3 // c\" holds \"// c\" after the number \"3\": write the number alone (a comment begins with \"#\")"},
        {"NbSamples = 3\r\r", 0, 3, "\"3\\r\" holds blanks after the number \"3\": remove them"},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        double number = 99;
        EXPECT_EQ(readDoubleContent(my_string(c.line), number, "NbSamples", 4), c.result);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(log.renumbered(), c.result ? std::string()
                                             : bad_value_report + "\tProject file, Line #4 : Bad value after keyword "
                                                                  "'NbSamples': " + c.why + "\n");
        // number_refusal gets neither keyword nor line number, yet must return the very words the
        // log shows, and an empty text for an accepted line.
        EXPECT_EQ(number_refusal(my_string(c.line)), c.why);
    }
}

TEST(LineReaders, EqualSignCommentAndRawValue)
{
    {
        LogCapture log;
        EXPECT_EQ(checkForPresenceOfEqualSign(my_string("Title \"x\""), "Title", 12), 0);
        EXPECT_EQ(log.renumbered(),
                  "   1 #[WARNING # 1] from function \"checkForPresenceOfEqualSign(...)\" : missing '=' sign in keyword "
                  "definition in project file\n"
                  "\tProject file, Line #12 : Missing equal sign after keyword 'Title'\n");
    }
    {
        LogCapture log;
        // The result is the index of the first "=": six letters and a blank fill 0 to 6, so it is
        // 7, and the second "=" at 10 plays no part.
        EXPECT_EQ(checkForPresenceOfEqualSign(my_string("NbLoci = a=b"), "NbLoci", 1), 7);
        // A line that begins with "=" gives 0 too, but without a report.
        EXPECT_EQ(checkForPresenceOfEqualSign(my_string("= 3"), "", 2), 0);
        EXPECT_EQ(log.renumbered(), "");
    }

    // The cut falls at the first "#", even between quote marks. Blanks before it, or at the end of
    // a line without one, stay.
    const char* const comment_cases[][2] = {
        {"Title = \"a # b\"  # note", "Title = \"a "},
        {"# whole line", ""},
        {"NbLoci = 3  ", "NbLoci = 3  "},
    };
    for (const auto& c : comment_cases) {
        my_string line = c[0];
        strip_comment(line);
        EXPECT_STREQ(line.text, c[1]);
        // The cut has to shorten length along with the text, or the two would disagree for later
        // calls.
        EXPECT_EQ(line.length, static_cast<int>(std::string(c[1]).size()));
    }

    // The raw value keeps its blanks and quote marks and loses a final carriage return. The result
    // is 1 even without "=", where the whole line comes back, so checkForPresenceOfEqualSign has
    // to catch that case first.
    const char* const value_cases[][2] = {
        {"Frequency =  ABS  ", "  ABS  "},
        {"Frequency = \"REL\"\r", " \"REL\""},
        {"Frequency", "Frequency"},
        {"Frequency=", ""},
    };
    for (const auto& c : value_cases) {
        my_string value = "old";
        EXPECT_EQ(readValueContent(my_string(c[0]), value, "Frequency", 3), 1);
        EXPECT_STREQ(value.text, c[1]);
    }
}

// Reads a [Profile] section the way the line reader does, one line at a
// time, and lists what each keyword line gave. With keep_cr the lines reach
// the readers with the carriage return of a CRLF file still on them.
std::vector<std::string> walk_profile(const fs::path& file, bool keep_cr)
{
    std::vector<std::string> outcomes;
    // Binary mode keeps "\r\n" as two bytes on Windows too; text mode would remove the carriage
    // returns that keep_cr wants left on.
    std::ifstream in(file, std::ios::binary);
    my_string line;
    int line_number = 0;
    for (;;) {
        if (keep_cr) {
            std::string raw;
            if (!std::getline(in, raw)) break;
            line = raw.c_str();
        } else {
            // my_string::getline returns 1 with an empty text at the end of the stream, so the end
            // must be found before the call or the loop would not stop.
            if (in.peek() == EOF) break;
            line.getline(in);
        }
        // Counted before any line is skipped, so outcomes and log carry the file's own line
        // numbers.
        ++line_number;
        // Must come before the keyword search: a line that is all comment becomes empty and is
        // skipped, instead of offering its first word as a keyword.
        strip_comment(line);
        std::string keyword;
        for (const char* p = line.text; *p; ++p) {
            if (std::isalnum(static_cast<unsigned char>(*p))) keyword += *p;
            else if (!keyword.empty()) break;
        }
        // A "[" anywhere drops the line, which keeps section headings from being taken for
        // keywords.
        if (keyword.empty() || line.contains_char('[')) continue;

        std::string outcome = std::to_string(line_number) + " " + keyword + " ";
        if (!checkForPresenceOfEqualSign(line, keyword.c_str(), line_number)) {
            outcomes.push_back(outcome + "no '='");
            continue;
        }
        // Title and MissingData need quote marks and LocusSeparator is taken raw; every other
        // keyword, known or not, goes to the number reader.
        if (keyword == "Title" || keyword == "MissingData") {
            my_string value;
            const int ok = readStringContent(line, value, keyword.c_str(), line_number);
            outcome += std::to_string(ok) + " [" + value.text + "]";
        } else if (keyword == "LocusSeparator") {
            my_string value;
            const int ok = readValueContent(line, value, keyword.c_str(), line_number);
            outcome += std::to_string(ok) + " [" + value.text + "]";
        } else {
            double number = -1;
            const int ok = readDoubleContent(line, number, keyword.c_str(), line_number);
            char shown[32];
            std::snprintf(shown, sizeof shown, "%g", number);
            outcome += std::to_string(ok) + " " + shown;
        }
        outcomes.push_back(outcome);
    }
    return outcomes;
}

TEST(LineReaders, FaultyProfileGivesTheGoldenLogForLfAndCrlfFiles)
{
    const fs::path lf_file = data_dir / "faulty_profile.txt";
    const fs::path crlf_file = fs::temp_directory_path() / "kavr_lexer_faulty_profile_crlf.txt";
    kavr_test::write_crlf_copy(lf_file, crlf_file);
    const std::string golden = read_whole_file(data_dir / "faulty_profile.log");
    const std::vector<std::string> expected = {
        "2 Title 0 [Two villages ]",
        "3 NbSamples 1 2",
        "4 NbSamples 0 2",
        "5 NbSamples 0 inf",
        "6 NbSamples 0 -inf",
        "7 DataType no '='",
        "8 GenotypicData 0 0",
        "9 GameticPhase 1 0",
        "10 Title 1 [Upper valley]",
        "11 MissingData 0 [ ?]",
        "12 EpsilonValue 0 0",
        "13 FrequencyThreshold 1 1e-05",
        "14 LocusSeparator 1 [ NONE]",
        "16 Title 1 [Lower valley]",
        "17 Title 0 [s']",
    };

    const struct {
        const char* name;
        fs::path file;
        bool keep_cr;
    } readings[] = {
        {"LF", lf_file, false},
        {"CRLF, line read", crlf_file, false},
        {"CRLF, carriage returns left on the lines", crlf_file, true},
    };
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.name);
        LogCapture log;
        EXPECT_EQ(walk_profile(reading.file, reading.keep_cr), expected);
        EXPECT_EQ(log.renumbered(), golden);
    }
    fs::remove(crlf_file);
}

}  // namespace
