// The iteration of the EM estimation on a flattened problem: the resolutions of every phenotype as indices of
// their two haplotypes, the counts and kinds of the phenotypes. The estimation core builds the problem from its
// tables; the likelihood-ratio test of linkage disequilibrium builds it directly for its permuted pairs of loci,
// so that both iterate alike.
#pragma once

#include <cstddef>
#include <vector>

class TGenotype;

namespace kavr::em {

// Below this many resolutions to iterate, the work of one parallel region is too short to be worth the threads.
constexpr std::size_t parallel_resolutions = 2000;

enum PhenotypeKind : unsigned char { homozygous_kind, single_kind, several_kind, unresolved_kind };

// The estimation problem of one call, flattened.
struct Problem {
    std::vector<int> first;        // per resolution: index of its first haplotype
    std::vector<int> second;       // and of its second
    std::vector<TGenotype*> resolution;  // the resolution itself
    std::vector<int> begin;        // phenotype k owns resolutions begin[k] .. begin[k + 1] - 1
    std::vector<double> count;     // per phenotype
    std::vector<unsigned char> kind;
    std::vector<int> homozygous;   // the homozygous phenotypes, for the inbred shares
    int haplotypes = 0;
    double gene_copies = 0.0;      // G
    int individuals = 0;           // N
    bool use_inbreeding = false;
    bool estimate = false;
};

// One start's working values.
struct Start {
    std::vector<double> freq;   // current frequencies (the previous ones between iterations)
    std::vector<double> acc;    // gene copies accumulated by the M-step
    std::vector<double> share;  // inbred shares
    std::vector<double> pg;     // P(g) of every resolution at the last E-step
    std::vector<double> pphen;  // P(phenotype) at the last E-step
    double f = 0.0;
};

// E-step: P(g) of every resolution and P(phenotype) under the start's frequencies; with `maximise` also the
// M-step's accumulation of gene copies.
void expectation(const Problem& pb, Start& st, bool maximise);
// The iterations of one start from the frequencies and coefficient it was given.
void iterate(const Problem& pb, Start& st, int max_iterations, double epsilon);
// Sizes a start's arrays for the problem (inbred shares, P(g) and P(phenotype) zeroed).
void size_start(Start& st, const Problem& pb);

}  // namespace kavr::em
