#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Interface of every effect that can sit in the effect slot.
// Each effect is driven by one amount in 0..1. processBlock must give the same
// result as processSample called on every sample pair in order; smoothed
// settings advance once per sample pair, and the left sample is computed first.
class Fx
{
public:
    virtual ~Fx() = default;

    // Takes the rate, sizes buffers, sets ramp lengths and re-applies the last amount.
    virtual void prepareToPlay (double sampleRate, int samplesPerBlock) = 0;
    // Frees what prepareToPlay allocated.
    virtual void releaseResources() = 0;
    // Processes the first numSamples samples in place (channel 0 left, channel 1 right).
    virtual void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) = 0;
    // Processes one stereo pair in place.
    virtual void processSample (float& left, float& right) = 0;
    // Stores the amount and derives every internal setting from it.
    virtual void setParameter (float amount) = 0;
    // Clears the audio state only; parameters and smoothed values are kept.
    virtual void reset() {}
    // Runs the effect's nonlinear stage at a multiple of the rate: 0 off, 1 twice, 2 four
    // times. Effects that alias little keep to the base rate and ignore it. Never allocates.
    virtual void setOversampling (int /*factorIndex*/) {}
    // Whole samples by which that oversampling delays the effect's output; 0 while off.
    virtual int getLatencySamples() const { return 0; }
    // Whether silence in gives exact silence (+0) out and leaves the effect as it is, so that
    // an owner may skip it while nothing comes in. Effects that move on their own (a flutter,
    // a noise source) or hold anything non-zero answer false.
    virtual bool isAtRest() const { return false; }
};

// The effect that runs while the amount is 0: does nothing at all.
class NullFx final : public Fx
{
public:
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, int) override {}
    void processSample (float&, float&) override {}
    void setParameter (float) override {}
    void reset() override {}
    bool isAtRest() const override { return true; }
};
