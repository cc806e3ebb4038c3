// The EM estimation of haplotype frequencies from unphased genotypes: every phenotype is resolved into its
// possible pairs of haplotypes (registered in a haplotype table), then the EM iteration runs from random starts
// and the start of highest likelihood is kept, optionally with an inbreeding coefficient estimated or fixed.
//
// The iterations run on flat arrays made once per call (haplotype indices of every resolution, phenotype ranges
// and counts), so an iteration touches memory in order and allocates nothing. The random values of the starts
// are drawn in start order; the starts of one batch then iterate in parallel, and their results are taken in
// start order, so the outcome does not depend on the number of threads.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "foundation/array_vector.h"
#include "foundation/errors.h"
#include "foundation/parallel.h"
#include "foundation/random.h"
#include "phase/em_iteration.h"
#include "project/population.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

using namespace kavr::em;

constexpr long double impossible_log_likelihood = -3.4028234663852886e38L;
constexpr int start_weight = 1000;
constexpr double distinct_maximum_gap = 1e-6;
constexpr long double stopped = -1000.0L;

// Work arrays kept from call to call, so that repeated calls (bootstrap replicates, locus subsets) allocate
// only when a problem outgrows them. Each thread that runs the core has its own.
struct Workspace {
    Problem problem;
    std::vector<Start> starts;
    std::vector<std::pair<const TPopHaplotype*, int>> positions;
    std::vector<double> best_freq;
    std::vector<double> best_share;
};

thread_local Workspace workspace;

void flatten(Problem& pb, std::vector<std::pair<const TPopHaplotype*, int>>& positions, const TPhenDB& phenotypes,
             const TPopHaploDB& table)
{
    const int H = table.haplotypes.item_count;
    pb.haplotypes = H;
    positions.resize(H);
    for (int k = 0; k < H; ++k) positions[k] = {table.haplotypes.slots[k], k};
    std::sort(positions.begin(), positions.end());
    const auto index_of = [&](const TPopHaplotype* h) {
        const auto at = std::lower_bound(positions.begin(), positions.end(), std::make_pair(h, -1));
        return at != positions.end() && at->first == h ? at->second : -1;
    };
    const int P = phenotypes.phenotypes.item_count;
    pb.first.clear();
    pb.second.clear();
    pb.resolution.clear();
    pb.begin.assign(P + 1, 0);
    pb.count.resize(P);
    pb.kind.resize(P);
    pb.homozygous.clear();
    for (int k = 0; k < P; ++k) {
        const TPhenotype* ph = phenotypes.phenotypes.slots[k];
        pb.begin[k] = static_cast<int>(pb.first.size());
        pb.count[k] = ph->count;
        for (int r = 0; r < ph->genotypes.item_count; ++r) {
            const TGenotype* g = ph->genotypes.slots[r];
            const int a = index_of(g->hapl1);
            const int b = index_of(g->hapl2);
            // A resolution pointing outside this table cannot take part.
            if (a < 0 || b < 0) continue;
            pb.first.push_back(a);
            pb.second.push_back(b);
            pb.resolution.push_back(const_cast<TGenotype*>(g));
        }
        const int n = static_cast<int>(pb.first.size()) - pb.begin[k];
        if (n == 0)
            pb.kind[k] = unresolved_kind;
        else if (ph->homozygous)
            pb.kind[k] = homozygous_kind;
        else
            pb.kind[k] = n == 1 ? single_kind : several_kind;
        if (pb.kind[k] == homozygous_kind) pb.homozygous.push_back(k);
    }
    pb.begin[P] = static_cast<int>(pb.first.size());
}

}  // namespace

