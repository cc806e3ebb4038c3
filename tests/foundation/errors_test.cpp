// Tests of the message log: the message table, the report and echo lines, the
// log file's states (disabled, open, closed, failed open) and the numbering
// that goes on across projects.
//
// The counters are process-wide and never reset, and other suites may report
// in the same process, so every expectation is built from the counters read
// just before. Golden files write those numbers as placeholders: {run+k} is
// the running number read before plus k, right-aligned in 4 columns;
// {WARNING+k}, {ERROR+k}, {MEMORY+k}, {INFO+k} are the severity counts plus k.
#include "foundation/errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "foundation/said.h"


namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string padded(int n)
{
    char field[16];
    std::snprintf(field, sizeof field, "%4d", n);
    return field;
}

// Replaces the placeholders of a golden text by the numbers that follow `before`.
std::string expand(const std::string& golden, const MessageCounters& before)
{
    static const std::regex placeholder(R"(\{(run|WARNING|ERROR|MEMORY|INFO)\+(\d+)\})");
    std::string out;
    auto last = golden.cbegin();
    for (std::sregex_iterator it(golden.begin(), golden.end(), placeholder), end; it != end; ++it) {
        const std::smatch& m = *it;
        out.append(last, m[0].first);
        const std::string name = m[1].str();
        const int k = std::stoi(m[2].str());
        if (name == "run") out += padded(before.running + k);
        else if (name == "WARNING") out += std::to_string(before.count[WARNING] + k);
        else if (name == "ERROR") out += std::to_string(before.count[ERROR] + k);
        else if (name == "MEMORY") out += std::to_string(before.count[MEMORY] + k);
        else out += std::to_string(before.count[INFO] + k);
        last = m[0].second;
    }
    out.append(last, golden.cend());
    return out;
}

bool same_counters(const MessageCounters& a, const MessageCounters& b)
{
    return a.running == b.running && a.count[0] == b.count[0] && a.count[1] == b.count[1] &&
           a.count[2] == b.count[2] && a.count[3] == b.count[3];
}

// A fresh temporary folder per test, removed afterwards; the log stream is
// put back as it was, since it is shared by the whole process.
class MessageLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() /
                 ("kavr_errors_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        saved_log_stream = log_stream;
    }
    void TearDown() override
    {
        log_stream = saved_log_stream;
        fs::remove_all(folder);
    }

    fs::path folder;
    std::ostream* saved_log_stream = nullptr;
};

TEST(MessageTable, HoldsTheTextsInOrder)
{
    std::ifstream golden(std::string(KAVR_TEST_DATA) + "/errors/messages.txt", std::ios::binary);
    ASSERT_TRUE(golden.is_open());
    Errors log;
    ASSERT_EQ(log.texts.item_count, MESSAGE_COUNT);
    // Made with upper bound 200 and step 10: it grew once while being filled.
    EXPECT_EQ(log.texts.limit, 211);
    std::string line;
    for (int n = 0; n < MESSAGE_COUNT; ++n) {
        ASSERT_TRUE(std::getline(golden, line)) << "golden ends before message " << n;
        EXPECT_EQ(std::string(log.texts.slots[n].text), line) << "message " << n;
        EXPECT_EQ(std::string(message_log.texts.slots[n].text), line) << "message " << n;
    }
    EXPECT_FALSE(std::getline(golden, line));
}

TEST(MessageTable, NewLogIsDisabledAndEmpty)
{
    Errors log;
    EXPECT_EQ(log.enabled, 0);
    EXPECT_EQ(log.log_file, nullptr);
    EXPECT_EQ(log.echo_stream, nullptr);
    EXPECT_EQ(log.log_path.length, 0);
    EXPECT_STREQ(phase_batch_file_name.text, "none");
}

