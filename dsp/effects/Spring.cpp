#include "Spring.h"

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
    const auto coefficients = ButterworthFilter::makeCoefficients (ButterworthFilter::allPass, sampleRate, limited,
                                                                   (double) 0.3333f);

    for (auto& stage : stages)
        stage.setCoefficientsDirectly (coefficients);
}

void Spring::setParameter (float a)
{
    configure (a);
}

void Spring::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    for (auto& stage : stages)
        stage.setSampleRate (newSampleRate);

    configure (amount);
}

void Spring::processSample (float& left, float& right)
{
    for (int s = 0; s < activeStages; ++s)
    {
        auto& stage = stages[(size_t) s];
        left = stage.processSample (0, left);
        right = stage.processSample (1, right);
    }
}

void Spring::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Sample by sample through all stages: the stages' recursions then overlap in the
    // processor, which makes this about twice as fast as running stage after stage over the
    // whole block (each stage alone is one long chain of dependent operations).
    if (buffer.getNumChannels() >= 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        for (int i = 0; i < numSamples; ++i)
            processSample (left[i], right[i]);
        return;
    }

    for (int s = 0; s < activeStages && buffer.getNumChannels() == 1; ++s)
        stages[(size_t) s].processChannel (0, buffer.getWritePointer (0), numSamples);
}

void Spring::reset()
{
    for (auto& stage : stages)
        stage.reset();
}
