// The Hardy-Weinberg and linkage-disequilibrium sections on the fixture projects, prepared as a run prepares
// them, over a table of settings with the generator seeded: result text, log, "ld_dis.xl" and the summary files
// of a batch folder against golden files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/random.h"
#include "output/batch_streams.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/phase_fixtures.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A negative argument restarts the ran3 sequence, so 1618 goes in as -1618 and a case draws the
// same numbers whichever cases ran before it. The local copy gives ran3 an int it can write to.
void seed_generator(int seed)
{
    int s = -seed;
    ran3(&s);
}

// With KAVR_REGENERATE_GOLDEN set, the golden file is overwritten first and the comparison then
// reads back what was just written. The temporary stream closes at the end of its statement, so
// the read sees the complete text.
void expect_golden(const std::string& name, const std::string& actual)
{
    const fs::path path = fs::path(KAVR_TEST_DATA) / "phase" / "golden" / (name + ".txt");
    if (std::getenv("KAVR_REGENERATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
    EXPECT_EQ(actual, kavr_test::read_whole_file(path)) << name;
}

struct SectionCase {
    const char* golden;
    const char* fixture;  // in tests/data/phase, or "projects/..." for tests/data/projects
    // Indices in the order they are tested. The samples of a case share one random sequence, so
    // {1, 0} and {0, 1} give different draws.
    std::vector<int> samples;
    int task;  // HW_TASK or LD_TASK
    std::function<void(settings&)> set;
};

// Returns 1 when the project is ready and 0 when reading or preparing it fails. A "projects/"
// fixture is prepared step by step here, the others by the shared phase helper.
int prepare(Project& project, const std::string& fixture)
{
    if (fixture.rfind("projects/", 0) != 0) return kavr_test::prepare_phase_fixture(project, fixture);
    if (!kavr_test::read_project_file(project, fs::path(KAVR_TEST_DATA) / (fixture + ".kzp"))) return 0;
    kavr_test::LogCapture quiet;
    settings& s = project.calc_settings;
    // The data description comes from the project's profile and must be in the settings before the
    // run is checked and its work estimated.
    s.DataType = project.profile.DataType;
    s.GenotypicData = project.profile.GenotypicData;
    s.GameticPhase = project.profile.GameticPhase;
    if (!project.make_run_possible()) return 0;
    project.samples.estimate_work(s);
    return 1;
}

TEST(HWLDSections, ResultsLogHistogramFileAndSummariesMatchTheGoldenFiles)
{
    const SectionCase cases[] = {
        {"hw_loci_unphased", "microsat_unphased", {0, 1}, HW_TASK, [](settings&) {}},
        {"hw_phased_haplotypes_only", "phased_genotypes", {0}, HW_TASK,
         [](settings& s) { s.TypeOfTestHW = 1; }},
        {"hw_phased_loci_and_haplotype_batches", "phased_genotypes", {1, 0}, HW_TASK,
         [](settings& s) {
             s.TypeOfTestHW = 2;
             s.MarkovChainStepsHW = 200001;
             s.MarkovChainDememorisationStepsHW = 1000;
             s.PrecisionOnPValueHW = 0.005;
         }},
        {"ld_exact_two_samples", "phased_genotypes", {0, 1}, LD_TASK,
         [](settings& s) {
             s.MakeExactTestLD = 1;
             s.ComputeDvalues = 1;
         }},
        {"ld_exact_long_chain_diagonal_only", "phased_genotypes", {0}, LD_TASK,
         [](settings& s) {
             s.MakeExactTestLD = 1;
             // One step above 100000, the length up to which ld_exact_test.cpp uses
             // calc_gam_des_prob2 rather than calc_gam_des_prob3.
             s.MarkovChainStepsLD = 100001;
             s.PrintFlagHistogramLD = 3;
         }},
        {"ld_coefficients_only_dna", "projects/dna_haplotypes", {0, 2}, LD_TASK,
         [](settings& s) { s.ComputeDvalues = 1; }},
        {"ld_exact_dna", "projects/dna_haplotypes", {2}, LD_TASK,
         [](settings& s) {
             s.MakeExactTestLD = 1;
             s.PrintFlagHistogramLD = 1;
         }},
        {"lr_permutation_two_samples", "microsat_unphased", {0, 1}, LD_TASK,
         [](settings& s) {
             s.MakeExactTestLD = 1;
             s.MarkovChainStepsLD = 20;
         }},
        {"lr_chi_square_only", "microsat_unphased", {1, 0}, LD_TASK,
         [](settings& s) {
             s.MarkovChainStepsLD = 5;
             s.PrintFlagHistogramLD = 3;
         }},
        {"lr_recessive", "standard_recessive", {0}, LD_TASK,
         [](settings& s) {
             s.RecessiveAllelesEM = 1;
             s.MakeExactTestLD = 1;
             s.MarkovChainStepsLD = 5;
             s.PrintFlagHistogramLD = 1;
         }},
    };
    for (const SectionCase& c : cases) {
        kavr_test::TempFolder folder;
        // Both folder names end in a slash because file names are appended to them directly, as in
        // batch + "link_dis.sum".
        const std::string program = folder.at("program") + "/";
        const std::string batch = folder.at("batch") + "/";
        fs::create_directory(program);
        fs::create_directory(batch);
        kavr_test::TempFolder::write(program + "glbstreams.txt", batch + "\n_LINKAGE_DISEQUILIBRIUM_\n");
        // Kept across the two set-up calls, so that whatever they assign to log_stream does not
        // outlast them.
        std::ostream* saved_log = log_stream;
        read_global_flags(program.c_str());
        initialize_kavrelin_global_objects();
        log_stream = saved_log;

        Project project;
        settings& s = project.calc_settings;
        // Short common defaults come first, then the case overrides them:
        // hw_phased_loci_and_haplotype_batches turns 2000 steps into 200001 and precision 0.0 into
        // 0.005.
        s.TaskNumber = c.task;
        s.MakeHWExactTest = 1;
        s.MarkovChainStepsHW = 2000;
        s.MarkovChainStepsLD = 1000;
        s.PrecisionOnPValueHW = 0.0;
        s.PrecisionOnPValueLD = 0.0;
        c.set(s);
        ASSERT_EQ(prepare(project, c.fixture), 1) << c.golden;
        const std::string histogram = folder.at("ld_dis.xl");
        std::strcpy(s.LDFileName, histogram.c_str());
        std::strcpy(CurrentProjectPath, "fixture.kzp");
        std::ostringstream out;
        s.ResultStream = &out;
        // Seeded after the preparation, so numbers drawn there cannot shift the results, and once
        // per case, so a second sample continues the sequence of the first.
        seed_generator(1618);
        {
            kavr_test::LogCapture log;
            for (int k : c.samples) {
                PopGenetics& sample = kavr_test::phase_sample(project, k);
                sample.find_haplotypes(s);
                sample.recessive_alleles_em = s.RecessiveAllelesEM;
                out << "===== " << sample.name << "\n";
                if (c.task == HW_TASK) {
                    // A fresh copy for each sample: a change made through the pointer reaches
                    // neither the settings nor the next sample.
                    int steps = s.MarkovChainStepsHW;
                    sample.HW_exact_test(out, sample.phenotypes, &steps, s);
                } else if (sample.profile.GenotypicData && !sample.profile.GameticPhase) {
                    // Genotypes of unknown phase take this route, with its EM settings; haplotypes
                    // and genotypes of known phase go to calc_all_gam_des.
                    int starts = s.InitialConditionsEM;
                    int steps = s.MarkovChainStepsLD;
                    int iterations = s.MaximumNumOfIterationsEM;
                    double epsilon = s.EpsilonValue;
                    sample.calc_all_link_des(out, sample.phenotypes, s, &starts, &steps, &iterations, &epsilon);
                } else {
                    sample.calc_all_gam_des(out, s.MarkovChainStepsLD, s);
                }
                EXPECT_TRUE(sample.test_table.empty()) << c.golden;
            }
            // Read while the capture is still alive; it ends with this block.
            out << "----- log\n" << log.renumbered();
        }
        // Closing flushes the summary streams, so their rows are on disk before the files are read
        // below.
        close_global_streams();
        out << "----- ld_dis.xl\n" << kavr_test::read_whole_file(histogram);
        for (const char* name : {"link_dis.sum", "l_d_pro.sum", "l_d_val.sum"})
            out << "----- " << name << "\n" << kavr_test::read_whole_file(batch + name);
        // The temporary folder differs from run to run.
        std::string text = out.str();
        const std::string place = folder.at("");
        // The search restarts from the beginning after each replacement and ends when the folder's
        // path no longer occurs.
        for (std::size_t at; (at = text.find(place)) != std::string::npos;) text.replace(at, place.size(), "<folder>/");
        expect_golden(c.golden, text);
        // The stream is destroyed before the project at the end of this iteration, so the settings
        // must not keep pointing to it.
        s.ResultStream = nullptr;
        CurrentProjectPath[0] = '\0';
        project.clean_up();
    }
}

}  // namespace
