// The files of a conversion besides its target, as users meet them with
// kavrcore: the temporary project in the core folder, private while it lives
// and cleared after a kill; the log beside the source, written by one
// conversion at a time; the reason of a failure on stderr, also where the
// log could not be written, under a file-size limit or at a name that takes
// no log; a "\" as a character of the names.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings.h"
#include "support/converter.h"
#include "support/kavrcore_folder.h"
#include "support/killed_process.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/translation.h"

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
// next conversion clears what the kill left.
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
}

// The result folder that a conversion of a project makes for the run's copy
// of it is made as a run makes it, through the umask: a kill while the copy
// is written leaves it no more private than a run's, and the next run writes
// its pages into it as they are. A folder the user made private stays so
// through a run and a conversion.
TEST_F(ConversionFiles, AProjectsResultFolderIsMadeAsARunMakesIt) {
  TempFolder::write(projects() + "lakes.kzp", kavr_test::three_lakes_project());
  write_settings(dir + "diversity.kzs", [](settings& s) { s.TaskNumber = 1; });
  const auto umask_022 = [] {
    ::umask(022);
    return true;
  };
  const auto convert = [&] {
    write_run_file({dir, "translate", "Kavrelin", "Mega", projects() + "lakes.kzp", projects() + "lakes.meg"});
  };
  const auto run_project = [&] {
    write_run_file({dir, "use_spe_settings", dir + "diversity.kzs", projects() + "lakes.kzp", "0", "0", "end"});
    return run_in_child("", umask_022);
  };
  const std::string folder = projects() + "lakes.res";
  const std::string pause = dir + "paused";
  convert();
  int bits = -1;
  // The run's copy of the project, its lines normalised.
  EXPECT_EQ(run_paused(pause, [&] { bits = others_bits(folder); },
                       shim_environment("KAVR_SHIM_PAUSE_FILE='" + pause + "' KAVR_SHIM_PAUSE_AT='[Profile]\n Title='"),
                       60, true, umask_022),
            -1);
  EXPECT_EQ(bits, 055) << "while it runs";
  EXPECT_EQ(others_bits(folder), 055) << "after the kill";
  EXPECT_FALSE(fs::exists(projects() + "lakes.meg"));
  EXPECT_EQ(run_project(), 0) << err();
  EXPECT_EQ(others_bits(folder), 055);
  EXPECT_EQ(others_bits(folder + "/lakes.htm"), 044);

  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  EXPECT_EQ(run_project(), 0) << err();
  EXPECT_EQ(others_bits(folder), 0);
  convert();
  EXPECT_EQ(run_in_child("", umask_022), 0) << err() << log();
  EXPECT_EQ(others_bits(folder), 0);
  EXPECT_NE(read_whole_file(projects() + "lakes.meg").find("ACGA"), std::string::npos);
}

// In a folder its user may write and search but not list (mode 0333) on a
// file system that tells letter case apart, nothing shows whether the file
// "mine.meg" is another than the source "Mine.meg", as a folder that folds
// case would take them for one: the conversion onto it is refused, both
// byte for byte, with words that say what lets it go on.
TEST_F(ConversionFiles, AFolderThatCannotBeListedSaysHowToConvertOntoANameInOtherCase) {
  if (::geteuid() != 0) GTEST_SKIP() << "the unprivileged runner needs the superuser";
  const std::string mega = read_whole_file(std::string(KAVR_TEST_DATA) + "/convert/mega/sequential.meg");
  TempFolder::write(projects() + "Mine.meg", mega);
  TempFolder::write(projects() + "mine.meg", "another file\n");
  write_run_file({dir, "translate", "Mega", "Phylip", projects() + "Mine.meg", projects() + "mine.meg"});
  hand_to_unprivileged();
  ASSERT_EQ(::chmod(projects().c_str(), 0333), 0);
  const int status = run_in_child("", become_unprivileged, reachable_program());
  ASSERT_EQ(::chmod(projects().c_str(), 0755), 0);
  EXPECT_EQ(status, 1) << err();
  EXPECT_NE(log().find("\tError: the target \"" + projects() + "mine.meg\" may be \"" + projects() +
                       "Mine.meg\", a file this conversion reads: the folder \"" + projects() +
                       "\" cannot be listed (Permission denied) to tell \"Mine.meg\" from \"mine.meg\", which a file "
                       "system that ignores letter case takes for one name (give the folder read permission, or "
                       "choose a name that differs by more than letter case); nothing is written.\n"),
            std::string::npos)
      << log();
  EXPECT_EQ(read_whole_file(projects() + "Mine.meg"), mega);
  EXPECT_EQ(read_whole_file(projects() + "mine.meg"), "another file\n");
}

