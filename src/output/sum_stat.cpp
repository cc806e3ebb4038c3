// The summary-statistics collector: construction, keyword flags and the definitions reader.
#include "output/sum_stat.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "foundation/paths.h"

// Two constant tables drive the collector: one ties each keyword to its flag, the other ties each
// output column or group of columns to its flag, its storage and its data types. Reading the
// definitions sets the flags, and values are then stored in the members. The header and value
// writers walk the same table with the same test, which keeps names and numbers in step. The
// header has to be written after the arrays are filled, because it counts the numbered columns
// from them, and before the value line, because opening it may empty the file.
TSumStat summary_statistics;

// The keyword text and the member pointer come from the same token, so a keyword cannot be paired
// with another flag.
#define KEYWORD(name) {#name, &TSumStat::name}
const SumStatKeyword sum_stat_keywords[48] = {
    KEYWORD(ALL_K),        KEYWORD(ALLSD_K),       KEYWORD(MEAN_K),       KEYWORD(SD_K),
    KEYWORD(TOT_K),        KEYWORD(ALL_H),         KEYWORD(ALLSD_H),      KEYWORD(MEAN_H),
    KEYWORD(SD_H),         KEYWORD(TOT_H),         KEYWORD(ALL_S),        KEYWORD(ALLSD_S),
    KEYWORD(PRIVATE_S),    KEYWORD(MEAN_S),        KEYWORD(SD_S),         KEYWORD(TOT_S),
    KEYWORD(ALL_TAJIMAD),  KEYWORD(ALLSD_TAJIMAD), KEYWORD(MEAN_TAJIMAD), KEYWORD(SD_TAJIMAD),
    KEYWORD(TOT_TAJIMAD),  KEYWORD(ALL_FUFS),      KEYWORD(ALLSD_FUFS),   KEYWORD(MEAN_FUFS),
    KEYWORD(SD_FUFS),      KEYWORD(TOT_FUFS),      KEYWORD(ALL_PI),       KEYWORD(MEAN_PI),
    KEYWORD(SD_PI),        KEYWORD(TOT_PI),        KEYWORD(ALL_GW),       KEYWORD(ALLSD_GW),
    KEYWORD(MEAN_GW),      KEYWORD(SD_GW),         KEYWORD(TOT_GW),       KEYWORD(ALL_NGW),
    KEYWORD(ALLSD_NGW),    KEYWORD(MEAN_NGW),      KEYWORD(SD_NGW),       KEYWORD(ALL_RANGE),
    KEYWORD(ALLSD_RANGE),  KEYWORD(MEAN_RANGE),    KEYWORD(SD_RANGE),     KEYWORD(TOT_RANGE),
    KEYWORD(GLOBAL_FSTAT), KEYWORD(GLOBALSD_FSTAT), KEYWORD(PAIRWISE_FST), KEYWORD(PAIRWISE_PI),
};
#undef KEYWORD

// Seven keywords that the reader accepts are absent here, among them ALLSD_S and TOT_PI, so a file
// written by the page never names them, but a hand-written one can.
const char* const sum_stat_page_keywords[41] = {
    "ALL_K",       "ALLSD_K",   "MEAN_K",       "SD_K",       "TOT_K",       "ALL_H",     "ALLSD_H",
    "MEAN_H",      "SD_H",      "TOT_H",        "ALL_S",      "PRIVATE_S",   "MEAN_S",    "SD_S",
    "TOT_S",       "ALL_TAJIMAD", "MEAN_TAJIMAD", "SD_TAJIMAD", "ALL_FUFS",  "MEAN_FUFS", "SD_FUFS",
    "ALL_PI",      "MEAN_PI",   "SD_PI",        "PAIRWISE_PI", "ALL_GW",     "ALLSD_GW",  "MEAN_GW",
    "SD_GW",       "TOT_GW",    "ALL_NGW",      "ALLSD_NGW",  "MEAN_NGW",    "SD_NGW",    "ALL_RANGE",
    "ALLSD_RANGE", "MEAN_RANGE", "SD_RANGE",    "TOT_RANGE",  "GLOBAL_FSTAT", "PAIRWISE_FST",
};

