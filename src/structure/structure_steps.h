// Steps that the whole-data AMOVA and the locus-by-locus AMOVA share.
#pragma once

class Samples;
class Structure;
class DistMat;
class Haplo_DB;

// Sample numbers for the AMOVA: group after group (a sample in two groups keeps its first number), then the
// samples of no group in their order.
void number_samples_by_group(Samples& samples, Structure& structure);

// The matrix's labels become the identifiers of the list's definitions, in list order, one per definition.
void label_with_haplotypes(DistMat& matrix, const Haplo_DB& list);
