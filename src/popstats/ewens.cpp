// The Ewens-Watterson and Slatkin exact tests, their report, their frequency tables and their "ewens.sum" row.
#include "popstats/ewens.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <new>
#include <string>

#include "foundation/errors.h"
#include "foundation/num_format.h"
#include "foundation/random.h"
#include "output/batch_streams.h"
#include "popstats/stirling.h"
#include "project/popgenetics.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

const std::ios::fmtflags fixed_point = std::ios::fixed | std::ios::showpoint | std::ios::right;

inline double uniform()
{
    int seed = 1;
    return static_cast<double>(ran3(&seed));
}

// The count a record stands for in a sample of n: a value of 1 or more is a count, a smaller one a relative
// frequency.
double count_of_record(double x, int n) { return x >= 1.0 ? x : std::trunc(x * n + 0.5); }

void write_rule(std::ostream& out, int dashes) { out << std::string(dashes, '-') << "\n"; }

// The start of every "ewens.sum" row, or null when that summary is closed.
std::ostream* ewens_row(const PopGenetics& sample)
{
    if (!global_streams.EwensWattersonFlag || !global_streams.EwensStream) return nullptr;
    std::ostream& row = *global_streams.EwensStream;
    // The row is left open after the sample size: write_no_test and write_report each add their
    // own columns and the line end.
    row << '"' << CurrentProjectPath << "\"\t\"" << sample.name << "\"\t" << static_cast<int>(sample.sample_size)
        << '\t';
    return &row;
}

enum class NoTest { all_different, one_allele };

// The report and the row of a sample that cannot be tested: every copy its own class, or one class.
void write_no_test(PopGenetics& sample, const settings& run_settings, std::ostream& out, int k, NoTest why)
{
    // The number of entries before merging is shown only when haplotypes were merged by distance
    // and the data are not genotypic. The report and the row follow the same condition, so they
    // agree.
    const bool original = run_settings.InferHaplotypeDefinitionFromDistanceMatrix && !sample.profile.GenotypicData;
    out << "No. of genes in sample   : " << sample.sample_size << "\n";
    if (original) {
        out << (why == NoTest::all_different ? "No. of original alleles in sample      :"
                                             : "No. of original alleles in sample   :")
            << sample.unmerged_entry_count << "\n";
    }
    out << "No. of alleles in sample : " << k << "\n";
    if (why == NoTest::all_different)
        out << "\nThe test is impossible because all gene copies are different";
    else
        out << "\nThe test is impossible because there is only one allele in \n" << "the sample";
    out << "\n";
    write_rule(out, 60);
    out << std::endl;

    // The sentence stands where the F and P columns would be, so a reader of the summary must
    // expect text there.
    if (std::ostream* row = ewens_row(sample)) {
        if (original) *row << sample.unmerged_entry_count << '\t';
        *row << k
             << (why == NoTest::all_different
                     ? "\tEwens-Watterson test is impossible because all gene copies are different\n"
                     : "\tEwens-Watterson test is impossible because there is only one allele in the sample\n");
    }
}

