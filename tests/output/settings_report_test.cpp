// Tests of the settings report: the printed block for each data type and
// phase, against golden texts.
#include "settings/settings.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Ends in a slash because the golden file's name is appended as it stands.
const std::string DATA = std::string(KAVR_TEST_DATA) + "/settings/";

// Sets bits 0 to 16, which is 131071. The highest task used singly below, 65536, is bit 16, so a
// task with a higher bit would need a larger shift here.
const int ALL_TASKS = (1 << 17) - 1;

// One report to check: the golden file's name and a function that changes fresh default settings.
// The function is a plain pointer, so the lambdas in the table must not capture anything.
struct Case {
    const char* golden;
    void (*setup)(settings&);
};

const Case CASES[] = {
    {"report_defaults.txt", [](settings&) {}},
    {"report_dna_all_tasks.txt",
     [](settings& s) {
         s.DataType = 0;
         s.TaskNumber = ALL_TASKS;
         s.DeletionWeight = 2.5;
         s.AllowedLevelOfMissingData = 0.1;
         s.InferHaplotypeDefinitionFromDistanceMatrix = 1;
         s.DistanceMethod = 2;
         s.GammaAValue = 0.5;
         s.ComputeTheta = 15;
         s.PrintMinSpannNetworkPop = 1;
         s.PrintHaplDistMat = 1;
         s.NumBootExpDem = 200;
         s.ComputeAllAllelesEM = 1;
         s.PrintFlagHistogramLD = 1;
         s.SignificanceLevelLD = 0.01;
         s.ComputeDvalues = 1;
         s.HaplAMOVA = 1;
         s.IncludeIndividualLevel = 1;  // haplotypic data: no individual level
         s.PrintMinSpannNetworkGlob = 1;
         s.PrintDistanceMatrix = 1;
         s.PrintMissIntermatchs = 1;
         s.UnequalPopSizeDiv = 1;
         s.PrintConcestryCoeff = 1;
         s.PrintSlatkinsDist = 1;
         s.DistanceMethodAMOVA = 6;
         s.GammaAValueAMOVA = 0.25;
         s.PrintHistoPopDiff = 0;
     }},
    {"report_rflp.txt",
     [](settings& s) {
         s.DataType = 1;
         // Tasks are powers of two added together, so each may appear only once in a sum; a
         // repeated one would carry into another task's bit. This sum is 6690.
         s.TaskNumber = 2 + 32 + 512 + 2048 + 4096;
         s.DistanceMethod = 1;
         s.ComputeTheta = 5;
         s.LocByLocAMOVA = 1;
         s.DistanceMethodAMOVA = 1;
     }},
    {"report_microsat_unphased.txt",
     [](settings& s) {
         s.GenotypicData = 1;
         s.GameticPhase = 0;
         // Must follow the two assignments above, on which the defaults for the linkage steps
         // depend, and come before the rest, so that the case's own values are the last ones set.
         s.set_defaults();  // the linkage steps of unphased data
         s.DataType = 2;
         s.TaskNumber = 2 + 4 + 8 + 16 + 32 + 128 + 512 + 16384 + 32768 + 65536;
         s.DistanceMethod = 1;
         s.ComputeAllHaplotypesEM = 1;
         s.ComputeAllSubHaplotypesEM = 1;
         s.RecessiveAllelesEM = 1;
         s.CompactHaplotypeDataBaseEM = 1;
         s.TypeOfTestHW = 2;
         s.HaplAMOVA = 1;
         s.IncludeIndividualLevel = 1;  // unknown phase: no individual level
         s.ComputeDistanceMatrixAMOVA = 0;
         s.NumPermMantel = 500;
     }},
    {"report_standard_phased.txt",
     [](settings& s) {
         s.DataType = 3;
         s.GenotypicData = 1;
         s.GameticPhase = 1;
         s.TaskNumber = 2 + 8 + 16 + 32 + 512 + 1024 + 32768;
         s.FrequencyThreshold = 0.001;
         s.DistanceMethod = 5;
         s.PrintFlagHistogramLD = 2;
         s.TypeOfTestHW = 1;
         s.HaplAMOVA = 1;
         // The data are genotypic with known phase, so neither reason noted in the other cases for
         // leaving out the individual level applies here.
         s.IncludeIndividualLevel = 1;
         s.ComputeConventionalFST = 1;
     }},
    {"report_frequency.txt",
     [](settings& s) {
         s.DataType = 4;
         s.TaskNumber = 2 + 4 + 512 + 1024;  // AMOVA without HaplAMOVA or LocByLocAMOVA
         s.FrequencyThreshold = 0.0;
     }},
    {"report_dna_unphased_odd_codes.txt",
     [](settings& s) {
         s.DataType = 0;
         s.GenotypicData = 1;
         s.TaskNumber = 2 + 8 + 32 + 512;
         // DistanceMethodNames below shows that this code prints no name at all, so the report has
         // to cope with an empty one.
         s.DistanceMethod = 7;  // no DNA method of that code
         s.ComputeAllSubHaplotypesEM = 1;
         s.TypeOfTestHW = 3;
         s.HaplAMOVA = 0;
         s.LocByLocAMOVA = 0;
     }},
};

