// The phase-generation run that the unphased-data dialog starts: the GSP
// sampler's seven values as the dialog's edits give them, and the settings
// the run reads (haplotype frequencies with phases sampled and written out,
// everything else as the window has it).
#pragma once

#include <string>

#include "settings/settings.h"

// The edits' texts, by the names the dialog and the settings page share.
struct GspTexts {
  std::string burn_in;            // EditBurninSteps
  std::string sampling_interval;  // EditSamplingInterval
  std::string samples;            // EditGibbsSamples
  std::string alpha;              // EditDirichletAlphaPrior
  std::string epsilon;            // EditEpsilonPrior
  std::string gamma;              // EditGammaValue
  std::string influence_zone;     // EditHetSiteInfluenceZone
};

struct GspValues {
  int burn_in = 0;
  int sampling_interval = 0;
  int samples = 0;
  double alpha = 0.0;
  double epsilon = 0.0;
  double gamma = 0.0;
  int influence_zone = 0;
};

// The burn-in is read as a real and truncated, the other counts as whole
// numbers (the zone may be negative). Throws the error that names the first
// edit whose text is not such a number.
GspValues read_gsp_values(const GspTexts& texts);

// The window's settings with the phase-generation task: haplotype
// frequencies (task 8) estimated with the GSP sampler, whose phase samples
// are written out, and the values given; the other haplotype-inference
// options off.
settings phase_run_settings(const settings& window, const GspValues& values);

// Name of the settings file of a phase-generation run, in the run's folder.
inline constexpr const char* kPhaseRunSettingsName = "tempSettings.kzs";
