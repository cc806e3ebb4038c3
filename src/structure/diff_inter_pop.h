// DiffInterPop: the exact test of population differentiation, global and pair by pair, on the project's samples.
// The genetic-structure section creates one for its call of make_all_tests.
#pragma once

class settings;
class Samples;

class DiffInterPop {
public:
    int** table = nullptr;  // the contingency table of the test in progress, or null
    int first_sample = 0;
    int second_sample = 0;
    int columns = 0;
    double p_value = 0.0;
    double standard_error = 0.0;
    int steps_done = 0;
    int failure = 0;  // 1 once some table could not be built
    settings* run_settings;
    Samples* samples;

    DiffInterPop(settings& run_settings_, Samples& samples_) : run_settings(&run_settings_), samples(&samples_) {}
    DiffInterPop(const DiffInterPop&) = delete;
    DiffInterPop& operator=(const DiffInterPop&) = delete;

    // The global test, every pair, and their section of the result page.
    void make_all_tests();
};
