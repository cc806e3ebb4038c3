// Tests of the checks of a sample before its statistics: the count checks of every class (golden log), the
// reference haplotype, the kinds of differences between characters, and the classification of DNA and RFLP sites,
// of microsatellite and standard loci and of unknown-phase genotypes, with their counters and GlobalSiteFlags.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "project/block_test_support.h"
#include "project/phase_test_support.h"
#include "project/popgenetics.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/sample_builder.h"

namespace {

using kavr_test::HaplotypeRow;
using kavr_test::SampleBuilder;

// Builds small samples from text rows with known answers, runs a preparation step on each and
// compares the return value, the counters and the per-site flags written as digit strings.
// check_data works on the stated counts and is also compared with a golden log, while
// find_haplotypes needs a reference haplotype and judges every site against it. Weights and the
// allowed level of missing data have to be set before find_haplotypes, and a repeated call works
// its results out afresh. GlobalSiteFlags is shared by all samples and keeps flags from earlier
// ones, so the tests that read it flush it first.
const std::filesystem::path data_dir = std::filesystem::path(KAVR_TEST_DATA) / "popstats";

// ---- check_data ----

struct CheckCase {
    const char* name;
    // Picks the class that make_of_type builds: 0 DNA, 1 RFLP, 2 microsatellites, 3 standard.
    int data_type;
    std::vector<HaplotypeRow> rows;
    // The size claimed before the check. It is held against the sum of the row counts, and 0 means
    // that no size was claimed.
    double stated_size;
    int stated_haplotypes;
    // One value for two profile flags: 1 marks the sample as genotypes with known phase, 0 clears
    // both flags.
    int genotypic_phase_known;
    int expected_result;
    double expected_size;
    // The entry_count after the check. A wrong claim is left as it was; the count is replaced only
    // when 0 was stated or when known-phase genotypes list twice the stated number.
    int expected_haplotypes;
};

// The numbers after the rows are stated size, stated haplotypes, phase flag, then result, size and
// haplotypes after the check. First case: 7 + 5 = 12 copies against a stated 10 gives result 0,
// yet the size becomes 12. Known phase: four entries for 2 stated haplotypes are two per genotype,
// so the result is 1 and the count becomes 4. Standard data: 2 entries against a stated 5 gives 0
// and the 5 stays.
const CheckCase check_cases[] = {
    {"DNA counts 12 for a stated size of 10", 0, {{"ACGT", 7}, {"ACGA", 5}}, 10, 2, 0, 0, 12, 2},
    {"DNA stated size 0 takes the sum silently", 0, {{"ACGT", 7}, {"ACGA", 5}}, 0, 2, 0, 1, 12, 2},
    {"known-phase genotypes list twice the stated haplotypes", 0,
     {{"ACGT", 1}, {"ACGA", 1}, {"ACGA", 1}, {"TCGA", 1}}, 4, 2, 1, 1, 4, 4},
    {"DNA: 111 and the length check still runs", 0, {{"ACGT", 1}, {"ACG", 1}}, 2, 3, 0, 0, 2, 3},
    {"DNA: unequal lengths alone", 0, {{"ACGT", 1}, {"ACGTA", 1}, {"ACG", 1}}, 3, 3, 0, 0, 3, 3},
    {"DNA: no stated haplotypes takes the entries", 0, {{"ACGT", 1}, {"ACGA", 2}}, 3, 0, 0, 1, 3, 2},
    {"RFLP: 111 under its short name, then 139", 1, {{"0101", 2}, {"011", 1}}, 4, 1, 0, 0, 3, 1},
    {"microsatellites: 111 is an error that ends the check", 2, {{"120 130", 2}, {"122", 1}}, 3, 5, 0, 0, 3, 5},
    {"standard: 111 ends the check", 3, {{"A B", 2}, {"A", 1}}, 3, 5, 0, 0, 3, 5},
    {"empty list", 0, {}, 5, 2, 0, 1, 5, 2},
};

// check_data corrects the sample in place, so size and haplotypes are read back after the call and
// carry the corrected values out.
int run_check(const CheckCase& c, double& size, int& haplotypes)
{
    SampleBuilder b;
    std::unique_ptr<PopGenetics> p = b.make_of_type(c.rows, c.data_type);
    // The stated values are written over whatever the builder set, which is how a case can claim a
    // size or a count that disagrees with its rows.
    p->sample_size = c.stated_size;
    p->entry_count = c.stated_haplotypes;
    p->profile.GenotypicData = p->profile.GameticPhase = c.genotypic_phase_known;
    const int result = p->check_data();
    size = p->sample_size;
    haplotypes = p->entry_count;
    return result;
}

TEST(CheckData, CountsLengthsAndMessagesOfEveryClass)
{
    // Each case runs through the lambda, and the log text of all the cases together forms one
    // transcript. A changed message, or a changed order of messages, therefore fails the
    // comparison below even when the three numbers still agree.
    const std::string transcript = kavr_test::case_transcript(check_cases, [](const CheckCase& c) {
        double size = 0.0;
        int haplotypes = 0;
        EXPECT_EQ(run_check(c, size, haplotypes), c.expected_result);
        EXPECT_EQ(size, c.expected_size);
        EXPECT_EQ(haplotypes, c.expected_haplotypes);
    });
    kavr_test::expect_golden_file(transcript, data_dir / "check_data.log");
}

// ---- reference haplotype ----

TEST(ReferenceHaplotype, FirstPlainBaseThenAmbiguityThenMissing)
{
    SampleBuilder b;
    // Site by site: ?,R,A,G gives A; R,Y gives R; all ? gives ?; a separator of the first haplotype stays.
    auto dna = b.make<PopulDNA>({{"?R?,C", 1}, {"RY?,C", 1}, {"A??,C", 1}, {"G??.C", 1}}, 0);
    dna->profile.LocusSeparator = ',';
    ASSERT_EQ(dna->build_arbitrary_haplotype(), 1);
    EXPECT_STREQ(dna->RefHaplotype.text, "AR?,C");
    EXPECT_STREQ(dna->RefHaplotypeName.text, "Arbitrary reference haplotype");

    // Built once: a changed list leaves it alone.
    dna->haplotypes.Flush();
    // The only row left starts with G, so a rebuild would give a reference starting with G. The A
    // that stays shows that the second call returned the stored one.
    dna->haplotypes.Add(new PHaploDef(b.list.definitions[3], 1));
    EXPECT_EQ(dna->build_arbitrary_haplotype(), 1);
    EXPECT_STREQ(dna->RefHaplotype.text, "AR?,C");

    // Site 0 is missing in all three rows and stays ?, site 1 takes the 0 of the second row, and
    // site 2 takes the 1 of the first.
    auto rflp = b.make<PopulRFLP>({{"??1", 1}, {"?01", 1}, {"?0?", 1}}, 1);
    ASSERT_EQ(rflp->build_arbitrary_haplotype(), 1);
    EXPECT_STREQ(rflp->RefHaplotype.text, "?01");

    // With no haplotypes there is nothing to build a reference from, and find_haplotypes passes
    // that failure on as 0 instead of classifying anything.
    auto empty = b.make<PopulDNA>({}, 0);
    EXPECT_EQ(empty->build_arbitrary_haplotype(), 0);
    settings s;
    EXPECT_EQ(empty->find_haplotypes(s), 0);
}

// ---- kinds of differences ----

TEST(SubstitutionType, EveryPairClass)
{
    struct Kind {
        int type;
        const char* pairs;  // two characters per pair
    };
    // The codes are 1 transition, 2 transversion, 3 gap against a character, 4 a difference whose
    // kind is undetermined, and 0 no difference. Missing data and characters outside the alphabet,
    // such as a lower-case a, fall under 0, and so does ? against a gap. Two different RFLP
    // states, 0 and 1, give 4.
    const Kind kinds[] = {
        {1, "AGCT"},
        {2, "ACATGCGTRCRTAYGYRY"},
        {4, "ABAKASCDCKCWGHGMGWTMTSTVKMSW01"},
        {0, "ANCNARCYRKAa?A?-xA"},
        {3, "-A-C-G-T-R-Y-M-K-S-W-H-B-V-D-N-0-1"},
    };
    for (const Kind& k : kinds)
        for (const char* p = k.pairs; *p; p += 2) {
            EXPECT_EQ(PopulDNA::substitution_type(p[0], p[1]), k.type) << p[0] << p[1];
            // The kind must not depend on which character is the reference, so each pair is also
            // tried in reverse.
            EXPECT_EQ(PopulDNA::substitution_type(p[1], p[0]), k.type) << p[1] << p[0];
        }
}

// The classifier agrees with its definition on base sets, for every pair of IUPAC letters.
TEST(SubstitutionType, LettersAgreeWithTheirBaseSets)
{
    const char* letters = "ACGTRYMKSWHBVDN";
    // Runs parallel to letters: sets[i] holds the bases that letters[i] stands for.
    const char* sets[] = {"A", "C", "G", "T", "AG", "CT", "AC", "GT", "CG", "AT", "ACT", "CGT", "ACG", "AGT", "ACGT"};
    const auto transition = [](char a, char b) {
        return (a == 'A' && b == 'G') || (a == 'G' && b == 'A') || (a == 'C' && b == 'T') || (a == 'T' && b == 'C');
    };
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j) {
            // Equal letters are left out, since this test is about differences.
            if (i == j) continue;
            bool common = false, all_ts = true, all_tv = true;
            for (const char* a = sets[i]; *a; ++a)
                for (const char* b = sets[j]; *b; ++b) {
                    if (*a == *b) common = true;
                    if (transition(*a, *b)) all_tv = false;
                    else if (*a != *b) all_ts = false;
                }
            // A shared base means the two letters may agree, which gives 0. Otherwise the kind is
            // settled only if every choice of bases gives the same one. A against Y compares A
            // with C and with T, both transversions, so 2; A against K compares A with G, a
            // transition, and with T, a transversion, so 4.
            const int expected = common ? 0 : all_ts ? 1 : all_tv ? 2 : 4;
            EXPECT_EQ(PopulDNA::substitution_type(letters[i], letters[j]), expected) << letters[i] << letters[j];
        }
}

