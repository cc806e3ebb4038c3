// libFuzzer target of a whole run: each input is a project file (after a
// first byte that picks one of the settings below), run by the run driver as
// kavrcore runs it, with every analysis its data allow, in a fresh result
// folder. The counts of permutations, chains, simulations and EM starts are
// small, so that an input runs in milliseconds. A run may refuse a project,
// but only after a numbered report in its log; a crash, a hang, a leak or a
// read outside a buffer is a finding. The generator is seeded (KAVR_SEED), so
// a finding runs again as it was found.
// Inputs holding a number above 1000 (a count, a size, a number of loci) or a
// line of more than 20 words (comments aside) are skipped: they make samples whose analyses
// take long by their size alone (a simulated genealogy per gene copy, 2^(h-1)
// phases of a genotype heterozygous at h loci). A DNA line longer than that
// is left to the EM's own limit on heterozygous sites.
// KAVR_FUZZ_SHOW_LOG set in the environment prints each input's log.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "foundation/errors.h"
#include "foundation/my_string.h"
#include "foundation/paths.h"
#include "fuzz_workspace.h"
#include "run/run_driver.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

// Every analysis, at counts that keep a run short; the picks differ in how
// the haplotypes of unphased genotypes are estimated.
void cheap_settings(settings& s, int pick) {
  s.set_defaults();
  s.TaskNumber = STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK | MISMATCH_TASK | HAPLOTYPE_FREQ_TASK | LD_TASK |
                 HW_TASK | TAJIMA_TASK | EWENS_WATTERSON_TASK | CHAKRABORTY_TASK | AMOVA_TASK | PAIRWISE_FST_TASK |
                 PAIRWISE_DISTANCES_TASK | DIFFERENTIATION_TASK | FU_FS_TASK | GENOTYPE_ASSIGNMENT_TASK | MANTEL_TASK;
  s.ComputeStandardDiversityIndices = 1;
  s.ComputeTheta = 15;
  s.MismatchDemogExp = 1;
  s.MismatchSpatialExp = 1;
  s.NumBootExpDem = 3;
  s.MakeExactTestLD = 1;
  s.MarkovChainStepsLD = 50;
  s.MarkovChainDememorisationStepsLD = 10;
  s.InitialCondEMLD = 2;
  s.MakeHWExactTest = 1;
  s.MarkovChainStepsHW = 100;
  s.MarkovChainDememorisationStepsHW = 20;
  s.InitialConditionsEM = 2;
  s.MaximumNumOfIterationsEM = 40;
  s.NumBootstrapReplicatesEM = 2;
  s.NumInitCondBootstrapEM = 1;
  s.NumIterationsNeutralityTests = 20;
  s.NumSimulFuTest = 20;
  s.EwensWattersonHomozygosityTest = 1;
  s.TestSignificanceAMOVA = 1;
  s.NumPermutationsAMOVA = 20;
  s.LocByLocAMOVA = 1;
  s.PopSpecificFST = 1;
  s.PopSpecificFIS = 1;
  s.IncludeIndividualLevel = 1;
  s.ComputePairwiseFST = 1;
  s.TestSignificancePairewiseFST = 1;
  s.NumPermutationsFST = 20;
  s.NumPermMantel = 20;
  s.NumPermutPopDiff = 100;
  s.NumDememoPopDiff = 10;
  s.PrintHaplDistMat = 1;
  s.PrintPopDistMat = 1;
  s.PrintMinSpannNetworkPop = 1;
  s.PrintMinSpannNetworkGlob = 1;
  s.HaplotypeEstimation = 1;
  switch (pick) {
    case 0:  // conventional EM
      break;
    case 1:  // the zipper, an estimated inbreeding coefficient, every sub-haplotype
      s.EMUseZipper = 1;
      s.EMWinSize = 2;
      s.EMNumZipRandOrders = 1;
      s.EMEstimateInbreedingCoeff = 1;
      s.ComputeAllSubHaplotypesEM = 1;
      s.RecessiveAllelesEM = 1;
      break;
    default:  // the phase sampler
      s.GibbsInferGamPhase = 1;
      s.GibbsBurnIn = 20;
      s.GibbsSamplingInterval = 2;
      s.GibbsNumSamples = 3;
      break;
  }
}
constexpr int kPicks = 3;

struct Folder : kavr_fuzz::Workspace {
  Folder() : Workspace("kavr_run_fuzz") {
    for (int pick = 0; pick < kPicks; ++pick) {
      settings s;
      cheap_settings(s, pick);
      const std::string path = settings_file(pick);
      if (!s.write_settings_file(my_string(path.c_str()))) kavr_fuzz::fail("the settings " + path + " were not written");
    }
  }
  std::string settings_file(int pick) const { return at("cheap_" + std::to_string(pick) + ".kzs"); }
  std::string project() const { return at("p.kzp"); }
  // The fuzzer's own folder, where its corpus and artifact paths lead from.
  const fs::path start = fs::current_path();
};

Folder* workspace = nullptr;

// Whether the project's numbers and lines keep its analyses short (see the top).
bool small_enough(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    // A comment holds no data.
    if (c == '#') {
      at = std::min(text.find('\n', at), text.size()) - 1;
      continue;
    }
    if (c == '\n' || c == '\r') {
      words = 0;
      in_word = false;
      continue;
    }
    const bool blank = c == ' ' || c == '\t';
    if (!blank && !in_word && ++words > 20) return false;
    in_word = !blank;
    if (!std::isdigit(static_cast<unsigned char>(c)) || (at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]))))
      continue;
    // A number as the readers take one: digits, a fraction, an exponent.
    const std::string number(text.substr(at, 40));
    if (std::strtod(number.c_str(), nullptr) > 1000.0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KAVR_SEED", "1", 1);
  static Folder folder;
  workspace = &folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int pick = data[0] % kPicks;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!small_enough(text)) return -1;

  std::error_code ec;
  kavr_fuzz::outlasting_signals([&](std::error_code& e) { fs::remove_all(workspace->at("p.res"), e); }, ec);
  if (ec) kavr_fuzz::fail("the result folder of the last input stays: " + ec.message());
  kavr_fuzz::write_file(workspace->project(), text.data(), text.size());
  const std::string run_file = workspace->folder() + "\nuse_spe_settings\n" + workspace->settings_file(pick) + "\n" +
                               workspace->project() + "\n0\n0\nend\n";
  kavr_fuzz::write_file(workspace->at("kav_run.txt"), run_file.data(), run_file.size());
  if (chdir(workspace->folder().c_str()) != 0)
    kavr_fuzz::fail("cannot enter " + workspace->folder() + ": " + std::strerror(errno));
  const int reports_before = message_counters().running;

  const int result = run_core_from_run_file("");
  if (message_log.enabled) message_log.close_log_file();
  const std::string log = workspace->at("p.res/") + kLogFileName;
  kavr_fuzz::show_log(result, log);
  fs::current_path(workspace->start, ec);
  if (ec) kavr_fuzz::fail("cannot go back to " + workspace->start.string() + ": " + ec.message());
  // A project refused or failed must say why in its log.
  if (result == 0 && message_counters().running == reports_before)
    kavr_fuzz::fail("the run failed without a numbered report");
  return 0;
}
