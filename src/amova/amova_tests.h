// The permutation tests shared by the AMOVA designs: the rounded count and batches of one design's tests, the
// loop of one test, and what follows it (null-distribution file, P-value with its batch s.d., significance
// lines, histogram). Used by the design functions only.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>

#include "amova/amova.h"
#include "foundation/errors.h"
#include "foundation/ptr_arrays.h"
#include "settings/settings.h"

// The stream of the batch summary "amovares.sum" while it is open, else null.
std::ostream* amova_batch_stream();

// One test: what the design gives it, and what it leaves.
struct NullTest {
    int statistic = 0;                 // 0 Va, 1 Vb, 2 Vc, 3 Vd
    bool upper_tail = true;
    double observed = 0.0;
    float progress_step = 1.0f;        // added to the shared work count every 100 permutations
    const char* label = "";            // first significance line, up to its value
    const char* design_name = "";      // name of the design function in its reports
    bool log_line_end = false;         // line end between the "done" and the "Results in file" log lines
    int missing_severity = WARNING;    // of the report of a missing file name
    double* p_value_slot = nullptr;    // in the results record
    MY_TArrayAsVector<double>* record_null = nullptr;

    NullTest(int statistic_, bool upper_tail_, double observed_, float progress_step_, const char* label_,
             const char* design_name_, double* p_value_slot_, MY_TArrayAsVector<double>* record_null_)
        : statistic(statistic_), upper_tail(upper_tail_), observed(observed_), progress_step(progress_step_),
          label(label_), design_name(design_name_), p_value_slot(p_value_slot_), record_null(record_null_)
    {
    }

    long counted = 0;  // permutations on the counted side
    long equal = 0;    // permutations within 1e-10 of the observed value
    float p_value = 0.0f;
    float sd = 0.0f;
};

// The rounded count, batches and histograms of one design's tests; made once before its first test.
class TestBench {
public:
    static constexpr int kMaxClasses = 20;

    int permutations;  // n', the rounded count
    int batches;       // k
    int classes;       // c, histogram classes
    bool heading_written = false;
    std::unique_ptr<float[]> batch_counts;
    float bounds[4][kMaxClasses] = {};
    int counts[4][kMaxClasses] = {};
    std::chrono::steady_clock::time_point start;
    long elapsed_ms = 0;

    // Rounds the object's count (and stores n' in it) and writes out the distance matrix for the loops;
    // `memory_name` names the design in the report of a failed allocation.
    TestBench(Amova& amova, const char* memory_name);
    // Empties the record's null distributions of Va and the next `statistics` - 1 with room for n' values.
    void empty_record_nulls(amova_results& record, int statistics) const;
};

// Rounds a requested count (above 0): k = trunc(sqrt(count)), n' = (count div k + 1) k, in 64 bits since n'
// exceeds the count.
long long round_permutations(int requested, int& batches);

// True when the rounded count of a request (above 0) does not fit in 32 bits: the test cannot be run.
bool too_many_permutations(int requested);

// The same, with a warning in the log naming the settings key and its value; `function_name` is the reporting
// function.
bool permutations_refused(const char* key, int requested, const char* function_name);

// The same for a design's tests: the page then says they were not run, and the object's count becomes 0.
bool amova_tests_refused(Amova& amova, const char* function_name);

// Adds a test's step to the shared work count and takes over a pending stop; true when the test must end.
bool progress_and_stop(settings& s, float step);

// The loop of one test: `scheme` permutes and recounts, `value` returns the statistic of the permutation,
// `keep` stores it (false when an array could not grow). With `ahead` above 1 up to that many permutations
// are drawn before their values, their pair sums made together (Amova::permutations_ahead); the draws and the
// values stay in the order of one permutation after the other. 1, or 0 after a stop request or a failed growth
// (reported).
template <class Scheme, class Value, class Keep>
int run_permutations(Amova& amova, TestBench& bench, NullTest& test, int ahead, Scheme scheme, Value value,
                     Keep keep)
{
    settings& s = *amova.run_settings;
    for (int i = 0; i < bench.batches + 2; ++i) bench.batch_counts[i] = 0.0f;
    test.counted = 0;
    test.equal = 0;
    int b = 0;
    bench.start = std::chrono::steady_clock::now();
    struct EndDraws {
        Amova& amova;
        ~EndDraws() { amova.end_draws(); }
    } end_draws{amova};
    for (int p = 0; p < bench.permutations;) {
        const int drawn = std::min(std::max(ahead, 1), bench.permutations - p);
        if (drawn > 1) {
            amova.start_draws(drawn);
            for (int d = 0; d < drawn; ++d) {
                scheme();
                amova.record_draw(d);
            }
            amova.sum_draws();
        }
        for (int d = 0; d < drawn; ++d, ++p) {
            if (drawn > 1)
                amova.replay_draw(d);
            else
                scheme();
            ++b;
            const double x = value();
            if (std::fabs(x - test.observed) < 1e-10) {
                ++test.equal;
                bench.batch_counts[b - 1] += 1.0f;
            } else if (test.upper_tail ? x > test.observed : x < test.observed) {
                ++test.counted;
                bench.batch_counts[b - 1] += 1.0f;
            }
            if (!keep(x)) {
                message_log.print_message(ERROR, "AMOVA::..__PERMUTE", 0);
                return 0;
            }
            if (p % 100 == 0 && progress_and_stop(s, test.progress_step)) return 0;
            if (b == bench.batches) b = 0;
        }
    }
    return 1;
}

