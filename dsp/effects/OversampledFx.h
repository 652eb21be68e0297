#pragma once

#include "dsp/effects/Fx.h"
#include "dsp/effects/Oversampler.h"

#include <array>

// An effect that is a nonlinear stage as a whole, run through an Oversampler. One instance
// per factor, each prepared at its own rate (so its ramps and filters keep their times and
// corners): while oversampling is off the first one runs alone and gives the effect's own
// numbers. Every instance receives every amount, so a switch finds the next one configured.
template <typename Effect>
class OversampledFx final : public Fx
{
public:
    void prepareToPlay (double sampleRate, int samplesPerBlock) override
    {
        for (int i = 0; i < Oversampler::numFactors; ++i)
            instances[(size_t) i].prepareToPlay (sampleRate * (1 << i), samplesPerBlock << i);

        oversampler.prepare (samplesPerBlock);
    }

    void releaseResources() override
    {
        for (auto& effect : instances)
            effect.releaseResources();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override
    {
        if (! oversampler.isActive() || buffer.getNumChannels() < 2)
        {
            selected().processBlock (buffer, numSamples);
            return;
        }

        auto& effect = selected();
        oversampler.process (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples,
                             [&effect] (float* left, float* right, int count) noexcept
                             {
                                 float* channels[] = { left, right };
                                 juce::AudioBuffer<float> upsampled (channels, 2, count); // refers, allocates nothing
                                 effect.processBlock (upsampled, count);
                             });
    }

    void processSample (float& left, float& right) override
    {
        if (! oversampler.isActive())
        {
            selected().processSample (left, right);
            return;
        }

        auto& effect = selected();
        oversampler.processPair (left, right,
                                 [&effect] (float* l, float* r, int count) noexcept
                                 {
                                     for (int i = 0; i < count; ++i)
                                         effect.processSample (l[i], r[i]);
                                 });
    }

    void setParameter (float amount) override
    {
        for (auto& effect : instances)
            effect.setParameter (amount);
    }

    void reset() override
    {
        for (auto& effect : instances)
            effect.reset();

        oversampler.reset();
    }

    void setOversampling (int factorIndex) override
    {
        const auto previous = oversampler.getFactorIndex();
        oversampler.setFactor (factorIndex);

        // The newly selected instance was idle: its memories hold an old signal.
        if (oversampler.getFactorIndex() != previous)
            selected().reset();
    }

    int getLatencySamples() const override { return oversampler.getLatencySamples(); }

    Effect& getInstance (int factorIndex) noexcept { return instances[(size_t) factorIndex]; }

private:
    Effect& selected() noexcept { return instances[(size_t) oversampler.getFactorIndex()]; }

    std::array<Effect, Oversampler::numFactors> instances; // at 1, 2 and 4 times the rate
    Oversampler oversampler;
};
