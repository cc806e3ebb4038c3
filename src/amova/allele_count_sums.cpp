/*
 * Numbers the alleles of every usable locus with consecutive slots, so that a haplotype row
 * becomes a line of slot numbers and a set of gene copies becomes a vector of counts per slot.
 * from_sample builds these tables once and the other methods only read them; what changes is the
 * Counts the caller holds. A Counts goes through clear, then add_copies or subtract, and then
 * within or between turns it into a sum of distances. Missing alleles share one slot after those
 * of the last locus, so sums that run over a locus's slots pass them by.
 */
#include "amova/allele_count_sums.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "popstats/locus_alleles.h"
#include "project/popgenetics.h"

namespace {

constexpr long double kExactLimit = 9007199254740992.0L;  // 2^53

}  // namespace

// Works locus by locus: it gives each new allele the next slot, adds the locus's largest possible
// distance to a bound, and settles the missing slot and the relative sizes once all loci are done.
// When no locus is usable the object is still made, and all its distances and sums are 0.
std::unique_ptr<AlleleCountSums> AlleleCountSums::from_sample(const PopGenetics& sample, Measure measure,
                                                              double gene_copies)
{
    const int n = sample.haplotypes.item_count;
    if (n <= 0) return nullptr;
    const PHaploDef* first = sample.haplotypes[0];
    const int loci_of_first = first && first->definition ? first->definition->locus_count() : 0;
    const std::vector<int> loci = loci_of_first > 0 ? usable_loci(sample, loci_of_first) : std::vector<int>{};
    const int L = static_cast<int>(loci.size());
    const char missing = sample.profile.MissingData;

    auto sums = std::unique_ptr<AlleleCountSums>(new AlleleCountSums());
    sums->measure = measure;
    sums->row_count = n;
    sums->locus_count = L;
    // -1 stands for a missing allele until the number of slots is known. The product is widened
    // first so that rows times loci cannot overflow an int.
    sums->slot_of.assign(static_cast<std::size_t>(n) * L, -1);
    sums->locus_start.assign(static_cast<std::size_t>(L) + 1, 0);

    // The largest distance a pair can reach, bounded locus by locus.
    long double largest = 0.0L;
    std::unordered_map<const TAllele*, int> record_slot;
    std::map<double, int> size_slot;
    std::vector<double> slot_sizes;
    int slots = 0;
    for (int k = 0; k < L; ++k) {
        sums->locus_start[k] = slots;
        record_slot.clear();
        size_slot.clear();
        for (int h = 0; h < n; ++h) {
            const TAllele* allele = allele_at(sample, h, loci[k]);
            if (is_missing(allele, missing)) continue;
            int slot = 0;
            if (measure == Measure::different_records) {
                // Keyed by the record's address: two records are different alleles even if their
                // names agree. By size, below, names that give the same size share a slot.
                slot = record_slot.emplace(allele, slots + static_cast<int>(record_slot.size())).first->second;
            } else {
                // Sizes are whole numbers below 2^31 (microsat_size): their squared differences are exact.
                double size = 0.0;
                if (!allele_size(allele->name.text, size)) return nullptr;
                const auto [at, added] = size_slot.emplace(size, slots + static_cast<int>(size_slot.size()));
                // One size is pushed per new slot, so slot_sizes stays indexed by slot across the
                // loci.
                if (added) slot_sizes.push_back(size);
                slot = at->second;
            }
            sums->slot_of[static_cast<std::size_t>(h) * L + k] = slot;
        }
        const int alleles = static_cast<int>(measure == Measure::different_records ? record_slot.size()
                                                                                     : size_slot.size());
        // A locus with no known allele must not get here, since the ends of an empty map cannot be
        // read.
        if (measure == Measure::squared_sizes && alleles > 0) {
            const long double range = static_cast<long double>(size_slot.rbegin()->first) - size_slot.begin()->first;
            largest += range * range;
        } else if (alleles > 1) {
            largest += 1.0L;
        }
        slots += alleles;
    }
    sums->locus_start[L] = slots;
    sums->missing_slot = slots;
    for (std::int32_t& slot : sums->slot_of)
        if (slot < 0) slot = slots;

    const long double copies = gene_copies;
    // The squared number of copies exceeds the number of pairs, so this bounds any sum. With 1000
    // copies and one locus of sizes 10 to 20, it is 1000 * 1000 * 100 = 10^8, far below the limit.
    if (copies * copies * largest >= kExactLimit) return nullptr;

    // The extra entry belongs to the missing slot, which distance looks up before it tests for it.
    sums->size_of.assign(static_cast<std::size_t>(slots) + 1, 0);
    if (measure == Measure::squared_sizes)
        for (int k = 0; k < L; ++k) {
            const int begin = sums->locus_start[k], end = sums->locus_start[k + 1];
            if (begin == end) continue;
            const double smallest = *std::min_element(slot_sizes.begin() + begin, slot_sizes.begin() + end);
            // Shifting all sizes of a locus by the same amount leaves their differences unchanged
            // and keeps the products in within and between under the bound checked above.
            for (int s = begin; s < end; ++s)
                sums->size_of[s] = static_cast<std::int64_t>(slot_sizes[s]) - static_cast<std::int64_t>(smallest);
        }
    return sums;
}

