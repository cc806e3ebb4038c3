// Links at the names the program makes up, in a folder shared by four
// users: the runner (65534), the folder's owner, the project's owner and a
// third member. A link at a file of a Quenzal set (a population file, the
// distance file) or at the project's result folder "p.res" is followed only
// where the runner, the folder's owner or the project's owner made it; a
// third member's is refused with its name and the reason, the file it leads
// to left byte for byte; a conversion of the project copies it into "p.res"
// under the same rule. The rule holds at every step of a chain of links in
// the shared folder, and past the first link of a target the user named.
// Past that rule, a link the runner did not make is written through only
// where its maker may write what it leads to. A link at a temporary file is
// never followed, whoever made it: the conversion takes other names. The
// files a project is read from, and the settings a run reads, are read
// through a link the runner did not make, at any step of the way, only where
// its maker may read what it leads to, on a disk, tmpfs and NTFS through FUSE
// (where a link's owner tells nobody who made it).
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "platform/core/carried_identity.h"
#include "settings/settings.h"
#include "support/converter.h"
#include "support/kavrcore_folder.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/test_mounts.h"
#include "support/translation.h"

namespace fs = std::filesystem;
using kavr_test::contains;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

namespace {

constexpr uid_t kRunner = ProgramFolder::kNobody;
constexpr uid_t kFolderOwner = 4243;
constexpr uid_t kProjectOwner = 4244;
constexpr uid_t kThirdMember = 4245;
constexpr uid_t kNoOne = static_cast<uid_t>(-1);

// The core folder and "projects", the folder's owner's, open to all (no
// sticky bit: only the program's own rule keeps a link out); the project
// "p.kzp" of three lakes, its owner's; "elsewhere/", the runner's, with the
// file "victim" and the log of a result folder "res/", where the links
// lead.
class MadeUpNames : public ::testing::Test, public ProgramFolder {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "four users need the superuser";
    fs::create_directories(elsewhere() + "res");
    TempFolder::write(projects() + "p.kzp", kavr_test::three_lakes_project());
    TempFolder::write(victim(), "victim\n");
    TempFolder::write(elsewhere() + "res/Kavrelin_log.txt", "victim\n");
    for (const std::string& folder : {dir, projects()}) {
      ASSERT_EQ(::chown(folder.c_str(), kFolderOwner, kFolderOwner), 0);
      ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    }
    ASSERT_EQ(::chown((projects() + "p.kzp").c_str(), kProjectOwner, kProjectOwner), 0);
    for (const std::string& mine : {elsewhere(), victim(), elsewhere() + "res", elsewhere() + "res/Kavrelin_log.txt"})
      ASSERT_EQ(::chown(mine.c_str(), kRunner, kRunner), 0);
    ProgramFolder::write_settings(dir + "diversity.kzs", [](settings& s) { s.TaskNumber = 1; });
  }
  std::string projects() const { return shared_; }
  std::string elsewhere() const { return dir + "elsewhere/"; }
  std::string victim() const { return elsewhere() + "victim"; }
  // The runner's conversion of "p.kzp" into the Quenzal set "t.grp", or its
  // run of "p.kzp": the exit status.
  int export_set() const {
    write_run_file({dir, "translate", "Kavrelin", "Quenzal", projects() + "p.kzp", projects() + "t.grp"});
    return run_in_child("", become_unprivileged, reachable_program());
  }
  int run_project() const {
    write_run_file({dir, "use_spe_settings", dir + "diversity.kzs", projects() + "p.kzp", "0", "0", "end"});
    return run_in_child("", become_unprivileged, reachable_program());
  }
  // A link of `owner` at `at`, to `to`.
  static void link(const std::string& to, const std::string& at, uid_t owner) {
    fs::create_symlink(to, at);
    ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
  }
  std::string log() const { return read_whole_file(projects() + "Kavrelin_log.txt"); }
  // Why a write through the link of `maker` at `link` to `end` is refused
  // (`what`: "write" a file, "write into the folder").
  static std::string may_not_write(const std::string& link, uid_t maker, const std::string& end,
                                   const std::string& what = "write") {
    return "it leads through \"" + link + "\", a link of the user " + std::to_string(maker) + ", who may not " + what +
           " \"" + end + "\", and a link is followed for a write only where the user who runs it made it or its owner "
           "may write what it leads to";
  }

  // The shared folder, "projects" unless a test mounts another there.
  std::string shared_ = dir + "projects/";
};

