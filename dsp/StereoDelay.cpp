#include "dsp/StereoDelay.h"

#include "dsp/Simd.h"

#include "processor/PluginParameters.h"

#include <cmath>
#include <limits>

namespace
{
// false for NaN and both infinities; a plain compare so that loops vectorise
inline bool isFiniteSample (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max();
}

inline float finiteOrZero (float x) noexcept
{
    return isFiniteSample (x) ? x : 0.0f;
}

int roundHalfEven (float value) noexcept
{
    return (int) std::nearbyint (value);
}

// Ramp length shared by all five smoothers: 5 ms, as a single-precision constant.
constexpr float rampSeconds = 0.005f;

// A read position that moves by more than this from one sample to the next has jumped.
constexpr double jumpSamples = 2.0;

// Feedback values this small are written as exact zeros so that a decaying tail
// ends in silence rather than in subnormal numbers.
constexpr float feedbackFloor = 1.0e-8f;
} // namespace

//==============================================================================
void StereoDelay::parameterChanged (const juce::String& id, float value)
{
    if (id == PluginParameters::feedbackName)
    {
        feedbackGain.setTargetValue (value);
    }
    else if (id == PluginParameters::FxRoutingyName)
    {
        pendingRouting = roundHalfEven (value);
        jassert (juce::isPositiveAndBelow (pendingRouting, 4));

        // The slot fades to its input where it is and moves once it passes the input unchanged
        // (see processBlock); a change back while it fades takes it back up.
        if (audioHasRun)
            multieffect.fadeSlotTo (pendingRouting == routingIndex ? 1.0f : 0.0f);
        else
            routingIndex = pendingRouting;
    }
    else if (id == PluginParameters::interpolationName)
    {
        const auto newInterpolation = roundHalfEven (value);
        jassert (juce::isPositiveAndBelow (newInterpolation, (int) interpolators.size()));

        if (audioHasRun && newInterpolation != interpolation)
        {
            fadeInterpolation = interpolation;
            fadeHoldsDelay = false;
            fadeLag = loopLag;
            fadeAllpassState = allpassState;
            readFade.start();
        }

        interpolation = newInterpolation;
    }
    else if (id == PluginParameters::crosstalkName)
    {
        crosstalk = value;
        directGain.setTargetValue (1.0f - value);
        crossGain.setTargetValue (value);
    }
    else if (id == PluginParameters::LevelDeltaName)
    {
        levelDelta = value;
        setLevelTargets();
    }
}

// A positive delta lowers the left input level, a negative one the right; at a
// magnitude of 1 that side is silent and beyond 1 it comes back inverted.
void StereoDelay::setLevelTargets() noexcept
{
    const auto m = std::abs (levelDelta);

    if (levelDelta > 0.0f)
    {
        rightLevel.setTargetValue (1.0f);
        leftLevel.setTargetValue (1.0f - m);
    }
    else
    {
        rightLevel.setTargetValue (1.0f - m);
        leftLevel.setTargetValue (1.0f);
    }
}

//==============================================================================
void StereoDelay::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    maximumDelaySamples = (double) std::lround (maximumDelaySeconds * newSampleRate);
    ringLength = (int) maximumDelaySamples + maximumBlockSize;
    ring.setSize (2, ringLength);

    // The write position survives a new preparation, but a lower rate or a smaller block
    // gives a shorter ring: it must point inside the new one.
    writePosition = ringLength > 0 ? writePosition % ringLength : 0;
    silentSamples = 0; // what a new ring holds is not known

    for (auto* s : { &feedbackGain, &directGain, &crossGain, &rightLevel, &leftLevel })
        s->reset (newSampleRate, (double) rampSeconds);

    // Before any parameter arrived these differ from the initial 0, so the direct
    // path and the input levels fade in.
    directGain.setTargetValue (1.0f - crosstalk);
    crossGain.setTargetValue (crosstalk);
    setLevelTargets();

    effectedFeedback.setSize (2, juce::jmax (1, maximumBlockSize));

    multieffect.prepareToPlay (newSampleRate, maximumBlockSize);
    readFade.prepare (newSampleRate);
    audioHasRun = false;
    jumpArmed = false;
    routingIndex = pendingRouting;
    multieffect.fadeSlotTo (1.0f);
    reset();
}

void StereoDelay::releaseResources()
{
    ring.setSize (0, 0);
    effectedFeedback.setSize (0, 0);
    ringLength = 0;
    multieffect.releaseResources();
}

