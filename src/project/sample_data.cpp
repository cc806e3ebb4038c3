// Readers of one sample's data block: haplotypic data (an identifier, a count and, the first time, the data of each
// haplotype, registered in the project's haplotype list) and genotypic data (two lines per individual, kept as
// text until the genotypes are built). Both read from the project file or from the sample's external file.
#include "project/sample_data.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "foundation/byte_scan.h"
#include "foundation/errors.h"
#include "foundation/lexer.h"
#include "foundation/line_readers.h"
#include "foundation/said.h"
#include "project/haplo_def.h"
#include "project/line_rules.h"
#include "project/phen_table.h"
#include "project/population.h"
#include "project/section_io.h"

namespace {

const char* const gametic_name = "Population::New_read_gametic_data()";
const char* const genotypic_name = "Population::New_read_genotypic_data()";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::size_t skip_blanks(std::string_view text, std::size_t p)
{
    while (p < text.size() && is_blank(text[p])) ++p;
    return p;
}

std::size_t word_end(std::string_view text, std::size_t p)
{
    while (p < text.size() && !is_blank(text[p])) ++p;
    return p;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Drops the comment; cuts the line at "}" and says whether there was one.
bool cut_comment_and_brace(my_string& line)
{
    strip_comment(line);
    const int brace = line.find_char('}');
    if (brace < 0) return false;
    line.erase(brace, line.length - brace);
    return true;
}

// A keyword or header inside a data block means its closing brace is missing.
bool starts_new_section(const my_string& line)
{
    return !first_word_held_in_any_case(std::string_view(line.text), kDataBlockEndWords).empty();
}

// The sentence of a refusal at `line` of `file` (null: the project): in the log `before`, " on ", the line's words
// ("line 3", "line 3 of \"north.txt\"") and `after`; as its words, which stand apart from their place, `before` and
// `after`.
void refuse_at(const char* file, int line, const std::string& before, const std::string& line_words,
               const std::string& after)
{
    say_error(file ? file : "", line, before + after, "\t" + before + " on " + line_words + after);
}

// The same of an entry "listed on" its line: the words without the place
// name the entry alone ("Haplotype "h1" is undefined").
void refuse_listed(const char* file, int line, const std::string& entry, const std::string& line_words,
                   const std::string& after)
{
    say_error(file ? file : "", line, entry + after, "\t" + entry + " listed on " + line_words + after);
}

// The same of a sentence that names no place inside it.
void refuse_at(const char* file, int line, const std::string& words)
{
    say_error(file ? file : "", line, words, "\t" + words);
}

void report_new_section(const my_string& sample_name, const char* file, int line, const std::string& line_words,
                        const char* function_name)
{
    refuse_at(file, line, "Missing closing brace for sample " + quoted(sample_name.text) + ". New section found",
              line_words, " before finding closing brace.  Aborting reading procedure");
    message_log.print_message(ERROR, function_name, 194);
}

void report_end_without_brace(const my_string& sample_name, int line, const char* function_name)
{
    refuse_at(nullptr, line, "Missing closing brace for sample " + quoted(sample_name.text) +
                                 ", aborting reading procedure");
    message_log.print_message(ERROR, function_name, 194);
}

// A count word: optional sign, digits with an optional point and fraction, an optional exponent, and nothing
// else. Infinity (a number beyond the range of a double) is refused.
bool read_number_word(std::string_view word, double& value)
{
    std::size_t p = 0;
    auto digits = [&] {
        const std::size_t start = p;
        while (p < word.size() && word[p] >= '0' && word[p] <= '9') ++p;
        return p > start;
    };
    if (p < word.size() && (word[p] == '+' || word[p] == '-')) ++p;
    bool any_digit = digits();
    if (p < word.size() && word[p] == '.') {
        ++p;
        any_digit = digits() || any_digit;
    }
    if (!any_digit) return false;
    if (p < word.size() && (word[p] == 'e' || word[p] == 'E')) {
        ++p;
        if (p < word.size() && (word[p] == '+' || word[p] == '-')) ++p;
        if (!digits()) return false;
    }
    if (p != word.size()) return false;
    value = std::strtod(std::string(word).c_str(), nullptr);
    return std::isfinite(value);
}

// The data string as build_data_string makes it, viewed: the data part itself where it is one word and no
// separator is written (a sequence), without a copy; otherwise `out`.
std::string_view data_string(std::string_view data_part, char separator, std::string& out, int& loci)
{
    // Two byte searches: a sequence is thousands of characters long.
    if (separator == '\0' && data_part.find(' ') == std::string_view::npos &&
        data_part.find('\t') == std::string_view::npos) {
        out.clear();
        loci = static_cast<int>(data_part.size());
        return data_part;
    }
    loci = build_data_string(data_part, separator, out);
    return out;
}

// A whole number as the size warnings print it: truncated toward zero, in decimal.
std::string whole_text(double value)
{
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(value));
    return text;
}

// What one call of a block reader keeps between lines.
struct BlockState : BlockTotals {
    int expected_loci = -1;  // set by the first data line
    bool brace = false;
    const Population& sample;
    const char* file;  // the external file read, as the project names it; null: the project file

