// Matrices of distances between the distinct haplotypes of a sample: DNA (seven methods), RFLP (two),
// microsatellites (number of different alleles, or sum of squared size differences), standard data (loci with
// different alleles), and the 0/1 matrix of the conventional FST. Distances lie below the diagonal, their
// standard deviations above it (DNA and RFLP). Every builder checks for a stop once per row.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/errors.h"
#include "foundation/num_format.h"
#include "foundation/parallel.h"
#include "popstats/dna_pairwise.h"
#include "popstats/hash_groups.h"
#include "popstats/locus_alleles.h"
#include "popstats/pair_sites.h"
#include "popstats/weighted_pair_sum.h"
#include "project/popgenetics.h"
#include "project/section_io.h"
#include "settings/settings.h"

namespace {

long long steady_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void log_done(long long start)
{
    log_text("\t\tdone ! (" + std::to_string(steady_ms() - start) + " ms)\n");
}

const my_string& first_text(const PopGenetics& sample)
{
    static const my_string empty;
    const PHaploDef* entry = sample.haplotypes[0];
    return entry && entry->definition ? entry->definition->data : empty;
}

// A fresh n x n matrix in place of the sample's distances, of the lower-triangle layout with `lower`; false after
// the MEMORY report (which normally throws).
bool new_matrix(PopGenetics& sample, int n, const char* name, bool lower = false)
{
    sample.DistancesSum.reset();
    delete sample.DistMatrix;
    sample.DistMatrix = lower ? RectMat::lower_triangle(n) : new (std::nothrow) RectMat(n, n);
    if (sample.DistMatrix == nullptr || (n > 0 && sample.DistMatrix->rows == nullptr)) {
        delete sample.DistMatrix;
        sample.DistMatrix = nullptr;
        message_log.print_message(MEMORY, name, 0);
        return false;
    }
    return true;
}

// The place of a build's distances: a new matrix, or where the caller reads only their sum
// (PopGenetics::DistancesSummedOnly) none, the sum starting from 0.
bool new_distances(PopGenetics& sample, int n, const char* name, bool lower = false)
{
    if (!sample.DistancesSummedOnly) return new_matrix(sample, n, name, lower);
    delete sample.DistMatrix;
    sample.DistMatrix = nullptr;
    sample.DistancesSum = 0.0;
    return true;
}

// The standard deviations of the DNA and RFLP distances, above the diagonal, are read only by the matrix's
// listing on the page: without it the matrix keeps the lower triangle, half the memory of a large sample.
bool lower_triangle_only(const PopGenetics& sample, const settings& run_settings)
{
    return sample.DistancesLowerOnly || !run_settings.PrintHaplDistMat;
}

void raise_max_pair_diff(int& max_pair_diff, double d)
{
    if (!(max_pair_diff < d)) return;
    max_pair_diff = d >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(d);
}

// Codes 1 to 6 give distances per site, which the scale flag turns into numbers of differences; any other code
// is the pairwise difference, a number already.
bool dna_method_per_site(int code) { return code >= 1 && code <= 6; }

// The alleles of every haplotype at the usable loci as numbers, equal exactly when the allele records are, 0 for
// a missing one: the pair loops compare rows of small integers, which the compiler does many at a time. A row
// holds `m` numbers (at least the number of loci), zeros after the loci.
std::vector<std::uint32_t> allele_table(const PopGenetics& sample, const std::vector<int>& loci, int m)
{
    const int n = sample.haplotypes.item_count;
    const int k = static_cast<int>(loci.size());
    const char missing = sample.profile.MissingData;
    std::vector<std::uint32_t> table(static_cast<std::size_t>(n) * m, 0);
    // The alleles met so far at each locus, numbered from 1 in order of first use; a few are looked up in a
    // list, more in a map. Haplotype by haplotype, so that each definition's alleles are read in order.
    constexpr std::size_t listed = 16;
    std::vector<std::vector<const TAllele*>> met(k);
    std::vector<std::unordered_map<const TAllele*, std::uint32_t>> many(k);
    for (int h = 0; h < n; ++h) {
        std::uint32_t* row = table.data() + static_cast<std::size_t>(h) * m;
        for (int j = 0; j < k; ++j) {
            const TAllele* allele = allele_at(sample, h, loci[j]);
            if (is_missing(allele, missing)) continue;
            std::vector<const TAllele*>& list = met[j];
            if (list.size() <= listed) {
                std::size_t at = 0;
                while (at < list.size() && list[at] != allele) ++at;
                if (at == list.size()) list.push_back(allele);
                if (list.size() <= listed) {
                    row[j] = static_cast<std::uint32_t>(at + 1);
                    continue;
                }
                for (std::size_t a = 0; a < list.size(); ++a) many[j].emplace(list[a], static_cast<std::uint32_t>(a + 1));
            }
            row[j] = many[j].emplace(allele, static_cast<std::uint32_t>(many[j].size() + 1)).first->second;
        }
    }
    return table;
}

// Loci at which both alleles are known and differ, over rows of allele_table padded to a multiple of 8: blocks of
// a fixed length into eight sums, which the compiler turns into vector operations.
unsigned differing_loci(const std::uint32_t* a, const std::uint32_t* b, int padded)
{
    unsigned sums[8] = {};
    for (int k = 0; k < padded; k += 8)
        for (int q = 0; q < 8; ++q) sums[q] += (a[k + q] != 0) & (b[k + q] != 0) & (a[k + q] != b[k + q]);
    unsigned total = 0;
    for (const unsigned x : sums) total += x;
    return total;
}

// With every locus usable and no allele missing, two haplotypes are at distance 0 exactly when they hold the
// same allele records at every locus: the class of each haplotype (numbered in order of first rows), found by
// hashing its definition's allele records. Empty when a locus is not usable, an allele is missing or a
// definition is shorter than the first.
std::vector<int> identity_classes(const PopGenetics& sample, const std::vector<int>& loci)
{
    const int n = sample.haplotypes.item_count;
    const HaploDef* first = n > 0 && sample.haplotypes[0] ? sample.haplotypes[0]->definition : nullptr;
    const int k = static_cast<int>(loci.size());
    if (!first || k != first->locus_count()) return {};
    const char missing = sample.profile.MissingData;
    std::vector<const HaploDef*> rows(n);
    std::vector<std::uint64_t> hashes(n);
    for (int h = 0; h < n; ++h) {
        const PHaploDef* entry = sample.haplotypes[h];
        if (!entry || !entry->definition || entry->definition->locus_count() < k) return {};
        rows[h] = entry->definition;
        RowHash hash;
        for (int j = 0; j < k; ++j) {
            const TAllele* allele = rows[h]->allele(j);
            if (is_missing(allele, missing)) return {};
            hash.add(allele);
        }
        hashes[h] = hash.value();
    }
    std::vector<int> classes(n);
    HashGroups groups;
    groups.reset(n);
    std::vector<int> first_row;
    for (int h = 0; h < n; ++h) {
        bool added = false;
        classes[h] = groups.group_of(hashes[h], [&](int group) {
            const HaploDef* other = rows[first_row[group]];
            for (int j = 0; j < k; ++j)
                if (rows[h]->allele(j) != other->allele(j)) return false;
            return true;
        }, added);
        if (added) first_row.push_back(h);
    }
    return classes;
}

// The sites of the sample packed for the pairs; false after the MEMORY report (which normally throws).
template <class Sites>
bool pack_sites(Sites& sites, const PopGenetics& sample, const char* name)
{
    try {
        sites.pack(sample, sample.profile.MissingData);
        return true;
    } catch (const std::bad_alloc&) {
        message_log.print_message(MEMORY, name, 0);
        return false;
    }
}

// Rows of a task of the DNA and RFLP builders: a task takes each earlier haplotype once for all its rows, while
// they stay in the processor's cache; and eight cells of a row of the matrix share a cache line, so the
// standard deviations a task writes above the diagonal are its own lines.
constexpr int row_group = 32;
// Pairs times words a block of rows holds when pairs are measured on several threads: a stop request waits
// for a block at most.
constexpr long long block_work = 1LL << 24;
// Cells a block of rows holds where no matrix is kept (1 MB), whatever the number of haplotypes.
constexpr long long summed_block_cells = 1LL << 17;

// The pair loop of the DNA and RFLP builders. `measure(i, j, d, v)` gives the distance and the variance of a
// pair, false when the distance is undefined; it may run on several threads at once and reports nothing.
// `redo(i, j)` measures a pair again on this thread and leaves in the sample what its method leaves, reports
// included. Distances and standard deviations are scaled by `scale`; a negative variance gives 0.
//
// With `parallel`, pairs are measured a block of rows at a time on every thread; then the rows are taken in
// order as one loop would take them: the first undefined distance reports ERROR 136 (`failed_name`) and ends
// the build, and a stop request after a row ends it there; the cells of the block after that point are cleared,
// so the matrix holds exactly what one loop would have written. Without `parallel` each block is one row.
//
// Without a matrix (PopGenetics::DistancesSummedOnly) a block's cells wait in a buffer of their own until they
// are summed in order into DistancesSum: the sum of what the matrix would hold. Its blocks are bounded by their
// cells, and its tasks take a group of rows over a part of the columns, so that the threads share a few rows.
template <class Measure, class Redo>
int sequence_matrix(PopGenetics& sample, settings& run_settings, int n, int words, double scale, bool parallel,
                    const char* failed_name, Measure measure, Redo redo)
{
    RectMat* const matrix = sample.DistMatrix;
    const bool summed = matrix == nullptr;
    std::optional<WeightedPairSum> sum;
    if (summed) sum.emplace(sample, n);
    // Summed: the cells (i, 0 .. i - 1) of the block's rows, row i at rows_before(i) - rows_before(r0).
    std::vector<double> held;
    const auto rows_before = [](long long i) { return i * (i - 1) / 2; };
    const int threads = parallel ? kavr::worker_threads() : 1;
    // For each row of the block and part of the columns, the first column whose distance is undefined, or -1.
    std::vector<int> failed;
    // A matrix of the lower-triangle layout holds the distances only, not their standard deviations.
    const bool deviations = matrix && !matrix->lower_only;
    const auto clear_rows = [&](int first, int end) {
        for (int k = first; k < end; ++k)
            for (int j = 0; j < k; ++j) {
                (*matrix)(k, j) = 0.0;
                if (deviations) (*matrix)(j, k) = 0.0;
            }
    };
    if (summed && threads > 1) held.reserve(static_cast<std::size_t>(std::min(rows_before(n), summed_block_cells)));
    // The build ends with row `last`, of which the first `kept` cells were measured: the sum is what a matrix's
    // would be, whose cells after those are 0.
    const auto end_sum = [&](int last, int kept) {
        if (kept < last || last < n - 1) sum->add_zero();
        sample.DistancesSum = sum->value();
    };
    for (int r0 = 0; r0 < n;) {
        int r1 = r0 + 1;
        if (threads > 1 && summed) {
            // Whole groups of rows, as many as the buffer holds (one at least): a task's rows are read again for
            // every column it takes.
            const auto group_end = [&](int from) { return std::min(n, from + row_group); };
            r1 = group_end(r0);
            while (r1 < n && rows_before(group_end(r1)) - rows_before(r0) <= summed_block_cells) r1 = group_end(r1);
        } else if (threads > 1) {
            // Enough work to be worth the threads, and rows for each of them.
            long long work = 0;
            for (r1 = r0; r1 < n && (work < block_work || r1 - r0 < 4 * threads * row_group); ++r1)
                work += static_cast<long long>(r1) * std::max(words, 1);
        }
        // The columns of a task: all of them where a matrix is written; otherwise parts enough for the threads.
        const int groups = (r1 - r0 + row_group - 1) / row_group;
        const int columns = std::max(r1 - 1, 1);
        int parts = 1;
        if (summed && threads > 1) parts = std::min(columns, (4 * threads + groups - 1) / groups);
        const int part_width = (columns + parts - 1) / parts;
        failed.assign(static_cast<std::size_t>(r1 - r0) * parts, -1);
        if (summed) held.resize(static_cast<std::size_t>(rows_before(r1) - rows_before(r0)));
        const long long first_cell = rows_before(r0);
        // Where row i of the block is written: in the matrix, or in the buffer.
        const auto row_of = [&](int i) {
            return summed ? held.data() + (rows_before(i) - first_cell) : matrix->rows[i];
        };
        // The cells of the rows lo to hi - 1 at columns from to to - 1, each row written through `out`
        // (row i at out[i - lo]); the standard deviations too, above the diagonal, with `Deviations`. `failure`
        // takes each row's first column whose distance is undefined, the rest of that row left unwritten.
        const auto fill = [&]<bool Deviations>(double* const* out, int lo, int hi, int from, int to, int* failure) {
            // A copy of its own, whose values the compiler keeps in registers across the calls of a pair.
            Measure measure_here = measure;
            double* const* const rows = Deviations ? matrix->rows : nullptr;
            // Column by column, so that the rows of the task are read again while they are near.
            for (int j = from; j < to; ++j)
                for (int i = std::max(lo, j + 1); i < hi; ++i) {
                    if (failure[i - lo] >= 0) continue;
                    double d = 0.0, v = 0.0;
                    if (!measure_here(i, j, d, v)) {
                        failure[i - lo] = j;
                        continue;
                    }
                    out[i - lo][j] = d * scale;
                    if constexpr (Deviations) rows[j][i] = v >= 0.0 ? scale * std::sqrt(v) : 0.0;
                }
        };
        kavr::run_in_parallel(groups * parts, [&](int task) {
            const int lo = r0 + task / parts * row_group;
            const int hi = std::min(r1, lo + row_group);
            const int part = task % parts;
            const int from = part * part_width;
            const int to = std::min(hi - 1, from + part_width);
            // The rows written directly: every cell below lies in the matrix, which is no unit matrix.
            double* out[row_group];
            int failure[row_group];
            for (int i = lo; i < hi; ++i) {
                out[i - lo] = row_of(i);
                failure[i - lo] = -1;
            }
            if (deviations)
                fill.template operator()<true>(out, lo, hi, from, to, failure);
            else
                fill.template operator()<false>(out, lo, hi, from, to, failure);
            for (int i = lo; i < hi; ++i) failed[static_cast<std::size_t>(i - r0) * parts + part] = failure[i - lo];
        });
        for (int i = r0; i < r1; ++i) {
            int f = -1;
            for (int part = 0; part < parts && f < 0; ++part) f = failed[static_cast<std::size_t>(i - r0) * parts + part];
            const int end = f >= 0 ? f : i;
            const double* const row = row_of(i);
            if (summed)
                sum->add_row(i, row, end);
            else
                for (int j = 0; j < end; ++j) raise_max_pair_diff(sample.MaxPairDiff, row[j]);
            if (f >= 0) {
                // A method that finds its distance undefined may leave parts of the pair before in the sample.
                if (f > 0)
                    redo(i, f - 1);
                else if (i > 1)
                    redo(i - 1, i - 2);
                redo(i, f);
                message_log.print_message(ERROR, failed_name, 136);
                if (summed)
                    end_sum(i, f);
                else
                    clear_rows(i + 1, r1);
                return 0;
            }
            run_settings.check_abort();
            if (run_settings.StopFlag) {
                if (summed)
                    end_sum(i, i);
                else
                    clear_rows(i + 1, r1);
                if (i > 0) redo(i, i - 1);
                return 0;
            }
            if (!summed) (*matrix)(i, i) = 0.0;
        }
        r0 = r1;
    }
    if (summed) end_sum(n - 1, n - 1);
    // The sample keeps the last pair's result, as after a loop over the pairs.
    if (n > 1) redo(n - 1, n - 2);
    return 1;
}

// Distances of the DNA methods with logarithms and powers by the counts they come from: thousands of similar
// sequences meet the same counts again and again, and a method gives the same result for the same counts.
// Direct-mapped, one per thread, told apart from an earlier matrix's by a number of its own.
class PairResultCache {
public:
    static constexpr int slot_bits = 12;
    static constexpr int slots = 1 << slot_bits;