void StereoDelay::reset()
{
    ring.clear(); // skipped by the buffer itself when it is already clear
    silentSamples = ringLength;
    multieffect.reset();
    allpassState = {};
    fadeAllpassState = {};
    readFade.finish();
    lastDelayKnown = false;
}

//==============================================================================
float StereoDelay::nearestNeighbor (float* data, double position, float&) const noexcept
{
    const auto n = (juce::int64) std::nearbyint (position); // ties to even
    return data[n % ringLength];
}

float StereoDelay::linearInterpolation (float* data, double position, float&) const noexcept
{
    const auto i = (juce::int64) position;
    const auto f = position - (double) i;
    const auto i0 = (int) (i % ringLength);
    const auto i1 = i0 + 1 == ringLength ? 0 : i0 + 1;
    return (float) ((double) data[i0] * (1.0 - f) + (double) data[i1] * f);
}

// First-order allpass fractional delay, d samples behind the newer sample:
// y = eta * x[n] + x[n-1] - eta * y[n-1], eta = (1 - d) / (1 + d).
float StereoDelay::allpassInterpolation (float* data, double position, float& state) const noexcept
{
    const auto i = (juce::int64) position;
    const auto f = position - (double) i;
    const auto i0 = (int) (i % ringLength);
    const auto i1 = i0 + 1 == ringLength ? 0 : i0 + 1;
    const auto d = 1.0 - f;
    const auto eta = (float) ((1.0 - d) / (1.0 + d));
    auto y = (data[i1] - state) * eta + data[i0];

    // The state is a loop of its own: an overflow there must not stick forever.
    y = finiteOrZero (y);
    state = y;
    return y;
}

//==============================================================================
// Writes the input block at writePosition, scaled by the channel levels. Nothing
// non-finite may enter the ring: it would circulate through the feedback forever.
void StereoDelay::writeInput (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto ramping = leftLevel.isSmoothing() || rightLevel.isSmoothing();

    for (int c = 0; c < 2; ++c)
    {
        const auto* in = buffer.getReadPointer (c);
        auto* out = ring.getWritePointer (c);
        auto& level = c == 0 ? leftLevel : rightLevel;

        if (ramping)
        {
            auto pos = writePosition;

            for (int k = 0; k < numSamples; ++k)
            {
                out[pos] = finiteOrZero (in[k] * level.getNextValue());

                if (++pos == ringLength)
                    pos = 0;
            }
        }
        else
        {
            const auto gain = level.getTargetValue();
            const auto firstPart = juce::jmin (numSamples, ringLength - writePosition);

            auto copy = [gain] (float* dst, const float* src, int n) noexcept
            {
                for (int k = 0; k < n; ++k)
                    dst[k] = finiteOrZero (src[k] * gain);
            };

            copy (out + writePosition, in, firstPart);
            copy (out, in + firstPart, numSamples - firstPart);
        }
    }
}

void StereoDelay::processBlock (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes, int numSamples)
{
    jassert (buffer.getNumChannels() >= 2 && delayTimes.getNumChannels() >= 2);
    jassert (numSamples <= ringLength - (int) std::lround (maximumDelaySeconds * sampleRate));

    if (ringLength <= 0) // not prepared
    {
        jassertfalse;
        buffer.clear (0, numSamples);
        return;
    }

    const auto audioRanBefore = audioHasRun;
    audioHasRun = true;
    multieffect.noteAudioRuns();

    // The slot moves once it has faded to its input: every routing then sounds the same.
    if (pendingRouting != routingIndex && multieffect.isSlotFadedOut())
    {
        routingIndex = pendingRouting;
        multieffect.fadeSlotTo (1.0f);
    }

    // A slot that passes its input unchanged would only clear non-finite samples, which
    // writeInput clears as well (and the reads below then overwrite the buffer).
    if (routingIndex == before && ! (fastPaths && multieffect.passesInputUnchanged()))
        multieffect.processBlock (buffer, numSamples);

    writeInput (buffer, numSamples);

    // A new lag (the effect's oversampling changed, or another effect runs) moves the read
    // of "Fbk+Out": the read with the old lag fades out.
    const auto newLag = routingIndex == feedback || routingIndex == feedbackAndOutput ? multieffect.getLatencySamples() : 0;

    if (newLag != loopLag && audioRanBefore)
    {
        fadeInterpolation = interpolation;
        fadeHoldsDelay = false;
        fadeLag = loopLag;
        fadeAllpassState = allpassState;
        readFade.start();
    }

    loopLag = newLag;

    if (readFade.isActive() || jumpArmed)
    {
        switch (routingIndex)
        {
            case feedback: readAndFeedBackFading<feedback> (buffer, delayTimes, numSamples); break;
            case feedbackAndOutput: readAndFeedBackFading<feedbackAndOutput> (buffer, delayTimes, numSamples); break;
            default: readAndFeedBackFading<before> (buffer, delayTimes, numSamples); break;
        }

        jumpArmed = false;
    }
    else
    {
        // The interpolation and the routing are chosen once per block: each combination gets a
        // loop of its own in which the interpolator is inlined.
        switch (interpolation)
        {
            case none: readAndFeedBack<none> (buffer, delayTimes, numSamples); break;
            case allpass: readAndFeedBack<allpass> (buffer, delayTimes, numSamples); break;
            default: readAndFeedBack<linear> (buffer, delayTimes, numSamples); break;
        }
    }

    if (numSamples > 0)
    {
        lastDelay = { toSamples (delayTimes.getReadPointer (0)[numSamples - 1]),
                      toSamples (delayTimes.getReadPointer (1)[numSamples - 1]) };
        lastDelayKnown = true;
    }

    writePosition = (writePosition + numSamples) % ringLength;

    if (routingIndex == after)
        multieffect.processBlock (buffer, numSamples);
}

