// The molecular diversity section's values against independent routes: composition, mean pairwise differences
// and nucleotide diversity against ape (values stored beside the fixture by ape_diversity.R), Theta(S) = S/a1
// and the standard deviation of Theta(Pi) recomputed here, and the heterozygosity lines against a hand count.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "project/popgenetics.h"
#include "project/project.h"
#include "settings/settings.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;

const fs::path pass_data = fs::path(KAVR_TEST_DATA) / "pass";

// Runs the pass with `tasks` on `path` after `edit`; the result text. The project keeps the samples' values.
std::string run_on(Project& project, const fs::path& path, int tasks, const std::function<void(settings&)>& edit)
{
    EXPECT_EQ(kavr_test::read_project_file(project, path), 1);
    settings& s = project.calc_settings;
    if (edit) edit(s);
    s.DataType = project.profile.DataType;
    s.GenotypicData = project.profile.GenotypicData;
    s.GameticPhase = project.profile.GameticPhase;
    EXPECT_EQ(kavr_test::prepare_as_run(project, tasks), 1);
    std::ostringstream out;
    s.ResultStream = &out;
    kavr_test::LogCapture quiet;
    project.samples.run_analyses(s);
    s.ResultStream = nullptr;
    return out.str();
}

PopulDNA& dna_sample(Project& project, int k) { return static_cast<PopulDNA&>(*project.samples.populations[k]); }

TEST(DiversityCrosscheck, CompositionAndDiversityAgreeWithApe)
{
    std::ifstream in(pass_data / "crosscheck" / "ape_diversity.txt");
    std::map<std::string, double> ape;  // "model gamma" -> mean distance over the pairs of gene copies
    double composition[4] = {};
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string model, gamma;
        words >> model;
        if (model == "composition") {
            for (double& f : composition) words >> f;
            continue;
        }
        double mean = 0.0;
        words >> gamma >> mean;
        ape[model + " " + gamma] = mean;
    }
    ASSERT_EQ(ape.size(), 8u);

    // ape's model names by the distance codes of the settings.
    const std::map<std::string, int> codes = {{"N", 0}, {"raw", 3}, {"JC69", 1}, {"K80", 2}, {"TN93", 6}};
    for (const auto& [key, mean] : ape) {
        SCOPED_TRACE(key);
        const std::string model = key.substr(0, key.find(' '));
        const double gamma = std::stod(key.substr(key.find(' ') + 1));
        Project project;
        run_on(project, pass_data / "crosscheck" / "dna_gapfree.kzp", MOLECULAR_DIVERSITY_TASK, [&](settings& s) {
            s.DistanceMethod = codes.at(model);
            s.GammaAValue = gamma;
        });
        PopulDNA& d = dna_sample(project, 0);
        ASSERT_EQ(d.NumUsableSites, 35);
        if (model == "N") {
            EXPECT_NEAR(d.MeanPairDiff, mean, 1e-12);
            EXPECT_NEAR(d.NuclDiversity, mean / 35, 1e-12);
        } else {
            EXPECT_NEAR(d.NuclDiversity, mean, 1e-9);
            EXPECT_NEAR(d.MeanPairDiff, mean * 35, 1e-8);
        }
        ASSERT_NE(d.NuclFreq, nullptr);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(d.NuclFreq[k], composition[k], 1e-12) << k;
        project.clean_up();
    }
}

TEST(DiversityCrosscheck, ThetaSAndTheSdOfThetaPiFollowTheirFormulas)
{
    Project project;
    const std::string text = run_on(project, pass_data / "dna_haplotypes.kzp", MOLECULAR_DIVERSITY_TASK,
                                    [](settings& s) { s.ComputeTheta = 2 | 8; });
    // bay north: six gene copies, three sites with substitutions.
    PopulDNA& d = dna_sample(project, 0);
    const double n = 6.0, S = 3.0;
    double a1 = 0.0;
    for (int i = 1; i < 6; ++i) a1 += 1.0 / i;
    EXPECT_NEAR(d.ThetaS, S / a1, 1e-12);
    const double pi = d.MeanPairDiff;
    EXPECT_NEAR(pi, 28.0 / 15.0, 1e-12);  // pairs of copies: 3*2*2 + 3*1*4 + 2*1*2 differences over 15 pairs
    const double sd = std::sqrt((n + 1) / (3 * (n - 1)) * pi + 2 * (n * n + n + 3) / (9 * n * (n - 1)) * pi * pi);
    EXPECT_NEAR(d.ThetaPisd, sd, 1e-12);
    EXPECT_NE(text.find("         Theta(S) :     1.313869\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   S.D. Theta(Pi) :     1.425690\n"), std::string::npos) << text;
    project.clean_up();
}

TEST(DiversityCrosscheck, HeterozygosityLinesMatchAHandCount)
{
    Project project;
    run_on(project, pass_data / "microsat_phased.kzp", 0, nullptr);
    PopGenetics& east = static_cast<PopGenetics&>(*project.samples.populations[0]);
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(4);
    project.calc_settings.ResultStream = &out;
    east.print_heterozygosity(project.calc_settings, east.phenotypes);
    // Five individuals, one homozygous (e2). Gene copies per haplotype: 120 204 four, 122 206 three, three
    // others one each: S = (16 + 9 + 3) / 100, expected (1 - S) * 10 / 9 = 0.8.
    EXPECT_EQ(out.str(), "No. of Heterozygotes     : 4\nNo. of Homozygotes       : 1\n"
                         "Obs.Heter.               : 0.8000\nExp.Heter.               : 0.8000\n\n");
    out.str("");
    const TPhenDB none;
    east.print_heterozygosity(project.calc_settings, none);
    EXPECT_EQ(out.str(), "No. of Heterozygotes     : 0\nNo. of Homozygotes       : 0\n"
                         "Obs.Heter.               : 0.0000\nExp.Heter.               : 0.0000\n\n");
    project.calc_settings.ResultStream = nullptr;
    project.clean_up();
}

}  // namespace
