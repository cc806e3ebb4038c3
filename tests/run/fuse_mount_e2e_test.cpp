// Conversions and runs of a user who is not the superuser (65534) on FUSE
// mounts that the superuser made with allow_other, where every file shows the
// superuser as its owner and the mode 0777 whoever made it: NTFS through
// ntfs-3g on an image file, and exFAT through exfat-fuse on a loop device
// where one can be had. A conversion onto an existing file there succeeds;
// what killed conversions left is cleared by the next one, never piling up;
// after a kill during the copy of a kept page aside, the next run clears the
// empty reservation and the cut copy and names no kept results; a hundred
// such leftovers, with the leftover of the file that tells the owner the
// mount shows, do not block the next conversion; a Quenzal set changes only
// as a whole; a target that is the source or its EXTERN file in other letter
// case is refused on exFAT, while on NTFS such names are two files; so is one
// the rule cannot tell from the source, in a folder the user may not list or
// one no mount shows (a later mount covers it); a run or a project's
// conversion in a folder the user may not list leaves no folder of its own.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "settings/settings.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"
#include "support/test_mounts.h"
#include "support/translation.h"

namespace fs = std::filesystem;
using kavr_test::files_in;
using kavr_test::FuseMount;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

namespace {

class FuseMounts : public ::testing::TestWithParam<const char*>, public ProgramFolder {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs the superuser";
    if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "this machine has no /dev/fuse";
    mount_ = std::make_unique<FuseMount>(images_.at(""), GetParam());
    if (std::string(GetParam()) == "exfat" && mount_->why_not().find("loop") != std::string::npos)
      GTEST_SKIP() << mount_->why_not();
    ASSERT_EQ(mount_->why_not(), "");
    hand_to_unprivileged();
  }
  void TearDown() override {
    unlisted_.reset();
    mount_.reset();
  }
  static constexpr gid_t kGroup = 4242;

  std::string on_mount(const std::string& name) const { return mount_->point() + name; }
  // exFAT mounted again with dmask=0444, every folder 0333 and of the group
  // kGroup: its mount point, or "" after a failure.
  std::string unlisted_mount() {
    const std::string images = images_.at("unlisted/");
    fs::create_directory(images);
    unlisted_ = std::make_unique<FuseMount>(images, "exfat", "dmask=0444,gid=" + std::to_string(kGroup));
    EXPECT_EQ(unlisted_->why_not(), "");
    struct stat st {};
    EXPECT_TRUE(::stat(unlisted_->point().c_str(), &st) == 0 && (st.st_mode & 07777) == 0333);
    return HasFailure() ? std::string() : unlisted_->point();
  }
  // Runs kavrcore as the user 65534, a member of the group kGroup.
  int run_as_member() const {
    return run_in_child(
        "",
        [] {
          const gid_t group = kGroup;
          return ::setgroups(1, &group) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        },
        reachable_program());
  }
  const std::string& mount_point() const { return mount_->point(); }
  // Runs kavrcore as the user 65534, with `environment`; its exit status.
  int run_as_user(const std::string& environment = "") const {
    return run_in_child(environment, become_unprivileged, reachable_program());
  }
  // The converter's names beside the target on the mount.
  std::vector<std::string> converter_files() const {
    std::vector<std::string> names;
    for (const std::string& name : files_in(mount_->point()))
      if (name.find(".kavr-new") != std::string::npos) names.push_back(name);
    return names;
  }

 private:
  TempFolder images_;
  std::unique_ptr<FuseMount> mount_;
  std::unique_ptr<FuseMount> unlisted_;
};

// A conversion onto an existing file, then three killed partway (their new
// files hold 64 KB of some 200 KB) and one that ends: each conversion clears
// what the kills before it left, the last one all of it.
TEST_P(FuseMounts, ConversionsOntoAnExistingFileAndWhatKillsLeave) {
  TempFolder::write(on_mount("many.kzp"), kavr_test::many_loci_project());
  TempFolder::write(on_mount("mine.gen"), "the user's own GenePop file\n");
  write_run_file({dir, "translate", "Kavrelin", "Genepop", on_mount("many.kzp"), on_mount("mine.gen")});
  struct stat st {};
  ASSERT_EQ(::stat(on_mount("mine.gen").c_str(), &st), 0);
  ASSERT_EQ(st.st_uid, 0u) << "every file shows the superuser as its owner";

  ASSERT_EQ(run_as_user(), 0) << err() << read_whole_file(on_mount("Kavrelin_log.txt"));
  const std::string whole = read_whole_file(on_mount("mine.gen"));
  EXPECT_NE(whole.find("h199"), std::string::npos);
  EXPECT_EQ(converter_files(), std::vector<std::string>{});

  const std::string pause = dir + "paused";
  for (int kill = 1; kill <= 3; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    EXPECT_EQ(run_paused(pause, nullptr,
                         shim_environment("KAVR_SHIM_PAUSE_FILE='" + pause + "' KAVR_SHIM_PAUSE_AFTER=65536"), 60,
                         true, become_unprivileged, reachable_program()),
              -1);
    EXPECT_EQ(converter_files().size(), 1u) << "the kills before it cleared";
    EXPECT_EQ(read_whole_file(on_mount("mine.gen")), whole);
  }
  EXPECT_EQ(run_as_user(), 0) << err();
  EXPECT_EQ(converter_files(), std::vector<std::string>{});
  EXPECT_EQ(read_whole_file(on_mount("mine.gen")), whole);
}

