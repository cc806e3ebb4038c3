// The task check before a run: prepares what several analyses share (allele
// vectors, gametic lists of genotypes, the allele database), drops from the
// task mask the tasks the data do not allow, switches on computations a task
// needs, corrects settings out of range, and refuses the run when the data or
// the settings make it impossible. Every decision goes to the log, some also
// to the result page. The project run calls it once per run, the converter
// to prepare a project for export.
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/errors.h"
#include "project/project.h"
#include "project/section_io.h"
#include "run/project_run.h"
#include "run/task_check.h"

namespace {

const char* const kChecker = "Project::make_run_possible()";

void remove_task(int& mask, int bit) { mask &= ~bit; }

// Writes `title`, runs `work`, then how long it took.
void timed_step(const char* title, const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  log_text(title);
  work();
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  log_text("\n\t\tdone in " + std::to_string(ms) + " ms\n");
}

// A task that computes nothing, or whose test cannot run, without keys of its
// own: a settings file written by hand may set the bit alone (the window sets
// both), or leave out a count, which then reads 0.
struct KeyedTask {
  int bit;
  const char* analysis;
  const char* outcome;  // what the run would give without the keys
  bool (*applies)(const TaskData& data);
  // The keys the settings file must hold that it does not, or nothing.
  std::string (*missing)(const settings& s);
};

bool unknown_phase(const TaskData& data) { return data.genotypic && !data.phase_known; }

// "a and b" of the texts that are not empty.
std::string both(const std::string& a, const std::string& b) {
  return a.empty() ? b : b.empty() ? a : a + " and " + b;
}

const char* const kNothingComputed = "nothing would be computed";
const char* const kNoTest = "no test could run";

const KeyedTask kKeyedTasks[] = {
    {HW_TASK, "The Hardy-Weinberg equilibrium test (task 32)", kNothingComputed, [](const TaskData&) { return true; },
     [](const settings& s) { return std::string(s.MakeHWExactTest != 0 ? "" : "MakeHWExactTest=1"); }},
    {HAPLOTYPE_FREQ_TASK, "The estimation of haplotype frequencies of genotypes of unknown gametic phase (task 8)",
     kNothingComputed, unknown_phase,
     [](const settings& s) {
       return std::string(s.HaplotypeEstimation != 0 ? ""
                                                     : "ComputeAllHaplotypesEM=1 or ComputeAllAllelesEM=1 (EM) or "
                                                       "GibbsInferGamPhase=1 (phase sampler)");
     }},
    // Every pair's likelihood needs an EM start, and its P value and the tables of linked loci the permutations,
    // whether or not MakeExactTestLD prints the pairs' P values.
    {LD_TASK, "The test of linkage disequilibrium of genotypes of unknown gametic phase (task 16)", kNoTest,
     unknown_phase,
     [](const settings& s) {
       return both(s.InitialCondEMLD >= 1 ? "" : "InitialCondEMLD=1 or more (EM starts)",
                   s.MarkovChainStepsLD >= 1 ? "" : "MarkovChainStepsLD=1 or more (permutations)");
     }},
    {LD_TASK, "The exact test of linkage disequilibrium (task 16)", kNoTest,
     [](const TaskData& data) { return !unknown_phase(data); },
     [](const settings& s) {
       return std::string(s.MakeExactTestLD == 0 || s.MarkovChainStepsLD >= 1
                              ? ""
                              : "MarkovChainStepsLD=1 or more (steps of the Markov chain)");
     }},
};

// The keys `task`, asked in `mask`, lacks in `s` on these data; nothing
// where it is not asked or lacks none.
std::string keys_lacking(const KeyedTask& task, int mask, const settings& s, const TaskData& data) {
  return (mask & task.bit) && task.applies(data) ? task.missing(s) : std::string();
}

// Drops each task of the table that its keys leave without anything to
// compute or test, saying once, in the log and on the page, which keys it
// needs.
void drop_tasks_without_their_keys(settings& s, const TaskData& data) {
  for (const KeyedTask& task : kKeyedTasks) {
    const std::string keys = keys_lacking(task, s.TaskNumber, s, data);
    if (keys.empty()) continue;
    remove_task(s.TaskNumber, task.bit);
    const std::string notice = std::string("  ") + task.analysis + " needs " + keys + " in the settings file: " +
                               task.outcome + ", the task is skipped.";
    log_line(notice);
    if (s.ResultStream) *s.ResultStream << notice << std::endl;
  }
}

// Tasks the check drops for the kind of the data, whatever their keys say;
// the check says each where it drops it.
struct KindRule {
  int bits;
  bool (*drops)(const settings& s, const TaskData& data);
};

bool haplotypic(const settings&, const TaskData& data) { return !data.genotypic; }
const KindRule kHaplotypicHW = {HW_TASK, haplotypic};
const KindRule kHaplotypicAssignment = {GENOTYPE_ASSIGNMENT_TASK, haplotypic};
const KindRule kRecessiveHW = {HW_TASK, [](const settings& s, const TaskData&) { return s.RecessiveAllelesEM != 0; }};
bool microsatellites(const settings&, const TaskData& data) { return data.data_type == MICROSAT_DATA; }
const KindRule kMicrosatNeutrality = {EWENS_WATTERSON_TASK | CHAKRABORTY_TASK, microsatellites};

bool drops(const KindRule& rule, const settings& s, const TaskData& data) {
  return (s.TaskNumber & rule.bits) != 0 && rule.drops(s, data);
}

TaskData data_of(const ProfileSettings& profile) {
  TaskData data;
  data.genotypic = profile.GenotypicData != 0;
  data.phase_known = !data.genotypic || profile.GameticPhase != 0;
  data.data_type = profile.DataType;
  return data;
}

// The section of haplotypes shared among samples, with the merge of
// identical definitions on request; its result is not needed here.
void eliminate_redundant_haplotype_definitions(Project& project) { project.eliminate_redond_haplodef(); }

}  // namespace

