// Tests of the task check before a run: one table of fixture projects and
// requested tasks, each checked on a freshly read project; what the check
// writes to the log and to the result page is a golden text, the task mask
// and the corrected settings are compared case by case, and the mask with
// what tasks_computed answers for the data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "project/project.h"
#include "run/task_check.h"
#include "support/fixture_projects.h"
#include "support/log_capture.h"
#include "support/project_dump.h"

namespace fs = std::filesystem;
using kavr_test::LogCapture;
using kavr_test::read_whole_file;

namespace {

const fs::path data_dir = fs::path(KAVR_TEST_DATA);

struct CheckCase {
  const char* name;
  const char* project;  // under tests/data, without ".kzp"; empty: a project that has read nothing
  int tasks;
  std::function<void(settings&)> setup;
  int expected_result;
  int expected_tasks;
  std::function<void(const Project&)> expect;
};

const CheckCase cases[] = {
    {"haplotypic data drop Hardy-Weinberg", "projects/dna_haplotypes", 1 | 32, nullptr, 1, 1, nullptr},
    {"microsatellites drop Ewens-Watterson and Chakraborty silently", "projects/microsat_genotypes",
     1 | 128 | 256, nullptr, 1, 1, nullptr},
    {"too few dememorisation steps", "projects/dna_haplotypes", 0,
     [](settings& s) {
       s.MarkovChainDememorisationStepsLD = 100;
       s.MarkovChainDememorisationStepsHW = 200;
     },
     1, 0,
     [](const Project& p) {
       EXPECT_EQ(p.calc_settings.MarkovChainDememorisationStepsLD, 1000);
       EXPECT_EQ(p.calc_settings.MarkovChainDememorisationStepsHW, 1000);
     }},
    {"frequencies without a matrix use conventional FST", "projects/frequency_abs", 512,
     [](settings& s) {
       s.ComputeDistanceMatrixAMOVA = 0;
       s.ComputeConventionalFST = 0;
       s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
     },
     1, 512,
     [](const Project& p) {
       EXPECT_EQ(p.calc_settings.ComputeDistanceMatrixAMOVA, 1);
       EXPECT_EQ(p.calc_settings.ComputeConventionalFST, 1);
       EXPECT_EQ(p.calc_settings.InferHaplotypeDefinitionFromDistanceMatrix, 0);
       EXPECT_EQ(p.allele_db_built, 1);
     }},
    {"AMOVA without a structure is skipped, pairwise FST stays", "projects/standard_rel", 512 | 1024,
     [](settings& s) { s.HaplAMOVA = 1; }, 1, 1024, nullptr},
    {"Mantel test on FST adds pairwise FST", "projects/microsat_genotypes", 65536, nullptr, 1, 65536 | 1024,
     nullptr},
    {"Mantel test on a custom matrix", "projects/frequency_abs", 65536, nullptr, 1, 65536, nullptr},
    {"unphased genotypes print no distance matrices or networks", "projects/microsat_genotypes", 2,
     [](settings& s) {
       s.PrintMinSpannNetworkPop = s.PrintMinSpannNetworkGlob = s.PrintDistanceMatrix = 1;
       s.PrintPopDistMat = s.PrintHaplDistMat = 1;
     },
     1, 2,
     [](const Project& p) {
       const settings& s = p.calc_settings;
       EXPECT_EQ(s.PrintMinSpannNetworkPop + s.PrintMinSpannNetworkGlob + s.PrintDistanceMatrix +
                     s.PrintPopDistMat + s.PrintHaplDistMat,
                 0);
       EXPECT_EQ(p.gametic_lists_made, 1);
     }},
    {"phased DNA genotypes lose their separator", "run/dna_phased_separator", 1, nullptr, 1, 1,
     [](const Project& p) {
       EXPECT_EQ(p.profile.LocusSeparator, 0);
       EXPECT_EQ(p.haplotype_list.profile.LocusSeparator, 0);
       EXPECT_EQ(p.samples.populations[0]->profile.LocusSeparator, 0);
       // The definitions made from the genotypes keep no comma.
       ASSERT_GT(p.haplotype_list.definitions.item_count, 0);
       for (int i = 0; i < p.haplotype_list.definitions.item_count; ++i)
         EXPECT_EQ(my_string(p.haplotype_list.definitions[i]->data).find(my_string(",")), -1);
     }},
    // A task whose keys leave it nothing to compute is dropped, its key named once.
    {"Hardy-Weinberg without its key", "projects/microsat_genotypes", 1 | 32,
     [](settings& s) { s.MakeHWExactTest = 0; }, 1, 1, nullptr},
    {"Hardy-Weinberg with its key", "projects/microsat_genotypes", 32, [](settings& s) { s.MakeHWExactTest = 1; }, 1,
     32, nullptr},
    {"haplotype frequencies of unknown phase without the EM or the phase sampler", "projects/microsat_genotypes", 8,
     [](settings& s) { s.HaplotypeEstimation = 0; }, 1, 0, nullptr},
    {"haplotype frequencies of unknown phase by the EM", "projects/microsat_genotypes", 8,
     [](settings& s) { s.ComputeAllHaplotypesEM = s.HaplotypeEstimation = 1; }, 1, 8, nullptr},
    {"haplotype frequencies of haplotypes need no key", "projects/dna_haplotypes", 8,
     [](settings& s) { s.HaplotypeEstimation = 0; }, 1, 8, nullptr},
    {"linkage disequilibrium of unknown phase without EM starts or permutations", "projects/microsat_genotypes",
     1 | 16, [](settings& s) { s.InitialCondEMLD = s.MarkovChainStepsLD = 0; }, 1, 1, nullptr},
    {"linkage disequilibrium of unknown phase without EM starts", "projects/microsat_genotypes", 16,
     [](settings& s) {
       s.InitialCondEMLD = -1;
       s.MarkovChainStepsLD = 1;
     },
     1, 0, nullptr},
    {"linkage disequilibrium of unknown phase with one start and one permutation", "projects/microsat_genotypes", 16,
     [](settings& s) { s.InitialCondEMLD = s.MarkovChainStepsLD = 1; }, 1, 16, nullptr},
    {"exact test of linkage disequilibrium without chain steps", "projects/dna_haplotypes", 16,
     [](settings& s) {
       s.MakeExactTestLD = 1;
       s.MarkovChainStepsLD = 0;
       s.InitialCondEMLD = 0;
     },
     1, 0, nullptr},
    {"linkage disequilibrium of known phase without the exact test needs no steps", "projects/dna_haplotypes", 16,
     [](settings& s) { s.MarkovChainStepsLD = s.InitialCondEMLD = 0; }, 1, 16, nullptr},
    {"genotype assignment needs genotypes", "projects/dna_haplotypes", 32768 | 2, nullptr, 1, 2, nullptr},
    {"recessive phased genotypes refuse the exact test", "run/recessive_phased", 8192, nullptr, 0, 8192, nullptr},
    {"recessive phased genotypes refuse AMOVA", "run/recessive_phased", 512, nullptr, 0, 512, nullptr},
    {"no samples", "", 1, nullptr, 0, 1, nullptr},
    // The entry that differs from the others is named with its sample and the line it is listed on.
    {"a sequence one site short in its sample", "projects/dna_short_sequence", 1, nullptr, 0, 1, nullptr},
    {"a sample one site short, in its external file", "projects/dna_short_sample", 1, nullptr, 0, 1, nullptr},
};

// One case as the golden text holds it: its name, result and task mask, then
// what went to the log and to the result page.
std::string run_case(const CheckCase& c) {
  Project project;
  if (*c.project) {
    EXPECT_EQ(kavr_test::read_project_file(project, data_dir / (std::string(c.project) + ".kzp")), 1);
  }
  settings& s = project.calc_settings;
  s.TaskNumber = c.tasks;
  if (c.setup) c.setup(s);
  std::ostringstream result;
  s.ResultStream = &result;

  // What the window shows a run computes: the check's own rules of the data's kind and the keys, its sections'
  // rules aside (an AMOVA without a structure, the pairwise FST a Mantel test adds).
  TaskData data;
  data.genotypic = project.profile.GenotypicData != 0;
  data.phase_known = !data.genotypic || project.profile.GameticPhase != 0;
  data.data_type = project.profile.DataType;
  const int computed = tasks_computed(s, data);

  LogCapture log;
  const int outcome = project.make_run_possible();
  EXPECT_EQ(outcome, c.expected_result);
  EXPECT_EQ(s.TaskNumber, c.expected_tasks);
  constexpr int by_sections = AMOVA_TASK | PAIRWISE_FST_TASK;
  if (outcome == 1) {
    EXPECT_EQ(computed & ~by_sections, s.TaskNumber & ~by_sections);
  }
  if (c.expect) c.expect(project);
  s.ResultStream = nullptr;
  project.clean_up();

  static const std::regex done_in(R"(done in \d+ ms)");
  std::string text = std::string("== ") + c.name + "\nresult " + std::to_string(outcome) + ", tasks " +
                     std::to_string(s.TaskNumber) + "\n-- log\n" +
                     std::regex_replace(log.renumbered(), done_in, "done in # ms");
  if (!result.str().empty()) text += "-- result\n" + result.str();
  return text;
}

TEST(TaskCheck, TasksAndSettingsByData) {
  std::string all;
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    all += run_case(c);
  }
  kavr_test::expect_golden_file(all, data_dir / "run" / "golden" / "task_check.txt");
}

TEST(TaskCheck, BuildAlleleDbRegistersEveryDefinition) {
  Project project;
  ASSERT_EQ(kavr_test::read_fixture_project(project, "dna_haplotypes"), 1);
  TAlleleDB db(10, 100);
  project.build_allele_db(db);
  // Four definitions of eight sites: one locus per character.
  ASSERT_EQ(db.item_count, 8);
  for (int i = 0; i < project.haplotype_list.definitions.item_count; ++i)
    EXPECT_EQ(project.haplotype_list.definitions[i]->locus_count(), 8);
  // Site 7 holds T in h1 and A in h2, h3 and h4.
  EXPECT_EQ(db[7]->item_count, 2);
  project.clean_up();
}

}  // namespace