namespace kavr::em {

// P(g) of a resolution of haplotypes a and b that is not a homozygous phenotype's.
static inline double genotype_probability(bool use_inbreeding, const double* freq, int a, int b, double f)
{
    const double p1 = freq[a];
    const double p2 = freq[b];
    if (!use_inbreeding) return a == b ? p1 * p2 : 2.0 * p1 * p2;
    return a == b ? f * p2 + (1.0 - f) * p2 * p2 : (1.0 - f) * 2.0 * p1 * p2;
}

void expectation(const Problem& pb, Start& st, bool maximise)
{
    const double* freq = st.freq.data();
    double* acc = st.acc.data();
    double* pg = st.pg.data();
    const int* first = pb.first.data();
    const int* second = pb.second.data();
    const double f = st.f;
    const int P = static_cast<int>(pb.count.size());
    for (int k = 0; k < P; ++k) {
        const int b = pb.begin[k];
        const int e = pb.begin[k + 1];
        const double n = pb.count[k];
        double total = 0.0;
        switch (pb.kind[k]) {
        case unresolved_kind:
            break;
        case homozygous_kind: {
            const int h = second[b];
            const double p = freq[h];
            total = pg[b] = pb.use_inbreeding ? f * p + (1.0 - f) * p * p : p * p;
            if (maximise) acc[first[b]] += 2.0 * n;
            break;
        }
        case single_kind:
            total = pg[b] = genotype_probability(pb.use_inbreeding, freq, first[b], second[b], f);
            if (maximise) {
                acc[first[b]] += n;
                acc[second[b]] += n;
            }
            break;
        case several_kind:
            for (int r = b; r < e; ++r) total += pg[r] = genotype_probability(pb.use_inbreeding, freq, first[r], second[r], f);
            // A phenotype of probability 0 adds nothing.
            if (maximise && total > 0.0) {
                const double scale = n / total;
                for (int r = b; r < e; ++r) {
                    const double w = pg[r] * scale;
                    acc[first[r]] += w;
                    acc[second[r]] += w;
                }
            }
            break;
        }
        st.pphen[k] = total;
    }
}

void iterate(const Problem& pb, Start& st, int max_iterations, double epsilon)
{
    const int H = pb.haplotypes;
    if (max_iterations <= 0) {
        // No iteration: the likelihood is that of the start itself.
        expectation(pb, st, false);
        return;
    }
    for (int it = 0; it < max_iterations; ++it) {
        double S = 0.0;
        if (pb.use_inbreeding) {
            // Each homozygous phenotype adds its expected autozygous carriers to its haplotype's share, under the
            // coefficient of the previous iteration.
            std::fill(st.share.begin(), st.share.end(), 0.0);
            const double f = st.f;
            for (const int k : pb.homozygous) {
                const int h = pb.first[pb.begin[k]];
                const double d = f + (1.0 - f) * st.freq[h];
                const double s = d > 0.0 ? f * pb.count[k] / d : 0.0;
                st.share[h] += s;
                S += s;
            }
            if (pb.estimate) st.f = pb.individuals > 0 ? S / pb.individuals : 0.0;
        }
        std::fill(st.acc.begin(), st.acc.end(), 0.0);
        expectation(pb, st, true);
        double D = 0.0;
        double* freq = st.freq.data();
        const double* acc = st.acc.data();
        if (pb.use_inbreeding) {
            const double denominator = pb.gene_copies - S;
            const double* share = st.share.data();
            for (int h = 0; h < H; ++h) {
                const double v = (acc[h] - share[h]) / denominator;
                D += std::fabs(v - freq[h]);
                freq[h] = v;
            }
        } else {
            const double G = pb.gene_copies;
            for (int h = 0; h < H; ++h) {
                const double v = acc[h] / G;
                D += std::fabs(v - freq[h]);
                freq[h] = v;
            }
        }
        if (D < epsilon) break;
    }
}

void size_start(Start& st, const Problem& pb)
{
    st.freq.resize(pb.haplotypes);
    st.acc.resize(pb.haplotypes);
    st.share.assign(pb.haplotypes, 0.0);
    st.pg.assign(pb.first.size(), 0.0);
    st.pphen.assign(pb.count.size(), 0.0);
}

}  // namespace kavr::em

namespace {

using namespace kavr::em;

// Leaves a finished start in the tables: frequencies, inbred shares, probabilities of resolutions and
// phenotypes; returns the log-likelihood, which the phenotype table keeps.
long double record_start(const Problem& pb, const Start& st, TPhenDB& phenotypes, TPopHaploDB& table)
{
    for (int h = 0; h < pb.haplotypes; ++h) {
        TPopHaplotype* entry = table.haplotypes.slots[h];
        entry->frequency = entry->prev_frequency = st.freq[h];
        if (pb.use_inbreeding) entry->inbred_share = st.share[h];
    }
    const int P = phenotypes.phenotypes.item_count;
    for (int k = 0; k < P; ++k) {
        TPhenotype* ph = phenotypes.phenotypes.slots[k];
        ph->probability = st.pphen[k];
        for (int r = pb.begin[k]; r < pb.begin[k + 1]; ++r) pb.resolution[r]->probability = st.pg[r];
    }
    return phenotypes.log_likelihood();
}

// Drops from every haplotype of the table the alleles of the loci the table flags as monomorphic.
void compact_table(TPopHaploDB& table, int loci)
{
    if (!table.poly_loci) return;
    for (int k = 0; k < table.haplotypes.item_count; ++k) {
        TAlleleArray& alleles = table.haplotypes.slots[k]->alleles;
        int removed = 0;
        for (int i = 0; i < loci; ++i) {
            if (table.poly_loci[i]) continue;
            alleles.RemoveAt(i - removed);
            ++removed;
        }
    }
    table.invalidate_index();
}

}  // namespace

