// The exact test of population differentiation: observed tables of haplotype or genotype counts, the Markov chain
// over the tables with the same margins, run in independent batches from the observed table, and the section with
// the global P value, the matrix of pair P values, the table of significant pairs and their histogram.
#include "structure/diff_inter_pop.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <unordered_map>

#include "foundation/errors.h"
#include "foundation/markup_escape.h"
#include "foundation/num_format.h"
#include "foundation/random.h"
#include "foundation/tri_mat.h"
#include "output/citations.h"
#include "phase/exact_chains.h"
#include "project/samples.h"
#include "project/section_io.h"
#include "settings/run_globals.h"
#include "settings/settings.h"

namespace {

// Tests whether samples differ in their haplotype or genotype counts by walking a Markov chain
// over count tables and measuring how often it meets one no more probable than the observed table.
// make_all_tests writes the section and calls run_chain for all samples together, then for pairs
// picked through first_sample and second_sample, until a stop is asked. A run builds its table,
// sets a copy aside, walks in batches until the error is small enough and leaves its result in the
// members. p_value, standard_error and alike must be read before the next run overwrites them,
// while failure and stopped stay set once raised.
const char* const kHaplotypeBuilder = "DiffInterPop::buil_all_table()";
const char* const kGenotypeBuilder = "DiffInterPop::build_pheno_table()";
const char* const kStopLine = "\n The exact tests were stopped by the user: the tests that remain are not done\n";

// Above this table total the chain takes the logarithm of each accepted ratio instead of holding a table of
// logarithms (frequency data can count millions).
constexpr long long kLogTableLimit = 1LL << 20;

// `count` steps on a table of `rows` rows (two rows: the pair's step, which draws no row) adding to the log
// probability ratio *log_ratio; returns the number of steps after which that ratio is at most 1e-6. With a table
// of logarithms an accepted step costs four look-ups, otherwise the logarithm of its ratio; a step that leaves
// the table as it is adds nothing.
template <bool AllRows>
long long chain_steps(int* t, int rows, int k, const long double* ln, int count, int* seed, long double* log_ratio)
{
    // The ratio is kept in a local during the loop and written back at the end, so that a second
    // call continues the same walk, as the counted steps do after the uncounted ones.
    long double s = *log_ratio;
    long long hits = 0;
    for (int i = 0; i < count; ++i) {
        const long double r = kavr::chains::exchange_step<AllRows>(t, k, rows, k, seed, ln, &s);
        // Without a table of logarithms the step only returns its ratio, and the sum is kept here;
        // a ratio of exactly 1 would add 0, so the costly logarithm is skipped.
        if (!ln && r != 1.0L) s += std::log(r);
        // The small tolerance absorbs rounding: a walk that takes a ratio of 0.5 and later one of
        // 2 is back at the observed probability, but its sum may end slightly above 0 and must
        // still count. Steps that leave the table unchanged are counted too.
        if (s <= 1e-6L) ++hits;
    }
    *log_ratio = s;
    return hits;
}

// Genotypes are equal whatever their phase: the key holds, locus by locus, the two allele pointers in address order.
using GenotypeKey = std::vector<const TAllele*>;

// Fills `key` for one individual and returns false when a haplotype is missing or the two differ
// in their number of loci. The key is cleared first, so one vector can serve a whole loop.
bool genotype_key(const TPhenotype* p, GenotypeKey& key)
{
    key.clear();
    if (!p || !p->hapl1 || !p->hapl2 || p->hapl1->alleles.item_count != p->hapl2->alleles.item_count) return false;
    for (int l = 0; l < p->hapl1->alleles.item_count; ++l) {
        const TAllele* a = p->hapl1->alleles.slots[l];
        const TAllele* b = p->hapl2->alleles.slots[l];
        // std::less gives a total order even for pointers into unrelated objects, which a plain <
        // does not promise. Alleles A and B at a locus thus give the same two entries whichever
        // haplotype carries A.
        if (std::less<const TAllele*>()(b, a)) std::swap(a, b);
        key.push_back(a);
        key.push_back(b);
    }
    return true;
}

void rule(std::ostream& out, int length, char c = '-') { out << std::string(static_cast<std::size_t>(length), c); }

// Whether no cell of a table with the margins of `cells` can hold more than 1: then every such table has the
// same probability, one over a product of factorials of 0 and 1.
DiffInterPop::Alike all_tables_alike(const std::vector<int>& cells, int rows, int cols)
{
    // The totals are 64-bit, since a sum of int cells may not fit in an int.
    std::vector<long long> column_totals(static_cast<std::size_t>(cols), 0);
    bool rows_of_one = true;
    for (int r = 0; r < rows; ++r) {
        long long total = 0;
        for (int c = 0; c < cols; ++c) {
            const int v = cells[static_cast<std::size_t>(r) * cols + c];
            total += v;
            column_totals[static_cast<std::size_t>(c)] += v;
        }
        rows_of_one = rows_of_one && total <= 1;
    }
    bool columns_of_one = true;
    for (const long long total : column_totals) columns_of_one = columns_of_one && total <= 1;
    // Columns are named first when both conditions hold. Rows (1,0,1) and (0,1,0) have column
    // totals of 1 and give `columns`; rows (1,0) and (1,0) have a column total of 2 but row totals
    // of 1 and give `rows`.
    return columns_of_one ? DiffInterPop::Alike::columns
                          : rows_of_one ? DiffInterPop::Alike::rows : DiffInterPop::Alike::no;
}

// Why tests found every table alike, for the section's sentences: no column (`columns`) or no row (`rows`) of
// their tables holds more than one count.
std::string alike_reason(bool columns, bool rows, bool genotypes)
{
    // With both flags set the two reasons are joined by ", or ", which happens when different
    // pairs were alike for different reasons; with neither set the text is empty.
    std::string words;
    if (columns)
        words = std::string("no ") + (genotypes ? "genotype" : "haplotype") + " is seen more than once in them";
    if (rows)
        words += std::string(words.empty() ? "" : ", or ") + "no sample holds more than one " +
                 (genotypes ? "individual" : "gene copy");
    return words;
}

}  // namespace