    // True with the distance and variance of counts met before in matrix `build`.
    bool find(const DnaPairCounts& c, std::uint64_t build, double& d, double& v) const
    {
        const Slot& s = slots_[slot_of(c)];
        if (s.build != build || std::memcmp(&s.counts, &c, sizeof c) != 0) return false;
        d = s.distance;
        v = s.variance;
        return true;
    }
    void keep(const DnaPairCounts& c, std::uint64_t build, double d, double v)
    {
        Slot& s = slots_[slot_of(c)];
        s.build = build;
        s.counts = c;
        s.distance = d;
        s.variance = v;
    }

    static PairResultCache& of_this_thread()
    {
        thread_local std::unique_ptr<PairResultCache> cache;
        if (!cache) cache = std::make_unique<PairResultCache>();
        return *cache;
    }
    static std::uint64_t next_build()
    {
        static std::atomic<std::uint64_t> builds{0};
        return ++builds;
    }

private:
    struct Slot {
        std::uint64_t build = 0;
        DnaPairCounts counts{};
        double distance = 0.0;
        double variance = 0.0;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(slots);

    static int slot_of(const DnaPairCounts& c)
    {
        // The counts as seven words, each with a multiplier of its own: independent products, summed.
        static_assert(sizeof(DnaPairCounts) == 7 * sizeof(std::uint64_t));
        static constexpr std::uint64_t odd[7] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL,
                                                 0xD6E8FEB86659FD93ULL, 0xFF51AFD7ED558CCDULL, 0xC4CEB9FE1A85EC53ULL,
                                                 0x94D049BB133111EBULL};
        std::uint64_t w[7];
        std::memcpy(w, &c, sizeof w);
        std::uint64_t h = 0;
        for (int k = 0; k < 7; ++k) h += w[k] * odd[k];
        return static_cast<int>(h >> (64 - slot_bits));
    }
};

// Codes whose formulas are dear enough to look up.
bool dear_method(int code) { return code == 1 || code == 2 || code == 4 || code == 5 || code == 6; }

// The weight the pairwise difference gives a site of each kind of unequal pair, its distance being the sum of
// those; false where one is not a whole number (up to 2^20), whose sums a double may round.
bool whole_kind_weights(const DnaModel& model, std::uint32_t (&weight)[DNA_PAIR_KINDS])
{
    for (int k = 0; k < DNA_PAIR_KINDS; ++k) {
        DnaPairCounts one{};
        one.kinds[k] = 1;
        double d = 0.0, unused = 0.0;
        dna_pairwise_difference<false>(model, one, d, unused);
        if (!(d >= 0.0 && d <= 1048576.0 && d == std::floor(d))) return false;
        weight[k] = static_cast<std::uint32_t>(d);
    }
    return true;
}

}  // namespace

