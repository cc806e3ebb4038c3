// What the libFuzzer targets share: a temporary folder for the files each
// input is written into, and the log shown on request.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace kavr_fuzz {

// A fresh folder, removed with the object. Memory-backed where there is one:
// rewriting a file on disk thousands of times a second waits on the disk.
class Workspace {
 public:
  explicit Workspace(const char* prefix) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / (std::string(prefix) + "_XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
      std::perror("kavr fuzz: no temporary folder");
      std::abort();
    }
    folder_ = pattern + "/";
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The folder, ending with '/'.
  const std::string& folder() const { return folder_; }
  std::string at(const std::string& name) const { return folder_ + name; }

 private:
  std::string folder_;
};

inline void write_file(const std::string& path, const char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
}

// With KAVR_FUZZ_SHOW_LOG set in the environment, prints the result and the
// log file of one input, for looking at one finding.
inline void show_log(int result, const std::string& log_path) {
  if (!std::getenv("KAVR_FUZZ_SHOW_LOG")) return;
  std::ifstream log(log_path, std::ios::binary);
  std::fprintf(stderr, "result %d\n%s", result, std::string(std::istreambuf_iterator<char>(log), {}).c_str());
}

}  // namespace kavr_fuzz