// Turns the requested length into whole batches; the division drops a remainder. A request of 1000
// becomes 10 batches of 2000, 47000 becomes 9 of 5000 (45000 steps), and 60000 becomes 6 of 10000.
// The smallest count is 4, for requests from 20000 to 24999, so a chain that runs to its end has
// passed the third batch and has a standard error.
DiffInterPop::Batches DiffInterPop::batches_for(int requested)
{
    int length = requested;
    int size = 5000;
    if (length > 50000) size = 10000;
    if (length < 20000) {
        length = 20000;
        size = 2000;
    }
    return {length / size, size};
}

bool DiffInterPop::stops_after(const double* proportions, int b, double p, double precision, bool global,
                               double& se)
{
    // Before the third batch there are fewer than two earlier proportions to measure a spread
    // from; `se` is left untouched.
    if (b < 2) return false;
    // Over the batches before this one, about the P value that includes it.
    se = kavr::chains::batch_sd(proportions, b, p);
    // The two comparisons differ only at equality: with a precision of 0 and identical batches,
    // the global test stops at an error of 0 while a pair's test runs all its batches.
    return global ? se <= precision : se < precision;
}

// Makes a zeroed table in one contiguous block, row after row. The step functions receive table[0]
// as the whole table, so the rows must stay adjacent, and the row pointers must be set again
// whenever cells_ is assigned, because that may move its storage.
void DiffInterPop::hold_table(int rows, int cols)
{
    rows_ = rows;
    columns = cols;
    cells_.assign(static_cast<std::size_t>(rows) * cols, 0);
    row_ptrs_.resize(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) row_ptrs_[r] = cells_.data() + static_cast<std::size_t>(r) * cols;
    table = row_ptrs_.data();
}

void DiffInterPop::free_table()
{
    // The null pointer is what swap_in_table and swap_in_table2 test before a step; `columns` and
    // observed_ keep their last values.
    table = nullptr;
    rows_ = 0;
    cells_.clear();
    row_ptrs_.clear();
}

void DiffInterPop::free_global_table() { free_table(); }

