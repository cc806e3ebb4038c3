// Tests of the helpers shared by the block readers: the external-file names
// that stay inside the project folder, and the opening of such a file with
// the reports for a name that leaves the folder and for a missing file
// (golden log).
#include "project/section_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
