// Test support: catches what the message log and the free log lines write to
// the log stream while a test runs, and makes CRLF copies of LF fixtures.
//
// The log's counters are process-wide and never reset, and other suites
// report in the same process, so the caught text is renumbered from the
// counters read when the capture started: it reads as if its reports were
// the first ones since program start ("   1 #[WARNING # 1] ..."), which is
// what the golden texts hold.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "support/temp_folder.h"

namespace kavr_test {

inline std::string read_whole_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Whether `part` occurs in `text` (a log, a page, what a program printed), and
// how many times, overlapping occurrences counted.
inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
inline int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Writes a copy of the LF text file source with CRLF line ends to target.
inline void write_crlf_copy(const std::filesystem::path& source, const std::filesystem::path& target)
{
    std::ofstream(target, std::ios::binary) << crlf_lines(read_whole_file(source));
}

// Compares a written text with its golden file; with KAVR_REGENERATE_GOLDEN set the golden file is rewritten
// instead (read the diff before committing).
inline void expect_golden_file(const std::string& actual, const std::filesystem::path& golden)
{
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << actual;
    EXPECT_EQ(actual, read_whole_file(golden)) << golden.string();
}

class LogCapture {
public:
    // Reports go to a string stream while the capture lives; the log's own
    // file is left alone, so no other suite finds it changed.
    LogCapture()
        : saved_enabled_(message_log.enabled), saved_stream_(log_stream),
          saved_echo_(message_log.echo_stream), before_(message_counters())
    {
        message_log.enabled = 1;
        message_log.echo_stream = nullptr;
        log_stream = &lines_;
    }

    ~LogCapture()
    {
        message_log.enabled = saved_enabled_;
        log_stream = saved_stream_;
        message_log.echo_stream = saved_echo_;
    }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything written to the log so far, as written.
    std::string text() const { return lines_.str(); }
    void clear() { lines_.str(""); }

    // The same, renumbered as if its reports were the first since start.
    std::string renumbered() const { return renumber(lines_.str()); }

private:
    // Out of line, with <regex>, in log_capture.cpp: instantiated in every
    // test file, the regex machinery and its sanitizer data would be too.
    std::string renumber(const std::string& log) const;

    int saved_enabled_;
    std::ostream* saved_stream_;
    std::ostream* saved_echo_;
    MessageCounters before_;
    std::ostringstream lines_;
};

}  // namespace kavr_test
