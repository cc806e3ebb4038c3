// Likelihood-ratio tests of linkage disequilibrium for genotypes of unknown phase: for every pair of loci the
// two-locus haplotype frequencies are estimated by EM and the log-likelihood compared with that under linkage
// equilibrium; the null distribution of the statistic comes from permuting one locus's gene copies among the
// individuals or, for recessive data, from individuals drawn under equilibrium from the single-locus estimates.
//
// A permutation only reorders the first locus's gene copies of a fixed list of individuals, so the permutation
// test keeps that list as allele numbers and, for each permutation, resolves the phases and iterates the EM on
// arrays it reuses (haplotypes numbered by allele pair in order of first use, as a haplotype table would number
// them). The random draws, the order of the haplotypes and every sum are those of the table-based route: the
// draws of a chunk of permutations are made first, in that route's order, then their EM runs, which draw
// nothing, go side by side on the worker threads (a chunk is large enough for every thread to gain), two starts
// at a time on wide vectors (em_paired_starts.h).
// Only whether a permutation's statistic falls below the observed one is used, so its starts stop as soon as
// one of them has made sure of that: EM iterations never lower the likelihood.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/math_funcs.h"
#include "foundation/num_format.h"
#include "foundation/parallel.h"
#include "foundation/random.h"
#include "foundation/tri_mat.h"
#include "phase/em_iteration.h"
#include "phase/em_paired_starts.h"
#include "phase/exact_chains.h"
#include "project/population.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

constexpr long double impossible_log_likelihood = -3.4028234663852886e38L;
constexpr long double stopped = -1000.0L;
constexpr int start_weight = 1000;
constexpr long double equal_statistics = 1e-10L;

// A log-likelihood the EM or the equilibrium model could give: not the impossible value that a phenotype of
// probability 0, or an EM without a start, leaves.
bool possible(double lnl) { return std::isfinite(lnl) && std::fabs(lnl) < FLT_MAX; }

bool polymorphic(const Population& sample, int locus)
{
    return sample.polymorphic_loci && sample.polymorphic_loci[locus] != 0;
}

// The permutation test needs both loci polymorphic; the resampling test of recessive data one of them.
bool pair_testable(const Population& sample, int k, int j, bool recessive)
{
    return recessive ? polymorphic(sample, k) || polymorphic(sample, j)
                     : polymorphic(sample, k) && polymorphic(sample, j);
}

// Empties a haplotype table that an EM run filled.
void empty_table(TPopHaploDB& table)
{
    table.remove_below(2.0);
    delete table.reference;
    table.reference = nullptr;
    delete[] table.poly_loci;
    table.poly_loci = nullptr;
}

// The EM of the tests: random starts, no inbreeding coefficient, no condition, no compaction.
long double pair_em(Population& sample, TPhenDB& list, TPopHaploDB& table, settings& run_settings, int starts,
                    int max_iterations, double epsilon)
{
    int distinct = 0;
    double no_inbreeding = 0.0;
    return Population::calc_ML_hapl_freq_hill95_LD(sample, list, table, run_settings, distinct, 0, no_inbreeding,
                                                   nullptr, nullptr, 0, starts, max_iterations, epsilon);
}

// The statistic -2 (lnL_LD - lnL_LE) of a list whose haplotype table is empty; the table is emptied again.
long double statistic_of(Population& sample, TPhenDB& list, TPopHaploDB& table, settings& run_settings,
                         int max_iterations, double epsilon, long double& lnl_ld, long double& lnl_le)
{
    lnl_ld = pair_em(sample, list, table, run_settings, run_settings.InitialCondEMLD, max_iterations, epsilon);
    lnl_le = list.log_likelihood_equilibrium();
    empty_table(table);
    return (lnl_ld - lnl_le) * -2.0L;
}

