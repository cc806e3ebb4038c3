// The locus-by-locus AMOVA (Project::locus_by_locus_AMOVA, defined in locus_by_locus.cpp) and its tables.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "foundation/array_vector.h"
#include "project/amova_table.h"

// A locus with enough alleles that is not analysed all the same, and why, as the log says it.
struct SkippedLocus {
    int locus;        // from 0
    std::string why;  // ends the log's sentence "Locus N is not analysed: ..."
};

// The AMOVA of every locus with enough alleles, each on its one-locus copy of the data, into `table`; the loci
// with too few alleles into `left_out`, and the other loci left out into `skipped` when given. A stop ends it:
// `stopped_at` is then the locus that was not finished (else -1). 0 when the structure cannot serve an AMOVA
// (after WARNING 134), else 1.
int analyse_loci(Project& project, Project::AMOVA_table& table, MY_TArrayAsVector<int>& left_out, int& stopped_at,
                 std::vector<SkippedLocus>* skipped = nullptr);

// From the anchor on: the per-locus table, the population-specific FST tables (codes 1 and 7, with
// PopSpecificFST), the AMOVA over loci and the population-specific FIS tables (codes 2, 4 and 6, with
// PopSpecificFIS). Population columns follow the project's structure.
void write_locus_by_locus_tables(Project& project, const Project::AMOVA_table& table, std::ostream& out);
