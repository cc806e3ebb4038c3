// Links at the names the program makes up, in a folder shared by four
// users: the runner (65534), the folder's owner, the project's owner and a
// third member. A link at a file of a Quenzal set (a population file, the
// distance file) or at the project's result folder "p.res" is followed only
// where the runner, the folder's owner or the project's owner made it; a
// third member's is refused with its name and the reason, the file it leads
// to left byte for byte; a conversion of the project copies it into "p.res"
// under the same rule. The rule holds at every step of a chain of links in
// the shared folder, and past the first link of a target the user named. A
// link at a temporary file is never followed, whoever made it: the
// conversion takes other names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/carried_identity.h"
#include "settings/settings.h"
#include "support/converter.h"
#include "support/kavrcore_folder.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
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
  std::string projects() const { return dir + "projects/"; }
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
  // Why a write through the project owner's link at `link` to the file `end`
  // of `end_owner` is refused.
  static std::string project_owners_link(const std::string& link, const std::string& end, uid_t end_owner) {
    return "it leads through \"" + link + "\", a link of the owner of the project, the user " +
           std::to_string(kProjectOwner) + ", to \"" + end + "\", a file of the user " +
           platform::user_called(end_owner) + ", and such a link is followed for a write only where it leads to a "
           "file of theirs";
  }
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
    // The project owner's link leads to the runner's file: never written
    // at their word.
    const bool written = followed && o.owner != kProjectOwner;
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
                             project_owners_link(projects() + name, victim(), kRunner) + ".\n"),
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
      EXPECT_EQ(run_project(), followed ? 0 : 1) << err();
      const std::string log_there = read_whole_file(elsewhere() + "res/Kavrelin_log.txt");
      EXPECT_EQ(log_there.find("Successful run of " + projects() + "p.kzp") != std::string::npos, followed)
          << log_there;
      EXPECT_EQ(fs::exists(elsewhere() + "res/p.htm"), followed);
      EXPECT_TRUE(fs::is_symlink(projects() + "p.res"));
      if (!followed) {
        EXPECT_EQ(log_there, "victim\n");
        EXPECT_EQ(kavr_test::files_in(elsewhere() + "res"), std::vector<std::string>{"Kavrelin_log.txt"});
        EXPECT_NE(err().find("Kavrelin: the result folder \"" + projects() + "p.res/\" is not used: " + why +
                             ": the project \"" + projects() + "p.kzp\" is not run\n"),
                  std::string::npos)
            << err();
      }
      // A conversion of the project copies it there as a run does.
      const auto there = kavr_test::files_in(elsewhere() + "res");
      EXPECT_EQ(export_set(), followed ? 0 : 1) << err() << log();
      EXPECT_EQ(kavr_test::files_in(elsewhere() + "res"), there);
      if (!followed) {
        EXPECT_NE(log().find("its cleaned copy cannot be written into the folder \"" + projects() + "p.res/\": " +
                             why + ".\n"),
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
// where a save there would follow it: the runner's, the folder owner's, or
// the project owner's to a file of theirs. Through any other, nothing is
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
      {"the folder owner's", kFolderOwner, mine, ""},
      {"the project owner's to their own file", kProjectOwner, theirs, ""},
      {"the project owner's to the runner's file", kProjectOwner, mine, project_owners_link(at, mine, kRunner)},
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

// A link at a file a project is read from: at the external file "nh.txt"
// that it names for a sample's data, and at the project's own name. It is
// followed only where its owner is the runner, the folder's owner or the
// project's owner (at the project's name the owner of the file it leads
// to); a third member's, or one on the way in the shared folder, is refused
// with its name and the rule by the run (the line that names the file,
// nothing run), a conversion and explore, and the runner's private file it
// leads to reaches no page, target or explore file.
TEST_F(MadeUpNames, ALinkAtAFileTheProjectIsReadFromIsFollowedOnlyForThoseOwners) {
  const std::string lakes = kavr_test::three_lakes_project();
  const std::string inline_data = " SampleData={\n h1 2 ACGT\n h2 1 ACGA\n }\n";
  std::string extern_project = lakes;
  extern_project.replace(extern_project.find(inline_data), inline_data.size(), " SampleData= EXTERN \"nh.txt\"\n");
  const std::string naming_line =
      std::to_string(std::count(extern_project.begin(), extern_project.begin() + extern_project.find("EXTERN"), '\n') + 1);
  const std::string private_data = elsewhere() + "nh.txt";
  const std::string private_project = elsewhere() + "mine.kzp";
  TempFolder::write(private_data, " h1 2 ACGT\n h9 1 TTTT\n");
  TempFolder::write(private_project, lakes);
  for (const std::string& mine : {private_data, private_project}) {
    ASSERT_EQ(::chown(mine.c_str(), kRunner, kRunner), 0);
    ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
  }
  const std::string theirs = projects() + "theirs.kzp";
  TempFolder::write(theirs, lakes);
  ASSERT_EQ(::chown(theirs.c_str(), kThirdMember, kThirdMember), 0);
  const std::string project = projects() + "p.kzp";
  const std::string keep = projects() + "keep.lnk";
  const std::string target = projects() + "t.meg";
  const auto link_rule = [](const std::string& at) {
    return "\"" + at + "\" is a link of the user " + std::to_string(kThirdMember) +
           ", and a link at the name of a file read for a project is followed only where its owner is the user who "
           "runs it, the owner of its folder or the owner of the project";
  };
  const std::string on_the_way = "it leads through \"" + keep + "\", a link of the user " +
                                 std::to_string(kThirdMember) +
                                 " in a folder other users may write, and such a link on the way from a name is "
                                 "followed only where its owner is the user who runs it, the owner of its folder or "
                                 "the owner of the project";
  const struct {
    const char* who;
    bool at_project;      // the link stands at "p.kzp", else at "nh.txt"
    uid_t owner, then;    // of the link, and of "keep.lnk" it leads through (kNoOne: none)
    std::string to;       // where the link (or "keep.lnk") leads
    std::string refusal;  // empty: followed
  } links[] = {
      {"the runner's at the external file", false, kRunner, kNoOne, private_data, ""},
      {"the folder owner's at the external file", false, kFolderOwner, kNoOne, private_data, ""},
      {"the project owner's at the external file", false, kProjectOwner, kNoOne, private_data, ""},
      {"a third member's at the external file", false, kThirdMember, kNoOne, private_data, link_rule(projects() + "nh.txt")},
      {"the folder owner's through a third member's at the external file", false, kFolderOwner, kThirdMember,
       private_data, on_the_way},
      {"the runner's at the project", true, kRunner, kNoOne, private_project, ""},
      {"the folder owner's at the project", true, kFolderOwner, kNoOne, private_project, ""},
      {"a third member's to their own project", true, kThirdMember, kNoOne, theirs, ""},
      {"a third member's at the project", true, kThirdMember, kNoOne, private_project, link_rule(project)},
  };
  for (const auto& l : links) {
    SCOPED_TRACE(l.who);
    const std::string at = l.at_project ? project : projects() + "nh.txt";
    fs::remove(project);
    if (!l.at_project) {
      TempFolder::write(project, extern_project);
      ASSERT_EQ(::chown(project.c_str(), kProjectOwner, kProjectOwner), 0);
    }
    if (l.then != kNoOne) link(l.to, keep, l.then);
    link(l.then != kNoOne ? keep : l.to, at, l.owner);
    const bool followed = l.refusal.empty();
    // What says which file is not read, and where.
    const std::string refused = l.at_project ? "the project file \"" + project + "\" is not read: " + l.refusal
                                             : "External file \"nh.txt\" listed on line " + naming_line +
                                                   " is not read: " + l.refusal;

    EXPECT_EQ(run_project(), followed ? 0 : 1) << err();
    EXPECT_EQ(fs::exists(projects() + "p.res/p.htm"), followed);
    if (l.at_project && !followed) {
      EXPECT_EQ(err(), "Kavrelin: " + refused + "; the rest of the run file is not processed\n" +
                           "kavrcore: not every project of \"" + dir + "kav_run.txt\" ran\n");
      EXPECT_FALSE(fs::exists(projects() + "p.res"));
    } else if (!followed) {
      EXPECT_NE(err().find("Kavrelin: " + refused + ": the project \"" + project + "\" is not run\n"),
                std::string::npos)
          << err();
      EXPECT_EQ(kavr_test::files_in(projects() + "p.res"), std::vector<std::string>{"Kavrelin_log.txt"});
    }

    write_run_file({dir, "translate", "Kavrelin", "Mega", project, target});
    EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), followed ? 0 : 1) << err() << log();
    EXPECT_EQ(fs::exists(target), followed);
    if (followed) {
      EXPECT_EQ(read_whole_file(target).find("TTTT") != std::string::npos, !l.at_project);
    } else {
      EXPECT_NE(log().find(l.at_project ? "\tError in \"" + project + "\": the file is not read: " + l.refusal + ".\n"
                                        : "\tError in \"" + project + "\", line " + naming_line +
                                              ": the external file \"nh.txt\" is not read: " + l.refusal + ".\n"),
                std::string::npos)
          << log();
    }

    if (l.at_project) {
      write_run_file({dir, "explore", project, "0", "0", "end"});
      EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), followed ? 0 : 1) << err();
      EXPECT_EQ(read_whole_file(dir + "kav_pro.txt").starts_with("lakes=Title;"), followed);
      if (!followed) {
        EXPECT_EQ(read_whole_file(dir + "kav_pro.txt"), "error\n");
        EXPECT_NE(err().find("Kavrelin: " + refused), std::string::npos) << err();
        EXPECT_FALSE(fs::exists(dir + "samples.txt"));
      }
    }

    EXPECT_TRUE(fs::is_symlink(at));
    EXPECT_EQ(read_whole_file(private_data), " h1 2 ACGT\n h9 1 TTTT\n");
    EXPECT_EQ(read_whole_file(private_project), lakes);
    for (const std::string& gone : {at, keep, target, dir + "kav_pro.txt", dir + "samples.txt", dir + "groups.txt"})
      fs::remove(gone);
    fs::remove_all(projects() + "p.res");
  }
}

