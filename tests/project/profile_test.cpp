// Tests of the project profile record: its defaults, and copies that are deep
// and independent of their source (labels, texts, both small reals), with the
// run's settings carried as a shared pointer.
#include "project/profile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Replaces the labels of p and keeps NbLoci equal to the array's length. The old array is freed
// first, so LociLabels must be null or come from new[] on entry; deleting null does nothing.
void give_labels(ProfileSettings& p, std::initializer_list<const char*> names)
{
    delete[] p.LociLabels;
    p.NbLoci = static_cast<int>(names.size());
    p.LociLabels = new my_string[names.size()];
    int i = 0;
    for (const char* n : names) p.LociLabels[i++] = n;
}

// Every field checked after set_defaults first gets a value other than its default, such as
// DataType 0 against 3, so a field that set_defaults skipped would fail its check.
TEST(ProfileSettings, DefaultsLeaveOnlyTheExternalFileNameAlone)
{
    ProfileSettings p;
    p.Title = "t";
    p.NbSamples = p.NbGroups = p.GenotypicData = p.LocusListing = p.Interleave = p.IndividualLevel = 7;
    p.Frequency = p.RecessiveData = 7;
    p.GameticPhase = 0;
    p.DataType = 0;
    p.GivenDistMat = 0;
    give_labels(p, {"a", "b"});
    p.LocusSeparator = '/';
    p.MissingData = '-';
    p.DistMatLabel = "d";
    p.UsedHaplList = "list";
    p.ExtHaplFile = "ext.txt";
    p.RecessiveAllele = "r";
    p.EpsilonValue = 1;
    p.FrequencyThreshold = 1;
    // There is no settings object at this address. The pointer only has to be non-null so that its
    // reset shows, and it must not be followed.
    p.RunSettings = reinterpret_cast<settings*>(&p);

    p.set_defaults();
    EXPECT_STREQ(p.Title.text, "");
    EXPECT_EQ(p.NbSamples, 0);
    EXPECT_EQ(p.NbGroups, 0);
    EXPECT_EQ(p.GenotypicData, 0);
    EXPECT_EQ(p.GameticPhase, 1);
    EXPECT_EQ(p.DataType, 3);
    EXPECT_EQ(p.LocusListing, 0);
    EXPECT_EQ(p.NbLoci, 0);
    EXPECT_EQ(p.LociLabels, nullptr);
    EXPECT_EQ(p.LocusSeparator, ' ');
    EXPECT_EQ(p.MissingData, '?');
    EXPECT_STREQ(p.DistMatLabel.text, "");
    EXPECT_STREQ(p.UsedHaplList.text, "NONE");
    EXPECT_STREQ(p.ExtHaplFile.text, "ext.txt");
    EXPECT_EQ(p.Interleave, 0);
    EXPECT_EQ(p.IndividualLevel, 0);
    EXPECT_EQ(p.Frequency, 0);
    EXPECT_EQ(p.RecessiveData, 0);
    EXPECT_STREQ(p.RecessiveAllele.text, "null");
    EXPECT_EQ(p.GivenDistMat, 1);
    // The comparison is exact, with no tolerance, so the field has to hold the very double that
    // the literal gives.
    EXPECT_EQ(p.EpsilonValue, 1e-7);
    EXPECT_EQ(p.FrequencyThreshold, 1e-5);
    EXPECT_EQ(p.RunSettings, nullptr);

    // A new record shows the constructor's own values, including the external file name that
    // set_defaults leaves as it finds it.
    const ProfileSettings fresh;
    EXPECT_STREQ(fresh.ExtHaplFile.text, "");
    EXPECT_STREQ(fresh.UsedHaplList.text, "NONE");
}

TEST(ProfileSettings, CopyIsDeepAndIndependent)
{
    ProfileSettings source;
    source.Title = "project";
    source.DataType = 2;
    source.LocusSeparator = '\t';
    source.EpsilonValue = 1e-9;
    source.FrequencyThreshold = 1e-4;
    source.ExtHaplFile = "ext";
    source.RunSettings = reinterpret_cast<settings*>(&source);
    give_labels(source, {"L1", "L2", "L3"});

    ProfileSettings target;
    // The target already owns one label, so the assignment has to replace an array of another
    // length, from 1 to 3.
    give_labels(target, {"old"});
    target = source;
    ProfileSettings constructed(source);

    for (ProfileSettings* copy : {&target, &constructed}) {
        EXPECT_EQ(copy->NbLoci, 3);
        // ASSERT stops the test here, because the checks below index the array.
        ASSERT_NE(copy->LociLabels, nullptr);
        EXPECT_NE(copy->LociLabels, source.LociLabels);
        EXPECT_STREQ(copy->LociLabels[2].text, "L3");
        EXPECT_STREQ(copy->Title.text, "project");
        EXPECT_NE(copy->Title.text, source.Title.text);
        EXPECT_STREQ(copy->ExtHaplFile.text, "ext");
        EXPECT_EQ(copy->DataType, 2);
        EXPECT_EQ(copy->LocusSeparator, '\t');
        EXPECT_EQ(copy->EpsilonValue, 1e-9);
        EXPECT_EQ(copy->FrequencyThreshold, 1e-4);
        // Unlike the labels and texts, the settings pointer must be equal in the copy: the object
        // is shared, not duplicated.
        EXPECT_EQ(copy->RunSettings, source.RunSettings);
    }

    // Writing to one copy must reach neither the source nor the other copy.
    target.LociLabels[0] = "changed";
    target.Title = "other";
    EXPECT_STREQ(source.LociLabels[0].text, "L1");
    EXPECT_STREQ(source.Title.text, "project");
    EXPECT_STREQ(constructed.LociLabels[0].text, "L1");
}

TEST(ProfileSettings, CopyMakesLabelsOnlyWhenTheSourceHasThem)
{
    ProfileSettings without;
    // A count without an array: the copy must take over the 3 and yet end with null labels, so the
    // count alone cannot decide whether labels are made.
    without.NbLoci = 3;
    ProfileSettings target;
    give_labels(target, {"x", "y"});
    target = without;
    EXPECT_EQ(target.NbLoci, 3);
    EXPECT_EQ(target.LociLabels, nullptr);

    ProfileSettings none;
    give_labels(target, {"x", "y"});
    target = none;
    EXPECT_EQ(target.NbLoci, 0);
    EXPECT_EQ(target.LociLabels, nullptr);

    give_labels(target, {"x"});
    // Assigning a record to itself must keep its labels. An assignment that freed the target's
    // array before copying would destroy its own source.
    const ProfileSettings& same = target;
    target = same;
    ASSERT_NE(target.LociLabels, nullptr);
    EXPECT_STREQ(target.LociLabels[0].text, "x");
}

}  // namespace