// The permutations of one pair of loci, on allele numbers. Usable when every individual of the exploded list has
// two alleles on each haplotype, every allele takes part in computations (it is selected), no recessive allele
// is inferred and phenotypes are not merged; otherwise the tables are built for every permutation.
class PermutedPair {
public:
    bool prepare(const TPhenDB& exploded, const Population& sample, const settings& run_settings)
    {
        if (sample.recessive_alleles_em || run_settings.EMCheckPhenRedundancy) return false;
        const int n = exploded.phenotypes.item_count;
        first_alleles_.clear();
        second_alleles_.clear();
        a_.assign(2 * n, 0);
        b_.assign(2 * n, 0);
        count_.assign(n, 0.0);
        for (int i = 0; i < n; ++i) {
            const TPhenotype* ph = exploded.phenotypes.slots[i];
            const TPopHaplotype* h[2] = {ph->hapl1, ph->hapl2};
            for (int c = 0; c < 2; ++c) {
                if (!h[c] || h[c]->alleles.item_count != 2) return false;
                const TAllele* x = h[c]->alleles.slots[0];
                const TAllele* y = h[c]->alleles.slots[1];
                if (!x || !y || !x->selected || !y->selected) return false;
                a_[2 * i + c] = number_of(first_alleles_, x);
                b_[2 * i + c] = number_of(second_alleles_, y);
            }
            count_[i] = ph->count;
        }
        individuals_ = exploded.sample_size();
        gene_copies_ = sample.sample_size;
        na_ = static_cast<int>(first_alleles_.size());
        nb_ = static_cast<int>(second_alleles_.size());
        const std::size_t terms = static_cast<std::size_t>(n) * na_ * (na_ + 1) / 2;
        known_log_.assign(terms <= largest_term_table ? terms : 0, 0);
        log_term_.resize(known_log_.size());
        pool_.resize(a_.size());
        return true;
    }

    // The statistics of `count` permutations of the first locus's gene copies, in order. The draws are made in
    // the order of the table-based route (a permutation, then the starting frequencies of its starts), a chunk
    // of permutations at a time; the EM runs of a chunk, which draw nothing, then run side by side. A permutation
    // whose statistic is sure to fall below `observed` before its EM ends gets -infinity. False when the run is
    // to stop.
    bool statistics(settings& run_settings, int max_iterations, double epsilon, long double observed,
                    long double* out, int count)
    {
        const int starts = run_settings.InitialCondEMLD;
        const std::size_t per_permutation = std::max<std::size_t>(count_.size() * std::max(starts, 1), 1);
        // A task solves `block` permutations in a row, enough work to be worth handing to another thread.
        const int block = static_cast<int>((task_phenotypes + per_permutation - 1) / per_permutation);
        const int chunk = chunk_size(per_permutation, block);
        Chunk& store = chunk_store();
        std::vector<Job>& jobs = store.jobs;
        const std::size_t copies = a_.size();
        for (int from = 0; from < count; from += chunk) {
            run_settings.check_abort();
            if (run_settings.StopFlag) return false;
            const int in_chunk = std::min(chunk, count - from);
            if (static_cast<int>(jobs.size()) < in_chunk) jobs.resize(in_chunk);
            store.copies.resize(in_chunk * copies);
            store.draws.clear();
            for (int c = 0; c < in_chunk; ++c) draw(store, c, starts);
            const int tasks = (in_chunk + block - 1) / block;
            const auto solve_block = [&](int t) {
                for (int c = t * block, end = std::min(c + block, in_chunk); c < end; ++c)
                    solve(jobs[c], store.copies.data() + c * copies, store.draws.data() + jobs[c].draws_at, starts,
                          max_iterations, epsilon, observed);
            };
            if (tasks > 1 && in_chunk * per_permutation >= kavr::em::parallel_resolutions)
                kavr::run_in_parallel(tasks, solve_block);
            else
                for (int t = 0; t < tasks; ++t) solve_block(t);
            for (int c = 0; c < in_chunk; ++c) {
                Job& job = jobs[c];
                for (int st = 0; st < starts; ++st) kavr::chains::add_progress(100.0);
                if (!job.filled)
                    message_log.print_message(WARNING, "Population::calc_ML_hapl_freq_hill95_LD()", 117);
                out[from + c] = job.below ? -HUGE_VALL : (job.lnl_ld - job.lnl_le) * -2.0L;
            }
        }
        return true;
    }

private:
    std::vector<const TAllele*> first_alleles_;
    std::vector<const TAllele*> second_alleles_;
    std::vector<int> a_;  // first-locus allele of gene copy 2i (first haplotype) and 2i + 1 (second)
    std::vector<int> b_;  // second-locus alleles, likewise
    std::vector<double> count_;
    std::vector<int> pool_;   // the permuted first-locus copies
    // Numbers of the allele pairs of the permutation being drawn.
    struct Numbering {
        std::vector<int> entry;  // haplotype number of allele pair (a, b), -1 while unused
        std::vector<int> used;   // the pairs numbered so far
        int haplotypes = 0;
    };
    Numbering numbering_;
    // The equilibrium terms (count x ln P) per individual and unordered pair of first-locus alleles: computed yet,
    // value.
    static constexpr std::size_t largest_term_table = std::size_t{1} << 20;
    std::vector<char> known_log_;
    std::vector<long double> log_term_;
    // One permutation as drawn: its number of haplotypes, its equilibrium log-likelihood, where the numbers
    // drawn for its starts' frequencies begin in its chunk's list; then its EM's results.
    struct Job {
        int haplotypes = 0;
        std::size_t draws_at = 0;
        long double lnl_ld = 0.0L;
        long double lnl_le = 0.0L;
        bool filled = false;
        bool below = false;  // statistic known to be below the observed one
    };
    // Permutations drawn ahead and solved side by side: 32 tasks per thread, so that each thread gets enough
    // work to gain from it, as long as the chunk holds no more than about `chunk_phenotypes` phenotypes times
    // starts. The EM of a permutation with few phenotypes takes a few microseconds: a task then takes several
    // permutations, at least `task_phenotypes` phenotypes times starts in all.
    static constexpr int chunk_per_thread = 32;
    static constexpr std::size_t chunk_phenotypes = std::size_t{1} << 18;
    static constexpr std::size_t task_phenotypes = 512;

