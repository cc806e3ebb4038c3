// Exact test of Hardy-Weinberg equilibrium by a Markov chain on the triangular table of genotype counts, locus by
// locus and, for known phase, with whole haplotypes taken as alleles. A step swaps alleles between two genotypes;
// the P-value is the share of visited tables no more probable than the observed one, tracked as a running sum of
// the logarithms of the step ratios.
#include <algorithm>
#include <iomanip>
#include <map>
#include <ostream>
#include <vector>

#include "foundation/errors.h"
#include "foundation/num_format.h"
#include "foundation/random.h"
#include "phase/exact_chains.h"
#include "project/population.h"
#include "settings/settings.h"

namespace {

using kavr::chains::add_progress;

// A visited table counts when its log-probability ratio to the observed one is at most this: moves and their
// reverses cancel only to rounding.
constexpr long double counted_tolerance = 1e-6L;
// Chains longer than this on whole haplotypes run in independent batches.
constexpr int interleaved_limit = 200000;

// Genotype {i, j} is held in row min(i, j), column max(i, j).
inline int& genotype_cell(int* table, int stride, int i, int j)
{
    return i <= j ? table[i * stride + j] : table[j * stride + i];
}

constexpr long double ln2 = 0.693147180559945309417232121458176568L;

// One step on the alleles (their number, or an IndexScale of it): the ratio of the accepted move, 1.0 when
// rejected. With a table of logarithms, an accepted ratio other than 1 also adds its logarithm to *log_sum, from
// the logarithms of its factors. Ratios are formed from 64-bit products so that large counts cannot overflow.
//
// The move takes one copy from the genotypes {i1, i2} and {i3, i4} and gives one to {i1, i4} and {i3, i2}. The
// two cells it takes from coincide only for two heterozygotes {i1, i2} turned into homozygotes (the second
// factor is then the count less one); the two it gives to only for two homozygotes turned into heterozygotes
// (the second factor of the divisor is then the count plus two). So one formula serves every case.
template <class Draws, class Scale>
[[gnu::always_inline]] inline long double hw_step(int* t, int stride, const Scale& alleles, Draws& draws,
                                                  const long double* ln, long double* log_sum)
{
    using kavr::chains::draw_index;
    const int i1 = draw_index(draws, alleles);
    const int i2 = draw_index(draws, alleles);
    const int i3 = draw_index(draws, alleles, i1);
    const int i4 = draw_index(draws, alleles, i2);
    // Row min(i, j), column max(i, j), found by arithmetic: a jump would be guessed wrong half the time.
    const auto cell = [&](int i, int j) {
        const int low = j ^ ((i ^ j) & -static_cast<int>(i < j));
        return low * stride + (i ^ j ^ low);
    };
    const int from1 = cell(i1, i2);
    const int from2 = cell(i3, i4);
    const int to1 = cell(i1, i4);
    const int to2 = cell(i3, i2);
    // r = x1 x2 / (y1 y2) * 2^twos, or 0.
    const long long x1 = t[from1];
    const long long x2 = t[from2] - (from1 == from2);
    const long long y1 = t[to1] + 1LL;
    const long long y2 = t[to2] + 1LL + (to1 == to2);
    const int twos = (i1 == i2) + (i3 == i4) - (i1 == i4) - (i2 == i3);
    static constexpr double power_of_two[5] = {0.25, 0.5, 1.0, 2.0, 4.0};
    const double r = x1 > 0 && x2 > 0
                         ? static_cast<double>(x1 * x2) / static_cast<double>(y1 * y2) * power_of_two[twos + 2]
                         : 0.0;
    // Whether the move is made decides by arithmetic too.
    const int made = r > Draws::value(draws.next());
    t[from1] -= made;
    t[from2] -= made;
    t[to1] += made;
    t[to2] += made;
    if (ln) {
        // An accepted ratio other than 1 adds its logarithm; otherwise ln 1 - ln 1 + 0 ln 2, exactly 0.
        const bool adds = made & (r != 1.0);
        *log_sum += (ln[adds ? x1 : 1] + ln[adds ? x2 : 1]) - (ln[adds ? y1 : 1] + ln[adds ? y2 : 1]) +
                    (adds ? twos : 0) * ln2;
    }
    return made ? static_cast<long double>(r) : 1.0L;
}

// A test that runs no chain: no table, no step, s.d. 0; P 1.
long double no_test(Population& sample, settings& run_settings, int& steps_done)
{
    sample.free_test_table();
    steps_done = 0;
    run_settings.PrecisionOnPValueHW = 0.0;
    return 1.0L;
}

// The two alleles of a phenotype at a locus, or its two haplotypes (locus < 0), as lists of allele objects:
// false when the phenotype lacks them.
bool genotype_of(const TPhenotype& ph, int locus, std::vector<const TAllele*>& first,
                 std::vector<const TAllele*>& second)
{
    if (!ph.hapl1 || !ph.hapl2) return false;
    first.clear();
    second.clear();
    if (locus < 0) {
        first.assign(ph.hapl1->alleles.slots, ph.hapl1->alleles.slots + ph.hapl1->alleles.item_count);
        second.assign(ph.hapl2->alleles.slots, ph.hapl2->alleles.slots + ph.hapl2->alleles.item_count);
        return true;
    }
    if (locus >= ph.hapl1->alleles.item_count || locus >= ph.hapl2->alleles.item_count) return false;
    first.push_back(ph.hapl1->alleles.slots[locus]);
    second.push_back(ph.hapl2->alleles.slots[locus]);
    return true;
}

}  // namespace

