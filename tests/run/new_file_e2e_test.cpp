// The converter's new file beside an existing target, end to end with
// kavrcore, at the moments a user meets: at no step more open than the target,
// also where the target's ACL shuts its owning group out; where the file
// system gives no locks, no conversion clears another's live new file; and
// the log says what became of the new file and of the target when either
// was taken away meanwhile.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"
#include "support/translation.h"

namespace fs = std::filesystem;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

namespace {

// Whether the user `user`, of the group `group` alone, may open `path` for
// reading (the superuser's test: a child process takes that identity).
bool readable_by(uid_t user, gid_t group, const std::string& path) {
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

constexpr char kAccessAcl[] = "system.posix_acl_access";

class NewFileRules : public ::testing::Test, public ProgramFolder {
 protected:
  void SetUp() override { TempFolder::write(source(), kavr_test::many_loci_project()); }
  std::string source() const { return dir + "projects/many.kzp"; }
  std::string log() const { return read_whole_file(dir + "projects/Kavrelin_log.txt"); }
  // The conversion of the source into GenePop at `target`.
  void convert_onto(const std::string& target) const {
    write_run_file({dir, "translate", "Kavrelin", "Genepop", source(), target});
  }
  // Runs it until its new file holds 64 KB (of some 200 KB), with the shim's
  // variables `more`; there does `meanwhile`, then kills it (`killed`: -1)
  // or lets it go on (its exit status).
  int run_paused(const std::string& more, bool killed, const std::function<void()>& meanwhile) const {
    const std::string pause = dir + "paused";
    return ProgramFolder::run_paused(
        pause, meanwhile,
        shim_environment(more + " KAVR_SHIM_PAUSE_FILE='" + pause + "' KAVR_SHIM_PAUSE_AFTER=65536"), 60, killed);
  }
};

// A target whose access ACL shuts its owning group out (group::---, the
// mask r--, so that its permission bits show the group r--), checked by a
// member of that group after every step that gives the new file the
// target's identity (the preload's record): never readable, nor at the end.
// A conversion by a user who may not give the group keeps a named user's
// entry: that user reads the new target, the group's member no longer.
TEST_F(NewFileRules, AnAclThatShutsTheGroupOutHoldsAtEveryStep) {
  if (::geteuid() != 0) GTEST_SKIP() << "other users' access needs the superuser";
  constexpr gid_t kShared = 4242;
  constexpr uid_t kMember = 4244, kNamed = 4245;
  using namespace kavr_test::acl;
  const std::string shut = kavr_test::raw_acl({{kUserObject, kReadWrite, kNoId}, {kGroupObject, 0, kNoId},
                                    {kMask, kRead, kNoId}, {kOthers, 0, kNoId}});
  const std::string named = kavr_test::raw_acl({{kUserObject, kReadWrite, kNoId}, {kUser, kRead, kNamed},
                                     {kGroupObject, kRead, kNoId}, {kMask, kRead, kNoId}, {kOthers, 0, kNoId}});
  const std::string named_withdrawn = kavr_test::raw_acl({{kUserObject, kReadWrite, kNoId}, {kUser, kRead, kNamed},
                                               {kGroupObject, 0, kNoId}, {kMask, kRead, kNoId}, {kOthers, 0, kNoId}});
  const std::string out = dir + "out/";
  fs::create_directory(out);
  ASSERT_EQ(::chmod(out.c_str(), 0755), 0);
  TempFolder::write(out + "probe", "");
  if (::setxattr((out + "probe").c_str(), kAccessAcl, shut.data(), shut.size(), 0) != 0)
    GTEST_SKIP() << "the file system of " << out << " keeps no ACLs";
  fs::remove(out + "probe");

  const struct {
    const char* name;
    bool by_root;  // else by kNobody, who may not give the group
    const std::string& acl;
    const std::string& acl_after;
    bool group_reads;  // before the conversion
    uid_t reader;      // who reads the target before and after, besides its owner
  } cases[] = {
      {"shut.gen", true, shut, shut, false, 0},
      {"named.gen", false, named, named_withdrawn, true, kNamed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = out + c.name;
    TempFolder::write(target, "the group's file\n");
    ASSERT_EQ(::chown(target.c_str(), kNobody, kShared), 0);
    ASSERT_EQ(::setxattr(target.c_str(), "user.origin", "field notes", 11, 0), 0);
    ASSERT_EQ(::setxattr(target.c_str(), kAccessAcl, c.acl.data(), c.acl.size(), 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 0777, 0640u) << "the mask shows as the group's bits";
    ASSERT_EQ(readable_by(kMember, kShared, target), c.group_reads);
    convert_onto(target);
    if (c.by_root) {
      const std::string steps = dir + "steps.txt";
      ASSERT_EQ(run(shim_environment("KAVR_SHIM_SHUT_OUT=" + std::to_string(kMember) + ":" +
                                     std::to_string(kShared) + " KAVR_SHIM_STEPS='" + steps + "'")),
                0)
          << err() << log();
      std::istringstream lines(read_whole_file(steps));
      std::vector<std::string> calls;
      for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.ends_with(" shut out")) << line;
        calls.push_back(line.substr(0, line.find(' ')));
      }
      EXPECT_EQ(calls, (std::vector<std::string>{"made", "fchown", "fsetxattr", "fsetxattr"}))
          << "made, given the group, the attribute, the ACL";
    } else {
      hand_to_unprivileged();
      ASSERT_EQ(::chown(target.c_str(), kNobody, kShared), 0);
      ASSERT_EQ(run_in_child("", become_unprivileged, reachable_program()), 0) << err() << log();
    }
    EXPECT_NE(read_whole_file(target).find("h199"), std::string::npos);
    EXPECT_EQ(kavr_test::attribute_of(target, kAccessAcl), c.acl_after);
    EXPECT_FALSE(readable_by(kMember, kShared, target));
    if (c.reader != 0) {
      EXPECT_TRUE(readable_by(c.reader, c.reader, target)) << "the named user";
    }
  }
}

// Where flock answers ENOLCK on the new files (an NFS share whose lock
// service is down), two conversions onto one target from two core folders:
// the second, run while the first is paused partway, leaves the first's new
// file alone, whether it ends or is killed; the first, killed, leaves its
// file, which no conversion can tell from a live one while there are no
// locks, and which the next conversion with locks clears; the first, let go
// on, puts its own whole file in place, never the cut one of the second.
TEST_F(NewFileRules, WhereNewFilesGetNoLocksNoLiveOneIsCleared) {
  const std::string out = dir + "out/";
  fs::create_directory(out);
  const std::string target = out + "mine.gen";
  const std::string first_new = out + ".mine.gen.kavr-new";
  TempFolder::write(target, "the user's own GenePop file\n");
  ProgramFolder second;
  TempFolder::write(second.dir + "projects/many.kzp", kavr_test::many_loci_project());
  second.write_run_file({second.dir, "translate", "Kavrelin", "Genepop", second.dir + "projects/many.kzp", target});
  const std::string no_locks = "KAVR_SHIM_NO_LOCKS=new";
  convert_onto(dir + "whole.gen");
  ASSERT_EQ(run(), 0) << err();
  const std::string whole = read_whole_file(dir + "whole.gen");

  // The size of the first's new file; -1 when it is gone.
  auto first_size = [&] {
    std::error_code ec;
    return static_cast<long long>(fs::file_size(first_new, ec));
  };
  convert_onto(target);
  long long cut = 0;
  EXPECT_EQ(run_paused(no_locks, true, [&] {
              cut = first_size();
              EXPECT_GT(cut, 65536);
              EXPECT_EQ(second.run(shim_environment(no_locks)), 0) << second.err();
              EXPECT_EQ(read_whole_file(target), whole);
              EXPECT_EQ(first_size(), cut) << "the first's new file, live, is left alone";
            }),
            -1);
  EXPECT_EQ(second.run(shim_environment(no_locks)), 0) << second.err();
  EXPECT_EQ(first_size(), cut) << "killed, it cannot be told from a live one";
  EXPECT_EQ(second.run(), 0) << second.err();
  EXPECT_FALSE(fs::exists(first_new)) << "with locks, the leftover goes";

  TempFolder::write(target, "the user's own GenePop file\n");
  EXPECT_EQ(run_paused(no_locks, false, [&] {
              const std::string pause = second.dir + "paused";
              EXPECT_EQ(second.run_paused(pause, nullptr,
                                          shim_environment(no_locks + " KAVR_SHIM_PAUSE_FILE='" + pause +
                                                           "' KAVR_SHIM_PAUSE_AFTER=65536"),
                                          60, true),
                        -1);
              EXPECT_TRUE(fs::exists(first_new));
              EXPECT_TRUE(fs::exists(out + ".mine.gen.kavr-new-2")) << "the second's, cut by its kill";
            }),
            0)
      << err() << log();
  EXPECT_EQ(read_whole_file(target), whole) << "the first's own whole file";
  EXPECT_EQ(log().find("meanwhile"), std::string::npos) << log();
}

// Where the file system gives no locks at all, a conversion and a run go on
// without the lock of their folder, and their logs say so once.
TEST_F(NewFileRules, WithoutLocksAConversionAndARunGoOnAndSaySo) {
  const std::string no_locks = shim_environment("KAVR_SHIM_NO_LOCKS=all");
  convert_onto(dir + "projects/mine.gen");
  EXPECT_EQ(run(no_locks), 0) << err();
  const std::string core_line = "\tWarning: the file system of the core folder \"" + dir +
                                "\" gives no locks: nothing keeps another run or conversion out of it meanwhile\n";
  EXPECT_NE(log().find(core_line), std::string::npos) << log();
  EXPECT_EQ(log().find("Warning: the file system"), log().rfind("Warning: the file system")) << "once";

  const std::string project = ProgramFolder::project("dna_coasts");
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1; });
  write_run_file({dir, "use_interf_settings", project, "0", "0", "end"});
  EXPECT_EQ(run(no_locks), 0) << err();
  const std::string run_log = log_of("dna_coasts");
  EXPECT_NE(run_log.find("\tWarning: the file system of the result folder \"" + result_folder("dna_coasts") +
                         "\" gives no locks: nothing keeps another run or conversion out of it meanwhile\n"),
            std::string::npos)
      << run_log;
  EXPECT_EQ(err().find("in use"), std::string::npos) << err();
}

