#include "dsp/effects/Spring.h"

#include <cmath>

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

// The biquad step of ButterworthFilter (transposed direct form II, outputs within 1e-8 of 0
// flushed to 0, a NaN let through), on both channels at once.
void Spring::processSample (float& left, float& right)
{
    const Lanes k0 { k[0], k[0], k[0], k[0] }, k1 { k[1], k[1], k[1], k[1] }, k2 { k[2], k[2], k[2], k[2] },
        k3 { k[3], k[3], k[3], k[3] }, k4 { k[4], k[4], k[4], k[4] };
    const Lanes threshold { 1.0e-8f, 1.0e-8f, 1.0e-8f, 1.0e-8f };
    const LaneMask absMask { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };

    Lanes x { left, right, 0.0f, 0.0f };

    for (int s = 0; s < activeStages; ++s)
    {
        auto& stage = stages[(size_t) s];
        auto out = k0 * x + stage.s1;
        const LaneMask flush = (Lanes) ((LaneMask) out & absMask) <= threshold; // NaN passes
        out = (Lanes) ((LaneMask) out & ~flush);
        stage.s1 = k1 * x - k3 * out + stage.s2;
        stage.s2 = k2 * x - k4 * out;
        x = out;
    }

    left = x[0];
    right = x[1];
}

float Spring::processMono (float x) noexcept
{
    for (int s = 0; s < activeStages; ++s)
    {
        auto& stage = stages[(size_t) s];
        auto out = k[0] * x + stage.s1[0];
        if (std::abs (out) <= 1.0e-8f)
            out = 0.0f;
        stage.s1[0] = k[1] * x - k[3] * out + stage.s2[0];
        stage.s2[0] = k[2] * x - k[4] * out;
        x = out;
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
    stages = {};
}
