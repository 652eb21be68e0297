#pragma once

#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// Vector types for the hand-vectorised loops of the DSP stages.
//
// One idiom for all of them: the vector extensions of GCC and Clang (a type declared with
// vector_size, element-wise + - * / and comparisons, a mask selecting with ?:). Why this one:
// - a vector loop then reads like its scalar twin (`sums += x - old`), where raw intrinsics
//   spell every operation as a call (_mm_add_pd (sums, _mm_sub_pd (x, old)));
// - it is portable: the same source becomes SSE2 on x86-64 and NEON on ARM, with no #if per
//   instruction set and no scalar fallback that only other machines would run;
// - it is as fast: the compiler emits the instructions the intrinsics named;
// - the arithmetic is element-wise IEEE, so a loop that does the scalar form's operations in
//   the scalar form's order gives its numbers bit for bit (the fast-path equivalence test
//   holds every fast path to its plain form).
// juce::FloatVectorOperations stays for whole-buffer arithmetic on one channel (fill, add,
// multiply by a constant): a named block helper, not a loop of ours.
// A few helpers below (min, max, float/double conversion) are one SSE2 intrinsic each on
// x86-64, where GCC 12 spells the generic form as several instructions; loops use the helpers.
namespace Simd
{
using Double2 = double __attribute__ ((vector_size (16)));
using Mask2 = long long __attribute__ ((vector_size (16))); // all bits set where a comparison holds
using Float4 = float __attribute__ ((vector_size (16)));
using Mask4 = int __attribute__ ((vector_size (16)));
using Int2 = int __attribute__ ((vector_size (8)));

// Channel 0 in element 0, channel 1 in element 1.
inline Double2 pairOf (double left, double right) noexcept
{
    return Double2 { left, right };
}

inline void store (Double2 v, double* left, double* right) noexcept
{
    *left = v[0];
    *right = v[1];
}

// a < b ? a : b and a > b ? a : b, element by element: the second operand where either is a
// NaN. SSE2's minpd and maxpd compute exactly this; GCC spells the plain ternary as four
// instructions, so x86-64 asks for the one.
inline Double2 min (Double2 a, Double2 b) noexcept
{
#if defined(__SSE2__)
    return _mm_min_pd (a, b);
#else
    return a < b ? a : b;
#endif
}

inline Double2 max (Double2 a, Double2 b) noexcept
{
#if defined(__SSE2__)
    return _mm_max_pd (a, b);
#else
    return a > b ? a : b;
#endif
}

inline Float4 min (Float4 a, Float4 b) noexcept
{
#if defined(__SSE2__)
    return _mm_min_ps (a, b);
#else
    return a < b ? a : b;
#endif
}

inline Float4 max (Float4 a, Float4 b) noexcept
{
#if defined(__SSE2__)
    return _mm_max_ps (a, b);
#else
    return a > b ? a : b;
#endif
}

// v where the mask is set, +0 elsewhere.
inline Double2 keepWhere (Mask2 mask, Double2 v) noexcept
{
    return (Double2) (mask & (Mask2) v);
}

inline Float4 keepWhere (Mask4 mask, Float4 v) noexcept
{
    return (Float4) (mask & (Mask4) v);
}

inline Int2 keepWhere (Int2 mask, Int2 v) noexcept
{
    return mask & v;
}

// Elements 0 and 1 of v as doubles, as the scalar casts convert (GCC 12 spells the generic
// form one element at a time, so x86-64 asks for cvtps2pd).
inline Double2 lowToDouble (Float4 v) noexcept
{
#if defined(__SSE2__)
    return _mm_cvtps_pd (v);
#else
    return Double2 { v[0], v[1] };
#endif
}

// Elements 2 and 3 of v as doubles.
inline Double2 highToDouble (Float4 v) noexcept
{
#if defined(__SSE2__)
    return _mm_cvtps_pd (_mm_movehl_ps (v, v));
#else
    return Double2 { v[2], v[3] };
#endif
}

// v's elements as floats in elements 0 and 1, as the scalar casts convert.
inline Float4 toFloatLow (Double2 v) noexcept
{
#if defined(__SSE2__)
    return _mm_cvtpd_ps (v);
#else
    return Float4 { (float) v[0], (float) v[1] };
#endif
}

// Two adjacent floats into elements 0 and 1.
inline Float4 loadPair (const float* p) noexcept
{
    double bothBits; // one 64-bit load; GCC goes through memory for a partial vector copy
    std::memcpy (&bothBits, p, sizeof (bothBits));
    return (Float4) Double2 { bothBits, 0.0 };
}

// Elements 0 and 1, and elements 2 and 3, to two adjacent floats (movq and movhps on SSE2;
// GCC shuffles before a plain copy of the high half).
inline void storeLowPair (Float4 v, float* p) noexcept
{
    std::memcpy (p, &v, 2 * sizeof (float));
}

inline void storeHighPair (Float4 v, float* p) noexcept
{
#if defined(__SSE2__)
    _mm_storeh_pi (reinterpret_cast<__m64*> (p), v);
#else
    const auto high = __builtin_shufflevector (v, v, 2, 3);
    std::memcpy (p, &high, sizeof (high));
#endif
}

// t limited to 0 .. highest (highest >= 0), as the scalar `t > 0 ? (t < highest ? t : highest) : 0`,
// so that a NaN gives 0 in both: min (highest, t) passes a NaN on and max (., 0) turns it and
// everything up to +-0 into +0 (two instructions on SSE2).
inline Double2 limitAbove0 (Double2 t, double highest) noexcept
{
    const Double2 zero {};
    return max (min (zero + highest, t), zero);
}

// Each element truncated towards zero to an int, as the scalar (int) cast does (for elements
// inside the int range), and back: one instruction each on SSE2.
inline Int2 truncate (Double2 v) noexcept
{
    return __builtin_convertvector(v, Int2);
}

inline Double2 toDouble (Int2 v) noexcept
{
    return __builtin_convertvector(v, Double2);
}

// The same value in every element.
inline Double2 splat (double v) noexcept
{
    return Double2 {} + v;
}

inline Float4 splat4 (float v) noexcept
{
    return Float4 {} + v;
}

// Four floats from memory and back, with no alignment asked of the pointer.
inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (Float4 v, float* p) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

inline Double2 load2 (const double* p) noexcept
{
    Double2 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

// |v|, by clearing the sign bits.
inline Float4 abs (Float4 v) noexcept
{
    return (Float4) ((Mask4) v & 0x7fffffff);
}

// Frame by frame in order, pair = step (prepare (pair, i, 1), i) on frame i of two channels: the
// frame in elements 0 and 1 of pair (the others 0), elements 0 and 1 of the result written back.
// Four frames at a time are read and written as whole vectors of each channel, and prepare is
// given them two frames at a time: prepare (v, i, 2) with v = frames i and i + 1 interleaved
// (left i, right i, left i + 1, right i + 1). prepare does element-wise work (a scale per frame
// and channel, say) that is then done once per two frames; on a single frame it must keep
// elements 2 and 3 at 0.
template <typename Prepare, typename Step>
inline void transformPreparedPairs (float* left, float* right, int numFrames, Prepare&& prepare, Step&& step) noexcept
{
    const Float4 zero {};
    int i = 0;

    for (; i + 4 <= numFrames; i += 4)
    {
        const auto l = load4 (left + i);
        const auto r = load4 (right + i);
        const Float4 low = prepare (__builtin_shufflevector (l, r, 0, 4, 1, 5), i, 2); // l0 r0 l1 r1
        const Float4 high = prepare (__builtin_shufflevector (l, r, 2, 6, 3, 7), i + 2, 2);
        const Float4 y0 = step (__builtin_shufflevector (low, zero, 0, 1, 4, 5), i);
        const Float4 y1 = step (__builtin_shufflevector (low, zero, 2, 3, 4, 5), i + 1);
        const Float4 y2 = step (__builtin_shufflevector (high, zero, 0, 1, 4, 5), i + 2);
        const Float4 y3 = step (__builtin_shufflevector (high, zero, 2, 3, 4, 5), i + 3);
        const auto first = __builtin_shufflevector (y0, y1, 0, 1, 4, 5);
        const auto second = __builtin_shufflevector (y2, y3, 0, 1, 4, 5);
        store4 (__builtin_shufflevector (first, second, 0, 2, 4, 6), left + i);
        store4 (__builtin_shufflevector (first, second, 1, 3, 5, 7), right + i);
    }

    for (; i < numFrames; ++i)
    {
        const Float4 y = step (prepare (Float4 { left[i], right[i], 0.0f, 0.0f }, i, 1), i);
        left[i] = y[0];
        right[i] = y[1];
    }
}

// transformPreparedPairs with nothing to prepare.
template <typename Step>
inline void transformPairs (float* left, float* right, int numFrames, Step&& step) noexcept
{
    transformPreparedPairs (
        left, right, numFrames, [] (Float4 v, int, int) noexcept { return v; }, step);
}

inline bool anyOf (Mask2 m) noexcept
{
    return (m[0] | m[1]) != 0;
}
} // namespace Simd
