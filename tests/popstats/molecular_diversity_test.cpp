// Tests of the molecular diversity of the four classes: the worked values, a sample of one gene copy, per-site
// distances turned into numbers of differences, microsatellite squared differences, the standard fields, counts
// whose product exceeds an int, and the messages and log lines when the matrix is missing or unusable (golden
// log).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "project/block_test_support.h"
#include "project/popgenetics.h"
#include "settings/settings.h"
#include "support/log_capture.h"
#include "support/project_dump.h"
#include "support/sample_builder.h"

namespace {

using kavr_test::HaplotypeRow;
using kavr_test::SampleBuilder;

// Folder of the golden log that the message test compares its transcript with; KAVR_TEST_DATA has
// to be defined by the build as a string.
const std::filesystem::path data_dir = std::filesystem::path(KAVR_TEST_DATA) / "popstats";

// V(k) and V(π) as the estimators state them.
double variance_k(double n, double k)
{
    // n is the number of gene copies and k the mean number of differences between two of them.
    // Taking n as a double keeps n * n and the division out of integer arithmetic. The denominator
    // is positive for every n, so one copy does not divide by zero here.
    return (3 * (n * n + n) * k + 2 * (n * n + n + 3) * k * k) / (11 * n * n - 7 * n + 6);
}

// pi is the mean difference per site and L the number of sites or loci. Both terms divide by n - 1
// or n * n - n, so this may be called only with n above 1 and L above 0.
double variance_pi(double n, double pi, double L)
{
    return (n + 1) * pi / (3 * (n - 1) * L) + 2 * (n * n + n + 3) * pi * pi / (9 * (n * n - n));
}

TEST(MolecularDiversity, TwoCopiesAtDistanceThreeOverTenSites)
{
    // Two copies make a single pair, so the mean number of differences is that pair's distance, 3,
    // and the per-site value is 3 / 10. The three calls build on each other: haplotypes first,
    // then their distance matrix, then the diversity read from it.
    SampleBuilder b;
    auto p = b.make<PopulDNA>({{"AAAAAAAAAA", 1}, {"GGGAAAAAAA", 1}}, 0);
    settings s;
    ASSERT_EQ(p->find_haplotypes(s), 1);
    ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 0), 1);
    ASSERT_EQ(p->compute_molecular_diversity(s), 1);
    EXPECT_DOUBLE_EQ(p->MeanPairDiff, 3.0);
    EXPECT_DOUBLE_EQ(p->MeanPairDiffSD, std::sqrt(6.0));  // (54 + 162) / 36
    EXPECT_DOUBLE_EQ(p->NuclDiversity, 0.3);
    // variance_pi by hand for n = 2, pi = 0.3, L = 10: 3 * 0.3 / (3 * 1 * 10) = 0.03 and 2 * 9 *
    // 0.09 / (9 * 2) = 0.09. Literal numbers keep this test independent of the helper functions
    // above.
    EXPECT_DOUBLE_EQ(p->NuclDiversitySD, std::sqrt(0.03 + 0.09));
}

