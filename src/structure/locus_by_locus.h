// The locus-by-locus AMOVA (Project::locus_by_locus_AMOVA, defined in locus_by_locus.cpp) and its tables.
#pragma once

#include <ostream>

#include "project/amova_table.h"

// From the anchor on: the per-locus table, the population-specific FST tables (codes 1 and 7, with
// PopSpecificFST), the AMOVA over loci and the population-specific FIS tables (codes 2, 4 and 6, with
// PopSpecificFIS). Population columns follow the project's structure.
void write_locus_by_locus_tables(Project& project, const Project::AMOVA_table& table, std::ostream& out);