    BlockState(const Population& sample, const char* file) : BlockTotals(sample), sample(sample), file(file) {}

    // "line 3", or "line 3 of "north.txt"" in an external file, whose lines are counted from its first.
    std::string line_words(int line) const
    {
        return "line " + std::to_string(line) + (file ? " of " + quoted(file) : std::string());
    }
};

// Reading one line of a data block: no line left, a failure already reported, a blank line, or a data line.
enum class BlockLine { none, failed, blank, data };

BlockLine next_block_line(std::istream& in, my_string& buffer, int& line, BlockState& state,
                          const my_string& sample_name, const char* function_name)
{
    if (!read_block_line(in, buffer)) return BlockLine::none;
    ++line;
    if (line_was_cut(in, line, function_name, 63, state.file)) return BlockLine::failed;
    state.brace = cut_comment_and_brace(buffer);
    if (starts_new_section(buffer)) {
        report_new_section(sample_name, state.file, line, state.line_words(line), function_name);
        return BlockLine::failed;
    }
    const std::string_view text(buffer.text);
    // A keyword's line ("NbLoci = 3") is no line of data: named as written, not as a haplotype and its count.
    if (const std::string_view keyword = keyword_as_written(text); !keyword.empty()) {
        my_string lower(std::string(keyword).c_str());
        lower.to_lower();
        if (is_project_keyword(lower)) {
            refuse_at(state.file, line,
                      "The keyword line " + quoted(text.substr(0, text.find_last_not_of(" \t") + 1)) +
                          " stands in the data of the sample " + quoted(sample_name.text),
                      state.line_words(line),
                      ", where a run reads lines of data (a name, its count and its data): a keyword stands outside a "
                      "sample's braces. Close the data with \"}\" above it, or remove the line. Aborting reading "
                      "project.");
            message_log.print_message(ERROR, function_name, 63);
            return BlockLine::failed;
        }
    }
    return skip_blanks(text, 0) == text.size() ? BlockLine::blank : BlockLine::data;
}

// The identifier: every character up to the first blank, tab, NUL or byte 255.
std::size_t identifier_end(std::string_view text)
{
    std::size_t p = 0;
    while (p < text.size() && !ends_identifier(text[p])) ++p;
    return p;
}

// The first data line of a sample sets the number of loci; every other line must have it. 0 after the report.
int check_loci(BlockState& state, int loci, const char* kind, std::string_view id, int line,
               const char* function_name)
{
    if (state.expected_loci < 0) state.expected_loci = loci;
    if (loci == state.expected_loci) return 1;
    refuse_at(state.file, line,
              std::string("Number of loci for ") + kind + " " + quoted(id) + " is different (" +
                  std::to_string(loci) + ") from that previously defined (" + std::to_string(state.expected_loci) +
                  ")", state.line_words(line), "");
    message_log.print_message(ERROR, function_name, 69);
    return 0;
}

// A microsatellite allele of a line's data string that is no size (allele_of_no_microsat_size): refused at its line,
// naming it and the sizes an allele may have. 0 after the report.
int check_microsat_sizes(const BlockState& state, const ProfileSettings& profile, std::string_view data,
                         const char* kind, std::string_view id, int line, const char* function_name)
{
    if (profile.DataType != MICROSAT_DATA) return 1;
    const std::string_view allele = allele_of_no_microsat_size(data, profile);
    if (allele.empty()) return 1;
    refuse_listed(state.file, line, "Allele " + quoted(escaped_control_bytes(allele)) + " of " + kind + " " + quoted(id),
                  state.line_words(line), no_microsat_size_words(profile));
    message_log.print_message(ERROR, function_name, 27);
    return 0;
}

// With relative frequencies (Frequency = REL) an entry holds its share of the stated sample size: gene copies beyond
// what the analyses index come from the "SampleSize" line, which is refused, naming its number. `copies`: the gene
// copies of the project the size gives, as the sentence says them.
void refuse_relative_sample_size(const Population& sample, const std::string& copies, const char* function_name)
{
    refuse_at(nullptr, sample.size_line,
              "The sample size " + whole_text(sample.stated_size) + " of the sample " + quoted(sample.name.text),
              "line " + std::to_string(sample.size_line),
              " brings the gene copies of the project to " + copies + ", past the " + std::to_string(kMostGeneCopies) +
                  " that the analyses can index: with relative frequencies (Frequency = REL) each entry holds its "
                  "share of the sample size. Aborting reading project.");
    message_log.print_message(ERROR, function_name, 63);
}

// Reads the count word that starts at `count_start` into `value` and adds it to the block's total; `count_end`
// becomes the end of the word. 0 after the "Problem reading" sentence and ERROR `number` when it is refused.
int read_count(std::string_view text, std::size_t count_start, BlockState& state, double& value,
               std::size_t& count_end, const char* kind, const char* aborting, int line, const char* function_name,
               int number)
{
    count_end = word_end(text, count_start);
    const std::string_view count_word = text.substr(count_start, count_end - count_start);
    if (!take_count(count_word, state, value)) {
        double share = 0.0;
        if (state.rel && read_number_word(count_word, share) && share >= 0.0) {
            // A relative frequency read whole, whose share of the size no count holds.
            refuse_relative_sample_size(state.sample, "at least " + whole_text(share * state.stated_size + 0.5),
                                        function_name);
            return 0;
        }
        refuse_at(state.file, line, std::string("Problem reading ") + kind + " frequency (" + quoted(count_word) + ")",
                  state.line_words(line), std::string(" . Aborting reading ") + aborting);
        message_log.print_message(ERROR, function_name, number);
        return 0;
    }
    state.total += value;
    return 1;
}

// Walks the lines of a data block up to its closing brace or the end of the input, handing each data line to
// `data_line`, which answers 0 after its reports to end the walk. 1 when the walk reached the end.
template <class DataLine>
int walk_block(std::istream& in, my_string& buffer, int& line, BlockState& state, const my_string& sample_name,
               const char* function_name, DataLine data_line)
{
    while (in.good() && !state.brace) {
        const BlockLine kind = next_block_line(in, buffer, line, state, sample_name, function_name);
        if (kind == BlockLine::none) break;
        if (kind == BlockLine::failed) return 0;
        if (kind == BlockLine::data && !data_line(std::string_view(buffer.text))) return 0;
    }
    return 1;
}

// The line of an individual's second gene copy, read into `buffer` (a missing line reads as an empty one, which has
// no loci): the comment and a closing brace cut off (`brace`, which ends the block). 0 after the report of a line
// too long or of a keyword or header that shows the block's closing brace missing.
int read_second_copy_line(std::istream& in, my_string& buffer, int& line, BlockState& state,
                          const my_string& sample_name, bool& brace)
{
    if (!read_block_line(in, buffer)) buffer = "";
    ++line;
    if (line_was_cut(in, line, genotypic_name, 63, state.file)) return 0;
    brace = cut_comment_and_brace(buffer);
    state.brace = state.brace || brace;
    if (starts_new_section(buffer)) {
        report_new_section(sample_name, state.file, line, state.line_words(line), genotypic_name);
        return 0;
    }
    return 1;
}

// A block read from the project file must end with its closing brace. 1, or 0 after the report of a block without
// its brace.
int block_closed(const Population& sample, const BlockState& state, int external, int line, const char* function_name)
{
    if (external || state.brace) return 1;
    report_end_without_brace(sample.name, line, function_name);
    return 0;
}

// A block read whole: then the checks of its totals.
int finish_block(Population& sample, const BlockState& state, int external, int line, const char* function_name,
                 int size_warning, double copies_per_count)
{
    if (!block_closed(sample, state, external, line, function_name)) return 0;
    finish_block_totals(sample, state, function_name, size_warning, copies_per_count);
    return 1;
}

}  // namespace