// A run killed while it copies its page aside (half of the copy's first
// write made; the copy forced by the preload where the mount could move the
// page) leaves the empty reservation and the cut copy, and its new page
// beside the page; with them lie what a killed append left of a page it
// replaced and what a killed run left of a log it replaced (unlocked,
// showing the mount's one owner, as all there do). The next run clears them
// all and names no kept results.
TEST_P(FuseMounts, ARunAfterAKillDuringTheCopyAside) {
  const std::string project = on_mount("dna_coasts.kzp");
  fs::copy_file(data_dir / "dna_coasts.kzp", project);
  const std::string folder = on_mount("dna_coasts.res/");
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1 | 1024; });
  hand_to_unprivileged();
  write_run_file({dir, "use_interf_settings", project, "0", "0", "end"});
  ASSERT_EQ(run_as_user(), 0) << err();
  const std::string page = read_whole_file(folder + "dna_coasts.htm");

  EXPECT_EQ(run_as_user(shim_environment("KAVR_SHIM_KILL_AT_WRITE=1")), 128 + SIGKILL) << err();
  EXPECT_EQ(fs::file_size(folder + "dna_coasts_previous.htm"), 0u) << "the reservation";
  EXPECT_TRUE(fs::exists(folder + ".dna_coasts_previous.htm.kavr-new")) << "the cut copy";
  EXPECT_TRUE(fs::exists(folder + ".dna_coasts.htm.kavr-new")) << "the new page";
  EXPECT_EQ(read_whole_file(folder + "dna_coasts.htm"), page);
  TempFolder::write(folder + ".dna_coasts.htm.kavr4242_0", page);
  TempFolder::write(folder + ".Kavrelin_log.txt.kavr4242_0", "what a killed run left of its log\n");

  ASSERT_EQ(run_as_user(), 0) << err();
  const std::string log = read_whole_file(folder + "Kavrelin_log.txt");
  EXPECT_EQ(log.find("are kept in"), std::string::npos) << log;
  for (const std::string& name : files_in(folder))
    EXPECT_TRUE(name.find("_previous") == std::string::npos && name.find(".kavr") == std::string::npos)
        << name << " stays";
}

// A conversion through a core folder on the mount, killed while the run's
// copy of its temporary project is written: every file there shows the
// superuser as its owner, as the conversion's own temporary project does, so
// the next conversion clears what the kill left and leaves nothing, its
// temporary files under their usual names. Where flock answers ENOLCK nothing
// tells the kill's files from a running conversion's: they stay, and the
// next conversion goes on under the next names, saying so; with locks again
// the next one clears them all.
TEST_P(FuseMounts, WhatAKilledConversionLeftInTheCoreFolderGoes) {
  const std::string core = on_mount("core/");
  fs::create_directory(core);
  std::string source = "10 40\n";
  for (int s = 0; s < 10; ++s) {
    source += "seq" + std::to_string(s) + "      ";
    for (int site = 0; site < 40; ++site) source += "ACGT"[(s * 7 + site * site) % 4];
    source += "\n";
  }
  TempFolder::write(on_mount("small.phy"), source);
  write_run_file({core, "translate", "Phylip", "Kavrelin", on_mount("small.phy"), on_mount("small.kzp")});
  const std::string pause = dir + "paused";
  const std::string at_the_copy = "KAVR_SHIM_PAUSE_FILE='" + pause + "' KAVR_SHIM_PAUSE_AT='\n\n\n[Profile]'";
  const std::vector<std::string> left = {"dum_kav.kzp", "dum_kav.res", "trans_out.txt"};
  const std::string next_names = "\tThe temporary files of this conversion are \"" + core + "dum_kav-2.kzp\"";
  for (const bool locks : {true, false}) {
    SCOPED_TRACE(locks ? "with locks" : "flock answers ENOLCK");
    const std::string no_locks = locks ? "" : "KAVR_SHIM_NO_LOCKS=all ";
    ASSERT_EQ(run_paused(pause, nullptr, shim_environment(no_locks + at_the_copy), 60, true, become_unprivileged,
                         reachable_program()),
              -1);
    ASSERT_EQ(files_in(core), left);
    EXPECT_FALSE(fs::exists(on_mount("small.kzp")));
    EXPECT_EQ(run_as_user(locks ? "" : shim_environment(no_locks)), 0) << err();
    std::string log = read_whole_file(on_mount("Kavrelin_log.txt"));
    EXPECT_NE(read_whole_file(on_mount("small.kzp")).find("seq9"), std::string::npos);
    if (!locks) {
      EXPECT_NE(log.find(next_names), std::string::npos) << log;
      EXPECT_EQ(files_in(core), left) << "nothing tells them from a running conversion's";
      EXPECT_EQ(run_as_user(), 0) << err();
      log = read_whole_file(on_mount("Kavrelin_log.txt"));
    }
    EXPECT_EQ(log.find("The temporary files of this conversion"), std::string::npos) << log;
    EXPECT_EQ(files_in(core), std::vector<std::string>{});
    EXPECT_EQ(converter_files(), std::vector<std::string>{});
    fs::remove(on_mount("small.kzp"));
  }
}

