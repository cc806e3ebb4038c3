// Process-wide values of a run, shared by the worker thread that computes and
// the window thread that shows progress and asks to pause, resume or stop.
//
// Everything the window reads while the worker runs, and every request it
// makes, is an atomic: the numbers directly, the texts through `shared_text`.
// `CurrentProjectPath` itself is the worker's own buffer (the readers open the
// file it names); the window reads its published copy `ShownProjectPath`.
// `phase_batch_file_name` (foundation/errors.h) is read by the window only
// after the worker has ended, so the end of the thread orders it.
#pragma once

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

// A short text written by the worker and read by the window at any time. A
// reader always gets a whole text, never half of an old and half of a new one
// (a sequence lock over atomic characters: no locks, no data race).
template <int Room>
class shared_text {
 public:
  // Replaces the text; a longer text is cut at Room characters.
  void set(const char* text) {
    unsigned version = version_.load(std::memory_order_relaxed);
    // An odd version marks a write in progress; writers take turns.
    for (;;) {
      if ((version & 1u) == 0 &&
          version_.compare_exchange_weak(version, version + 1, std::memory_order_relaxed))
        break;
      std::this_thread::yield();
      version = version_.load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_release);
    int n = 0;
    for (; n < Room && text != nullptr && text[n] != '\0'; ++n)
      chars_[n].store(text[n], std::memory_order_relaxed);
    chars_[n].store('\0', std::memory_order_relaxed);
    version_.store(version + 2, std::memory_order_release);
  }

  // A consistent copy of the text.
  std::string get() const {
    std::string copy;
    for (;;) {
      const unsigned before = version_.load(std::memory_order_acquire);
      copy.clear();
      if ((before & 1u) == 0) {
        for (int n = 0; n < Room; ++n) {
          const char c = chars_[n].load(std::memory_order_relaxed);
          if (c == '\0') break;
          copy += c;
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (version_.load(std::memory_order_relaxed) == before) return copy;
      }
      std::this_thread::yield();
    }
  }

 private:
  std::atomic<unsigned> version_{0};
  std::atomic<char> chars_[Room + 1] = {};
};

// Path of the project being run (room for 400 characters), used by the worker
// only. Emptied by settings::set_defaults.
extern char CurrentProjectPath[401];

// What the window shows as the current project: CurrentProjectPath as last
// set through set_current_project_path.
extern shared_text<400> ShownProjectPath;

// Sets CurrentProjectPath (the path may be CurrentProjectPath itself, after an
// edit in place) and publishes it to the window. 0 without any change when
// the path does not fit in 400 characters, else 1.
int set_current_project_path(const char* path);

// The core folder from the run file, ending with '/' or '\\' when not empty
// (room for 400 characters). Written before the worker's first project.
extern char CoreFolder[401];

// Expected work of the running project and the work done so far.
extern std::atomic<double> WorkTotal;
extern std::atomic<double> WorkDone;

// A short status line for the window ("Opening Project...", ...).
extern shared_text<399> StatusText;

// Project blocks of the run file done so far.
extern std::atomic<int> ProjectsDone;
// Of the projects of the run file, those that ran to their end (a stopped
// one too) and those that failed, the one that ended the run file with them;
// the others were not processed.
extern std::atomic<int> ProjectsCompleted;
extern std::atomic<int> ProjectsFailed;

// Data type of the last project block of the run (-1 before the first); the summary statistics written after
// the run are laid out for it.
extern std::atomic<int> LastRunDataType;

// The window's percentage: trunc(WorkDone * 100 / WorkTotal) held between 0
// and 100; -1 while no work estimate is in force (WorkTotal not above 0).
int progress_percentage();

// The window's requests to the worker, in one word so that the abort check
// looks at them with a single load.
inline constexpr unsigned RUN_STOP_REQUESTED = 1u;
inline constexpr unsigned RUN_PAUSE_REQUESTED = 2u;
extern std::atomic<unsigned> RunRequests;

// Stop: asks the worker to terminate; a paused worker is released so that it
// can wind its run down.
void request_stop();
// Pause: the worker waits at its next abort check.
void request_pause();
// Start while paused: the waiting worker goes on.
void request_resume();
// Forgets every request; called before a new worker starts.
void clear_run_requests();

inline bool stop_requested() {
  return (RunRequests.load(std::memory_order_relaxed) & RUN_STOP_REQUESTED) != 0;
}

// Blocks the calling (worker) thread while a pause is requested and no stop.
void wait_while_paused();

// Names of the distance methods by code: 0-6 for DNA, 7-8 for microsatellites.
extern const char DistanceMethodNames[9][41];

