#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/Simd.h"

#include <cstddef>
#include <cstring>

// Two-channel running mean over a window given in seconds (at most 2 s).
// All storage is sized in prepare(); setSize() and process() never allocate.
class MovingAverage
{
public:
    MovingAverage() = default;

    // Sizes the history for the longest window (2 s unless set otherwise) at this rate,
    // re-applies the last requested length and clears everything.
    void prepare (double newSampleRate);

    // The longest window the next prepare() makes room for, in seconds (at most 2).
    void setMaximumLength (double seconds) noexcept { maximumSeconds = juce::jlimit (0.0, 2.0, seconds); }

    // Sets the window length. While prepared, the history is refilled with the
    // current mean so the output continues without a jump.
    void setSize (double seconds);

    // Pushes one value and returns the running sum (divide by getSize() for the mean).
    double process (int channel, double x) noexcept;

    // Pushes one value into each channel (element 0 into channel 0); the running sums of
    // both, as process() gives them. Both channels step together while they share a write
    // position, which they do when nothing but pairs is pushed.
    using Double2 = Simd::Double2;
    Double2 pushPair (Double2 x) noexcept
    {
        const int index = writeIndex[0];
        if (index != writeIndex[1])
            return Double2 { push (0, x[0]), push (1, x[1]) };

        auto cursor = pairCursor();
        const auto sums = cursor.push (x);
        finish (cursor);
        return sums;
    }

    // pushPair for a loop that keeps the running sums and the position in registers: take a
    // cursor, push through it, hand it back with finish(). Needs both channels at one write
    // position (canPushPairs()); the same numbers and the same state as pushPair.
    struct PairCursor
    {
        double* at;              // channel 0's slot for the next value
        std::ptrdiff_t toSecond; // from a slot of channel 0 to the same slot of channel 1
        double* begin;
        double* end; // channel 0's ring: begin .. end
        Double2 sums;

        Double2 push (Double2 x) noexcept
        {
            sums += x - Double2 { at[0], at[toSecond] };
            at[0] = x[0];
            at[toSecond] = x[1];
            at = at + 1 == end ? begin : at + 1;
            return sums;
        }
    };

    bool canPushPairs() const noexcept
    {
        return writeIndex[0] == writeIndex[1] && history[0] != nullptr && history[1] != nullptr;
    }
    PairCursor pairCursor() const noexcept
    {
        return { history[0] + writeIndex[0], history[1] - history[0], history[0], history[0] + size, Double2 { sum[0], sum[1] } };
    }
    void finish (const PairCursor& cursor) noexcept
    {
        sum[0] = cursor.sums[0];
        sum[1] = cursor.sums[1];
        writeIndex[0] = writeIndex[1] = (int) (cursor.at - cursor.begin);
        lastValueCount[0] = lastValueCount[1] = 0;
        holdsZeros = false;
    }

    // Block form: replaces every sample by the running mean after pushing it.
    void process (int channel, double* samples, int numSamples) noexcept;

    // Whether the whole history holds x (as far as the block form has seen). Pushing x then
    // leaves the running sum as it is (x - x is exactly 0), so a block of x has one mean:
    // processSteady pushes numSamples copies of x and returns that mean, exactly what the
    // block form would write at every sample.
    bool holdsOnly (int channel, double x) const noexcept { return lastValueCount[channel] >= size && x == lastValue[channel]; }
    double processSteady (int channel, int numSamples) noexcept;

    // Both channels at once, channel 0 in element 0: for each sample i, next (i) returns the
    // Double2 to push and sink (i, means) receives the Double2 of running means. The same
    // numbers and the same state as the block form on each channel, its definition (which
    // needs both channels at the same write position, see canProcessPair()).
    // Always inlined: the caller's lambdas then keep their captured constants and state in
    // registers instead of reloading them through the closure at every sample.
    template <typename Next, typename Sink>
    forcedinline void processPair (int numSamples, Next&& next, Sink&& sink) noexcept;

    bool canProcessPair() const noexcept { return writeIndex[0] == writeIndex[1] && buffer.getNumSamples() >= size; }

    void reset() noexcept;

    // Fills the channel's whole history with x, as if x had been pushed for a full window.
    void fill (int channel, double x) noexcept;

    // Drops the history; a later setSize() only records the length.
    void release();

    int getSize() const noexcept { return size; }
    double getSum (int channel) const noexcept { return sum[channel]; }
    int getMaxSize() const noexcept { return maxSize; }
    double getLengthSeconds() const noexcept { return lengthSeconds; }

private:
    void countLastValueRun (int channel, int numSamples) noexcept;

    double push (int channel, double x) noexcept
    {
        double* h = history[channel];
        int& index = writeIndex[channel];

        sum[channel] += x - h[index];
        h[index] = x;
        lastValueCount[channel] = 0;
        holdsZeros = false;

        if (++index >= size)
            index = 0;

        return sum[channel];
    }

    void updateHistoryPointers() noexcept;

    juce::AudioBuffer<double> buffer;
    double* history[2] = { nullptr, nullptr }; // the buffer's channels, or null while empty
    double sampleRate = 1.0;
    double lengthSeconds = 0.0;
    double maximumSeconds = 2.0;
    double sum[2] = { 0.0, 0.0 };
    int writeIndex[2] = { 0, 0 };
    // The last value pushed by the block form and how many times in a row (0: unknown).
    double lastValue[2] = { 0.0, 0.0 };
    int lastValueCount[2] = { 0, 0 };
    // Nothing pushed since the last reset: every history value and both sums are +0.
    bool holdsZeros = false;
    int size = 1;
    int maxSize = 1;
};

template <typename Next, typename Sink>
forcedinline void MovingAverage::processPair (int numSamples, Next&& next, Sink&& sink) noexcept
{
    jassert (canProcessPair());

    if (numSamples <= 0)
        return;

    double* history0 = buffer.getWritePointer (0);
    double* history1 = buffer.getWritePointer (1);
    int index = writeIndex[0];
    Double2 s = Simd::pairOf (sum[0], sum[1]);
    const double scale = 1.0 / (double) size;

    // The loop of the block form with a pair in place of a sample.
    for (int i = 0; i < numSamples;)
    {
        if (index >= size)
            index = 0;

        const int stretch = juce::jmin (numSamples - i, size - index);
        double* h0 = history0 + index;
        double* h1 = history1 + index;

        for (int j = 0; j < stretch; ++j)
        {
            const Double2 x = next (i + j);
            s += x - Simd::pairOf (h0[j], h1[j]);
            Simd::store (x, h0 + j, h1 + j);
            sink (i + j, s * scale);
        }

        i += stretch;
        index += stretch;
    }

    if (index >= size)
        index = 0;

    Simd::store (s, sum, sum + 1);
    writeIndex[0] = writeIndex[1] = index;
    holdsZeros = false;

    countLastValueRun (0, numSamples);
    countLastValueRun (1, numSamples);
}