// The files of a Quenzal set that a conversion reads, a population file and
// the distance file, are read through a link at their names only as a
// project's external files are, the group file's owner counting as the
// project's: a third member's link to the runner's private file refuses the
// conversion at its name, no target written; the runner's own is followed.
TEST_F(MadeUpNames, ALinkAtAFileOfAQuenzalSetReadIsJudgedAsOneAtAnExternalFile) {
  ASSERT_EQ(export_set(), 0) << err() << log();
  const std::string back = projects() + "back.kzp";
  const std::string matrix = projects() + "Defined In project file";
  const std::string private_counts = elsewhere() + "private.pop";
  const std::string private_matrix = elsewhere() + "private.dis";
  TempFolder::write(private_counts, "9 secret\nh1 9\n");
  TempFolder::write(private_matrix, "h1 h2 h3\n0\n7 0\n7 7 0\n");
  for (const std::string& mine : {private_counts, private_matrix}) {
    ASSERT_EQ(::chown(mine.c_str(), kRunner, kRunner), 0);
    ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
  }
  const struct {
    const char* name;
    uid_t owner;
    std::string to;
    const char* private_words;  // what the target holds where the link is followed
  } links[] = {
      {"north2.pop", kThirdMember, private_counts, "secret"},
      {"Defined In project file", kThirdMember, private_matrix, "7 7 0"},
      {"north2.pop", kRunner, private_counts, "secret"},
  };
  for (const auto& l : links) {
    const std::string at = projects() + l.name;
    SCOPED_TRACE(std::string(l.name) + ", the link of " + std::to_string(l.owner));
    const std::string kept = elsewhere() + "kept";
    fs::rename(at, kept);
    link(l.to, at, l.owner);
    write_run_file({dir, "translate", "Quenzal", "Kavrelin", projects() + "t.grp", back, matrix, projects() + "north"});
    const bool followed = l.owner == kRunner;
    EXPECT_EQ(run_in_child("", become_unprivileged, reachable_program()), followed ? 0 : 1) << err() << log();
    EXPECT_EQ(contains(read_whole_file(back), l.private_words), followed) << log();
    if (!followed) {
      EXPECT_FALSE(fs::exists(back));
      EXPECT_FALSE(contains(log(), l.private_words)) << log();
      EXPECT_TRUE(contains(log(), "\tError in \"" + at + "\": the file is not read: \"" + at + "\" is a link of the user " +
                                      std::to_string(kThirdMember)))
          << log();
    }
    EXPECT_TRUE(fs::is_symlink(at));
    fs::remove(at);
    fs::rename(kept, at);
    fs::remove(back);
  }
}

