// The converter's new file beside an existing target, end to end with
// kavrcore, at the moments a user meets: at no step more open than the target,
// also where the target's ACL shuts a user out, on tmpfs too, and where the
// target's group cannot be given; where the file system gives no locks, no
// conversion clears another's live new file; and the log says what became of
// the new file and of the target when either was taken away meanwhile, and
// that a file system turned read-only.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/kavrcore_folder.h"
#include "support/test_mounts.h"
#include "support/temp_folder.h"
#include "support/translation.h"

namespace fs = std::filesystem;
using kavr_test::ProgramFolder;
using kavr_test::readable_by;
using kavr_test::TestMount;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;
using kavr_test::TestMount;

namespace {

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

// The lines of a file.
std::vector<std::string> lines_of(const std::string& path) {
  std::istringstream text(read_whole_file(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// A target whose access ACL shuts a user out: as a member of the owning
// group the ACL shuts out (group::---, the mask r--, so that the permission
// bits show the group r--), by a named entry of its own though of that group,
// or by a named entry of its own where others may read. After every call
// that gives the new file the target's identity the preload records its
// mode and ACL and, in the superuser's conversions, whether that user can
// open it: never, nor at the end. So on the program folder's file system and
// on tmpfs, which writes an ACL's mask into the mode before the ACL is in
// place: the ACL goes on first with its mask and others granting nothing,
// then whole, and no permission bits before it. A conversion by a user who
// may not give the group keeps a named user's entry: that user reads the new
// target, the group's member no longer.
TEST_F(NewFileRules, AnAclThatShutsAUserOutHoldsAtEveryStep) {
  if (::geteuid() != 0) GTEST_SKIP() << "other users' access needs the superuser";
  constexpr gid_t kShared = 4242;
  constexpr uid_t kMember = 4244, kNamed = 4245, kOtherMember = 4246, kStranger = 4247, kAnother = 4248;
  using namespace kavr_test::acl;
  const std::string shut = kavr_test::raw_acl({{kUserObject, kReadWrite, kNoId}, {kGroupObject, 0, kNoId},
                                    {kMask, kRead, kNoId}, {kOthers, 0, kNoId}});
  const std::string named_out = kavr_test::raw_acl({{kUserObject, kReadWrite, kNoId}, {kUser, 0, kMember},
                                         {kGroupObject, kRead, kNoId}, {kMask, kRead, kNoId}, {kOthers, 0, kNoId}});
  const std::string others_read = kavr_test::raw_acl({{kUserObject, kReadWrite, kNoId}, {kUser, 0, kStranger},
                                           {kGroupObject, kRead, kNoId}, {kMask, kRead, kNoId},
                                           {kOthers, kRead, kNoId}});
  const std::string named = kavr_test::raw_acl({{kUserObject, kReadWrite, kNoId}, {kUser, kRead, kNamed},
                                     {kGroupObject, kRead, kNoId}, {kMask, kRead, kNoId}, {kOthers, 0, kNoId}});
  const std::string named_withdrawn = kavr_test::raw_acl({{kUserObject, kReadWrite, kNoId}, {kUser, kRead, kNamed},
                                               {kGroupObject, 0, kNoId}, {kMask, kRead, kNoId}, {kOthers, 0, kNoId}});
  const std::string steps = dir + "steps.txt";
  const std::string shut_out = " shut out";
  const struct {
    const char* name;
    bool by_root;  // else by kNobody, who may not give the group
    const std::string& acl;
    const std::string& acl_after;
    uid_t shut_user;  // shut out after the conversion, of the group shut_group alone
    gid_t shut_group;
    bool shut_before;                // the same before it
    std::vector<std::string> steps;  // made, given the owner and group, the attribute, the ACL shut, the ACL
    uid_t reader;                    // who reads the target before and after, besides its owner...
    gid_t reader_group;              // ...of this group alone
  } cases[] = {
      {"shut.gen", true, shut, shut, kMember, kShared, true,
       {"made 0600 -" + shut_out, "fchown 0600 -" + shut_out, "fsetxattr 0600 -" + shut_out,
        "fsetxattr 0600 u::rw-,g::---,m::---,o::---" + shut_out,
        "fsetxattr 0640 u::rw-,g::---,m::r--,o::---" + shut_out},
       0, 0},
      {"named_out.gen", true, named_out, named_out, kMember, kShared, true,
       {"made 0600 -" + shut_out, "fchown 0600 -" + shut_out, "fsetxattr 0600 -" + shut_out,
        "fsetxattr 0600 u::rw-,u:4244:---,g::r--,m::---,o::---" + shut_out,
        "fsetxattr 0640 u::rw-,u:4244:---,g::r--,m::r--,o::---" + shut_out},
       kOtherMember, kShared},
      {"others_read.gen", true, others_read, others_read, kStranger, kStranger, true,
       {"made 0600 -" + shut_out, "fchown 0600 -" + shut_out, "fsetxattr 0600 -" + shut_out,
        "fsetxattr 0600 u::rw-,u:4247:---,g::r--,m::---,o::---" + shut_out,
        "fsetxattr 0644 u::rw-,u:4247:---,g::r--,m::r--,o::r--" + shut_out},
       kAnother, kAnother},
      {"named.gen", false, named, named_withdrawn, kMember, kShared, false,
       {"made 0600 -", "fsetxattr 0600 -", "fsetxattr 0600 u::rw-,u:4245:r--,g::---,m::---,o::---",
        "fsetxattr 0640 u::rw-,u:4245:r--,g::---,m::r--,o::---"},
       kNamed, kNamed},
  };
  for (const char* where : {"the program folder's file system", "tmpfs"}) {
    SCOPED_TRACE(where);
    std::optional<TestMount> mount;
    std::string out = dir + "out/";
    if (where == std::string("tmpfs")) {
      mount.emplace(dir, "tmpfs", "tmpfs");
      if (!mount->why_not().empty()) GTEST_SKIP() << mount->why_not();
      out = mount->point();
    }
    fs::create_directories(out);
    ASSERT_EQ(::chmod(out.c_str(), 0755), 0);
    TempFolder::write(out + "probe", "");
    if (::setxattr((out + "probe").c_str(), kAccessAcl, shut.data(), shut.size(), 0) != 0)
      GTEST_SKIP() << "the file system of " << out << " keeps no ACLs";
    fs::remove(out + "probe");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string target = out + c.name;
      TempFolder::write(target, "the group's file\n");
      ASSERT_EQ(::chown(target.c_str(), kNobody, kShared), 0);
      ASSERT_EQ(::setxattr(target.c_str(), "user.origin", "field notes", 11, 0), 0);
      ASSERT_EQ(::setxattr(target.c_str(), kAccessAcl, c.acl.data(), c.acl.size(), 0), 0);
      struct stat st {};
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      ASSERT_EQ(st.st_mode & 070, 040u) << "the mask shows as the group's bits";
      ASSERT_EQ(readable_by(c.shut_user, c.shut_group, target), !c.shut_before);
      if (c.reader != 0) {
        ASSERT_TRUE(readable_by(c.reader, c.reader_group, target));
      }
      convert_onto(target);
      fs::remove(steps);
      if (c.by_root) {
        ASSERT_EQ(run(shim_environment("KAVR_SHIM_SHUT_OUT=" + std::to_string(c.shut_user) + ":" +
                                       std::to_string(c.shut_group) + " KAVR_SHIM_STEPS='" + steps + "'")),
                  0)
            << err() << log();
      } else {
        hand_to_unprivileged();
        ASSERT_EQ(::chown(target.c_str(), kNobody, kShared), 0);
        ASSERT_EQ(run_in_child(shim_environment("KAVR_SHIM_STEPS='" + steps + "'"), become_unprivileged,
                               reachable_program()),
                  0)
            << err() << log();
      }
      EXPECT_EQ(lines_of(steps), c.steps);
      EXPECT_NE(read_whole_file(target).find("h199"), std::string::npos);
      EXPECT_EQ(kavr_test::attribute_of(target, kAccessAcl), c.acl_after);
      EXPECT_FALSE(readable_by(c.shut_user, c.shut_group, target));
      if (c.reader != 0) {
        EXPECT_TRUE(readable_by(c.reader, c.reader_group, target));
      }
    }
  }
}

// Where the converting user (65534, of no other group) may not give the
// target's group, that group's members become others of the new file:
// others get no more than the group had, by the permission bits (root:4343
// 0606, the group shut out, others reading and writing) as by an ACL
// (group::---, other::r--), so that no member of 4343 reads the new target,
// and the warning on the group says so. The superuser, who gives the group,
// keeps the target's permissions.
TEST_F(NewFileRules, OthersGetNoMoreThanAGroupThatCannotBeGiven) {
  if (::geteuid() != 0) GTEST_SKIP() << "a target in a group of its own needs the superuser";
  constexpr gid_t kGroup = 4343;
  constexpr uid_t kMember = 4344, kAnother = 4346;
  using namespace kavr_test::acl;
  const std::string acl = kavr_test::raw_acl({{kUserObject, kReadWrite, kNoId}, {kUser, kReadWrite, kNobody},
                                              {kGroupObject, 0, kNoId}, {kMask, kReadWrite, kNoId},
                                              {kOthers, kRead, kNoId}});
  const std::string narrowed = kavr_test::raw_acl({{kUserObject, kReadWrite, kNoId}, {kUser, kReadWrite, kNobody},
                                                   {kGroupObject, 0, kNoId}, {kMask, kReadWrite, kNoId},
                                                   {kOthers, 0, kNoId}});
  const std::string out = dir + "out/";
  fs::create_directory(out);
  const struct {
    const char* name;
    bool by_root;
    mode_t mode;
    std::string acl;  // empty: none
    std::string acl_after;
    gid_t group_after;
    mode_t mode_after;
  } cases[] = {
      {"bits.gen", false, 0606, "", "", kNobody, 0600},
      {"acl.gen", false, 0, acl, narrowed, kNobody, 0660},
      {"root.gen", true, 0606, "", "", kGroup, 0606},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = out + c.name;
    TempFolder::write(target, "the group's file\n");
    hand_to_unprivileged();
    ASSERT_EQ(::chown(target.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    if (!c.acl.empty() && ::setxattr(target.c_str(), kAccessAcl, c.acl.data(), c.acl.size(), 0) != 0)
      GTEST_SKIP() << "the file system of " << out << " keeps no ACLs";
    ASSERT_FALSE(readable_by(kMember, kGroup, target));
    ASSERT_TRUE(readable_by(kAnother, kAnother, target));
    convert_onto(target);
    ASSERT_EQ(c.by_root ? run() : run_in_child("", become_unprivileged, reachable_program()), 0) << err() << log();
    EXPECT_NE(read_whole_file(target).find("h199"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, c.group_after);
    EXPECT_EQ(st.st_mode & 07777, c.mode_after);
    EXPECT_EQ(kavr_test::attribute_of(target, kAccessAcl), c.acl.empty() ? "(none)" : c.acl_after);
    EXPECT_FALSE(readable_by(kMember, kGroup, target)) << "a member of the group";
    EXPECT_EQ(readable_by(kAnother, kAnother, target), c.by_root) << "another user";
    const std::string warning = "\tWarning: \"" + target + "\" is replaced, but its group ";
    const std::string said = " and gives that group and others no more than the group ";
    const std::size_t at = log().find(warning);
    EXPECT_EQ(at != std::string::npos, !c.by_root) << log();
    if (at != std::string::npos) {
      EXPECT_NE(log().find(said, at), std::string::npos) << log();
      EXPECT_NE(log().find(" and others had, since its members are others there.\n", at), std::string::npos) << log();
    }
  }
}

// The file system of the target turned read-only during the conversion (an
// ext4 that meets an error, as of its disk), while the new file is written or
// once it is whole, as it takes the target's permissions: the log gives that
// reason with its errno, and the target stays.
TEST_F(NewFileRules, AFileSystemTurnedReadOnlyMidwayIsTheReasonGiven) {
  convert_onto(dir + "whole.gen");
  ASSERT_EQ(run(), 0) << err();
  const auto whole = static_cast<long long>(fs::file_size(dir + "whole.gen"));
  const struct {
    const char* when;
    long long after;  // bytes of the new file written before it turns read-only
  } cases[] = {{"while written", 65536}, {"once whole", whole - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    TestMount mount(dir, "ext4", "ext4-" + std::to_string(c.after));
    if (!mount.why_not().empty()) GTEST_SKIP() << mount.why_not();
    const std::string target = mount.point() + "mine.gen";
    TempFolder::write(target, "the user's own GenePop file\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    convert_onto(target);
    const std::string pause = dir + "paused";
    EXPECT_EQ(ProgramFolder::run_paused(
                  pause, [&] { EXPECT_TRUE(mount.turn_read_only()); },
                  shim_environment("KAVR_SHIM_PAUSE_FILE='" + pause +
                                   "' KAVR_SHIM_PAUSE_AFTER=" + std::to_string(c.after))),
              1);
    EXPECT_NE(log().find("\tError: the target \"" + target + "\" cannot be written: its file system became "
                         "read-only during the conversion (Read-only file system).\n\tThe existing file \"" +
                         target + "\" is left unchanged.\n"),
              std::string::npos)
        << log();
    EXPECT_EQ(read_whole_file(target), "the user's own GenePop file\n");
  }
}

// A target removed or replaced by another file while the conversion writes,
// in a conversion that succeeds: the log says so. A removed target is made
// anew with the mode the new file was made with, its owner's only: nothing
// tells what the user would give it now, and that mode is never more open
// than the file the user meant to replace. Another file at the target's
// place is the one replaced, its permissions taken; so is a file that took
// the name where none stood.
TEST_F(NewFileRules, ATargetRemovedOrReplacedInAConversionThatSucceedsIsSaid) {
  const std::string out = dir + "out/";
  fs::create_directory(out);
  const std::string target = out + "mine.gen";
  const struct {
    const char* what;
    bool stood;  // when the conversion began
    bool put;    // another file at the target's name meanwhile
    mode_t mode_after;
    std::string said;
  } cases[] = {
      {"removed", true, false, 0600,
       "is made, but the file that stood there was removed during the conversion, so the new file keeps the "
       "permissions it was made with, rw-------.\n"},
      {"replaced", true, true, 0640,
       "is replaced, but not the file that stood there when the conversion began: another file took its place "
       "meanwhile and is the one replaced.\n"},
      {"put where none stood", false, true, 0640,
       "is replaced, but no file stood there when the conversion began: another file took its name meanwhile and is "
       "the one replaced.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(target);
    if (c.stood) {
      TempFolder::write(target, "the user's own GenePop file\n");
      ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    }
    convert_onto(target);
    EXPECT_EQ(run_paused("", false, [&] {
                fs::remove(target);
                if (!c.put) return;
                TempFolder::write(out + "other.gen", "another's file\n");
                ASSERT_EQ(::chmod((out + "other.gen").c_str(), 0640), 0);
                fs::rename(out + "other.gen", target);
              }),
              0)
        << err() << log();
    EXPECT_NE(read_whole_file(target).find("h199"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode_after);
    EXPECT_NE(log().find("    Writing  " + target + "... done.\n\tWarning: \"" + target + "\" " + c.said),
              std::string::npos)
        << log();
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
// the target replaced and says that a crash may bring the old file back, or,
// where no file stood, that a crash may lose the new one.
TEST_F(NewFileRules, TheFolderIsSyncedAfterTheRename) {
  const std::string target = dir + "projects/mine.gen";
  const struct {
    const char* error;
    bool stood;  // a file at the target's name
    std::string warning;
  } cases[] = {
      {"22", true, ""},
      {"5", true, "\tWarning: \"" + target + "\" is replaced, but its folder could not be synced to the disk, so a "
                  "crash may bring the old file back (Input/output error).\n"},
      {"5", false, "\tWarning: \"" + target + "\" is made, but its folder could not be synced to the disk, so a "
                   "crash may lose it (Input/output error).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.error) + (c.stood ? ", a file stood there" : ", no file stood there"));
    fs::remove(target);
    if (c.stood) TempFolder::write(target, "the user's own GenePop file\n");
    convert_onto(target);
    EXPECT_EQ(run(shim_environment(std::string("KAVR_SHIM_FOLDER_SYNC=") + c.error)), 0) << err();
    EXPECT_NE(read_whole_file(target).find("h199"), std::string::npos);
    EXPECT_EQ(log().find("Warning") != std::string::npos, !c.warning.empty()) << log();
    EXPECT_NE(log().find(c.warning), std::string::npos) << log();
  }
}

// Another user's pipe where a killed conversion would leave its temporary
// project, or its new file beside the target, with a reader waiting on it:
// the conversion judges it without opening it (a writer opening it would
// wake the reader, who would see it hang up), takes the next names and
// succeeds; the pipe stays.
TEST_F(NewFileRules, AnotherUsersPipeAtALeftoversNameIsNeverOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's pipe needs the superuser";
  const std::string target = dir + "projects/mine.gen";
  for (const std::string& pipe : {dir + "dum_kav.kzp", dir + "projects/.mine.gen.kavr-new"}) {
    SCOPED_TRACE(pipe);
    TempFolder::write(target, "the user's own GenePop file\n");
    convert_onto(target);
    hand_to_unprivileged();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(pipe.c_str(), 0666), 0);
    ASSERT_EQ(::chown(pipe.c_str(), 4250, 4250), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), 0) << err() << log();
    pollfd waiting{reader, POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "a writer opened it (events " << waiting.revents << ")";
    ::close(reader);
    EXPECT_NE(read_whole_file(target).find("h199"), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(pipe));
    fs::remove(pipe);
  }
}

}  // namespace