//==============================================================================
// The feedback of one frame, the rule every sample-by-sample loop shares: the output y of
// each channel, times the feedback gain, goes back into the ring through the crosstalk
// matrix, d being each channel's read distance in samples.
template <int routing>
inline void StereoDelay::feedBackFrame (float* ring0, float* ring1, float y0, float y1, double d0, double d1, LoopGains gains,
                                        FeedbackCursor& cursor) const noexcept
{
    const auto fL = gains.feedback * y0;
    const auto fR = gains.feedback * y1;

    // A feedback path shorter than one sample must not circulate.
    auto v0 = d0 < 1.0 ? 0.0f : fL * gains.direct + fR * gains.cross;
    auto v1 = d1 < 1.0 ? 0.0f : fR * gains.direct + fL * gains.cross;

    if (std::abs (v0) <= feedbackFloor)
        v0 = 0.0f;
    if (std::abs (v1) <= feedbackFloor)
        v1 = 0.0f;

    // "Feedback" writes back by the effect's lag where the written sample is still to be read
    // (the delay is longer than the lag and a sample), so that every echo keeps its time.
    const auto writesBack = [&] (double d) noexcept { return routing == feedback && loopLag > 0 && d > (double) loopLag + 1.0; };
    const auto w0 = writesBack (d0) ? cursor.backIndex : cursor.writeIndex;
    const auto w1 = writesBack (d1) ? cursor.backIndex : cursor.writeIndex;

    // Feedback that overflowed (|feedback| > 1 with nothing saturating in the
    // loop) is dropped rather than written into the ring.
    const auto s0 = ring0[w0] + v0;
    const auto s1 = ring1[w1] + v1;
    ring0[w0] = isFiniteSample (s0) ? s0 : ring0[w0];
    ring1[w1] = isFiniteSample (s1) ? s1 : ring1[w1];

    if (++cursor.writeIndex == ringLength)
        cursor.writeIndex = 0;

    if (++cursor.backIndex == ringLength)
        cursor.backIndex = 0;
}

template <int interpolationType>
void StereoDelay::readAndFeedBack (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes,
                                   int numSamples) noexcept
{
    // Settled ramps return their target at every step: then the gains are read once.
    if (feedbackGain.isSmoothing() || directGain.isSmoothing() || crossGain.isSmoothing())
    {
        switch (routingIndex)
        {
            case feedback: readAndFeedBack<interpolationType, feedback, true> (buffer, delayTimes, numSamples); break;
            case feedbackAndOutput:
                readAndFeedBack<interpolationType, feedbackAndOutput, true> (buffer, delayTimes, numSamples);
                break;
            default: readAndFeedBack<interpolationType, before, true> (buffer, delayTimes, numSamples); break;
        }
    }
    else
    {
        switch (routingIndex)
        {
            case feedback: readAndFeedBack<interpolationType, feedback, false> (buffer, delayTimes, numSamples); break;
            case feedbackAndOutput:
                readAndFeedBack<interpolationType, feedbackAndOutput, false> (buffer, delayTimes, numSamples);
                break;
            default: readAndFeedBack<interpolationType, before, false> (buffer, delayTimes, numSamples); break;
        }
    }
}

