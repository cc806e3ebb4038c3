// The preparation step of the per-sample pass (see sample_preparation.h).
#include "samplepass/sample_preparation.h"

#include "project/population.h"
#include "project/samples.h"
#include "settings/settings.h"

// Both steps run only when the task mask equals SAMPLE_PREPARATION_TASK; one more task bit turns
// them off. make_all_blanks comes before genotypes_to_haplotypes, with the sample's own locus
// separator.
void prepare_sample_data(Population& sample, const settings& run_settings) {
  if (run_settings.TaskNumber != SAMPLE_PREPARATION_TASK) return;
  const char* separator = &sample.profile.LocusSeparator;
  if (run_settings.RecessiveAllelesEM) sample.make_all_blanks(separator);
  sample.genotypes_to_haplotypes(separator);
}

void prepare_all_samples(Samples& samples, const settings& run_settings) {
  // A null slot is skipped.
  for (int k = 0; k < samples.populations.item_count; ++k)
    if (Population* sample = samples.populations.slots[k]) prepare_sample_data(*sample, run_settings);
}
