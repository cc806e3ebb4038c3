// Test support: the masking of what varies from run to run (dates, timings)
// in logs and pages, so that they compare with golden texts. Compiled once in
// time_masks.cpp: <regex> instantiated in every test file that masks would
// cost each sanitized test process its start-up time.
#pragma once

#include <string>

namespace kavr_test {

// Dates, run-date anchors and timings of the core program's logs and pages.
std::string masked_times(std::string text);

// Creation time, computing times and the temporary folder out of an AMOVA's texts.
std::string mask_amova_text(std::string text, const std::string& folder);

// The log with its timings written as "#": "(12 ms)" and "done in 12 ms".
std::string without_times(const std::string& log);

// A conversion's log with its timings, "(12 ms)" and "done in 12 ms", each written as "#".
std::string timings_as_hash(const std::string& log);

}  // namespace kavr_test
