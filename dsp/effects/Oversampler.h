#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

// Runs the nonlinear stage of an effect at 2 or 4 times the sample rate, through the
// framework's polyphase IIR half-band filters, so that the harmonics a curve makes above
// half the rate are filtered away instead of folding back as aliases.
//
// Both chains are allocated in prepare, so switching the factor on the audio thread
// allocates nothing. The chains are sample-sequential: a block gives the same numbers as
// its samples one at a time, so an effect's processBlock and processSample agree.
// The round trip delays the stage by getLatencySamples() whole samples at the base rate
// (the framework adds the fractional part as an allpass delay); the delay line takes that
// lag off the feedback loop.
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
        auto& chain = *chains[(size_t) factor - 1];

        for (int start = 0; start < numSamples; start += maximumBlock)
        {
            float* channels[] = { left + start, right + start };
            juce::dsp::AudioBlock<float> block (channels, 2, (size_t) juce::jmin (maximumBlock, numSamples - start));
            auto up = chain.processSamplesUp (block);
            stage (up.getChannelPointer (0), up.getChannelPointer (1), (int) up.getNumSamples());
            chain.processSamplesDown (block);
        }
    }

    // One stereo pair through the same chain (a block of one sample).
    template <typename Stage>
    void processPair (float& left, float& right, Stage&& stage) noexcept
    {
        process (&left, &right, 1, stage);
    }

private:
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, numFactors - 1> chains; // 2x, 4x
    std::array<int, numFactors> latency {};
    int factor = off;
    int maximumBlock = 0;
};
