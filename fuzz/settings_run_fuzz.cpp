// libFuzzer target of the two files a run reads besides the project: the
// settings file and the run file. The first byte of an input picks what the
// rest is. Picks 0 to 4: a settings file, read as a run reads it; then a
// fixture project (DNA, microsatellites, frequencies, recessive data without
// and with the gametic phase) is read under it, the settings report written
// and the task check made. The check may refuse the run, but only after a
// numbered report. Pick 5: a run file "kav_run.txt", run by the run driver in
// a fresh folder holding two of the fixture projects, a Genepop file to
// convert and cheap interface settings. Inputs naming a path outside that
// folder (a line starting with '/' or '\', or "..") are skipped: the driver
// makes folders and writes files where the run file says. A crash, a hang, a
// leak or a read outside a buffer is a finding.
// KAVR_FUZZ_SHOW_LOG set in the environment prints each input's log.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "foundation/errors.h"
#include "foundation/my_string.h"
#include "foundation/paths.h"
#include "fuzz_workspace.h"
#include "project/project.h"
#include "run/run_driver.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

const char* const kProjects[] = {"dna_coasts.kzp", "microsat_islands.kzp", "frequency_counts.kzp",
                                 "recessive_unphased.kzp", "recessive_phased.kzp"};
constexpr int kPicks = sizeof kProjects / sizeof kProjects[0] + 1;

struct Folder : kavr_fuzz::Workspace {
  Folder() : Workspace("kavr_settings_fuzz") {
    std::error_code ec;
    fs::create_directory(at("fixtures"), ec);
    for (const char* name : kProjects) fixture(fs::path(KAVR_FUZZ_PROJECTS) / name, at("fixtures/") + name);
    fixture(KAVR_FUZZ_GENEPOP, at("fixtures/source.gen"));
    settings cheap;
    cheap.set_defaults();
    cheap.TaskNumber = STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK | HAPLOTYPE_FREQ_TASK;
    if (!cheap.write_settings_file(my_string(at("fixtures/kav_run.kzs").c_str())))
      kavr_fuzz::fail("the interface settings " + at("fixtures/kav_run.kzs") + " were not written");
  }
  static void fixture(const fs::path& from, const std::string& to) {
    std::error_code ec;
    kavr_fuzz::outlasting_signals([&](std::error_code& e) { fs::copy_file(from, to, e); }, ec);
    if (ec) kavr_fuzz::fail("the fixture " + from.string() + " was not copied: " + ec.message());
  }
  std::string settings_file() const { return at("settings.kzs"); }
  std::string log() const { return at("Kavrelin_log.txt"); }
  std::string run_folder() const { return at("run"); }
  // The fuzzer's own folder, where its corpus and artifact paths lead from.
  const fs::path start = fs::current_path();
};

Folder* workspace = nullptr;

int read_settings_as_a_run(const std::uint8_t* data, std::size_t size, const char* project_name) {
  kavr_fuzz::write_file(workspace->settings_file(), reinterpret_cast<const char*>(data), size);
  message_log.open_log_file(workspace->log().c_str());
  const int reports_before = message_counters().running;

  Project project;
  settings& s = project.calc_settings;
  s.read_settings_file(my_string(workspace->settings_file().c_str()));
  // Reading the settings empties the current project path: set it after.
  const std::string path = workspace->at("fixtures/") + project_name;
  if (!set_current_project_path(path.c_str())) kavr_fuzz::fail("the project path " + path + " was refused");
  project.set_output_names();
  project.profile.set_defaults();
  project.profile.RunSettings = &s;
  int result = 0;
  try {
    if (!project.newOpen()) kavr_fuzz::fail(std::string("the fixture project ") + project_name + " was not read");
    s.DataType = project.profile.DataType;
    s.GenotypicData = project.profile.GenotypicData;
    s.GameticPhase = project.profile.GameticPhase;
    std::ostringstream report;
    s.print_settings(report);
    result = project.make_run_possible();
  } catch (ExceptionType) {
    // A MEMORY report; it was numbered before the throw.
    result = -1;
  }
  project.clean_up();
  message_log.close_log_file();
  kavr_fuzz::show_log(result, workspace->log());
  if (result == 0 && message_counters().running == reports_before)
    kavr_fuzz::fail("the task check refused the run without a numbered report");
  return 0;
}

bool stays_inside(std::string_view text) {
  if (text.find("..") != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    if (start < text.size() && (text[start] == '/' || text[start] == '\\')) return false;
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

int run_run_file(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // NUL ends a path early, so "x\0/abs" would name a path of its own.
  if (!stays_inside(text) || text.find('\0') != std::string_view::npos) return -1;

  std::error_code ec;
  if (chdir(workspace->folder().c_str()) != 0)
    kavr_fuzz::fail("cannot enter " + workspace->folder() + ": " + std::strerror(errno));
  // The previous input's run folder, whatever it left there, goes.
  kavr_fuzz::copy_afresh(workspace->at("fixtures"), workspace->run_folder(), ec);
  if (ec) kavr_fuzz::fail("the run folder " + workspace->run_folder() + " was not made afresh: " + ec.message());
  if (chdir(workspace->run_folder().c_str()) != 0)
    kavr_fuzz::fail("cannot enter " + workspace->run_folder() + ": " + std::strerror(errno));
  kavr_fuzz::write_file("kav_run.txt", text.data(), text.size());

  const int result = run_core_from_run_file("");
  if (message_log.enabled) message_log.close_log_file();
  if (std::getenv("KAVR_FUZZ_SHOW_LOG")) {
    // Each project logs into its result folder, a conversion beside its source.
    for (const auto& entry : fs::recursive_directory_iterator(".", ec))
      if (entry.path().filename() == kLogFileName) kavr_fuzz::show_log(result, entry.path().string());
  }
  fs::current_path(workspace->start, ec);
  if (ec) kavr_fuzz::fail("cannot go back to " + workspace->start.string() + ": " + ec.message());
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static Folder folder;
  workspace = &folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int pick = data[0] % kPicks;
  if (pick < kPicks - 1) return read_settings_as_a_run(data + 1, size - 1, kProjects[pick]);
  return run_run_file(data + 1, size - 1);
}
