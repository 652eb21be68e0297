#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/Smoothing.h"

// Dips the wet audio around each LFO cycle boundary with a raised-cosine
// window driven by the per-channel LFO phase. Once audio has run, the amount ramps over
// 5 ms, and so does the width; settled, every sample is computed as before the ramp.
class AMWindow : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // "amLen", "amAmount"
    void parameterChanged (const juce::String& id, float value) override;

    void prepareToPlay (int maximumBlockSize, double sampleRate);
    void releaseResources();

    // phases: 2 channels in [0, 1); wet: 2 channels, scaled in place.
    void processBlock (const juce::AudioBuffer<double>& phases, juce::AudioBuffer<float>& wet, int numSamples);

    // With no depth the gain is exactly 1 everywhere, and the stage (and the phases it
    // would read) can be skipped.
    bool isActive() const noexcept
    {
        return (halfWidth.getTargetValue() > 0.0f || halfWidth.isSmoothing())
               && (amount.getTargetValue() != 0.0f || amount.isSmoothing());
    }

    // false: the settled window takes the plain steps (whole-buffer operations, a scalar
    // cosine), the form the fused loop is checked against.
    void setFastPaths (bool enabled) noexcept { fastPaths = enabled; }

private:
    void processSettledFused (const juce::AudioBuffer<double>& phases, juce::AudioBuffer<float>& wet, int numSamples);
    void processRamping (const juce::AudioBuffer<double>& phases, juce::AudioBuffer<float>& wet, int numSamples);

    Smoothing::Linear halfWidth { 0.5f }; // flank width in LFO cycles; 0 disables the stage
    Smoothing::Linear amount { 0.0f };
    bool audioHasRun = false;
    bool fastPaths = true; // since the last preparation: until then the amount jumps
    juce::AudioBuffer<float> windowBuffer;
};
