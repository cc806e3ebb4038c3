// The haplotypes shared between two samples, listed from their haplotype
// lists and the distances between haplotype definitions.
#include "project/shared_haplotypes.h"

#include "foundation/errors.h"

bool at_distance_zero(const TriMat& distances, int x, int y) {
  if (!distances.unit && (x < 0 || y < 0 || x >= distances.dim || y >= distances.dim)) {
    message_log.print_message(ERROR, my_string("TriMat::operator()"), 1);
    return false;
  }
  return distances(x, y) == 0.0;
}

int print_shared_haplotypes(Population& first, Population& second, std::ostream& os, TriMat& distances) {
  return print_shared_haplotypes_by(first, second, os,
                                    [&](int x, int y) { return at_distance_zero(distances, x, y); });
}
