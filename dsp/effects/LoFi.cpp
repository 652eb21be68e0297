/*
 * Three lo-fi effects for the effect slot. Each reapplies its stored amount in prepareToPlay, so
 * settings derived from it follow a change of rate. LooseCable zeroes small samples, BitCrush
 * rounds to a grid whose fineness ramps per sample pair, and Downsampler repeats one held pair for
 * factor pairs at a time.
 */
#include "dsp/effects/LoFi.h"
#include "dsp/Smoothing.h"

#include <cmath>

//==============================================================================
void LooseCable::prepareToPlay (double, int)
{
    setParameter (amount);
}

void LooseCable::setParameter (float a)
{
    amount = a;
    // Cubing keeps low amounts mild: 0.5 gives 0.125 and 0.2 gives 0.008.
    threshold = a * a * a;
}

void LooseCable::processSample (float& left, float& right)
{
    left = gate (left);
    right = gate (right);
}

void LooseCable::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The gate holds no state, so channels can run one after another, and a mono buffer works too.
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            x[i] = gate (x[i]);
    }
}

//==============================================================================
void BitCrush::prepareToPlay (double sampleRate, int)
{
    levels.reset (Smoothing::rampSteps (sampleRate));
    setParameter (amount);
}

void BitCrush::setParameter (float a)
{
    amount = a;
    // The exponent falls from 15 to 2 as sqrt(a) rises. For example, a = 0.25 gives 2^8.5, about
    // 362 levels per unit.
    const auto target = (float) std::pow (2.0, (1.0 - std::sqrt ((double) a)) * 13.0 + 2.0);

    Smoothing::setTarget (levels, target);
}

void BitCrush::processSample (float& left, float& right)
{
    const auto q = levels.getNextValue();
    left = quantise (left, q);
    right = quantise (right, q);
}

void BitCrush::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    jassert (buffer.getNumChannels() >= 2);

    // While the level count ramps, each pair must take its own step, so the per-sample path runs.
    if (levels.isSmoothing())
    {
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);

        for (int i = 0; i < numSamples; ++i)
            processSample (l[i], r[i]);
        return;
    }

    // Divided rather than multiplied by 1/q so that the block gives exactly the
    // per-sample result for level counts that are not powers of two.
    const auto q = levels.getTargetValue();

    for (int c = 0; c < 2; ++c)
    {
        auto* x = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            x[i] = quantise (x[i], q);
    }
}

//==============================================================================
void Downsampler::prepareToPlay (double, int)
{
    setParameter (amount);
}

void Downsampler::setParameter (float a)
{
    amount = a;
    // With a = 0.5, 49.5 rounds to 50 and the factor is 51. Negative amounts give factor 1, which
    // passes every pair through.
    const auto r = (int) std::nearbyint (99.0f * a); // ties to even
    factor = r < 0 ? 1 : juce::jmin (100, r + 1);
}

void Downsampler::processSample (float& left, float& right)
{
    // Taking the modulus after the increment keeps counter in range even right after factor
    // shrinks. A pair is latched only when counter wraps to 0, so with factor 3 from rest the
    // first two pairs get the held values.
    counter = (counter + 1) % factor;

    if (counter != 0)
    {
        left = heldLeft;
        right = heldRight;
    }
    else
    {
        heldLeft = left;
        heldRight = right;
    }
}

void Downsampler::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    jassert (buffer.getNumChannels() >= 2);
    auto* l = buffer.getWritePointer (0);
    auto* r = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
        processSample (l[i], r[i]);
}