TEST(MolecularDiversity, OneGeneCopyGivesZeros)
{
    kavr_test::LogCapture quiet;
    // The index selects the class that make_of_type builds: 0 DNA, 1 RFLP, 2 microsatellites, 3
    // standard data. One copy forms no pair, so n(n - 1) / 2 is 0 and a plain mean over pairs
    // would divide by zero.
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        SampleBuilder b;
        const std::vector<HaplotypeRow> one[4] = {{{"ACGT", 1}}, {{"0101", 1}}, {{"120 130", 1}}, {{"a b", 1}}};
        auto p = b.make_of_type(one[type], type);
        settings s;
        p->find_haplotypes(s);
        // Values other than 0 are planted beforehand, so the zeros expected below must have been
        // written by the call and cannot be left over from construction.
        p->MeanPairDiff = p->MeanPairDiffSD = 5.0;
        int result = 0;
        // Starting at -1 makes the checks fail if a branch forgets to copy a figure.
        double diversity = -1, diversity_sd = -1, k = -1, k_sd = -1;
        if (auto* dna = dynamic_cast<PopulDNA*>(p.get())) {
            dna->NuclDiversity = dna->NuclDiversitySD = 5.0;
            result = dna->compute_molecular_diversity(s);
            diversity = dna->NuclDiversity, diversity_sd = dna->NuclDiversitySD;
        } else if (auto* rflp = dynamic_cast<PopulRFLP*>(p.get())) {
            result = rflp->compute_molecular_diversity(s);
            diversity = rflp->RflpDiversity, diversity_sd = rflp->RflpDiversitySD;
        } else if (auto* msat = dynamic_cast<PopulMicrosat*>(p.get())) {
            // With method 1 the microsatellite diversity is 0 for any sample, as a later test
            // shows, so method 0 is needed for the zeros to say something about the single copy.
            msat->DistMethod = 0;
            result = msat->compute_molecular_diversity(s);
            diversity = msat->MsatDiversity, diversity_sd = msat->MsatDiversitySD;
        } else {
            auto* standard = dynamic_cast<PopulStandard*>(p.get());
            standard->StdMeanPairDiff = standard->StdMeanPairDiffSD = 5.0;
            result = standard->compute_molecular_diversity(s);
            diversity = standard->StdDiversity, diversity_sd = standard->StdDiversitySD;
            k = standard->StdMeanPairDiff, k_sd = standard->StdMeanPairDiffSD;
            EXPECT_EQ(p->MeanPairDiff, 5.0);  // standard data keep theirs apart
        }
        EXPECT_EQ(result, 1);
        // Standard data filled k and k_sd from their own fields in the branch above; the other
        // three types share the fields of the base class.
        if (type != 3) k = p->MeanPairDiff, k_sd = p->MeanPairDiffSD;
        EXPECT_EQ(k, 0.0);
        EXPECT_EQ(k_sd, 0.0);
        EXPECT_EQ(diversity, 0.0);
        EXPECT_EQ(diversity_sd, 0.0);
    }
}

// A matrix of per-site distances gives k = L times the mean distance between gene copies.
TEST(MolecularDiversity, PerSiteDistancesBecomeNumbersOfDifferences)
{
    SampleBuilder b;
    auto p = b.make<PopulDNA>({{"AAAAAAAAAA", 2}, {"GGGAAAAAAA", 1}, {"GAAAAAAAAC", 3}}, 0);
    settings s;
    ASSERT_EQ(p->find_haplotypes(s), 1);
    // The method has to be chosen before the matrix is built, since it decides what the matrix
    // entries mean: here distances per site, which the diversity must multiply by L.
    p->DistMethod = 1;
    ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 0), 1);
    ASSERT_EQ(p->compute_molecular_diversity(s), 1);
    const RectMat& m = *p->DistMatrix;
    const double n = 6, L = 10;
    // Each matrix entry is weighted by the number of copy pairs it stands for, the product of the
    // two haplotype counts 2, 1 and 3. Pairs within a haplotype add 0 to the sum but still count
    // among the 15 pairs. The indices rely on the haplotypes keeping the order of the rows.
    const double k = L * (m(1, 0) * 2 * 1 + m(2, 0) * 2 * 3 + m(2, 1) * 1 * 3) / (n * (n - 1) / 2);
    EXPECT_DOUBLE_EQ(p->MeanPairDiff, k);
    EXPECT_DOUBLE_EQ(p->MeanPairDiffSD, std::sqrt(variance_k(n, k)));
    EXPECT_DOUBLE_EQ(p->NuclDiversity, k / L);
    EXPECT_DOUBLE_EQ(p->NuclDiversitySD, std::sqrt(variance_pi(n, k / L, L)));
}

