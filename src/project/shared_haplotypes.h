// The listing of the haplotypes that two samples share: pairs of entries of
// their haplotype lists whose definitions lie at distance 0 in the project's
// matrix of distances between haplotype definitions.
#pragma once

#include <ostream>

#include "foundation/tri_mat.h"
#include "project/population.h"

// Writes a heading naming both samples and one line per pair of entries at
// distance 0; nothing when they share none. With the same sample twice, each
// pair of different entries is compared once. Row i of the matrix belongs to
// the definition whose label_index is i. Returns 1.
int print_shared_haplotypes(Population& first, Population& second, std::ostream& os, TriMat& distances);
