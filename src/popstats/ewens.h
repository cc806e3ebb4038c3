// The Ewens-Watterson homozygosity test and Slatkin's exact test of a sample's frequency configuration
// (PopGenetics::neutrality_tests): samples of n genes in k alleles are drawn from the Ewens sampling
// distribution through the scaled Stirling table, and the observed homozygosity F and product of counts are
// ranked among them.
#pragma once

#include <ostream>
#include <vector>

#include "popstats/hapl_freq.h"

// Working storage of one test, sized once so that the draws allocate nothing.
struct EwensDraws {
    int n = 0;                   // gene copies of every simulated sample
    std::vector<double> counts;  // the counts of the last sample, larger first
    std::vector<double> ln;      // ln j for j = 0 .. n
    double L_obs = 0.0;          // Slatkin's statistic of the observed sample

    void size_for(int genes, int alleles);
};

// Slatkin's statistic of k counts sorted larger first: minus the sum of ln x over the counts x (truncated) from
// 1 to n. The terms are added by ascending count, each count's term once as (number of alleles) * ln x, so that
// configurations with the same counts always give the same value, whatever the order they were drawn in.
double slatkin_statistic(const double* counts, int k, const std::vector<double>& ln);

// The observed table: per record its count (a value below 1 is a relative frequency, turned into the count
// x * n + 0.5 truncated), relative frequency and a total row.
void print_observed_hapl_freqs(std::ostream& out, const AHaplFreqList& observed, int n);