    // A chunk of permutations as drawn. What the thread that solves a permutation needs of the one that drew it
    // lies in two lists, permutation after permutation, so that a task reads its permutations in one stretch;
    // the solving thread makes the EM problem in its own space.
    struct Chunk {
        std::vector<Job> jobs;
        std::vector<int> copies;  // the permuted first-locus copies
        std::vector<int> draws;   // the numbers drawn for the starts' frequencies, start after start
    };
    // Kept by the thread for the pairs that follow.
    static Chunk& chunk_store()
    {
        static thread_local Chunk chunk;
        return chunk;
    }
    int individuals_ = 0;
    double gene_copies_ = 0.0;
    int na_ = 0;
    int nb_ = 0;

    static int chunk_size(std::size_t per_permutation, int block)
    {
        const std::size_t threads = std::max(1, kavr::worker_threads());
        const std::size_t room = std::max<std::size_t>(chunk_phenotypes / per_permutation, chunk_per_thread);
        return static_cast<int>(std::min<std::size_t>(room, chunk_per_thread * threads * block));
    }

    static int number_of(std::vector<const TAllele*>& list, const TAllele* allele)
    {
        const int at = kavr::chains::position_in(list, allele);
        if (at >= 0) return at;
        list.push_back(allele);
        return static_cast<int>(list.size()) - 1;
    }

    // The shuffle of TPhenDB::permute_alleles on the copies in table order.
    void permute(int& seed)
    {
        pool_ = a_;
        const int copies = static_cast<int>(pool_.size());
        for (int i = 0; i < copies; ++i) {
            const int j = static_cast<int>(ran3(&seed) * (copies - i) + i);
            if (j >= copies) {
                message_log.print_message(ERROR, "TPhenDB::permute_alleles()", 107);
                pool_ = a_;
                return;
            }
            std::swap(pool_[i], pool_[j]);
        }
    }

    // The haplotype number of an allele pair, numbering a new pair next.
    int add(Numbering& numbers, int a, int b) const
    {
        int& e = numbers.entry[a * nb_ + b];
        if (e < 0) {
            e = numbers.haplotypes++;
            numbers.used.push_back(a * nb_ + b);
        }
        return e;
    }

