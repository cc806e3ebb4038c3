// The genetic-structure section of a project run: genotypes turned into gametic lists, the refusals the data
// call for, the distance matrix between haplotypes with its report and minimum spanning network, one AMOVA of
// all data (with the pairwise comparisons and the Mantel test inside the engine), one AMOVA per locus, and the
// exact test of differentiation. The Project members it uses are defined beside it in this folder.
#pragma once

#include <ostream>

class Project;

// `out` is the result stream of the project's settings. Whatever fails is reported and the section goes on.
void GenStructCalculations(Project& project, std::ostream& out);
