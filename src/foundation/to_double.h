// Long double to double, bit for bit what static_cast<double> gives under the default rounding, at the cost of an
// ordinary conversion on every processor. With the x87 format the cast is a store to a double, and some processors
// finish a store whose result lies below DBL_MIN in microcode, about a hundred times slower than one of a normal
// value; sums of products of long powers (the spatial-expansion fits) convert millions of such values.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kavr {

inline double to_double(long double x)
{
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64 && DBL_MANT_DIG == 53
    if (!(std::fabs(x) < DBL_MIN)) return static_cast<double>(x);  // also infinities and NaN
    // Below DBL_MIN the double is n * 2^-1074 with 0 <= n <= 2^52 (2^52 being DBL_MIN itself, where values just
    // below it round to). |x| * 2^1074 is exact and below 2^52; adding 2^63 rounds it to n, half to even, and leaves
    // 2^63 + n in the explicit 64-bit significand, the low eight bytes of the x87 format.
    const long double shifted = std::fabs(x) * 0x1p1074L + 0x1p63L;
    std::uint64_t significand;
    std::memcpy(&significand, &shifted, sizeof significand);
    const std::uint64_t sign = std::signbit(x) ? std::uint64_t{1} << 63 : 0;
    // n in the low 52 bits is a subnormal, 2^52 sets the lowest exponent bit: DBL_MIN.
    const std::uint64_t bits = (significand - (std::uint64_t{1} << 63)) | sign;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
#else
    return static_cast<double>(x);
#endif
}

}  // namespace kavr