// The converter's own entries in the core folder, sorted.
std::vector<std::string> converter_entries(const std::string& core) {
  std::vector<std::string> names;
  for (const std::string& name : kavr_test::files_in(core))
    if (name.starts_with("dum_kav") || name.starts_with("trans_out")) names.push_back(name);
  return names;
}

// The log's line on the temporary files of set `n` in `core`.
std::string next_names_line(const std::string& core, int n) {
  const std::string number = "-" + std::to_string(n);
  return "\tThe temporary files of this conversion are \"" + core + "dum_kav" + number + ".kzp\", \"" + core +
         "dum_kav" + number + ".res/\" and \"" + core + "trans_out" + number + ".txt\": the usual names are taken";
}

// Links at the converter's names in the core folder, to a user's file or to
// a folder holding a file of the temporary project's name, are neither
// followed nor removed: the conversion takes the next names, says so once in
// its log and leaves nothing of them, and the user's files are as they were.
// A link at the run file, which is only read, is followed.
TEST_F(ConversionFiles, LinksAtTheConvertersNamesAreNeitherFollowedNorRemoved) {
  TempFolder::write(projects() + "small.phy", phylip(10, 40));
  write_conversion("small.phy", "small.kzp", *this);
  fs::rename(dir + "kav_run.txt", dir + "conversion.txt");
  fs::create_symlink("conversion.txt", dir + "kav_run.txt");
  const std::string notes = dir + "notes.txt";
  const std::string elsewhere = dir + "elsewhere";
  TempFolder::write(notes, "the user's notes\n");
  fs::create_directory(elsewhere);
  TempFolder::write(elsewhere + "/dum_kav.kzp", "the user's project\n");
  const struct {
    const char* name;
    const std::string& to;
  } links[] = {{"dum_kav.kzp", notes}, {"dum_kav.res", elsewhere}, {"trans_out.txt", notes}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.name);
    fs::create_symlink(link.to, dir + link.name);
    EXPECT_EQ(run(), 0) << err() << log();
    EXPECT_TRUE(contains(read_whole_file(projects() + "small.kzp"), "seq_9"));
    EXPECT_EQ(read_whole_file(notes), "the user's notes\n");
    EXPECT_EQ(kavr_test::files_in(elsewhere), std::vector<std::string>{"dum_kav.kzp"});
    EXPECT_EQ(read_whole_file(elsewhere + "/dum_kav.kzp"), "the user's project\n");
    EXPECT_EQ(fs::read_symlink(dir + link.name), link.to);
    const std::string said = next_names_line(dir, 2);
    EXPECT_TRUE(contains(log(), said)) << log();
    EXPECT_EQ(log().find(said), log().rfind(said)) << "once";
    EXPECT_EQ(converter_entries(dir), std::vector<std::string>{link.name}) << "nothing of its own stays";
    fs::remove(dir + link.name);
    fs::remove(projects() + "small.kzp");
  }
}