int tasks_computed(const settings& s, const TaskData& data) {
  int mask = s.TaskNumber;
  for (const KindRule* rule : {&kHaplotypicHW, &kHaplotypicAssignment, &kRecessiveHW, &kMicrosatNeutrality})
    if (drops(*rule, s, data)) remove_task(mask, rule->bits);
  for (const KeyedTask& task : kKeyedTasks)
    if (!keys_lacking(task, mask, s, data).empty()) remove_task(mask, task.bit);
  // The genetic-structure section computes no AMOVA from the bit alone.
  if (!s.amova_asked()) remove_task(mask, AMOVA_TASK);
  return mask;
}

void Project::build_allele_db(TAlleleDB& db) {
  const char separator[2] = {profile.LocusSeparator, '\0'};
  haplotype_list.definitions.build_alleles(db, separator, 0, 0.1);
}

int Project::check_samples() {
  calc_settings.AlleleDB = &allele_db;
  samples.set_allele_db(&allele_db);

  if (samples.populations.item_count == 0) {
    message_log.print_message(ERROR, kChecker, 123);
    return 0;
  }
  samples.populations[0]->make_all_blanks(&profile.LocusSeparator);

  if (profile.GenotypicData)
    timed_step("\t\tBuilding vectors of alleles...",
               [&] { samples.genotypes_to_haplotypes(&profile.LocusSeparator); });
  if (!profile.GenotypicData && allele_db_built == 0) {
    timed_step("\t\tBuilding vectors of alleles...", [&] { build_allele_db(allele_db); });
    allele_db_built = 1;
  }
  return samples.verify_data();
}

