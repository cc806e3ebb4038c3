// A microsatellite allele is its size: the reading of sizes with zeros before them, their one name, and the two
// readers of projects, which give a project whose sizes are written with zeros what they give the plain project.
#include <gtest/gtest.h>

#include <string>

#include "project/haplo_def.h"
#include "project/project.h"
#include "support/converter.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"
#include "support/project_dump.h"
#include "support/temp_folder.h"

namespace {

ProfileSettings microsat_profile(char separator, char missing = '?')
{
    ProfileSettings p;
    p.set_defaults();
    p.DataType = MICROSAT_DATA;
    p.LocusSeparator = separator;
    p.MissingData = missing;
    return p;
}

TEST(MicrosatSizes, ZerosBeforeASizeAreReadHoweverManyTheyAre)
{
    const struct {
        const char* name;
        int size;
    } cases[] = {
        {"0", 0},           {"000", 0},          {"000000000000", 0}, {"120", 120},         {"0120", 120},
        {"00000000150", 150}, {"2147483647", 2147483647}, {"0000002147483647", 2147483647},
        {"2147483648", -1}, {"0002147483648", -1}, {"12345678901", -1}, {"", -1}, {"0x1", -1}, {"00-5", -1},
        {"120 ", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(microsat_size(c.name), c.size) << '"' << c.name << '"';
}

// Each size of a data string as the readers build it is named without its zeros; the size whose plain name is the
// missing-data character keeps one; the missing-data character itself, names that are no size, the recessive
// allele and data without separator stay as written.
TEST(MicrosatSizes, EachSizeIsNamedAsTheRunNamesIt)
{
    const struct {
        const char* data;
        char separator;
        char missing;
        const char* named;
    } cases[] = {
        {" 120 0120 00120", ' ', '?', " 120 120 120"},
        {" 0 00 000 ?", ' ', '?', " 0 0 0 ?"},
        {" 0 00 000 ?", ' ', '0', " 0 00 00 ?"},
        {" 5 05 0005 00150", ' ', '5', " 5 05 05 150"},
        {"0120/204/000000000000", '/', '?', "120/204/0"},
        {"0120//0204", '/', '?', "120//204"},
        {" 0120 null 0x1 07a", ' ', '?', " 120 null 0x1 07a"},
        {" 120 204", ' ', '?', " 120 204"},
        {"0120", '\0', '?', "0120"},
        {" 0999 0120", ' ', '?', " 0999 120"},  // with "0999" the recessive allele, below
    };
    for (const auto& c : cases) {
        ProfileSettings profile = microsat_profile(c.separator, c.missing);
        profile.GenotypicData = 1;
        profile.RecessiveData = 1;
        profile.RecessiveAllele = "0999";
        std::string data = c.data;
        name_microsat_sizes(data, profile);
        EXPECT_EQ(data, c.named) << '"' << c.data << '"';
    }
    // A long string is looked through sixteen bytes at a time: the first zero written before a size is found
    // wherever it stands, and zeros inside sizes are none.
    for (int before = 0; before < 12; ++before) {
        std::string plain, data;
        for (int k = 0; k < before; ++k) plain += " 100";
        data = plain + " 0124 100 0200";
        plain += " 124 100 200";
        name_microsat_sizes(data, microsat_profile(' '));
        EXPECT_EQ(data, plain) << before;
    }
    // Other data types keep their names.
    ProfileSettings standard = microsat_profile(' ');
    standard.DataType = STANDARD_DATA;
    std::string data = " 0120 0";
    name_microsat_sizes(data, standard);
    EXPECT_EQ(data, " 0120 0");
}

// Projects whose sizes are written with zeros (in a haplotype list, a sample's haplotypes inline or in an EXTERN
// file, genotypes on either line) read, by the run's reader and by the converter's alike, as the plain project:
// the same data texts, so one allele per size to every analysis that follows. A haplotype given again with its
// sizes written otherwise is the same haplotype.
TEST(MicrosatSizes, BothReadersReadAProjectWithZerosAsThePlainProject)
{
    kavr_test::TempFolder folder;
    const std::string haplotypic =
        "[Profile]\n Title=\"h\"\n NbSamples=2\n DataType=MICROSAT\n GenotypicData=0\n LocusSeparator=WHITESPACE\n"
        " MissingData='?'\n[Data]\n [[HaplotypeDefinition]]\n HaplListName=\"list\"\n HaplList={\n"
        "  h1 120 204\n  h2 122 ?\n }\n [[Samples]]\n SampleName=\"a\"\n SampleSize=4\n SampleData={\n  h1 2\n"
        "  h3 1 124 206\n  h3 1 124 206\n }\n SampleName=\"b\"\n SampleSize=3\n SampleData=EXTERN \"b.txt\"\n";
    const std::string b = "h2 1\nh4 2 0 000000000000\n";
    const std::string genotypic =
        "[Profile]\n Title=\"g\"\n NbSamples=1\n DataType=MICROSAT\n GenotypicData=1\n GameticPhase=0\n"
        " LocusSeparator=WHITESPACE\n MissingData='0'\n[Data]\n [[Samples]]\n SampleName=\"a\"\n SampleSize=3\n"
        " SampleData={\n  i1 1 120 204\n       122 0\n  i2 2 120 00\n       124 206\n }\n";
    const struct {
        const char* name;
        std::string project;
        std::string extern_b;
        std::string padded_project;
        std::string padded_b;
    } cases[] = {
        {"haplotypic", haplotypic, b,
         kavr_test::replace_all(
             kavr_test::replace_all(kavr_test::replace_all(haplotypic, "h1 120 204", "h1 0120 0204"),
                                    "h2 122 ?", "h2 00122 ?"),
             "  h3 1 124 206\n }", "  h3 1 000124 206\n }"),
         "h2 1\nh4 2 00 0\n"},
        {"genotypic", genotypic, "",
         kavr_test::replace_all(
             kavr_test::replace_all(kavr_test::replace_all(genotypic, "i1 1 120 204", "i1 1 0120 204"),
                                    "i2 2 120 00", "i2 2 120 000"),
             "       124 206", "       00124 0206"),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string plain;
        for (const bool padded : {false, true}) {
            const std::string path = folder.at(std::string(padded ? "padded_" : "plain_") + c.name + ".kzp");
            kavr_test::TempFolder::write(path, padded ? c.padded_project : c.project);
            kavr_test::TempFolder::write(folder.at("b.txt"), padded ? c.padded_b : c.extern_b);
            Project run_read;
            ASSERT_EQ(kavr_test::read_project_file(run_read, path), 1);
            Project converter_read;
            {
                kavr_test::LogCapture quiet;
                std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", path.c_str());
                converter_read.set_output_names();
                std::snprintf(converter_read.calc_settings.ResultFolder,
                              sizeof converter_read.calc_settings.ResultFolder, "%s",
                              converter_read.calc_settings.ProjectFolder);
                converter_read.profile.set_defaults();
                converter_read.profile.RunSettings = &converter_read.calc_settings;
                ASSERT_EQ(converter_read.open(), 1) << quiet.renumbered();
            }
            const std::string read =
                kavr_test::describe(run_read) + "-- converter\n" + kavr_test::describe(converter_read);
            if (padded)
                EXPECT_EQ(read, plain);
            else
                plain = read;
        }
    }
}

}  // namespace
