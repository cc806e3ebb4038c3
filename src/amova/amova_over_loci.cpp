// The printers of the locus-by-locus AMOVA (Project::AMOVA_table): the per-locus table, the population-specific
// indices per locus, and the AMOVA over loci with its bootstrap over loci and its permutation tests built from
// the per-locus null distributions. Every layout is one entry of the design table below, chosen by the results
// code of the first record.
#include <cmath>
#include <iomanip>
#include <memory>
#include <new>
#include <vector>

#include "amova/amova_over_loci.h"
#include "amova/amova_tests.h"
#include "foundation/errors.h"
#include "foundation/random.h"
#include "output/result_pages.h"
#include "output/sum_stat.h"

namespace {

// The fixation indices in record order.
enum Index { kFST, kFSC, kFCT, kFIT, kFIS };
// The position in this array is the Index value, so the names must stay in the order of the enum.
const char* const kIndexNames[5] = {"FST", "FSC", "FCT", "FIT", "FIS"};
const char* const kComponentNames[4] = {"Va", "Vb", "Vc", "Vd"};

struct IndexLine {
    Index index;
    const char* label;
};

// One permutation test: the design row of the tested component, its tail, and the index whose P-value it gives
// in the per-locus table.
struct TestLine {
    // Picks both the null distribution, through null_distribution, and the observed average
    // component that the permuted values are compared with.
    int row;
    // True counts permuted values above the observed one, false those below it. The wording of the
    // label has to state the same direction, since nothing derives one from the other.
    bool upper;
    const char* label;
    Index index;
};

// Everything the printers need to know of one results code.
struct Design {
    // Also bounds the loops over level_labels, ssd_level, row_labels and ssd_width. Entries past
    // it are null or zero from the aggregate initialisation and must not be printed.
    int rows;                        // levels of the design, from the top
    const char* level_labels[4];     // first header line of the per-locus table
    // Needed because a level's SSD can lie in another record row than its component and degrees of
    // freedom: under code 1, level 0 takes its component from row 0 but its SSD from row 1.
    int ssd_level[4];                // record row holding each level's SSD
    int locus_index_count;
    Index locus_indices[4];          // per-locus columns
    const char* row_labels[4];       // rows of the table over loci
    // The width counts from the end of the label's last line: " populations" has 12 characters and
    // takes 20, " groups" has 7 and takes 25, and both end at column 32. A changed label needs a
    // changed width.
    int ssd_width[4];                // puts every SSD of that table in column 32
    int block_count;
    // An index left out here is neither printed in the table over loci nor handed to the
    // collector, even if fixation_indices computes it.
    IndexLine block[4];              // indices block, also the order of the collector's values
    int test_count;
    // The order is that of the printed tests, and TestCounts arrays run parallel to it.
    TestLine tests[4];
    int bootstrap_count;
    // Sets the order in which the percentile lists are printed, which need not be that of the
    // indices block.
    Index bootstrapped[4];
};

// The row labels carry their own line breaks. Only the text after the last break shares a line
// with the figures, so that part alone decides the matching ssd_width.
const char* const kAmongPops = " Among\n populations";
const char* const kAmongGroups = " Among\n groups";
const char* const kPopsWithinGroups = "\n\n Among\n populations\n within\n groups";
const char* const kWithinPops = "\n\n Within\n populations";
const char* const kTestVaFST = "Va and FST : P(rand. value > obs. value)  = ";
const char* const kTestVcFST = "Vc and FST : P(rand. value < obs. value)  = ";
const char* const kTestVbFSC = "Vb and FSC : P(rand. value > obs. value)  = ";
const char* const kTestVaFCT = "Va and FCT : P(rand. value > obs. value)  = ";

// The entry for a code sits at code - 1, and the values are matched to the fields of Design by
// position. Reordering the fields or the entries without the other silently changes layouts, and
// each count must agree with the list that follows it.
const Design kDesigns[7] = {
    // 1: one group of populations, gene copies
    {2, {"Among populations:", "Within populations:"}, {1, 2}, 1, {kFST},
     {kAmongPops, kWithinPops}, {20, 20}, 1, {{kFST, "       FST : "}},
     1, {{0, true, kTestVaFST, kFST}}, 1, {kFST}},
    // 2: one group of populations, individuals
    {3, {"Among populations:", "Among Individuals:", "Within Individuals:"}, {1, 2, 3}, 3, {kFIS, kFST, kFIT},
     {kAmongPops, "\n\n Among\n individuals\n within\n populations", "\n\n Within\n individuals"}, {20, 20, 20},
     3, {{kFIS, "      FIS : "}, {kFST, "      FST : "}, {kFIT, "      FIT : "}},
     3,
     {{1, true, "Vb and FIS : P(rand. value > obs. value)  = ", kFIS},
      {0, true, kTestVaFST, kFST},
      {2, false, "Vc and FIT : P(rand. value < obs. value)  = ", kFIT}},
     3, {kFIT, kFST, kFIS}},
    // 3: groups, gene copies
    {3, {"Among Groups:", "Among Population:", "Within Populations:"}, {0, 1, 2}, 3, {kFSC, kFST, kFCT},
     {kAmongGroups, kPopsWithinGroups, kWithinPops}, {25, 25, 20},
     3, {{kFSC, "      FSC : "}, {kFST, "      FST : "}, {kFCT, "      FCT : "}},
     3, {{2, false, kTestVcFST, kFST}, {1, true, kTestVbFSC, kFSC}, {0, true, kTestVaFCT, kFCT}},
     3, {kFCT, kFST, kFSC}},
    // 4: groups, individuals
    {4, {"Among Groups:", "Among Population:", "Within Populations:", "Within Individuals:"}, {0, 1, 2, 3}, 4,
     {kFIS, kFSC, kFCT, kFIT},
     {kAmongGroups, kPopsWithinGroups, "\n\n Among\n individuals\n within\n populations", "\n Within\n individuals"},
     {25, 25, 20, 20},
     4, {{kFIS, "      FIS : "}, {kFSC, "      FSC : "}, {kFCT, "      FCT : "}, {kFIT, "      FIT : "}},
     4,
     {{3, false, "Vd and FIT : P(rand. value < obs. value)  = ", kFIT},
      {2, true, "Vc and FIS:  P(rand. value > obs. value)  = ", kFIS},
      {1, true, kTestVbFSC, kFSC},
      {0, true, kTestVaFCT, kFCT}},
     4, {kFCT, kFIT, kFIS, kFSC}},
    // 5: groups, genotypes of unknown phase: as 3, another order of the indices block
    {3, {"Among Groups:", "Among Population:", "Within Populations:"}, {0, 1, 2}, 3, {kFSC, kFST, kFCT},
     {kAmongGroups, kPopsWithinGroups, kWithinPops}, {25, 25, 20},
     3, {{kFST, "      FST : "}, {kFSC, "      FSC : "}, {kFCT, "      FCT : "}},
     3, {{2, false, kTestVcFST, kFST}, {1, true, kTestVbFSC, kFSC}, {0, true, kTestVaFCT, kFCT}},
     3, {kFCT, kFST, kFSC}},
    // 6: one population of individuals
    {2, {"Among Individuals:", "Within Individuals:"}, {2, 3}, 1, {kFIS},
     {" Among\n individuals", "\n Within\n individuals"}, {20, 20}, 1, {{kFIS, "       FIS : "}},
     1, {{0, true, "\nVa and FIS : P(rand. value > obs. value)  = ", kFIS}}, 1, {kFIS}},
    // 7: one group of populations, genotypes of unknown phase
    {2, {"Among Populations:", "Within Populations:"}, {1, 2}, 1, {kFST},
     {kAmongPops, kWithinPops}, {20, 20}, 1, {{kFST, "       FST : "}},
     1, {{0, true, kTestVaFST, kFST}}, 1, {kFST}},
};

// The layout of the per-locus tables: codes 8 and 9, which compute nothing, take those of 5 and 7.
const Design* locus_table_design(int code)
{
    // Code 8 becomes 5 and so reads kDesigns[4]; code 9 becomes 7 and reads kDesigns[6]. Any code
    // still outside 1 to 7 gives null, which callers have to check.
    if (code == 8) code = 5;
    if (code == 9) code = 7;
    return code >= 1 && code <= 7 ? &kDesigns[code - 1] : nullptr;
}

// Codes 8 and 9 are not remapped here, so they give null like an unknown code. That is why
// print_table tests for them before it calls sum_over_loci.
const Design* global_design(int code) { return code >= 1 && code <= 7 ? &kDesigns[code - 1] : nullptr; }

double record_index(const amova_results& r, Index i)
{
    // The array is indexed by Index, so its order has to follow the enum, as in record_p_value.
    const double values[5] = {r.FST, r.FSC, r.FCT, r.FIT, r.FIS};
    return values[i];
}

double record_p_value(const amova_results& r, Index i)
{
    const double values[5] = {r.P_FST, r.P_FSC, r.P_FCT, r.P_FIT, r.P_FIS};
    return values[i];
}

const MY_TArrayAsVector<double>& null_distribution(const amova_results& r, int row)
{
    // Row 0 is null_Va and row 3 is null_Vd; other rows are out of bounds and not checked. The
    // reference returned points into the record, so it lasts no longer than the record does.
    const MY_TArrayAsVector<double>* nulls[4] = {&r.null_Va, &r.null_Vb, &r.null_Vc, &r.null_Vd};
    return *nulls[row];
}

// A total component at or below this, negative totals included, counts as no variance. Such loci
// are left out of the per-locus table and of the common permutation count, but still enter the
// sums and the divisor of the averages over loci.
constexpr double kNoVariance = 1e-17;

bool has_variance(const amova_results& r) { return r.total.component > kNoVariance; }

// Whether the test that gives index i its P-value ran at the locus: with no permutation (none requested, or a
// count refused) the record holds no null value and its P-value 0 is no result.
bool locus_tested(const amova_results& r, const Design& design, Index i)
{
    // The index is traced back to the component its test permutes: under code 2, FIS belongs to
    // the test of row 1, so null_Vb decides. An index without a test in the design counts as not
    // tested.
    for (int t = 0; t < design.test_count; ++t)
        if (design.tests[t].index == i) return null_distribution(r, design.tests[t].row).item_count > 0;
    return false;
}

// Only an exact zero denominator is caught; a tiny or negative one is divided by as it is.
double ratio(double numerator, double denominator) { return denominator != 0.0 ? numerator / denominator : 0.0; }

// The design's fixation indices from summed components a..d and total t, by Index; the others 0. In a bootstrap
// replicate a zero total makes every index 0, and the FIS of one population divides by the total.
void fixation_indices(int code, const double (&v)[4], double t, bool replicate, double (&out)[5])
{
    for (double& x : out) x = 0.0;
    // Without this return a replicate with a zero total could still get a nonzero FSC or FIS,
    // because those divide by partial sums and not by t.
    if (replicate && t == 0.0) return;
    const double a = v[0], b = v[1], c = v[2], d = v[3];
    switch (code) {
    case 1:
    case 7:
        out[kFST] = ratio(a, t);
        break;
    case 2:
        out[kFST] = ratio(a, t);
        out[kFIT] = ratio(a + b, t);
        out[kFIS] = ratio(b, b + c);
        break;
    // With a = 1, b = 2, c = 7 and t = 10, FCT is 0.1, FST is 0.3 and FSC is 2/9, about 0.222.
    // These satisfy (1 - FST) = (1 - FSC)(1 - FCT): 0.7 on both sides.
    case 3:
    case 5:
        out[kFCT] = ratio(a, t);
        out[kFST] = ratio(a + b, t);
        out[kFSC] = ratio(b, b + c);
        break;
    // Each index divides by the components from its own level downwards: with a to d = 1, 2, 3, 4
    // and t = 10, FCT is 0.1, FSC is 2/9, FIS is 3/7 and FIT is 0.6.
    case 4:
        out[kFCT] = ratio(a, t);
        out[kFSC] = ratio(b, b + c + d);
        out[kFIS] = ratio(c, c + d);
        out[kFIT] = ratio(a + b + c, t);
        break;
    case 6:
        // The two forms agree as long as the summed total equals a + b.
        out[kFIS] = replicate ? ratio(a, t) : ratio(a, a + b);
        break;
    }
}

// Leaves the precision alone, so callers set it themselves afterwards.
void set_fixed_layout(std::ostream& out)
{
    out.setf(std::ios::right, std::ios::adjustfield);
    out.setf(std::ios::showpoint);
    add_fixed(out);
}

const char* const kTableRuleOverLoci = "------------------------------------------------------------------------\n";

// Work arrays of print_table; running out of memory is the MEMORY report that ends the computation.
template <class T>
std::unique_ptr<T[]> work_array(std::size_t n)
{
    // The nothrow form yields null where plain new would throw, so that a failure reaches the
    // message log. Elements of type int or double are left uninitialised, and the user of the
    // array has to fill it before reading. A size of zero still allocates one element.
    std::unique_ptr<T[]> a(new (std::nothrow) T[n == 0 ? 1 : n]);
    if (!a) message_log.print_message(MEMORY, " Project::AMOVA_table::print_table()", 0);
    return a;
}

// A locus's components of the design rows and its total, side by side for the bootstrap's draws.
struct LocusComponents {
    double v[4];
    double total;
};

// The positions in kPercentiles are worked out for this number, so the two must change together.
constexpr int kBootstraps = 20000;
struct Percentile {
    const char* label;
    int position;
};
// Each position is the fraction times 20000, used as a zero-based index into the sorted values:
// 2.5 % gives 0.025 * 20000 = 500 and 97.5 % gives 19500.
const Percentile kPercentiles[17] = {
    {" 0.05 %    : ", 10},    {" 0.1 %     : ", 20},    {" 0.25 %    : ", 50},    {" 0.5 %     : ", 100},
    {" 1 %       : ", 200},   {" 2.5 %     : ", 500},   {" 5 %       : ", 1000},  {" 10 %      : ", 2000},
    {" 50 %      : ", 10000}, {" 90 %      : ", 18000}, {" 95 %      : ", 19000}, {" 97.5 %    : ", 19500},
    {" 99 %      : ", 19800}, {" 99.5 %    : ", 19900}, {" 99.75 %   : ", 19950}, {" 99.9 %    : ", 19980},
    {" 99.95 %   : ", 19990},
};

// Resamples whole loci and recomputes the indices from the summed components of each sample, as
// sum_over_loci does for the observed ones. The caller supplies loci and drawn with n entries
// each; drawn is scratch space overwritten by every replicate.
void print_bootstrap(std::ostream& out, settings& run_settings, int code, const Design& design,
                     const LocusComponents* loci, int* drawn, int n)
{
    add_comp_sum_link(2, run_settings, my_string("bootstrap"), my_string("F-stat bootstraps"));
    std::vector<std::unique_ptr<MY_TArrayAsVector<double>>> values;
    for (int k = 0; k < design.bootstrap_count; ++k)
        values.push_back(std::make_unique<MY_TArrayAsVector<double>>(kBootstraps, 0));

    for (int replicate = 0; replicate < kBootstraps; ++replicate) {
        // The draws index loci directly, so they must lie in 0 to n - 1. One set serves all
        // indices of the replicate. A locus drawn repeatedly counts each time: with the draws 2,
        // 2, 0, 5, 1, 2 locus 2 enters the sums three times.
        fill_random_ints(drawn, n);
        double sums[4] = {0.0, 0.0, 0.0, 0.0};
        double total = 0.0;
        for (int i = 0; i < n; ++i) {
            const LocusComponents& l = loci[drawn[i]];
            for (int k = 0; k < design.rows; ++k) sums[k] += l.v[k];
            total += l.total;
        }
        double indices[5];
        fixation_indices(code, sums, total, true, indices);
        // Each index has its own list, filled once per replicate, so every list ends with
        // kBootstraps values, which the percentile positions rely on.
        for (int k = 0; k < design.bootstrap_count; ++k) values[k]->Add(indices[design.bootstrapped[k]]);
    }

    for (int k = 0; k < design.bootstrap_count; ++k) {
        MY_TArrayAsVector<double>& sorted = *values[k];
        // The percentiles are read by position, so the sort has to come before the loop that
        // prints them.
        sorted.Sort();
        out << "\n" << kIndexNames[design.bootstrapped[k]] << " bootstrap percentile values (over " << kBootstraps
            << " bootstraps)"
            << "\n-------------------------------------------------------\n\n";
        set_fixed_layout(out);
        out << std::setprecision(5);
        for (const Percentile& p : kPercentiles) out << p.label << sorted[p.position] << "\n";
        out << "\n" << std::endl;
    }
}

// Counts of one permutation test over loci.
struct TestCounts {
    // Permuted values strictly past the observed one in the tested tail.
    int beyond = 0;
    // Permuted values within the tolerance of the observed one that were not already counted as
    // beyond.
    int equal = 0;
};

// The permutations that every locus with variance made for every tested component: a stopped or failed locus
// holds fewer, and the averages beyond its last value would miss it.
int common_permutations(const MY_TIArrayAsVector<amova_results>& records, const Design& design)
{
    // The value -1 means that no locus with variance has been seen yet. It is kept apart from 0,
    // which is a real count and then stays the minimum.
    int p = -1;
    for (int r = 0; r < records.item_count; ++r) {
        // A locus without variance may hold no null values, and counting it would pull the result
        // down to 0 for the whole table.
        if (!has_variance(*records[r])) continue;
        for (int t = 0; t < design.test_count; ++t) {
            // Takes the minimum over loci and tests: with 1000, 1000 and 400 values the result is
            // 400, and the later values of the longer lists go unused.
            const int made = null_distribution(*records[r], design.tests[t].row).item_count;
            if (p < 0 || made < p) p = made;
        }
    }
    return p < 0 ? 0 : p;
}

// The i-th permuted value of a test is the average over all n loci of the loci's i-th values, summed in table
// order: loci outer, one running sum per permutation.
void count_permutations(const MY_TIArrayAsVector<amova_results>& records, const Design& design, int p,
                        const double* observed, double tolerance, double* sums, TestCounts* counts)
{
    // Counts every locus, including those without variance, because the observed averages from
    // sum_over_loci are divided by the same number. A different divisor here would shift the
    // permuted values against the observed one.
    const double n = records.item_count;
    for (int t = 0; t < design.test_count; ++t) {
        const TestLine& test = design.tests[t];
        // The buffer arrives uninitialised and is reused by each test, so it has to be cleared
        // here.
        for (int i = 0; i < p; ++i) sums[i] = 0.0;
        for (int r = 0; r < records.item_count; ++r) {
            const MY_TArrayAsVector<double>& nulls = null_distribution(*records[r], test.row);
            // The value p was taken from loci with variance only, so a locus without variance may
            // hold fewer. It then adds what it has, and the rest counts as zero.
            const int used = nulls.item_count < p ? nulls.item_count : p;
            for (int i = 0; i < used; ++i) sums[i] += nulls.slots[i];
        }
        const double x = observed[test.row];
        for (int i = 0; i < p; ++i) {
            const double permuted = sums[i] / n;
            // The tail comparison comes first, so no permutation is counted twice. With an upper
            // tail, an observed 0.5 and a tolerance of 0.01, a permuted 0.505 is beyond, 0.495 is
            // equal and 0.48 is neither.
            if (test.upper ? permuted > x : permuted < x)
                ++counts[t].beyond;
            else if (std::abs(permuted - x) < tolerance)
                ++counts[t].equal;
        }
    }
}

void print_significance(std::ostream& out, int code, const Design& design, int p, const TestCounts* counts)
{
    // Besides reporting the case, this return keeps the proportions below from dividing by zero.
    // It is also reached when one locus with variance has no null values for a tested component.
    if (p == 0) {
        out << "\nNo permutations were done and significance levels cannot be reported\n" << std::endl;
        return;
    }
    out << "\n------------------"
        << "\nSignificance tests (" << p << " permutations)"
        << (code == 6 ? "\n------------------\n" : "\n------------------\n\n");
    // Held as a double so that the integer counts are not divided as integers, which would give 0
    // for nearly every proportion.
    const double permutations = p;
    // The P-value adds the two proportions: with 1000 permutations, 12 beyond and 3 equal, the
    // lines show 0.012, 0.003 and 0.015.
    for (int t = 0; t < design.test_count; ++t) {
        set_fixed_layout(out);
        out << std::setprecision(5);
        out << design.tests[t].label << std::setw(8) << counts[t].beyond / permutations
            << "\n             P(rand. value = obs. value)  = " << std::setw(8) << counts[t].equal / permutations
            << "\n                                  P-value = " << std::setw(8)
            << (counts[t].beyond + counts[t].equal) / permutations;
        if (t + 1 < design.test_count)
            out << std::endl << std::endl;
        else
            out << "\n\n";
    }
}

// Where each index goes in the collector, by Index.
struct CollectorSlot {
    // Pointers to members let one loop set the flag and the value of whichever index the design
    // names.
    bool TSumStat::*has;
    double TSumStat::*value;
};
// Indexed by Index, so the entries must keep the order of the enum.
const CollectorSlot kCollectorSlots[5] = {{&TSumStat::has_FST, &TSumStat::FST},
                                          {&TSumStat::has_FSC, &TSumStat::FSC},
                                          {&TSumStat::has_FCT, &TSumStat::FCT},
                                          {&TSumStat::has_FIT, &TSumStat::FIT},
                                          {&TSumStat::has_FIS, &TSumStat::FIS}};

// The indices of the indices block, in its order. Code 7 publishes its FST as code 1 does.
void publish_indices(const Design& design, const double (&indices)[5])
{
    TSumStat& c = summary_statistics;
    // Nothing is written unless the collector asks for global F-statistics. When it does, only the
    // indices of the block are set, and the flags of the others stay as they were.
    if (!c.GLOBAL_FSTAT) return;
    for (int k = 0; k < design.block_count; ++k) {
        const CollectorSlot& slot = kCollectorSlots[design.block[k].index];
        c.*slot.has = true;
        c.*slot.value = indices[design.block[k].index];
    }
}

}  // namespace