// ---- DNA ----

int PopulDNA::compute_distance_matrix(std::ostream* result_stream, settings& run_settings, int scale_flag)
{
    DistMatrixComplete = 0;
    const double scale = scale_flag && dna_method_per_site(DistMethod) ? static_cast<double>(NumUsableSites) : 1.0;
    if (haplotypes.item_count == 0) {
        message_log.print_message(ERROR, "PopulDNA::compute_distance_matrix()", 108);
        return 0;
    }
    DistanceFunction = distance_method_of(DistMethod);
    if (DistMethod >= 4 && DistMethod <= 6) comp_nucl_freq();

    const int n = haplotypes.item_count;
    entry_count = n;
    if (!new_distances(*this, n, "PopulDNA::compute_distance_matrix()", lower_triangle_only(*this, run_settings)))
        return 0;
    MaxPairDiff = 0;
    if (first_text(*this).is_empty()) return DistMatrixComplete = 1;

    DnaSites sites;
    if (!pack_sites(sites, *this, "PopulDNA::compute_distance_matrix()")) return 0;
    const DnaModel model = dna_model(*this, DistMethod);
    const DnaDetail detail = DistMethod == 4   ? DnaDetail::split
                             : DistMethod == 6 ? DnaDetail::purines
                                               : DnaDetail::sums;
    const bool cached = dear_method(DistMethod);
    // The pairwise difference is a few additions, measured in place.
    const bool pairwise = DistMethod < 1 || DistMethod > 6;
    // Its variance is read only for the standard deviations above the diagonal.
    const bool variances = DistMatrix && !DistMatrix->lower_only;
    const auto redo = [&](int i, int j) {
        DnaPairCounts counts;
        sites.count(i, j, counts);
        distance_from_counts(DistMethod, counts);
    };
    // Without a matrix, the pairwise difference of whole weights is summed site by site, measuring no pair.
    std::uint32_t weight[DNA_PAIR_KINDS];
    if (!DistMatrix && pairwise && scale == 1.0 && whole_kind_weights(model, weight))
        if (const std::optional<double> sum = dna_weighted_difference_sum(*this, profile.MissingData, weight)) {
            run_settings.check_abort();
            if (run_settings.StopFlag) {
                // As the pair loop ends after its first row, which holds no pair.
                DistancesSum = 0.0;
                return DistMatrixComplete = 0;
            }
            DistancesSum = *sum;
            if (n > 1) redo(n - 1, n - 2);
            return DistMatrixComplete = 1;
        }
    const std::uint64_t build = PairResultCache::next_build();
    return DistMatrixComplete = sequence_matrix(
               *this, run_settings, n, sites.words(), scale, true, "PopulDNA::compute_distance_matrix(ofstream)",
               [&sites, model, detail, pairwise, variances, cached, build](int i, int j, double& d, double& v) {
                   DnaPairCounts counts;
                   sites.count(i, j, counts, detail);
                   if (pairwise) {
                       if (variances)
                           dna_pairwise_difference(model, counts, d, v);
                       else
                           dna_pairwise_difference<false>(model, counts, d, v);
                       return true;
                   }
                   PairResultCache* cache = cached ? &PairResultCache::of_this_thread() : nullptr;
                   if (cache && cache->find(counts, build, d, v)) return true;
                   DnaPairResult result;
                   if (!dna_pair_distance(model, counts, result)) return false;
                   d = result.distance;
                   v = result.variance;
                   if (cache) cache->keep(counts, build, d, v);
                   return true;
               },
               redo);
}

