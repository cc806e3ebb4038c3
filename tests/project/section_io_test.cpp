// Tests of the helpers shared by the block readers: the external-file names
// that stay inside the project folder, and the opening of such a file with
// the reports for a name that leaves the folder and for a missing file
// (golden log).
#include "project/section_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/paths.h"
#include "project/cleaner.h"
#include "settings/run_globals.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::LogCapture;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

namespace {

TEST(SectionIo, ExternalNamesMustStayInsideTheProjectFolder)
{
    const struct {
        const char* name;
        int inside;
    } cases[] = {
        {"hapl.txt", 1},     {"sub/dist.txt", 1}, {"sub\\dist.txt", 1}, {"a..b.txt", 1},   {"..hidden", 1},
        {"./x.txt", 1},      {"", 0},             {"/etc/passwd", 0},   {"\\share\\x", 0}, {"C:x.txt", 0},
        {"c:\\x.txt", 0},    {"..", 0},           {"../x.txt", 0},      {"sub/../../x", 0}, {"sub\\..\\x", 0},
        {"sub/..", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(extern_name_inside_folder(my_string(c.name)), c.inside) << c.name;
}

TEST(SectionIo, OpensExternalFilesOnlyInsideTheFolder)
{
    TempFolder folder;
    fs::create_directory(folder.at("sub"));
    TempFolder::write(folder.at("sub/hapl.txt"), "h1 AGT\n");
    const my_string project_folder((folder.at("sub") + "/").c_str());

    LogCapture log;
    std::ifstream good;
    EXPECT_EQ(open_extern_file(good, project_folder, my_string("hapl.txt"), 7, 36), 1);
    std::string first;
    std::getline(good, first);
    EXPECT_EQ(first, "h1 AGT");
    EXPECT_EQ(log.text(), "");

    TempFolder::write(folder.at("outside.txt"), "0\n");
    const char* refused[] = {"../outside.txt", "missing.txt"};
    for (const char* name : refused) {
        std::ifstream in;
        EXPECT_EQ(open_extern_file(in, project_folder, my_string(name), 12, 200), 0) << name;
        EXPECT_FALSE(in.is_open());
    }
    EXPECT_EQ(log.renumbered(), read_whole_file(fs::path(KAVR_TEST_DATA) / "project" / "extern_files.log"));
}

// Why an external file did not open, at the line that names it: missing,
// the words that ask the user to check that it exists; there but closed to
// the user who runs, the system's reason; reached through another member's link to a file they may not
// read, the link. A file the run copied is read from its copy alone: the
// file itself, gone since, is not looked at again.
TEST(SectionIo, SaysWhyAnExternalFileDoesNotOpen)
{
    if (::geteuid() != 0) GTEST_SKIP() << "other users' files need the superuser";
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.at("").c_str(), 0755), 0);
    const std::string at = folder.at("");
    TempFolder::write(at + "closed.txt", "0\n");
    ASSERT_EQ(::chown((at + "closed.txt").c_str(), 4243, 4243), 0);
    ASSERT_EQ(::chmod((at + "closed.txt").c_str(), 0600), 0);
    TempFolder::write(at + "private.txt", "0\n");
    ASSERT_EQ(::chmod((at + "private.txt").c_str(), 0600), 0);
    fs::create_symlink(at + "private.txt", at + "theirs.txt");
    ASSERT_EQ(::lchown((at + "theirs.txt").c_str(), 4243, 4243), 0);
    TempFolder::write(at + "m.dis", "0\n");
    TempFolder::write(at + "p.kzp", "[Profile]\nMatrixData = EXTERN \"m.dis\"\n");
    const std::string line = "\tWarning: External file \"";
    const struct {
        const char* name;
        bool as_member;  // opened by the user 65534
        bool copied;     // the run copied the project and its files before
        std::string said;  // where it does not open
    } cases[] = {
        {"missing.txt", false, false, "missing.txt\" listed on line 12 cannot be open. Check that it exists."},
        {"closed.txt", true, false, "closed.txt\" listed on line 12 cannot be read (Permission denied)."},
        {"theirs.txt", false, false,
         "theirs.txt\" listed on line 12 is not read: \"" + at + "theirs.txt\" is a link of the user 4243, who may "
         "not read \"" + at + "private.txt\", and a link on the way to a file read for a project is followed only "
         "where the user who runs it made it or its owner may read the file it leads to."},
        {"m.dis", false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cleaner copies;
        if (c.copied) {
            copies.clean(' ', (at + "p.kzp").c_str());
            ASSERT_NE(copies.get_clean_project_file(), nullptr);
            set_current_project_path(copies.get_clean_project_file());
            fs::remove(at + c.name);
        }
        LogCapture log;
        std::ifstream in;
        if (c.as_member) {
            ASSERT_EQ(::seteuid(65534), 0);
        }
        const int opened = open_extern_file(in, my_string(at.c_str()), my_string(c.name), 12, 200);
        if (c.as_member) {
            ASSERT_EQ(::seteuid(0), 0);
        }
        if (c.copied) {
            EXPECT_EQ(opened, 1);
            std::string copy;
            EXPECT_EQ(open_extern_copy(in, my_string(c.name), 12, 200, copy), 1);
            EXPECT_EQ(copy, path_folder(copies.get_clean_project_file()) + c.name);
            std::string first;
            std::getline(in, first);
            EXPECT_EQ(first, "0");
            EXPECT_EQ(log.text(), "");
        } else {
            EXPECT_EQ(opened, 0);
            EXPECT_NE(log.text().find(line + c.said + " Aborting reading project\n"), std::string::npos)
                << log.text();
        }
        set_current_project_path("");
    }
}

}  // namespace