TEST_F(MadeUpNames, ALinkIsFollowedOnlyWhereTheRunnerTheFoldersOrTheProjectsOwnerMadeIt) {
  // A link of `owner` at the name; where `then` is someone, it leads to a
  // link of theirs beside it ("keep.lnk"), which leads on: every step is
  // judged.
  const struct {
    const char* who;
    uid_t owner;
    uid_t then;
  } owners[] = {{"the runner's", kRunner, kNoOne},
                {"the folder owner's", kFolderOwner, kNoOne},
                {"the project owner's", kProjectOwner, kNoOne},
                {"a third member's", kThirdMember, kNoOne},
                {"the folder owner's link to a third member's", kFolderOwner, kThirdMember},
                {"the project owner's link to the folder owner's", kProjectOwner, kFolderOwner}};
  const std::string refused = "it is a link of the user ";
  const std::string rule =
      ", and a link at a name this program makes up is followed only where its owner is the user who runs it, the "
      "owner of its folder or the owner of the project";
  const std::string keep = projects() + "keep.lnk";
  const std::string refused_on_the_way = "it leads through \"" + keep + "\", a link of the user ";
  const std::string rule_on_the_way =
      " in a folder other users may write, and such a link on the way from a name is followed only where its owner "
      "is the user who runs it, the owner of its folder or the owner of the project";
  for (const auto& o : owners) {
    const bool chain = o.then != kNoOne;
    const bool followed = o.owner != kThirdMember && o.then != kThirdMember;
    // Where its owner lets it be followed, a link the runner did not make is
    // written through only where its maker may write there: the runner's
    // file, or folder, is not theirs to write.
    const bool written = followed && o.owner == kRunner;
    // The link at the name, to `to` (through "keep.lnk" for a chain).
    const auto link_at = [&](const std::string& to, const std::string& at) {
      if (chain) link(to, keep, o.then);
      link(chain ? keep : to, at, o.owner);
    };
    const std::string why = chain ? refused_on_the_way + std::to_string(kThirdMember) + rule_on_the_way
                                  : refused + std::to_string(kThirdMember) + rule;
    for (const char* name : {"north2.pop", "Defined In project file"}) {
      SCOPED_TRACE(std::string(o.who) + " link at \"" + name + "\"");
      fs::remove_all(projects() + "t.grp");
      ASSERT_EQ(export_set(), 0) << err() << log();
      const std::string text = read_whole_file(projects() + name);
      for (const std::string& file : kavr_test::three_lakes_set()) TempFolder::write(projects() + file, "edited\n");
      fs::remove(projects() + name);
      link_at(victim(), projects() + name);
      EXPECT_EQ(export_set(), written ? 0 : 1) << err() << log();
      EXPECT_TRUE(fs::is_symlink(projects() + name));
      EXPECT_EQ(read_whole_file(victim()), written ? text : "victim\n");
      EXPECT_EQ(read_whole_file(projects() + "north1.pop"), written ? "3 north\nh1  2\nh2  1\n" : "edited\n");
      EXPECT_EQ(log().find(chain ? refused_on_the_way : refused) != std::string::npos, !followed) << log();
      if (!followed) {
        EXPECT_NE(log().find("refused: The Quenzal file \"" + projects() + name + "\" cannot be written: " + why +
                             ".\n"),
                  std::string::npos)
            << log();
      } else if (!written) {
        EXPECT_NE(log().find("refused: The Quenzal file \"" + projects() + name + "\" cannot be written: " +
                             may_not_write(projects() + name, o.owner, victim()) + ".\n"),
                  std::string::npos)
            << log();
      }
      fs::remove(projects() + name);
      fs::remove(keep);
      TempFolder::write(victim(), "victim\n");
      ASSERT_EQ(::chown(victim().c_str(), kRunner, kRunner), 0);
    }
    {
      SCOPED_TRACE(std::string(o.who) + " link at \"p.res\"");
      link_at(elsewhere() + "res", projects() + "p.res");
      const std::string refusal = !followed ? why
                                            : may_not_write(projects() + "p.res", o.owner, elsewhere() + "res",
                                                            "write into the folder");
      EXPECT_EQ(run_project(), written ? 0 : 1) << err();
      const std::string log_there = read_whole_file(elsewhere() + "res/Kavrelin_log.txt");
      EXPECT_EQ(log_there.find("Successful run of " + projects() + "p.kzp") != std::string::npos, written)
          << log_there;
      EXPECT_EQ(fs::exists(elsewhere() + "res/p.htm"), written);
      EXPECT_TRUE(fs::is_symlink(projects() + "p.res"));
      if (!written) {
        EXPECT_EQ(log_there, "victim\n");
        EXPECT_EQ(kavr_test::files_in(elsewhere() + "res"), std::vector<std::string>{"Kavrelin_log.txt"});
        EXPECT_NE(err().find("Kavrelin: the result folder \"" + projects() + "p.res/\" is not used: " + refusal +
                             ": the project \"" + projects() + "p.kzp\" is not run\n"),
                  std::string::npos)
            << err();
      }
      // A conversion of the project copies it there as a run does.
      const auto there = kavr_test::files_in(elsewhere() + "res");
      EXPECT_EQ(export_set(), written ? 0 : 1) << err() << log();
      EXPECT_EQ(kavr_test::files_in(elsewhere() + "res"), there);
      if (!written) {
        EXPECT_NE(log().find("its cleaned copy cannot be written into the folder \"" + projects() + "p.res/\": " +
                             refusal + ".\n"),
                  std::string::npos)
            << log();
      }
      fs::remove(projects() + "p.res");
      fs::remove(keep);
      fs::remove_all(elsewhere() + "res");
      fs::create_directory(elsewhere() + "res");
      TempFolder::write(elsewhere() + "res/Kavrelin_log.txt", "victim\n");
      for (const std::string& mine : {elsewhere() + "res", elsewhere() + "res/Kavrelin_log.txt"})
        ASSERT_EQ(::chown(mine.c_str(), kRunner, kRunner), 0);
    }
    // A temporary name is never followed: a chain adds nothing there.
    if (!chain) {
      SCOPED_TRACE(std::string(o.who) + " link at \"dum_kav.kzp\"");
      link(victim(), dir + "dum_kav.kzp", o.owner);
      EXPECT_EQ(export_set(), 0) << err() << log();
      EXPECT_EQ(read_whole_file(victim()), "victim\n");
      EXPECT_TRUE(fs::is_symlink(dir + "dum_kav.kzp"));
      EXPECT_NE(log().find("\tThe temporary files of this conversion are \"" + dir + "dum_kav-2.kzp\""),
                std::string::npos)
          << log();
      fs::remove(dir + "dum_kav.kzp");
    }
  }
}

