// Tests of the stop and progress values shared by the worker and the window:
// pause, resume and stop seen by a worker thread looping on the abort check,
// the window's percentage, and texts that are never read half-written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <type_traits>

#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Each wait ends as soon as its state comes; only a worker that hangs reaches this bound, however loaded the machine.
constexpr auto kHangBound = 120s;

static_assert(std::is_same_v<decltype(WorkTotal), std::atomic<double>>);
static_assert(std::is_same_v<decltype(WorkDone), std::atomic<double>>);
static_assert(std::is_same_v<decltype(ProjectsDone), std::atomic<int>>);
static_assert(std::is_same_v<decltype(RunRequests), std::atomic<unsigned>>);

// A worker as the analyses are: a long loop that checks for an abort at
// every step and leaves when StopFlag is set.
class LoopingWorker {
 public:
  LoopingWorker() : thread_([this] { run(); }) {}
  ~LoopingWorker() {
    // Whatever a failed test left behind, the thread must end.
    WorkTotal = 1.0;
    request_stop();
    thread_.join();
    clear_run_requests();
    WorkTotal = 0.0;
  }

  long steps() const { return steps_.load(); }
  bool finished() const { return finished_.load(); }

  // True once the step count has stayed still for four looks 50 ms apart (the
  // worker waits; one still look could be a worker that was merely not
  // scheduled), false when it is still moving at the deadline.
  bool settles() const {
    const auto deadline = Clock::now() + kHangBound;
    long last = steps();
    int still = 0;
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
      const long now = steps();
      still = now == last ? still + 1 : 0;
      if (still == 4) return true;
      last = now;
    }
    return false;
  }

  // True once the step count has grown by `by` before the deadline.
  bool advances(long by) const {
    const long from = steps();
    const auto deadline = Clock::now() + kHangBound;
    while (Clock::now() < deadline) {
      if (steps() >= from + by) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  bool finishes() const {
    const auto deadline = Clock::now() + kHangBound;
    while (Clock::now() < deadline) {
      if (finished()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

 private:
  void run() {
    settings run_settings;
    while (!run_settings.StopFlag) {
      run_settings.check_abort();
      steps_.fetch_add(1);
    }
    finished_ = true;
  }

  std::atomic<long> steps_{0};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

class Progress : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_run_requests();
    WorkTotal = 0.0;
    WorkDone = 0.0;
  }
  void TearDown() override {
    clear_run_requests();
    WorkTotal = 0.0;
    WorkDone = 0.0;
  }
};

TEST_F(Progress, PauseHoldsTheWorkerAtItsCheckUntilResumedOrStopped) {
  WorkTotal = 100.0;
  LoopingWorker worker;
  ASSERT_TRUE(worker.advances(1000));

  request_pause();
  ASSERT_TRUE(worker.settles());
  const long paused_at = worker.steps();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(worker.steps(), paused_at);
  EXPECT_FALSE(worker.finished());

  request_resume();
  EXPECT_TRUE(worker.advances(1000));
  EXPECT_FALSE(worker.finished());

  // Stop while paused: the worker is released, takes the stop over and ends.
  request_pause();
  ASSERT_TRUE(worker.settles());
  request_stop();
  EXPECT_TRUE(worker.finishes());
}

TEST_F(Progress, StopWaitsForAWorkEstimate) {
  // The project file is still being read: the request stays pending.
  LoopingWorker worker;
  request_stop();
  ASSERT_TRUE(worker.advances(10000));
  EXPECT_FALSE(worker.finished());
  // The estimate is in force: the next check ends the loop.
  WorkTotal = 42.0;
  EXPECT_TRUE(worker.finishes());
}

TEST_F(Progress, PauseHoldsAlsoBeforeTheWorkEstimate) {
  LoopingWorker worker;
  request_pause();
  ASSERT_TRUE(worker.settles());
  request_resume();
  EXPECT_TRUE(worker.advances(1000));
}

TEST_F(Progress, FreshRequestsLetTheAbortCheckPass) {
  settings s;
  WorkTotal = 5.0;
  request_stop();
  clear_run_requests();
  s.check_abort();
  EXPECT_EQ(s.StopFlag, 0);
  EXPECT_EQ(RunRequests.load(), 0u);
  // A pause without a worker waiting is simply cleared.
  request_pause();
  request_resume();
  s.check_abort();
  EXPECT_EQ(s.StopFlag, 0);
}

TEST_F(Progress, WindowShowsATruncatedPercentage) {
  struct Case {
    double total;
    double done;
    int percent;
  };
  const Case cases[] = {
      {0.0, 10.0, -1}, {-3.0, 1.0, -1}, {200.0, 0.0, 0},   {200.0, 50.0, 25},
      {200.0, 199.9, 99}, {200.0, 200.0, 100}, {200.0, 900.0, 100}, {200.0, -4.0, 0},
  };
  for (const Case& c : cases) {
    WorkTotal = c.total;
    WorkDone = c.done;
    EXPECT_EQ(progress_percentage(), c.percent) << c.total << " " << c.done;
  }
}

TEST_F(Progress, SharedTextsAreNeverReadHalfWritten) {
  shared_text<64> text;
  const std::string a(60, 'a');
  const std::string b(20, 'b');
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int k = 0; k < 20000; ++k) text.set(k % 2 ? a.c_str() : b.c_str());
    done = true;
  });
  // The writer may be done before this loop starts: it reads at least once.
  do {
    const std::string seen = text.get();
    ASSERT_TRUE(seen.empty() || seen == a || seen == b) << seen;
  } while (!done.load());
  writer.join();

  // A longer text is cut at the room.
  text.set(std::string(100, 'c').c_str());
  EXPECT_EQ(text.get(), std::string(64, 'c'));
}

TEST_F(Progress, TheCurrentProjectPathIsPublished) {
  ASSERT_EQ(set_current_project_path("C:\\data\\p.kzp"), 1);
  EXPECT_STREQ(CurrentProjectPath, "C:\\data\\p.kzp");
  EXPECT_EQ(ShownProjectPath.get(), "C:\\data\\p.kzp");
  // An edit in place is published by setting the buffer itself.
  CurrentProjectPath[2] = '/';
  CurrentProjectPath[7] = '/';
  ASSERT_EQ(set_current_project_path(CurrentProjectPath), 1);
  EXPECT_EQ(ShownProjectPath.get(), "C:/data/p.kzp");
  // A path that does not fit changes nothing.
  EXPECT_EQ(set_current_project_path(std::string(401, 'x').c_str()), 0);
  EXPECT_STREQ(CurrentProjectPath, "C:/data/p.kzp");
  EXPECT_EQ(set_current_project_path(std::string(400, 'y').c_str()), 1);
  EXPECT_EQ(ShownProjectPath.get(), std::string(400, 'y'));
  set_current_project_path("");
}

}  // namespace
