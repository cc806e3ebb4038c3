// Whole AMOVAs of fixture projects through the engine's constructor, compared with golden texts: the result
// text from the banner to the histogram, "amovares.sum", the null-distribution files, the log and the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/amova_run.h"
#include "support/golden.h"

namespace {

// Runs a project under test settings and checks what comes back in two ways. For the golden cases,
// the settings are merged with the common ones, the run's outputs are joined into one marked text,
// and that text must equal the golden file named after the case. The histogram test instead parses
// the printed block back into counts and compares them with the null distributions held in the
// record of the same run. Both go through tested_settings and run_amova, and each run starts with
// its own options and record.
const std::string kData = KAVR_TEST_DATA;
const std::string kAmovaData = kData + "/amova/";
// Leads out of the test data directory into the examples, so moving either directory breaks the
// cases built on this project.
const std::string kExample = kData + "/../../examples/two_regions.kzp";
const std::string kIndividuals = "IncludeIndividualLevel=1\n";

// The settings of every case; a case's own lines replace the keys they name.
std::string tested_settings(const std::string& changes)
{
    // A map keeps one value per key and writes the keys out sorted, so a case may list its lines
    // in any order. "NumPermutationsAMOVA=100" replaces the 20 here, and the text still ends with
    // TaskNumber=512. Empty changes leave these five settings as they are.
    std::map<std::string, std::string> keys = {{"TaskNumber", "512"},          {"HaplAMOVA", "1"},
                                               {"NumPermutationsAMOVA", "20"}, {"KeepNullDistrib", "1"},
                                               {"ComputeDistanceMatrixAMOVA", "1"}};
    std::istringstream lines(changes);
    for (std::string line; std::getline(lines, line);) {
        // Only the first '=' splits the line, so a value may hold further ones. Each line must
        // have one: without it, npos + 1 wraps to 0 and the whole line becomes both key and value.
        const std::size_t equals = line.find('=');
        keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    std::string text;
    for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
    return text;
}

struct GoldenCase {
    const char* name;
    std::string project;
    std::string settings;  // lines that change the common settings
    int print_results;
    bool batch_summary;
    bool stop_requested;
    // The design the run must report, checked apart from the golden text; the pairwise-only case
    // expects 0.
    int design;
    // Stays last because it has a default: the cases are brace-initialised by position, and most
    // leave it out.
    bool terminate_requested = false;
};

std::string all_outputs(const kavr_test::AmovaRunOutput& o)
{
    // The .vd and tree sections appear with their markers only when they have text, while the
    // other markers are written even over empty content. Changing a marker or the order changes
    // every golden file.
    return "=== design " + std::to_string(o.design) + "\n=== result\n" + o.result + "\n=== amovares.sum\n" +
           o.batch + "\n=== log\n" + o.log + "\n=== .va\n" + o.va + "=== .vb\n" + o.vb + "=== .vc\n" + o.vc +
           (o.vd.empty() ? "" : "=== .vd\n" + o.vd) + (o.tree.empty() ? "" : "=== tree\n" + o.tree) +
           "=== record\n" + o.record;
}

class AmovaGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(AmovaGolden, MatchesGolden)
{
    const GoldenCase& c = GetParam();
    kavr_test::AmovaRunOptions options;
    options.project = c.project;
    options.settings_text = tested_settings(c.settings);
    options.print_results = c.print_results;
    options.batch_summary = c.batch_summary;
    options.stop_requested = c.stop_requested;
    options.terminate_requested = c.terminate_requested;
    amova_results record;
    const kavr_test::AmovaRunOutput out = kavr_test::run_amova(options, record);
    EXPECT_EQ(out.design, c.design);
    const std::string actual = all_outputs(out);
    EXPECT_EQ(actual, kavr_test::golden_text(kAmovaData + "golden/" + c.name + ".txt", actual));
}

// The counts of each column of the histogram block: one per class row, statistic after statistic.
std::vector<std::vector<int>> histogram_counts(const std::string& result)
{
    std::vector<std::vector<int>> columns;
    std::size_t at = result.find("Histogram of variance components null distributions");
    if (at == std::string::npos) return columns;
    // Ends the block before the observed values, so that later lines of the result cannot add
    // counts. If that label is absent, the block runs to the end of the text.
    std::istringstream block(result.substr(at, result.find("Observed  values:", at) - at));
    std::string line;
    for (int skip = 0; skip < 4; ++skip) std::getline(block, line);  // title, rule, blank, names
    while (std::getline(block, line)) {
        std::istringstream row(line);
        double middle = 0.0;
        int count = 0;
        // A row holds pairs of class middle and count, one pair per statistic: "0.1 3 0.2 5" adds
        // 3 to column 0 and 5 to column 1. A line that does not start with a number adds nothing.
        for (std::size_t i = 0; row >> middle >> count; ++i) {
            if (columns.size() <= i) columns.emplace_back();
            columns[i].push_back(count);
        }
    }
    return columns;
}

// Every permuted value falls into one class, those equal to the smallest included, unless all are equal; a
// case's smallest Va lies below its single-precision bound.
TEST(AmovaHistogram, EveryValueIsCountedOnce)
{
    const struct {
        const char* name;
        std::string project;
        std::string settings;
    } cases[] = {
        {"example, 1000 permutations", kExample, "NumPermutationsAMOVA=1000\n"},
        {"individuals in two groups", kAmovaData + "std_two_groups.kzp", kIndividuals},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kavr_test::AmovaRunOptions options;
        options.project = c.project;
        options.settings_text = tested_settings(c.settings);
        options.batch_summary = false;
        amova_results record;
        const kavr_test::AmovaRunOutput out = kavr_test::run_amova(options, record);
        // Matched to the histogram's columns by position, so this order must follow the printed
        // one.
        const MY_TArrayAsVector<double>* nulls[] = {&record.null_Va, &record.null_Vb, &record.null_Vc,
                                                    &record.null_Vd};
        const std::vector<std::vector<int>> columns = histogram_counts(out.result);
        // Without this check, a block that was not found would give no columns and the loop below
        // would pass having compared nothing.
        ASSERT_GE(columns.size(), 2u) << out.result;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const MY_TArrayAsVector<double>& values = *nulls[i];
            // The values must not be empty, since both iterators are dereferenced below.
            const auto [low, high] = std::minmax_element(values.slots, values.slots + values.item_count);
            int total = 0;
            for (int count : columns[i]) total += count;
            // With 1000 differing values the column must add up to 1000: a smallest value left out
            // would give 999, one counted twice 1001. When all values are equal, every class is
            // expected to be empty.
            EXPECT_EQ(total, *low < *high ? values.item_count : 0) << i;
            // The last class row must stay empty, so even the largest value has to fall into an
            // earlier one; the total alone would not show this.
            EXPECT_EQ(columns[i].back(), 0) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmovaGolden,
    ::testing::Values(
        GoldenCase{"two_regions", kExample, "NumPermutationsAMOVA=100\n", 1, true, false, 5},
        GoldenCase{"three_samples_pop_fst", kAmovaData + "three_samples.kzp", "PopSpecificFST=1\n", 1, true, false,
                   3},
        GoldenCase{"single_population_group", kAmovaData + "single_population_group.kzp", "", 1, true, false, 5},
        GoldenCase{"noninteger_matrix", kAmovaData + "noninteger_matrix.kzp", "ComputeDistanceMatrixAMOVA=0\n", 1,
                   true, false, 5},
        GoldenCase{"conventional_fst", kExample, "ComputeConventionalFST=1\n", 1, true, false, 5},
        GoldenCase{"no_permutations", kExample, "NumPermutationsAMOVA=0\n", 1, true, false, 5},
        GoldenCase{"files_and_batch_off", kAmovaData + "three_samples.kzp", "KeepNullDistrib=0\n", 1, false, false,
                   3},
        GoldenCase{"print_off", kExample, "", 0, true, false, 5},
        GoldenCase{"stop_before_design", kExample, "", 1, true, true, 5},
        GoldenCase{"method_without_name", kExample, "DistanceMethodAMOVA=7\nNumPermutationsAMOVA=0\n", 1, true,
                   false, 5},
        GoldenCase{"pairwise_only", kExample, "TaskNumber=1024\n", 1, true, false, 0},
        // Genotypes: the individual level, unknown phase, EM haplotypes.
        GoldenCase{"ind_one_sample", kAmovaData + "micro_one_sample.kzp", kIndividuals + "PopSpecificFIS=1\n", 1,
                   true, false, 2},
        GoldenCase{"ind_one_sample_no_permutations", kAmovaData + "micro_one_sample.kzp",
                   kIndividuals + "PopSpecificFIS=1\nNumPermutationsAMOVA=0\n", 1, true, false, 2},
        GoldenCase{"ind_one_group", kAmovaData + "micro_one_group.kzp", kIndividuals + "PopSpecificFIS=1\n", 1,
                   true, false, 4},
        GoldenCase{"ind_one_group_no_permutations", kAmovaData + "micro_one_group.kzp",
                   kIndividuals + "PopSpecificFIS=1\nNumPermutationsAMOVA=0\n", 1, true, false, 4},
        GoldenCase{"ind_two_groups", kAmovaData + "std_two_groups.kzp", kIndividuals + "PopSpecificFIS=1\n", 1,
                   true, false, 6},
        GoldenCase{"ind_two_groups_print_off", kAmovaData + "std_two_groups.kzp",
                   kIndividuals + "PopSpecificFIS=1\nKeepNullDistrib=0\n", 0, true, false, 6},
        GoldenCase{"ind_two_groups_unphased", kAmovaData + "std_unphased.kzp",
                   kIndividuals + "NumPermutationsAMOVA=0\n", 1, true, false, 6},
        GoldenCase{"unphased_one_group", kAmovaData + "micro_unphased.kzp", "PopSpecificFST=1\n", 1, true, false,
                   7},
        GoldenCase{"unphased_two_groups", kAmovaData + "std_unphased.kzp", "", 1, true, false, 8},
        GoldenCase{"em_one_group", kAmovaData + "micro_unphased.kzp", "RecessiveAllelesEM=1\n", 1, true, false, 9},
        GoldenCase{"em_two_groups", kAmovaData + "std_unphased.kzp", "RecessiveAllelesEM=1\n", 1, true, false, 10},
        GoldenCase{"stop_in_one_group_of_individuals", kAmovaData + "micro_one_group.kzp", kIndividuals, 1, true,
                   false, 4, true},
        GoldenCase{"stop_in_unphased_two_groups", kAmovaData + "std_unphased.kzp", "", 1, true, false, 8, true}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
