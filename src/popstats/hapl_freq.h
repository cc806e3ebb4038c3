// Frequency records of a sample's allele classes (AHaplFreq) and the sorted lists that hold them: the observed
// configuration read by the Ewens-Watterson, Slatkin and Chakraborty tests and Fu's count of haplotypes, and the
// accumulators of the i-th largest count over simulated samples.
#pragma once

#include <ostream>

#include "foundation/ptr_arrays.h"

class AHaplFreq {
public:
    // While a list is filled: the count x (or its sum over replicates) and x squared (or the sum of squares);
    // after finish: the mean relative frequency and its s.d., then the mean count and its s.d.
    double rel_freq;
    double rel_freq_sd;
    double abs_freq;
    double abs_freq_sd;

    AHaplFreq() : rel_freq(0.0), rel_freq_sd(0.0), abs_freq(0.0), abs_freq_sd(0.0) {}
    // The record of one class of x gene copies: {x, x squared, 0, 0}.
    explicit AHaplFreq(double x) : rel_freq(x), rel_freq_sd(x * x), abs_freq(0.0), abs_freq_sd(0.0) {}
    AHaplFreq(const AHaplFreq& other) = default;
    AHaplFreq& operator=(const AHaplFreq& other) = default;

    // Adds the other record's count and square; the absolute values stay.
    AHaplFreq& operator+=(const AHaplFreq& other)
    {
        rel_freq += other.rel_freq;
        rel_freq_sd += other.rel_freq_sd;
        return *this;
    }

    // Turns the sums over R replicates into means and standard deviations for a sample of n gene copies.
    void finish(int R, int n);

    // Sorted lists hold the larger counts first; equal counts keep their insertion order.
    bool operator<(const AHaplFreq& other) const { return rel_freq > other.rel_freq; }
};

typedef MY_TISArrayAsVector<AHaplFreq> AHaplFreqList;

// One table row: relative frequency and s.d. (width 12, precision 7), count and s.d. (widths 16 and 12,
// precision 4), then a line end.
std::ostream& operator<<(std::ostream& out, const AHaplFreq& record);

// The counts of a list's records, in list order, for the vector forms of the diversity estimators.
void record_counts(const AHaplFreqList& list, double* counts);
