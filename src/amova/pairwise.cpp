// Comparisons of every pair of samples: a two-sample AMOVA per pair (FST, the among-sample component, the mean
// differences within and between the samples), optionally the divergence time with unequal sizes, and their
// permutation tests; then the tables and the Mantel test.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <streambuf>

#include "amova/amova.h"
#include "amova/amova_tests.h"
#include "amova/pair_sums.h"
#include "amova/pairwise.h"
#include "foundation/broyden.h"
#include "foundation/errors.h"
#include "foundation/random.h"
#include "project/dist_mat.h"
#include "project/haplo_def.h"
#include "project/mantel.h"
#include "project/population.h"
#include "project/samples.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

// Each pair of samples is worked through one pooled list of gene copies, the first size_a entries
// being the first sample and the rest the second. PairWork::load builds that list and the pair's
// distances or allele counts; recount must follow before within_sum and cross_sum give the
// observed sums. CalcPairDist turns these into variance components and mean differences, then
// shuffles the list in place and calls permuted_sums, which does its own counting. A shuffle only
// reorders the list, so the pair totals made by load hold for every permutation. The results
// gather in PairwiseMatrices, which the tables and the Mantel test read.
PairwiseMatrices::Divergence::Divergence(int n)
    : tau(n), not_converged(n), tau_p(n), k(n), k_p(n), theta0(n), theta0_p(n)
{
}

// `differences` is a full square because it holds three results: the mean within each sample on
// the diagonal, the mean between samples above it and the corrected mean below it. `divergence`
// stays null unless asked for, so test the flag before using it.
PairwiseMatrices::PairwiseMatrices(int n_, bool divergence_)
    : n(n_), fst(n_), va(n_), fst_p(n_), fst_p_sd(n_), pixy_p(n_), corrected_p(n_), differences(n_, n_)
{
    // Every matrix starts zero-filled.
    if (divergence_) divergence = std::make_unique<Divergence>(n);
}

// ---------------------------------------------------------------------------------------------------------------
// One pair's gene copies and distances

PairWork::PairWork(int rows_, const AlleleCountSums* allele_counts_)
    : rows(std::max(rows_, 0)), allele_counts(allele_counts_), block_of(static_cast<std::size_t>(rows), -1)
{
}