template <int interpolationType, int routing, bool ramping>
void StereoDelay::readAndFeedBack (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes,
                                   int numSamples) noexcept
{
    if constexpr (interpolationType == linear)
    {
        // Both channels side by side; positions below 2^31 samples convert through int32
        // (times are limited to 0 .. 10 s here, so positions are never negative).
        if (fastPaths && (double) writePosition + 2.0 * (double) ringLength + (double) numSamples < 2147483647.0)
        {
            if constexpr (! ramping)
                if (readThenFeedBack<linear, routing> (buffer, delayTimes, numSamples))
                    return;

            readAndFeedBackLinearPaired<routing, ramping> (buffer, delayTimes, numSamples);
            return;
        }
    }
    else if constexpr (! ramping)
    {
        if (fastPaths && readThenFeedBack<interpolationType, routing> (buffer, delayTimes, numSamples))
            return;
    }

    const auto* time0 = delayTimes.getReadPointer (0);
    const auto* time1 = delayTimes.getReadPointer (1);
    auto* ring0 = ring.getWritePointer (0);
    auto* ring1 = ring.getWritePointer (1);
    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = buffer.getWritePointer (1);

    const auto read = [this] (float* data, double position, float& state) noexcept
    {
        if constexpr (interpolationType == none)
            return nearestNeighbor (data, position, state);
        else if constexpr (interpolationType == allpass)
            return allpassInterpolation (data, position, state);
        else
            return linearInterpolation (data, position, state);
    };

    const auto settledG = feedbackGain.getTargetValue();
    const auto settledA = directGain.getTargetValue();
    const auto settledX = crossGain.getTargetValue();

    // Whatever time arrives, the read stays inside the ring (toSamples): a time that is not a
    // number, or below 0, reads with no delay, and one above 10 s reads with 10 s (the extra
    // block of the ring keeps that read clear of this block's input).
    auto cursor = feedbackCursor();

    // The input of sample k sits at writePosition + k, so a delay of 0 reads it back.
    auto base = (double) writePosition + (double) ringLength;

    // "Fbk+Out" reads ahead by the effect's lag ("Feedback" writes back by it, feedBackFrame).
    const auto lag = (double) loopLag;

    for (int k = 0; k < numSamples; ++k, base += 1.0)
    {
        const auto d0 = toSamples (time0[k]);
        const auto d1 = toSamples (time1[k]);
        const auto r0 = routing == feedbackAndOutput ? std::max (d0 - lag, 0.0) : d0;
        const auto r1 = routing == feedbackAndOutput ? std::max (d1 - lag, 0.0) : d1;

        auto y0 = read (ring0, base - r0, allpassState[0]);
        auto y1 = read (ring1, base - r1, allpassState[1]);

        if constexpr (routing == feedbackAndOutput)
            multieffect.processSample (y0, y1);

        out0[k] = y0;
        out1[k] = y1;

        if constexpr (routing == feedback)
            multieffect.processSample (y0, y1);

        const auto g = ramping ? feedbackGain.getNextValue() : settledG;
        const auto a = ramping ? directGain.getNextValue() : settledA;
        const auto x = ramping ? crossGain.getNextValue() : settledX;
        feedBackFrame<routing> (ring0, ring1, y0, y1, d0, d1, { g, a, x }, cursor);
    }
}

// The loop above, sample by sample with any interpolator, while a read fades out under the
// new one: after an interpolation change the old interpolator at the same delay, after a
// jump of the time the same interpolator at the delay from before the jump.
template <int routing>
void StereoDelay::readAndFeedBackFading (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes,
                                         int numSamples) noexcept
{
    const double* times[2] = { delayTimes.getReadPointer (0), delayTimes.getReadPointer (1) };
    float* rings[2] = { ring.getWritePointer (0), ring.getWritePointer (1) };
    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = buffer.getWritePointer (1);
    const auto readNew = interpolators[(size_t) interpolation];

    auto cursor = feedbackCursor();
    auto base = (double) writePosition + (double) ringLength;

    // The effect's lag, as in readAndFeedBack.
    const auto lag = (double) loopLag;
    const auto readDistance = [] (double d, double withLag) noexcept
    { return routing == feedbackAndOutput ? std::max (d - withLag, 0.0) : d; };

    for (int k = 0; k < numSamples; ++k, base += 1.0)
    {
        const std::array<double, 2> d { toSamples (times[0][k]), toSamples (times[1][k]) };

        if (jumpArmed && lastDelayKnown
            && (std::abs (d[0] - lastDelay[0]) > jumpSamples || std::abs (d[1] - lastDelay[1]) > jumpSamples))
        {
            jumpArmed = false;
            fadeInterpolation = interpolation;
            fadeHoldsDelay = true;
            fadeDelay = lastDelay;
            fadeLag = loopLag;
            fadeAllpassState = allpassState;
            readFade.start();
        }

        lastDelay = d;
        lastDelayKnown = true;

        float y[2];
        for (size_t c = 0; c < 2; ++c)
            y[c] = (this->*readNew) (rings[c], base - readDistance (d[c], lag), allpassState[c]);

        if (readFade.isActive())
        {
            const auto readOld = interpolators[(size_t) fadeInterpolation];
            const auto g = readFade.nextGain();

            for (size_t c = 0; c < 2; ++c)
            {
                const auto old = (this->*readOld) (
                    rings[c], base - readDistance (fadeHoldsDelay ? fadeDelay[c] : d[c], (double) fadeLag), fadeAllpassState[c]);
                y[c] = old + g * (y[c] - old);
            }
        }

        if constexpr (routing == feedbackAndOutput)
            multieffect.processSample (y[0], y[1]);

        out0[k] = y[0];
        out1[k] = y[1];

        if constexpr (routing == feedback)
            multieffect.processSample (y[0], y[1]);

        const auto g = feedbackGain.getNextValue();
        const auto a = directGain.getNextValue();
        const auto x = crossGain.getNextValue();
        feedBackFrame<routing> (rings[0], rings[1], y[0], y[1], d[0], d[1], { g, a, x }, cursor);
    }
}