int build_data_string(std::string_view data_part, char separator, std::string& out)
{
    out.clear();
    if (data_part.empty()) return 0;
    if (separator != '\0') {
        // The separator, then the data part with each blank or tab made a separator: one copy.
        out.resize(data_part.size() + 1);
        out[0] = separator;
        return copy_words_separated(data_part.data(), data_part.size(), separator, out.data() + 1);
    }
    for (const char c : data_part)
        if (!is_blank(c)) out += c;
    return static_cast<int>(out.size());
}

// Negative counts, ABS counts that are not whole numbers (the entry could not hold them, so the sample size would
// disagree with its list) and counts beyond the range of an int are refused.
int read_sample_size_line(const my_string& line, int line_number, const char* function_name, double& size)
{
    const int readable = readDoubleContent(line, size, "SampleSize", line_number);
    if (readable && size >= 0.0) return 1;
    say_project_error(line_number, std::string(readable ? "Negative value after keyword 'SampleSize'. " : "") +
                                       "The value of \"SampleSize\" is a number of 0 or more, alone after \"=\" "
                                       "(SampleSize = 10); the samples after it would be lost. Aborting reading "
                                       "project.");
    message_log.print_message(ERROR, function_name, 66);
    return 0;
}

bool take_count(std::string_view word, BlockTotals& totals, double& value)
{
    if (!read_number_word(word, value) || value < 0.0) return false;
    if (!totals.rel && value != std::trunc(value)) return false;
    value = totals.convert(value);
    return value <= static_cast<double>(INT_MAX);
}

