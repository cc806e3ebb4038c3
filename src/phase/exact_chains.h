// Pieces shared by the Hardy-Weinberg and linkage-disequilibrium tests: the division of a chain or a series of
// permutations into batches, the standard deviation of the batch estimates, the progress count and the test of
// a missing allele.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "foundation/errors.h"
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
