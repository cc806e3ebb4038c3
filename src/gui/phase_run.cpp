// The phase-generation run's values and settings (see phase_run.h).
#include "gui/phase_run.h"

#include "gui/settings_numbers.h"

GspValues read_gsp_values(const GspTexts& texts) {
  GspValues values;
  // The reads run in this order and the first to throw ends the function, so with both the burn-in
  // and gamma unreadable the error names EditBurninSteps. A burn-in of "2500.7" gives 2500.
  values.burn_in = read_settings_trunc(texts.burn_in, "EditBurninSteps");
  values.sampling_interval = read_settings_int(texts.sampling_interval, "EditSamplingInterval");
  values.samples = read_settings_int(texts.samples, "EditGibbsSamples");
  values.alpha = read_settings_real(texts.alpha, "EditDirichletAlphaPrior");
  values.epsilon = read_settings_real(texts.epsilon, "EditEpsilonPrior");
  values.gamma = read_settings_real(texts.gamma, "EditGammaValue");
  values.influence_zone = read_settings_int(texts.influence_zone, "EditHetSiteInfluenceZone");
  return values;
}

settings phase_run_settings(const settings& window, const GspValues& values) {
  // The changes go into a copy, so the window's own settings stay as they are; a field not
  // assigned below keeps the window's value.
  settings run = window;
  run.TaskNumber = HAPLOTYPE_FREQ_TASK;
  run.ComputeAllHaplotypesEM = 1;
  run.GibbsInferGamPhase = 1;
  run.GibbsOutputGamPhase = 1;
  run.GibbsBurnIn = values.burn_in;
  run.GibbsSamplingInterval = values.sampling_interval;
  run.GibbsNumSamples = values.samples;
  run.GibbsAlphaInitValue = values.alpha;
  run.GibbsEpsilonValue = values.epsilon;
  run.GibbsGamma = values.gamma;
  run.GibbsHetSiteInfluenceZone = values.influence_zone;
  // These need explicit zeros, since the copy brings along whatever the window had switched on.
  run.ComputeAllAllelesEM = 0;
  run.ComputeAllSubHaplotypesEM = 0;
  run.NumBootstrapReplicatesEM = 0;
  run.RecessiveAllelesEM = 0;
  run.EMUseZipper = 0;
  return run;
}
