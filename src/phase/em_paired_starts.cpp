// Two starts of one EM problem side by side on wide vectors (see the header). This file is built without
// contraction of products and sums into fused operations, which would round differently from the scalar
// iteration.
#include "phase/em_paired_starts.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kavr::em {

namespace {

using Lanes = PairedStarts::Lanes;

// K pairs of lanes in one vector, with the alignment the compiler gives the type (its size under clang, at most 16
// bytes under g++ without AVX). The wider ones are read and written in place in the arrays of pairs, through
// references, which clang reads with the alignment of the canonical type whatever a typedef says: each access lies
// at a multiple of its size from the start of an array aligned for the widest (WideAllocator).
typedef double Pairs2 __attribute__((vector_size(32)));
typedef long long Bits2 __attribute__((vector_size(32)));
typedef double Pairs4 __attribute__((vector_size(64)));
typedef long long Bits4 __attribute__((vector_size(64)));
typedef long long Bits1 __attribute__((vector_size(16)));
template <class V>
constexpr bool aligned_in_the_arrays = sizeof(V) % alignof(V) == 0 && WideAllocator<Lanes>::alignment % alignof(V) == 0;
static_assert(aligned_in_the_arrays<Lanes> && aligned_in_the_arrays<Bits1>);
static_assert(aligned_in_the_arrays<Pairs2> && aligned_in_the_arrays<Bits2>);
static_assert(aligned_in_the_arrays<Pairs4> && aligned_in_the_arrays<Bits4>);

template <int K>
struct Wide;
template <>
struct Wide<1> {
    using V = Lanes;
    using Bits = Bits1;
};
template <>
struct Wide<2> {
    using V = Pairs2;
    using Bits = Bits2;
};
template <>
struct Wide<4> {
    using V = Pairs4;
    using Bits = Bits4;
};

// The pairs at K byte offsets from `base`, in one vector (filled through a reference: these vectors are wider
// than the plain target passes in registers).
template <int K>
inline __attribute__((always_inline)) void pairs_at(typename Wide<K>::V& out, const char* base, const int* offset)
{
    const Lanes a = *reinterpret_cast<const Lanes*>(base + offset[0]);
    if constexpr (K == 1) {
        out = a;
    } else {
        using Half = typename Wide<K / 2>::V;
        const Lanes b = *reinterpret_cast<const Lanes*>(base + offset[1]);
        if constexpr (K == 2) {
            out = __builtin_shufflevector(a, b, 0, 1, 2, 3);
        } else {
            const Lanes c = *reinterpret_cast<const Lanes*>(base + offset[2]);
            const Lanes d = *reinterpret_cast<const Lanes*>(base + offset[3]);
            const Half ab = __builtin_shufflevector(a, b, 0, 1, 2, 3);
            const Half cd = __builtin_shufflevector(c, d, 0, 1, 2, 3);
            out = __builtin_shufflevector(ab, cd, 0, 1, 2, 3, 4, 5, 6, 7);
        }
    }
}

// The E-step of the double heterozygotes, P(g) = 2 p1 p2 for each resolution, weights n P(g) / P(phenotype), none
// when P(phenotype) is 0, at width K; `f` holds the frequencies, `gather` per block of 4 individuals the byte
// offsets of their frequencies of A, B, C and D, role after role.
template <int K>
inline __attribute__((always_inline)) void weights_of(typename Wide<K>::V& w0, typename Wide<K>::V& w1,
                                                      const typename Wide<K>::V& A, const typename Wide<K>::V& B,
                                                      const typename Wide<K>::V& C, const typename Wide<K>::V& D,
                                                      const typename Wide<K>::V& n)
{
    using V = typename Wide<K>::V;
    using Bits = typename Wide<K>::Bits;
    const V zero = {};
    const V p0 = (A + A) * B;
    const V p1 = (C + C) * D;
    const V total = p0 + p1;
    const V scale = n / total;
    const Bits positive = total > zero;
    w0 = reinterpret_cast<V>(reinterpret_cast<Bits>(p0 * scale) & positive);
    w1 = reinterpret_cast<V>(reinterpret_cast<Bits>(p1 * scale) & positive);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four pairs in one vector, each loaded straight into its place.
__attribute__((target("avx512f"), always_inline)) inline void pairs_of_four(Wide<4>::V& out, const char* base,
                                                                           const int* offset)
{
    __m512 r = _mm512_castps128_ps512(_mm_load_ps(reinterpret_cast<const float*>(base + offset[0])));
    r = _mm512_insertf32x4(r, _mm_load_ps(reinterpret_cast<const float*>(base + offset[1])), 1);
    r = _mm512_insertf32x4(r, _mm_load_ps(reinterpret_cast<const float*>(base + offset[2])), 2);
    r = _mm512_insertf32x4(r, _mm_load_ps(reinterpret_cast<const float*>(base + offset[3])), 3);
    out = reinterpret_cast<Wide<4>::V>(r);
}

__attribute__((target("avx512f"))) void e_step_four(const int* gather, int blocks, const char* f, Lanes* weight,
                                                     const Lanes* count)
{
    using V = Wide<4>::V;
    for (int b = 0; b < blocks; ++b) {
        const int* o = gather + b * 16;
        V A, B, C, D;
        pairs_of_four(A, f, o);
        pairs_of_four(B, f, o + 4);
        pairs_of_four(C, f, o + 8);
        pairs_of_four(D, f, o + 12);
        V* w = reinterpret_cast<V*>(weight + b * 8);
        weights_of<4>(w[0], w[1], A, B, C, D, *reinterpret_cast<const V*>(count + b * 4));
    }
}
#endif

// A haplotype's contributions in phenotype order, C of them; `e` moves past them.
template <int C>
inline __attribute__((always_inline)) void sum_haplotypes(int count, const Lanes* init, Lanes* sum, const int*& e,
                                                          const char* weights)
{
    for (int j = 0; j < count; ++j) {
        Lanes a = init[j];
#pragma GCC unroll 32
        for (int c = 0; c < C; ++c) a += *reinterpret_cast<const Lanes*>(weights + e[c]);
        sum[j] = a;
        e += C;
    }
}

// Haplotypes past this many make the reordered convergence sum too coarse for its margin.
constexpr int largest_reordered_sum = 1 << 20;
// Relative margin around the threshold within which the convergence sum is formed again in order; the reordered
// sum of n non-negative terms lies within 2 (n - 1) 2^-53 of it.
constexpr double order_margin = 1e-9;
// Relative margin by which a log-likelihood must exceed the threshold of stop_above.
constexpr long double decision_margin = 1e-6L;

}  // namespace

int PairedStarts::widest()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const int width = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f")) return 4;
        if (__builtin_cpu_supports("avx2")) return 2;
        return 1;
    }();
    return width;