// Where the file system gives no locks (flock answers ENOLCK), what a killed
// conversion left in the core folder cannot be told from a running
// conversion's files: it stays, and the next conversion takes the next free
// names, saying so once. Two conversions at once through the core folder
// both succeed, each with names of its own. Once locks work, the next
// conversion clears what the kill left.
TEST_F(ConversionFiles, WithoutLocksConversionsGoOnUnderTheNextFreeNames) {
  const std::string no_locks = "KAVR_SHIM_NO_LOCKS=all ";
  TempFolder::write(projects() + "small.phy", phylip(10, 40));
  write_conversion("small.phy", "small.kzp", *this);
  const std::string pause = dir + "paused";
  const std::string at_the_copy =
      "KAVR_SHIM_PAUSE_FILE='" + pause + "' KAVR_SHIM_PAUSE_AT='\n\n\n[Profile]'";
  ASSERT_EQ(run_paused(pause, nullptr, shim_environment(no_locks + at_the_copy), 60, true), -1);
  const std::vector<std::string> left = {"dum_kav.kzp", "dum_kav.res", "trans_out.txt"};
  ASSERT_EQ(converter_entries(dir), left);
  EXPECT_TRUE(fs::exists(dir + "dum_kav.res/dum_kav.kzp"));

  EXPECT_EQ(run(shim_environment(no_locks)), 0) << err() << log();
  const std::string said = next_names_line(dir, 2);
  EXPECT_TRUE(contains(log(), said)) << log();
  EXPECT_EQ(log().find(said), log().rfind(said)) << "once";
  EXPECT_EQ(converter_entries(dir), left);
  EXPECT_TRUE(contains(read_whole_file(projects() + "small.kzp"), "seq_9"));

  ProgramFolder other;
  TempFolder::write(other.dir + "projects/other.phy", phylip(3, 8));
  other.write_run_file({dir, "translate", "Phylip", "Kavrelin", other.dir + "projects/other.phy",
                        other.dir + "projects/other.kzp"});
  fs::remove(projects() + "small.kzp");
  EXPECT_EQ(run_paused(pause,
                       [&] {
                         EXPECT_EQ(converter_entries(dir).size(), 6u) << "the kill's and the first's";
                         EXPECT_EQ(other.run(shim_environment(no_locks)), 0) << other.err();
                         const std::string other_log = read_whole_file(other.dir + "projects/Kavrelin_log.txt");
                         EXPECT_TRUE(contains(other_log, next_names_line(dir, 3))) << other_log;
                       },
                       shim_environment(no_locks + at_the_copy)),
            0)
      << err() << log();
  EXPECT_TRUE(contains(read_whole_file(projects() + "small.kzp"), "seq_9"));
  EXPECT_TRUE(contains(read_whole_file(other.dir + "projects/other.kzp"), "seq_2"));
  EXPECT_EQ(converter_entries(dir), left);

  EXPECT_EQ(run(), 0) << err() << log();
  EXPECT_EQ(converter_entries(dir), std::vector<std::string>{}) << "with locks, the kill's files go";
  EXPECT_FALSE(contains(log(), "The temporary files of this conversion")) << log();
}

