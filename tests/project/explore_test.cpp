// Tests of explore mode: each fixture project explored in a folder of its
// own, the log and the three files it writes ("kav_pro.txt" in the core
// folder, "samples.txt" and "groups.txt" in the working folder) compared
// with a golden transcript, also from CRLF copies; "error" in "kav_pro.txt"
// after a failed pass; one Project exploring several files in a row; the
// profile shown as a run reads it, the number of groups and the haplotype
// list where the run takes them.
#include "project/project.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/said.h"
#include "settings/run_globals.h"
#include "support/converter.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::LogCapture;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

namespace {

const fs::path data_dir = fs::path(KAVR_TEST_DATA);
const fs::path token_dir = data_dir / "token";

// Works in a fresh folder, which is also the core folder, for its lifetime.
class ExploreFolder {
public:
    ExploreFolder() : before_(fs::current_path())
    {
        fs::current_path(folder_.at(""));
        std::snprintf(CoreFolder, sizeof CoreFolder, "%s/", folder_.at("").c_str());
    }
    ~ExploreFolder() { fs::current_path(before_); }

    // A written file's content, or "(not written)\n".
    static std::string file(const char* name)
    {
        if (!fs::exists(name)) return "(not written)\n";
        return read_whole_file(name);
    }

private:
    TempFolder folder_;
    fs::path before_;
};

// What the run driver does for one project of an explore request.
int explore_project(Project& project, const std::string& path)
{
    std::snprintf(CurrentProjectPath, sizeof CurrentProjectPath, "%s", path.c_str());
    const int result = project.explore(CoreFolder);
    if (!result) project.signal_explore_error();
    return result;
}

// Result, log (the project's path as "<P>") and the three files of one pass, in a folder of its own.
std::string explore_transcript(const std::string& path)
{
    ExploreFolder folder;
    Project project;
    LogCapture log;
    const int result = explore_project(project, path);
    return "result " + std::to_string(result) + "\n-- log\n" + kavr_test::replace_all(log.renumbered(), path, "<P>") +
           "-- kav_pro.txt\n" +
           ExploreFolder::file("kav_pro.txt") + "-- samples.txt\n" + ExploreFolder::file("samples.txt") +
           "-- groups.txt\n" + ExploreFolder::file("groups.txt") + "-- matrix name \"" +
           project.distance_matrix.matrix_name.text + "\", structure NbGroups " +
           std::to_string(project.structure.NbGroups) + "\n";
}

struct ExploreCase {
    const char* path;  // below tests/data
    const char* golden;
};

const ExploreCase explore_cases[] = {
    {"token/explore/two_samples.kzp", "explore_two_samples"},
    {"token/column_labels.kzp", "explore_column_labels"},
    {"token/extern_samples.kzp", "explore_extern_samples"},
    {"projects/microsat_genotypes.kzp", "explore_microsat_genotypes"},
    {"projects/frequency_abs.kzp", "explore_frequency_abs"},
    {"projects/standard_rel.kzp", "explore_standard_rel"},
    {"token/explore/long_comments.kzp", "explore_long_comments"},
    {"token/explore/missing_data_unquoted.kzp", "explore_missing_data_unquoted"},
    {"token/explore/sample_names.kzp", "explore_sample_names"},
    // Fewer samples than NbSamples says: the samples a run reads, with its warning.
    {"token/explore/names_short.kzp", "explore_names_short"},
    // Notes of every kind after NbSamples: the keywords below them read.
    {"token/explore/profile_notes.kzp", "explore_profile_notes"},
    // An obsolete keyword and a haplotype list: read as a run reads them.
    {"projects/dna_haplotypes.kzp", "explore_dna_haplotypes"},
    // Groups and a haplotype list where a run takes them; Interleave and IndividualLevel below a note.
    {"token/explore/profile_shown.kzp", "explore_profile_shown"},
    // Failures: "error" in kav_pro.txt.
    {"token/faults/five_sections.kzp", "explore_five_sections"},
    {"token/explore/group_comma.kzp", "explore_group_comma"},
    {"token/explore/group_before_count.kzp", "explore_group_before_count"},
    {"token/faults/no_sections.kzp", "explore_no_sections"},
    {"token/no_such_project.kzp", "explore_missing_file"},
};

TEST(ExploreMode, WritesTheProfileSamplesAndGroupsOfEachFixture)
{
    for (const ExploreCase& c : explore_cases) {
        SCOPED_TRACE(c.path);
        const std::string actual = explore_transcript((data_dir / c.path).string());
        const fs::path golden = token_dir / "golden" / (std::string(c.golden) + ".txt");
        // KAVR_REGENERATE_GOLDEN rewrites the golden text (read the diff before committing).
        if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << actual;
        EXPECT_EQ(actual, read_whole_file(golden));
    }
}

TEST(ExploreMode, CrlfFilesGiveTheSameFiles)
{
    TempFolder crlf;
    for (const ExploreCase& c : explore_cases) {
        const fs::path source = data_dir / c.path;
        if (!fs::exists(source)) continue;
        SCOPED_TRACE(c.path);
        const std::string copy = crlf.at(source.filename().string());
        kavr_test::write_crlf_copy(source, copy);
        std::string expected = read_whole_file(token_dir / "golden" / (std::string(c.golden) + ".txt"));
        std::string actual = explore_transcript(copy);
        EXPECT_EQ(actual, expected);
    }
}

TEST(ExploreMode, EachProjectOfARunStartsFromTheDefaults)
{
    const std::string plain = explore_transcript((token_dir / "explore" / "two_samples.kzp").string());
    ExploreFolder folder;
    Project project;
    LogCapture log;
    // A profile with groups, a separator and a matrix, then one without them.
    ASSERT_EQ(explore_project(project, (token_dir / "column_labels.kzp").string()), 1);
    ASSERT_EQ(explore_project(project, (token_dir / "explore" / "two_samples.kzp").string()), 1);
    const std::string kav_pro = ExploreFolder::file("kav_pro.txt");
    EXPECT_NE(plain.find(kav_pro), std::string::npos) << kav_pro;
    EXPECT_EQ(ExploreFolder::file("groups.txt"), "0\n");
    EXPECT_STREQ(project.distance_matrix.matrix_name.text, "none");
    EXPECT_EQ(project.structure.NbGroups, 0);
}

// The fields of a profile that "kav_pro.txt" shows from what a reader reads.
std::string read_fields(const ProfileSettings& p)
{
    std::ostringstream out;
    out << p.Title << '|' << p.NbSamples << '|' << p.DataType << '|' << p.GenotypicData << '|' << p.GameticPhase
        << '|' << static_cast<int>(p.LocusSeparator) << '|' << p.MissingData << '|' << p.RecessiveData << '|'
        << p.RecessiveAllele << '|' << p.Frequency << '|' << p.EpsilonValue << '|' << p.FrequencyThreshold;
    return out.str();
}

// `text` with its first `from` replaced by `to`.
std::string edited(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Lines of [Profile] a run passes over, whatever they begin with.
const char* const kNoteLines[] = {"// four villages, sampled in 2019", "; x", "% x", "(note)", "- x", "* note",
                                  "[1] x", "[Notes] x"};

// The "kav_pro.txt" part of the golden transcript `golden`.
std::string golden_kav_pro(const std::string& golden)
{
    const std::string text = read_whole_file(token_dir / "golden" / (golden + ".txt"));
    const std::string head = "-- kav_pro.txt\n";
    const std::size_t pro = text.find(head) + head.size();
    return text.substr(pro, text.find("-- samples.txt\n") - pro);
}

// A line of [Profile] that a run passes over is passed over here too: each
// keyword below it is read, and the profile shown is the one the run reads,
// also where a keyword stands after [Data].
TEST(ExploreMode, ShowsTheProfileARunReadsPastItsNotes)
{
    const std::string fixture = read_whole_file(token_dir / "explore" / "profile_notes.kzp");
    const std::string above = "  NbSamples = 2\n", below = "  DataType = DNA\n";
    const std::size_t from = fixture.find(above) + above.size(), to = fixture.find(below);
    ASSERT_LT(from, to);
    const std::string notes = fixture.substr(from, to - from);
    const std::string kav_pro = golden_kav_pro("explore_profile_notes");
    ASSERT_NE(kav_pro.find("DNA=DataType;\nNONE=LocusSeparator;\nN=MissingData;"), std::string::npos) << kav_pro;
    std::vector<std::string> variants = {edited(fixture, notes, "")};
    for (const char* note : kNoteLines) variants.push_back(edited(fixture, notes, "  " + std::string(note) + "\n"));
    variants.push_back(edited(edited(fixture, "  MissingData = 'N'\n", ""), "[Data]\n",
                              "[Data]\n  // late keywords\n  MissingData = 'N'\n"));
    const TempFolder folder_of_variants;
    for (const std::string& variant : variants) {
        SCOPED_TRACE(variant);
        const std::string path = folder_of_variants.at("variant.kzp");
        std::ofstream(path, std::ios::binary) << variant;
        ExploreFolder folder;
        Project explored;
        Project run;
        LogCapture log;
        ASSERT_EQ(explore_project(explored, path), 1) << log.renumbered();
        EXPECT_EQ(ExploreFolder::file("kav_pro.txt"), kav_pro);
        ASSERT_EQ(kavr_test::read_as_run(run, path), 1);
        EXPECT_EQ(read_fields(explored.profile), read_fields(run.profile));
    }
}

// The number of groups and the name of the haplotype list are shown as a run
// reads them, from the structure and the list's section, whatever [Profile]
// says of them; "NONE" where the run's list has no name. A note of any kind
// above them changes nothing.
TEST(ExploreMode, ShowsTheGroupsAndTheListARunReads)
{
    const fs::path shown = token_dir / "explore" / "profile_shown.kzp";
    std::vector<fs::path> paths = {shown, data_dir / "projects" / "dna_haplotypes.kzp",
                                   token_dir / "column_labels.kzp", token_dir / "explore" / "two_samples.kzp"};
    const std::size_t fixtures = paths.size();
    const TempFolder folder_of_variants;
    const std::string fixture = read_whole_file(shown);
    for (const char* note : kNoteLines) {
        paths.push_back(folder_of_variants.at("variant" + std::to_string(paths.size()) + ".kzp"));
        std::ofstream(paths.back(), std::ios::binary)
            << edited(fixture, "  NbSamples = 3\n", "  NbSamples = 3\n  " + std::string(note) + "\n");
    }
    const std::string shown_kav_pro = golden_kav_pro("explore_profile_shown");
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const fs::path& path = paths[k];
        SCOPED_TRACE(path.string());
        ExploreFolder folder;
        Project explored;
        Project run;
        LogCapture log;
        ASSERT_EQ(explore_project(explored, path.string()), 1) << log.renumbered();
        ASSERT_EQ(kavr_test::read_as_run(run, path), 1) << log.renumbered();
        // A run that met no name holds the list's default name.
        const std::string list = std::string(run.haplotype_list.list_name.text) == Haplo_DB().list_name.text
                                     ? "NONE"
                                     : run.haplotype_list.list_name.text;
        const std::string kav_pro = ExploreFolder::file("kav_pro.txt");
        EXPECT_NE(kav_pro.find("\n" + std::to_string(run.structure.NbGroups) + "=NbGroups; \n"), std::string::npos)
            << kav_pro;
        EXPECT_NE(kav_pro.find("\n" + list + "=UsedHaplList; \n"), std::string::npos) << kav_pro;
        if (k >= fixtures) {
            EXPECT_EQ(kav_pro, shown_kav_pro);
        }
    }
}

// A value of Interleave or IndividualLevel that its reader refuses leaves
// the default shown, after the reader's report; the pass goes on.
TEST(ExploreMode, RefusedValueOfAShownKeywordLeavesItsDefault)
{
    struct Case {
        const char* from;
        const char* to;
        const char* shown;
        const char* said;
    };
    const Case cases[] = {
        {"  Interleave = 1\n", "  Interleave = 2\n", "\n0=Interleave; \n", "invalid value for \"Interleave\""},
        {"  IndividualLevel = 1\n", "  IndividualLevel = yes\n", "\n0=IndividualLevel;\n",
         "missing value for \"IndividualLevel\""},
    };
    const std::string fixture = read_whole_file(token_dir / "explore" / "profile_shown.kzp");
    const TempFolder folder_of_variants;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const std::string path = folder_of_variants.at("variant.kzp");
        std::ofstream(path, std::ios::binary) << edited(fixture, c.from, c.to);
        ExploreFolder folder;
        Project explored;
        LogCapture log;
        ASSERT_EQ(explore_project(explored, path), 1) << log.renumbered();
        EXPECT_NE(log.renumbered().find(c.said), std::string::npos) << log.renumbered();
        const std::string kav_pro = ExploreFolder::file("kav_pro.txt");
        EXPECT_NE(kav_pro.find(c.shown), std::string::npos) << kav_pro;
    }
}