#else
    return 1;
#endif
}

bool PairedStarts::prepare(const Problem& pb)
{
    const int H = pb.haplotypes;
    const int P = static_cast<int>(pb.count.size());
    haplotypes_ = H;
    gene_copies_ = pb.gene_copies;
    if (H > largest_reordered_sum) return false;

    // Every haplotype's contributions in the order the M-step adds them, a weight (its slot in weight_, >= 0) or
    // a constant (-1 - its index in constant_), in ranges of one array; the double heterozygotes in order.
    several_.clear();
    constant_.clear();
    event_begin_.assign(static_cast<std::size_t>(H) + 1, 0);
    for (int k = 0; k < P; ++k) {
        const int b = pb.begin[k];
        switch (pb.kind[k]) {
        case homozygous_kind:
            ++event_begin_[pb.first[b] + 1];
            break;
        case single_kind:
            ++event_begin_[pb.first[b] + 1];
            ++event_begin_[pb.second[b] + 1];
            break;
        case several_kind: {
            if (pb.begin[k + 1] - b != 2) return false;
            const int h[4] = {pb.first[b], pb.second[b], pb.first[b + 1], pb.second[b + 1]};
            if (h[0] == h[1] || h[2] == h[3]) return false;
            for (const int x : h) ++event_begin_[x + 1];
            break;
        }
        default:
            break;
        }
    }
    for (int h = 0; h < H; ++h) event_begin_[h + 1] += event_begin_[h];
    event_.resize(event_begin_[H]);
    cursor_.assign(event_begin_.begin(), event_begin_.end() - 1);
    const auto constant = [&](int h, double c) {
        event_[cursor_[h]++] = -1 - static_cast<int>(constant_.size());
        constant_.push_back(c);
    };
    for (int k = 0; k < P; ++k) {
        const int b = pb.begin[k];
        const double n = pb.count[k];
        switch (pb.kind[k]) {
        case homozygous_kind:
            constant(pb.first[b], 2.0 * n);
            break;
        case single_kind:
            constant(pb.first[b], n);
            constant(pb.second[b], n);
            break;
        case several_kind: {
            const int j = static_cast<int>(several_.size());
            several_.push_back(k);
            const int w0 = (j / 4) * 8 + j % 4;
            event_[cursor_[pb.first[b]]++] = w0;
            event_[cursor_[pb.second[b]]++] = w0;
            event_[cursor_[pb.first[b + 1]]++] = w0 + 4;
            event_[cursor_[pb.second[b + 1]]++] = w0 + 4;
            break;
        }
        default:
            break;
        }
    }
    const int S = static_cast<int>(several_.size());
    blocks_ = (S + 3) / 4;

    // Leading constants are summed now, as the M-step would sum them from 0; the rest stay events. Haplotypes are
    // grouped by their number of events (a stable counting sort), which fixes the shape of each group's loop.
    skip_.resize(H);
    length_.resize(H);
    lead_.resize(H);
    int longest = 0;
    for (int h = 0; h < H; ++h) {
        int e = event_begin_[h];
        double a = 0.0;
        while (e < event_begin_[h + 1] && event_[e] < 0) a += constant_[-1 - event_[e++]];
        lead_[h] = a;
        skip_[h] = e;
        length_[h] = event_begin_[h + 1] - e;
        longest = std::max(longest, length_[h]);
    }
    cursor_.assign(static_cast<std::size_t>(longest) + 1, 0);
    for (int h = 0; h < H; ++h) ++cursor_[length_[h]];
    for (int c = 0, at = 0; c <= longest; ++c) {
        const int n = cursor_[c];
        cursor_[c] = at;
        at += n;
    }
    order_.resize(H);
    for (int h = 0; h < H; ++h) order_[cursor_[length_[h]]++] = h;
    position_.resize(H);
    init_.resize(static_cast<std::size_t>(H));
    groups_.clear();
    for (int i = 0; i < H; ++i) {
        const int h = order_[i];
        position_[h] = i;
        init_[i] = Lanes{lead_[h], lead_[h]};
        if (groups_.empty() || groups_.back().events != length_[h]) groups_.push_back({length_[h], 0});
        ++groups_.back().count;
    }
    resolved_.clear();
    for (int k = 0; k < P; ++k) {
        const int b = pb.begin[k];
        if (pb.kind[k] == homozygous_kind)
            resolved_.push_back({position_[pb.first[b]], position_[pb.first[b]], 1.0, pb.count[k]});
        else if (pb.kind[k] == single_kind)
            resolved_.push_back({position_[pb.first[b]], position_[pb.second[b]], 2.0, pb.count[k]});
    }
    // Later constants get a slot each after the weights.
    const int weight_slots = blocks_ * 8;
    events_.clear();
    int constants = 0;
    for (int i = 0; i < H; ++i) {
        const int h = order_[i];
        for (int e = skip_[h]; e < event_begin_[h + 1]; ++e) {
            const int slot = event_[e] >= 0 ? event_[e] : weight_slots + constants++;
            events_.push_back(slot * static_cast<int>(sizeof(Lanes)));
        }
    }
    weight_.resize(static_cast<std::size_t>(weight_slots) + constants);
    constants = 0;
    for (int i = 0; i < H; ++i) {
        const int h = order_[i];
        for (int e = skip_[h]; e < event_begin_[h + 1]; ++e)
            if (event_[e] < 0) {
                const double c = constant_[-1 - event_[e]];
                weight_[weight_slots + constants++] = Lanes{c, c};
            }
    }

    // Frequencies in group order, then a zero entry that the padding individuals of the last block read.
    padded_ = (H + 1 + 3) / 4 * 4;
    sum_.assign(padded_, Lanes{0.0, 0.0});
    freq_a_.assign(padded_, Lanes{0.0, 0.0});
    freq_b_.assign(padded_, Lanes{0.0, 0.0});
    gather_.assign(static_cast<std::size_t>(blocks_) * 16, H * static_cast<int>(sizeof(Lanes)));
    count_.assign(static_cast<std::size_t>(blocks_) * 4, Lanes{0.0, 0.0});
    for (int j = 0; j < S; ++j) {
        const int k = several_[j];
        const int b = pb.begin[k];
        const int h[4] = {pb.first[b], pb.second[b], pb.first[b + 1], pb.second[b + 1]};
        for (int role = 0; role < 4; ++role)
            gather_[(j / 4) * 16 + role * 4 + j % 4] = position_[h[role]] * static_cast<int>(sizeof(Lanes));
        count_[j] = Lanes{pb.count[k], pb.count[k]};
    }
    return true;
}

