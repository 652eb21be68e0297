#pragma once

#include "dsp/Simd.h"

#include <cstring>

// Exact silence: samples whose bits are all clear (+0). A -0 or a denormal counts as sound,
// so that a stage skipped for silence gives the very bits it would have computed.
namespace Silence
{
// Whether every sample is +0. Stops at the first 32 samples that hold anything.
inline bool isPositiveZero (const float* samples, int numSamples) noexcept
{
    int i = 0;

    for (; i + 32 <= numSamples; i += 32)
    {
        Simd::Mask4 bits {};

        for (int k = 0; k < 32; k += 4)
        {
            Simd::Mask4 v;
            std::memcpy (&v, samples + i + k, sizeof v);
            bits |= v;
        }

        if ((bits[0] | bits[1] | bits[2] | bits[3]) != 0)
            return false;
    }

    int rest = 0;

    for (; i < numSamples; ++i)
    {
        int v;
        std::memcpy (&v, samples + i, sizeof v);
        rest |= v;
    }

    return rest == 0;
}

// How many samples at the end are +0 (numSamples when all are).
inline int trailingPositiveZeros (const float* samples, int numSamples) noexcept
{
    for (int i = numSamples; --i >= 0;)
    {
        int v;
        std::memcpy (&v, samples + i, sizeof v);

        if (v != 0)
            return numSamples - 1 - i;
    }

    return numSamples;
}
} // namespace Silence
