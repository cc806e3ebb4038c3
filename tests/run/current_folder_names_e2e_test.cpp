// End to end: the files a run writes by a name of its own into the current
// folder, a folder shared with a group ("ssOutput.txt" of the summary
// statistics, the fit log "glob_res.xl", explore's "samples.txt" and
// "groups.txt"; explore's "kav_pro.txt" of the core folder, here the same
// folder), and the definitions "ssdefs.txt" it reads there. A pipe at a name
// is never opened: the run ends (a timeout would end a run that waits) with
// a sentence naming the file, said once however many samples or passes meet
// the name, and a last line naming it (exit status 1). A third member's link
// and another user's file with a second name are never written through: the
// run says so, and the file they lead to stays byte for byte.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>

#include "settings/settings.h"
#include "support/kavrcore_folder.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/translation.h"

namespace fs = std::filesystem;
using kavr_test::contains;
using kavr_test::count_of;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

namespace {

constexpr uid_t kFolderOwner = 4243;
constexpr uid_t kThirdMember = 4245;
const char* const kVictimText = "the runner's own file: never written\n";
const char* const kTheirText = "another member's file: never written\n";

// The core folder, also the current folder of the runs: as the superuser, the
// folder owner's, open to all, the runs those of the unprivileged runner.
class CurrentFolderNames : public ::testing::Test, public ProgramFolder {
 protected:
  void SetUp() override {
    fs::create_directories(elsewhere());
    write_settings(dir + "statistics.kzs", [](settings& s) { s.TaskNumber = STANDARD_INDICES_TASK; });
    write_settings(dir + "spatial.kzs", [](settings& s) {
      s.TaskNumber = MISMATCH_TASK;
      s.MismatchSpatialExp = 1;
      s.NumBootExpDem = 0;
    });
    project("dna_coasts");
    if (!privileged()) return;
    for (const std::string& folder : {dir, dir + "projects/"}) {
      ASSERT_EQ(::chown(folder.c_str(), kFolderOwner, kFolderOwner), 0);
      ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    }
  }
  static bool privileged() { return ::geteuid() == 0; }
  std::string elsewhere() const { return dir + "elsewhere/"; }
  std::string victim() const { return elsewhere() + "victim.txt"; }
  std::string theirs() const { return elsewhere() + "theirs.txt"; }

  static bool statistics(const std::string& name) { return name == "ssOutput.txt" || name == "ssdefs.txt"; }

  // The run file of the run that writes (or reads) `name`: the summary
  // statistics, the spatial-expansion fit, or explore.
  void write_run_file_for(const std::string& name) const {
    const std::string project = dir + "projects/dna_coasts.kzp";
    if (statistics(name))
      write_run_file({dir, "use_spe_settings", dir + "statistics.kzs", project, "0", "0", "end"});
    else if (name == "glob_res.xl")
      write_run_file({dir, "use_spe_settings", dir + "spatial.kzs", project, "0", "0", "end"});
    else
      write_run_file({dir, "explore", project, "0", "0", "end"});
  }

  // That run's exit status, within a minute.
  int run_for(const std::string& name) const {
    write_run_file_for(name);
    const std::string options = statistics(name) ? "--summary-statistics" : "";
    if (!privileged()) return run("timeout 60", "", options);
    return run_in_child("timeout 60", become_unprivileged, reachable_program(), options);
  }

  // `name` as the sentences show it.
  std::string shown(const std::string& name) const { return name == "kav_pro.txt" ? dir + name : name; }