// ---- RFLP ----

namespace {

// The two RFLP methods from the compared sites and the differences of a pair.
void rflp_distance(int code, int sites, int differences, double& distance, double& variance)
{
    const double L = sites;
    const double p = L > 0.0 ? differences / L : 0.0;
    if (code == 1) {
        distance = L > 0.0 ? p : 0.0;
        variance = L > 0.0 ? p * (1.0 - p) / L : 0.0;
    } else {
        distance = differences;
        variance = p * (1.0 - p) * L;
    }
}

void rflp_pair(PopulRFLP& s, int code, int sites, int differences)
{
    rflp_distance(code, sites, differences, s.PairDistance, s.PairVariance);
}

int rflp_method(PopulRFLP& s, int code, const my_string& first, const my_string& second)
{
    if (s.NumUsableSites == 0) {
        s.PairDistance = s.PairVariance = 0.0;
        return 0;
    }
    const char missing = s.profile.MissingData;
    const bool gaps = s.DeletionWeight > 0.0;
    const bool classified = s.UsableSite != nullptr && s.SiteFlagCount > 0;
    const int range = classified ? s.SiteFlagCount : first.length;
    int sites = 0, differences = 0;
    for (int k = 0; k < range; ++k) {
        if (classified && !s.UsableSite[k]) continue;
        ++sites;
        const char c1 = k < first.length ? first.text[k] : missing;
        const char c2 = k < second.length ? second.text[k] : missing;
        if (c1 == c2 || c1 == missing || c2 == missing) continue;
        if ((c1 == '-' || c2 == '-') && !gaps) continue;
        ++differences;
    }
    rflp_pair(s, code, sites, differences);
    return 1;
}

}  // namespace

