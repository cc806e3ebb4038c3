// Tests of the structure services of the analyses: the section writer and the
// AMOVA banner (golden texts from fixture projects), membership by object
// identity, and the rebuild of the groups on copies of the samples.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "project/project.h"
#include "support/log_capture.h"
#include "support/fixture_projects.h"

namespace fs = std::filesystem;
using kavr_test::LogCapture;
using kavr_test::read_whole_file;

namespace {

const fs::path prep_dir = fs::path(KAVR_TEST_DATA) / "prep";

// Both banner tests compare this text whole, so spacing and rule lines count as much as the words.
std::string banner(Structure& structure)
{
    std::ostringstream out;
    structure.print_amova_header(out);
    return out.str();
}

// Plain samples with the given names, owned by `samples`.
void add_samples(Samples& samples, std::initializer_list<const char*> names)
{
    // Samples are appended in the order of the names, so the position of a name in the list is its
    // index in `populations`. The tests below rely on that. A name given twice makes two separate
    // objects.
    for (const char* name : names) {
        auto* sample = new Population;
        sample->name = name;
        samples.populations.Add(sample);
    }
}

// The fixture name also selects the golden text: "dna_haplotypes" is compared with
// prep/structure_banner_dna_haplotypes.txt. Each round reads into a new Project, so nothing
// carries over from the fixture before.
TEST(StructurePrint, AmovaBannerOfFixtureStructures)
{
    for (const char* name : {"microsat_genotypes", "dna_haplotypes"}) {
        SCOPED_TRACE(name);
        Project project;
        ASSERT_EQ(kavr_test::read_fixture_project(project, name), 1);
        EXPECT_EQ(banner(project.structure),
                  read_whole_file(prep_dir / (std::string("structure_banner_") + name + ".txt")));
    }
}

TEST(StructurePrint, EmptyStructureWritesNoSectionAndABareBanner)
{
    Structure empty;
    // A name alone does not make a section: with no groups the writer puts out nothing, while the
    // banner still reports its zero groups.
    empty.StructureName = "unused";
    std::ostringstream section;
    section << empty;
    EXPECT_EQ(section.str(), "");
    EXPECT_EQ(banner(empty),
              "\n=================================================================\n  AMOVA ANALYSIS\n"
              "=================================================================\n\n\n"
              "---------------------------\nGenetic structure to test :\n---------------------------\n\n"
              "No. of Groups = 0\n\n---------------------------\n\n");
}

TEST(StructurePrint, MembershipIsByObjectNotByName)
{
    Project project;
    ASSERT_EQ(kavr_test::read_fixture_project(project, "dna_haplotypes"), 1);
    Structure& structure = project.structure;
    for (int s = 0; s < project.samples.populations.item_count; ++s)
        EXPECT_EQ(structure.contains_population(project.samples.populations[s]), 1) << s;

    // This object is in no group, and its name must not make it a member. The null pointer below
    // is likewise answered with 0.
    Population namesake;
    namesake.name = "pop A";
    EXPECT_EQ(structure.contains_population(&namesake), 0);
    EXPECT_EQ(structure.contains_population(nullptr), 0);

    // Only the members a group's size announces count.
    structure.GroupSizes[0] = 1;
    // The group's list still holds this sample. Only the size was cut from 2 to 1, so the search
    // ends before reaching it.
    EXPECT_EQ(structure.contains_population(project.samples.populations[1]), 0);
    EXPECT_EQ(structure.contains_population(project.samples.populations[0]), 1);
    structure.GroupSizes[0] = 2;

    // A new structure has null Groups and GroupSizes, so the look-up has to answer 0 without
    // reading either.
    Structure none;
    EXPECT_EQ(none.contains_population(project.samples.populations[0]), 0);
}

// Groups are matched by name but filled with the objects of `copies`. Group and member order come
// from the source structure, while the profile comes from the copies.
TEST(StructurePrint, RebuiltOnCopiesKeepsGroupsAndOrder)
{
    Project project;
    ASSERT_EQ(kavr_test::read_fixture_project(project, "microsat_genotypes"), 1);
    Samples copies;
    // A mark set only on the copies shows below whose profile the rebuilt structure took over.
    copies.profile.MissingData = '*';
    // Other order, an extra sample and a second "Lake": the first of a name is taken.
    add_samples(copies, {"Island", "Coast", "Lake", "Elsewhere", "River", "Lake"});

    Structure rebuilt;
    LogCapture log;
    ASSERT_EQ(rebuilt.build_one_loci_str(copies, project.structure), 1);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(rebuilt.profile.MissingData, '*');
    EXPECT_STREQ(rebuilt.StructureName.text, project.structure.StructureName.text);
    ASSERT_EQ(rebuilt.NbGroups, 3);
    EXPECT_EQ(rebuilt.NbSamplesInGroups, 4);
    const int sizes[] = {2, 1, 1};
    // Indices follow the list given to add_samples: Lake 2 and River 4 form the first group, Coast
    // 1 the second, Island 0 the third. The second Lake, at 5, must not appear. The null entries
    // only pad the table, as the loop stops at sizes[g].
    Population* const members[3][2] = {{copies.populations[2], copies.populations[4]},
                                       {copies.populations[1], nullptr},
                                       {copies.populations[0], nullptr}};
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(rebuilt.GroupSizes[g], sizes[g]);
        // Stops the test on a wrong count, because the next loop indexes the list up to sizes[g].
        ASSERT_EQ(rebuilt.Groups[g].item_count, sizes[g]);
        for (int k = 0; k < sizes[g]; ++k) EXPECT_EQ(rebuilt.Groups[g][k], members[g][k]) << g << ' ' << k;
    }
    // Written like the source: the same names in the same groups.
    std::ostringstream source_text, rebuilt_text;
    source_text << project.structure;
    rebuilt_text << rebuilt;
    EXPECT_EQ(rebuilt_text.str(), source_text.str());
    EXPECT_EQ(rebuilt.contains_population(copies.populations[3]), 0);
    // The source structure keeps its own Lake, so the copy of that name is foreign to it.
    EXPECT_EQ(project.structure.contains_population(copies.populations[2]), 0);

