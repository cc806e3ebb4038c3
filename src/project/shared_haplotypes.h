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

// The matrix element (x, y) is 0. A row outside a matrix that is not in unit
// mode is reported as the matrix itself would, and is not at distance 0.
bool at_distance_zero(const TriMat& distances, int x, int y);

// The listing with `zero(x, y)` telling whether matrix rows x and y are at
// distance 0 (a caller that asks for every pair of many samples answers from
// its own table of zeros).
template <class Zero>
int print_shared_haplotypes_by(Population& first, Population& second, std::ostream& os, Zero&& zero) {
  const bool same_sample = &first == &second;
  bool heading_written = false;
  for (int j = 0; j < first.haplotypes.item_count; ++j) {
    const HaploDef& a = *first.haplotypes[j]->definition;
    for (int k = same_sample ? j + 1 : 0; k < second.haplotypes.item_count; ++k) {
      const HaploDef& b = *second.haplotypes[k]->definition;
      if (!zero(a.label_index, b.label_index)) continue;
      if (!heading_written) {
        os << "\n   Haplotypes shared between \"" << first.name << "\" and \"" << second.name << "\":\n"
           << std::endl;
        heading_written = true;
      }
      os << "\t\t" << a.id << " = " << b.id << '\n';
    }
  }
  return 1;
}