double AlleleCountSums::distance(int a, int b) const
{
    const std::int32_t* x = slot_of.data() + static_cast<std::size_t>(a) * locus_count;
    const std::int32_t* y = slot_of.data() + static_cast<std::size_t>(b) * locus_count;
    const int missing = missing_slot;
    std::int64_t d = 0;
    if (measure == Measure::squared_sizes) {
        const std::int64_t* size = size_of.data();
        for (int k = 0; k < locus_count; ++k) {
            const std::int64_t diff = size[x[k]] - size[y[k]];
            d += (x[k] != missing && y[k] != missing) ? diff * diff : 0;
        }
    } else {
        for (int k = 0; k < locus_count; ++k) d += (x[k] != y[k]) & (x[k] != missing) & (y[k] != missing);
    }
    return static_cast<double>(d);
}

// Needed before the first add_copies, which writes by slot without checking the length and adds to
// whatever is there.
void AlleleCountSums::clear(Counts& counts) const
{
    counts.alleles.assign(static_cast<std::size_t>(missing_slot) + 1, 0);
}

void AlleleCountSums::add_copies(Counts& counts, const int* copies, int n) const
{
    std::int64_t* c = counts.alleles.data();
    const int L = locus_count;
    for (int i = 0; i < n; ++i) {
        const std::int32_t* slot = slot_of.data() + static_cast<std::size_t>(copies[i]) * L;
        // A missing allele is counted too, in the last entry, so no test is needed here.
        for (int k = 0; k < L; ++k) c[slot[k]] += 1;
    }
}

// Gives the counts of the remaining copies without recounting them; `part` must have as many
// entries as `total`.
void AlleleCountSums::subtract(const Counts& total, const Counts& part, Counts& rest) const
{
    rest.alleles.resize(total.alleles.size());
    for (std::size_t s = 0; s < total.alleles.size(); ++s) rest.alleles[s] = total.alleles[s] - part.alleles[s];
}

std::int64_t AlleleCountSums::within(const Counts& counts) const
{
    const std::int64_t* c = counts.alleles.data();
    std::int64_t sum = 0;
    for (int k = 0; k < locus_count; ++k) {
        const int begin = locus_start[k], end = locus_start[k + 1];
        std::int64_t known = 0;
        if (measure == Measure::squared_sizes) {
            std::int64_t first = 0, second = 0;
            for (int s = begin; s < end; ++s) {
                known += c[s];
                first += c[s] * size_of[s];
                second += c[s] * size_of[s] * size_of[s];
            }
            // Counts 2 and 1 at relative sizes 0 and 3 give 3 * 9 - 3 * 3 = 18, which is two pairs
            // at distance 9.
            sum += known * second - first * first;
        } else {
            std::int64_t same = 0;
            for (int s = begin; s < end; ++s) {
                known += c[s];
                same += c[s] * (c[s] - 1) / 2;
            }
            // Counts 2 and 1 give 3 pairs less 1 identical pair, so 2.
            sum += known * (known - 1) / 2 - same;
        }
    }
    return sum;
}

std::int64_t AlleleCountSums::between(const Counts& a, const Counts& b) const
{
    const std::int64_t* x = a.alleles.data();
    const std::int64_t* y = b.alleles.data();
    std::int64_t sum = 0;
    for (int k = 0; k < locus_count; ++k) {
        const int begin = locus_start[k], end = locus_start[k + 1];
        std::int64_t known_x = 0, known_y = 0;
        if (measure == Measure::squared_sizes) {
            std::int64_t first_x = 0, first_y = 0, second_x = 0, second_y = 0;
            for (int s = begin; s < end; ++s) {
                const std::int64_t v = size_of[s];
                known_x += x[s];
                known_y += y[s];
                first_x += x[s] * v;
                first_y += y[s] * v;
                second_x += x[s] * v * v;
                second_y += y[s] * v * v;
            }
            // One copy at relative size 2 against one at 5 gives 4 + 25 - 2 * 10 = 9, the square
            // of their difference.
            sum += known_y * second_x + known_x * second_y - 2 * first_x * first_y;
        } else {
            std::int64_t same = 0;
            for (int s = begin; s < end; ++s) {
                known_x += x[s];
                known_y += y[s];
                same += x[s] * y[s];
            }
            // Counts 2 and 1 against 1 and 1 give 3 * 2 pairs less 2 + 1 identical ones, so 3.
            sum += known_x * known_y - same;
        }
    }
    return sum;
}
