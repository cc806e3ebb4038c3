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
// case is refused on exFAT, while on NTFS such names are two files.
#include <gtest/gtest.h>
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
  void TearDown() override { mount_.reset(); }

  std::string on_mount(const std::string& name) const { return mount_->point() + name; }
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

// A bind mount of the folder `folder` at `point`, let go of when it goes.
class BindMount {
 public:
  BindMount(const std::string& folder, const std::string& point) : point_(point) {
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
      std::sort(left.begin(), left.end());
      EXPECT_EQ(files_in(stored_folder), left);
      for (const std::string& name : {c.stored, std::string("p.kzp")}) fs::remove(on_mount(name));
      fs::remove(log_folder + "Kavrelin_log.txt");
    }
  }
}

// A run whose project names two EXTERN files, "x.txt" and "P.RES/x.txt",
// where the result folder "p.res" stores the second: on exFAT the copy of
// the first would be written onto the second, a file the project reads,
// and deleted with the copies at the end. The run refuses it, both files
// byte for byte.
TEST_P(FuseMounts, ACopyOntoAnExternFileSpeltOtherwiseIsRefused) {
  if (std::string(GetParam()) != "exfat") GTEST_SKIP() << "ntfs-3g tells letter case apart";
  const std::string project = on_mount("p.kzp");
  TempFolder::write(project,
                    "[Profile]\n NbSamples=2\n GenotypicData=0\n DataType=DNA\n LocusSeparator=NONE\n[Data]\n"
                    " [[Samples]]\n SampleName=\"north\"\n SampleSize=3\n SampleData=EXTERN \"x.txt\"\n"
                    " SampleName=\"south\"\n SampleSize=3\n SampleData=EXTERN \"P.RES/x.txt\"\n");
  fs::create_directory(on_mount("p.res"));
  const std::string north = "h1 2 ACGT\nh2 1 ACGA\n", south = "h1 1 ACGT\nh3 2 TCGA\n";
  TempFolder::write(on_mount("x.txt"), north);
  TempFolder::write(on_mount("p.res/x.txt"), south);
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1; });
  hand_to_unprivileged();
  write_run_file({dir, "use_interf_settings", project, "0", "0", "end"});
  EXPECT_EQ(run_as_user(), 1) << err();
  EXPECT_NE(err().find("would be written onto \"" + on_mount("P.RES/x.txt") + "\", a file the project reads"),
            std::string::npos)
      << err();
  EXPECT_EQ(read_whole_file(on_mount("x.txt")), north);
  EXPECT_EQ(read_whole_file(on_mount("p.res/x.txt")), south);
}

INSTANTIATE_TEST_SUITE_P(Mounts, FuseMounts, ::testing::Values("ntfs", "exfat"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