void Project::AMOVA_table::print_header(std::ostream& out) const
{
    if (records.item_count == 0) return;
    // The first record's code decides for the whole table, so all records are expected to share
    // one design.
    const Design* design = locus_table_design(records[0]->results_code);
    out.setf(std::ios::right, std::ios::adjustfield);
    if (!design) {
        out << "Invalid AMOVA case" << std::endl;
        return;
    }
    const int w = column_width;
    for (int k = 0; k < design->rows; ++k)
        out << std::setw(k == 0 ? w + 10 : 3 * w + 10) << design->level_labels[k];
    out << std::setw(2 * w + 20) << "Fixation indices:" << std::endl;
    out << std::setw(7) << "Locus";
    // Each level takes 3 * column_width + 7 characters here, the same widths that print_locus_rows
    // uses. The two must change together or the figures leave their headings.
    for (int k = 0; k < design->rows; ++k)
        out << std::setw(w) << "SSD" << std::setw(7) << "d.f." << std::setw(w) << kComponentNames[k] << std::setw(w)
            << "% variation";
    for (int k = 0; k < design->locus_index_count; ++k)
        out << std::setw(10) << kIndexNames[design->locus_indices[k]] << std::setw(10) << "P-value";
    out << std::endl;
}

void Project::AMOVA_table::print_locus_rows(std::ostream& out) const
{
    if (records.item_count == 0) return;
    const Design* design = locus_table_design(records[0]->results_code);
    const int w = column_width;
    for (int r = 0; r < records.item_count; ++r) {
        const amova_results& record = *records[r];
        // Also keeps the percentages below from being divided by a zero total.
        if (!has_variance(record)) continue;
        if (!design) {
            out << "Invalid AMOVA case" << std::endl;
            continue;
        }
        set_fixed_layout(out);
        // The stored locus index counts from 0, the printed one from 1.
        out << std::setprecision(5) << std::setw(7) << record.locus_index + 1;
        for (int k = 0; k < design->rows; ++k) {
            const amova_row& row = record.rows[k];
            // Only the SSD goes through ssd_level; the degrees of freedom and the component come
            // from row k itself.
            out << std::setw(w) << record.rows[design->ssd_level[k]].ssd << std::setw(7) << row.df << std::setw(w)
                << row.component << std::setw(w) << row.component / record.total.component * 100;
        }
        for (int k = 0; k < design->locus_index_count; ++k) {
            const Index i = design->locus_indices[k];
            // The second width is set before the choice, so it applies to either the P-value or
            // the "N.A." and keeps the column in place.
            out << std::setw(10) << record_index(record, i) << std::setw(10);
            if (locus_tested(record, *design, i))
                out << record_p_value(record, i);
            else
                out << "N.A.";
        }
        out << std::endl;
    }
}

