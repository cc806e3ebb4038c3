// The words of a failure, each true, end to end with kavrcore: every file a
// run could not write completely is named with the errno of its first failed
// write (a disk that fills up, on tmpfs, ext4 and NTFS; a file system that
// turns read-only), and so is a copy a conversion cannot make; a file system
// read-only from the start is said to be so, not taken for the user's
// permission; and the control bytes in what a failed conversion's line on
// stderr quotes are shown escaped, never sent to the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"
#include "support/kavrcore_folder.h"
#include "support/temp_folder.h"
#include "support/test_mounts.h"

namespace fs = std::filesystem;
using kavr_test::FuseMount;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;
using kavr_test::TestMount;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines of `text` that hold `words`.
std::vector<std::string> lines_holding(const std::string& text, const std::string& words) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find(words) != std::string::npos) lines.push_back(line);
  return lines;
}

// The control bytes of `text` other than its line ends, shown as numbers.
std::string control_bytes_in(const std::string& text) {
  std::string found;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) < 32 && c != '\n') || c == '\x7f')
      found += " " + std::to_string(static_cast<unsigned char>(c));
  return found;
}

// A file system of the kind `kind` mounted in `folder` for a test: tmpfs or
// ext4 (TestMount) at `name`, or NTFS through FUSE at "ntfs".
struct Mounted {
  std::unique_ptr<TestMount> local;
  std::unique_ptr<FuseMount> fuse;
  Mounted(const std::string& folder, const std::string& kind, const std::string& name) {
    if (kind == "ntfs")
      fuse = std::make_unique<FuseMount>(folder, kind);
    else
      local = std::make_unique<TestMount>(folder, kind, name);
  }
  const std::string& point() const { return local ? local->point() : fuse->point(); }
  const std::string& why_not() const { return local ? local->why_not() : fuse->why_not(); }
};

class FailureWords : public ::testing::Test, public ProgramFolder {
 protected:
  std::string pause() const { return dir + "paused"; }
  // The shim's pause at the first write of a buffer holding `text`, renames
  // and second names as the file system gives them.
  std::string paused_at(const std::string& text) const {
    return shim_environment("KAVR_SHIM_RENAMES=all KAVR_SHIM_PAUSE_FILE='" + pause() + "' KAVR_SHIM_PAUSE_AT='" + text +
                            "'");
  }
};

