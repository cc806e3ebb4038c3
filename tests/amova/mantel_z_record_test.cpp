// Every Z of the seeded permutations of the Mantel test, bit for bit as recorded: the permutations' Z against Y
// shuffled by RectMat::permute_index and summed by RectMat::Z, one permutation after the other, and their digest,
// the counters and the P values against the figures of the run that recorded them. Matrices of several sizes
// (lanes filled and not), two and three matrices, on one thread and on several, with each copy of the kernel.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/parallel.h"
#include "foundation/random.h"
#include "project/mantel.h"
#include "support/bit_hash.h"
#include "support/log_capture.h"

namespace {

// Symmetric matrices with 0 on the diagonal: X1 from points on a line, X2 and Y partly from X1, every cell with
// fractional digits so that the sums round.
struct Matrices {
    RectMat Y, X1, X2;
    explicit Matrices(int m, unsigned seed) : Y(m, m), X1(m, m), X2(m, m)
    {
        std::uint64_t state = seed;
        const auto next = [&state] {
            state = state * 6364136223846793005u + 1442695040888963407u;
            return static_cast<double>(state >> 33) / 2147483648.0;  // [0, 1), from the high bits
        };
        std::vector<double> where(static_cast<std::size_t>(m));
        for (double& w : where) w = 100.0 * next();
        for (int i = 1; i < m; ++i)
            for (int j = 0; j < i; ++j) {
                const double x1 = where[i] > where[j] ? where[i] - where[j] : where[j] - where[i];
                const double x2 = 0.3 * x1 + 50.0 * next();
                const double y = 0.00004 * x1 + 0.1 * next();
                X1(i, j) = X1(j, i) = x1;
                X2(i, j) = X2(j, i) = x2;
                Y(i, j) = Y(j, i) = y;
            }
    }
};

struct Case {
    int m;
    bool three;
    int threads;
    std::uint64_t z_digest;       // every Z of the permutations, in their order
    std::uint64_t result_digest;  // the counters and P values of the permutation test
};

// Recorded by the run of the code before the Mantel kernel took more lanes and the pool.
const Case kCases[] = {
    {5, false, 1, 0x6f1fee4550433d0eu, 0x0821f32bdf16194bu},
    {41, false, 1, 0x30f8195275a038e7u, 0x84ea57e82d5c8241u},
    {41, true, 1, 0x9fa51db84e6e317cu, 0xf4265f0168d5d11du},
    {130, false, 4, 0x7f2fc12f1bd1d3bdu, 0x56e1fe0b43da2f95u},
    {130, true, 4, 0x5ff23c957e39ce9au, 0x55a7256082ff1737u},
};
constexpr int kPermutations = 1003;

// The permutations summed with the kernel of plain x86-64 (true) or the widest this processor runs, while it
// lives; the widest after it.
class MantelKernelChoice {
public:
    explicit MantelKernelChoice(bool plain) { kavr_test_hooks::use_plain_mantel_kernel(plain); }
    ~MantelKernelChoice() { kavr_test_hooks::use_plain_mantel_kernel(false); }
    MantelKernelChoice(const MantelKernelChoice&) = delete;
    MantelKernelChoice& operator=(const MantelKernelChoice&) = delete;
};

class MantelRecordedFigures : public testing::TestWithParam<bool> {};

TEST_P(MantelRecordedFigures, EveryZOfTheSeededPermutationsAsRecorded)
{
    kavr_test::LogCapture quiet;
    const MantelKernelChoice kernel(GetParam());
    for (const Case& c : kCases) {
        SCOPED_TRACE("m " + std::to_string(c.m) + (c.three ? ", three matrices" : ", two matrices") + ", " +
                     std::to_string(c.threads) + " threads");
        kavr::set_worker_threads(c.threads);
        Matrices w(c.m, static_cast<unsigned>(c.m));
        const RectMat* x2 = c.three ? &w.X2 : nullptr;

        // The Z of every permutation, one after the other, through RectMat's own shuffle and sum.
        const auto seed_generator = [] {
            int seed = -29;
            kavr::ran3_seed(&seed);
        };
        seed_generator();
        w.Y.create_index();
        std::vector<double> plain_z1, plain_z2;
        for (int p = 0; p < kPermutations; ++p) {
            w.Y.permute_index();
            plain_z1.push_back(w.Y.Z(w.X1));
            if (x2) plain_z2.push_back(w.Y.Z(*x2));
        }

        seed_generator();
        w.Y.create_index();
        std::vector<double> z1, z2;
        Mantel::permutation_z(w.Y, w.X1, x2, kPermutations, [&](int count, const double* a, const double* b) {
            for (int k = 0; k < count; ++k) {
                z1.push_back(a[k]);
                if (x2) z2.push_back(b[k]);
            }
        });
        ASSERT_EQ(z1.size(), plain_z1.size());
        int differing = 0;
        kavr_test::BitHash z_digest;
        for (std::size_t k = 0; k < z1.size(); ++k) {
            differing += std::bit_cast<std::uint64_t>(z1[k]) != std::bit_cast<std::uint64_t>(plain_z1[k]);
            z_digest.add(z1[k]);
            if (x2) {
                differing += std::bit_cast<std::uint64_t>(z2[k]) != std::bit_cast<std::uint64_t>(plain_z2[k]);
                z_digest.add(z2[k]);
            }
        }
        EXPECT_EQ(differing, 0);

        Mantel mantel;
        mantel.MatrixNumber = c.three ? 3 : 2;
        seed_generator();
        if (c.three) {
            mantel.compute_three_matrix_stats(w.Y, w.X1, w.X2);
            mantel.permutation_test_three(w.Y, w.X1, w.X2, kPermutations);
        } else {
            mantel.compute_two_matrix_stats(w.Y, w.X1);
            mantel.permutation_test_two(w.Y, w.X1, kPermutations);
        }
        const int* counts[4] = {mantel.ZY1_counts, mantel.ZY2_counts, mantel.rY1_2_counts, mantel.rY2_1_counts};
        const double p_values[4] = {mantel.PrY1, mantel.PrY2, mantel.PrY1_2, mantel.PrY2_1};
        kavr_test::BitHash result_digest;
        for (int t = 0; t < (c.three ? 4 : 1); ++t) {
            for (int k = 0; k < 3; ++k) result_digest.add_bits(static_cast<std::uint64_t>(counts[t][k]));
            result_digest.add(p_values[t]);
        }
        EXPECT_EQ(z_digest.value(), c.z_digest);
        EXPECT_EQ(result_digest.value(), c.result_digest);
    }
    kavr::set_worker_threads(0);
}

// Y read through its row table where the rows are not one block in order (two row pointers exchanged), and a
// unit Y without storage: every Z as RectMat::Z sums it.
class MantelPermutationZ : public testing::TestWithParam<bool> {};

TEST_P(MantelPermutationZ, RowsOutOfOrderAndUnitMatricesAsRectMatSumsThem)
{
    kavr_test::LogCapture quiet;
    const MantelKernelChoice kernel(GetParam());
    kavr::set_worker_threads(1);
    for (const bool unit : {false, true}) {
        SCOPED_TRACE(unit ? "unit Y" : "rows 1 and 2 exchanged");
        Matrices w(23, 7u);
        if (unit) w.Y.unit = 1;
        else std::swap(w.Y.rows[1], w.Y.rows[2]);
        const auto seed_generator = [] {
            int seed = -31;
            kavr::ran3_seed(&seed);
        };
        seed_generator();
        w.Y.create_index();
        std::vector<double> plain;
        for (int p = 0; p < 37; ++p) {
            w.Y.permute_index();
            plain.push_back(w.Y.Z(w.X1));
            plain.push_back(w.Y.Z(w.X2));
        }
        seed_generator();
        w.Y.create_index();
        std::vector<double> z;
        Mantel::permutation_z(w.Y, w.X1, &w.X2, 37, [&](int count, const double* a, const double* b) {
            for (int k = 0; k < count; ++k) {
                z.push_back(a[k]);
                z.push_back(b[k]);
            }
        });
        ASSERT_EQ(z.size(), plain.size());
        for (std::size_t k = 0; k < z.size(); ++k)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(z[k]), std::bit_cast<std::uint64_t>(plain[k])) << k;
        if (!unit) std::swap(w.Y.rows[1], w.Y.rows[2]);
    }
    kavr::set_worker_threads(0);
}

std::string kernel_name(const testing::TestParamInfo<bool>& info) { return info.param ? "plain" : "widest"; }
INSTANTIATE_TEST_SUITE_P(EveryKernel, MantelRecordedFigures, testing::Bool(), kernel_name);
INSTANTIATE_TEST_SUITE_P(EveryKernel, MantelPermutationZ, testing::Bool(), kernel_name);

}  // namespace