// A hundred sets of temporary files left in a core folder on the mount,
// more than a conversion has names for, and a hundred new files left beside
// its target, the converter's every name for one: what a killed conversion
// leaves (its unlocked files, under the names of every set), with the file
// that tells the owner shown, which a kill between its making and its
// removal leaves: at its first name (the next conversion learns the owner
// under the next), or at every name of its series, an empty file each. Each
// shows the mount's one owner, not this user; the next conversion takes
// those empty files for what they are, learns the owner, clears everything
// and succeeds under the usual names. Where folders hold every name of the
// series instead, nothing tells the owner: the conversion fails, naming the
// names to remove, and once they are gone the next one clears the rest.
TEST_P(FuseMounts, AHundredLeftoverSetsAreClearedByTheNextConversion) {
  const std::string core = on_mount("core/");
  fs::create_directory(core);
  TempFolder::write(on_mount("many.kzp"), kavr_test::many_loci_project());
  TempFolder::write(on_mount("mine.gen"), "the user's own GenePop file\n");
  write_run_file({core, "translate", "Kavrelin", "Genepop", on_mount("many.kzp"), on_mount("mine.gen")});
  const std::string pause = dir + "paused";
  const std::vector<std::string> left = {"dum_kav.kzp", "dum_kav.res", "trans_out.txt"};
  for (const bool sets : {true, false}) {
    for (const char* probes_taken : {"first", "emptied", "folders"}) {
      const std::string taken = probes_taken;
      const bool probes_emptied = taken != "folders";
      SCOPED_TRACE(std::string(sets ? "temporary sets" : "new files beside the target") + ", probe names: " + taken);
      ASSERT_EQ(run_paused(pause, nullptr,
                           shim_environment("KAVR_SHIM_PAUSE_FILE='" + pause + "' KAVR_SHIM_PAUSE_AFTER=65536"), 60,
                           true, become_unprivileged, reachable_program()),
                -1);
      ASSERT_EQ(files_in(core), left);
      ASSERT_EQ(converter_files(), std::vector<std::string>{".mine.gen.kavr-new"});
      for (int number = 2; number <= 100; ++number) {
        const std::string n = "-" + std::to_string(number);
        if (sets) {
          fs::copy_file(core + "dum_kav.kzp", core + "dum_kav" + n + ".kzp");
          fs::copy_file(core + "trans_out.txt", core + "trans_out" + n + ".txt");
          fs::create_directory(core + "dum_kav" + n + ".res");
        } else {
          fs::copy_file(on_mount(".mine.gen.kavr-new"), on_mount(".mine.gen.kavr-new" + n));
        }
      }
      // Only the kind this case is about.
      const std::vector<std::string> probes =
          sets ? std::vector<std::string>{core + "dum_kav-0.kzp", core + "dum_kav-0-2.kzp", core + "dum_kav-0-3.kzp",
                                          core + "dum_kav-0-4.kzp"}
               : std::vector<std::string>{on_mount(".mine.gen.kavr-new-0"), on_mount(".mine.gen.kavr-new-0-2"),
                                          on_mount(".mine.gen.kavr-new-0-3"), on_mount(".mine.gen.kavr-new-0-4")};
      const std::size_t probes_made = taken == "first" ? 1 : probes.size();
      for (std::size_t k = 0; k < probes_made; ++k) {
        if (taken == "first")
          fs::copy_file(sets ? core + "dum_kav.kzp" : on_mount(".mine.gen.kavr-new"), probes[k]);
        else if (probes_emptied)
          TempFolder::write(probes[k], "");
        else
          fs::create_directory(probes[k]);
      }
      if (sets) {
        fs::remove(on_mount(".mine.gen.kavr-new"));
      } else {
        for (const std::string& name : left) fs::remove_all(core + name);
      }
      EXPECT_EQ(files_in(core).size(), sets ? 300u + probes_made : 0u);
      EXPECT_EQ(converter_files().size(), sets ? 0u : 100u + probes_made);

      if (!probes_emptied) {
        EXPECT_EQ(run_as_user(), 1) << err();
        std::string remove = "remove ";
        for (const std::string& probe : probes) remove += (remove.size() > 7 ? ", \"" : "\"") + probe + "\"";
        const std::string log = read_whole_file(on_mount("Kavrelin_log.txt"));
        EXPECT_NE(log.find(remove + ", which no conversion is writing.\n"), std::string::npos) << log;
        for (const std::string& probe : probes) fs::remove(probe);
      }
      ASSERT_EQ(run_as_user(), 0) << err() << read_whole_file(on_mount("Kavrelin_log.txt"));
      EXPECT_EQ(read_whole_file(on_mount("Kavrelin_log.txt")).find("The temporary files of this conversion"),
                std::string::npos);
      EXPECT_NE(read_whole_file(on_mount("mine.gen")).find("h199"), std::string::npos);
      EXPECT_EQ(files_in(core), std::vector<std::string>{});
      EXPECT_EQ(converter_files(), std::vector<std::string>{});
      TempFolder::write(on_mount("mine.gen"), "the user's own GenePop file\n");
    }
  }
}

