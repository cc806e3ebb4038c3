// TSumStat: the collector of the summary statistics that a run gathers for its one-line output, and the one
// process-wide instance `summary_statistics`. The result writers store their values into it while they print;
// the keyword flags say which values are wanted.
#pragma once

class TSumStat {
public:
    // Set by the AMOVA writers when they store the matching fixation index.
    bool has_FIS;
    bool has_FST;
    bool has_FCT;
    bool has_FSC;
    bool has_FIT;
    // Keyword flags.
    bool GLOBAL_FSTAT;
    bool GLOBALSD_FSTAT;
    bool PAIRWISE_FST;
    bool PAIRWISE_PI;
    // Global fixation indices of the last AMOVA that stored them.
    double FIS;
    double FST;
    double FCT;
    double FSC;
    double FIT;

    TSumStat();
    TSumStat(const TSumStat&) = delete;
    TSumStat& operator=(const TSumStat&) = delete;

    // Clears every keyword flag and every has_ flag.
    void reset_flags();
};

// Built with the core's other globals; its flags start cleared and its values 0.
extern TSumStat summary_statistics;