    // Calls resolution(individual, its heterozygous loci, first haplotype, second haplotype) for the resolutions
    // of every individual with the first-locus copies `copies` as the genotype enumeration makes them: the phase
    // as read, then, with both loci heterozygous, the second locus exchanged; the second haplotype is numbered
    // before the first.
    template <class Resolution>
    void resolve(const int* copies, Numbering& numbers, Resolution resolution) const
    {
        if (numbers.entry.size() != static_cast<std::size_t>(na_) * nb_) {
            numbers.entry.assign(static_cast<std::size_t>(na_) * nb_, -1);
            numbers.used.clear();
        }
        for (const int u : numbers.used) numbers.entry[u] = -1;
        numbers.used.clear();
        numbers.haplotypes = 0;
        const int n = static_cast<int>(count_.size());
        for (int i = 0; i < n; ++i) {
            const int x1 = copies[2 * i];
            const int x2 = copies[2 * i + 1];
            const int y1 = b_[2 * i];
            const int y2 = b_[2 * i + 1];
            const int heterozygous = (x1 != x2) + (y1 != y2);
            int e2 = add(numbers, x2, y2);
            int e1 = add(numbers, x1, y1);
            resolution(i, heterozygous, e1, e2);
            if (heterozygous == 2) {
                e2 = add(numbers, x2, y1);
                e1 = add(numbers, x1, y2);
                resolution(i, heterozygous, e1, e2);
            }
        }
    }

    // The EM problem of the first-locus copies `copies`.
    void make_problem(const int* copies, Numbering& numbers, kavr::em::Problem& pb) const
    {
        pb.first.clear();
        pb.second.clear();
        pb.resolution.clear();
        pb.homozygous.clear();
        const int n = static_cast<int>(count_.size());
        pb.begin.resize(n + 1);
        pb.count = count_;
        pb.kind.resize(n);
        int last = -1;
        resolve(copies, numbers, [&](int i, int heterozygous, int e1, int e2) {
            if (i != last) {
                last = i;
                pb.begin[i] = static_cast<int>(pb.first.size());
                pb.kind[i] = heterozygous == 0   ? kavr::em::homozygous_kind
                             : heterozygous == 1 ? kavr::em::single_kind
                                                 : kavr::em::several_kind;
                if (heterozygous == 0) pb.homozygous.push_back(i);
            }
            pb.first.push_back(e1);
            pb.second.push_back(e2);
        });
        pb.begin[n] = static_cast<int>(pb.first.size());
        pb.haplotypes = numbers.haplotypes;
        pb.gene_copies = gene_copies_;
        pb.individuals = individuals_;
        pb.use_inbreeding = false;
        pb.estimate = false;
    }

    // A permutation with its number of haplotypes, its equilibrium log-likelihood and the numbers its starts'
    // frequencies are made of (starting_frequencies).
    void draw(Chunk& chunk, int c, int starts)
    {
        Job& job = chunk.jobs[c];
        int seed = 1;
        permute(seed);
        std::copy(pool_.begin(), pool_.end(), chunk.copies.begin() + c * pool_.size());
        resolve(pool_.data(), numbering_, [](int, int, int, int) {});
        job.haplotypes = numbering_.haplotypes;
        job.lnl_le = equilibrium_log_likelihood();
        job.draws_at = chunk.draws.size();
        for (int k = std::max(starts, 0) * job.haplotypes; k > 0; --k) chunk.draws.push_back(ran3_int(&seed));
    }

    // The starting frequencies of a permutation's starts, those of TPopHaploDB::init_random_freqs, from the
    // numbers drawn for them.
    static void starting_frequencies(int H, const int* draws, int starts, std::vector<double>& start_freq)
    {
        start_freq.resize(static_cast<std::size_t>(std::max(starts, 0)) * H);
        for (int s = 0; s < starts; ++s) {
            double* freq = start_freq.data() + static_cast<std::size_t>(s) * H;
            const int* drawn = draws + static_cast<std::size_t>(s) * H;
            long double sum = 0.0L;
            for (int h = 0; h < H; ++h) {
                freq[h] = static_cast<double>(ran3_value(drawn[h]) * start_weight + 1.0L);
                sum += freq[h];
            }
            for (int h = 0; h < H; ++h) freq[h] = static_cast<double>(freq[h] / sum);
        }
    }