// Works in two passes: the first checks the entries and numbers the distinct definitions, the
// second adds up the counts. The table is only allocated once the number of columns is known, and
// the second pass can then follow the pointers without checks.
int DiffInterPop::build_haplotype_table(Population* const* rows, int count)
{
    // Columns by identity of the definitions, in order of first appearance; the look-up is hashed, so a table of
    // many haplotypes builds in linear time.
    std::unordered_map<const HaploDef*, int> column_of;
    std::vector<const HaploDef*> order;
    for (int r = 0; r < count; ++r) {
        const MY_TIArrayAsVector<PHaploDef>& list = rows[r]->haplotypes;
        for (int i = 0; i < list.item_count; ++i) {
            const PHaploDef* entry = list.slots[i];
            if (!entry || !entry->definition) {
                message_log.print_message(ERROR, kHaplotypeBuilder, 60);
                free_table();
                return 0;
            }
            // emplace inserts only a definition not met before, and the number it would get is the
            // current size of `order`, so the map and the vector stay in step.
            if (column_of.emplace(entry->definition, static_cast<int>(order.size())).second)
                order.push_back(entry->definition);
        }
    }
    // With one sample or one column the margins fix the table completely, so there is nothing to
    // walk. Unlike an unusable entry, this returns 0 without a message.
    if (order.size() < 2 || count < 2) return 0;
    hold_table(count, static_cast<int>(order.size()));
    for (int r = 0; r < count; ++r) {
        const MY_TIArrayAsVector<PHaploDef>& list = rows[r]->haplotypes;
        // Counts are added, not assigned, so a definition listed twice in one sample gets the sum
        // of its entries.
        for (int i = 0; i < list.item_count; ++i)
            table[r][column_of[list.slots[i]->definition]] += list.slots[i]->count;
    }
    return 1;
}

// Follows the same two passes as build_haplotype_table, but compares genotypes by their allele
// pointers, so equal genotypes held in separate objects share a column.
int DiffInterPop::build_genotype_table(Population* const* rows, int count)
{
    std::map<GenotypeKey, int> column_of;
    GenotypeKey key;
    for (int r = 0; r < count; ++r) {
        const MY_TIArrayAsVector<TPhenotype>& list = rows[r]->phenotypes.phenotypes;
        for (int i = 0; i < list.item_count; ++i) {
            if (!genotype_key(list.slots[i], key)) {
                message_log.print_message(ERROR, kGenotypeBuilder, 60);
                free_table();
                return 0;
            }
            // The size is read before the insertion, so columns are numbered by first appearance
            // although the map itself is ordered by key; a known key keeps its number.
            column_of.emplace(key, static_cast<int>(column_of.size()));
        }
    }
    if (column_of.size() < 2 || count < 2) return 0;
    hold_table(count, static_cast<int>(column_of.size()));
    for (int r = 0; r < count; ++r) {
        const MY_TIArrayAsVector<TPhenotype>& list = rows[r]->phenotypes.phenotypes;
        for (int i = 0; i < list.item_count; ++i) {
            // The result needs no check here, as the first pass has already refused the whole
            // table if a key could not be made.
            genotype_key(list.slots[i], key);
            table[r][column_of[key]] += static_cast<int>(list.slots[i]->count);
        }
    }
    return 1;
}

// `first` becomes row 0 and `second` row 1, the two-row shape that the pair's step expects.
int DiffInterPop::buil_all_table(Population& first, Population& second)
{
    Population* const rows[2] = {&first, &second};
    return build_haplotype_table(rows, 2);
}

int DiffInterPop::build_pheno_table(Population& first, Population& second)
{
    Population* const rows[2] = {&first, &second};
    return build_genotype_table(rows, 2);
}

int DiffInterPop::build_global_all_table()
{
    return build_haplotype_table(samples->populations.slots, samples->populations.item_count);
}

int DiffInterPop::build_global_pheno_table()
{
    return build_genotype_table(samples->populations.slots, samples->populations.item_count);
}

double DiffInterPop::swap_in_table(int* seed, int k)
{
    if (!table) return 1.0;
    // With null for the logarithms and the sum, the step leaves the accumulation of its ratio to
    // the caller.
    return static_cast<double>(kavr::chains::exchange_step<false>(table[0], columns, 2, k, seed, nullptr, nullptr));
}

