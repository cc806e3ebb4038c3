// The project files into which the GSP phase sampler writes the gametic phases it estimates: in the folder
// "PhaseDistribution" beside the result page, "GSP_Best_Phases.kzp" (the modal phase of every individual), one
// "GSP_EstimatedPhase#<i>.kzp" per retained sampler state and the batch file "GSP_PhaseDistribution.kzb" that
// lists them. Each declares genotypes of known phase, so that the estimates can be opened and analysed again.
// The per-sample pass writes their frame (profile, a block per sample, the structure); the sampler writes the
// individuals inside the blocks. Every write opens its file by name and closes it again, so that at most one is
// open however many states are kept.
#pragma once

#include <ostream>

#include "foundation/my_string.h"

class Samples;
class settings;
class Population;

// The profile and the opening of the sample list. `missing_data` is the project's missing-data character,
// which the individuals' records use.
void write_profile_header(my_string title, int sample_count, int data_type, char missing_data, std::ostream& out);
// Opens and closes one sample block.
void write_sample_header(const my_string& sample_name, int sample_size, std::ostream& out);
void write_sample_footer(std::ostream& out);
// The closing structure: one group of every sample, in project order.
void write_phase_structure(const Samples& samples, std::ostream& out);

// The phase files of one pass, set up when GibbsOutputGamPhase asks for them (the names and streams go into the
// settings, where the sampler finds them); otherwise every call does nothing.
class PhaseFiles {
public:
    PhaseFiles(settings& run_settings, const Samples& samples);
    PhaseFiles(const PhaseFiles&) = delete;
    PhaseFiles& operator=(const PhaseFiles&) = delete;

    void begin_sample(const Population& sample);
    void end_sample();
    void finish(const Samples& samples);

private:
    settings& s_;
    int count_ = 0;  // files: the best phase and one per retained state; 0 when none are written
};