// The linear-interpolation loop above with the two channels side by side in the elements of
// a vector (dsp/Simd.h): the same operations in the same order on each channel, so the same
// numbers. The feedback is the shared feedBackFrame.
template <int routing, bool ramping>
void StereoDelay::readAndFeedBackLinearPaired (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes,
                                               int numSamples) noexcept
{
    using namespace Simd;

    const auto* time0 = delayTimes.getReadPointer (0);
    const auto* time1 = delayTimes.getReadPointer (1);
    auto* ring0 = ring.getWritePointer (0);
    auto* ring1 = ring.getWritePointer (1);
    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = buffer.getWritePointer (1);
    const int length = ringLength;

    const auto settledG = feedbackGain.getTargetValue();
    const auto settledA = directGain.getTargetValue();
    const auto settledX = crossGain.getTargetValue();

    auto cursor = feedbackCursor();
    auto base = (double) writePosition + (double) length;

    // The effect's lag, as in the loop above.
    const auto lag = (double) loopLag;
    const Double2 zero {};

    for (int k = 0; k < numSamples; ++k, base += 1.0)
    {
        // toSamples of both channels (a NaN gives 0).
        const Double2 d = limitAbove0 (pairOf (time0[k], time1[k]) * sampleRate, maximumDelaySamples);
        const Double2 lagged = d - lag;
        const Double2 ahead = routing == feedbackAndOutput ? max (lagged, zero) : d;
        const Double2 position = base - ahead;

        // (int64) position for 0 <= position < 2^31, then the fraction.
        const Int2 whole = truncate (position);
        const Double2 f = position - toDouble (whole);
        const int p0 = whole[0], p1 = whole[1];

        const int i0 = p0 % length, j0 = p1 % length;
        const int i1 = i0 + 1 == length ? 0 : i0 + 1;
        const int j1 = j0 + 1 == length ? 0 : j0 + 1;

        const Double2 older = pairOf (ring0[i0], ring1[j0]);
        const Double2 newer = pairOf (ring0[i1], ring1[j1]);
        const Double2 mixed = older * (1.0 - f) + newer * f;
        auto y0 = (float) mixed[0];
        auto y1 = (float) mixed[1];

        if constexpr (routing == feedbackAndOutput)
            multieffect.processSample (y0, y1);

        out0[k] = y0;
        out1[k] = y1;

        if constexpr (routing == feedback)
            multieffect.processSample (y0, y1);

        const auto g = ramping ? feedbackGain.getNextValue() : settledG;
        const auto a = ramping ? directGain.getNextValue() : settledA;
        const auto x = ramping ? crossGain.getNextValue() : settledX;
        feedBackFrame<routing> (ring0, ring1, y0, y1, d[0], d[1], { g, a, x }, cursor);
    }
}