// ---- DNA sites ----

struct DnaCounters {
    // The braces in the case table and in counters_of fill these fields by position, so a
    // reordering here has to be made there too.
    int poly, ts, tv, subs, indels, ts_sites, tv_sites, subs_sites, indel_sites, sites, usable;
};

DnaCounters counters_of(const PopulDNA& p)
{
    return {p.NumPolySites,       p.NumTransitions,       p.NumTransversions,     p.NumSubstitutions,
            p.NumIndels,          p.NumTransitionSites,   p.NumTransversionSites, p.NumSubstitutionSites,
            p.NumIndelSites,      p.NumSites,             p.NumUsableSites};
}

// Comparing bytes is valid because the struct holds nothing but ints and so has no padding. A
// field of another type would need a comparison member by member.
bool operator==(const DnaCounters& a, const DnaCounters& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// GoogleTest prints through this operator when an EXPECT_EQ on counters fails, so the message
// names each counter.
std::ostream& operator<<(std::ostream& out, const DnaCounters& c)
{
    return out << "poly " << c.poly << " ts " << c.ts << " tv " << c.tv << " subs " << c.subs << " indels "
               << c.indels << " ts_sites " << c.ts_sites << " tv_sites " << c.tv_sites << " subs_sites "
               << c.subs_sites << " indel_sites " << c.indel_sites << " sites " << c.sites << " usable " << c.usable;
}

// Gives one digit per site, so a flag that is a count, such as 2 in SiteTransversion, stays
// visible. It holds for values 0 to 9.
std::string flags_of(const int* flags, int n)
{
    std::string text;
    for (int k = 0; k < n; ++k) text += static_cast<char>('0' + flags[k]);
    return text;
}

struct DnaSiteCase {
    const char* name;
    std::vector<HaplotypeRow> rows;
    double transition_weight, transversion_weight, deletion_weight;
    DnaCounters expected;
    const char* usable;
    const char* polymorphic;
};

// The expected counters follow the field order of DnaCounters. For T, A and G the reference is T:
// one transition and one transversion make 2 substitutions, but the site counts only as a
// transversion site. A against K adds a substitution that is neither kind. In the last case 1 of 6
// copies lacks sites 2 and 3, and 1/6 is above the allowed 0.05, so both are unusable.
const DnaSiteCase dna_site_cases[] = {
    {"ACGT against ACGA", {{"ACGT", 1}, {"ACGA", 1}}, 1, 1, 1, {1, 0, 1, 1, 0, 0, 1, 1, 0, 4, 4}, "1111", "0001"},
    {"T against A and G", {{"T", 1}, {"A", 1}, {"G", 1}}, 1, 1, 1, {1, 1, 1, 2, 0, 0, 1, 1, 0, 1, 1}, "1", "1"},
    {"A and G against T: one partner is enough", {{"T", 1}, {"A", 1}, {"A", 1}}, 1, 1, 1,
     {1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1}, "1", "1"},
    {"transition weight 0 hides a transition site", {{"AC", 1}, {"GC", 1}}, 0, 1, 1,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2}, "11", "00"},
    {"transition and transversion at one site", {{"A", 1}, {"G", 1}, {"C", 1}}, 1, 1, 1,
     {1, 1, 1, 2, 0, 1, 1, 1, 0, 1, 1}, "1", "1"},
    {"all-gap column leaves the sites", {{"A-C", 1}, {"A-T", 1}}, 1, 1, 1, {1, 1, 0, 1, 0, 1, 0, 1, 0, 2, 2}, "101",
     "001"},
    {"partial gap column is an indel site", {{"A-C", 1}, {"AGC", 1}}, 1, 1, 1, {1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 3},
     "111", "010"},
    {"partial gap column without deletion weight", {{"A-C", 1}, {"AGC", 1}}, 1, 1, 0,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3}, "111", "000"},
    {"ambiguity letter of undetermined kind", {{"AC", 1}, {"KC", 1}}, 1, 1, 1, {1, 0, 0, 1, 0, 0, 0, 1, 0, 2, 2},
     "11", "10"},
    {"compatible ambiguity letter", {{"AC", 1}, {"RC", 1}}, 1, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2}, "11", "00"},
    {"missing reference site", {{"?C", 1}, {"?T", 1}}, 1, 1, 1, {1, 1, 0, 1, 0, 1, 0, 1, 0, 2, 1}, "01", "01"},
    {"a shorter haplotype reads as missing data", {{"ACGT", 5}, {"AC", 1}}, 1, 1, 1,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 2}, "1100", "0000"},
};