int PopulRFLP::pairwise_difference(const my_string& first, const my_string& second)
{
    return rflp_method(*this, 0, first, second);
}

int PopulRFLP::proportion_difference(const my_string& first, const my_string& second)
{
    return rflp_method(*this, 1, first, second);
}

int PopulRFLP::compute_distance_matrix(std::ostream* result_stream, settings& run_settings, int scale_flag)
{
    DistMatrixComplete = 0;
    // Code 1 is the proportion of differences; every other code the number of differences.
    const int code = DistMethod == 1 ? 1 : 0;
    const double scale = scale_flag && code == 1 ? static_cast<double>(NumUsableSites) : 1.0;
    if (haplotypes.item_count == 0) {
        message_log.print_message(ERROR, "PopulRFLP::compute_distance_matrix()", 108);
        return 0;
    }
    DistanceFunction = code == 1 ? &PopulRFLP::proportion_difference : &PopulRFLP::pairwise_difference;
    const int n = haplotypes.item_count;
    entry_count = n;
    // The matrix is kept from one build to the next while its size fits; only a new one is filled on every
    // thread, since the cells after a stop must keep what they held.
    const bool fresh = DistancesSummedOnly || DistMatrix == nullptr || DistMatrix->nrows != n ||
                       DistMatrix->ncols != n || DistMatrix->unit ||
                       DistMatrix->lower_only != static_cast<int>(lower_triangle_only(*this, run_settings));
    if (fresh &&
        !new_distances(*this, n, "PopulRFLP::compute_distance_matrix()", lower_triangle_only(*this, run_settings)))
        return 0;
    MaxPairDiff = 0;
    if (first_text(*this).is_empty()) return DistMatrixComplete = 1;

    RflpSites sites;
    if (!pack_sites(sites, *this, "PopulRFLP::compute_distance_matrix()")) return 0;
    const bool gaps = DeletionWeight > 0.0;
    const int usable = NumUsableSites;
    return DistMatrixComplete = sequence_matrix(
               *this, run_settings, n, (sites.sites() + 63) / 64, scale, fresh,
               "PopulRFLP::compute_distance_matrix(ofstream)",
               [&](int i, int j, double& d, double& v) {
                   if (usable == 0) return false;
                   rflp_distance(code, sites.sites(), sites.differences(i, j, gaps), d, v);
                   return true;
               },
               [&](int i, int j) {
                   if (usable == 0)
                       PairDistance = PairVariance = 0.0;
                   else
                       rflp_pair(*this, code, sites.sites(), sites.differences(i, j, gaps));
               });
}

