// Matrices of distances between the distinct haplotypes of a sample: DNA (seven methods), RFLP (two),
// microsatellites (number of different alleles, or sum of squared size differences), standard data (loci with
// different alleles), and the 0/1 matrix of the conventional FST. Distances lie below the diagonal, their
// standard deviations above it (DNA and RFLP). Every builder checks for a stop once per row.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/errors.h"
#include "foundation/num_format.h"
#include "popstats/hash_groups.h"
#include "popstats/locus_alleles.h"
#include "popstats/pair_sites.h"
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

// A fresh n x n matrix in place of the sample's; false after the MEMORY report (which normally throws).
bool new_matrix(PopGenetics& sample, int n, const char* name)
{
    delete sample.DistMatrix;
    sample.DistMatrix = new (std::nothrow) RectMat(n, n);
    if (sample.DistMatrix == nullptr || (n > 0 && sample.DistMatrix->rows == nullptr)) {
        delete sample.DistMatrix;
        sample.DistMatrix = nullptr;
        message_log.print_message(MEMORY, name, 0);
        return false;
    }
    return true;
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
    if (!first || k != first->alleles.item_count) return {};
    const char missing = sample.profile.MissingData;
    std::vector<TAllele* const*> rows(n);
    for (int h = 0; h < n; ++h) {
        const PHaploDef* entry = sample.haplotypes[h];
        if (!entry || !entry->definition || entry->definition->alleles.item_count < k) return {};
        rows[h] = entry->definition->alleles.slots;
        for (int j = 0; j < k; ++j)
            if (is_missing(rows[h][j], missing)) return {};
    }
    std::vector<int> classes(n);
    HashGroups groups;
    groups.reset(n);
    std::vector<int> first_row;
    for (int h = 0; h < n; ++h) {
        TAllele* const* row = rows[h];
        bool added = false;
        classes[h] = groups.group_of(hash_row(row, k), [&](int group) {
            return std::equal(row, row + k, rows[first_row[group]]);
        }, added);
        if (added) first_row.push_back(h);
    }
    return classes;
}

// The pair loop of the DNA and RFLP builders over the packed sites: `pair(packed, i, j, d, v)` gives the pair's
// distance and variance, false when the distance is undefined. Distances and standard deviations are scaled by
// `scale`; a negative variance gives 0. ERROR 136 names `failed_name`, a failed allocation `name`.
template <class Pair>
int sequence_matrix(PopGenetics& sample, settings& run_settings, double scale, const char* name,
                    const char* failed_name, Pair pair)
{
    PackedSites packed;
    try {
        packed.pack(sample, sample.profile.MissingData);
    } catch (const std::bad_alloc&) {
        message_log.print_message(MEMORY, name, 0);
        return 0;
    }
    RectMat& matrix = *sample.DistMatrix;
    for (int i = 0; i < packed.haplotypes; ++i) {
        for (int j = 0; j < i; ++j) {
            double d = 0.0, v = 0.0;
            if (!pair(packed, i, j, d, v)) {
                message_log.print_message(ERROR, failed_name, 136);
                return 0;
            }
            d *= scale;
            raise_max_pair_diff(sample.MaxPairDiff, d);
            matrix(i, j) = d;
            matrix(j, i) = v >= 0.0 ? scale * std::sqrt(v) : 0.0;
        }
        run_settings.check_abort();
        if (run_settings.StopFlag) return 0;
        matrix(i, i) = 0.0;
    }
    return 1;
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
    if (!new_matrix(*this, n, "PopulDNA::compute_distance_matrix()")) return 0;
    MaxPairDiff = 0;
    if (first_text(*this).is_empty()) return DistMatrixComplete = 1;

    const char missing = profile.MissingData;
    DnaPairCounts counts;
    return DistMatrixComplete = sequence_matrix(*this, run_settings, scale, "PopulDNA::compute_distance_matrix()",
                           "PopulDNA::compute_distance_matrix(ofstream)",
                           [&](const PackedSites& packed, int i, int j, double& d, double& v) {
                               packed.count_dna(i, j, missing, counts);
                               if (!distance_from_counts(DistMethod, counts)) return false;
                               d = PairDistance;
                               v = PairVariance;
                               return true;
                           });
}

// ---- RFLP ----

namespace {

void rflp_pair(PopulRFLP& s, int code, int sites, int differences)
{
    const double L = sites;
    const double p = L > 0.0 ? differences / L : 0.0;
    if (code == 1) {
        s.PairDistance = L > 0.0 ? p : 0.0;
        s.PairVariance = L > 0.0 ? p * (1.0 - p) / L : 0.0;
    } else {
        s.PairDistance = differences;
        s.PairVariance = p * (1.0 - p) * L;
    }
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
    // The matrix is kept from one build to the next while its size fits.
    if (DistMatrix == nullptr || DistMatrix->nrows != n || DistMatrix->ncols != n || DistMatrix->unit) {
        if (!new_matrix(*this, n, "PopulRFLP::compute_distance_matrix()")) return 0;
    }
    MaxPairDiff = 0;
    if (first_text(*this).is_empty()) return DistMatrixComplete = 1;

    const char missing = profile.MissingData;
    const bool gaps = DeletionWeight > 0.0;
    return DistMatrixComplete = sequence_matrix(*this, run_settings, scale, "PopulRFLP::compute_distance_matrix()",
                           "PopulRFLP::compute_distance_matrix(ofstream)",
                           [&](const PackedSites& packed, int i, int j, double& d, double& v) {
                               if (NumUsableSites == 0) {
                                   PairDistance = PairVariance = 0.0;
                                   return false;
                               }
                               rflp_pair(*this, code, packed.sites, packed.count_rflp(i, j, missing, gaps));
                               d = PairDistance;
                               v = PairVariance;
                               return true;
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
    if (!new_matrix(sample, n, name)) return 0;
    const HaploDef* first = sample.haplotypes[0] ? sample.haplotypes[0]->definition : nullptr;
    const int m = first ? first->alleles.item_count : 0;
    log_text("\t\tBeginning distance computations ...\n");
    const long long start = steady_ms();
    sample.MaxPairDiff = 0;
    if (m > 0) {
        try {
            auto distance = prepare(usable_loci(sample, m));
            RectMat& matrix = *sample.DistMatrix;
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < i; ++j) {
                    double d = 0.0;
                    if (!distance(i, j, d)) return 0;
                    matrix(i, j) = d;
                    raise_max_pair_diff(sample.MaxPairDiff, d);
                }
                run_settings.check_abort();
                if (run_settings.StopFlag) return 0;
                matrix(i, i) = 0.0;
            }
        } catch (const std::bad_alloc&) {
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
    std::vector<std::uint32_t> alleles;
    std::vector<int> identity;
    int u = 0;
    DistMatrixComplete = 0;
    return DistMatrixComplete = locus_matrix(*this, run_settings, "PopulStandard::compute_distance_matrix()",
                        [&](const std::vector<int>& loci) {
                            identity.clear();
                            if (DistancesTellIdentityOnly) identity = identity_classes(*this, loci);
                            u = (static_cast<int>(loci.size()) + 7) / 8 * 8;
                            if (identity.empty()) alleles = allele_table(*this, loci, u);
                            return [&](int i, int j, double& w) {
                                if (!identity.empty())
                                    w = identity[i] != identity[j];
                                else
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
        const std::vector<int> loci = usable_loci(*this, first ? first->alleles.item_count : 0);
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