// A Quenzal set on the mount, edited by the user after a first export: the
// next export, whose third rename fails, leaves the first two files new and
// the others the user's, each whole; one killed once two files took their
// place leaves them so too, and the export after it clears what the kill
// left and writes the whole set.
TEST_P(FuseMounts, AQuenzalSetChangesOnlyAsAWhole) {
  const std::vector<std::string>& files = kavr_test::three_lakes_set();
  TempFolder::write(on_mount("lakes.kzp"), kavr_test::three_lakes_project());
  write_run_file({dir, "translate", "Kavrelin", "Quenzal", on_mount("lakes.kzp"), on_mount("t.grp")});
  ASSERT_EQ(run_as_user(), 0) << err() << read_whole_file(on_mount("Kavrelin_log.txt"));
  std::vector<std::string> written;
  for (const std::string& name : files) written.push_back(read_whole_file(on_mount(name)));
  // "written" or "edited" for each file of the set, anything else as it is.
  auto states = [&] {
    std::vector<std::string> found;
    for (std::size_t k = 0; k < files.size(); ++k) {
      const std::string text = read_whole_file(on_mount(files[k]));
      found.push_back(text == written[k] ? "written" : text == "edited\n" ? "edited" : text);
    }
    return found;
  };
  auto edit = [&] {
    for (const std::string& name : files) TempFolder::write(on_mount(name), "edited\n");
  };
  const std::vector<std::string> two_written = {"written", "written", "edited", "edited", "edited"};

  edit();
  EXPECT_EQ(run_as_user(shim_environment("KAVR_SHIM_NEW_RENAME_FAILS=3")), 1) << err();
  EXPECT_EQ(states(), two_written);
  EXPECT_EQ(converter_files(), std::vector<std::string>{});

  edit();
  const std::string pause = dir + "paused";
  EXPECT_EQ(run_paused(pause, nullptr,
                       shim_environment("KAVR_SHIM_PAUSE_FILE='" + pause + "' KAVR_SHIM_PAUSE_AT_RENAME=2"), 60, true,
                       become_unprivileged, reachable_program()),
            -1);
  EXPECT_EQ(states(), two_written);
  EXPECT_EQ(converter_files().size(), 3u);
  EXPECT_EQ(run_as_user(), 0) << err();
  EXPECT_EQ(states(), std::vector<std::string>(files.size(), "written"));
  EXPECT_EQ(converter_files(), std::vector<std::string>{});
}

