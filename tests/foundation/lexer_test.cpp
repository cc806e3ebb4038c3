// Tests of the token lexer of the project format: the keyword tables, one
// table of small inputs per reader (result, value, what is left in the
// stream, and the exact log), and a token walk over a faulty project whose
// calls and log must match golden texts, for LF and CRLF copies alike.
#include "foundation/lexer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/log_capture.h"

namespace fs = std::filesystem;
using kavr_test::LogCapture;
using kavr_test::read_whole_file;

namespace {

const fs::path data_dir = fs::path(KAVR_TEST_DATA) / "lexer";

// The next character left in the stream, or "EOF".
std::string next_in(std::istream& in)
{
    const int c = in.peek();
    in.clear();
    return c == EOF ? "EOF" : std::string(1, static_cast<char>(c));
}

std::string error_line(const char* function_name, const char* text)
{
    return std::string("   1 #[ERROR # 1] from function \"") + function_name + "\" : " + text + "\n";
}

TEST(Lexer, KeywordTablesHoldTheFormatsNamesInOrder)
{
    std::string keywords;
    for (const my_string& k : project_keywords) keywords += std::string(k.text) + ",";
    EXPECT_EQ(keywords,
              "recessiveallele,datatype,distmat,distmatlabel,exthaplfile,frequency,genotypicdata,group,gameticphase,"
              "hapllabels,hapllistname,hapllist,individuallevel,interleave,labelposition,locilabels,locuslisting,"
              "locusseparator,matrixname,matrixsize,matrixdata,missingdata,nbgroups,nbloci,nbsamples,sampledata,"
              "samplename,samplesize,structurename,title,usedhapllist,recessivedata,compdistmatrix,frequencythreshold,"
              "epsilonvalue,distmatmantel,usedymatrixlabels,matrixnumber,ymatrix,ymatrixlabels,");
    std::string sections;
    for (const my_string& s : subsection_names) sections += std::string(s.text) + ",";
    EXPECT_EQ(sections, "distancematrix,haplotypedefinition,samples,structure,mantel,");

    const struct {
        const char* word;
        int result;
    } words[] = {{"title", 1}, {"ymatrixlabels", 1}, {"recessiveallele", 1}, {"Title", 0}, {"titles", 0}, {"", 0}};
    for (const auto& w : words) EXPECT_EQ(is_project_keyword(my_string(w.word)), w.result) << w.word;
}

struct StreamCase {
    std::string input;
    int result;
    const char* value;  // the string or character read, or what the variable keeps
    const char* next;   // what the stream has next
    std::string log;
};

const std::string refused_equal =
    " ** a_public::skip_comments_l_253:the character is not the expected one c:=\n" +
    error_line("skip_comments(ifstream& ifs) (\"=\")", "invalid character in input file");

// Runs every case through read, which calls one reader on the stream, shows
// what it read (or what its variable kept) in value and returns its result.
// Each case is read from a read-write and from a read-only string stream: the
// latter can give back only the character read last.
template <std::size_t N, class Read>
void check_cases(const StreamCase (&cases)[N], Read read)
{
    const auto check = [&](const StreamCase& c, std::istream& in) {
        LogCapture log;
        std::string value;
        EXPECT_EQ(read(in, value), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(next_in(in), c.next);
        EXPECT_EQ(log.renumbered(), c.log);
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.input);
        std::stringstream read_write(c.input);
        check(c, read_write);
        std::istringstream read_only(c.input);
        SCOPED_TRACE("std::istringstream");
        check(c, read_only);
    }
}

// Adapts a reader that fills a my_string, starting from the text "old".
template <class Reader>
auto string_reader(Reader reader)
{
    return [reader](std::istream& in, std::string& value) {
        my_string read = "old";
        const int result = reader(in, read);
        value = read.text;
        return result;
    };
}

TEST(Lexer, SkipCommentsStopsAtATokenStart)
{
    const StreamCase cases[] = {
        {"  # comment\n\t NbLoci", 1, "", "N", ""},
        {"#\n#\nA", 1, "", "A", ""},
        {"\r\n  \"x\"", 1, "", "\"", ""},
        {"   ", 0, "", "EOF", ""},
        {"  =x", 0, "", "x", refused_equal},
        {"{", 0, "", "EOF",
         " ** a_public::skip_comments_l_253:the character is not the expected one c:{\n" +
             error_line("skip_comments(ifstream& ifs) (\"{\")", "invalid character in input file")},
        // A comment of any length, also one beyond a line buffer.
        {"# " + std::string(120000, 'c') + "\nNbLoci", 1, "", "N", ""},
    };
    check_cases(cases, [](std::istream& in, std::string&) { return skip_comments(in); });
}

TEST(Lexer, GetKeywordReadsUpToTheEqualSign)
{
    const StreamCase cases[] = {
        {"  NbSamples =3", 1, "nbsamples", "3", ""},
        {"Title\t= x", 1, "title\t", " ", ""},
        {"}\n  NbLoci=2", 1, "nbloci", "2", ""},
        {"no equal sign\r\nNbLoci=1", 1, "no", "N", ""},
        {"[Data]", 0, "old", "[", ""},
        {"", 0, "*", "EOF", ""},
        {"  # nothing more\n", 0, "*", "EOF", ""},
        {"NbLoci", 0, "*", "EOF", ""},
        {"  = 3", 0, "*", " ", refused_equal},
    };
    check_cases(cases, string_reader(get_keyword));
}

TEST(Lexer, GetQstringReadsAQuotedTextACharacterOrAWord)
{
    const StreamCase cases[] = {
        {"  \"Two words\"   # comment\nX", 1, "Two words", " ", ""},
        {"\n  # comment\n  \"v\"", 1, "v", "EOF", ""},
        {"\"open\r\nNext", 1, "open", "N", ""},
        {"'?' x", 1, "?", " ", ""},
        {"''", 1, "", "EOF", ""},
        {"'ab' x", 0, "ab", " ", error_line("get_qstring(ifstream& ifs, my_string& s)", "unable to read a character in input file")},
        {"pop1}", 1, "pop1", "}", ""},
        {"last", 1, "last", "EOF", ""},
        {"pop1} x", 1, "pop1", "}", ""},
        {"pop3}\r\n", 1, "pop3", "}", ""},
        {"pop3} }", 1, "pop3", "}", ""},
        {"D:/data/x y", 1, "D:", "y", ""},
        {"h1\r\nh2", 1, "h1", "\n", ""},
        {"{", 0, "old", "{", ""},
        {"\"unclosed at the end", 0, "old", "EOF", ""},
        {"   ", 0, "old", "EOF", ""},
    };
    check_cases(cases, string_reader(get_qstring));
}

TEST(Lexer, GetNextSubsectionNumbersTheDoubleBracketHeaders)
{
    const StreamCase cases[] = {
        {"\n  [[Samples]]\n", 3, "samples", "EOF", ""},
        {"[[SAMPLES]]", 3, "samples", "EOF", ""},
        {"  [[Mantel]]  # x\r\nNext", 5, "mantel", "N", ""},
        {"}\n[[DistanceMatrix]]\n", 1, "distancematrix", "EOF", ""},
        // A "[" inside a comment is no header, also on consecutive comment lines.
        {"# see [[x]]\n#\n# [[y]]\n[[Structure]]", 4, "structure", "EOF", ""},
        {"\n  h1 2\n  }\n", 0, "old", "EOF", ""},
        {"[[Colours]]\n", 0, "colours", "EOF",
         error_line("get_next_subsection() (\"colours\"", "numerical error")},
        {"[[Samples", 0, "samples", "EOF", error_line("get_next_subsection()", "unable to read subsection id")},
        // Comments of any length before the header and after it.
        {"# " + std::string(200, 'c') + "\n[[Structure]]  # " + std::string(200, 'c') + "\nNext", 4, "structure",
         "N", ""},
        {"]]  # " + std::string(100, 'c') + "\n[[Mantel]]]", 5, "mantel", "EOF", ""},
    };
    check_cases(cases, string_reader(get_next_subsection));

    // No further header: 0 without a report, the stream left usable (e.g. for
    // a rewind).
    std::stringstream in("\n  h1 2\n  }\n");
    my_string name;
    EXPECT_EQ(get_next_subsection(in, name), 0);
    EXPECT_FALSE(in.fail());
}

TEST(Lexer, PositionAfterSectionFindsTheHeader)
{
    const std::string long_line = "  Title = \"" + std::string(90, 'x') + "\"\n";
    const struct {
        std::string input;
        const char* section;
        int result;
        const char* next;
        std::string log;
    } cases[] = {
        {"[Profile]\n  Title = \"x\"\n  NbSamples = 2\n[Data]\nrest", "data", 1, "\n", ""},
        {"# header\n[PROFILE]\n", "Profile", 1, "\n", ""},
        {"[Profile]\n  [[Samples]]\n", "samples", 0, "EOF", ""},
        {"[Profile]\n" + long_line + "[Data]\n", "data", 0, "x",
         error_line("position_after() (1)", "unable to find section in profile")},
        // The end of the input met at a token start is silent; met by the line
        // skip of a last line without line end, it is reported.
        {"[Profile]\n  NbSamples = 2\n", "data", 0, "EOF", ""},
        {"[Profile]\n  NbSamples = 2", "data", 0, "EOF",
         error_line("position_after() (1)", "unable to find section in profile")},
        {"[Profile]\n  = 3\n[Data]\n", "data", 0, " ", refused_equal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        LogCapture log;
        std::stringstream in(c.input);
        EXPECT_EQ(position_after_section(in, my_string(c.section)), c.result);
        if (!c.log.empty()) {
            EXPECT_FALSE(in.fail());
        }
        EXPECT_EQ(next_in(in), c.next);
        EXPECT_EQ(log.renumbered(), c.log);
    }

    // A stream that has already failed: reported, flags cleared.
    LogCapture log;
    std::stringstream in("[Data]\n");
    in.setstate(std::ios::failbit);
    EXPECT_EQ(position_after(in, my_string("data")), 0);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(log.renumbered(), error_line("position_after() (5)", "unable to find section in profile"));
}

TEST(Lexer, LineLevelReaders)
{
    const StreamCase rest_cases[] = {
        {"  # comment\nX", 1, "", "X", ""},
        {"  \r\nX", 1, "", "X", ""},
        {"", 1, "", "EOF", ""},
        {"  5\n", 0, "", "5", ""},
    };
    check_cases(rest_cases, [](std::istream& in, std::string&) { return skip_rest_of_line(in); });

    const StreamCase word_cases[] = {
        {"  TABLE\nX", 1, "table", "X", ""},
        {" One_by_one\r\nX", 1, "one_by_one", "\n", ""},
        {"  \nABS", 0, "old", "\n", ""},
        {" # ABS\n", 0, "old", "#", ""},
    };
    check_cases(word_cases, string_reader(get_word_on_line));

    const StreamCase int_cases[] = {
        {"12\n", 1, "12", "\n", ""},
        {"\t12", 1, "12", "EOF", ""},
        {" 12", 0, "-5", "1", ""},
        {"-1", 0, "-5", "1", ""},
        {"\n12", 0, "-5", "1", ""},
        {"", 0, "-5", "EOF", ""},
    };
    check_cases(int_cases, [](std::istream& in, std::string& value) {
        int read = -5;
        const int result = read_int_on_line(in, read);
        value = std::to_string(read);
        return result;
    });

    const StreamCase char_cases[] = {
        {" '?'", 1, "?", "EOF", ""},
        {"\"N'x", 1, "N", "x", ""},
        {"' '", 1, " ", "EOF", ""},
        {"?", 0, "-", "?", ""},
        {"'ab'", 0, "a", "a", ""},
        {"  \n'?'", 0, "-", "'", ""},
    };
    check_cases(char_cases, [](std::istream& in, std::string& value) {
        char read = '-';
        const int result = read_quoted_char(in, read);
        value = std::string(1, read);
        return result;
    });
}

// Walks a project file the way the token readers do and lists every call
// with its result and value.
std::string walk_tokens(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream calls;
    my_string keyword, value;
    calls << "position_after_section profile " << position_after_section(in, my_string("Profile")) << "\n";
    for (;;) {
        const int got = get_keyword(in, keyword);
        calls << "get_keyword " << got << " [" << keyword << "]\n";
        if (!got) {
            if (keyword.text == std::string("*") && !in.fail()) continue;
            break;
        }
        calls << "is_project_keyword " << is_project_keyword(keyword) << "\n";
        calls << "get_qstring " << get_qstring(in, value) << " [" << value << "]\n";
    }
    calls << "position_after_section data " << position_after_section(in, my_string("data")) << "\n";
    my_string name;
    calls << "get_next_subsection " << get_next_subsection(in, name) << " [" << name << "]\n";
    for (;;) {
        const int got = get_keyword(in, keyword);
        calls << "get_keyword " << got << " [" << keyword << "]\n";
        if (!got) break;
        const int read = get_qstring(in, value);
        calls << "get_qstring " << read << " [" << value << "]\n";
        if (!read && in.peek() == '{') {
            in.get();
            std::string block;
            while (get_qstring(in, value)) block += std::string(" ") + value.text;
            calls << "block" << block << " then '" << static_cast<char>(in.get()) << "'\n";
            calls << "skip_rest_of_line " << skip_rest_of_line(in) << "\n";
        }
    }
    name = "";
    calls << "get_next_subsection " << get_next_subsection(in, name) << " [" << name << "]\n";
    const int last = get_next_subsection(in, name);
    calls << "get_next_subsection " << last << " [" << name << "] failed " << in.fail() << "\n";
    return calls.str();
}

TEST(Lexer, FaultyProjectGivesTheGoldenCallsAndLogForLfAndCrlfFiles)
{
    const fs::path lf_file = data_dir / "faulty_tokens.txt";
    const fs::path crlf_file = fs::temp_directory_path() / "kavr_lexer_faulty_tokens_crlf.txt";
    kavr_test::write_crlf_copy(lf_file, crlf_file);
    const std::string golden_calls = read_whole_file(data_dir / "faulty_tokens.calls");
    const std::string golden_log = read_whole_file(data_dir / "faulty_tokens.log");
    for (const fs::path& file : {lf_file, crlf_file}) {
        SCOPED_TRACE(file.string());
        LogCapture log;
        EXPECT_EQ(walk_tokens(file), golden_calls);
        EXPECT_EQ(log.renumbered(), golden_log);
    }
    fs::remove(crlf_file);
}

}  // namespace
