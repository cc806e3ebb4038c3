// kavrcore: the computational core without the window. Runs the run file
// "kav_run.txt" of a program folder as the window's worker thread does; the
// exit status is 0 when every project of the run file ran, every batch
// summary and every file of its own name ("ssOutput.txt", "glob_res.xl",
// explore's files) was written and, with --summary-statistics, "ssdefs.txt"
// was read or missing; 1 otherwise.
//
//   kavrcore [--summary-statistics] [PROGRAM_FOLDER]   (default: the current folder)
//
// With --summary-statistics the statistics chosen in "ssdefs.txt" of the
// current folder are appended to "ssOutput.txt" there after the run.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "output/sum_stat.h"
#include "platform/core/file_size_limit.h"
#include "platform/core/heap_pages.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  // Under a file-size limit a write fails with EFBIG and the file is named,
  // exit status 1, instead of SIGXFSZ ending the program without a word.
  platform::make_file_size_limit_a_write_error();
  platform::use_large_pages_for_heap();
  bool summary_statistics_on = false;
  if (argc >= 2 && std::strcmp(argv[1], "--summary-statistics") == 0) {
    summary_statistics_on = true;
    --argc;
    ++argv;
  }
  if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
    std::cerr << "usage: kavrcore [--summary-statistics] [PROGRAM_FOLDER]\n"
                 "Runs the run file kav_run.txt of PROGRAM_FOLDER (default: the current folder).\n"
                 "--summary-statistics: appends the statistics chosen in ssdefs.txt to ssOutput.txt\n"
                 "(both in the current folder).\n";
    return argc > 2 ? 2 : 0;
  }
  summary_statistics.enabled = summary_statistics_on;
  // The driver takes the folder as the worker thread hands it: forward
  // slashes and a final separator.
  std::string folder = argc == 2 ? argv[1] : "";
  for (char& c : folder)
    if (c == '\\') c = '/';
  if (!folder.empty() && folder.back() != '/') folder += '/';

  const std::string run_file = folder + "kav_run.txt";
  // Looked at without reading: a pipe there would wait for a writer.
  std::ifstream probe;
  errno = 0;
  const int opened = open_input(probe, run_file);
  const bool readable = opened == 1;
  // A pipe or a device: the driver says so in its own words.
  const std::string why_not = opened == -1 ? std::string() : errno_reason(errno);
  probe.close();
  // The driver runs even without a run file: it opens the batch summaries
  // that "glbstreams.txt" asks for, with their headers, before it reads it.
  const int all_ran = run_core_with_summary_statistics(folder.c_str(), summary_statistics_on);
  const std::vector<LeftUnwritten> unwritten = left_unwritten();
  if (!readable) {
    std::cerr << "kavrcore: cannot read the run file \"" << run_file << "\"" << why_not << "\n";
    return 1;
  }
  // A conversion answers for its target alone.
  if (translation_run()) {
    if (all_ran) return 0;
    // Without a log of its own, the lines above said why.
    if (translation_log().empty())
      std::cerr << "kavrcore: the conversion failed\n";
    else
      std::cerr << "kavrcore: the conversion failed; see " << translation_log() << "\n";
    return 1;
  }
  if (!all_ran || !unwritten.empty() || summary_definitions_refused()) {
    // The lines above these name each project, file or line that failed, each
    // file left unwritten with why, and definitions that were not read.
    if (!every_project_ran()) std::cerr << "kavrcore: not every project of \"" << run_file << "\" ran\n";
    // The batch summaries on one line, the other files on the next.
    for (const bool summaries : {true, false})
      if (const std::string said = not_every_written(unwritten, summaries); !said.empty())
        std::cerr << "kavrcore: " << said << "\n";
    return 1;
  }
  return 0;
}
