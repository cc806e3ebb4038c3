// Tests of the calculation settings record: defaults and what set_defaults
// keeps, the linkage-disequilibrium steps rule, the AMOVA null-distribution
// names, deep and independent copies, the phase-output arrays and the stop check.
#include "settings/settings.h"

#include "settings/run_globals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Settings, ConstructionGivesTheDefaults) {
    // A stale path is put in the global first, so the check at the end shows that building a
    // record empties CurrentProjectPath as well as setting its own fields.
    std::strcpy(CurrentProjectPath, "/old/project.kzp");
    settings s;
    EXPECT_EQ(s.StopFlag, 0);
    EXPECT_EQ(s.ResultStream, nullptr);
    EXPECT_EQ(s.DataType, 4);
    EXPECT_EQ(s.CurrentPValueHW, 1.0);
    EXPECT_EQ(s.CurrentPValueLD, 1.0);
    EXPECT_EQ(s.MarkovChainStepsLD, 100000);
    EXPECT_EQ(s.HaplotypeEstimation, 1);  // although no estimation option is set
    // One sum covers three flags: as each holds 0 or 1, the total is 0 only when all three are
    // off.
    EXPECT_EQ(s.ComputeAllHaplotypesEM + s.ComputeAllAllelesEM + s.GibbsInferGamPhase, 0);
    EXPECT_EQ(s.PrintSampleHeader, 1);
    EXPECT_EQ(s.AppendResults, 1);
    EXPECT_EQ(s.EMWinSize, 1);
    EXPECT_EQ(s.NumOfGroups, 1);
    EXPECT_EQ(s.DiffusionMode, 2);
    EXPECT_EQ(s.MismatchSpatialExpNumParams, 3);
    EXPECT_EQ(s.EpsilonValue, 1e-7);
    EXPECT_EQ(s.FrequencyThreshold, 1e-5);
    EXPECT_EQ(s.GibbsAlphaInitValue, 0.01);
    EXPECT_STREQ(s.LDFileName, "ld_dis.xl");
    EXPECT_STREQ(s.ResultFolder, "");
    EXPECT_STREQ(s.ProgramFolder, "");
    EXPECT_STREQ(s.RunDate, "");
    EXPECT_EQ(s.PhaseStreams.get(), nullptr);
    EXPECT_EQ(s.PhaseFileNames.get(), nullptr);
    EXPECT_EQ(s.AmovaSamples, nullptr);
    EXPECT_EQ(s.AlleleDB, nullptr);
    EXPECT_STREQ(CurrentProjectPath, "");
    // The stop flag is the record's first field.
    EXPECT_EQ(static_cast<void*>(&s.StopFlag), static_cast<void*>(&s));
}

TEST(Settings, StepsOfTheLinkageChainFollowTheDataAtDefaultTime) {
    struct Case {
        int genotypic, phase, steps;
    };
    // Only GenotypicData 1 together with GameticPhase 0 shortens the chain to 1000 steps; the
    // other three pairs give 100000.
    const Case cases[] = {{1, 0, 1000}, {1, 1, 100000}, {0, 0, 100000}, {0, 1, 100000}};
    for (const Case& c : cases) {
        settings s;
        s.GenotypicData = c.genotypic;
        s.GameticPhase = c.phase;
        // The value 5 matches neither possible result, so the check passes only if set_defaults
        // really writes the field. Both inputs are set after construction and survive the call,
        // which derives the steps from them.
        s.MarkovChainStepsLD = 5;
        s.set_defaults();
        EXPECT_EQ(s.MarkovChainStepsLD, c.steps) << c.genotypic << c.phase;
    }
}