// Whether a lane's log-likelihood under `freq` exceeds the threshold by far more than the rounding of its sums and
// of the iterations to come could account for.
bool PairedStarts::above_threshold(const Lanes* freq, int lane) const
{
    // Probabilities of phenotypes of count 1 are multiplied in runs of up to 8 before their logarithm is taken;
    // one of 1e-30 or less, or another count, takes its own.
    double L = 0.0;
    double run = 1.0;
    int in_run = 0;
    const auto add = [&](double count, double p) {
        if (count != 1.0 || p <= 1e-30) {
            L += count * std::log(p);
            return;
        }
        run *= p;
        if (++in_run == 8) {
            L += std::log(run);
            run = 1.0;
            in_run = 0;
        }
    };
    for (const Resolved& r : resolved_) {
        const double p = r.factor * freq[r.a][lane] * freq[r.b][lane];
        if (!(p > 0.0)) return false;
        add(r.count, p);
    }
    const char* f = reinterpret_cast<const char*>(freq);
    const int S = static_cast<int>(several_.size());
    for (int j = 0; j < S; ++j) {
        const int* o = gather_.data() + (j / 4) * 16 + j % 4;
        const auto at = [&](int role) { return (*reinterpret_cast<const Lanes*>(f + o[4 * role]))[lane]; };
        const double p = 2.0 * at(0) * at(1) + 2.0 * at(2) * at(3);
        if (!(p > 0.0)) return false;
        add(count_[j][0], p);
    }
    L += std::log(run);
    return L > threshold_ + decision_margin * (1.0L + std::fabs(threshold_));
}