// The figures are read from the sample, not passed in, so neutrality_tests has to store EwensF,
// EwensFExpected and both P values before calling this.
void write_report(PopGenetics& sample, const settings& run_settings, std::ostream& out, int k, int R)
{
    const bool infer = run_settings.InferHaplotypeDefinitionFromDistanceMatrix != 0;
    const bool genotypic = sample.profile.GenotypicData != 0;
    const auto right = kavr::flags_added(std::ios::right);
    const auto f = kavr::flags_added(fixed_point);
    if (!infer) {
        out << "Original haplotype definition was used for the tests\n\n";
        out << "No. of genes in sample       :" << right << std::setw(12) << std::setprecision(5)
            << sample.sample_size << "\n";
        out << "No. of haplotypes in sample  :" << right << std::setw(12) << sample.entry_count << "\n";
    } else {
        out << "Haplotype real differences were checked before tests\n\n";
        out << "No. of genes in sample                :" << right << std::setw(12) << std::setprecision(5)
            << sample.sample_size << "\n";
        if (!genotypic)
            out << "No. of original haplotypes in sample  :" << right << std::setw(12) << sample.unmerged_entry_count
                << "\n";
        out << "No. of different haplotypes in sample :" << right << std::setw(12) << k << "\n";
    }
    out << "Observed F value             :" << f << std::setw(12) << std::setprecision(5) << sample.EwensF << "\n";
    out << "Expected F value             :" << f << std::setw(12) << std::setprecision(5) << sample.EwensFExpected
        << "\n";
    out << "No. of simulated samples     :" << f << std::setw(12) << R << "\n";
    out << "Watterson F P.Value          :" << f << std::setw(12) << std::setprecision(5) << sample.WattersonP
        << "\n";
    out << "Slatkin's Exact P.Value      :" << f << std::setw(12) << std::setprecision(5) << sample.SlatkinP << "\n";

    // The number of columns depends on the settings: one haplotype count normally, two when
    // haplotypes were inferred and the data are not genotypic. Code that reads the summary has to
    // allow for both.
    if (std::ostream* row = ewens_row(sample)) {
        if (!infer) {
            *row << sample.entry_count << '\t';
        } else {
            if (!genotypic) *row << sample.unmerged_entry_count << '\t';
            *row << k << '\t';
        }
        *row << kavr::flags_added(std::ios::fixed | std::ios::showpoint) << std::setprecision(5) << sample.EwensF
             << '\t' << sample.EwensFExpected << '\t' << sample.WattersonP << '\t' << sample.SlatkinP << "\n";
    }
}

}  // namespace

void EwensDraws::size_for(int genes, int alleles)
{
    n = genes;
    counts.assign(alleles > 0 ? alleles : 0, 0.0);
    // One entry more than there are genes, so that ln[j] is the logarithm of j itself; ln[0] stays
    // 0. slatkin_statistic takes the number of genes from this size, so the table must not be
    // padded. Either assignment may throw bad_alloc, which neutrality_tests catches.
    ln.assign(genes + 1, 0.0);
    for (int j = 1; j <= genes; ++j) ln[j] = std::log(static_cast<double>(j));
}

// Minus the logarithm of the product of the counts: 3, 2, 2 give -(2 ln 2 + ln 3) = -ln 12 =
// -2.485. Neighbouring equal counts are taken as one run with a single multiplication. Unsorted
// counts give the same value except for rounding, which matters because drawn samples are compared
// with the observed value by <=.
double slatkin_statistic(const double* counts, int k, const std::vector<double>& ln)
{
    const int n = static_cast<int>(ln.size()) - 1;
    double sum = 0.0;
    int i = k - 1;
    while (i >= 0) {
        const int j = static_cast<int>(counts[i]);
        int alleles = 0;
        while (i >= 0 && static_cast<int>(counts[i]) == j) {
            ++alleles;
            --i;
        }
        // A count of 0 or one above the sample size adds nothing, which keeps the index within the
        // table.
        if (j >= 1 && j <= n) sum += alleles * ln[j];
    }
    return -sum;
}

// Draws how many of m genes carry the first of r alleles, by inverting a cumulative sum. The
// uniform draw is scaled by B(m, r) rather than each term divided by it, and i grows until the sum
// of B(m - i, r - 1) / i reaches that target.
int PopGenetics::draw_first_allele_count(AHaplFreq& record, int r, int m)
{
    const double T = uniform() * StirlingTable.B(m, r);
    // Leaves at least one copy for each of the other r - 1 alleles: 10 genes and 3 alleles allow 8
    // at most. The bound also ends the loop when rounding keeps the sum just below T.
    const int last = m - r + 1;
    double c = 0.0;
    int i = 0;
    // At least one step: a draw of 0 would otherwise give an allele no copy.
    do {
        ++i;
        c += StirlingTable.B(m - i, r - 1) / i;
    } while (c < T && i < last);
    record = AHaplFreq(i);
    return i;
}

