// The haplotypes shared between two samples, listed from their haplotype
// lists and the distances between haplotype definitions.
#include "project/shared_haplotypes.h"

#include "foundation/errors.h"

namespace {

// The matrix element, checked against the matrix in every build: a definition
// without a row of the matrix is reported as the matrix itself would, and
// counts as not shared.
bool at_distance_zero(const TriMat& distances, int x, int y) {
  if (!distances.unit && (x < 0 || y < 0 || x >= distances.dim || y >= distances.dim)) {
    message_log.print_message(ERROR, my_string("TriMat::operator()"), 1);
    return false;
  }
  return distances(x, y) == 0.0;
}

}  // namespace

int print_shared_haplotypes(Population& first, Population& second, std::ostream& os, TriMat& distances) {
  const bool same_sample = &first == &second;
  bool heading_written = false;
  for (int j = 0; j < first.haplotypes.item_count; ++j) {
    const HaploDef& a = *first.haplotypes[j]->definition;
    for (int k = same_sample ? j + 1 : 0; k < second.haplotypes.item_count; ++k) {
      const HaploDef& b = *second.haplotypes[k]->definition;
      if (!at_distance_zero(distances, a.label_index, b.label_index)) continue;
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