int gene_copies_within_limit(const Population& sample, double copies_before, const char* function_name)
{
    static_assert(kMostGeneCopies == INT_MAX / 2);
    if (copies_before + sample.sample_size <= kMostGeneCopies) return 1;
    if (sample.profile.Frequency == 1) {
        refuse_relative_sample_size(sample, whole_text(copies_before + sample.sample_size), function_name);
        return 0;
    }
    // The entries in the order of their lines: a block holds haplotypes or genotypes, two copies each.
    double copies = copies_before;
    int line = 0;
    std::string count;
    const auto past = [&](double entry_copies, int entry_line, double written) {
        copies += entry_copies;
        if (copies <= kMostGeneCopies) return false;
        line = entry_line;
        count = whole_text(written);
        return true;
    };
    bool found = false;
    for (int k = 0; !found && k < sample.haplotypes.item_count; ++k)
        if (const PHaploDef* entry = sample.haplotypes.slots[k])
            found = past(entry->count, entry->line, entry->count);
    for (int k = 0; !found && k < sample.phenotypes.phenotypes.item_count; ++k)
        if (const TPhenotype* individual = sample.phenotypes.phenotypes.slots[k])
            found = past(2.0 * individual->count, individual->line, individual->count);
    const char* const file = sample.data_file.empty() ? nullptr : sample.data_file.c_str();
    const BlockState place(sample, file);
    const std::string before = "The count " + count + " of the sample " + quoted(sample.name.text);
    const double total = found ? copies : copies_before + sample.sample_size;
    const std::string after = " brings the gene copies of the project to " + whole_text(total) + ", past the " +
                              std::to_string(kMostGeneCopies) + " that the analyses can index. Aborting reading project.";
    refuse_at(file, line, before, place.line_words(line), after);
    message_log.print_message(ERROR, function_name, 63);
    return 0;
}

