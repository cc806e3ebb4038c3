// settings: the calculation settings of a run.
//
// One record carries every calculation option, the task mask `TaskNumber`,
// the names of the files a project run writes, the open result stream and the
// stop flag. The main window owns one; every `Project` owns one by value and
// reuses it for each project of a run file. Reading and writing settings files
// are in settings_file.cpp, the printed report in settings_report.cpp.
//
// Copies are deep and independent: the name buffers are arrays inside the
// record, the borrowed pointers (result stream, allele database, AMOVA data)
// are shared as they are, and the phase-output arrays stay with their owner.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "foundation/my_string.h"
#include "settings/run_globals.h"

class Samples;
class Structure;
class DistMat;
class Haplo_DB;
class TAlleleDB;
class TriMat;

// Bits of the task mask `TaskNumber`.
enum TaskBit : int {
    STANDARD_INDICES_TASK = 1,
    MOLECULAR_DIVERSITY_TASK = 2,
    MISMATCH_TASK = 4,
    HAPLOTYPE_FREQ_TASK = 8,
    LD_TASK = 16,
    HW_TASK = 32,
    TAJIMA_TASK = 64,
    EWENS_WATTERSON_TASK = 128,
    CHAKRABORTY_TASK = 256,
    AMOVA_TASK = 512,
    PAIRWISE_FST_TASK = 1024,
    PAIRWISE_DISTANCES_TASK = 2048,
    // Alone in the mask, it asks the per-sample pass to prepare the samples and compute nothing.
    SAMPLE_PREPARATION_TASK = 4096,
    DIFFERENTIATION_TASK = 8192,
    FU_FS_TASK = 16384,
    GENOTYPE_ASSIGNMENT_TASK = 32768,
    MANTEL_TASK = 65536,
};

// The tasks of the per-sample pass that write a sample's sections.
inline constexpr int WITHIN_POPULATION_TASKS = STANDARD_INDICES_TASK | MOLECULAR_DIVERSITY_TASK | MISMATCH_TASK |
                                               HAPLOTYPE_FREQ_TASK | LD_TASK | HW_TASK | TAJIMA_TASK |
                                               EWENS_WATTERSON_TASK | CHAKRABORTY_TASK | FU_FS_TASK;

// Room of the name buffers, without the terminating NUL.
inline constexpr int SETTINGS_NAME_ROOM = 400;
inline constexpr int SETTINGS_FOLDER_ROOM = 800;

// The log's sentence for a name too long for a name buffer of `room` bytes
// (without its NUL), told in bytes, the unit of the room, with what the user
// can do.
std::string name_too_long(const std::string& name, std::size_t room = SETTINGS_NAME_ROOM);

// An owned array (made with new[]) that behaves like a plain pointer for its
// users: assign new[] to it, index it, test it. A copied record starts
// without one and an assigned record keeps its own, because the open phase
// files can have only one owner.
template <class T>
class phase_array {
 public:
    phase_array() = default;
    phase_array(const phase_array&) {}
    phase_array& operator=(const phase_array&) { return *this; }
    ~phase_array() { delete[] items_; }

    // Takes ownership of an array made with new[], releasing the one held.
    phase_array& operator=(T* items) {
        if (items != items_) {
            delete[] items_;
            items_ = items;
        }
        return *this;
    }
    operator T*() const { return items_; }
    T* get() const { return items_; }
    void reset() {
        delete[] items_;
        items_ = nullptr;
    }

 private:
    T* items_ = nullptr;
};

