// The files of a conversion besides its target, as users meet them with
// kavrcore: the temporary project in the core folder, private while it lives
// and cleared after a kill; the log beside the source, written by one
// conversion at a time; the reason of a failure on stderr where the log
// could not be written, under a file-size limit or at a name that takes no log.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/converter.h"
#include "support/kavrcore_folder.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::contains;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::replace_all;
using kavr_test::TempFolder;

namespace {

// `count` sequences of `sites` sites, named "seq 0" on: each name holds a
// blank, which the conversion replaces and logs.
std::string phylip(int count, int sites) {
  std::string text = std::to_string(count) + " " + std::to_string(sites) + "\n";
  for (int s = 0; s < count; ++s) {
    std::string name = "seq " + std::to_string(s);
    name.resize(10, ' ');
    text += name;
    for (int site = 0; site < sites; ++site) text += "ACGT"[(s * 7 + site * site) % 4];
    text += "\n";
  }
  return text;
}

// The permission bits of `path` (not followed) that others than its owner
// have, or -1 when there is nothing.
int others_bits(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 077) : -1;
}

class ConversionFiles : public ::testing::Test, public ProgramFolder {
 protected:
  ConversionFiles() {
    // Others may look into the core folder and the sources' folder: only the
    // permissions of the conversion's own files keep them out.
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec;
    fs::permissions(dir, open);
    fs::permissions(projects(), open);
  }
  std::string projects() const { return dir + "projects/"; }
  std::string log() const { return read_whole_file(projects() + "Kavrelin_log.txt"); }
  // The run file of the conversion of the Phylip file `source` of
  // "projects" into the project `target` there, in the core folder `core`.
  void write_conversion(const std::string& source, const std::string& target, const ProgramFolder& core) const {
    core.write_run_file({core.dir, "translate", "Phylip", "Kavrelin", projects() + source, projects() + target});
  }
};

// Under umask 022, the temporary project and the folder of the run's copy of
// it let nobody else in, while the conversion runs and after a kill; the
// next conversion clears what the kill left. A link at the temporary
// project's name is never written through: the conversion fails there.
TEST_F(ConversionFiles, TheTemporaryProjectIsPrivateAndWhatAKillLeftGoes) {
  // Small enough for the run's copy to be written in one write.
  TempFolder::write(projects() + "small.phy", phylip(10, 40));
  write_conversion("small.phy", "small.kzp", *this);
  const auto umask_022 = [] {
    ::umask(022);
    return true;
  };
  const std::string temporary = dir + "dum_kav.kzp";
  const std::string copies = dir + "dum_kav.res";
  const std::string pause = dir + "paused";
  // Where the run's copy of the temporary project is first written: in the
  // copy its header's comments are empty lines.
  const std::string at_the_copy =
      shim_environment("KAVR_SHIM_PAUSE_FILE='" + pause + "' KAVR_SHIM_PAUSE_AT='\n\n\n[Profile]'");
  std::vector<int> bits;
  EXPECT_EQ(run_paused(pause, [&] { bits = {others_bits(temporary), others_bits(copies)}; }, at_the_copy, 60, true,
                       umask_022),
            -1);
  EXPECT_EQ(bits, (std::vector<int>{0, 0})) << "while it runs";
  EXPECT_TRUE(contains(read_whole_file(temporary), "seq_9")) << "the whole data";
  EXPECT_TRUE(fs::exists(copies + "/dum_kav.kzp"));
  EXPECT_EQ((std::vector<int>{others_bits(temporary), others_bits(copies)}), (std::vector<int>{0, 0}))
      << "after the kill";
  EXPECT_FALSE(fs::exists(projects() + "small.kzp"));

  EXPECT_EQ(run_in_child("", umask_022), 0) << err();
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_FALSE(fs::exists(copies));
  EXPECT_TRUE(contains(read_whole_file(projects() + "small.kzp"), "seq_9"));

  const std::string canary = dir + "canary.txt";
  TempFolder::write(canary, "alive\n");
  fs::create_symlink(canary, temporary);
  fs::remove(projects() + "small.kzp");
  EXPECT_EQ(run(), 1) << err();
  EXPECT_EQ(read_whole_file(canary), "alive\n");
  EXPECT_TRUE(fs::is_symlink(temporary));
  EXPECT_TRUE(contains(log(), "\tError: the temporary project \"" + temporary +
                                  "\" cannot be made: an entry that no conversion left has its name (File exists).\n"))
      << log();
  EXPECT_FALSE(fs::exists(projects() + "small.kzp"));
}

