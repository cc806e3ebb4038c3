// Test support: the masking of dates and timings (see time_masks.h).
#include "support/time_masks.h"

#include <regex>
#include <string>

namespace kavr_test {

// Swaps the dates and timings in a text for fixed placeholders by regex replacement, where several
// are chained each on the result of the one before. The placeholders hold no digits, so no later
// pattern matches inside one. The functions differ in the forms they match and in what they leave,
// so a golden text fits only the function it was written for.
std::string masked_times(std::string text) {
  static const std::regex date(R"(\d\d/\d\d/\d\d at \d\d:\d\d:\d\d)");
  static const std::regex anchor(R"(\d\d_\d\d_\d\dat\d\d_\d\d_\d\d)");
  static const std::regex read_time(R"(\(\d+ ms\))");
  static const std::regex step_time(R"(done in \d+ ?ms)");
  static const std::regex run_time(R"(run : \d+h \d+m \d+s \d+ ms)");
  static const std::regex compute_time(R"(\d+ ms to compute)");
  text = std::regex_replace(text, date, "DD/MM/YY at hh:mm:ss");
  text = std::regex_replace(text, anchor, "DD_MM_YYathh_mm_ss");
  text = std::regex_replace(text, read_time, "(# ms)");
  text = std::regex_replace(text, step_time, "done in # ms");
  text = std::regex_replace(text, compute_time, "# ms to compute");
  return std::regex_replace(text, run_time, "run : #h #m #s # ms");
}

std::string mask_amova_text(std::string text, const std::string& folder) {
  // The search restarts at the beginning each time, so `folder` must not be empty or a part of
  // "<DIR>", or the loop would not end.
  for (std::size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "<DIR>");
  text = std::regex_replace(text, std::regex(R"(\d\d/\d\d/\d\d\d\d at \d\d:\d\d:\d\d\))"), "<TIME>)");
  // Runs before the "to compute" pattern: ": 5 ms to compute" becomes ": <T> ms to compute", which
  // that one then passes over.
  text = std::regex_replace(text, std::regex(R"(: \d+ ms)"), ": <T> ms");
  text = std::regex_replace(text, std::regex(R"(done ! \(\d+ ms\))"), "done ! (<T> ms)");
  text = std::regex_replace(text, std::regex(R"(\d+ ms to compute)"), "# ms to compute");
  return text;
}

std::string without_times(const std::string& log) {
  static const std::regex times(R"(\(\d+ ms\))");
  // Needs the blank: "done in 12ms" stays as it is here, while masked_times takes it too.
  static const std::regex done_in(R"(done in \d+ ms)");
  return std::regex_replace(std::regex_replace(log, times, "(# ms)"), done_in, "done in # ms");
}

std::string timings_as_hash(const std::string& log) {
  // The parentheses belong to the match, so they go with it.
  static const std::regex times(R"((\(\d+ ms\))|(done in \d+ ms))");
  return std::regex_replace(log, times, "#");
}

}  // namespace kavr_test
