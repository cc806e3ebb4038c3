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

int entry_that_ended_run(int done, int completed, int failed) {
  return completed + failed > done ? done + 1 : done;
}

namespace {

std::string of_projects(int count, int projects) {
  return std::to_string(count) + " of " + std::to_string(projects) + (projects == 1 ? " project" : " projects");
}

// A failed project of a batch as the batch lists it, with its log or why it
// wrote none.
std::string failed_entry(const RunEnding::Failed& failed) {
  return "\"" + failed.entry + "\": " + (failed.log.empty() ? failed.reason : "see its log file " + failed.log);
}

// How many projects of a batch failed and how many were not processed, the
// first that failed with its log or why it wrote none, and whether the
// others have logs; empty when every project ran to its end. The counts come
// first: a long path may not fit in the status line.
std::string batch_counts(const RunEnding& ending, bool errors) {
  const int not_processed = std::max(0, ending.projects - ending.completed - ending.failed);
  std::string text;
  if (ending.failed > 0) {
    text = of_projects(ending.failed, ending.projects) + " failed";
    if (not_processed > 0) text += ", " + std::to_string(not_processed) + " not processed";
  } else if (not_processed > 0) {
    text = of_projects(not_processed, ending.projects) + " not processed";
  }
  const std::vector<RunEnding::Failed>& named = ending.failed_entries;
  if (!named.empty()) {
    text += (text.empty() ? "" : "; ") + failed_entry(named.front());
    const bool others_with_log =
        std::any_of(named.begin() + 1, named.end(), [](const RunEnding::Failed& f) { return !f.log.empty(); });
    return others_with_log ? text + "; see the log files of the others" : text;
  }
  if (ending.failed > 0) return text + "; see their log files";
  // Without a failed project the run file itself stopped the run: its last log says why.
  if (errors) return text.empty() ? "see the log files" : text + "; see the log files";
  return text;
}

// One project or a conversion: why it wrote no log, or its log, or `no_log`.
std::string one_project(const RunEnding& ending, const std::string& no_log) {
  if (!ending.without_log.empty()) return ending.without_log.front();
  return ending.log.empty() ? no_log : "see the log file " + ending.log;
}

std::string joined(const std::string& first, const std::string& second) {
  return first.empty() ? second : second.empty() ? first : first + "; " + second;
}

// The batch summaries left unwritten, then the other files, as kavrcore's
// last lines name them; empty when every file was written.
std::string unwritten_files(const RunEnding& ending) {
  return joined(not_every_written(ending.unwritten, true), not_every_written(ending.unwritten, false));
}

}  // namespace

std::string end_of_run_status(const RunEnding& ending) {
  const std::string unwritten = unwritten_files(ending);
  if (ending.stopped) {
    const std::string text = "Computations have been terminated";
    if (ending.phase_run)
      return text + ": the phase files are incomplete" +
             (ending.phase_files.empty() ? std::string() : " (" + ending.phase_files + ")");
    const std::string more = joined(ending.batch ? batch_counts(ending, false) : one_project(ending, ""), unwritten);
    return more.empty() ? text : text + ": " + more;
  }
  // Only a conversion succeeds without its log: the log beside its source,
  // if any, is another one.
  if (ending.succeeded)
    return ending.without_log.empty() ? "Computations are over" : "Computations are over; " + ending.without_log.front();
  const std::string text = "Computations ended with errors: ";
  // Where every project ran, the files left unwritten are the whole error:
  // named, rather than sending the user to read the logs.
  const bool only_unwritten = !unwritten.empty() && ending.failed == 0 && ending.without_log.empty() &&
                              ending.completed >= ending.projects;
  if (only_unwritten) return text + unwritten;
  return text + joined(ending.batch ? batch_counts(ending, true) : one_project(ending, "no log was written"), unwritten);
}

std::string end_of_run_log(const RunEnding& ending) {
  if (ending.stopped ? ending.phase_run : ending.succeeded) return {};
  if (ending.batch) {
    for (const RunEnding::Failed& failed : ending.failed_entries)
      if (!failed.log.empty()) return failed.log;
    return {};
  }
  return ending.without_log.empty() ? ending.log : std::string();
}

std::string end_of_run_tooltip(const RunEnding& ending) {
  std::string text = end_of_run_status(ending);
  if (ending.batch) {
    for (std::size_t k = 1; k < ending.failed_entries.size(); ++k) text += "\n" + failed_entry(ending.failed_entries[k]);
    return text;
  }
  for (std::size_t k = 1; k < ending.without_log.size(); ++k) text += "\n" + ending.without_log[k];
  return text;
}