double DiffInterPop::swap_in_table2(int* seed, int k)
{
    if (!table) return 1.0;
    return static_cast<double>(kavr::chains::exchange_step(table[0], columns, rows_, k, seed, nullptr, nullptr));
}

// Runs one test from building its table to storing its P value. Returning early for a length below
// 1 leaves p_value and standard_error as they were; a failed build sets the failure flag; a stop
// leaves the previous P value in place, so `stopped` must be checked before the result is used.
void DiffInterPop::run_chain(bool global)
{
    settings& s = *run_settings;
    alike = Alike::no;
    if (s.NumPermutPopDiff < 1) return;
    const Batches batches = batches_for(s.NumPermutPopDiff);
    std::unique_ptr<double[]> proportions(new (std::nothrow) double[static_cast<std::size_t>(batches.count)]);
    if (!proportions) message_log.print_message(MEMORY, "DiffInterPop::make_diff_test()", 0);

    // Genotypes are used as columns only when the phase is unknown; with known phase or haplotypic
    // data the columns are haplotypes.
    const bool genotypes = samples->profile.GenotypicData && !samples->profile.GameticPhase;
    int built = 0;
    if (global) {
        built = genotypes ? build_global_pheno_table() : build_global_all_table();
    } else {
        Population& first = *samples->populations.slots[first_sample];
        Population& second = *samples->populations.slots[second_sample];
        built = genotypes ? build_pheno_table(first, second) : buil_all_table(first, second);
    }
    if (!built) {
        failure = 1;
        p_value = -1.0;
        standard_error = 1.0;
        return;
    }
    // This copy must be taken before the first step, since the chain changes cells_ in place. It
    // is both the start of later batches and the table whose margins are judged.
    observed_ = cells_;
    alike = all_tables_alike(observed_, rows_, columns);
    const long long total = kavr::chains::table_total(observed_);
    // The logarithms are kept between tests and refilled only when too short. The global test
    // comes first and has the largest total, so the pairs usually reuse its table; if that total
    // is over the limit, smaller pairs fill their own.
    if (total > kLogTableLimit)
        ln_.clear();
    else if (static_cast<long long>(ln_.size()) < total + 2)
        kavr::chains::fill_log_table(ln_, total + 1);
    const long double* const ln = ln_.empty() ? nullptr : ln_.data();

    int seed = 1;
    long long hits = 0;
    int done = 0;
    double p = 0.0;
    double se = 0.0;
    for (int b = 0; b < batches.count; ++b) {
        // The first batch already starts from the observed table. Later ones copy it back in
        // place, which keeps the row pointers valid and matches the log ratio restarting at 0.
        if (b > 0) std::memcpy(cells_.data(), observed_.data(), cells_.size() * sizeof(int));
        // The flag is looked at only between batches, so a stop takes effect after the current
        // batch and its hits are discarded with the test.
        if (s.StopFlag) {
            free_table();
            stopped = 1;
            return;
        }
        // S: log probability of the current table relative to the observed one.
        long double log_ratio = 0.0L;
        auto steps = [&](int count) {
            return global ? chain_steps<true>(cells_.data(), rows_, columns, ln, count, &seed, &log_ratio)
                          : chain_steps<false>(cells_.data(), 2, columns, ln, count, &seed, &log_ratio);
        };
        // Every batch has its own uncounted steps, because each starts again from the observed
        // table; they still move log_ratio, so that counting begins with the right value.
        steps(s.NumDememoPopDiff);  // uncounted
        const long long batch_hits = steps(batches.size);
        done += batches.size;
        hits += batch_hits;
        // The batch's own share feeds the standard error, while p pools the hits of all batches so
        // far: 100 and 300 hits in two batches of 2000 give shares of 0.05 and 0.15 and a p of
        // 0.1.
        proportions[b] = static_cast<double>(batch_hits) / batches.size;
        p = static_cast<double>(hits) / done;
        const bool last = stops_after(proportions.get(), b, p, s.PrecProbPopDiff, global, se);
        // Progress is counted in thousands of steps, so a batch of 5000 adds 5.
        kavr::chains::add_progress(batches.size * 0.001);
        s.check_abort();
        if (last) break;
    }
    free_table();
    // The chain of a table whose every arrangement is as probable still runs, so that the tests after it draw
    // what they would, but its P of 1 says nothing of the samples.
    p_value = alike == Alike::no ? p : -1.0;
    standard_error = alike == Alike::no ? se : 1.0;
    steps_done = done;
}