namespace
{
// Whether every time of the block is the first (false for a NaN).
bool heldThroughout (const double* times, int numSamples) noexcept
{
    const double first = times[0];
    int k = 0;

    for (; k + 4 <= numSamples; k += 4)
        if (! (times[k] == first && times[k + 1] == first && times[k + 2] == first && times[k + 3] == first))
            return false;

    for (; k < numSamples; ++k)
        if (! (times[k] == first))
            return false;

    return true;
}

// out[k] = ring[i + k] * (1 - f) + ring[i + k + 1] * f in double, rounded to float: the linear
// read of numSamples consecutive positions at one fraction, with i + numSamples < the ring's
// length (no wrap). Four samples at a time, as the per-sample read rounds each one.
void readConsecutive (const float* ring, double f, float* out, int numSamples) noexcept
{
    using namespace Simd;

    const Double2 fraction = splat (f);
    const Double2 keep = splat (1.0 - f);
    int k = 0;

    for (; k + 4 <= numSamples; k += 4)
    {
        const Float4 older = load4 (ring + k);
        const Float4 newer = load4 (ring + k + 1);
        const Double2 low = lowToDouble (older) * keep + lowToDouble (newer) * fraction;
        const Double2 high = highToDouble (older) * keep + highToDouble (newer) * fraction;
        store4 (__builtin_shufflevector (toFloatLow (low), toFloatLow (high), 0, 1, 4, 5), out + k);
    }

    for (; k < numSamples; ++k)
        out[k] = (float) ((double) ring[k] * (1.0 - f) + (double) ring[k + 1] * f);
}
} // namespace

// With one time per channel through the block (a settled glide), a channel's positions are
// one position plus 0, 1, 2, ...: the whole samples step by one and the fraction stays, as
// long as every position lies in one binade (between two powers of 2, where doubles have one
// spacing, which divides the whole numbers added) and under the limit the loop applies. Each
// channel then reads consecutive ring samples at one fraction. Returns false, having written
// nothing, when the times move or the positions leave the binade; otherwise the two delays
// in samples.
bool StereoDelay::readLinearAtHeldTimes (const double* time0, const double* time1, float* out0, float* out1, int numSamples,
                                         double ahead, double& shortest0, double& shortest1) const noexcept
{
    using namespace Simd;

    if (numSamples <= 0 || ! heldThroughout (time0, numSamples) || ! heldThroughout (time1, numSamples))
        return false;

    const int length = ringLength;
    const double highest = 2.0 * (double) length - 1.0;
    const Double2 d = max (min (splat (maximumDelaySamples), pairOf (time0[0], time1[0]) * sampleRate), Double2 {});
    const Double2 first = splat ((double) writePosition + (double) length) - (d - ahead);
    const Double2 last = splat ((double) writePosition + (double) length + (double) (numSamples - 1)) - (d - ahead);

    for (int ch = 0; ch < 2; ++ch)
        if (! (first[ch] >= 1.0 && last[ch] <= highest && std::ilogb (first[ch]) == std::ilogb (last[ch])))
            return false;

    const float* rings[] = { ring.getReadPointer (0), ring.getReadPointer (1) };
    float* outs[] = { out0, out1 };

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto whole = (int) first[ch];
        const double f = first[ch] - (double) whole;
        int i = whole > length - 1 ? whole - length : whole;
        float* out = outs[ch];
        const float* data = rings[ch];

        for (int k = 0; k < numSamples;)
        {
            if (i == length - 1) // the newer sample is the ring's first
            {
                out[k++] = (float) ((double) data[i] * (1.0 - f) + (double) data[0] * f);
                i = 0;
                continue;
            }

            const int run = juce::jmin (numSamples - k, length - 1 - i);
            readConsecutive (data + i, f, out + k, run);
            k += run;
            i += run;
        }
    }

    shortest0 = d[0];
    shortest1 = d[1];
    return true;
}

// readThenFeedBack's reads with the nearest or allpass interpolator, as readAndFeedBack's own
// loop reads. The allpass keeps its memory only when every delay outlasts leastDelay, since the
// block is read again otherwise.
template <int interpolationType>
bool StereoDelay::readBlockInterpolated (const double* time0, const double* time1, float* out0, float* out1, int numSamples,
                                         double ahead, double leastDelay) noexcept
{
    auto* ring0 = ring.getWritePointer (0);
    auto* ring1 = ring.getWritePointer (1);
    const int length = ringLength;
    const auto read = [this] (float* data, double position, float& state) noexcept
    {
        if constexpr (interpolationType == none)
            return nearestNeighbor (data, position, state);
        else
            return allpassInterpolation (data, position, state);
    };

    const auto stateBefore = allpassState;
    auto base = (double) writePosition + (double) length;
    double shortest0 = maximumDelaySamples, shortest1 = maximumDelaySamples;

    for (int k = 0; k < numSamples; ++k, base += 1.0)
    {
        const auto d0 = toSamples (time0[k]);
        const auto d1 = toSamples (time1[k]);
        shortest0 = juce::jmin (shortest0, d0);
        shortest1 = juce::jmin (shortest1, d1);
        const auto r0 = ahead > 0.0 ? std::max (d0 - ahead, 0.0) : d0;
        const auto r1 = ahead > 0.0 ? std::max (d1 - ahead, 0.0) : d1;
        out0[k] = read (ring0, base - r0, allpassState[0]);
        out1[k] = read (ring1, base - r1, allpassState[1]);
    }

    if (shortest0 > leastDelay && shortest1 > leastDelay)
        return true;

    allpassState = stateBefore;
    return false;
}