// The run of one project: log opened in the result folder, reports echoed into
// the result file, free lines between them, and a MEMORY report that throws
// after its line and echo are written and flushed.
TEST_F(MessageLogTest, ProjectRunWritesLogAndEcho)
{
    const fs::path project = folder / "demo.kzp";
    fs::create_directories(folder / "demo.res");
    const std::string log_path = (folder / "demo.res" / "Kavrelin_log.txt").string();
    std::ostringstream echo;

    const MessageCounters before = message_counters();
    message_log.open_log_file(log_path.c_str());
    ASSERT_EQ(message_log.enabled, 1);
    EXPECT_EQ(log_stream, message_log.log_file);
    EXPECT_STREQ(message_log.log_path.text, log_path.c_str());
    message_log.echo_stream = &echo;

    message_log.print_message(WARNING, "checkForPresenceOfEqualSign(...)", 188);
    message_log.print_message(ERROR, "Population::read_gametic_data()", 151);
    *log_stream << "\tProject file, Line #12\n";
    message_log.print_message(INFO, "Project::newOpen()", 129);
    message_log.print_message(WARNING, "", 164);
    EXPECT_THROW(message_log.print_message(MEMORY, "TPhenotype::set_pseudo_hapl()", 0), ExceptionType);

    // Read before closing: every line is flushed as it is written.
    const std::string golden_dir = std::string(KAVR_TEST_DATA) + "/errors/";
    EXPECT_EQ(read_file(log_path), expand(read_file(golden_dir + "project_log.txt"), before));
    EXPECT_EQ(echo.str(), expand(read_file(golden_dir + "project_echo.txt"), before));

    message_log.echo_stream = nullptr;
    message_log.close_log_file();
    EXPECT_EQ(read_file(log_path), expand(read_file(golden_dir + "project_log.txt"), before));

    // Back to the state of program start for the suites that follow.
    delete message_log.log_file;
    message_log.log_file = nullptr;
    message_log.enabled = 0;
    message_log.log_path = "";
}

// Names, counts and lines quoted from a user's file reach the log with their
// control bytes and a byte-order mark escaped, whoever writes them: a report's
// function name, a sentence written whole or piece by piece; the log's own tabs
// and line ends stay.
TEST_F(MessageLogTest, ControlBytesReachTheLogEscaped)
{
    Errors log;
    const std::string path = (folder / "Kavrelin_log.txt").string();
    log.open_log_file(path.c_str());
    ASSERT_EQ(log.enabled, 1);
    const MessageCounters before = message_counters();
    log.print_message(ERROR, "Population::read_gametic_data() (Hapl h\x1b" "3)", 145);
    *log_stream << std::string("\tProblem reading haplotype frequency (\"\x1b" "2\") on line 43\r\n");
    *log_stream << "\tThe label \"" << std::string("\xEF\xBB\xBFh1") << "\" names " << '\x07' << 'n' << '\x7f'
                << "o haplotype \xC3\xA9\t\x01" << std::endl;
    log.close_log_file();
    EXPECT_EQ(read_file(path), expand(read_file(std::string(KAVR_TEST_DATA) + "/errors/escaped_log.txt"), before));
}

TEST_F(MessageLogTest, FirstErrorAfterThreeWarnings)
{
    Errors log;
    std::ostringstream lines;
    log.enabled = 1;
    log_stream = &lines;
    const MessageCounters before = message_counters();
    for (int k = 0; k < 3; ++k) log.print_message(WARNING, "f()", 1);
    log.print_message(ERROR, "g()", 2);
    const std::string expected =
        expand("{run+3} #[ERROR # {ERROR+0}] from function \"g()\" : ill-defined genetic structure\n", before);
    const std::string all = lines.str();
    ASSERT_GE(all.size(), expected.size());
    EXPECT_EQ(all.substr(all.size() - expected.size()), expected);
    const MessageCounters after = message_counters();
    EXPECT_EQ(after.running, before.running + 4);
    EXPECT_EQ(after.count[WARNING], before.count[WARNING] + 3);
    EXPECT_EQ(after.count[ERROR], before.count[ERROR] + 1);
    EXPECT_EQ(after.count[MEMORY], before.count[MEMORY]);
    EXPECT_EQ(after.count[INFO], before.count[INFO]);
}

