// The per-sample pass called directly on fixture projects prepared as a run prepares them: a table of the step
// guards and their edge cases (result text and log against golden files), the stop between samples, the
// distance matrix kept by the distance step, the recessive preparation, and the heterozygosity lines against a
// hand count.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "project/popgenetics.h"
#include "project/project.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/fixture_projects.h"
#include "support/golden.h"
#include "support/kavrcore_folder.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path pass_data = fs::path(KAVR_TEST_DATA) / "pass";

// Reads `path` and prepares it for `tasks` with the settings `edit` makes; 1 when ready.
int prepare(Project& project, const fs::path& path, int tasks, const std::function<void(settings&)>& edit)
{
    if (!kavr_test::read_project_file(project, path)) return 0;
    settings& s = project.calc_settings;
    if (edit) edit(s);
    s.DataType = project.profile.DataType;
    s.GenotypicData = project.profile.GenotypicData;
    s.GameticPhase = project.profile.GameticPhase;
    return kavr_test::prepare_as_run(project, tasks);
}

std::string run_pass(Project& project) { return kavr_test::run_sample_pass(project); }

PopGenetics& sample(Project& project, int k) { return static_cast<PopGenetics&>(*project.samples.populations[k]); }

// A DNA project of 5,000 gene copies in two haplotypes, under a name the page must escape.
std::string write_large_sample(const kavr_test::TempFolder& folder)
{
    const std::string path = folder.at("large.kzp");
    kavr_test::TempFolder::write(path, "[Profile]\n  Title = \"large\"\n  NbSamples = 1\n  DataType = DNA\n"
                                       "  GenotypicData = 0\n  LocusSeparator = NONE\n  MissingData = '?'\n\n[Data]\n  [[Samples]]\n"
                                       "    SampleName = \"big <b> & co\"\n    SampleSize = 5000\n"
                                       "    SampleData = {\n      h1 4000 ACGTA\n      h2 1000 ACGAA\n    }\n");
    return path;
}

// A DNA project of 4,999 gene copies in 995 haplotypes, just below the size at which theta(k)'s interval and
// Fu's FS are given up, and with more haplotypes than the Stirling table has columns: one haplotype of 4,005
// copies and 994 singletons, each sequence a number in base 4.
std::string write_near_limit_sample(const kavr_test::TempFolder& folder)
{
    const std::string path = folder.at("near_limit.kzp");
    std::string text = "[Profile]\n  Title = \"near limit\"\n  NbSamples = 1\n  DataType = DNA\n"
                       "  GenotypicData = 0\n  LocusSeparator = NONE\n  MissingData = '?'\n\n[Data]\n  [[Samples]]\n"
                       "    SampleName = \"near limit\"\n    SampleSize = 4999\n    SampleData = {\n";
    for (int i = 0; i < 995; ++i) {
        std::string sequence;
        for (int site = 0, rest = i; site < 5; ++site, rest /= 4) sequence += "ACGT"[rest % 4];
        text += "      h" + std::to_string(i) + " " + (i == 0 ? "4005" : "1") + " " + sequence + "\n";
    }
    kavr_test::TempFolder::write(path, text + "    }\n");
    return path;
}

struct PassCase {
    const char* golden;
    const char* fixture;  // in tests/data/pass; "large" and "near_limit" for the generated projects
    int tasks;
    std::function<void(settings&)> edit;
};

