// The worker thread of a run (see kavrcore_thread.h).
#include "gui/window/kavrcore_thread.h"

#include <utility>

#include "output/sum_stat.h"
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
    if (summary_statistics_) read_summary_statistics_definitions();
    result = core_entry_(core_folder_.c_str());
    if (summary_statistics_) write_summary_statistics();
  } catch (...) {
    result = 0;
  }
  core_result_.store(result, std::memory_order_release);
  done_.store(true, std::memory_order_release);
}

// The definitions the window has just written; the bare names are those of
// the process's current folder.
void TKavrcore::read_summary_statistics_definitions() {
  summary_statistics.definitions_file_name = "ssdefs.txt";
  summary_statistics.read_definitions(summary_statistics.definitions_file_name);
  summary_statistics.output_file_name = "ssOutput.txt";
}

// From the first run on, the output file is only appended to. The header and
// value lines are written here once the collector has its line writers.
void TKavrcore::write_summary_statistics() { summary_statistics.append = true; }