// The second project of a batch gets a new, empty log whose numbering follows
// the first; reopening a path empties it.
TEST_F(MessageLogTest, SecondProjectContinuesNumbering)
{
    Errors log;
    const std::string first = (folder / "first_log.txt").string();
    const std::string second = (folder / "second_log.txt").string();
    { std::ofstream old(second); old << "left from an earlier run\n"; }

    const MessageCounters before = message_counters();
    log.open_log_file(first.c_str());
    log.print_message(WARNING, "a()", 31);
    log.close_log_file();
    log.open_log_file(second.c_str());
    log.print_message(INFO, "b()", 35);
    log.close_log_file();

    EXPECT_EQ(read_file(first), expand("{run+0} #[WARNING # {WARNING+0}] from function \"a()\" : haplotype already defined\n", before));
    EXPECT_EQ(read_file(second),
              expand("{run+1} #[INFO # {INFO+0}] from function \"b()\" : reading haplotype list in external file\n", before));
    EXPECT_EQ(log.log_file, log_stream);

    log.open_log_file(first.c_str());
    log.close_log_file();
    EXPECT_EQ(read_file(first), "");
}

// An open while the previous file is still open closes that file and opens the new one.
TEST_F(MessageLogTest, OpenWhileOpenSwitchesFiles)
{
    Errors log;
    const std::string first = (folder / "a.txt").string();
    const std::string second = (folder / "b.txt").string();
    const MessageCounters before = message_counters();
    log.open_log_file(first.c_str());
    log.print_message(ERROR, "x()", 126);
    log.open_log_file(second.c_str());
    EXPECT_EQ(log.enabled, 1);
    log.print_message(ERROR, "y()", 127);
    log.close_log_file();
    EXPECT_EQ(read_file(first), expand("{run+0} #[ERROR # {ERROR+0}] from function \"x()\" : unable to open project file\n", before));
    EXPECT_EQ(read_file(second), expand("{run+1} #[ERROR # {ERROR+1}] from function \"y()\" : unable to read Profile Settings\n", before));
}

// Before any open every report is ignored, MEMORY included.
TEST_F(MessageLogTest, DisabledLogIgnoresEverything)
{
    Errors log;
    std::ostringstream lines, echo;
    log_stream = &lines;
    log.echo_stream = &echo;
    const MessageCounters before = message_counters();
    for (int severity : {WARNING, ERROR, MEMORY, INFO}) EXPECT_NO_THROW(log.print_message(severity, "f()", 0));
    EXPECT_TRUE(same_counters(before, message_counters()));
    EXPECT_EQ(lines.str(), "");
    EXPECT_EQ(echo.str(), "");
}

// A log file that cannot be opened: said on the error stream, reports dropped
// uncounted, but a MEMORY report still throws so its caller does not go on.
TEST_F(MessageLogTest, FailedOpenDropsReportsButMemoryThrows)
{
    Errors log;
    std::ostringstream echo, diagnostics;
    log.echo_stream = &echo;
    const std::string bad = (folder / "no_such_folder" / "Kavrelin_log.txt").string();

    std::streambuf* saved_cerr = std::cerr.rdbuf(diagnostics.rdbuf());
    log.open_log_file(bad.c_str());
    std::cerr.rdbuf(saved_cerr);

    EXPECT_EQ(log.enabled, 0);
    EXPECT_STREQ(log.log_path.text, bad.c_str());
    EXPECT_EQ(log_stream, log.log_file);
    EXPECT_NE(diagnostics.str().find(bad), std::string::npos) << diagnostics.str();

    const MessageCounters before = message_counters();
    EXPECT_NO_THROW(log.print_message(WARNING, "f()", 3));
    EXPECT_THROW(log.print_message(MEMORY, "g()", 0), ExceptionType);
    EXPECT_TRUE(same_counters(before, message_counters()));
    EXPECT_EQ(echo.str(), "");
    EXPECT_FALSE(fs::exists(bad));

    // The next project's log opens normally on the same stream object.
    const std::string good = (folder / "Kavrelin_log.txt").string();
    log.open_log_file(good.c_str());
    EXPECT_EQ(log.enabled, 1);
    log.print_message(WARNING, "h()", 4);
    log.close_log_file();
    EXPECT_EQ(read_file(good),
              expand("{run+0} #[WARNING # {WARNING+0}] from function \"h()\" : missing file (Var A null distribution)\n", before));
}