TEST(SamplePass, StepGuardsAndSectionEdgeCasesMatchTheGoldenFiles)
{
    const auto recessive = [](settings& s) { s.RecessiveAllelesEM = 1; };
    const PassCase cases[] = {
        // Nothing but the pass's own two lines per sample; the matrices are checked below.
        {"distance_matrix_only", "dna_haplotypes", PAIRWISE_DISTANCES_TASK, nullptr},
        {"preparation_only", "microsat_unphased", SAMPLE_PREPARATION_TASK, nullptr},
        {"no_sample_header", "dna_haplotypes", STANDARD_INDICES_TASK | HAPLOTYPE_FREQ_TASK,
         [](settings& s) { s.PrintSampleHeader = 0; }},
        {"recessive_dna", "dna_haplotypes", STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK, recessive},
        {"recessive_rflp", "rflp", STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK, recessive},
        {"recessive_microsat", "microsat_phased", STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK, recessive},
        {"recessive_standard", "standard", STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK, recessive},
        {"large_sample_theta", "large", MOLECULAR_DIVERSITY_TASK, [](settings& s) { s.ComputeTheta = 15; }},
        {"near_limit_sample_theta_k_and_fs", "near_limit", MOLECULAR_DIVERSITY_TASK | FU_FS_TASK,
         [](settings& s) {
             s.ComputeTheta = 4;
             s.NumSimulFuTest = 0;
         }},
        {"theta_none", "dna_haplotypes", MOLECULAR_DIVERSITY_TASK, [](settings& s) { s.ComputeTheta = 0; }},
        {"gamma_and_method_out_of_range", "dna_haplotypes", MOLECULAR_DIVERSITY_TASK,
         [](settings& s) {
             s.DistanceMethod = -3;
             s.GammaAValue = 0.5;
             s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
         }},
        // The original entries are counted before any grouping at distance 0 has run.
        {"original_entries_before_grouping", "dna_haplotypes", STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK,
         [](settings& s) { s.InferHaplotypeDefinitionFromDistanceMatrix = 1; }},
    };
    kavr_test::TempFolder folder;
    const std::string large = write_large_sample(folder);
    const std::string near_limit = write_near_limit_sample(folder);
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.golden);
        Project project;
        const std::string fixture = c.fixture;
        const fs::path path = fixture == "large"        ? fs::path(large)
                              : fixture == "near_limit" ? fs::path(near_limit)
                                                        : pass_data / (fixture + ".kzp");
        ASSERT_EQ(prepare(project, path, c.tasks, c.edit), 1);
        const std::string text = run_pass(project);
        const std::string golden = (pass_data / "golden" / (std::string(c.golden) + ".txt")).string();
        EXPECT_EQ(text, kavr_test::golden_text(golden, text));
        project.clean_up();
    }
}

TEST(SamplePass, DistanceStepKeepsEverySamplesMatrix)
{
    Project project;
    ASSERT_EQ(prepare(project, pass_data / "dna_haplotypes.kzp", PAIRWISE_DISTANCES_TASK, nullptr), 1);
    run_pass(project);
    // bay north: three haplotypes, h1 and h3 differ at sites 1, 5, 8 and 10 (the gap counts once).
    const RectMat* m = sample(project, 0).DistMatrix;
    ASSERT_NE(m, nullptr);
    EXPECT_DOUBLE_EQ((*m)(2, 0), 4.0);
    EXPECT_DOUBLE_EQ((*m)(1, 0), 2.0);
    for (int k = 1; k < 3; ++k) EXPECT_NE(sample(project, k).DistMatrix, nullptr) << k;
    project.clean_up();
}

// The molecular diversity and Tajima's test read the distances only through the sum of their pairs: a sample
// keeps no matrix after them, unless the page lists it; the distance step keeps its own.
TEST(SamplePass, SectionsThatReadOnlySumsKeepNoMatrix)
{
    struct Case {
        int tasks;
        int listed;
        bool kept;
    };
    for (const Case c : {Case{MOLECULAR_DIVERSITY_TASK, 0, false}, Case{MOLECULAR_DIVERSITY_TASK, 1, true},
                         Case{TAJIMA_TASK, 0, false}, Case{MOLECULAR_DIVERSITY_TASK | PAIRWISE_DISTANCES_TASK, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.tasks) + ", listed " + std::to_string(c.listed));
        Project project;
        ASSERT_EQ(prepare(project, pass_data / "dna_haplotypes.kzp", c.tasks,
                          [&](settings& s) {
                              s.PrintHaplDistMat = c.listed;
                              s.NumSimulFuTest = 10;
                          }),
                  1);
        run_pass(project);
        for (int k = 0; k < 3; ++k) {
            const PopGenetics& p = sample(project, k);
            EXPECT_EQ(p.DistMatrix != nullptr, c.kept) << k;
            EXPECT_EQ(p.DistancesSum.has_value(), !c.kept) << k;
            EXPECT_FALSE(p.DistancesSummedOnly) << k;
            // bay south holds one haplotype.
            EXPECT_EQ(p.MeanPairDiff > 0.0, k != 1) << k;
        }
        project.clean_up();
    }
}

