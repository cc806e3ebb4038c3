// Writing and reading settings files: the fixed commented layout of
// "[Setting for Calculations]" and the key-by-key reading rules, under which
// a missing unconditional key reads as 0 and a missing conditional key keeps
// the record's value.
#include "settings/settings_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "foundation/errors.h"
#include "foundation/line_ends.h"
#include "foundation/markup_escape.h"
#include "foundation/paths.h"
#include "foundation/public.h"
#include "foundation/said.h"
#include "platform/core/carried_identity.h"
#include "platform/core/files.h"
#include "platform/core/held_folder.h"
#include "platform/core/link_owner.h"
#include "platform/core/profile_file.h"
#include "platform/core/kept_file.h"
#include "settings/settings.h"

namespace {

constexpr const char* SECTION = "Setting for Calculations";

// Values texts as the profile reader hands them over: at most 99 characters.
constexpr int VALUE_ROOM = 100;

// A record field of one of the three stored kinds.
struct Field {
    int settings::*integer = nullptr;
    double settings::*real = nullptr;
    unsigned char settings::*flag = nullptr;

    constexpr Field(int settings::*f) : integer(f) {}
    constexpr Field(double settings::*f) : real(f) {}
    constexpr Field(unsigned char settings::*f) : flag(f) {}
};

struct ReadKey {
    const char* key;
    Field field;
    bool only_if_present = false;
    int settings::*also = nullptr;  // receives the value too when its text is not empty
};

// The reading order. The order matters where two keys fill one field: the
// later key wins.
const ReadKey READ_KEYS[] = {
    {"TaskNumber", &settings::TaskNumber},
    {"DeletionWeight", &settings::DeletionWeight},
    {"TransitionWeight", &settings::TransitionWeight},
    {"TranversionWeight", &settings::TranversionWeight},
    {"InferHaplotypeDefinitionFromDistanceMatrix", &settings::InferHaplotypeDefinitionFromDistanceMatrix},
    {"EliminateRedondHaplodefs", &settings::EliminateRedondHaplodefs},
    {"AllowedLevelOfMissingData", &settings::AllowedLevelOfMissingData},
    // The project file's phase prevails, so this key never reaches GameticPhase.
    {"GameticPhaseIsKnown", &settings::GameticPhaseIsKnown},
    {"HardyWeinbergTestType", &settings::HardyWeinbergTestType},
    {"MakeHWExactTest", &settings::MakeHWExactTest},
    {"MarkovChainStepsHW", &settings::MarkovChainStepsHW},
    {"MarkovChainDememorisationStepsHW", &settings::MarkovChainDememorisationStepsHW},
    {"PrecisionOnPValueHW", &settings::PrecisionOnPValueHW},
    {"SignificanceLevelHW", &settings::SignificanceLevelHW},
    {"TypeOfTestHW", &settings::TypeOfTestHW},
    {"LinkageDisequilibriumTestType", &settings::LinkageDisequilibriumTestType},
    {"MakeExactTestLD", &settings::MakeExactTestLD},
    {"MarkovChainStepsLD", &settings::MarkovChainStepsLD},
    {"MarkovChainDememorisationStepsLD", &settings::MarkovChainDememorisationStepsLD},
    {"PrecisionOnPValueLD", &settings::PrecisionOnPValueLD},
    {"SignificanceLevelLD", &settings::SignificanceLevelLD},
    {"PrintFlagHistogramLD", &settings::PrintFlagHistogramLD},
    {"InitialCondEMLD", &settings::InitialCondEMLD},
    {"ComputeDvalues", &settings::ComputeDvalues},
    {"ComputeStandardDiversityIndices", &settings::ComputeStandardDiversityIndices},
    {"ComputeAllAlleleFreqs", &settings::ComputeAllAlleleFreqs},
    {"DistanceMethod", &settings::DistanceMethod},
    {"GammaAValue", &settings::GammaAValue},
    {"PrintHaplDistMat", &settings::PrintHaplDistMat},
    {"ComputeTheta", &settings::ComputeTheta},
    {"PrintPopDistMat", &settings::PrintPopDistMat, false, &settings::PrintHaplDistMat},
    {"MismatchDistanceMethod", &settings::MismatchDistanceMethod},
    {"MismatchDemogExp", &settings::MismatchDemogExp},
    {"MismatchSpatialExp", &settings::MismatchSpatialExp},
    {"MismatchSpatialExpNumParams", &settings::MismatchSpatialExpNumParams},
    {"MismatchGammaAValue", &settings::MismatchGammaAValue},
    {"NumBootExpDem", &settings::NumBootExpDem},
    {"InitialConditionsEM", &settings::InitialConditionsEM},
    {"MaximumNumOfIterationsEM", &settings::MaximumNumOfIterationsEM},
    {"RecessiveAllelesEM", &settings::RecessiveAllelesEM},
    {"CompactHaplotypeDataBaseEM", &settings::CompactHaplotypeDataBaseEM},
    {"NumBootstrapReplicatesEM", &settings::NumBootstrapReplicatesEM},
    {"NumInitCondBootstrapEM", &settings::NumInitCondBootstrapEM},
    {"ComputeAllSubHaplotypesEM", &settings::ComputeAllSubHaplotypesEM},
    {"ComputeAllHaplotypesEM", &settings::ComputeAllHaplotypesEM},
    {"ComputeAllAllelesEM", &settings::ComputeAllAllelesEM},
    {"EpsilonValue", &settings::EpsilonValue},
    {"FrequencyThreshold", &settings::FrequencyThreshold},
    {"ComputeConventionalFST", &settings::ComputeConventionalFST},
    {"IncludeIndividualLevel", &settings::IncludeIndividualLevel},
    {"HaplAMOVA", &settings::HaplAMOVA},
    {"LocByLocAMOVA", &settings::LocByLocAMOVA},
    {"PopSpecificFST", &settings::PopSpecificFST},
    {"PopSpecificFIS", &settings::PopSpecificFIS},
    {"ComputeDistanceMatrixAMOVA", &settings::ComputeDistanceMatrixAMOVA},
    {"DistanceMethodAMOVA", &settings::DistanceMethodAMOVA},
    {"GammaAValueAMOVA", &settings::GammaAValueAMOVA},
    {"PrintDistanceMatrix", &settings::PrintDistanceMatrix},
    {"TestSignificancePairewiseFST", &settings::TestSignificancePairewiseFST},
    {"NumPermutationsFST", &settings::NumPermutationsFST},
    {"Divergencetime", &settings::Divergencetime},
    {"ComputePairwiseFST", &settings::ComputePairwiseFST},
    {"FSTSignifLevel", &settings::FSTSignifLevel},
    {"TestSignificanceAMOVA", &settings::TestSignificanceAMOVA},
    {"NumPermutationsAMOVA", &settings::NumPermutationsAMOVA},
    {"NumPermutPopDiff", &settings::NumPermutPopDiff},
    {"NumDememoPopDiff", &settings::NumDememoPopDiff},
    {"PrecProbPopDiff", &settings::PrecProbPopDiff},
    {"PrintHistoPopDiff", &settings::PrintHistoPopDiff},
    {"SignLevelPopDiff", &settings::SignLevelPopDiff},
    {"EwensWattersonHomozygosityTest", &settings::EwensWattersonHomozygosityTest},
    {"NumIterationsNeutralityTests", &settings::NumIterationsNeutralityTests},
    {"NumSimulFuTest", &settings::NumSimulFuTest},
    {"NumPermMantel", &settings::NumPermMantel},
    {"IsFontKnown", &settings::IsFontKnown},
    {"NbFrontSegments", &settings::NbFrontSegments},
    {"SegmentLength", &settings::SegmentLength},
    {"NumOfGroups", &settings::NumOfGroups},
    {"DiffusionMode", &settings::DiffusionMode},
    {"NbFrontPerm", &settings::NbFrontPerm},
    {"PrintFstVals", &settings::PrintFstVals},
    {"PrintConcestryCoeff", &settings::PrintConcestryCoeff},
    {"PrintSlatkinsDist", &settings::PrintSlatkinsDist},
    {"PrintMissIntermatchs", &settings::PrintMissIntermatchs},
    {"UnequalPopSizeDiv", &settings::UnequalPopSizeDiv},
    {"PrintMinSpannNetworkPop", &settings::PrintMinSpannNetworkPop},
    {"PrintMinSpannNetworkGlob", &settings::PrintMinSpannNetworkGlob},
    {"KeepNullDistrib", &settings::KeepNullDistrib},
    // Keys that older files lack: a missing one leaves the field alone.
    {"EMEstimHaplFreqs", &settings::ComputeAllHaplotypesEM, true},
    {"EMEstimateInbreedingCoeff", &settings::EMEstimateInbreedingCoeff, true},
    {"EMInbreedingFixedVal", &settings::EMInbreedingFixedVal, true},
    {"EMUseZipper", &settings::EMUseZipper, true},
    {"EMWinSize", &settings::EMWinSize, true},
    {"EMLociRandOrder", &settings::EMLociRandOrder, true},
    {"EMInbreedingEachLocus", &settings::EMInbreedingEachLocus, true},
    {"EMCheckPhenRedundancy", &settings::EMCheckPhenRedundancy, true},
    {"EMCompGamPhaseForAllInitConds", &settings::EMCompGamPhaseForAllInitConds, true},
    {"EMNumZipRandOrders", &settings::EMNumZipRandOrders, true},
    {"GibbsInferGamPhase", &settings::GibbsInferGamPhase, true},
    {"GibbsBurnIn", &settings::GibbsBurnIn, true},
    {"GibbsSamplingInterval", &settings::GibbsSamplingInterval, true},
    {"GibbsNumSamples", &settings::GibbsNumSamples, true},
    {"GibbsAlphaInitValue", &settings::GibbsAlphaInitValue, true},
    {"GibbsEpsilonValue", &settings::GibbsEpsilonValue, true},
    {"GibbsGamma", &settings::GibbsGamma, true},
    {"GibbsHetSiteInfluenceZone", &settings::GibbsHetSiteInfluenceZone, true},
    {"GibbsPercentageOfRecSteps", &settings::GibbsPercentageOfRecSteps, true},
    {"GibbsOutputGamPhase", &settings::GibbsOutputGamPhase, true},
};
static_assert(sizeof READ_KEYS / sizeof READ_KEYS[0] == 108);

void store(settings& s, const Field& field, const char* text) {
    if (field.integer) s.*field.integer = string_to_int(text);
    else if (field.real) s.*field.real = my_atof(text);
    else s.*field.flag = string_to_int(text) != 0 ? 1 : 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits from `at`; false when there is none (and one is
// required) or its value is above `limit` (the integer conversion would wrap
// it).
bool digits_fit(const char*& at, bool required, long long limit) {
    const char* start = at;
    long long value = 0;
    for (; is_digit(*at); ++at)
        if (value <= limit) value = value * 10 + (*at - '0');
    if (at == start) return !required;
    return value <= limit;
}

// Passes over a run of digits: the real conversion reads one of any length.
void skip_digits(const char*& at) {
    while (is_digit(*at)) ++at;
}

// What a value text that the conversions cannot read as meant says; null
// when it reads as written: a whole number of 32 bits for integer keys, a
// sign, digits, a fraction and an exponent after it ("e" or "d") for real keys.
const char* misreading(const Field& field, const char* text) {
    const char* at = text;
    const bool negative = *at == '-';
    if (*at == '+' || *at == '-') ++at;
    const bool whole_digits = is_digit(*at);
    if (!field.real) {
        if (!whole_digits) return "is not a whole number";
        if (!digits_fit(at, true, negative ? 2147483648LL : 2147483647LL)) return "does not fit in 32 bits";
        return *at == '\0' ? nullptr : "is not a whole number";
    }
    skip_digits(at);
    bool any_digit = whole_digits;
    if (*at == '.') {
        ++at;
        const char* fraction = at;
        skip_digits(at);
        any_digit = any_digit || at > fraction;
        if (*at == 'e' || *at == 'd') {
            ++at;
            if (*at == '+' || *at == '-') ++at;
            if (!is_digit(*at)) return "is not a number";
            skip_digits(at);
        }
    }
    return any_digit && *at == '\0' ? nullptr : "is not a number";
}

std::string stored_value(const settings& s, const Field& field) {
    if (field.integer) return std::to_string(s.*field.integer);
    if (field.flag) return std::to_string(static_cast<int>(s.*field.flag));
    std::ostringstream text;
    text << s.*field.real;
    return text.str();
}

// The line of the file that gives the key its value: the first of its name
// in the section, as the profile reader takes it; 0 for none.
int line_of(const std::vector<platform::ProfileFile::KeyLine>& lines, const char* key) {
    for (const platform::ProfileFile::KeyLine& line : lines)
        if (platform::same_profile_name(line.key, key)) return line.line;
    return 0;
}

// A warning about the settings file read: its report, then its sentence in
// the log. The page of the run (where one takes what is said, page_line)
// shows the sentence above the report, as it shows a refusal's.
void warn_of_file(int number, const std::string& sentence) {
    page_line("\t" + sentence);
    message_log.print_message(WARNING, "settings::read_settings_file()", number);
    if (std::ostream* log = log_stream) {
        log->width(0);
        *log << "\t" << sentence << std::endl;
    }
}

// A value that cannot be meant as written is used as converted, with a
// warning that names its line, the key and the value used.
void warn_misread(const settings& s, const ReadKey& k, const char* text, const char* why, const char* path,
                  int line) {
    warn_of_file(55, std::string("Settings file \"") + path + "\", line " + std::to_string(line) + ": the value of " +
                         k.key + "=" + text + " " + why + "; the value used is " + stored_value(s, k.field));
}

bool known_key(const std::string& key) {
    for (const ReadKey& k : READ_KEYS)
        if (platform::same_profile_name(key, k.key))
            return true;
    return false;
}

// A key the reader does not know (a misspelling, say) is ignored with a
// warning of its own, naming key and line.
void warn_unknown(const platform::ProfileFile::KeyLine& line, const char* path) {
    warn_of_file(207, std::string("Settings file \"") + path + "\", line " + std::to_string(line.line) +
                          ": the key " + line.key + " is not known; the line is ignored");
}

std::string formatted(const char* format, double value) {
    char text[512];  // room for "%f" of the largest double
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A real as the layout writes it (`format`), or with more digits where a
// run would read that text as another value: a value read from a file by
// hand (0.1234567, 1e-9 as 0.000000001) is written back as read.
std::string real_text(const char* format, double value) {
    std::string text = formatted(format, value);
    const auto reads_back = [value](const std::string& written) {
        return std::bit_cast<std::uint64_t>(my_atof(written.c_str())) == std::bit_cast<std::uint64_t>(value);
    };
    if (!std::isfinite(value) || reads_back(text)) return text;
    // Decimals first where the layout writes them, then the exponent form,
    // which a value too small for 17 decimals needs.
    for (const char* form : {format, "%e"})
        for (int digits = 7; digits <= 17; ++digits) {
            const std::string longer =
                formatted(("%." + std::to_string(digits) + std::string(form).substr(1)).c_str(), value);
            if (reads_back(longer)) return longer;
        }
    return text;
}

std::string d(int value) { return std::to_string(value); }
std::string f(double value) { return real_text("%f", value); }
std::string e(double value) { return real_text("%e", value); }

std::string dashes(const char* title) {
    return "#" + std::string(std::char_traits<char>::length(title), '-') + "\n";
}

// Lays out the groups and keys. A key block opens with an empty line unless
// it is the first of its group or sub-group.
class Layout {
 public:
    explicit Layout(std::ostream& out) : out_(out) {}

    void group(const char* title) {
        out_ << "\n" << dashes(title) << "#" << title << "\n" << dashes(title);
        first_ = true;
    }
    void subgroup(const char* title) {
        if (!first_) out_ << "\n";
        out_ << "#" << title << "\n" << dashes(title) << "\n\n";
        first_ = true;
    }
    // comment: its lines, each ending with "\n"; gap: the line(s) between the
    // comment and the key line.
    void key(const char* comment, const char* key, const std::string& value,
             const char* gap = "\n") {
        if (!first_) out_ << "\n";
        out_ << comment << gap;
        write_key_value(key, value.c_str(), out_);
        first_ = false;
    }
    // A key line right below the previous one.
    void next(const char* key, const std::string& value) {
        write_key_value(key, value.c_str(), out_);
    }

 private:
    std::ostream& out_;
    bool first_ = true;
};

const char* const TASK_BITS[] = {
    "#STANDARD INDICES: +1",
    "#MOLECULAR DIVERSITY: +2",
    "#MISMATCHDISTRIBution: +4",
    "#HAPLOTYPE FREQUENCIES: +8",
    "#LINKAGE DISEQUILIBRIUM: +16",
    "#HARDY-WEINBERG EQUILIBIRUM: +32",
    "#TAJIMA'S TEST: +64",
    "#EWENS-WATTERSON'S TEST: +128",
    "#CHAKRABORTY'S TEST: +256",
    "#AMOVA: +512",
    "#PAIRWISE FST: +1024",
    "#PAIRWISE GENETIC DISTANCES : +2048",
    "#PREPARE FOR AMOVA PERMUTATIONS: +4096",
    "#EXACT TEST FOR POPULATION DIFERENCES: +8192",
    "#FU FS TEST: +16384",
    "#GENOTYPE ASSIGNMENT TEST: +32768",
    "#MANTEL TEST: +65536",
};

void write_all(const settings& s, std::ostream& out) {
    const std::string rule = "#" + std::string(76, '-') + "\n";
    out << "\n\n"
           "             DO NOT EDIT THIS FILE BY HAND UNLESS YOU KNOW EXACTLY WHAT YOU\n"
           "               ARE DOING. ERRONEOUS COMPUTATIONS MAY RESULT AS A CONSEQUENCE !!!\n"
           "\n"
           "#Below are listed all parameter settings used for the choice of \n"
           "#KAVRELIN computations\n"
           "\n"
           "[Setting for Calculations]\n"
           "\n";
    out << rule << "#KEY \"TaskNumber\" sets which computations need to be performed by Kavrelin\n";
    for (const char* line : TASK_BITS) out << line << "\n";
    out << "\n";
    write_key_value("TaskNumber", d(s.TaskNumber).c_str(), out);
    out << rule;

    Layout w(out);
    w.group("GENERAL SETTINGS");
    w.key("#The following 3 keys are for DNA ONLY\n"
          "#DeletionWeight controls the relative weight of deletions\n"
          "#TransitionWeight controls the relative weight of transition\n"
          "#TranversionWeight controls the relative weight of transversion\n",
          "DeletionWeight", f(s.DeletionWeight));
    w.next("TransitionWeight", f(s.TransitionWeight));
    w.next("TranversionWeight", f(s.TranversionWeight));
    w.key("#InferHaplotypeDefinitionFromDistanceMatrix controls if the haplotype definitions are\n"
          "#checked by computing the distances between all haplotypes (1) or trusted as given (0)\n",
          "InferHaplotypeDefinitionFromDistanceMatrix", d(s.InferHaplotypeDefinitionFromDistanceMatrix));
    w.key("#EliminateRedondHaplodefs controls the search for identical haplotypes within and between\n"
          "#samples, from their molecular diversity at the selected loci (1: search, 0: no search)\n",
          "EliminateRedondHaplodefs", d(s.EliminateRedondHaplodefs));
    w.key("#AllowedLevelOfMissingData controls the maximum fraction of missing data at a locus for\n"
          "#the locus to be used (for AMOVA over all populations, within samples in each sample)\n",
          "AllowedLevelOfMissingData", f(s.AllowedLevelOfMissingData));
    w.key("#GameticPhaseIsKnown controls if the gametic phase is assumed to be known,\n"
          "#or if we deal with unphased genotypic data\n"
          "#This is an obsolete setting, since it is the value present in the project file that prevails\n",
          "GameticPhaseIsKnown", d(s.GameticPhase));
    w.key("#KeepNullDistrib controls if the null distributions of the AMOVA variance components\n"
          "#are written to files (1) or not (0)\n",
          "KeepNullDistrib", d(s.KeepNullDistrib));

    w.group("SETTINGS FOR TEST OF HARDY-WEINBERG EQUILIBRIUM");
    w.key("#MakeHWExactTest controls if the exact test of Hardy-Weinberg equilibrium is performed (1)\n"
          "#or not (0)\n",
          "MakeHWExactTest", d(s.MakeHWExactTest));
    w.key("#HardyWeinbergTestType: DEPRECATED, replaced by key TypeOfTestHW\n"
          "#                       0 for locus by locus test, \n"
          "#                       1 when phase is known considers haplotype as a locus\n",
          "HardyWeinbergTestType", d(s.HardyWeinbergTestType));
    w.key("#TypeOfTestHW: 0 - Test association at the Locus level, 1 - Test association at the Haplotype level,\n"
          "#              2 - Test association at the Locus and Haplotype levels\n",
          "TypeOfTestHW", d(s.TypeOfTestHW));
    w.key("#MarkovChainStepsHW controls the number of steps in the Markov chain of the Hardy-Weinberg\n"
          "#exact test\n",
          "MarkovChainStepsHW", d(s.MarkovChainStepsHW));
    w.key("#MarkovChainDememorisationStepsHW controls the number of dememorisation (burn-in) steps\n"
          "#of the Markov chain of the Hardy-Weinberg exact test\n",
          "MarkovChainDememorisationStepsHW", d(s.MarkovChainDememorisationStepsHW));
    w.key("#PrecisionOnPValueHW controls the required precision on the P value of the Hardy-Weinberg\n"
          "#test (obsolete setting, left at 0)\n",
          "PrecisionOnPValueHW", f(s.PrecisionOnPValueHW));
    w.key("#SignificanceLevelHW controls the significance level of the summary table of the\n"
          "#Hardy-Weinberg tests\n",
          "SignificanceLevelHW", d(s.SignificanceLevelHW));

    w.group("SETTINGS FOR TEST OF LINKAGE DISEQUILIBRIUM");
    w.key("#LinkageDisequilibriumTestType: (OBSOLETE SETTING)\n", "LinkageDisequilibriumTestType",
          d(s.LinkageDisequilibriumTestType), "");
    w.key("#MakeExactTestLD controls if the test of linkage disequilibrium is performed (1) or not (0):\n"
          "#an exact test when the gametic phase is known, a likelihood-ratio test otherwise\n",
          "MakeExactTestLD", d(s.MakeExactTestLD));
    w.key("#MarkovChainDememorisationStepsLD controls the number of dememorisation (burn-in) steps\n"
          "#of the Markov chain of the linkage disequilibrium exact test\n",
          "MarkovChainDememorisationStepsLD", d(s.MarkovChainDememorisationStepsLD));
    w.key("#MarkovChainStepsLD controls the number of steps of the Markov chain after burn-in (known\n"
          "#phase), or the number of permutations of the likelihood-ratio test (unknown phase)\n",
          "MarkovChainStepsLD", d(s.MarkovChainStepsLD));
    w.key("#PrecisionOnPValueLD controls the required precision on the P value of the linkage\n"
          "#disequilibrium exact test (obsolete setting)\n",
          "PrecisionOnPValueLD", f(s.PrecisionOnPValueLD));
    w.key("#SignificanceLevelLD controls the P value under which a linkage disequilibrium test\n"
          "#counts as significant in the summary table\n",
          "SignificanceLevelLD", f(s.SignificanceLevelLD));
    w.key("#PrintFlagHistogramLD controls the summary of the linkage disequilibrium tests:\n"
          "#0: none, 1: histogram and table with P values, 2: histogram and table with\n"
          "#significance marks\n",
          "PrintFlagHistogramLD", d(s.PrintFlagHistogramLD));
    w.key("#InitialCondEMLD controls the number of EM runs from different starting points for the\n"
          "#likelihood-ratio test of linkage disequilibrium (unknown phase)\n",
          "InitialCondEMLD", d(s.InitialCondEMLD));
    w.key("#ComputeDvalues controls if the D and D' coefficients are computed (1) or not (0)\n"
          "#(gametic phase known only)\n",
          "ComputeDvalues", d(s.ComputeDvalues));

    w.group("SETTINGS FOR DIVERSITY INDICES");
    w.key("#ComputeStandardDiversityIndices controls if the standard diversity indices are computed\n"
          "#(1) or not (0)\n",
          "ComputeStandardDiversityIndices", d(s.ComputeStandardDiversityIndices));
    w.key("#ComputeAllAlleleFreqs controls if sample allele frequencies are output at all loci (1)\n"
          "#or not (0)\n",
          "ComputeAllAlleleFreqs", d(s.ComputeAllAlleleFreqs != 0 ? 1 : 0));
    w.key("#DistanceMethod controls the choice of the distance to be computed between haplotypes\n"
          "#DNA:      DIFF=0, JUKES_CANTOR=1, KIMURA_2P=2, P_DIST=3, TAJIMA_NEI=4, TAMURA=5, TAMURA_NEI=6\n"
          "#MICROSAT: COUNT_DIFF=0 (FST), MICRO_SQR_DIFF=1 (RST)\n"
          "#STANDARD: 0 (default)\n"
          "#RFLP:     RFLP_DIFF=0, RFLP_P_DIST=1\n",
          "DistanceMethod", d(s.DistanceMethod));
    w.key("#GammaAValue controls the shape parameter of the gamma distribution of mutation rates\n"
          "#for DNA distances (0: homogeneous rates)\n",
          "GammaAValue", f(s.GammaAValue));
    w.key("#ComputeTheta controls if theta->4Nu parameters are to be computed\n"
          "#Bit values : +1: Theta(Hom), +2: Theta(S), +4: Theta(k), +8: Theta(pi)\n",
          "ComputeTheta", d(s.ComputeTheta));
    w.key("#PrintHaplDistMat controls if the distance matrix between the haplotypes of a sample\n"
          "#is printed (1) or not (0)\n",
          "PrintHaplDistMat", d(s.PrintHaplDistMat));
    w.key("#PrintPopDistMat has the same effect as \"PrintHaplDistMat\" above and should have the same value\n",
          "PrintPopDistMat", d(s.PrintHaplDistMat));
    w.key("#PrintMinSpannNetworkPop controls if a minimum spanning tree among the haplotypes of each\n"
          "#sample is printed (1) or not (0)\n",
          "PrintMinSpannNetworkPop", d(s.PrintMinSpannNetworkPop));

    w.group("SETTINGS FOR MISMATCH DISTRIBUTION");
    w.key("#MismatchDemogExp controls if the parameters of a pure demographic expansion are\n"
          "#estimated from the mismatch distribution (1) or not (0)\n",
          "MismatchDemogExp", d(s.MismatchDemogExp != 0 ? 1 : 0));
    w.key("#MismatchSpatialExp controls if the parameters of a spatial range expansion are\n"
          "#estimated from the mismatch distribution (1) or not (0)\n",
          "MismatchSpatialExp", d(s.MismatchSpatialExp != 0 ? 1 : 0));
    w.key("#MismatchDistanceMethod controls the distance used for the mismatch distribution\n"
          "#(obsolete setting, always 0)\n",
          "MismatchDistanceMethod", d(s.MismatchDistanceMethod));
    w.key("#MismatchGammaAValue controls the gamma shape parameter of the mismatch distribution\n"
          "#(obsolete setting, always 0)\n",
          "MismatchGammaAValue", f(s.MismatchGammaAValue));
    w.key("#NumBootExpDem controls the number of bootstrap replicates for the confidence intervals\n"
          "#and P value of the demographic and spatial expansion fits\n",
          "NumBootExpDem", d(s.NumBootExpDem));
    w.key("#MismatchSpatialExpNumParams controls the type of range expansion\n"
          "# 3: Three parameters are used: Theta=2Nu, M=2Nm, tau=2Tu\n",
          "MismatchSpatialExpNumParams", d(s.MismatchSpatialExpNumParams));

    w.group("SETTINGS FOR HAPLOTYPE FREQUENCY ESTIMATION");
    w.subgroup("EM algorithm specific settings");
    w.key("#ComputeAllHaplotypesEM controls if haplotype frequencies are estimated with the EM\n"
          "#algorithm (1) or not (0)\n",
          "ComputeAllHaplotypesEM", d(s.ComputeAllHaplotypesEM));
    w.key("#ComputeAllAllelesEM controls if all allele frequencies are estimated with the EM\n"
          "#algorithm (1), useful with recessive alleles, or not (0)\n",
          "ComputeAllAllelesEM", d(s.ComputeAllAllelesEM));
    w.key("#InitialConditionsEM controls the number of EM runs from different random starting points\n",
          "InitialConditionsEM", d(s.InitialConditionsEM));
    w.key("#MaximumNumOfIterationsEM controls the maximum number of EM iterations per run\n",
          "MaximumNumOfIterationsEM", d(s.MaximumNumOfIterationsEM));
    w.key("#RecessiveAllelesEM controls if recessive alleles are considered in homozygotes (1) or not (0)\n",
          "RecessiveAllelesEM", d(s.RecessiveAllelesEM), " \n");
    w.key("#CompactHaplotypeDataBaseEM controls if monomorphic loci are removed from the haplotypes\n"
          "#(obsolete setting, left at 0)\n",
          "CompactHaplotypeDataBaseEM", d(s.CompactHaplotypeDataBaseEM));
    w.key("#NumBootstrapReplicatesEM controls the number of bootstrap replicates for the standard\n"
          "#deviations of the EM haplotype frequencies (0: none)\n",
          "NumBootstrapReplicatesEM", d(s.NumBootstrapReplicatesEM));
    w.key("#NumInitCondBootstrapEM controls the number of random EM starting points within each\n"
          "#bootstrap replicate\n",
          "NumInitCondBootstrapEM", d(s.NumInitCondBootstrapEM));
    w.key("#ComputeAllSubHaplotypesEM controls if the frequencies of all two-locus haplotypes are\n"
          "#estimated (1) or not (0)\n",
          "ComputeAllSubHaplotypesEM", d(s.ComputeAllSubHaplotypesEM));
    w.key("#EMCheckPhenRedundancy controls if identical phenotypes are merged, with their counts\n"
          "#updated, before the estimation (1) or not (0)\n",
          "EMCheckPhenRedundancy", d(s.EMCheckPhenRedundancy));
    w.key("#EpsilonValue controls the convergence threshold of the EM algorithm, on the sum of the\n"
          "#changes of frequencies between iterations\n",
          "EpsilonValue", e(s.EpsilonValue));
    w.key("#FrequencyThreshold controls the minimum frequency for a haplotype to be listed in the\n"
          "#result file\n",
          "FrequencyThreshold", e(s.FrequencyThreshold));
    w.key("#EMEstimateInbreedingCoeff controls if the inbreeding coefficient is estimated together\n"
          "#with the haplotype frequencies (1) or not (0)\n",
          "EMEstimateInbreedingCoeff", d(s.EMEstimateInbreedingCoeff));
    w.key("#EMInbreedingFixedVal controls the fixed inbreeding value taken into account by the EM\n"
          "#estimation\n",
          "EMInbreedingFixedVal", f(s.EMInbreedingFixedVal));
    w.key("#EMUseZipper controls if the zipper version of the EM algorithm is used (1) or not (0):\n"
          "#two-locus frequencies first, further loci added one by one\n",
          "EMUseZipper", d(s.EMUseZipper));
    w.key("#EMLociRandOrder controls if loci are added in random orders in the zipper version (1)\n"
          "#or in their own order (0)\n",
          "EMLociRandOrder", d(s.EMLociRandOrder));
    w.key("#EMNumZipRandOrders controls the number of random locus orders tried by the zipper\n"
          "#version when EMLociRandOrder is 1\n",
          "EMNumZipRandOrders", d(s.EMNumZipRandOrders));
    w.subgroup("GSP algorithm specific settings");
    w.key("#GibbsInferGamPhase controls if individual gametic phases and haplotype frequencies are\n"
          "#estimated with the GSP pseudo-Gibbs sampler (1) or not (0)\n",
          "GibbsInferGamPhase", d(s.GibbsInferGamPhase));
    w.key("#GibbsBurnIn controls the number of Gibbs steps of the burn-in\n",
          "GibbsBurnIn", d(s.GibbsBurnIn));
    w.key("#GibbsSamplingInterval controls the number of Gibbs steps between consecutive samples\n",
          "GibbsSamplingInterval", d(s.GibbsSamplingInterval));
    w.key("#GibbsNumSamples controls the number of samples drawn to build the posterior distribution\n"
          "#of the gametic phases\n",
          "GibbsNumSamples", d(s.GibbsNumSamples));
    w.key("#GibbsAlphaInitValue controls the alpha value of the Dirichlet prior of haplotype\n"
          "#frequencies\n",
          "GibbsAlphaInitValue", f(s.GibbsAlphaInitValue));
    w.key("#GibbsEpsilonValue controls the epsilon value that accounts for the frequency of\n"
          "#haplotypes similar to those possible for an individual\n",
          "GibbsEpsilonValue", f(s.GibbsEpsilonValue));
    w.key("#GibbsGamma controls the gamma value that keeps the dynamic windows from growing too large\n",
          "GibbsGamma", f(s.GibbsGamma));
    w.key("#GibbsHetSiteInfluenceZone controls the number of loci to be taken into account \n"
          "#around each heterozygous site, to dress a list, for each individual, of the loci\n"
          "#that must be take into account to build haplotypes.\n"
          "#Note that with a value of zero, gametic phase is computed only on heterozygotes sites, while\n"
          "#a negative value(e.g. -1) implies that haplotypes will be defined on all loci.\n",
          "GibbsHetSiteInfluenceZone", d(s.GibbsHetSiteInfluenceZone));
    w.key("#GibbsPercentageOfRecSteps controls the fraction of Gibbs steps that are recombination\n"
          "#steps around the focal heterozygous locus\n",
          "GibbsPercentageOfRecSteps", f(s.GibbsPercentageOfRecSteps));
    w.key("#GibbsOutputGamPhase controls if the individual gametic phases of every GSP sample are\n"
          "#written into project files (1) or not (0)\n",
          "GibbsOutputGamPhase", d(s.GibbsOutputGamPhase));

    w.group("SETTINGS FOR AMOVA");
    w.key("#HaplAMOVA controls if AMOVA is performed globally (1) or not (0),\n"
          "# for all loci at the same time, as for haplotypes\n",
          "HaplAMOVA", d(s.HaplAMOVA));
    w.key("#LocByLocAMOVA controls if AMOVA is performed separately for each locus (1) or not (0)\n",
          "LocByLocAMOVA", d(s.LocByLocAMOVA));
    w.key("#PopSpecificFST and PopSpecificFIS control if population-specific FST and FIS indices\n"
          "#are computed (1) or not (0)\n",
          "PopSpecificFST", d(s.PopSpecificFST));
    w.next("PopSpecificFIS", d(s.PopSpecificFIS));
    w.key("#TestSignificanceAMOVA is an obsolete setting: AMOVA is tested for significance whenever\n"
          "#NumPermutationsAMOVA is above 0\n",
          "TestSignificanceAMOVA", d(s.TestSignificanceAMOVA));
    w.key("#NumPermutationsAMOVA controls the number of permutations of the AMOVA tests (0: no test)\n",
          "NumPermutationsAMOVA", d(s.NumPermutationsAMOVA), "");
    w.key("#ComputeConventionalFST controls if conventional F-statistics are computed from haplotype\n"
          "#frequencies only (1), or statistics that use molecular distances (0)\n",
          "ComputeConventionalFST", d(s.ComputeConventionalFST));
    w.key("#IncludeIndividualLevel controls if the individual level (FIS and its variance component)\n"
          "#is included in AMOVA (1) or not (0)\n",
          "IncludeIndividualLevel", d(s.IncludeIndividualLevel));
    w.key("#ComputeDistanceMatrixAMOVA controls if the matrix of distances between haplotypes is\n"
          "#computed for AMOVA (1) or taken from the project (0)\n",
          "ComputeDistanceMatrixAMOVA", d(s.ComputeDistanceMatrixAMOVA));
    w.key("#DistanceMethodAMOVA controls the distance method for AMOVA, coded as DistanceMethod\n",
          "DistanceMethodAMOVA", d(s.DistanceMethodAMOVA));
    w.key("#GammaAValueAMOVA controls the gamma shape parameter of the AMOVA distances\n"
          "#(DNA only, 0: homogeneous rates)\n",
          "GammaAValueAMOVA", f(s.GammaAValueAMOVA));
    w.key("#PrintDistanceMatrix controls if the AMOVA distance matrix is printed in the result file\n"
          "#(1) or not (0)\n",
          "PrintDistanceMatrix", d(s.PrintDistanceMatrix));
    w.key("#PrintMinSpannNetworkGlob controls if a minimum spanning network among all haplotypes of\n"
          "#the samples of the genetic structure is computed (1) or not (0)\n",
          "PrintMinSpannNetworkGlob", d(s.PrintMinSpannNetworkGlob));

    w.group("SETTINGS FOR PAIRWISE DISTANCE COMPUTATIONS");
    w.key("#TestSignificancePairewiseFST controls if pairwise distances between populations are\n"
          "#tested by permutations (1) or not (0)\n",
          "TestSignificancePairewiseFST", d(s.TestSignificancePairewiseFST));
    w.key("#NumPermutationsFST controls the number of permutations of that test\n",
          "NumPermutationsFST", d(s.NumPermutationsFST));
    w.key("#ComputePairwiseFST controls if FST is computed between all pairs of populations (1)\n"
          "#or not (0)\n",
          "ComputePairwiseFST", d(s.ComputePairwiseFST));
    w.key("#FSTSignifLevel controls the P value under which pairwise distances are reported as\n"
          "#significant\n",
          "FSTSignifLevel", f(s.FSTSignifLevel));
    w.key("#PrintFstVals controls if pairwise FST values are printed (1) or not (0)\n",
          "PrintFstVals", d(s.PrintFstVals));
    w.key("#PrintConcestryCoeff controls if Reynolds' distances (coancestry coefficients) are\n"
          "#printed (1) or not (0)\n",
          "PrintConcestryCoeff", d(s.PrintConcestryCoeff));
    w.key("#PrintSlatkinsDist controls if Slatkin's distances are printed (1) or not (0)\n",
          "PrintSlatkinsDist", d(s.PrintSlatkinsDist));
    w.key("#PrintMissIntermatchs controls if average numbers of pairwise differences between\n"
          "#populations are computed and printed (1) or not (0)\n",
          "PrintMissIntermatchs", d(s.PrintMissIntermatchs));
    w.key("#UnequalPopSizeDiv controls if distances allowing for different population sizes are\n"
          "#computed and printed (1) or not (0)\n",
          "UnequalPopSizeDiv", d(s.UnequalPopSizeDiv));

    w.group("SETTINGS FOR POPULATION DIFFERENTIATION");
    w.key("#NumPermutPopDiff controls the number of steps of the Markov chain of the exact test of\n"
          "#population differentiation\n",
          "NumPermutPopDiff", d(s.NumPermutPopDiff));
    w.key("#NumDememoPopDiff controls the number of dememorisation steps of the Markov chain of the\n"
          "\n"
          "#exact test of popualtion differentiation\n",
          "NumDememoPopDiff", d(s.NumDememoPopDiff));
    w.key("#PrecProbPopDiff controls the required precision on the P value of that test\n"
          "#(obsolete setting, left at 0)\n",
          "PrecProbPopDiff", f(s.PrecProbPopDiff));
    w.key("#PrintHistoPopDiff controls if the summary table and histogram of significant differences\n"
          "#between populations are printed (1) or not (0)\n",
          "PrintHistoPopDiff", d(s.PrintHistoPopDiff));
    w.key("#SignLevelPopDiff controls the P value under which population differences are reported\n"
          "#as significant\n",
          "SignLevelPopDiff", f(s.SignLevelPopDiff));

    w.group("SETTINGS FOR NEUTRALITY TESTS");
    w.key("#EwensWattersonHomozygosityTest controls if the Ewens-Watterson neutrality test is\n"
          "#performed (1) or not (0)\n",
          "EwensWattersonHomozygosityTest", d(s.EwensWattersonHomozygosityTest));
    w.key("#NumIterationsNeutralityTests controls the number of simulated samples for the neutrality\n"
          "#tests under the infinite-allele model\n",
          "NumIterationsNeutralityTests", d(s.NumIterationsNeutralityTests));
    w.key("#NumSimulFuTest controls the number of coalescent simulations for the neutrality tests\n"
          "#under the infinite-site model\n",
          "NumSimulFuTest", d(s.NumSimulFuTest));

    w.group("SETTINGS FOR MANTEL TEST");
    w.key("#NumPermMantel controls the number of permutations of the Mantel test\n",
          "NumPermMantel", d(s.NumPermMantel));
}

}  // namespace

void write_key_value(const char* key, const char* value, std::ostream& out) {
    out << key << "=" << value << "\n";
    out.flush();
}

int settings::write_settings_file(const my_string& path, std::string* failure) const {
    SettingsSave save;
    const int written = ::write_settings_file(*this, path, save);
    if (failure) *failure = save.failure;
    return written;
}

namespace {

// What kept `file` from taking the settings, from what it answered.
SettingsSave::Cause save_cause(const platform::KeptFile& file) {
    using Cause = SettingsSave::Cause;
    if (file.link_refused()) return Cause::link;
    if (file.folder_refused()) return Cause::folder_refuses;
    switch (file.failure_error() != 0 ? file.failure_error() : file.error()) {
        case ENOSPC:
        case EDQUOT:
            return Cause::no_room;
        case EACCES:
        case EPERM:
            return file.file_stood() ? Cause::file_not_writable : Cause::folder_refuses;
        case ENOENT:
            return file.file_stood() ? Cause::other : Cause::no_folder;
        case ENOTDIR:
            return file.file_stood() ? Cause::other : Cause::way_through_file;
        default:
            return Cause::other;
    }
}

}  // namespace

int write_settings_file(const settings& s, const my_string& path, SettingsSave& save) {
    // Written whole beside the file and renamed in: a failure at any step,
    // or a kill, leaves the file the user had byte for byte. Another user's
    // file, which no new file of this user's can be, is written into itself
    // and stays theirs.
    const std::string target = path.text;
    const std::string text = settings_file_text(s);
    save.cause = SettingsSave::Cause::none;
    save.failure.clear();
    save.note.clear();
    struct stat before {};
    const bool existed = ::stat(target.c_str(), &before) == 0;
    save.file_owner = existed ? before.st_uid : static_cast<uid_t>(-1);
    platform::ReplacementFile::Naming naming{.made_up = save.made_up, .project_owner = save.project_owner,
                                             .activity = "the save"};
    platform::KeptFile file;
    bool refused_as_not_settings = false;
    bool opened = file.open(target, naming);
    // Another user's file is theirs to keep: written into only where it is
    // the settings file its name says (a file of other data renamed there
    // stays byte for byte). It is judged as pinned, the very file written.
    std::string theirs;
    if (opened && file.others_file() && (!file.read(theirs) || !reads_as_settings_file(theirs))) {
        opened = false;
        refused_as_not_settings = true;
    }
    if (opened && file.write(text)) {
        const std::string at = "\"" + target + "\"";
        if (file.others_file())
            save.note = "The settings were saved into " + at + " itself, as " + file.why_in_place() +
                        ": it stays theirs, with its group, permissions and ACL.";
        if (std::ostream* log = log_stream)
            for (const std::string& note : file.notes())
                *log << "\tSettings file " << at << " is " << (existed ? "replaced" : "made") << ", but " << note
                     << "." << std::endl;
        return 1;
    }
    std::string why;
    if (refused_as_not_settings) {
        why = "The settings were not saved into \"" + target + "\": it is a file of the user " +
              platform::user_called(file.file_owner()) +
              (file.failure().empty() ? " that is no settings file (no line \"[" + std::string(SECTION) +
                                            "]\" in it), and another user's file is written into only where it is "
                                            "one, or empty"
                                      : " that cannot be read to tell whether it is a settings file: " +
                                            file.failure()) +
              ". The file is left unchanged.";
    } else if (file.changed()) {
        const std::string part = file.held() >= 0 ? "the first " + std::to_string(file.held()) + " of the settings' " +
                                                        std::to_string(text.size()) + " bytes"
                                                  : "only part of them, or none";
        why = "The settings were not saved whole into \"" + target + "\"" + errno_reason(file.error()) +
              ": they were written in place, as " + file.why_in_place() + ", and the file holds " + part + " now.";
    } else {
        why = "The settings were not saved into \"" + target + "\": " + file.failure() + ".";
        if (existed) why += std::string(" The file ") + file.left() + ".";
    }
    save.cause = refused_as_not_settings ? SettingsSave::Cause::not_settings : save_cause(file);
    save.folder = file.folder_path();
    // The way's part that is no folder, as such.
    if (save.cause == SettingsSave::Cause::way_through_file && save.folder.size() > 1) save.folder.pop_back();
    if (save.folder.empty()) {
        const std::size_t slash = target.find_last_of('/');
        save.folder = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
    }
    message_log.print_message(ERROR, "settings::write_settings_file()", 99);
    if (std::ostream* log = log_stream) {
        log->width(0);
        *log << "\t" << why << std::endl;
    }
    save.failure = why;
    return 0;
}

std::string settings_file_text(const settings& s) {
    std::ostringstream text;
    write_all(s, text);
    return text.str();
}

std::vector<std::string> settings_file_keys() {
    std::vector<std::string> keys;
    for (const ReadKey& k : READ_KEYS) keys.emplace_back(k.key);
    return keys;
}

namespace {

// The reading itself, for the run and for the comparison below; `path` names
// the file in the warnings, which only the run's reading gives.
void read_entries(settings& s, const platform::ProfileFile& file, const char* path, bool warn) {
    if (file.section_size(SECTION) == 0) {
        s.set_defaults();
        return;
    }
    const std::vector<platform::ProfileFile::KeyLine> lines = file.keys(SECTION);
    char value[VALUE_ROOM];
    for (const ReadKey& k : READ_KEYS) {
        const int length = file.get_string(SECTION, k.key, "", value, VALUE_ROOM);
        if (k.only_if_present && length == 0) continue;
        store(s, k.field, value);
        if (warn && length > 0)
            if (const char* why = misreading(k.field, value))
                warn_misread(s, k, value, why, path, line_of(lines, k.key));
        if (k.also && length > 0) s.*k.also = string_to_int(value);
    }
    if (warn)
        for (const platform::ProfileFile::KeyLine& line : lines)
            if (!known_key(line.key)) warn_unknown(line, path);
    s.HaplotypeEstimation =
        (s.ComputeAllAllelesEM != 0 || s.ComputeAllHaplotypesEM != 0 || s.GibbsInferGamPhase != 0) ? 1 : 0;
}

// What every file the writer makes begins with, up to the empty line after
// its section line, and the key of the last line it writes: a file that
// begins so and lacks that line was cut short while it was saved.
struct WrittenBounds {
    std::string head;
    std::string last_key;
};

const WrittenBounds& written_bounds() {
    static const WrittenBounds bounds = [] {
        // A record that leaves a running project's path alone: the window
        // asks too.
        const std::string text = settings_file_text(settings(false));
        const std::string section = std::string("[") + SECTION + "]\n";
        WrittenBounds found;
        found.head = text.substr(0, text.find(section) + section.size() + 1);
        const std::size_t last_line = text.rfind('\n', text.size() - 2) + 1;
        found.last_key = text.substr(last_line, text.find('=', last_line) - last_line);
        return found;
    }();
    return bounds;
}

// The number of lines of `text` where it begins as the writer begins every
// file and ends before the line of the last key it writes; 0 where it does
// not.
long lines_before_cut(const std::string& text) {
    // Lines ended by CR LF, as editors may save them, read as the writer's.
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || (i + 1 < text.size() && text[i + 1] != '\n')) lines += text[i];
    const WrittenBounds& written = written_bounds();
    const std::size_t compared = std::min(lines.size(), written.head.size());
    if (lines.compare(0, compared, written.head, 0, compared) != 0) return 0;
    // Whole once a line holds the last key, as the reader finds keys, also
    // without its line end, which an editor may have dropped.
    std::istringstream in(lines);
    for (const platform::ProfileFile::KeyLine& line : platform::ProfileFile(in).keys(SECTION))
        if (platform::same_profile_name(line.key, written.last_key)) return 0;
    return std::max<long>(
        std::count(lines.begin(), lines.end(), '\n') + (lines.empty() || lines.back() == '\n' ? 0 : 1), 1);
}

// The sentence of settings_file_cut_short for the file `path` that holds `text`.
std::string cut_short(const std::string& path, const std::string& text) {
    const std::string file = "The settings file \"" + path + "\"";
    const char* const cause = "as a save cut short leaves it (a full disk, a file-size limit, a program killed while "
                              "saving)";
    if (text.empty())
        return file + " is empty, " + cause +
               ": it holds no settings, so a run takes the defaults and computes nothing. Save the settings into it "
               "again.";
    // The writer writes no NUL; a save into the file itself blanks with
    // NULs what its new text is to take, so that a kill partway is seen
    // whatever the file began with (a user's comment, a byte-order mark).
    // A file in UTF-16 (its byte-order mark first) holds NULs as text: its
    // keys are not read, which keys_unread says.
    const bool utf16 = text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos && !utf16)
        return file + " holds a NUL byte on its line " +
               std::to_string(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n') + 1) +
               ", " + cause + ": its keys are not read as they were saved. Save the settings into it again.";
    const long count = lines_before_cut(text);
    if (count == 0) return {};
    return file + " ends at its line " + std::to_string(count) + ", before the line of " +
           written_bounds().last_key + ", the last key a save writes, " + cause +
           ": the keys after its end are not read as they were saved. Save the settings into it again.";
}

// The sentence of settings_file_keys_unread for the file `path` that holds
// `text`: a file that holds something, none of it a key of the section (no
// section line, another section's name, keys under another section line,
// lines ended by a carriage return alone, which read as one line), which the
// reader takes for a file without settings.
std::string keys_unread(const std::string& path, const std::string& text) {
    if (text.empty()) return {};
    std::istringstream lines(text);
    // Read as one line, such a file holds no line that opens the section.
    if (old_mac_line_ends(lines))
        return "The settings file \"" + path + "\", line 1: " + std::string(kOldMacLineEnds) +
               " A run reads it as one line, which holds no key it reads, so it takes the defaults and computes "
               "nothing.";
    const platform::ProfileFile file(lines);
    if (file.section_size(SECTION) != 0) return {};
    const std::string looked_for = std::string("\"[") + SECTION + "]\"";
    const int section_line = file.section_line(SECTION);
    std::string said = "The settings file \"" + path + "\" holds " +
                       (section_line == 0 ? "no line " + looked_for
                                          : "no key under its line " + looked_for + " (line " +
                                                std::to_string(section_line) + ")") +
                       ", the section a run reads its keys from: ";
    const std::vector<platform::ProfileFile::StrayKeyLine> stray = file.keys_outside(SECTION);
    if (stray.empty()) return said + "it holds no key line either, so a run takes the defaults and computes nothing.";
    const platform::ProfileFile::StrayKeyLine& first = stray.front();
    // Quoted as a log quotes a text: a line of a thousand characters before its "=" would not fit a box.
    const std::string where = shown_text(first.key) + " on line " + std::to_string(first.line) + ", under " +
                              (first.under.empty() ? std::string("no section line")
                                                   : "\"" + shown_text(first.under) + "\"");
    if (stray.size() == 1)
        said += "its one key line (" + where + ") is not read";
    else
        said += "its " + std::to_string(stray.size()) + " key lines (the first, " + where + ") are not read";
    return said + ", so a run takes the defaults and computes nothing. Write the line " + looked_for +
           " above its keys, or save the settings into it again.";
}

// A file cut short is read as it stands, with this warning before those of
// its lines (message 208); so is a file whose keys are not read (209).
void warn_before_reading(const std::string& sentence, int number) { warn_of_file(number, sentence); }

// Each field that a key of the file fills takes its value in `from`.
void take_file_fields(settings& to, const settings& from) {
    for (const ReadKey& k : READ_KEYS) {
        if (k.field.integer) to.*k.field.integer = from.*k.field.integer;
        else if (k.field.real) to.*k.field.real = from.*k.field.real;
        else to.*k.field.flag = from.*k.field.flag;
    }
}

// The reading of settings::read_settings_file, which returns what it said
// of the file. With `fresh`, the file is read as into a run's fresh record.
// `read`: the file's bytes where the caller read them through a way it judged.
SettingsFileReading read_file(settings& s, const char* path, bool fresh,
                              const std::optional<std::string>& read = std::nullopt) {
    // Read once: the warnings judge the very bytes the keys are read from.
    const std::optional<std::string> text = read ? read : platform::ProfileFile::file_text(path);
    SettingsFileReading reading;
    reading.said = text ? cut_short(path, *text) : std::string();
    if (!reading.said.empty()) {
        warn_before_reading(reading.said, 208);
    } else if (text) {
        reading.said = keys_unread(path, *text);
        reading.keys_unread = !reading.said.empty();
        if (reading.keys_unread) warn_before_reading(reading.said, 209);
    }
    if (fresh) take_file_fields(s, settings(false));
    std::istringstream lines(text.value_or(std::string()));
    read_entries(s, platform::ProfileFile(lines), path, true);
    return reading;
}

}  // namespace

void settings::read_settings_file(const my_string& path) { read_file(*this, path.text, false); }

SettingsFileReading read_settings_file_for_panels(settings& s, const my_string& path) {
    return read_file(s, path.text, true);
}

SettingsFileReading read_settings_text_for_panels(settings& s, const std::string& path, const std::string& text) {
    return read_file(s, path.c_str(), true, text);
}

void read_settings_text(settings& s, const std::string& path, const std::string& text) {
    read_file(s, path.c_str(), false, text);
}

std::optional<std::string> associated_settings_text(const std::string& path, uid_t project_owner,
                                                    std::string& refusal) {
    const platform::Descriptor pinned{platform::pin_at_made_up_name(path, project_owner, refusal)};
    if (pinned.fd < 0) return std::nullopt;
    return platform::ProfileFile::file_text(platform::descriptor_path(pinned.fd).c_str());
}

bool reads_as_settings_file(const std::string& text) {
    std::istringstream lines(text);
    // A NUL alone makes no settings file of it: other data holds them too.
    return text.empty() || platform::ProfileFile(lines).section_line(SECTION) != 0 || lines_before_cut(text) != 0;
}

std::string settings_file_cut_short(const std::string& path) {
    const std::optional<std::string> text = platform::ProfileFile::file_text(path.c_str());
    return text ? cut_short(path, *text) : std::string();
}

std::string settings_file_keys_unread(const std::string& path) {
    const std::optional<std::string> text = platform::ProfileFile::file_text(path.c_str());
    return text && cut_short(path, *text).empty() ? keys_unread(path, *text) : std::string();
}

namespace {

// Keys a run reads but never computes with, and no panel shows, so a file
// may hold any value there: the project file's phase prevails over
// GameticPhaseIsKnown (which the window writes from the project), AMOVA is
// tested whenever NumPermutationsAMOVA is above 0, the pairwise test is set
// again from NumPermutationsFST before it is made, and the next three are
// obsolete. Task bit 1024 decides over ComputePairwiseFST. The rest are keys
// of older files that the window never writes.
constexpr const char* NOT_COMPUTED_WITH[] = {
    "GameticPhaseIsKnown", "TestSignificanceAMOVA", "TestSignificancePairewiseFST", "HardyWeinbergTestType",
    "LinkageDisequilibriumTestType", "SignificanceLevelHW", "ComputePairwiseFST", "IsFontKnown", "NbFrontSegments",
    "SegmentLength", "NumOfGroups", "DiffusionMode", "NbFrontPerm", "EMInbreedingEachLocus",
    "EMCompGamPhaseForAllInitConds"};

bool passed_over(const char* key, bool run_file_flags) {
    // A run takes this one from its run file.
    if (run_file_flags && std::strcmp(key, "KeepNullDistrib") == 0) return true;
    for (const char* unused : NOT_COMPUTED_WITH)
        if (std::strcmp(key, unused) == 0) return true;
    return false;
}

bool same_field(const Field& a, const Field& b) {
    return a.integer == b.integer && a.real == b.real && a.flag == b.flag;
}

// Reals compare by their bits: a run computes with exactly what it read.
bool same_value(const settings& a, const settings& b, const Field& field) {
    if (field.integer) return a.*field.integer == b.*field.integer;
    if (field.flag) return a.*field.flag == b.*field.flag;
    return std::bit_cast<std::uint64_t>(a.*field.real) == std::bit_cast<std::uint64_t>(b.*field.real);
}

}  // namespace

void keep_unedited_fields(settings& edited, const settings& read, const settings& shown) {
    for (const ReadKey& k : READ_KEYS) {
        if (k.field.integer == &settings::TaskNumber) {
            const int changed = edited.TaskNumber ^ shown.TaskNumber;
            edited.TaskNumber = (read.TaskNumber & ~changed) | (edited.TaskNumber & changed);
            continue;
        }
        if (!same_value(edited, shown, k.field)) continue;
        if (k.field.integer) edited.*k.field.integer = read.*k.field.integer;
        else if (k.field.real) edited.*k.field.real = read.*k.field.real;
        else edited.*k.field.flag = read.*k.field.flag;
    }
}

bool fields_edited(const settings& edited, const settings& shown) {
    return std::any_of(std::begin(READ_KEYS), std::end(READ_KEYS),
                       [&](const ReadKey& k) { return !same_value(edited, shown, k.field); });
}

bool settings_file_holds(const std::string& path, const settings& s, bool run_file_flags,
                         std::vector<std::string>* differing) {
    if (differing) differing->clear();
    std::ifstream in;
    if (open_input(in, path) <= 0) return false;
    // Both into fresh records, as a run's record starts: a key that one text
    // lacks keeps the value a run would keep.
    settings from_file(false), from_panels(false);
    read_entries(from_file, platform::ProfileFile(in), path.c_str(), false);
    std::istringstream panels(settings_file_text(s));
    read_entries(from_panels, platform::ProfileFile(panels), path.c_str(), false);
    bool holds = true;
    for (const ReadKey& k : READ_KEYS) {
        if (passed_over(k.key, run_file_flags) || same_value(from_file, from_panels, k.field)) continue;
        holds = false;
        if (!differing) continue;
        // A field that two keys fill is named once, by its first key.
        const ReadKey& first = *std::find_if(std::begin(READ_KEYS), std::end(READ_KEYS),
                                             [&k](const ReadKey& other) { return same_field(other.field, k.field); });
        if (std::find(differing->begin(), differing->end(), first.key) == differing->end())
            differing->emplace_back(first.key);
    }
    return holds;
}
