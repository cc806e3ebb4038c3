// The worker thread of a run: it hands the run's private folder to the core's
// run driver, which reads the run file there and does everything else through
// files. The window owns the one worker, polls its done flag from its timer
// and waits for it only after the flag is set.
#pragma once

#include <QThread>

#include <atomic>
#include <functional>
#include <string>

// The core's entry: the run driver, or what a test puts in its place.
using CoreEntry = std::function<int(const char* core_folder)>;

class TKavrcore : public QThread {
  Q_OBJECT

 public:
  // Created, not started. An analysis run lowers its own priority one step;
  // a conversion keeps the normal priority.
  TKavrcore(CoreEntry core_entry, std::string core_folder, bool lower_priority, bool summary_statistics,
            QObject* parent = nullptr);
  ~TKavrcore() override;

  // Set as the body's last action, also when the core failed.
  bool done() const { return done_.load(std::memory_order_acquire); }
  // What the core answered: 1 when every project ran; 0 when something
  // failed or was stopped, or the core was left by an exception.
  int core_result() const { return core_result_.load(std::memory_order_acquire); }

 protected:
  void run() override { Execute(); }

 private:
  void Execute();

  CoreEntry core_entry_;
  const std::string core_folder_;
  const bool lower_priority_;
  const bool summary_statistics_;
  std::atomic<bool> done_{false};
  std::atomic<int> core_result_{0};
};