// A run whose disk fills up, or whose file system turns read-only, right
// after it opened its page: the page and every other file it names on stderr
// as not written completely are named with the errno of the write that
// failed first, on every file system, the page with where the page of the
// earlier run is kept, whole. A long write that failed leaves its
// stream nothing to try again at the close, which then tells nothing. Where
// the blocks are small (ext4 of 16 MB: 1 KB) the script and the log need
// room again after the page, and are named too.
TEST_F(FailureWords, AFileNotWrittenCompletelyIsNamedWithItsErrno) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs the superuser";
  const std::vector<std::string> page = {"dna_coasts.htm"};
  const std::vector<std::string> all = {"dna_coasts.htm", "dna_coasts.js", "Kavrelin_log.txt"};
  const struct {
    const char* kind;
    bool read_only;  // else full
    const char* reason;
    const std::vector<std::string>& named;  // at least
  } cases[] = {
      {"tmpfs", false, "No space left on device", page},
      {"ext4", false, "No space left on device", all},
      {"ntfs", false, "No space left on device", page},
      {"ext4", true, "Read-only file system", all},
  };
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1 | 2 | 4 | 1024; });
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.read_only ? ", turned read-only" : ", full"));
    const Mounted mount(dir, c.kind, "m" + std::to_string(++number));
    if (!mount.why_not().empty()) {
      std::cout << "[ NOTE     ] " << mount.why_not() << "\n";
      continue;
    }
    const std::string project = mount.point() + "dna_coasts.kzp";
    fs::copy_file(data_dir / "dna_coasts.kzp", project);
    const std::string folder = mount.point() + "dna_coasts.res/";
    write_run_file({dir, "use_interf_settings", project, "0", "0", "end"});
    ASSERT_EQ(run(), 0) << err();
    const std::string earlier = read_whole_file(folder + "dna_coasts.htm");
    EXPECT_EQ(run_paused(pause(),
                         [&] {
                           if (c.read_only)
                             EXPECT_TRUE(mount.local->turn_read_only());
                           else
                             EXPECT_TRUE(kavr_test::fill_up(mount.point()));
                         },
                         paused_at("RUN NUMBER")),
              1)
        << err();
    const std::vector<std::string> named = lines_holding(err(), "could not be written completely");
    const std::string kept = ": the page of the earlier run is kept in \"" + folder + "dna_coasts_previous.htm\"";
    for (const std::string& file : c.named) {
      const std::string line =
          file == "Kavrelin_log.txt"
              ? "Kavrelin: the log \"" + folder + file + "\" could not be written completely (" + c.reason + ")"
              : "Kavrelin: The file \"" + folder + file + "\" of the project \"" + project +
                    "\" could not be written completely (" + c.reason + ")" + (file == "dna_coasts.htm" ? kept : "");
      EXPECT_EQ(std::count(named.begin(), named.end(), line), 1) << file << "\n" << err();
    }
    for (const std::string& line : named) EXPECT_TRUE(contains(line, std::string(" (") + c.reason + ")")) << line;
    EXPECT_EQ(read_whole_file(folder + "dna_coasts_previous.htm"), earlier);
  }
}

// The names and contents of the files in `folder`, or of the file `folder`.
std::vector<std::pair<std::string, std::string>> contents_of(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> found;
  if (!fs::is_directory(folder)) return {{folder, read_whole_file(folder)}};
  for (const std::string& name : kavr_test::files_in(folder))
    found.emplace_back(name, fs::is_regular_file(folder + name) ? read_whole_file(folder + name) : "(no file)");
  return found;
}

