// End-to-end tests of the previous page a run keeps while it rewrites a
// result page: through complete, killed, appended and rewriting runs, with a
// user's own file, any kind of entry, or another project's page at the
// backup's name, on a file system without no-replace renames and hard links,
// the last complete page is never lost, a kept page's name never holds part
// of a page, what a killed copy leaves is cleared by the next run, and a run
// removes the page it kept itself and nothing else; a result folder removed
// or moved during a run is said. A canary outside the result folder must
// survive byte for byte.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "output/result_pages.h"
#include "settings/settings.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"
#include "support/test_mounts.h"
#include "support/translation.h"

namespace fs = std::filesystem;
using kavr_test::files_in;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::readable_by;
using kavr_test::TempFolder;
using kavr_test::TestMount;

namespace {

const char* const kCanaryText = "outside the result folder: never written\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether the file at `path` holds `page`, said in a line rather than two pages.
::testing::AssertionResult holds(const std::string& path, const std::string& page) {
  const std::string text = read_whole_file(path);
  if (text == page) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " holds " << text.size() << " bytes, not the page of "
                                       << page.size();
}

class PreviousPages : public ::testing::Test, public ProgramFolder {
 public:
  const std::string path = project("dna_coasts");
  const std::string folder = result_folder("dna_coasts");

  void SetUp() override {
    fs::create_directories(outside());
    TempFolder::write(canary(), kCanaryText);
    quick_settings();
  }
  void TearDown() override { EXPECT_EQ(read_whole_file(canary()), kCanaryText) << "the canary outside"; }
  std::string outside() const { return dir + "outside/"; }
  std::string canary() const { return outside() + "canary.txt"; }
  std::string kept(const char* suffix = "") const { return folder + "dna_coasts_previous" + suffix + ".htm"; }

  void quick_settings() { write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1 | 1024; }); }
  void run_one(const char* append) { write_run_file({dir, "use_interf_settings", path, append, "0", "end"}); }

  // A run that ends; its page.
  std::string complete_run(const char* append = "0", const std::string& environment = "") {
    run_one(append);
    EXPECT_EQ(run(environment), 0) << err();
    const std::string page = page_of("dna_coasts");
    EXPECT_TRUE(contains(page, "END OF RUN NUMBER 1")) << page;
    return page;
  }

  // A rewriting run killed once it writes its new page: its many
  // permutations are still going then.
  void killed_run(const std::string& environment = "") {
    write_settings(dir + "kav_run.kzs", [](settings& s) {
      s.TaskNumber = 1 | 1024;
      s.NumPermutationsFST = 2000000;
    });
    const std::string log = folder + "Kavrelin_log.txt";
    fs::remove(log);
    run_one("0");
    EXPECT_TRUE(run_killed_when([&] { return contains(read_whole_file(log), "\nRUN NUMBER 1 "); }, nullptr, 60,
                                environment));
    EXPECT_FALSE(contains(page_of("dna_coasts"), "END OF RUN")) << "the run was killed before its end";
    quick_settings();
  }

  // The environment of a run on a file system that can neither rename
  // without replacing nor make a second name (`names_taken`: where every
  // no-replace rename finds its name taken).
  static std::string without_renames(bool names_taken = false) {
    return shim_environment(names_taken ? "KAVR_SHIM_NAMES_TAKEN=1" : "");
  }

  // The copy of the kept page `suffix` while it is made.
  std::string copy_of(const char* suffix = "") const { return folder + ".dna_coasts_previous" + suffix + ".htm.kavr-new"; }

  std::string kept_line(const std::string& name) const {
    return "\tThe results of an earlier run that did not end are kept in \"" + name + "\"\n";
  }
};

// A complete run, a rewriting run killed, then an appending run and a
// rewriting run: the only complete page stays where the killed run kept it,
// each log names it as kept, and no run leaves a page of its own behind.
TEST_F(PreviousPages, AKilledRunsPageSurvivesTheRunsAfterIt) {
  const std::string complete = complete_run();
  killed_run();
  ASSERT_TRUE(holds(kept(), complete));
  for (const char* append : {"1", "0"}) {
    SCOPED_TRACE(std::string("append ") + append);
    run_one(append);
    ASSERT_EQ(run(), 0) << err();
    EXPECT_TRUE(holds(kept(), complete));
    EXPECT_TRUE(contains(log_of("dna_coasts"), kept_line(kept()))) << log_of("dna_coasts");
    EXPECT_FALSE(fs::exists(kept("_2"))) << "the rewriting run's own kept page goes at its end";
    EXPECT_TRUE(contains(page_of("dna_coasts"), "END OF RUN NUMBER 1"));
  }
}

// An appending run appends only to a page this program made: a file of other
// data that took the page's name (a third member's, renamed into the result
// folder) is left byte for byte, said on stderr and in the log, and the run
// ends with status 1; the page back at its name takes the next run.
TEST_F(PreviousPages, AnAppendingRunAppendsOnlyToItsOwnPage) {
  const std::string complete = complete_run();
  const std::string page = folder + "dna_coasts.htm";
  fs::rename(page, folder + "moved.htm");
  const std::string data = "id;lake;count\n1;north;12\n";
  TempFolder::write(folder + "data.csv", data);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((folder + "data.csv").c_str(), 4243, 4243), 0);
    ASSERT_EQ(::chmod((folder + "data.csv").c_str(), 0666), 0);
  }
  fs::rename(folder + "data.csv", page);
  run_one("1");
  EXPECT_EQ(run(), 1) << err();
  EXPECT_EQ(read_whole_file(page), data);
  const std::string said = "The result page \"" + page + "\" of the project \"" + path +
                           "\" cannot be written: it does not begin as a result page of this program, and a run "
                           "appends only to such a page: the file is left as it is and the project is not run\n";
  EXPECT_TRUE(contains(err(), "Kavrelin: " + said)) << err();
  EXPECT_TRUE(contains(log_of("dna_coasts"), "\t" + said)) << log_of("dna_coasts");
  fs::rename(folder + "moved.htm", page);
  run_one("1");
  EXPECT_EQ(run(), 0) << err();
  const std::string appended = page_of("dna_coasts");
  EXPECT_TRUE(appended.starts_with(complete));
  EXPECT_TRUE(contains(appended.substr(complete.size()), "END OF RUN NUMBER 1")) << "the second run after the first";
}

