#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// Input level, dry/wet, stereo width, polarity, output level and mute.
// All gains are ramped over 5 ms; while nothing ramps they are applied as
// whole-channel vector operations.
class OutputMixer : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // "mute", "drywet", "polarity", "width", "outputGain", "inputGain"
    void parameterChanged (const juce::String& id, float value) override;

    void prepareToPlay (double sampleRate);

    // Scales the delay path (2 channels) by the smoothed input level.
    void applyInputGain (juce::AudioBuffer<float>& wet, int numSamples);
    // The input level has settled on a gain that keeps +0 at +0.
    bool inputGainSettled() const noexcept
    {
        return ! inputGainSmoother.isSmoothing() && ! std::signbit (inputGainSmoother.getCurrentValue());
    }

    // main holds the dry input in place (1 or 2 channels); output left is
    // channel 0, output right is the last channel (the same one for mono).
    void mixOutput (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& wet, int numSamples);

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void updateTargets();

    float muteGain = 1.0f;
    float width = 1.0f;
    float mix = 0.5f;
    float inputGain = 1.0f;
    float outputGain = 1.0f;
    int polarity = 0;

    Smoother inputGainSmoother, dryGainSmoother;
    Smoother wetLeftToLeft, wetRightToLeft, wetLeftToRight, wetRightToRight;
};
