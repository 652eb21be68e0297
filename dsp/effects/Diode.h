#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/effects/Filters.h"
#include "dsp/effects/Fx.h"
#include "dsp/effects/Oversampler.h"

// The "Diode" effect: a one-pole low-pass whose corner falls with the amount,
// then an arctangent whose input gain rises and whose output ceiling
// (makeup * pi / 2) falls with it, which keeps a feedback loop bounded.
class MildOverdrive final : public Fx
{
public:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    MildOverdrive();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;
    void reset() override;

    // The arctangent at 2 or 4 times the rate; the tone filter stays at the base rate.
    void setOversampling (int factorIndex) override;
    int getLatencySamples() const override { return oversampler.getLatencySamples(); }

    float getAmount() const noexcept { return amount; }
    float getGainDb() const noexcept { return gainDb; }
    const Smoothed& getDrive() const noexcept { return drive; }
    const Smoothed& getMakeup() const noexcept { return makeup; }
    const ButterworthFilter& getToneFilter() const noexcept { return toneFilter; }

private:
    float amount = 0.0f;
    double sampleRate = 1.0;
    float normaliser = 1.0f;      // 1 / (1 - 0.95 amount + 0.00001)
    float gainDb = -24.0f;        // 100 * (0.95 amount)^1.5 - 24
    ButterworthFilter toneFilter; // one-pole low-pass
    Smoothed drive, makeup;

    // The arctangent at the oversampled rate: the same gains, ramped over the same time.
    void shapeOversampled (float* left, float* right, int numSamples) noexcept;
    Oversampler oversampler;
    Smoothed driveUp, makeupUp;
};