// A matrix's name and its EXTERN file between single quotation marks, read whole by the one rule of quoted texts.
TEST(ExploreMode, ReadsTheMatrixFileNamedBetweenSingleQuotationMarks)
{
    const TempFolder project_folder;
    const std::string path = project_folder.at("p.kzp");
    std::ofstream(path, std::ios::binary)
        << "[Profile]\n  NbSamples = 1\n  DataType = STANDARD\n  GenotypicData = 0\n  LocusSeparator = '-'\n"
           "[Data]\n  [[DistanceMatrix]]\n    MatrixName = 'north-matrix'\n    MatrixSize = 1\n"
           "    MatrixData = EXTERN 'north-m.txt'\n  [[Samples]]\n    SampleName = 'north-x'\n    SampleSize = 1\n"
           "    SampleData = {\n      a 1 A-B\n    }\n";
    std::ofstream(project_folder.at("north-m.txt"), std::ios::binary) << "a\n0\n";
    ExploreFolder folder;
    Project project;
    LogCapture log;
    ASSERT_EQ(explore_project(project, path), 1) << log.renumbered();
    EXPECT_STREQ(project.distance_matrix.matrix_name.text, "north-m.txt");
    EXPECT_EQ(ExploreFolder::file("samples.txt"), "1\nnorth-x\n");
    EXPECT_EQ(log.renumbered().find("ERROR"), std::string::npos) << log.renumbered();
}

