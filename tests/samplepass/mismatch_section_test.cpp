// The mismatch section of the per-sample pass: its distribution against ape's pair differences (values stored
// beside the fixture by ape_mismatch.R), the spatial fits chosen by MismatchSpatialExpNumParams over the batch rows
// and the sample's fields, and a fit object built without memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "output/batch_streams.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "settings/settings.h"
#include "support/alloc_failure.h"
#include "support/batch_row.h"
#include "support/fixture_projects.h"

namespace {

namespace fs = std::filesystem;

const fs::path pass_data = fs::path(KAVR_TEST_DATA) / "pass";

PopGenetics& sample(Project& project, int k) { return static_cast<PopGenetics&>(*project.samples.populations[k]); }

TEST(MismatchSection, DistributionMeanAndVarianceAgreeWithApe)
{
    std::ifstream in(pass_data / "crosscheck" / "ape_mismatch.txt");
    std::vector<long long> classes;
    double mean = -1.0, variance = -1.0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "classes")
            for (long long c; words >> c;) classes.push_back(c);
        else if (key == "mean")
            words >> mean;
        else if (key == "variance")
            words >> variance;
    }
    ASSERT_EQ(classes.size(), 7u);

    Project project;
    ASSERT_EQ(kavr_test::prepare_project_file(project, pass_data / "crosscheck" / "dna_gapfree.kzp", MISMATCH_TASK,
                                              [](settings& s) { s.MismatchDemogExp = 1; }),
              1);
    const std::string text = kavr_test::run_sample_pass(project);
    const PopGenetics& p = sample(project, 0);
    ASSERT_EQ(p.MaxPairDiff + 1, static_cast<int>(classes.size()));
    for (int k = 0; k <= p.MaxPairDiff; ++k) EXPECT_EQ(p.MismatchObserved[k], classes[k]) << "class " << k;
    // Classes beyond the largest difference hold no pair.
    for (int k = p.MaxPairDiff + 1; k <= 2 * p.MaxPairDiff; ++k) EXPECT_EQ(p.MismatchObserved[k], 0);
    EXPECT_NEAR(p.MismatchMean, mean, 1e-12);
    EXPECT_NEAR(p.MismatchVariance, variance, 1e-12);
    EXPECT_NE(text.find("Mismatch observed mean              :        3.056"), std::string::npos) << text;
}

struct SpatialRows {
    std::string sp3, sp4;
    SpatialExpansionResults fields;
};

// The pass with the mismatch task and the spatial block only, on the first sample of the DNA fixture.
SpatialRows spatial_rows(int num_params, int replicates)
{
    Project project;
    EXPECT_EQ(kavr_test::prepare_project_file(project, pass_data / "dna_haplotypes.kzp", MISMATCH_TASK,
                                              [&](settings& s) {
                                                  s.MismatchSpatialExp = 1;
                                                  s.MismatchSpatialExpNumParams = num_params;
                                                  s.NumBootExpDem = replicates;
                                              }),
              1);
    kavr_test::BatchRowCapture sp3(&GlobalStreams::MismatchFlag, &GlobalStreams::MismatchSp3Stream);
    kavr_test::BatchRowCapture sp4(&GlobalStreams::MismatchFlag, &GlobalStreams::MismatchSp4Stream);
    kavr_test::run_sample_pass(project);
    auto first_row = [](const std::string& text) { return text.substr(0, text.find('\n') + 1); };
    return {first_row(sp3.text()), first_row(sp4.text()), sample(project, 0).spatial_expansion_results};
}

// The fields of a row after the head (path, name, method, gamma), split at tabs.
std::vector<std::string> fields_after_head(const std::string& row)
{
    std::vector<std::string> fields;
    std::istringstream in(row);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    return std::vector<std::string>(fields.begin() + 4, fields.end());
}

