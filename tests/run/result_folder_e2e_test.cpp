// End-to-end tests of kavrcore against hostile result folders: links and
// hard links in place of the files a run writes, folders swapped for links
// while runs go on, a run killed while it rewrites its page, a project name
// that would read as a script link, pipes and devices where files are read,
// a link as "randseed.txt", two conversions through one core folder and an
// empty batch-folder line. Files outside the result folder must survive byte
// for byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings.h"
#include "support/headless_browser.h"
#include "support/kavrcore_folder.h"
#include "support/killed_process.h"
#include "support/temp_folder.h"
#include "support/translation.h"

namespace fs = std::filesystem;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

namespace {

const fs::path faults_dir = fs::path(KAVR_TEST_DATA) / "run" / "faults";
const char* const kCanaryText = "outside the result folder: never written\n";
const char* const kNotRegular = "not a regular file but a pipe, a device or a folder; only regular files are read.";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool is_link(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// Exchanges the two names of `folder` as fast as it can until stopped: in a
// child process, so that the exchanges go on while the runs start and end.
class Exchanger {
 public:
  Exchanger(const std::string& folder, const std::string& a, const std::string& b) {
    child_ = fork();
    if (child_ == 0) {
      const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      for (;;) renameat2(fd, a.c_str(), fd, b.c_str(), RENAME_EXCHANGE);
    }
  }
  ~Exchanger() { stop(); }
  void stop() {
    if (child_ <= 0) return;
    EXPECT_TRUE(kavr_test::kill_and_wait(child_));
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
};

class ResultFolders : public ::testing::Test, public ProgramFolder {
 public:
  void SetUp() override {
    fs::create_directories(outside() + "menu");
    TempFolder::write(canary(), kCanaryText);
    TempFolder::write(outside() + "menu/ftiens4.js", kCanaryText);
    write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1 | 1024; });
  }
  void TearDown() override {
    EXPECT_EQ(read_whole_file(canary()), kCanaryText) << "the canary outside";
    EXPECT_EQ(read_whole_file(outside() + "menu/ftiens4.js"), kCanaryText) << "the outside folder's file";
  }
  std::string outside() const { return dir + "outside/"; }
  std::string canary() const { return outside() + "canary.txt"; }
  void run_one(const std::string& path, const char* append = "0") {
    write_run_file({dir, "use_interf_settings", path, append, "0", "end"});
  }
};

// Every name a run writes, as a link or a hard link to a file outside: the
// run replaces the name with its own file and the outside file stays; a link
// in place of the project's copy is left as it is and the project is
// refused, naming the link. A link where the tree-menu folder belongs is
// replaced by a folder.
TEST_F(ResultFolders, LinksAndHardLinksAreReplacedNotWrittenThrough) {
  const std::string path = project("dna_coasts");
  const std::string folder = result_folder("dna_coasts");
  const char* const names[] = {"dna_coasts.htm",         "Kavrelin_log.txt",     "dna_coasts.js",
                               "dna_coasts_main.htm",    "dna_coasts_tree.htm",  "dna_coasts.kzp",
                               "tree-menu/ftiens4.js",   "tree-menu/ua.js"};
  for (const bool hard : {false, true}) {
    for (const char* name : names) {
      SCOPED_TRACE(std::string(hard ? "hard link " : "link ") + name);
      fs::remove_all(folder);
      fs::create_directories(folder + "tree-menu");
      if (hard)
        fs::create_hard_link(canary(), folder + name);
      else
        fs::create_symlink(canary(), folder + name);
      run_one(path);
      const std::string written = folder + name;
      const bool copy = std::string(name) == "dna_coasts.kzp";
      if (copy && !hard) {
        EXPECT_EQ(run(), 1);
        EXPECT_TRUE(contains(err(), "Kavrelin: The copy \"" + written + "\" cannot be made: a link to \"" + canary() +
                                        "\" stands at its name, and is left as it is: the project \"" + path +
                                        "\" is not run\n"))
            << err();
        EXPECT_TRUE(is_link(written));
        EXPECT_EQ(read_whole_file(canary()), kCanaryText);
        continue;
      }
      EXPECT_EQ(run(), 0) << err();
      EXPECT_EQ(read_whole_file(canary()), kCanaryText);
      if (copy) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(written))) << "the copy goes at the end";
      } else {
        EXPECT_FALSE(is_link(written));
        EXPECT_EQ(fs::hard_link_count(written), 1u);
      }
      EXPECT_TRUE(contains(page_of("dna_coasts"), "END OF RUN NUMBER 1"));
    }
  }
  SCOPED_TRACE("tree-menu a link to an outside folder");
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::create_directory_symlink(outside() + "menu", folder + "tree-menu");
  run_one(path);
  EXPECT_EQ(run(), 0) << err();
  EXPECT_FALSE(is_link(folder + "tree-menu"));
  EXPECT_TRUE(fs::is_regular_file(folder + "tree-menu/ftiens4.js"));
}

