// What a reader of a file says about its lines, kept as data (see said.h).
#include "foundation/said.h"

#include <ostream>
#include <utility>

#include "foundation/errors.h"
#include "foundation/markup_escape.h"

namespace {

// The innermost record of the thread.
thread_local SaidRecord* keeping = nullptr;

// Log and page output both depend on the quiet state, but the sentence is handed to keep_said
// either way. For the page, trailing newlines are cut: "bad value\n\n" goes out as "bad value",
// and a text of newlines alone becomes empty.
void say(Said::Kind kind, std::string_view file, long line, std::string_view words, std::string_view log_text,
         bool on_page) {
  std::ostream* log = said_quietly() ? nullptr : log_stream;
  if (log) {
    // A field width left pending on the stream would pad the text inserted next.
    log->width(0);
    *log << log_text << std::endl;
  }
  // The page takes no empty line after it: the report follows at once.
  if (on_page) page_line(log_text.substr(0, log_text.find_last_not_of('\n') + 1));
  // Said owns its strings, so the kept sentence outlives the views passed in.
  Said said;
  said.kind = kind;
  said.file = file;
  said.line = line;
  said.words = words;
  // Tests log_stream rather than log, so a quiet record still keeps the text the log would have
  // shown.
  if (log_stream) said.shown = log_text;
  keep_said(std::move(said));
}

std::string project_place(long line) { return "\tProject file, Line #" + std::to_string(line) + " : "; }

}  // namespace

// Both initialisers read the enclosing record, so they must run before the body replaces it.
SaidRecord::SaidRecord(Mode mode) : outer_(keeping), quiet_(mode == QUIET || (keeping && keeping->quiet_)) {
  keeping = this;
}

// Restoring the outer record is right only if records end in reverse order of creation, on the
// thread that made them.
SaidRecord::~SaidRecord() { keeping = outer_; }

bool said_quietly() { return keeping && keeping->quiet_; }

void keep_said(Said said) {
  // With no record alive the sentence is dropped here.
  if (keeping) keeping->said_.push_back(std::move(said));
}

void say_warning(std::string_view file, long line, std::string_view words, std::string_view log_text) {
  say(Said::WARNING_SENTENCE, file, line, words, log_text, false);
}

void say_error(std::string_view file, long line, std::string_view words, std::string_view log_text) {
  say(Said::ERROR_SENTENCE, file, line, words, log_text, true);
}

void say_project_warning(long line, std::string_view words) {
  say(Said::WARNING_SENTENCE, {}, line, words, project_place(line) + std::string(words), false);
}

void say_project_error(long line, std::string_view words) {
  say(Said::ERROR_SENTENCE, {}, line, words, project_place(line) + std::string(words), true);
}

void say_warning_on_page(std::string_view file, long line, std::string_view words, std::string_view log_text) {
  say(Said::WARNING_SENTENCE, file, line, words, log_text, true);
}

void say_project_warning_on_page(long line, std::string_view words) {
  say(Said::WARNING_SENTENCE, {}, line, words, project_place(line) + std::string(words), true);
}

void page_line(std::string_view text) {
  if (said_quietly()) return;
  if (std::ostream* page = message_log.echo_stream) {
    page->width(0);
    *page << html_escape(text) << std::endl;
  }
}