class settings {
 public:
    int StopFlag;                              // 1 once the user asked the run to stop
    std::ostream* ResultStream;                // borrowed: the running project's result file
    int DataType;                              // 0 DNA, 1 RFLP, 2 MICROSAT, 3 STANDARD, 4 FREQUENCY
    int GenotypicData;
    int GameticPhase;
    int HardyWeinbergTestType;
    int MakeHWExactTest;
    int MarkovChainStepsHW;
    int MarkovChainDememorisationStepsHW;
    double CurrentPValueHW;
    double PrecisionOnPValueHW;
    int SignificanceLevelHW;
    int TypeOfTestHW;
    int LinkageDisequilibriumTestType;
    int MakeExactTestLD;
    int MarkovChainStepsLD;
    int MarkovChainDememorisationStepsLD;
    double CurrentPValueLD;
    double PrecisionOnPValueLD;
    double SignificanceLevelLD;
    int PrintFlagHistogramLD;
    int InitialCondEMLD;
    int ComputeDvalues;
    int ComputeStandardDiversityIndices;
    int DistanceMethod;
    double GammaAValue;
    int ComputeTheta;                          // +1 Hom, +2 S, +4 k, +8 pi
    unsigned char ComputeAllAlleleFreqs;       // 0 or 1
    int MismatchDistanceMethod;
    double MismatchGammaAValue;
    int NumBootExpDem;
    unsigned char MismatchDemogExp;            // 0 or 1
    unsigned char MismatchSpatialExp;          // 0 or 1
    int MismatchSpatialExpNumParams;
    int PrintHaplDistMat;
    int PrintPopDistMat;
    int InitialConditionsEM;
    int MaximumNumOfIterationsEM;
    int RecessiveAllelesEM;
    int CompactHaplotypeDataBaseEM;
    int NumBootstrapReplicatesEM;
    int NumInitCondBootstrapEM;
    int HaplotypeEstimation;
    int ComputeAllSubHaplotypesEM;
    double EpsilonValue;
    double FrequencyThreshold;
    int PrintSampleHeader;
    Samples* AmovaSamples;                     // borrowed, set by the AMOVA drivers
    Structure* AmovaStructure;                 // borrowed
    DistMat* AmovaDistMat;                     // borrowed
    Haplo_DB* AmovaHaploDB;                    // borrowed
    TAlleleDB* AmovaAlleleDB;                  // borrowed
    char NullDistribFileVa[SETTINGS_NAME_ROOM + 1];
    char NullDistribFileVb[SETTINGS_NAME_ROOM + 1];
    char NullDistribFileVc[SETTINGS_NAME_ROOM + 1];
    char NullDistribFileVd[SETTINGS_NAME_ROOM + 1];
    char LDFileName[SETTINGS_NAME_ROOM + 1];
    int ComputeConventionalFST;
    int IncludeIndividualLevel;
    int ComputeDistanceMatrixAMOVA;
    int DistanceMethodAMOVA;
    double GammaAValueAMOVA;
    int PrintDistanceMatrix;
    int PrintMinSpannNetworkPop;
    int PrintMinSpannNetworkGlob;
    int TestSignificancePairewiseFST;
    int NumPermutationsFST;
    int Divergencetime;
    int ComputePairwiseFST;
    double FSTSignifLevel;
    int NumPermMantel;
    int PrintFstVals;
    int PrintConcestryCoeff;
    int PrintSlatkinsDist;
    int PrintMissIntermatchs;
    int UnequalPopSizeDiv;
    int TestSignificanceAMOVA;
    int NumPermutationsAMOVA;
    int KeepNullDistrib;
    int LocByLocAMOVA;
    int HaplAMOVA;
    int PopSpecificFST;
    int PopSpecificFIS;
    int NumPermutPopDiff;
    int NumDememoPopDiff;
    double PrecProbPopDiff;
    double SignLevelPopDiff;
    int PrintHistoPopDiff;
    int EwensWattersonHomozygosityTest;
    int NumIterationsNeutralityTests;
    int NumSimulFuTest;
    int IsFontKnown;
    int NbFrontSegments;
    double SegmentLength;
    int NumOfGroups;
    int DiffusionMode;
    int NbFrontPerm;
    int ComputeAllHaplotypesEM;
    int ComputeAllAllelesEM;
    int EMEstimateInbreedingCoeff;
    double EMInbreedingFixedVal;
    int EMUseZipper;
    int EMWinSize;
    int EMLociRandOrder;
    int EMInbreedingEachLocus;
    int EMCheckPhenRedundancy;
    int EMCompGamPhaseForAllInitConds;
    int EMNumZipRandOrders;
    int GibbsInferGamPhase;
    int GibbsOutputGamPhase;
    phase_array<std::ofstream> PhaseStreams;   // GibbsNumSamples + 1 phase files
    phase_array<my_string> PhaseFileNames;     // their names
    int GibbsBurnIn;
    int GibbsSamplingInterval;
    int GibbsNumSamples;
    double GibbsAlphaInitValue;
    double GibbsEpsilonValue;
    double GibbsGamma;
    int GibbsHetSiteInfluenceZone;
    double GibbsPercentageOfRecSteps;          // a fraction, not a percentage
    int GibbsWindowSize;                       // printed by the phase report; no key sets it
    char ResultFolder[SETTINGS_FOLDER_ROOM + 1];   // ends with "/"
    char ResultFileName[SETTINGS_NAME_ROOM + 1];
    char BackupFileName[SETTINGS_NAME_ROOM + 1];
    char ProjectFolder[SETTINGS_NAME_ROOM + 1];
    char ProgramFolder[SETTINGS_FOLDER_ROOM + 1];
    char ResFileName[SETTINGS_NAME_ROOM + 1];
    char TreePageFileName[SETTINGS_NAME_ROOM + 1];
    char TreeScriptFileName[SETTINGS_NAME_ROOM + 1];
    char FramePageFileName[SETTINGS_NAME_ROOM + 1];
    char StyleSheetFileName[SETTINGS_NAME_ROOM + 1];
    char TreeMenuScriptFileName[SETTINGS_NAME_ROOM + 1];
    char RunDate[SETTINGS_NAME_ROOM + 1];
    int TaskNumber;                            // task mask
    TAlleleDB* AlleleDB;                       // borrowed, set by the task check
    double DeletionWeight;
    double TransitionWeight;
    double TranversionWeight;
    double AllowedLevelOfMissingData;
    int GameticPhaseIsKnown;                   // as last read; GameticPhase prevails
    int AppendResults;
    int UseAssociatedSettings;
    int InferHaplotypeDefinitionFromDistanceMatrix;
    int EliminateRedondHaplodefs;
    // False for the window's record: its resets must leave alone the path of
    // the project a worker may be running.
    bool ClearsCurrentProjectPath = true;

