// Every distance matrix of the seven DNA methods, bit for bit as recorded: alignments as real ones come (a few
// missing sites in each sequence, some gaps, N and ambiguity letters, sequences that end early), each method with
// and without a gamma correction, plain and weighted, on one thread and on several; the digest of the matrix
// cells, the result and the largest difference against the figures of the run that recorded them; once for each
// kernel that counts the pairs' plain bases on this processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/parallel.h"
#include "project/popgenetics.h"
#include "settings/settings.h"
#include "support/bit_hash.h"
#include "support/log_capture.h"
#include "support/pair_kernel_choice.h"
#include "support/sample_builder.h"

namespace {

using kavr_test::HaplotypeRow;

struct Alignment {
    int haplotypes;
    int sites;
    double weights[3];  // transition, transversion, deletion
    int threads;
    bool crowded;  // marks shared between haplotypes and runs of them in one word
};

// More marks on top: missing sites and ambiguity letters drawn from a few shared sites (so pairs meet marks at the
// same site), a run of mixed marks inside one word in every third haplotype, 20 sites missing in two haplotypes of
// five (so they are not compared, the compared sites no longer consecutive), and every seventh text cut short
// across a word's end.
template <class Next>
void crowd(std::string& text, int h, int sites, Next& next)
{
    const auto mark_shared_site = [&](char c) {
        const std::size_t k = next(20) * 53 % static_cast<std::uint32_t>(sites);
        if (k < text.size()) text[k] = c;
    };
    for (int k = 0; k < 3; ++k) mark_shared_site('?');
    if (h % 4 == 1) mark_shared_site("NRYKMSW-"[next(8)]);
    if (h % 3 == 0) {
        const std::size_t start = next(static_cast<std::uint32_t>(sites) / 64) * 64 + next(30);
        const std::size_t end = std::min(text.size(), start + 12 + next(20));
        for (std::size_t k = start; k < end; ++k) text[k] = "?-NRYKM"[next(7)];
    }
    if (h % 5 < 2)
        for (std::size_t k = 130; k < 150 && k < text.size(); ++k) text[k] = '?';
    if (h % 7 == 3) text.resize(text.size() - 1 - next(100));
}

// Haplotypes on five lineages of a random ancestor, each a few sites away from its lineage, with three missing
// sites ("?") and now and then a gap, an N or an ambiguity letter; every ninth ends early.
std::vector<HaplotypeRow> rows_of(const Alignment& a, std::uint64_t seed)
{
    std::uint64_t state = seed;
    const auto next = [&state](std::uint32_t below) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state >> 33) % below;
    };
    std::string ancestor(static_cast<std::size_t>(a.sites), 'A');
    for (char& c : ancestor) c = "ACGT"[next(4)];
    std::vector<std::string> lineages(5, ancestor);
    for (std::string& l : lineages)
        for (int k = 0; k < a.sites / 20; ++k) l[next(a.sites)] = "ACGT"[next(4)];
    std::vector<HaplotypeRow> rows;
    for (int h = 0; h < a.haplotypes; ++h) {
        std::string text = lineages[h % 5];
        for (int k = 0; k < a.sites / 60; ++k) text[next(a.sites)] = "ACGT"[next(4)];
        for (int k = 0; k < 3; ++k) text[next(a.sites)] = '?';
        if (h % 4 == 1) text[next(a.sites)] = '-';
        if (h % 6 == 2) text[next(a.sites)] = "NRYKMSW"[next(7)];
        if (h % 9 == 4) text.resize(text.size() - 1 - next(40));
        if (a.crowded) crowd(text, h, a.sites, next);
        rows.push_back({text, 1 + static_cast<int>(next(3))});
    }
    return rows;
}

struct Recorded {
    int alignment;
    int code;
    double gamma;
    std::uint64_t digest;
};

const Alignment kAlignments[] = {
    {70, 700, {1, 1, 1}, 1, false},
    {90, 333, {2, 0.5, 0}, 4, false},
    {60, 1100, {1, 1, 1}, 1, true},
    {50, 512, {2, 0.5, 0}, 4, true},
};

