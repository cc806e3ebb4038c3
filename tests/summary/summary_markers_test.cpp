// Values that are no values in the within-samples summary: the infinite marker of either sign that Fu's FS and
// theta(H) hold when they have no finite value, and the NaN of an FS that was not computed, show "N.A." in their
// sample's cell and stay out of the row's mean and s.d. and out of what the summary-statistics collector gets; a
// sample without FS has no FS p-value either.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "output/sum_stat.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "settings/settings.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;

// The words after the label of the first line whose label is `label`.
std::vector<std::string> row_after(const std::string& text, const std::string& label)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line.compare(start, label.size(), label) != 0) continue;
        const std::string rest = line.substr(start + label.size());
        if (!rest.empty() && rest[0] != ' ') continue;
        std::istringstream words(rest);
        std::vector<std::string> cells;
        for (std::string w; words >> w;) cells.push_back(w);
        return cells;
    }
    return {};
}

// A printed cell: its number, or NaN for "N.A." and anything else that is no number.
double number_of(const std::string& cell)
{
    std::size_t used = 0;
    try {
        const double x = std::stod(cell, &used);
        return used == cell.size() ? x : NAN;
    } catch (...) {
        return NAN;
    }
}

TEST(SummaryMarkers, InfiniteMarkersAreNoValuesOfTheirRows)
{
    struct Case {
        const char* label;
        double PopGenetics::*member;
        double marker;
        MY_TArrayAsVector<double>* collected;  // the collector's array of the row, if any
    };
    const Case cases[] = {
        {"FS", &PopGenetics::FuFs, FLT_MAX, &summary_statistics.FS},
        {"FS", &PopGenetics::FuFs, -FLT_MAX, &summary_statistics.FS},
        {"FS", &PopGenetics::FuFs, NAN, &summary_statistics.FS},
        {"Theta_H", &PopGenetics::ThetaH, FLT_MAX, nullptr},
        {"s.d. Theta_H", &PopGenetics::ThetaHsd, FLT_MAX, nullptr},
    };
    Project project;
    ASSERT_TRUE(kavr_test::prepare_project_file(project, fs::path(KAVR_TEST_DATA) / "pass/dna_no_diversity.kzp",
                                                MOLECULAR_DIVERSITY_TASK | FU_FS_TASK,
                                                [](settings& s) { s.ComputeTheta = 1; }));
    kavr_test::run_sample_pass(project);
    settings& s = project.calc_settings;
    summary_statistics.MEAN_FUFS = summary_statistics.SD_FUFS = true;
    const int n = project.samples.populations.item_count;
    ASSERT_EQ(n, 4);
    // Three values and a marker in the second sample; the mean of the three is 1.25 and their s.d. 0.75.
    const double values[] = {1.25, 0.0, 0.5, 2.0};
    const double mean = 1.25, sd = 0.75;
    // What the simulations of each sample counted, the second's too; without its FS the row's mean is 0.4 and its
    // s.d. 0.2.
    const double p_values[] = {0.2, 1.0, 0.4, 0.6};
    for (int i = 0; i < n; ++i) static_cast<PopGenetics&>(*project.samples.populations[i]).FuFsP = p_values[i];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.marker));
        for (int i = 0; i < n; ++i) {
            auto& p = static_cast<PopGenetics&>(*project.samples.populations[i]);
            p.*c.member = i == 1 ? c.marker : values[i];
        }
        std::ostringstream out;
        s.ResultStream = &out;
        {
            kavr_test::LogCapture quiet;
            project.samples.print_within_samples_summary(s);
        }
        s.ResultStream = nullptr;
        const std::vector<std::string> row = row_after(out.str(), c.label);
        ASSERT_EQ(row.size(), 6u);
        EXPECT_EQ(row[1], "N.A.");
        const double expected[] = {values[0], NAN, values[2], values[3], mean, sd};
        for (int k : {0, 2, 3, 4, 5}) EXPECT_NEAR(number_of(row[k]), expected[k], 1e-9) << "cell " << k << ": " << row[k];
        if (c.collected) {
            ASSERT_EQ(c.collected->item_count, n);
            EXPECT_TRUE(std::isnan((*c.collected)[1]));
            EXPECT_EQ((*c.collected)[3], values[3]);
            EXPECT_NEAR(summary_statistics.mean_FS, mean, 1e-12);
            EXPECT_NEAR(summary_statistics.sd_FS, sd, 1e-12);
            const std::vector<std::string> p_row = row_after(out.str(), "FS p-value");
            ASSERT_EQ(p_row.size(), 6u);
            EXPECT_EQ(p_row[1], "N.A.");
            const double p_expected[] = {p_values[0], NAN, p_values[2], p_values[3], 0.4, 0.2};
            for (int k : {0, 2, 3, 4, 5}) EXPECT_NEAR(number_of(p_row[k]), p_expected[k], 1e-9) << "p-value cell " << k;
        }
    }
    summary_statistics.MEAN_FUFS = summary_statistics.SD_FUFS = false;
    project.clean_up();
}

}  // namespace
