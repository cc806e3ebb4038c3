#include "foundation/parallel.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <utility>
#include <vector>

namespace kavr {

namespace {

std::atomic<int> asked_threads{0};

// The stack of a pool thread. Every task is a flat loop over rows, chunks, EM starts or permutations whose calls
// never lead back to themselves (only the library's sorts recurse, log n deep), so its depth does not grow with
// the data: the deepest measured over the tests and benchmarks is 10 KB, 13 KB under the sanitizers. The
// system's default of 8 MB would take (cores - 1) x 8 MB of a memory limit, and the C library keeps the stack
// of a thread it failed to start.
constexpr std::size_t stack_bytes = 512 * 1024;

// Under a limit of the address space a thread's first allocation would reserve a malloc arena of its own
// (64 MB), which a run on one thread never needs: every thread then allocates from the one arena.
void one_arena_under_a_limit()
{
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
}

// Threads made once and kept for the run. A call takes the pool for itself (a second caller runs alone), hands
// out its tasks through one counter and waits until every thread it woke has left the call.
class Pool {
public:
    // Runs the tasks on the calling thread and on up to `helpers` pool threads. False, having run nothing, when
    // the pool is busy or has no thread to give.
    bool run(int count, int helpers, const std::function<void(int)>& task)
    {
        std::unique_lock<std::mutex> use(use_, std::try_to_lock);
        if (!use.owns_lock()) return false;
        disown_after_fork();
        grow(helpers);
        helpers = std::min(helpers, static_cast<int>(workers_.size()));
        if (helpers < 1) return false;
        task_ = &task;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        failed_task_ = count;
        failure_ = nullptr;
        running_.store(helpers, std::memory_order_relaxed);
        for (int w = 0; w < helpers; ++w) workers_[w]->go.release();
        work();
        for (int r = running_.load(std::memory_order_acquire); r != 0; r = running_.load(std::memory_order_acquire))
            running_.wait(r, std::memory_order_acquire);
        task_ = nullptr;
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
        return true;
    }

    // Read without the pool's lock, so that a task may ask too.
    int threads() const { return made_.load(std::memory_order_relaxed); }

private:
    struct Worker {
        std::binary_semaphore go{0};
        Pool* pool = nullptr;
    };

    std::mutex use_;
    pid_t owner_ = ::getpid();
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::unique_ptr<Worker>> left_by_parent_;
    std::atomic<int> made_{0};  // workers_.size()
    bool refused_ = false;  // the system refused a thread: the pool stays as it is
    // The call in progress.
    const std::function<void(int)>* task_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    std::atomic<int> running_{0};  // pool threads not yet out of the call
    std::mutex failure_lock_;
    int failed_task_ = 0;
    std::exception_ptr failure_;

    // A child made by fork() has none of its parent's threads: it starts a pool of its own.
    void disown_after_fork()
    {
        const pid_t self = ::getpid();
        if (self == owner_) return;
        for (auto& w : workers_) left_by_parent_.push_back(std::move(w));
        workers_.clear();
        made_.store(0, std::memory_order_relaxed);
        refused_ = false;
        owner_ = self;
    }

    // Makes threads up to `wanted`, as many as the system gives.
    void grow(int wanted)
    {
        if (!refused_ && workers_.empty() && wanted > 0) one_arena_under_a_limit();
        while (!refused_ && static_cast<int>(workers_.size()) < wanted) {
            try {
                workers_.reserve(wanted);
                auto worker = std::make_unique<Worker>();
                worker->pool = this;
                if (!start(worker.get())) {
                    refused_ = true;
                    break;
                }
                workers_.push_back(std::move(worker));  // cannot throw: reserved
                made_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
            } catch (const std::exception&) {
                refused_ = true;
            }
        }
    }

    // A detached thread with the pool's stack serving `worker`; false when the system refuses it.
    static bool start(Worker* worker)
    {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) return false;
        pthread_t thread;
        const bool made = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                          pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                          pthread_create(&thread, &attributes, &Pool::serve, worker) == 0;
        pthread_attr_destroy(&attributes);
        return made;
    }

    static void* serve(void* argument)
    {
        auto* worker = static_cast<Worker*>(argument);
        Pool& pool = *worker->pool;
        for (;;) {
            worker->go.acquire();
            pool.work();
            if (pool.running_.fetch_sub(1, std::memory_order_acq_rel) == 1) pool.running_.notify_one();
        }
        return nullptr;
    }

    // Takes tasks until none is left. After a failure the tasks not yet taken are dropped; the failure of the
    // lowest task is kept.
    void work()
    {
        for (int k = next_.fetch_add(1, std::memory_order_relaxed); k < count_;
             k = next_.fetch_add(1, std::memory_order_relaxed)) {
            try {
                (*task_)(k);
            } catch (...) {
                next_.store(count_, std::memory_order_relaxed);
                const std::lock_guard<std::mutex> hold(failure_lock_);
                if (k < failed_task_) {
                    failed_task_ = k;
                    failure_ = std::current_exception();
                }
            }
        }
    }
};

// Made on first use and never destroyed: its threads wait for work until the process ends.
Pool& pool()
{
    static Pool* const the_pool = new Pool;
    return *the_pool;
}

// The processors this process may run on (taskset, a cluster job's or a container's cpuset), read at each call
// so that a change of the affinity during the run is followed; the machine's count only where the system
// cannot say (a set larger than cpu_set_t holds).
int usable_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace

int worker_threads()
{
    const int asked = asked_threads.load(std::memory_order_relaxed);
    return asked > 0 ? asked : usable_processors();
}

void set_worker_threads(int n) { asked_threads.store(n > 0 ? n : 0, std::memory_order_relaxed); }

void run_in_parallel(int count, const std::function<void(int)>& task)
{
    // One task runs here whatever the threads: the processors are not asked (a system call, dear on a virtual
    // machine, for a caller that hands one row at a time).
    if (count <= 1) {
        if (count == 1) task(0);
        return;
    }
    const int threads = std::min(worker_threads(), count);
    if (threads > 1 && pool().run(count, threads - 1, task)) return;
    for (int k = 0; k < count; ++k) task(k);
}

int pooled_threads() { return pool().threads(); }

}  // namespace kavr
