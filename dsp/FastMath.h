#pragma once

#include <cmath>
#include <cstring>

// Sine and cosine for the per-sample stages (LFO, window, S&H curve). The library's
// double routines cost about 90 instructions a call; these reduce the argument and evaluate
// Taylor polynomials, within a few units in the last place of the library.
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
        case 0:  return detail::cosKernel (t);
        case 1:  return -detail::sinKernel (t);
        case 2:  return -detail::cosKernel (t);
        default: return detail::sinKernel (t);
    }
}
// sinCycles of a block (in place allowed), two samples at a time where the compiler offers
// vectors of two doubles; every sample gets exactly the number sinCycles gives.
inline void sinCycles (const double* x, double* out, int numSamples) noexcept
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
        const Pair r = (Pair) ((Bits) s ^ (odd << 63));

        std::memcpy (out + i, &r, sizeof (r));
    }
   #endif

    for (; i < numSamples; ++i)
        out[i] = sinCycles (x[i]);
}
} // namespace FastMath
