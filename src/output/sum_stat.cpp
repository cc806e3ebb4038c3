// The summary-statistics collector: construction, keyword flags and the definitions reader.
#include "output/sum_stat.h"

#include <cstring>
#include <fstream>

TSumStat summary_statistics;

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

const char* const sum_stat_page_keywords[41] = {
    "ALL_K",       "ALLSD_K",   "MEAN_K",       "SD_K",       "TOT_K",       "ALL_H",     "ALLSD_H",
    "MEAN_H",      "SD_H",      "TOT_H",        "ALL_S",      "PRIVATE_S",   "MEAN_S",    "SD_S",
    "TOT_S",       "ALL_TAJIMAD", "MEAN_TAJIMAD", "SD_TAJIMAD", "ALL_FUFS",  "MEAN_FUFS", "SD_FUFS",
    "ALL_PI",      "MEAN_PI",   "SD_PI",        "PAIRWISE_PI", "ALL_GW",     "ALLSD_GW",  "MEAN_GW",
    "SD_GW",       "TOT_GW",    "ALL_NGW",      "ALLSD_NGW",  "MEAN_NGW",    "SD_NGW",    "ALL_RANGE",
    "ALLSD_RANGE", "MEAN_RANGE", "SD_RANGE",    "TOT_RANGE",  "GLOBAL_FSTAT", "PAIRWISE_FST",
};

TSumStat::TSumStat() : append(false), enabled(false), FIS(0.0), FST(0.0), FCT(0.0), FSC(0.0), FIT(0.0)
{
    reset_flags();
}

void TSumStat::reset_flags()
{
    for (const SumStatKeyword& k : sum_stat_keywords) this->*k.flag = false;
    has_FIS = has_FST = has_FCT = has_FSC = has_FIT = false;
}

void TSumStat::read_definitions(my_string& file_name)
{
    definitions_file_name = file_name;
    reset_flags();
    std::ifstream in(definitions_file_name.text);
    my_string line;
    while (in.good()) {
        line.getline(in);
        parse_definition_line(line);
    }
}

void TSumStat::parse_definition_line(my_string& line)
{
    std::string copy(line.text);
    const std::size_t comment = copy.find('#');
    if (comment != std::string::npos) copy.resize(comment);
    for (char& c : copy)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const SumStatKeyword& k : sum_stat_keywords)
        if (copy.find(k.keyword) != std::string::npos) this->*k.flag = true;
}
