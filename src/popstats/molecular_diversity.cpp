// Mean number of pairwise differences k between the gene copies of a sample and the diversity per site or locus
// π = k / L, each with its standard deviation, from the sample's distance matrix (or the sum of its pairs where
// the build kept no matrix) and the counts of its haplotypes, with the published estimators of their variances
// that the molecular-diversity section cites.
#include <chrono>
#include <cmath>
#include <string>

#include "foundation/errors.h"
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

std::string elapsed_since(long long start) { return std::to_string(steady_ms() - start); }

struct Diversity {
    double k = 0.0, k_sd = 0.0, pi = 0.0, pi_sd = 0.0;
};

// How a class finds its distance matrix missing: what it logs and copies before building it, and whether a
// failed build ends the computation.
struct MissingMatrixRule {
    const char* before;
    const char* after;  // follows the milliseconds
    const char* failed_name;  // ERROR 136 from this name when the build fails; null: the result is not tested
};

bool first_text_empty(const PopGenetics& sample)
{
    const PHaploDef* entry = sample.haplotypes[0];
    return !entry || !entry->definition || entry->definition->data.is_empty();
}

// A matrix, or the sum of a build that kept none.
bool has_distances(const PopGenetics& sample) { return sample.DistMatrix != nullptr || sample.DistancesSum; }

// S over the distances of the last build: its sum when it kept no matrix, else the matrix's cells.
double weighted_pair_sum(const PopGenetics& sample)
{
    if (sample.DistancesSum) return *sample.DistancesSum;
    const RectMat& matrix = *sample.DistMatrix;
    int n = sample.haplotypes.item_count;
    if (!matrix.unit && matrix.nrows < n) n = matrix.nrows;
    WeightedPairSum sum(sample, n);
    for (int i = 0; i < n; ++i) {
        // A row held in full is read in place; the other elements as the matrix answers them.
        if (!matrix.unit && matrix.rows && i < matrix.nrows && i <= matrix.ncols) {
            sum.add_row(i, matrix.rows[i], i);
            continue;
        }
        for (int j = 0; j < i; ++j) sum.add(i, j, matrix(i, j));
    }
    return sum.value();
}

// Steps shared by the four classes once the matrix exists: k and π with their standard deviations.
Diversity diversity_from(double S, double n, double L)
{
    Diversity d;
    if (n <= 1.0 || L == 0.0) return d;
    const double k = S / (n * (n - 1.0) / 2.0);
    const double n2 = n * n;
    const double vk = (3.0 * (n2 + n) * k + 2.0 * (n2 + n + 3.0) * k * k) / (11.0 * n2 - 7.0 * n + 6.0);
    const double pi = k / L;
    const double vpi = (n + 1.0) * pi / (3.0 * (n - 1.0) * L) + 2.0 * (n2 + n + 3.0) * pi * pi / (9.0 * (n2 - n));
    d.k = k;
    d.k_sd = vk > 0.0 ? std::sqrt(vk) : 0.0;
    d.pi = pi;
    d.pi_sd = vpi > 0.0 ? std::sqrt(vpi) : 0.0;
    return d;
}

void store(const Diversity& d, double& k, double& k_sd, double& pi, double& pi_sd)
{
    k = d.k;
    k_sd = d.k_sd;
    pi = d.pi;
    pi_sd = d.pi_sd;
}

// Steps 1 to 4 of every class: builds a missing matrix, then refuses an empty list (0) or a sample without data
// (1); true when the diversity can be computed.
bool ready_for_diversity(PopGenetics& sample, settings& run_settings, const MissingMatrixRule& rule,
                         const char* empty_name, const char* no_data_name, int& result)
{
    if (!has_distances(sample)) {
        log_text(rule.before);
        const long long start = steady_ms();
        const int built = sample.compute_distance_matrix(nullptr, run_settings, 0);
        if (!built && rule.failed_name) {
            message_log.print_message(ERROR, rule.failed_name, 136);
            result = 0;
            return false;
        }
        log_text(std::string("\t\tdone in ") + elapsed_since(start) + rule.after);
    }
    if (sample.haplotypes.item_count == 0) {
        message_log.print_message(ERROR, empty_name, 108);
        result = 0;
        return false;
    }
    result = 1;
    if (!has_distances(sample)) return false;
    if (first_text_empty(sample)) {
        message_log.print_message(ERROR, no_data_name, 122);
        return false;
    }
    return true;
}

}  // namespace

int PopulDNA::compute_molecular_diversity(settings& run_settings)
{
    static const char* const name = "PopulDNA::compute_molecular_diversity()";
    if (!has_distances(*this)) {
        TransitionWeight = run_settings.TransitionWeight;
        TransversionWeight = run_settings.TranversionWeight;
        DeletionWeight = run_settings.DeletionWeight;
    }
    int result = 1;
    if (!ready_for_diversity(*this, run_settings, {"\n\t\tComputing distance matrix ... \n", " ms\n", name}, name,
                             name, result))
        return result;
    double S = weighted_pair_sum(*this);
    // Per-site distances become numbers of differences.
    if (DistMethod >= 1 && DistMethod <= 6) S *= NumUsableSites;
    store(diversity_from(S, sample_size, NumUsableSites), MeanPairDiff, MeanPairDiffSD, NuclDiversity,
          NuclDiversitySD);
    return 1;
}

int PopulRFLP::compute_molecular_diversity(settings& run_settings)
{
    if (!has_distances(*this)) DeletionWeight = run_settings.DeletionWeight;
    int result = 1;
    if (!ready_for_diversity(*this, run_settings, {"\t\tComputing distance matrix ...\n", " ms\n\n", nullptr},
                             "PopulRFLP::compute_molecular_diversity(settings& www)",
                             "PopulRFLP::compute_molecular_diversity()", result))
        return result;
    double S = weighted_pair_sum(*this);
    if (DistMethod == 1) S *= NumUsableSites;
    store(diversity_from(S, sample_size, NumUsableSites), MeanPairDiff, MeanPairDiffSD, RflpDiversity,
          RflpDiversitySD);
    return 1;
}

int PopulMicrosat::compute_molecular_diversity(settings& run_settings)
{
    static const char* const name = "PopulMicrosat::compute_molecular_diversity()";
    int result = 1;
    if (!ready_for_diversity(*this, run_settings, {"\t\tComputing distance matrix ... \n", " ms\n\n", nullptr}, name,
                             name, result))
        return result;
    // Squared size differences are no counts of differing loci: they give no diversity.
    const double S = DistMethod == 0 ? weighted_pair_sum(*this) : 0.0;
    store(diversity_from(S, sample_size, NumUsableSites), MeanPairDiff, MeanPairDiffSD, MsatDiversity,
          MsatDiversitySD);
    return 1;
}

int PopulStandard::compute_molecular_diversity(settings& run_settings)
{
    int result = 1;
    if (!ready_for_diversity(*this, run_settings, {"\t\tComputing distance matrix ...\n", " ms\n\n", nullptr},
                             "PopulStandard::compute_molecular_diversity(settings& www)",
                             "PopulStandard::compute_molecular_diversity()", result))
        return result;
    store(diversity_from(weighted_pair_sum(*this), sample_size, NumUsableSites), StdMeanPairDiff, StdMeanPairDiffSD,
          StdDiversity, StdDiversitySD);
    return 1;
}
