// The pool of threads behind run_in_parallel: every task runs once whatever the number of threads, calls made
// while the pool is busy (from another thread or from inside a task) run alone, a task's exception reaches the
// caller, threads the system refuses leave the work to the calling thread with the same results, a thread
// takes little room, and the threads follow the processors the process may use.
#include <gtest/gtest.h>
#include <dirent.h>
#include <grp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/parallel.h"

namespace {

// Sets the number of threads for one test and back to the processors the process may use after it.
struct Threads {
    explicit Threads(int n) { kavr::set_worker_threads(n); }
    ~Threads() { kavr::set_worker_threads(0); }
};

// Slot k of the result gets a value of k alone; each task counts its runs.
std::vector<double> run_tasks(int count, std::vector<int>& runs)
{
    std::vector<double> out(count);
    runs.assign(count, 0);
    kavr::run_in_parallel(count, [&](int k) {
        double x = k + 1.0;
        for (int i = 0; i < 2000; ++i) x = std::sqrt(x + i);
        out[k] = x;
        ++runs[k];
    });
    return out;
}

TEST(Parallel, EveryTaskRunsOnceWithTheSameResultOnAnyNumberOfThreads)
{
    std::vector<int> runs;
    std::vector<double> one;
    {
        const Threads t(1);
        one = run_tasks(300, runs);
    }
    for (const int threads : {2, 3, 8, 64}) {
        SCOPED_TRACE(threads);
        const Threads t(threads);
        const int before = kavr::pooled_threads();
        for (const int count : {0, 1, 2, 7, 300}) {
            const std::vector<double> many = run_tasks(count, runs);
            EXPECT_EQ(many, std::vector<double>(one.begin(), one.begin() + count));
            EXPECT_EQ(runs, std::vector<int>(count, 1));
        }
        // The threads are kept between calls: a second call makes none.
        const int made = kavr::pooled_threads();
        EXPECT_LE(made, std::max(before, threads - 1));
        run_tasks(300, runs);
        EXPECT_EQ(kavr::pooled_threads(), made);
    }
}

TEST(Parallel, CallsWhileThePoolIsBusyRunAlone)
{
    const Threads t(4);
    // From inside a task.
    std::vector<std::vector<int>> inner(8);
    kavr::run_in_parallel(8, [&](int k) {
        inner[k].assign(5, 0);
        kavr::run_in_parallel(5, [&](int j) { inner[k][j] = 10 * k + j; });
    });
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(inner[k][j], 10 * k + j);
    // From two threads at once, many times.
    std::vector<int> a_runs;
    std::vector<int> b_runs;
    std::vector<double> a;
    std::vector<double> b;
    std::thread other([&] {
        for (int r = 0; r < 50; ++r) a = run_tasks(64, a_runs);
    });
    for (int r = 0; r < 50; ++r) b = run_tasks(64, b_runs);
    other.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a_runs, std::vector<int>(64, 1));
    EXPECT_EQ(b_runs, std::vector<int>(64, 1));
}

TEST(Parallel, ATaskExceptionReachesTheCallerAndThePoolGoesOn)
{
    const Threads t(4);
    std::atomic<int> started{0};
    EXPECT_THROW(kavr::run_in_parallel(100,
                                       [&](int k) {
                                           ++started;
                                           if (k == 3) throw std::runtime_error("task 3");
                                       }),
                 std::runtime_error);
    EXPECT_LE(started.load(), 100);
    std::vector<int> runs;
    run_tasks(50, runs);
    EXPECT_EQ(runs, std::vector<int>(50, 1));
}

// A pool thread's stack is a small fixed size, far below the system's default of 8 MB that each thread once took
// of a memory limit (and a refused one kept in the C library's cache).
TEST(Parallel, PoolThreadsHaveSmallStacks)
{
    const Threads t(4);
    const pthread_t caller = pthread_self();
    std::vector<std::size_t> stacks(200, 0);
    kavr::run_in_parallel(200, [&](int k) {
        // Long enough for every thread to take tasks.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (pthread_equal(pthread_self(), caller)) return;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
        pthread_attr_getstacksize(&attributes, &stacks[k]);
        pthread_attr_destroy(&attributes);
    });
    const std::size_t largest = *std::max_element(stacks.begin(), stacks.end());
    if (kavr::pooled_threads() == 0) GTEST_SKIP() << "the system gave no thread";
    ASSERT_GT(largest, 0u) << "no task ran on a pool thread";
    EXPECT_LE(largest, std::size_t{1} << 20);
}

// The results of `count` tasks on the calling thread alone.
std::vector<double> on_one_thread(int count)
{
    const Threads t(1);
    std::vector<int> runs;
    return run_tasks(count, runs);
}

// Runs `body` in a child process, which starts a pool of its own, and waits for it: the exit status `body` gave,
// or -1 when the child ended otherwise.
int in_child(const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) _exit(body());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Under a process limit of one, as a user to whom the limit applies, no thread can be made: the tasks run on
// the calling thread, every one once, with the results of one thread.
TEST(Parallel, RefusedThreadsLeaveTheWorkToTheCaller)
{
    const std::vector<double> one = on_one_thread(200);
    const int status = in_child([&] {
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 && !(::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0))
            return 77;
        const rlimit one_process{1, 1};
        if (setrlimit(RLIMIT_NPROC, &one_process) != 0) return 77;
        // The limit binds: a thread cannot be made.
        bool refused = false;
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            refused = true;
        }
        if (!refused) return 78;
        kavr::set_worker_threads(8);
        std::vector<int> child_runs;
        const bool same = run_tasks(200, child_runs) == one && child_runs == std::vector<int>(200, 1);
        return same && kavr::pooled_threads() == 0 ? 0 : 1;
    });
    if (status == 77) GTEST_SKIP() << "no user to whom a process limit applies";
    if (status == 78) GTEST_SKIP() << "the process limit does not bind here";
    EXPECT_EQ(status, 0);
}

// The threads of this process, as /proc lists them.
int threads_of_this_process()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

// Under an affinity of 2 processors (taskset -c 0,1, a container's cpuset) a run works on 2 threads, the caller's
// among them, however many the machine has.
TEST(Parallel, ThreadsFollowTheProcessorsTheProcessMayUse)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 3) GTEST_SKIP() << "fewer than 3 processors: an affinity of 2 would change nothing";
    const std::vector<double> one = on_one_thread(300);
    const int status = in_child([&] {
        // The first two processors the process may use.
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &two), ++taken;
        if (sched_setaffinity(0, sizeof two, &two) != 0) return 77;
        if (kavr::worker_threads() != 2) return 1;
        std::vector<int> child_runs;
        const bool same = run_tasks(300, child_runs) == one && child_runs == std::vector<int>(300, 1);
        // The forking thread and at most one of the pool.
        return same && kavr::pooled_threads() <= 1 && threads_of_this_process() <= 2 ? 0 : 2;
    });
    if (status == 77) GTEST_SKIP() << "the affinity cannot be set here";
    EXPECT_EQ(status, 0) << "1: another number of threads asked for; 2: more threads made";
}

}  // namespace