TEST(Settings, DefaultsKeepTheWindowAndProjectFields) {
    settings s;
    // The address of this int serves as a recognisable non-null pointer. The test only stores and
    // compares the cast pointers and never reads through them.
    int dummy = 0;
    auto* some = reinterpret_cast<Haplo_DB*>(&dummy);
    auto* db = reinterpret_cast<TAlleleDB*>(&dummy);
    std::strcpy(s.ProgramFolder, "/prog/");
    std::strcpy(s.ResFileName, "a_res.htm");
    std::strcpy(s.TreePageFileName, "a_tree.htm");
    std::strcpy(s.TreeScriptFileName, "a.js");
    std::strcpy(s.FramePageFileName, "a_main.htm");
    std::strcpy(s.StyleSheetFileName, "/prog/ftie4style.css");
    std::strcpy(s.TreeMenuScriptFileName, "/prog/ftiens4.js");
    std::strcpy(s.RunDate, "01/02/03at10:11:12");
    s.GenotypicData = 1;
    s.GameticPhase = 1;
    s.ComputeAllAlleleFreqs = 1;
    // The kept fields need values that differ from their defaults, or a reset would go unnoticed:
    // here 4 against the default of 3.
    s.MismatchSpatialExpNumParams = 4;
    s.EMNumZipRandOrders = 7;
    s.AmovaHaploDB = some;
    s.AmovaAlleleDB = db;
    s.UseAssociatedSettings = 1;
    s.PhaseFileNames = new my_string[2];
    // and fields that go back to their defaults
    std::strcpy(CurrentProjectPath, "/p/x.kzp");
    std::strcpy(s.ResultFolder, "/p/x.res/");
    std::strcpy(s.ResultFileName, "/p/x.res/x.htm");
    std::strcpy(s.BackupFileName, "/p/x.bac");
    std::strcpy(s.ProjectFolder, "/p/");
    // This must follow the ResultFileName line, because the four names are built from it:
    // "/p/x.res/x.htm" gives "/p/x.res/x.va" and so on. They are then non-empty, so the later
    // check for empty strings proves a reset.
    s.make_null_distrib_file_names();
    std::strcpy(s.LDFileName, "/p/x.res/ld_dis.xl");
    s.StopFlag = 1;
    s.TaskNumber = 33;
    s.AlleleDB = db;
    s.AmovaDistMat = reinterpret_cast<DistMat*>(&dummy);
    s.HaplotypeEstimation = 0;
    // The raw address is saved before the call so that the check can tell the same array from a
    // newly made one.
    my_string* names = s.PhaseFileNames;

    s.set_defaults();

    EXPECT_STREQ(s.ProgramFolder, "/prog/");
    EXPECT_STREQ(s.ResFileName, "a_res.htm");
    EXPECT_STREQ(s.TreePageFileName, "a_tree.htm");
    EXPECT_STREQ(s.TreeScriptFileName, "a.js");
    EXPECT_STREQ(s.FramePageFileName, "a_main.htm");
    EXPECT_STREQ(s.StyleSheetFileName, "/prog/ftie4style.css");
    EXPECT_STREQ(s.TreeMenuScriptFileName, "/prog/ftiens4.js");
    EXPECT_STREQ(s.RunDate, "01/02/03at10:11:12");
    EXPECT_EQ(s.GenotypicData, 1);
    EXPECT_EQ(s.GameticPhase, 1);
    EXPECT_EQ(s.ComputeAllAlleleFreqs, 1);
    EXPECT_EQ(s.MismatchSpatialExpNumParams, 4);
    EXPECT_EQ(s.EMNumZipRandOrders, 7);
    EXPECT_EQ(s.AmovaHaploDB, some);
    EXPECT_EQ(s.AmovaAlleleDB, db);
    EXPECT_EQ(s.UseAssociatedSettings, 1);
    EXPECT_EQ(s.PhaseFileNames.get(), names);

    EXPECT_STREQ(CurrentProjectPath, "");
    for (const char* name : {s.ResultFolder, s.ResultFileName, s.BackupFileName, s.ProjectFolder,
                             s.NullDistribFileVa, s.NullDistribFileVb, s.NullDistribFileVc,
                             s.NullDistribFileVd})
        EXPECT_STREQ(name, "");
    // This name returns to the bare file name without a folder, not to an empty string like the
    // names above.
    EXPECT_STREQ(s.LDFileName, "ld_dis.xl");
    EXPECT_EQ(s.StopFlag, 0);
    EXPECT_EQ(s.TaskNumber, 0);
    // AlleleDB is dropped although AmovaAlleleDB, which was given the same pointer, is kept.
    EXPECT_EQ(s.AlleleDB, nullptr);
    EXPECT_EQ(s.AmovaDistMat, nullptr);
    EXPECT_EQ(s.HaplotypeEstimation, 1);
}

TEST(Settings, NullDistributionNamesCutAtTheLastDot) {
    struct Case {
        std::string result, stem;
    };
    // The cut is made at the last "." of the whole path, folders included. So
    // "/data/run1.res/run1.htm" gives "/data/run1.res/run1.va", while "/data/run1.res/run1" loses
    // part of its folder and gives "/data/run1.va". An empty name gives just ".va".
    const Case cases[] = {
        {"/data/run1.res/run1.htm", "/data/run1.res/run1"},
        {"/data/run1.res/run1", "/data/run1"},  // the only "." is in a folder name
        {"/data/run1/run", "/data/run1/run"},   // no "." at all
        {"", ""},
    };
    for (const Case& c : cases) {
        settings s;
        std::strcpy(s.ResultFileName, c.result.c_str());
        s.make_null_distrib_file_names();
        EXPECT_EQ(s.NullDistribFileVa, c.stem + ".va");
        EXPECT_EQ(s.NullDistribFileVb, c.stem + ".vb");
        EXPECT_EQ(s.NullDistribFileVc, c.stem + ".vc");
        EXPECT_EQ(s.NullDistribFileVd, c.stem + ".vd");
    }
    // A full-length name without a "." stays inside its buffer.
    settings s;
    // ResultFileName has to hold SETTINGS_NAME_ROOM characters plus the terminating zero that
    // strcpy adds.
    const std::string full(SETTINGS_NAME_ROOM, 'x');
    std::strcpy(s.ResultFileName, full.c_str());
    s.make_null_distrib_file_names();
    // Stem and suffix together would need SETTINGS_NAME_ROOM + 3 characters, so the length must
    // stay at the limit instead of growing.
    EXPECT_EQ(std::strlen(s.NullDistribFileVd), static_cast<std::size_t>(SETTINGS_NAME_ROOM));
}

