// Definitions of the process-wide values of a run (see run_globals.h).
#include "run/run_globals.h"

char CurrentProjectPath[401] = "";
char CoreFolder[401] = "";
std::atomic<double> WorkTotal{0.0};
std::atomic<double> WorkDone{0.0};
std::atomic<bool> TerminateRequest{false};

const char DistanceMethodNames[9][41] = {
    "Pairwise difference",
    "Jukes & Cantor",
    "Kimura 2P",
    "Proportion of difference",
    "Tajima & Nei",
    "Tamura",
    "Tamura & Nei",
    "No. of different alleles (FST)",
    "Sum of squared size difference (RST)",
};
