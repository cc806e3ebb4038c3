// Two starts of one EM problem without inbreeding, iterated side by side on wide vectors, for the permutation
// test of linkage disequilibrium: every phenotype there is one individual at two loci, with at most two
// resolutions. Each start's values are those of kavr::em::iterate bit for bit; only the work is laid out
// differently:
// - the E-step of the double heterozygotes runs four (or two, or one) individuals per vector, both starts in the
//   two lanes of each pair;
// - the M-step gathers, per haplotype, its contributions in phenotype order (so every sum rounds as before), the
//   constants of single heterozygotes and homozygotes that come before any weight added once when the problem is
//   taken;
// - the convergence sum is formed in another order, and formed again in haplotype order only when it lies so close
//   to the threshold that the order could decide the comparison.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "phase/em_iteration.h"

namespace kavr::em {

// Storage of pairs of lanes that the iteration reads and writes two and four pairs at a time, in place: aligned for
// the widest of those vectors, whose accesses all lie at multiples of their size from the start.
template <class T>
struct WideAllocator {
    using value_type = T;
    static constexpr std::size_t alignment = 64;
    WideAllocator() = default;
    template <class U>
    WideAllocator(const WideAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{alignment})); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t{alignment}); }
    template <class U>
    bool operator==(const WideAllocator<U>&) const { return true; }
};

class PairedStarts {
public:
    using Lanes = double __attribute__((vector_size(16)));
    using WideLanes = std::vector<Lanes, WideAllocator<Lanes>>;

    // Pairs of starts per vector the processor can run: 4 (AVX-512), 2 (AVX2) or 1.
    static int widest();

    // Takes the problem; false when it has a shape this layout does not cover (a phenotype with more than two
    // resolutions, or two resolutions sharing a haplotype), whose starts then iterate one by one.
    bool prepare(const Problem& pb);

    // Iterates two starts of the prepared problem from their frequencies (one per haplotype), as kavr::em::iterate
    // would with max_iterations > 0; `width` (1, 2 or 4, at most widest()) only chooses the vectors.
    void iterate(const double* start_a, const double* start_b, int max_iterations, double epsilon,
                 int width = widest());

    // Makes the next iterate stop both starts once the log-likelihood of either, sum of count x ln P(phenotype),
    // exceeds `threshold` by a wide margin (checked at iterations 8, 16, 32, ...): an EM iteration never lowers the
    // likelihood, so the best of the two starts would end above `threshold` too. -infinity never stops.
    void stop_above(long double threshold) { threshold_ = threshold; }
    // Whether the last iterate stopped so; its lanes' results are then unfinished.
    bool stopped_above() const { return stopped_above_; }

    // After iterate, for lane 0 (start_a) and 1 (start_b): the frequencies of the last E-step (from which the
    // probabilities of the phenotypes follow), the frequencies at the end, and the iterations run.
    const std::vector<double>& last(int lane) const { return last_[lane]; }
    const std::vector<double>& final_frequencies(int lane) const { return final_[lane]; }
    int iterations(int lane) const { return iterations_[lane]; }

    // The body of one width, run by a function built for that width's instructions.
    template <int K>
    void run(const double* start_a, const double* start_b, int max_iterations, double epsilon);

private:
    struct Group {
        int events;  // contributions per haplotype after its leading constants
        int count;   // haplotypes
    };
    int haplotypes_ = 0;
    int padded_ = 0;  // haplotypes and a zero entry, rounded up to 4
    int blocks_ = 0;  // double heterozygotes in blocks of 4
    double gene_copies_ = 0.0;
    std::vector<int> gather_;   // per block: byte offsets of the frequencies of its 4 x (A, B, C, D)
    WideLanes count_;   // per block: the individuals' counts
    WideLanes weight_;  // per block: 4 weights of the first resolution, 4 of the second; then constants
    std::vector<Group> groups_;
    std::vector<int> events_;   // byte offsets into weight_, haplotype after haplotype in group order
    std::vector<Lanes> init_;   // per haplotype in group order: the sum of its leading constants
    WideLanes sum_, freq_a_, freq_b_;
    std::vector<int> position_;  // haplotype -> place in group order
    // Working arrays of prepare, kept so that a new problem allocates only when it outgrows them.
    std::vector<int> several_, event_begin_, event_, cursor_, skip_, length_, order_;
    std::vector<double> constant_, lead_;
    std::vector<double> last_[2], final_[2];
    int iterations_[2] = {0, 0};
    // The phenotypes of one resolution: places of their two haplotypes, 1 or 2 x the product, count.
    struct Resolved {
        int a, b;
        double factor, count;
    };
    std::vector<Resolved> resolved_;
    long double threshold_ = -__builtin_infl();
    bool stopped_above_ = false;

    bool above_threshold(const Lanes* freq, int lane) const;

    void settle(int lane, const Lanes* before, const Lanes* after);
};

}  // namespace kavr::em
