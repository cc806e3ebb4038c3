// Long double to double, bit for bit what static_cast<double> gives under the default rounding, at the cost of an
// ordinary conversion on every processor. With the x87 format the cast is a store to a double, and some processors
// finish a store whose result lies below DBL_MIN in microcode, about a hundred times slower than one of a normal
// value; sums of products of long powers (the spatial-expansion fits) convert millions of such values. A loop over
// products asks product_surely_normal first, so that those surely above DBL_MIN take the plain cast in code the
// compiler keeps tight, and converts the others with product_to_double.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64 && DBL_MANT_DIG == 53 && \
    (defined(__GNUC__) || defined(__clang__))
#define KAVR_X87_LONG_DOUBLE 1
#endif

namespace kavr {

inline double to_double(long double x)
{
#ifdef KAVR_X87_LONG_DOUBLE
    const long double a = std::fabs(x);
    if (!(a < DBL_MIN)) return static_cast<double>(x);  // also infinities and NaN
    // At most half the smallest subnormal: a zero of x's sign (the half rounds to the even neighbour, 0).
    if (a <= 0x1p-1075L) return static_cast<double>(x * 0.0L);
    // The double is n * 2^-1074 with 1 <= n <= 2^52, where n = 2^52 is DBL_MIN itself (values just below it round
    // up to it). a * 2^1074 is exact and below 2^52; the x87 store to an integer rounds it to n under the rounding
    // mode, half to even by default, as the cast rounds. (llrintl is that store, but a call.)
    long long n;
    __asm__("fistpll %0" : "=m"(n) : "t"(a * 0x1p1074L) : "st");
    // n in the low 52 bits is a subnormal; 2^52 sets the lowest exponent bit, giving DBL_MIN.
    const std::uint64_t bits = static_cast<std::uint64_t>(n) | (x < 0 ? std::uint64_t{1} << 63 : 0);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
#else
    return static_cast<double>(x);
#endif
}

#ifdef KAVR_X87_LONG_DOUBLE
// The biased exponent of a long double in memory, and its sign in bit 15.
inline unsigned sign_and_exponent(const long double& x)
{
    std::uint16_t e;
    std::memcpy(&e, reinterpret_cast<const unsigned char*>(&x) + 8, sizeof e);
    return e;
}
#endif

// Whether a * b surely lies at or above DBL_MIN in magnitude, or is not finite, judged from the exponents in memory
// alone, without an x87 comparison; false says nothing. Normal a and b (biased exponents Ea, Eb above 0) are at
// least 2^(Ea - 16383) and 2^(Eb - 16383), so a * b >= 2^-1022 when Ea + Eb >= 31744. Where the cast never meets a
// value below DBL_MIN (no x87 format) it is always true.
inline bool product_surely_normal(const long double& a, const long double& b)
{
#ifdef KAVR_X87_LONG_DOUBLE
    const unsigned ea = sign_and_exponent(a) & 0x7fff, eb = sign_and_exponent(b) & 0x7fff;
    return ea != 0 && eb != 0 && ea + eb >= 31744;
#else
    return true;
#endif
}

// Whether static_cast<double>(a * b) is surely a zero, judged from the exponents alone; false says nothing. a is
// below 2^(Ea - 16382) and b below 2^(Eb - 16382), also when zero or subnormal, so a * b rounds to at most 2^-1075,
// which the cast rounds to the even 0, when Ea + Eb <= 31689.
inline bool product_surely_zero(const long double& a, const long double& b)
{
#ifdef KAVR_X87_LONG_DOUBLE
    return (sign_and_exponent(a) & 0x7fff) + (sign_and_exponent(b) & 0x7fff) <= 31689;
#else
    return false;
#endif
}

// static_cast<double>(a * b), bit for bit, as fast as the cast where the product is surely at least DBL_MIN or
// surely a zero.
inline double product_to_double(const long double& a, const long double& b)
{
    if (product_surely_normal(a, b)) return static_cast<double>(a * b);
#ifdef KAVR_X87_LONG_DOUBLE
    if (product_surely_zero(a, b)) return (sign_and_exponent(a) ^ sign_and_exponent(b)) & 0x8000 ? -0.0 : 0.0;
#endif
    return to_double(a * b);
}

}  // namespace kavr