// False means that a gene copy has no row in [0, rows), and the pair must then not be used. With
// allele counts the list keeps its table rows; otherwise the rows are renumbered 0 to width - 1
// and their distances copied into a small dense block.
bool PairWork::load(const Population& a, const Population& b, const TriMat& d)
{
    // Only the marks of the previous pair are undone, so the cost follows the pair and not the
    // whole table. This needs the old `members`, hence comes before the clear, and works after a
    // failed load too, as each row marked was also listed.
    for (int r : members) block_of[r] = -1;
    members.clear();
    pooled.clear();
    size_a = static_cast<int>(a.sample_size);
    size_b = static_cast<int>(b.sample_size);
    for (const Population* p : {&a, &b}) {
        const MY_TIArrayAsVector<PHaploDef>& list = *p->amova_list;
        const std::size_t start = pooled.size();
        for (int e = 0; e < list.item_count; ++e) {
            const PHaploDef* entry = list.slots[e];
            // A copy without a definition gets -1, as does the padding when the list is shorter
            // than the sample size. As an unsigned number -1 is larger than any row count, so a
            // single test below refuses both negative and too large rows.
            const int row = entry->definition ? entry->definition->label_index : -1;
            for (int c = 0; c < entry->count; ++c) pooled.push_back(row);
        }
        // The sample's slice is as long as its size says, as the engine's gene-copy vector is.
        pooled.resize(start + static_cast<std::size_t>(p == &a ? size_a : size_b), -1);
    }
    if (allele_counts) {
        for (int row : pooled)
            if (static_cast<unsigned>(row) >= static_cast<unsigned>(rows)) return false;
        allele_counts->clear(pair_alleles);
        // The alleles of both samples together, kept for the whole pair: permuted_sums subtracts
        // the first sample from them to get the second without counting it.
        allele_counts->add_copies(pair_alleles, pooled.data(), static_cast<int>(pooled.size()));
        return true;
    }
    for (int& row : pooled) {
        if (static_cast<unsigned>(row) >= static_cast<unsigned>(rows)) return false;
        if (block_of[row] < 0) {
            // 0 only marks the row as seen, so that it is listed once; its real place is known
            // after the sort.
            block_of[row] = 0;
            members.push_back(row);
        }
    }
    // Sorting makes the new numbers follow the order of the table rows, so a sample's sum adds its
    // terms in the same order whatever its partner. Copies in rows 7, 2, 7, 5 give members 2, 5,
    // 7, and the list becomes 2, 0, 2, 1.
    std::sort(members.begin(), members.end());
    width = static_cast<int>(members.size());
    for (int i = 0; i < width; ++i) block_of[members[i]] = i;
    for (int& row : pooled) row = block_of[row];
    block.resize(static_cast<std::size_t>(width) * width);
    // Both halves of the square are filled, so the loops can read along one row for any column
    // without ordering the two indices.
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < width; ++j) block[static_cast<std::size_t>(i) * width + j] = d(members[i], members[j]);
    for (int s = 0; s < 2; ++s) {
        counts[s].assign(static_cast<std::size_t>(width), 0.0);
        present[s].assign(static_cast<std::size_t>(width), 0);
    }
    present_counts.assign(static_cast<std::size_t>(width), 0.0);
    std::vector<double>& total = counts[0];  // the pair's counts, before the first recount
    for (int row : pooled) total[row] += 1.0;
    // Sums over the pooled copies that do not depend on how they are split: row_totals[h] is the
    // distance from h to all copies, form_total adds it over all copies, and diagonal_total is the
    // part where a copy meets itself. permuted_sums gets the second sample from them.
    row_totals.assign(static_cast<std::size_t>(width), 0.0);
    form_total = diagonal_total = 0.0;
    for (int h = 0; h < width; ++h) {
        const double* row = block.data() + static_cast<std::size_t>(h) * width;
        double g = 0.0;
        for (int k = 0; k < width; ++k) g += row[k] * total[k];
        row_totals[h] = g;
        form_total += total[h] * g;
        diagonal_total += total[h] * row[h];
    }
    return true;
}

// Counts both samples from the list as it now stands, replacing the pooled counts load left in
// counts[0]. `present` lists the rows with copies in ascending order; only its first present_count
// entries are valid.
void PairWork::recount()
{
    if (allele_counts) {
        for (int s = 0; s < 2; ++s) allele_counts->clear(alleles[s]);
        allele_counts->add_copies(alleles[0], pooled.data(), size_a);
        allele_counts->add_copies(alleles[1], pooled.data() + size_a, size_b);
        return;
    }
    const int* slice = pooled.data();
    for (int s = 0; s < 2; ++s) {
        double* c = counts[s].data();
        std::fill(c, c + width, 0.0);
        const int size = s == 0 ? size_a : size_b;
        for (int i = 0; i < size; ++i) c[slice[i]] += 1.0;
        slice += size;
        int k = 0;
        for (int h = 0; h < width; ++h)
            if (c[h] != 0.0) present[s][k++] = h;
        present_count[s] = k;
    }
}

// Counts the first sample only and packs its counts beside its rows for the inner loop of
// permuted_sums. What is held for the second sample is left as it was, so call recount before
// using within_sum or cross_sum again.
void PairWork::count_first()
{
    double* c = counts[0].data();
    std::fill(c, c + width, 0.0);
    for (int i = 0; i < size_a; ++i) c[pooled[i]] += 1.0;
    int k = 0;
    for (int h = 0; h < width; ++h)
        if (c[h] != 0.0) {
            present[0][k] = h;
            present_counts[k++] = c[h];
        }
    present_count[0] = k;
}