// A result folder the run cannot write into, a file in its place, a folder
// the user may not write (a user who is not the superuser; no log there), a
// file system mounted read-only: stderr says that the log cannot be opened and that the
// project is not run, each with the errno, the exit status is 1, and what
// was there stays byte for byte. A pipe at the log's name, or at the frame
// page's (or the navigation script's, for a run that appends), is said as
// such before anything is computed, naming the file it stands for: the log's
// on stderr alone, the others' in the log too (which is all that changes).
TEST_F(FailureWords, AResultFolderThatCannotBeWrittenIsSaidWithItsErrno) {
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"a file in its place", "File exists"},
      {"a folder the user may not write", "Permission denied"},
      {"a read-only file system", "Read-only file system"},
      {"a pipe at the log's name", nullptr},
      {"a pipe at the frame page's name", nullptr},
      {"a pipe at the script's name, appending", nullptr},
  };
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1 | 1024; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kind = c.name;
    std::unique_ptr<TestMount> mount;
    std::string where = dir + "projects/";
    if (kind == "a read-only file system") {
      mount = std::make_unique<TestMount>(dir, "tmpfs", "ro");
      if (!mount->why_not().empty()) {
        std::cout << "[ NOTE     ] " << mount->why_not() << "\n";
        continue;
      }
      where = mount->point();
    }
    const std::string project = where + "dna_coasts.kzp";
    fs::copy_file(data_dir / "dna_coasts.kzp", project, fs::copy_options::overwrite_existing);
    const std::string folder = where + "dna_coasts.res/";
    fs::remove_all(folder);
    const bool appending = kind == "a pipe at the script's name, appending";
    write_run_file({dir, "use_interf_settings", project, appending ? "1" : "0", "0", "end"});
    if (kind == "a file in its place") {
      TempFolder::write(where + "dna_coasts.res", "in the way\n");
    } else {
      ASSERT_EQ(run(), 0) << err();
    }
    const std::string shown = kind == "a file in its place" ? where + "dna_coasts.res" : folder;
    // A log there would be written through its own permission.
    if (kind == "a folder the user may not write") fs::remove(folder + "Kavrelin_log.txt");
    const std::string piped = kind == "a pipe at the log's name"          ? folder + "Kavrelin_log.txt"
                              : kind == "a pipe at the frame page's name" ? folder + "dna_coasts_main.htm"
                              : appending                                 ? folder + "dna_coasts.js"
                                                                          : "";
    if (!piped.empty()) {
      fs::remove(piped);
      ASSERT_EQ(::mkfifo(piped.c_str(), 0600), 0);
    }
    auto before = contents_of(shown);
    int status = -1;
    if (kind == "a folder the user may not write") {
      if (::geteuid() == 0) hand_to_unprivileged();
      ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
      status = ::geteuid() == 0 ? run_in_child("", become_unprivileged, reachable_program()) : run();
      ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    } else {
      if (mount) {
        ASSERT_TRUE(mount->remount_read_only());
      }
      status = run();
    }
    EXPECT_EQ(status, 1) << err();
    if (kind == "a pipe at the log's name") {
      EXPECT_EQ(err(), "Kavrelin: the log \"" + piped + "\" of the project \"" + project +
                           "\" cannot be written: a pipe or a device has its name: the project is not run\n"
                           "kavrcore: not every project of \"" + dir + "kav_run.txt\" ran\n");
    } else if (!piped.empty()) {
      const std::string said = std::string(appending ? "The navigation script \"" : "The frame page \"") + piped +
                               "\" of the project \"" + project +
                               "\" cannot be written: a pipe or a device has its name: the project is not run\n";
      EXPECT_TRUE(contains(err(), "Kavrelin: " + said)) << err();
      const std::string log = read_whole_file(folder + "Kavrelin_log.txt");
      EXPECT_TRUE(contains(log, "\t" + said)) << log;
      EXPECT_FALSE(contains(log, "Reading Project")) << "nothing is computed\n" << log;
      for (auto& [name, text] : before)
        if (name == "Kavrelin_log.txt") text = log;
    } else {
      const std::string reason = std::string(" (") + c.reason + ")";
      EXPECT_TRUE(contains(err(), "Unable to open the log file \"" + folder + "Kavrelin_log.txt\"" + reason +
                                      ": the reports of this project are not written\n"))
          << err();
      EXPECT_TRUE(contains(err(), "Core Routine cannot write into the result folder \"" + folder + "\"" + reason +
                                      ": project \"" + project + "\" is not run\n"))
          << err();
    }
    EXPECT_EQ(contents_of(shown), before);
    if (!mount) fs::remove_all(where + "dna_coasts.res");
  }
}

// An alignment of 200 sequences of 400 sites: some 80 KB of project, so
// that a conversion into a project writes its new file in several steps.
std::string long_alignment() {
  std::string text = "200 400\n";
  for (int s = 0; s < 200; ++s) {
    std::string name = "seq" + std::to_string(s);
    name.resize(10, ' ');
    text += name;
    for (int site = 0; site < 400; ++site) text += "ACGT"[(s * 7 + site * site) % 4];
    text += "\n";
  }
  return text;
}

