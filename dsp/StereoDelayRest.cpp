#include "dsp/StereoDelay.h"

#include "dsp/Silence.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// A block of silence at rest. Every read of the next block lands on +0: the reads reach back
// by the delay (in "Fbk+Out" the effect's lag further) and one sample more for the
// interpolation, and everything newer is written in the same block from +0 input and +0
// feedback. Each interpolation turns +0 into +0 (the allpass also needs its memory at 0), an
// effect slot at rest passes +0, and feedback that small is written as +0: the block's output
// is +0 and the ring changes only where the block writes, to +0.

void StereoDelay::trackSilence (int writeStart, int numSamples, bool inputSilent) noexcept
{
    if (! inputSilent || ringLength <= 0 || numSamples <= 0)
    {
        silentSamples = 0;
        return;
    }

    // What the block wrote: from its start (less the lag of a "Feedback" write-back) to the
    // write position. A new run of +0 ends at the write position.
    const int count = juce::jmin (ringLength, numSamples + loopLag);
    const int start = ((writeStart - loopLag) % ringLength + ringLength) % ringLength;
    const int firstPart = juce::jmin (count, ringLength - start);
    const int secondPart = count - firstPart;

    int trailing = count;

    for (int c = 0; c < 2; ++c)
    {
        const auto* data = ring.getReadPointer (c);

        // Mostly all +0 or sound to the very end: the vector test first.
        if (Silence::isPositiveZero (data + start, firstPart) && Silence::isPositiveZero (data, secondPart))
            continue;

        int run = Silence::trailingPositiveZeros (data, secondPart);

        if (run == secondPart)
            run += Silence::trailingPositiveZeros (data + start, firstPart);

        trailing = juce::jmin (trailing, run);
    }

    if (trailing < count)
        silentSamples = trailing;
    else // the older run behind the block is untouched, or was rewritten with +0 and checked
        silentSamples = juce::jmin (ringLength, juce::jmax (silentSamples, loopLag) + numSamples);
}

bool StereoDelay::canSkipSilentBlock (const juce::AudioBuffer<double>& delayTimes, int numSamples) const noexcept
{
    if (ringLength <= 0 || numSamples <= 0 || ! audioHasRun || readFade.isActive() || jumpArmed || pendingRouting != routingIndex
        || delayTimes.getNumSamples() < numSamples)
        return false;

    for (auto* s : { &feedbackGain, &directGain, &crossGain, &rightLevel, &leftLevel })
        if (s->isSmoothing())
            return false;

    // The input is written scaled by the levels: +0 stays +0 under a gain without a sign.
    if (std::signbit (leftLevel.getCurrentValue()) || std::signbit (rightLevel.getCurrentValue()))
        return false;

    const auto lag = routingIndex == feedback || routingIndex == feedbackAndOutput ? multieffect.getLatencySamples() : 0;

    if (lag != loopLag || ! multieffect.isAtRest())
        return false;

    if (interpolation == allpass && (allpassState[0] != 0.0f || allpassState[1] != 0.0f))
        return false;

    // A ring silent as far as any delay reaches needs no look at the times.
    const auto margin = 2.0 + (double) lag;

    if ((double) silentSamples >= maximumDelaySamples + margin)
        return true;

    // The first times bound the longest from below: a tail still in reach is found at once.
    const auto first = juce::jmax (delayTimes.getReadPointer (0)[0], delayTimes.getReadPointer (1)[0]);

    if (! ((double) silentSamples >= std::ceil (toSamples (first)) + margin))
        return false;

    Simd::Double2 longestPair {};
    double longest = 0.0;

    for (int c = 0; c < 2; ++c)
    {
        const auto* times = delayTimes.getReadPointer (c);
        int i = 0;

        for (; i + 2 <= numSamples; i += 2)
        {
            Simd::Double2 t;
            std::memcpy (&t, times + i, sizeof t);
            longestPair = t > longestPair ? t : longestPair; // a NaN reads at 0
        }

        for (; i < numSamples; ++i)
            longest = times[i] > longest ? times[i] : longest;
    }

    longest = juce::jmax (longest, longestPair[0], longestPair[1]);
    return (double) silentSamples >= std::ceil (toSamples (longest)) + margin;
}

void StereoDelay::skipSilentBlock (const juce::AudioBuffer<double>& delayTimes, int numSamples) noexcept
{
    if (ringLength <= 0 || numSamples <= 0)
        return;

    const int firstPart = juce::jmin (numSamples, ringLength - writePosition);

    for (int c = 0; c < 2; ++c)
    {
        auto* data = ring.getWritePointer (c);
        juce::FloatVectorOperations::clear (data + writePosition, firstPart);
        juce::FloatVectorOperations::clear (data, numSamples - firstPart);
    }

    // As processBlock leaves them: a time jump in a later block fades from here.
    lastDelay = { toSamples (delayTimes.getReadPointer (0)[numSamples - 1]),
                  toSamples (delayTimes.getReadPointer (1)[numSamples - 1]) };
    lastDelayKnown = true;

    writePosition = (writePosition + numSamples) % ringLength;
    silentSamples = juce::jmin (ringLength, silentSamples + numSamples);
}
