#include "dsp/effects/Spring.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
using Lanes = float __attribute__ ((vector_size (16)));

// Lanes rearranged. On SSE2 these are pshufd and movsd, single instructions that copy or
// take a memory operand; GCC spells the generic shuffles with shufps and extra copies.
inline Lanes swapHalves (Lanes v) noexcept
{
#if defined(__SSE2__)
    return (Lanes) _mm_shuffle_epi32 ((__m128i) v, _MM_SHUFFLE (1, 0, 3, 2));
#else
    return __builtin_shufflevector (v, v, 2, 3, 0, 1);
#endif
}

inline Lanes upperHalfTwice (Lanes v) noexcept
{
#if defined(__SSE2__)
    return (Lanes) _mm_shuffle_epi32 ((__m128i) v, _MM_SHUFFLE (3, 2, 3, 2));
#else
    return __builtin_shufflevector (v, v, 2, 3, 2, 3);
#endif
}

// The lower half of `low`, the upper half of `high`.
inline Lanes halves (Lanes low, Lanes high) noexcept
{
#if defined(__SSE2__)
    return (Lanes) _mm_move_sd ((__m128d) high, (__m128d) low);
#else
    return __builtin_shufflevector (low, high, 0, 1, 6, 7);
#endif
}
} // namespace

void Spring::configure (float a)
{
    amount = a;

    const float note = 127.0f - 58.0f * a;
    const float f = 440.0f * std::exp2 ((note - 69.0f) / 12.0f);
    const double nyquist = 0.5 * sampleRate;
    const double limited = juce::jmin (nyquist, (double) f); // in double: never rounded above the limit
    frequency = (float) limited;

    // The limit only guards the array against amounts outside 0..1.
    activeStages = juce::jlimit (0, numStages, (int) std::ceil (40.0f * a));

    // The filter's own design, which keeps the all-pass stable up to half the rate (and
    // makes it the identity there).
    const auto coefficients =
        ButterworthFilter::makeCoefficients (ButterworthFilter::allPass, sampleRate, limited, (double) 0.3333f);

    std::copy (std::begin (coefficients.coefficients), std::end (coefficients.coefficients), k.begin());
    symmetric = k[2] == 1.0f && k[3] == k[1] && k[4] == k[0];
}

void Spring::setParameter (float a)
{
    configure (a);
}

void Spring::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
    configure (amount);
}

void Spring::processSample (float& left, float& right)
{
    if (fastPaths && symmetric)
        processSymmetric (left, right);
    else
        processPlain (left, right);
}

void Spring::processPlain (float& left, float& right) noexcept
{
    for (int s = 0; s < activeStages; ++s)
    {
        auto* v = stages[(size_t) s].v();
        left = ButterworthFilter::Biquad::step (k, v[0], v[2], left);
        right = ButterworthFilter::Biquad::step (k, v[1], v[3], right);
    }
}

// The biquad step (transposed direct form II, outputs within 1e-8 of 0 flushed to +0, a NaN
// let through) on both channels at once, in four lanes. With b2 = 1, a1 = b1 and a2 = b0, a
// stage's output y is only ever multiplied by b1 and b0: by the stage itself (a1 y, a2 y)
// and by the next one, whose input it is (b1 y, b0 y). So one product per stage,
// [b1 y, b0 y] (left and right in each half), serves both. The next stage's b2 x is its x:
// an output is 0 or above 1e-8 in size, never subnormal, so 1 * x is x under any flush
// mode. The first stage takes its input from outside and multiplies by b2 as written.
void Spring::processSymmetric (float& left, float& right) noexcept
{
    const Lanes k10 { k[1], k[1], k[0], k[0] }, k12 { k[1], k[1], k[2], k[2] };
    const Lanes threshold { 1.0e-8f, 1.0e-8f, 1.0e-8f, 1.0e-8f };
    const LaneMask absMask { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };

    // Per stage: x and its products [b1 x, b0 x], and the two input terms of the new memory
    // [b1 x, b2 x]; each half holds left and right.
    Lanes x { left, right, left, right };
    Lanes product = x * k10;
    Lanes inputTerms = x * k12;

    const auto step = [&] (StageState& stage) noexcept
    {
        const Lanes memory = stage.s;
        Lanes s2AndNegZero;
        std::memcpy (&s2AndNegZero, reinterpret_cast<const char*> (&stage) + 2 * sizeof (float), sizeof (s2AndNegZero));

        // The upper half: b0 x + s1.
        auto out = product + swapHalves (memory);
        const LaneMask tiny = (Lanes) ((LaneMask) out & absMask) <= threshold; // NaN passes
        out = (Lanes) ((LaneMask) out & ~tiny);
        const Lanes y = upperHalfTwice (out);
        const Lanes outputProduct = y * k10; // [a1 y, a2 y]

        // s1 = b1 x - a1 y + s2, s2 = b2 x - a2 y (+ -0).
        const Lanes updated = inputTerms - outputProduct + s2AndNegZero;
        stage.s = updated;

        product = outputProduct;
        x = y;
    };

    if (activeStages > 0)
        step (stages[0]);

    const int n = activeStages;

#pragma GCC unroll 4
    for (int s = 1; s < n; ++s)
    {
        inputTerms = halves (product, x); // [b1 x, x]
        step (stages[(size_t) s]);
    }

    left = x[0];
    right = x[1];
}

float Spring::processMono (float x) noexcept
{
    for (int s = 0; s < activeStages; ++s)
    {
        auto* v = stages[(size_t) s].v();
        x = ButterworthFilter::Biquad::step (k, v[0], v[2], x);
    }

    return x;
}

void Spring::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (buffer.getNumChannels() >= 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        for (int i = 0; i < numSamples; ++i)
            processSample (left[i], right[i]);
        return;
    }

    if (buffer.getNumChannels() == 1)
    {
        auto* mono = buffer.getWritePointer (0);
        for (int i = 0; i < numSamples; ++i)
            mono[i] = processMono (mono[i]);
    }
}

void Spring::reset()
{
    stages.fill (StageState {});
}