int Project::make_run_possible() {
  settings& s = calc_settings;
  std::ostream* result = s.ResultStream;
  const int genotypic = profile.GenotypicData;
  const int phase_known = profile.GameticPhase;
  const int data_type = profile.DataType;
  const TaskData data = data_of(profile);

  // Before any setting below changes: the keys as the settings file and the project gave them.
  matrix_set_aside_by.clear();
  if (distance_matrix.label_count > 0) {
    if (s.ComputeConventionalFST)
      matrix_set_aside_by = "ComputeConventionalFST=1";
    else if (mantel.computed_matrix_asked)
      matrix_set_aside_by = "ComputeDistanceMatrixAMOVA=1, set by the YMatrix of the Mantel section";
    else if (s.ComputeDistanceMatrixAMOVA)
      matrix_set_aside_by = "ComputeDistanceMatrixAMOVA=1";
  }

  // A Mantel test of the FST takes them from the pairwise comparisons: asked for before anything is prepared,
  // so that the data are made ready for them (phased genotypes one gene copy an entry) as when both are chosen.
  if ((s.TaskNumber & MANTEL_TASK) && !(s.TaskNumber & PAIRWISE_FST_TASK) &&
      std::strcmp(mantel.YMatrixType.text, "custom") != 0)
    s.TaskNumber += PAIRWISE_FST_TASK;

  log_line("  Checking all selected options...");
  if (drops(kHaplotypicHW, s, data)) {
    log_line(
        "     !!!Hardy-Weinberg disequilibrium test is not possible on Haplotypic data,\n"
        "        this task will be skipped.");
    remove_task(s.TaskNumber, HW_TASK);
  }

  if (!check_samples()) return 0;

  const bool needs_gametic_lists =
      genotypic && (phase_known || (s.RecessiveAllelesEM == 0 &&
                                    (s.TaskNumber & (STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK)) != 0));
  if (needs_gametic_lists) {
    if (gametic_lists_made == 0) {
      timed_step("\t\tProcessing phenotypes into pseudo-haplotypes...",
                 [&] { samples.genotypes_to_gametic_lists(haplotype_list, *this, s); });
      drop_separator_of_gametes(result);
      gametic_lists_made = 1;
    }
    if (allele_db_built == 0) {
      timed_step("\t\tBuilding vectors of alleles...", [&] { build_allele_db(allele_db); });
      allele_db_built = 1;
    }
  }

  const bool recessive_with_phase = genotypic && profile.RecessiveData && phase_known;
  if ((s.TaskNumber & DIFFERENTIATION_TASK) && recessive_with_phase) {
    message_log.print_message(ERROR, kChecker, 138);
    return 0;
  }

  if (drops(kHaplotypicAssignment, s, data)) {
    log_text(
        "   !!!The computation of the likelihood of all individuals in each\n"
        "      population is only possible for Genotypic data \n"
        "      skipping the task...\n");
    remove_task(s.TaskNumber, GENOTYPE_ASSIGNMENT_TASK);
  }

  if ((s.TaskNumber & (AMOVA_TASK | PAIRWISE_FST_TASK)) ||
      (data_type == FREQUENCY_DATA && s.EliminateRedondHaplodefs)) {
    if (recessive_with_phase) {
      message_log.print_message(ERROR, kChecker, 138);
      return 0;
    }
    // A matrix section sets the number of labels as soon as its size is read.
    const bool matrix_given = distance_matrix.label_count > 0;
    if (s.ComputeConventionalFST) s.ComputeDistanceMatrixAMOVA = 1;
    if (s.ComputeDistanceMatrixAMOVA == 0 && !matrix_given) {
      log_text("    !!!No matrix was specified in input file, Kavrelin will compute it from the data\n");
      s.ComputeDistanceMatrixAMOVA = 1;
    }
    if (data_type == FREQUENCY_DATA && !matrix_given && s.ComputeConventionalFST == 0) {
      log_text(
          "   !!!No molecular information is available for testing genetic structure,\n"
          "      haplotype frequencies will be used, and conventional Fst will be computed\n");
      s.ComputeDistanceMatrixAMOVA = 1;
      s.ComputeConventionalFST = 1;
    }
    if (data_type == FREQUENCY_DATA && s.ComputeDistanceMatrixAMOVA) s.ComputeConventionalFST = 1;
    if (s.ComputeDistanceMatrixAMOVA == 1 && allele_db_built == 0 && !genotypic && data_type != DNA_DATA &&
        data_type != RFLP_DATA) {
      build_allele_db(allele_db);
      allele_db_built = 1;
    }
  }

  if (s.amova_asked() && !IsAmovaStructure()) {
    remove_task(s.TaskNumber, AMOVA_TASK);
    const char* notice =
        "  An AMOVA analysis was selected and no Genetic structure\n"
        "  is defined, AMOVA task is skipped.";
    log_line(notice);
    if (result) *result << notice << std::endl;
  }

  log_line("  done!");
  log_line("  check selected settings...");
  if (s.MarkovChainDememorisationStepsLD < 500) {
    log_text(" Too few steps for dememorization (" + std::to_string(s.MarkovChainDememorisationStepsLD) +
             " ) in linkage disequilibrium test, setting it to 1000...\n");
    s.MarkovChainDememorisationStepsLD = 1000;
  }
  if (s.MarkovChainDememorisationStepsHW < 500) {
    log_text(" Too few steps for dememorization (" + std::to_string(s.MarkovChainDememorisationStepsHW) +
             " ) in Hardy-Weinberg disequilibrium test, setting it to 1000...\n");
    s.MarkovChainDememorisationStepsHW = 1000;
  }
  log_line("  done!");

  if (data_type == FREQUENCY_DATA) s.InferHaplotypeDefinitionFromDistanceMatrix = 0;

  if (drops(kRecessiveHW, s, data)) {
    log_text(
        "   !!!Hardy-Weinberg disequilibrium test is not possible with recessive data,\n"
        "      skipping task...\n");
    remove_task(s.TaskNumber, HW_TASK);
  }
  drop_tasks_without_their_keys(s, data);

  if ((s.EliminateRedondHaplodefs || s.InferHaplotypeDefinitionFromDistanceMatrix) && (!genotypic || phase_known)) {
    eliminate_redundant_haplotype_definitions(*this);
    if (s.ComputeDistanceMatrixAMOVA) distance_matrix.reset();
  }

  if (drops(kMicrosatNeutrality, s, data)) remove_task(s.TaskNumber, kMicrosatNeutrality.bits);

  if (genotypic && !phase_known) {
    s.PrintMinSpannNetworkPop = 0;
    s.PrintMinSpannNetworkGlob = 0;
    s.PrintDistanceMatrix = 0;
    s.PrintPopDistMat = 0;
    s.PrintHaplDistMat = 0;
  }
  return 1;
}