  // The sentence that names `name` left alone for `why`.
  std::string sentence(const std::string& name, const std::string& why) const {
    if (name == "ssOutput.txt") return "cannot write the summary statistics into \"ssOutput.txt\": " + why;
    if (name == "glob_res.xl") return "The fit log \"glob_res.xl\" of the current folder is not written: " + why;
    if (name == "kav_pro.txt") return "The explore file \"" + shown(name) + "\" is not written: " + why;
    return "The explore file \"" + name + "\" of the current folder is not written: " + why;
  }
};

TEST_F(CurrentFolderNames, APipeALinkOrAnotherUsersHardLinkIsLeftAloneAndSaid) {
  const std::string link_words = "a link has its name, which is never followed there";
  const std::string hard_link_words = "it is a file of the user " + std::to_string(kThirdMember) +
                                      " with other names (a hard link), which is written through only where its "
                                      "owner is the user who runs this";
  for (const std::string name :
       {"ssOutput.txt", "glob_res.xl", "samples.txt", "groups.txt", "kav_pro.txt", "ssdefs.txt"}) {
    const bool read = name == "ssdefs.txt";
    TempFolder::write(dir + "ssdefs.txt", "MEAN_K\n");
    if (privileged()) {
      ASSERT_EQ(::chmod((dir + "ssdefs.txt").c_str(), 0644), 0);
    }
    // Where nothing stands, the run makes the file: the rows below are no
    // runs that never come near the name.
    if (!read) {
      SCOPED_TRACE(name + ", nothing there");
      fs::remove(dir + name);
      EXPECT_EQ(run_for(name), 0) << err();
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + name))) << err();
      fs::remove(dir + name);
    }

    for (const std::string entry : {"pipe", "third member's link", "other user's hard link"}) {
      SCOPED_TRACE(name + ", " + entry);
      // Read through a link as any file the user names is.
      if (read && entry != "pipe") continue;
      if (entry != "pipe" && !privileged()) {
        std::cout << "another user's link or file needs the superuser: not tried\n";
        continue;
      }
      TempFolder::write(victim(), kVictimText);
      TempFolder::write(theirs(), kTheirText);
      if (privileged()) {
        ASSERT_EQ(::chown(victim().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(victim().c_str(), 0600), 0);
        ASSERT_EQ(::chown(theirs().c_str(), kThirdMember, kThirdMember), 0);
        ASSERT_EQ(::chmod(theirs().c_str(), 0666), 0);
      }
      const std::string at = dir + name;
      fs::remove(at);
      if (entry == "pipe") {
        ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
      } else if (entry == "third member's link") {
        fs::create_symlink(victim(), at);
        ASSERT_EQ(::lchown(at.c_str(), kThirdMember, kThirdMember), 0);
      } else {
        fs::create_hard_link(theirs(), at);
      }
      const int status = run_for(name);
      EXPECT_NE(status, 124) << "the run waited on the pipe";
      // Definitions left unread choose no statistic and fail the run, which
      // goes on; so does a file left unwritten, and an explore that cannot
      // write one of its files fails its project too.
      EXPECT_EQ(status, 1) << err();
      const bool explore = name != "ssOutput.txt" && name != "glob_res.xl" && !read;
      const std::string why = entry == "pipe" ? "a pipe or a device has its name"
                              : entry == "third member's link" ? link_words
                                                               : hard_link_words;
      const std::string said = read ? "Error in \"ssdefs.txt\": not a regular file but a pipe, a device or a folder"
                                    : sentence(name, why);
      // Once, though the fit meets its log at each of the project's samples
      // and a failed explore writes "error" into "kav_pro.txt".
      EXPECT_EQ(count_of(err(), said), 1) << err();
      // The summary statistics are written once the log is closed.
      if (!read && name != "ssOutput.txt") {
        EXPECT_EQ(count_of(log_of("dna_coasts"), said), 1) << log_of("dna_coasts");
      }
      if (!read) {
        EXPECT_TRUE(err().ends_with("\nkavrcore: not every file was written: \"" + shown(name) + "\"\n")) << err();
        EXPECT_EQ(contains(err(), "not every project"), explore) << err();
      }
      if (entry == "pipe") expect_golden(err(), "current_folder_pipe_" + name + ".err");
      EXPECT_EQ(entry == "pipe", fs::is_fifo(fs::symlink_status(at)));
      EXPECT_EQ(entry == "third member's link", fs::is_symlink(fs::symlink_status(at)));
      EXPECT_EQ(read_whole_file(victim()), kVictimText);
      EXPECT_EQ(read_whole_file(theirs()), kTheirText);
      fs::remove(at);
    }
  }
}

