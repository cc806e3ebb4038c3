// The report of a sample's distance matrix: the matrix, the haplotype list and the minimum spanning tree and
// network. Not built yet: it prints nothing.
#include "project/popgenetics.h"

void PopGenetics::write_distance_matrix(std::ostream&, settings&) {}
