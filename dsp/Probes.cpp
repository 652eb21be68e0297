/*
 * Measures blocks of samples on the audio thread and publishes the results as relaxed atomics for
 * get(). Every update returns at once while enabled is clear, so a detached display keeps the last
 * published values. EnvProbe's prepareToPlay computes the per-block decay that its update applies,
 * so it must run before update. PitchProbe carries the last delay time across blocks, so a block's
 * change is measured from the previous block's final sample.
 */
#include "dsp/Probes.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// The number of leading samples equal to data[0] (numSamples >= 1), two at a time.
int lengthOfRun (const double* data, int numSamples) noexcept
{
    const double first = data[0];
    int k = 1;

#if defined(__GNUC__)
    using Pair = double __attribute__ ((vector_size (16)));
    using Mask = long long __attribute__ ((vector_size (16)));
    const Pair firstPair { first, first };

    // Eight samples per pass, in four pairs. The loop leaves k at the start of the first group
    // holding a different value, so the scalar loop below finds the exact end of the run.
    for (; k + 8 <= numSamples; k += 8)
    {
        Pair a, b, c, d;
        std::memcpy (&a, data + k, sizeof (a));
        std::memcpy (&b, data + k + 2, sizeof (b));
        std::memcpy (&c, data + k + 4, sizeof (c));
        std::memcpy (&d, data + k + 6, sizeof (d));
        const Mask same = (a == firstPair) & (b == firstPair) & (c == firstPair) & (d == firstPair);

        // same[0] covers the even offsets and same[1] the odd ones. Either being 0 means some
        // sample differs from first; a NaN first never compares equal, so the run is then 1.
        if ((same[0] & same[1]) == 0)
            break;
    }
#endif

    while (k < numSamples && data[k] == first)
        ++k;

    return k;
}
} // namespace

//==============================================================================
void EnvProbe::prepareToPlay (double newSampleRate)
{
    prepareToPlay (newSampleRate, 1024);
}

void EnvProbe::prepareToPlay (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    // The decay assumes one update per blockSize samples. With halfLife 0.2 s, 48 kHz and
    // 1024-sample blocks it is 0.5^(1024/9600), about 0.929 per block.
    blockSize = newBlockSize;
    // Per-block factor that halves the envelope every halfLife seconds.
    decay = std::pow (std::pow (0.5, 1.0 / (sampleRate * halfLife)), (double) blockSize);
}

void EnvProbe::update (const double* data, int numSamples)
{
    if (! enabled.load (relaxed))
        return;

    const auto range = juce::FloatVectorOperations::findMinAndMax (data, numSamples);
    updatePeak (range.getStart(), range.getEnd());
}

void EnvProbe::update (const float* data, int numSamples)
{
    if (! enabled.load (relaxed))
        return;

    const auto range = juce::FloatVectorOperations::findMinAndMax (data, numSamples);
    updatePeak (range.getStart(), range.getEnd());
}

void EnvProbe::updatePeak (double blockMin, double blockMax)
{
    minimum.store (blockMin, relaxed);
    maximum.store (blockMax, relaxed);

    const double peak = juce::jmax (std::abs (blockMin), std::abs (blockMax));
    // The envelope jumps straight to a louder block peak and otherwise falls by decay once per
    // update. For example, 0.5 becomes about 0.464 after a silent block.
    envelope.store (juce::jmax (envelope.load (relaxed) * decay, peak), relaxed);
}

double EnvProbe::get() const
{
    const double env = envelope.load (relaxed);
    // Readings map 0 dB to 1.0 and -48 dB to 0. A zero envelope hits the -100 dB floor and reads
    // about -1.083.
    const double dB = env > 0.0 ? juce::jmax (20.0 * std::log10 (env), -100.0) : -100.0;
    return (dB + 48.0) / 48.0;
}

void EnvProbe::resetEnvelope()
{
    envelope.store (0.0, relaxed);
}

//==============================================================================
void LFOProbe::prepareToPlay (double) {}

void LFOProbe::update (const double* data, int numSamples)
{
    if (! enabled.load (relaxed))
        return;

    const auto range = juce::FloatVectorOperations::findMinAndMax (data, numSamples);
    minimum.store (range.getStart(), relaxed);
    maximum.store (range.getEnd(), relaxed);
}

double LFOProbe::get() const
{
    // A block ranging from -0.2 to 0.6 reads 0.2.
    return (minimum.load (relaxed) + maximum.load (relaxed)) * 0.5;
}

//==============================================================================
void CVProbe::prepareToPlay (double)
{
    // Until the first enabled update, a minimum probe reads 1 and a maximum probe reads 0.
    value.store (useMinimum.load (relaxed) ? 1.0 : 0.0, relaxed);
}

void CVProbe::update (const double* data, int numSamples)
{
    if (! enabled.load (relaxed))
        return;

    value.store (useMinimum.load (relaxed) ? juce::FloatVectorOperations::findMinimum (data, numSamples)
                                           : juce::FloatVectorOperations::findMaximum (data, numSamples),
                 relaxed);
}

void CVProbe::update (const float* data, int numSamples)
{
    if (! enabled.load (relaxed))
        return;

    value.store (useMinimum.load (relaxed) ? (double) juce::FloatVectorOperations::findMinimum (data, numSamples)
                                           : (double) juce::FloatVectorOperations::findMaximum (data, numSamples),
                 relaxed);
}

double CVProbe::get() const
{
    return value.load (relaxed);
}

//==============================================================================
void PitchProbe::prepareToPlay (double newSampleRate)
{
    slope.store (0.0, relaxed);
    lastValue = 0.0;
    sampleRate.store (newSampleRate, relaxed);
}

void PitchProbe::update (const double* data, int numSamples)
{
    // An empty block leaves both slope and lastValue as they were.
    if (! enabled.load (relaxed) || numSamples <= 0)
        return;

    // Change of the delay time across the block, counted from the last
    // sample of the previous block.
    double change = data[0] - lastValue;

    // A held finite delay time adds nothing but +0 per sample (x - x is +0), so the sum
    // is known once the block is seen to be constant.
    const int constantUpTo = std::isfinite (data[0]) ? lengthOfRun (data, numSamples) : 1;

    if (constantUpTo == numSamples)
    {
        // Adding +0 once gives the bits the difference loop would give. A -0 change becomes +0
        // only when there are differences to add; a one-sample block keeps it.
        if (numSamples > 1)
            change += 0.0;
    }
    else
    {
        for (int k = 1; k < numSamples; ++k)
            change += data[k] - data[k - 1];
    }

    // The last sample becomes the reference for the next block's first difference.
    lastValue = data[numSamples - 1];
    // Example at 48 kHz: a block of 480 samples ending 0.001 s above the previous block's last
    // value gives a slope near 2.08e-6 per sample. get() then returns 0.1 seconds per second.
    slope.store (change / numSamples, relaxed);
}

double PitchProbe::get() const
{
    return slope.load (relaxed) * sampleRate.load (relaxed);
}
