// The mismatch distribution of a sample: the distribution of the number of differences over all pairs of gene
// copies, built from the haplotype list and the sample's distance matrix, with its moments, Harpending's
// raggedness, the moment estimates of the sudden-expansion model (theta1 infinite) and a chi-square test of the
// observed against the expected counts. Nothing is printed: the per-sample pass reads the fields.
#include "popstats/mismatch.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <new>

#include "foundation/errors.h"
#include "foundation/math_funcs.h"
#include "foundation/num_format.h"
#include "project/popgenetics.h"

namespace {

// Class of a distance: its integer part. A distance outside the array (a saturated corrected distance can be
// infinite or NaN) belongs to no class.
int class_of_distance(double distance, std::size_t classes)
{
    if (!(distance > -1.0) || distance >= static_cast<double>(classes)) return -1;
    return static_cast<int>(distance);
}

void add_pairs(std::int64_t* observed, std::size_t classes, double distance, std::int64_t pairs)
{
    const int c = class_of_distance(distance, classes);
    if (c >= 0) observed[c] += pairs;
}

void write_dump_distance(std::ofstream& dump, double distance)
{
    dump.width(6);
    dump << distance;
}

}  // namespace

void pool_mismatch_classes(double* observed, double* expected, int classes)
{
    int accumulator = -1;
    for (int i = 0; i < classes; ++i) {
        if (expected[i] >= 5.0) continue;
        if (accumulator < 0) {
            accumulator = i;
            continue;
        }
        expected[accumulator] += expected[i];
        observed[accumulator] += observed[i];
        expected[i] = 0.0;
        observed[i] = 0.0;
        if (expected[accumulator] >= 5.0) accumulator = -1;
    }
    for (int i = 0; i < classes; ++i)
        if (expected[i] < 5.0) expected[i] = observed[i] = 0.0;
}

double mismatch_chi_square(const double* observed, const double* expected, int classes, int& degrees_of_freedom)
{
    double chi2 = 0.0;
    int used = 0;
    for (int i = 0; i < classes; ++i) {
        if (expected[i] <= 1.0) continue;
        ++used;
        const double deviation = expected[i] - observed[i];
        chi2 += deviation * deviation / expected[i];
    }
    degrees_of_freedom = used - 2;
    return chi2;
}

