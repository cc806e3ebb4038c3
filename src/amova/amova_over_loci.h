// The figures of the AMOVA over loci that Project::AMOVA_table::print_table prints: the per-locus sums of squares
// and variance components added up in table order, their averages, percentages and the fixation indices.
#pragma once

#include "project/amova_table.h"

struct amova_over_loci {
    int loci = 0;
    int rows = 0;                 // levels of the design
    double ssd[4] = {};           // by level: among groups, among populations, below populations, within individuals
    double ssd_total = 0.0;
    double components[4] = {};    // by design row, summed over loci
    double total = 0.0;
    double averages[4] = {};      // components / loci: the observed values of the permutation tests
    double average_total = 0.0;
    double percentages[4] = {};   // 0 when the summed total is 0
    double indices[5] = {};       // FST, FSC, FCT, FIT, FIS; those of other designs 0
};

// The figures of a table whose first record has a results code from 1 to 7; false, and nothing filled, for an
// empty table or another code.
bool sum_over_loci(const Project::AMOVA_table& table, amova_over_loci& figures);