BlockTotals::BlockTotals(const Population& sample)
    : rel(sample.profile.Frequency == 1), stated_size(sample.sample_size)
{
}

double BlockTotals::convert(double value)
{
    if (!rel) return value;
    rel_total += value;
    return std::trunc(value * stated_size + 0.5);
}

void finish_block_totals(Population& sample, const BlockTotals& totals, const char* function_name, int size_warning,
                         double copies_per_count)
{
    if (!totals.rel && totals.total != totals.stated_size)
        message_log.print_message(WARNING, (std::string(function_name) + " (SampleSize=" +
                                            whole_text(totals.stated_size) + "; Sum. Freq.=" +
                                            whole_text(totals.total) + ")").c_str(),
                                  size_warning);
    if (totals.rel && std::fabs(totals.rel_total - 1.0) > 0.001) {
        char total[400];
        std::snprintf(total, sizeof total, "%f", totals.rel_total);
        message_log.print_message(
            WARNING, (std::string(function_name) + " sum of Relative frequencies=" + total).c_str(), 174);
    }
    sample.sample_size = copies_per_count * totals.total;
    sample.inverse_sample_size = sample.sample_size != 0.0 ? 1.0 / sample.sample_size : 1.0;
}

HaploDef* find_or_add_definition(HaploDefList& definitions, const my_string& id, bool& known)
{
    int k = definitions.FindById(id);
    known = k != INT_MAX;
    if (!known) {
        HaploDef* fresh = new (std::nothrow) HaploDef;
        if (fresh) {
            fresh->id = id;
            if (!definitions.Add(fresh)) delete fresh;
        }
        k = definitions.FindById(id);
        if (k == INT_MAX) return nullptr;
    }
    return definitions.slots[k];
}

int add_haplotype_entry(Population& sample, HaploDef* definition, int copies, const char* function_name)
{
    PHaploDef* entry = new (std::nothrow) PHaploDef(definition, copies);
    if (!entry || !sample.haplotypes.Add(entry)) {
        delete entry;
        message_log.print_message(MEMORY, function_name, 0);
        return 0;
    }
    definition->total_count += copies;
    ++sample.entry_count;
    return 1;
}