// After close the log stays enabled: numbers move, the echo is written, MEMORY
// throws, and the lines are lost.
TEST_F(MessageLogTest, ClosedLogStillCountsEchoesAndThrows)
{
    Errors log;
    std::ostringstream echo;
    const std::string path = (folder / "Kavrelin_log.txt").string();
    log.open_log_file(path.c_str());
    log.close_log_file();
    log.echo_stream = &echo;

    const MessageCounters before = message_counters();
    log.print_message(INFO, "f()", 108);
    EXPECT_THROW(log.print_message(MEMORY, "g()", 0), ExceptionType);
    const MessageCounters after = message_counters();
    EXPECT_EQ(after.running, before.running + 2);
    EXPECT_EQ(after.count[INFO], before.count[INFO] + 1);
    EXPECT_EQ(after.count[MEMORY], before.count[MEMORY] + 1);
    EXPECT_EQ(echo.str(), expand(" #[INFO # {INFO+0}] : haplotype list is empty\n #[MEMORY # {MEMORY+0}] : not enough memory\n", before));
    EXPECT_EQ(read_file(path), "");
}

// A MEMORY report of message 1, "array out of bounds", is a bounds check that stops the run, no lack of memory:
// its exception and the words that end the run say so, also where the log could not be opened.
TEST_F(MessageLogTest, ABoundsCheckIsToldFromALackOfMemory)
{
    const std::string paths[] = {(folder / "Kavrelin_log.txt").string(),
                                 (folder / "no_such_folder" / "Kavrelin_log.txt").string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Errors log;
        std::ostringstream diagnostics;
        std::streambuf* saved_cerr = std::cerr.rdbuf(diagnostics.rdbuf());
        log.open_log_file(path.c_str());
        std::cerr.rdbuf(saved_cerr);
        for (const auto& [number, thrown] : {std::pair{0, OUT_OF_MEMORY}, std::pair{1, OUT_OF_BOUNDS}}) {
            try {
                log.print_message(MEMORY, "f()", number);
                ADD_FAILURE() << "no exception after message " << number;
            } catch (ExceptionType exception) {
                EXPECT_EQ(exception, thrown) << "message " << number;
            }
        }
        log.close_log_file();
    }
    EXPECT_STREQ(exception_words(OUT_OF_MEMORY), "Out of memory....");
    EXPECT_STREQ(exception_words(OUT_OF_BOUNDS),
                 "Array index out of bounds (a fault of the program, not a lack of memory)....");
}

// Numbers of five digits are written in full; formatting left on the streams
// by other writers does not change the layout.
TEST_F(MessageLogTest, NumberFieldAndStreamState)
{
    Errors log;
    log.enabled = 1;
    std::ostream discard(nullptr);
    log_stream = &discard;
    while (message_counters().running < 9999) log.print_message(INFO, "f()", 0);
    if (message_counters().running != 9999) GTEST_SKIP() << "other tests already used message 9999";

    std::ostringstream lines, echo;
    for (std::ostream* s : {static_cast<std::ostream*>(&lines), static_cast<std::ostream*>(&echo)}) {
        *s << std::left << std::hex << std::setfill('*');
        s->width(12);
    }
    log_stream = &lines;
    log.echo_stream = &echo;
    const MessageCounters before = message_counters();
    log.print_message(ERROR, "f()", 72);
    lines.width(12);
    echo.width(12);
    log.print_message(ERROR, "f()", 72);
    EXPECT_EQ(lines.str(), expand("9999 #[ERROR # {ERROR+0}] from function \"f()\" : no degrees of freedom left\n"
                                  "10000 #[ERROR # {ERROR+1}] from function \"f()\" : no degrees of freedom left\n",
                                  before));
    EXPECT_EQ(echo.str(), expand(" #[ERROR # {ERROR+0}] : no degrees of freedom left\n"
                                 " #[ERROR # {ERROR+1}] : no degrees of freedom left\n",
                                 before));
}

