// Tests of the listing of haplotypes shared between two samples: every
// ordered pair of a fixture project's samples against a golden text, the
// unit-mode matrix, and a definition without a row of the matrix.
#include "project/shared_haplotypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/fixture_projects.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using kavr_test::LogCapture;

namespace {

const fs::path prep_dir = fs::path(KAVR_TEST_DATA) / "prep";

// Sample i against every sample j, j = i included, as the structure analysis calls it.
std::string all_pairs(Project& project, TriMat& distances)
{
    std::ostringstream out;
    auto& samples = project.samples.populations;
    for (int i = 0; i < samples.item_count; ++i)
        for (int j = 0; j < samples.item_count; ++j)
            EXPECT_EQ(print_shared_haplotypes(*samples[i], *samples[j], out, distances), 1);
    return out.str();
}

TEST(SharedHaplotypes, EveryOrderedPairOfAFixtureProject)
{
    Project project;
    ASSERT_EQ(kavr_test::read_project_file(project, prep_dir / "shared_haplotypes.kzp"), 1);
    project.haplotype_list.associate_with1(project.distance_matrix);
    LogCapture log;
    EXPECT_EQ(all_pairs(project, project.distance_matrix),
              kavr_test::read_whole_file(prep_dir / "shared_haplotypes.txt"));
    EXPECT_EQ(log.text(), "");
}

TEST(SharedHaplotypes, UnitMatrixSharesOnlyTheSameRow)
{
    Project project;
    ASSERT_EQ(kavr_test::read_project_file(project, prep_dir / "shared_haplotypes.kzp"), 1);
    project.haplotype_list.associate_with1(project.distance_matrix);
    TriMat unit(0);
    unit.unit = 1;
    auto& samples = project.samples.populations;
    std::ostringstream out;
    print_shared_haplotypes(*samples[0], *samples[2], out, unit);
    EXPECT_EQ(out.str(), "\n   Haplotypes shared between \"Pop1\" and \"Pop3\":\n\n\t\th2 = h2\n");
    out.str("");
    // Within one sample an entry is never compared with itself.
    print_shared_haplotypes(*samples[2], *samples[2], out, unit);
    EXPECT_EQ(out.str(), "");
}

TEST(SharedHaplotypes, DefinitionWithoutAMatrixRowIsReportedNotRead)
{
    HaploDef inside, outside;
    inside.id = "h1";
    inside.label_index = 0;
    outside.id = "h9";
    outside.label_index = 5;
    Population sample;
    sample.name = "Pop";
    sample.haplotypes.Add(new PHaploDef(&inside, 1));
    sample.haplotypes.Add(new PHaploDef(&outside, 1));
    TriMat distances(2);
    distances.set_to_zero();

    LogCapture log;
    std::ostringstream out;
    EXPECT_EQ(print_shared_haplotypes(sample, sample, out, distances), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(log.renumbered().find("[ERROR # 1] "), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("TriMat::operator()"), std::string::npos) << log.text();
}

}  // namespace
