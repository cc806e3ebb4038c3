// Work spread over threads: tasks 0..count-1 run on up to worker_threads() threads (the caller's among them)
// and the call returns when every task is done. Tasks must not write shared state; whatever they leave is read
// by the caller afterwards, in task order, so results do not depend on the number of threads.
//
// The threads are made once, on the first call that wants them, and wait for work between calls for the rest of
// the run. A thread the system refuses (a process or memory limit) is not an error: the work runs on the threads
// there are, on the calling thread alone at worst. A call made while another call is running (from another
// thread, or from inside a task) runs its tasks on its own thread. An exception from a task ends the call once
// the tasks already started are done, and is thrown again to the caller.
#pragma once

#include <functional>

namespace kavr {

// The processors the process may run on (its affinity), or what set_worker_threads asked for.
int worker_threads();
// n < 1 goes back to the processors; 1 runs every task on the calling thread.
void set_worker_threads(int n);

void run_in_parallel(int count, const std::function<void(int)>& task);

// The threads made so far besides the callers' (for tests and benchmarks).
int pooled_threads();

}  // namespace kavr
