// Sums of squared distances of the AMOVA: pair sums within one population and across two, the population
// pair-sum matrix and its total, and the within-individual sums. They run over the haplotype rows present in
// each population, so a permutation costs the distinct haplotypes, not the gene copies; or, with allele counts
// in place of the matrix, over the alleles of each locus, counted from the population's gene copies.
#include <algorithm>
#include <cmath>
#include <new>

#include "amova/amova.h"
#include "amova/pair_sums.h"
#include "project/dist_mat.h"
#include "project/population.h"

double& Population::ComputePairDistanceSum(const TriMat& d)
{
    pair_distance_sum = pair_sum_over_classes(present_haplotypes, haplotype_counts, present_count,
                                              [&d](int h, int k) { return d(h, k); });
    within_ssd = pair_distance_sum / sample_size;
    return pair_distance_sum;
}

double& Population::ComputeSSD(const TriMat& d)
{
    ComputePairDistanceSum(d);
    return within_ssd;
}

double& Population::ComputePairDistanceSum(const double* square, int rows)
{
    pair_distance_sum = pair_sum_over_classes(
        present_haplotypes, haplotype_counts, present_count,
        [square, rows](int h, int k) { return square[static_cast<std::size_t>(h) * rows + k]; });
    within_ssd = pair_distance_sum / sample_size;
    return pair_distance_sum;
}

double& Population::ComputeSSD(const double* square, int rows)
{
    ComputePairDistanceSum(square, rows);
    return within_ssd;
}

double Population::ComputeCrossSSD(const Population& other, const TriMat& d) const
{
    double sum = 0.0;
    for (int i = 0; i < present_count; ++i) {
        const int h = present_haplotypes[i];
        const double ch = haplotype_counts[h];
        for (int j = 0; j < other.present_count; ++j) {
            const int k = other.present_haplotypes[j];
            sum += d(h, k) * ch * other.haplotype_counts[k];
        }
    }
    return sum;
}

const AlleleCountSums::Counts& Amova::alleles_of(const Population& p)
{
    AlleleCountSums::Counts& counts = population_alleles[p.number];
    if (population_alleles_stale[p.number]) {
        allele_counts->clear(counts);
        // As many copies as the recount of the population reads.
        allele_counts->add_copies(counts, gene_copy_vector + population_slices[p.number],
                                  static_cast<int>(std::ceil(p.sample_size)));
        population_alleles_stale[p.number] = 0;
    }
    return counts;
}

double Amova::population_pair_sum(Population& p)
{
    if (!allele_counts && whole_distances.empty()) return p.ComputePairDistanceSum(*dist_mat);
    if (!allele_counts) {
        const int ahead =
            replayed_draw < 0 ? -1 : ahead_lists[static_cast<std::size_t>(replayed_draw) * P + p.number];
        p.pair_distance_sum =
            ahead >= 0 ? ahead_sums.result(ahead)
                       : whole_pair_sum(whole_distances, p.present_haplotypes, p.haplotype_counts, p.present_count,
                                        whole_counts_a);
        p.within_ssd = p.pair_distance_sum / p.sample_size;
        return p.pair_distance_sum;
    }
    p.pair_distance_sum = static_cast<double>(allele_counts->within(alleles_of(p)));
    p.within_ssd = p.pair_distance_sum / p.sample_size;
    return p.pair_distance_sum;
}

double Amova::cross_pair_sum(const Population& p, const Population& q)
{
    if (!allele_counts && !whole_distances.empty())
        return whole_cross_sum(whole_distances, p.present_haplotypes, p.haplotype_counts, p.present_count,
                               q.present_haplotypes, q.haplotype_counts, q.present_count, whole_counts_a,
                               whole_counts_b);
    if (!allele_counts) return p.ComputeCrossSSD(q, *dist_mat);
    const AlleleCountSums::Counts& a = alleles_of(p);
    return static_cast<double>(allele_counts->between(a, alleles_of(q)));
}

double Amova::row_distance(int a, int b) const
{
    if (allele_counts) return allele_counts->distance(a, b);
    return whole_distances.empty() ? (*dist_mat)(a, b) : whole_distances(a, b);
}

double Amova::population_SSD(Population& p)
{
    if (allele_counts || !whole_distances.empty()) {
        population_pair_sum(p);
        return p.within_ssd;
    }
    return square_distances ? p.ComputeSSD(square_distances.get(), haplotype_rows()) : p.ComputeSSD(*dist_mat);
}