// A link the project's owner made is written through where it leads to a
// file of theirs, as a link of the runner's is wherever it leads.
TEST_F(MadeUpNames, TheProjectOwnersLinkIsWrittenThroughToTheirOwnFile) {
  const std::string theirs = projects() + "theirs.pop";
  for (const uid_t owner : {kProjectOwner, kRunner}) {
    SCOPED_TRACE("a link of " + std::to_string(owner));
    fs::remove_all(projects() + "t.grp");
    ASSERT_EQ(export_set(), 0) << err() << log();
    const std::string text = read_whole_file(projects() + "north2.pop");
    fs::remove(projects() + "north2.pop");
    TempFolder::write(theirs, "theirs\n");
    ASSERT_EQ(::chown(theirs.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    link(theirs, projects() + "north2.pop", owner);
    EXPECT_EQ(export_set(), 0) << err() << log();
    EXPECT_EQ(read_whole_file(theirs), text);
    EXPECT_TRUE(fs::is_symlink(projects() + "north2.pop"));
    fs::remove(projects() + "north2.pop");
  }
}

// A run with each project's own settings reads "p.kzs" through a link only
// where a save there would follow it: the runner's, or the folder owner's or
// the project owner's to a file they may write. Through any other, nothing is
// read: the log and stderr name the link, its owner and the rule, and the
// run file is left there as where the file is missing (status 1, the next
// project of the batch not processed).
TEST_F(MadeUpNames, TheProjectsOwnSettingsAreReadOnlyThroughALinkASaveFollows) {
  const std::string mine = elsewhere() + "mine.kzs";
  const std::string theirs = projects() + "theirs.kzs";
  ProgramFolder::write_settings(mine, [](settings& s) { s.TaskNumber = 1; });
  ProgramFolder::write_settings(theirs, [](settings& s) { s.TaskNumber = 1; });
  ProgramFolder::write_settings(projects() + "q.kzs", [](settings& s) { s.TaskNumber = 1; });
  TempFolder::write(projects() + "q.kzp", kavr_test::three_lakes_project());
  for (const std::string& file : {mine, theirs}) ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  ASSERT_EQ(::chown(mine.c_str(), kRunner, kRunner), 0);
  ASSERT_EQ(::chown(theirs.c_str(), kProjectOwner, kProjectOwner), 0);
  const std::string at = projects() + "p.kzs";
  const std::string rule =
      ", and a link at a name this program makes up is followed only where its owner is the user who runs it, the "
      "owner of its folder or the owner of the project";
  const struct {
    const char* who;
    uid_t owner;
    std::string to;
    std::string refusal;  // empty: read
  } links[] = {
      {"the runner's", kRunner, mine, ""},
      {"the folder owner's to the runner's file", kFolderOwner, mine, may_not_write(at, kFolderOwner, mine)},
      {"the project owner's to their own file", kProjectOwner, theirs, ""},
      {"the project owner's to the runner's file", kProjectOwner, mine, may_not_write(at, kProjectOwner, mine)},
      {"a third member's", kThirdMember, theirs, "it is a link of the user " + std::to_string(kThirdMember) + rule},
  };
  for (const auto& l : links) {
    SCOPED_TRACE(std::string(l.who) + " link at \"p.kzs\"");
    link(l.to, at, l.owner);
    write_run_file({dir, "use_ass_settings", projects() + "p.kzp", "0", "0", projects() + "q.kzp", "0", "0", "end"});
    const int status = run_in_child("", become_unprivileged, reachable_program());
    const std::string p_log = read_whole_file(projects() + "p.res/Kavrelin_log.txt");
    if (l.refusal.empty()) {
      EXPECT_EQ(status, 0) << err() << p_log;
      EXPECT_NE(read_whole_file(projects() + "p.res/p.htm").find("Standard indices:"), std::string::npos);
      EXPECT_NE(p_log.find("Successful run of " + projects() + "p.kzp"), std::string::npos) << p_log;
    } else {
      const std::string why = "the settings file \"" + at + "\" for \"" + projects() + "p.kzp\" is not read: " +
                              l.refusal + "; the rest of the run file is not processed\n";
      EXPECT_EQ(status, 1) << err();
      EXPECT_EQ(err(), "Kavrelin: " + why + "Kavrelin: not processed: \"" + projects() + "q.kzp\"\nkavrcore: not every " +
                           "project of \"" + dir + "kav_run.txt\" ran\n");
      EXPECT_NE(p_log.find("The Core Routine does not read the associated settings:\n    " + at + "\n" + why +
                           "not processed: \"" + projects() + "q.kzp\"\n"),
                std::string::npos)
          << p_log;
      EXPECT_EQ(p_log.find("Opening next project..."), std::string::npos) << p_log;
      EXPECT_FALSE(fs::exists(projects() + "q.res"));
    }
    EXPECT_TRUE(fs::is_symlink(at));
    fs::remove(at);
    fs::remove_all(projects() + "p.res");
    fs::remove_all(projects() + "q.res");
  }
}

// An external file that stands in the shared folder but that the runner may
// not read (a third member's, 0600) is named at its line with the system's
// reason, by a run and by a conversion alike, which write no target; so are
// a conversion's source and a population file of a Quenzal set.
TEST_F(MadeUpNames, AFileTheRunnerMayNotReadIsNamedWithTheSystemsReason) {
  const std::string lakes = kavr_test::three_lakes_project();
  const std::string inline_data = " SampleData={\n h1 2 ACGT\n h2 1 ACGA\n }\n";
  const std::size_t at = lakes.find(inline_data);
  const std::string line = std::to_string(std::count(lakes.begin(), lakes.begin() + static_cast<long>(at), '\n') + 1);
  TempFolder::write(projects() + "p.kzp",
                    std::string(lakes).replace(at, inline_data.size(), " SampleData= EXTERN \"nh.txt\"\n"));
  TempFolder::write(projects() + "nh.txt", " h1 2 ACGT\n h2 1 ACGA\n");
  ASSERT_EQ(::chown((projects() + "nh.txt").c_str(), kThirdMember, kThirdMember), 0);
  ASSERT_EQ(::chmod((projects() + "nh.txt").c_str(), 0600), 0);
  EXPECT_EQ(run_project(), 1) << err();
  const std::string run_log = read_whole_file(projects() + "p.res/Kavrelin_log.txt");
  EXPECT_TRUE(contains(run_log, "\tWarning: External file \"nh.txt\" listed on line " + line +
                                    " cannot be read (Permission denied)...\n"))
      << run_log;
  write_run_file({dir, "translate", "Kavrelin", "Mega", projects() + "p.kzp", projects() + "t.meg"});
  EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), 1) << err();
  EXPECT_TRUE(contains(log(), "\tError in \"" + projects() + "p.kzp\", line " + line +
                                  ": the external file \"nh.txt\" cannot be read (Permission denied).\n"))
      << log();
  EXPECT_FALSE(fs::exists(projects() + "t.meg"));

  TempFolder::write(projects() + "p.kzp", lakes);
  ASSERT_EQ(export_set(), 0) << err() << log();
  TempFolder::write(projects() + "x.gen", "title\nLoc1\nPOP\nind1 , 0101\nind2 , 0102\n");
  for (const std::string& closed : {projects() + "x.gen", projects() + "north2.pop"}) {
    ASSERT_EQ(::chown(closed.c_str(), kThirdMember, kThirdMember), 0);
    ASSERT_EQ(::chmod(closed.c_str(), 0600), 0);
  }
  const struct {
    std::vector<std::string> run;
    std::string closed;
  } conversions[] = {
      {{dir, "translate", "Genepop", "Kavrelin", projects() + "x.gen", projects() + "back.kzp", "1"},
       projects() + "x.gen"},
      {{dir, "translate", "Quenzal", "Kavrelin", projects() + "t.grp", projects() + "back.kzp",
        projects() + "Defined In project file", projects() + "north"},
       projects() + "north2.pop"},
  };
  for (const auto& c : conversions) {
    SCOPED_TRACE(c.closed);
    write_run_file(c.run);
    EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), 1) << err();
    EXPECT_TRUE(contains(log(), "\tError in \"" + c.closed + "\": the file cannot be read (Permission denied).\n"))
        << log();
    EXPECT_FALSE(fs::exists(projects() + "back.kzp"));
  }
}

