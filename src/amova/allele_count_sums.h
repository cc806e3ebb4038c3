// Sums of distances over pairs of gene copies of microsatellite and standard data, taken from allele counts per
// locus instead of a distance matrix between haplotypes. A distance adds up over the usable loci where neither
// allele is missing, so the sum over the pairs of a set of gene copies is, locus by locus, the pairs with both
// alleles known minus the identical ones (number of different alleles), or m Σx² - (Σx)² over the m known sizes
// x (squared size differences); between two sets the matching cross terms. A set costs its gene copies times
// the loci to count and its alleles to sum, where the matrix costs the square of its haplotypes.
//
// The sums are exact integers. The matrix route adds integer distances in doubles, exactly as long as no sum
// reaches 2^53, and then gives the same numbers to the last bit; the route is offered only where that holds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class PopGenetics;

class AlleleCountSums {
public:
    // How two alleles differ: standard data compare allele records, microsatellites the sizes their names give.
    enum class Measure { different_records, different_sizes, squared_sizes };

    // From the haplotypes of `sample` (the rows, in list order) at its usable loci, for data of at most
    // `gene_copies` gene copies. Null where the sums might not equal the matrix's: no haplotype, a
    // microsatellite allele without a size, a size that is not a whole number below 2^31 for squared
    // differences, or sums that could reach 2^53.
    static std::unique_ptr<AlleleCountSums> from_sample(const PopGenetics& sample, Measure measure,
                                                        double gene_copies);

    int rows() const { return row_count; }
    int loci() const { return locus_count; }

    // The distance between two rows.
    double distance(int a, int b) const;

    // Allele counts of a set of gene copies, one per allele of every locus.
    struct Counts {
        std::vector<std::int64_t> alleles;
    };
    void clear(Counts& counts) const;
    // Adds `n` gene copies given by their rows.
    void add_copies(Counts& counts, const int* copies, int n) const;
    // `rest` = `total` - `part`.
    void subtract(const Counts& total, const Counts& part, Counts& rest) const;

    // Sum of the distances over the pairs of one set, and over the pairs of one copy of each set.
    std::int64_t within(const Counts& counts) const;
    std::int64_t between(const Counts& a, const Counts& b) const;

private:
    Measure measure = Measure::different_records;
    int row_count = 0;
    int locus_count = 0;
    int missing_slot = 0;                 // the one slot every missing allele counts in, read by no sum
    std::vector<std::int32_t> slot_of;    // rows x loci: the allele's slot
    std::vector<int> locus_start;         // loci + 1: the first slot of each locus
    std::vector<std::int64_t> size_of;    // per slot: the size less the locus's smallest (squared sizes)
};
