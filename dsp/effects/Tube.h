#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/effects/Filters.h"
#include "dsp/effects/Fx.h"
#include "dsp/effects/Tape.h"

// The "Tube" effect: an asymmetric curve that flattens negative half-waves more
// and more with the amount, then the arctangent Overdrive at half the amount and
// a 30 Hz high-pass that removes the offset the asymmetry leaves behind.
class Tube final : public Fx
{
public:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    Tube();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;
    void reset() override;

    // x / d + (softplus (b x) - ln 2) / b: slope 1/d + 1/2 at 0, tending to 1 + 1/d
    // for large positive x and to 1/d for large negative x; maps 0 to 0.
    static float curve (float x, float b, float d) noexcept;

    float getAmount() const noexcept { return amount; }
    const Overdrive& getOverdrive() const noexcept { return overdrive; }
    const ButterworthFilter& getHighPass() const noexcept { return highPass; }
    const Smoothed& getSharpness() const noexcept { return sharpness; }
    const Smoothed& getAsymmetry() const noexcept { return asymmetry; }

private:
    float amount = 0.0f;
    Overdrive overdrive;
    ButterworthFilter highPass; // 30 Hz, removes the offset
    // Both start at 0, so the first run after construction ramps up from 0.
    Smoothed sharpness; // b = 9.9968 * amount + 0.0032
    Smoothed asymmetry; // d = 8 * amount + 2
};
