#include "foundation/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace kavr {

namespace {

std::atomic<int> asked_threads{0};

}  // namespace

int worker_threads()
{
    const int asked = asked_threads.load(std::memory_order_relaxed);
    if (asked > 0) return asked;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

void set_worker_threads(int n) { asked_threads.store(n > 0 ? n : 0, std::memory_order_relaxed); }

void run_in_parallel(int count, const std::function<void(int)>& task)
{
    const int threads = std::min(worker_threads(), count);
    if (threads <= 1) {
        for (int k = 0; k < count; ++k) task(k);
        return;
    }
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int k = next.fetch_add(1); k < count; k = next.fetch_add(1)) task(k);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& h : helpers) h.join();
}

}  // namespace kavr
