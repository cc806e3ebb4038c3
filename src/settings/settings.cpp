// The calculation settings record: construction, defaults, the AMOVA
// null-distribution names and the stop check.
#include "settings/settings.h"

#include <cstdio>
#include <cstring>

#include "settings/run_globals.h"

namespace {

template <std::size_t N>
void set_text(char (&buffer)[N], const char* text) {
    std::snprintf(buffer, N, "%s", text);
}

}  // namespace

// The fields set here are the ones set_defaults keeps: they belong to the
// window (program folder, page names, run date, association choice) or to the
// project (data type flags), or are filled by later steps of a run.
settings::settings(bool clears_current_project_path) : ClearsCurrentProjectPath(clears_current_project_path) {
    GenotypicData = 0;
    GameticPhase = 0;
    ComputeAllAlleleFreqs = 0;
    MismatchSpatialExpNumParams = 3;
    AmovaHaploDB = nullptr;
    AmovaAlleleDB = nullptr;
    EMNumZipRandOrders = 0;
    UseAssociatedSettings = 0;
    ProgramFolder[0] = '\0';
    ResFileName[0] = '\0';
    TreePageFileName[0] = '\0';
    TreeScriptFileName[0] = '\0';
    FramePageFileName[0] = '\0';
    StyleSheetFileName[0] = '\0';
    TreeMenuScriptFileName[0] = '\0';
    RunDate[0] = '\0';
    set_defaults();
}

void settings::set_defaults() {
    StopFlag = 0;
    ResultStream = nullptr;  // forgotten, not closed: the project run owns it
    DataType = 4;
    HardyWeinbergTestType = 0;
    MakeHWExactTest = 0;
    MarkovChainStepsHW = 1000000;
    MarkovChainDememorisationStepsHW = 100000;
    CurrentPValueHW = 1.0;
    PrecisionOnPValueHW = 0.0;
    SignificanceLevelHW = 2;
    TypeOfTestHW = 0;
    LinkageDisequilibriumTestType = 0;
    MakeExactTestLD = 0;
    // Unphased genotypes run a permutation test, far costlier per step.
    MarkovChainStepsLD = (GenotypicData != 0 && GameticPhase == 0) ? 1000 : 100000;
    MarkovChainDememorisationStepsLD = 1000;
    CurrentPValueLD = 1.0;
    PrecisionOnPValueLD = 0.0;
    SignificanceLevelLD = 0.05;
    PrintFlagHistogramLD = 0;
    InitialCondEMLD = 2;
    ComputeDvalues = 0;
    ComputeStandardDiversityIndices = 0;
    DistanceMethod = 0;
    GammaAValue = 0.0;
    ComputeTheta = 0;
    MismatchDistanceMethod = 0;
    MismatchGammaAValue = 0.0;
    NumBootExpDem = 100;
    MismatchDemogExp = 0;
    MismatchSpatialExp = 0;
    PrintHaplDistMat = 0;
    PrintPopDistMat = 0;
    InitialConditionsEM = 50;
    MaximumNumOfIterationsEM = 1000;
    RecessiveAllelesEM = 0;
    CompactHaplotypeDataBaseEM = 0;
    NumBootstrapReplicatesEM = 0;
    NumInitCondBootstrapEM = 10;
    // 1 although no estimation option is set; only the settings reader and
    // the window derive it from the options.
    HaplotypeEstimation = 1;
    ComputeAllSubHaplotypesEM = 0;
    EpsilonValue = 1e-7;
    FrequencyThreshold = 1e-5;
    PrintSampleHeader = 1;
    AmovaSamples = nullptr;
    AmovaStructure = nullptr;
    AmovaDistMat = nullptr;
    NullDistribFileVa[0] = '\0';
    NullDistribFileVb[0] = '\0';
    NullDistribFileVc[0] = '\0';
    NullDistribFileVd[0] = '\0';
    set_text(LDFileName, "ld_dis.xl");
    ComputeConventionalFST = 0;
    IncludeIndividualLevel = 0;
    ComputeDistanceMatrixAMOVA = 1;
    DistanceMethodAMOVA = 0;
    GammaAValueAMOVA = 0.0;
    PrintDistanceMatrix = 0;
    PrintMinSpannNetworkPop = 0;
    PrintMinSpannNetworkGlob = 0;
    TestSignificancePairewiseFST = 0;
    NumPermutationsFST = 100;
    Divergencetime = 0;
    ComputePairwiseFST = 0;
    FSTSignifLevel = 0.05;
    NumPermMantel = 1000;
    PrintFstVals = 0;
    PrintConcestryCoeff = 0;
    PrintSlatkinsDist = 0;
    PrintMissIntermatchs = 0;
    UnequalPopSizeDiv = 0;
    TestSignificanceAMOVA = 0;
    NumPermutationsAMOVA = 1000;
    KeepNullDistrib = 0;
    LocByLocAMOVA = 0;
    HaplAMOVA = 0;
    PopSpecificFST = 0;
    PopSpecificFIS = 0;
    NumPermutPopDiff = 100000;
    NumDememoPopDiff = 10000;
    PrecProbPopDiff = 0.0;
    SignLevelPopDiff = 0.05;
    PrintHistoPopDiff = 1;
    EwensWattersonHomozygosityTest = 0;
    NumIterationsNeutralityTests = 1000;
    NumSimulFuTest = 1000;
    IsFontKnown = 0;
    NbFrontSegments = 0;
    SegmentLength = 0.0;
    NumOfGroups = 1;
    DiffusionMode = 2;
    NbFrontPerm = 0;
    ComputeAllHaplotypesEM = 0;
    ComputeAllAllelesEM = 0;
    EMEstimateInbreedingCoeff = 0;
    EMInbreedingFixedVal = 0.0;
    EMUseZipper = 0;
    EMWinSize = 1;
    EMLociRandOrder = 0;
    EMInbreedingEachLocus = 0;
    EMCheckPhenRedundancy = 0;
    EMCompGamPhaseForAllInitConds = 0;
    GibbsInferGamPhase = 0;
    GibbsOutputGamPhase = 0;
    GibbsBurnIn = 100000;
    GibbsSamplingInterval = 500;
    GibbsNumSamples = 2000;
    GibbsAlphaInitValue = 0.01;
    GibbsEpsilonValue = 0.01;
    GibbsGamma = 0.0;
    GibbsHetSiteInfluenceZone = 5;
    GibbsPercentageOfRecSteps = 0.0;
    GibbsWindowSize = 0;
    ResultFolder[0] = '\0';
    ResultFileName[0] = '\0';
    BackupFileName[0] = '\0';
    ProjectFolder[0] = '\0';
    TaskNumber = 0;
    AlleleDB = nullptr;
    DeletionWeight = 1.0;
    TransitionWeight = 1.0;
    TranversionWeight = 1.0;
    AllowedLevelOfMissingData = 0.05;
    GameticPhaseIsKnown = 0;
    AppendResults = 1;
    InferHaplotypeDefinitionFromDistanceMatrix = 0;
    EliminateRedondHaplodefs = 0;
    if (ClearsCurrentProjectPath) set_current_project_path("");
}

