// "glbstreams.txt" as the window writes and reads it (see batch_summary_file.h).
#include "gui/batch_summary_file.h"

#include <fstream>

#include "foundation/my_string.h"
#include "foundation/paths.h"
#include "gui/program_file.h"

const std::array<const char*, kBatchSummaryCount> batch_summary_keywords = {
    "_GENE_DIVERSITY_", "_NUCLEOTIDE_COMPOSITION_", "_MOLECULAR_DIVERSITY_", "_MISMATCH_",
    "_THETA_",          "_LINKAGE_DISEQUILIBRIUM_", "_HARDY_WEINBERG_",      "_TAJIMA_",
    "_FU_FS_",          "_EWENS_WATTERSON_",        "_CHAKRABORTY_",         "_PAIRWISE_DIST_",
    "_AMOVA_RES_",      "_ALLELE_FREQS_"};

bool write_batch_summary_file(const std::string& path, const std::string& data_folder,
                              const std::array<bool, kBatchSummaryCount>& selected, std::string* why) {
  std::string text = data_folder + "\n";
  // With only flags 0 and 3 set, the folder is followed by _GENE_DIVERSITY_ and _MISMATCH_.
  for (int i = 0; i < kBatchSummaryCount; ++i)
    if (selected[i]) text += std::string(batch_summary_keywords[i]) + "\n";
  text += "\n";
  return write_program_file(path, text, why);
}

bool read_batch_summary_file(const std::string& path, std::array<bool, kBatchSummaryCount>& selected) {
  std::ifstream in;
  if (open_input(in, path) != 1) return false;
  // Starts all false, so a keyword absent from the file switches its flag off.
  std::array<bool, kBatchSummaryCount> found{};
  my_string line;
  bool folder_line = true;
  while (in.good()) {
    line.getline(in);
    if (folder_line) {
      // The folder may be named like a keyword; it selects nothing.
      folder_line = false;
      continue;
    }
    for (int i = 0; i < kBatchSummaryCount; ++i)
      if (std::string(line.text) == batch_summary_keywords[i]) found[i] = true;
  }
  selected = found;
  return true;
}