// ---- microsatellites and standard data ----

namespace {

// The frame of the microsatellite and standard builders: the matrix, the log lines, the stop check per row.
// `prepare(loci)` reads the haplotypes once at the usable loci and returns the distance of a pair, as
// bool(int i, int j, double& d), false when the matrix fails (after its report).
template <class Prepare>
int locus_matrix(PopGenetics& sample, settings& run_settings, const char* name, Prepare prepare)
{
    if (sample.haplotypes.item_count == 0) {
        message_log.print_message(ERROR, name, 108);
        return 0;
    }
    const int n = sample.haplotypes.item_count;
    sample.entry_count = n;
    if (!new_distances(sample, n, name, sample.DistancesLowerOnly)) return 0;
    const HaploDef* first = sample.haplotypes[0] ? sample.haplotypes[0]->definition : nullptr;
    const int m = first ? first->locus_count() : 0;
    log_text("\t\tBeginning distance computations ...\n");
    const long long start = steady_ms();
    sample.MaxPairDiff = 0;
    if (m > 0) {
        RectMat* const matrix = sample.DistMatrix;
        // Without a matrix: the sum of its cells as they come, kept as it stands when the build ends, with the
        // cells that would follow, 0.
        std::optional<WeightedPairSum> sum;
        if (!matrix) sum.emplace(sample, n);
        const auto keep_sum = [&](bool zeros_follow) {
            if (!sum) return;
            if (zeros_follow) sum->add_zero();
            sample.DistancesSum = sum->value();
        };
        try {
            auto distance = prepare(usable_loci(sample, m));
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < i; ++j) {
                    double d = 0.0;
                    if (!distance(i, j, d)) {
                        keep_sum(true);
                        return 0;
                    }
                    if (matrix) {
                        (*matrix)(i, j) = d;
                        raise_max_pair_diff(sample.MaxPairDiff, d);
                    } else {
                        sum->add(i, j, d);
                    }
                }
                run_settings.check_abort();
                if (run_settings.StopFlag) {
                    keep_sum(i < n - 1);
                    return 0;
                }
                if (matrix) (*matrix)(i, i) = 0.0;
            }
            keep_sum(false);
        } catch (const std::bad_alloc&) {
            keep_sum(true);
            message_log.print_message(MEMORY, name, 0);
            return 0;
        }
    }
    log_done(start);
    return 1;
}

}  // namespace

