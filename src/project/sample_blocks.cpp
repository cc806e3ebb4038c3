// The lines of the samples section between the blocks of data (see the header).
#include "project/sample_blocks.h"

bool opens_data_without_keyword(std::string_view line) {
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