int Population::make_hw_table(const TPhenDB& phenotypes, int* selection)
{
    const int locus = selection[1];
    if (locus >= 0) monomorphic_locus = 0;
    free_test_table();
    const char missing = profile.MissingData;
    // Alleles (or whole haplotypes) numbered in order of first appearance.
    std::map<std::vector<const TAllele*>, int> number_of;
    std::vector<const TAllele*> first;
    std::vector<const TAllele*> second;
    const auto missing_in = [&] {
        return locus >= 0 &&
               (kavr::chains::is_missing(first[0], missing) || kavr::chains::is_missing(second[0], missing));
    };
    const int P = phenotypes.phenotypes.item_count;
    for (int p = 0; p < P; ++p) {
        if (!genotype_of(*phenotypes.phenotypes.slots[p], locus, first, second)) {
            message_log.print_message(ERROR, "Population::make_hw_table() ", 60);
            selection[0] = 0;
            return 0;
        }
        if (missing_in()) continue;
        number_of.emplace(first, static_cast<int>(number_of.size()));
        number_of.emplace(second, static_cast<int>(number_of.size()));
    }
    const int k = static_cast<int>(number_of.size());
    if (k < 2) {
        selection[0] = 0;
        if (locus >= 0) {
            monomorphic_locus = 1;
            return 0;
        }
        return 1;
    }
    test_table_stride = k + 2;
    test_table.assign(static_cast<std::size_t>(test_table_stride) * test_table_stride, 0);
    for (int p = 0; p < P; ++p) {
        const TPhenotype& ph = *phenotypes.phenotypes.slots[p];
        genotype_of(ph, locus, first, second);
        if (missing_in()) continue;
        const int i = number_of[first];
        const int j = number_of[second];
        genotype_cell(test_table.data(), test_table_stride, i, j) += static_cast<int>(ph.count);
    }
    selection[0] = k;
    return 1;
}

long double Population::swap_in_table2(const int* selection, int* seed)
{
    if (test_table.empty()) {
        message_log.print_message(ERROR, "Population::swap_in_table2()", 60);
        return 1.0L;
    }
    kavr::SharedRan3Draws draws{seed};
    return hw_step(test_table.data(), test_table_stride, selection[0], draws, nullptr, nullptr);
}

long double Population::make_hw_test2(const TPhenDB& phenotypes, int chain_length, settings& run_settings,
                                      int& steps_done, int* selection)
{
    if (!make_hw_table(phenotypes, selection)) return no_test(*this, run_settings, steps_done);
    const int k = selection[0];
    if (k < 2) {
        add_progress(chain_length * 0.001);
        run_settings.check_abort();
        return no_test(*this, run_settings, steps_done);
    }
    const kavr::chains::Batches batches = kavr::chains::batches_of(chain_length);
    // No batch: the section has warned once; no chain runs.
    if (batches.count == 0) return no_test(*this, run_settings, steps_done);
    const int b = batches.count;
    const int m = batches.size;
    std::vector<double> bins(b + 2, 0.0);
    int* t = test_table.data();
    const int stride = test_table_stride;
    int seed = 1;
    kavr::Ran3Draws draws(&seed);
    const kavr::chains::IndexScale alleles(k);
    std::vector<long double> ln;
    kavr::chains::fill_log_table(ln, kavr::chains::table_total(test_table) + 2);
    long double S = 0.0L;
    for (int s = 0; s < run_settings.MarkovChainDememorisationStepsHW; ++s) hw_step(t, stride, alleles, draws, ln.data(), &S);
    long long counted = 0;
    for (int round = 0; round < m; ++round) {
        for (int bin = 0; bin < b; ++bin) {
            hw_step(t, stride, alleles, draws, ln.data(), &S);
            const int counts = S <= counted_tolerance;
            counted += counts;
            bins[bin] += counts;
        }
        add_progress(b * 0.001);
        run_settings.check_abort();
        if (run_settings.StopFlag) {
            free_test_table();
            steps_done = 0;
            return -1000.0L;
        }
    }
    free_test_table();
    const long long total = static_cast<long long>(b) * m;
    for (int i = 0; i < b; ++i) bins[i] /= m;
    const double P = static_cast<double>(counted) / static_cast<double>(total);
    steps_done = static_cast<int>(total);
    run_settings.PrecisionOnPValueHW = kavr::chains::batch_sd(bins.data(), b, P);
    run_settings.CurrentPValueHW = P;
    return P;
}

