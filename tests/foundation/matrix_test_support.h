// Shared by the matrix tests: routes the message log and the log stream into
// a string for the length of one test, and restores both afterwards.
#pragma once

#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

#include "foundation/errors.h"
#include "run/batch_streams.h"

class LogCapture {
 public:
  LogCapture()
      : saved_enabled_(message_log.enabled), saved_echo_(message_log.echo_stream),
        saved_stream_(global_streams.LogStream) {
    message_log.enabled = 1;
    message_log.echo_stream = nullptr;
    global_streams.LogStream = &lines_;
  }
  ~LogCapture() {
    message_log.enabled = saved_enabled_;
    message_log.echo_stream = saved_echo_;
    global_streams.LogStream = saved_stream_;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return lines_.str(); }
  void clear() { lines_.str(""); }

 private:
  int saved_enabled_;
  std::ostream* saved_echo_;
  std::ostream* saved_stream_;
  std::ostringstream lines_;
};

inline std::string read_golden(const std::string& name) {
  std::ifstream in(std::string(KAVR_TEST_DATA) + "/matrices/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