TEST(MismatchSection, SpatialFitsByNumberOfParameters)
{
    // Mean and variance of the first sample, then the fit columns, then the distribution 4 0 8 0 3.
    const std::vector<std::string> distribution = {"4", "0", "8", "0", "3", "\n"};
    for (const int mode : {0, 2, 3, 4, 5}) {
        SCOPED_TRACE(mode);
        const SpatialRows r = spatial_rows(mode, 0);
        const std::vector<std::string> sp3 = fields_after_head(r.sp3), sp4 = fields_after_head(r.sp4);
        ASSERT_EQ(sp3.size(), 12u) << r.sp3;
        ASSERT_EQ(sp4.size(), 12u) << r.sp4;
        EXPECT_EQ(std::vector<std::string>(sp3.begin() + 6, sp3.end()), distribution);
        EXPECT_EQ(std::vector<std::string>(sp4.begin() + 6, sp4.end()), distribution);
        EXPECT_EQ(sp3[0], "1.86667");
        EXPECT_EQ(sp4[1], "1.98095");
        // Without replicates no P value and no percentile is filled.
        EXPECT_EQ(r.fields.ssd_p_value, 0.0);
        EXPECT_EQ(r.fields.raggedness_p_value, 0.0);
        for (int q = 0; q < 4; ++q) {
            EXPECT_EQ(r.fields.tau_quantiles[q], 0.0);
            EXPECT_EQ(r.fields.theta_quantiles[q], 0.0);
            EXPECT_EQ(r.fields.M_quantiles[q], 0.0);
        }
        const bool four = mode == 2 || mode == 4, three = mode == 2 || mode == 3;
        if (!four) {
            EXPECT_EQ(std::vector<std::string>(sp4.begin() + 2, sp4.begin() + 6), std::vector<std::string>(4, "none"));
        }
        if (!four && !three) {
            EXPECT_EQ(std::vector<std::string>(sp3.begin() + 2, sp3.begin() + 6), std::vector<std::string>(4, "0"));
            EXPECT_EQ(r.fields.tau, 0.0);
            EXPECT_EQ(r.fields.theta, 0.0);
            EXPECT_EQ(r.fields.M, 0.0);
            EXPECT_EQ(r.fields.ssd, 0.0);
            continue;
        }
        EXPECT_GT(r.fields.ssd, 0.0);
        EXPECT_GT(r.fields.tau, 0.0);
        // The constant-deme fit writes theta twice; alone, the four-parameter fit fills both rows.
        if (three) {
            EXPECT_EQ(sp3[2], sp3[4]);
        }
        if (mode == 4) {
            EXPECT_EQ(std::vector<std::string>(sp3.begin() + 2, sp3.begin() + 6),
                      std::vector<std::string>(sp4.begin() + 2, sp4.begin() + 6));
        }
    }
}

// A spatial fit object that could not get its memory computes nothing: the run ends as out of memory, with the
// fit named in the log, before the sample's row or fields get values that would read as results.
TEST(MismatchSection, FitObjectWithoutMemoryEndsTheRun)
{
    Project project;
    ASSERT_EQ(kavr_test::prepare_project_file(project, pass_data / "dna_haplotypes.kzp", MISMATCH_TASK,
                                              [](settings& s) {
                                                  s.MismatchSpatialExp = 1;
                                                  s.MismatchSpatialExpNumParams = 3;
                                              }),
              1);
    PopGenetics& p = sample(project, 0);
    p.spatial_expansion_results.tau = 7.0;
    kavr_test::BatchRowCapture sp3(&GlobalStreams::MismatchFlag, &GlobalStreams::MismatchSp3Stream);
    std::ostringstream out;
    kavr_test::LogCapture log;
    // The fit runs on the sample once its distribution is built, as the section builds it.
    settings& s = project.calc_settings;
    p.check_data();
    p.find_haplotypes(s);
    p.compute_distance_matrix(nullptr, s, 1);
    std::ofstream no_listing;
    p.compute_mm_distr(no_listing);
    kavr_test::failing_nothrow_object_allocations = 1;
    EXPECT_THROW(p.fit_spatial_expansion(s, out), ExceptionType);
    kavr_test::failing_nothrow_object_allocations = 0;
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(log.renumbered(),
              "\tNot enough memory for the spatial expansion fit of sample \"bay north\"\n"
              "   1 #[MEMORY # 1] from function \"PopGenetics::fit_spatial_expansion()\" : not enough memory\n");
    EXPECT_EQ(sp3.text(), "");
    EXPECT_EQ(p.spatial_expansion_results.tau, 7.0);
}

}  // namespace
