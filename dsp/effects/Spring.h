#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "Filters.h"
#include "Fx.h"

#include <array>

// Dispersion of a reverb spring: a chain of identical second-order all-passes.
// The amount sets both how many of the 40 stages run (ceil(40 a)) and their centre
// frequency (note 127 down to note 69). Stages that stop running keep their memory.
class Spring : public Fx
{
public:
    static constexpr int numStages = 40;

    Spring() = default;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;
    void reset() override;

    int getActiveStages() const noexcept { return activeStages; }
    float getFrequency() const noexcept { return frequency; }

private:
    void configure (float amount);

    std::array<ButterworthFilter, numStages> stages; // all hold the same coefficients
    double sampleRate = 1.0;
    float amount = 0.0f;
    float frequency = 0.0f;
    int activeStages = 0;
};