void Amova::make_square_distances()
{
    const int rows = haplotype_rows();
    square_distances.reset();
    whole_distances.clear();
    if (allele_counts || rows <= 0) return;
    // The permutations read the whole distances alone: the matrix of doubles gives up its memory meanwhile
    // and is written back, the same to the last bit, when they end (release_work_arrays).
    if ((rows == dist_mat->dim ? whole_distances.take_over(*dist_mat) : whole_distances.take(*dist_mat, rows)) ||
        rows > kMaxSquareRows)
        return;
    square_distances.reset(new (std::nothrow) double[static_cast<std::size_t>(rows) * rows]);
    // Without the room the permutations read the triangle itself, only more slowly.
    if (!square_distances) return;
    const TriMat& d = *dist_mat;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < rows; ++j) square_distances[static_cast<std::size_t>(i) * rows + j] = d(i, j);
}

int Amova::permutations_ahead() const
{
    const std::size_t rows = static_cast<std::size_t>(std::max(haplotype_rows(), 0));
    if (allele_counts || whole_distances.empty() || rows * (rows + 1) / 2 < ahead_from_entries) return 1;
    // The kept vectors and lists of 2 million gene copies at most: 24 MB.
    const double draws = std::floor(2e6 / std::max(total_gene_copies, 1.0));
    return static_cast<int>(std::clamp(draws, 1.0, static_cast<double>(std::max(most_drawn_ahead, 1))));
}

void Amova::start_draws(int count)
{
    const std::size_t copies = static_cast<std::size_t>(total_gene_copies);
    if (ahead_vectors.size() < count * copies) {
        ahead_vectors.resize(count * copies);
        ahead_lists.resize(static_cast<std::size_t>(count) * P);
        ahead_sums.reserve(haplotype_rows(), static_cast<std::size_t>(count) * P, count * copies);
    }
    ahead_sums.start(haplotype_rows());
    replayed_draw = -1;
}

void Amova::record_draw(int draw)
{
    const std::size_t copies = static_cast<std::size_t>(total_gene_copies);
    std::copy(gene_copy_vector, gene_copy_vector + copies, ahead_vectors.begin() + draw * copies);
    for (int i = 0; i < P; ++i) {
        const Population& p = *pops[i];
        ahead_lists[static_cast<std::size_t>(draw) * P + p.number] =
            ahead_sums.add(whole_distances, p.present_haplotypes, p.haplotype_counts, p.present_count);
    }
}

void Amova::sum_draws() { ahead_sums.sum(whole_distances); }

void Amova::replay_draw(int draw)
{
    const std::size_t copies = static_cast<std::size_t>(total_gene_copies);
    const int* kept = ahead_vectors.data() + draw * copies;
    std::copy(kept, kept + copies, gene_copy_vector);
    replayed_draw = draw;
    // The populations keep the counts of the last draw unless a sum must be made from the counts of this one;
    // the last draw replayed is the last drawn, so they end as one permutation after the other leaves them.
    const int* lists = ahead_lists.data() + static_cast<std::size_t>(draw) * P;
    if (std::find(lists, lists + P, -1) != lists + P) update_population_vectors();
}

void Amova::fill_population_SSD_matrix()
{
    for (int i = 0; i < P; ++i) {
        Population* p = pops[i];
        const int a = p->number;
        pop_pair_sums(a, a) = population_pair_sum(*p);
        for (int j = i + 1; j < P; ++j) pop_pair_sums(a, pops[j]->number) = cross_pair_sum(*p, *pops[j]);
    }
}

void Amova::compute_total_pair_sum()
{
    total_pair_sum = 0.0;
    for (int i = 0; i < P; ++i)
        for (int j = i; j < P; ++j) total_pair_sum += pop_pair_sums(i, j);
}

double& Amova::compute_within_individual_SSD()
{
    SSD_within_indiv = 0.0;
    int k = 0;
    int m = 0;
    for (int i = 0; i < P; ++i) {
        Population* p = pops[i];
        p->within_individual_ssd = 0.0;
        for (int l = 0; static_cast<double>(l) < p->sample_size; l += 2) {
            const double x = row_distance(gene_copy_vector[k], gene_copy_vector[k + 1]);
            p->within_individual_ssd += x;
            individual_distances[m] += x;
            k += 2;
            m += 1;
        }
        p->within_individual_ssd *= 0.5;
        SSD_within_indiv += p->within_individual_ssd;
    }
    return SSD_within_indiv;
}
