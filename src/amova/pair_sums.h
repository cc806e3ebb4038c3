// The pair sum of one sample over its present haplotype rows, shared by the AMOVA and the pairwise comparisons.
#pragma once

// Pair sum over the present rows, each unordered pair of gene copies once; `distance(h, k)` with h < k, and the
// terms added in the order of the rows so that every route gives the same sum.
template <class Distance>
double pair_sum_over_classes(const int* rows, const double* c, int present, Distance distance)
{
    double sum = 0.0;
    for (int i = 0; i < present; ++i) {
        const int h = rows[i];
        const double ch = c[h];
        sum += distance(h, h) * (0.5 * ch * (ch - 1.0));
        for (int j = i + 1; j < present; ++j) sum += distance(h, rows[j]) * ch * c[rows[j]];
    }
    return sum;
}
