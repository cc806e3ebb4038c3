// Permutation machinery of the AMOVA: the shuffles and permutation schemes, the rounded count, what follows
// each test (null-distribution file, P-value, significance lines, histogram classes) and the histogram block.
#include "amova/amova_tests.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <limits>
#include <vector>

#include "foundation/paths.h"
#include "foundation/num_format.h"
#include "foundation/random.h"
#include "project/population.h"
#include "project/structure.h"
#include "settings/run_globals.h"

namespace {

// Indexed by NullTest::statistic, in the same order as the file names below.
const char* const kStatisticNames[4] = {"Va", "Vb", "Vc", "Vd"};

const char* null_file_name(const settings& s, int statistic)
{
    const char* names[4] = {s.NullDistribFileVa, s.NullDistribFileVb, s.NullDistribFileVc, s.NullDistribFileVd};
    return names[statistic];
}

}  // namespace

std::ostream& add_fixed(std::ostream& os)
{
    os.setf(std::ios::fixed);
    return kavr::normalise_notation(os);
}

// ---------------------------------------------------------------------------------------------------------------
// Shuffles and schemes

void Amova::shuffle_gene_copies(int last, int first, int stop)
{
    // Walks down from last to stop and swaps each position with one drawn from first upwards: with
    // first 0, a = 9 and u = 0.37, j is 3. The positions before stop are not walked. Callers set
    // stop at the end of the first unit, which receives whatever the others leave, and order
    // within a unit does not count.
    int seed = 1;
    int* v = gene_copy_vector;
    for (int a = last; a >= stop; --a) {
        const float u = static_cast<float>(ran3(&seed));
        // The product is taken in single precision, unlike in the other shuffles. Another type
        // could round to another j and so change the permutations drawn.
        const int j = first + static_cast<int>(static_cast<float>(a - first) * u);
        std::swap(v[a], v[j]);
    }
}

// All three positions count individuals, not gene copies. Copies 2a and 2a + 1 move together, so
// each genotype stays whole.
void Amova::shuffle_individuals(int last, int first, int stop)
{
    int seed = 1;
    int* v = gene_copy_vector;
    for (int a = last; a >= stop; --a) {
        const double u = static_cast<double>(ran3(&seed));
        const int j = first + static_cast<int>((a - first) * u);
        std::swap(v[2 * a], v[2 * j]);
        std::swap(v[2 * a + 1], v[2 * j + 1]);
    }
}

void Amova::shuffle_populations()
{
    int seed = 1;
    // The walk ends at the first group's size, as that group takes the populations left over: with
    // P = 5 and a first group of 2, i runs over 4, 3, 2. Afterwards pops is no longer indexed by
    // population number, so users must go by p->number. The gene copies do not move with the
    // populations, so a recount in this order would hand them the wrong slices.
    for (int i = P - 1; i > group_sizes[0] - 1; --i) {
        const double u = static_cast<double>(ran3(&seed));
        const int j = static_cast<int>(std::floor(i * u));
        std::swap(pops[i], pops[j]);
    }
}

// Deals pops out again to the groups in order, keeping every group's number of populations.
// Without this after shuffle_populations, group_pops would still hold the former grouping.
void Amova::rebuild_group_lists()
{
    int i = 0;
    for (int g = 0; g < G; ++g)
        for (int m = 0; m < group_sizes[g]; ++m) group_pops[g][m] = pops[i++];
}

// Treats the whole vector as one stretch, so a gene copy may land in any population while the
// sample sizes stay the same.
void Amova::permute_gene_copies_among_populations()
{
    shuffle_gene_copies(static_cast<int>(total_gene_copies) - 1, 0, static_cast<int>(pops[0]->sample_size));
    update_population_vectors();
}