// A user's own "<project>_previous.htm" in the result folder outlives a
// rewriting run and an appending one; the rewriting run keeps the previous
// page under the next name and removes only that.
TEST_F(PreviousPages, AUsersOwnFileOfTheNameStays) {
  complete_run();
  const std::string mine = "my own notes on the last run\n";
  TempFolder::write(kept(), mine);
  for (const char* append : {"0", "1"}) {
    SCOPED_TRACE(std::string("append ") + append);
    complete_run(append);
    EXPECT_EQ(read_whole_file(kept()), mine);
    EXPECT_TRUE(contains(log_of("dna_coasts"), kept_line(kept()))) << log_of("dna_coasts");
    EXPECT_FALSE(fs::exists(kept("_2")));
  }
}

// Whatever stands at "<project>_previous.htm" when a rewriting run is killed,
// the complete page is kept under the next free name, and that entry stays as
// it was; the next run that ends keeps both and removes only its own.
TEST_F(PreviousPages, AnyEntryAtTheNameThenAKill) {
  struct Kind {
    const char* name;
    // Makes the entry at `at`; false when the system does not allow it.
    std::function<bool(const std::string& at)> make;
    // Whether the entry at `at` is still what was made.
    std::function<bool(const std::string& at)> same;
  };
  const auto mode_of = [](const std::string& at) {
    struct stat st {};
    return ::lstat(at.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0u;
  };
  const Kind kinds[] = {
      {"a file", [](const std::string& at) { TempFolder::write(at, "a file\n"); return true; },
       [](const std::string& at) { return fs::is_regular_file(fs::symlink_status(at)) && read_whole_file(at) == "a file\n"; }},
      {"a link to the canary", [&](const std::string& at) { fs::create_symlink(canary(), at); return true; },
       [&](const std::string& at) { return fs::is_symlink(fs::symlink_status(at)) && fs::read_symlink(at) == canary(); }},
      {"a folder",
       [](const std::string& at) {
         fs::create_directory(at);
         TempFolder::write(at + "/inside.txt", "inside\n");
         return true;
       },
       [](const std::string& at) { return fs::is_directory(fs::symlink_status(at)) && read_whole_file(at + "/inside.txt") == "inside\n"; }},
      {"a pipe", [](const std::string& at) { return ::mkfifo(at.c_str(), 0600) == 0; },
       [&](const std::string& at) { return mode_of(at) == S_IFIFO; }},
      {"a device", [](const std::string& at) { return ::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
       [&](const std::string& at) { return mode_of(at) == S_IFCHR; }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    fs::remove_all(folder);
    const std::string complete = complete_run();
    if (!kind.make(kept())) {
      std::cout << "[ NOTE     ] " << kind.name << " cannot be made here\n";
      continue;
    }
    killed_run();
    EXPECT_TRUE(kind.same(kept()));
    EXPECT_TRUE(holds(kept("_2"), complete));

    complete_run();
    EXPECT_TRUE(kind.same(kept()));
    EXPECT_TRUE(holds(kept("_2"), complete));
    EXPECT_TRUE(contains(log_of("dna_coasts"), kept_line(kept("_2")))) << log_of("dna_coasts");
    EXPECT_FALSE(fs::exists(fs::symlink_status(kept("_3"))));
  }
}

// Projects "p" and "p_previous" sharing one result folder through a link:
// the page of one is no kept page of the other, and runs of "p" leave it.
TEST_F(PreviousPages, AnotherProjectsPageOfTheNameStays) {
  const std::string other = project_as("dna_coasts", "dna_coasts_previous");
  fs::create_directories(folder);
  std::string link = result_folder("dna_coasts_previous");
  link.pop_back();
  fs::create_directory_symlink(folder, link);
  write_run_file({dir, "use_interf_settings", other, "0", "0", "end"});
  ASSERT_EQ(run(), 0) << err();
  const std::string others_page = read_whole_file(kept());
  ASSERT_TRUE(contains(others_page, "END OF RUN NUMBER 1"));
  complete_run();
  complete_run();
  EXPECT_TRUE(holds(kept(), others_page));
  EXPECT_FALSE(fs::exists(kept("_2")));
}

// A rewriting run killed after it kept the page aside, on a file system
// without no-replace renames and hard links (the page copied), and with a
// user's file at the last name of nine digits (the page kept under a free
// lower number): the complete page is left whole, the user's file as it was,
// and the next run that ends keeps both and removes only its own.
TEST_F(PreviousPages, KeptOnEveryFileSystemAndPastTheLastNumber) {
  const struct {
    const char* name;
    bool shim;
    bool users_file;
  } cases[] = {
      {"without renames", true, false},
      {"past the last number", false, true},
      {"both", true, true},
  };
  const std::string mine = "my own page, numbered by hand\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    const std::string environment = c.shim ? without_renames() : "";
    const std::string complete = complete_run("0", environment);
    if (c.users_file) TempFolder::write(kept("_999999999"), mine);
    killed_run(environment);
    ASSERT_TRUE(holds(kept(), complete));
    if (c.users_file) {
      EXPECT_EQ(read_whole_file(kept("_999999999")), mine);
    }

    complete_run("0", environment);
    EXPECT_TRUE(holds(kept(), complete));
    if (c.users_file) {
      EXPECT_EQ(read_whole_file(kept("_999999999")), mine);
    }
    EXPECT_TRUE(contains(log_of("dna_coasts"), kept_line(kept()))) << log_of("dna_coasts");
    EXPECT_FALSE(fs::exists(kept("_2"))) << "the run's own kept page goes at its end";
  }
}

// When every name tried for the kept page is taken, the log says so before
// the page is written over, and the run still ends.
TEST_F(PreviousPages, APageThatCannotBeKeptIsSaidInTheLog) {
  complete_run();
  complete_run("0", without_renames(true));
  const std::string page = folder + "dna_coasts.htm";
  EXPECT_TRUE(contains(log_of("dna_coasts"), "\tThe page \"" + page + "\" of an earlier run cannot be kept (every "
                                             "name tried for it was taken): this run writes over it\n"))
      << log_of("dna_coasts");
  EXPECT_FALSE(fs::exists(kept()));
}

// Where the page can only be copied aside and the copy fails partway for lack
// of room (the second write, after 4 KB, on a full disk or under a file-size
// limit) or loses its end and reports it only at its close (EIO, no fsync),
// or the folder cannot be synced after the copy's rename (EIO), or where
// another file takes the page's place during the copy and the copy of that
// file finds no room (4 bytes are left after the page's copy), or the page's
// copy finds none once that file took its place (its second write): the run
// stops with status 1 and says why on stderr and in the log, naming that
// other file where there is one, the file at the page's name stays whole
// (the earlier page, or that other file) and the result folder holds what it
// held, no part of a copy nor its reservation.
TEST_F(PreviousPages, ACopyThatFailsLeavesThePageAndStopsTheRun) {
  const struct {
    const char* name;
    const char* shim;
    rlim_t size_limit;  // none when 0
    bool swapped;       // another file takes the page's name
    bool room_for_page;  // the room left after the page's copy is 4 bytes
    const char* golden;
  } cases[] = {
      {"no room", " KAVR_SHIM_COPY_ROOM=4096", 0, false, false, "previous_page_no_room"},
      {"file-size limit", "", 4096, false, false, "previous_page_size_limit"},
      {"close fails", " KAVR_SHIM_COPY_ROOM=4096 KAVR_SHIM_COPY_DEFERRED=1", 0, false, false,
       "previous_page_close_fails"},
      {"folder sync fails", " KAVR_SHIM_FOLDER_SYNC=5", 0, false, false, "previous_page_folder_sync_fails"},
      {"no room for the file swapped in", " KAVR_SHIM_SWAP_AT_WRITE=1", 0, true, true,
       "previous_page_swapped_no_room"},
      {"no room once a file is swapped in", " KAVR_SHIM_COPY_ROOM=4096 KAVR_SHIM_SWAP_AT_WRITE=2", 0, true, false,
       "previous_page_no_room_swapped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    const std::string complete = complete_run();
    ASSERT_GT(complete.size(), 8192u) << "a page that the copy cannot hold";
    const std::vector<std::string> before = files_in(folder);
    run_one("0");
    const std::string environment =
        without_renames() + c.shim + (c.room_for_page ? " KAVR_SHIM_COPY_ROOM=" + std::to_string(complete.size() + 4) : "");
    EXPECT_EQ(c.size_limit ? run_limited(RLIMIT_FSIZE, c.size_limit, environment) : run(environment), 1);
    EXPECT_TRUE(holds(folder + "dna_coasts.htm", c.swapped ? "another file\n" : complete));
    EXPECT_EQ(files_in(folder), before);
    expect_golden(log_of("dna_coasts"), std::string(c.golden) + ".log");
    expect_golden(err(), std::string(c.golden) + ".err");
  }
}

// A rewriting run killed partway through the copy of the page aside (half of
// its first write made): the kept page's name holds only the copy's empty
// reservation, the cut copy lies under a name of its own, for its owner only,
// the page is whole.
// The next run, whichever way it keeps the page, takes neither for a kept
// page, clears both and keeps the whole earlier page under that name (shown
// by killing it once it runs: a run that ends removes the page it kept).
TEST_F(PreviousPages, AKillDuringTheCopyAsideLeavesNoCutPage) {
  for (const bool copied_next : {true, false}) {
    SCOPED_TRACE(copied_next ? "the next run copies" : "the next run moves");
    fs::remove_all(folder);
    const std::string complete = complete_run();
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(folder + "dna_coasts.htm", mode);
    run_one("0");
    EXPECT_EQ(run(without_renames() + " KAVR_SHIM_KILL_AT_WRITE=1"), 128 + SIGKILL) << err();
    EXPECT_TRUE(holds(folder + "dna_coasts.htm", complete));
    EXPECT_EQ(fs::file_size(kept()), 0u) << "nothing but the reservation";
    EXPECT_EQ(fs::file_size(copy_of()), complete.size() / 2) << "cut partway";
    EXPECT_EQ(fs::status(copy_of()).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << "nobody else reads the copy while it is made";

    killed_run(copied_next ? without_renames() : "");
    EXPECT_TRUE(holds(kept(), complete));
    EXPECT_EQ(fs::status(kept()).permissions(), mode) << "the page's own permission bits";
    EXPECT_FALSE(fs::exists(copy_of()));
    EXPECT_FALSE(fs::exists(kept("_2")));
    EXPECT_FALSE(contains(log_of("dna_coasts"), "are kept in")) << log_of("dna_coasts");
  }
}

// A file that takes the page's place while the page is being kept, just
// before it is moved or during its copy, is kept in its stead (as another
// process left it, moved or copied), and the log says where it is now and
// that the run's page is written at its own name; the run keeps no page of
// its own.
TEST_F(PreviousPages, AFileSwappedInForThePageIsSaidWhereItIs) {
  const struct {
    const char* name;
    const char* shim;
    const char* golden;
  } cases[] = {
      {"moved", " KAVR_SHIM_SWAP_PAGE=1", "previous_page_swapped_moved.log"},
      {"copied", " KAVR_SHIM_SWAP_AT_WRITE=1", "previous_page_swapped_copied.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    complete_run();
    complete_run("0", without_renames() + c.shim);
    EXPECT_EQ(read_whole_file(kept()), "another file\n");
    std::string said;
    std::istringstream log(log_of("dna_coasts"));
    for (std::string line; std::getline(log, line);)
      if (contains(line, "dna_coasts.htm\"")) said += line + "\n";
    expect_golden(said, c.golden);
    EXPECT_FALSE(fs::exists(copy_of()));
    EXPECT_FALSE(fs::exists(kept("_2")));
  }
}

// The result folder removed during a run, at its end or while the page is
// copied aside: the log (read through a descriptor held meanwhile) says so
// and claims no replacement, the project is an error, and stderr names no
// log that went with the folder. The run makes nothing anew at its name.
// Renamed aside, its name left empty or given to a link or a file, it is
// said as moved: the page stands whole where it went, nothing is written
// where the name leads now.
TEST_F(PreviousPages, AResultFolderRemovedOrMovedDuringTheRunIsSaid) {
  const struct {
    const char* name;
    bool copy;          // a page copied aside, where the run pauses; else no page, and the run pauses at its end
    const char* aside;  // null: removed; else renamed aside, its name left "empty" or given to a "link" or a "file"
    const char* golden;
  } cases[] = {
      {"at the end", false, nullptr, "removed_folder_at_end"},
      {"during the copy aside", true, nullptr, "removed_folder_during_copy"},
      {"renamed aside", false, "empty", "moved_folder"},
      {"renamed aside, a link in its place", false, "link", "moved_folder"},
      {"renamed aside, a file in its place", false, "file", "moved_folder"},
  };
  const std::string pause = dir + "paused";
  const std::string name = folder.substr(0, folder.size() - 1);
  const std::string aside = dir + "projects/aside.res";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without its final "/": a link there is removed itself, never followed.
    fs::remove_all(name);
    fs::remove_all(aside);
    if (c.copy) complete_run();
    run_one("0");
    std::ifstream log;
    const int status = run_paused(pause, [&] {
      log.open(folder + "Kavrelin_log.txt");
      if (c.aside == nullptr) {
        fs::remove_all(folder);
        return;
      }
      fs::rename(name, aside);
      if (std::string(c.aside) == "link") fs::create_directory_symlink(outside(), name);
      if (std::string(c.aside) == "file") TempFolder::write(name, "in its place\n");
    }, without_renames() + " KAVR_SHIM_PAUSE_AT='END OF RUN NUMBER' KAVR_SHIM_PAUSE_FILE='" + pause + "'");
    EXPECT_EQ(status, 1);
    ASSERT_TRUE(log.is_open());
    std::ostringstream text;
    text << log.rdbuf();
    std::string said = text.str();
    if (!c.copy) said = said.substr(said.find("END OF RUN NUMBER"));
    expect_golden(said, std::string(c.golden) + ".log");
    expect_golden(err(), std::string(c.golden) + ".err");
    if (c.aside == nullptr) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
      continue;
    }
    EXPECT_TRUE(contains(read_whole_file(aside + "/dna_coasts.htm"), "END OF RUN NUMBER 1"));
    EXPECT_EQ(files_in(outside()), std::vector<std::string>{"canary.txt"});
    if (std::string(c.aside) == "file") {
      EXPECT_EQ(read_whole_file(name), "in its place\n");
    }
    if (std::string(c.aside) == "empty") {
      EXPECT_FALSE(fs::exists(fs::symlink_status(name)));
    }
  }
}

// The permission bits of `path`, -1 when there is nothing.
int mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A run keeps the page's permission bits as it keeps the log's and the frame
// page's: made private (every file of the result folder 0600), the page comes
// back private whether the run moves it aside, copies it aside, appends to
// it, or another file takes its place while it is kept; bits wider than the
// umask stay too. The navigation script and the tree page are made anew by
// a rewriting run, through the umask, as is every file where none stood.
TEST_F(PreviousPages, APageKeepsItsModeWhenARunRewritesIt) {
  const struct {
    const char* name;
    std::string environment;
    const char* append;
    int mode;  // given to every file of the result folder after a first run; -1: no first run
    mode_t umask;
  } cases[] = {
      {"moved aside", "", "0", 0600, 022},
      {"copied aside", without_renames(), "0", 0600, 022},
      {"appended to", "", "1", 0600, 022},
      {"another file takes its place", without_renames() + " KAVR_SHIM_SWAP_PAGE=1", "0", 0600, 022},
      {"wider than the umask", "", "0", 0666, 022},
      {"none stood", "", "0", -1, 027},
      {"none stood, appended to", "", "1", -1, 077},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    const auto with_umask = [&c] {
      ::umask(c.umask);
      return true;
    };
    if (c.mode >= 0) {
      complete_run();
      for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
          ASSERT_EQ(::chmod(entry.path().c_str(), static_cast<mode_t>(c.mode)), 0);
        }
      }
    }
    run_one(c.append);
    ASSERT_EQ(run_in_child(c.environment, with_umask), 0) << err();
    ASSERT_TRUE(contains(page_of("dna_coasts"), "END OF RUN NUMBER 1"));
    const int made = 0666 & ~static_cast<int>(c.umask);
    const int kept_mode = c.mode >= 0 ? c.mode : made;
    const bool made_anew = c.mode < 0 || std::string(c.append) == "0";
    const struct {
      const char* file;
      int mode;
    } files[] = {
        {"dna_coasts.htm", kept_mode},
        {"Kavrelin_log.txt", kept_mode},
        {"dna_coasts_main.htm", kept_mode},
        {"dna_coasts.js", made_anew ? made : kept_mode},
        {"dna_coasts_tree.htm", made_anew ? made : kept_mode},
    };
    for (const auto& f : files)
      EXPECT_EQ(mode_of(folder + f.file), f.mode) << f.file << " is " << std::oct << mode_of(folder + f.file);
  }
}

// The lines of a file, "(none)" when there is none.
std::vector<std::string> lines_of(const std::string& path) {
  if (!fs::exists(path)) return {"(none)"};
  std::istringstream text(read_whole_file(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// The new page beside the page while it is made, and the environment of a
// run that pauses once the page is set aside (its second name made where
// `how` is "all", moved where it is "no_links", copied where it is "").
const char* const kNewPage = ".dna_coasts.htm.kavr-new";
std::string paused_aside(const std::string& pause, const std::string& how) {
  return ProgramFolder::shim_environment((how.empty() ? "" : "KAVR_SHIM_RENAMES=" + how) +
                                         " KAVR_SHIM_PAUSE_ASIDE=1 KAVR_SHIM_PAUSE_FILE='" + pause + "'");
}

// A page its owner made read-only (0444) is rewritten by a run of that owner
// (not the superuser) as any other, whether it is kept as a second name,
// moved or copied aside: status 0, its mode kept, the new run's content, the
// kept page gone at the end and no new page left beside it. An appending run
// does not write into it: status 1 with the reason, and the page, the script
// and the tree page stay byte for byte.
TEST_F(PreviousPages, AReadOnlyPageIsRewrittenAsAnyOther) {
  const struct {
    const char* name;
    std::string environment;
    const char* append;
  } cases[] = {
      {"kept as a second name", "", "0"},
      {"moved aside", shim_environment("KAVR_SHIM_RENAMES=no_links"), "0"},
      {"copied aside", without_renames(), "0"},
      {"appended to", "", "1"},
  };
  // A page of this program's, so that an appending run takes it.
  std::ostringstream head;
  write_html_result_head(head);
  const std::string mine = head.str() + "<!-- the page its owner made read-only -->\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    complete_run();
    TempFolder::write(folder + "dna_coasts.htm", mine);
    ASSERT_EQ(::chmod((folder + "dna_coasts.htm").c_str(), 0444), 0);
    const std::string script = read_whole_file(folder + "dna_coasts.js");
    const std::string tree = read_whole_file(folder + "dna_coasts_tree.htm");
    run_one(c.append);
    const bool appended = std::string(c.append) == "1";
    EXPECT_EQ(run_unprivileged(c.environment), appended ? 1 : 0) << err();
    EXPECT_EQ(mode_of(folder + "dna_coasts.htm"), 0444);
    EXPECT_FALSE(fs::exists(kept()));
    EXPECT_FALSE(fs::exists(folder + kNewPage));
    if (!appended) {
      EXPECT_TRUE(contains(page_of("dna_coasts"), "END OF RUN NUMBER 1")) << page_of("dna_coasts");
      EXPECT_FALSE(contains(page_of("dna_coasts"), mine));
      continue;
    }
    EXPECT_TRUE(contains(err(), "Kavrelin: The result page \"" + folder + "dna_coasts.htm\" of the project \"" + path +
                                    "\" cannot be written (Permission denied): the project is not run\n"))
        << err();
    EXPECT_EQ(read_whole_file(folder + "dna_coasts.htm"), mine);
    EXPECT_EQ(read_whole_file(folder + "dna_coasts.js"), script);
    EXPECT_EQ(read_whole_file(folder + "dna_coasts_tree.htm"), tree);
  }
}

// A page that cannot be made, its result folder on a full tmpfs (no inode
// left for the new page, or no room for its first bytes, the disk filled
// while the run writes them), by a user who is not the superuser: the page,
// the script and the tree page of the earlier run stay byte for byte, no
// new page is left beside them, and the run says why with the errno, status 1.
TEST_F(PreviousPages, APageThatCannotBeMadeLeavesThePagesAsTheyWere) {
  const struct {
    const char* name;
    bool inodes;  // else the room
  } cases[] = {{"no inode for it", true}, {"no room for its head", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMount mount(dir, "tmpfs", "projects");
    if (!mount.why_not().empty()) GTEST_SKIP() << mount.why_not();
    const std::string project_path = project("dna_coasts");
    complete_run();
    const std::vector<std::string> before = files_in(folder);
    const std::string page = page_of("dna_coasts");
    const std::string script = read_whole_file(folder + "dna_coasts.js");
    const std::string tree = read_whole_file(folder + "dna_coasts_tree.htm");
    run_one("0");
    hand_to_unprivileged();
    const std::string pause = dir + "paused";
    if (c.inodes) {
      struct statvfs room {};
      ASSERT_EQ(::statvfs(mount.point().c_str(), &room), 0);
      // One inode for the copy of the project the run reads, none for its page.
      const auto used = room.f_files - room.f_ffree;
      ASSERT_EQ(std::system(("mount -o remount,nr_inodes=" + std::to_string(used + 1) + " '" + mount.point() + "'").c_str()),
                0);
      EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), 1) << err();
    } else {
      EXPECT_EQ(run_paused(pause,
                           [&] {
                             std::ofstream filler(mount.point() + "filler", std::ios::binary);
                             const std::string block(1 << 16, 'x');
                             while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
                             }
                           },
                           shim_environment("KAVR_SHIM_PAUSE_AT='<!--Kavrelin results file-->' KAVR_SHIM_PAUSE_FILE='" +
                                            pause + "'"),
                           60, false, become_unprivileged, reachable_program()),
                1)
          << err();
      fs::remove(mount.point() + "filler");
    }
    EXPECT_TRUE(contains(err(), "Kavrelin: The result page \"" + folder + "dna_coasts.htm\" of the project \"" +
                                    project_path + "\" cannot be written (No space left on device): the project is "
                                    "not run\n"))
        << err();
    EXPECT_TRUE(holds(folder + "dna_coasts.htm", page));
    EXPECT_EQ(read_whole_file(folder + "dna_coasts.js"), script);
    EXPECT_EQ(read_whole_file(folder + "dna_coasts_tree.htm"), tree);
    EXPECT_EQ(files_in(folder), before);
  }
}

// A page whose ACL or private group shuts a user out, in a result folder
// whose default ACL lets that user read every new file: after a rewriting
// run, an appending run, a rewriting run killed once it kept the page aside
// (as a second name, or moved, which leaves no page at its name) and the
// runs after them (the one after the move takes the identity of the page the
// killed run kept), that user is still refused, a member of the page's group
// still reads it, and the page keeps its mode and group. The runs are a user
// who is not the superuser, a member of the private group. The rewriting
// run's new page takes the page's identity in the converter's steps.
TEST_F(PreviousPages, APageThatShutsAUserOutKeepsThemOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "other users' access needs the superuser";
  constexpr gid_t kTeam = 4280;
  constexpr uid_t kShut = 4281, kMember = 4282;
  using namespace kavr_test::acl;
  // The default ACL of the result folder: the shut-out user reads new files.
  const std::string lets_in = kavr_test::raw_acl({{kUserObject, 7, kNoId}, {kUser, kRead, kShut},
                                                  {kGroupObject, 5, kNoId}, {kMask, 5, kNoId}, {kOthers, 5, kNoId}});
  const std::string shuts_out = kavr_test::raw_acl({{kUserObject, kReadWrite, kNoId}, {kUser, 0, kShut},
                                                    {kGroupObject, kRead, kNoId}, {kMask, kRead, kNoId},
                                                    {kOthers, 0, kNoId}});
  const std::string made = "made 0600 u::rw-,u:4281:r--,g::r-x,m::---,o::---";
  const struct {
    const char* name;
    gid_t group;       // of the page; the member reads it by that group
    std::string acl;   // of the page; empty: none
    std::vector<std::string> steps;
  } cases[] = {
      {"an ACL entry", kNobody, shuts_out,
       {made, "fsetxattr 0600 u::rw-,u:4281:---,g::r--,m::---,o::---",
        "fsetxattr 0640 u::rw-,u:4281:---,g::r--,m::r--,o::---"}},
      {"a private group", kTeam, "",
       {made, "fchown 0600 u::rw-,u:4281:r--,g::r-x,m::---,o::---", "fremovexattr 0600 -", "fchmod 0640 -"}},
  };
  const auto in_team = [] {
    const gid_t team = kTeam;
    return ::setgroups(1, &team) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
  };
  const std::string pause = dir + "paused";
  const std::string steps = dir + "steps.txt";
  const std::string page = folder + "dna_coasts.htm";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    complete_run();
    hand_to_unprivileged();
    if (::setxattr(folder.c_str(), "system.posix_acl_default", lets_in.data(), lets_in.size(), 0) != 0)
      GTEST_SKIP() << "the file system of " << folder << " keeps no ACLs";
    ASSERT_EQ(::chown(page.c_str(), kNobody, c.group), 0);
    ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
    if (!c.acl.empty()) {
      ASSERT_EQ(::setxattr(page.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0), 0);
    }
    // Where the page is, or where the killed run kept it; the page's mode,
    // its group, and who reads it.
    const auto expect_shut = [&](const std::string& step, const std::string& at) {
      SCOPED_TRACE(step);
      struct stat st {};
      ASSERT_EQ(::stat(at.c_str(), &st), 0) << at;
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      EXPECT_EQ(st.st_gid, c.group);
      EXPECT_FALSE(readable_by(kShut, kNobody, at));
      EXPECT_TRUE(readable_by(kMember, c.group, at));
      EXPECT_EQ(kavr_test::attribute_of(at, "system.posix_acl_access"), c.acl.empty() ? "(none)" : c.acl);
    };
    expect_shut("before", page);
    const struct {
      const char* name;
      const char* append;
      std::string aside;  // a run killed once it set the page aside this way; none when empty
      const char* left;   // where the page is then
    } runs[] = {
        {"rewriting", "0", "", "dna_coasts.htm"},
        {"appending", "1", "", "dna_coasts.htm"},
        {"killed once the page has a second name", "0", "all", "dna_coasts.htm"},
        {"rewriting after it", "0", "", "dna_coasts.htm"},
        {"killed once the page is moved", "0", "no_links", "dna_coasts_previous_2.htm"},
        {"rewriting where no page stands", "0", "", "dna_coasts.htm"},
    };
    for (const auto& r : runs) {
      run_one(r.append);
      fs::remove(steps);
      if (r.aside.empty()) {
        EXPECT_EQ(run_in_child(shim_environment("KAVR_SHIM_RENAMES=all KAVR_SHIM_STEPS='" + steps + "'"), in_team,
                               reachable_program()),
                  0)
            << err();
        EXPECT_TRUE(contains(page_of("dna_coasts"), "END OF RUN NUMBER 1"));
      } else {
        EXPECT_EQ(run_paused(pause, nullptr, paused_aside(pause, r.aside), 60, true, in_team, reachable_program()), -1);
      }
      expect_shut(r.name, folder + r.left);
      if (std::string(r.name) == "rewriting") {
        EXPECT_EQ(lines_of(steps), c.steps);
      }
    }
    EXPECT_FALSE(fs::exists(folder + kNewPage)) << "what the killed runs left beside the page is cleared";
  }
}