// Only the first sample is summed directly; the rest follows by subtraction from the pair's
// totals, which saves the loops over the second sample and across the two. This relies on
// symmetric distances and on a list that still holds the copies load put there.
void PairWork::permuted_sums(double& within_a, double& within_b, double& cross)
{
    if (allele_counts) {
        allele_counts->clear(alleles[0]);
        allele_counts->add_copies(alleles[0], pooled.data(), size_a);
        allele_counts->subtract(pair_alleles, alleles[0], alleles[1]);
        within_a = static_cast<double>(allele_counts->within(alleles[0]));
        within_b = static_cast<double>(allele_counts->within(alleles[1]));
        cross = static_cast<double>(allele_counts->between(alleles[0], alleles[1]));
        return;
    }
    count_first();
    const int* p = present[0].data();
    const double* pc = present_counts.data();
    const int n = present_count[0];
    const double* g = row_totals.data();
    double off = 0.0, diagonal = 0.0, self = 0.0, linear = 0.0;
    for (int i = 0; i < n; ++i) {
        const int h = p[i];
        const double ch = pc[i];
        const double* row = block.data() + static_cast<std::size_t>(h) * width;
        // Four partial sums, so that the additions do not wait on one another.
        double t0 = 0.0, t1 = 0.0, t2 = 0.0, t3 = 0.0;
        int j = i + 1;
        for (; j + 3 < n; j += 4) {
            t0 += row[p[j]] * pc[j];
            t1 += row[p[j + 1]] * pc[j + 1];
            t2 += row[p[j + 2]] * pc[j + 2];
            t3 += row[p[j + 3]] * pc[j + 3];
        }
        // The up to three entries left over go into the first partial sum.
        for (; j < n; ++j) t0 += row[p[j]] * pc[j];
        off += ch * ((t0 + t1) + (t2 + t3));
        diagonal += ch * ch * row[h];
        // The squared count also pairs each copy with itself, and `self` takes that out: 3 copies
        // of a row give 9 ordered pairs, less 3 with themselves, and half of the remaining 6 is
        // the 3 real pairs.
        self += ch * row[h];
        linear += ch * g[h];
    }
    // With x the first sample's counts and t the pair's, q is the sum over ordered pairs of x, and
    // `linear` that of x against t. Take two rows at distance 1, zero on the diagonal, t = (3, 1)
    // and x = (2, 0): row_totals are 1 and 3, form_total 6, q 0 and linear 2. So within_a = 0,
    // cross = 2 - 0 = 2 and within_b = (6 - 4 + 0) / 2 = 1.
    const double q = 2.0 * off + diagonal;
    within_a = 0.5 * (q - self);
    cross = linear - q;
    within_b = 0.5 * (form_total - 2.0 * linear + q - (diagonal_total - self));
}

// `which` is 0 for the first sample and 1 for the second. The value is a sum over unordered pairs,
// not yet divided by anything, and reflects the list at the last recount.
double PairWork::within_sum(int which) const
{
    if (allele_counts) return static_cast<double>(allele_counts->within(alleles[which]));
    const double* d = block.data();
    const int w = width;
    return pair_sum_over_classes(present[which].data(), counts[which].data(), present_count[which],
                                 [d, w](int h, int k) { return d[static_cast<std::size_t>(h) * w + k]; });
}

// Every copy of the first sample is paired with every copy of the second, so a row present in both
// adds its diagonal distance too. An empty sample gives 0.
double PairWork::cross_sum() const
{
    if (allele_counts) return static_cast<double>(allele_counts->between(alleles[0], alleles[1]));
    double sum = 0.0;
    const double* ca = counts[0].data();
    const double* cb = counts[1].data();
    for (int i = 0; i < present_count[0]; ++i) {
        const int h = present[0][i];
        const double* row = block.data() + static_cast<std::size_t>(h) * width;
        const double c = ca[h];
        for (int j = 0; j < present_count[1]; ++j) {
            const int k = present[1][j];
            sum += row[k] * c * cb[k];
        }
    }
    return sum;
}