TEST(SamplePass, PreparationRunsOnlyForTheExactTaskMask)
{
    for (const int tasks : {int{SAMPLE_PREPARATION_TASK}, SAMPLE_PREPARATION_TASK | STANDARD_INDICES_TASK}) {
        Project project;
        ASSERT_EQ(prepare(project, pass_data / "standard_recessive.kzp", tasks,
                          [](settings& s) { s.RecessiveAllelesEM = 1; }),
                  1);
        project.allele_db.blanks_registered = 0;
        run_pass(project);
        EXPECT_EQ(project.allele_db.blanks_registered, tasks == SAMPLE_PREPARATION_TASK ? 1 : 0) << tasks;
        project.clean_up();
    }
}

TEST(SamplePass, HistogramFileIsEmptiedOnlyWhenItExistsAndLinkageIsAsked)
{
    kavr_test::TempFolder folder;
    const std::string histogram = folder.at("ld_dis.xl");
    struct Case {
        bool exists;
        int tasks;
        bool exists_after;
        const char* content_after;
    };
    for (const Case c : {Case{false, LD_TASK, false, ""}, Case{true, LD_TASK, true, ""},
                         Case{true, STANDARD_INDICES_TASK, true, "earlier\n"}}) {
        std::filesystem::remove(histogram);
        if (c.exists) kavr_test::TempFolder::write(histogram, "earlier\n");
        Project project;  // no samples: only the pass's own files
        project.calc_settings.TaskNumber = c.tasks;
        std::snprintf(project.calc_settings.LDFileName, sizeof project.calc_settings.LDFileName, "%s",
                      histogram.c_str());
        run_pass(project);
        EXPECT_EQ(fs::exists(histogram), c.exists_after) << c.tasks;
        if (c.exists_after) {
            EXPECT_EQ(kavr_test::read_whole_file(histogram), c.content_after) << c.tasks;
        }
    }
}

// A sample whose analyses end with a stop request, as if the user stopped the run during them.
class StoppingSample : public PopulDNA {
public:
    void test_methods(settings& run_settings) override { run_settings.StopFlag = 1; }
};

TEST(SamplePass, AfterAStopLaterSamplesLogOnlyTheirTwoLines)
{
    Project project;
    ASSERT_EQ(prepare(project, pass_data / "dna_haplotypes.kzp", LD_TASK, nullptr), 1);
    auto* stopping = new StoppingSample;
    stopping->name = my_string("stopping");
    delete project.samples.populations.slots[0];
    project.samples.populations.slots[0] = stopping;
    const std::string text = run_pass(project);
    const std::size_t log = text.find("----- log\n");
    EXPECT_EQ(text.substr(log), "----- log\n\nPopulation 'stopping' : \ndone in # ms\n\nPopulation 'bay south' : \n"
                                "done in # ms\n\nPopulation 'reef' : \ndone in # ms\n");
    // The header blocks come before the section's abort check; nothing of the test follows them.
    EXPECT_NE(text.find("== Pairwise linkage disequilibrium : (reef)"), std::string::npos);
    EXPECT_EQ(text.find("contingency"), std::string::npos);
    project.clean_up();
}

}  // namespace