// The result folder swapped again and again with a link to the project's
// folder while runs go on: no run deletes or writes the project or the canary
// beside it; each run ends well or says why not.
TEST_F(ResultFolders, AResultFolderSwappedForALinkTouchesNothingOutside) {
  const std::string projects = dir + "projects/";
  const std::string path = project("dna_coasts");
  TempFolder::write(projects + "canary.txt", kCanaryText);
  const std::string project_text = read_whole_file(path);
  fs::create_directories(result_folder("dna_coasts"));
  fs::create_directory_symlink(".", projects + "swap");
  run_one(path);
  int failed = 0;
  {
    Exchanger exchanger(projects, "dna_coasts.res", "swap");
    for (int i = 0; i < 40; ++i) {
      const int status = run();
      ASSERT_TRUE(status == 0 || status == 1) << status;
      if (status == 1) {
        ++failed;
        EXPECT_NE(err(), "") << "a failed run says why";
      }
      ASSERT_EQ(read_whole_file(path), project_text) << "run " << i << ": " << err();
      ASSERT_EQ(read_whole_file(projects + "canary.txt"), kCanaryText) << "run " << i;
    }
  }
  RecordProperty("failed_runs", failed);
}

// A sub-folder of the result folder swapped with a link to an outside folder
// whose files have the names of the copies: they stay as they are.
TEST_F(ResultFolders, ASubFolderSwappedForALinkTouchesNothingOutside) {
  fs::create_directories(dir + "projects/extern");
  fs::copy_file(faults_dir / "extern" / "north.txt", dir + "projects/extern/north.txt");
  fs::copy_file(faults_dir / "extern_sample.kzp", dir + "projects/extern_sample.kzp");
  const std::string path = dir + "projects/extern_sample.kzp";
  const std::string folder = result_folder("extern_sample");
  TempFolder::write(outside() + "north.txt", kCanaryText);
  fs::create_directories(folder + "extern");
  fs::create_directory_symlink(outside(), folder + "other");
  const std::string data = read_whole_file(dir + "projects/extern/north.txt");
  run_one(path);
  {
    Exchanger exchanger(folder, "extern", "other");
    for (int i = 0; i < 30; ++i) {
      const int status = run();
      ASSERT_TRUE(status == 0 || status == 1) << status;
      if (status == 1) {
        EXPECT_NE(err(), "");
      }
      ASSERT_EQ(read_whole_file(outside() + "north.txt"), kCanaryText) << "run " << i << ": " << err();
      ASSERT_EQ(read_whole_file(dir + "projects/extern/north.txt"), data) << "run " << i;
    }
  }
  EXPECT_EQ(read_whole_file(outside() + "north.txt"), kCanaryText);
}