// The shared folder on the test folder's own file system ("disk"), on tmpfs,
// or on NTFS through FUSE mounted for every user, where every link shows the
// superuser as its owner whoever made it.
class MadeUpNamesOn : public MadeUpNames, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "four users need the superuser";
    const std::string kind = GetParam();
    if (kind == "tmpfs") {
      tmpfs_ = std::make_unique<kavr_test::TestMount>(dir, "tmpfs", "projects");
      if (!tmpfs_->why_not().empty()) GTEST_SKIP() << tmpfs_->why_not();
    } else if (kind == "ntfs") {
      if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "this machine has no /dev/fuse";
      ntfs_ = std::make_unique<kavr_test::FuseMount>(images_.at(""), "ntfs");
      ASSERT_EQ(ntfs_->why_not(), "");
      shared_ = ntfs_->point();
    }
    MadeUpNames::SetUp();
  }
  // Whether the shared folder lies on a FUSE mount open to every user.
  bool fuse() const { return ntfs_ != nullptr; }
  // The files under `folder` (links not followed, "elsewhere" passed over)
  // that hold `text`.
  std::vector<std::string> files_holding(const std::string& folder, const std::string& text) const {
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
      if (it->path().string() + "/" == elsewhere()) it.disable_recursion_pending();
      if (fs::is_regular_file(fs::symlink_status(it->path())) &&
          read_whole_file(it->path().string()).find(text) != std::string::npos)
        found.push_back(it->path().string());
    }
    return found;
  }

  TempFolder images_;
  std::unique_ptr<kavr_test::TestMount> tmpfs_;
  std::unique_ptr<kavr_test::FuseMount> ntfs_;
};

// A user the user database names, other than the superuser and the runner,
// whose own group is the runner's (65534); kNoOne where there is none.
uid_t member_of_runners_group() {
  uid_t found = kNoOne;
  ::setpwent();
  while (const passwd* entry = ::getpwent())
    if (entry->pw_gid == ProgramFolder::kNobody && entry->pw_uid != ProgramFolder::kNobody && entry->pw_uid != 0) {
      found = entry->pw_uid;
      break;
    }
  ::endpwent();
  return found;
}

