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

    // false: every stage runs as two scalar biquad steps (ButterworthFilter's step), the plain
    // form the vector path is checked against.
    void setFastPaths (bool enabled) noexcept { fastPaths = enabled; }

private:
    void configure (float amount);

    using Lanes = float __attribute__ ((vector_size (16)));
    using LaneMask = int __attribute__ ((vector_size (16)));

    // One stage's memory: s1 left, s1 right, s2 left, s2 right, then two -0s, so that the
    // four floats from the third on read as { s2 left, s2 right, -0, -0 } (adding -0 leaves
    // every number as it is, -0 included).
    struct StageState
    {
        Lanes s {};
        float negZero[2] { -0.0f, -0.0f };
        float unused[2] {};

        float* v() noexcept { return reinterpret_cast<float*> (&s); }
    };

    void processPlain (float& left, float& right) noexcept;
    void processSymmetric (float& left, float& right) noexcept;
    float processMono (float x) noexcept;

    std::array<float, 5> k { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }; // b0, b1, b2, a1, a2 (normalised)
    // The all-pass design gives b2 = 1, a1 = b1 and a2 = b0 exactly; the vector path needs it
    // (the identity at half the rate does not have it).
    bool symmetric = false;
    bool fastPaths = true;
    std::array<StageState, numStages> stages {};
    double sampleRate = 1.0;
    float amount = 0.0f;
    float frequency = 0.0f;
    int activeStages = 0;
};