    // The best log-likelihood over the starts, as the estimation core finds it; two starts at a time, which stop
    // as soon as one of them makes the statistic fall below `observed`.
    void solve(Job& job, const int* copies, const int* draws, int starts, int max_iterations, double epsilon,
               long double observed) const
    {
        // The EM's work space belongs to the thread, so that the permutations waiting in a chunk stay small.
        static thread_local Numbering numbers;
        static thread_local kavr::em::Problem pb;
        static thread_local kavr::em::Start st;
        static thread_local kavr::em::PairedStarts paired;  // two starts side by side
        static thread_local std::vector<double> start_frequencies;
        make_problem(copies, numbers, pb);
        starting_frequencies(job.haplotypes, draws, starts, start_frequencies);
        const int H = pb.haplotypes;
        job.lnl_ld = impossible_log_likelihood;
        job.filled = false;
        job.below = false;
        kavr::em::size_start(st, pb);
        const auto keep_best = [&] {
            long double L = 0.0L;
            for (std::size_t k = 0; k < pb.count.size(); ++k) {
                if (!(st.pphen[k] > 0.0)) {
                    L = impossible_log_likelihood;
                    break;
                }
                L += pb.count[k] * std::log(static_cast<long double>(st.pphen[k]));
            }
            if (L > job.lnl_ld) {
                job.lnl_ld = L;
                job.filled = true;
            }
        };
        const double* start_freq = start_frequencies.data();
        int s = 0;
        if (max_iterations > 0 && paired.prepare(pb)) {
            for (; s < starts; s += 2) {
                // An odd last start runs beside a copy of itself.
                const double* a = start_freq + static_cast<std::size_t>(s) * H;
                const double* b = s + 1 < starts ? a + H : a;
                // -2 (lnL - lnL_LE) < observed once lnL exceeds this.
                paired.stop_above(job.lnl_le - observed / 2.0L);
                paired.iterate(a, b, max_iterations, epsilon);
                if (paired.stopped_above()) {
                    job.below = true;
                    job.filled = true;
                    return;
                }
                for (int lane = 0; lane < 2 && s + lane < starts; ++lane) {
                    std::copy_n(paired.last(lane).data(), H, st.freq.data());
                    kavr::em::expectation(pb, st, false);
                    keep_best();
                }
            }
        }
        for (; s < starts; ++s) {
            kavr::em::size_start(st, pb);
            std::copy_n(start_freq + static_cast<std::size_t>(s) * H, H, st.freq.data());
            st.f = 0.0;
            kavr::em::iterate(pb, st, max_iterations, epsilon);
            keep_best();
        }
    }

    // The log-likelihood under linkage equilibrium from the alleles' relative frequencies in the sample. An
    // individual's term depends only on its pair of first-locus alleles, so each is computed once and kept
    // (unless the table of terms would be large).
    long double equilibrium_log_likelihood()
    {
        const std::size_t pairs = static_cast<std::size_t>(na_) * (na_ + 1) / 2;
        const bool keep = !known_log_.empty();
        long double sum = 0.0L;
        for (std::size_t i = 0; i < count_.size(); ++i) {
            const int x1 = pool_[2 * i];
            const int x2 = pool_[2 * i + 1];
            const int lo = std::min(x1, x2);
            const int hi = std::max(x1, x2);
            const std::size_t key = i * pairs + static_cast<std::size_t>(hi) * (hi + 1) / 2 + lo;
            if (!keep || !known_log_[key]) {
                const int y1 = b_[2 * i];
                const int y2 = b_[2 * i + 1];
                long double p = 1.0L;
                p *= static_cast<long double>(first_alleles_[x1]->count) * first_alleles_[x2]->count;
                if (x1 != x2) p *= 2.0L;
                p *= static_cast<long double>(second_alleles_[y1]->count) * second_alleles_[y2]->count;
                if (y1 != y2) p *= 2.0L;
                if (!(p > 0.0L)) return impossible_log_likelihood;
                if (!keep) {
                    sum += count_[i] * std::log(p);
                    continue;
                }
                log_term_[key] = count_[i] * std::log(p);
                known_log_[key] = 1;
            }
            sum += log_term_[key];
        }
        return sum;
    }
};

// The counts of one batch of replicates.
struct BatchCount {
    long long smaller = 0;
    long long equal = 0;
    void add(long double s, long double observed, bool impossible)
    {
        if (impossible || s < observed)
            ++smaller;
        else if (std::fabs(s - observed) < equal_statistics)
            ++equal;
    }
};