void Project::AMOVA_table::print_pop_specific_FST(std::ostream& out, int width, bool relative) const
{
    if (records.item_count == 0) return;
    // The number of populations is the degrees of freedom of row 0 plus one, 4 giving 5, which
    // holds only where row 0 is the level among populations. The first record's number is used for
    // every locus.
    const int populations = records[0]->rows[0].df + 1;
    for (int r = 0; r < records.item_count; ++r) {
        const amova_results& record = *records[r];
        // Looks at the total SSD and not at the total component, so a locus missing from the
        // per-locus table can still appear here. The negated form also skips a total that is not a
        // number.
        if (!(record.total.ssd > 0.0)) continue;
        out.setf(std::ios::right, std::ios::adjustfield);
        out << std::setw(7) << record.locus_index + 1 << std::setw(14) << std::setprecision(5) << record.FST;
        // Relative values divide by the locus FST, so when that is 0 the row ends after the FST
        // column.
        if (!relative || record.FST != 0.0) {
            for (int j = 0; j < populations; ++j) {
                const double value = record.pop_specific_FST[j];
                out.setf(std::ios::right, std::ios::adjustfield);
                // The relative form is the deviation from the locus value in percent: 0.12 against
                // an FST of 0.10 prints as 20.
                if (relative)
                    out << std::setw(width) << std::setprecision(3) << (value - record.FST) * 100 / record.FST;
                else
                    out << std::setw(width) << std::setprecision(5) << value;
            }
        }
        out << "\n";
    }
}