TEST(DnaSites, CountersUsableAndPolymorphicSites)
{
    settings s;
    s.AllowedLevelOfMissingData = 0.05;
    for (const DnaSiteCase& c : dna_site_cases) {
        SCOPED_TRACE(c.name);
        SampleBuilder b;
        auto p = b.make<PopulDNA>(c.rows, 0);
        p->TransitionWeight = c.transition_weight;
        p->TransversionWeight = c.transversion_weight;
        p->DeletionWeight = c.deletion_weight;
        GlobalSiteFlags.Flush();
        ASSERT_EQ(p->find_haplotypes(s), 1);
        EXPECT_EQ(counters_of(*p), c.expected);
        // The reference haplotype sets the number of sites, and the flag arrays are read up to
        // that length, hence the check of SiteFlagCount before them.
        const int L = p->RefHaplotype.length;
        EXPECT_EQ(p->SiteFlagCount, L);
        EXPECT_EQ(flags_of(p->UsableSite, L), c.usable);
        EXPECT_EQ(flags_of(p->polymorphic_loci, L), c.polymorphic);
    }
}

TEST(DnaSites, PerSiteFlagsAndGlobalSiteFlags)
{
    settings s;
    SampleBuilder b;
    // Sites: transition, double transversion, indel, ambiguous, missing in some copies, monomorphic.
    auto p = b.make<PopulDNA>({{"ATA-CA", 2}, {"GAAAC?", 1}, {"AGKACA", 1}}, 0);
    GlobalSiteFlags.Flush();
    // Five entries for a sample of six sites: find_haplotypes has to extend the list for the last
    // one without clearing the entries already there.
    for (int k = 0; k < 5; ++k) GlobalSiteFlags.Add(false);
    GlobalSiteFlags[4] = true;  // set by an earlier sample: kept
    ASSERT_EQ(p->find_haplotypes(s), 1);
    EXPECT_EQ(flags_of(p->SiteTransition, 6), "100000");
    EXPECT_EQ(flags_of(p->SiteTransversion, 6), "020000");
    EXPECT_EQ(flags_of(p->SiteIndel, 6), "000100");
    EXPECT_EQ(flags_of(p->SiteAmbiguous, 6), "001000");
    ASSERT_EQ(GlobalSiteFlags.item_count, 6);
    std::string global;
    for (int k = 0; k < 6; ++k) global += GlobalSiteFlags[k] ? '1' : '0';
    EXPECT_EQ(global, "111010");  // indel sites are polymorphic but not flagged
    // The only row with ? at this site has one copy out of 2 + 1 + 1 = 4.
    EXPECT_DOUBLE_EQ(p->MissingFraction[5], 0.25);
    EXPECT_EQ(p->UsableSite[5], 0);  // 0.25 > 0.05
    EXPECT_EQ(p->AllowedMissing, 0.05);
    GlobalSiteFlags.Flush();
}