// The same with `permute` both permuting and returning the statistic, one permutation at a time.
template <class Permute, class Keep>
int run_permutations(Amova& amova, TestBench& bench, NullTest& test, Permute permute, Keep keep)
{
    return run_permutations(amova, bench, test, 1, [] {}, permute, keep);
}

// Appends to a growable array; false when it could not grow.
inline bool append_value(MY_TArrayAsVector<double>& values, double x)
{
    const int before = values.item_count;
    values.Add(x);
    return values.item_count > before;
}

// After the loop and the sort of the test's values (`values` ascending, or `configurations` by value): the
// file, the P-value and its s.d., the significance lines, the record's P-value and the histogram classes.
// 0 when the file name is missing (reported), else 1.
int finish_test(Amova& amova, TestBench& bench, NullTest& test, const MY_TArrayAsVector<double>* values,
                const MY_TIArrayAsVector<FloatsAndPops>* configurations);

// A whole test whose values are kept in `values` and in the record: the loop as run_permutations, the sort
// and finish_test.
template <class Scheme, class Value>
int run_test(Amova& amova, TestBench& bench, NullTest& test, MY_TArrayAsVector<double>& values, Scheme scheme,
             Value value, int ahead)
{
    if (!run_permutations(amova, bench, test, ahead, scheme, value, [&](double x) {
            return append_value(values, x) && append_value(*test.record_null, x);
        }))
        return 0;
    values.Sort();
    return finish_test(amova, bench, test, &values, nullptr);
}

// The same with `permute` both permuting and returning the statistic, one permutation at a time.
template <class Permute>
int run_test(Amova& amova, TestBench& bench, NullTest& test, MY_TArrayAsVector<double>& values, Permute permute)
{
    return run_test(amova, bench, test, values, [] {}, permute, 1);
}

// The histogram block of a design, its statistics in the order given, with their observed values (in a field
// of `observed_width` when it is not 0).
void print_histograms(Amova& amova, const TestBench& bench, const int* statistics, const double* observed,
                      int count, int observed_width = 0);

// Figures of the test of populations among groups that a grouping does not change. The among-groups component
// of a grouping: top - W* over the groups' sums W*, among populations W* - within, and the level below the
// populations through `lower_ssd` and `lower_df`; `units` is the size that divides the squared sums.
struct GroupingFigures {
    double units;
    double top;
    double within;
    double lower_ssd;
    int lower_df;
    double squares;      // sum of the populations' squared sizes
    bool ratio_form;     // (n'/n - 1) lower / (df n''), else (n' - n) lower / (n n'' df)
};

// The test of populations among groups: whole populations change groups, the pair sums of the observed data
// are reused. Writes the configurations into the Va file. 1, or 0 as run_permutations and finish_test.
int test_populations_among_groups(Amova& amova, TestBench& bench, NullTest& test, const GroupingFigures& f);

// Result text shared by the designs.
// A population name right-aligned in `width`, escaped for the page and padded by its length as read.
void write_name_cell(std::ostream& out, const my_string& name, int width);
// The width of the name column of the population tables: the longest name of the structure plus 2, at least 10.
int population_name_width(const Amova& amova);
// One component row of the table: its label lines, d.f. width, figures, the component's name, and what follows
// the percentage.
struct TableRow {
    const char* label;
    int df_width;
    int df;
    double ssd;
    double component;
    const char* name;
    const char* after;
};
struct IndexLine {
    const char* label;
    double value;
};
// The table from its first rule to its last: the rows, the total, then `heading` (when not null) and the
// fixation indices. Percentages are 100 x / total, or x / total x 100 with `percent_last`.
void write_amova_table(std::ostream& out, std::initializer_list<TableRow> rows, int total_df, double ssd_total,
                       double total, bool total_was_zero, bool percent_last, const char* heading,
                       std::initializer_list<IndexLine> indices);
// The first part of a design's batch-summary row: four d.f., four components, four fixation indices.
void write_batch_fields(std::ostream& batch, std::initializer_list<int> dfs, std::initializer_list<double> values);
extern const std::string kTableRule;

// Adds fixed notation to a stream's flags (general notation where scientific is set already).
std::ostream& add_fixed(std::ostream& os);