void Amova::permute_gene_copies_within_groups()
{
    int offset = 0;
    for (int g = 0; g < G; ++g) {
        const int size = static_cast<int>(group_gene_copies[g]);
        // Each group is shuffled within its own stretch. Groups of 30 and 20 copies whose first
        // populations hold 10 and 8 are walked from 29 down to 10 and from 49 down to 38.
        shuffle_gene_copies(offset + size - 1, offset, static_cast<int>(offset + group_pops[g][0]->sample_size));
        offset += size;
    }
    update_population_vectors();
}

void Amova::permute_gene_copies_among_individuals()
{
    int offset = 0;
    for (int i = 0; i < P; ++i) {
        const int size = static_cast<int>(pops[i]->sample_size);
        // Individuals are neighbouring pairs in the vector, so the stretch is the population and
        // the first pair is the unit left over. The population's counts do not change; what
        // changes is the pairing that compute_within_individual_SSD reads.
        shuffle_gene_copies(offset + size - 1, offset, offset + 2);
        offset += size;
    }
    update_population_vectors();
}

void Amova::permute_individuals_within_groups()
{
    int offset = 0;  // in individuals
    for (int g = 0; g < G; ++g) {
        // The offsets are halved as well, because the shuffle works in individuals: a group of 30
        // copies is 15 individuals, and a first population of 10 copies ends the walk at 5.
        const int size = static_cast<int>(group_gene_copies[g] * 0.5);
        shuffle_individuals(offset + size - 1, offset,
                            static_cast<int>(offset + group_pops[g][0]->sample_size * 0.5));
        offset += size;
    }
    update_population_vectors();
}

void Amova::permute_within_groups(bool unphased)
{
    if (unphased)
        permute_individuals_within_groups();
    else
        permute_gene_copies_within_groups();
}

void Amova::permute_individuals_among_populations()
{
    // With 40 copies in all and 10 in the first population, the individuals 19 down to 5 are
    // walked.
    shuffle_individuals(static_cast<int>(total_gene_copies * 0.5 - 1.0), 0,
                        static_cast<int>(pops[0]->sample_size * 0.5));
    update_population_vectors();
}

