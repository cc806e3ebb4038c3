// The millisecond clock of the timings that results and logs print: a steady clock, so that an elapsed time is
// wall-clock time and never negative (the process's CPU clock would leave out waits and other threads).
#pragma once

#include <chrono>

namespace kavr {

inline long long milliseconds_now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace kavr