// Draws one sample of work.n genes in k alleles, allele by allele, and returns its homozygosity.
// For 10 genes and 3 alleles, a first draw of 5 leaves 5 genes for 2 alleles, a second draw of 2
// leaves 3 for the last one, and sorting gives 5, 3, 2. work.counts must hold k values, so
// size_for comes first.
double PopGenetics::simulate_ewens_sample(AHaplFreqList& accumulators, double F_obs, int& watterson_count,
                                          EwensDraws& work, int& slatkin_count)
{
    const int k = accumulators.item_count;
    double* x = work.counts.data();
    AHaplFreq drawn;
    int used = 0;
    for (int j = 1; j < k; ++j) {
        const int count = draw_first_allele_count(drawn, k - j + 1, work.n - used);
        x[j - 1] = count;
        used += count;
    }
    x[k - 1] = work.n - used;
    // Equal counts are interchangeable, so any sort gives the order of a stable insertion.
    std::sort(x, x + k, std::greater<double>());
    // After the sort, accumulator i gathers the i-th largest count of each sample rather than the
    // i-th drawn one, so the expected table is a table by rank.
    for (int i = 0; i < k; ++i) *accumulators[i] += AHaplFreq(x[i]);

    const double F = vector_homozygosity(x, k);
    // Ties count towards the P value, here and for Slatkin's test. With SlatkinFlag off the second
    // counter stays at 0.
    if (F <= F_obs) ++watterson_count;
    if (SlatkinFlag && slatkin_statistic(x, k, work.ln) <= work.L_obs) ++slatkin_count;
    return F;
}

void print_observed_hapl_freqs(std::ostream& out, const AHaplFreqList& observed, int n)
{
    const auto f = kavr::flags_added(fixed_point);
    out << "\n";
    write_rule(out, 45);
    out << "Observed haplotype frequencies\n";
    write_rule(out, 45);
    out << f << std::setw(10) << "All.#" << f << std::setw(12) << "Rel. freq." << f << std::setw(16) << "Abs. Freq."
        << "\n";
    write_rule(out, 45);
    double total_freq = 0.0, total_count = 0.0;
    for (int i = 0; i < observed.item_count; ++i) {
        // A record may hold a count or a relative frequency. In a sample of 10, a value of 0.25
        // becomes trunc(2.5 + 0.5) = 3 copies, and the frequency printed is 3/10, derived from the
        // rounded count. A value of 1 is read as one copy, not as the whole sample.
        const double count = count_of_record(observed[i]->rel_freq, n);
        const double freq = count / n;
        total_freq += freq;
        total_count += count;
        out << std::setw(10) << i + 1 << std::setw(12) << std::setprecision(7) << freq << std::setw(16)
            << std::setprecision(4) << count << "\n";
    }
    write_rule(out, 45);
    // The totals are sums of the rounded rows, so they can differ slightly from 1 and from n.
    out << std::setw(10) << "Total" << std::setw(12) << std::setprecision(7) << total_freq << std::setw(16)
        << std::setprecision(4) << total_count << "\n";
    write_rule(out, 45);
    out << std::endl;
}

void PopGenetics::print_expected_hapl_freqs(std::ostream& out, AHaplFreqList& accumulators)
{
    out << "\n";
    write_rule(out, 62);
    out << "Expected haplotype frequencies under the infinite-allele model\n"
        << "as predicted by Ewens' (1972) sampling distribution\n";
    write_rule(out, 62);
    out << std::setw(10) << "All.#" << std::setw(12) << "Rel. freq." << std::setw(12) << "s.d." << std::setw(16)
        << "Abs. Freq." << std::setw(12) << "s.d."
        << "\n";
    write_rule(out, 62);
    // Only the rank is written here; the other columns and the line end are left to the record's
    // own output operator. The records must have been through finish beforehand.
    for (int i = 0; i < accumulators.item_count; ++i) out << std::setw(10) << i + 1 << *accumulators[i];
    write_rule(out, 62);
    out << std::endl;
}

