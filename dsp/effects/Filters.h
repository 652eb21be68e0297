#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstring>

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

    // Four floats in one register; a stereo pair uses elements 0 (left) and 1 (right).
    using Float4 = float __attribute__ ((vector_size (16)));

    float processSample (int channel, float x) noexcept
    {
        float v1 = biquad.s1[channel], v2 = biquad.s2[channel];
        const auto y = Biquad::step (biquad.c, v1, v2, x);
        biquad.s1[channel] = v1;
        biquad.s2[channel] = v2;
        return y;
    }
    // Both channels at once (elements 0 and 1 of the pair; the others must stay 0): the same
    // numbers as processSample on channel 0 and then channel 1.
    Float4 processPair (Float4 pair) noexcept { return biquad.stepPair (pair); }
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void processChannel (int channel, float* samples, int numSamples) noexcept
    {
        biquad.process ((size_t) channel, samples, numSamples);
    }

    int getType() const noexcept { return type; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getQ() const noexcept { return q; }
    double getFrequency() const noexcept { return frequency; }

    // The biquad of both channels in transposed direct form II, with the framework's
    // coefficient layout and its flush of outputs below 1e-8. The block, the per-sample and
    // the paired forms run the same step, so they agree to the bit (the framework's IIRFilter
    // flushes at different points in its two forms, and a low cutoff at a high rate turns that
    // difference into audible drift). No lock is taken. Both channels always share one set of
    // coefficients; each is also kept in every element of a vector for the paired form.
    // The flush lets a NaN through: turned into 0 it would hide a memory that stays NaN
    // for good from the owner's check of its output.
    struct Biquad
    {
        using Coefficients = std::array<float, 5>;
        using Mask = int __attribute__ ((vector_size (16)));

        static float step (const Coefficients& k, float& s1, float& s2, float in) noexcept
        {
            auto out = k[0] * in + s1;
            if (out >= -1.0e-8f && out <= 1.0e-8f)
                out = 0.0f;
            s1 = k[1] * in - k[3] * out + s2;
            s2 = k[2] * in - k[4] * out;
            return out;
        }

        Float4 stepPair (Float4 in) noexcept
        {
            auto out = k[0] * in + s1;
            // |out| <= 1e-8 (the sign bit cleared) is -1e-8 <= out <= 1e-8, false for a NaN alike
            const Mask tiny = (Float4) ((Mask) out & 0x7fffffff) <= 1.0e-8f;
            out = (Float4) ((Mask) out & ~tiny);
            s1 = k[1] * in - k[3] * out + s2;
            s2 = k[2] * in - k[4] * out;
            return out;
        }

        // Whether b2 == b0 to the bit, as in every low-pass and high-pass design (and in the
        // identity's high-pass counterpart, all zeros).
        bool hasEqualEnds() const noexcept { return std::memcmp (&c[0], &c[2], sizeof (float)) == 0; }

        // stepPair for coefficients with equal ends: k[0] * in is k[2] * in, the same product,
        // so one multiplication serves both. The same numbers as stepPair.
        Float4 stepPairEqualEnds (Float4 in) noexcept
        {
            const auto scaled = k[0] * in;
            auto out = scaled + s1;
            const Mask tiny = (Float4) ((Mask) out & 0x7fffffff) <= 1.0e-8f;
            out = (Float4) ((Mask) out & ~tiny);
            s1 = k[1] * in - k[3] * out + s2;
            s2 = scaled - k[4] * out;
            return out;
        }

        // stepPair, or stepPairEqualEnds where the caller has checked hasEqualEnds().
        template <bool equalEnds>
        Float4 stepPairWith (Float4 in) noexcept
        {
            if constexpr (equalEnds)
                return stepPairEqualEnds (in);
            else
                return stepPair (in);
        }

        // The same step on local copies, so that the compiler need not assume the samples
        // alias the coefficients and the state.
        void process (size_t channel, float* samples, int numSamples) noexcept
        {
            const auto coefficients = c;
            float v1 = s1[channel], v2 = s2[channel];
            for (int i = 0; i < numSamples; ++i)
                samples[i] = step (coefficients, v1, v2, samples[i]);
            s1[channel] = v1;
            s2[channel] = v2;
        }

        void setCoefficients (const float* coefficients) noexcept
        {
            for (size_t i = 0; i < 5; ++i)
            {
                c[i] = coefficients[i];
                k[i] = Float4 { c[i], c[i], c[i], c[i] };
            }
        }

        Float4 k[5] = { { 1.0f, 1.0f, 1.0f, 1.0f }, {}, {}, {}, {} }; // c, each in every element
        Float4 s1 {}, s2 {};                                          // element 0 left, 1 right
        Coefficients c { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    };

    // The coefficients and both channels' memory by value, for a loop that runs several filters
    // on local copies (which the compiler keeps in registers) and hands the memory back.
    Biquad getBiquad() const noexcept { return biquad; }
    void setMemory (const Biquad& from) noexcept
    {
        biquad.s1 = from.s1;
        biquad.s2 = from.s2;
    }

    // The cutoff setFrequency would store for f.
    double limitFrequency (double f) const noexcept;

    // Both channels' memories hold 0 (of either sign): with silence in, the output is then +0
    // (the step flushes it) and the memories stay 0.
    bool isAtRest() const noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
            if (biquad.s1[ch] != 0.0f || biquad.s2[ch] != 0.0f)
                return false;
        return true;
    }

private:
    void install (const juce::IIRCoefficients& coefficients);

    Biquad biquad;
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
    // Both channels at once (elements 0 and 1; the others must stay 0), as processSample gives.
    ButterworthFilter::Float4 processPair (ButterworthFilter::Float4 pair) noexcept
    {
        if (parallel)
        {
            const auto low = lowPass.processPair (pair);
            return low + highPass.processPair (pair);
        }

        if (lowPassOn)
            pair = lowPass.processPair (pair);

        if (highPassOn)
            pair = highPass.processPair (pair);

        return pair;
    }
    void reset();

    // Takes the other pair's filters, their memory and their arrangement, but not its scratch
    // buffer: nothing is allocated, so the audio thread may keep a copy to fade from.
    void copyFiltersFrom (const DualFilter& other) noexcept
    {
        lowPass = other.lowPass;
        highPass = other.highPass;
        parallel = other.parallel;
        lowPassOn = other.lowPassOn;
        highPassOn = other.highPassOn;
    }
    // Whether both pairs run the same filters in the same arrangement (cutoffs aside).
    bool hasSameArrangementAs (const DualFilter& other) const noexcept
    {
        return parallel == other.parallel && lowPassOn == other.lowPassOn && highPassOn == other.highPassOn;
    }
    // Whether these cutoffs would switch a filter on or off or change how the two are arranged.
    bool arrangementChangesFor (float lowPassHz, float highPassHz) const noexcept;

    bool isParallel() const noexcept { return parallel; }
    bool isLowPassOn() const noexcept { return lowPassOn; }
    bool isHighPassOn() const noexcept { return highPassOn; }
    const ButterworthFilter& getLowPass() const noexcept { return lowPass; }
    const ButterworthFilter& getHighPass() const noexcept { return highPass; }
    // The filters that run hold nothing: silence in gives +0 out and changes nothing.
    bool isAtRest() const noexcept
    {
        return ((! parallel && ! lowPassOn) || lowPass.isAtRest()) && ((! parallel && ! highPassOn) || highPass.isAtRest());
    }

private:
    struct Arrangement
    {
        bool lowPassOn, highPassOn, parallel;
    };
    static Arrangement arrangementOf (double lowHz, double highHz) noexcept;
    void updateFlags();

    juce::AudioBuffer<float> scratch; // parallel block form only, 2 x block size
    bool parallel = false, lowPassOn = false, highPassOn = false;
    ButterworthFilter lowPass, highPass;
};
