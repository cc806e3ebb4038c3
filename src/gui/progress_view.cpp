// The progress shown at a timer tick (see progress_view.h).
#include "gui/progress_view.h"

#include <algorithm>
#include <cstdio>

ProgressShown progress_shown(int percentage, double work_done) {
  ProgressShown shown;
  if (percentage >= 0) {
    char caption[32];
    std::snprintf(caption, sizeof caption, "%d %% done", percentage);
    shown.caption = caption;
    shown.position = percentage;
  } else {
    // Between projects, or before the estimate: a run that has done work
    // shows no stale percentage.
    shown.caption = work_done == 0.0 ? "0 % done" : "";
    shown.status_even_empty = true;
  }
  return shown;
}

namespace {

std::string of_projects(int count, int projects) {
  return std::to_string(count) + " of " + std::to_string(projects) + (projects == 1 ? " project" : " projects");
}

// How many projects of a batch failed and how many were not processed, the
// project that could not be opened, and which logs tell more; empty when
// every project ran to its end. The counts come first: a long path may not
// fit in the status line.
std::string batch_counts(const RunEnding& ending, bool errors) {
  const int not_processed = std::max(0, ending.projects - ending.completed - ending.failed);
  // The project that could not be opened has no log of its own.
  const int failed_with_log = ending.failed - (ending.unopened.empty() ? 0 : 1);
  std::string text;
  if (ending.failed > 0) {
    text = of_projects(ending.failed, ending.projects) + " failed";
    if (not_processed > 0) text += ", " + std::to_string(not_processed) + " not processed";
  } else if (not_processed > 0) {
    text = of_projects(not_processed, ending.projects) + " not processed";
  }
  if (!ending.unopened.empty()) text += (text.empty() ? "" : "; ") + ending.unopened;
  if (failed_with_log > 0)
    return text + (ending.unopened.empty() ? "; see their log files" : "; see the log files of the others");
  // Without a failed project the run file itself stopped the run: its last log says why.
  if (errors && ending.unopened.empty()) return text.empty() ? "see the log files" : text + "; see the log files";
  return text;
}

}  // namespace

std::string end_of_run_status(const RunEnding& ending) {
  if (ending.stopped) {
    const std::string text = "Computations have been terminated";
    if (ending.phase_run)
      return text + ": the phase files are incomplete" +
             (ending.phase_files.empty() ? std::string() : " (" + ending.phase_files + ")");
    const std::string more = ending.batch ? batch_counts(ending, false)
                                          : (ending.log.empty() ? std::string() : "see the log file " + ending.log);
    return more.empty() ? text : text + ": " + more;
  }
  if (ending.succeeded) return "Computations are over";
  const std::string text = "Computations ended with errors: ";
  if (ending.batch) return text + batch_counts(ending, true);
  if (!ending.unopened.empty()) return text + ending.unopened;
  return text + (ending.log.empty() ? "no log was written" : "see the log file " + ending.log);
}
