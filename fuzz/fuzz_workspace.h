// What the libFuzzer targets share: a temporary folder for the files each
// input is written into, file steps that outlast libFuzzer's signals, a
// failure that says why, and the log shown on request.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace kavr_fuzz {

// Ends the fuzzer, saying why first: a bare abort reads as a finding in the
// program.
[[noreturn]] inline void fail(const std::string& why) {
  std::fprintf(stderr, "kavr fuzz: %s\n", why.c_str());
  std::abort();
}

// Runs the file step `step(ec)` again for as long as a signal interrupts it.
// libFuzzer sets its handlers (the -timeout alarm among them, every few
// seconds) without SA_RESTART, so a copy it interrupts fails with EINTR.
template <class Step>
void outlasting_signals(const Step& step, std::error_code& ec) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    ec.clear();
    step(ec);
    if (ec != std::errc::interrupted) return;
  }
}

// Empties the folder `to` and fills it with the files of `from`.
inline void copy_afresh(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  outlasting_signals(
      [&](std::error_code& e) {
        std::filesystem::remove_all(to, e);
        if (!e) std::filesystem::copy(from, to, e);
      },
      ec);
}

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
    if (!mkdtemp(pattern.data())) fail("no temporary folder " + pattern + ": " + std::strerror(errno));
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