// Clearing batch_row_open keeps run_design from ending the same row twice. The stream may be null,
// and the result is always 1.
int Amova::end_batch_row(std::ostream* batch)
{
    if (batch) *batch << "\n";
    batch_row_open = false;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Null-distribution files

void write_null_distrib_value(double value, std::ostream& os)
{
    os.setf(std::ios::showpos | std::ios::right);
    add_fixed(os);
    // A sign, one digit, the point and ten decimals fill the 13 places exactly, as in
    // +0.5000000000; larger values run wider and are not cut.
    os << std::setprecision(10) << std::setfill('0') << std::setw(13) << value << std::endl;
}

void Amova::print_population_list(std::ostream& os) const
{
    // Listed by population number, the numbering of the configuration lines.
    std::vector<const Population*> by_number(static_cast<std::size_t>(P), nullptr);
    for (int g = 0; g < G; ++g)
        for (int m = 0; m < group_sizes[g]; ++m) {
            // Read from the structure and not from pops, whose order may be that of a permutation.
            const Population* p = structure->Groups[g][m];
            if (p->number >= 0 && p->number < P) by_number[p->number] = p;
        }
    os << "\nList of populations:\n" << std::endl;
    for (int i = 1; i <= P; ++i) {
        os << "   " << i << " : ";
        // A number that no population carries keeps its line, with the name left blank.
        if (by_number[i - 1]) os << by_number[i - 1]->name;
        os << "\n";
    }
    os << "\n\n";
}

// Cuts the recorded order by the group sizes and prints the numbers from 1: sizes 2 and 1 with the
// order 0, 2, 1 give [1,3],[2], followed by the value. The order must hold as many populations as
// the groups together.
void Amova::print_group_configuration(const FloatsAndPops& record, std::ostream& os) const
{
    os << "[";
    int position = 0;
    for (int g = 0; g < G; ++g) {
        if (g > 0) os << "],[";
        for (int m = 0; m < group_sizes[g]; ++m, ++position) {
            if (m > 0) os << ",";
            os << record.pop_order[position] + 1;
        }
    }
    os << "]\t\t";
    os.setf(std::ios::showpos | std::ios::right);
    add_fixed(os);
    os << std::setprecision(10) << std::setfill('0') << std::setw(13) << record.value;
    // Otherwise the population numbers of the next line would be printed with a plus sign.
    os.unsetf(std::ios::showpos);
    os << std::endl;
}

// ---------------------------------------------------------------------------------------------------------------
// Rounded count, progress, end of a test

long long round_permutations(int requested, int& batches)
{
    // Goes up to a multiple of the batch count that is greater than the request: 1000 gives 31
    // batches and (32 + 1) * 31 = 1023, while 100 gives 110. The request must be at least 1, since
    // the batch count is a divisor.
    batches = static_cast<int>(std::sqrt(static_cast<double>(requested)));
    // The 1LL carries the sum and the product in long long, so a result beyond int reaches
    // too_many_permutations intact.
    return (requested / batches + 1LL) * batches;
}

bool too_many_permutations(int requested)
{
    int batches = 0;
    return round_permutations(requested, batches) > std::numeric_limits<int>::max();
}

// True means the test must not be run. Nothing is changed here; the caller has to act on the
// answer.
bool permutations_refused(const char* key, int requested, const char* function_name)
{
    if (!too_many_permutations(requested)) return false;
    int batches = 0;
    const long long rounded = round_permutations(requested, batches);
    message_log.print_message(WARNING, function_name, 55);
    if (log_stream) {
        // Drops a width left over on the log, which would otherwise pad the next text.
        log_stream->width(0);
        *log_stream << "\t" << key << "=" << requested << " rounds up to " << rounded
                    << " permutations, more than can be run: the test is not run" << std::endl;
    }
    return true;
}

// Has to be asked before a TestBench is built, because the bench stores the rounded count in an
// int. After a refusal num_permutations is 0 and no bench may be built, as the rounding cannot
// take 0.
bool amova_tests_refused(Amova& amova, const char* function_name)
{
    if (!permutations_refused("NumPermutationsAMOVA", amova.num_permutations, function_name)) return false;
    amova.num_permutations = 0;
    if (amova.print_results && amova.run_settings->ResultStream)
        *amova.run_settings->ResultStream << "\nSignificance tests (N.A. permutations)\n"
                                          << "------------------\n\n"
                                          << "P-values : N.A. (too many permutations)\n\n";
    return true;
}

TestBench::TestBench(Amova& amova, const char* memory_name)
{
    permutations = static_cast<int>(round_permutations(amova.num_permutations, batches));
    // The rounded count replaces the requested one in the analysis. A second bench on the same
    // analysis would round again, from 1023 to 1054.
    amova.num_permutations = permutations;
    // At least 3 classes, because histogram_classes divides by the number of classes less 2. 1023
    // permutations give 31, if kMaxClasses allows it.
    classes = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(permutations))), 3, kMaxClasses);
    batch_counts.reset(new (std::nothrow) float[static_cast<std::size_t>(batches) + 2]());
    if (!batch_counts) {
        message_log.print_message(MEMORY, memory_name, 0);
        throw OUT_OF_MEMORY;
    }
    // The distances are put into their fast form once, ahead of all the permutations, and stay so
    // until release_work_arrays.
    amova.make_square_distances();
}

// Sizes the first null distributions of the record, in the order Va to Vd, to one value per
// permutation; statistics may not exceed 4.
void TestBench::empty_record_nulls(amova_results& record, int statistics) const
{
    MY_TArrayAsVector<double>* nulls[4] = {&record.null_Va, &record.null_Vb, &record.null_Vc, &record.null_Vd};
    for (int i = 0; i < statistics; ++i) nulls[i]->Reallocate(permutations);
}

