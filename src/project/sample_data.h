// Pieces of sample reading shared by the line and the token readers of the samples section and of a sample's data
// block: the line-length check, the look-up or adding of a haplotype definition, the adding of a haplotype entry, the totals of a data block with their final checks,
// and the adding of a read sample to the set under a unique name.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <unordered_set>

class HaploDef;
class HaploDefList;
class my_string;
class Population;
class Samples;

// The definition of `id` in the project's list; when the list has none, a new definition without data is appended
// (`known` tells which). Null when it could not be appended: the caller reports.
HaploDef* find_or_add_definition(HaploDefList& definitions, const my_string& id, bool& known);

// Appends an entry of `copies` copies of `definition` to the sample's list and adds them to the definition's count
// over all samples. 1, or 0 after MEMORY 0 from `function_name`.
int add_haplotype_entry(Population& sample, HaploDef* definition, int copies, const char* function_name);

// The data string of a line's data part (which starts at a non-blank character, or is empty), split into words at
// every single blank or tab into `out`: each word preceded by the separator, or with no separator the words joined.
// Returns the number of loci: the non-empty words, or with no separator the characters.
int build_data_string(std::string_view data_part, char separator, std::string& out);

// The counts of one data block as its final checks need them.
struct BlockTotals {
    bool rel;            // "Frequency" REL: counts are relative frequencies
    double stated_size;  // from "SampleSize"
    double total = 0.0;  // of the counts (with REL, of the converted counts)
    double rel_total = 0.0;

    explicit BlockTotals(const Population& sample);

    // With REL the relative frequency is added to `rel_total` and becomes a whole number of copies out of the
    // stated size; otherwise the count is returned as it is.
    double convert(double value);
};

// The count of a data line, the word `word`, as the profile takes it (with REL converted into copies): a number by
// the run's rule (sign, digits with an optional point, an optional exponent, nothing else), not negative, whole with
// ABS, within the range of an int. false when it is refused.
bool take_count(std::string_view word, BlockTotals& totals, double& value);

// The checks after the last line of a block (with ABS the counts against the stated size, WARNING `size_warning`;
// with REL the relative frequencies against 1, WARNING 174; both from `function_name`), then the sample size: the
// total of the counts times the gene copies each count stands for.
void finish_block_totals(Population& sample, const BlockTotals& totals, const char* function_name, int size_warning,
                         double copies_per_count);

// The most gene copies a project holds over all its samples: the analyses
// index them with ints, a sample's twice over (a genealogy of n copies has
// 2n - 1 nodes) and the project's with one place more a sample (the AMOVA's
// vector of gene copies).
constexpr int kMostGeneCopies = 1073741823;  // INT_MAX / 2

// 1 when `sample`, read after samples that hold `copies_before` gene copies,
// keeps the project within kMostGeneCopies. Otherwise the sentence at the
// line of its entry whose count takes the project past them (in its data
// file, where it has one), or with relative frequencies at its "SampleSize"
// line, whose number gives the counts, naming the sample and the limit, then
// ERROR 63 from `function_name`, and 0.
int gene_copies_within_limit(const Population& sample, double copies_before, const char* function_name);

// The "SampleSize" line `line` (line `line_number`, without its comment, holding its "=") as the run reads it,
// whichever reader of projects reads it: the number after "=" by the run's rule, 0 or more, into `size` (which the
// sample takes truncated), and 1; else the run's sentence at the line, ERROR 66 from `function_name` and 0.
int read_sample_size_line(const my_string& line, int line_number, const char* function_name, double& size);

// Adds a sample just read to `set`: its name is made unlike those of `names` by appending the try's number (at most
// 100 tries, WARNING 65 from `function_name` each), the object of the set's data type is made from it (taking its
// individuals, which leave `sample`) and appended, and the name joins `names`. 1, or 0 after MEMORY 0 from
// `function_name`.
int add_read_sample(Samples& set, Population& sample, std::unordered_set<std::string>& names,
                    const char* function_name);
