// libFuzzer target of the project-file line reader: each input is written as
// a project file into a temporary folder and read by Project::newOpen as a run
// would read it, with the message log on a file of that folder. A read may
// fail, but only after a numbered report; a crash, a hang, a leak, a read
// outside a buffer or a silent failure is a finding. KAVR_FUZZ_SHOW_LOG set in
// the environment prints each input's log, for looking at one finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "foundation/errors.h"
#include "project/project.h"
#include "settings/run_globals.h"

namespace fs = std::filesystem;

namespace {

// The folder of the project file, with a copy of the fixtures' external
// files so that inputs naming "extern/..." read real files. Removed at exit.
class Workspace {
 public:
  Workspace() {
    // A memory-backed folder where there is one: rewriting a file on disk
    // thousands of times a second waits on the disk.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / "kavr_fuzz_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("kavr fuzz: no temporary folder");
      std::abort();
    }
    folder_ = pattern;
    fs::copy(KAVR_FUZZ_EXTERN, folder_ / "extern", fs::copy_options::recursive, ec);
    project_ = (folder_ / "project.kzp").string();
    log_ = (folder_ / "Kavrelin_log.txt").string();
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const std::string& project() const { return project_; }
  const std::string& log() const { return log_; }

 private:
  fs::path folder_;
  std::string project_;
  std::string log_;
};

Workspace* workspace = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static Workspace folder;
  workspace = &folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(workspace->project(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  message_log.open_log_file(workspace->log().c_str());
  const int reports_before = message_counters().running;

  // The settings' constructor empties the current project path: set it after.
  Project project;
  if (!set_current_project_path(workspace->project().c_str())) std::abort();
  project.set_output_names();
  project.profile.set_defaults();
  project.profile.RunSettings = &project.calc_settings;
  int result = 0;
  try {
    result = project.newOpen();
  } catch (ExceptionType) {
    // A MEMORY report, which ends the run; it was numbered before the throw.
  }
  project.clean_up();
  message_log.close_log_file();
  if (std::getenv("KAVR_FUZZ_SHOW_LOG")) {
    std::ifstream log(workspace->log(), std::ios::binary);
    std::fprintf(stderr, "result %d\n%s", result, std::string(std::istreambuf_iterator<char>(log), {}).c_str());
  }

  // A refused file must say why.
  if (result == 0 && message_counters().running == reports_before) {
    std::fprintf(stderr, "kavr fuzz: the read failed without a numbered report\n");
    std::abort();
  }
  return 0;
}