long double Population::make_hw_test3(const TPhenDB& phenotypes, int chain_length, settings& run_settings,
                                      int& steps_done, int* selection)
{
    const kavr::chains::Batches batches = kavr::chains::batches_of(chain_length);
    const int b = batches.count;
    const int m = batches.size;
    double sd = 1.0;
    steps_done = 0;
    std::vector<double> fractions(b + 2, 0.0);
    // Every batch starts from the observed table; it is built once and copied.
    std::vector<int> observed;
    std::vector<long double> ln;
    int k = 0;
    long long counted = 0;
    long long total = 0;
    double P = 1.0;
    int seed = 1;
    kavr::Ran3Draws draws(&seed);
    kavr::chains::IndexScale alleles(0);
    for (int j = 0; j < b; ++j) {
        if (j == 0) {
            if (!make_hw_table(phenotypes, selection)) return no_test(*this, run_settings, steps_done);
            k = selection[0];
            if (k < 2) {
                add_progress(chain_length * 0.001);
                run_settings.check_abort();
                return no_test(*this, run_settings, steps_done);
            }
            observed = test_table;
            alleles = kavr::chains::IndexScale(k);
            kavr::chains::fill_log_table(ln, kavr::chains::table_total(observed) + 2);
        } else {
            test_table = observed;
        }
        int* t = test_table.data();
        const int stride = test_table_stride;
        long double S = 0.0L;
        for (int s = 0; s < run_settings.MarkovChainDememorisationStepsHW; ++s)
            hw_step(t, stride, alleles, draws, ln.data(), &S);
        long long in_batch = 0;
        for (int s = 0; s < m; ++s) {
            hw_step(t, stride, alleles, draws, ln.data(), &S);
            in_batch += S <= counted_tolerance;
        }
        counted += in_batch;
        total += m;
        fractions[j] = static_cast<double>(in_batch) / m;
        P = static_cast<double>(counted) / static_cast<double>(total);
        steps_done = static_cast<int>(total);
        bool last = false;
        if (j >= 2) {
            // From the batches before this one.
            sd = kavr::chains::batch_sd(fractions.data(), j, P);
            last = sd < run_settings.PrecisionOnPValueHW;
        }
        add_progress(m * 0.001);
        run_settings.check_abort();
        if (run_settings.StopFlag) {
            free_test_table();
            steps_done = 0;
            return -1000.0L;
        }
        if (last) break;
    }
    free_test_table();
    run_settings.PrecisionOnPValueHW = sd;
    run_settings.CurrentPValueHW = P;
    return P;
}

void Population::heterozygosity_stats(const TPhenDB& phenotypes, int locus, double& observed, double& expected,
                                      int& genotypes)
{
    const char missing = profile.MissingData;
    std::map<const TAllele*, long long> copies;
    long long n = 0;
    long long h = 0;
    std::vector<const TAllele*> first;
    std::vector<const TAllele*> second;
    for (int p = 0; p < phenotypes.phenotypes.item_count; ++p) {
        const TPhenotype& ph = *phenotypes.phenotypes.slots[p];
        if (!genotype_of(ph, locus, first, second)) continue;
        if (kavr::chains::is_missing(first[0], missing) || kavr::chains::is_missing(second[0], missing)) continue;
        const int c = static_cast<int>(ph.count);
        n += c;
        if (first[0] != second[0]) h += c;
        copies[first[0]] += c;
        copies[second[0]] += c;
    }
    genotypes = static_cast<int>(n);
    if (n == 0) {
        observed = expected = 0.0;
        return;
    }
    double squares = 0.0;
    for (const auto& entry : copies) squares += static_cast<double>(entry.second) * entry.second;
    const double nn = static_cast<double>(n);
    observed = h / nn;
    expected = (1.0 - squares / (4.0 * nn * nn)) * 2.0 * nn / (2.0 * nn - 1.0);
}