// ---------------------------------------------------------------------------------------------------------------
// Shuffles of one pair: every unit of the second sample exchanged with one drawn below it. A second sample of a
// single unit would never move that way, so its unit is exchanged with one drawn among all units of the pair.

namespace {

void shuffle_pair_copies(int* v, double n_a, double total)
{
    int seed = 1;
    const int first = static_cast<int>(total - 1);
    const int stop = static_cast<int>(n_a);
    // With n_a = 4 and total = 5 both bounds are 4: the second sample has one copy. The draw then
    // covers indices 0 to 4, itself included, and the min keeps the index in the list should the
    // product reach 5.
    if (first <= stop) {
        if (first < 0) return;
        const int r = std::min(static_cast<int>(ran3(&seed) * (first + 1)), first);
        std::swap(v[first], v[r]);
        return;
    }
    // With n_a = 3 and total = 6, j takes 5 and then 4, and the partner comes from 0 to j - 1,
    // which may lie in either sample.
    for (int j = first; j > stop; --j) {
        const int r = static_cast<int>(ran3(&seed) * j);
        std::swap(v[j], v[r]);
    }
}

// The two copies of individual u stand side by side at 2u and 2u + 1, and both are swapped with
// the same partner, so that genotypes stay whole. The list must therefore hold each individual's
// copies next to each other.
void shuffle_pair_individuals(int* v, double n_a, double total)
{
    int seed = 1;
    const int first = static_cast<int>(total - 1);
    const int stop = static_cast<int>(n_a + 1);
    const int units = static_cast<int>(total) / 2;
    // With n_a = 4 and total = 6 the second sample is one individual and both bounds are 5; copies
    // 4 and 5 then change places with those of one of the 3 individuals, possibly themselves.
    if (first <= stop) {
        if (units < 1) return;
        const int y = std::min(static_cast<int>(ran3(&seed) * units), units - 1);
        std::swap(v[2 * units - 1], v[2 * y + 1]);
        std::swap(v[2 * units - 2], v[2 * y]);
        return;
    }
    for (int j = first; j > stop; j -= 2) {
        int y = static_cast<int>(ran3(&seed) * j);
        // j is the upper copy of an individual, so the draw is moved to an upper copy as well: for
        // j = 7, a draw of 2 or 3 gives y = 3, and copies 2 and 3 go to places 6 and 7.
        if (y % 2 == 0) y += 1;
        if (y >= total) y -= 2;
        std::swap(v[j], v[y]);
        std::swap(v[j - 1], v[y - 1]);
    }
}

// `converged` is the number of permutations solved and the divisor for the other three, which
// count the permuted estimates not below the observed ones.
struct DivergenceCounts {
    int converged = 0, tau = 0, k = 0, theta0 = 0;
};

// The observed estimate of a pair; nothing is solved when one statistic is 0.
void estimate_divergence(TBroyden& solver, PairwiseMatrices::Divergence& d, int a, int b, double pix_a,
                         double pix_b, double pixy)
{
    // The pair then keeps the zeros its matrices began with, not_converged included.
    if (pix_a == 0.0 || pix_b == 0.0 || pixy == 0.0) return;
    const int failed = solver.init_divergence_model(pix_a, pix_b, pixy).solve_with_restarts(50);
    // The estimates are stored whether or not the solver succeeded; not_converged alone tells the
    // two apart.
    d.tau(a, b) = static_cast<double>(solver.tau);
    d.k(a, b) = static_cast<double>(solver.k);
    d.theta0(a, b) = static_cast<double>(solver.theta0);
    // An estimate outside the model (tau < 0, or k outside [0, 1]) is marked as a failed one is.
    const bool outside = solver.tau < 0.0L || solver.k < 0.0L || solver.k > 1.0L;
    d.not_converged(a, b) = failed || outside ? 1.0 : 0.0;
}

void count_divergence(TBroyden& solver, const PairwiseMatrices::Divergence& d, int a, int b, double pix_a,
                      double pix_b, double pixy, DivergenceCounts& counts)
{
    solver.init_divergence_model(pix_a, pix_b, pixy);
    if (pix_a == 0.0 || pix_b == 0.0 || pixy == 0.0) return;
    // A permutation without a solution is left out of both the counts and their divisor, so the P
    // values rest on the solved ones.
    if (solver.solve_unless_without_solution(20) != 0) return;
    ++counts.converged;
    // Written as "not below" so that a tie with the observed value counts towards the P value.
    if (!(static_cast<double>(solver.tau) < d.tau(a, b))) ++counts.tau;
    if (!(static_cast<double>(solver.k) < d.k(a, b))) ++counts.k;
    if (!(static_cast<double>(solver.theta0) < d.theta0(a, b))) ++counts.theta0;
}

class NullBuffer : public std::streambuf {
protected:
    // Returning the character reports it as written; returning end-of-file would put the stream
    // into a failed state.
    int overflow(int c) override { return c; }
};

}  // namespace

