// ProfileSettings: the values of a project's "[Profile]" section (data type,
// locus separator, missing-data character, ...). The project owns one and
// every part of it (haplotype list, distance matrix, samples, structure,
// Mantel section) keeps its own copy, refreshed by assignment before that
// part is read or built.
#pragma once

#include "foundation/my_string.h"

class settings;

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
};
