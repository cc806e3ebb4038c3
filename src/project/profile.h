// ProfileSettings: the values of a project's "[Profile]" section (data type,
// locus separator, missing-data character, ...). The project owns one and
// every part of it (haplotype list, distance matrix, samples, structure,
// Mantel section) keeps its own copy, refreshed by assignment before that
// part is read or built. Also holds the line reader's handling of one
// "[Profile]" keyword line.
#pragma once

#include <istream>
#include <string_view>

#include "foundation/my_string.h"

class settings;

// Codes of `ProfileSettings::DataType`.
enum DataTypeCode : int { DNA_DATA = 0, RFLP_DATA = 1, MICROSAT_DATA = 2, STANDARD_DATA = 3, FREQUENCY_DATA = 4 };

// The keyword of a data-type code ("DNA" ... "FREQUENCY"), or null for any other code.
const char* data_type_name(int code);

// 1 for the characters a "LocusSeparator" value may give as a word of its
// own, without quotation marks: ",", "/", ":", ";" and "|".
int is_unquoted_locus_separator(char c);

class ProfileSettings {
 public:
  my_string Title;
  int NbSamples;
  int NbGroups;
  int GenotypicData;       // 1: diploid genotypes, 0: haplotypes
  int GameticPhase;        // 1: phase of genotypic data known
  int DataType;            // 0 DNA, 1 RFLP, 2 MICROSAT, 3 STANDARD, 4 FREQUENCY
  int LocusListing;        // 0 TABLE, 1 ONE_BY_ONE
  int NbLoci;              // entries of LociLabels when it is present
  my_string* LociLabels;   // owned array of NbLoci labels, or null
  char LocusSeparator;     // 0: none; '\t' for a tab
  char MissingData;
  my_string DistMatLabel;
  my_string UsedHaplList;
  my_string ExtHaplFile;   // kept by set_defaults
  int Interleave;
  int IndividualLevel;
  int Frequency;           // 0 ABS, 1 REL
  int RecessiveData;
  my_string RecessiveAllele;
  int GivenDistMat;
  double EpsilonValue;
  double FrequencyThreshold;
  settings* RunSettings;   // borrowed: the run's calculation settings

  ProfileSettings();
  // Deep, like operator=; the classes that embed a profile copy it this way.
  ProfileSettings(const ProfileSettings& source);
  ~ProfileSettings();

  void set_defaults();
  // Deep copy; a MEMORY report (which throws) when the labels cannot be had.
  ProfileSettings& operator=(const ProfileSettings& source);

  // The "[Profile]" keywords that the line reader of the project file sets.
  enum LineKeyword {
    LINE_TITLE,
    LINE_NB_SAMPLES,
    LINE_DATA_TYPE,
    LINE_GENOTYPIC_DATA,
    LINE_LOCUS_SEPARATOR,
    LINE_GAMETIC_PHASE,
    LINE_RECESSIVE_DATA,
    LINE_RECESSIVE_ALLELE,
    LINE_MISSING_DATA,
    LINE_FREQUENCY,
    LINE_FREQUENCY_THRESHOLD,
    LINE_EPSILON_VALUE,
    LINE_COMP_DIST_MATRIX  // obsolete: its line is only said, "=" or not
  };

  // Takes the value of one keyword line of the project file: `line` as read
  // and `upper` its upper-case copy, both without their comment; `line_number`
  // names the line in the sentences. A line without "=" only gets its report.
  // An unacceptable value gives the field its default after a report from
  // "Project::newOpen()" (and a sentence naming the line where there is one);
  // the result is then still 1, except for "NbSamples", whose unreadable or
  // negative value gives ERROR 95 and 0: the caller stops reading.
  int read_profile_line(LineKeyword keyword, const my_string& line, const my_string& upper, int line_number);

  // The missing-data character read in the case the data are read in: DNA
  // in capitals (Samples::convert_dna_upper), so that 'n' marks the sites
  // its data show as "N". Every reader of "MissingData" and "DataType"
  // calls it after either value, in whichever order the lines come.
  void take_missing_data_in_case_of_data();

  // Token readers (token_reader.cpp), used by the older project reader and
  // the explore pass. get_profile_settings reads the "[Profile]" section and
  // leaves the stream at the next "[" or at the end; read_profile_id_content
  // reads the value of one lower-case keyword whose "=" has been consumed,
  // for the section readers that meet profile keywords in their sections.
  // Each returns 1, or 0 after its reports.
  // `as_the_run`: read_profile_as_the_run, so that a conversion reads the
  // profile a run reads.
  int get_profile_settings(std::istream& ifs, bool as_the_run = false);
  // get_profile_settings as the run reads the lines before [Data], one by one
  // from the stream's position (Project::newOpen, line_kind), for a
  // conversion, which builds the sections of [Data] only from their own
  // lines: a keyword that the line reader reads by read_profile_line; a
  // keyword of a section of [Data] refused at its line; any other line (a
  // note, a keyword the token readers alone read) passed over, a misspelt
  // keyword below "[Profile]" with the run's warning. The stream is left at
  // the line of the first header of [Data] or of a later section that
  // begins a line.
  int read_profile_as_the_run(std::istream& ifs);
  // An "Interleave" or "IndividualLevel" line of [Profile] (`text` without
  // its comment), which no run reads but explore shows: its value, the rest
  // of the line after "=", read by the keyword's reader, whose reports say
  // what it makes of it. false for any other line.
  bool read_shown_keyword_line(std::string_view text);
  // The lines of no section from the stream's position (after [Data],
  // between sections) as the run reads them: a keyword of [Profile] read
  // there by read_profile_line, any other line passed over. The stream is
  // left at the next line that begins with "[" or that the run takes for a
  // header, or at the end. 1, or 0 after the run's refusal ("NbSamples").
  int read_profile_lines_between_sections(std::istream& ifs);
  int read_profile_id_content(std::istream& ifs, const my_string& keyword);
  int read_NbLoci(std::istream& ifs);
  int read_GenotypicData(std::istream& ifs);
  int read_DataType(std::istream& ifs);
  int read_LocusSeparator(std::istream& ifs);
  int read_LociLabels(std::istream& ifs);
  int read_UsedHaplList(std::istream& ifs);
  int read_MissingData(std::istream& ifs);
  int read_LocusListing(std::istream& ifs);
  int read_IndividualLevel(std::istream& ifs);
  int read_Interleave(std::istream& ifs);
  int read_Frequency(std::istream& ifs);
  int read_GameticPhase(std::istream& ifs);
  int read_RecessiveData(std::istream& ifs);
  int read_RecessiveAllele(std::istream& ifs);
  int read_freq_threshold(std::istream& ifs);
  int read_eps_val(std::istream& ifs);
};