    // Rebuilding a structure that already holds groups starts afresh.
    ASSERT_EQ(rebuilt.build_one_loci_str(copies, project.structure), 1);
    // Appending to the old groups would give 4 members here instead of 2.
    EXPECT_EQ(rebuilt.Groups[0].item_count, 2);
    rebuilt.clear();
}

// Island, the only member of the third group, has no copy. The rebuild therefore fails after Lake,
// River and Coast are already placed, and those stay in the structure.
TEST(StructurePrint, RebuildMissingTheLastMemberStopsWithTrueSizes)
{
    Project project;
    ASSERT_EQ(kavr_test::read_fixture_project(project, "microsat_genotypes"), 1);
    Samples copies;
    add_samples(copies, {"Lake", "River", "Coast"});

    Structure rebuilt;
    LogCapture log;
    EXPECT_EQ(rebuilt.build_one_loci_str(copies, project.structure), 0);
    EXPECT_EQ(log.text(), "\tStructure::build_one_loci_str(): impossible to reproduce structure\n");
    // The number of groups is still the source's 3 although the last is empty, so the return
    // value, not NbGroups, tells that the rebuild failed.
    ASSERT_EQ(rebuilt.NbGroups, 3);
    EXPECT_EQ(rebuilt.Groups[0].item_count, 2);
    EXPECT_EQ(rebuilt.Groups[1].item_count, 1);
    EXPECT_EQ(rebuilt.Groups[2].item_count, 0);
    // No reader can be led past the members that are there.
    EXPECT_EQ(rebuilt.GroupSizes[0], 2);
    EXPECT_EQ(rebuilt.GroupSizes[1], 1);
    EXPECT_EQ(rebuilt.GroupSizes[2], 0);
    // The total counts only members actually placed: 2 + 1 + 0.
    EXPECT_EQ(rebuilt.NbSamplesInGroups, 3);
    // Coast sits in the second group, so the search also works on a partly rebuilt structure.
    EXPECT_EQ(rebuilt.contains_population(copies.populations[2]), 1);
}

}  // namespace