void Population::HW_exact_test(std::ostream& out, const TPhenDB& phenotypes, int* chain_length,
                               settings& run_settings)
{
    const double saved_precision = run_settings.PrecisionOnPValueHW;
    if (phenotypes.phenotypes.item_count == 0) {
        message_log.print_message(WARNING, "Population::HW_exact_test()", 152);
        return;
    }
    const TPhenotype* head = phenotypes.phenotypes.slots[0];
    const int L = head && head->hapl1 ? head->hapl1->alleles.item_count : 0;
    const bool phase_known = profile.GameticPhase != 0;
    const bool haplotypes_only = run_settings.TypeOfTestHW == 1 && phase_known;
    const bool whole_haplotypes =
        run_settings.MakeHWExactTest && (run_settings.TypeOfTestHW == 1 || run_settings.TypeOfTestHW == 2) &&
        phase_known;
    const int N = *chain_length;
    const bool loci_tested = run_settings.MakeHWExactTest && !haplotypes_only && L > 0;
    if (N < 1 && (loci_tested || whole_haplotypes))
        message_log.print_message(WARNING, "Population::HW_exact_test()", 154);

    const auto chain_header = [&](const char* what) {
        out << "\nExact test using a Markov chain (for all " << what << "):"
            << "\nForecasted chain length     :" << run_settings.MarkovChainStepsHW
            << "\nDememorization steps        :" << run_settings.MarkovChainDememorisationStepsHW << "\n\n";
    };
    if (!haplotypes_only) chain_header("Loci");
    const char* const rule = "------------------------------------------------------------------------\n";
    out << rule;
    kavr::add_flags(out, std::ios::right);
    out << std::setw(5) << "Locus" << std::setw(8) << "#Genot" << std::setw(15) << "Obs.Het." << std::setw(13)
        << "Exp.Het." << std::setw(10) << "P-value" << std::setw(9) << "s.d." << std::setw(13) << "Steps done\n";
    out << rule;

    int selection[2];
    int steps = 0;
    for (int k = 0; k < L; ++k) {
        run_settings.CurrentPValueHW = 1.0;
        selection[0] = 1;
        selection[1] = k;
        if (run_settings.MakeHWExactTest && !haplotypes_only) {
            out << std::setw(5) << k + 1;
            steps = 0;
            make_hw_test2(phenotypes, N, run_settings, steps, selection);
            if (monomorphic_locus) {
                out << "   This locus is monomorphic: no test done.";
            } else {
                double observed = 0.0;
                double expected = 0.0;
                int genotypes = 0;
                heterozygosity_stats(phenotypes, k, observed, expected, genotypes);
                out << std::setw(8) << genotypes;
                kavr::add_flags(out, std::ios::right | std::ios::fixed | std::ios::showpoint);
                out << std::setprecision(5) << std::setw(14) << observed << std::setw(13) << expected
                    << std::setw(11) << run_settings.CurrentPValueHW << std::setw(9)
                    << run_settings.PrecisionOnPValueHW << std::setw(12) << steps;
            }
            run_settings.PrecisionOnPValueHW = saved_precision;
        }
        out << "\n";
    }
    out << rule;

    if (whole_haplotypes) {
        chain_header("Haplotypes");
        run_settings.CurrentPValueHW = 1.0;
        selection[0] = 1;
        selection[1] = -1;
        out << "Markov Chain test:  P value : ";
        steps = 0;
        if (N <= interleaved_limit)
            make_hw_test2(phenotypes, N, run_settings, steps, selection);
        else
            make_hw_test3(phenotypes, N, run_settings, steps, selection);
        kavr::add_flags(out, std::ios::right | std::ios::fixed | std::ios::showpoint);
        out << std::setprecision(5) << run_settings.CurrentPValueHW << " +/- " << std::setw(10)
            << run_settings.PrecisionOnPValueHW << std::setw(8) << " (" << steps << " steps done\n";
        run_settings.PrecisionOnPValueHW = saved_precision;
    }
    out << "\n" << std::endl;
}
