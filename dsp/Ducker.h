#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "dsp/Probes.h"

// Lowers the wet audio while the side-chain is loud: rectify, 100 Hz
// envelope, soft knee above the threshold, peak hold with release, 200 Hz
// smoothing, gain = 1 - reduction.
class Ducker : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // "threshold", "duckAmt", "duckRel", "duckKnee"
    void parameterChanged (const juce::String& id, float value) override;

    void prepareToPlay (double sampleRate);

    // sideChain: mono side-chain block, overwritten as scratch.
    void processBlock (float* sideChain, juce::AudioBuffer<float>& wet, int numSamples);

    void reset(); // both filters; the hold keeps its value

    // Whether processBlock reads its side-chain block (it does nothing at an amount of 0).
    bool isActive() const noexcept { return ! (amount <= 0.0f); }

    CVProbe levelProbe, gainProbe;

private:
    void updateReleaseCoefficient();

    float envelopeTime = 0.01f;
    double envelopeSampleRate = 1.0;
    juce::SingleThreadedIIRFilter envelopeFilter;
    double sampleRate = 1.0;
    float release = 0.1f;
    float releaseCoefficient = 0.0f;
    float envelope = 0.0f;
    juce::SingleThreadedIIRFilter smoothingFilter;
    float threshold = 1.0f;
    float amount = 0.0f;
    float knee = 0.5f;
    float kneeFactor = 64.0f;
};
