// What the progress bar shows at a tick of the window's timer while a run is
// on, from the run's shared values alone.
#pragma once

#include <string>
#include <vector>

#include "foundation/paths.h"

struct ProgressShown {
  int position = 0;
  std::string caption;
  // The status bar takes the run's status text even when it is empty (no
  // work estimate in force); otherwise only a text that is not empty.
  bool status_even_empty = false;
};

// `percentage` as progress_percentage() gives it (-1 while no work estimate
// is in force); `work_done` the work done so far.
ProgressShown progress_shown(int percentage, double work_done);

// The batch entry, counted from 1, that ended a run, from the run's counts of
// project blocks done, completed and failed: a project that ended the run
// file before it was counted done (its file could not be opened, its
// settings not read) is the one after those done; otherwise the last done,
// a stopped one or the last entry. 0 when the run reached no entry.
int entry_that_ended_run(int done, int completed, int failed);

// How a run ended, for the status line that stays after it.
struct RunEnding {
  bool stopped = false;        // Stop was pressed
  bool succeeded = false;      // the core ran every project of the run file
  bool batch = false;
  int projects = 0;            // listed in the run file (a batch)
  int completed = 0;           // ran to their end, a stopped one too
  int failed = 0;              // failed, the one that ended the run file too
  std::string log;             // one project or a conversion: its log, when it was written
  // Why each project that wrote no log failed, as the core said, in the
  // order of the run: the project file could not be opened, the result
  // folder could not be written or is another run's.
  std::vector<std::string> without_log;
  // A batch: each project that failed, in the order of the run, as the batch
  // lists it, with its log, or why it wrote none.
  struct Failed {
    std::string entry;
    std::string log;
    std::string reason;
  };
  std::vector<Failed> failed_entries;
  bool phase_run = false;      // generates phase files
  std::string phase_files;     // the batch listing them, when it was written
  // The files the run writes outside the result folders that it left
  // unwritten (batch summaries, "ssOutput.txt", the fit log), as the core
  // noted them: the run failed for them, every project having run or not.
  std::vector<LeftUnwritten> unwritten;
};

// "Computations are over", "Computations have been terminated" or
// "Computations ended with errors", with what the user needs to know next:
// the log to read (or that none was written) or why the project wrote none
// (also after a conversion that succeeded), how many projects of a batch
// failed or were not processed with the first that failed and its log (or
// why it wrote none), or that the phase files of a stopped run are
// incomplete; then the files left unwritten, in the core's words.
std::string end_of_run_status(const RunEnding& ending);

// The log for the user to read after a run that failed: the one project's
// or the conversion's that end_of_run_status() names, or of a batch the log
// of the first project that failed and wrote one; empty where there is none.
std::string end_of_run_log(const RunEnding& ending);

// The status line's tooltip: the whole status, then each further project of
// a batch that failed with its log or why it wrote none, or why each further
// project without a log failed, one a line.
std::string end_of_run_tooltip(const RunEnding& ending);