// A link put at the page's name while a run has kept the page aside (as a
// second name, or moved, which leaves the name free), or a hard link to a
// file outside: the run's new page takes the link's place, made with the old
// page's mode (0600), and the file the link leads to stays as it was. A page
// with another name, appended to, is replaced by a page of its own with its
// content and mode; its other name keeps the old content. By a user who is
// not the superuser.
TEST_F(PreviousPages, ALinkAtThePagesNameGivesAPageOfItsMode) {
  const struct {
    const char* name;
    std::string aside;  // how the page is set aside; no pause where empty
    bool hard;          // a hard link, else a symbolic one
    const char* append;
  } cases[] = {
      {"a link, the page kept as a second name", "all", false, "0"},
      {"a link, the page moved", "no_links", false, "0"},
      {"a hard link, the page kept as a second name", "all", true, "0"},
      {"a page with another name, appended to", "", true, "1"},
  };
  const std::string pause = dir + "paused";
  const std::string page = folder + "dna_coasts.htm";
  const std::string other = outside() + "other_name.htm";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::remove(other);
    const std::string earlier = complete_run();
    ASSERT_EQ(::chmod(page.c_str(), 0600), 0);
    const auto put_link = [&] {
      fs::remove(page);
      if (c.hard)
        fs::create_hard_link(canary(), page);
      else
        fs::create_symlink(canary(), page);
    };
    run_one(c.append);
    hand_to_unprivileged();
    if (c.aside.empty()) {
      fs::create_hard_link(page, other);
      EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), 0) << err();
      EXPECT_EQ(read_whole_file(other), earlier);
      EXPECT_TRUE(contains(page_of("dna_coasts"), earlier));
    } else {
      EXPECT_EQ(run_paused(pause, put_link, paused_aside(pause, c.aside), 60, false, become_unprivileged,
                           reachable_program()),
                0)
          << err();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(page.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(contains(page_of("dna_coasts"), "END OF RUN NUMBER 1"));
  }
}

}  // namespace

