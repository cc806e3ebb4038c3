// Pieces shared by the Hardy-Weinberg and linkage-disequilibrium tests: the division of a chain or a series of
// permutations into batches, the standard deviation of the batch estimates, the progress count and the test of
// a missing allele.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/errors.h"
#include "foundation/random.h"
#include "project/allele_db.h"
#include "project/population.h"
#include "settings/run_globals.h"

namespace kavr::chains {

// A run of N steps in b batches of m: b = trunc(sqrt(N)), m = N / b + 1, so b * m steps in all. No batch for
// N below 1.
struct Batches {
    int count = 0;
    int size = 0;
};

inline Batches batches_of(int steps)
{
    if (steps < 1) return {};
    const int b = static_cast<int>(std::sqrt(static_cast<double>(steps)));
    return {b, steps / b + 1};
}

// sqrt(sum (estimate - p)^2 / (b (b - 1))) over b estimates; 0 for fewer than two.
inline double batch_sd(const double* estimates, int b, double p)
{
    if (b <= 1) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < b; ++i) sum += (estimates[i] - p) * (estimates[i] - p);
    return std::sqrt(sum / (static_cast<double>(b) * (b - 1)));
}

// trunc(u * n) for a deviate u of ran3 and n >= 0, equal to what the extended product gives (u is a double, so
// that product is exact), in integer arithmetic: the chains draw four or more of these per step.
inline int scaled_index(long double u, int n)
{
    const double d = static_cast<double>(u);
    if (!(d > 0.0)) return 0;
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const int shift = 1075 - static_cast<int>((bits >> 52) & 0x7ff);  // d = mantissa / 2^shift, d < 1: shift > 52
    const unsigned __int128 product =
        static_cast<unsigned __int128>((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) *
        static_cast<unsigned>(n);
    return shift >= 128 ? 0 : static_cast<int>(product >> shift);
}

// ln 1 .. ln n at their indices (entry 0 is 0): a chain adds ln(ratio) as sums and differences of these, not as
// the logarithm of each accepted ratio.
inline void fill_log_table(std::vector<long double>& table, long long n)
{
    table.resize(static_cast<std::size_t>(n < 1 ? 1 : n) + 1);
    table[0] = 0.0L;
    for (std::size_t i = 1; i < table.size(); ++i) table[i] = std::log(static_cast<long double>(i));
}

// One exchange on a table of nr rows and nc columns, row r at t + r * stride: rows r1, r2 and columns c1, c2 drawn
// in that order (with DrawRows false the table has two rows and no row is drawn), one count moved from (r1, c1)
// and (r2, c2) to (r1, c2) and (r2, c1) when the ratio of the probabilities of the new and the old table is
// accepted. Returns that ratio, 1.0 when the table did not change; a ratio of 0 still takes its acceptance draw.
// With a table of logarithms, an accepted ratio other than 1 also adds its logarithm to *log_sum from the
// logarithms of its factors. Products in 64 bits so that large counts cannot overflow.
template <bool DrawRows = true>
inline long double exchange_step(int* t, int stride, int nr, int nc, int* seed, const long double* ln,
                                 long double* log_sum)
{
    int r1 = 0;
    int r2 = 1;
    if constexpr (DrawRows) {
        do r1 = scaled_index(ran3(seed), nr);
        while (r1 == nr);
    }
    int c1;
    do c1 = scaled_index(ran3(seed), nc);
    while (c1 == nc);
    if constexpr (DrawRows) {
        do r2 = scaled_index(ran3(seed), nr);
        while (r2 == r1 || r2 == nr);
    }
    int c2;
    do c2 = scaled_index(ran3(seed), nc);
    while (c2 == c1 || c2 == nc);
    int& a = t[r1 * stride + c1];
    int& b = t[r2 * stride + c2];
    int& c = t[r1 * stride + c2];
    int& d = t[r2 * stride + c1];
    const double ratio = static_cast<double>(static_cast<long long>(a) * b) /
                         static_cast<double>((static_cast<long long>(c) + 1) * (static_cast<long long>(d) + 1));
    if (ratio < 1.0 && ran3(seed) > ratio) return 1.0L;
    if (ratio <= 0.0) return 1.0L;
    if (ln && ratio != 1.0) *log_sum += (ln[a] + ln[b]) - (ln[c + 1] + ln[d + 1]);
    --a;
    --b;
    ++c;
    ++d;
    return ratio;
}

// Sum of the counts of a table.
inline long long table_total(const std::vector<int>& table)
{
    long long n = 0;
    for (const int x : table) n += x;
    return n;
}

inline void add_progress(double amount)
{
    WorkDone.store(WorkDone.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

// An allele named by the missing-data character alone.
inline bool is_missing(const TAllele* allele, char missing)
{
    return allele->name.length == 1 && allele->name.text[0] == missing;
}

// The alleles of haplotype entry k of a sample at two loci; false when the entry is shorter than either locus.
inline bool alleles_at(const Population& sample, int k, int l1, int l2, const TAllele*& a, const TAllele*& b)
{
    const PHaploDef* entry = sample.haplotypes.slots[k];
    const HaploDef* definition = entry ? entry->definition : nullptr;
    if (!definition || l1 < 0 || l2 < 0 || l1 >= definition->alleles.item_count ||
        l2 >= definition->alleles.item_count)
        return false;
    a = definition->alleles.slots[l1];
    b = definition->alleles.slots[l2];
    return a && b;
}

// Position of an allele in a list, -1 when absent.
inline int position_in(const std::vector<const TAllele*>& list, const TAllele* allele)
{
    const auto at = std::find(list.begin(), list.end(), allele);
    return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}

// The distinct alleles at two loci over the sample's haplotype list, in order of first appearance, from the
// entries whose two alleles are not missing. False after ERROR 60 from `function_name` when an entry is shorter
// than either locus.
inline bool pair_alleles(const Population& sample, int l1, int l2, std::vector<const TAllele*>& first,
                         std::vector<const TAllele*>& second, const char* function_name)
{
    first.clear();
    second.clear();
    const char missing = sample.profile.MissingData;
    for (int k = 0; k < sample.haplotypes.item_count; ++k) {
        const TAllele* a = nullptr;
        const TAllele* b = nullptr;
        if (!alleles_at(sample, k, l1, l2, a, b)) {
            message_log.print_message(ERROR, function_name, 60);
            return false;
        }
        if (is_missing(a, missing) || is_missing(b, missing)) continue;
        if (position_in(first, a) < 0) first.push_back(a);
        if (position_in(second, b) < 0) second.push_back(b);
    }
    return true;
}

}  // namespace kavr::chains
