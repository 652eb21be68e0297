/*
 * Implements a drive stage: a one-pole low-pass tone filter followed by an arctangent with a
 * ramped input gain (drive) and a ramped output gain (makeup), run either at the base rate or
 * through an oversampler. Two pairs of ramps hold the same targets: drive and makeup for the
 * base-rate path, and driveUp and makeupUp for the oversampled one. Each pair is sized so that its
 * glide takes the same time. setParameter sets all four ramps and the filter corner, and
 * setOversampling re-settles the ramps when the factor changes.
 */
#include "dsp/effects/Diode.h"
#include "dsp/Smoothing.h"

#include <cmath>

using Smoothing::setTarget;

MildOverdrive::MildOverdrive()
{
    toneFilter.setType (ButterworthFilter::onePoleLowPass);
}

void MildOverdrive::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;

    const auto steps = Smoothing::rampSteps (sampleRate);
    drive.reset (steps);
    makeup.reset (steps);

    toneFilter.setType (ButterworthFilter::onePoleLowPass);
    toneFilter.setSampleRate (sampleRate);

    oversampler.prepare (samplesPerBlock);
    // These ramp lengths scale with the oversampled rate because shapeOversampled steps them once
    // per oversampled sample.
    driveUp.reset (Smoothing::rampSteps (sampleRate * oversampler.getMultiplier()));
    makeupUp.reset (Smoothing::rampSteps (sampleRate * oversampler.getMultiplier()));

    setParameter (amount);
}

void MildOverdrive::setParameter (float newAmount)
{
    const auto previous = amount;
    amount = newAmount;

    // An amount of 0 gives -24 dB (gain 0.063), 0.5 gives about 8.7 dB, and 1 gives about 68.6 dB
    // (gain about 2700).
    gainDb = (float) (100.0 * std::pow ((double) (amount * 0.95f), 1.5) - 24.0);
    const auto gain = juce::Decibels::decibelsToGain (gainDb);

    // Switching on from 0 takes the new gains at once: nothing was running to ramp from.
    setTarget (drive, gain);
    setTarget (driveUp, gain);
    if (previous == 0.0f)
    {
        drive.setCurrentAndTargetValue (gain);
        driveUp.setCurrentAndTargetValue (gain);
    }

    normaliser = (float) (1.0 / (1.0 - (double) amount * 0.95 + 0.00001));

    // At a = 0, drive times makeup is 0.063 / atan (0.063), about 1, so small signals pass at
    // unity; at a = 1 the normaliser is about 20 and the ceiling falls to about 0.05.
    const auto makeupGain = (float) (1.0 / ((double) normaliser * std::atan ((double) gain)));
    setTarget (makeup, makeupGain);
    setTarget (makeupUp, makeupGain);
    if (previous == 0.0f)
    {
        makeup.setCurrentAndTargetValue (makeupGain);
        makeupUp.setCurrentAndTargetValue (makeupGain);
    }

    // The filter does not limit a one-pole cutoff itself, so the corner (20 kHz at a = 0, 5 kHz at
    // a = 1) is capped at half the rate here.
    toneFilter.setFrequency (juce::jmin ((float) (0.5 * sampleRate), (1.0f - amount) * 15000.0f + 5000.0f));
}

void MildOverdrive::processSample (float& left, float& right)
{
    // The tone filter runs at the base rate before upsampling, and the drive and makeup ramps do
    // not advance on this path.
    if (oversampler.isActive())
    {
        left = toneFilter.processSample (0, left);
        right = toneFilter.processSample (1, right);
        oversampler.processPair (left, right, [this] (float* l, float* r, int n) noexcept { shapeOversampled (l, r, n); });
        return;
    }

    const auto d = drive.getNextValue();
    const auto m = makeup.getNextValue();

    left = toneFilter.processSample (0, left);
    right = toneFilter.processSample (1, right);

    // Rounded to float before the makeup so that the block form matches bit for bit.
    left = (float) std::atan ((double) (d * left)) * m;
    right = (float) std::atan ((double) (d * right)) * m;
}

void MildOverdrive::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    if (channels == 0)
        return;

    // The oversampled block path needs both channels; with fewer channels, or with oversampling
    // off, the code below runs.
    if (oversampler.isActive() && channels == 2)
    {
        toneFilter.processBlock (buffer, numSamples);
        oversampler.process (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples,
                             [this] (float* l, float* r, int n) noexcept { shapeOversampled (l, r, n); });
        return;
    }

    // While a base-rate ramp moves, every sample goes through processSample; spare takes the
    // right-channel output when the buffer is mono.
    if (drive.isSmoothing() || makeup.isSmoothing())
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
        float spare = 0.0f;

        for (int i = 0; i < numSamples; ++i)
            processSample (left[i], right != nullptr ? right[i] : spare);

        return;
    }

    // With the ramps stopped, their values equal the targets, so whole-channel multiplies give the
    // same numbers as processSample.
    toneFilter.processBlock (buffer, numSamples);

    const auto d = drive.getTargetValue();
    const auto m = makeup.getTargetValue();

    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        juce::FloatVectorOperations::multiply (x, d, numSamples);

        for (int i = 0; i < numSamples; ++i)
            x[i] = (float) std::atan ((double) x[i]);

        juce::FloatVectorOperations::multiply (x, m, numSamples);
    }
}

void MildOverdrive::reset()
{
    toneFilter.reset();
    oversampler.reset();
}

void MildOverdrive::setOversampling (int factorIndex)
{
    const auto previous = oversampler.getFactorIndex();
    oversampler.setFactor (factorIndex);

    // An unchanged factor leaves any running ramps alone.
    if (oversampler.getFactorIndex() == previous)
        return;

    // The gains of the path that was idle settle where they are heading (with the ramp
    // length of their rate) instead of ramping from a stale value.
    drive.reset (Smoothing::rampSteps (sampleRate));
    makeup.reset (Smoothing::rampSteps (sampleRate));
    driveUp.reset (Smoothing::rampSteps (sampleRate * oversampler.getMultiplier()));
    makeupUp.reset (Smoothing::rampSteps (sampleRate * oversampler.getMultiplier()));
}

void MildOverdrive::shapeOversampled (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto d = driveUp.getNextValue();
        const auto m = makeupUp.getNextValue();
        left[i] = (float) std::atan ((double) (d * left[i])) * m;
        right[i] = (float) std::atan ((double) (d * right[i])) * m;
    }
}
