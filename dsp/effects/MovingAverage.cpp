#include "dsp/effects/MovingAverage.h"

#include <cmath>
#include <limits>

namespace
{
// Nearest integer with ties to even (the default rounding mode), limited to lo..hi.
int roundedSamples (double value, int lo, int hi) noexcept
{
    const double r = std::nearbyint (value);

    if (! (r >= (double) lo)) // also catches NaN
        return lo;

    if (r > (double) hi)
        return hi;

    return (int) r;
}
} // namespace

void MovingAverage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    maxSize = roundedSamples (maximumSeconds * sampleRate, 1, std::numeric_limits<int>::max());
    buffer.setSize (2, maxSize, false, false, false);
    updateHistoryPointers();
    setSize (lengthSeconds);
    reset();
}

void MovingAverage::setSize (double seconds)
{
    const int n = roundedSamples (seconds * sampleRate, 1, maxSize);

    if (holdsZeros)
    {
        // The refill below would write the mean, 0, over zeros.
        writeIndex[0] = writeIndex[1] = 0;
    }
    else if (buffer.getNumSamples() > 0)
    {
        // Restart the ring holding n copies of the current mean: the output continues
        // at the same level and follows new input over the new length.
        for (int ch = 0; ch < 2; ++ch)
        {
            const double mean = sum[ch] / (double) size;
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), mean, n);
            sum[ch] = (double) n / (double) size * sum[ch];
            writeIndex[ch] = 0;
        }
    }
    else
    {
        buffer.clear();
        updateHistoryPointers(); // marks the buffer as written again, so that the next clear() acts
        sum[0] = sum[1] = 0.0;
        writeIndex[0] = writeIndex[1] = 0;
    }

    lengthSeconds = seconds;
    size = n;
    lastValueCount[0] = lastValueCount[1] = 0;
}

void MovingAverage::updateHistoryPointers() noexcept
{
    // Taken once: the buffer is written through these from now on, so it is marked as not clear.
    for (int ch = 0; ch < 2; ++ch)
        history[ch] = buffer.getNumSamples() > 0 ? buffer.getWritePointer (ch) : nullptr;
}

double MovingAverage::process (int channel, double x) noexcept
{
    return push (channel, x);
}

void MovingAverage::process (int channel, double* samples, int numSamples) noexcept
{
    auto* history = buffer.getWritePointer (channel);
    if (numSamples <= 0)
        return;

    // How many of the newest values equal the last one (counted before they are replaced;
    // while the input moves this stops at once).
    const double last = samples[numSamples - 1];
    int run = 1;
    while (run < numSamples && samples[numSamples - 1 - run] == last)
        ++run;

    lastValueCount[channel] = run == numSamples && last == lastValue[channel] ? juce::jmin (lastValueCount[channel] + run, size)
                                                                              : juce::jmin (run, size);
    lastValue[channel] = last;
    holdsZeros = false;

    int index = writeIndex[channel];
    double s = sum[channel];
    const double scale = 1.0 / (double) size;

    // In stretches up to the end of the ring, so that the wrap is not tested per sample.
    for (int i = 0; i < numSamples;)
    {
        if (index >= size)
            index = 0;

        const int stretch = juce::jmin (numSamples - i, size - index);
        double* in = samples + i;
        double* h = history + index;

        for (int j = 0; j < stretch; ++j)
        {
            const double x = in[j];
            s += x - h[j];
            h[j] = x;
            in[j] = s * scale;
        }

        i += stretch;
        index += stretch;
    }

    if (index >= size)
        index = 0;

    sum[channel] = s;
    writeIndex[channel] = index;
}

double MovingAverage::processSteady (int channel, int numSamples) noexcept
{
    jassert (lastValueCount[channel] >= size);
    holdsZeros = false;
    writeIndex[channel] = (int) (((long long) writeIndex[channel] + numSamples) % size);
    return sum[channel] * (1.0 / (double) size);
}

// The run bookkeeping of the block form, read back from the history: it holds the newest
// min (numSamples, size) values pushed, and a run that long counts as size either way.
void MovingAverage::countLastValueRun (int channel, int numSamples) noexcept
{
    const auto* history = buffer.getReadPointer (channel);
    const int newest = writeIndex[channel] == 0 ? size - 1 : writeIndex[channel] - 1;
    const double last = history[newest];
    const int seen = juce::jmin (numSamples, size);

    int run = 1;
    for (int k = newest; run < seen; ++run)
    {
        k = k == 0 ? size - 1 : k - 1;
        if (! (history[k] == last))
            break;
    }

    lastValueCount[channel] = run == numSamples && last == lastValue[channel] ? juce::jmin (lastValueCount[channel] + run, size)
                                                                              : juce::jmin (run, size);
    lastValue[channel] = last;
}

void MovingAverage::reset() noexcept
{
    lastValueCount[0] = lastValueCount[1] = 0;
    buffer.clear();
    updateHistoryPointers(); // marks the buffer as written again, so that the next clear() acts
    sum[0] = sum[1] = 0.0;
    writeIndex[0] = writeIndex[1] = 0;
    holdsZeros = buffer.getNumSamples() > 0;
}

void MovingAverage::fill (int channel, double x) noexcept
{
    if (auto* h = history[channel])
        for (int i = 0; i < size; ++i)
            h[i] = x;

    sum[channel] = x * (double) size;
    lastValue[channel] = x;
    lastValueCount[channel] = size;
    holdsZeros = false;
}

void MovingAverage::release()
{
    buffer.setSize (0, 0);
    updateHistoryPointers();
    holdsZeros = false;
}