namespace {

// The output fields in file order. A field is written for the data types of its mask when its flag is set.
enum class FieldKind { values, single, fixation, pairwise };
// Tested by equality before any bit is looked at, so these fields are also written for data type
// codes outside 0 to 2.
constexpr int kAllTypes = -1;
// Bit n stands for data type n: DNA is 1, RFLP is 2, so this mask is 3, and MICROSAT is 4.
constexpr int kDnaRflp = 1 << 0 | 1 << 1;
constexpr int kDna = 1 << 0;
constexpr int kMicrosat = 1 << 2;

// Exactly one of `values` and `value` is non-null in a row: arrays for the kinds values and
// pairwise, a single number for single and fixation. The loops below rely on this and test the
// pointers.
struct OutputField {
    FieldKind kind;
    const char* name;  // column name, or prefix of the numbered columns
    bool TSumStat::*flag;
    MY_TArrayAsVector<double> TSumStat::*values;
    double TSumStat::*value;
    int types;
};

#define VALUES(flag, name, member, types) {FieldKind::values, name, &TSumStat::flag, &TSumStat::member, nullptr, types}
#define SINGLE(flag, name, member, types) {FieldKind::single, name, &TSumStat::flag, nullptr, &TSumStat::member, types}
// Fixation columns hang on the has_ flag and not on a keyword flag, so they appear only when an
// index has been stored.
#define FIXATION(index) {FieldKind::fixation, #index, &TSumStat::has_##index, nullptr, &TSumStat::index, kAllTypes}
#define PAIRWISE(flag, name, member) {FieldKind::pairwise, name, &TSumStat::flag, &TSumStat::member, nullptr, kAllTypes}
// The row order is the column order of the output file. The rows are constant expressions, so the
// table is ready before the constructor of the global at the top of the file walks it; a row that
// needed a run-time call would lose that guarantee.
const OutputField output_fields[] = {
    VALUES(ALL_K, "K_", K, kAllTypes),
    VALUES(ALLSD_K, "Ksd_", Ksd, kAllTypes),
    SINGLE(MEAN_K, "mean_K", mean_K, kAllTypes),
    SINGLE(SD_K, "sd_K", sd_K, kAllTypes),
    SINGLE(TOT_K, "tot_K", tot_K, kAllTypes),
    VALUES(ALL_H, "H_", H, kAllTypes),
    VALUES(ALLSD_H, "Hsd_", Hsd, kAllTypes),
    SINGLE(MEAN_H, "mean_H", mean_H, kAllTypes),
    SINGLE(SD_H, "sd_H", sd_H, kAllTypes),
    SINGLE(TOT_H, "tot_H", tot_H, kAllTypes),
    VALUES(ALL_S, "S_", S, kDnaRflp),
    VALUES(ALLSD_S, "Ssd_", Ssd, kDnaRflp),
    VALUES(PRIVATE_S, "prS_", prS, kDna),
    SINGLE(MEAN_S, "mean_S", mean_S, kDnaRflp),
    SINGLE(SD_S, "sd_S", sd_S, kDnaRflp),
    SINGLE(TOT_S, "tot_S", tot_S, kDnaRflp),
    VALUES(ALL_TAJIMAD, "D_", D, kDnaRflp),
    VALUES(ALLSD_TAJIMAD, "Dsd_", Dsd, kDnaRflp),
    SINGLE(MEAN_TAJIMAD, "mean_D", mean_D, kDnaRflp),
    SINGLE(SD_TAJIMAD, "sd_D", sd_D, kDnaRflp),
    VALUES(ALL_FUFS, "FS_", FS, kDnaRflp),
    VALUES(ALLSD_FUFS, "FSsd_", FSsd, kDnaRflp),
    SINGLE(MEAN_FUFS, "mean_FS", mean_FS, kDnaRflp),
    SINGLE(SD_FUFS, "sd_FS", sd_FS, kDnaRflp),
    VALUES(ALL_PI, "Pi_", Pi, kDnaRflp),
    SINGLE(MEAN_PI, "mean_Pi", mean_Pi, kDnaRflp),
    SINGLE(SD_PI, "sd_Pi", sd_Pi, kDnaRflp),
    VALUES(ALL_GW, "GW_", GW, kMicrosat),
    VALUES(ALLSD_GW, "GWsd_", GWsd, kMicrosat),
    SINGLE(MEAN_GW, "mean_GW", mean_GW, kMicrosat),
    SINGLE(SD_GW, "sd_GW", sd_GW, kMicrosat),
    SINGLE(TOT_GW, "tot_GW", tot_GW, kMicrosat),
    VALUES(ALL_NGW, "NGW_", NGW, kMicrosat),
    VALUES(ALLSD_NGW, "NGWsd_", NGWsd, kMicrosat),
    SINGLE(MEAN_NGW, "mean_NGW", mean_NGW, kMicrosat),
    SINGLE(SD_NGW, "sd_NGW", sd_NGW, kMicrosat),
    VALUES(ALL_RANGE, "R_", R, kMicrosat),
    VALUES(ALLSD_RANGE, "Rsd_", Rsd, kMicrosat),
    SINGLE(MEAN_RANGE, "mean_R", mean_R, kMicrosat),
    SINGLE(SD_RANGE, "sd_R", sd_R, kMicrosat),
    SINGLE(TOT_RANGE, "tot_R", tot_R, kMicrosat),
    FIXATION(FIS),
    FIXATION(FST),
    FIXATION(FCT),
    FIXATION(FSC),
    FIXATION(FIT),
    PAIRWISE(PAIRWISE_FST, "FST_", pairwise_FST),
    PAIRWISE(PAIRWISE_PI, "PI_", pairwise_Pi),
};
#undef VALUES
#undef SINGLE
#undef FIXATION
#undef PAIRWISE

bool field_of_type(const OutputField& f, int data_type)
{
    if (f.types == kAllTypes) return true;
    // The range test comes first because shifting by a negative or too large code is undefined.
    // Example: type 1 gives bit 2, which is in mask 3 but not in mask 4.
    return data_type >= 0 && data_type < 3 && (f.types & (1 << data_type)) != 0;
}

// A value as the default stream notation gives it; a value never stored is "N.A.".
void write_value(std::ostream& out, double x)
{
    // NaN never compares equal, even to itself, so the marker has to be found with isnan.
    if (std::isnan(x))
        out << "N.A.";
    else
        out << x;
}

// The number of samples whose pairs fill a strict lower triangle of c values.
int samples_of_pairs(int c)
{
    // Solves c = n(n-1)/2 for n. With c = 6 the root of 49 is 7, and (7 + 1) / 2 gives 4 samples;
    // an empty triangle gives 1, for which the header writes no pair.
    return (static_cast<int>(std::sqrt(8.0 * c + 1.0)) + 1) / 2;
}

constexpr double kNotStored = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TSumStat::TSumStat()
    : append(false), enabled(false), FIS(0.0), FST(0.0), FCT(0.0), FSC(0.0), FIT(0.0), K(0, 10), Ksd(0, 10),
      H(0, 10), Hsd(0, 10), S(0, 10), Ssd(0, 10), prS(0, 10), D(0, 10), Dsd(0, 10), FS(0, 10), FSsd(0, 10),
      Pi(0, 10), GW(0, 10), GWsd(0, 10), NGW(0, 10), NGWsd(0, 10), R(0, 10), Rsd(0, 10), pairwise_FST(0, 20),
      pairwise_Pi(0, 20)
{
    reset_flags();
    // Single values start at 0 here, while clear_values sets them to NaN, so "N.A." can appear for
    // an unstored value only after the first clear_values.
    for (const OutputField& f : output_fields)
        if (f.value) this->*f.value = 0.0;
    // These three totals have no row in output_fields, so the loop does not reach them;
    // clear_values handles them separately for the same reason.
    tot_D = tot_FS = tot_Pi = 0.0;
}

void TSumStat::clear_values()
{
    for (const OutputField& f : output_fields) {
        if (f.values) (this->*f.values).Flush();
        if (f.value) this->*f.value = kNotStored;
    }
    has_FIS = has_FST = has_FCT = has_FSC = has_FIT = false;
    // Has to follow the loop, which has just set both to NaN. The zeros remain when write_values
    // finds no NGW values, and the s.d. remains 0 when it finds just one.
    mean_NGW = sd_NGW = 0.0;
    tot_D = tot_FS = tot_Pi = kNotStored;
}

void TSumStat::write_header(std::ostream& out, int data_type)
{
    // The value line starts with the same empty first column, so the two lines stay aligned.
    out << "\t";
    for (const OutputField& f : output_fields) {
        if (!(this->*f.flag) || !field_of_type(f, data_type)) continue;
        switch (f.kind) {
            case FieldKind::values:
                // An empty array gives no columns at all, so the sample count has to be the same
                // when header and values are written.
                for (int i = 1; i <= (this->*f.values).item_count; ++i) out << f.name << i << "\t";
                break;
            case FieldKind::single:
            case FieldKind::fixation: out << f.name << "\t"; break;
            case FieldKind::pairwise: {
                const int n = samples_of_pairs((this->*f.values).item_count);
                // Goes row by row, the order in which the triangle is stored: three values give
                // the suffixes 2_1, 3_1, 3_2.
                for (int i = 2; i <= n; ++i)
                    for (int j = 1; j < i; ++j) out << f.name << i << "_" << j << "\t";
                break;
            }
        }
    }
    out << "\n";
}

void TSumStat::write_values(std::ostream& out, int data_type)
{
    // The NGW mean and s.d. are computed here from the array, before the loop below prints them,
    // and replace whatever the two members held.
    if (data_type == 2 && NGW.item_count > 0) {
        const int m = NGW.item_count;
        double sum = 0.0, squares = 0.0;
        for (int i = 0; i < m; ++i) {
            sum += NGW[i];
            squares += NGW[i] * NGW[i];
        }
        mean_NGW = sum / m;
        // Sample s.d. with divisor m - 1, which is why a single value is left out. For 0.2 and 0.4
        // the mean is 0.3, the bracket is 0.1 - 0.09 = 0.01, and the root of 2 * 0.01 is about
        // 0.141.
        if (m != 1) sd_NGW = std::sqrt(static_cast<double>(m) / (m - 1) * (squares / m - mean_NGW * mean_NGW));
    }
    out << "\t";
    for (const OutputField& f : output_fields) {
        // Must stay the same test as in write_header, or values would slide under the wrong names.
        if (!(this->*f.flag) || !field_of_type(f, data_type)) continue;
        if (f.values) {
            const MY_TArrayAsVector<double>& values = this->*f.values;
            for (int i = 0; i < values.item_count; ++i) {
                write_value(out, values[i]);
                out << "\t";
            }
        } else {
            write_value(out, this->*f.value);
            out << "\t";
        }
    }
    out << "\n";
}

namespace {

// Appends (or, for a first header, writes anew) one line of the output file through `write`.
template <class Write>
int write_output_line(const my_string& name, std::ios::openmode mode, std::string* why, Write write)
{
    OutputFile out;
    std::string left_alone;
    // Only a result of 1 counts as opened; on any other, nothing is written and `left_alone` helps
    // to word the reason.
    if (open_regular_output(out, name.text, std::ios::out | mode, false, &left_alone) != 1) {
        if (why) *why = not_opened_reason(out, left_alone);
        return 0;
    }
    write(out);
    int error = 0;
    // Success is decided at closing, because buffered text may reach the disk only then and a full
    // disk would show up no earlier.
    if (close_output(out, error)) return 1;
    if (why) *why = errno_reason(error);
    return 0;
}

}  // namespace

int TSumStat::write_header(int data_type, std::string* why)
{
    // Without `append` the file is emptied here, so a header written later in a run would wipe the
    // value lines before it.
    return write_output_line(output_file_name, append ? std::ios::app : std::ios::trunc, why,
                             [&](std::ostream& out) { write_header(out, data_type); });
}

int TSumStat::write_values(int data_type, std::string* why)
{
    return write_output_line(output_file_name, std::ios::app, why,
                             [&](std::ostream& out) { write_values(out, data_type); });
}

void TSumStat::reset_flags()
{
    for (const SumStatKeyword& k : sum_stat_keywords) this->*k.flag = false;
    has_FIS = has_FST = has_FCT = has_FSC = has_FIT = false;
}

int TSumStat::read_definitions(my_string& file_name)
{
    definitions_file_name = file_name;
    // Cleared before the file is opened, so flags of an earlier definitions file do not survive a
    // failed read.
    reset_flags();
    // A pipe would wait for a writer, a device might never end.
    std::ifstream in;
    const int opened = open_input(in, definitions_file_name.text);
    my_string line;
    // The stream is tested before each read and not after it, so a last line without a line end is
    // still parsed.
    while (in.good()) {
        line.getline(in);
        parse_definition_line(line);
    }
    return opened;
}

void TSumStat::parse_definition_line(my_string& line)
{
    // Works on a copy, so cutting the comment and changing case leave the caller's line as it was.
    std::string copy(line.text);
    const std::size_t comment = copy.find('#');
    if (comment != std::string::npos) copy.resize(comment);
    for (char& c : copy)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Looks for each keyword anywhere in the text and only sets flags, so lines add up and one
    // line may name several: "mean_k tot_k # sd_h" sets MEAN_K and TOT_K. The page's title lines
    // set nothing, as they hold no keyword.
    for (const SumStatKeyword& k : sum_stat_keywords)
        if (copy.find(k.keyword) != std::string::npos) this->*k.flag = true;
}