// A bind mount of the folder `folder` (or of the file, `file`) at `point`,
// let go of when it goes.
class BindMount {
 public:
  BindMount(const std::string& folder, const std::string& point, bool file = false) : point_(point) {
    if (file)
      TempFolder::write(point_, "");
    else
      fs::create_directory(point_);
    bound_ = ::mount(folder.c_str(), point_.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (bound_) {
      EXPECT_EQ(::umount2(point_.c_str(), 0), 0) << point_;
    }
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool bound() const { return bound_; }

 private:
  std::string point_;
  bool bound_ = false;
};

// On exFAT, which ignores letter case, a target spelt as the source but for
// letter case is the source, whichever spelling each gives the file and its
// folder, neither need be the one the folder stores (the two spellings show
// two inode numbers through FUSE): the conversion refuses it and writes
// nothing, run by a user who is not the superuser and by the superuser. So
// it is where the names differ in Greek sigma, whose three forms are one
// letter to exFAT; where the target is named through a link to the source's
// folder or through a bind mount of it spelt otherwise; and where the target
// is an EXTERN file of the project, named otherwise in the project and on
// the disk. NTFS through ntfs-3g tells letter case apart: there two files
// whose names differ in case are two, and one is converted onto the other.
TEST_P(FuseMounts, ATargetThatIsTheSourceInOtherLetterCaseIsRefused) {
  const std::string lakes = kavr_test::three_lakes_project();
  const std::string north = "h1 2 ACGT\nh2 1 ACGA\n";
  const std::string inline_north = "SampleData={\n h1 2 ACGT\n h2 1 ACGA\n }";
  const std::string with_extern =
      std::string(lakes).replace(lakes.find(inline_north), inline_north.size(), "SampleData=EXTERN \"S1.txt\"");
  if (std::string(GetParam()) != "exfat") {
    TempFolder::write(on_mount("Mine.kzp"), lakes);
    TempFolder::write(on_mount("mine.kzp"), "another file\n");
    write_run_file({dir, "translate", "Kavrelin", "Mega", on_mount("Mine.kzp"), on_mount("mine.kzp")});
    EXPECT_EQ(run_as_user(), 0) << err();
    EXPECT_EQ(read_whole_file(on_mount("Mine.kzp")), lakes);
    EXPECT_NE(read_whole_file(on_mount("mine.kzp")).find("#mega"), std::string::npos);
    return;
  }
  const struct {
    std::string stored;          // the file as the folder stores it; "d/": the folder stored so
    std::string source, target;  // below the mount; "LINK/": a link outside it to "d/"; "BIND/": "D/" bound outside
    const char* format;
    const char* why;
    std::string beside = {};  // another file there, whose name Unicode folds as the stored one's and exFAT does not
  } cases[] = {
      {"Mine.kzp", "Mine.kzp", "mine.kzp", "Mega", "ASCII"},
      {"Mine.kzp", "MINE.kzp", "Mine.kzp", "Mega", "the source spelt otherwise than stored"},
      {"Mine.kzp", "MINE.kzp", "mine.kzp", "Mega", "neither spelt as stored"},
      {"\u039B\u03AF\u03BC\u03BD\u03B5\u03C2.kzp", "\u039B\u03AF\u03BC\u03BD\u03B5\u03C2.kzp",
       "\u039B\u038A\u039C\u039D\u0395\u03A3.kzp", "Mega", "final sigma and capital sigma"},
      {"\u039B\u03AF\u03BC\u03BD\u03B5\u03C2.kzp", "\u039B\u038A\u039C\u039D\u0395\u03A3.kzp",
       "\u03BB\u03AF\u03BC\u03BD\u03B5\u03C3.kzp", "Mega", "Greek, neither spelt as stored"},
      {"d/Mine.kzp", "d/Mine.kzp", "LINK/mine.kzp", "Mega", "through a link to the folder"},
      {"d/Mine.kzp", "d/Mine.kzp", "D/mine.kzp", "Mega", "the target's folder in other case"},
      {"d/Mine.kzp", "D/Mine.kzp", "d/Mine.kzp", "Mega", "the source's folder in other case"},
      {"d/Mine.kzp", "BIND/Mine.kzp", "d/Mine.kzp", "Mega", "a bind mount of the folder spelt otherwise"},
      {"s1.txt", "p.kzp", "S1.TXT", "Phylip", "an EXTERN file named otherwise than stored"},
      {"Mine.kzp", "MINE.kzp", "Mine.kzp", "Mega", "the dotless i beside", "M\u0131ne.kzp"},
      {"Mine.kzp", "MINE.kzp", "Mine.kzp", "Phylip", "the dotless i beside, into Phylip", "M\u0131ne.kzp"},
      {"\u03BC\u03AD\u03C4\u03C1\u03B1.kzp", "\u039C\u0388\u03A4\u03A1\u0391.kzp",
       "\u03BC\u03AD\u03C4\u03C1\u03B1.kzp", "Mega", "the micro sign beside", "\u00B5\u03AD\u03C4\u03C1\u03B1.kzp"},
  };
  const std::string link = dir + "lnk";
  fs::create_directory(on_mount("d"));
  fs::create_directory_symlink(on_mount("d"), link);
  ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
  const BindMount bound(on_mount("D"), dir + "bind");
  ASSERT_TRUE(bound.bound()) << "a bind mount of the folder";
  const auto path_of = [&](const std::string& name) {
    return name.starts_with("LINK/") ? link + name.substr(4)
           : name.starts_with("BIND/") ? dir + "bind" + name.substr(4)
                                       : on_mount(name);
  };
  for (const auto& c : cases) {
    for (const bool superuser : {false, true}) {
      SCOPED_TRACE(std::string(c.why) + (superuser ? ", run by the superuser" : ""));
      const bool extern_file = c.stored != c.source && c.source == "p.kzp";
      const std::string source = path_of(c.source), target = path_of(c.target);
      TempFolder::write(on_mount(c.stored), extern_file ? north : lakes);
      if (extern_file) TempFolder::write(source, with_extern);
      if (!c.beside.empty()) TempFolder::write(on_mount(c.beside), "another file\n");
      write_run_file({dir, "translate", "Kavrelin", c.format, source, target});
      EXPECT_EQ(superuser ? run() : run_as_user(), 1) << err();
      const std::string log_folder = source.substr(0, source.find_last_of('/') + 1);
      const std::string log = read_whole_file(log_folder + "Kavrelin_log.txt");
      EXPECT_NE(
          log.find("\tError: the target \"" + target + "\" is a file this conversion reads; nothing is written.\n"),
          std::string::npos)
          << log;
      EXPECT_EQ(read_whole_file(on_mount(c.stored)), extern_file ? north : lakes);
      if (extern_file) {
        EXPECT_EQ(read_whole_file(source), with_extern);
      }
      const std::string stored_folder = on_mount(c.stored.substr(0, c.stored.find_last_of('/') + 1));
      std::vector<std::string> left = {"Kavrelin_log.txt", c.stored.substr(c.stored.find_last_of('/') + 1)};
      if (extern_file) left.push_back("p.kzp");
      if (stored_folder == mount_point()) left.push_back("d");
      if (!c.beside.empty()) {
        left.push_back(c.beside);
        EXPECT_EQ(read_whole_file(on_mount(c.beside)), "another file\n");
      }
      std::sort(left.begin(), left.end());
      EXPECT_EQ(files_in(stored_folder), left);
      for (const std::string& name : {c.stored, std::string("p.kzp"), c.beside})
        if (!name.empty()) fs::remove(on_mount(name));
      fs::remove(log_folder + "Kavrelin_log.txt");
    }
  }
}

// A project whose data the file "kavrelin_log.txt" beside it holds, named
// so: a run refuses that name at its line, as its copy would take the log's
// place, and so does a conversion of it, the file byte for byte. On exFAT
// it is the conversion's log "Kavrelin_log.txt" beside the source too, which
// is then not written, stderr saying why; NTFS through ntfs-3g tells the two
// apart, and the log is written beside it.
TEST_P(FuseMounts, AConversionsLogIsNeverWrittenOverAFileTheProjectNamesInOtherLetterCase) {
  const bool folds = std::string(GetParam()) == "exfat";
  const std::string lakes = kavr_test::three_lakes_project();
  const std::string north = "h1 2 ACGT\nh2 1 ACGA\n";
  const std::string inline_north = "SampleData={\n h1 2 ACGT\n h2 1 ACGA\n }";
  const std::string project =
      std::string(lakes).replace(lakes.find(inline_north), inline_north.size(), "SampleData=EXTERN \"kavrelin_log.txt\"");
  const std::string line =
      std::to_string(std::count(project.begin(), project.begin() + static_cast<long>(project.find("EXTERN")), '\n') + 1);
  TempFolder::write(on_mount("p.kzp"), project);
  TempFolder::write(on_mount("kavrelin_log.txt"), north);
  write_run_file({dir, "translate", "Kavrelin", "Mega", on_mount("p.kzp"), on_mount("t.meg")});
  EXPECT_EQ(run_as_user(), 1) << err();
  EXPECT_EQ(read_whole_file(on_mount("kavrelin_log.txt")), north);
  EXPECT_FALSE(fs::exists(on_mount("t.meg")));
  const std::string refused = "error in \"" + on_mount("p.kzp") + "\", line " + line +
                              ": the external file \"kavrelin_log.txt\" bears the name of a file that the run writes "
                              "into the result folder: rename the file.";
  EXPECT_TRUE(err().find(refused) != std::string::npos) << err();
  const std::string log_refused = "Unable to open the log file \"" + on_mount("Kavrelin_log.txt") +
                                  "\": it is the external file \"" + on_mount("kavrelin_log.txt") +
                                  "\" named on line " + line + " of \"" + on_mount("p.kzp") +
                                  "\", which this run reads: the reports of this project are not written\n";
  EXPECT_EQ(err().find(log_refused) != std::string::npos, folds) << err();
  if (!folds) {
    EXPECT_TRUE(read_whole_file(on_mount("Kavrelin_log.txt")).find(refused.substr(6)) != std::string::npos);
  }
}

// A run whose project names two EXTERN files, "x.txt" and "P.RES/x.txt",
// where the result folder "p.res" stores the second: on exFAT the copy of
// the first would be written onto the second, a file the project reads,
// and deleted with the copies at the end. So with "fish.kzp" and
// "FISH.RES/x.txt" where a folder "f\u0131sh.res" stands beside "fish.res"
// (the dotless i, which Unicode folds as I and exFAT keeps apart). The run
// refuses it, both files byte for byte, run by a user who is not the
// superuser and by the superuser.
TEST_P(FuseMounts, ACopyOntoAnExternFileSpeltOtherwiseIsRefused) {
  if (std::string(GetParam()) != "exfat") GTEST_SKIP() << "ntfs-3g tells letter case apart";
  const struct {
    std::string project, named, beside;
  } cases[] = {
      {"p", "P.RES", ""},
      {"fish", "FISH.RES", "f\u0131sh.res"},
  };
  const std::string north = "h1 2 ACGT\nh2 1 ACGA\n", south = "h1 1 ACGT\nh3 2 TCGA\n";
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1; });
  for (const auto& c : cases) {
    for (const bool superuser : {false, true}) {
      SCOPED_TRACE(c.project + (superuser ? ", run by the superuser" : ""));
      const std::string project = on_mount(c.project + ".kzp");
      TempFolder::write(project,
                        "[Profile]\n NbSamples=2\n GenotypicData=0\n DataType=DNA\n LocusSeparator=NONE\n[Data]\n"
                        " [[Samples]]\n SampleName=\"north\"\n SampleSize=3\n SampleData=EXTERN \"x.txt\"\n"
                        " SampleName=\"south\"\n SampleSize=3\n SampleData=EXTERN \"" + c.named + "/x.txt\"\n");
      fs::create_directory(on_mount(c.project + ".res"));
      if (!c.beside.empty()) fs::create_directory(on_mount(c.beside));
      TempFolder::write(on_mount("x.txt"), north);
      TempFolder::write(on_mount(c.project + ".res/x.txt"), south);
      hand_to_unprivileged();
      write_run_file({dir, "use_interf_settings", project, "0", "0", "end"});
      EXPECT_EQ(superuser ? run() : run_as_user(), 1) << err();
      EXPECT_NE(err().find("would be written onto \"" + on_mount(c.named + "/x.txt") + "\", a file the project reads"),
                std::string::npos)
          << err();
      EXPECT_EQ(read_whole_file(on_mount("x.txt")), north);
      EXPECT_EQ(read_whole_file(on_mount(c.project + ".res/x.txt")), south);
    }
  }
}

