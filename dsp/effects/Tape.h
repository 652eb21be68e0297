#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/effects/Filters.h"
#include "dsp/effects/Fx.h"
#include "dsp/effects/MovingAverage.h"
#include "dsp/effects/Oversampler.h"

#include <array>

#include <cstdint>

// Slow random amplitude flutter: uniform noise through two 16 Hz band-passes per
// channel, each channel's noise leaking a quarter into the other.
class Asperity final : public Fx
{
public:
    using Float4 = ButterworthFilter::Float4;

    Asperity() = default; // randomly seeded
    explicit Asperity (juce::int64 newSeed)
        : seed ((std::uint64_t) newSeed)
    {
    }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;
    void reset() override;

    void setSeed (juce::int64 newSeed) noexcept { seed = (std::uint64_t) newSeed; }

    // processSample on elements 0 (left) and 1 (right) of a vector whose other elements are 0.
    Float4 processPair (Float4 pair) noexcept;

    // The factors processPair applies at the next numFrames (at most maxGainFrames) frames,
    // advancing the noise as processPair would: processPair (x) gives x * g for frame i, g the
    // pair gains[2 i] (left), gains[2 i + 1] (right). gains holds 2 * numFrames rounded up to
    // a multiple of 4 (what lies beyond 2 * numFrames is overwritten).
    static constexpr int maxGainFrames = 256;
    void nextGains (float* gains, int numFrames) noexcept;

    float getAmount() const noexcept { return amount; }
    float getDepth() const noexcept { return depth; }

private:
    float amount = 0.0f;
    float depth = 0.0f; // 13 * amount^2.5
    double sampleRate = 1.0;
    // juce::Random's generator and seeding, stepped here without a call per number.
    std::uint64_t seed = (std::uint64_t) juce::Random().getSeed();
    ButterworthFilter bandPass1, bandPass2;

    // juce::Random::nextFloat, stepping the given seed.
    static float nextFloat (std::uint64_t& state) noexcept;
    // Uniform noise in [-1, 1) for both channels, left first.
    static Float4 nextNoisePair (std::uint64_t& state) noexcept;
    // The next count (at most maxNoiseCount) numbers of nextNoisePair's sequence, in order.
    static constexpr int maxNoiseCount = 2 * maxGainFrames;
    void nextNoise (float* noise, int count) noexcept;
    // The factor for a pair of filtered noise values: each plus a quarter of the other.
    Float4 gainFor (Float4 noise) const noexcept;
};

// Arctangent saturation with a makeup gain that keeps small signals near the
// drive-independent level. Its output never exceeds makeup * pi / 2.
class Overdrive final : public Fx
{
public:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Float4 = ButterworthFilter::Float4;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;

    // processSample on elements 0 (left) and 1 (right) of a vector whose other elements are 0.
    Float4 processPair (Float4 pair) noexcept;

    float getAmount() const noexcept { return amount; }
    float getGainDb() const noexcept { return gainDb; }
    const Smoothed& getDrive() const noexcept { return drive; }
    const Smoothed& getMakeup() const noexcept { return makeup; }

private:
    friend class Tape;

    // The saturation of a pair at fixed gains.
    static Float4 shape (Float4 pair, float drive, float makeup) noexcept;
    // shape of a pair already multiplied by the drive.
    static Float4 shapeDriven (Float4 driven, float makeup) noexcept;

    float amount = 0.0f;
    float normaliser = 1.0f; // 1 - amount + amount * sqrt 2
    float gainDb = -24.0f;   // 100 * amount^1.5 - 24
    Smoothed drive, makeup;
};

// Level-dependent one-pole low-pass: the louder the recent input, the lower the
// corner. Quiet passages go through untouched.
class DynamicLowShelf final : public Fx
{
public:
    using Float4 = ButterworthFilter::Float4;

    DynamicLowShelf();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;
    void reset() override;

    // processSample on elements 0 (left) and 1 (right) of a vector whose other elements are 0.
    Float4 processPair (Float4 pair) noexcept;

    float getAmount() const noexcept { return amount; }
    float getSensitivity() const noexcept { return sensitivity; }
    float getRateScale() const noexcept { return rateScale; }
    const MovingAverage& getMeanSquare() const noexcept { return meanSquare; }

private:
    friend class Tape;

    // One step of the shelf; push adds the doubled squares to the running sums and returns them.
    template <typename Push>
    static Float4 step (Float4 pair, Float4& last, float sensitivity, double windowLength, Push&& push) noexcept;

    float amount = 0.0f;
    float sensitivity = 0.0f; // rateScale * amount * 2
    float rateScale = 1.0f;   // max (1, sampleRate / 44100)
    double sampleRate = 1.0;
    float lastLeft = 0.0f, lastRight = 0.0f;
    MovingAverage meanSquare; // of (2x)^2, per channel
};

// The "Tape" effect: flutter, soft saturation, level-dependent top loss, a
// resonant rumble high-pass and a gentle top-end low-pass, all from one amount.
class Tape final : public Fx
{
public:
    Tape();

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override;
    void processSample (float& left, float& right) override;
    void setParameter (float amount) override;
    void reset() override;

    // The saturation and the level-dependent shelf, the stages that make harmonics, at 2 or
    // 4 times the rate; the flutter and the fixed filters stay at the base rate.
    void setOversampling (int factorIndex) override;
    int getLatencySamples() const override { return oversampler.getLatencySamples(); }

    // Fixes the flutter noise (otherwise randomly seeded).
    void setSeed (juce::int64 seed) noexcept { asperity.setSeed (seed); }

    float getAmount() const noexcept { return amount; }
    const Asperity& getAsperity() const noexcept { return asperity; }
    const Overdrive& getOverdrive() const noexcept { return overdrive; }
    const DynamicLowShelf& getDynamicLowShelf() const noexcept { return dynamicLowShelf; }
    const ButterworthFilter& getHighPass() const noexcept { return highPass; }
    const ButterworthFilter& getLowPass() const noexcept { return lowPass; }

private:
    void processSteadyPairs (float* left, float* right, int numSamples) noexcept;
    void saturateOversampled (float* left, float* right, int numSamples) noexcept;
    void applyFlutter (float* left, float* right, int numSamples) noexcept;
    void filterPairs (float* left, float* right, int numSamples) noexcept;

    float amount = 0.0f;
    Asperity asperity;
    Overdrive overdrive;
    DynamicLowShelf dynamicLowShelf;
    ButterworthFilter highPass; // rumble
    ButterworthFilter lowPass;  // top end

    Oversampler oversampler;
    std::array<Overdrive, 2> overdriveUp;   // at 2 and 4 times the rate
    std::array<DynamicLowShelf, 2> shelfUp; // likewise
};
