// Scheduling of the calling thread: a run lowers its own worker one step so
// that the window stays responsive.
#pragma once

namespace platform_qt {

// Raises the calling thread's nice value by one (one step below its priority
// so far). False when the system refused.
bool lower_this_thread_priority();

// The calling thread's nice value.
int this_thread_nice_value();

}  // namespace platform_qt
