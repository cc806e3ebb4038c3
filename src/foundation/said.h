// What a reader of a file says about its lines, kept as data: each sentence
// goes to the log as it always has, and while a SaidRecord lives it is kept
// with its place (file and line) and its words apart, in order with the
// numbered reports made meanwhile. Whoever passes a reader's refusal on (the
// converter, which names the user's file and line) takes it from here: no
// log text is ever read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Said {
  enum Kind { WARNING_SENTENCE, ERROR_SENTENCE, REPORT };
  Kind kind = WARNING_SENTENCE;
  // A sentence: the file it names, as the project names it (empty: the file
  // being read), its line (0: none) and its words without that place.
  std::string file;
  long line = 0;
  std::string words;
  // A report: its severity, message number and reporting function.
  int severity = 0;
  int number = 0;
  std::string function;
  // What the log shows for it, without the line end that follows (empty
  // where no log was written).
  std::string shown;
};

// Keeps what is said in its thread while it lives; records nest, the
// innermost keeps. A quiet record, and every record inside it, lets nothing
// out: no log line, no page line, no numbered report written or counted (a
// MEMORY report still throws), so that the window can judge lines by the
// run's readers while a run writes its log in another thread.
class SaidRecord {
 public:
  enum Mode { KEEP, QUIET };
  explicit SaidRecord(Mode mode = KEEP);
  ~SaidRecord();
  SaidRecord(const SaidRecord&) = delete;
  SaidRecord& operator=(const SaidRecord&) = delete;
  const std::vector<Said>& said() const { return said_; }

 private:
  friend void keep_said(Said said);
  friend bool said_quietly();
  std::vector<Said> said_;
  SaidRecord* outer_;
  bool quiet_;
};

// True while a quiet record lives in this thread: the log, the page and the
// report counters are not touched.
bool said_quietly();

// Writes `log_text` and a line end to the log stream, flushed, and keeps the
// sentence (`words` at `line` of `file`) as a warning or as the sentence of a
// refusal. `file` as the project names it; empty for the file being read.
// A refusal's sentence goes to the page too (page_line), above the report
// that follows it, whose words there would say no more than its number.
void say_warning(std::string_view file, long line, std::string_view words, std::string_view log_text);
void say_error(std::string_view file, long line, std::string_view words, std::string_view log_text);

// The same where the log shows the place as the line readers of projects
// write it: "\tProject file, Line #<line> : <words>".
void say_project_warning(long line, std::string_view words);
void say_project_error(long line, std::string_view words);
// Warnings that the page carries too, as a refusal's sentence.
void say_warning_on_page(std::string_view file, long line, std::string_view words, std::string_view log_text);
void say_project_warning_on_page(long line, std::string_view words);

// Writes the text and a line end to the page of the project being run (the
// message log's echo stream), when one is open, escaped for HTML: a sentence
// already in the log that the page carries too.
void page_line(std::string_view text);

// Keeps a report (called by the message log for each one).
void keep_said(Said said);
