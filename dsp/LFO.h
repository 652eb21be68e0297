#pragma once

#include <utility>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Per-sample LFO phase for both channels, free-running in Hz or locked to
// the host tempo, with a smoothed stereo phase offset.
class Phasor : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // "speedHz", "speedSync", "lfoSync", "phaseDelta"
    void parameterChanged (const juce::String& id, float value) override;

    void prepareToPlay (double sampleRate);

    // Fills channels 0 and 1 of phaseBuffer; returns the LFO rate in Hz.
    double renderPhases (juce::AudioBuffer<double>& phaseBuffer, int numSamples, double bpm, double ppqPosition, bool isPlaying);

    // The same state changes as renderPhases for a block whose phases nobody reads.
    void advance (int numSamples, double bpm, double ppqPosition, bool isPlaying);

    void resetPhase() { phase = 0.0; }

    // Whether the last renderPhases wrote the same phases into both channels.
    bool phasesAlike() const noexcept { return alike; }

    void updatePhaseHz();
    void updatePhaseSync();

private:
    void startBlock (double bpm, double ppqPosition, bool isPlaying);
    template <bool writePhases>
    void run (double* left, double* right, int numSamples);

    void (Phasor::*updatePhase)() = &Phasor::updatePhaseHz;
    bool synced = false;
    double syncIncrement = 1.0; // cycles per sample
    double beatsPerCycle = 1.0; // quarter-note beats per cycle
    double phase = 0.0;
    double leftPhase = 0.0, rightPhase = 0.0;
    bool alike = false;
    double sampleRate = 44100.0;
    double speedHz = 1.0; // last "speedHz", to retune the increment on a new rate
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> hzIncrement { 1.0 / 44100.0 };
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> phaseOffset { 0.0 };
};

// Turns phases in place into one of thirteen waveforms in [0, 1].
class LFO : public juce::AudioProcessorValueTreeState::Listener
{
public:
    LFO();

    // "numSteps", "shape", "rectSCinLFO"
    void parameterChanged (const juce::String& id, float value) override;
    // Whether a waveform setting changed since the last call: a modulated delay time may
    // jump then, and the delay line crossfades the jump.
    bool takeSettingMoved() noexcept { return std::exchange (settingMoved, false); }

    void prepareToPlay (double sampleRate);

    // Fixes the sample-and-hold values (otherwise randomly seeded).
    void setSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    // True for the waveforms that keep no memory between samples (0..8): skipping a block
    // of those changes nothing that later blocks compute.
    bool isStateless() const noexcept { return waveform <= 8; }

    // True for the one waveform that reads the side-chain block (the side-chain follower).
    bool readsSideChain() const noexcept { return waveform == 12; }

    // buffer: 2 channels of phases, replaced by waveform values. phasesAlike: both channels
    // hold the same phases (Phasor::phasesAlike()), so a waveform without memory turns one
    // channel and the other gets a copy.
    void render (juce::AudioBuffer<double>& buffer, const float* sideChain, int numSamples, double rateHz,
                 bool phasesAlike = false);

    void sinewave (double* const* channels, const float* sideChain, int numSamples, int numChannels);
    void triangular (double* const* channels, const float* sideChain, int numSamples, int numChannels);
    void squarewave (double* const* channels, const float* sideChain, int numSamples, int numChannels);
    void sawUp (double* const* channels, const float* sideChain, int numSamples, int numChannels);
    void sawDown (double* const* channels, const float* sideChain, int numSamples, int numChannels);
    void expUp (double* const* channels, const float* sideChain, int numSamples, int numChannels);
    void expDown (double* const* channels, const float* sideChain, int numSamples, int numChannels);
    void stairsUp (double* const* channels, const float* sideChain, int numSamples, int numChannels);
    void stairsDown (double* const* channels, const float* sideChain, int numSamples, int numChannels);
    void SHSmooth (double* const* channels, const float* sideChain, int numSamples, int numChannels);
    void SHSharp (double* const* channels, const float* sideChain, int numSamples, int numChannels);
    void SH (double* const* channels, const float* sideChain, int numSamples, int numChannels);
    void ExtSC (double* const* channels, const float* sideChain, int numSamples, int numChannels);

private:
    bool settingMoved = false;
    using Waveform = void (LFO::*) (double* const*, const float*, int, int);
    static constexpr int numWaveforms = 13;

    void designSideChainFilter (double rateHz);

    int waveform = 0;
    double sampleRate = 1.0;
    int numSteps = 16;
    double previousPhase[2] {};
    double heldValue[2] {};
    double targetValue[2] {};
    double filterRate = 1.0;
    bool rectify = false;
    juce::SingleThreadedIIRFilter sideChainFilter;
    juce::Random random;
    juce::OwnedArray<juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>> rampers;
    double rampRate = 1.0, rampPeriod = 1.0;

    static const Waveform waveformTable[numWaveforms];
};