// The target the user names is followed through the link at its name,
// whoever made it; a link it leads to in the shared folder is judged: the
// folder owner's is followed, a third member's refused with its name, the
// file it leads to left byte for byte.
TEST_F(MadeUpNames, PastItsFirstLinkATargetTheUserNamedIsJudgedToo) {
  const std::string target = elsewhere() + "out.phy";
  const std::string shared = projects() + "shared.phy";
  for (const uid_t then : {kFolderOwner, kThirdMember}) {
    SCOPED_TRACE("a link of " + std::to_string(then) + " on the way");
    TempFolder::write(victim(), "victim\n");
    link(victim(), shared, then);
    link(shared, target, kThirdMember);
    write_run_file({dir, "translate", "Kavrelin", "Phylip", projects() + "p.kzp", target});
    const int status = run_in_child("", become_unprivileged, reachable_program());
    if (then == kThirdMember) {
      EXPECT_EQ(status, 1) << err() << log();
      EXPECT_EQ(read_whole_file(victim()), "victim\n");
      EXPECT_NE(log().find("\tError: the target \"" + target + "\" cannot be written: it leads through \"" + shared +
                           "\", a link of the user " + std::to_string(kThirdMember) +
                           " in a folder other users may write, and such a link on the way from a name is followed "
                           "only where its owner is the user who runs it or the owner of its folder.\n"),
                std::string::npos)
          << log();
    } else {
      EXPECT_EQ(status, 0) << err() << log();
      EXPECT_NE(read_whole_file(victim()).find("ACGA"), std::string::npos) << read_whole_file(victim());
    }
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_TRUE(fs::is_symlink(shared));
    fs::remove(target);
    fs::remove(shared);
  }
}

}  // namespace
