// The summary-statistics collector: construction and flag reset.
#include "output/sum_stat.h"

TSumStat summary_statistics;

TSumStat::TSumStat() : FIS(0.0), FST(0.0), FCT(0.0), FSC(0.0), FIT(0.0) { reset_flags(); }

void TSumStat::reset_flags()
{
    has_FIS = has_FST = has_FCT = has_FSC = has_FIT = false;
    GLOBAL_FSTAT = GLOBALSD_FSTAT = PAIRWISE_FST = PAIRWISE_PI = false;
}
