// The worker thread of a run (see kavrcore_thread.h).
#include "gui/window/kavrcore_thread.h"

#include <utility>

#include "run/run_driver.h"
#include "platform/qt/thread_priority.h"

TKavrcore::TKavrcore(CoreEntry core_entry, std::string core_folder, bool lower_priority, bool summary_statistics,
                     QObject* parent)
    : QThread(parent),
      core_entry_(std::move(core_entry)),
      core_folder_(std::move(core_folder)),
      lower_priority_(lower_priority),
      summary_statistics_(summary_statistics) {}

TKavrcore::~TKavrcore() { wait(); }

void TKavrcore::Execute() {
  done_.store(false, std::memory_order_release);
  if (lower_priority_) platform_qt::lower_this_thread_priority();
  int result = 0;
  // Whatever leaves the core, the window must learn that the run is over.
  try {
    result = run_core_with_summary_statistics(core_folder_.c_str(), summary_statistics_, core_entry_);
  } catch (...) {
    result = 0;
  }
  core_result_.store(result, std::memory_order_release);
  done_.store(true, std::memory_order_release);
}