// Returns 0 when stopped or when a pair has no usable sample sizes, otherwise 1, also when
// recessive data rule the comparisons out. A pair whose gene copies cannot be loaded throws
// OUT_OF_BOUNDS.
int Amova::CalcPairDist()
{
    static const char* const name = "Amova::CalcPairDist()";
    settings& s = *run_settings;
    NullBuffer null_buffer;
    std::ostream null_stream(&null_buffer);
    std::ostream& out = s.ResultStream ? *s.ResultStream : null_stream;
    const int n = samples->populations.item_count;
    const bool divergence = s.UnequalPopSizeDiv != 0;
    // Made before any early return, so that the matrices exist, filled with zeros, even when
    // nothing is computed.
    pairwise = std::make_unique<PairwiseMatrices>(n, divergence);
    PairwiseMatrices& m = *pairwise;

    int requested = s.NumPermutationsFST;
    // Without permutations the test is switched off in the settings themselves, and the count of 1
    // only keeps the batch arithmetic below defined.
    if (requested <= 0) {
        requested = 1;
        s.TestSignificancePairewiseFST = 0;
    } else {
        s.TestSignificancePairewiseFST = 1;
    }
    num_permutations = requested;
    const ProfileSettings& profile = samples->profile;
    // With genotypes of unknown phase the individual is the unit that is permuted, not the gene
    // copy.
    const bool individuals = profile.GenotypicData && !profile.GameticPhase;
    if (individuals && s.RecessiveAllelesEM) {
        out << "Population pairwise FSTs not possible with recessive Data" << "\n";
        return 1;
    }
    int batches = 0;
    // This sets `batches`, which divides below, so it has to come first.
    const long long rounded = round_permutations(requested, batches);
    // A count that cannot be run leaves every P value of the tables unknown.
    const bool refused =
        s.TestSignificancePairewiseFST == 1 && permutations_refused("NumPermutationsFST", requested, name);
    const int per_batch = requested / batches + 1;
    const int permutations = refused ? 0 : static_cast<int>(rounded);
    num_permutations = permutations;
    std::vector<double> batch(refused ? 0 : static_cast<std::size_t>(batches) + 2);
    if (s.StopFlag) return 0;
    StatusText.set("Computing pairwise distances...");
    const auto start = std::chrono::steady_clock::now();

    // Indexed by the population's own number, not its place in the collection, since the matrices
    // use those numbers. A number outside 0 to n - 1 is passed over, and an unfilled place makes
    // its pairs be skipped.
    std::vector<Population*> table(static_cast<std::size_t>(n), nullptr);
    for (int i = 0; i < n; ++i) {
        Population* p = samples->populations[i];
        if (p && p->number >= 0 && p->number < n) table[p->number] = p;
    }

    if (s.TaskNumber & PAIRWISE_FST_TASK) {
        const bool test = s.TestSignificancePairewiseFST == 1 && !refused;
        std::vector<double> ssd(static_cast<std::size_t>(n), -1.0), pix(static_cast<std::size_t>(n), -1.0),
            pair_sum(static_cast<std::size_t>(n), 0.0);
        PairWork work(haplotype_rows(), allele_counts);
        TBroyden observed_solver, permutation_solver;
        for (int a = 0; a < n - 1; ++a) {
            for (int b = a + 1; b < n; ++b) {
                Population* A = table[a];
                Population* B = table[b];
                if (!A || !B) continue;  // numbers the driver did not give
                if (!work.load(*A, *B, *dist_mat)) {
                    message_log.print_message(MEMORY, "Population::SetUpVectorsAfterPermutation", 1);
                    throw OUT_OF_BOUNDS;
                }
                work.recount();
                const double n_a = A->sample_size, n_b = B->sample_size;
                const double total = n_a + n_b;
                // The inverse of the degrees of freedom within samples; with two copies or fewer
                // that would divide by zero, so a fixed large factor is used.
                const double w = total > 2.0 ? 1.0 / (total - 2.0) : 100000.0;
                const double n_c = total - (n_a * n_a + n_b * n_b) / total;
                // Sizes 10 and 30 give n_c = 40 - 1000 / 40 = 15. One empty sample gives 0 and two
                // give NaN; since n_c divides below, either ends the whole calculation, not just
                // this pair.
                if (n_c == 0.0 || std::isnan(n_c)) {
                    message_log.print_message(ERROR, name, 72);
                    return 0;
                }
                for (const int i : {a, b}) {
                    // A sample's own sums do not depend on its partner, so they are made in the
                    // first pair it appears in; the initial -1 means not yet made.
                    if (ssd[i] >= 0.0) continue;
                    const double size = i == a ? n_a : n_b;
                    ssd[i] = work.within_sum(i == a ? 0 : 1) / size;
                    pair_sum[i] = ssd[i] * size;
                    // The mean over the size * (size - 1) / 2 pairs of copies: 4 copies with a
                    // pair sum of 12 give 24 / 12 = 2. A single copy has no pair and gets 0.
                    pix[i] = size > 1.0 ? 2.0 * pair_sum[i] / ((size - 1.0) * size) : 0.0;
                    m.differences(i, i) = pix[i];
                }
                const double sswp = ssd[a] + ssd[b];
                const double cross = work.cross_sum();
                // All pairs over the total size, less the part within samples. Two samples of 2
                // copies with pair sums 1 and 1 and cross 12 give sswp = 1 and ssap = 14 / 4 - 1 =
                // 2.5; with w = 0.5 and n_c = 2, vw = 0.5, va = 1 and fst = 1 / 1.5, about 0.667.
                const double ssap = (pair_sum[a] + pair_sum[b] + cross) / total - sswp;
                const double pixy = n_a == 0.0 || n_b == 0.0 ? 0.0 : cross / (n_a * n_b);
                const double vw = sswp * w;
                const double va = (ssap - vw) / n_c;
                const double fst = va + vw > 0.0 ? va / (va + vw) : va * 100000.0;
                m.fst(a, b) = fst;
                m.va(a, b) = va;
                const double pix_a = m.differences(a, a), pix_b = m.differences(b, b);
                // The difference between samples beyond that within them: in the same example pixy
                // = 12 / 4 = 3 and both within means are 1, which leaves 2.
                const double corrected = pixy - (pix_a + pix_b) / 2.0;
                m.differences(a, b) = pixy;
                m.differences(b, a) = corrected;
                if (divergence) estimate_divergence(observed_solver, *m.divergence, a, b, pix_a, pix_b, pixy);
                if (!test) continue;

                int fst_count = 0, pixy_count = 0, corrected_count = 0, batch_index = 0;
                DivergenceCounts div_counts;
                std::fill(batch.begin(), batch.end(), 0.0);
                // The sizes do not change under permutation, so va is reduced to two constant
                // factors on the sums of squares: here 0.5 * 2.5 - 0.25 * 1 = 1, as above.
                const double c1 = 1.0 / n_c, c2 = -w / n_c;
                for (int i = 0; i < permutations; ++i) {
                    ++batch_index;
                    // Each shuffle starts from the list the last one left. The observed sums are
                    // already taken, so the original order is not needed again.
                    if (individuals) shuffle_pair_individuals(work.pooled.data(), n_a, total);
                    else shuffle_pair_copies(work.pooled.data(), n_a, total);
                    double s_a = 0.0, s_b = 0.0, cross_p = 0.0;
                    work.permuted_sums(s_a, s_b, cross_p);
                    const double ssd_a = s_a / n_a, ssd_b = s_b / n_b;
                    const double sswp_p = ssd_a + ssd_b;
                    const double ssap_p = (cross_p + s_a + s_b) / total - sswp_p;
                    const double va_p = c1 * ssap_p + c2 * sswp_p;
                    // permuted_sums adds its terms in another order than the observed sums, so an
                    // equal split can differ in the last digits; the tolerance counts it as a tie.
                    if (std::fabs(va_p - va) < 1e-10 || va_p > va) {
                        ++fst_count;
                        batch[batch_index - 1] += 1.0;
                    }
                    const double pixy_p = n_a == 0.0 || n_b == 0.0 ? 0.0 : cross_p / (n_a * n_b);
                    const double pix_a_p = n_a > 1.0 ? 2.0 * ssd_a / (n_a - 1.0) : 0.0;
                    const double pix_b_p = n_b > 1.0 ? 2.0 * ssd_b / (n_b - 1.0) : 0.0;
                    const double corrected_p = pixy_p - (pix_a_p + pix_b_p) / 2.0;
                    if (!(pixy_p < pixy)) ++pixy_count;
                    if (!(corrected_p < corrected)) ++corrected_count;
                    if (divergence)
                        count_divergence(permutation_solver, *m.divergence, a, b, pix_a_p, pix_b_p, pixy_p,
                                         div_counts);
                    // Stopping here leaves the pairs already done in the matrices but prints no
                    // tables.
                    if (i % 100 == 0 && progress_and_stop(s, 1.0f)) return 0;
                    // Permutations are dealt to the batches in turn: with 3 batches, permutations
                    // 0 to 5 go to batches 0, 1, 2, 0, 1, 2.
                    if (batch_index == batches) batch_index = 0;
                }
                for (int j = 0; j < batches; ++j) batch[j] /= per_batch;
                const double p_fst = fst_count / (permutations + 1.0);
                m.fst_p(a, b) = p_fst;
                m.pixy_p(a, b) = static_cast<double>(pixy_count) / permutations;
                m.corrected_p(a, b) = static_cast<double>(corrected_count) / permutations;
                if (divergence) {
                    PairwiseMatrices::Divergence& d = *m.divergence;
                    const double c = div_counts.converged;
                    // When no permutation could be solved the P value is set to 0 rather than
                    // divided by zero.
                    d.tau_p(a, b) = c > 0 ? div_counts.tau / c : 0.0;
                    d.k_p(a, b) = c > 0 ? div_counts.k / c : 0.0;
                    d.theta0_p(a, b) = c > 0 ? div_counts.theta0 / c : 0.0;
                }
                // The standard error of the P value from the spread of the batches around it:
                // batch values 0.04 and 0.06 around 0.05 give sqrt(0.0002 / 2) = 0.01. A single
                // batch has no spread and gives 0.
                double sd = 0.0;
                if (batches >= 2) {
                    for (int j = 0; j < batches; ++j) sd += (batch[j] - p_fst) * (batch[j] - p_fst);
                    sd = std::sqrt(sd / (batches * (batches - 1.0)));
                }
                m.fst_p_sd(a, b) = sd;
            }
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (log_stream)
            *log_stream << "\n"
                        << elapsed.count() << " ms to compute pairwise differences"
                        << (test ? " and test significance" : "") << "\n";
        print_pairwise_tables(s, profile, m, table.data(), permutations);
    }

    out << "\n";
    // Comes last because it reads the FST matrix filled above, which holds only zeros when the
    // pairwise task was not asked for.
    if (s.TaskNumber & MANTEL_TASK) mantel->do_mantel_test(m.fst, table.data(), n, out, s.NumPermMantel);
    return 1;
}