void Project::AMOVA_table::print_pop_specific_FIS(std::ostream& out, int width, bool relative) const
{
    if (records.item_count == 0) return;
    // The number of columns comes from the first record's own array, not from degrees of freedom
    // as for FST, and every record is read up to that number.
    const int populations = records[0]->pop_specific_FIS.item_count;
    for (int r = 0; r < records.item_count; ++r) {
        const amova_results& record = *records[r];
        if (!(record.total.ssd > 0.0)) continue;
        out.setf(std::ios::right, std::ios::adjustfield);
        out << std::setw(7) << record.locus_index + 1 << std::setw(14) << std::setprecision(5) << record.FIS;
        for (int j = 0; j < populations; ++j) {
            const double value = record.pop_specific_FIS[j];
            out.setf(std::ios::right, std::ios::adjustfield);
            // Values at or below Amova::kNoFIS mark a population without an FIS, and they must be
            // caught before the arithmetic below treats them as numbers. A relative table with a
            // locus FIS of 0 fills its columns with "N.A." too, which avoids the division.
            if (value <= Amova::kNoFIS || (relative && record.FIS == 0.0))
                out << std::setw(width) << "N.A.";
            else if (relative)
                out << std::setw(width) << std::setprecision(3) << (value - record.FIS) * 100 / record.FIS;
            else
                out << std::setw(width) << std::setprecision(5) << value;
        }
        out << "\n";
    }
}