// Kills the process groups still running when it goes: a test that fails
// midway leaves no paused conversion behind.
class Groups {
 public:
  ~Groups() {
    for (const pid_t group : groups_) {
      if (::waitpid(group, nullptr, WNOHANG) == 0) {
        EXPECT_TRUE(kavr_test::kill_and_wait(group));
      }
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
// A first that fails says why on stderr, in one line, beside the log it
// names: the second's log keeps no word of it.
TEST_F(ConversionFiles, TwoConversionsOfOneFolderWriteTheLogOneAfterTheOther) {
  const struct {
    const char* name;
    const char* first;  // the first source
    int status;
    std::string err;
  } cases[] = {
      {"the first succeeds", "2 4\nnorth     ACGT\nsouth     ACGA\n", 0, ""},
      {"the first fails", "3 4\nnorth     ACGT\nsouth     ACGA\n", 1,
       "Kavrelin: the conversion of \"" + projects() + "first.phy\" into \"" + projects() + "first.kzp\" failed: " +
           "error in \"" + projects() + "first.phy\", line 1: the line declares 3 sequences and the file holds 2; " +
           "expected as many sequences as declared.\n" +
           "kavrcore: the conversion failed; see " + projects() + "Kavrelin_log.txt\n"},
  };
  TempFolder::write(projects() + "second.phy", "2 4\neast      ACGT\nwest      ACCA\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* target : {"first.kzp", "second.kzp"}) fs::remove(projects() + target);
    TempFolder::write(projects() + "first.phy", c.first);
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
    EXPECT_EQ(exit_status(status), c.status) << err();
    EXPECT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_EQ(other.exit_status(status), 0) << other.err();
    EXPECT_EQ(err(), c.err);
    EXPECT_EQ(other.err(), waits) << "said once";
    EXPECT_EQ(fs::exists(projects() + "first.kzp"), c.status == 0);
    EXPECT_TRUE(fs::exists(projects() + "second.kzp"));
    other.expect_golden(replace_all(log(), projects(), "<SOURCES>/"), "translate_second_of_two.log");
  }
}

// A file-size limit (`ulimit -f`, its signal at its default action) on a
// conversion of some 80 KB: the temporary project's failure names its
// errno, on stderr too. Where the limit cuts the log as well (its lines on the
// names changed pass 1 KB), stderr says why the log is cut short, and names no
// log to see.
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
    const std::string failed =
        "Kavrelin: the conversion of \"" + source + "\" into \"" + target + "\" failed: " + why + "\n";
    if (c.log_cut) {
      EXPECT_EQ(log.size(), c.limit);
      EXPECT_EQ(err(), "Kavrelin: the log \"" + log_path + "\" could not be written completely (File too large)\n" +
                           failed + "kavrcore: the conversion failed\n");
    } else {
      EXPECT_TRUE(contains(log, "\tE" + why.substr(1) + "\nThe conversion of")) << log;
      EXPECT_EQ(err(), failed + "kavrcore: the conversion failed; see " + log_path + "\n");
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
  const std::string unknown = "Kavrelin: the conversion of \"" + projects() + "good.phy\" into \"" + projects() +
                              "good.nex\" failed: Unknown file format \"Nexus\": nothing is converted. The formats "
                              "are \"Kavrelin\", \"Genepop\", \"Phylip\", \"Mega\", \"Biosys\", \"Quenzal\".\n";
  const std::string cut = "Kavrelin: the log \"" + log_path + "\" could not be written completely (File too large)\n" +
                          unknown + "kavrcore: the conversion failed\n";
  TempFolder::write(projects() + "good.phy", phylip(2, 4));
  const auto write_conversion_from = [&](const std::string& core) {
    write_run_file({core, "translate", "Phylip", "Nexus", projects() + "good.phy", projects() + "good.nex"});
  };
  // The core folder spelled long, "<dir>././...", makes the log longer than all that stderr receives (the run
  // file holds a path of 398 characters at most): a file-size limit of stderr's size cuts the log only.
  std::string long_core = dir;
  for (int k = 0; k < 170; ++k) long_core += "./";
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
       "Unable to open the log file \"" + log_path +
           "\": a folder has its name: the reports of this project are not written\n" + unknown +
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
// lead the log over another file; a pipe, which would wait for a reader; a
// file of another user with other names, a hard link that someone else may
// have made to it), a conversion says why on stderr, with what has the log's
// name, and names no log: one that fails says why it failed too, one that
// succeeds succeeds as ever (status 0). Nothing is written through the link
// or the hard link. The runner's own hard link is the runner's file: the log
// is written through it.
TEST_F(ConversionFiles, WithoutALogTheReasonIsOnStderr) {
  const std::string log_path = projects() + "Kavrelin_log.txt";
  const std::string elsewhere = dir + "notes.txt";
  const struct {
    const char* name;
    std::function<void()> make;
    fs::file_type type;
    std::string reason;
  } entries[] = {
      {"a folder", [&] { fs::create_directory(log_path); }, fs::file_type::directory, "a folder has its name"},
      {"a link", [&] { fs::create_symlink(elsewhere, log_path); }, fs::file_type::symlink,
       "a link has its name, which is never followed there"},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(log_path.c_str(), 0600), 0); }, fs::file_type::fifo,
       "a pipe or a device has its name"},
      {"another user's hard link",
       [&] {
         ASSERT_EQ(::chown(elsewhere.c_str(), 4245, 4245), 0);
         fs::create_hard_link(elsewhere, log_path);
       },
       fs::file_type::regular,
       "it is a file of the user 4245 with other names (a hard link), which is written through only where its owner "
       "is the user who runs this"},
      // Anyone who may write the folder may link the folder owner's file there.
      {"the folder owner's file, hard-linked",
       [&] {
         ASSERT_EQ(::chown(projects().c_str(), 4246, 4246), 0);
         ASSERT_EQ(::chown(elsewhere.c_str(), 4246, 4246), 0);
         fs::create_hard_link(elsewhere, log_path);
       },
       fs::file_type::regular,
       "it is a file of the user 4246 with other names (a hard link), which is written through only where its owner "
       "is the user who runs this"},
  };
  TempFolder::write(projects() + "good.phy", phylip(2, 4));
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.name);
    if (entry.type == fs::file_type::regular && ::geteuid() != 0) {
      std::cout << "another user's hard link needs the superuser to give the file away: not tried\n";
      continue;
    }
    fs::remove(elsewhere);
    TempFolder::write(elsewhere, "the user's notes\n");
    entry.make();
    const std::string unable = "Unable to open the log file \"" + log_path + "\": " + entry.reason +
                               ": the reports of this project are not written\n";
    write_conversion("missing.phy", "missing.kzp", *this);
    // A pipe opened for the log would wait for a reader for ever.
    EXPECT_EQ(run("timeout 60"), 1);
    EXPECT_EQ(err(), unable + "Kavrelin: the conversion of \"" + projects() + "missing.phy\" into \"" + projects() +
                         "missing.kzp\" failed: error in \"" + projects() +
                         "missing.phy\": the file cannot be opened.\nkavrcore: the conversion failed\n");
    EXPECT_FALSE(fs::exists(projects() + "missing.kzp"));

