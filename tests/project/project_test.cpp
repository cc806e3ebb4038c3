// Tests of the project record and the line reader of the project file: small
// fixture projects of every data type read into a Project whose whole
// content and log are golden texts (also from CRLF copies), one fixture per
// way a file can fail with its numbered reports and line sentences, two
// files read in a row by one Project, the AMOVA structure check, the output
// names and the emptying between projects.
#include "project/project.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "settings/run_globals.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/project_dump.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::copy_as_crlf;
using kavr_test::LogCapture;
using kavr_test::describe;
using kavr_test::without_times;
using kavr_test::TempFolder;
using kavr_test::read_whole_file;

namespace {

const fs::path projects_dir = fs::path(KAVR_TEST_DATA) / "projects";

// What the run sequence does before it reads a project file.
int read_project(Project& project, const std::string& path)
{
    std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", path.c_str());
    project.set_output_names();
    project.profile.set_defaults();
    project.profile.RunSettings = &project.calc_settings;
    return project.newOpen();
}

// Result, log and content of one read, as the golden files hold them.
std::string read_transcript(Project& project, const std::string& path)
{
    LogCapture log;
    // Cleared so that the content shows which Mantel section sets it.
    project.calc_settings.ComputeDistanceMatrixAMOVA = 0;
    const int result = read_project(project, path);
    return "result " + std::to_string(result) + "\n-- log\n" + without_times(log.renumbered()) + "-- project\n" +
           describe(project);
}

const char* const complete_projects[] = {"dna_haplotypes",  "rflp_extern",   "microsat_genotypes",
                                         "standard_rel",    "frequency_abs", "frequency_rel"};

TEST(ProjectRead, CompleteProjectsOfEveryDataType)
{
    TempFolder crlf;
    copy_as_crlf(projects_dir, crlf.at(""));
    for (const char* name : complete_projects) {
        SCOPED_TRACE(name);
        const std::string golden = read_whole_file(projects_dir / "golden" / (std::string(name) + ".txt"));
        Project lf_project;
        EXPECT_EQ(read_transcript(lf_project, (projects_dir / (std::string(name) + ".kzp")).string()), golden);
        Project crlf_project;
        EXPECT_EQ(read_transcript(crlf_project, crlf.at(std::string(name) + ".kzp")), golden);
    }
}

// One file per way a read fails or warns; result -1: the read throws the
// MEMORY exception.
struct FaultCase {
    const char* name;
    int result;
};

const FaultCase fault_cases[] = {
    {"missing_file", 0},
    {"no_equal_sign", 1},
    {"bad_profile_values", 1},
    {"order_warnings", 1},
    {"nbsamples_unreadable", 0},
    {"hapllist_before_header", 0},
    {"matrix_before_data", 0},
    {"extern_list_missing", 0},
    {"extern_matrix_missing", 0},
    {"extern_outside_folder", 0},
    {"extern_absolute", 0},
    {"extern_without_name", 0},
    {"hapllistname_unreadable", 0},
    {"matrixname_unreadable", 0},
    {"matrixsize_unreadable", 0},
    {"matrixsize_zero", 0},
    {"matrixsize_without_equal", 0},
    {"matrixsize_huge", -1},
    {"matrixsize_beyond_data", 0},
    {"matrixsize_data_at_end", 0},
    {"labelposition_row", 0},
    {"list_reader_fails", 0},
    {"matrix_reader_fails", 0},
    {"samples_reader_fails", 0},
    {"samplename_unreadable", 0},
    {"samplesize_unreadable", 0},
    {"structure_reader_fails", 0},
    {"structure_name_cuts_mantel", 0},
    {"mantel_reader_fails", 0},
    {"count_negative", 0},
    {"count_fraction", 0},
    {"samplesize_negative", 0},
    {"sample_extern_outside", 0},
    {"genotype_second_line_missing", 0},
    {"structure_short_at_mantel", 0},
    {"structure_extra_group", 1},
    {"mantel_extern_outside", 0},
    {"structure_before_samples", 0},
    {"structure_without_samples", 0},
    {"mantel_before_samples", 0},
    {"matrix_after_samples", 0},
    {"matrix_after_structure", 0},
    {"structure_after_mantel", 0},
    {"header_words_in_names", 1},
    {"missing_profile", 0},
    {"missing_gametic_phase", 0},
    {"missing_list_and_matrix_keywords", 0},
    {"no_samples_section", 0},
    {"no_sample_data", 0},
    {"structure_keywords_missing", 0},
    {"mantel_keywords_missing", 0},
    {"unknown_keywords", 1},
    {"keywords_in_words", 1},
    {"gene_copies_at_limit", 1},
    {"gene_copies_beyond_limit", 0},
    {"genotype_copies_beyond_limit", 0},
};

TEST(ProjectRead, EveryFaultGivesItsReportsAndLineNumbers)
{
    std::string transcript;
    for (const FaultCase& c : fault_cases) {
        SCOPED_TRACE(c.name);
        Project project;
        LogCapture log;
        int result = -1;
        try {
            result = read_project(project, (projects_dir / "faults" / (std::string(c.name) + ".kzp")).string());
        } catch (ExceptionType) {
        }
        EXPECT_EQ(result, c.result);
        transcript += std::string("== ") + c.name + "\n" + without_times(log.renumbered());
    }
    EXPECT_EQ(transcript, kavr_test::golden_text((projects_dir / "golden" / "faults.log").string(), transcript));
}

std::string fixture(const char* name) { return (projects_dir / (std::string(name) + ".kzp")).string(); }

// A word that holds a keyword is read as that keyword, as the run always read it; the warnings of the golden above
// say so at each line.
TEST(ProjectRead, AWordHoldingAKeywordIsReadAsThatKeyword)
{
    Project project;
    LogCapture log;
    ASSERT_EQ(read_project(project, (projects_dir / "faults" / "keywords_in_words.kzp").string()), 1);
    EXPECT_EQ(project.profile.Frequency, 1);  // Frequency_old = REL
    ASSERT_EQ(project.samples.populations.item_count, 2);
    EXPECT_EQ(project.samples.populations[0]->sample_size, 70.0);  // SampleSize_2018 = 70, shares of 0.5
    EXPECT_STREQ(project.samples.populations[1]->name.text, "x");  // PreviousSampleName = "x"
    EXPECT_STREQ(project.structure.StructureName.text, "y");       // OldStructureName = "y"
}

// A line beyond the line buffer (here a comment) stops the stream; whichever
// reader met it, the read fails at that line instead of ending early as if the
// file ended there, which would lose the sections after it.
// Every section names the over-long line and stops there, rather than
// reading on from its cut and failing a count.
TEST(ProjectRead, ALineBeyondTheLineBufferFailsTheRead)
{
    const struct {
        const char* fixture;
        const char* before;  // the line the long line is put in front of
        int line;
        const char* report;  // what the log ends with after the sentence
    } cases[] = {
        {"microsat_genotypes", "  MissingData", 10,
         "\"Project::newOpen()\" : unable to read a character in input file"},
        {"dna_haplotypes", "      h2 ACGTACGA", 18,
         "\"Haplo_DB::NewReadHaplotypeList()\" : error while reading haplotype list"},
        {"dna_haplotypes", "      1 0", 29, "\"DistMat::ReadDistanceMatrix()\" : error while reading distance matrix"},
        {"microsat_genotypes", "    Group = { \"Coast\" }", 46,
         "\"Structure::NewReadStructure\" : unable to read a character in input file"},
        {"microsat_genotypes", "  [[Mantel]]", 51,
         "\"Structure::NewReadStructure\" : unable to read a character in input file"},
        {"microsat_genotypes", "    MatrixNumber", 54,
         "\"Mantel::NewReadMantel()\" : unable to read value in \"Mantel\" section"},
        {"microsat_genotypes", "      50 45 0", 59,
         "\"Mantel::newReadmatrixData()\" : error while reading distance matrix"},
        {"microsat_genotypes", "    UsedYMatrixLabels", 62,
         "\"Mantel::NewReadMantel()\" : unable to read value in \"Mantel\" section"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        std::string cut = read_whole_file(fixture(c.fixture));
        const std::size_t at = cut.find(c.before);
        ASSERT_NE(at, std::string::npos);
        cut.insert(at, "# " + std::string(100000, 'z') + "\n");
        const std::string path = folder.at("long_line.kzp");
        TempFolder::write(path, cut);
        Project project;
        LogCapture log;
        EXPECT_EQ(read_project(project, path), 0);
        const std::string tail = "\tLine " + std::to_string(c.line) +
                                 " is longer than 99999 bytes and cannot be read, aborting reading procedure\n"
                                 "   1 #[ERROR # 1] from function " + c.report + "\n";
        const std::string logged = log.renumbered();
        // The line's report is the only one.
        EXPECT_NE(logged.find(tail), std::string::npos) << logged.substr(0, 2000);
        EXPECT_EQ(logged.find(" #["), logged.rfind(" #[")) << logged.substr(0, 2000);
    }
}

std::string golden_of(const char* name)
{
    return read_whole_file(projects_dir / "golden" / (std::string(name) + ".txt"));
}

TEST(ProjectRead, CleanUpLeavesAProjectThatReadsTheNextFile)
{
    Project project;
    {
        LogCapture log;
        ASSERT_EQ(read_project(project, fixture("dna_haplotypes")), 1);
        ASSERT_EQ(read_project(project, (projects_dir / "faults" / "samples_reader_fails.kzp").string()), 0);
    }
    // The failed read kept what it had; clean_up empties all of it.
    project.allele_db.add_allele_count(0, "A", 1);
    std::ostringstream result_file;
    message_log.echo_stream = &result_file;
    project.clean_up();
    EXPECT_EQ(project.samples.populations.item_count, 0);
    EXPECT_EQ(project.haplotype_list.definitions.item_count, 0);
    EXPECT_STREQ(project.haplotype_list.list_name.text, "no_name");
    EXPECT_EQ(project.structure.NbGroups, 0);
    EXPECT_EQ(project.structure.Groups, nullptr);
    EXPECT_STREQ(project.structure.StructureName.text, "");
    EXPECT_EQ(project.distance_matrix.label_count, 0);
    EXPECT_STREQ(project.distance_matrix.matrix_name.text, "");
    EXPECT_EQ(project.allele_db.item_count, 0);
    EXPECT_EQ(message_log.echo_stream, nullptr);

    // Each following file reads exactly as into a new project.
    for (const char* name : {"microsat_genotypes", "microsat_genotypes", "rflp_extern", "dna_haplotypes"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_transcript(project, fixture(name)), golden_of(name));
        project.clean_up();
        EXPECT_EQ(project.mantel.MatrixNumber, 0);
        EXPECT_EQ(project.mantel.MatrixSize, 0);
        EXPECT_EQ(project.mantel.UsedLabels.item_count, 0);
    }
}

TEST(Project, NewProjectIsEmpty)
{
    Project project;
    EXPECT_EQ(project.samples.populations.item_count, 0);
    EXPECT_EQ(project.haplotype_list.definitions.item_count, 0);
    EXPECT_STREQ(project.haplotype_list.list_name.text, "no_name");
    EXPECT_EQ(project.structure.NbGroups, 0);
    EXPECT_EQ(project.allele_db.item_count, 0);
    EXPECT_STREQ(project.allele_db.not_found.name.text, "Allele not found");
    EXPECT_EQ(project.profile.DataType, 3);
    EXPECT_EQ(project.allele_db_built + project.gametic_lists_made + project.run_number +
                  project.dist_matrix_computed + project.run_possible,
              0);
    EXPECT_EQ(&project.get_title(), &project.profile.Title);
}

// A structure of `sizes.size()` groups over freshly made samples, and `ungrouped` samples in none.
struct GroupedProject {
    Project project;
    explicit GroupedProject(std::initializer_list<int> sizes, int ungrouped = 0)
    {
        for (int k = 0; k < ungrouped; ++k) project.samples.populations.Add(new Population);
        Structure& st = project.structure;
        st.NbGroups = static_cast<int>(sizes.size());
        st.Groups = new TGroup[sizes.size()];
        st.GroupSizes = new int[sizes.size()];
        int g = 0;
        for (int size : sizes) {
            st.GroupSizes[g] = size;
            for (int k = 0; k < size; ++k) {
                auto* sample = new Population;
                project.samples.populations.Add(sample);
                st.Groups[g].Add(sample);
            }
            st.NbSamplesInGroups += size;
            ++g;
        }
    }
};

TEST(Project, AmovaStructureCheckReportsEachProblem)
{
    struct Case {
        std::initializer_list<int> sizes;
        int ungrouped;
        int result;
        const char* log;
    };
    const Case cases[] = {
        {{2, 2}, 0, 1, ""},
        {{1}, 0, 1, ""},
        {{1, 1, 1}, 0, 0,
         "   1 #[WARNING # 1] from function \"Project::IsAmovaStructure()\" : invalid structure: only one "
         "population per group\n"},
        {{0}, 0, 0, "   1 #[WARNING # 1] from function \"Project::IsAmovaStructure()\" : no samples have been defined\n"},
        // No structure: what is missing is said, not samples the project holds.
        {{}, 17, 0,
         "\tThe project defines no genetic structure: it holds no [[Structure]] section, which an AMOVA needs. Add one "
         "after the samples in [Data] that puts its 17 samples into groups: StructureName = \"...\", NbGroups = the "
         "number of groups, then a line Group = { \"sample\" ... } for each group.\n"
         "   1 #[WARNING # 1] from function \"Project::IsAmovaStructure()\" : no group(s) have been defined\n"},
        {{}, 0, 0,
         "\tThe project defines no genetic structure: it holds no [[Structure]] section, which an AMOVA needs. Add one "
         "after the samples in [Data] that puts its samples into groups: StructureName = \"...\", NbGroups = the "
         "number of groups, then a line Group = { \"sample\" ... } for each group.\n"
         "   1 #[WARNING # 1] from function \"Project::IsAmovaStructure()\" : no group(s) have been defined\n"},
    };
    for (const Case& c : cases) {
        GroupedProject grouped(c.sizes, c.ungrouped);
        LogCapture log;
        EXPECT_EQ(grouped.project.IsAmovaStructure(), c.result);
        EXPECT_EQ(log.renumbered(), c.log);
    }
}

TEST(Project, OutputNamesFollowTheProjectPath)
{
    struct Case {
        const char* path;
        const char* result;
        const char* backup;
        const char* folder;
    };
    const Case cases[] = {
        {"/data/run1.kzp", "/data/run1.htm", "/data/run1.bac", "/data/"},
        // Only "/" separates: this path is one file name, in the current folder.
        {"C:\\work\\a.b.kzp", "C:\\work\\a.b.htm", "C:\\work\\a.b.bac", ""},
        {"/data/a\\b.kzp", "/data/a\\b.htm", "/data/a\\b.bac", "/data/"},
        {"run.kzp", "run.htm", "run.bac", ""},
    };
    for (const Case& c : cases) {
        Project project;
        std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", c.path);
        project.set_output_names();
        EXPECT_STREQ(project.calc_settings.ResultFileName, c.result);
        EXPECT_STREQ(project.calc_settings.BackupFileName, c.backup);
        EXPECT_STREQ(project.calc_settings.ProjectFolder, c.folder);
    }
}

TEST(Project, OutputNameBeyondItsFieldIsLeftEmptyAndReported)
{
    Project project;
    const std::string path = "/p/" + std::string(397, 'x');  // 400 characters, no extension
    std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", path.c_str());
    LogCapture log;
    project.set_output_names();
    EXPECT_STREQ(project.calc_settings.ResultFileName, "");
    EXPECT_STREQ(project.calc_settings.BackupFileName, "");
    EXPECT_STREQ(project.calc_settings.ProjectFolder, "/p/");
    EXPECT_NE(log.renumbered().find("   2 #[ERROR # 2] from function \"Project::set_output_names()\" : unable to "
                                    "open project file"),
              std::string::npos);
    // Told in bytes, the room's unit.
    EXPECT_NE(log.text().find("\tThe name \"" + path + ".htm\" takes 404 bytes, more than the 400 bytes it may take. "
                              "Move the project to a shorter path.\n"),
              std::string::npos)
        << log.text();
}

TEST(Project, CleanUpLeavesTheWorkingFolderAlone)
{
    TempFolder folder;
    const fs::path before = fs::current_path();
    fs::current_path(folder.at(""));
    for (const char* name : {"trans_out.txt", "dum_kav.kzp", "keep.txt"}) TempFolder::write(name, "x");
    Project project;
    project.clean_up();
    for (const char* name : {"trans_out.txt", "dum_kav.kzp", "keep.txt"}) EXPECT_TRUE(fs::exists(name)) << name;
    fs::current_path(before);
}

}  // namespace
