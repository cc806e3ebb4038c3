// ProfileSettings: defaults, deep copy and release of a project profile.
#include "project/profile.h"

#include <new>

#include "foundation/errors.h"

namespace {

// The shared default texts.
const my_string& default_used_hapl_list() {
  static const my_string text("NONE");
  return text;
}
const my_string& default_recessive_allele() {
  static const my_string text("null");
  return text;
}

}  // namespace

ProfileSettings::ProfileSettings() : LociLabels(nullptr), RunSettings(nullptr) {
  set_defaults();
}

ProfileSettings::ProfileSettings(const ProfileSettings& source) : LociLabels(nullptr), RunSettings(nullptr) {
  set_defaults();
  *this = source;
}

ProfileSettings::~ProfileSettings() { delete[] LociLabels; }

void ProfileSettings::set_defaults() {
  Title = "";
  NbSamples = 0;
  NbGroups = 0;
  GenotypicData = 0;
  GameticPhase = 1;
  DataType = 3;
  LocusListing = 0;
  NbLoci = 0;
  delete[] LociLabels;
  LociLabels = nullptr;
  LocusSeparator = ' ';
  MissingData = '?';
  DistMatLabel = "";
  UsedHaplList = default_used_hapl_list();
  Interleave = 0;
  IndividualLevel = 0;
  Frequency = 0;
  RecessiveData = 0;
  RecessiveAllele = default_recessive_allele();
  GivenDistMat = 1;
  EpsilonValue = 1e-7;
  FrequencyThreshold = 1e-5;
  RunSettings = nullptr;
}

ProfileSettings& ProfileSettings::operator=(const ProfileSettings& source) {
  if (this == &source) return *this;
  Title = source.Title;
  NbSamples = source.NbSamples;
  NbGroups = source.NbGroups;
  GenotypicData = source.GenotypicData;
  GameticPhase = source.GameticPhase;
  DataType = source.DataType;
  LocusListing = source.LocusListing;
  NbLoci = source.NbLoci;
  LocusSeparator = source.LocusSeparator;
  MissingData = source.MissingData;
  DistMatLabel = source.DistMatLabel;
  UsedHaplList = source.UsedHaplList;
  ExtHaplFile = source.ExtHaplFile;
  Interleave = source.Interleave;
  IndividualLevel = source.IndividualLevel;
  Frequency = source.Frequency;
  RecessiveData = source.RecessiveData;
  RecessiveAllele = source.RecessiveAllele;
  GivenDistMat = source.GivenDistMat;
  EpsilonValue = source.EpsilonValue;
  FrequencyThreshold = source.FrequencyThreshold;
  RunSettings = source.RunSettings;

  delete[] LociLabels;
  LociLabels = nullptr;
  if (NbLoci > 0 && source.LociLabels) {
    LociLabels = new (std::nothrow) my_string[NbLoci];
    if (!LociLabels) {
      // Throws, except with the log switched off: the copy then has no labels.
      message_log.print_message(MEMORY, "ProfileSettings::operator=()", 0);
      return *this;
    }
    for (int i = 0; i < NbLoci; ++i) LociLabels[i] = source.LociLabels[i];
  }
  return *this;
}
