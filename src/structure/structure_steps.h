// Steps that the whole-data AMOVA and the locus-by-locus AMOVA share.
#pragma once

#include <memory>

class AlleleCountSums;
class Project;
class Samples;
class Structure;
class DistMat;
class Haplo_DB;

// Sample numbers for the AMOVA: group after group (a sample in two groups keeps its first number), then the
// samples of no group in their order.
void number_samples_by_group(Samples& samples, Structure& structure);

// The matrix's labels become the identifiers of the list's definitions, in list order, one per definition.
void label_with_haplotypes(DistMat& matrix, const Haplo_DB& list);

// The sums of distances of the whole-data AMOVA and the pairwise comparisons from the allele counts of the
// haplotypes, in place of the matrix: for microsatellite and standard data when the computed matrix is asked
// for, no analysis prints the matrix or its network, no stop is pending and the counts give the matrix's sums
// exactly. The matrix is then left without rows but labelled, and the report of usable loci is written as with
// the matrix. Null otherwise, with nothing changed: the matrix is to be computed.
std::unique_ptr<AlleleCountSums> allele_counts_for_structure(Project& project);

// The whole-data AMOVA with the pairwise comparisons and the Mantel test, its sums from `allele_counts` when
// given, else from the project's matrix.
int whole_data_amova(Project& project, const AlleleCountSums* allele_counts);