// On exFAT mounted with dmask=0444, every folder 0333: a member of the
// folder's group may write and search it, not list it, so nothing tells
// whether "MINE.meg" is the file stored as "Mine.meg": a conversion onto that
// name is refused, saying why, the source byte for byte, into Phylip and the
// project format alike; the superuser, who lists every folder, is refused as
// the file is the source. A file whose name folds apart from the source's is
// converted onto, as anywhere. A project source's copy cannot be written into
// a result folder the member may not list, as a run's cannot: the conversion
// is refused, the folder it made for the copy gone again.
TEST_P(FuseMounts, AFolderTheUserMayNotListCannotTellTheSourceFromTheTarget) {
  if (std::string(GetParam()) != "exfat") GTEST_SKIP() << "the case of a folder that ignores letter case";
  const std::string at = unlisted_mount();
  if (at.empty()) return;
  const std::string mega = read_whole_file(std::string(KAVR_TEST_DATA) + "/convert/mega/sequential.meg");
  const std::string lakes = kavr_test::three_lakes_project();
  enum Outcome { converted, one_file, cannot_tell, no_copy };
  const struct {
    const char *source, *target, *from, *format;
    Outcome member, superuser;
  } cases[] = {
      {"MINE.meg", "Mine.meg", "Mega", "Phylip", cannot_tell, one_file},
      {"MINE.meg", "Mine.meg", "Mega", "Kavrelin", cannot_tell, one_file},
      {"Mine.meg", "other.phy", "Mega", "Phylip", converted, converted},
      {"MINE.kzp", "Mine.kzp", "Kavrelin", "Phylip", no_copy, one_file},
      {"Mine.kzp", "other.phy", "Kavrelin", "Phylip", no_copy, converted},
  };
  for (const auto& c : cases) {
    for (const bool superuser : {false, true}) {
      SCOPED_TRACE(std::string(c.source) + " into " + c.target + " as " + c.format +
                   (superuser ? ", run by the superuser" : ", run by a member"));
      const bool project = std::string(c.from) == "Kavrelin";
      const std::string stored = project ? "Mine.kzp" : "Mine.meg";
      const std::string source_text = project ? lakes : mega;
      TempFolder::write(at + stored, source_text);
      TempFolder::write(at + "other.phy", "another file\n");
      write_run_file({dir, "translate", c.from, c.format, at + c.source, at + c.target});
      const Outcome outcome = superuser ? c.superuser : c.member;
      EXPECT_EQ(superuser ? run() : run_as_member(), outcome == converted ? 0 : 1) << err();
      const std::string log = read_whole_file(at + "Kavrelin_log.txt");
      const std::string source = c.source;
      const std::string refused =
          outcome == one_file ? "\tError: the target \"" + at + c.target + "\" is a file this conversion reads; "
                                "nothing is written.\n"
          : outcome == no_copy
              ? "\tError in \"" + at + c.source + "\": its cleaned copy cannot be written into the folder \"" + at +
                    source.substr(0, source.find('.')) + ".res/\" (Permission denied).\n"
              : "\tError: the target \"" + at + c.target + "\" may be \"" + at + c.source +
                    "\", a file this conversion reads: the folder \"" + at +
                    "\" cannot be listed (Permission denied) to tell \"" + c.source + "\" from \"" + c.target +
                    "\", which a file system that ignores letter case takes for one name (give the folder read "
                    "permission, or choose a name that differs by more than letter case); nothing is written.\n";
      if (outcome == converted) {
        EXPECT_NE(read_whole_file(at + c.target).find(project ? "TCGA" : "h30"), std::string::npos);
      } else {
        EXPECT_NE(log.find(refused), std::string::npos) << log;
        EXPECT_EQ(read_whole_file(at + "other.phy"), "another file\n");
      }
      EXPECT_EQ(read_whole_file(at + stored), source_text);
      std::vector<std::string> left = {"Kavrelin_log.txt", stored, "other.phy"};
      std::sort(left.begin(), left.end());
      EXPECT_EQ(files_in(at), left);
      for (const std::string& name : left) fs::remove(at + name);
    }
  }
}

