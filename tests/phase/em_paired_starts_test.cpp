// Two starts side by side on wide vectors against the scalar EM iteration, start by start, at every width the
// processor runs: the final frequencies and the probabilities of the phenotypes after the last E-step agree bit
// for bit on random two-locus problems shaped like the permuted pairs of the linkage test (many alleles, missing
// genotypes, haplotypes of frequency 0), also where the convergence sum lies exactly at the threshold; the early
// stop above a log-likelihood threshold against the likelihoods the starts end with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "phase/em_iteration.h"
#include "phase/em_paired_starts.h"

namespace {

using kavr::em::PairedStarts;
using kavr::em::Problem;
using kavr::em::Start;

struct Shape {
    int individuals;
    int alleles_a;
    int alleles_b;
    double missing;  // share of genotypes missing at a locus, one more allele there
};

// One entry per individual, resolved as the permutation test resolves it: the phase as read, then with both loci
// heterozygous the second locus exchanged; haplotypes numbered by allele pair in order of use.
Problem random_problem(std::mt19937& gen, const Shape& shape)
{
    const auto allele = [&](int alleles) {
        // Weights 1 / (a + 1): a few common alleles and many rare ones.
        std::vector<double> w;
        for (int a = 0; a < alleles; ++a) w.push_back(1.0 / (a + 1));
        return std::discrete_distribution<int>(w.begin(), w.end())(gen);
    };
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Problem pb;
    std::map<std::pair<int, int>, int> number;
    const auto add = [&](int x, int y) {
        const auto placed = number.try_emplace({x, y}, pb.haplotypes);
        if (placed.second) ++pb.haplotypes;
        return placed.first->second;
    };
    for (int i = 0; i < shape.individuals; ++i) {
        int x[2], y[2];
        const bool gap_a = u(gen) < shape.missing, gap_b = u(gen) < shape.missing;
        for (int c = 0; c < 2; ++c) {
            x[c] = gap_a ? shape.alleles_a : allele(shape.alleles_a);
            y[c] = gap_b ? shape.alleles_b : allele(shape.alleles_b);
        }
        pb.begin.push_back(static_cast<int>(pb.first.size()));
        pb.count.push_back(1.0);
        const auto resolution = [&](int x1, int y1, int x2, int y2) {
            const int second = add(x2, y2);
            pb.second.push_back(second);
            pb.first.push_back(add(x1, y1));
        };
        resolution(x[0], y[0], x[1], y[1]);
        const int heterozygous = (x[0] != x[1]) + (y[0] != y[1]);
        if (heterozygous == 2) resolution(x[0], y[1], x[1], y[0]);
        pb.kind.push_back(heterozygous == 0   ? kavr::em::homozygous_kind
                          : heterozygous == 1 ? kavr::em::single_kind
                                              : kavr::em::several_kind);
        if (heterozygous == 0) pb.homozygous.push_back(i);
    }
    pb.begin.push_back(static_cast<int>(pb.first.size()));
    pb.resolution.assign(pb.first.size(), nullptr);
    pb.gene_copies = 2.0 * shape.individuals;
    pb.individuals = shape.individuals;
    return pb;
}

// Random starting frequencies summing to 1; with `gaps` every fifth haplotype starts at 0, so that some
// phenotypes have probability 0 and add no weight.
std::vector<double> random_start(std::mt19937& gen, int haplotypes, bool gaps)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> f(haplotypes);
    double sum = 0.0;
    for (int h = 0; h < haplotypes; ++h) sum += f[h] = gaps && h % 5 == 0 ? 0.0 : u(gen) * 1000.0 + 1.0;
    for (double& x : f) x /= sum;
    return f;
}

struct Scalar {
    std::vector<double> final_frequencies;
    std::vector<double> phenotypes;
};