int Population::New_read_gametic_data(std::istream& in, Haplo_DB& haplo_db, int external, int& line,
                                      my_string& line_buffer, const char* file)
{
    HaploDefList& definitions = haplo_db.definitions;
    BlockState state(*this, file);
    std::string data;

    const int read = walk_block(in, line_buffer, line, state, name, gametic_name, [&](std::string_view text) {
        const std::size_t p = identifier_end(text);
        const std::string id(text.substr(0, p));
        const my_string identifier(id.c_str());
        bool known = false;
        HaploDef* definition = find_or_add_definition(definitions, identifier, known);
        if (!definition) {
            refuse_at(state.file, line, "Haplotype defined", state.line_words(line),
                      " could not be entered into Haplotype data base, aborting reading procedure");
            message_log.print_message(ERROR, gametic_name, 63);
            return 0;
        }

        if (p == text.size()) {
            refuse_at(state.file, line, "Unable to read haplotype " + quoted(id) + " frequency", state.line_words(line),
                      ", aborting reading procedure");
            message_log.print_message(ERROR, gametic_name, 144);
            return 0;
        }
        const std::size_t count_start = skip_blanks(text, p);
        std::size_t count_end = 0;
        double value = 0.0;
        if (!read_count(text, count_start, state, value, count_end, "haplotype", "file", line, gametic_name, 144))
            return 0;

        if (profile.DataType != FREQUENCY_DATA) {
            const std::string_view data_part = text.substr(skip_blanks(text, count_end));
            const bool has_data = definition->data.length > 0;
            if (data_part.empty() && !known) {
                const std::string quoted_otherwise = undefined_quoted_words(id, definitions);
                refuse_listed(state.file, line, "Haplotype " + quoted(id), state.line_words(line),
                              " is undefined" + (quoted_otherwise.empty() ? "." : quoted_otherwise) +
                                  " Aborting reading project.");
                message_log.print_message(ERROR, gametic_name, 63);
                return 0;
            }
            if (!data_part.empty() || !has_data) {
                if (has_data) {
                    say_warning_on_page(state.file ? state.file : "", line,
                                        "Haplotype " + id + " has already been defined previously...",
                                        "\tHaplotype " + id + " defined on " + state.line_words(line) +
                                            " has already been defined previously...");
                    message_log.print_message(
                        WARNING, (std::string(gametic_name) + ",  " + definition->id.text + " : ").c_str(), 146);
                }
                int loci = 0;
                const std::string_view joined = data_string(data_part, profile.LocusSeparator, data, loci);
                if (!check_loci(state, loci, "haplotype", id, line, gametic_name) ||
                    !check_microsat_sizes(state, profile, joined, "haplotype", id, line, gametic_name))
                    return 0;
                if (!has_data) {
                    if (!definition->read_data(joined, profile)) {
                        haplotypes.Flush();
                        refuse_at(state.file, line, "Unable to read haplotype definition", state.line_words(line),
                                  ", aborting reading procedure");
                        message_log.print_message(ERROR, gametic_name, 63);
                        return 0;
                    }
                } else {
                    HaploDef repeated;
                    if (!repeated.read_data(joined, profile)) {
                        haplotypes.Flush();
                        refuse_at(state.file, line, "Unable to read haplotype definition", state.line_words(line),
                                  ". Aborting reading project.");
                        message_log.print_message(ERROR, gametic_name, 33);
                        return 0;
                    }
                    if (std::string_view(repeated.data.text) != definition->data.text) {
                        haplotypes.Flush();
                        refuse_at(state.file, line, "Definition of haplotype " + id + " defined",
                                  state.line_words(line),
                                  " does not match its previous definition, aborting reading project.");
                        message_log.print_message(ERROR, gametic_name, 31);
                        return 0;
                    }
                }
            }
        }

        if (value != 0.0) {
            const int copies = static_cast<int>(value);
            // The definition's count sums all samples; refuse what an int cannot hold.
            if (definition->total_count > INT_MAX - copies) {
                const std::string_view count_word = text.substr(count_start, count_end - count_start);
                refuse_at(state.file, line, "Problem reading haplotype frequency (" + quoted(count_word) + ")",
                          state.line_words(line), " . Aborting reading file");
                message_log.print_message(ERROR, gametic_name, 144);
                return 0;
            }
            if (!add_haplotype_entry(*this, definition, copies, gametic_name)) return 0;
            haplotypes.slots[haplotypes.item_count - 1]->line = line;
        }
        return 1;
    });
    return read && finish_block(*this, state, external, line, gametic_name, 141, 1.0);
}