// Kills the process groups still running when it goes: a test that fails
// midway leaves no paused conversion behind.
class Groups {
 public:
  ~Groups() {
    for (const pid_t group : groups_) {
      if (::waitpid(group, nullptr, WNOHANG) != 0) continue;
      ::kill(-group, SIGKILL);
      ::waitpid(group, nullptr, 0);
    }
  }
  pid_t add(pid_t group) {
    groups_.push_back(group);
    return group;
  }

 private:
  std::vector<pid_t> groups_;
};

// Two conversions of sources in one folder, from two core folders at once:
// the second waits while the first writes the log beside them, says so once
// on stderr, and then writes its own log whole; no log holds lines of both.
TEST_F(ConversionFiles, TwoConversionsOfOneFolderWriteTheLogOneAfterTheOther) {
  TempFolder::write(projects() + "first.phy", "2 4\nnorth     ACGT\nsouth     ACGA\n");
  TempFolder::write(projects() + "second.phy", "2 4\neast      ACGT\nwest      ACCA\n");
  ProgramFolder other;
  write_conversion("first.phy", "first.kzp", *this);
  write_conversion("second.phy", "second.kzp", other);
  const std::string pause = dir + "paused";
  Groups groups;
  // The first stops where it is about to log what it reads.
  const pid_t first = groups.add(
      start_in_group(shim_environment("KAVR_SHIM_PAUSE_FILE='" + pause + "' KAVR_SHIM_PAUSE_AT='Reading  '")));
  ASSERT_TRUE(wait_until([&] { return fs::exists(pause); }, 60)) << err();
  const std::string begun = log();
  EXPECT_TRUE(contains(begun, "Core Routine Directory: " + dir + "\n")) << begun;

  const pid_t second = groups.add(other.start_in_group(""));
  const std::string waits = "Kavrelin: another conversion is writing the log \"" + projects() +
                            "Kavrelin_log.txt\": this one waits until it ends\n";
  EXPECT_TRUE(wait_until([&] { return contains(other.err(), waits); }, 60)) << other.err();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(::waitpid(second, nullptr, WNOHANG), 0) << "the second goes on while the first writes the log";
  EXPECT_EQ(log(), begun);

  fs::remove(pause);
  int status = 0;
  EXPECT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_EQ(exit_status(status), 0) << err();
  EXPECT_EQ(::waitpid(second, &status, 0), second);
  EXPECT_EQ(other.exit_status(status), 0) << other.err();
  EXPECT_EQ(err(), "");
  EXPECT_EQ(other.err(), waits) << "said once";
  EXPECT_TRUE(fs::exists(projects() + "first.kzp"));
  EXPECT_TRUE(fs::exists(projects() + "second.kzp"));
  other.expect_golden(replace_all(log(), projects(), "<SOURCES>/"), "translate_second_of_two.log");
}

// A file-size limit (`ulimit -f`, its signal at its default action) on a
// conversion of some 80 KB: the temporary project's failure names its
// errno. Where the limit cuts the log too (its lines on the names changed
// pass 1 KB), stderr says why the conversion failed, and names no log to see.
TEST_F(ConversionFiles, AFileSizeLimitGivesItsReason) {
  const std::string source = projects() + "large.phy";
  const std::string target = projects() + "large.kzp";
  const std::string log_path = projects() + "Kavrelin_log.txt";
  const std::string temporary = dir + "dum_kav.kzp";
  const std::string why = "error in \"" + temporary + "\": the temporary project cannot be written (File too large).";
  TempFolder::write(source, phylip(100, 800));
  write_conversion("large.phy", "large.kzp", *this);
  const struct {
    rlim_t limit;
    bool log_cut;
  } cases[] = {{1024, true}, {16 * 1024, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(run_limited(RLIMIT_FSIZE, c.limit), 1) << err();
    const std::string log = read_whole_file(log_path);
    if (c.log_cut) {
      EXPECT_EQ(log.size(), c.limit);
      EXPECT_EQ(err(), "Kavrelin: the log \"" + log_path + "\" could not be written completely\n" +
                           "Kavrelin: the conversion of \"" + source + "\" into \"" + target + "\" failed: " + why +
                           "\nkavrcore: the conversion failed\n");
    } else {
      EXPECT_TRUE(contains(log, "\tE" + why.substr(1) + "\nThe conversion of")) << log;
      EXPECT_EQ(err(), "kavrcore: the conversion failed; see " + log_path + "\n");
    }
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(temporary));
  }
}

