#include "dsp/effects/Diode.h"
#include "dsp/Smoothing.h"

#include <cmath>

using Smoothing::setTarget;

MildOverdrive::MildOverdrive()
{
    toneFilter.setType (ButterworthFilter::onePoleLowPass);
}

void MildOverdrive::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    const auto steps = Smoothing::rampSteps (sampleRate);
    drive.reset (steps);
    makeup.reset (steps);

    toneFilter.setType (ButterworthFilter::onePoleLowPass);
    toneFilter.setSampleRate (sampleRate);

    setParameter (amount);
}

void MildOverdrive::setParameter (float newAmount)
{
    const auto previous = amount;
    amount = newAmount;

    gainDb = (float) (100.0 * std::pow ((double) (amount * 0.95f), 1.5) - 24.0);
    const auto gain = juce::Decibels::decibelsToGain (gainDb);

    // Switching on from 0 takes the new gains at once: nothing was running to ramp from.
    setTarget (drive, gain);
    if (previous == 0.0f)
        drive.setCurrentAndTargetValue (gain);

    normaliser = (float) (1.0 / (1.0 - (double) amount * 0.95 + 0.00001));

    const auto makeupGain = (float) (1.0 / ((double) normaliser * std::atan ((double) gain)));
    setTarget (makeup, makeupGain);
    if (previous == 0.0f)
        makeup.setCurrentAndTargetValue (makeupGain);

    toneFilter.setFrequency (juce::jmin ((float) (0.5 * sampleRate), (1.0f - amount) * 15000.0f + 5000.0f));
}

void MildOverdrive::processSample (float& left, float& right)
{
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

    if (drive.isSmoothing() || makeup.isSmoothing())
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
        float spare = 0.0f;

        for (int i = 0; i < numSamples; ++i)
            processSample (left[i], right != nullptr ? right[i] : spare);

        return;
    }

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
}