// Returns false for an empty table or a code without a design over loci, 8 and 9 included, and
// then leaves figures untouched. All loci are summed, also those without variance.
bool sum_over_loci(const Project::AMOVA_table& table, amova_over_loci& figures)
{
    const MY_TIArrayAsVector<amova_results>& records = table.records;
    if (records.item_count == 0) return false;
    const int code = records[0]->results_code;
    const Design* design = global_design(code);
    if (!design) return false;
    amova_over_loci f;
    f.loci = records.item_count;
    f.rows = design->rows;
    for (int r = 0; r < f.loci; ++r) {
        const amova_results& record = *records[r];
        for (int k = 0; k < design->rows; ++k) {
            f.components[k] += record.rows[k].component;
            // The SSDs are stored under the record row and the components under the design row, so
            // readers of f.ssd must go through ssd_level as well.
            f.ssd[design->ssd_level[k]] += record.rows[design->ssd_level[k]].ssd;
        }
        f.total += record.total.component;
        f.ssd_total += record.total.ssd;
    }
    // The indices are ratios of sums, which weights loci by their variance: with a = 1, t = 2 at
    // one locus and a = 1, t = 18 at another, FST is 2/20 = 0.1, not the mean of 0.5 and 0.056.
    fixation_indices(code, f.components, f.total, false, f.indices);
    const double loci = f.loci;
    // These averages are the observed values that count_permutations compares with its permuted
    // averages.
    for (int k = 0; k < design->rows; ++k) f.averages[k] = f.components[k] / loci;
    f.average_total = f.total / loci;
    for (int k = 0; k < design->rows; ++k)
        f.percentages[k] = f.total != 0.0 ? f.averages[k] * loci / f.total * 100 : 0.0;
    figures = f;
    return true;
}