    write_conversion("good.phy", "good.kzp", *this);
    EXPECT_EQ(run("timeout 60"), 0);
    EXPECT_EQ(err(), unable);
    EXPECT_TRUE(fs::exists(projects() + "good.kzp"));
    EXPECT_EQ(fs::symlink_status(log_path).type(), entry.type);
    EXPECT_EQ(read_whole_file(elsewhere), "the user's notes\n");
    fs::remove_all(log_path);
    fs::remove(projects() + "good.kzp");
    ASSERT_EQ(::chown(projects().c_str(), ::geteuid(), ::getegid()), 0);
  }

  // The runner's own file under a second name: the log goes into it.
  fs::remove(elsewhere);
  TempFolder::write(elsewhere, "the user's notes\n");
  fs::create_hard_link(elsewhere, log_path);
  write_conversion("good.phy", "good.kzp", *this);
  EXPECT_EQ(run(), 0) << err();
  EXPECT_EQ(err(), "");
  EXPECT_TRUE(contains(read_whole_file(elsewhere), "Core Routine Directory: ")) << read_whole_file(elsewhere);
}

// Only "/" separates the folders of a conversion's names, as of a project's:
// a "\" is a character of a name. A Quenzal set whose group file is
// "x\g.grp" and whose population "pop\1" has the file "Swpop\1.pop" is
// read, its log the one of its folder (never "x\Kavrelin_log.txt"); that
// project written as a Quenzal set "y\t.grp" in "out/" has its files beside
// it, never under names that begin with "y\".
TEST_F(ConversionFiles, ABackslashIsACharacterOfTheNames) {
  const fs::path set = fs::path(KAVR_TEST_DATA) / "convert" / "quenzal";
  for (const char* name : {"Swpop2.pop", "Swpop3.pop", "dist.dis"}) fs::copy_file(set / name, projects() + name);
  fs::copy_file(set / "Swpop1.pop", projects() + "Swpop\\1.pop");
  TempFolder::write(projects() + "x\\g.grp", "2 Two regions\npop\\1 pop2\npop3\n");
  fs::create_directories(projects() + "x");
  fs::create_directories(projects() + "out");
  write_run_file({dir, "translate", "Quenzal", "Kavrelin", projects() + "x\\g.grp", projects() + "x\\q.kzp",
                  "dist.dis", "Sw"});
  ASSERT_EQ(run("", projects()), 0) << err();
  EXPECT_TRUE(contains(read_whole_file(projects() + "x\\q.kzp"), "SampleName=\"Swpop\\1\"\n"));
  EXPECT_TRUE(contains(log(), "Reading  " + projects() + "x\\g.grp")) << log();
  EXPECT_EQ(kavr_test::files_in(projects() + "x"), std::vector<std::string>{});

  write_run_file({dir, "translate", "Kavrelin", "Quenzal", projects() + "x\\q.kzp", projects() + "out/y\\t.grp"});
  ASSERT_EQ(run(), 0) << err();
  EXPECT_TRUE(contains(log(), "Reading  " + projects() + "x\\q.kzp")) << log();
  // The matrix given inside the project names its file so.
  EXPECT_EQ(kavr_test::files_in(projects() + "out"), (std::vector<std::string>{"Defined In project file", "Swpop1.pop",
                                                                              "Swpop2.pop", "Swpop3.pop", "y\\t.grp"}));
  EXPECT_EQ(kavr_test::files_in(projects()),
            (std::vector<std::string>{"Kavrelin_log.txt", "Swpop2.pop", "Swpop3.pop", "Swpop\\1.pop", "dist.dis",
                                      "out", "randseed.txt", "x", "x\\g.grp", "x\\q.kzp"}));
}

