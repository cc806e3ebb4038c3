// The locus-by-locus AMOVA of fixture projects through the real engine, locus by locus, and the section that the
// table's printers write from its records, compared with golden texts; and the figures over loci against ade4's
// AMOVA of every locus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amova/amova_over_loci.h"
#include "support/amova_loci_run.h"
#include "support/golden.h"

namespace {

const std::string kAmovaData = std::string(KAVR_TEST_DATA) + "/amova/";
const std::string kCommon = "TaskNumber=512\nLocByLocAMOVA=1\nKeepNullDistrib=1\nComputeDistanceMatrixAMOVA=1\n";
const std::string kTwenty = "NumPermutationsAMOVA=20\n";

struct SectionCase {
    const char* name;
    const char* project;
    std::string settings;
    int loci;
};

class AmovaLociGolden : public ::testing::TestWithParam<SectionCase> {};

TEST_P(AmovaLociGolden, SectionMatchesGolden)
{
    const SectionCase& c = GetParam();
    Project::AMOVA_table table;
    const kavr_test::AmovaLociOutput out =
        kavr_test::run_loci_amova(kAmovaData + c.project, kCommon + c.settings, 2024, table);
    EXPECT_EQ(out.loci, c.loci);
    const std::string actual = "=== section\n" + out.section + "=== log\n" + out.log + "=== tree\n" + out.tree;
    EXPECT_EQ(actual, kavr_test::golden_text(kAmovaData + "loci_golden/" + c.name + ".txt", actual));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmovaLociGolden,
    ::testing::Values(
        SectionCase{"groups_of_individuals", "loci_six_genotypes.kzp",
                    kTwenty + "IncludeIndividualLevel=1\nPopSpecificFIS=1\n", 6},
        SectionCase{"one_group_of_haplotypes", "loci_seven_haplotypes.kzp", kTwenty + "PopSpecificFST=1\n", 7},
        SectionCase{"one_population_of_individuals", "micro_one_sample.kzp",
                    kTwenty + "IncludeIndividualLevel=1\nPopSpecificFIS=1\n", 3},
        SectionCase{"no_permutations", "loci_six_genotypes.kzp",
                    "IncludeIndividualLevel=1\nNumPermutationsAMOVA=0\n", 6}),
    [](const ::testing::TestParamInfo<SectionCase>& info) { return std::string(info.param.name); });

// ade4's amova() of every locus alone, sums of squares and components added up over loci (oracle/ade4_amova.R,
// run once, its "over loci" output pasted here): the summed sums of squares by level and the total, the summed
// components and total, the percentages and the indices in the order of the design's indices block.
struct Ade4OverLoci {
    const char* fixture;
    std::vector<double> ssd;
    std::vector<double> sigma;
    std::vector<double> percentages;
    std::vector<double> indices;
};

const Ade4OverLoci kAde4OverLoci[] = {
    {"loci_six_genotypes",
     { 9.225, 4.7, 33.2, 40.5, 87.625 },
     { 0.34375, 0.0275, 0.0250000000000008, 2.025, 2.42125 },
     { 14.1972121837894, 1.13577697470315, 1.03252452245744, 83.6344863190501 },
     { 0.0121951219512199, 0.01323706377858, 0.141972121837894, 0.1636551368095 }},
    {"loci_seven_haplotypes",
     { 16.1712962962963, 46.2361111111111, 62.4074074074074 },
     { 0.687177169421488, 1.92650462962963, 2.61368179905112 },
     { 26.2915389957172, 73.7084610042828 },
     { 0.262915389957172 }},
    {"micro_one_sample",
     { 6.75, 3, 9.75 },
     { 0.425, 0.5, 0.925 },
     { 45.9459459459459, 54.0540540540541 },
     { 0.459459459459459 }},
};

TEST(AmovaOverLoci, SumsIndicesAndPercentagesAgreeWithAde4LocusByLocus)
{
    struct Case {
        const char* fixture;
        std::string settings;
        int code;
        int first_level;            // level of the design's first row
        std::vector<int> indices;   // the indices block, as positions FST, FSC, FCT, FIT, FIS
    };
    const std::string individuals = "IncludeIndividualLevel=1\n";
    const Case cases[] = {{"loci_six_genotypes", individuals, 4, 0, {4, 1, 2, 3}},
                          {"loci_seven_haplotypes", "", 1, 1, {0}},
                          {"micro_one_sample", individuals, 6, 2, {4}}};
    for (const Case& c : cases) {
        const Ade4OverLoci* ref = nullptr;
        for (const Ade4OverLoci& v : kAde4OverLoci)
            if (std::string(v.fixture) == c.fixture) ref = &v;
        ASSERT_NE(ref, nullptr);
        Project::AMOVA_table table;
        kavr_test::run_loci_amova(kAmovaData + c.fixture + ".kzp", kCommon + "NumPermutationsAMOVA=0\n" + c.settings,
                                  2024, table);
        ASSERT_GT(table.records.item_count, 0) << c.fixture;
        EXPECT_EQ(table.records[0]->results_code, c.code) << c.fixture;
        amova_over_loci f;
        ASSERT_TRUE(sum_over_loci(table, f)) << c.fixture;
        ASSERT_EQ(static_cast<int>(ref->percentages.size()), f.rows) << c.fixture;
        for (int k = 0; k < f.rows; ++k) {
            EXPECT_NEAR(f.ssd[c.first_level + k], ref->ssd[k], 1e-9) << c.fixture << " SSD " << k;
            EXPECT_NEAR(f.components[k], ref->sigma[k], 1e-9) << c.fixture << " sigma " << k;
            EXPECT_NEAR(f.averages[k] * f.loci, ref->sigma[k], 1e-9) << c.fixture << " printed sigma " << k;
            EXPECT_NEAR(f.percentages[k], ref->percentages[k], 1e-9) << c.fixture << " percentage " << k;
        }
        EXPECT_NEAR(f.ssd_total, ref->ssd[f.rows], 1e-9) << c.fixture;
        EXPECT_NEAR(f.total, ref->sigma[f.rows], 1e-9) << c.fixture;
        ASSERT_EQ(c.indices.size(), ref->indices.size());
        for (std::size_t k = 0; k < c.indices.size(); ++k)
            EXPECT_NEAR(f.indices[c.indices[k]], ref->indices[k], 1e-9) << c.fixture << " index " << k;
    }
}

}  // namespace
