// "glbstreams.txt": the batch summaries chosen in the window, which the core
// reads at the start of a batch run. Line 1 is the folder the summaries go
// to, then one keyword a line.
#pragma once

#include <array>
#include <string>

inline constexpr int kBatchSummaryCount = 14;

// The keywords in the order they are written.
extern const std::array<const char*, kBatchSummaryCount> batch_summary_keywords;

// The folder line, each selected keyword, then an empty line, written whole
// (see program_file.h). False, the file as it was, when it cannot be
// written; `why` (when given) then receives the reason.
bool write_batch_summary_file(const std::string& path, const std::string& data_folder,
                              const std::array<bool, kBatchSummaryCount>& selected, std::string* why = nullptr);

// The keywords the file selects: whole lines after the folder line, compared
// exactly as the core compares them. False, with nothing changed, when the
// file cannot be read.
bool read_batch_summary_file(const std::string& path, std::array<bool, kBatchSummaryCount>& selected);
