// TSumStat: the collector of the summary statistics that a run gathers for its one-line output, and the one
// process-wide instance `summary_statistics`. The result writers store their values into it while they print;
// the keyword flags, read from the definitions file "ssdefs.txt", say which values are wanted.
#pragma once

#include <ostream>
#include <string>

#include "foundation/array_vector.h"
#include "foundation/my_string.h"

class TSumStat {
public:
    my_string output_file_name;       // "ssOutput.txt" once a run with summary statistics starts
    my_string definitions_file_name;  // "ssdefs.txt" once read
    bool append;                      // the header line is appended rather than starting a new file
    bool enabled;                     // the coming run produces summary statistics

    // Keyword flags 1 to 44, named by their keywords.
    bool ALL_K, ALLSD_K, MEAN_K, SD_K, TOT_K;
    bool ALL_H, ALLSD_H, MEAN_H, SD_H, TOT_H;
    bool ALL_S, ALLSD_S, PRIVATE_S, MEAN_S, SD_S, TOT_S;
    bool ALL_TAJIMAD, ALLSD_TAJIMAD, MEAN_TAJIMAD, SD_TAJIMAD, TOT_TAJIMAD;
    bool ALL_FUFS, ALLSD_FUFS, MEAN_FUFS, SD_FUFS, TOT_FUFS;
    bool ALL_PI, MEAN_PI, SD_PI, TOT_PI;
    bool ALL_GW, ALLSD_GW, MEAN_GW, SD_GW, TOT_GW;
    bool ALL_NGW, ALLSD_NGW, MEAN_NGW, SD_NGW;
    bool ALL_RANGE, ALLSD_RANGE, MEAN_RANGE, SD_RANGE, TOT_RANGE;
    // Set by the AMOVA writers when they store the matching fixation index.
    bool has_FIS;
    bool has_FST;
    bool has_FCT;
    bool has_FSC;
    bool has_FIT;
    // Keyword flags 45 to 48.
    bool GLOBAL_FSTAT;
    bool GLOBALSD_FSTAT;
    bool PAIRWISE_FST;
    bool PAIRWISE_PI;
    // Global fixation indices of the last AMOVA that stored them.
    double FIS;
    double FST;
    double FCT;
    double FSC;
    double FIT;

    // Values of the statistic families: per-sample arrays (one value per sample in sample order, or per pair
    // of samples), with their mean, s.d. and total. A single value that nothing stored since the last
    // clear_values is NaN and is written as "N.A.".
    MY_TArrayAsVector<double> K, Ksd;
    double mean_K, sd_K, tot_K;
    MY_TArrayAsVector<double> H, Hsd;
    double mean_H, sd_H, tot_H;
    MY_TArrayAsVector<double> S, Ssd, prS;
    double mean_S, sd_S, tot_S;
    MY_TArrayAsVector<double> D, Dsd;
    double mean_D, sd_D, tot_D;
    MY_TArrayAsVector<double> FS, FSsd;
    double mean_FS, sd_FS, tot_FS;
    MY_TArrayAsVector<double> Pi;
    double mean_Pi, sd_Pi, tot_Pi;
    MY_TArrayAsVector<double> GW, GWsd;
    double mean_GW, sd_GW, tot_GW;
    MY_TArrayAsVector<double> NGW, NGWsd;
    double mean_NGW, sd_NGW;
    MY_TArrayAsVector<double> R, Rsd;
    double mean_R, sd_R, tot_R;
    // The strict lower triangles of the pairwise FST matrix and of the mean differences between samples, row by
    // row, as the pairwise tables last printed them.
    MY_TArrayAsVector<double> pairwise_FST, pairwise_Pi;

    TSumStat();
    TSumStat(const TSumStat&) = delete;
    TSumStat& operator=(const TSumStat&) = delete;

    // Clears the 48 keyword flags and the five has_ flags (append and enabled stay).
    void reset_flags();
    // Sets definitions_file_name, clears every flag and sets those of the keywords that the file's lines name.
    // A file that cannot be opened leaves every flag clear. 1 when the file was read, 0 when there is none or it
    // cannot be read, -1 when the name holds a pipe, a device or a folder, which is never opened.
    int read_definitions(my_string& file_name);
    // Sets the flag of every keyword found in the line before its first "#", letters a-z taken as capitals.
    void parse_definition_line(my_string& line);

    // Forgets every stored value: arrays emptied, single values not stored (mean_NGW and sd_NGW 0, as the
    // value writer computes them), has_ flags cleared. Flags, names and append stay. Called when a run and
    // when a project run starts, so that nothing of an earlier project is written as if it were current.
    void clear_values();

    // The header line (column names) and the value line of the selected fields for a data type (0 DNA,
    // 1 RFLP, 2 MICROSAT, other codes only the fields of every type). The header starts a new output file
    // unless `append` is set; the values are always appended. The output file is written only as a regular
    // file: a link, a pipe or a device at its name, or another user's file with other names (a hard link), is
    // left alone. 0 when the line was not written whole, `why` (when given) then receiving the reason as the
    // end of a sentence naming the file (": a link has its name, ..." or " (No space left on device)").
    int write_header(int data_type, std::string* why = nullptr);
    int write_values(int data_type, std::string* why = nullptr);
    // The same lines into a stream.
    void write_header(std::ostream& out, int data_type);
    void write_values(std::ostream& out, int data_type);
};

// The 48 keywords in the order the reader tests them, each with its flag.
struct SumStatKeyword {
    const char* keyword;
    bool TSumStat::*flag;
};
extern const SumStatKeyword sum_stat_keywords[48];

// The 41 keywords of the definitions file that the summary-statistics page writes, in file order.
extern const char* const sum_stat_page_keywords[41];

// Writes the definitions file of the page: two title lines, then each page keyword on its own line, preceded by
// "#" when `checked` says it is off.
template <class Checked>
void write_sum_stat_definitions(std::ostream& out, Checked checked)
{
    out << "List of summary statistics to compute (# sign means that these summary statisticss will not be "
           "computed)\n"
        << "-------------------------------------\n";
    for (const char* keyword : sum_stat_page_keywords) out << (checked(keyword) ? "" : "#") << keyword << "\n";
}

// Built with the core's other globals; its flags start cleared and its values 0.
extern TSumStat summary_statistics;