void Project::AMOVA_table::print_table(std::ostream& out, settings& run_settings) const
{
    if (records.item_count == 0) return;
    const int n = records.item_count;
    std::unique_ptr<int[]> drawn = work_array<int>(static_cast<std::size_t>(n));

    out << "\n===================================================="
        << "\nGlobal AMOVA results as a weighted average over loci"
        << "\n====================================================\n"
        << "\n----------------------------------------------------"
        << "\nAMOVA design and results (average over " << n << " loci):"
        << "\n----------------------------------------------------\n\n"
        << kTableRuleOverLoci
        << " Source of               Sum of           Variance            Percentage\n"
        << " variation               squares          components          variation\n"
        << kTableRuleOverLoci;

    const int code = records[0]->results_code;
    // For these codes the output ends with the column headings. The test must precede
    // sum_over_loci, whose false would otherwise print the invalid case message.
    if (code == 8 || code == 9) return;
    amova_over_loci f;
    if (!sum_over_loci(*this, f)) {
        out << "Invalid AMOVA case" << std::endl;
        return;
    }
    // The pointer cannot be null here, because sum_over_loci returns true only when global_design
    // found an entry.
    const Design& design = *global_design(code);

    const int p = common_permutations(records, design);
    // Starts at zero through the member initialisers and has room for four tests, the size of
    // Design::tests.
    TestCounts counts[4];
    if (p > 0) {
        std::unique_ptr<double[]> sums = work_array<double>(static_cast<std::size_t>(p));
        count_permutations(records, design, p, f.averages, tolerance, sums.get(), counts);
    }

    const double loci = n;
    set_fixed_layout(out);
    // The variance column shows the average times the number of loci, which is the summed
    // component.
    for (int k = 0; k < design.rows; ++k)
        out << design.row_labels[k] << std::setw(design.ssd_width[k]) << std::setprecision(3)
            << f.ssd[design.ssd_level[k]] << std::setw(20) << std::setprecision(5) << f.averages[k] * loci
            << std::setw(20) << f.percentages[k];
    out << "\n" << kTableRuleOverLoci << " Total" << std::setw(26) << std::setprecision(3) << f.ssd_total
        << std::setw(20) << std::setprecision(5) << f.average_total * loci << "\n" << kTableRuleOverLoci;

    out << "\n\nAverage F-Statistics over all loci\n Fixation Indices\n";
    for (int k = 0; k < design.block_count; ++k)
        out << design.block[k].label << std::setw(12) << f.indices[design.block[k].index] << "\n";
    // Runs whether or not a bootstrap follows, so the collector gets its values for tables with
    // few loci too.
    publish_indices(design, f.indices);

    // With fewer than 6 loci no bootstrap is made, and the output goes straight on to the
    // significance tests.
    if (n >= 6) {
        std::unique_ptr<LocusComponents[]> loci_components = work_array<LocusComponents>(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) {
            LocusComponents& l = loci_components[r];
            // Copies all four rows whatever the design; print_bootstrap adds up only the first
            // design.rows of them.
            for (int k = 0; k < 4; ++k) l.v[k] = records[r]->rows[k].component;
            l.total = records[r]->total.component;
        }
        print_bootstrap(out, run_settings, code, design, loci_components.get(), drawn.get(), n);
    }
    // The counts were made before the bootstrap; only their printing comes after it.
    print_significance(out, code, design, p, counts);
}
