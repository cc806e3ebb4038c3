// The per-sample pass as a user runs it: kavrcore on fixture projects of every data type with the within-sample
// tasks, theta estimators and batch summaries on, seeded through KAVR_SEED. The per-sample part of each page and
// log and the gen_div, nucl_comp, mold_div and theta rows are compared with golden texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/kavrcore_folder.h"

namespace {

namespace fs = std::filesystem;
using kavr_test::read_whole_file;

class SamplePassRun : public ::testing::Test, public kavr_test::ProgramFolder {
public:
    SamplePassRun() : ProgramFolder(fs::path(KAVR_TEST_DATA) / "pass") {}
};

TEST_F(SamplePassRun, EveryDataTypeWritesItsSectionsLogAndRows)
{
    const std::vector<std::string> fixtures = {"dna_haplotypes",     "dna_genotypes", "rflp",
                                               "microsat_unphased",  "microsat_phased", "standard",
                                               "frequency",          "standard_recessive"};
    // Each project has its settings beside it: the recessive fixture asks for recessive alleles.
    for (const std::string& name : fixtures)
        write_settings(dir + "projects/" + name + ".kzs", [&name](settings& s) {
            s.TaskNumber = STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK | HAPLOTYPE_FREQ_TASK | LD_TASK | HW_TASK;
            s.ComputeTheta = 15;
            s.MakeHWExactTest = 1;
            s.MarkovChainStepsHW = 2000;
            s.MarkovChainStepsLD = 100;
            s.ComputeAllHaplotypesEM = 1;
            s.InitialConditionsEM = 5;
            s.RecessiveAllelesEM = name == "standard_recessive";
        });
    ask_every_summary();
    write_associated_run_file(fixtures);
    ASSERT_EQ(run(), 0) << err();
    EXPECT_EQ(err(), "");
    for (const std::string& name : fixtures) {
        SCOPED_TRACE(name);
        expect_golden(kavr_test::pass_part_of_page(page_of(name)), name + ".page.txt");
        expect_golden(kavr_test::pass_part_of_log(log_of(name)), name + ".log.txt");
    }
    for (const char* summary : {"gen_div.sum", "nucl_comp.sum", "mold_div.sum", "theta.sum"})
        expect_golden(read_whole_file(dir + "batch/" + summary), summary);
}

}  // namespace