// The keyword of "glbstreams.txt" that asks for the batch summary `name`
// (appended to, rewritten, or emptied and then appended to); empty for a
// name of another kind.
std::string summary_keyword(const std::string& name) {
  if (name == "gen_div.sum") return "_GENE_DIVERSITY_";
  if (name == "only_mismatch_sp.txt") return "_MISMATCH_";
  if (name == "l_d_val.sum") return "_LINKAGE_DISEQUILIBRIUM_";
  return {};
}

// A file of such a name that the run reads (a project saved under it, the
// settings, an external file the project names, also one an explored project
// names or one whose name a run refuses, a conversion's source, a Quenzal
// source's distance file) is left byte for byte, not written: the sentence
// names it and what the run reads it as (an external file with the
// project's line that names it), once, and the last line names the file
// (exit status 1); an explore that cannot write its file fails its project.
// So is a batch summary of that name in the batch folder (here the current
// folder), and a conversion's log. A project later in the run file counts
// from the start: the summaries open, and the first project writes its seed,
// before it is run. A conversion never clears such a file as a temporary
// file a killed one left: its log says so, and it takes other names.
TEST_F(CurrentFolderNames, AFileTheRunReadsIsNeverWrittenOverByOneOfTheseNames) {
  TempFolder::write(dir + "ssdefs.txt", "MEAN_K\n");
  const std::string coasts = read_whole_file(dir + "projects/dna_coasts.kzp");
  const std::string lakes = kavr_test::three_lakes_project();
  const std::string inline_data = " SampleData={\n h1 2 ACGT\n h2 1 ACGA\n }\n";
  const std::string extern_data = " h1 2 ACGT\n h2 1 ACGA\n";
  const std::string genepop = "two lakes\nLoc1\nPop\nnorth1, 0101\nnorth2, 0102\nPop\nsouth1, 0202\n";
  const std::string matrix = "h1 h2 h3\n0\n1 0\n2 1 0\n";
  const std::string settings_text = read_whole_file(dir + "statistics.kzs");
  const std::string spe = dir + "statistics.kzs";
  const std::string coasts_path = dir + "projects/dna_coasts.kzp";
  const std::string quenzal_set = dir + "groups.grp";
  const std::vector<std::string> quenzal = {dir, "translate", "Quenzal", "Kavrelin", quenzal_set, dir + "t.kzp"};
  const auto with = [](std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  const struct {
    const char* name;
    const char* as;     // what the run reads it as
    std::string text;   // what it holds
    std::vector<std::string> run_file;
    const char* target_holds = "ACGA";  // a conversion's: what its target holds ("": it fails)
  } rows[] = {
      {"randseed.txt", "the project file", coasts,
       {dir, "use_spe_settings", dir + "statistics.kzs", dir + "randseed.txt", "0", "0", "end"}},
      {"randseed.txt", "the settings file", settings_text,
       {dir, "use_spe_settings", dir + "randseed.txt", dir + "projects/dna_coasts.kzp", "0", "0", "end"}},
      {"randseed.txt", "the external file", extern_data,
       {dir, "use_spe_settings", dir + "statistics.kzs", dir + "lakes.kzp", "0", "0", "end"}},
      {"randseed.txt", "the external file", extern_data, {dir, "explore", dir + "lakes.kzp", "0", "0", "end"}},
      {"randseed.txt", "the source", lakes, {dir, "translate", "Kavrelin", "Mega", dir + "randseed.txt", dir + "t.meg"}},
      {"samples.txt", "the project file", coasts, {dir, "explore", dir + "samples.txt", "0", "0", "end"}},
      {"samples.txt", "the external file", extern_data, {dir, "explore", dir + "lakes.kzp", "0", "0", "end"}},
      {"groups.txt", "the project file", coasts, {dir, "explore", dir + "groups.txt", "0", "0", "end"}},
      {"kav_pro.txt", "the project file", coasts, {dir, "explore", dir + "kav_pro.txt", "0", "0", "end"}},
      {"ssOutput.txt", "the project file", coasts,
       {dir, "use_spe_settings", dir + "statistics.kzs", dir + "ssOutput.txt", "0", "0", "end"}},
      {"glob_res.xl", "the project file", coasts,
       {dir, "use_spe_settings", dir + "spatial.kzs", dir + "glob_res.xl", "0", "0", "end"}},
      {"randseed.txt", "the project file", coasts,
       {dir, "use_spe_settings", spe, coasts_path, "0", "0", dir + "randseed.txt", "0", "0", "end"}},
      {"gen_div.sum", "the project file", coasts, {dir, "use_spe_settings", spe, dir + "gen_div.sum", "0", "0", "end"}},
      {"only_mismatch_sp.txt", "the project file", coasts,
       {dir, "use_spe_settings", spe, coasts_path, "0", "0", dir + "only_mismatch_sp.txt", "0", "0", "end"}},
      {"l_d_val.sum", "the settings file", settings_text,
       {dir, "use_spe_settings", dir + "l_d_val.sum", coasts_path, "0", "0", "end"}},
      {"gen_div.sum", "the settings file", settings_text,
       {dir, "use_spe_settings", dir + "gen_div.sum", coasts_path, "0", "0", "end"}},
      {"only_mismatch_sp.txt", "the external file", extern_data,
       {dir, "use_spe_settings", spe, coasts_path, "0", "0", dir + "lakes.kzp", "0", "0", "end"}},
      {"gen_div.sum", "the external file", extern_data,
       {dir, "use_spe_settings", spe, dir + "lakes.kzp", "0", "0", "end"}},
      {"l_d_val.sum", "the source", lakes, {dir, "translate", "Kavrelin", "Mega", dir + "l_d_val.sum", dir + "t.meg"}},
      // The conversion's own names, the log beside its source and the
      // temporary files of the core folder: the project names its log,
      // which a run refuses at that line, and so does the conversion.
      {"Kavrelin_log.txt", "the external file", extern_data,
       {dir, "translate", "Kavrelin", "Mega", dir + "lakes.kzp", dir + "t.meg"}, ""},
      {"Kavrelin_log.txt", "the distance-matrix file", matrix, with(quenzal, {dir + "Kavrelin_log.txt", dir + "Sw"}),
       "Swpop1"},
      {"trans_out.txt", "the source", genepop,
       {dir, "translate", "Genepop", "Kavrelin", dir + "trans_out.txt", dir + "t.kzp", "1"}, "north1"},
      {"trans_out.txt", "the external file", extern_data,
       {dir, "translate", "Kavrelin", "Mega", dir + "lakes.kzp", dir + "t.meg"}},
      {"dum_kav.kzp", "the source", lakes, {dir, "translate", "Kavrelin", "Mega", dir + "dum_kav.kzp", dir + "t.meg"}},
      {"dum_kav.kzp", "the distance-matrix file", matrix, with(quenzal, {dir + "dum_kav.kzp", dir + "Sw"}), "Swpop1"},
      // The name of the new file a conversion writes beside its target.
      {".t.meg.kavr-new", "the external file", extern_data,
       {dir, "translate", "Kavrelin", "Mega", dir + "lakes.kzp", dir + "t.meg"}},
  };
  TempFolder::write(quenzal_set, "2 two regions\npop1 pop2\npop3\n");
  TempFolder::write(dir + "Swpop1.pop", "3 north\nh1 2\nh2 1\n");
  TempFolder::write(dir + "Swpop2.pop", "2 south\nh1 1\nh3 1\n");
  TempFolder::write(dir + "Swpop3.pop", "1 east\nh2 1\n");
  for (const auto& row : rows) {
    const std::string at = dir + row.name;
    SCOPED_TRACE(std::string(row.name) + " as " + row.as);
    TempFolder::write(at, row.text);
    // The runner's own, which nothing but the rule keeps it from writing.
    if (privileged()) {
      ASSERT_EQ(::chown(at.c_str(), kNobody, kNobody), 0);
    }
    std::string naming = lakes;
    naming.replace(naming.find(inline_data), inline_data.size(),
                   " SampleData= EXTERN \"" + std::string(row.name) + "\"\n");
    TempFolder::write(dir + "lakes.kzp", naming);
    const std::string naming_line =
        std::to_string(std::count(naming.begin(), naming.begin() + static_cast<long>(naming.find("EXTERN")), '\n') + 1);
    write_run_file(row.run_file);
    const std::string keyword = summary_keyword(row.name);
    if (!keyword.empty()) TempFolder::write(dir + "glbstreams.txt", dir + "\n" + keyword + "\n");
    const std::string options = std::string(row.name) == "ssOutput.txt" ? "--summary-statistics" : "";
    const int status = privileged() ? run_in_child("timeout 60", become_unprivileged, reachable_program(), options)
                                    : run("timeout 60", "", options);
    const std::string mode = row.run_file[1];
    const bool conversion = mode == "translate";
    const bool external = std::string(row.as) == "the external file";
    const std::string read = std::string("it is ") + row.as + " \"" + at + "\"" +
                             (external ? " named on line " + naming_line + " of \"" + dir + "lakes.kzp\"" : "") +
                             ", which this run reads";
    const bool temporary = std::string(row.name) == "trans_out.txt" || std::string(row.name) == "dum_kav.kzp";
    // Passed over in silence: the new file takes the next name, and the target is written.
    const bool beside_target = std::string(row.name).ends_with(".kavr-new");
    const std::string said =
        std::string(row.name) == "randseed.txt"
            ? "The seed file \"randseed.txt\" of the current folder is not written: " + read
        : std::string(row.name) == "Kavrelin_log.txt"
            ? "Unable to open the log file \"" + at + "\": " + read + ": the reports of this project are not written"
        : temporary ? "\tThe file \"" + at + "\" is no temporary file left by a conversion, though it has the name of "
                      "one: " + read + ". It stays as it is, and this conversion takes other names.\n"
        : !keyword.empty() ? "The batch summary file \"" + at + "\" cannot be written: " + read + ": rows are lost"
                           : sentence(row.name, read);
    EXPECT_EQ(read_whole_file(at), row.text);
    if (!beside_target) {
      EXPECT_EQ(count_of(temporary ? read_whole_file(dir + "Kavrelin_log.txt") : err(), said), 1) << err();
    }
    // A conversion answers for its target alone.
    const std::string target = conversion ? row.run_file[5] : std::string();
    EXPECT_EQ(status, conversion && *row.target_holds != '\0' ? 0 : 1) << err();
    if (conversion) {
      if (*row.target_holds != '\0') {
        EXPECT_TRUE(contains(read_whole_file(target), row.target_holds)) << err();
      } else {
        EXPECT_FALSE(fs::exists(target));
      }
      // The temporary files went with the conversion; the names it took instead too.
      for (const std::string& name : kavr_test::files_in(dir))
        EXPECT_TRUE(name == row.name || (!name.starts_with("dum_kav") && !name.starts_with("trans_out") &&
                                         !name.starts_with(".t.meg.kavr-new")))
            << name;
    } else {
      const std::string last = keyword.empty() ? "file was written: \"" + shown(row.name)
                                               : "batch summary was written: \"" + at;
      EXPECT_TRUE(err().ends_with("\nkavrcore: not every " + last + "\"\n")) << err();
      // An explore fails where its own file is not written.
      const bool explore_fails = mode == "explore" && std::string(row.name) != "randseed.txt";
      EXPECT_EQ(contains(err(), "not every project"), explore_fails) << err();
    }
    if (std::string(row.name) == "Kavrelin_log.txt" && external) {
      EXPECT_TRUE(contains(err(), "error in \"" + dir + "lakes.kzp\", line " + naming_line +
                                      ": the external file \"Kavrelin_log.txt\" bears the name of a file that the run "
                                      "writes into the result folder: rename the file.\n"))
          << err();
    }
    for (const std::string& gone : {at, dir + "t.meg", dir + "t.kzp", dir + "kav_pro.txt", dir + "samples.txt",
                                    dir + "groups.txt", dir + "glbstreams.txt", dir + "Kavrelin_log.txt"})
      fs::remove(gone);
    // The other summaries the keyword asked for.
    for (const auto& entry : fs::directory_iterator(dir))
      if (const std::string name = entry.path().filename().string();
          name.ends_with(".sum") || name == "only_mismatch_sp.txt")
        fs::remove(entry.path());
  }
}

// A current folder its users may write but not list (mode 0333; the runner
// is no superuser, whom no mode binds) still gets every file a run writes
// there by name, as one they may list does; so does a project's folder of
// that mode its result folder.
TEST_F(CurrentFolderNames, AFolderThatCanBeWrittenButNotListedGetsItsFiles) {
  TempFolder::write(dir + "ssdefs.txt", "MEAN_K\n");
  ASSERT_EQ(::chmod((dir + "ssdefs.txt").c_str(), 0644), 0);
  const std::vector<std::vector<std::string>> runs = {
      {"ssOutput.txt"}, {"glob_res.xl"}, {"samples.txt", "groups.txt", "kav_pro.txt"}};
  for (const std::vector<std::string>& files : runs) {
    SCOPED_TRACE(files.front());
    write_run_file_for(files.front());
    for (const std::string& folder : {dir, dir + "projects/"}) ASSERT_EQ(::chmod(folder.c_str(), 0333), 0);
    const int status = run_for(files.front());
    // Listed again, for the checks and the folders' removal.
    for (const std::string& folder : {dir, dir + "projects/"}) ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_EQ(status, 0) << err();
    for (const std::string& name : files) {
      std::error_code ec;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + name))) << name << ": " << err();
      EXPECT_GT(fs::file_size(dir + name, ec), 0u) << name;
    }
  }
  EXPECT_EQ(read_whole_file(dir + "ssOutput.txt"), "\tmean_K\t\n\t1.66667\t\n");
}

// Summary statistics that the file-size limit stops: named once with the
// system's words, and the run ends naming the file (status 1), though its
// project ran.
TEST_F(CurrentFolderNames, SummaryStatisticsPastTheFileSizeLimitAreNamed) {
  constexpr rlim_t kLimit = 1 << 20;
  TempFolder::write(dir + "ssdefs.txt", "MEAN_K\n");
  TempFolder::write(dir + "ssOutput.txt", std::string(kLimit, 'x'));
  write_run_file_for("ssOutput.txt");
  EXPECT_EQ(run_limited(RLIMIT_FSIZE, kLimit, "", "--summary-statistics"), 1) << err();
  EXPECT_EQ(count_of(err(), "cannot write the summary statistics into \"ssOutput.txt\" (File too large)"), 1) << err();
  EXPECT_TRUE(err().ends_with("\nkavrcore: not every file was written: \"ssOutput.txt\"\n")) << err();
  EXPECT_FALSE(contains(err(), "not every project")) << err();
  EXPECT_EQ(fs::file_size(dir + "ssOutput.txt"), kLimit);
}

}  // namespace