int Population::New_read_genotypic_data(std::istream& in, int external, int& line, my_string& line_buffer,
                                        const char* file)
{
    BlockState state(*this, file);
    std::string first_data;
    std::string second_data;

    // Blanks before the first word are skipped on every line, so an indented block reads like any other.
    const int read = walk_block(in, line_buffer, line, state, name, genotypic_name, [&](std::string_view text) {
        const int first_line = line;
        const std::size_t p = identifier_end(text);
        const std::string id(text.substr(0, p));
        if (p == text.size()) {
            refuse_at(state.file, line,
                      "Unable to read genotype ID", state.line_words(line), ", aborting reading procedure");
            return 0;
        }
        const std::size_t count_start = skip_blanks(text, p);
        if (count_start == text.size()) {
            refuse_at(state.file, line,
                      "Unable to read read genotype frequency", state.line_words(line), ". Aborting reading project");
            message_log.print_message(ERROR, "New_read_genotypic_data()", 149);
            return 0;
        }
        std::size_t count_end = 0;
        double value = 0.0;
        if (!read_count(text, count_start, state, value, count_end, "genotype", "project", line, genotypic_name, 149))
            return 0;

        const std::size_t data_start = skip_blanks(text, count_end);
        if (count_end == text.size() || data_start == text.size()) {
            refuse_at(state.file, line,
                      std::string(count_end == text.size() ? "Unable to read genotype " : "Unable to read phenotype ") +
                          quoted(id) + " definition", state.line_words(line), ". Aborting reading project");
            message_log.print_message(ERROR, genotypic_name, 150);
            return 0;
        }
        const int loci = build_data_string(text.substr(data_start), profile.LocusSeparator, first_data);
        if (!check_loci(state, loci, "genotype", id, line, genotypic_name) ||
            !check_microsat_sizes(state, profile, first_data, "genotype", id, line, genotypic_name))
            return 0;
        name_microsat_sizes(first_data, profile);
        ++entry_count;

        // The second gene copy.
        bool second_brace = false;
        if (!read_second_copy_line(in, line_buffer, line, state, name, second_brace)) return 0;
        if (second_brace && line_buffer.length == 0) {
            // The block closes where the second line should be: the individual is incomplete, and dropping it
            // would leave its count in the sample size.
            refuse_at(state.file, line, "Unable to read genotype " + quoted(id) + " definition", state.line_words(line),
                      ", aborting reading procedure");
            message_log.print_message(ERROR, genotypic_name, 150);
            return 0;
        }
        const int second_loci = build_data_string(std::string_view(line_buffer.text), profile.LocusSeparator,
                                                  second_data);
        if (!check_loci(state, second_loci, "genotype", id, line, genotypic_name) ||
            !check_microsat_sizes(state, profile, second_data, "genotype", id, line, genotypic_name))
            return 0;
        name_microsat_sizes(second_data, profile);

        TPhenotype* individual = new (std::nothrow) TPhenotype;
        if (!individual) {
            message_log.print_message(MEMORY, genotypic_name, 0);
            return 0;
        }
        individual->name = id.c_str();
        individual->line = first_line;
        individual->count = value;
        individual->text1 = first_data.c_str();
        individual->text2 = second_data.c_str();
        if (!phenotypes.phenotypes.Add(individual)) {
            delete individual;
            message_log.print_message(MEMORY, genotypic_name, 0);
            return 0;
        }
        ++entry_count;
        return 1;
    });
    // Two gene copies per individual.
    return read && finish_block(*this, state, external, line, genotypic_name, 148, 2.0);
}

int Population::pass_over_data(std::istream& in, int& line, my_string& line_buffer)
{
    BlockState state(*this, nullptr);
    const char* const function_name = profile.GenotypicData ? genotypic_name : gametic_name;
    const int walked = walk_block(in, line_buffer, line, state, name, function_name, [&](std::string_view) {
        bool brace = false;
        return profile.GenotypicData ? read_second_copy_line(in, line_buffer, line, state, name, brace) : 1;
    });
    return walked && block_closed(*this, state, 0, line, function_name);
}
