// What the progress bar shows at a tick of the window's timer while a run is
// on, from the run's shared values alone.
#pragma once

#include <string>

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
