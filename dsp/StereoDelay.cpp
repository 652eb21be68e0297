#include "dsp/StereoDelay.h"

#include "processor/PluginParameters.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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

    if (routingIndex == before)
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
#if defined(__SSE2__)
    if constexpr (interpolationType == linear)
    {
        // Both channels side by side; positions below 2^31 samples convert through int32
        // (times are limited to 0 .. 10 s here, so positions are never negative).
        if (fastPaths && (double) writePosition + 2.0 * (double) ringLength + (double) numSamples < 2147483647.0)
        {
            if constexpr (! ramping)
                if (readThenFeedBackLinear<routing> (buffer, delayTimes, numSamples))
                    return;

            readAndFeedBackLinearPaired<routing, ramping> (buffer, delayTimes, numSamples);
            return;
        }
    }
#endif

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

#if defined(__SSE2__)
// The linear-interpolation loop above with the two channels in the two lanes of SSE2
// registers: the same operations in the same order on each channel, so the same numbers.
template <int routing, bool ramping>
void StereoDelay::readAndFeedBackLinearPaired (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes,
                                               int numSamples) noexcept
{
    const auto* time0 = delayTimes.getReadPointer (0);
    const auto* time1 = delayTimes.getReadPointer (1);
    auto* ring0 = ring.getWritePointer (0);
    auto* ring1 = ring.getWritePointer (1);
    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = buffer.getWritePointer (1);
    const int length = ringLength;

    const __m128d rate = _mm_set1_pd (sampleRate);
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d zero = _mm_setzero_pd();
    const __m128d longest = _mm_set1_pd (maximumDelaySamples);
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 floorLevel = _mm_set1_ps (feedbackFloor);
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());

    __m128 g = _mm_set1_ps (feedbackGain.getTargetValue());
    __m128 a = _mm_set1_ps (directGain.getTargetValue());
    __m128 x = _mm_set1_ps (crossGain.getTargetValue());

    auto writeIndex = writePosition;
    auto base = (double) writePosition + (double) length;

    // The effect's lag, as in the loop above.
    const __m128d lag = _mm_set1_pd ((double) loopLag);
    const auto writeBack = routing == feedback && loopLag > 0;
    const auto longEnough = (double) loopLag + 1.0;
    auto backIndex = (writePosition - loopLag + length) % length;

    for (int k = 0; k < numSamples; ++k, base += 1.0)
    {
        // toSamples of the loop above: d > 0 ? min (d, longest) : 0, so NaN gives 0.
        const __m128d raw = _mm_mul_pd (_mm_loadh_pd (_mm_load_sd (time0 + k), time1 + k), rate);
        const __m128d d = _mm_and_pd (_mm_cmpgt_pd (raw, zero), _mm_min_pd (raw, longest));
        const __m128d ahead = routing == feedbackAndOutput ? _mm_max_pd (_mm_sub_pd (d, lag), zero) : d;
        const __m128d position = _mm_sub_pd (_mm_set1_pd (base), ahead);

        // (int64) position for 0 <= position < 2^31, then the fraction.
        const __m128i whole = _mm_cvttpd_epi32 (position);
        const __m128d f = _mm_sub_pd (position, _mm_cvtepi32_pd (whole));

        const int p0 = _mm_cvtsi128_si32 (whole);
        const int p1 = _mm_cvtsi128_si32 (_mm_srli_si128 (whole, 4));
        const int i0 = p0 % length, j0 = p1 % length;
        const int i1 = i0 + 1 == length ? 0 : i0 + 1;
        const int j1 = j0 + 1 == length ? 0 : j0 + 1;

        const __m128d older = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (ring0 + i0), _mm_load_ss (ring1 + j0)));
        const __m128d newer = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (ring0 + i1), _mm_load_ss (ring1 + j1)));
        __m128 y = _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (older, _mm_sub_pd (one, f)), _mm_mul_pd (newer, f)));

        if constexpr (routing == feedbackAndOutput || routing == feedback)
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, y);

            if constexpr (routing == feedbackAndOutput)
                multieffect.processSample (lanes[0], lanes[1]);

            out0[k] = lanes[0];
            out1[k] = lanes[1];

            if constexpr (routing == feedback)
                multieffect.processSample (lanes[0], lanes[1]);

            y = _mm_load_ps (lanes);
        }
        else
        {
            _mm_store_ss (out0 + k, y);
            _mm_store_ss (out1 + k, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        if constexpr (ramping)
        {
            g = _mm_set1_ps (feedbackGain.getNextValue());
            a = _mm_set1_ps (directGain.getNextValue());
            x = _mm_set1_ps (crossGain.getNextValue());
        }

        // v0 = fL * a + fR * x, v1 = fR * a + fL * x; 0 for a path shorter than one sample.
        const __m128 fed = _mm_mul_ps (g, y);
        __m128 v = _mm_add_ps (_mm_mul_ps (fed, a), _mm_mul_ps (_mm_shuffle_ps (fed, fed, _MM_SHUFFLE (3, 2, 0, 1)), x));
        const __m128d short64 = _mm_cmplt_pd (d, one);
        const __m128 shortPath = _mm_shuffle_ps (_mm_castpd_ps (short64), _mm_castpd_ps (short64), _MM_SHUFFLE (2, 2, 2, 0));
        v = _mm_andnot_ps (shortPath, v);
        v = _mm_andnot_ps (_mm_cmple_ps (_mm_and_ps (v, absMask), floorLevel), v);

        auto w0 = writeIndex, w1 = writeIndex;

        if (writeBack)
        {
            w0 = _mm_cvtsd_f64 (d) > longEnough ? backIndex : writeIndex;
            w1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (d, d)) > longEnough ? backIndex : writeIndex;
        }

        const __m128 held = _mm_unpacklo_ps (_mm_load_ss (ring0 + w0), _mm_load_ss (ring1 + w1));
        const __m128 sum = _mm_add_ps (held, v);
        const __m128 finite = _mm_cmple_ps (_mm_and_ps (sum, absMask), largest);
        const __m128 kept = _mm_or_ps (_mm_and_ps (finite, sum), _mm_andnot_ps (finite, held));
        _mm_store_ss (ring0 + w0, kept);
        _mm_store_ss (ring1 + w1, _mm_shuffle_ps (kept, kept, _MM_SHUFFLE (1, 1, 1, 1)));

        if (++writeIndex == length)
            writeIndex = 0;

        if (++backIndex == length)
            backIndex = 0;
    }
}