    settings() : settings(true) {}
    // A fresh record; with false, ClearsCurrentProjectPath is false from the
    // start, so that not even its construction touches a running project's path.
    explicit settings(bool clears_current_project_path);
    settings(const settings& other) = default;
    settings& operator=(const settings& other) = default;
    ~settings() = default;

    // Gives every field its default except the kept ones (see the .cpp);
    // empties the project's result names and, unless ClearsCurrentProjectPath
    // is false, CurrentProjectPath.
    void set_defaults();

    // The four null-distribution names: ResultFileName up to its last "."
    // followed by ".va", ".vb", ".vc" and ".vd".
    void make_null_distrib_file_names();

    // Called from the long loops of the analyses, which then test StopFlag:
    // raises StopFlag when a stop was requested while a work estimate is in
    // force, and holds the worker here while the window has it paused. With
    // no request pending it costs one relaxed load.
    void check_abort() {
        if (RunRequests.load(std::memory_order_relaxed) != 0) take_over_requests();
    }
    // The rest of check_abort, once some request is pending.
    void take_over_requests();

    // Whether the task mask asks an AMOVA: its bit with the whole-data or
    // the locus-by-locus analysis; the bit alone computes none.
    bool amova_asked() const { return (TaskNumber & AMOVA_TASK) && (HaplAMOVA || LocByLocAMOVA); }

    // Settings file "[Setting for Calculations]" (settings_file.cpp).
    // read: a missing file or section gives the defaults.
    void read_settings_file(const my_string& path);
    // 1 when the whole file took its place, 0 (after a report, with the
    // sentence that says why in `failure` when given) when the file that
    // stood there is left as it was.
    int write_settings_file(const my_string& path, std::string* failure = nullptr) const;

    // The "Settings used for Calculations" block (settings_report.cpp).
    void print_settings(std::ostream& out) const;
    void print_distance_method(std::ostream& out, int method) const;

    // The table of significant linkage disequilibrium over n tested loci with their labels, by
    // PrintFlagHistogramLD: 1 P-values, 2 marks, otherwise the diagonal only (phase/ld_tables.cpp). 1.
    int print_LD_table(const TriMat& p_values, int n, const int* labels);
};