namespace {

// A page made where none stands takes as its model only a page a killed run
// kept that is the user's own. Another user's 0666 file at a kept page's name
// (left in a folder shared with a group, 2775) lends neither its bits nor, to
// the superuser, its owner: under umask 077 the page is the runner's, 0600,
// and that user cannot read it. The user's own kept page (0640) is the model.
// The page itself is, whoever's it is, and never lends its owner: another
// user's 0666 page gives the superuser a 0666 page of the superuser's. No
// run warns of an owner it could not give.
TEST_F(PreviousPages, APageIsModelledOnlyOnTheUsersOwnFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "other users' files need the superuser";
  constexpr uid_t kOther = 4291;
  constexpr gid_t kLab = 4290;
  const struct {
    const char* name;
    const char* at;   // the file left in the folder; where it is no page, none stands
    uid_t owner;      // of that file
    mode_t mode;      // of that file
    bool root;        // the superuser runs, else 65534, a member of the lab
    mode_t made;      // the page's mode after the run
  } cases[] = {
      {"another user's kept page, the superuser runs", "dna_coasts_previous_7.htm", kOther, 0666, true, 0600},
      {"another user's kept page, a member of the lab runs", "dna_coasts_previous_7.htm", kOther, 0666, false, 0600},
      {"the superuser's own kept page", "dna_coasts_previous_7.htm", 0, 0640, true, 0640},
      {"the member's own kept page", "dna_coasts_previous_7.htm", kNobody, 0640, false, 0640},
      {"another user's page, the superuser runs", "dna_coasts.htm", kOther, 0666, true, 0666},
  };
  const std::string page = folder + "dna_coasts.htm";
  const std::string left = "<!-- a file left in the shared folder -->\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    complete_run();
    const std::string at = folder + c.at;
    if (at != page) {
      fs::remove(page);
      TempFolder::write(at, left);
    }
    if (!c.root) {
      hand_to_unprivileged();
      ASSERT_EQ(::chown(folder.c_str(), kNobody, kLab), 0);
      ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    }
    ASSERT_EQ(::chown(at.c_str(), c.owner, c.root ? c.owner : kLab), 0);
    ASSERT_EQ(::chmod(at.c_str(), c.mode), 0);
    run_one("0");
    const bool root = c.root;
    ASSERT_EQ(run_in_child("",
                           [root] {
                             ::umask(077);
                             const gid_t lab = kLab;
                             return root || (::setgroups(1, &lab) == 0 && ::setgid(kNobody) == 0 &&
                                             ::setuid(kNobody) == 0);
                           },
                           reachable_program()),
              0)
        << err();
    struct stat st {};
    ASSERT_EQ(::lstat(page.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.root ? 0u : kNobody) << "the runner's";
    EXPECT_EQ(st.st_mode & 07777, c.made) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ(readable_by(kOther, kOther, page), (c.made & 04) != 0);
    EXPECT_TRUE(contains(page_of("dna_coasts"), "END OF RUN NUMBER 1"));
    EXPECT_FALSE(contains(log_of("dna_coasts"), "its owner")) << log_of("dna_coasts");
    if (at != page) {
      EXPECT_EQ(read_whole_file(at), left);
    }
  }
}

// Where the page was moved aside (no second names, as on FAT, or none for
// want of an inode, ENOSPC, also on a tmpfs whose inodes are used up but for
// the copy of the project and the new page) and the rename of the new page
// onto its name then fails (EIO), the page is moved back: the folder holds
// what it held, the page byte for byte, status 1, and the log and stderr say
// the page is as it was. Where the page kept its name (a second name, a
// copy) it stays, and the name it was kept under goes. Where the move back
// fails too, the page is where the words say.
TEST_F(PreviousPages, APageMovedAsideComesBackWhenItsSuccessorCannotTakeTheName) {
  const struct {
    const char* name;
    const char* shim;
    bool back;  // the page is at its name again, else at the kept page's name
    const char* golden;
    bool tmpfs = false;  // the projects on a tmpfs with two inodes free
  } cases[] = {
      {"no second names", "KAVR_SHIM_RENAMES=no_links", true, "previous_page_moved_back"},
      {"no inode for a second name", "KAVR_SHIM_RENAMES=no_links KAVR_SHIM_LINK_ERROR=28", true,
       "previous_page_moved_back"},
      {"kept as a second name", "KAVR_SHIM_RENAMES=all", true, "previous_page_not_renamed"},
      {"copied aside", "", true, "previous_page_not_renamed"},
      {"the move back fails", "KAVR_SHIM_RENAMES=no_links KAVR_SHIM_BACK_ERROR=5", false,
       "previous_page_not_moved_back"},
      {"no inode for a second name on tmpfs", "KAVR_SHIM_RENAMES=all", true, "previous_page_moved_back", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    std::unique_ptr<TestMount> mount;
    if (c.tmpfs) {
      mount = std::make_unique<TestMount>(dir, "tmpfs", "projects");
      if (!mount->why_not().empty()) {
        std::cout << "[ NOTE     ] " << mount->why_not() << "\n";
        continue;
      }
      project("dna_coasts");
    }
    const std::string complete = complete_run();
    std::vector<std::string> expected = files_in(folder);
    if (mount) {
      struct statvfs room {};
      ASSERT_EQ(::statvfs(mount->point().c_str(), &room), 0);
      const auto used = room.f_files - room.f_ffree;
      ASSERT_EQ(std::system(("mount -o remount,nr_inodes=" + std::to_string(used + 2) + " '" + mount->point() + "'")
                                .c_str()),
                0);
    }
    run_one("0");
    EXPECT_EQ(run(shim_environment(std::string(c.shim) + " KAVR_SHIM_PAGE_RENAME=5")), 1);
    if (c.back) {
      EXPECT_TRUE(holds(folder + "dna_coasts.htm", complete));
    } else {
      EXPECT_TRUE(holds(kept(), complete));
      std::replace(expected.begin(), expected.end(), std::string("dna_coasts.htm"),
                   std::string("dna_coasts_previous.htm"));
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(files_in(folder), expected);
    expect_golden(err(), std::string(c.golden) + ".err");
    const std::string said = err().substr(0, err().find('\n'));
    EXPECT_TRUE(contains(log_of("dna_coasts"), "\t" + said.substr(said.find(' ') + 1) + "\n")) << log_of("dna_coasts");
  }
}

// A link, a hard link or another file renamed onto the page's name while the
// run writes its page, the earlier page kept aside as a second name, moved or
// copied: the file the link leads to is never written, the earlier page stays
// at its kept name, and the run ends with status 1, the log and stderr saying
// that the page was replaced during the run and where the earlier page is.
TEST_F(PreviousPages, ALinkPutAtThePagesNameMidRunKeepsTheEarlierPage) {
  const struct {
    const char* name;
    const char* renames;  // KAVR_SHIM_RENAMES; none: the page is copied aside
    const char* put;
  } cases[] = {
      {"a link, the page kept as a second name", "all", "link"},
      {"a hard link, the page moved aside", "no_links", "hard link"},
      {"another file, the page copied aside", "", "file"},
  };
  const std::string pause = dir + "paused";
  const std::string page = folder + "dna_coasts.htm";
  const std::string put_at = outside() + "put";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    const std::string earlier = complete_run();
    run_one("0");
    const std::string what(c.put);
    const auto put = [&] {
      if (what == "link")
        fs::create_symlink(canary(), put_at);
      else if (what == "hard link")
        fs::create_hard_link(canary(), put_at);
      else
        TempFolder::write(put_at, "another file\n");
      fs::rename(put_at, page);
    };
    const std::string renames = *c.renames ? std::string("KAVR_SHIM_RENAMES=") + c.renames : "";
    EXPECT_EQ(run_paused(pause, put,
                         shim_environment(renames + " KAVR_SHIM_PAUSE_AT='Reading Project:' KAVR_SHIM_PAUSE_FILE='" +
                                          pause + "'")),
              1);
    EXPECT_TRUE(holds(kept(), earlier));
    if (what == "link") {
      EXPECT_EQ(fs::read_symlink(page), canary());
    } else if (what == "hard link") {
      EXPECT_TRUE(fs::equivalent(page, canary()));
    } else {
      EXPECT_EQ(read_whole_file(page), "another file\n");
    }
    expect_golden(err(), "previous_page_replaced_during_run.err");
    EXPECT_TRUE(contains(log_of("dna_coasts"), "\tThe result page \"" + page + "\" was replaced during the run: the "
                                               "new results were not kept, and the page of the earlier run is kept "
                                               "in \"" + kept() + "\"\n"))
        << log_of("dna_coasts");
    fs::remove(page);
  }
}

// The spare names in the result folder under which a run replaces one of
// its files with other names: ".dna_coasts.htm.kavr<pid>_<n>" beside the
// page, ".Kavrelin_log.txt.kavr<pid>_<n>" beside the log, and so on.
std::vector<std::string> spares_in(const std::string& folder) {
  std::vector<std::string> spares;
  for (const std::string& name : files_in(folder))
    if (name.starts_with(".") && name.find(".kavr") != std::string::npos && name.find("kavr-new") == std::string::npos)
      spares.push_back(name);
  return spares;
}

// An append killed while it replaces a page with another name (a hard link),
// its spare file made beside the page, leaves it there; the next run clears
// it, as it clears what a kill left of the other files of the run (the log,
// the script, the tree and frame pages). A file of such a name that a live
// writer holds, (for the superuser) another user's, or one beside a file of
// the user's own, stays.
TEST_F(PreviousPages, WhatAKilledAppendLeftBesideThePageIsCleared) {
  const std::string earlier = complete_run();
  const std::string page = folder + "dna_coasts.htm";
  fs::create_hard_link(page, outside() + "other_name.htm");
  run_one("1");
  const std::string pause = dir + "paused";
  EXPECT_EQ(run_paused(pause, nullptr,
                       shim_environment("KAVR_SHIM_RENAMES=all KAVR_SHIM_PAUSE_AT='<!--Kavrelin results file-->' "
                                        "KAVR_SHIM_PAUSE_FILE='" + pause + "'"),
                       60, true),
            -1);
  ASSERT_EQ(spares_in(folder).size(), 1u) << "the killed append's";
  EXPECT_TRUE(holds(page, earlier));

  for (const char* file : {"Kavrelin_log.txt", "dna_coasts.js", "dna_coasts_tree.htm", "dna_coasts_main.htm"})
    TempFolder::write(folder + "." + file + ".kavr4242_0", "left by a kill\n");
  std::vector<std::string> staying = {".dna_coasts.htm.kavr1_0", ".notes.txt.kavr4242_0"};
  TempFolder::write(folder + staying[1], "the user's own\n");
  TempFolder::write(folder + staying[0], "a live writer's\n");
  const int live = ::open((folder + staying[0]).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  if (::geteuid() == 0) {
    staying.push_back(".dna_coasts.htm.kavr2_0");
    TempFolder::write(folder + staying.back(), "another user's\n");
    ASSERT_EQ(::chown((folder + staying.back()).c_str(), 4291, 4291), 0);
  }
  complete_run("1");
  ::close(live);
  std::sort(staying.begin(), staying.end());
  EXPECT_EQ(spares_in(folder), staying);
  EXPECT_EQ(read_whole_file(folder + staying[0]), "a live writer's\n");
  EXPECT_TRUE(contains(page_of("dna_coasts"), earlier));
}

}  // namespace
