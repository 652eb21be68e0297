#pragma once

#include "dsp/Simd.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// One doubling of the rate: the framework's polyphase IIR half-band design (a direct and a
// delayed path of first-order allpass sections), up into its own buffer and down out of it.
//
// Both channels and both paths run in one vector, lanes {left direct, right direct, left
// delayed, right delayed}: the paths share their section count, and where the direct path has
// one section more, that section runs on its lanes alone after the shared ones. Each lane does
// the framework's scalar operations in the framework's order, so the numbers are its own bit
// for bit, the snapping of the sections' memory to zero at the end of every call included.
// Threads: owned by the audio thread; constructed and prepared on the preparing thread.
class HalfBandStage
{
public:
    // The framework's design parameters of the up and down filters (normalised transition
    // width, stop-band level in dB).
    HalfBandStage (float transitionWidthUp, float stopbandUpDb, float transitionWidthDown, float stopbandDownDb);

    // Room for maximumInput samples in, twice as many at the doubled rate. Allocates.
    void prepare (int maximumInput);
    void reset() noexcept;

    // numInput samples of each channel into 2 * numInput samples at the doubled rate.
    void up (const float* left, const float* right, int numInput) noexcept;
    // 2 * numOutput samples at the doubled rate back into numOutput samples.
    void down (float* left, float* right, int numOutput) noexcept;

    float* upsampledLeft() noexcept { return buffer[0].data(); }
    float* upsampledRight() noexcept { return buffer[1].data(); }

private:
    // The allpass sections of one filter, both paths and both channels.
    struct Sections
    {
        static constexpr int maximumShared = 16;

        void design (float transitionWidth, float stopbandDb);
        void clear() noexcept;
        void snapMemoryToZero() noexcept;

        // Section k of the direct path in lanes 0 and 1, of the delayed path in lanes 2 and 3.
        std::array<Simd::Float4, maximumShared> coefficient {};
        std::array<Simd::Float4, maximumShared> memory {};
        int shared = 0;
        // The direct path's last section where it has one more (lanes 0 and 1 used).
        bool hasExtra = false;
        Simd::Float4 extraCoefficient {};
        Simd::Float4 extraMemory {};
    };

    template <int fixedShared, bool hasExtra>
    struct SectionsInRegisters;

    template <int fixedShared, bool hasExtra>
    void runUp (const float* left, const float* right, int numInput) noexcept;
    template <int fixedShared, bool hasExtra>
    void runDown (float* left, float* right, int numOutput) noexcept;

    Sections upSections, downSections;
    Simd::Float4 downDelayed {}; // lanes 2 and 3: the delayed path's last output per channel
    std::array<std::vector<float>, 2> buffer;
};

// Runs the nonlinear stage of an effect at 2 or 4 times the sample rate, through polyphase
// IIR half-band filters, so that the harmonics a curve makes above half the rate are filtered
// away instead of folding back as aliases. The numbers are those of the framework's
// juce::dsp::Oversampling at maximum quality with integer latency, bit for bit (a test holds
// the two together): one or two half-band stages, then a first-order Thiran allpass that
// rounds the round trip's delay up to whole samples.
//
// Everything is allocated in prepare, so switching the factor on the audio thread allocates
// nothing. The chains are sample-sequential: a block gives the same numbers as its samples
// one at a time, so an effect's processBlock and processSample agree.
// The round trip delays the stage by getLatencySamples() whole samples at the base rate; the
// delay line takes that lag off the feedback loop.
// Threads: owned by the audio thread, prepared on the thread that prepares the processor.
class Oversampler
{
public:
    // "Oversampling" choice index: log2 of the factor.
    enum Factor
    {
        off = 0,
        times2 = 1,
        times4 = 2
    };
    static constexpr int numFactors = 3;

    Oversampler();

    void prepare (int maximumBlockSize);
    void reset() noexcept;

    // Selects a factor (an index outside 0..2 is limited); a newly selected chain starts clear.
    void setFactor (int factorIndex) noexcept;
    int getFactorIndex() const noexcept { return factor; }
    int getMultiplier() const noexcept { return 1 << factor; }
    bool isActive() const noexcept { return factor != off; }

    // Delay of the round trip at the base rate, in whole samples; 0 while off.
    int getLatencySamples() const noexcept { return latency[(size_t) factor]; }

    // Runs stage (float* left, float* right, int numUpsampled) on the up-sampled copy of
    // left and right, then writes the down-sampled result back. Only while active.
    template <typename Stage>
    void process (float* left, float* right, int numSamples, Stage&& stage) noexcept
    {
        jassert (isActive() && maximumBlock > 0);

        for (int start = 0; start < numSamples; start += maximumBlock)
        {
            const auto length = juce::jmin (maximumBlock, numSamples - start);
            auto& last = upsample (left + start, right + start, length);
            stage (last.upsampledLeft(), last.upsampledRight(), length << factor);
            downsample (left + start, right + start, length);
        }
    }

    // One stereo pair through the same chain (a block of one sample).
    template <typename Stage>
    void processPair (float& left, float& right, Stage&& stage) noexcept
    {
        process (&left, &right, 1, stage);
    }

private:
    HalfBandStage& upsample (const float* left, const float* right, int numSamples) noexcept;
    void downsample (float* left, float* right, int numSamples) noexcept;
    void delayByFraction (float* left, float* right, int numSamples) noexcept;

    // The first doubles the base rate, the second doubles that again (4x only). The 2x and
    // 4x chains share the first stage's design, and a switch clears the stages, so one set
    // serves both.
    std::array<HalfBandStage, 2> stages;
    std::array<int, numFactors> latency {};
    std::array<bool, numFactors> addsFraction {};
    std::array<float, numFactors> thiranAlpha {};
    std::array<float, 2> thiranInput {}, thiranOutput {}; // per channel, last sample in and out
    int factor = off;
    int maximumBlock = 0;
};