// A site is classified from its column alone: an alignment across several blocks of sites, with a shorter
// haplotype, missing data, gaps and ambiguity letters, gives at each site what that column gives as a sample of
// one site.
TEST(DnaSites, LongAlignmentClassifiesEachSiteAsItsColumnAlone)
{
    // A small generator with a fixed start value, so the alignment is the same in every run.
    unsigned state = 5;
    auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    const int L = 2 * 1024 + 77;
    std::string agreed;
    for (int k = 0; k < L; ++k) agreed += "ACGT"[next() % 4];
    std::vector<HaplotypeRow> rows;
    for (int h = 0; h < 9; ++h) {
        // Row 4 stops at site 1500 of 2125, so the later sites are missing for its 2 copies.
        std::string text = agreed.substr(0, h == 4 ? 1500 : L);
        for (char& c : text)
            if (next() % 30 == 0) c = "ACGTRYK-?"[next() % 9];
        rows.push_back({text, 1 + h % 3});
    }
    settings s;
    // The rows hold 18 copies in all. The short row alone gives 2/18, about 0.11, and stays under
    // 0.2, while 4 missing copies give 0.22 and go over it. Usable and unusable sites can both
    // occur beyond the end of the short row.
    s.AllowedLevelOfMissingData = 0.2;
    SampleBuilder b;
    GlobalSiteFlags.Flush();
    auto whole = b.make<PopulDNA>(rows, 0);
    ASSERT_EQ(whole->find_haplotypes(s), 1);
    ASSERT_EQ(whole->RefHaplotype.length, L);
    DnaCounters sums{};
    for (int j = 0; j < L; ++j) {
        SCOPED_TRACE("site " + std::to_string(j));
        std::vector<HaplotypeRow> column;
        for (const HaplotypeRow& row : rows)
            column.push_back({std::string(1, j < static_cast<int>(row.data.size()) ? row.data[j] : '?'), row.count});
        // Flushed for each column, or the flag of one column would still be set for the next,
        // since each of these samples has just site 0.
        GlobalSiteFlags.Flush();
        auto one = b.make<PopulDNA>(column, 0);
        ASSERT_EQ(one->find_haplotypes(s), 1);
        // The kinds of differences are judged against the reference, so the comparisons below mean
        // something only if both samples chose the same character here.
        ASSERT_EQ(one->RefHaplotype.text[0], whole->RefHaplotype.text[j]);
        EXPECT_EQ(one->SiteTransition[0], whole->SiteTransition[j]);
        EXPECT_EQ(one->SiteTransversion[0], whole->SiteTransversion[j]);
        EXPECT_EQ(one->SiteIndel[0], whole->SiteIndel[j]);
        EXPECT_EQ(one->SiteAmbiguous[0], whole->SiteAmbiguous[j]);
        EXPECT_EQ(one->UsableSite[0], whole->UsableSite[j]);
        EXPECT_EQ(one->polymorphic_loci[0], whole->polymorphic_loci[j]);
        // Judged only where the reference has data.
        if (one->RefHaplotype.text[0] != '?') {
            EXPECT_EQ(one->MissingFraction[0], whole->MissingFraction[j]);
        }
        const DnaCounters c = counters_of(*one);
        sums = {sums.poly + c.poly, sums.ts + c.ts, sums.tv + c.tv, sums.subs + c.subs, sums.indels + c.indels,
                sums.ts_sites + c.ts_sites, sums.tv_sites + c.tv_sites, sums.subs_sites + c.subs_sites,
                sums.indel_sites + c.indel_sites, sums.sites + c.sites, sums.usable + c.usable};
    }
    // Each counter is a sum over sites, so the columns taken one by one must add up to the
    // counters of the whole alignment.
    EXPECT_EQ(counters_of(*whole), sums);
    GlobalSiteFlags.Flush();
}

