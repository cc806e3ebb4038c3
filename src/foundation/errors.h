// The message log: the one process-wide `Errors` object, `message_log`,
// through which every part of the system reports a numbered message, the
// table of the 210 message texts, the severities and the exception thrown
// after a MEMORY report. The report lines go to the log stream `log_stream`,
// which `open_log_file` points at the project's log file and through which
// every part of the core writes its free log lines. Also holds
// `phase_batch_file_name`.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "foundation/array_vector.h"
#include "foundation/my_string.h"

// Borrowed: the log file's stream once a log has been opened, else null (free
// lines are then dropped). Constant-initialised, so usable from the static
// initialisation of any unit.
extern std::ostream* log_stream;

// Severities, chosen at each place that reports: a message number has none of
// its own.
constexpr int WARNING = 0;
constexpr int ERROR = 1;
constexpr int MEMORY = 2;
constexpr int INFO = 3;

// Thrown after a MEMORY report; the run driver's catch-all handler ends the
// run. A report of message 1 ("array out of bounds") is a bounds check that
// stops the run, no lack of memory, and throws OUT_OF_BOUNDS.
enum ExceptionType { OUT_OF_MEMORY = 0, OUT_OF_BOUNDS = 1 };

// What the handler that ends the run writes for the exception.
const char* exception_words(ExceptionType exception);

// Number of texts in the message table; valid message numbers are 0 to 209.
constexpr int MESSAGE_COUNT = 210;

class Errors {
public:
    int enabled;                             // 1 while reports are processed
    std::ofstream* log_file;                 // owned; made by the first open, reused after
    my_string log_path;                      // path of the last open; read by the result browser
    MY_TArrayAsVector<my_string> texts;      // the message table, entry n is message n
    std::ostream* echo_stream;               // borrowed: the result file during a project run
    // Why the last open left no log, as it follows the log's name in a
    // sentence: ": " and what has that name (": a pipe or a device has its
    // name"), else the system's words in brackets; empty when it opened or
    // nothing tells.
    std::string log_not_opened;

    Errors();
    ~Errors();
    Errors(const Errors&) = delete;
    Errors& operator=(const Errors&) = delete;

    // Opens (creating or emptying) the log file and makes it the log stream.
    void open_log_file(const char* path);
    // Flushes and closes the log file; the log stays enabled. 0 when a write
    // did not reach the file (a full disk, say), else 1.
    int close_log_file();
    // One report: a numbered line on the log stream, a short echo, and a
    // thrown ExceptionType after a MEMORY report.
    void print_message(int severity, my_string function_name, int number);
    // The same report made again where another reader passes it on: never
    // kept as said and never thrown after, a MEMORY one included.
    void pass_on_report(int severity, my_string function_name, int number);

private:
    // The numbered line and its echo; the line as the log shows it.
    std::string write_report(int severity, const my_string& function_name, int number);
};

// The process-wide counters of the log, never reset: the running message
// number and the count of each severity (indexed by severity) that the next
// report will carry. Read-only view.
struct MessageCounters {
    int running;
    int count[4];
};
MessageCounters message_counters();

// The one message log, and the path of the batch file of the last phase
// estimation run ("none" until one is written). Both are built before the
// globals of any unit that includes this header and destroyed after them.
extern Errors& message_log;
extern my_string& phase_batch_file_name;

// Builds the two objects above on first use and destroys them with the last
// user, as the standard streams are managed, so static initialisation order
// between units does not matter.
class ErrorsStatics {
public:
    ErrorsStatics();
    ~ErrorsStatics();
    ErrorsStatics(const ErrorsStatics&) = delete;
    ErrorsStatics& operator=(const ErrorsStatics&) = delete;
};
static const ErrorsStatics errors_statics_guard;