TEST(MolecularDiversity, MicrosatelliteAndStandardLoci)
{
    SampleBuilder b;
    // Over two loci: copies differ at 1, 1 and 2 loci.
    const std::vector<HaplotypeRow> rows = {{"120 130", 2}, {"124 130", 1}, {"124 134", 1}};
    settings s;
    auto msat = b.make<PopulMicrosat>(rows, 2, ' ');
    ASSERT_EQ(msat->find_haplotypes(s), 1);
    msat->DistMethod = 1;  // squared size differences: no diversity
    ASSERT_EQ(msat->compute_distance_matrix(nullptr, s, 0), 1);
    // The call still reports success; it is the figures that stay 0 under this method.
    ASSERT_EQ(msat->compute_molecular_diversity(s), 1);
    EXPECT_EQ(msat->MeanPairDiff, 0.0);
    EXPECT_EQ(msat->MsatDiversity, 0.0);
    msat->DistMethod = 0;
    // The matrix on hand still holds squared size differences, so it is rebuilt after the change
    // of method; otherwise the figures would come from the wrong distances.
    ASSERT_EQ(msat->compute_distance_matrix(nullptr, s, 0), 1);
    ASSERT_EQ(msat->compute_molecular_diversity(s), 1);
    // Pairs of copies: (1,0) 2 pairs at 1, (2,0) 2 pairs at 2, (2,1) 1 pair at 1; 6 pairs.
    const double k = (2 * 1 + 2 * 2 + 1 * 1) / 6.0;
    EXPECT_DOUBLE_EQ(msat->MeanPairDiff, k);
    // k is 7/6 differences over 2 loci, hence 7/12 per locus. The sixth pair, the two copies of
    // the first haplotype, adds nothing to k but is counted in its denominator.
    EXPECT_DOUBLE_EQ(msat->MsatDiversity, k / 2);
    EXPECT_DOUBLE_EQ(msat->MsatDiversitySD, std::sqrt(variance_pi(4, k / 2, 2)));

    // The letters repeat the pattern of the microsatellite rows, with counts 2, 1, 1 and
    // differences at 1, 2 and 1 loci, so the same k applies.
    auto standard = b.make<PopulStandard>({{"a b", 2}, {"c b", 1}, {"c d", 1}}, 3, ' ');
    ASSERT_EQ(standard->find_haplotypes(s), 1);
    ASSERT_EQ(standard->compute_distance_matrix(nullptr, s, 0), 1);
    ASSERT_EQ(standard->compute_molecular_diversity(s), 1);
    EXPECT_DOUBLE_EQ(standard->StdMeanPairDiff, k);
    EXPECT_DOUBLE_EQ(standard->StdMeanPairDiffSD, std::sqrt(variance_k(4, k)));
    EXPECT_DOUBLE_EQ(standard->StdDiversity, k / 2);
    EXPECT_EQ(standard->MeanPairDiff, 0.0);
}