// A run killed while it rewrites the page leaves the previous page whole (or
// has written its own whole); the next run names what it found and keeps it,
// and removes only the page it kept itself.
TEST_F(ResultFolders, AKilledRunLeavesThePreviousPageWhole) {
  const std::string path = project("dna_coasts");
  const std::string folder = result_folder("dna_coasts");
  run_one(path);
  ASSERT_EQ(run(), 0) << err();
  const std::string previous = page_of("dna_coasts");
  ASSERT_TRUE(contains(previous, "END OF RUN NUMBER 1"));
  const std::string kept = folder + "dna_coasts_previous.htm";
  EXPECT_FALSE(fs::exists(kept));

  // Many permutations: the run is still going when it is killed.
  write_settings(dir + "kav_run.kzs", [](settings& s) {
    s.TaskNumber = 1 | 1024;
    s.NumPermutationsFST = 2000000;
  });
  run_killed_when([&] { return fs::exists(kept); },
                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }, 20);

  const std::string page = page_of("dna_coasts");
  const bool old_whole = (fs::exists(kept) && read_whole_file(kept) == previous) || page == previous;
  EXPECT_TRUE(old_whole || contains(page, "END OF RUN NUMBER")) << page.size();

  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1 | 1024; });
  const bool was_kept = fs::exists(kept);
  ASSERT_EQ(run(), 0) << err();
  if (was_kept) {
    EXPECT_TRUE(contains(log_of("dna_coasts"), "\tThe results of an earlier run that did not end are kept in \"" +
                                                   kept + "\"\n"))
        << log_of("dna_coasts");
    EXPECT_EQ(read_whole_file(kept), previous);
  }
  EXPECT_EQ(fs::exists(kept), was_kept);
  EXPECT_FALSE(fs::exists(folder + "dna_coasts_previous_2.htm"));
}

// A file a project names in its result folder under the name of a page the
// run makes beside the page's name, or of a file that takes the place of
// one of the run's files: the run refuses the project at that line, and the
// file stays as it was, never cleared as what a killed run left.
TEST_F(ResultFolders, AFileAProjectNamesUnderTheNameOfAFileBeingMadeStays) {
  const std::string folder = dir + "projects/";
  const std::string data = " h1 2 ACGT\n h2 1 ACGA\n";
  for (const std::string name : {".lakes.htm.kavr-new", ".lakes.htm.kavr-new-2", ".lakes.htm.kavr3_4"}) {
    SCOPED_TRACE(name);
    fs::remove_all(folder);
    fs::create_directories(folder + "lakes.res");
    TempFolder::write(folder + "lakes.res/" + name, data);
    std::string text = kavr_test::three_lakes_project();
    const std::string inline_data = " SampleData={\n h1 2 ACGT\n h2 1 ACGA\n }\n";
    text.replace(text.find(inline_data), inline_data.size(), " SampleData= EXTERN \"lakes.res/" + name + "\"\n");
    TempFolder::write(folder + "lakes.kzp", text);
    run_one(folder + "lakes.kzp");
    EXPECT_EQ(run(), 1) << err();
    EXPECT_TRUE(contains(log_of("lakes"), "External file \"lakes.res/" + name + "\" listed on line 22"))
        << log_of("lakes") << err();
    EXPECT_EQ(read_whole_file(folder + "lakes.res/" + name), data);
  }
}

// A project name with a ':' before any '/' would read as a link with a
// scheme: every link to the run's pages gets "./" before it, and the script
// in the name never runs.
TEST_F(ResultFolders, NothingInAFileNameRuns) {
  const std::string name = "javascript:parent.document.title=77;x";
  const std::string path = project_as("dna_coasts", name);
  run_one(path);
  ASSERT_EQ(run(), 0) << err();
  const std::string folder = result_folder(name);
  const std::string frame = read_whole_file(folder + name + "_main.htm");
  EXPECT_TRUE(contains(frame, "<FRAME src=\"./" + name + "_tree.htm\"")) << frame;
  EXPECT_TRUE(contains(frame, "<FRAME SRC=\"./" + name + ".htm\"")) << frame;
  EXPECT_FALSE(contains(frame, "src=\"javascript:")) << frame;
  const std::string script = read_whole_file(folder + name + ".js");
  EXPECT_FALSE(contains(script, "\"javascript:")) << script;
  EXPECT_TRUE(contains(script, "\"./javascript:")) << script;
  const std::string tree = read_whole_file(folder + name + "_tree.htm");
  EXPECT_TRUE(contains(tree, "<script src=\"./" + name + ".js\"></script>")) << tree;

  const std::string chromium = kavr_test::find_chromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  const std::string dom = kavr_test::dump_dom(chromium, dir + "profile", folder + name + "_main.htm");
  ASSERT_TRUE(contains(dom, "<title>")) << dom;
  EXPECT_FALSE(contains(dom, "<title>77</title>")) << dom;
  EXPECT_TRUE(contains(dom, "Kavrelin Result Browser")) << dom;
}