// Echo-only reports (no log stream): still counted and echoed, nothing
// crashes; numbers and severities outside the table read nothing outside it.
TEST_F(MessageLogTest, EchoWithoutLogStream)
{
    struct Case {
        int severity;
        int number;
        const char* echo;
    };
    const Case cases[] = {
        {WARNING, 206, " #[WARNING # {WARNING+0}] : sample included twice in a group\n"},
        {7, MESSAGE_COUNT, " #[ERROR # {ERROR+0}] : \n"},
        {-1, -1, " #[ERROR # {ERROR+0}] : \n"},
    };
    Errors log;
    log.enabled = 1;
    log_stream = nullptr;
    for (const Case& c : cases) {
        std::ostringstream echo;
        log.echo_stream = &echo;
        const MessageCounters before = message_counters();
        log.print_message(c.severity, "f()", c.number);
        EXPECT_EQ(message_counters().running, before.running + 1);
        EXPECT_EQ(echo.str(), expand(c.echo, before)) << "severity " << c.severity << ", message " << c.number;
    }
}

// A quiet record keeps what is said in its thread and lets nothing out: no
// log line, no echo, no count, a record made inside it quiet too; a MEMORY
// report still throws. Another thread meanwhile writes and counts as ever,
// and its words are not kept by this thread's record.
TEST_F(MessageLogTest, AQuietRecordLetsNothingOutOfItsThread)
{
    Errors log;
    log.enabled = 1;
    std::ostringstream lines, echo;
    log_stream = &lines;
    log.echo_stream = &echo;
    // The page of the run, where refusals' sentences go too.
    std::ostream* const page = message_log.echo_stream;
    message_log.echo_stream = &echo;
    const MessageCounters before = message_counters();
    std::vector<Said> kept, kept_inside;
    {
        const SaidRecord quiet(SaidRecord::QUIET);
        EXPECT_TRUE(said_quietly());
        log.print_message(WARNING, "f()", 3);
        say_project_error(7, "no number");
        say_warning_on_page({}, 8, "a warning", "\tWarning: a warning");
        page_line("a line of the page");
        {
            const SaidRecord inside;
            EXPECT_TRUE(said_quietly());
            say_project_warning(9, "inside");
            kept_inside = inside.said();
        }
        EXPECT_THROW(log.print_message(MEMORY, "g()", 0), ExceptionType);
        EXPECT_TRUE(same_counters(before, message_counters()));
        EXPECT_EQ(lines.str(), "");
        EXPECT_EQ(echo.str(), "");

        std::thread run([&] {
            EXPECT_FALSE(said_quietly());
            log.print_message(ERROR, "h()", 4);
            say_project_error(12, "in the run");
        });
        run.join();
        kept = quiet.said();
    }
    message_log.echo_stream = page;
    EXPECT_FALSE(said_quietly());
    EXPECT_EQ(message_counters().running, before.running + 1);
    EXPECT_EQ(lines.str(),
              expand("{run+0} #[ERROR # {ERROR+0}] from function \"h()\" : missing file (Var A null distribution)\n"
                     "\tProject file, Line #12 : in the run\n",
                     before));
    EXPECT_EQ(echo.str(), expand(" #[ERROR # {ERROR+0}] : missing file (Var A null distribution)\n"
                                 "\tProject file, Line #12 : in the run\n",
                                 before));
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].kind, Said::REPORT);
    EXPECT_EQ(kept[0].number, 3);
    EXPECT_EQ(kept[0].shown, "");
    EXPECT_EQ(kept[1].kind, Said::ERROR_SENTENCE);
    EXPECT_EQ(kept[1].line, 7);
    EXPECT_EQ(kept[1].words, "no number");
    EXPECT_EQ(kept[2].words, "a warning");
    EXPECT_EQ(kept[3].severity, MEMORY);
    ASSERT_EQ(kept_inside.size(), 1u);
    EXPECT_EQ(kept_inside[0].words, "inside");
}

// A log destroyed while its file is the log stream leaves no dangling stream behind.
TEST_F(MessageLogTest, DestroyedLogReleasesLogStream)
{
    {
        Errors log;
        const std::string path = (folder / "Kavrelin_log.txt").string();
        log.open_log_file(path.c_str());
        ASSERT_EQ(log_stream, log.log_file);
    }
    EXPECT_EQ(log_stream, nullptr);
}

}  // namespace
