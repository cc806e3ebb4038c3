// The permutation tests shared by the AMOVA designs: the rounded count and batches of one design's tests, the
// loop of one test, and what follows it (null-distribution file, P-value with its batch s.d., significance
// lines, histogram). Used by the design functions only.
#pragma once

#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>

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

    // Rounds the object's count (and stores n' in it); `memory_name` names the design in the report of a
    // failed allocation.
    TestBench(Amova& amova, const char* memory_name);
};

// Rounds a requested count: k = trunc(sqrt(count)), n' = (count div k + 1) k.
void round_permutations(int requested, int& rounded, int& batches);

// Adds a test's step to the shared work count and takes over a pending stop; true when the test must end.
bool progress_and_stop(settings& s, float step);

// The loop of one test: `permute` permutes, recounts and returns the statistic, `keep` stores it (false when an
// array could not grow). 1, or 0 after a stop request or a failed growth (reported).
template <class Permute, class Keep>
int run_permutations(Amova& amova, TestBench& bench, NullTest& test, Permute permute, Keep keep)
{
    settings& s = *amova.run_settings;
    for (int i = 0; i < bench.batches + 2; ++i) bench.batch_counts[i] = 0.0f;
    test.counted = 0;
    test.equal = 0;
    int b = 0;
    bench.start = std::chrono::steady_clock::now();
    for (int p = 0; p < bench.permutations; ++p) {
        ++b;
        const double x = permute();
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
    return 1;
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

// The histogram block of a design, its statistics in the order given, with their observed values.
void print_histograms(Amova& amova, const TestBench& bench, const int* statistics, const double* observed,
                      int count);

// Adds fixed notation to a stream's flags (general notation where scientific is set already).
std::ostream& add_fixed(std::ostream& os);