TEST(Settings, CopiesAreDeepAndIndependent) {
    int dummy = 0;
    auto* db = reinterpret_cast<TAlleleDB*>(&dummy);
    settings a;
    a.TaskNumber = 1 + 2 + 512;
    a.GammaAValue = 0.5;
    a.MismatchDemogExp = 1;
    a.AlleleDB = db;
    std::strcpy(a.ResultFolder, "/r/a.res/");
    std::strcpy(a.RunDate, "today");
    a.GibbsOutputGamPhase = 1;
    a.PhaseStreams = new std::ofstream[3];
    a.PhaseFileNames = new my_string[3];

    settings b(a);
    EXPECT_EQ(b.TaskNumber, a.TaskNumber);
    EXPECT_EQ(b.GammaAValue, 0.5);
    EXPECT_EQ(b.MismatchDemogExp, 1);
    EXPECT_EQ(b.AlleleDB, db);  // borrowed pointers are shared, not copied
    EXPECT_STREQ(b.ResultFolder, "/r/a.res/");
    // Equal text alone would not prove a deep copy; the differing addresses show that each record
    // has its own buffer.
    EXPECT_NE(static_cast<const char*>(b.ResultFolder), static_cast<const char*>(a.ResultFolder));
    // The open phase files have one owner.
    EXPECT_EQ(b.PhaseStreams.get(), nullptr);
    EXPECT_EQ(b.PhaseFileNames.get(), nullptr);

    // Changes are made on both sides after the copy, so sharing would show up in either direction.
    a.TaskNumber = 0;
    std::strcpy(a.ResultFolder, "/changed/");
    b.GammaAValue = 2.0;
    std::strcpy(b.RunDate, "later");
    EXPECT_EQ(b.TaskNumber, 1 + 2 + 512);
    EXPECT_STREQ(b.ResultFolder, "/r/a.res/");
    EXPECT_EQ(a.GammaAValue, 0.5);
    EXPECT_STREQ(a.RunDate, "today");

    settings c;
    // The target owns an array before the assignment. Taking over the pointer from the source
    // would lose this array and leave two records releasing the same one.
    c.PhaseFileNames = new my_string[1];
    my_string* own = c.PhaseFileNames;
    c = a;
    EXPECT_STREQ(c.ResultFolder, "/changed/");
    EXPECT_EQ(c.PhaseFileNames.get(), own);  // keeps its own arrays
    std::strcpy(c.ResultFolder, "/c/");
    EXPECT_STREQ(a.ResultFolder, "/changed/");
    // Assignment does not move the streams out of the source either.
    EXPECT_NE(a.PhaseStreams.get(), nullptr);
}

// Run under the leak checker: the arrays must go with the record even when
// the option that made them was switched off afterwards.
TEST(Settings, PhaseArraysAreReleasedWithTheRecord) {
    for (int output : {1, 0}) {
        settings s;
        s.GibbsOutputGamPhase = 1;
        s.PhaseStreams = new std::ofstream[2];
        s.PhaseFileNames = new my_string[2];
        s.PhaseFileNames[1] = "phase_1.txt";
        EXPECT_STREQ(s.PhaseFileNames[1].text, "phase_1.txt");
        // This is the last statement before the record is destroyed in each pass, so the
        // destructor sees the option as 1 and then as 0. Release must therefore not depend on it.
        s.GibbsOutputGamPhase = output;
    }
}

TEST(Settings, ProjectPathOutlivesOneRecord) {
    settings window;
    {
        settings project;
        // The path is written after the inner record is built, since construction empties it.
        // Destroying that record must leave the global alone.
        std::strcpy(CurrentProjectPath, "/p/run.kzp");
    }
    EXPECT_STREQ(CurrentProjectPath, "/p/run.kzp");
    std::strcpy(CurrentProjectPath, "/p/next.kzp");
    EXPECT_STREQ(CurrentProjectPath, "/p/next.kzp");
}

TEST(Settings, StopIsTakenOverOnlyUnderAWorkEstimate) {
    struct Case {
        double total;
        bool request;
        int flag;
    };
    // A request counts only when the total is above zero: 0.0 and -1.0 leave the flag at 0, and
    // 10.0 sets it only if a stop was requested.
    const Case cases[] = {{0.0, true, 0}, {-1.0, true, 0}, {10.0, false, 0}, {10.0, true, 1}};
    for (const Case& c : cases) {
        settings s;
        WorkTotal = c.total;
        if (c.request) request_stop();
        s.check_abort();
        EXPECT_EQ(s.StopFlag, c.flag) << c.total << c.request;
        // Withdrawing the request keeps it from reaching the next case, and lets the second
        // check_abort show that a flag already set stays 1.
        clear_run_requests();
        s.check_abort();
        EXPECT_EQ(s.StopFlag, c.flag);  // never cleared during a run
    }
    // WorkTotal is global and would otherwise carry the last case's 10.0 into later tests in the
    // same process.
    WorkTotal = 0.0;
}

}  // namespace