TEST(DnaSites, MissingFractionAgainstTheAllowedLevel)
{
    SampleBuilder b;
    auto p = b.make<PopulDNA>({{"AC", 7}, {"A?", 3}}, 0);
    settings s;
    s.AllowedLevelOfMissingData = 0.05;
    ASSERT_EQ(p->find_haplotypes(s), 1);
    EXPECT_DOUBLE_EQ(p->MissingFraction[1], 0.3);
    EXPECT_EQ(p->UsableSite[1], 0);
    EXPECT_EQ(p->NumUsableSites, 1);
    // The fraction is 3 of 10 copies. A site is dropped only when its fraction exceeds the level,
    // so at exactly 0.3 it is usable. The count goes from 1 to 2, which also shows that the second
    // call starts counting from zero.
    s.AllowedLevelOfMissingData = 0.3;
    ASSERT_EQ(p->find_haplotypes(s), 1);
    EXPECT_EQ(p->UsableSite[1], 1);
    EXPECT_EQ(p->NumUsableSites, 2);
}

// ---- RFLP sites ----

TEST(RflpSites, DifferencesIndelsMissingAndGapColumns)
{
    settings s;
    s.AllowedLevelOfMissingData = 0.5;
    SampleBuilder b;
    // Sites: difference, indel, missing in one of four copies, gaps only, monomorphic.
    auto p = b.make<PopulRFLP>({{"011-1", 3}, {"1-?-1", 1}}, 1);
    GlobalSiteFlags.Flush();
    ASSERT_EQ(p->find_haplotypes(s), 1);
    EXPECT_EQ(flags_of(p->SiteDifference, 5), "10000");
    EXPECT_EQ(flags_of(p->SiteIndel, 5), "01000");
    // The column of gaps only is no site, so it is unusable and NumSites is 4 of 5. The site
    // missing in 1 of 4 copies stays usable under the level of 0.5.
    EXPECT_EQ(flags_of(p->UsableSite, 5), "11101");
    EXPECT_DOUBLE_EQ(p->MissingFraction[2], 0.25);
    EXPECT_EQ(p->NumSites, 4);
    EXPECT_EQ(p->NumUsableSites, 4);
    EXPECT_EQ(p->NumDifferenceSites, 1);
    EXPECT_EQ(p->NumIndelSites, 1);
    EXPECT_EQ(p->NumIndels, 1);
    EXPECT_EQ(p->NumPolySites, 2);
    EXPECT_EQ(flags_of(p->polymorphic_loci, 5), "11000");
    EXPECT_TRUE(GlobalSiteFlags[0]);
    // An indel site counts as polymorphic for the sample itself but is not passed on to the shared
    // flags.
    EXPECT_FALSE(GlobalSiteFlags[1]);

    // Without deletion weight a gap is no difference, and a gap reference column no site.
    p->DeletionWeight = 0.0;
    ASSERT_EQ(p->find_haplotypes(s), 1);
    EXPECT_EQ(flags_of(p->SiteIndel, 5), "00000");
    EXPECT_EQ(flags_of(p->UsableSite, 5), "11101");
    // The indel at site 1 no longer counts, which leaves the difference at site 0.
    EXPECT_EQ(p->NumPolySites, 1);
    GlobalSiteFlags.Flush();
}