int PopGenetics::compute_mm_distr(std::ofstream& dump)
{
    delete[] MismatchObserved;
    MismatchObserved = nullptr;
    delete[] MismatchExpected;
    MismatchExpected = nullptr;

    if (MaxPairDiff <= 0) {
        MismatchMean = MismatchVariance = MismatchTheta0 = MismatchTau = 0.0;
        MismatchRaggedness = MismatchChi2 = MismatchChi2P = 0.0;
        MismatchChi2DF = 0;
        MismatchLastClass = 0;
        return 1;
    }

    const std::size_t classes = 2 * static_cast<std::size_t>(MaxPairDiff) + 1;
    MismatchObserved = new (std::nothrow) std::int64_t[classes]();
    MismatchExpected = new (std::nothrow) double[classes]();
    if (!MismatchObserved || !MismatchExpected) {
        delete[] MismatchObserved;
        MismatchObserved = nullptr;
        delete[] MismatchExpected;
        MismatchExpected = nullptr;
        message_log.print_message(MEMORY, "PopGenetics::compute_mm_distr()", 0);
        return 0;  // only while the log is disabled; otherwise the report has thrown
    }

    const int n = haplotypes.item_count;
    if (n == 0) {
        message_log.print_message(ERROR, "PopGenetics::compute_mm_distr()", 108);
        return 0;
    }
    if (!DistMatrix) return 1;
    const HaploDef* first = haplotypes.slots[0]->definition;
    if (!first || first->data.is_empty()) {
        message_log.print_message(ERROR, "PopGenetics::compute_mm_distr(ofstream ofs)", 122);
        return 1;
    }

    const RectMat& d = *DistMatrix;
    if (dump.is_open() && dump.good()) {
        kavr::set_notation(dump, kavr::Notation::fixed);
        dump.setf(std::ios::showpoint);
        dump.setf(std::ios::right, std::ios::adjustfield);
        dump.precision(1);
        for (int i = 0; i < n; ++i) {
            const int copies_i = haplotypes.slots[i]->count;
            for (int copy = 0; copy < copies_i; ++copy) {
                for (int j = 0; j < i; ++j) {
                    for (int other = 0; other < haplotypes.slots[j]->count; ++other) {
                        write_dump_distance(dump, d(i, j));
                        add_pairs(MismatchObserved, classes, d(i, j), 1);
                    }
                }
                for (int other = 0; other < copy; ++other) {
                    write_dump_distance(dump, d(i, i));
                    add_pairs(MismatchObserved, classes, d(i, i), 1);
                }
                write_dump_distance(dump, d(i, i));
                dump << '\n';
            }
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const std::int64_t n_i = haplotypes.slots[i]->count;
            for (int j = 0; j < i; ++j) add_pairs(MismatchObserved, classes, d(i, j), n_i * haplotypes.slots[j]->count);
            add_pairs(MismatchObserved, classes, d(i, i), n_i * (n_i - 1) / 2);
        }
    }

    // Moments over the classes a distance can reach; the upper half of the array only holds expected counts.
    double pairs = 0.0, s1 = 0.0, s2 = 0.0, ragged = 0.0;
    for (int i = 0; i <= MaxPairDiff; ++i) {
        const double c = static_cast<double>(MismatchObserved[i]);
        pairs += c;
        s1 += i * c;
        s2 += static_cast<double>(i) * i * c;
        if (i > 0) {
            const double step = c - static_cast<double>(MismatchObserved[i - 1]);
            ragged += step * step;
        }
    }
    const double last = static_cast<double>(MismatchObserved[MaxPairDiff]);
    ragged += last * last;
    if (pairs > 0.0) ragged /= pairs * pairs;
    MismatchRaggedness = ragged;

    double mean = 0.0, variance = 0.0, theta0 = 0.0, tau = 0.0;
    if (pairs > 0.0) {
        mean = s1 / pairs;
        variance = pairs > 1.0 ? (s2 - s1 * s1 / pairs) / (pairs - 1.0) : 0.0;
        theta0 = variance >= mean ? std::sqrt(variance - mean) : 0.0;
        tau = mean >= theta0 ? mean - theta0 : 0.0;
    }
    MismatchMean = mean;
    MismatchVariance = variance;
    MismatchTheta0 = theta0;
    MismatchTau = tau;

    // Expected counts: a Poisson number of mutations of mean tau added to the geometric distribution of theta0.
    // The sum over k grows by one term per class, in the same order as a sum recomputed for each class.
    MismatchLastClass = 0;
    const double e = theta0 + 1.0;
    const double log_ratio = (tau > 0.0 && theta0 > 0.0) ? std::log(e * tau / theta0) : 0.0;
    double poisson_sum = 0.0;
    for (int j = 0; j < static_cast<int>(classes); ++j) {
        double expected;
        if (tau > 0.0 && theta0 > 0.0) {
            poisson_sum += j == 0 ? 1.0 : std::exp(j * log_ratio - factln(j));
            expected = pairs * std::pow(theta0 / e, j) / e * std::exp(-tau) * poisson_sum;
            if (expected > 0.00001) MismatchLastClass = j;
        } else if (tau > 0.0) {
            expected = 0.0;
        } else {
            expected = pairs * std::pow(theta0 / e, j) / e;
        }
        MismatchExpected[j] = expected;
    }

    if (MismatchLastClass == 0) {
        MismatchChi2DF = 0;
        MismatchChi2 = 0.0;
        MismatchChi2P = 0.0;
        return 1;
    }

    const int tested = MismatchLastClass + 1;
    double* observed = new (std::nothrow) double[tested];
    double* expected = new (std::nothrow) double[tested];
    if (!observed || !expected) {
        delete[] observed;
        delete[] expected;
        message_log.print_message(MEMORY, "PopGenetics::compute_mm_distr(ofstream ofs)", 0);
        return 1;
    }
    for (int i = 0; i < tested; ++i) {
        observed[i] = static_cast<double>(MismatchObserved[i]);
        expected[i] = MismatchExpected[i];
    }
    pool_mismatch_classes(observed, expected, tested);
    int df = 0;
    MismatchChi2 = mismatch_chi_square(observed, expected, tested, df);
    MismatchChi2DF = df;
    MismatchChi2P = df >= 1 ? Prob_of_chi_sq(static_cast<float>(df), static_cast<float>(MismatchChi2)) : -1.0;
    delete[] observed;
    delete[] expected;
    return 1;
}
