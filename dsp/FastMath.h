#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/Simd.h"

// Sine, cosine and arctangent for the per-sample stages (LFO, window, S&H curve, tape
// saturation). The library's double routines cost 60 to 90 instructions a call; these reduce
// the argument and evaluate Taylor polynomials, within a few units in the last place of the
// library.
namespace FastMath
{
namespace detail
{
// Nearest integer, ties to even, for |v| < 2^51 (adding 1.5 * 2^52 leaves no fraction bits);
// without SSE4.1 the library's nearbyint is a call that saves the floating-point state.
inline double roundToInteger (double v) noexcept
{
    constexpr double magic = 6755399441055744.0;
    return (v + magic) - magic; // not v: each step rounds (no fast-math in this project)
}

// The polynomials keep their Horner form on two lines.
// clang-format off
// sin t and cos t for |t| <= pi/4 (a quarter cycle reduced): the first term left out is
// below t^17/17! < 5e-17. Templates, so that the paired form below runs the same operations.
template <typename T>
inline T sinKernel (T t) noexcept // |t| <= pi/4
{
    const T t2 = t * t;
    return t * (1.0 + t2 * (-1.0 / 6.0 + t2 * (1.0 / 120.0 + t2 * (-1.0 / 5040.0 + t2 * (1.0 / 362880.0
            + t2 * (-1.0 / 39916800.0 + t2 * (1.0 / 6227020800.0 + t2 * (-1.0 / 1307674368000.0))))))));
}

template <typename T>
inline T cosKernel (T t) noexcept // |t| <= pi/4
{
    const T t2 = t * t;
    return 1.0 + t2 * (-0.5 + t2 * (1.0 / 24.0 + t2 * (-1.0 / 720.0 + t2 * (1.0 / 40320.0 + t2 * (-1.0 / 3628800.0
            + t2 * (1.0 / 479001600.0 + t2 * (-1.0 / 87178291200.0 + t2 * (1.0 / 20922789888000.0))))))));
}
// sin t for |t| <= pi/2 (half a cycle reduced): Taylor terms up to t^19, the first term left
// out below (pi/2)^21/21! < 3e-16.
template <typename T>
inline T halfCycleSinKernel (T t) noexcept
{
    const T t2 = t * t;
    return t * (1.0 + t2 * (-1.0 / 6.0 + t2 * (1.0 / 120.0 + t2 * (-1.0 / 5040.0 + t2 * (1.0 / 362880.0
            + t2 * (-1.0 / 39916800.0 + t2 * (1.0 / 6227020800.0 + t2 * (-1.0 / 1307674368000.0
            + t2 * (1.0 / 355687428096000.0 + t2 * (-1.0 / 121645100408832000.0))))))))));
}

// clang-format on

// atan (k / 8) for k = 0..8, correctly rounded; the rest pads the index a NaN may give.
inline constexpr double atanOfEighths[16] = {
    0.0,
    0x1.fd5ba9aac2f6ep-4,
    0x1.f5b75f92c80ddp-3,
    0x1.6f61941e4def1p-2,
    0x1.dac670561bb4fp-2,
    0x1.1e00babdefeb4p-1,
    0x1.4978fa3269ee1p-1,
    0x1.700a7c5784634p-1,
    0x1.921fb54442d18p-1,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
    0.0,
};
} // namespace detail

// sin (2 pi x), for x of moderate size (cycles, e.g. an LFO phase): reduced to the nearest
// half cycle, whose parity gives the sign.
inline double sinCycles (double x) noexcept
{
    const double h = detail::roundToInteger (2.0 * x);
    const double s = detail::halfCycleSinKernel (6.283185307179586 * (x - 0.5 * h));
    return ((long long) h & 1) != 0 ? -s : s;
}

// cos (2 pi x).
inline double cosCycles (double x) noexcept
{
    const double q = detail::roundToInteger (4.0 * x);
    const double t = 6.283185307179586 * (x - 0.25 * q);
    const auto quadrant = (long long) q & 3;

    switch (quadrant)
    {
        case 0: return detail::cosKernel (t);
        case 1: return -detail::sinKernel (t);
        case 2: return -detail::cosKernel (t);
        default: return detail::sinKernel (t);
    }
}
// then (sinCycles (x[i])) for a block (in place allowed), two samples at a time where the
// compiler offers vectors of two doubles; every sample gets exactly the number sinCycles gives,
// then its element-wise function (taking a double or a vector of two).
template <typename Then>
inline void sinCyclesThen (const double* x, double* out, int numSamples, Then&& then) noexcept
{
    int i = 0;

#if defined(__GNUC__)
    using Pair = double __attribute__ ((vector_size (16)));
    using Bits = unsigned long long __attribute__ ((vector_size (16)));
    constexpr double magic = 6755399441055744.0;

    for (; i + 2 <= numSamples; i += 2)
    {
        Pair v;
        std::memcpy (&v, x + i, sizeof (v));

        const Pair shifted = 2.0 * v + magic;
        const Pair h = shifted - magic;
        const Pair s = detail::halfCycleSinKernel (6.283185307179586 * (v - 0.5 * h));
        const Bits odd = (Bits) shifted & 1; // the lowest mantissa bit is the parity of h
        const Pair r = then ((Pair) ((Bits) s ^ (odd << 63)));

        std::memcpy (out + i, &r, sizeof (r));
    }
#endif

    for (; i < numSamples; ++i)
        out[i] = then (sinCycles (x[i]));
}

inline void sinCycles (const double* x, double* out, int numSamples) noexcept
{
    sinCyclesThen (x, out, numSamples, [] (auto v) noexcept { return v; });
}

// Two doubles in one register (GNU vector extension: element-wise arithmetic).
using Double2 = double __attribute__ ((vector_size (16)));

namespace detail
{
using Bits2 = long long __attribute__ ((vector_size (16)));

// The constants of atan, each in both elements. Deliberately not const: GCC rebuilds a
// constant vector from one double (two instructions per use), while a vector it has to read
// from memory stays a single operand. Nothing writes them.
struct AtanConstants
{
    Double2 one, eight, eighth, halfPi, magic, c3, c5, c7, c9, c11, c13;
};

// clang-format off
inline AtanConstants atanConstants {
    { 1.0, 1.0 }, { 8.0, 8.0 }, { 0.125, 0.125 }, { 1.5707963267948966, 1.5707963267948966 },
    { 6755399441055744.0, 6755399441055744.0 }, // 1.5 * 2^52
    { -1.0 / 3.0, -1.0 / 3.0 }, { 1.0 / 5.0, 1.0 / 5.0 }, { -1.0 / 7.0, -1.0 / 7.0 }, { 1.0 / 9.0, 1.0 / 9.0 },
    { -1.0 / 11.0, -1.0 / 11.0 }, { 1.0 / 13.0, 1.0 / 13.0 },
};
// clang-format on

inline Double2 select (Bits2 mask, Double2 ifTrue, Double2 ifFalse) noexcept
{
    return (Double2) ((mask & (Bits2) ifTrue) | (~mask & (Bits2) ifFalse));
}
} // namespace detail

// atan of both elements. |x| > 1 folds to pi/2 - atan (1/|x|); the rest is split at the
// nearest eighth c, atan y = atan c + atan ((y - c) / (1 + y c)), where the reduced argument
// is at most 1/16 and seven Taylor terms leave out less than 1e-18 of it. +-0 keeps its sign,
// +-inf gives +-pi/2 and NaN stays NaN, as in the library. No branch: both elements take the
// same road.
inline Double2 atan (Double2 x) noexcept
{
    using detail::Bits2;
    const auto& [one, eight, eighth, halfPi, magic, c3, c5, c7, c9, c11, c13] = detail::atanConstants;
    constexpr Bits2 signBit = { (long long) (1ull << 63), (long long) (1ull << 63) };

    const Bits2 sign = (Bits2) x & signBit;
    const Double2 a = (Double2) ((Bits2) x & ~signBit);
    const Bits2 folded = a > one;
    // 0..1, or NaN: 1 / a where a > 1, a elsewhere, which is the smaller of the two (minpd
    // gives its second operand, the NaN, for a NaN)
    const Double2 y = Simd::min (a, one / a);

    // The nearest eighth: y * 8 + 1.5 * 2^52 holds it in its low mantissa bits (no conversion,
    // so a NaN gives some index in the table instead of undefined behaviour).
    const Double2 shifted = y * eight + magic;
    const Double2 c = (shifted - magic) * eighth;
    const Bits2 k = (Bits2) shifted & 15;
    const Double2 base = { detail::atanOfEighths[k[0]], detail::atanOfEighths[k[1]] };

    const Double2 t = (y - c) / (one + y * c); // y - c is exact: c lies within y / 2 and 2 y
    const Double2 t2 = t * t;
    const Double2 tail = t2 * (c3 + t2 * (c5 + t2 * (c7 + t2 * (c9 + t2 * (c11 + t2 * c13)))));
    const Double2 r = base + (t + t * tail);

    return (Double2) ((Bits2) detail::select (folded, halfPi - r, r) | sign);
}

// cos (2 pi x) of both elements, the same numbers as the scalar form: both polynomials run and
// each element takes the one its quadrant asks for (no branch).
inline Double2 cosCycles (Double2 x) noexcept
{
    using detail::Bits2;
    constexpr double magic = 6755399441055744.0;
    constexpr Bits2 signBit = { (long long) (1ull << 63), (long long) (1ull << 63) };

    const Double2 shifted = 4.0 * x + magic;
    const Double2 q = shifted - magic;
    const Double2 t = 6.283185307179586 * (x - 0.25 * q);
    const Bits2 quadrant = (Bits2) shifted & 3; // the low mantissa bits are q's

    const Bits2 odd = (quadrant & 1) != 0;            // 1 and 3: the sine
    const Bits2 negative = ((quadrant + 1) & 2) != 0; // 1 and 2: negated
    const Double2 r = detail::select (odd, detail::sinKernel (t), detail::cosKernel (t));
    return (Double2) ((Bits2) r ^ (negative & signBit));
}

// atan x for any double: the same numbers as the paired form.
inline double atan (double x) noexcept
{
    return atan (Double2 { x, x })[0];
}
} // namespace FastMath