// The observed statistic of a pair, with the caller's |S|, log-likelihoods and the sample's degrees of freedom;
// `individuals` receives the sample size of the two-locus list. The list is left empty.
long double observed_statistic(Population& sample, const int* selection, TPhenDB& phenotypes, TPhenDB& list,
                               TPopHaploDB& table, settings& run_settings, int max_iterations, double epsilon,
                               double* statistic, double* lnl_ld, double* lnl_le, int* individuals = nullptr)
{
    sample.update_allele_freq();
    list.create_temp_PhenDB(selection, phenotypes);
    if (individuals) *individuals = list.sample_size();
    long double ld = 0.0L;
    long double le = 0.0L;
    const long double observed = statistic_of(sample, list, table, run_settings, max_iterations, epsilon, ld, le);
    *statistic = static_cast<double>(std::fabs(observed));
    *lnl_ld = static_cast<double>(ld);
    *lnl_le = static_cast<double>(le);
    sample.ld_degrees_of_freedom = list.ld_degrees_of_freedom();
    list.flush();
    return observed;
}

// P and its s.d. from the batch estimates, into the result fields.
long double finish(settings& run_settings, const std::vector<double>& estimates, int b)
{
    double P = 0.0;
    for (int i = 0; i < b; ++i) P += estimates[i];
    P /= b;
    run_settings.PrecisionOnPValueLD = kavr::chains::batch_sd(estimates.data(), b, P);
    run_settings.CurrentPValueLD = P;
    return P;
}

}  // namespace

long double Population::calc_link_dis_prob(int* selection, TPhenDB& phenotypes, settings& run_settings, int* done,
                                           double* statistic, double* lnl_ld, double* lnl_le, int* unused,
                                           int* permutations, int* max_iterations, double* epsilon)
{
    static_cast<void>(unused);
    const kavr::chains::Batches batches = kavr::chains::batches_of(*permutations);
    *done = 0;
    if (!pair_testable(*this, selection[1], selection[2], false)) {
        run_settings.PrecisionOnPValueLD = 0.0;
        run_settings.CurrentPValueLD = 1.0;
        *statistic = *lnl_ld = *lnl_le = 0.0;
        return 1.0L;
    }
    if (selection[0] != 2) {
        message_log.print_message(ERROR, "Population::calc_link_dis_prob()", 118);
        return 0.0L;
    }
    TPhenDB list;
    TPopHaploDB table;
    const long double observed = observed_statistic(*this, selection, phenotypes, list, table, run_settings,
                                                    *max_iterations, *epsilon, statistic, lnl_ld, lnl_le);
    // Without an observed statistic the permutations have nothing to be compared with.
    if (!possible(*lnl_ld) || !possible(*lnl_le)) return 0.0L;
    if (batches.count == 0) {
        // No batch: the report has warned once.
        run_settings.PrecisionOnPValueLD = 0.0;
        run_settings.CurrentPValueLD = 1.0;
        return 1.0L;
    }

    // Every permutation starts from the same list of individuals.
    TPhenDB base;
    base.create_temp_PhenDB(selection, phenotypes);
    base.explode_base();
    PermutedPair shortcut;
    const bool fast = shortcut.prepare(base, *this, run_settings);
    const int b = batches.count;
    const int m = batches.size;
    std::vector<double> estimates(b + 2, 0.0);
    std::vector<long double> fast_statistics;
    if (fast) {
        fast_statistics.resize(static_cast<std::size_t>(b) * m);
        if (!shortcut.statistics(run_settings, *max_iterations, *epsilon, observed, fast_statistics.data(), b * m)) {
            *done = 0;
            return stopped;
        }
    }
    for (int i = 0; i < b; ++i) {
        BatchCount batch;
        for (int j = 1; j <= m; ++j) {
            if (run_settings.StopFlag) {
                *done = 0;
                return stopped;
            }
            long double s;
            if (fast) {
                s = fast_statistics[static_cast<std::size_t>(i) * m + (j - 1)];
            } else {
                list = base;
                int seed = 1;
                selection[0] = 1;
                list.permute_alleles(selection, &seed);
                selection[0] = 2;
                long double ld = 0.0L;
                long double le = 0.0L;
                s = statistic_of(*this, list, table, run_settings, *max_iterations, *epsilon, ld, le);
                list.flush();
            }
            batch.add(s, observed, false);
        }
        estimates[i] = static_cast<double>(batch.smaller + batch.equal) / m;
    }
    *done = b * m;
    return finish(run_settings, estimates, b);
}

