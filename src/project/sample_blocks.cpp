// The lines of the samples section between the blocks of data (see the header).
#include "project/sample_blocks.h"

#include "foundation/line_readers.h"
#include "project/line_rules.h"

// Follows the samples section line by line, telling lines inside a data block from those between
// blocks, and gathers the names of the samples that have data; the remaining functions spot
// malformed blocks or word the messages about them. State carries over from line to line, so the
// lines must come in file order. A name already taken gets the try number appended, cumulatively:
// "A" becomes "A0", then "A01". After 100 tries the name is returned even if still taken.
std::string unique_sample_name(const std::unordered_set<std::string>& taken, std::string name, int& tries) {
  for (tries = 0; tries < 100 && taken.count(name); ++tries) name += std::to_string(tries);
  return name;
}

// Everything from the first '#' is dropped, even inside quotes. data_line_ records the state
// before this line, so the line with the closing brace still counts as data while the "SampleData"
// line does not.
SamplesLine KeptSamples::next(std::string_view line) {
  line = line.substr(0, line.find('#'));
  data_line_ = in_data_;
  name_refused_ = false;
  if (in_data_) {
    in_data_ = line.find('}') == std::string_view::npos;
    return SamplesLine::OTHER;
  }
  // Only the copy used to recognise the keyword is capitalised; the name is cut from the original
  // line and keeps its case.
  std::string upper(line);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const SamplesLine kind = samples_line_kind(upper);
  if (kind == SamplesLine::SAMPLE_NAME) {
    // Without "=" (or with it first) the line is passed over; a name not closed is refused.
    const std::size_t equal = line.find('=');
    std::size_t open = 0, close = 0;
    find_quoted_value(line, open, close);
    if (equal != std::string_view::npos && equal != 0) {
      name_refused_ = open == std::string_view::npos || close == std::string_view::npos;
      if (!name_refused_) {
        // A second name before any data overwrites the first, so the last one given wins.
        pending_ = std::string(line.substr(open + 1, close - open - 1));
        named_ = true;
      }
    }
  } else if (kind == SamplesLine::SAMPLE_DATA) {
    // A name is kept only once its data begin, and serves one block. Data without a name add no
    // sample, yet their block is still followed to its end.
    if (named_) {
      int tries = 0;
      names_.push_back(unique_sample_name(taken_, pending_, tries));
      taken_.insert(names_.back());
    }
    named_ = false;
    // The data reader takes "EXTERN" in capitals only.
    in_data_ = line.find("EXTERN") == std::string_view::npos;
  }
  return kind;
}

bool opens_data_without_keyword(std::string_view line) {
  // Trailing blanks and the carriage return of a CRLF line are skipped, so "= { \r" still counts
  // as an opening.
  const std::size_t last = line.find_last_not_of(" \t\r");
  if (last != std::string_view::npos && line[last] == '{') return true;
  // The data reader takes "EXTERN" in capitals only.
  return line.find("EXTERN") != std::string_view::npos;
}

std::string dataless_block_refusal(const char* pending) {
  return std::string("a block of data begins here without the keyword \"SampleData\"") +
         (pending ? " after the name \"" + std::string(pending) + "\"" : std::string()) +
         ": a run would pass over these data and read no sample from them. Begin a sample's data with SampleData "
         "= { (or SampleData = EXTERN \"file\"), written as one word. Aborting reading project.";
}

std::string repeated_sample_name_warning(const char* first, const char* last) {
  return std::string("\"SampleName\" is given again before the data of the sample \"") + first +
         "\" (\"SampleData\"): the sample is read under the name given last, \"" + last +
         "\". Keep one \"SampleName\" line for each sample.";
}

// The result is a view into the caller's line and must not outlive it. `SampleData= { 1 12 \r`
// gives "1 12"; no brace, or only blanks after it, gives an empty view.
std::string_view data_after_opening_brace(std::string_view line) {
  const std::size_t brace = brace_outside_quotes(line, '{');
  if (brace == std::string_view::npos) return {};
  std::string_view data = line.substr(brace + 1);
  const std::size_t first = data.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  data = data.substr(first);
  return data.substr(0, data.find_last_not_of(" \t\r") + 1);
}

std::string data_on_keyword_line_refusal(std::string_view data) {
  return "\"" + escaped_control_bytes(data) +
         "\" stands on the \"SampleData\" line after its opening brace, where a run reads no data: begin the "
         "sample's data on the line below it. Aborting reading project.";
}

std::string stray_data_brace_refusal(const char* sample, long closed_at) {
  // Without an earlier block to point to, a null sample or a line number of 0 or less, the shorter
  // sentence is used.
  if (!sample || closed_at <= 0)
    return "a closing brace stands here outside any block of data, where it closes none: remove it. Aborting reading "
           "project.";
  return "a closing brace stands here outside any block of data, after the end of the data of the sample \"" +
         std::string(sample) + "\" (their closing brace on line " + std::to_string(closed_at) +
         "): the lines between are no sample's data. Remove the closing brace that ends the data early, or this "
         "one. Aborting reading project.";
}