// The first refusal a reader said: its line and words (0 and empty: none).
std::pair<long, std::string> first_refusal(const SaidRecord& record)
{
    for (const Said& said : record.said())
        if (said.kind == Said::ERROR_SENTENCE) return {said.line, said.words};
    return {0, ""};
}

// A line that is no sample's data, which the run refuses: explore refuses it at the run's line in the run's words,
// and lists nothing the run would not read.
TEST(ExploreMode, RefusesWhereTheRunRefusesInItsWords)
{
    const std::string example = read_whole_file(fs::path(KAVR_EXAMPLES) / "two_regions.kzp");
    const std::string matrix = read_whole_file(data_dir / "projects" / "faults" / "matrixsize_without_equal.kzp");
    const struct {
        const char* what;
        std::string project;
        long line;
    } cases[] = {
        {"two numbers after SampleSize", edited(example, "SampleSize = 7", "SampleSize = 5 5"), 23},
        {"a misspelt DataType keyword", edited(example, "DataType = DNA", "DatType = DNA"), 0},
        {"MatrixSize without its \"=\"", matrix, 10},
        {"distances after a matrix's last row", edited(edited(matrix, "MatrixSize 1", "MatrixSize = 1"), "      0\n",
                                                       "      0\n      0\n"), 14},
        {"a sample's keyword line in its data", edited(example, "      n2 2\n", "      n2 2\n      SampleSize = 3\n"),
         27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder project_folder;
        const std::string path = project_folder.at("p.kzp");
        std::ofstream(path, std::ios::binary) << c.project;
        Project run;
        std::pair<long, std::string> run_said;
        {
            const SaidRecord record;
            EXPECT_EQ(kavr_test::read_as_run(run, path), 0);
            run_said = first_refusal(record);
        }
        ExploreFolder folder;
        Project explored;
        LogCapture log;
        const SaidRecord record;
        EXPECT_EQ(explore_project(explored, path), 0);
        EXPECT_EQ(first_refusal(record), run_said);
        EXPECT_EQ(run_said.first, c.line) << run_said.second;
        EXPECT_EQ(ExploreFolder::file("kav_pro.txt"), "error\n");
    }
}

// Explore reads the project's own lines: an external file of a sample's data or of a matrix is neither opened nor
// read, its name judged on its line as the run judges it.
TEST(ExploreMode, OpensNoExternalFile)
{
    const TempFolder project_folder;
    const std::string path = project_folder.at("p.kzp");
    const std::string project =
        "[Profile]\n  NbSamples = 2\n  DataType = STANDARD\n  GenotypicData = 0\n  LocusSeparator = WHITESPACE\n"
        "[Data]\n  [[DistanceMatrix]]\n    MatrixName = \"m\"\n    MatrixSize = 2\n    MatrixData = EXTERN \"m.txt\"\n"
        "  [[Samples]]\n    SampleName = \"north\"\n    SampleData = EXTERN \"north.txt\"\n"
        "    SampleName = \"south\"\n    SampleData = {\n      a 1 A\n    }\n";
    std::ofstream(path, std::ios::binary) << project;
    ExploreFolder folder;
    Project explored;
    LogCapture log;
    ASSERT_EQ(explore_project(explored, path), 1) << log.renumbered();
    EXPECT_EQ(ExploreFolder::file("samples.txt"), "2\nnorth\nsouth\n");
    EXPECT_STREQ(explored.distance_matrix.matrix_name.text, "m.txt");
    // A name that leaves the project's folder is refused as the run refuses it.
    std::ofstream(path, std::ios::binary) << edited(project, "\"north.txt\"", "\"../north.txt\"");
    EXPECT_EQ(explore_project(explored, path), 0);
    EXPECT_EQ(ExploreFolder::file("kav_pro.txt"), "error\n");
}

TEST(ExploreMode, SignalledErrorReplacesTheProfileFile)
{
    ExploreFolder folder;
    Project project;
    LogCapture log;
    ASSERT_EQ(explore_project(project, (token_dir / "explore" / "two_samples.kzp").string()), 1);
    project.signal_explore_error();
    EXPECT_EQ(ExploreFolder::file("kav_pro.txt"), "error\n");
}

}  // namespace
