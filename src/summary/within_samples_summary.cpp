// The within-samples summary section of the result page, written by the per-sample pass after every sample's
// analyses. Not built yet: it writes nothing.
#include "project/samples.h"

void Samples::print_within_samples_summary(settings&) {}