// A conversion of a project copies it into the folder "<project>.res" it
// makes beside it, as a run does, and removes that folder at its end only
// while its name still leads to it. Another member renames the folder aside
// once the copy is begun and puts a file of their own at its name: the
// conversion reads its copy from the folder it made, wherever that is now,
// converts as ever (status 0) and leaves the file at the name alone; the
// folder set aside is left empty.
TEST_F(ConversionFiles, TheCopyFolderIsRemovedOnlyWhileItIsTheOneMade) {
  TempFolder::write(projects() + "lakes.kzp", kavr_test::three_lakes_project());
  const std::string folder = projects() + "lakes.res";
  const std::string theirs = "another member's file\n";
  write_run_file({dir, "translate", "Kavrelin", "Phylip", projects() + "lakes.kzp", projects() + "lakes.phy"});
  const std::string pause = dir + "paused";
  // The first write of the sample's data: the copy's.
  EXPECT_EQ(run_paused(
                pause,
                [&] {
                  fs::rename(folder, folder + ".aside");
                  TempFolder::write(folder, theirs);
                },
                shim_environment("KAVR_SHIM_RENAMES=all KAVR_SHIM_PAUSE_FILE='" + pause +
                                 "' KAVR_SHIM_PAUSE_AT='h3 1 TCGA'")),
            0)
      << err() << log();
  EXPECT_EQ(read_whole_file(folder), theirs);
  EXPECT_TRUE(contains(read_whole_file(projects() + "lakes.phy"), "TCGA")) << read_whole_file(projects() + "lakes.phy");
  EXPECT_EQ(kavr_test::files_in(folder + ".aside"), std::vector<std::string>{});
  EXPECT_EQ(err(), "");

  // Undisturbed, the folder it made goes.
  fs::remove(folder);
  fs::remove(projects() + "lakes.phy");
  EXPECT_EQ(run(), 0) << err() << log();
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_TRUE(fs::exists(projects() + "lakes.phy"));
}

}  // namespace