// An unknown format name is said on stderr at once, and only once whether the
// log beside the source is written whole, cut short by a file-size limit, or
// cannot be opened (a folder has its name).
TEST_F(ConversionFiles, AnUnknownFormatIsSaidOnce) {
  const std::string log_path = projects() + "Kavrelin_log.txt";
  const std::string unknown =
      "Unknown file format \"Nexus\": nothing is converted. The formats are \"Kavrelin\", \"Genepop\", "
      "\"Phylip\", \"Mega\", \"Biosys\", \"Quenzal\".\n";
  const std::string cut = unknown + "Kavrelin: the log \"" + log_path + "\" could not be written completely\n" +
                          "kavrcore: the conversion failed\n";
  TempFolder::write(projects() + "good.phy", phylip(2, 4));
  const auto write_conversion_from = [&](const std::string& core) {
    write_run_file({core, "translate", "Phylip", "Nexus", projects() + "good.phy", projects() + "good.nex"});
  };
  // The core folder spelled long, "<dir>././...", makes the log's first line longer than all that stderr
  // receives: a file-size limit of stderr's size cuts the log only.
  std::string long_core = dir;
  for (int k = 0; k < 150; ++k) long_core += "./";
  const struct {
    const char* name;
    std::function<int()> run;
    std::string err;
  } cases[] = {
      {"log written", [&] { return run(); }, unknown + "kavrcore: the conversion failed; see " + log_path + "\n"},
      {"log cut",
       [&] {
         write_conversion_from(long_core);
         return run_limited(RLIMIT_FSIZE, cut.size());
       },
       cut},
      {"no log",
       [&] {
         fs::create_directory(log_path);
         return run();
       },
       "Unable to open the log file \"" + log_path + "\": the reports of this project are not written\n" + unknown +
           "kavrcore: the conversion failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(log_path);
    write_conversion_from(dir);
    EXPECT_EQ(c.run(), 1);
    EXPECT_EQ(err(), c.err);
    EXPECT_FALSE(fs::exists(projects() + "good.nex"));
  }
}

// Where no log can be written beside the source (a folder has its name, as
// another user's log would shut this user out; a link there, which would
// lead the log over another file), a conversion that fails says why on
// stderr and names no log; one that succeeds succeeds as ever. Nothing is
// written through the link.
TEST_F(ConversionFiles, WithoutALogTheReasonIsOnStderr) {
  const std::string log_path = projects() + "Kavrelin_log.txt";
  const std::string elsewhere = dir + "notes.txt";
  TempFolder::write(elsewhere, "the user's notes\n");
  const struct {
    std::function<void()> make;
    fs::file_type type;
  } entries[] = {
      {[&] { fs::create_directory(log_path); }, fs::file_type::directory},
      {[&] { fs::create_symlink(elsewhere, log_path); }, fs::file_type::symlink},
  };
  TempFolder::write(projects() + "good.phy", phylip(2, 4));
  for (const auto& entry : entries) {
    entry.make();
    const std::string unable =
        "Unable to open the log file \"" + log_path + "\": the reports of this project are not written\n";
    write_conversion("missing.phy", "missing.kzp", *this);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(err(), unable + "Kavrelin: the conversion of \"" + projects() + "missing.phy\" into \"" + projects() +
                         "missing.kzp\" failed: error in \"" + projects() +
                         "missing.phy\": the file cannot be opened.\nkavrcore: the conversion failed\n");
    EXPECT_FALSE(fs::exists(projects() + "missing.kzp"));

    write_conversion("good.phy", "good.kzp", *this);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(err(), unable);
    EXPECT_TRUE(fs::exists(projects() + "good.kzp"));
    EXPECT_EQ(fs::symlink_status(log_path).type(), entry.type);
    EXPECT_EQ(read_whole_file(elsewhere), "the user's notes\n");
    fs::remove_all(log_path);
    fs::remove(projects() + "good.kzp");
  }
}

}  // namespace
