// Tests of the profile-file reader: finding a section, the value of a key,
// CR LF lines, names without regard to case, and the cut of long values.
#include "platform/core/profile_file.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kavr_test::TempFolder;

namespace {

struct Lookup {
    const char* text;     // file content
    const char* section;
    const char* key;
    const char* value;    // expected copy (the fallback "dflt" when absent)
};

const Lookup LOOKUPS[] = {
    {"[S]\nk=v\n", "S", "k", "v"},
    {"[S]\r\nk=v\r\n", "S", "k", "v"},                           // CR LF
    {"[S]\n  k \t=  a b \t\n", "S", "k", "a b"},                 // blanks around, kept inside
    {"[s]\nKEY=v\n", "S", "key", "v"},                            // case of names
    {"[ S ]\nk=v\n", "S", "k", "v"},                              // blanks inside the brackets
    {"[S]\nk=a=b\n", "S", "k", "a=b"},                            // after the first "="
    {"[S]\nk=\n", "S", "k", ""},                                  // present, empty
    {"[S]\nk=1\nk=2\n", "S", "k", "1"},                           // first line of a key
    {"[S]\nk\n", "S", "k", "dflt"},                               // no "=": not a key
    {"[S]\n#k=1\n", "S", "k", "dflt"},                            // comment is another name
    {"[S]\nx=1\n[T]\nk=2\n", "S", "k", "dflt"},                   // key of the next section
    {"k=0\n[S]\nk=1\n", "S", "k", "1"},                           // lines before any section
    {"[S]\nx=1\n[T]\n[S]\nk=2\n", "S", "k", "dflt"},              // only the first section counts
    {"[Other]\nk=1\n", "S", "k", "dflt"},                         // section absent
    {"[Setting for Calculations]\nTaskNumber=3\n", "Setting for Calculations", "TaskNumber", "3"},
};

TEST(ProfileFile, ValueOfAKey) {
    TempFolder tmp;
    const std::string path = tmp.at("p.ini");
    for (const Lookup& c : LOOKUPS) {
        TempFolder::write(path, c.text);
        const platform::ProfileFile file(path.c_str());
        char buffer[100];
        const int n = file.get_string(c.section, c.key, "dflt", buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.value) << c.text;
        EXPECT_EQ(n, static_cast<int>(std::string(c.value).size())) << c.text;
    }
}

TEST(ProfileFile, SectionPresentOrNot) {
    struct Case {
        const char* text;
        bool present;
    };
    const Case cases[] = {
        {"[S]\nk=v\n", true},
        {"[S]\r\n#only a comment\r\n", true},
        {"[S]\n\n  \n\t\n[T]\nk=v\n", false},  // blank lines only
        {"[S]", false},                        // header at the end of the file
        {"[T]\nk=v\n", false},
        {"", false},
    };
    TempFolder tmp;
    const std::string path = tmp.at("p.ini");
    for (const Case& c : cases) {
        TempFolder::write(path, c.text);
        EXPECT_EQ(platform::ProfileFile(path.c_str()).section_size("S") > 0, c.present) << c.text;
    }
    const platform::ProfileFile missing(tmp.at("none.ini").c_str());
    EXPECT_EQ(missing.section_size("S"), 0);
    char buffer[8];
    EXPECT_EQ(missing.get_string("S", "k", "", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(ProfileFile, LongValuesAreCutToTheBuffer) {
    TempFolder tmp;
    const std::string path = tmp.at("p.ini");
    TempFolder::write(path, "[S]\nk=" + std::string(150, '7') + "\n");
    const platform::ProfileFile file(path.c_str());
    char buffer[100];
    EXPECT_EQ(file.get_string("S", "k", "", buffer, sizeof buffer), 99);
    EXPECT_EQ(std::string(buffer), std::string(99, '7'));
    // The fallback is cut the same way.
    char small[4];
    EXPECT_EQ(file.get_string("S", "absent", "123456", small, sizeof small), 3);
    EXPECT_STREQ(small, "123");
}

}  // namespace

// The keys of a section with their line numbers: comment lines and lines without "=" hold none, nor do other
// sections.
TEST(ProfileFile, KeysOfASectionWithTheirLines) {
    TempFolder tmp;
    const std::string path = tmp.at("keys.ini");
    TempFolder::write(path, "k=0\n[S]\n#c=1\n; d=2\n  First = 1\r\n\nno key\nsecond=\n=3\n[T]\nt=4\n");
    const platform::ProfileFile file(path.c_str());
    const std::vector<platform::ProfileFile::KeyLine> keys = file.keys("s");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].key, "First");
    EXPECT_EQ(keys[0].line, 5);
    EXPECT_EQ(keys[1].key, "second");
    EXPECT_EQ(keys[1].line, 8);
    EXPECT_TRUE(file.keys("absent").empty());
}
