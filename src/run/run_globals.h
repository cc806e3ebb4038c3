// Process-wide values of a run, shared by the worker thread that computes and
// the window thread that shows progress and asks for a stop.
//
// The window only reads the progress values and only writes the stop request;
// those are atomics. The texts are plain memory: the window tolerates a stale
// or half-written path in its display.
#pragma once

#include <atomic>

// Path of the project being run (room for 400 characters). Emptied by
// settings::set_defaults.
extern char CurrentProjectPath[401];

// The core folder from the run file, ending with '/' or '\\' when not empty
// (room for 400 characters).
extern char CoreFolder[401];

// Expected work of the running project and the work done so far; the window
// shows trunc(WorkDone * 100 / WorkTotal) while WorkTotal > 0.
extern std::atomic<double> WorkTotal;
extern std::atomic<double> WorkDone;

// Set by the window's Stop command; settings::check_abort turns it into the
// run's StopFlag.
extern std::atomic<bool> TerminateRequest;

// Names of the distance methods by code: 0-6 for DNA, 7-8 for microsatellites.
extern const char DistanceMethodNames[9][41];

// The same values under the names the project reader uses.
inline char (&current_project_path)[401] = CurrentProjectPath;
inline char (&core_folder)[401] = CoreFolder;
inline std::atomic<double>& progress_total = WorkTotal;
inline std::atomic<double>& progress_done = WorkDone;