int PopulMicrosat::compute_distance_matrix(std::ostream* result_stream, settings& run_settings, int scale_flag)
{
    static const char* const name = "PopulMicrosat::compute_distance_matrix()";
    const bool count_alleles = DistMethod == 0;
    std::vector<double> sizes;
    std::vector<char> bad_size, unreadable;
    int u = 0;
    DistMatrixComplete = 0;
    return DistMatrixComplete = locus_matrix(*this, run_settings, name, [&](const std::vector<int>& loci) {
        // Sizes read once per sample: NaN for a missing allele; a name without a number is marked apart.
        const int n = haplotypes.item_count;
        u = static_cast<int>(loci.size());
        sizes.assign(static_cast<std::size_t>(n) * u, std::numeric_limits<double>::quiet_NaN());
        bad_size.assign(sizes.size(), 0);
        unreadable.assign(n, 0);
        const char missing = profile.MissingData;
        for (int h = 0; h < n; ++h)
            for (int k = 0; k < u; ++k) {
                const TAllele* allele = allele_at(*this, h, loci[k]);
                if (is_missing(allele, missing)) continue;
                const std::size_t cell = static_cast<std::size_t>(h) * u + k;
                double size = 0.0;
                if (allele_size(allele->name.text, size)) {
                    sizes[cell] = size;
                } else {
                    sizes[cell] = 0.0;
                    bad_size[cell] = 1;
                    unreadable[h] = 1;
                }
            }
        return [&](int i, int j, double& w) {
            const std::size_t row_i = static_cast<std::size_t>(i) * u, row_j = static_cast<std::size_t>(j) * u;
            const double* a = sizes.data() + row_i;
            const double* b = sizes.data() + row_j;
            // Only a size that enters a difference fails the matrix.
            if (unreadable[i] || unreadable[j])
                for (int k = 0; k < u; ++k)
                    if (!std::isnan(a[k]) && !std::isnan(b[k]) && (bad_size[row_i + k] || bad_size[row_j + k])) {
                        message_log.print_message(ERROR, name, 121);
                        return false;
                    }
            w = 0.0;
            for (int k = 0; k < u; ++k) {
                const double diff = a[k] - b[k];  // NaN when either is missing
                if (count_alleles)
                    w += std::fabs(diff) > 0.0 ? 1.0 : 0.0;
                else
                    w += diff == diff ? diff * diff : 0.0;
            }
            return true;
        };
    });
}

