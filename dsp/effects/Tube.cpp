/*
 * Shapes each sample with the asymmetric curve, then runs the result through an Overdrive at half
 * the amount and a 30 Hz high-pass. setParameter retargets the two smoothed curve settings and the
 * Overdrive. prepareToPlay must run first so that the ramps, the Overdrive and the filter know the
 * sample rate.
 */
#include "dsp/effects/Tube.h"
#include "dsp/Smoothing.h"

#include <cmath>

namespace
{
constexpr double highPassHz = 30.0;
// 1/sqrt 2, the Butterworth Q.
constexpr double highPassQ = 0.7071067811865475;

// Taken from the same log as the curve's softplus, so that the curve maps 0 to exactly 0.
const double ln2 = std::log (2.0);
} // namespace

using Smoothing::setTarget;

Tube::Tube()
{
    highPass.setType (ButterworthFilter::highPass);
    highPass.setFrequencyAndQ (highPassHz, highPassQ);
}

float Tube::curve (float x, float b, float d) noexcept
{
    const auto u = b * x;
    // Worked in double; at x = 0 this gives 0 + log 2 - ln2 = 0.
    const auto sum = (double) (u / d) + std::log (std::exp ((double) u) + 1.0) - ln2;
    return (float) sum / b;
}

void Tube::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    overdrive.prepareToPlay (sampleRate, samplesPerBlock);

    const auto steps = Smoothing::rampSteps (sampleRate);
    sharpness.reset (steps);
    asymmetry.reset (steps);

    // Re-applies the current amount so that the new ramp lengths and the Overdrive take effect.
    setParameter (amount);

    highPass.setSampleRate (sampleRate);
    highPass.setType (ButterworthFilter::highPass);
    highPass.setFrequencyAndQ (highPassHz, highPassQ);
}

void Tube::setParameter (float newAmount)
{
    amount = newAmount;
    // Amount 0 gives b = 0.0032 and d = 2; amount 1 gives b = 10 and d = 10.
    setTarget (sharpness, 9.9968f * amount + 0.0032f);
    setTarget (asymmetry, 8.0f * amount + 2.0f);
    overdrive.setParameter (0.5f * amount);
}

void Tube::processSample (float& left, float& right)
{
    const auto b = sharpness.getNextValue();
    const auto d = asymmetry.getNextValue();
    left = curve (left, b, d);
    right = curve (right, b, d);

    overdrive.processSample (left, right);

    left = highPass.processSample (0, left);
    right = highPass.processSample (1, right);
}

void Tube::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (buffer.getNumChannels() == 0)
        return;

    auto* left = buffer.getWritePointer (0);
    // A mono buffer leaves right null, so only left is shaped.
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    // The curve settings advance once per pair, as in processSample.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto b = sharpness.getNextValue();
        const auto d = asymmetry.getNextValue();
        left[i] = curve (left[i], b, d);

        if (right != nullptr)
            right[i] = curve (right[i], b, d);
    }

    // The later stages run over the whole block, keeping processSample's order.
    overdrive.processBlock (buffer, numSamples);
    highPass.processBlock (buffer, numSamples);
}

void Tube::reset()
{
    // Only the filter's state is cleared; the smoothed settings keep their ramps.
    highPass.reset();
}