long double Population::calc_ML_hapl_freq_hill95_LD(Population& sample, TPhenDB& phenotypes, TPopHaploDB& table,
                                                    settings& run_settings, int& distinct_maxima, int use_inbreeding,
                                                    double& inbreeding, const TPopHaploDB* condition_table,
                                                    const int* condition_mask, int compact, int starts,
                                                    int max_iterations, double epsilon)
{
    MY_TArrayAsVector<double> maxima(starts > 0 ? starts : 0, 10);
    if (run_settings.StopFlag) return stopped;
    if (run_settings.EMCheckPhenRedundancy) phenotypes.check_pheno_redundancy();

    TAlleleDB no_alleles(0, 10);
    TAlleleDB& allele_db = sample.allele_db ? *sample.allele_db : no_alleles;
    const int recessive = sample.recessive_alleles_em;
    for (int k = 0; k < phenotypes.phenotypes.item_count; ++k) {
        TPhenotype* ph = phenotypes.phenotypes.slots[k];
        if (condition_table)
            ph->build_compatible_genotypes(*condition_table, condition_mask, table, allele_db, recessive, 0.0);
        else
            ph->build_genotypes(table, allele_db, recessive, 0);
    }
    if (compact) {
        table.build_reference_haplotype(allele_db, &sample.profile.MissingData);
        compact_table(table, allele_db.item_count);
    }

    Workspace& ws = workspace;
    Problem& pb = ws.problem;
    flatten(pb, ws.positions, phenotypes, table);
    pb.gene_copies = sample.sample_size;
    pb.individuals = phenotypes.sample_size();
    pb.use_inbreeding = use_inbreeding != 0;
    pb.estimate = use_inbreeding != 0 && inbreeding == 0.0;
    const int H = pb.haplotypes;
    ws.best_freq.assign(H + 2, 0.0);
    ws.best_share.assign(H + 2, 0.0);
    long double best = impossible_log_likelihood;
    double best_f = 0.0;
    bool filled = false;

    const int batch = pb.first.size() >= parallel_resolutions ? std::max(1, kavr::worker_threads()) : 1;
    if (static_cast<int>(ws.starts.size()) < batch) ws.starts.resize(batch);
    int seed = 1;
    for (int s0 = 0; s0 < starts; s0 += batch) {
        const int in_batch = std::min(batch, starts - s0);
        // The random values, in start order: the frequencies, then the coefficient.
        for (int b = 0; b < in_batch; ++b) {
            Start& st = ws.starts[b];
            size_start(st, pb);
            table.init_random_freqs(start_weight);
            for (int h = 0; h < H; ++h) st.freq[h] = table.haplotypes.slots[h]->frequency;
            if (pb.estimate)
                st.f = static_cast<double>(ran3(&seed) / 3.0L);
            else
                st.f = pb.use_inbreeding ? inbreeding : 0.0;
        }
        kavr::run_in_parallel(in_batch, [&](int b) { iterate(pb, ws.starts[b], max_iterations, epsilon); });
        for (int b = 0; b < in_batch; ++b) {
            const Start& st = ws.starts[b];
            const long double L = record_start(pb, st, phenotypes, table);
            if (L > best) {
                std::copy(st.freq.begin(), st.freq.end(), ws.best_freq.begin());
                std::copy(st.share.begin(), st.share.end(), ws.best_share.begin());
                best = L;
                best_f = st.f;
                filled = true;
            }
            bool distinct = true;
            for (int m = 0; m < maxima.item_count && distinct; ++m)
                distinct = std::fabs(maxima.slots[m] - static_cast<double>(L)) >= distinct_maximum_gap;
            if (distinct) maxima.Add(static_cast<double>(L));
            phenotypes.inbreeding = st.f;
            WorkDone.store(WorkDone.load(std::memory_order_relaxed) + 100.0, std::memory_order_relaxed);
            run_settings.check_abort();
            if (run_settings.StopFlag) return stopped;
        }
    }

    distinct_maxima = maxima.item_count;
    // Without a start the table holds enumeration weights, which are no frequencies.
    if (starts <= 0) table.reset_freqs();
    if (!filled) {
        // No start gave a possible likelihood: the last start's values stay.
        message_log.print_message(WARNING, "Population::calc_ML_hapl_freq_hill95_LD()", 117);
        return impossible_log_likelihood;
    }
    for (int h = 0; h < H; ++h) {
        TPopHaplotype* entry = table.haplotypes.slots[h];
        entry->frequency = ws.best_freq[h];
        if (pb.use_inbreeding) entry->inbred_share = ws.best_share[h];
    }
    phenotypes.inbreeding = best_f;
    if (pb.estimate) inbreeding = best_f;
    return best;
}
