// Definitions of the process-wide values of a run and of the window's
// pause, resume and stop requests (see run_globals.h).
#include "settings/run_globals.h"

#include <cmath>
#include <condition_variable>
#include <mutex>

char CurrentProjectPath[401] = "";
constinit shared_text<400> ShownProjectPath;
char CoreFolder[401] = "";
constinit std::atomic<double> WorkTotal{0.0};
constinit std::atomic<double> WorkDone{0.0};
constinit shared_text<399> StatusText;
constinit std::atomic<int> ProjectsDone{0};
constinit std::atomic<int> ProjectsCompleted{0};
constinit std::atomic<int> ProjectsFailed{0};
constinit std::atomic<int> LastRunDataType{-1};
constinit std::atomic<unsigned> RunRequests{0};

const char DistanceMethodNames[9][41] = {
    "Pairwise difference",
    "Jukes & Cantor",
    "Kimura 2P",
    "Proportion of difference",
    "Tajima & Nei",
    "Tamura",
    "Tamura & Nei",
    "No. of different alleles (FST)",
    "Sum of squared size difference (RST)",
};

int set_current_project_path(const char* path) {
  if (path == nullptr) return 0;
  const std::size_t n = std::strlen(path);
  if (n > 400) return 0;
  if (path != CurrentProjectPath) std::memmove(CurrentProjectPath, path, n + 1);
  ShownProjectPath.set(CurrentProjectPath);
  return 1;
}

int progress_percentage() {
  const double total = WorkTotal.load(std::memory_order_relaxed);
  if (!(total > 0.0)) return -1;
  const double percent = std::trunc(WorkDone.load(std::memory_order_relaxed) * 100.0 / total);
  if (!(percent > 0.0)) return 0;  // also a NaN from an infinite total
  return percent >= 100.0 ? 100 : static_cast<int>(percent);
}

namespace {

// The request word is only changed with this lock held, so a worker that has
// just found it paused cannot miss the wake-up of a resume or a stop.
std::mutex& request_lock() {
  static std::mutex lock;
  return lock;
}

std::condition_variable& request_changed() {
  static std::condition_variable changed;
  return changed;
}

bool must_wait(unsigned requests) {
  return (requests & RUN_PAUSE_REQUESTED) != 0 && (requests & RUN_STOP_REQUESTED) == 0;
}

void change_requests(unsigned set, unsigned cleared) {
  {
    std::lock_guard<std::mutex> hold(request_lock());
    const unsigned now = RunRequests.load(std::memory_order_relaxed);
    RunRequests.store((now | set) & ~cleared, std::memory_order_relaxed);
  }
  request_changed().notify_all();
}

}  // namespace

void request_stop() { change_requests(RUN_STOP_REQUESTED, RUN_PAUSE_REQUESTED); }

void request_pause() { change_requests(RUN_PAUSE_REQUESTED, 0); }

void request_resume() { change_requests(0, RUN_PAUSE_REQUESTED); }

void clear_run_requests() { change_requests(0, RUN_STOP_REQUESTED | RUN_PAUSE_REQUESTED); }

void wait_while_paused() {
  if (!must_wait(RunRequests.load(std::memory_order_relaxed))) return;
  std::unique_lock<std::mutex> hold(request_lock());
  request_changed().wait(hold, [] { return !must_wait(RunRequests.load(std::memory_order_relaxed)); });
}
