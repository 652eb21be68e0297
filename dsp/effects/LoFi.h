#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/effects/Fx.h"

// "Gate": a per-sample dead zone. Samples whose magnitude lies below amount^3 become 0.
class LooseCable : public Fx
{
public:
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;

    float getThreshold() const noexcept { return threshold; }

private:
    float gate (float x) const noexcept { return threshold > std::abs (x) ? 0.0f : x; }

    float amount = 0.0f;
    float threshold = 0.0f;
};

// "Quantize": rounds every sample to 1/levels steps; levels falls from 32768 per
// unit at amount 0 to 4 at amount 1 and ramps linearly over 5 ms.
class BitCrush : public Fx
{
public:
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;

    float getLevelsTarget() const noexcept { return levels.getTargetValue(); }

private:
    static float quantise (float x, float q) noexcept { return std::round (q * x) / q; }

    float amount = 0.0f;
    // Starts at 0: the first run after construction ramps up from very coarse steps.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> levels;
};

// "Decimate": sample and hold, keeping one pair out of N (1..100) with no filtering.
// The hold state survives reset and preparation.
class Downsampler : public Fx
{
public:
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;

    int getFactor() const noexcept { return factor; }

private:
    float amount = 0.0f;
    int factor = 1;
    int counter = 0;
    float heldLeft = 0.0f, heldRight = 0.0f;
};
