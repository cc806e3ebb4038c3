// kavr::to_double and kavr::product_to_double against the casts they stand for: the same double, bit for bit, on a
// table of the values where rounding below DBL_MIN can go wrong and on random values far below and around it; and
// the tests on a product's exponents, which must never be wrong when they say yes.
#include "foundation/to_double.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

std::uint64_t bits_of(double d)
{
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// The cast as the processor does it, not as the compiler folds a constant.
double cast(long double x)
{
    volatile long double v = x;
    return static_cast<double>(v);
}

double cast_product(long double a, long double b)
{
    volatile long double v = a * b;
    return static_cast<double>(v);
}

void expect_as_cast(long double x)
{
    const double expected = cast(x);
    const double got = kavr::to_double(x);
    EXPECT_EQ(bits_of(got), bits_of(expected)) << std::hexfloat << "x = " << x << ": " << got << " instead of "
                                               << expected;
}

void expect_product_as_cast(long double a, long double b)
{
    const double expected = cast_product(a, b);
    const double got = kavr::product_to_double(a, b);
    EXPECT_EQ(bits_of(got), bits_of(expected)) << std::hexfloat << a << " * " << b << ": " << got << " instead of "
                                               << expected;
}

long double random_value(std::mt19937_64& bits, int exponent)
{
    const std::uint64_t significand = (bits() << (bits() % 64)) | std::uint64_t{1} << 63;
    const long double x = std::ldexp(static_cast<long double>(significand), exponent - 63);
    return bits() & 1 ? -x : x;
}

constexpr long double kTiny = 0x1p-1074L;  // the smallest subnormal double

TEST(ToDouble, TableOfTheCasesThatRoundBelowDblMin)
{
    const long double cases[] = {
        0.0L, -0.0L,
        // The smallest subnormal, half of it (to 0, the even neighbour), just above half (up), one and a half
        // (to 2, even), and every halfway case between two neighbours with an even and an odd lower one.
        kTiny, kTiny / 2, kTiny / 2 * (1 + 0x1p-63L), kTiny / 2 * (1 - 0x1p-64L), 1.5L * kTiny, 2.5L * kTiny,
        3.5L * kTiny, 1000.5L * kTiny, 1001.5L * kTiny, (0x1p51L + 0.5L) * kTiny, (0x1p51L + 1.5L) * kTiny,
        // Just off halfway: the bits below the half decide.
        (7.5L + 0x1p-40L) * kTiny, (8.5L - 0x1p-40L) * kTiny,
        // Below DBL_MIN and rounding up to it: the largest subnormal plus a half (odd, up) and the long double just
        // below DBL_MIN; DBL_MIN itself and its neighbours.
        (0x1p52L - 0.5L) * kTiny, (0x1p52L - 0.25L) * kTiny, (0x1p52L - 0.75L) * kTiny, (0x1p52L - 1) * kTiny,
        static_cast<long double>(DBL_MIN) * (1 - 0x1p-64L), static_cast<long double>(DBL_MIN),
        static_cast<long double>(DBL_MIN) * (1 + 0x1p-64L), static_cast<long double>(DBL_MIN) * (1 + 0x1p-53L),
        // Far below: to zero, also the long double subnormals.
        1e-320L, 1e-330L, 1e-400L, 1e-4000L, LDBL_MIN, LDBL_MIN / 3, std::numeric_limits<long double>::denorm_min(),
        // The normal range and beyond it.
        1.0L, 1.0L / 3, 1e-300L, 1e300L, static_cast<long double>(DBL_MAX), static_cast<long double>(DBL_MAX) * 2,
        LDBL_MAX, std::numeric_limits<long double>::infinity(), std::numeric_limits<long double>::quiet_NaN()};
    for (long double x : cases) {
        expect_as_cast(x);
        expect_as_cast(-x);
    }
    // The cases where the sign of a zero result shows.
    EXPECT_TRUE(std::signbit(kavr::to_double(-1e-4000L)));
    EXPECT_FALSE(std::signbit(kavr::to_double(kTiny / 2)));
}

// Random 64-bit significands at every exponent from -16,400 to -1,000 (long double subnormals, values that vanish
// and subnormal doubles), then around DBL_MIN and in the normal range, both signs; with a random number of low bits
// cleared, so that many lie exactly on a double or halfway between two.
TEST(ToDouble, RandomValuesAsTheCast)
{
    std::mt19937_64 bits(20261214);
    std::uniform_int_distribution<int> far_below(-16400, -1000), near_min(-1090, -1000), normal(-1000, 1000);
    for (auto* exponents : {&far_below, &near_min, &normal})
        for (int k = 0; k < 200000; ++k) {
            const long double x = random_value(bits, (*exponents)(bits));
            const double got = kavr::to_double(x);
            if (bits_of(got) != bits_of(cast(x))) {
                expect_as_cast(x);
                return;
            }
        }
}

// Products whose exponents add up to around the smallest normal double, on both sides of the test on the
// exponents, and products of a zero, an infinity or a NaN; the factors span the whole long double range.
TEST(ProductToDouble, AsTheCastOfTheProduct)
{
    const long double specials[] = {0.0L, -0.0L, 1.0L, kTiny, static_cast<long double>(DBL_MIN), 1e-4000L, 1e4000L,
                                    std::numeric_limits<long double>::denorm_min(), LDBL_MAX,
                                    std::numeric_limits<long double>::infinity(),
                                    std::numeric_limits<long double>::quiet_NaN()};
    for (long double a : specials)
        for (long double b : specials) {
            expect_product_as_cast(a, b);
            expect_product_as_cast(-a, b);
        }
    std::mt19937_64 bits(61);
    std::uniform_int_distribution<int> first(-16000, 16000), around(-1080, -1015);
    int surely_normal = 0, surely_zero = 0;
    for (int k = 0; k < 200000; ++k) {
        const int e = first(bits);
        const long double a = random_value(bits, e), b = random_value(bits, around(bits) - e);
        if (bits_of(kavr::product_to_double(a, b)) != bits_of(cast_product(a, b))) {
            expect_product_as_cast(a, b);
            return;
        }
        // A product said to be surely normal never takes the cast below DBL_MIN; one said to be surely a zero is.
        if (kavr::product_surely_normal(a, b)) {
            ASSERT_FALSE(std::fabs(a * b) < DBL_MIN) << std::hexfloat << a << " * " << b;
            ++surely_normal;
        }
        if (kavr::product_surely_zero(a, b)) {
            ASSERT_EQ(cast_product(a, b), 0.0) << std::hexfloat << a << " * " << b;
            ++surely_zero;
        }
    }
    // About a tenth of the products lie at or above 2^-1022 and about as many at or below 2^-1075 (exponents -1022 to
    // -1015, and -1080 to -1075, of -1080 to -1015); most of them are seen from their exponents.
    EXPECT_GT(surely_normal, 200000 / 20);
    EXPECT_GT(surely_zero, 200000 / 40);
}

}  // namespace