long double Population::calc_link_dis_recess(int* selection, TPhenDB& phenotypes, settings& run_settings, int* done,
                                             double* statistic, double* lnl_ld, double* lnl_le, int* unused,
                                             int* replicates, int* max_iterations, double* epsilon)
{
    static_cast<void>(unused);
    const kavr::chains::Batches batches = kavr::chains::batches_of(*replicates);
    *done = 0;
    if (!pair_testable(*this, selection[1], selection[2], true)) {
        run_settings.PrecisionOnPValueLD = 0.0;
        *statistic = *lnl_ld = *lnl_le = 0.0;
        return 1.0L;
    }
    if (selection[0] != 2) {
        message_log.print_message(ERROR, "Population::calc_link_dis_recess()", 118);
        *lnl_ld = *lnl_le = 0.0;
        return 0.0L;
    }
    TPhenDB list;
    TPopHaploDB table;
    int n = 0;
    const long double observed = observed_statistic(*this, selection, phenotypes, list, table, run_settings,
                                                    *max_iterations, *epsilon, statistic, lnl_ld, lnl_le, &n);
    if (!possible(*lnl_ld) || !possible(*lnl_le)) return 0.0L;

    // The single-locus estimates the replicates are drawn from.
    TPopHaploDB locus_tables[2];
    for (int c = 0; c < 2; ++c) {
        const int one_locus[2] = {1, selection[1 + c]};
        list.create_temp_PhenDB(one_locus, phenotypes);
        pair_em(*this, list, locus_tables[c], run_settings, run_settings.InitialCondEMLD, *max_iterations,
                *epsilon);
        list.flush();
    }
    const auto finish_tables = [&] {
        empty_table(locus_tables[0]);
        empty_table(locus_tables[1]);
    };
    if (batches.count == 0) {
        finish_tables();
        run_settings.PrecisionOnPValueLD = 0.0;
        run_settings.CurrentPValueLD = 1.0;
        return 1.0L;
    }
    TAlleleDB no_alleles(0, 10);
    TAlleleDB& db = allele_db ? *allele_db : no_alleles;
    const int b = batches.count;
    const int m = batches.size;
    std::vector<double> estimates(b + 2, 0.0);
    const long double largest_float = FLT_MAX;
    for (int i = 0; i < b; ++i) {
        BatchCount batch;
        for (int j = 1; j <= m; ++j) {
            if (run_settings.StopFlag) {
                *done = 0;
                finish_tables();
                return stopped;
            }
            int seed = 1;
            list.resample(n, locus_tables[0], locus_tables[1], &seed, db);
            list.compute_rel_freqs();
            long double ld = 0.0L;
            long double le = 0.0L;
            const long double s = statistic_of(*this, list, table, run_settings, *max_iterations, *epsilon, ld, le);
            batch.add(s, observed, std::fabs(ld) >= largest_float || std::fabs(le) >= largest_float);
            list.flush();
        }
        estimates[i] = static_cast<double>(batch.smaller + batch.equal) / m;
    }
    *done = b * m;
    finish_tables();
    return finish(run_settings, estimates, b);
}

