#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

// Two-channel biquad (or one-pole) whose coefficients follow from a type, a
// sample rate, a cutoff and a Q. Usable once the owner has set the sample rate.
class ButterworthFilter
{
public:
    enum Type
    {
        lowPass = 0,
        highPass = 1,
        bandPass = 2,
        allPass = 3,
        onePoleLowPass = 4 // frequency is 1/RC (no 2*pi): y = (f*x + fs*y[n-1]) / (f + fs)
    };

    ButterworthFilter() = default;

    // The coefficients updateCoefficients installs for a type, rate, cutoff and Q. The
    // biquad types hold their cutoff below half the rate (see Filters.cpp); at half the
    // rate or above, the low-pass and the all-pass are the identity and the high-pass and
    // the band-pass pass nothing. The one-pole type takes any positive cutoff.
    static juce::IIRCoefficients makeCoefficients (int type, double sampleRate, double frequency, double q);

    void updateCoefficients();
    void setSampleRate (double fs);
    void setType (int t);
    // The cutoff is limited to half the sample rate, except for the one-pole type.
    void setFrequency (double f);
    void setFrequencyAndQ (double f, double newQ);
    // Installs foreign coefficients; the next set* call recomputes from type, cutoff and Q.
    void setCoefficientsDirectly (const juce::IIRCoefficients& coefficients);
    void reset();

    float processSample (int channel, float x) noexcept { return channelFilters[(size_t) channel].step (x); }
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void processChannel (int channel, float* samples, int numSamples) noexcept
    {
        channelFilters[(size_t) channel].process (samples, numSamples);
    }

    int getType() const noexcept { return type; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getQ() const noexcept { return q; }
    double getFrequency() const noexcept { return frequency; }

private:
    // One channel's biquad in transposed direct form II, with the framework's coefficient
    // layout and its flush of outputs below 1e-8. The block and the per-sample forms run
    // this same step, so they agree to the bit (the framework's IIRFilter flushes at
    // different points in its two forms, and a low cutoff at a high rate turns that
    // difference into audible drift). No lock is taken.
    // The flush lets a NaN through: turned into 0 it would hide a memory that stays NaN
    // for good from the owner's check of its output.
    struct Biquad
    {
        using Coefficients = std::array<float, 5>;

        static float step (const Coefficients& k, float& s1, float& s2, float in) noexcept
        {
            auto out = k[0] * in + s1;
            if (out >= -1.0e-8f && out <= 1.0e-8f)
                out = 0.0f;
            s1 = k[1] * in - k[3] * out + s2;
            s2 = k[2] * in - k[4] * out;
            return out;
        }

        float step (float in) noexcept { return step (c, v1, v2, in); }

        // The same step on local copies, so that the compiler need not assume the samples
        // alias the coefficients and the state.
        void process (float* samples, int numSamples) noexcept
        {
            const auto k = c;
            auto s1 = v1, s2 = v2;
            for (int i = 0; i < numSamples; ++i)
                samples[i] = step (k, s1, s2, samples[i]);
            v1 = s1;
            v2 = s2;
        }

        Coefficients c { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
        float v1 = 0.0f, v2 = 0.0f;
    };

    void install (const juce::IIRCoefficients& coefficients);
    double limitFrequency (double f) const noexcept;

    std::array<Biquad, 2> channelFilters; // 0 left, 1 right
    int type = lowPass;
    double sampleRate = 1.0;
    double q = 0.5;
    double frequency = 0.5;
    bool stale = false; // installed coefficients may not follow from the values above
};

// The effect slot's low-pass and high-pass pair. A cutoff at its limit switches
// that filter off (low-pass at 20 kHz or above, high-pass at 20 Hz or below).
// When both are on and the high-pass cutoff lies above the low-pass cutoff they
// run in parallel and their outputs are summed (a band cut); otherwise in series,
// low-pass first.
class DualFilter
{
public:
    DualFilter();

    void prepare (double sampleRate, int samplesPerBlock, float highPassHz, float lowPassHz);
    // Frees the scratch buffer used by the parallel block form.
    void release();
    void setLowPassFrequency (float hz);
    void setHighPassFrequency (float hz);
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    float processSample (int channel, float x) noexcept;
    void reset();

    bool isParallel() const noexcept { return parallel; }
    bool isLowPassOn() const noexcept { return lowPassOn; }
    bool isHighPassOn() const noexcept { return highPassOn; }
    const ButterworthFilter& getLowPass() const noexcept { return lowPass; }
    const ButterworthFilter& getHighPass() const noexcept { return highPass; }

private:
    void updateFlags();

    juce::AudioBuffer<float> scratch; // parallel block form only, 2 x block size
    bool parallel = false, lowPassOn = false, highPassOn = false;
    ButterworthFilter lowPass, highPass;
};
