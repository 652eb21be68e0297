#pragma once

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
namespace Simd
{
using Double2 = double __attribute__ ((vector_size (16)));
using Mask2 = long long __attribute__ ((vector_size (16))); // all bits set where a comparison holds
using Float4 = float __attribute__ ((vector_size (16)));
using Mask4 = int __attribute__ ((vector_size (16)));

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

// t limited to 0 .. highest, written as the scalar `t > 0 ? (t < highest ? t : highest) : 0`,
// so that a NaN gives 0 in both.
inline Double2 limitAbove0 (Double2 t, double highest) noexcept
{
    const Double2 zero {};
    const Double2 top = zero + highest;
    return t > zero ? (t < top ? t : top) : zero;
}
} // namespace Simd
