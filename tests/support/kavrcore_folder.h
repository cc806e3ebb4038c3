// Test support: a temporary program folder in which the built core program runs run files on fixture projects,
// seeded through KAVR_SEED, and the masking that makes its logs and pages comparable with golden texts.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "foundation/my_string.h"
#include "settings/settings.h"
#include "support/headless_browser.h"
#include "support/killed_process.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/time_masks.h"

namespace kavr_test {

// The same with the temporary folder masked too: everything else of a log or
// a page is compared byte for byte.
inline std::string masked(std::string text, const std::string& folder) {
  for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
    text.replace(at, folder.size(), "<FOLDER>/");
  return masked_times(std::move(text));
}

// The names of the entries of `folder`, sorted.
inline std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// From the intra-population banner to the end-of-run rule: what the per-sample pass writes into a page.
inline std::string pass_part_of_page(const std::string& page) {
  const std::size_t from = page.find("== ANALYSES AT THE INTRA-POPULATION LEVEL");
  const std::size_t to = page.find("END OF RUN NUMBER", from);
  if (from == std::string::npos || to == std::string::npos) return "(no pass)\n" + page;
  return page.substr(from, to - from);
}

// From the first sample's line to the end-of-run rule: the pass's part of a log.
inline std::string pass_part_of_log(const std::string& log) {
  const std::size_t from = log.find("\nPopulation '");
  const std::size_t to = log.find("END OF RUN NUMBER", from);
  if (from == std::string::npos || to == std::string::npos) return "(no pass)\n" + log;
  return log.substr(from, to - from);
}

// Whether the user `user`, of the group `group` alone, may open `path` for
// reading (the superuser's test: a child process takes that identity).
inline bool readable_by(uid_t user, gid_t group, const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) ::_exit(2);
    ::_exit(::open(path.c_str(), O_RDONLY | O_CLOEXEC) >= 0 ? 1 : 0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << "the child could not become " << user;
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// A temporary program folder (also the core folder) with a "projects"
// folder for the fixture projects, taken from `data_dir` (goldens in its
// "golden" folder).
class ProgramFolder {
 public:
  TempFolder tmp;
  const std::string dir = tmp.at("");  // with its final '/'
  std::filesystem::path data_dir;
  std::filesystem::path fixture_dir;  // where the fixture projects are taken from; data_dir unless changed

  explicit ProgramFolder(std::filesystem::path data = std::filesystem::path(KAVR_TEST_DATA) / "run")
      : data_dir(std::move(data)), fixture_dir(data_dir) {
    std::filesystem::create_directory(dir + "projects");
  }

  // Copies fixture `name`.kzp into the folder's "projects" and gives its path.
  std::string project(const std::string& name) { return project_as(name, name); }
  // The same under another name.
  std::string project_as(const std::string& fixture, const std::string& name) {
    const std::string path = dir + "projects/" + name + ".kzp";
    std::filesystem::copy_file(fixture_dir / (fixture + ".kzp"), path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
  }
  std::string result_folder(const std::string& name) const { return dir + "projects/" + name + ".res/"; }
  std::string log_of(const std::string& name) const { return read_whole_file(result_folder(name) + "Kavrelin_log.txt"); }
  std::string page_of(const std::string& name) const { return read_whole_file(result_folder(name) + name + ".htm"); }

  // A settings file: the defaults with the changes `edit` makes.
  static void write_settings(const std::string& path, const std::function<void(settings&)>& edit = nullptr) {
    settings s;
    if (edit) edit(s);
    ASSERT_EQ(s.write_settings_file(my_string(path.c_str())), 1);
  }

  // Asks for every batch summary, into the folder "batch".
  void ask_every_summary() const {
    std::filesystem::create_directory(dir + "batch");
    std::string text = dir + "batch/\n";
    for (const char* word : {"_GENE_DIVERSITY_", "_NUCLEOTIDE_COMPOSITION_", "_MOLECULAR_DIVERSITY_", "_MISMATCH_",
                             "_THETA_", "_LINKAGE_DISEQUILIBRIUM_", "_HARDY_WEINBERG_", "_TAJIMA_", "_FU_FS_",
                             "_EWENS_WATTERSON_", "_CHAKRABORTY_", "_PAIRWISE_DIST_", "_AMOVA_RES_",
                             "_ALLELE_FREQS_"})
      text += std::string(word) + "\n";
    TempFolder::write(dir + "glbstreams.txt", text);
  }

  void write_run_file(const std::vector<std::string>& lines) const {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    TempFolder::write(dir + "kav_run.txt", text);
  }

  // A run file of the fixtures (copied into "projects") with their associated settings, flags "0" and "0".
  void write_associated_run_file(const std::vector<std::string>& fixtures) {
    std::vector<std::string> lines = {dir, "use_ass_settings"};
    for (const std::string& name : fixtures) lines.insert(lines.end(), {project(name), "0", "0"});
    lines.push_back("end");
    write_run_file(lines);
  }

  // A fixture copied under a name of its own with the settings `edit` gives.
  struct AssociatedProject {
    std::string fixture, name;
    std::function<void(settings&)> edit;
  };
  // A run file of such projects, each with its associated settings file, flags "0" and "0".
  void write_associated_run_file(const std::vector<AssociatedProject>& projects) {
    std::vector<std::string> lines = {dir, "use_ass_settings"};
    for (const AssociatedProject& p : projects) {
      lines.insert(lines.end(), {project_as(p.fixture, p.name), "0", "0"});
      write_settings(dir + "projects/" + p.name + ".kzs", p.edit);
    }
    lines.push_back("end");
    write_run_file(lines);
  }

  // The shell command that runs kavrcore on the folder, from inside it or
  // from the folder `from`. The shell becomes the program (exec), so that a
  // test that waits for the process it started waits for the program itself.
  // The program run is the build's, or `program` when given.
  std::string command(const std::string& environment = "", const std::string& from = "",
                      const std::string& options = "", const std::string& program = "") const {
    return "cd '" + (from.empty() ? dir : from) + "' && exec env -u KAVR_STOP_AFTER KAVR_SEED=4242 " + environment +
           " '" + (program.empty() ? std::string(KAVRCORE_PATH) : program) + "' " + options + " '" + dir +
           "' >'" + dir + "stdout.txt' 2>'" + dir + "stderr.txt'";
  }

  // Runs kavrcore on the folder, from inside it or from the folder `from`;
  // its exit status.
  int run(const std::string& environment = "", const std::string& from = "", const std::string& options = "") const {
    return exit_status(std::system(command(environment, from, options).c_str()));
  }

  // The same in a child process under the resource limit `resource` (as
  // setrlimit takes it, as `ulimit` sets it) of `limit`. SIGXFSZ has its
  // default action there, as in a user's shell, whatever the tests were
  // started from: the program itself must make a write past a file-size
  // limit an error rather than its end.
  int run_limited(int resource, rlim_t limit, const std::string& environment = "",
                  const std::string& options = "") const {
    return run_in_child(
        environment,
        [&] {
          std::signal(SIGXFSZ, SIG_DFL);
          const rlimit bounds{limit, limit};
          return setrlimit(resource, &bounds) == 0;
        },
        "", options);
  }

  // The same where permission bits bind. The superuser writes through them:
  // the folder is then handed to the unprivileged user 65534 ("nobody") and
  // the run is that user's. Files the test makes afterwards are the
  // superuser's again; call this after arranging the folder.
  int run_unprivileged(const std::string& environment = "") const {
    if (::geteuid() != 0) return run(environment);
    hand_to_unprivileged();
    return run_in_child(environment, become_unprivileged, reachable_program());
  }

  // The unprivileged user 65534 ("nobody"), whose runs the superuser's
  // tests make where permission bits bind.
  static constexpr uid_t kNobody = 65534;

  // Hands the folder and what it holds to kNobody.
  void hand_to_unprivileged() const {
    std::error_code ec;
    EXPECT_EQ(::lchown(dir.c_str(), kNobody, kNobody), 0);
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      EXPECT_EQ(::lchown(it->path().c_str(), kNobody, kNobody), 0) << it->path();
  }

  // Makes the calling process kNobody's, with no other group (for a child's
  // `prepare`).
  static bool become_unprivileged() {
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
  }

  // A copy of the program that every user can run: the build's may lie in a
  // folder only its owner reaches (a clone in root's home folder).
  static std::string reachable_program() { return reachable_copy(KAVRCORE_PATH, "kavrcore"); }

  // A copy of the file `path`, named `name`, that every user can read and
  // run, made once.
  static std::string reachable_copy(const std::string& path, const std::string& name) {
    namespace fs = std::filesystem;
    static TempFolder folder;
    const std::string copy = folder.at(name);
    if (fs::exists(copy)) return copy;
    const fs::perms everyone = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    std::error_code ec;
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << ec.message();
    fs::permissions(folder.at(""), everyone, ec);
    fs::permissions(copy, everyone, ec);
    return copy;
  }

  // Runs kavrcore (or `program`, with `options`) in a child process after
  // `prepare` (in the child) has succeeded; its exit status, or 126 when
  // `prepare` failed.
  int run_in_child(const std::string& environment, const std::function<bool()>& prepare,
                   const std::string& program = "", const std::string& options = "") const {
    const std::string shell_command = command(environment, "", options, program);
    const pid_t child = fork();
    if (child == 0) {
      if (!prepare()) _exit(126);
      execl("/bin/sh", "sh", "-c", shell_command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return exit_status(status);
  }

  // Runs kavrcore on the folder (with `environment`, as for run) in a
  // process group of its own until `ready` holds (looked at every
  // millisecond, for `seconds` at most), then does `meanwhile` and kills the
  // whole group, as a power cut would. Whether `ready` held.
  bool run_killed_when(const std::function<bool()>& ready, const std::function<void()>& meanwhile = nullptr,
                       int seconds = 60, const std::string& environment = "") const {
    const pid_t child = start_in_group(environment);
    if (child < 0) return false;
    const bool held = wait_until(ready, seconds);
    if (meanwhile) meanwhile();
    EXPECT_TRUE(kill_and_wait(child)) << "a killed process lives on";
    return held;
  }

  // The environment that preloads the no-rename shim into kavrcore, its
  // own variables `more` added.
  static std::string shim_environment(const std::string& more = "") {
    // The sanitizers' runtime need not come first: the shim does.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // A copy every user reaches, for runs of another user.
    return "LD_PRELOAD='" + reachable_copy(KAVR_NO_RENAME_SHIM, "no_rename_shim.so") + "' ASAN_OPTIONS='" +
           (asan && *asan ? std::string(asan) + ":" : std::string()) + "verify_asan_link_order=0' " + more;
  }

  // Runs kavrcore as run_killed_when does, until it pauses (the no-rename
  // shim's KAVR_SHIM_PAUSE_FILE `pause_file` appears, within `seconds`),
  // does `meanwhile`, then kills the group (`killed`: -1) or lets it go on
  // and waits for its end: its exit status, or -1 (the group killed) when it
  // never paused. `prepare` runs in the child first (false: status 126);
  // the program run is the build's, or `program` when given.
  int run_paused(const std::string& pause_file, const std::function<void()>& meanwhile,
                 const std::string& environment, int seconds = 60, bool killed = false,
                 const std::function<bool()>& prepare = nullptr, const std::string& program = "") const {
    const pid_t child = start_in_group(environment, prepare, program);
    if (child < 0) return -1;
    const bool held = wait_until([&] { return std::filesystem::exists(pause_file); }, seconds);
    EXPECT_TRUE(held) << "it never paused: " << err();
    if (held && meanwhile) meanwhile();
    if (!held || killed) {
      EXPECT_TRUE(kill_and_wait(child)) << "a killed process lives on";
      // For the next run to pause at its own point.
      std::error_code ec;
      std::filesystem::remove(pause_file, ec);
      return -1;
    }
    std::filesystem::remove(pause_file);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return exit_status(status);
  }

  // kavrcore (or `program`) with `environment`, started through the shell
  // that becomes it, in a process group of its own, after `prepare` (in the
  // child; false: status 126); -1 when it could not start. A test that ends
  // it early does so with kill_and_wait.
  pid_t start_in_group(const std::string& environment, const std::function<bool()>& prepare = nullptr,
                       const std::string& program = "") const {
    const std::string shell_command = command(environment, "", "", program);
    const pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      if (prepare && !prepare()) _exit(126);
      execl("/bin/sh", "sh", "-c", shell_command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (child > 0) setpgid(child, child);
    return child;
  }

  // Whether `ready` holds within `seconds`, looked at every millisecond.
  static bool wait_until(const std::function<bool()>& ready, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool held = ready();
    while (!held && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      held = ready();
    }
    return held;
  }

  std::string err() const { return read_whole_file(dir + "stderr.txt"); }

  // The exit status of the program, or as a shell gives it, 128 + the
  // signal that ended it.
  int exit_status(int status) const {
    // Under the sanitizers a report from the program would hide in its status.
    EXPECT_EQ(err().find("Sanitizer"), std::string::npos) << err();
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // In headless chromium, each entry `titles` of the navigation tree of project `name`'s run leads to an anchor
  // of its page.
  void expect_tree_entries_lead_to_anchors(const std::string& chromium, const std::string& name,
                                           std::initializer_list<const char*> titles) const {
    const std::string dom = dump_dom(chromium, dir + "profile", result_folder(name) + name + "_tree.htm");
    const std::string page = page_of(name);
    for (const char* title : titles) {
      SCOPED_TRACE(title);
      const std::string anchor = tree_entry_anchor(dom, title);
      ASSERT_NE(anchor, "") << dom;
      EXPECT_NE(page.find("<A NAME=\"" + anchor + "\">"), std::string::npos) << anchor;
    }
  }

  void expect_golden(const std::string& actual, const std::string& golden) const {
    if (std::getenv("KAVR_REGENERATE_GOLDEN"))
      std::ofstream(data_dir / "golden" / golden, std::ios::binary) << masked(actual, dir);
    EXPECT_EQ(masked(actual, dir), read_whole_file(data_dir / "golden" / golden)) << golden;
  }
};

}  // namespace kavr_test