// A lane's results once it stops: `before` holds the frequencies its last E-step used, `after` those it ended with.
void PairedStarts::settle(int lane, const Lanes* before, const Lanes* after)
{
    last_[lane].resize(haplotypes_);
    final_[lane].resize(haplotypes_);
    for (int h = 0; h < haplotypes_; ++h) {
        last_[lane][h] = before[position_[h]][lane];
        final_[lane][h] = after[position_[h]][lane];
    }
}

template <int K>
inline __attribute__((always_inline)) void PairedStarts::run(const double* start_a, const double* start_b,
                                                             int max_iterations, double epsilon)
{
    using V = typename Wide<K>::V;
    using Bits = typename Wide<K>::Bits;
    const int H = haplotypes_;
    Lanes* before = freq_a_.data();
    Lanes* after = freq_b_.data();
    for (int h = 0; h < H; ++h) before[position_[h]] = Lanes{start_a[h], start_b[h]};
    bool active[2] = {true, true};
    iterations_[0] = iterations_[1] = 0;
    stopped_above_ = false;
    const bool watch = threshold_ > -__builtin_infl();
    const V zero = {};
    V G;
    Bits magnitude;
    for (int l = 0; l < 2 * K; ++l) {
        G[l] = gene_copies_;
        magnitude[l] = 0x7fffffffffffffffLL;
    }
    const double margin = std::fabs(epsilon) * order_margin;
    for (int it = 0; it < max_iterations; ++it) {
        if (watch && it >= 8 && (it & (it - 1)) == 0)
            for (int lane = 0; lane < 2; ++lane)
                if (active[lane] && above_threshold(before, lane)) {
                    stopped_above_ = true;
                    return;
                }
        // E-step of the double heterozygotes.
        const char* f = reinterpret_cast<const char*>(before);
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr (K == 4) {
            e_step_four(gather_.data(), blocks_, f, weight_.data(), count_.data());
        } else
#endif
        {
            for (int b = 0; b < blocks_; ++b) {
                const int* o = gather_.data() + b * 16;
                V* w = reinterpret_cast<V*>(weight_.data() + b * 8);
                const V* n = reinterpret_cast<const V*>(count_.data() + b * 4);
                for (int q = 0; q < 4 / K; ++q) {
                    V A, B, C, D;
                    pairs_at<K>(A, f, o + q * K);
                    pairs_at<K>(B, f, o + 4 + q * K);
                    pairs_at<K>(C, f, o + 8 + q * K);
                    pairs_at<K>(D, f, o + 12 + q * K);
                    weights_of<K>(w[q], w[4 / K + q], A, B, C, D, n[q]);
                }
            }
        }
        // M-step: each haplotype's sum in phenotype order.
        const char* weights = reinterpret_cast<const char*>(weight_.data());
        const int* e = events_.data();
        int i = 0;
        for (const Group& g : groups_) {
            const Lanes* init = init_.data() + i;
            Lanes* sum = sum_.data() + i;
            switch (g.events) {
#define KAVR_SUM_CASE(c) \
    case c: \
        sum_haplotypes<c>(g.count, init, sum, e, weights); \
        break;
                KAVR_SUM_CASE(0) KAVR_SUM_CASE(1) KAVR_SUM_CASE(2) KAVR_SUM_CASE(3) KAVR_SUM_CASE(4)
                KAVR_SUM_CASE(5) KAVR_SUM_CASE(6) KAVR_SUM_CASE(7) KAVR_SUM_CASE(8) KAVR_SUM_CASE(9)
                KAVR_SUM_CASE(10) KAVR_SUM_CASE(11) KAVR_SUM_CASE(12) KAVR_SUM_CASE(13) KAVR_SUM_CASE(14)
                KAVR_SUM_CASE(15) KAVR_SUM_CASE(16) KAVR_SUM_CASE(17) KAVR_SUM_CASE(18) KAVR_SUM_CASE(19)
                KAVR_SUM_CASE(20) KAVR_SUM_CASE(21) KAVR_SUM_CASE(22) KAVR_SUM_CASE(23) KAVR_SUM_CASE(24)
#undef KAVR_SUM_CASE
            default:
                for (int j = 0; j < g.count; ++j) {
                    Lanes a = init[j];
                    int c = 0;
                    for (; c + 4 <= g.events; c += 4) {
                        a += *reinterpret_cast<const Lanes*>(weights + e[c]);
                        a += *reinterpret_cast<const Lanes*>(weights + e[c + 1]);
                        a += *reinterpret_cast<const Lanes*>(weights + e[c + 2]);
                        a += *reinterpret_cast<const Lanes*>(weights + e[c + 3]);
                    }
                    for (; c < g.events; ++c) a += *reinterpret_cast<const Lanes*>(weights + e[c]);
                    sum[j] = a;
                    e += g.events;
                }
            }
            i += g.count;
        }
        // Normalisation, with the convergence sum of each lane in this order.
        V distance = zero;
        for (int q = 0; q < padded_; q += K) {
            const V v = *reinterpret_cast<const V*>(sum_.data() + q) / G;
            distance += reinterpret_cast<V>(reinterpret_cast<Bits>(v - *reinterpret_cast<const V*>(before + q)) &
                                            magnitude);
            *reinterpret_cast<V*>(after + q) = v;
        }
        for (int lane = 0; lane < 2; ++lane) {
            if (!active[lane]) continue;
            iterations_[lane] = it + 1;
            double D = 0.0;
            for (int l = 0; l < K; ++l) D += distance[2 * l + lane];
            bool converged;
            if (D < epsilon - margin) {
                converged = true;
            } else if (D > epsilon + margin) {
                converged = false;
            } else {
                // Too close to call: the sum in haplotype order, as the iteration forms it.
                D = 0.0;
                for (int h = 0; h < H; ++h) D += std::fabs(after[position_[h]][lane] - before[position_[h]][lane]);
                converged = D < epsilon;
            }
            if (converged) {
                active[lane] = false;
                settle(lane, before, after);
            }
        }
        std::swap(before, after);
        if (!active[0] && !active[1]) return;
    }
    // After the last swap `after` holds what the last E-step used; without iterations both are the start.
    for (int lane = 0; lane < 2; ++lane)
        if (active[lane]) settle(lane, max_iterations > 0 ? after : before, before);
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx512f"))) void run_four(PairedStarts& p, const double* a, const double* b, int iterations,
                                                 double epsilon)
{
    p.run<4>(a, b, iterations, epsilon);
}

__attribute__((target("avx2"))) void run_two(PairedStarts& p, const double* a, const double* b, int iterations,
                                             double epsilon)
{
    p.run<2>(a, b, iterations, epsilon);
}
#endif

void run_one(PairedStarts& p, const double* a, const double* b, int iterations, double epsilon)
{
    p.run<1>(a, b, iterations, epsilon);
}

}  // namespace

void PairedStarts::iterate(const double* start_a, const double* start_b, int max_iterations, double epsilon,
                           int width)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (width >= 4 && widest() >= 4) return run_four(*this, start_a, start_b, max_iterations, epsilon);
    if (width >= 2 && widest() >= 2) return run_two(*this, start_a, start_b, max_iterations, epsilon);
#endif
    static_cast<void>(width);
    run_one(*this, start_a, start_b, max_iterations, epsilon);
}

}  // namespace kavr::em