bool progress_and_stop(settings& s, float step)
{
    // The load and the store are two separate steps, so the sum holds only while a single thread
    // adds progress.
    WorkDone.store(static_cast<float>(WorkDone.load(std::memory_order_relaxed)) + step, std::memory_order_relaxed);
    s.check_abort();
    return s.StopFlag != 0;
}

namespace {

// Histogram classes of one statistic from its sorted values: c - 1 counted classes of equal width spanning the
// range over c - 2 widths, so the last class stays empty. Class 0 starts at the unrounded minimum, since its
// single-precision bound may lie above it; values all equal span no class and fill none.
void histogram_classes(TestBench& bench, int statistic, int n, double lowest, double highest,
                       const MY_TArrayAsVector<double>* values, const MY_TIArrayAsVector<FloatsAndPops>* configs)
{
    const int c = bench.classes;
    float* b = bench.bounds[statistic];
    int* count = bench.counts[statistic];
    // With 5 classes over values from 0 to 3 the width is 1 and the bounds are 0, 1, 2, 3, 4. The
    // highest value then opens class 3, and class 4 stays empty.
    const float width = static_cast<float>((highest - lowest) / (c - 2));
    for (int j = 0; j < c; ++j) {
        b[j] = static_cast<float>(j * width + lowest);
        count[j] = 0;
    }
    // The bounds are already filled and the counts zero, so print_histograms can still print the
    // table.
    if (!(highest > lowest)) return;
    // The class index only moves forward, which is why the values must come in ascending order.
    int j = 0;
    for (int i = 0; i < n; ++i) {
        const double v = values ? values->slots[i] : configs->slots[i]->value;
        while (j < c - 1 && v >= b[j + 1]) ++j;
        if (j < c - 1 && v >= (j == 0 ? lowest : static_cast<double>(b[j]))) ++count[j];
    }
}

}  // namespace