// ---- loci ----

TEST(Loci, MicrosatelliteAndStandardLociFromTheHaplotypeList)
{
    settings s;
    s.AllowedLevelOfMissingData = 0.2;
    SampleBuilder b;
    // Locus 0 polymorphic; locus 1 missing in 3 of 10 copies; locus 2 the same allele or missing.
    auto msat = b.make<PopulMicrosat>({{"120 130 8", 5}, {"124 ? 8", 3}, {"120 130 ?", 2}}, 2, ' ');
    ASSERT_EQ(msat->find_haplotypes(s), 1);
    EXPECT_EQ(flags_of(msat->polymorphic_loci, 3), "100");
    EXPECT_EQ(flags_of(msat->UsableSite, 3), "101");
    EXPECT_DOUBLE_EQ(msat->MissingFraction[1], 0.3);
    EXPECT_DOUBLE_EQ(msat->MissingFraction[2], 0.2);
    EXPECT_EQ(msat->NumUsableSites, 2);
    EXPECT_EQ(msat->NumPolySites, 1);

    auto standard = b.make<PopulStandard>({{"a b", 1}, {"a c", 1}}, 3, ' ');
    ASSERT_EQ(standard->find_haplotypes(s), 1);
    EXPECT_EQ(flags_of(standard->polymorphic_loci, 2), "01");
    EXPECT_EQ(standard->NumPolySites, 1);

    // Has to exist before the call below, whose error message it collects.
    kavr_test::LogCapture log;
    auto empty = b.make<PopulStandard>({}, 3, ' ');
    EXPECT_EQ(empty->compare_haplotypes(), 0);
    EXPECT_EQ(log.renumbered(),
              "   1 #[ERROR # 1] from function \"PopGenetics::compare_haplotypes()\" : haplotype list is empty\n");
}