// The paired loop above in passes, for a block whose every delay is longer than the block:
// no read then reaches a sample that this block's feedback writes, so all reads can come
// first, then the effect over the whole block (its block form gives the numbers of its
// per-sample form), then the feedback, four samples at a time. The same operations on the
// same numbers as the paired loop, except that a non-finite sample in the effect is cleared
// at the end of the block rather than at the sample, as in the other routings. Returns
// false, having changed nothing but the output buffer, when some delay is shorter.
template <int routing>
bool StereoDelay::readThenFeedBackLinear (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes,
                                          int numSamples) noexcept
{
    if (numSamples <= 0 || effectedFeedback.getNumSamples() < numSamples)
        return false;

    // With the effect's lag taken off the loop ("Fbk+Out" reads ahead by it, "Feedback" writes
    // back by it), a delay must also outlast the lag (and a sample for the write-back).
    const auto lag = routing == feedbackAndOutput || routing == feedback ? loopLag : 0;
    const auto leastDelay = (double) numSamples + (lag > 0 ? (double) lag + (routing == feedback ? 1.0 : 0.0) : 0.0);

    // After a block with a short delay, a scan of the times first: delays that stay short
    // would otherwise be read twice in every block.
    if (lastBlockHadShortDelay)
    {
        const __m128d rate = _mm_set1_pd (sampleRate);
        const __m128d blockLength = _mm_set1_pd (leastDelay);
        __m128d shortOrNaN = _mm_setzero_pd();

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* times = delayTimes.getReadPointer (ch);
            int k = 0;

            for (; k + 2 <= numSamples; k += 2)
                shortOrNaN = _mm_or_pd (shortOrNaN, _mm_cmpngt_pd (_mm_mul_pd (_mm_loadu_pd (times + k), rate), blockLength));

            if (k < numSamples)
                shortOrNaN = _mm_or_pd (shortOrNaN, _mm_cmpngt_sd (_mm_mul_sd (_mm_load_sd (times + k), rate), blockLength));
        }

        if (_mm_movemask_pd (shortOrNaN) != 0)
            return false;
    }

    const auto* time0 = delayTimes.getReadPointer (0);
    const auto* time1 = delayTimes.getReadPointer (1);
    auto* ring0 = ring.getWritePointer (0);
    auto* ring1 = ring.getWritePointer (1);
    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = buffer.getWritePointer (1);
    const int length = ringLength;

    // 1. Reads. Every position of a block that passes the test below lies under 2 * length - 1;
    // limiting them all to that keeps the reads of a block that fails it inside the ring, so
    // that one conditional subtraction wraps them.
    {
        const __m128d rate = _mm_set1_pd (sampleRate);
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d zero = _mm_setzero_pd();
        const __m128d longest = _mm_set1_pd (maximumDelaySamples);
        const __m128d highest = _mm_set1_pd (2.0 * (double) length - 1.0);
        const __m128i lengths = _mm_set1_epi32 (length);
        const __m128i lastIndex = _mm_set1_epi32 (length - 1);
        const __m128d ahead = _mm_set1_pd (routing == feedbackAndOutput ? (double) lag : 0.0);
        __m128d shortest = _mm_set1_pd (maximumDelaySamples);
        __m128d base = _mm_set1_pd ((double) writePosition + (double) length);

        for (int k = 0; k < numSamples; ++k)
        {
            // toSamples: d > 0 ? min (d, longest) : 0, NaN giving 0 (max and min return
            // their second operand when either is NaN).
            const __m128d raw = _mm_mul_pd (_mm_loadh_pd (_mm_load_sd (time0 + k), time1 + k), rate);
            const __m128d d = _mm_max_pd (_mm_min_pd (longest, raw), zero);
            shortest = _mm_min_pd (shortest, d);

            const __m128d position = _mm_min_pd (_mm_sub_pd (base, _mm_sub_pd (d, ahead)), highest);
            base = _mm_add_pd (base, one);

            __m128i whole = _mm_cvttpd_epi32 (position);
            const __m128d f = _mm_sub_pd (position, _mm_cvtepi32_pd (whole));
            whole = _mm_sub_epi32 (whole, _mm_and_si128 (_mm_cmpgt_epi32 (whole, lastIndex), lengths));

            const int i0 = _mm_cvtsi128_si32 (whole);
            const int j0 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (whole, _MM_SHUFFLE (1, 1, 1, 1)));

            // older left, older right, newer left, newer right: the newer sample follows the
            // older one except at the end of the ring
            __m128 samples;

            if (i0 != length - 1 && j0 != length - 1)
                samples = _mm_unpacklo_ps (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (ring0 + i0))),
                                           _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (ring1 + j0))));
            else
                samples = _mm_setr_ps (ring0[i0], ring1[j0], ring0[i0 + 1 == length ? 0 : i0 + 1],
                                       ring1[j0 + 1 == length ? 0 : j0 + 1]);

            const __m128d older = _mm_cvtps_pd (samples);
            const __m128d newer = _mm_cvtps_pd (_mm_movehl_ps (samples, samples));
            const __m128 y = _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (older, _mm_sub_pd (one, f)), _mm_mul_pd (newer, f)));

            _mm_store_ss (out0 + k, y);
            _mm_store_ss (out1 + k, _mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        const __m128d blockLength = _mm_set1_pd (leastDelay);
        lastBlockHadShortDelay = _mm_movemask_pd (_mm_cmpgt_pd (shortest, blockLength)) != 3;

        if (lastBlockHadShortDelay)
            return false;
    }

    // 2. The effect, where the routing puts it in the loop.
    const float* fed0 = out0;
    const float* fed1 = out1;

    if constexpr (routing == feedbackAndOutput)
    {
        multieffect.processBlock (buffer, numSamples);
    }
    else if constexpr (routing == feedback)
    {
        for (int c = 0; c < 2; ++c)
            effectedFeedback.copyFrom (c, 0, buffer, c, 0, numSamples);

        multieffect.processBlock (effectedFeedback, numSamples);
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
        const __m128 gv = _mm_set1_ps (g), av = _mm_set1_ps (a), xv = _mm_set1_ps (x);
        const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 floorLevel = _mm_set1_ps (feedbackFloor);
        const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());

        const auto store = [&] (float* held, __m128 v) noexcept
        {
            v = _mm_andnot_ps (_mm_cmple_ps (_mm_and_ps (v, absMask), floorLevel), v);
            const __m128 old = _mm_loadu_ps (held);
            const __m128 sum = _mm_add_ps (old, v);
            const __m128 finite = _mm_cmple_ps (_mm_and_ps (sum, absMask), largest);
            _mm_storeu_ps (held, _mm_or_ps (_mm_and_ps (finite, sum), _mm_andnot_ps (finite, old)));
        };

        for (; k + 4 <= n; k += 4)
        {
            const __m128 fL = _mm_mul_ps (gv, _mm_loadu_ps (y0 + k));
            const __m128 fR = _mm_mul_ps (gv, _mm_loadu_ps (y1 + k));
            store (held0 + k, _mm_add_ps (_mm_mul_ps (fL, av), _mm_mul_ps (fR, xv)));
            store (held1 + k, _mm_add_ps (_mm_mul_ps (fR, av), _mm_mul_ps (fL, xv)));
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
#endif
