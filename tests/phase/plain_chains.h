// Test support: the bookkeeping of the exact tests' chains as plain loops, for reference chains written apart
// from the production ones. A chain type has step() and a member `log_ratio`, ln(P(current) / P(observed)).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/random.h"

namespace kavr_test {

// An index below n as the Part states the draw: the integer part of u n, u from ran3, drawn again while it
// equals `other` or n.
inline int plain_index(int n, int other = -1)
{
    int seed = 1;
    int i;
    do i = static_cast<int>(ran3(&seed) * n);
    while (i == other || i == n);
    return i;
}

// ln 0 (as 0), ln 1, ... ln n.
inline std::vector<long double> plain_log_table(long long n)
{
    std::vector<long double> ln(n + 1, 0.0L);
    for (long long i = 1; i <= n; ++i) ln[i] = std::log(static_cast<long double>(i));
    return ln;
}

struct PlainChainResult {
    double p = 0.0;
    double sd = 0.0;
    int steps = 0;
};

// b * m steps after `dememorisation` uncounted ones, step s in bin s mod b; a step counts when the log-ratio is
// at most `tolerance`.
template <class Chain>
PlainChainResult interleaved_bins(Chain c, int dememorisation, int b, int m, long double tolerance)
{
    for (int s = 0; s < dememorisation; ++s) c.step();
    std::vector<double> fraction(b, 0.0);
    long long counted = 0;
    for (int s = 0; s < b * m; ++s) {
        c.step();
        if (c.log_ratio <= tolerance) {
            ++counted;
            fraction[s % b] += 1.0;
        }
    }
    PlainChainResult r;
    r.steps = b * m;
    r.p = static_cast<double>(counted) / r.steps;
    double sum = 0.0;
    for (const double f : fraction) sum += (f / m - r.p) * (f / m - r.p);
    r.sd = std::sqrt(sum / (static_cast<double>(b) * (b - 1)));
    return r;
}

// b independent batches of m steps, each from the observed table after its own `dememorisation` steps; the s.d.
// from the third batch on over the batches before it. No early end.
template <class Chain>
PlainChainResult independent_batches(const Chain& observed, int dememorisation, int b, int m, long double tolerance)
{
    long long counted = 0;
    std::vector<double> fraction;
    PlainChainResult r;
    r.sd = 1.0;
    for (int j = 0; j < b; ++j) {
        Chain c = observed;
        for (int s = 0; s < dememorisation; ++s) c.step();
        long long in_batch = 0;
        for (int s = 0; s < m; ++s) {
            c.step();
            in_batch += c.log_ratio <= tolerance;
        }
        counted += in_batch;
        fraction.push_back(static_cast<double>(in_batch) / m);
        r.p = static_cast<double>(counted) / ((j + 1.0) * m);
        if (j >= 2) {
            double sum = 0.0;
            for (int i = 0; i < j; ++i) sum += (fraction[i] - r.p) * (fraction[i] - r.p);
            r.sd = std::sqrt(sum / (static_cast<double>(j) * (j - 1)));
        }
    }
    r.steps = b * m;
    return r;
}

// A production chain's steps done, P and s.d. (fields steps, p, sd) equal to the plain loop's.
template <class Chain>
void expect_same_chain(const Chain& chain, const PlainChainResult& plain)
{
    EXPECT_EQ(chain.steps, plain.steps);
    EXPECT_EQ(chain.p, plain.p);
    EXPECT_EQ(chain.sd, plain.sd);
}

// The generator's next value: after two chains from one seed, the same only when they drew as many numbers.
inline long double next_draw()
{
    int seed = 1;
    return ran3(&seed);
}

inline void seed_generator(int seed)
{
    int s = -seed;
    ran3(&s);
}

// The production chain `run()` and the plain loop `plain()`, each from `seed`: the same steps, P and s.d., and
// the generator left at the same place. Answers the production chain.
template <class Run, class Plain>
auto expect_chain_as_plain_loop(int seed, Run run, Plain plain)
{
    seed_generator(seed);
    const auto chain = run();
    const long double after = next_draw();
    seed_generator(seed);
    expect_same_chain(chain, plain());
    EXPECT_EQ(next_draw(), after);
    return chain;
}

}  // namespace kavr_test