// The diversity of a build that keeps no matrix, from its sum, is that of the matrix bit for bit, and the
// sum is not built again.
TEST(MolecularDiversity, FromTheSumOfABuildWithoutMatrix)
{
    // One row set per data type, each with unequal counts and an unknown value, so that the
    // weighting and the handling of missing data both enter the comparison.
    const std::vector<HaplotypeRow> rows[4] = {
        {{"ACGTACGTAA", 3}, {"ACGTTCGTAA", 1}, {"GCGTACCTAA", 2}, {"ACGTAC?TGA", 5}},
        {{"0110100110", 3}, {"0110000110", 1}, {"1110100111", 2}, {"0?10100110", 5}},
        {{"120 130 140", 3}, {"124 130 140", 1}, {"124 134 ?", 2}, {"118 130 142", 5}},
        {{"a b c", 3}, {"a x c", 1}, {"b x ?", 2}, {"a b d", 5}}};
    for (int type = 0; type < 4; ++type)
        for (const int code : {0, 1}) {
            SCOPED_TRACE(std::to_string(type) + ", code " + std::to_string(code));
            // Both arrays are indexed by the summed flag: element 0 holds the run with a matrix,
            // element 1 the run with the sum alone.
            std::vector<double> figures[2];
            std::string logs[2];
            for (const bool summed : {false, true}) {
                SampleBuilder b;
                auto p = b.make_of_type(rows[type], type);
                settings s;
                s.AllowedLevelOfMissingData = 1.0;
                ASSERT_EQ(p->find_haplotypes(s), 1);
                // Addresses of the four figures to compare: mean, its SD, diversity, its SD. The
                // null start matters, because a null first entry later tells that the type uses
                // the mean fields of the base class.
                double* results[4] = {};
                // Created after the haplotypes are found and anew for each run, so the log covers
                // only the distance build and the diversity.
                kavr_test::LogCapture log;
                if (auto* d = dynamic_cast<PopulDNA*>(p.get())) {
                    d->DistMethod = code;
                    results[2] = &d->NuclDiversity;
                    results[3] = &d->NuclDiversitySD;
                } else if (auto* r = dynamic_cast<PopulRFLP*>(p.get())) {
                    r->DistMethod = code;
                    results[2] = &r->RflpDiversity;
                    results[3] = &r->RflpDiversitySD;
                } else if (auto* m = dynamic_cast<PopulMicrosat*>(p.get())) {
                    // The code of the outer loop is not used for microsatellites, since their
                    // other method gives no diversity; standard data take no code either.
                    m->DistMethod = 0;
                    results[2] = &m->MsatDiversity;
                    results[3] = &m->MsatDiversitySD;
                } else if (auto* t = dynamic_cast<PopulStandard*>(p.get())) {
                    results[0] = &t->StdMeanPairDiff;
                    results[1] = &t->StdMeanPairDiffSD;
                    results[2] = &t->StdDiversity;
                    results[3] = &t->StdDiversitySD;
                }
                if (!results[0]) results[0] = &p->MeanPairDiff, results[1] = &p->MeanPairDiffSD;
                // Must be set before the build, which reads it to decide whether a matrix is kept.
                p->DistancesSummedOnly = summed;
                ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 0), 1);
                ASSERT_EQ(p->DistMatrix == nullptr, summed);
                if (auto* d = dynamic_cast<PopulDNA*>(p.get()))
                    ASSERT_EQ(d->compute_molecular_diversity(s), 1);
                else if (auto* r = dynamic_cast<PopulRFLP*>(p.get()))
                    ASSERT_EQ(r->compute_molecular_diversity(s), 1);
                else if (auto* m = dynamic_cast<PopulMicrosat*>(p.get()))
                    ASSERT_EQ(m->compute_molecular_diversity(s), 1);
                else
                    ASSERT_EQ(static_cast<PopulStandard*>(p.get())->compute_molecular_diversity(s), 1);
                p->DistancesSummedOnly = false;
                // The diversity must leave the matrix as it found it: a summed run that quietly
                // built one would fail here.
                EXPECT_EQ(p->DistMatrix == nullptr, summed);
                for (double* figure : results) figures[summed].push_back(*figure);
                logs[summed] = kavr_test::without_times(log.text());
            }
            // Guards against a hollow match, since two runs that both gave 0 would also agree bit
            // for bit.
            EXPECT_GT(figures[0][0], 0.0);
            for (std::size_t k = 0; k < figures[0].size(); ++k)
                EXPECT_EQ(std::bit_cast<std::uint64_t>(figures[1][k]), std::bit_cast<std::uint64_t>(figures[0][k])) << k;
            // Equal logs show that the summed run reports the same steps as the run with a matrix;
            // a further build that logged anything would add lines.
            EXPECT_EQ(logs[1], logs[0]);
        }
}

// 50,000 copies of each of two haplotypes: the product of the counts, 2.5e9, does not fit an int.
TEST(MolecularDiversity, CountsWhoseProductExceedsAnInt)
{
    SampleBuilder b;
    auto p = b.make<PopulDNA>({{"AAAA", 50000}, {"AAAG", 50000}}, 0);
    settings s;
    ASSERT_EQ(p->find_haplotypes(s), 1);
    ASSERT_EQ(p->compute_distance_matrix(nullptr, s, 0), 1);
    ASSERT_EQ(p->compute_molecular_diversity(s), 1);
    // Only pairs across the two haplotypes differ, each by 1: 2.5e9 of 4,999,950,000 pairs.
    // Wrapped to 32 bits the product would be -1,794,967,296 and the mean negative.
    EXPECT_DOUBLE_EQ(p->MeanPairDiff, 50000.0 * 50000.0 / (100000.0 * 99999.0 / 2.0));
    EXPECT_NEAR(p->MeanPairDiff, 0.500005, 1e-6);
}


// One call of compute_molecular_diversity: the sample to build, the state it is in beforehand, and
// the return value wanted. The code is the distance method and is applied to DNA samples only.
struct MessageCase {
    const char* name;
    int data_type;
    std::vector<HaplotypeRow> rows;
    bool build_first;  // the matrix exists before the call
    int code;
    int expected;
};

