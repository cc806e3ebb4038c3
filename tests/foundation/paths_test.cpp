// Tests of the core's file operations and of the result-file names.
#include "foundation/paths.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;
using kavr_test::TempFolder;

namespace {

struct NameCase { const char* path; const char* main_html; const char* log; };

TEST(Paths, ResultNamesFromProjectPath) {
  const NameCase cases[] = {
      // Only "/" separates: "\\" is a character of the file name, in every name built from it.
      {"D:\\data\\run.kzp", "D:\\data\\run.res/D:\\data\\run_main.htm", "D:\\data\\run.res/Kavrelin_log.txt"},
      {"/p/a\\b.kzp", "/p/a\\b.res/a\\b_main.htm", "/p/a\\b.res/Kavrelin_log.txt"},
      {"/p/x.v2\\run", "/p/x.res/x_main.htm", "/p/x.res/Kavrelin_log.txt"},
      {"D:/data/run.kzp", "D:/data/run.res/run_main.htm", "D:/data/run.res/Kavrelin_log.txt"},
      // The extension is cut as the run driver cuts it when it makes the folder.
      {"D:/data/my.kzp.old", "D:/data/my.kzp.res/my.kzp_main.htm", "D:/data/my.kzp.res/Kavrelin_log.txt"},
      {"D:/data/run.kzp.kzp", "D:/data/run.res/run_main.htm", "D:/data/run.res/Kavrelin_log.txt"},
      {"D:/data/list.kzb", "D:/data/list.res/list_main.htm", "D:/data/list.res/Kavrelin_log.txt"},
      {"D:/data/RUN.KZP", "D:/data/RUN.res/RUN_main.htm", "D:/data/RUN.res/Kavrelin_log.txt"},
      {"D:/data/run", "D:/data/run.res/run_main.htm", "D:/data/run.res/Kavrelin_log.txt"},
      {"run.kzp", "run.res/run_main.htm", "run.res/Kavrelin_log.txt"},
      {"/home/u/data\\sub/run.kzp", "/home/u/data\\sub/run.res/run_main.htm",
       "/home/u/data\\sub/run.res/Kavrelin_log.txt"},
      // ".kzp" in a folder name must not cut the path.
      {"D:/x.kzp files/a.kzp", "D:/x.kzp files/a.res/a_main.htm", "D:/x.kzp files/a.res/Kavrelin_log.txt"},
      {"D:/x.kzp files/b.kzp", "D:/x.kzp files/b.res/b_main.htm", "D:/x.kzp files/b.res/Kavrelin_log.txt"},
  };
  for (const auto& c : cases) {
    const my_string path(c.path);
    const my_string main_html = make_main_html_name(path);
    const my_string log = make_log_file_name(path);
    EXPECT_STREQ(main_html.text, c.main_html) << c.path;
    EXPECT_EQ(main_html.length, static_cast<int>(std::strlen(c.main_html))) << c.path;
    EXPECT_STREQ(log.text, c.log) << c.path;
    EXPECT_EQ(log.length, static_cast<int>(std::strlen(c.log))) << c.path;
    EXPECT_STREQ(path.text, c.path);  // the project path itself is left alone
  }
}

TEST(Paths, NamesTheRunWritesIntoTheResultFolder) {
  const struct {
    const char* project;
    const char* name;
    int written;
  } cases[] = {
      {"/d/p.kzp", "Kavrelin_log.txt", 1},
      {"/d/p.kzp", "./kavrelin_LOG.TXT", 1},
      {"/d/p.kzp", "p.htm", 1},
      {"/d/p.kzp", "P.js", 1},
      {"/d/p.kzp", "p_main.htm", 1},
      {"/d/p.kzp", "p_tree.htm", 1},
      {"/d/p.kzp", "p_previous.htm", 1},
      {"/d/p.kzp", "P_Previous_2.HTM", 1},
      {"/d/p.kzp", "p_previous_123456789.htm", 1},
      {"/d/p.kzp", ".p_previous.htm.kavr-new", 1},
      {"/d/p.kzp", ".P_previous_3.htm.KAVR-NEW", 1},
      {"/d/p.kzp", ".p.htm.kavr-new", 1},
      {"/d/p.kzp", ".P.HTM.kavr-new-2", 1},
      {"/d/p.kzp", ".p.htm.kavr4242_0", 1},
      {"/d/p.kzp", ".P.HTM.KAVR17_12", 1},
      {"/d/p.kzp", "p.vc", 1},
      {"/d/p.kzp", "p.kzp", 1},
      {"D:\\d\\p.kzp", "D:\\d\\p.htm", 1},
      {"/d/a\\b.kzp", "a\\b_main.htm", 1},
      {"/d/a\\b.kzp", "A\\B.KZP", 1},
      {"/d/p.kzp", "PhaseDistribution\\s1.txt", 1},
      {"/d/p.kzp", "ld_dis.xl", 1},
      {"/d/p.kzp", "PopNames.txt", 1},
      {"/d/p.kzp", "AllFreqLocus_12.txt", 1},
      {"/d/p.kzp", "PhaseDistribution/s1.txt", 1},
      {"/d/p.kzp", "PhaseDistribution", 1},
      {"/d/p.kzp", "tree-menu\\ftiens4.js", 1},
      {"/d/p.kzp", "sub//../tree-menu/ua.js", 0},
      // Names of other projects and ordinary data files.
      {"/d/p.kzp", "q.htm", 0},
      {"/d/a\\b.kzp", "b.htm", 0},
      {"/d/p.kzp", "p.txt", 0},
      {"/d/p.kzp", "ftiens4.js", 0},
      {"/d/p.kzp", "data/Kavrelin_log.txt", 0},
      {"/d/p.kzp", "AllFreqLocus_x.txt", 0},
      {"/d/p.kzp", "AllFreqLocus_.txt", 0},
      {"/d/p.kzp", "p_previous_1.htm", 0},
      {"/d/p.kzp", "p_previous_02.htm", 0},
      {"/d/p.kzp", "p_previous_.htm", 0},
      {"/d/p.kzp", "p_previous_2x.htm", 0},
      {"/d/p.kzp", "p_previous_1234567890.htm", 0},
      {"/d/p.kzp", "q_previous.htm", 0},
      {"/d/p.kzp", ".p.htm.kavr-new-1", 0},
      {"/d/p.kzp", ".p.htm.kavr-new-02", 0},
      {"/d/p.kzp", ".q.htm.kavr-new", 0},
      {"/d/p.kzp", ".p.htm.kavr4242_", 0},
      {"/d/p.kzp", ".p.htm.kavr_0", 0},
      {"/d/p.kzp", ".q.htm.kavr4242_0", 0},
      {"/d/p.kzp", "p_previous.htm.kavr-new", 0},
      {"/d/p.kzp", ".p_previous_02.htm.kavr-new", 0},
      {"/d/p.kzp", "", 0},
      {"/d/p.kzp", ".", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_run_output_name(c.project, c.name), c.written) << c.project << " " << c.name;
}

// EXTERN names, relative to the project's folder, that lead into its result
// folder to a file the run writes there.
TEST(Paths, NamesThatLeadToTheRunsOwnFiles) {
  const struct {
    const char* project;
    const char* name;
    int leads;
  } cases[] = {
      {"/d/lg.kzp", "lg.res/Kavrelin_log.txt", 1},
      {"/d/lg.kzp", "./LG.RES//kavrelin_log.txt", 1},
      {"/d/lg.kzp", "lg.res\\lg.htm", 1},
      {"/d/lg.kzp", "lg.res/lg_previous_3.htm", 1},
      {"/d/lg.kzp", "lg.res/lg.kzp", 1},
      {"/d/lg.kzp", "lg.res/PhaseDistribution/s1.txt", 1},
      {"/d/a\\b.kzp", "a\\b.res/a\\b.js", 1},
      // Other files of the result folder are the user's, read as they are.
      {"/d/lg.kzp", "lg.res/data.txt", 0},
      {"/d/lg.kzp", "lg.res/sub/Kavrelin_log.txt", 0},
      {"/d/lg.kzp", "lg.res", 0},
      {"/d/lg.kzp", "other.res/Kavrelin_log.txt", 0},
      {"/d/lg.kzp", "Kavrelin_log.txt", 0},
      {"/d/lg.kzp", "", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(leads_to_run_output(c.project, c.name), c.leads) << c.project << " " << c.name;
}

// EXTERN names judged by where they lead through links: into the result
// folder (itself, a sub-folder of it, a chain of links, a link to the file),
// to a file the run writes there, made yet or not, is run output; a user's
// own file there, or the run's names in another folder, are not.
TEST(Paths, NamesThatLeadToTheRunsOwnFilesThroughLinks) {
  TempFolder tmp;
  const std::string project = tmp.at("p.kzp");
  TempFolder::write(project, "");
  fs::create_directories(tmp.at("p.res/PhaseDistribution"));
  fs::create_directories(tmp.at("p.res/sub"));
  fs::create_directories(tmp.at("other"));
  for (const char* file : {"p.res/Kavrelin_log.txt", "p.res/mine.txt", "p.res/sub/Kavrelin_log.txt",
                           "other/Kavrelin_log.txt"})
    TempFolder::write(tmp.at(file), "x\n");
  fs::create_directory_symlink(tmp.at("p.res"), tmp.at("lnk"));
  fs::create_directory_symlink("lnk", tmp.at("chain"));
  fs::create_directory_symlink(tmp.at("p.res/PhaseDistribution"), tmp.at("phase"));
  fs::create_directory_symlink(tmp.at("p.res/sub"), tmp.at("sub"));
  fs::create_directory_symlink(tmp.at("other"), tmp.at("away"));
  fs::create_symlink(tmp.at("p.res/Kavrelin_log.txt"), tmp.at("mylog.txt"));
  fs::create_symlink(tmp.at("p.res/mine.txt"), tmp.at("mine.txt"));
  const struct {
    const char* name;
    int leads;
  } cases[] = {
      {"lnk/Kavrelin_log.txt", 1},
      {"./lnk//KAVRELIN_LOG.TXT", 1},
      {"lnk\\Kavrelin_log.txt", 1},
      {"lnk/AllFreqLocus_3.txt", 1},
      {"lnk/p_previous_4.htm", 1},
      {"lnk/p.kzp", 1},
      {"chain/p.htm", 1},
      {"phase/s1.txt", 1},
      {"lnk/sub/../Kavrelin_log.txt", 1},
      {"mylog.txt", 1},
      {"lnk/mine.txt", 0},
      {"mine.txt", 0},
      {"lnk/sub/Kavrelin_log.txt", 0},
      {"sub/Kavrelin_log.txt", 0},
      {"away/Kavrelin_log.txt", 0},
      {"lnk", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(leads_to_run_output(project.c_str(), c.name), c.leads) << c.name;
}

// The project file a run's copy comes from: beside the result folder that
// holds the copy, under the copy's name, when it is there.
TEST(Paths, RunCopySource) {
  TempFolder tmp;
  TempFolder::write(tmp.at("p.kzp"), "");
  fs::create_directories(tmp.at("p.res"));
  fs::create_directories(tmp.at("q.res"));
  EXPECT_EQ(run_copy_source(tmp.at("p.res/p.kzp")), tmp.at("p.kzp"));
  EXPECT_EQ(run_copy_source(tmp.at("p.res/q.kzp")), "") << "not the folder's project";
  EXPECT_EQ(run_copy_source(tmp.at("q.res/q.kzp")), "") << "no such project";
  EXPECT_EQ(run_copy_source(tmp.at("p.kzp")), "");
  EXPECT_EQ(run_copy_source("p.kzp"), "");
}

// The names of kept previous pages, numbered from 1, read back to their numbers.
TEST(Paths, PreviousPageNames) {
  EXPECT_EQ(previous_page_name("p", 1), "p_previous.htm");
  EXPECT_EQ(previous_page_name("p", 2), "p_previous_2.htm");
  for (const long n : {1L, 2L, 10L, 999999999L}) EXPECT_EQ(previous_page_number("p", previous_page_name("p", n)), n);
  EXPECT_EQ(previous_page_number("p", "P_previous.htm"), 0) << "letters as they stand";
  EXPECT_EQ(previous_page_number("p_previous", "p_previous.htm"), 0);
  EXPECT_EQ(previous_page_number("p", "p.htm"), 0);
}

// The numbers tried for a kept page: after the highest found while they keep
// nine digits, then free ones from 1 upward.
TEST(Paths, PreviousPageNumbersToTry) {
  const struct {
    std::vector<long> found;
    std::vector<long> tried;
  } cases[] = {
      {{}, {1, 2, 3, 4, 5, 6}},
      {{1, 5}, {6, 7, 8, 2, 3, 4}},
      {{999999999}, {1, 2, 3}},
      {{1, 2, 999999999}, {3, 4, 5}},
      {{999999998, 2}, {999999999, 1, 3, 4}},
  };
  for (const auto& c : cases) {
    const std::vector<long> tried = previous_page_numbers_to_try(c.found, 3);
    EXPECT_EQ(tried, c.tried) << ::testing::PrintToString(c.found);
  }
}

TEST(Paths, ToForwardSlashes) {
  const struct { const char* in; const char* out; } cases[] = {
      {"D:\\data\\run.kzp", "D:/data/run.kzp"},
      {"\\\\server\\share/x", "//server/share/x"},
      {"/already/fine", "/already/fine"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string buf = c.in;
    to_forward_slashes(buf.data());
    EXPECT_EQ(buf, c.out) << c.in;
  }
  to_forward_slashes(nullptr);
}

TEST(Paths, MakeDirectoryAnswersWhetherTheFolderIsThere) {
  TempFolder tmp;
  const std::string dir = tmp.at("run.res");
  EXPECT_EQ(make_directory(dir.c_str()), 1);
  EXPECT_TRUE(fs::is_directory(dir));
  TempFolder::write(tmp.at("run.res/run_main.htm"), "page");
  EXPECT_EQ(make_directory(dir.c_str()), 1);
  EXPECT_EQ(TempFolder::read(tmp.at("run.res/run_main.htm")), "page");

  TempFolder::write(tmp.at("taken"), "file");
  EXPECT_EQ(make_directory(tmp.at("taken").c_str()), 0);
  EXPECT_EQ(make_directory(tmp.at("no/such").c_str()), 0);
  EXPECT_FALSE(fs::exists(tmp.at("no")));
}

TEST(Paths, RemoveFile) {
  TempFolder tmp;
  EXPECT_EQ(remove_file(tmp.at("none.txt").c_str()), 1);
  TempFolder::write(tmp.at("copy.kzp"), "x");
  EXPECT_EQ(remove_file(tmp.at("copy.kzp").c_str()), 1);
  EXPECT_FALSE(fs::exists(tmp.at("copy.kzp")));
  fs::create_directory(tmp.at("dir"));
  EXPECT_EQ(remove_file(tmp.at("dir").c_str()), 1);  // not a file: nothing to delete
  EXPECT_TRUE(fs::is_directory(tmp.at("dir")));
}

TEST(Paths, RemoveFileAnswersZeroWhenTheFileStays) {
  // A file of a read-only file system cannot be deleted, not even by the superuser.
  if (fs::exists("/proc/version")) {
    EXPECT_EQ(remove_file("/proc/version"), 0);
    EXPECT_TRUE(fs::exists("/proc/version"));
  }
  if (::geteuid() == 0) return;  // folder permissions do not bind the superuser
  TempFolder tmp;
  fs::create_directory(tmp.at("locked"));
  const std::string file = tmp.at("locked/copy.kzp");
  TempFolder::write(file, "x");
  fs::permissions(tmp.at("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(remove_file(file.c_str()), 0);
  EXPECT_TRUE(fs::exists(file));
  fs::permissions(tmp.at("locked"), fs::perms::owner_all);
}

TEST(Paths, CopyFileReplacing) {
  TempFolder tmp;
  const std::string src = tmp.at("run.kzp"), dst = tmp.at("run.res_copy.kzp");
  TempFolder::write(src, "[Profile]\n");
  TempFolder::write(dst, "old and longer content\n");
  EXPECT_EQ(copy_file_replacing(src.c_str(), dst.c_str()), 1);
  EXPECT_EQ(TempFolder::read(dst), "[Profile]\n");

  EXPECT_EQ(copy_file_replacing(tmp.at("none.kzp").c_str(), dst.c_str()), 0);
  EXPECT_EQ(TempFolder::read(dst), "[Profile]\n");
  EXPECT_EQ(copy_file_replacing(src.c_str(), tmp.at("no/such.kzp").c_str()), 0);
  EXPECT_EQ(copy_file_replacing(src.c_str(), src.c_str()), 0);
  EXPECT_EQ(TempFolder::read(src), "[Profile]\n");
}

// A file whose writes fail (the full disk of /dev/full) is noted with the
// errno of the write that failed first, whatever the writes were: short
// ones, which its close tries again, or a long one right after a flush,
// which leaves the close nothing to try again; so is a file that cannot be
// opened, and a plain stream still gives what its close shows.
TEST(Paths, AFileNotWrittenIsNotedWithItsErrno) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempFolder tmp;
  const std::string long_text(20000, 'x');
  const struct {
    const char* what;
    std::string path;
    std::function<void(std::ostream&)> write;
    int error;
  } cases[] = {
      {"short writes", "/dev/full", [](std::ostream& out) { out << "a line" << 42 << '\n'; }, ENOSPC},
      {"a long write after a flush", "/dev/full",
       [&](std::ostream& out) { out << "a line" << std::endl << long_text << long_text; }, ENOSPC},
      {"a folder that is not there", tmp.at("none/page.htm"), [](std::ostream& out) { out << "a line\n"; }, ENOENT},
  };
  take_unwritten_files();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OutputFile file;
    open_output(file, c.path, std::ios::out | std::ios::trunc);
    c.write(file);
    EXPECT_EQ(finish_file(file, c.path.c_str()), 0);
    const std::vector<UnwrittenFile> noted = take_unwritten_files();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].path, c.path);
    EXPECT_EQ(noted[0].error, c.error) << std::strerror(noted[0].error);
  }
  std::ofstream plain;
  open_output(plain, "/dev/full", std::ios::out | std::ios::trunc);
  plain << "a line\n";
  EXPECT_EQ(finish_file(plain, "/dev/full"), 0);
  const std::vector<UnwrittenFile> noted = take_unwritten_files();
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0].error, ENOSPC) << "the close tries the short write again";
}

// What an OutputFile is given reaches its file whole, through the stream's
// own buffer, whatever the writes; an open after a failed one starts afresh.
TEST(Paths, AnOutputFileWritesWhole) {
  TempFolder tmp;
  const std::string path = tmp.at("page.htm");
  const std::string long_text(100000, 'y');
  OutputFile file;
  open_output(file, tmp.at("none/page.htm"), std::ios::out | std::ios::trunc);
  EXPECT_NE(file.error(), 0);
  open_output(file, path, std::ios::out | std::ios::trunc);
  EXPECT_EQ(file.error(), 0);
  file << 'a' << "bc" << 12 << ' ' << 0.5 << std::endl << long_text;
  file.put('z').write("\n", 1);
  take_unwritten_files();
  EXPECT_EQ(finish_file(file, path.c_str()), 1);
  EXPECT_TRUE(take_unwritten_files().empty());
  EXPECT_EQ(TempFolder::read(path), "abc12 0.5\n" + long_text + "z\n");
}

}  // namespace
