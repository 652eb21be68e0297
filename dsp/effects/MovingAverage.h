#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Two-channel running mean over a window given in seconds (at most 2 s).
// All storage is sized in prepare(); setSize() and process() never allocate.
class MovingAverage
{
public:
    MovingAverage() = default;

    // Sizes the history for a 2-second window at this rate, re-applies the
    // last requested length and clears everything.
    void prepare (double newSampleRate);

    // Sets the window length. While prepared, the history is refilled with the
    // current mean so the output continues without a jump.
    void setSize (double seconds);

    // Pushes one value and returns the running sum (divide by getSize() for the mean).
    double process (int channel, double x) noexcept;

    // Block form: replaces every sample by the running mean after pushing it.
    void process (int channel, double* samples, int numSamples) noexcept;

    // Whether the whole history holds x (as far as the block form has seen). Pushing x then
    // leaves the running sum as it is (x - x is exactly 0), so a block of x has one mean:
    // processSteady pushes numSamples copies of x and returns that mean, exactly what the
    // block form would write at every sample.
    bool holdsOnly (int channel, double x) const noexcept { return lastValueCount[channel] >= size && x == lastValue[channel]; }
    double processSteady (int channel, int numSamples) noexcept;

    void reset() noexcept;

    // Drops the history; a later setSize() only records the length.
    void release();

    int getSize() const noexcept { return size; }
    double getSum (int channel) const noexcept { return sum[channel]; }
    int getMaxSize() const noexcept { return maxSize; }
    double getLengthSeconds() const noexcept { return lengthSeconds; }

private:
    juce::AudioBuffer<double> buffer;
    double sampleRate = 1.0;
    double lengthSeconds = 0.0;
    double sum[2] = { 0.0, 0.0 };
    int writeIndex[2] = { 0, 0 };
    // The last value pushed by the block form and how many times in a row (0: unknown).
    double lastValue[2] = { 0.0, 0.0 };
    int lastValueCount[2] = { 0, 0 };
    int size = 1;
    int maxSize = 1;
};