void DiffInterPop::make_global_diff_test() { run_chain(true); }

void DiffInterPop::make_diff_test() { run_chain(false); }

// Writes the section in the order global test, labels, pairs, significance tables and warnings. It
// writes nothing for fewer than two samples or for recessive genotypes of unknown phase, and
// reports ERROR 59 when samples, settings or result stream are missing.
void DiffInterPop::make_all_tests()
{
    if (!samples || !run_settings || !run_settings->ResultStream) {
        message_log.print_message(ERROR, "DiffInterPop::make_all_tests()", 59);
        return;
    }
    const ProfileSettings& profile = samples->profile;
    if (profile.GenotypicData && !profile.GameticPhase && profile.RecessiveData) return;
    const int n = samples->populations.item_count;
    if (n < 2) return;
    settings& s = *run_settings;
    std::ostream& out = *s.ResultStream;
    StatusText.set("Making population differentiation test...");

    out << "\n";
    rule(out, 80, '=');
    out << "\n== Exact Test of Sample Differentiation Based on Haplotype Frequencies\n";
    rule(out, 80, '=');
    out << "\n";
    References references;
    out << "Reference: <i>" << references.reference_text_of_citation_key(my_string("Raymond_Rousset_1995")) << "</i>"
        << std::endl;
    out << "           <i>" << references.reference_text_of_citation_key(my_string("Goudet_et_al_1996")) << "</i>"
        << std::endl;

    steps_done = 0;
    make_global_diff_test();

    out << "\nList of labels for population samples used below:\n";
    rule(out, 49);
    out << "\n\nLabel  \tPopulation name\n-----  \t---------------\n";
    // Labels count from 1 while slots count from 0; names are escaped because the result page is
    // HTML.
    for (int k = 1; k <= n; ++k) out << "  " << k << "\t" << html_escape(samples->populations.slots[k - 1]->name.text) << "\n";
    out << "\n";

    out << "\n";
    rule(out, 74);
    out << "\nGlobal test of differentiation among sample:\n";
    rule(out, 44);
    out << "\n";
    out << kavr::flags_added(std::ios::fixed);
    if (stopped) {
        out << kStopLine << std::flush;
        return;
    }
    out << "\n Non-differentiation: Exact P value = " << std::setprecision(5) << p_value << " +- " << std::setw(5)
        << standard_error << "  (" << steps_done << " Markov steps done)";
    // A test that cannot tell samples apart shows P -1 with the reason: its P would be 1 whatever they hold.
    const bool genotypes = profile.GenotypicData && !profile.GameticPhase;
    // The global reason is saved here, since each pair's test overwrites `alike`.
    const Alike global_alike = alike;
    std::string alike_words;
    if (global_alike != Alike::no) {
        alike_words = "Every table of the samples' counts is as probable as the observed one, as " +
                      alike_reason(global_alike == Alike::columns, global_alike == Alike::rows, genotypes) +
                      ": the test cannot tell the samples apart, however they differ, nor any two of them; this is "
                      "indicated by a P-value of -1.";
        out << "\n " << alike_words;
    }

    out << "\n\n";
    rule(out, 74);
    out << "\nDifferentiation test between all pairs of samples:\n";
    rule(out, 50);
    out << "\n\nMarkov chain length : " << s.NumPermutPopDiff << " steps\n\nNon-differentiation exact P values :\n\n";
    // The matrix is a lower triangle without its diagonal, so the headings end at n - 1. A heading
    // step of 18 matches a cell: 10 for P, 2 for the sign and 6 for an error such as 0.0123, which
    // overruns its width of 5.
    out << std::setw(17) << 1;
    for (int k = 2; k < n; ++k) out << std::setw(18) << k;
    out << "\n";

    // Only cells with i > j are filled, while the tables below ask for both orders, so they rely
    // on TriMat giving the same value for (i, j) and (j, i).
    TriMat p_values(n);
    int alike_pairs = 0;
    bool pairs_alike_by_columns = false, pairs_alike_by_rows = false;
    for (int i = 0; i < n && !stopped; ++i) {
        if (i > 0) out << std::setw(12) << i + 1;
        for (int j = 0; j < i; ++j) {
            first_sample = i;
            second_sample = j;
            // Cleared because a test whose table cannot be built returns without setting it.
            steps_done = 0;
            make_diff_test();
            if (stopped) break;
            // A pair whose table could not be built has `alike` at `no`, so it is reported by the
            // failure message and not counted here.
            if (alike != Alike::no) ++alike_pairs;
            pairs_alike_by_columns = pairs_alike_by_columns || alike == Alike::columns;
            pairs_alike_by_rows = pairs_alike_by_rows || alike == Alike::rows;
            p_values(i, j) = p_value;
            out << std::setw(10) << std::setprecision(5) << p_value << "+-" << std::setw(5) << std::setprecision(4)
                << standard_error;
        }
        out << std::endl;
    }

    if (stopped) {
        out << kStopLine << std::flush;
    } else if (s.PrintHistoPopDiff) {
        const double level = s.SignLevelPopDiff;
        auto significant = [&](int i, int j) {
            const double v = p_values(i, j);
            // The lower bound keeps out the -1 of tests without a result. At a level of 0.05, 0.03
            // is significant, while 0.05 and -1 are not.
            return v >= 0.0 && v < level;
        };
        out << "\n\n";
        rule(out, 32);
        out << "\nTable of significant differences (significance level=" << std::setprecision(4) << level << "):\n";
        rule(out, 32);
        out << "\n\n" << std::setw(22) << 1;
        for (int k = 2; k <= n; ++k) out << std::setw(10) << k;
        out << "\n";
        for (int i = 0; i < n; ++i) {
            out << std::setw(12) << i + 1;
            for (int j = 0; j < n; ++j) out << "         " << (i == j ? ' ' : significant(i, j) ? '+' : '-');
            out << std::endl;
        }

        // A cell takes 10 characters and a bar; three samples with the opening bar fill 34
        // characters, and the rule is 35 long.
        const int width = 11 * n + 2;
        out << "\n\n";
        rule(out, 60);
        out << "\nHistogram of the number of significant different populations (significance level="
            << std::setprecision(4) << level << "):\n";
        rule(out, 60);
        out << "\n\n";
        rule(out, width);
        out << std::endl << "|";
        for (int k = 1; k <= n; ++k) out << std::setw(10) << k << "|";
        out << "\n";
        rule(out, width);
        out << std::endl << "|";
        for (int i = 0; i < n; ++i) {
            int count = 0;
            for (int j = 0; j < n; ++j)
                if (j != i && significant(i, j)) ++count;
            out << std::setw(10) << count << "|";
        }
        out << "\n";
        rule(out, width);
        out << std::endl;
    }

    // The flag is not reset between tests, so the message appears once however many tables could
    // not be built.
    if (failure) {
        out << "\nAt for one population pair the test was not possible to\n"
            << "be done. This is indicated by an absurde P-value of -1:" << std::endl;
        message_log.print_message(ERROR, "DiffInterPop::make_diff_test()", 58);
    }
    // When the global test was alike its sentence already covers the pairs: a pair's rows are rows
    // of the global table, so its totals cannot exceed the global ones.
    if (alike_pairs > 0 && global_alike == Alike::no) {
        alike_words = "For " + std::to_string(alike_pairs) + (alike_pairs == 1 ? " pair" : " pairs") +
                      " every table of the two samples' counts is as probable as the observed one, as " +
                      alike_reason(pairs_alike_by_columns, pairs_alike_by_rows, genotypes) +
                      ": the test cannot tell the two apart, however they differ; this is indicated by a P-value "
                      "of -1.";
        out << "\n" << alike_words << std::endl;
    }
    // At most one of the two explanations was written, so the log gets one warning, or none.
    if (!alike_words.empty()) log_line("\tWarning: exact test of sample differentiation: " + alike_words);
}
