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

// scaled_index of the deviate ran3 makes of the whole number mj (mj * 1e-9), without forming it: the exact
// quotient mj * n / 1e9 truncated. The double deviate differs from mj / 1e9 by less than 2.3e-16 of it, so its
// product with n < 2^20 truncates alike unless the quotient is a whole number, which is left to scaled_index.
inline int scaled_draw(int mj, int n)
{
    const std::uint64_t product = static_cast<std::uint64_t>(mj) * static_cast<std::uint32_t>(n);
    const std::uint64_t quotient = product / 1000000000u;
    if (product != quotient * 1000000000u && n < (1 << 20)) [[likely]]
        return static_cast<int>(quotient);
    return scaled_index(static_cast<long double>(mj * kavr::ran3_scale), n);
}

// scaled_draw for one n, as a chain draws its indices: the high half of mj times floor(2^64 n / 1e9). That
// product falls short of mj n / 1e9 by less than 2^-34 (mj < 2^30), less than the 1e-9 by which a quotient that
// is not whole stays from a whole number; a whole quotient shows as a low half within 2^31 of 2^64 and goes to
// scaled_draw, as does every n from 2^20 up.
class IndexScale {
public:
    explicit IndexScale(int n)
        : n_(n),
          factor_(n > 0 && n < (1 << 20)
                      ? static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) << 64) / 1000000000u)
                      : 0)
    {
    }
    int n() const { return n_; }
    int operator()(int mj) const
    {
        const unsigned __int128 product = static_cast<unsigned __int128>(static_cast<std::uint64_t>(mj)) * factor_;
        if (static_cast<std::uint64_t>(product) > ~std::uint64_t{0} - (std::uint64_t{1} << 31) || factor_ == 0)
            [[unlikely]]
            return scaled_draw(mj, n_);
        return static_cast<int>(product >> 64);
    }

private:
    int n_;
    std::uint64_t factor_;
};

// An index below n (an IndexScale, or n itself) drawn as the chains draw it, again while it equals `other` or n
// (which a draw never gives; the test stands as the chains state it).
template <class Draws>
inline int draw_index(Draws& draws, const IndexScale& scale, int other = -1)
{
    int i;
    do i = scale(draws.next());
    while (i == other || i == scale.n());
    return i;
}

template <class Draws>
inline int draw_index(Draws& draws, int n, int other = -1)
{
    int i;
    do i = scaled_draw(draws.next(), n);
    while (i == other || i == n);
    return i;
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
// logarithms of its factors. Products in 64 bits so that large counts cannot overflow. `draws` is the shared
// sequence, in place (kavr::SharedRan3Draws) or copied for the chain (kavr::Ran3Draws); `rows` and `columns`
// their numbers, or an IndexScale of each.
template <bool DrawRows = true, class Draws, class Scale>
[[gnu::always_inline]] inline long double exchange_step(int* t, int stride, const Scale& rows, const Scale& columns,
                                                        Draws& draws, const long double* ln, long double* log_sum)
{
    int r1 = 0;
    int r2 = 1;
    if constexpr (DrawRows) r1 = draw_index(draws, rows);
    const int c1 = draw_index(draws, columns);
    if constexpr (DrawRows) r2 = draw_index(draws, rows, r1);
    const int c2 = draw_index(draws, columns, c1);
    int& a = t[r1 * stride + c1];
    int& b = t[r2 * stride + c2];
    int& c = t[r1 * stride + c2];
    int& d = t[r2 * stride + c1];
    const double ratio = static_cast<double>(static_cast<long long>(a) * b) /
                         static_cast<double>((static_cast<long long>(c) + 1) * (static_cast<long long>(d) + 1));
    // A ratio below 1 takes the acceptance draw; the move is made unless that draw exceeds the ratio or the ratio
    // is 0. Decided by arithmetic: a jump would be guessed wrong about as often as right.
    const int u = draws.peek();
    const int below = ratio < 1.0;
    draws.skip_if(below);
    const int made = !((below & (Draws::value(u) > ratio)) | (ratio <= 0.0));
    if (ln) {
        // An accepted ratio other than 1 adds its logarithm; otherwise ln 1 - ln 1, exactly 0.
        const int adds = made & (ratio != 1.0);
        *log_sum += (ln[adds ? a : 1] + ln[adds ? b : 1]) - (ln[adds ? c + 1 : 1] + ln[adds ? d + 1 : 1]);
    }
    a -= made;
    b -= made;
    c += made;
    d += made;
    return made ? static_cast<long double>(ratio) : 1.0L;
}

// The same step drawing from the shared generator in place, `seed` handed to it as to ran3.
template <bool DrawRows = true>
inline long double exchange_step(int* t, int stride, int nr, int nc, int* seed, const long double* ln,
                                 long double* log_sum)
{
    kavr::SharedRan3Draws draws{seed};
    return exchange_step<DrawRows>(t, stride, nr, nc, draws, ln, log_sum);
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
    if (!definition || l1 < 0 || l2 < 0 || l1 >= definition->locus_count() ||
        l2 >= definition->locus_count())
        return false;
    a = definition->allele(l1);
    b = definition->allele(l2);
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