Scalar scalar_run(const Problem& pb, const std::vector<double>& start, int iterations, double epsilon)
{
    Start st;
    kavr::em::size_start(st, pb);
    st.freq = start;
    st.f = 0.0;
    kavr::em::iterate(pb, st, iterations, epsilon);
    return {st.freq, st.pphen};
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Both lanes at every width against the scalar runs of their starts.
void expect_scalar_results(const Problem& pb, const std::vector<double>& a, const std::vector<double>& b,
                           int iterations, double epsilon, const char* what)
{
    const Scalar ref[2] = {scalar_run(pb, a, iterations, epsilon), scalar_run(pb, b, iterations, epsilon)};
    PairedStarts paired;
    ASSERT_TRUE(paired.prepare(pb)) << what;
    for (const int width : {1, 2, 4}) {
        if (width > PairedStarts::widest()) continue;
        paired.iterate(a.data(), b.data(), iterations, epsilon, width);
        for (int lane = 0; lane < 2; ++lane) {
            EXPECT_TRUE(same_bits(paired.final_frequencies(lane), ref[lane].final_frequencies))
                << what << ", width " << width << ", lane " << lane;
            Start st;
            kavr::em::size_start(st, pb);
            st.freq = paired.last(lane);
            kavr::em::expectation(pb, st, false);
            EXPECT_TRUE(same_bits(st.pphen, ref[lane].phenotypes)) << what << ", width " << width << ", lane " << lane;
            EXPECT_GE(paired.iterations(lane), 1);
            EXPECT_LE(paired.iterations(lane), iterations);
        }
    }
}

TEST(EMPairedStarts, EveryWidthReplaysTheScalarIterationBitForBit)
{
    const struct {
        Shape shape;
        int iterations;
        double epsilon;
    } cases[] = {
        {{237, 16, 18, 0.02}, 1000, 1e-7},  // a real microsatellite pair
        {{40, 12, 9, 0.1}, 1000, 1e-7},
        {{7, 3, 2, 0.0}, 1000, 1e-12},
        {{60, 10, 10, 0.05}, 3, 1e-7},  // stops at the iteration limit
        {{30, 6, 5, 0.0}, 150, 0.0},    // never converges
    };
    std::mt19937 gen(20261213);
    for (const auto& c : cases) {
        const Problem pb = random_problem(gen, c.shape);
        const std::vector<double> a = random_start(gen, pb.haplotypes, false);
        const std::vector<double> b = random_start(gen, pb.haplotypes, true);
        expect_scalar_results(pb, a, b, c.iterations, c.epsilon, "random starts");
        // One start in both lanes, as an odd last start runs.
        expect_scalar_results(pb, a, a, c.iterations, c.epsilon, "one start twice");
    }
}

// The convergence sum of an iteration taken as the threshold itself and as the next number above: the lanes must
// go on in the first case and stop in the second, exactly as the scalar iteration does.
TEST(EMPairedStarts, ConvergenceSumAtTheThreshold)
{
    std::mt19937 gen(7);
    const Problem pb = random_problem(gen, {80, 8, 7, 0.05});
    const std::vector<double> a = random_start(gen, pb.haplotypes, false);
    const std::vector<double> b = random_start(gen, pb.haplotypes, false);
    const int k = 25;
    const std::vector<double> before = scalar_run(pb, a, k - 1, 0.0).final_frequencies;
    const std::vector<double> after = scalar_run(pb, a, k, 0.0).final_frequencies;
    double D = 0.0;
    for (int h = 0; h < pb.haplotypes; ++h) D += std::fabs(after[h] - before[h]);
    ASSERT_GT(D, 0.0);
    expect_scalar_results(pb, a, b, 1000, D, "threshold equal to the sum");
    expect_scalar_results(pb, a, b, 1000, std::nextafter(D, 1.0), "threshold just above the sum");
    PairedStarts paired;
    ASSERT_TRUE(paired.prepare(pb));
    paired.iterate(a.data(), b.data(), 1000, std::nextafter(D, 1.0));
    EXPECT_EQ(paired.iterations(0), k);
}

// The log-likelihood of a finished start, as the linkage test sums it.
long double log_likelihood(const Problem& pb, const std::vector<double>& phenotypes)
{
    long double L = 0.0L;
    for (std::size_t k = 0; k < phenotypes.size(); ++k) L += pb.count[k] * std::log(static_cast<long double>(phenotypes[k]));
    return L;
}

// A threshold well below the better start's final log-likelihood stops both starts early; one at or above it never
// does, and the starts then end as without a threshold; the starts stop only where the better one ends above.
TEST(EMPairedStarts, StopAboveAThresholdOnlyWhenTheBetterStartEndsAboveIt)
{
    std::mt19937 gen(11);
    for (int round = 0; round < 4; ++round) {
        const Problem pb = random_problem(gen, {120, 12, 14, 0.02});
        const std::vector<double> a = random_start(gen, pb.haplotypes, false);
        const std::vector<double> b = random_start(gen, pb.haplotypes, false);
        const Scalar ref[2] = {scalar_run(pb, a, 1000, 1e-7), scalar_run(pb, b, 1000, 1e-7)};
        const long double best =
            std::max(log_likelihood(pb, ref[0].phenotypes), log_likelihood(pb, ref[1].phenotypes));
        PairedStarts paired;
        ASSERT_TRUE(paired.prepare(pb));
        paired.iterate(a.data(), b.data(), 1000, 1e-7);
        const int full = std::max(paired.iterations(0), paired.iterations(1));
        ASSERT_GT(full, 16);

        paired.stop_above(best - 50.0L);
        paired.iterate(a.data(), b.data(), 1000, 1e-7);
        EXPECT_TRUE(paired.stopped_above()) << round;
        EXPECT_LT(std::max(paired.iterations(0), paired.iterations(1)), full) << round;

        for (const long double threshold : {best - 1.0L, best - 1e-3L, best, best + 1.0L}) {
            paired.stop_above(threshold);
            paired.iterate(a.data(), b.data(), 1000, 1e-7);
            if (threshold >= best) {
                EXPECT_FALSE(paired.stopped_above()) << round;
                for (int lane = 0; lane < 2; ++lane)
                    EXPECT_TRUE(same_bits(paired.final_frequencies(lane), ref[lane].final_frequencies)) << round;
            }
            if (paired.stopped_above()) {
                EXPECT_GT(best, threshold) << round;
            }
        }
    }
}

TEST(EMPairedStarts, ProblemsOfOtherShapesAreLeftToTheScalarIteration)
{
    std::mt19937 gen(3);
    Problem pb = random_problem(gen, {20, 4, 4, 0.0});
    PairedStarts paired;
    EXPECT_TRUE(paired.prepare(pb));
    // A phenotype of three resolutions, as a table of three loci would give.
    for (std::size_t k = 0; k < pb.kind.size(); ++k)
        if (pb.kind[k] == kavr::em::several_kind) {
            const int r = pb.begin[k];
            pb.first.insert(pb.first.begin() + r, pb.first[r]);
            pb.second.insert(pb.second.begin() + r, pb.second[r + 1]);
            for (std::size_t j = k + 1; j < pb.begin.size(); ++j) ++pb.begin[j];
            break;
        }
    EXPECT_FALSE(paired.prepare(pb));
}

}  // namespace
