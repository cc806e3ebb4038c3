// The diversity, theta and neutrality statistics of the fixture projects' samples, prepared as a run prepares
// them and computed in the order and with the settings of the per-sample pass, against a golden table; Tajima's D
// against S and pi counted by brute force over the gene copies.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "popstats/stirling.h"
#include "project/popgenetics.h"
#include "project/project.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"
#include "support/golden.h"

namespace {

namespace fs = std::filesystem;

// Standard indices, molecular diversity, Tajima's and Fu's tests.
constexpr int kTasks = STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK | TAJIMA_TASK | FU_FS_TASK;

std::string fmt(const char* format, double x)
{
    char text[64];
    std::snprintf(text, sizeof text, format, x);
    return text;
}

// Haplotypes written with A, C, G, T, gaps and missing data only: ambiguity letters are compared with the
// first haplotype's sites by rules of their own, which the plain count below does not repeat.
bool plain_bases_only(PopGenetics& sample)
{
    const std::string allowed = std::string("ACGT-") + sample.profile.MissingData;
    for (int i = 0; i < sample.haplotypes.item_count; ++i)
        if (std::string(sample.haplotypes[i]->definition->data.text).find_first_not_of(allowed) != std::string::npos)
            return false;
    return true;
}

// S and pi of Tajima's test counted over the gene copies: the usable sites (missing data in at most the allowed
// share of copies) where the copies hold two bases or more, and the mean over pairs of copies of the sites where
// both hold a base and the bases differ (gaps and missing data count nothing).
void brute_force_s_pi(PopGenetics& sample, double allowed_missing, int& S, double& pi)
{
    std::vector<std::string> copies;
    for (int i = 0; i < sample.haplotypes.item_count; ++i)
        for (int c = 0; c < sample.haplotypes[i]->count; ++c) copies.push_back(sample.haplotypes[i]->definition->data.text);
    const char missing = sample.profile.MissingData;
    const auto base = [&](char c) { return c != missing && c != '-'; };
    const size_t L = copies.front().size();
    std::vector<bool> usable(L, true);
    S = 0;
    for (size_t site = 0; site < L; ++site) {
        int absent = 0;
        std::set<char> bases;
        for (const std::string& copy : copies) {
            if (copy[site] == missing) ++absent;
            else if (base(copy[site])) bases.insert(copy[site]);
        }
        usable[site] = absent <= allowed_missing * copies.size();
        if (usable[site] && bases.size() >= 2) ++S;
    }
    double differences = 0.0;
    for (size_t a = 0; a < copies.size(); ++a)
        for (size_t b = 0; b < a; ++b)
            for (size_t site = 0; site < L; ++site)
                if (usable[site] && base(copies[a][site]) && base(copies[b][site]) && copies[a][site] != copies[b][site])
                    differences += 1.0;
    const double n = copies.size();
    pi = differences / (n * (n - 1.0) / 2.0);
}

// The code-0 matrix and the molecular diversity with the given deletion weight, the sites classified first
// when `classify`.
template <class Sample>
Sample& pairwise_differences(Sample& sample, settings& run, double deletion_weight, bool classify)
{
    sample.DeletionWeight = deletion_weight;
    sample.DistMethod = 0;
    if (classify) sample.find_haplotypes(run);
    sample.compute_distance_matrix(nullptr, run, 0);
    sample.compute_molecular_diversity(run);
    return sample;
}

// DNA samples whose S and pi were also counted by brute force.
int brute_force_checked = 0;

// One line per sample: what the standard-diversity, molecular-diversity, Tajima and Fu steps of the pass compute.
std::string statistics_of(Project& project, const std::string& label)
{
    settings& run = project.calc_settings;
    std::string out;
    for (int k = 0; k < project.samples.populations.item_count; ++k) {
        auto& sample = *static_cast<PopGenetics*>(project.samples.populations[k]);
        kavr_test::LogCapture quiet;
        sample.check_data();
        const int n = static_cast<int>(sample.sample_size);
        const int haplotypes = sample.entry_count;
        sample.gene_diversity();
        sample.gene_diversity_sd();
        if (haplotypes != n) sample.theta_H();
        init_stirling_table();
        sample.theta_k(n, haplotypes, 0.05);
        out += label + " \"" + sample.name.text + "\" n=" + std::to_string(n) + " k=" + std::to_string(haplotypes) +
               " H=" + fmt("%.6f", sample.GeneDiversity) + " sd=" + fmt("%.6f", sample.GeneDiversitySD) +
               " thetaH=" + fmt("%.6g", sample.ThetaH) + " sd=" + fmt("%.6g", sample.ThetaHsd) +
               " thetak=" + fmt("%.6f", sample.ThetaK) + " [" + fmt("%.6f", sample.ThetaKLow) + ", " +
               fmt("%.6f", sample.ThetaKHigh) + "] E[K](thetaH)=" +
               fmt("%.6f", sample.expected_num_alleles(sample.ThetaH < 1e30 ? sample.ThetaH : 0.0, n)) + "\n";
        auto* dna = dynamic_cast<PopulDNA*>(&sample);
        auto* rflp = dynamic_cast<PopulRFLP*>(&sample);
        if (!dna && !rflp) continue;

        // Tajima's step: unit substitution weights, indels not counted.
        int S;
        if (dna) {
            dna->TransitionWeight = dna->TransversionWeight = 1.0;
            dna->GammaA = 0.0;
            S = pairwise_differences(*dna, run, 0.0, true).NumSubstitutionSites;
        } else {
            S = pairwise_differences(*rflp, run, 0.0, true).NumDifferenceSites;
        }
        const double pi_tajima = sample.MeanPairDiff;
        sample.Tajima_D_checked(n, pi_tajima, S);
        sample.theta_S(n, S);
        if (dna && plain_bases_only(sample)) {
            int S_bf;
            double pi_bf;
            brute_force_s_pi(sample, run.AllowedLevelOfMissingData, S_bf, pi_bf);
            EXPECT_EQ(S, S_bf) << sample.name.text;
            EXPECT_NEAR(pi_tajima, pi_bf, 1e-12) << sample.name.text;
            PopulDNA check;
            check.sample_size = n;
            EXPECT_NEAR(*check.Tajima_D_checked(n, pi_bf, S_bf), sample.TajimaD, 1e-12) << sample.name.text;
            ++brute_force_checked;
        }

        // Fu's step: every weight of the settings.
        if (dna)
            pairwise_differences(*dna, run, run.DeletionWeight, false);
        else
            pairwise_differences(*rflp, run, run.DeletionWeight, false);
        const double theta_pi = *sample.theta_pi_sd(sample.MeanPairDiff);
        double fs = 0.0;
        sample.Fu_Fs(theta_pi, sample.entry_count, fs, 0);
        out += "    S=" + std::to_string(S) + " thetaS=" + fmt("%.6f", sample.ThetaS) + " sd=" +
               fmt("%.6f", sample.ThetaSsd) + " pi=" + fmt("%.6f", pi_tajima) + " D=" + fmt("%.6f", sample.TajimaD) +
               " thetapi=" + fmt("%.6f", sample.ThetaPi) + " sd=" + fmt("%.6f", sample.ThetaPisd) + " FS=" +
               fmt("%.6g", fs) + " E[K](thetapi)=" + fmt("%.6f", sample.expected_num_alleles(theta_pi, n)) + "\n";
    }
    return out;
}

TEST(SampleStatistics, FixtureSamplesAgainstTheirGoldenTable)
{
    const fs::path data(KAVR_TEST_DATA);
    std::string all;
    for (const char* name :
         {"projects/dna_haplotypes", "projects/rflp_extern", "projects/microsat_genotypes", "projects/standard_rel",
          "projects/frequency_abs", "projects/frequency_rel", "run/dna_coasts", "run/dna_phased_separator",
          "run/microsat_islands", "popstats/dna_gaps", "popstats/dna_clean", "popstats/neutral_dna"}) {
        const fs::path path = data / (std::string(name) + ".kzp");
        Project project;
        ASSERT_EQ(kavr_test::read_project_file(project, path), 1) << path;
        ASSERT_EQ(kavr_test::prepare_as_run(project, kTasks), 1) << path;
        all += statistics_of(project, path.stem().string());
    }
    // Every DNA sample but the two of dna_gaps, which hold ambiguity letters.
    EXPECT_EQ(brute_force_checked, 11);
    const std::string golden = (data / "popstats/sample_statistics.txt").string();
    EXPECT_EQ(all, kavr_test::golden_text(golden, all));
}

}  // namespace
