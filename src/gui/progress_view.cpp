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

}  // namespace

std::string end_of_run_status(const RunEnding& ending) {
  const int not_processed = std::max(0, ending.projects - ending.completed - ending.failed);
  if (ending.stopped) {
    std::string text = "Computations have been terminated";
    if (ending.phase_run)
      text += ": the phase files are incomplete" +
              (ending.phase_files.empty() ? std::string() : " (" + ending.phase_files + ")");
    else if (ending.batch && ending.failed > 0)
      text += ": " + of_projects(ending.failed, ending.projects) + " failed; see their log files";
    return text;
  }
  if (ending.succeeded) return "Computations are over";
  std::string text = "Computations ended with errors: ";
  if (ending.batch && ending.failed > 0) {
    text += of_projects(ending.failed, ending.projects) + " failed";
    if (not_processed > 0) text += ", " + std::to_string(not_processed) + " not processed";
    return text + "; see their log files";
  }
  if (ending.batch && not_processed > 0)
    return text + of_projects(not_processed, ending.projects) + " not processed; see the log files";
  text += ending.batch ? "see the log files" : "see the log file";
  if (!ending.log.empty()) text += " " + ending.log;
  return text;
}