TEST(Loci, GenotypesOfUnknownPhase)
{
    using kavr_test::hapl;
    TAlleleDB db(0, 10);
    PopulMicrosat p;
    // Genotypic data without known phase makes find_haplotypes read the phenotypes; the haplotype
    // list of this sample is never filled.
    p.profile.GenotypicData = 1;
    p.profile.GameticPhase = 0;
    p.allele_db = &db;
    // Locus 0: 1/1 and 2/2 (polymorphic); locus 1: 1/? and ?/1 (not).
    TPopHaplotype a = hapl(db, {"1", "1"}), b = hapl(db, {"1", "?"});
    TPopHaplotype c = hapl(db, {"2", "?"}), d = hapl(db, {"2", "1"});
    p.phenotypes.phenotypes.Add(new TPhenotype(&a, &b));
    p.phenotypes.phenotypes.Add(new TPhenotype(&c, &d));
    settings s;
    ASSERT_EQ(p.find_haplotypes(s), 1);
    EXPECT_EQ(flags_of(p.polymorphic_loci, 2), "10");
    EXPECT_EQ(p.NumPolySites, 1);
    // This route sets the polymorphic loci but creates no table of usable sites, so code that
    // reads UsableSite must expect a null pointer for such samples.
    EXPECT_EQ(p.UsableSite, nullptr);
}

}  // namespace