// A run of a project in such a folder, by a member: its result folder
// cannot be opened to be held and locked, and the project is not run,
// stderr saying so with the system's words; the result folder the run made
// goes again, one that stood stays as it was. The superuser runs it.
TEST_P(FuseMounts, ARunInAFolderTheUserMayNotListLeavesNothing) {
  if (std::string(GetParam()) != "exfat") GTEST_SKIP() << "the mount option of exfat-fuse";
  const std::string at = unlisted_mount();
  if (at.empty()) return;
  const std::string project = at + "p.kzp", folder = at + "p.res/";
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1; });
  write_run_file({dir, "use_interf_settings", project, "0", "0", "end"});
  const struct {
    const char* why;
    bool standing;  // the result folder stands before the run, with a file in it
  } cases[] = {
      {"the result folder made by the run", false},
      {"a result folder that stood", true},
  };
  for (const auto& c : cases) {
    for (const bool superuser : {false, true}) {
      SCOPED_TRACE(std::string(c.why) + (superuser ? ", run by the superuser" : ", run by a member"));
      TempFolder::write(project, kavr_test::three_lakes_project());
      if (c.standing) {
        fs::create_directory(folder);
        TempFolder::write(folder + "notes.txt", "mine\n");
      }
      EXPECT_EQ(superuser ? run() : run_as_member(), superuser ? 0 : 1) << err();
      if (superuser) {
        EXPECT_TRUE(fs::exists(folder + "p.htm")) << err();
      } else {
        EXPECT_EQ(err(), "Kavrelin: the result folder \"" + folder + "\" cannot be opened (Permission denied): the "
                         "project \"" + project + "\" is not run\n"
                         "kavrcore: not every project of \"" + dir + "kav_run.txt\" ran\n");
        const std::vector<std::string> left = c.standing ? std::vector<std::string>{"p.kzp", "p.res"}
                                                         : std::vector<std::string>{"p.kzp"};
        EXPECT_EQ(files_in(at), left);
        if (c.standing) {
          EXPECT_EQ(files_in(folder), std::vector<std::string>{"notes.txt"});
        }
      }
      fs::remove_all(folder);
      fs::remove(project);
    }
  }
}

