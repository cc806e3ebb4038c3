// The progress shown at a timer tick (see progress_view.h).
#include "gui/progress_view.h"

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