// Expects exactly one of values and configurations, sorted in ascending order and holding one
// entry per permutation. It writes the null distribution, then derives the P-value and its error,
// and last fills the histogram classes. It returns 0 before any of these when the statistic has no
// file name, leaving *test.p_value_slot untouched.
int finish_test(Amova& amova, TestBench& bench, NullTest& test, const MY_TArrayAsVector<double>* values,
                const MY_TIArrayAsVector<FloatsAndPops>* configurations)
{
    settings& s = *amova.run_settings;
    const int n = bench.permutations;
    // Taken before anything is written, so the time covers the permutations and not the output.
    bench.elapsed_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - bench.start)
                                             .count());
    const long t = bench.elapsed_ms;
    const char* file_name = null_file_name(s, test.statistic);
    if (file_name[0] == '\0') {
        message_log.print_message(test.missing_severity, test.design_name, 4 + test.statistic);
        return 0;
    }

    if (s.KeepNullDistrib) {
        std::ofstream file;
        open_output(file, file_name, std::ios::out | std::ios::trunc);
        if (!file) {
            // The test goes on; the log says which file is missing instead of pointing at it.
            if (log_stream)
                *log_stream << "\t\tThe null distribution could not be written to file : \"" << file_name
                            << "\"\n";
            message_log.print_message(WARNING, test.design_name, 4 + test.statistic);
        } else {
            file << "File creation time    " << amova.creation_time << "\n"
                 << "===============================================\n\n"
                 << "Number of permutations : " << n << "\n"
                 << "Time for computation   : " << t << " ms\n\n"
                 << "Results : " << kStatisticNames[test.statistic] << "\n"
                 << "============\n"
                 << std::endl;
            // The list goes only into the file of the first statistic.
            if (test.statistic == 0) amova.print_population_list(file);
            for (int i = 0; i < n; ++i) {
                if (configurations)
                    amova.print_group_configuration(*configurations->slots[i], file);
                else
                    write_null_distrib_value(values->slots[i], file);
            }
            if (log_stream) {
                *log_stream << "\t\tdone ! (" << t << " ms)";
                if (test.log_line_end) *log_stream << std::endl;
                *log_stream << "\tResults in file : \"" << file_name << "\"" << std::endl;
            }
        }
    }

    const int k = bench.batches;
    // The division leaves no remainder, because round_permutations made n a multiple of the batch
    // count: 1023 / 31 = 33.
    const float batch_size = static_cast<float>(n / k);
    // Permutations that equal the observed value count in full: 12 beyond it and 1 equal to it out
    // of 1023 give 13 / 1023, about 0.0127.
    test.p_value = static_cast<float>(test.counted + test.equal) / static_cast<float>(n);
    float squares = 0.0f;
    for (int i = 0; i < k; ++i) {
        // The counts become proportions in place, so they serve one call only and the next test
        // must fill them afresh.
        bench.batch_counts[i] /= batch_size;
        const float deviation = bench.batch_counts[i] - test.p_value;
        squares += deviation * deviation;
    }
    // The standard error of the P-value from the spread of the batch proportions around it. A
    // single batch, from a request of 1 to 3 permutations, has no spread and would divide by zero.
    test.sd = k == 1 ? 0.0f : std::sqrt(squares / static_cast<float>(k * (k - 1)));

    if (amova.print_results && s.ResultStream) {
        std::ostream& out = *s.ResultStream;
        // Tests that share a bench share one heading, printed by the first of them to get this
        // far.
        if (!bench.heading_written) {
            out << "\nSignificance tests (" << n << " permutations)\n"
                << "------------------\n\n";
            bench.heading_written = true;
        }
        out.setf(std::ios::showpoint | std::ios::right);
        add_fixed(out);
        out << std::setprecision(5);
        out << test.label << std::setw(8) << static_cast<double>(test.counted) / n << std::endl;
        out << "             P(rand. value = obs. value)  = " << std::setw(8) << static_cast<double>(test.equal) / n
            << std::endl;
        out << "                                  P-value = " << std::setw(8) << test.p_value << "+-" << test.sd
            << "\n\n";
    }
    *test.p_value_slot = static_cast<double>(test.counted + test.equal) / n;

    // The first and last entries serve as the range, which holds only for sorted input.
    const double lowest = configurations ? configurations->slots[0]->value : values->slots[0];
    const double highest = configurations ? configurations->slots[n - 1]->value : values->slots[n - 1];
    histogram_classes(bench, test.statistic, n, lowest, highest, values, configurations);
    return 1;
}

// Prints one pair of columns per statistic. Each statistic named must have passed through
// finish_test on this bench, which fills its bounds and counts. The array observed runs parallel
// to statistics, not to the numbering of the names.
void print_histograms(Amova& amova, const TestBench& bench, const int* statistics, const double* observed,
                      int count, int observed_width)
{
    if (!amova.run_settings->ResultStream) return;
    std::ostream& out = *amova.run_settings->ResultStream;
    out << "\n\nHistogram of variance components null distributions\n"
        << "===================================================\n"
        << std::endl;
    out.setf(std::ios::right);
    for (int i = 0; i < count; ++i) out << std::setw(10) << " " << std::setw(10) << kStatisticNames[statistics[i]];
    out << std::endl;
    for (int j = 0; j < bench.classes; ++j) {
        for (int i = 0; i < count; ++i) {
            const float* b = bench.bounds[statistics[i]];
            // The first column is the middle of the class. All classes share one width, so half of
            // the first is added to each lower bound: bounds 0, 1, 2 give 0.5, 1.5, 2.5.
            out << std::setw(10) << (b[1] - b[0]) * 0.5f + b[j] << std::setw(10) << bench.counts[statistics[i]][j];
        }
        out << std::endl;
    }
    out << "\nObserved  values:"
        << "\n-----------------";
    add_fixed(out);
    out << std::setprecision(8);
    for (int i = 0; i < count; ++i)
        out << "\n" << kStatisticNames[statistics[i]] << " : " << std::setw(observed_width) << observed[i];
    // Returns the stream to the five decimals that finish_test also sets.
    out << std::setprecision(5) << std::endl;
}