// Recorded by the run of the code before the missing-site path was made for the caller's sums (alignments 2 and 3
// by the code before the plain bases were counted in vectors and the missing sites listed one by one).
const Recorded kRecorded[] = {
    {0, 0, 0.0, 0x0a09eff4c1a7d444u}, {0, 0, 0.5, 0x0a09eff4c1a7d444u},
    {0, 1, 0.0, 0xd6c3651b0fb7d025u}, {0, 1, 0.5, 0xb87b63f4c23048f5u},
    {0, 2, 0.0, 0x5f42928200e4721au}, {0, 2, 0.5, 0x7e2a9963a9db260fu},
    {0, 3, 0.0, 0xf0d5250f95a0729au}, {0, 3, 0.5, 0xe4dce3a1e762e4a8u},
    {0, 4, 0.0, 0x4a345c52724c113bu}, {0, 4, 0.5, 0xcd021d93519b8670u},
    {0, 5, 0.0, 0xdca6b3421d10a610u}, {0, 5, 0.5, 0x6747cb1f4bc8e7aeu},
    {0, 6, 0.0, 0x2483cc6a6e0680aau}, {0, 6, 0.5, 0x6b79c0a60fbd9696u},
    {1, 0, 0.0, 0x44559119d8ddbbf5u}, {1, 0, 0.5, 0x44559119d8ddbbf5u},
    {1, 1, 0.0, 0xd2982a328478feeeu}, {1, 1, 0.5, 0xb8e107d4a409bb7eu},
    {1, 2, 0.0, 0xa8e250e890ea5887u}, {1, 2, 0.5, 0xe70c4d7b95fdb9cau},
    {1, 3, 0.0, 0x6a0be19d75743023u}, {1, 3, 0.5, 0xb312415fcb849f45u},
    {1, 4, 0.0, 0x16aee03948ea3b1au}, {1, 4, 0.5, 0xd718a9fdc708df6fu},
    {1, 5, 0.0, 0xb47fe49b7ca9252bu}, {1, 5, 0.5, 0xabdcb66158067c94u},
    {1, 6, 0.0, 0x0d45d4c7c6bcf3f3u}, {1, 6, 0.5, 0x3dfe9d8a4d214632u},
    {2, 0, 0.0, 0x7e3cd4f886467a32u}, {2, 0, 0.5, 0x7e3cd4f886467a32u},
    {2, 1, 0.0, 0x6bd2c6a965b26df5u}, {2, 1, 0.5, 0xb9a079bf7fcc47ecu},
    {2, 2, 0.0, 0x36b122be84d11340u}, {2, 2, 0.5, 0x5e7a728dcddd930bu},
    {2, 3, 0.0, 0x6419614ae0757fd3u}, {2, 3, 0.5, 0x53ace92a52c49f1fu},
    {2, 4, 0.0, 0x8a1fa2b23a99ce8cu}, {2, 4, 0.5, 0x4ea565b2523310bau},
    {2, 5, 0.0, 0xa08fc71bb2b7cbbeu}, {2, 5, 0.5, 0xc45d6ab97aca1be4u},
    {2, 6, 0.0, 0xd5854a78b7691d71u}, {2, 6, 0.5, 0xd58c76f406e89097u},
    {3, 0, 0.0, 0xa880d418572bc7cau}, {3, 0, 0.5, 0xa880d418572bc7cau},
    {3, 1, 0.0, 0x50a8a8b2ebee9796u}, {3, 1, 0.5, 0x27b738e1bfd66425u},
    {3, 2, 0.0, 0x38f2fdc1181259c8u}, {3, 2, 0.5, 0x8a7f6ba70c2a97b3u},
    {3, 3, 0.0, 0x0701d4d426293af1u}, {3, 3, 0.5, 0x3237c5886e9bfd4eu},
    {3, 4, 0.0, 0x75520c0591b9e9f5u}, {3, 4, 0.5, 0x050b4bd08eded046u},
    {3, 5, 0.0, 0xfdcadaf8eff7fde4u}, {3, 5, 0.5, 0x0b012d7f5659d242u},
    {3, 6, 0.0, 0xc684d45d518618a1u}, {3, 6, 0.5, 0xf17f67a99f20bbddu},
};

class DnaMatrixRecordedFigures : public testing::TestWithParam<PairKernel> {};

TEST_P(DnaMatrixRecordedFigures, EveryMatrixOfTheSevenMethodsAsRecorded)
{
    KAVR_PAIR_KERNEL_OR_SKIP(GetParam());
    kavr_test::LogCapture quiet;
    for (const Recorded& r : kRecorded) {
        const Alignment& a = kAlignments[r.alignment];
        SCOPED_TRACE("alignment " + std::to_string(r.alignment) + ", code " + std::to_string(r.code) + ", gamma " +
                     std::to_string(r.gamma));
        kavr::set_worker_threads(a.threads);
        kavr_test::SampleBuilder builder;
        auto p = builder.make<PopulDNA>(rows_of(a, 1000u + static_cast<std::uint64_t>(r.alignment)), 0);
        p->TransitionWeight = a.weights[0];
        p->TransversionWeight = a.weights[1];
        p->DeletionWeight = a.weights[2];
        settings s;
        s.PrintHaplDistMat = 1;  // the standard deviations above the diagonal are read
        s.AllowedLevelOfMissingData = 0.3;
        ASSERT_EQ(p->find_haplotypes(s), 1);
        p->DistMethod = r.code;
        p->GammaA = r.gamma;
        const int result = p->compute_distance_matrix(nullptr, s, r.gamma != 0.0);
        ASSERT_NE(p->DistMatrix, nullptr);
        // Every distance defined, most sites compared, most pairs apart.
        EXPECT_EQ(result, 1);
        EXPECT_GT(p->NumUsableSites, a.sites * 9 / 10);
        if (a.crowded) {
            EXPECT_LT(p->NumUsableSites, a.sites);
        }
        kavr_test::BitHash digest;
        digest.add_bits(static_cast<std::uint64_t>(result));
        digest.add_bits(static_cast<std::uint64_t>(p->MaxPairDiff));
        const RectMat& m = *p->DistMatrix;
        int apart = 0;
        for (int i = 0; i < m.nrows; ++i)
            for (int j = 0; j < m.ncols; ++j) {
                digest.add(m(i, j));
                apart += j < i && m(i, j) > 0.0;
            }
        EXPECT_GT(apart, m.nrows * (m.nrows - 1) / 4);
        EXPECT_EQ(digest.value(), r.digest);
    }
    kavr::set_worker_threads(0);
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, DnaMatrixRecordedFigures, testing::ValuesIn(kavr_test::every_pair_kernel),
                         kavr_test::pair_kernel_name);

}  // namespace