// Pipes and devices where the run reads a file are refused at once, named
// with the converter's sentence; nothing is left of the project.
TEST_F(ResultFolders, OnlyRegularFilesAreRead) {
  const std::string projects = dir + "projects/";
  struct Case {
    const char* name;
    // Arranges the case; gives the file that must be named.
    std::string (*arrange)(ResultFolders& t);
  };
  const Case cases[] = {
      {"a pipe as the project",
       [](ResultFolders& t) {
         const std::string path = t.dir + "projects/piped.kzp";
         mkfifo(path.c_str(), 0600);
         t.run_one(path);
         return path;
       }},
      {"a link to /dev/zero as the project",
       [](ResultFolders& t) {
         const std::string path = t.dir + "projects/zero.kzp";
         fs::create_symlink("/dev/zero", path);
         t.run_one(path);
         return path;
       }},
      {"a pipe as the settings",
       [](ResultFolders& t) {
         const std::string settings_path = t.dir + "settings.kzs";
         mkfifo(settings_path.c_str(), 0600);
         t.write_run_file({t.dir, "use_spe_settings", settings_path, t.project("dna_coasts"), "0", "0", "end"});
         return settings_path;
       }},
      {"a link to /dev/zero as the settings",
       [](ResultFolders& t) {
         const std::string settings_path = t.dir + "settings.kzs";
         fs::create_symlink("/dev/zero", settings_path);
         t.write_run_file({t.dir, "use_spe_settings", settings_path, t.project("dna_coasts"), "0", "0", "end"});
         return settings_path;
       }},
      {"a folder named with its final '/' as the settings",
       [](ResultFolders& t) {
         const std::string settings_path = t.dir + "projects/";
         t.write_run_file({t.dir, "use_spe_settings", settings_path, t.project("dna_coasts"), "0", "0", "end"});
         return settings_path;
       }},
      {"a pipe as the EXTERN file",
       [](ResultFolders& t) {
         fs::create_directories(t.dir + "projects/extern");
         mkfifo((t.dir + "projects/extern/north.txt").c_str(), 0600);
         fs::copy_file(faults_dir / "extern_sample.kzp", t.dir + "projects/extern_sample.kzp");
         t.run_one(t.dir + "projects/extern_sample.kzp");
         return t.dir + "projects/extern/north.txt";
       }},
      {"a link to /dev/zero as the EXTERN file",
       [](ResultFolders& t) {
         fs::create_directories(t.dir + "projects/extern");
         fs::create_symlink("/dev/zero", t.dir + "projects/extern/north.txt");
         fs::copy_file(faults_dir / "extern_sample.kzp", t.dir + "projects/extern_sample.kzp");
         t.run_one(t.dir + "projects/extern_sample.kzp");
         return t.dir + "projects/extern/north.txt";
       }},
      {"a pipe as the batch-summary choice",
       [](ResultFolders& t) {
         mkfifo((t.dir + "glbstreams.txt").c_str(), 0600);
         t.run_one(t.project("dna_coasts"));
         return t.dir + "glbstreams.txt";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(projects);
    fs::create_directories(projects);
    for (const char* file : {"settings.kzs", "glbstreams.txt"}) fs::remove(dir + file);
    const std::string named = c.arrange(*this);
    // A read that blocks (a pipe without a writer) or never ends (/dev/zero) would hang: timeout ends it after
    // a minute with its own status, 124.
    EXPECT_EQ(run("timeout 60"), 1) << err();
    EXPECT_TRUE(contains(err(), "Error in \"" + named + "\": " + kNotRegular)) << err();
    // No copies and no page are left.
    for (const auto& entry : fs::recursive_directory_iterator(projects)) {
      const std::string file = entry.path().filename().string();
      EXPECT_FALSE(file.ends_with(".htm") || (entry.path().parent_path().string().ends_with(".res") &&
                                              file.ends_with(".kzp")))
          << entry.path();
    }
  }
}

// The run's copies of a 0600 project and of its EXTERN file are their
// owner's only from the call that makes them, under umask 022; the log is
// made through the umask, as every file of the folder the user keeps. The
// no-rename shim, letting every call through, records each file made with
// its mode as made. A file standing at a copy's name is written only where
// no one else can hold it open, the runner's own 0600 file; anything else
// there keeps its bytes and never receives the project, a new 0600 file
// taking its name: in a lab share (umask 002, the result folder 2775),
// another member's 0666 file planted at the project's or the EXTERN file's
// copy and held open, or a 0644 copy that an older run, killed, left. A link
// or a pipe at a copy's name is left as it is and the project is not run
// (status 1), the log and stderr naming it with its kind; a conversion of the
// project fails, saying the same. Run by the user
// 65534 of the group 4242 where the test runs as the superuser.
TEST_F(ResultFolders, TheCopiesAreTheirOwnersOnlyFromTheirMaking) {
  constexpr gid_t kLab = 4242;
  constexpr uid_t kMember = 4243;
  const uid_t runner = ::geteuid() == 0 ? kNobody : ::geteuid();
  const struct {
    const char* why;
    const char* standing;  // the copy at whose name a file stands; nullptr: none
    uid_t owner;           // of that file: 0 for the runner
    mode_t mode;
    mode_t umask;
    bool taken;                // written as it stands
    const char* kind = "";     // "link": a link to the member's file stands there instead; "pipe": a pipe
  } cases[] = {
      {"no file there", nullptr, 0, 0, 022, false},
      {"another member's file at the project's copy", "extern_sample.kzp", kMember, 0666, 002, false},
      {"another member's file at the EXTERN file's copy", "extern/north.txt", kMember, 0666, 002, false},
      {"a 0644 copy an older run left", "extern_sample.kzp", 0, 0644, 022, false},
      {"a 0600 copy an older run left", "extern_sample.kzp", 0, 0600, 022, true},
      {"a link at the project's copy", "extern_sample.kzp", 0, 0, 022, false, "link"},
      {"a link at the EXTERN file's copy", "extern/north.txt", 0, 0, 022, false, "link"},
      {"a pipe at the project's copy", "extern_sample.kzp", 0, 0, 022, false, "pipe"},
  };
  const std::string projects = dir + "projects/";
  const std::string made = dir + "made.txt";
  const std::string results = result_folder("extern_sample");
  const std::string planted = "the member's own bytes\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.owner == kMember && ::geteuid() != 0) {
      std::printf("%s: another user's file needs the superuser to make it\n", c.why);
      continue;
    }
    fs::remove_all(projects);
    fs::remove(made);
    fs::create_directories(projects + "extern");
    fs::copy_file(faults_dir / "extern_sample.kzp", projects + "extern_sample.kzp");
    fs::copy_file(faults_dir / "extern" / "north.txt", projects + "extern/north.txt");
    for (const char* file : {"extern_sample.kzp", "extern/north.txt"})
      fs::permissions(projects + file, fs::perms::owner_read | fs::perms::owner_write);
    if (::geteuid() == 0) hand_to_unprivileged();
    int held = -1;
    if (c.standing) {
      fs::create_directories(results + "extern");
      for (const std::string& folder : {results, results + "extern"}) {
        ASSERT_EQ(::chown(folder.c_str(), runner, ::geteuid() == 0 ? kLab : ::getegid()), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
      }
    }
    if (c.standing && *c.kind != '\0') {
      const std::string kind = c.kind, standing = results + c.standing;
      // The member's file the link leads to, beside the result folder.
      const std::string linked = dir + "members_file.txt";
      TempFolder::write(linked, planted);
      if (kind == "link") fs::create_symlink(linked, standing);
      if (kind == "pipe") {
        ASSERT_EQ(::mkfifo(standing.c_str(), 0600), 0);
      }
      ASSERT_EQ(::lchown(standing.c_str(), runner, ::geteuid() == 0 ? kLab : ::getegid()), 0);
      run_one(projects + "extern_sample.kzp");
      const auto as_runner = [kLab] {
        return ::geteuid() != 0 || (::setgroups(1, &kLab) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
      };
      EXPECT_EQ(run_in_child("", as_runner, reachable_program()), 1) << err();
      const std::string said = "The copy \"" + standing + "\" cannot be made: " +
                               (kind == "link" ? "a link to \"" + linked + "\"" : std::string("a pipe")) +
                               " stands at its name, and is left as it is: the project \"" + projects +
                               "extern_sample.kzp\" is not run\n";
      EXPECT_TRUE(contains(err(), "Kavrelin: " + said)) << err();
      EXPECT_TRUE(contains(read_whole_file(results + "Kavrelin_log.txt"), "\t" + said)) << "the log";
      // A conversion of the project makes the same copies, and says the same.
      write_run_file({dir, "translate", "Kavrelin", "Phylip", projects + "extern_sample.kzp", projects + "p.phy"});
      EXPECT_EQ(run_in_child("", as_runner, reachable_program()), 1) << err();
      EXPECT_TRUE(contains(err(), "its cleaned copy cannot be written into the folder \"" + results + "\": t" +
                                      said.substr(1, said.find(": the project") - 1) + ".\n"))
          << err();
      EXPECT_FALSE(fs::exists(projects + "p.phy"));
      struct stat st {};
      ASSERT_EQ(::lstat(standing.c_str(), &st), 0);
      EXPECT_TRUE(kind == "link" ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode)) << "left as it is";
      EXPECT_EQ(read_whole_file(linked), planted);
      fs::remove(linked);
      continue;
    }
    if (c.standing) {
      TempFolder::write(results + c.standing, planted);
      const uid_t owner = c.owner == 0 ? runner : c.owner;
      ASSERT_EQ(::chown((results + c.standing).c_str(), owner, ::geteuid() == 0 ? kLab : ::getegid()), 0);
      ASSERT_EQ(::chmod((results + c.standing).c_str(), c.mode), 0);
      held = ::open((results + c.standing).c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(held, 0);
    }
    run_one(projects + "extern_sample.kzp");
    const mode_t mask = c.umask;
    const auto as_runner = [mask, kLab] {
      ::umask(mask);
      return ::geteuid() != 0 || (::setgroups(1, &kLab) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
    };
    EXPECT_EQ(run_in_child(shim_environment("KAVR_SHIM_RENAMES=all KAVR_SHIM_MADE='" + made + "'"), as_runner,
                           reachable_program()),
              0)
        << err();
    // Of the copies and the log, as made: a copy made new beside its name
    // counts as that copy.
    std::map<std::string, std::string> modes;
    std::istringstream lines(read_whole_file(made));
    for (std::string name, mode; lines >> name >> mode;)
      for (const std::string file : {"extern_sample.kzp", "north.txt", "Kavrelin_log.txt"})
        if (name == file || name.starts_with("." + file + ".kavr")) modes[file] += mode + " ";
    EXPECT_EQ(modes["extern_sample.kzp"], c.taken ? "" : "0600 ");
    EXPECT_EQ(modes["north.txt"], "0600 ");
    char log_mode[8];
    std::snprintf(log_mode, sizeof log_mode, "%04o ", 0666 & ~c.umask);
    EXPECT_EQ(modes["Kavrelin_log.txt"], log_mode);
    EXPECT_FALSE(fs::exists(results + "extern_sample.kzp")) << "the copies go at the end";
    if (held >= 0) {
      struct stat st {};
      ASSERT_EQ(::fstat(held, &st), 0);
      std::string bytes(4096, '\0');
      bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(::pread(held, bytes.data(), bytes.size(), 0), 0)));
      ::close(held);
      if (c.taken) {
        EXPECT_TRUE(contains(bytes, "SampleName")) << "the copy written into it: " << bytes;
      } else {
        EXPECT_EQ(bytes, planted);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_uid, c.owner == 0 ? runner : c.owner);
      }
    }
  }
}

