// libFuzzer target of the project-file line reader: each input is written as
// a project file into a temporary folder and read by Project::newOpen as a run
// would read it, with the message log on a file of that folder. A read may
// fail, but only after a numbered report; a crash, a hang, a leak, a read
// outside a buffer or a silent failure is a finding. KAVR_FUZZ_SHOW_LOG set in
// the environment prints each input's log, for looking at one finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/errors.h"
#include "fuzz_workspace.h"
#include "project/project.h"
#include "settings/run_globals.h"

namespace {

// The folder of the project file, with a copy of the fixtures' external
// files so that inputs naming "extern/..." read real files.
struct Folder : kavr_fuzz::Workspace {
  Folder() : Workspace("kavr_fuzz") {
    std::error_code ec;
    std::filesystem::copy(KAVR_FUZZ_EXTERN, at("extern"), std::filesystem::copy_options::recursive, ec);
  }
  std::string project() const { return at("project.kzp"); }
  std::string log() const { return at("Kavrelin_log.txt"); }
};

Folder* workspace = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static Folder folder;
  workspace = &folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kavr_fuzz::write_file(workspace->project(), reinterpret_cast<const char*>(data), size);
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
  kavr_fuzz::show_log(result, workspace->log());

  // A refused file must say why.
  if (result == 0 && message_counters().running == reports_before) {
    std::fprintf(stderr, "kavr fuzz: the read failed without a numbered report\n");
    std::abort();
  }
  return 0;
}
