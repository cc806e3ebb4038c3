// The thread cases of the benchmarks that compare one thread with eight: one iteration each, wall time, and the
// CPU time of the whole process (every thread's), the argument being the number of threads.
#pragma once

#include <benchmark/benchmark.h>

namespace kavr_bench {

inline void one_and_eight_threads(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Iterations(1)->ArgName("threads")->Arg(1)->Arg(8);
    b->MeasureProcessCPUTime()->UseRealTime();
}

}  // namespace kavr_bench