// readThenFeedBack's linear reads, sample by sample. Every position of a block whose delays
// all outlast leastDelay lies under 2 * length - 1; limiting them all to that keeps the reads
// of a block that fails the test inside the ring, so that one conditional subtraction wraps them.
bool StereoDelay::readBlockLinear (const double* time0, const double* time1, float* out0, float* out1, int numSamples,
                                   double ahead, double leastDelay) noexcept
{
    using namespace Simd;

    const auto* ring0 = ring.getReadPointer (0);
    const auto* ring1 = ring.getReadPointer (1);
    const int length = ringLength;
    const Double2 zero {};
    const Double2 longest = splat (maximumDelaySamples);
    const Double2 highest = splat (2.0 * (double) length - 1.0);
    const Int2 lastIndex = Int2 {} + (length - 1);
    const Int2 lengths = Int2 {} + length;
    Double2 shortest = longest;
    Double2 base = splat ((double) writePosition + (double) length);

    for (int k = 0; k < numSamples; ++k, base += 1.0)
    {
        // toSamples, a NaN giving 0 (min and max return their second operand when either is NaN).
        const Double2 raw = pairOf (time0[k], time1[k]) * sampleRate;
        const Double2 d = max (min (longest, raw), zero);
        shortest = min (shortest, d);

        const Double2 position = min (base - (d - ahead), highest);

        Int2 whole = truncate (position);
        const Double2 f = position - toDouble (whole);
        whole -= keepWhere (whole > lastIndex, lengths);
        const int i0 = whole[0], j0 = whole[1];

        // Each channel's older and newer sample side by side, except at the end of the ring.
        Float4 left, right; // in elements 0 and 1

        if (i0 != length - 1 && j0 != length - 1)
        {
            left = loadPair (ring0 + i0);
            right = loadPair (ring1 + j0);
        }
        else
        {
            left = Float4 { ring0[i0], ring0[i0 + 1 == length ? 0 : i0 + 1] };
            right = Float4 { ring1[j0], ring1[j0 + 1 == length ? 0 : j0 + 1] };
        }

        const Float4 samples = __builtin_shufflevector (left, right, 0, 4, 1, 5); // older L, R, newer L, R
        const Double2 older = lowToDouble (samples);
        const Double2 newer = lowToDouble (__builtin_shufflevector (samples, samples, 2, 3, 2, 3));
        const Float4 y = toFloatLow (older * (1.0 - f) + newer * f);
        out0[k] = y[0];
        out1[k] = y[1];
    }

    return shortest[0] > leastDelay && shortest[1] > leastDelay;
}