// Refuses samples that cannot be tested, then draws the requested number of Ewens samples, counts
// those at or below the observed statistics, and finally stores the figures and prints the three
// reports. The early exits come first so that nothing is allocated or drawn for a refused sample.
void PopGenetics::neutrality_tests(settings& run_settings, std::ostream& out, AHaplFreqList& observed)
{
    static const char* const name = "PopGenetics::neutrality_tests";
    if (run_settings.StopFlag) return;
    const int k = observed.item_count;
    const double n_genes = sample_size;
    const int n = static_cast<int>(n_genes);
    // An empty list (a distance matrix too small for the merge) has no configuration to draw.
    if (k == 0 && n > 0) return;

    // More classes than genes can only come from empty entries; no Ewens sample has them.
    if (k == n_genes || k > n) {
        write_no_test(*this, run_settings, out, k, NoTest::all_different);
        return;
    }
    // Reached with at least two genes: a single gene with a single allele has already been
    // reported as all different.
    if (k == 1) {
        write_no_test(*this, run_settings, out, k, NoTest::one_allele);
        return;
    }
    // Beyond the largest table: refused before the table is asked to grow.
    if (k > BnumMat::max_cols || n_genes > BnumMat::max_rows) {
        out << "No. of genes in sample   : " << n_genes << "\n"
            << "No. of alleles in sample : " << k << "\n"
            << "\nThe test is impossible because the number of genes is bigger than " << BnumMat::max_rows
            << "\n or the number of Alleles is bigger than " << BnumMat::max_cols << " .\n";
        write_rule(out, 60);
        out << std::endl;
        return;
    }

    // The draws use k columns; a sample whose distinct haplotypes were counted short (message 111) still needs
    // them all. A sample refused here keeps no figure of the test, its observed F included, as one refused above.
    if (!stirling_table_covers(n, std::max(k, entry_count), static_cast<int>(n_genes + 10))) {
        out << "Watterson F-test of selective neutrality is not possible with more than " << stirling_test_max_alleles
            << " alleles or \n"
            << "with more than " << stirling_test_max_genes << " gene copies" << std::endl;
        return;
    }

    EwensDraws work;
    AHaplFreqList accumulators(k, 0);
    std::vector<double> observed_counts;
    try {
        work.size_for(n, k);
        observed_counts.resize(k);
    } catch (const std::bad_alloc&) {
        message_log.print_message(MEMORY, name, 0);
        return;
    }
    record_counts(observed, observed_counts.data());
    // Computed by the same function and logarithm table as the drawn samples, so that the
    // comparison is like with like. SlatkinStatistic is stored at once and remains even if the run
    // is stopped during the draws.
    work.L_obs = slatkin_statistic(observed_counts.data(), k, work.ln);
    SlatkinStatistic = work.L_obs;
    for (int i = 0; i < k; ++i) {
        auto* record = new (std::nothrow) AHaplFreq;
        // Add returns 0 both for the first record stored and for a failure, so the second test
        // tells them apart by looking at whether entry 0 is this record. Only a record the list
        // did not take is deleted here.
        if (!record || (accumulators.Add(record) == 0 && accumulators[0] != record)) {
            delete record;
            message_log.print_message(MEMORY, name, 0);
            return;
        }
    }
    const double F_obs = vector_homozygosity(observed_counts.data(), k);

    const int R = run_settings.NumIterationsNeutralityTests;
    double F_sum = 0.0;
    int watterson_count = 0, slatkin_count = 0;
    for (int rep = 0; rep < R; ++rep) {
        F_sum += simulate_ewens_sample(accumulators, F_obs, watterson_count, work, slatkin_count);
        // Progress and the stop request are handled at draws 0, 100, 200 and so on, so 1000 draws
        // add 10 to WorkDone. The load and store are two steps, not one atomic addition, and the
        // sum holds only with a single writer. A stop returns before any mean or P value is
        // stored.
        if (rep % 100 == 0) {
            WorkDone.store(WorkDone.load(std::memory_order_relaxed) + 1.0, std::memory_order_relaxed);
            run_settings.check_abort();
            if (run_settings.StopFlag) return;
        }
    }
    // Without draws there is nothing to average, and the divisions below would divide by 0.
    if (R <= 0) return;

    EwensFExpected = F_sum / R;
    // The share of drawn samples whose homozygosity does not exceed the observed one: 30 of 1000
    // give 0.03.
    WattersonP = static_cast<double>(watterson_count) / R;
    SlatkinP = static_cast<double>(slatkin_count) / R;
    // Turns the sums into final figures once all R samples are in; it must come before
    // print_expected_hapl_freqs and run once per record.
    for (int i = 0; i < k; ++i) accumulators[i]->finish(R, n);
    EwensF = F_obs;
    write_report(*this, run_settings, out, k, R);
    print_observed_hapl_freqs(out, observed, n);
    print_expected_hapl_freqs(out, accumulators);
}