std::string name_too_long(const std::string& name, std::size_t room) {
    return "The name \"" + name + "\" takes " + std::to_string(name.size()) + " bytes, more than the " +
           std::to_string(room) + " bytes it may take. Move the project to a shorter path.";
}

void settings::make_null_distrib_file_names() {
    // The cut is at the last "." of the whole path, as the AMOVA files have
    // always been named; a name without any "." keeps its whole text.
    const char* dot = std::strrchr(ResultFileName, '.');
    const int stem = dot ? static_cast<int>(dot - ResultFileName)
                         : static_cast<int>(std::strlen(ResultFileName));
    char (*targets[4])[SETTINGS_NAME_ROOM + 1] = {&NullDistribFileVa, &NullDistribFileVb,
                                                  &NullDistribFileVc, &NullDistribFileVd};
    const char* extensions[4] = {".va", ".vb", ".vc", ".vd"};
    for (int i = 0; i < 4; ++i)
        std::snprintf(*targets[i], SETTINGS_NAME_ROOM + 1, "%.*s%s", stem, ResultFileName,
                      extensions[i]);
}

void settings::take_over_requests() {
    wait_while_paused();
    // A stop is taken over only while a work estimate is in force, so a late
    // request after a run has ended stops the next run, not this one's cleanup.
    if (!(WorkTotal.load(std::memory_order_relaxed) > 0.0)) return;
    if (stop_requested()) StopFlag = 1;
}