// The sample-by-sample loops above in passes, for a block whose every delay is longer than
// the block: no read then reaches a sample that this block's feedback writes, so all reads
// can come first, then the effect over the whole block (its block form gives the numbers of
// its per-sample form), then the feedback, four samples at a time. The same operations on
// the same numbers as those loops, except that a non-finite sample in the effect is cleared
// at the end of the block rather than at the sample, as in the other routings. Returns
// false, having changed nothing but the output buffer, when some delay is shorter.
template <int interpolationType, int routing>
bool StereoDelay::readThenFeedBack (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes,
                                    int numSamples) noexcept
{
    using namespace Simd;

    if (numSamples <= 0 || effectedFeedback.getNumSamples() < numSamples)
        return false;

    // With the effect's lag taken off the loop ("Fbk+Out" reads ahead by it, "Feedback" writes
    // back by it), a delay must also outlast the lag (and a sample for the write-back).
    const auto lag = routing == feedbackAndOutput || routing == feedback ? loopLag : 0;
    const auto leastDelay = (double) numSamples + (lag > 0 ? (double) lag + (routing == feedback ? 1.0 : 0.0) : 0.0);

    // After a block with a short delay, a scan of the times first: delays that stay short
    // would otherwise be read twice in every block. A NaN counts as short.
    if (lastBlockHadShortDelay)
    {
        Mask2 shortOrNaN {};

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* times = delayTimes.getReadPointer (ch);
            int k = 0;

            for (; k + 2 <= numSamples; k += 2)
                shortOrNaN |= ~(load2 (times + k) * sampleRate > leastDelay);

            if (k < numSamples && ! (times[k] * sampleRate > leastDelay))
                return false;
        }

        if (anyOf (shortOrNaN))
            return false;
    }

    const auto* time0 = delayTimes.getReadPointer (0);
    const auto* time1 = delayTimes.getReadPointer (1);
    auto* ring0 = ring.getWritePointer (0);
    auto* ring1 = ring.getWritePointer (1);
    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = buffer.getWritePointer (1);
    const int length = ringLength;
    const auto ahead = routing == feedbackAndOutput ? (double) lag : 0.0;

    // 1. Reads of the whole block, and whether every delay in it outlasts leastDelay.
    bool delaysOutlastBlock = false;

    if constexpr (interpolationType != linear)
        delaysOutlastBlock = readBlockInterpolated<interpolationType> (time0, time1, out0, out1, numSamples, ahead, leastDelay);
    else if (double held0 = 0.0, held1 = 0.0; readLinearAtHeldTimes (time0, time1, out0, out1, numSamples, ahead, held0, held1))
        delaysOutlastBlock = held0 > leastDelay && held1 > leastDelay;
    else
        delaysOutlastBlock = readBlockLinear (time0, time1, out0, out1, numSamples, ahead, leastDelay);

    lastBlockHadShortDelay = ! delaysOutlastBlock;

    if (lastBlockHadShortDelay)
        return false;

    // 2. The effect, where the routing puts it in the loop.
    const float* fed0 = out0;
    const float* fed1 = out1;

    if constexpr (routing == feedbackAndOutput)
    {
        multieffect.processFiniteBlock (buffer, numSamples); // reads of a finite ring are finite
    }
    else if constexpr (routing == feedback)
    {
        for (int c = 0; c < 2; ++c)
            effectedFeedback.copyFrom (c, 0, buffer, c, 0, numSamples);

        multieffect.processFiniteBlock (effectedFeedback, numSamples);
        fed0 = effectedFeedback.getReadPointer (0);
        fed1 = effectedFeedback.getReadPointer (1);
    }

    // 3. Feedback into this block's part of the ring, in at most two stretches.
    const float g = feedbackGain.getTargetValue();
    const float a = directGain.getTargetValue();
    const float x = crossGain.getTargetValue();

    const auto feedBack = [g, a, x] (float* held0, float* held1, const float* y0, const float* y1, int n) noexcept
    {
        int k = 0;
        const Float4 floorLevel = splat4 (feedbackFloor);
        const Float4 largest = splat4 (std::numeric_limits<float>::max());

        // feedBackFrame's rule, four frames at a time: a value at the floor is dropped, and a
        // sum that overflows leaves the held sample as it was.
        const auto add = [&] (float* held, Float4 v) noexcept
        {
            v = keepWhere (~(Simd::abs (v) <= floorLevel), v);
            const Float4 old = load4 (held);
            const Float4 sum = old + v;
            store4 (Simd::abs (sum) <= largest ? sum : old, held);
        };

        for (; k + 4 <= n; k += 4)
        {
            const Float4 fL = g * load4 (y0 + k);
            const Float4 fR = g * load4 (y1 + k);
            add (held0 + k, fL * a + fR * x);
            add (held1 + k, fR * a + fL * x);
        }

        for (; k < n; ++k)
        {
            const float fL = g * y0[k];
            const float fR = g * y1[k];
            auto v0 = fL * a + fR * x;
            auto v1 = fR * a + fL * x;

            if (std::abs (v0) <= feedbackFloor)
                v0 = 0.0f;
            if (std::abs (v1) <= feedbackFloor)
                v1 = 0.0f;

            const auto s0 = held0[k] + v0;
            const auto s1 = held1[k] + v1;
            held0[k] = isFiniteSample (s0) ? s0 : held0[k];
            held1[k] = isFiniteSample (s1) ? s1 : held1[k];
        }
    };

    const int start = routing == feedback ? (writePosition - lag + length) % length : writePosition;
    const int firstPart = juce::jmin (numSamples, length - start);
    feedBack (ring0 + start, ring1 + start, fed0, fed1, firstPart);
    feedBack (ring0, ring1, fed0 + firstPart, fed1 + firstPart, numSamples - firstPart);
    return true;
}