void Population::calc_all_link_des(std::ostream& out, TPhenDB& phenotypes, settings& run_settings,
                                   int* initial_conditions, int* permutations, int* max_iterations, double* epsilon)
{
    const bool recessive = run_settings.RecessiveAllelesEM != 0;
    const int n = phenotypes.num_loci();
    TriMat p_values(n);
    for (int j = 0; j < n; ++j)
        for (int k = 0; k <= j; ++k) p_values(k, j) = 1.0;
    std::vector<int> linked(n + 1, 0);
    std::vector<int> labels(n + 1);
    for (int i = 0; i <= n; ++i) labels[i] = i;

    out << "\n\n"
        << "Test of linkage disequilibrium for all pairs of loci:\n"
        << std::string(53, '-') << "\n\n"
        << "\n"
        << (recessive ? "Resampling test using the EM algorithm (recessive data)"
                      : "Permutation test using the EM algorithm")
        << "\nNumber of permutations               : " << *permutations
        << "\nNumber of initial conditions for EM  : " << run_settings.InitialCondEMLD << "\n\n";
    if (n == 1) out << "\nThe permutation test is not possible with only 1 locus" << std::endl;
    if (n >= 2 && *permutations < 1) message_log.print_message(WARNING, "Population::calc_all_link_des()", 154);

    const auto real = [&](int width, double value) {
        kavr::add_flags(out, std::ios::right | std::ios::fixed | std::ios::showpoint);
        out << std::setw(width) << std::setprecision(5) << value;
    };
    // A value no test gave reads "N.A." in its field.
    const auto real_or_none = [&](int width, double value, bool known) {
        if (known)
            real(width, value);
        else
            out << kavr::flags_added(std::ios::right) << std::setw(width) << "N.A.";
    };
    const auto blank10 = [&] { out << std::setw(10) << " "; };
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < j; ++k) {
            run_settings.CurrentPValueLD = 1.0;
            int selection[3] = {2, k, j};
            int done = 0;
            double statistic = 0.0;
            double lnl_ld = 0.0;
            double lnl_le = 0.0;
            if (recessive)
                calc_link_dis_recess(selection, phenotypes, run_settings, &done, &statistic, &lnl_ld, &lnl_le,
                                     initial_conditions, permutations, max_iterations, epsilon);
            else
                calc_link_dis_prob(selection, phenotypes, run_settings, &done, &statistic, &lnl_ld, &lnl_le,
                                   initial_conditions, permutations, max_iterations, epsilon);
            p_values(k, j) = run_settings.CurrentPValueLD;
            // A pair that was not tested has no statistic of its own, and reads as P 1; a pair tested without a
            // likelihood, or without a permutation, has no value where the test did not reach.
            const bool tested = pair_testable(*this, k, j, recessive);
            const bool measured = !tested || (possible(lnl_ld) && possible(lnl_le));
            const bool permuted = !tested || done > 0;
            if (run_settings.MakeExactTestLD) {
                out << "Pair(" << k << ", " << j << ")\n";
                blank10();
                out << "LnLHood LD : ";
                real_or_none(10, lnl_ld, !tested || possible(lnl_ld));
                blank10();
                out << "LnLHood LE : ";
                real_or_none(10, lnl_le, !tested || possible(lnl_le));
                out << "\n";
                blank10();
                out << "Exact P= ";
                real_or_none(8, run_settings.CurrentPValueLD, permuted);
                out << "  +-  ";
                real_or_none(8, run_settings.PrecisionOnPValueLD, permuted);
                out << " (" << done << " permutations done)   ";
            } else {
                // Without the pair's lines its chi-square line names the pair itself.
                out << "Pair(" << k << ", " << j << ")";
            }
            const int df = tested ? ld_degrees_of_freedom : 0;
            float chi2_p = 1.0f;
            if (tested && measured) chi2_p = Prob_of_chi_sq(static_cast<float>(df), static_cast<float>(statistic));
            out << "  Chi-square test value=";
            real_or_none(8, tested ? statistic : 0.0, measured);
            out << " (P = ";
            // No degree of freedom (a monomorphic locus of recessive data) gives no P.
            real_or_none(8, chi2_p, measured && std::isfinite(chi2_p) && chi2_p >= 0.0f);
            out << ",  " << df << " d.f." << ")\n";
            if (run_settings.CurrentPValueLD < run_settings.SignificanceLevelLD) {
                ++linked[j];
                ++linked[k];
            }
        }
    }

    const std::string rule(69, '-');
    out << "\n"
        << "\nHistogram of the number of linked loci per locus\n"
        << "\n"
        << rule << "\n"
        << "Locus: ";
    for (int i = 0; i < n; ++i) out << std::setw(5) << i;
    out << "\n" << rule << "\n" << "       ";
    for (int i = 0; i < n; ++i) out << std::setw(5) << linked[i];
    out << "\n" << rule << "\n\n";

    if (run_settings.PrintFlagHistogramLD != 0) write_ld_histogram_file(run_settings, n, linked.data());
    if (run_settings.PrintFlagHistogramLD != 3) run_settings.PrintFlagHistogramLD = 2;
    run_settings.print_LD_table(p_values, n, labels.data());
}