// Each case starts from its own settings object, so no value carries over from one report to the
// next. There is no switch to rewrite the golden files; after an intended change they are updated
// by hand, for which the saved output helps.
TEST(SettingsReport, BlockForEachDataTypeAndPhase) {
    for (const Case& c : CASES) {
        settings s;
        c.setup(s);
        std::ostringstream out;
        s.print_settings(out);
        const std::string expected = kavr_test::TempFolder::read(DATA + c.golden);
        // A mismatch is recorded without ending the test, so the actual text is still saved below
        // and the remaining cases still run.
        EXPECT_EQ(out.str(), expected) << c.golden;
        // The file is named after the golden one, for example "actual_report_rflp.txt", and a
        // later failure of the same case overwrites it.
        if (out.str() != expected) {
            // Left for inspection beside the other temporary files.
            std::ofstream(std::filesystem::temp_directory_path() / (std::string("actual_") + c.golden),
                          std::ios::binary)
                << out.str();
        }
    }
}

// Pins the printed name for each pair of data type and code. An unknown pair prints nothing, not
// even the line break.
TEST(SettingsReport, DistanceMethodNames) {
    struct Name {
        int data_type, code;
        const char* printed;
    };
    // The edges of the ranges matter most: for type 0, codes -1 and 7 lie just outside 0 to 6 and
    // print nothing. Type 3 disregards the code, so 99 gives the same name as 0, while types 4 and
    // 9 have no name even for code 0.
    const Name names[] = {
        {0, 0, "Pairwise difference\n"},  {0, 1, "Jukes & Cantor\n"},
        {0, 2, "Kimura 2P\n"},            {0, 3, "Proportion of difference\n"},
        {0, 4, "Tajima & Nei\n"},         {0, 5, "Tamura\n"},
        {0, 6, "Tamura & Nei\n"},         {0, 7, ""},
        {0, -1, ""},                      {1, 0, "Pairwise difference\n"},
        {1, 1, "Proportion of difference\n"}, {1, 2, ""},
        {2, 0, "No. of different alleles (FST)\n"},
        {2, 1, "Sum of squared size difference (RST)\n"},
        {2, 2, ""},                       {3, 0, "Pairwise differences\n"},
        {3, 99, "Pairwise differences\n"}, {4, 0, ""},
        {9, 0, ""},
    };
    for (const Name& n : names) {
        settings s;
        s.DataType = n.data_type;
        std::ostringstream out;
        // The code is passed as an argument, so only the data type has to be set in the settings
        // beforehand.
        s.print_distance_method(out, n.code);
        EXPECT_EQ(out.str(), n.printed) << n.data_type << " " << n.code;
    }
}

}  // namespace
