// The run file and the run's private folder (see run_file.h).
#include "gui/run_file.h"

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/paths.h"
#include "gui/window_paths.h"

namespace {

const char* mode_keyword(int mode) {
  switch (mode) {
    case RUN_MODE_TRANSLATE:
      return "translate";
    case RUN_MODE_ASSOCIATED_SETTINGS:
      return "use_ass_settings";
    case RUN_MODE_SPECIFIC_SETTINGS:
      return "use_spe_settings";
    default:
      return "use_interf_settings";
  }
}

}  // namespace

std::vector<std::string> run_file_lines(const RunFileJob& job) {
  std::vector<std::string> lines;
  std::string core = job.core_folder;
  if (!core.empty() && core.back() == '/') core.pop_back();
  lines.push_back(core);
  lines.emplace_back(mode_keyword(job.mode));
  if (job.mode == RUN_MODE_TRANSLATE) {
    for (std::string& line : conversion_lines(job.conversion)) lines.push_back(std::move(line));
    return lines;
  }
  if (job.mode == RUN_MODE_SPECIFIC_SETTINGS) lines.push_back(job.specific_settings_path);
  for (std::string& path : run_project_paths(job)) {
    lines.push_back(std::move(path));
    lines.emplace_back(job.append_results ? "1" : "0");
    lines.emplace_back(job.keep_null_distributions ? "1" : "0");
  }
  lines.emplace_back("end");
  return lines;
}

std::vector<std::string> run_project_paths(const RunFileJob& job) {
  if (!job.batch) return {job.project_path};
  const std::string folder = folder_part(job.project_path);
  std::vector<std::string> paths;
  for (const std::string& entry : job.batch_entries) paths.push_back(folder + entry);
  return paths;
}

std::string run_file_refusal(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.find_first_of("\r\n") != std::string::npos)
      return "The path \"" + line + "\" holds a line break: Kavrelin cannot hand it to its computations.";
    // The core counts bytes: a letter beyond ASCII takes two to four of them.
    if (line.size() > kRunFileLineRoom)
      return "The path \"" + line + "\" takes " + std::to_string(line.size()) + " bytes, more than the " +
             std::to_string(kRunFileLineRoom) + " bytes a path may take: Kavrelin cannot hand it to its computations.";
  }
  return {};
}

bool write_run_file(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << "\n";
  out.close();
  return !out.fail();
}

std::string make_run_folder(const std::string& program_folder, platform::FolderLock& lock) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string pattern = program_folder + "run-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    // Another window starting up may take the folder for a stale one before
    // it is locked; once locked and still there, it is this run's.
    std::error_code ec;
    // Where the file system gives no locks the run goes on without one; the
    // cleaner below leaves such a folder alone.
    const platform::Lock locked = lock.try_lock(pattern.c_str());
    if ((locked == platform::Lock::taken || locked == platform::Lock::none_here) &&
        std::filesystem::is_directory(pattern, ec))
      return pattern + "/";
    lock.unlock();
  }
  return {};
}

void remove_run_folder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

namespace {

// "run-" and the six letters or digits that mkdtemp puts in.
bool is_run_folder_name(const std::string& name) {
  if (name.size() != 10 || name.compare(0, 4, "run-") != 0) return false;
  for (std::size_t k = 4; k < name.size(); ++k)
    if (!std::isalnum(static_cast<unsigned char>(name[k]))) return false;
  return true;
}

}  // namespace

void remove_stale_run_folders(const std::string& program_folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> candidates;
  for (const auto& entry : std::filesystem::directory_iterator(program_folder, ec))
    if (is_run_folder_name(entry.path().filename().string()) && entry.is_directory(ec) && !entry.is_symlink(ec))
      candidates.push_back(entry.path());
  for (const std::filesystem::path& folder : candidates) {
    platform::FolderLock lock;
    if (lock.try_lock(folder.c_str()) == platform::Lock::taken) remove_run_folder(folder.string());
  }
}