// The exFAT file system at the mount point A, bound again at B, its folder
// "D" bound as "bnd" through the spelling "d", then a later bind mount of "D"
// over A: A now shows "D". The folder that holds "D" is looked for through a
// mount that shows it (B), not through A, whose path leads into the later
// mount: a conversion from B/D/Mine.kzp into bnd/Mine.kzp is refused, as is
// one from a bind mount of the file itself into B/D/mine.kzp. Once B is let
// go of, no mount shows that folder: bnd/Mine.kzp into A/Mine.kzp (the same
// file) is refused as the rule cannot tell. Each run by a user who is not
// the superuser and by the superuser, the project byte for byte.
TEST_P(FuseMounts, ACoveringMountHidesNoSource) {
  if (std::string(GetParam()) != "exfat") GTEST_SKIP() << "the case of a folder that ignores letter case";
  const std::string lakes = kavr_test::three_lakes_project();
  fs::create_directory(on_mount("D"));
  TempFolder::write(on_mount("D/Mine.kzp"), lakes);
  auto again = std::make_unique<BindMount>(mount_point(), dir + "B");
  const BindMount bound(on_mount("d"), dir + "bnd");
  const BindMount file(on_mount("D/Mine.kzp"), dir + "file.kzp", true);
  const BindMount covering(on_mount("D"), mount_point());
  ASSERT_TRUE(again->bound() && bound.bound() && file.bound() && covering.bound());
  ASSERT_TRUE(fs::exists(on_mount("Mine.kzp"))) << "the later mount shows \"D\" at A";
  const struct {
    std::string source, target;
    const char* why;
    bool mounted_again;  // B stays
  } cases[] = {
      {dir + "B/D/Mine.kzp", dir + "bnd/Mine.kzp", "through a folder bound in other case", true},
      {dir + "file.kzp", dir + "B/D/mine.kzp", "from a bind mount of the file itself", true},
      {dir + "bnd/Mine.kzp", on_mount("Mine.kzp"), "no mount shows the folder that holds \"D\"", false},
  };
  for (const auto& c : cases) {
    if (!c.mounted_again) again.reset();
    for (const bool superuser : {false, true}) {
      SCOPED_TRACE(std::string(c.why) + (superuser ? ", run by the superuser" : ""));
      write_run_file({dir, "translate", "Kavrelin", "Phylip", c.source, c.target});
      EXPECT_EQ(superuser ? run() : run_as_user(), 1) << err();
      const std::string log = read_whole_file(c.source.substr(0, c.source.find_last_of('/') + 1) + "Kavrelin_log.txt");
      const std::string refused =
          c.mounted_again ? "\tError: the target \"" + c.target + "\" is a file this conversion reads; nothing is "
                            "written.\n"
                          : "\tError: the target \"" + c.target + "\" may be \"" + c.source +
                                "\", a file this conversion reads: no mount shows the folder that holds \"d\" and "
                                "\"D\", to tell them apart; nothing is written.\n";
      EXPECT_NE(log.find(refused), std::string::npos) << log;
      // Each spelling through FUSE keeps the bytes it last read.
      for (const std::string& name : {on_mount("Mine.kzp"), c.source, c.target}) {
        platform::forget_cached(name);
        EXPECT_EQ(read_whole_file(name), lakes) << name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Mounts, FuseMounts, ::testing::Values("ntfs", "exfat"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
