// Work spread over threads: tasks 0..count-1 run on up to worker_threads() threads (the caller's among them)
// and the call returns when every task is done. Tasks must not write shared state; whatever they leave is read
// by the caller afterwards, in task order, so results do not depend on the number of threads.
#pragma once

#include <functional>

namespace kavr {

// The machine's cores, or what set_worker_threads asked for.
int worker_threads();
// n < 1 goes back to the machine's cores; 1 runs every task on the calling thread.
void set_worker_threads(int n);

void run_in_parallel(int count, const std::function<void(int)>& task);

}  // namespace kavr