int PopulStandard::compute_distance_matrix(std::ostream* result_stream, settings& run_settings, int scale_flag)
{
    DistMatrixComplete = 0;
    IdentityClasses.clear();
    const int n = haplotypes.item_count;
    const HaploDef* first = n > 0 && haplotypes[0] ? haplotypes[0]->definition : nullptr;
    if (DistancesTellIdentityOnly && first && first->locus_count() > 0) {
        const long long start = steady_ms();
        std::vector<int> classes = identity_classes(*this, usable_loci(*this, first->locus_count()));
        if (!classes.empty()) {
            // The frame of the matrix builders, without the matrix.
            log_text("\t\tBeginning distance computations ...\n");
            entry_count = n;
            delete DistMatrix;
            DistMatrix = nullptr;
            DistancesSum.reset();
            MaxPairDiff = *std::max_element(classes.begin(), classes.end()) > 0 ? 1 : 0;
            run_settings.check_abort();
            if (run_settings.StopFlag) return 0;
            IdentityClasses = std::move(classes);
            log_done(start);
            return DistMatrixComplete = 1;
        }
    }
    std::vector<std::uint32_t> alleles;
    int u = 0;
    return DistMatrixComplete = locus_matrix(*this, run_settings, "PopulStandard::compute_distance_matrix()",
                        [&](const std::vector<int>& loci) {
                            u = (static_cast<int>(loci.size()) + 7) / 8 * 8;
                            alleles = allele_table(*this, loci, u);
                            return [&](int i, int j, double& w) {
                                w = differing_loci(alleles.data() + static_cast<std::size_t>(i) * u,
                                                   alleles.data() + static_cast<std::size_t>(j) * u, u);
                                return true;
                            };
                        });
}

// ---- conventional FST ----

int PopGenetics::compute_dist_mat_for_conventional_FST(std::ostream& out, settings& run_settings)
{
    static const char* const name = "PopGenetics::compute_dist_mat_for_conventional_FST()";
    DistMatrixComplete = 0;
    if (haplotypes.item_count == 0) {
        message_log.print_message(ERROR, name, 108);
        return 0;
    }
    const int type = profile.DataType;
    if (type == FREQUENCY_DATA) {
        if (!new_matrix(*this, 2, name)) return 0;
        DistMatrix->unit = 1;
        return DistMatrixComplete = 1;
    }
    delete DistMatrix;
    DistMatrix = nullptr;
    DistancesSum.reset();
    if (entry_count <= 0) {
        message_log.print_message(ERROR, name, 108);
        return 0;
    }
    if (!new_matrix(*this, entry_count, name)) return 0;
    RectMat& matrix = *DistMatrix;
    log_text("\t\tBeginning distance computations ...\n");
    long long start = steady_ms();

    // The matrix is sized by the number of haplotypes, which may lag behind the list.
    const int n = std::min(haplotypes.item_count, entry_count);
    std::vector<std::uint32_t> alleles;
    int u = 0;
    if (type == MICROSAT_DATA || type == STANDARD_DATA) {
        const HaploDef* first = haplotypes[0] ? haplotypes[0]->definition : nullptr;
        const std::vector<int> loci = usable_loci(*this, first ? first->locus_count() : 0);
        u = static_cast<int>(loci.size());
        alleles = allele_table(*this, loci, u);
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < i; ++j) {
            int differ = 0;
            if (type == DNA_DATA || type == RFLP_DATA) {
                differ = 1;
            } else if (type == MICROSAT_DATA || type == STANDARD_DATA) {
                const std::uint32_t* a = alleles.data() + static_cast<std::size_t>(i) * u;
                const std::uint32_t* b = alleles.data() + static_cast<std::size_t>(j) * u;
                for (int k = 0; k < u && !differ; ++k) differ = a[k] != 0 && b[k] != 0 && a[k] != b[k];
            }
            matrix(i, j) = differ;
        }
        run_settings.check_abort();
        if (run_settings.StopFlag) return 0;
        matrix(i, i) = 0.0;
    }
    log_done(start);

    if (!out.fail()) {
        log_text("\t\tWriting matrix to file ...\n");
        start = steady_ms();
        kavr::set_notation(out, kavr::Notation::fixed);
        out.setf(std::ios::showpoint);
        out.setf(std::ios::right, std::ios::adjustfield);
        out << std::setprecision(4);
        const int size = matrix.nrows;
        for (int i = 0; i < size; ++i) {
            for (int j = 0; j < size; ++j) {
                if (j == i)
                    out << "        ";
                else
                    out << std::setw(8) << matrix(i, j);
            }
            out << '\n';
        }
        out.flush();
        log_done(start);
    }
    return DistMatrixComplete = 1;
}