// A failed conversion says why on stderr in one line, with the errno of
// what it could not do: a core folder turned read-only while the target is
// written (ext4 meeting an error) leaves the run's copy of the project
// unmade; a target on a file system mounted read-only before the conversion
// is said to lie there, not to be this user's to write.
TEST_F(FailureWords, AFailedConversionGivesTheErrno) {
  const TestMount mount(dir, "ext4", "ext4");
  if (!mount.why_not().empty()) GTEST_SKIP() << mount.why_not();
  const TestMount read_only(dir, "tmpfs", "ro");
  ASSERT_EQ(read_only.why_not(), "");
  const std::string core = mount.point() + "core/";
  fs::create_directory(core);
  const std::string target = read_only.point() + "mine.kzp";
  TempFolder::write(target, "the user's own project\n");
  ASSERT_TRUE(read_only.remount_read_only());
  const std::string source = dir + "projects/long.phy";
  TempFolder::write(source, long_alignment());
  const std::string converted = dir + "projects/long.kzp";
  const std::string failed = "Kavrelin: the conversion of \"" + source + "\" into \"";

  write_run_file({core, "translate", "Phylip", "Kavrelin", source, converted});
  EXPECT_EQ(run_paused(pause(), [&] { EXPECT_TRUE(mount.turn_read_only()); },
                       shim_environment("KAVR_SHIM_PAUSE_FILE='" + pause() + "' KAVR_SHIM_PAUSE_AFTER=1000")),
            1);
  EXPECT_NE(err().find(failed + converted + "\" failed: error in \"" + core + "dum_kav.kzp\": the run's copy of the "
                       "project cannot be made (Read-only file system), so the project written is not checked.\n"),
            std::string::npos)
      << err();
  EXPECT_FALSE(fs::exists(converted));

  write_run_file({dir, "translate", "Phylip", "Kavrelin", source, target});
  EXPECT_EQ(run(), 1);
  EXPECT_NE(err().find(failed + target + "\" failed: the target \"" + target + "\" cannot be written: its file "
                       "system is read-only (Read-only file system).\n"),
            std::string::npos)
      << err();
  EXPECT_EQ(read_whole_file(target), "the user's own project\n");
}

// The names and values a failed conversion's line on stderr quotes come
// from files and run files: a NUL in a title, a carriage return (which
// would send the terminal back to the start of the line) or an escape
// sequence (which the terminal would carry out) in a name, both in the
// source's own path. They are shown escaped there; no control byte but the
// line end reaches the terminal.
TEST_F(FailureWords, ControlBytesOnStderrAreShownEscaped) {
  const std::string folder = dir + "projects/";
  const std::string missing = folder + "mis\r\x1bsing.gen";
  const struct {
    const char* what;
    std::string source;
    std::string text;  // of the source; none: it is missing
    std::string shown;
  } cases[] = {
      {"a NUL in the title", folder + "a.gen", std::string("ti\0tle\nLoc1\nPOP\nind1 , 0101\nind2 , 0102\n", 40),
       "error in \"" + folder + "a.gen\", line 1: the title \"ti\\x00tle\" holds a NUL byte, which ends the line's "
       "text in a project file; expected a title without a NUL byte.\n"},
      {"a carriage return in a name", folder + "b.gen", "title\nLoc1\nPOP\nin\rd1 , 0101\nind2 , 0102\n",
       "error in \"" + folder + "b.gen\", line 4: the name \"in\\rd1_1\" holds a carriage return, which ends a name "
       "in a project file; expected a name without a carriage return.\n"},
      {"an escape sequence in a name", folder + "c.gen", "title\nLoc1\nPOP\nin\x1b[2Jd#1 , 0101\nind2 , 0102\n",
       "error in \"" + folder + "c.gen\", line 4: the name \"in\\x1b[2Jd#1_1\" holds \"#\", which opens a comment "
       "in a project file; expected a name without \"#\".\n"},
      {"control bytes in the source's path", missing, "",
       "error in \"" + folder + "mis\\r\\x1bsing.gen\": the file cannot be opened.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.text.empty()) TempFolder::write(c.source, c.text);
    write_run_file({dir, "translate", "Genepop", "Kavrelin", c.source, folder + "out.kzp", "1"});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(control_bytes_in(err()), "") << err();
    EXPECT_NE(err().find(c.shown), std::string::npos) << err();
    EXPECT_NE(err().find("Kavrelin: the conversion of \""), std::string::npos) << err();
  }
}

}  // namespace