// A link named "randseed.txt" in the current folder is not followed.
TEST_F(ResultFolders, ALinkAsTheSeedFileIsNotFollowed) {
  fs::create_symlink(canary(), dir + "randseed.txt");
  run_one(project("dna_coasts"));
  EXPECT_EQ(run(), 0) << err();
  EXPECT_TRUE(is_link(dir + "randseed.txt"));
}

// Conversions from two run files that name one core folder, run at once:
// each target holds its own source's data, or one of the two is refused.
TEST_F(ResultFolders, TwoConversionsThroughOneCoreFolder) {
  const std::string core = dir + "core/";
  fs::create_directories(core);
  const std::string sources[] = {"#mega\nTITLE: first\n\n#s1  ACGTACGTAC\n#s2  ACGTACGTAA\n",
                                 "#mega\nTITLE: second\n\n#t1  TTTTGGGGCC\n#t2  TTTTGGGGCA\n#t3  TTTTGGGGCT\n"};
  ProgramFolder programs[2];
  std::string expected[2];
  for (int k = 0; k < 2; ++k) {
    TempFolder::write(programs[k].dir + "projects/source.meg", sources[k]);
    programs[k].write_run_file({core, "translate", "Mega", "Phylip", programs[k].dir + "projects/source.meg",
                                programs[k].dir + "projects/target.phy"});
    ASSERT_EQ(programs[k].run(), 0) << programs[k].err();
    expected[k] = read_whole_file(programs[k].dir + "projects/target.phy");
  }
  ASSERT_NE(expected[0], expected[1]);
  int refused = 0;
  for (int pair = 0; pair < 20; ++pair) {
    for (auto& p : programs) fs::remove(p.dir + "projects/target.phy");
    int status[2] = {-1, -1};
    std::thread second([&] { status[1] = programs[1].run(); });
    status[0] = programs[0].run();
    second.join();
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE("pair " + std::to_string(pair) + ", conversion " + std::to_string(k));
      if (status[k] == 0) {
        EXPECT_EQ(read_whole_file(programs[k].dir + "projects/target.phy"), expected[k]);
      } else {
        ++refused;
        EXPECT_EQ(status[k], 1);
        EXPECT_TRUE(contains(programs[k].err(), "Kavrelin: the core folder \"" + core +
                                                    "\" is in use by another conversion"))
            << programs[k].err();
        EXPECT_FALSE(fs::exists(programs[k].dir + "projects/target.phy"));
      }
    }
  }
  RecordProperty("refused", refused);
  EXPECT_FALSE(fs::exists(core + "dum_kav.kzp"));
}

// Summaries chosen with an empty batch-folder line go into the current
// folder, and the log says so.
TEST_F(ResultFolders, AnEmptyBatchFolderLineIsNamed) {
  TempFolder::write(dir + "glbstreams.txt", "\n_GENE_DIVERSITY_\n");
  run_one(project("dna_coasts"));
  EXPECT_EQ(run(), 0) << err();
  EXPECT_TRUE(fs::exists(dir + "gen_div.sum"));
  const std::string here = fs::path(dir).parent_path().string();
  EXPECT_TRUE(contains(log_of("dna_coasts"),
                       "\tWarning: the batch folder line is empty: the summary files are written into the current "
                       "folder \"" + here + "\"\n"))
      << log_of("dna_coasts");
}

}  // namespace
