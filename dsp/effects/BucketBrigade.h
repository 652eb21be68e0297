#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/effects/Filters.h"
#include "dsp/effects/Fx.h"

#include <array>

// One-pole follower of the magnitude of each channel (time constant about 2.2 ms).
// As an effect it replaces each sample by its envelope, floored at 0.004.
class RFEnvelope : public Fx
{
public:
    static constexpr float envelopeFloor = 0.004f;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    // The amount is the time constant in seconds.
    void setParameter (float timeConstantSeconds) override;
    void reset() override;

    // One step of the follower for a channel (0 left, 1 right); returns the new envelope.
    float step (int channel, float x) noexcept
    {
        auto& e = envelopes[(size_t) channel];
        e = e * holdWeight + std::abs (x) * inputWeight;
        return e;
    }

    float getEnvelope (int channel) const noexcept { return envelopes[(size_t) channel]; }

private:
    float samplePeriod = 0.0f;
    float timeConstant = 0.0022f;
    float inputWeight = 1.0f;
    float holdWeight = 0.0f;
    std::array<float, 2> envelopes { 0.0f, 0.0f };
};

// Envelope-driven gain: (envelope * +11 dB) ^ exponent. A positive amount
// compresses (exponent 10^-a - 1), a negative one expands (10^|a| - 1); the two
// undo each other for steady levels and leave -11 dBFS unchanged.
class Compander : public Fx
{
public:
    static constexpr float reference = 3.5481339f; // +11 dB

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;
    void reset() override;

    float getExponent() const noexcept { return exponent; }

private:
    float amount = 0.0f;
    float exponent = 1.0f;
    RFEnvelope envelope;
};

// Asymmetric polynomial soft saturation y = x - c x^2 - d x^3, continued by its
// tangent lines beyond +-1.
class BBSaturation : public Fx
{
public:
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;

    static float shape (float x, float c, float d) noexcept
    {
        if (x >= 1.0f)
            return (1.0f - 2.0f * c - 3.0f * d) * x + 2.0f * d + c;
        if (x <= -1.0f)
            return (1.0f + 2.0f * c - 3.0f * d) * x - 2.0f * d + c;
        return x - c * x * x - d * x * x * x;
    }

private:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    float amount = 0.0f;
    Smoothed quadratic, cubic;
};

// Fold-back soft clipper m * atan(k x^2) / x: linear for small x, peaking where
// k x^2 is about 1.39, then falling back towards 0. Also the "Softclip" effect.
class Foldback : public Fx
{
public:
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;

    static float shape (float x, float k, float m) noexcept { return x != 0.0f ? m * std::atan (k * x * x) / x : 0.0f; }

private:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // The curve's k and the makeup gain m of one amount. A move glides the amount and takes
    // both from it at every step: gliding k and m apart would pass through pairs whose product
    // is far from 1 (on the way down to 0, m reaches 1.6e6 while k is still large).
    struct Curve
    {
        float k = 0.0f, m = 0.0f;
    };
    static Curve curveFor (float amount) noexcept;
    Curve nextCurve() noexcept { return ramp.isSmoothing() ? curveFor (ramp.getNextValue()) : settled; }

    float amount = 0.0f;
    Smoothed ramp;
    Curve settled; // of the ramp's target
};

// Analogue bucket-brigade path around the delay: anti-alias low-pass, compressor,
// saturation, expander, resonant reconstruction low-pass, trim gain, soft clipper.
class BucketBrigade : public Fx
{
public:
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;
    void reset() override;

    const ButterworthFilter& getPreFilter() const noexcept { return preFilter; }
    const ButterworthFilter& getPostFilter() const noexcept { return postFilter; }
    float getTrimGainTarget() const noexcept { return trimGain.getTargetValue(); }

private:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    float amount = 0.0f;
    Smoothed trimGain; // starts at 0: the first run after construction fades in
    Compander compressor, expander;
    BBSaturation shaper;
    Foldback softClip;
    ButterworthFilter preFilter, postFilter;
};