// The return values differ by class: a matrix that cannot be built gives 0 for DNA but 1 for RFLP.
// Having no haplotypes gives 0 for all four types, while an empty first text with a matrix present
// gives 1.
const MessageCase message_cases[] = {
    {"DNA: the missing matrix is built", 0, {{"ACGT", 1}, {"ACGA", 1}}, false, 0, 1},
    {"DNA: the matrix cannot be built", 0, {{"AAAA", 1}, {"GGGA", 1}}, false, 1, 0},
    {"DNA: no haplotypes", 0, {}, false, 0, 0},
    {"DNA: an empty first text", 0, {{"", 1}, {"", 1}}, true, 0, 1},
    {"RFLP: the missing matrix is built", 1, {{"0101", 1}, {"0111", 1}}, false, 0, 1},
    {"RFLP: a failed build is not tested", 1, {{"??", 1}, {"??", 1}}, false, 0, 1},
    {"RFLP: no haplotypes", 1, {}, false, 0, 0},
    {"RFLP: an empty first text", 1, {{"", 1}, {"", 1}}, true, 0, 1},
    {"microsatellites: the missing matrix is built", 2, {{"120", 1}, {"124", 1}}, false, 0, 1},
    {"microsatellites: no haplotypes", 2, {}, false, 0, 0},
    {"standard data: the missing matrix is built", 3, {{"a", 1}, {"b", 1}}, false, 0, 1},
    {"standard data: no haplotypes", 3, {}, false, 0, 0},
    {"standard data: an empty first text", 3, {{"", 1}, {"", 1}}, true, 0, 1},
};

TEST(MolecularDiversity, MessagesAndLogLines)
{
    const std::string transcript = kavr_test::case_transcript(message_cases, [](const MessageCase& c) {
        SampleBuilder b;
        auto p = b.make_of_type(c.rows, c.data_type);
        settings s;
        s.AllowedLevelOfMissingData = 1.0;
        if (!c.rows.empty()) p->find_haplotypes(s);
        // Only the presence of a matrix counts here, so no distances are put in; the cases that
        // ask for it all have an empty first text.
        if (c.build_first) p->DistMatrix = new RectMat(2, 2);
        // A sample that matches none of the classes below keeps -1, which no case expects.
        int result = -1;
        if (auto* dna = dynamic_cast<PopulDNA*>(p.get())) {
            dna->DistMethod = c.code;
            result = dna->compute_molecular_diversity(s);
        } else if (auto* rflp = dynamic_cast<PopulRFLP*>(p.get())) {
            result = rflp->compute_molecular_diversity(s);
        } else if (auto* msat = dynamic_cast<PopulMicrosat*>(p.get())) {
            msat->DistMethod = 0;
            result = msat->compute_molecular_diversity(s);
        } else if (auto* standard = dynamic_cast<PopulStandard*>(p.get())) {
            result = standard->compute_molecular_diversity(s);
        }
        EXPECT_EQ(result, c.expected);
    });
    // Times change from run to run, so they are removed before the comparison; the order of the
    // cases is part of the golden text.
    kavr_test::expect_golden_file(kavr_test::without_times(transcript), data_dir / "molecular_diversity.log");
}

// Without a matrix the DNA sample takes the weights of the settings before building it.
TEST(MolecularDiversity, MissingMatrixUsesTheWeightsOfTheSettings)
{
    SampleBuilder b;
    // The pair differs by one transition, A to G, and one transversion, A to C, so the weights
    // alone decide the distance: 1 * 0 + 1 * 2 = 2.
    auto p = b.make<PopulDNA>({{"AAAA", 1}, {"AAGC", 1}}, 0);
    settings s;
    ASSERT_EQ(p->find_haplotypes(s), 1);
    // No matrix is built in this test, so the diversity call has to build it and must copy these
    // weights into the sample first. The three values differ from one another, so a mix-up between
    // them would show.
    s.TransitionWeight = 0.0;
    s.TranversionWeight = 2.0;
    s.DeletionWeight = 0.5;
    kavr_test::LogCapture quiet;
    ASSERT_EQ(p->compute_molecular_diversity(s), 1);
    EXPECT_EQ(p->TransitionWeight, 0.0);
    EXPECT_EQ(p->TransversionWeight, 2.0);
    EXPECT_EQ(p->DeletionWeight, 0.5);
    EXPECT_DOUBLE_EQ(p->MeanPairDiff, 2.0);  // the transversion, weighted 2
}

}  // namespace