// A link on the way to a file a project is read from: at the external file
// it names for a sample's data, at a folder of that name or one step further
// along a chain, at the project's own name or at its result folder. A link
// that the runner did not make is followed only where its maker may read the
// file it leads to (for the result folder: write into it): a member's own
// file, or one their group may read, and every file for the superuser. The
// shared folder's owner's, the project owner's and a third member's link to
// the runner's private file is refused by the run (the line that names the
// file, nothing run), a conversion and explore, naming the link, and no file
// they write holds a byte of it; the runner's earlier results in the folder
// the project owner's link leads to stay byte for byte. On NTFS through
// FUSE, where a link's owner does not tell who made it, every link in the
// shared folder is refused. A population file and the distance file of a
// Quenzal set that the runner converts back are judged as external files
// are: a third member's link to the runner's private counts or matrix
// refuses the conversion at its name, no target written; the runner's own
// is followed. So are the settings the run file names and the core folder's
// "kav_run.kzs": a link there to the runner's private settings that another
// member made refuses the run as a settings file it cannot read (status 1,
// the log and stderr naming the link, nothing run), and explore takes the
// defaults, its log saying why; a member's link to their own is followed.
TEST_P(MadeUpNamesOn, ALinkAtAFileTheProjectIsReadFromIsFollowedOnlyWhereItsMakerMayReadIt) {
  const std::string lakes = kavr_test::three_lakes_project();
  const std::string inline_data = " SampleData={\n h1 2 ACGT\n h2 1 ACGA\n }\n";
  const auto naming = [&](const std::string& name) {
    return std::string(lakes).replace(lakes.find(inline_data), inline_data.size(),
                                      " SampleData= EXTERN \"" + name + "\"\n");
  };
  const std::string naming_line =
      std::to_string(std::count(lakes.begin(), lakes.begin() + static_cast<long>(lakes.find(inline_data)), '\n') + 1);
  // The runner's private data, which no member may read: "TTTT" marks it.
  const std::string secret = "TTTT";
  const std::string private_data = elsewhere() + "nh.txt";
  const std::string private_project = elsewhere() + "mine.kzp";
  const std::string data = " h1 2 ACGT\n h2 1 ACGA\n";
  TempFolder::write(private_data, " h1 2 ACGT\n h9 1 " + secret + "\n");
  TempFolder::write(private_project, std::string(lakes).replace(lakes.find("h3 1 TCGA"), 9, "h3 1 " + secret));
  for (const std::string& mine : {private_data, private_project}) {
    ASSERT_EQ(::chown(mine.c_str(), kRunner, kRunner), 0);
    ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
  }
  // Its private settings: the key that marks them, unknown to the reader,
  // is named in the log and on the page of a run that reads them.
  const std::string private_settings = elsewhere() + "mine.kzs";
  ProgramFolder::write_settings(private_settings, [](settings& s) { s.TaskNumber = 1; });
  TempFolder::write(private_settings, read_whole_file(private_settings) + secret + "=1\n");
  ASSERT_EQ(::chown(private_settings.c_str(), kRunner, kRunner), 0);
  ASSERT_EQ(::chmod(private_settings.c_str(), 0600), 0);
  // A folder of the runner's that no member may enter.
  const std::string private_folder = elsewhere() + "private/";
  const std::string private_data_text = read_whole_file(private_data);
  const std::string private_project_text = read_whole_file(private_project);
  const std::string private_settings_text = read_whole_file(private_settings);
  const std::string shared = projects();
  const std::string pool = shared + "../pool/";
  const auto folder = [](const std::string& path, uid_t owner, mode_t mode) {
    fs::create_directory(path);
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  };
  const auto file = [](const std::string& path, const std::string& text, uid_t owner, gid_t group, mode_t mode) {
    TempFolder::write(path, text);
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  };
  // The runner's private file `name` of `text` in the private folder, and a
  // third member's link to that folder at `at`.
  const auto private_behind = [&](const std::string& name, const std::string& text, const std::string& at) {
    folder(private_folder, kRunner, 0700);
    file(private_folder + name, text, kRunner, kRunner, 0600);
    link(private_folder, at, kThirdMember);
  };
  const uid_t grouped = member_of_runners_group();
  // The settings the run file names ("use_spe_settings"), or "kav_run.kzs"
  // of the core folder, here the shared one ("use_interf_settings").
  enum Kind { external, project_name, result_folder, named_settings, interface_settings };
  const struct {
    const char* who;
    Kind kind;
    std::string project;      // below the shared folder
    std::string extern_name;  // the name the project gives its external file
    std::function<void()> lay;
    // Where it is refused: the link named, its maker and what it leads to;
    // followed where `link` is empty.
    std::string link;
    uid_t maker;
    std::string end;
    std::string first;  // the first link on the way
    bool reads_secret;  // where followed
    bool by_named_member = false;
    // The link at a folder of the name (not `first`), whose maker cannot be
    // told on NTFS: followed there, the log naming it.
    std::string folder_link = {};
  } cases[] = {
      {"the runner's at the external file", external, "p.kzp", "nh.txt",
       [&] { link(private_data, shared + "nh.txt", kRunner); }, "", kNoOne, "", shared + "nh.txt", true},
      {"the shared folder's owner's at the external file", external, "p.kzp", "nh.txt",
       [&] { link(private_data, shared + "nh.txt", kFolderOwner); }, shared + "nh.txt", kFolderOwner, private_data,
       shared + "nh.txt", false},
      {"the project owner's at the external file", external, "p.kzp", "nh.txt",
       [&] { link(private_data, shared + "nh.txt", kProjectOwner); }, shared + "nh.txt", kProjectOwner, private_data,
       shared + "nh.txt", false},
      {"a third member's at the external file", external, "p.kzp", "nh.txt",
       [&] { link(private_data, shared + "nh.txt", kThirdMember); }, shared + "nh.txt", kThirdMember, private_data,
       shared + "nh.txt", false},
      {"the project owner's to their own file", external, "p.kzp", "nh.txt",
       [&] {
         file(shared + "own.txt", data, kProjectOwner, kProjectOwner, 0644);
         link(shared + "own.txt", shared + "nh.txt", kProjectOwner);
       },
       "", kNoOne, "", shared + "nh.txt", false},
      {"a member's to a file their group may read", external, "p.kzp", "nh.txt",
       [&] {
         file(shared + "grouped.txt", data, kThirdMember, kNobody, 0640);
         link(shared + "grouped.txt", shared + "nh.txt", grouped);
       },
       "", kNoOne, "", shared + "nh.txt", false, true},
      {"the superuser's to a file of theirs", external, "p.kzp", "nh.txt",
       [&] {
         folder(dir + "root", 0, 0755);
         file(dir + "root/nh.txt", data, 0, 0, 0644);
         link(dir + "root/nh.txt", shared + "nh.txt", 0);
       },
       "", kNoOne, "", shared + "nh.txt", false},
      {"a third member's in a folder of theirs on the way", external, "p.kzp", "sub/nh.txt",
       [&] {
         folder(shared + "sub", kThirdMember, 0755);
         link(private_data, shared + "sub/nh.txt", kThirdMember);
       },
       shared + "sub/nh.txt", kThirdMember, private_data, shared + "sub/nh.txt", false},
      {"a third member's in a folder of theirs one step further along a chain", external, "p.kzp", "nh.txt",
       [&] {
         folder(pool, kFolderOwner, 0755);
         folder(pool + "d", kThirdMember, 0755);
         link(private_data, pool + "d/data.txt", kThirdMember);
         link("../pool/d/data.txt", shared + "nh.txt", kRunner);
       },
       pool + "d/data.txt", kThirdMember, private_data, shared + "nh.txt", false},
      {"the runner's at the project", project_name, "p.kzp", "",
       [&] { link(private_project, shared + "p.kzp", kRunner); }, "", kNoOne, "", shared + "p.kzp", true},
      {"the shared folder's owner's at the project", project_name, "p.kzp", "",
       [&] { link(private_project, shared + "p.kzp", kFolderOwner); }, shared + "p.kzp", kFolderOwner,
       private_project, shared + "p.kzp", false},
      {"a third member's to their own project", project_name, "p.kzp", "",
       [&] {
         file(shared + "theirs.kzp", lakes, kThirdMember, kThirdMember, 0644);
         link(shared + "theirs.kzp", shared + "p.kzp", kThirdMember);
       },
       "", kNoOne, "", shared + "p.kzp", false},
      {"a third member's at the project", project_name, "p.kzp", "",
       [&] { link(private_project, shared + "p.kzp", kThirdMember); }, shared + "p.kzp", kThirdMember,
       private_project, shared + "p.kzp", false},
      {"a third member's at the project's name in a folder of theirs", project_name, "their/p.kzp", "",
       [&] {
         folder(shared + "their", kThirdMember, 0755);
         link(private_project, shared + "their/p.kzp", kThirdMember);
       },
       shared + "their/p.kzp", kThirdMember, private_project, shared + "their/p.kzp", false},
      {"the project owner's at the result folder, to the runner's own", result_folder, "mine.kzp", "",
       [&] {
         file(shared + "mine.kzp", lakes, kProjectOwner, kProjectOwner, 0644);
         folder(elsewhere() + "data", kRunner, 0755);
         folder(elsewhere() + "data/mine.res", kRunner, 0755);
         file(elsewhere() + "data/mine.res/Kavrelin_log.txt", "earlier log\n", kRunner, kRunner, 0644);
         file(elsewhere() + "data/mine.res/mine.htm", "earlier page\n", kRunner, kRunner, 0644);
         link(elsewhere() + "data/mine.res", shared + "mine.res", kProjectOwner);
       },
       shared + "mine.res", kProjectOwner, elsewhere() + "data/mine.res", shared + "mine.res", false},
      {"the runner's at the settings the run file names", named_settings, "p.kzp", "",
       [&] { link(private_settings, shared + "s.kzs", kRunner); }, "", kNoOne, "", shared + "s.kzs", true},
      {"a third member's at the settings the run file names", named_settings, "p.kzp", "",
       [&] { link(private_settings, shared + "s.kzs", kThirdMember); }, shared + "s.kzs", kThirdMember,
       private_settings, shared + "s.kzs", false},
      {"a third member's at the settings the run file names, to their own", named_settings, "p.kzp", "",
       [&] {
         ProgramFolder::write_settings(shared + "theirs.kzs", [](settings& s) { s.TaskNumber = 1; });
         ASSERT_EQ(::chown((shared + "theirs.kzs").c_str(), kThirdMember, kThirdMember), 0);
         ASSERT_EQ(::chmod((shared + "theirs.kzs").c_str(), 0644), 0);
         link(shared + "theirs.kzs", shared + "s.kzs", kThirdMember);
       },
       "", kNoOne, "", shared + "s.kzs", false},
      {"the runner's at the core folder's interface settings", interface_settings, "p.kzp", "",
       [&] { link(private_settings, shared + "kav_run.kzs", kRunner); }, "", kNoOne, "", shared + "kav_run.kzs",
       true},
      {"the core folder's owner's at its interface settings", interface_settings, "p.kzp", "",
       [&] { link(private_settings, shared + "kav_run.kzs", kFolderOwner); }, shared + "kav_run.kzs", kFolderOwner,
       private_settings, shared + "kav_run.kzs", false},
      // A link at a folder of the name, to a folder of the runner's that its
      // maker may not enter.
      {"a third member's at the project's folder", project_name, "a2/p.kzp", "",
       [&] { private_behind("p.kzp", private_project_text, shared + "a2"); }, shared + "a2", kThirdMember,
       private_folder + "p.kzp", shared + "a2", true, false, shared + "a2"},
      {"a third member's at the folder of the settings the run file names", named_settings, "p.kzp", "",
       [&] { private_behind("s.kzs", private_settings_text, shared + "sd"); }, shared + "sd", kThirdMember,
       private_folder + "s.kzs", shared + "sd/s.kzs", true, false, shared + "sd"},
      {"the project owner's at the folder of the result folder, to the runner's own", result_folder, "a3/mine.kzp",
       "",
       [&] {
         folder(elsewhere() + "data", kRunner, 0755);
         file(elsewhere() + "data/mine.kzp", lakes, kRunner, kRunner, 0644);
         folder(elsewhere() + "data/mine.res", kRunner, 0755);
         file(elsewhere() + "data/mine.res/Kavrelin_log.txt", "earlier log\n", kRunner, kRunner, 0644);
         file(elsewhere() + "data/mine.res/mine.htm", "earlier page\n", kRunner, kRunner, 0644);
         link(elsewhere() + "data", shared + "a3", kProjectOwner);
       },
       shared + "a3", kProjectOwner, elsewhere() + "data/mine.res", shared + "a3", false, false, shared + "a3"},
  };
  const std::string read_rule =
      ", and a link on the way to a file read for a project is followed only where the user who runs it made it or its "
      "owner may read the file it leads to";
  const std::string fuse_words =
      " on a FUSE mount that every user may enter, where the owner a link shows does not tell who made it";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    if (c.by_named_member && grouped == kNoOne) {
      std::cout << "no user of the runner's group is named by the user database: \"" << c.who << "\" is passed over\n";
      continue;
    }
    const std::string project = shared + c.project;
    const std::string stem = project.substr(0, project.size() - 4);
    const std::string results = stem + ".res/";
    const bool settings_kind = c.kind == named_settings || c.kind == interface_settings;
    fs::remove(shared + "p.kzp");
    if (c.kind == external || settings_kind) {
      TempFolder::write(shared + "p.kzp", settings_kind ? lakes : naming(c.extern_name));
      ASSERT_EQ(::chown((shared + "p.kzp").c_str(), kProjectOwner, kProjectOwner), 0);
    }
    c.lay();
    // A link at a folder of the name whose maker cannot be told is followed.
    const bool at_folder = !c.folder_link.empty();
    const bool followed = (c.link.empty() && !fuse()) || (at_folder && fuse());
    const bool write = c.kind == result_folder;
    std::string why;
    if (fuse())
      why = (write ? "it leads through \"" + c.first + "\", a link" : "\"" + c.first + "\" is a link") + fuse_words +
            (write ? ", and a link is followed for a write only where the user who runs it made it or its owner may "
                     "write what it leads to"
                   : read_rule);
    else if (!followed && write)
      why = may_not_write(c.link, c.maker, c.end, "write into the folder");
    else if (!followed)
      why = "\"" + c.link + "\" is a link of the user " + std::to_string(c.maker) + ", who may not read \"" + c.end +
            "\"" + read_rule;
    const std::string refused =
        c.kind == project_name ? "the project file \"" + project + "\" is not read: " + why
        : c.kind == external   ? "External file \"" + c.extern_name + "\" listed on line " + naming_line +
                                   " is not read: " + why
        : settings_kind ? "the settings file \"" + c.first + "\" for \"" + project + "\" is not read: " + why
                        : "the result folder \"" + results + "\" is not used: " + why;

    if (c.kind == named_settings)
      write_run_file({dir, "use_spe_settings", c.first, project, "0", "0", "end"});
    else if (c.kind == interface_settings)
      write_run_file({shared, "use_interf_settings", project, "0", "0", "end"});
    else
      write_run_file({dir, "use_spe_settings", dir + "diversity.kzs", project, "0", "0", "end"});
    EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), followed ? 0 : 1) << err();
    if (c.kind != result_folder) {
      EXPECT_EQ(fs::exists(results + fs::path(stem).filename().string() + ".htm"), followed);
    }
    if (at_folder && followed) {
      const std::string read_there = c.kind == named_settings ? c.first : project;
      EXPECT_TRUE(contains(read_whole_file(results + "Kavrelin_log.txt"),
                           "\tWarning: the link \"" + c.folder_link + "\" at a folder of the way to \"" + read_there +
                               "\" is followed, though it lies" + fuse_words + "\n"))
          << read_whole_file(results + "Kavrelin_log.txt");
    }
    if (!followed && (c.kind == project_name || settings_kind)) {
      EXPECT_EQ(err(), "Kavrelin: " + refused + "; the rest of the run file is not processed\n" +
                           "kavrcore: not every project of \"" + dir + "kav_run.txt\" ran\n");
      if (settings_kind) {
        EXPECT_NE(read_whole_file(results + "Kavrelin_log.txt")
                      .find("The Core Routine does not read its settings:\n    " + c.first + "\n" + refused +
                            "; the rest of the run file is not processed\n"),
                  std::string::npos)
            << read_whole_file(results + "Kavrelin_log.txt");
        EXPECT_EQ(kavr_test::files_in(results), std::vector<std::string>{"Kavrelin_log.txt"});
      } else {
        EXPECT_FALSE(fs::exists(results));
      }
    } else if (!followed) {
      EXPECT_NE(err().find("Kavrelin: " + refused + ": the project \"" + project + "\" is not run\n"),
                std::string::npos)
          << err();
      if (c.kind == external) {
        EXPECT_EQ(kavr_test::files_in(results), std::vector<std::string>{"Kavrelin_log.txt"});
      }
    }

    // A conversion reads no settings.
    const std::string target = shared + "t.meg";
    if (!settings_kind) {
      write_run_file({dir, "translate", "Kavrelin", "Mega", project, target});
      EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), followed ? 0 : 1) << err();
      EXPECT_EQ(fs::exists(target), followed);
      const std::string conversion_log =
          read_whole_file(project.substr(0, project.rfind('/') + 1) + "Kavrelin_log.txt");
      if (followed) {
        EXPECT_EQ(read_whole_file(target).find(secret) != std::string::npos, c.reads_secret);
      } else if (c.kind == external) {
        EXPECT_NE(conversion_log.find("\tError in \"" + project + "\", line " + naming_line +
                                      ": the external file \"" + c.extern_name + "\" is not read: " + why + ".\n"),
                  std::string::npos)
            << conversion_log;
      } else if (c.kind == result_folder) {
        // Beside a project reached through that link, no log is written either.
        const std::string in_project =
            "rror in \"" + project + "\": its cleaned copy cannot be written into the folder \"" + results +
            "\": " + why + ".\n";
        EXPECT_TRUE(conversion_log.find("\tE" + in_project) != std::string::npos ||
                    (at_folder && err().find(" failed: e" + in_project) != std::string::npos))
            << conversion_log << err();
      } else {
        // A log beside a project in a folder the runner may not write is not
        // written: stderr says it all the same.
        const std::string in_project = "rror in \"" + project + "\": the file is not read: " + why + ".\n";
        EXPECT_TRUE(conversion_log.find("\tE" + in_project) != std::string::npos ||
                    err().find(" failed: e" + in_project) != std::string::npos)
            << conversion_log << err();
      }
    }

    if (c.kind == project_name) {
      write_run_file({dir, "explore", project, "0", "0", "end"});
      EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), followed ? 0 : 1) << err();
      EXPECT_EQ(read_whole_file(dir + "kav_pro.txt").starts_with("lakes=Title;"), followed);
      if (!followed) {
        EXPECT_EQ(read_whole_file(dir + "kav_pro.txt"), "error\n");
        EXPECT_NE(err().find("Kavrelin: " + refused), std::string::npos) << err();
        EXPECT_FALSE(fs::exists(dir + "samples.txt"));
      }
    }
    // Explore reads the interface settings too, and explores the project
    // all the same with the defaults where they are refused.
    if (c.kind == interface_settings) {
      write_run_file({shared, "explore", project, "0", "0", "end"});
      EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), 0) << err();
      EXPECT_TRUE(read_whole_file(shared + "kav_pro.txt").starts_with("lakes=Title;"));
      const std::string explore_log = read_whole_file(results + "Kavrelin_log.txt");
      EXPECT_EQ(contains(explore_log, "\tWarning: " + refused + ": the project is explored with the default settings\n"),
                !followed)
          << explore_log;
    }

    // Nothing any of them wrote holds a byte of the runner's private data,
    // but where the runner's own link led the run to it.
    if (!(followed && c.reads_secret)) {
      EXPECT_EQ(files_holding(dir, secret), std::vector<std::string>{});
      EXPECT_EQ(files_holding(shared, secret), std::vector<std::string>{});
    } else if (settings_kind) {
      // The mark is one a run that reads the file writes.
      std::vector<std::string> holding = files_holding(shared, secret);
      std::sort(holding.begin(), holding.end());
      EXPECT_EQ(holding, (std::vector<std::string>{results + "Kavrelin_log.txt", results + "p.htm"}));
    }
    EXPECT_TRUE(fs::is_symlink(at_folder ? c.folder_link : c.first));
    // Nothing was written where a link at a folder of the name led.
    if (!followed && c.end.starts_with(private_folder)) {
      EXPECT_EQ(kavr_test::files_in(private_folder),
                std::vector<std::string>{fs::path(c.end).filename().string()});
    }
    EXPECT_EQ(read_whole_file(private_data), private_data_text);
    EXPECT_EQ(read_whole_file(private_project), private_project_text);
    EXPECT_EQ(read_whole_file(private_settings), private_settings_text);
    if (c.kind == result_folder && !followed) {
      EXPECT_EQ(read_whole_file(elsewhere() + "data/mine.res/Kavrelin_log.txt"), "earlier log\n");
      EXPECT_EQ(read_whole_file(elsewhere() + "data/mine.res/mine.htm"), "earlier page\n");
      EXPECT_EQ(kavr_test::files_in(elsewhere() + "data/mine.res"),
                (std::vector<std::string>{"Kavrelin_log.txt", "mine.htm"}));
    }
    for (const std::string& gone : {shared + "nh.txt", shared + "sub", shared + "their", shared + "own.txt",
                                    shared + "grouped.txt", shared + "theirs.kzp", shared + "mine.kzp",
                                    shared + "mine.res", shared + "p.res", target, shared + "Kavrelin_log.txt", pool,
                                    dir + "root", elsewhere() + "data", dir + "kav_pro.txt", dir + "samples.txt",
                                    dir + "groups.txt", shared + "s.kzs", shared + "theirs.kzs",
                                    shared + "kav_run.kzs", shared + "kav_pro.txt", shared + "samples.txt",
                                    shared + "groups.txt", shared + "a2", shared + "a3", shared + "sd",
                                    private_folder})
      fs::remove_all(gone);
  }

  // The files of a Quenzal set the runner converts back to a project, a
  // population file and the distance file, by the names the run file gives.
  fs::remove(shared + "p.kzp");
  TempFolder::write(shared + "p.kzp", lakes);
  ASSERT_EQ(export_set(), 0) << err() << log();
  const std::string back = shared + "back.kzp";
  const std::string private_counts = elsewhere() + "private.pop";
  const std::string private_matrix = elsewhere() + "private.dis";
  // What each holds that no other file does.
  const std::string counts_words = "9 " + secret, matrix_words = "7 7 0";
  TempFolder::write(private_counts, counts_words + "\nh1 9\n");
  TempFolder::write(private_matrix, "h1 h2 h3\n0\n7 0\n" + matrix_words + "\n");
  for (const std::string& mine : {private_counts, private_matrix}) {
    ASSERT_EQ(::chown(mine.c_str(), kRunner, kRunner), 0);
    ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
  }
  const struct {
    const char* name;
    uid_t owner;
    std::string to;
    std::string words;
  } set_links[] = {
      {"north2.pop", kThirdMember, private_counts, counts_words},
      {"Defined In project file", kThirdMember, private_matrix, matrix_words},
      {"north2.pop", kRunner, private_counts, counts_words},
      {"Defined In project file", kRunner, private_matrix, matrix_words},
  };
  for (const auto& l : set_links) {
    const std::string at = shared + l.name;
    SCOPED_TRACE(std::string(l.name) + ", the link of " + std::to_string(l.owner));
    fs::rename(at, shared + "kept");
    link(l.to, at, l.owner);
    write_run_file({dir, "translate", "Quenzal", "Kavrelin", shared + "t.grp", back, shared + "Defined In project file",
                    shared + "north"});
    const bool followed = l.owner == kRunner && !fuse();
    EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), followed ? 0 : 1) << err() << log();
    EXPECT_EQ(contains(read_whole_file(back), l.words), followed) << log();
    if (!followed) {
      const std::string why = "\"" + at + "\" is a link" +
                              (fuse() ? fuse_words
                                      : " of the user " + std::to_string(l.owner) + ", who may not read \"" + l.to + "\"") +
                              read_rule;
      EXPECT_FALSE(fs::exists(back));
      EXPECT_NE(log().find("\tError in \"" + at + "\": the file is not read: " + why + ".\n"), std::string::npos)
          << log();
      for (const std::string& words : {counts_words, matrix_words}) {
        EXPECT_EQ(files_holding(dir, words), std::vector<std::string>{});
        EXPECT_EQ(files_holding(shared, words), std::vector<std::string>{});
      }
    }
    EXPECT_TRUE(fs::is_symlink(at));
    fs::remove(at);
    fs::rename(shared + "kept", at);
    fs::remove(back);
  }

  // A GenePop source and a Quenzal set the runner converts, read through a
  // third member's link at their folder, to a folder of the runner's that
  // the member may not enter: refused at the source, nothing written there
  // nor anywhere a byte of it; on NTFS, where the link's maker cannot be
  // told, followed, the log beside the source naming the link.
  folder(private_folder, kRunner, 0700);
  for (const std::string& name : kavr_test::three_lakes_set())
    file(private_folder + name, read_whole_file(shared + name), kRunner, kRunner, 0600);
  file(private_folder + "north2.pop", counts_words + "\nh1 9\n", kRunner, kRunner, 0600);
  file(private_folder + "Defined In project file", "h1 h2 h3\n0\n7 0\n" + matrix_words + "\n", kRunner, kRunner,
       0600);
  file(private_folder + "x.gen", "title\nLoc1\nPOP\n" + secret + " , 0101\nind2 , 0102\n", kRunner, kRunner, 0600);
  const std::string gp = shared + "gp/";
  link(private_folder, shared + "gp", kThirdMember);
  const struct {
    const char* what;
    std::vector<std::string> run;
    std::string source;
  } sources[] = {
      {"a GenePop source", {dir, "translate", "Genepop", "Kavrelin", gp + "x.gen", back, "1"}, gp + "x.gen"},
      {"a Quenzal set",
       {dir, "translate", "Quenzal", "Kavrelin", gp + "t.grp", back, gp + "Defined In project file", gp + "north"},
       gp + "t.grp"},
  };
  for (const auto& from : sources) {
    SCOPED_TRACE(std::string(from.what) + " through a link at its folder");
    write_run_file(from.run);
    EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), fuse() ? 0 : 1) << err();
    EXPECT_EQ(fs::exists(back), fuse());
    const std::string end = private_folder + fs::path(from.source).filename().string();
    if (fuse()) {
      EXPECT_TRUE(contains(read_whole_file(gp + "Kavrelin_log.txt"),
                           "\tWarning: the link \"" + shared + "gp\" at a folder of the way to \"" + from.source +
                               "\" is followed, though it lies" + fuse_words + "\n"))
          << read_whole_file(gp + "Kavrelin_log.txt");
      fs::remove(private_folder + "Kavrelin_log.txt");
    } else {
      EXPECT_NE(err().find(" failed: error in \"" + from.source + "\": the file is not read: \"" + shared +
                           "gp\" is a link of the user " + std::to_string(kThirdMember) + ", who may not read \"" +
                           end + "\"" + read_rule + ".\n"),
                std::string::npos)
          << err();
      for (const std::string& words : {secret, counts_words, matrix_words}) {
        EXPECT_EQ(files_holding(dir, words), std::vector<std::string>{});
        EXPECT_EQ(files_holding(shared, words), std::vector<std::string>{});
      }
    }
    std::vector<std::string> laid = kavr_test::three_lakes_set();
    laid.push_back("x.gen");
    std::sort(laid.begin(), laid.end());
    EXPECT_EQ(kavr_test::files_in(private_folder), laid);
    EXPECT_TRUE(fs::is_symlink(shared + "gp"));
    fs::remove(back);
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, MadeUpNamesOn, ::testing::Values("disk", "tmpfs", "ntfs"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The target the user names is followed through the link at its name,
// whoever made it; a link it leads to in the shared folder is judged: the
// folder owner's is followed to a file the folder owner may write, and
// refused to the runner's own; a third member's is refused with its name;
// the file it leads to is left byte for byte where refused.
TEST_F(MadeUpNames, PastItsFirstLinkATargetTheUserNamedIsJudgedToo) {
  const std::string target = elsewhere() + "out.phy";
  const std::string shared = projects() + "shared.phy";
  const std::string folder_owners = projects() + "owners.phy";
  const struct {
    uid_t then;        // the owner of the link on the way
    std::string to;    // where it leads
    std::string why;   // empty: written
  } cases[] = {
      {kFolderOwner, folder_owners, ""},
      {kFolderOwner, victim(), may_not_write(shared, kFolderOwner, victim())},
      {kThirdMember, victim(),
       "it leads through \"" + shared + "\", a link of the user " + std::to_string(kThirdMember) +
           " in a folder other users may write, and such a link on the way from a name is followed only where its "
           "owner is the user who runs it or the owner of its folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("a link of " + std::to_string(c.then) + " on the way to \"" + c.to + "\"");
    TempFolder::write(victim(), "victim\n");
    TempFolder::write(folder_owners, "theirs\n");
    ASSERT_EQ(::chown(folder_owners.c_str(), kFolderOwner, kFolderOwner), 0);
    ASSERT_EQ(::chmod(folder_owners.c_str(), 0666), 0);
    link(c.to, shared, c.then);
    link(shared, target, kThirdMember);
    write_run_file({dir, "translate", "Kavrelin", "Phylip", projects() + "p.kzp", target});
    const int status = run_in_child("", become_unprivileged, reachable_program());
    if (!c.why.empty()) {
      EXPECT_EQ(status, 1) << err() << log();
      EXPECT_EQ(read_whole_file(c.to), c.to == victim() ? "victim\n" : "theirs\n");
      EXPECT_NE(log().find("\tError: the target \"" + target + "\" cannot be written: " + c.why + ".\n"),
                std::string::npos)
          << log();
    } else {
      EXPECT_EQ(status, 0) << err() << log();
      EXPECT_NE(read_whole_file(c.to).find("ACGA"), std::string::npos) << read_whole_file(c.to);
    }
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_TRUE(fs::is_symlink(shared));
    fs::remove(target);
    fs::remove(shared);
  }
}

}  // namespace
