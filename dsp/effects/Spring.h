#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/effects/Filters.h"
#include "dsp/effects/Fx.h"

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

    // Both channels of a stage side by side in one vector (two lanes unused): every stage has
    // the same coefficients, so one vector step filters left and right with the same
    // operations as two scalar steps of ButterworthFilter's biquad.
    using Lanes = float __attribute__ ((vector_size (16)));
    using LaneMask = int __attribute__ ((vector_size (16)));

    struct StageState
    {
        Lanes s1 {}, s2 {};
    };

    float processMono (float x) noexcept;

    std::array<float, 5> k { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }; // b0, b1, b2, a1, a2 (normalised)
    std::array<StageState, numStages> stages {};
    double sampleRate = 1.0;
    float amount = 0.0f;
    float frequency = 0.0f;
    int activeStages = 0;
};
