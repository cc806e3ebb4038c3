// The process's peak resident memory, for the benchmarks' memory targets.
#pragma once

#include <fstream>
#include <string>

namespace bench_support {

// In kB.
inline long peak_resident_kb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6));
    return 0;
}

}  // namespace bench_support