// The new file or the target taken away while the conversion writes: the log
// says which was removed or replaced by another file, and says the target is
// left unchanged only where it is.
TEST_F(NewFileRules, TheWordsSayWhatBecameOfTheNewFileAndTheTarget) {
  const std::string out = dir + "out/";
  fs::create_directory(out);
  const std::string target = out + "mine.gen";
  const std::string made = out + ".mine.gen.kavr-new";
  const struct {
    const char* what;
    bool new_file_replaced;  // else removed
    bool target_replaced;    // else left as it is
    std::string said;
  } cases[] = {
      {"new file removed", false, false,
       "the new file \"" + made + "\" was removed meanwhile.\n\tThe existing file \"" + target +
           "\" is left unchanged.\n"},
      {"new file replaced", true, false,
       "the new file \"" + made + "\" was replaced by another file meanwhile.\n\tThe existing file \"" + target +
           "\" is left unchanged.\n"},
      {"new file removed, target replaced", false, true,
       "the new file \"" + made + "\" was removed meanwhile.\n\tThe existing file \"" + target +
           "\" was replaced by another file meanwhile.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder::write(target, "the user's own GenePop file\n");
    convert_onto(target);
    EXPECT_EQ(run_paused("", false, [&] {
                fs::remove(made);
                if (c.new_file_replaced) TempFolder::write(made, "another file\n");
                if (c.target_replaced) {
                  TempFolder::write(out + "other.gen", "another conversion's\n");
                  fs::rename(out + "other.gen", target);
                }
              }),
              1);
    EXPECT_NE(log().find("\tError: the target \"" + target + "\" cannot be written: " + c.said), std::string::npos)
        << log();
    EXPECT_EQ(read_whole_file(target), c.target_replaced ? "another conversion's\n" : "the user's own GenePop file\n");
    EXPECT_EQ(fs::exists(made), c.new_file_replaced) << "another's file of the name stays";
    fs::remove(made);
  }
}

// After the rename the folder is synced: a file system without the call
// (EINVAL, as FUSE mounts answer) is no fault; a sync that fails (EIO) leaves
// the target replaced and says that a crash may bring the old file back.
TEST_F(NewFileRules, TheFolderIsSyncedAfterTheRename) {
  const std::string target = dir + "projects/mine.gen";
  const struct {
    const char* error;
    std::string warning;
  } cases[] = {
      {"22", ""},
      {"5", "\tWarning: \"" + target + "\" is replaced, but its folder could not be synced to the disk, so a crash "
            "may bring the old file back (Input/output error).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    TempFolder::write(target, "the user's own GenePop file\n");
    convert_onto(target);
    EXPECT_EQ(run(shim_environment(std::string("KAVR_SHIM_FOLDER_SYNC=") + c.error)), 0) << err();
    EXPECT_NE(read_whole_file(target).find("h199"), std::string::npos);
    EXPECT_EQ(log().find("Warning") != std::string::npos, !c.warning.empty()) << log();
    EXPECT_NE(log().find(c.warning), std::string::npos) << log();
  }
}

}  // namespace
