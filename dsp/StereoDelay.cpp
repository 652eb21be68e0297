#include "StereoDelay.h"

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
        routingIndex = roundHalfEven (value);
        jassert (juce::isPositiveAndBelow (routingIndex, 4));
    }
    else if (id == PluginParameters::interpolationName)
    {
        interpolation = roundHalfEven (value);
        jassert (juce::isPositiveAndBelow (interpolation, (int) interpolators.size()));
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

    for (auto* s : { &feedbackGain, &directGain, &crossGain, &rightLevel, &leftLevel })
        s->reset (newSampleRate, (double) rampSeconds);

    // Before any parameter arrived these differ from the initial 0, so the direct
    // path and the input levels fade in.
    directGain.setTargetValue (1.0f - crosstalk);
    crossGain.setTargetValue (crosstalk);
    setLevelTargets();

    multieffect.prepareToPlay (newSampleRate, maximumBlockSize);
    reset();
}

void StereoDelay::releaseResources()
{
    ring.setSize (0, 0);
    ringLength = 0;
    multieffect.releaseResources();
}

void StereoDelay::reset()
{
    ring.clear(); // skipped by the buffer itself when it is already clear
    multieffect.reset();
    allpassState = {};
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

    if (routingIndex == before)
        multieffect.processBlock (buffer, numSamples);

    writeInput (buffer, numSamples);

    // The interpolation and the routing are chosen once per block: each combination gets a
    // loop of its own in which the interpolator is inlined.
    switch (interpolation)
    {
        case none:    readAndFeedBack<none> (buffer, delayTimes, numSamples); break;
        case allpass: readAndFeedBack<allpass> (buffer, delayTimes, numSamples); break;
        default:      readAndFeedBack<linear> (buffer, delayTimes, numSamples); break;
    }

    writePosition = (writePosition + numSamples) % ringLength;

    if (routingIndex == after)
        multieffect.processBlock (buffer, numSamples);
}

//==============================================================================
template <int interpolationType>
void StereoDelay::readAndFeedBack (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes, int numSamples) noexcept
{
    // Settled ramps return their target at every step: then the gains are read once.
    if (feedbackGain.isSmoothing() || directGain.isSmoothing() || crossGain.isSmoothing())
    {
        switch (routingIndex)
        {
            case feedback:          readAndFeedBack<interpolationType, feedback, true> (buffer, delayTimes, numSamples); break;
            case feedbackAndOutput: readAndFeedBack<interpolationType, feedbackAndOutput, true> (buffer, delayTimes, numSamples); break;
            default:                readAndFeedBack<interpolationType, before, true> (buffer, delayTimes, numSamples); break;
        }
    }
    else
    {
        switch (routingIndex)
        {
            case feedback:          readAndFeedBack<interpolationType, feedback, false> (buffer, delayTimes, numSamples); break;
            case feedbackAndOutput: readAndFeedBack<interpolationType, feedbackAndOutput, false> (buffer, delayTimes, numSamples); break;
            default:                readAndFeedBack<interpolationType, before, false> (buffer, delayTimes, numSamples); break;
        }
    }
}

template <int interpolationType, int routing, bool ramping>
void StereoDelay::readAndFeedBack (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes, int numSamples) noexcept
{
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

    // Whatever time arrives, the read stays inside the ring: a time that is not a number, or
    // below 0, reads with no delay, and one above 10 s reads with 10 s (the extra block of the
    // ring keeps that read clear of this block's input).
    const auto toSamples = [rate = sampleRate, longest = maximumDelaySamples] (double seconds) noexcept
    {
        const auto d = seconds * rate;
        return d > 0.0 ? (d < longest ? d : longest) : 0.0;
    };

    auto writeIndex = writePosition;

    // The input of sample k sits at writePosition + k, so a delay of 0 reads it back.
    auto base = (double) writePosition + (double) ringLength;

    for (int k = 0; k < numSamples; ++k, base += 1.0)
    {
        const auto d0 = toSamples (time0[k]);
        const auto d1 = toSamples (time1[k]);

        auto y0 = read (ring0, base - d0, allpassState[0]);
        auto y1 = read (ring1, base - d1, allpassState[1]);

        if constexpr (routing == feedbackAndOutput)
            multieffect.processSample (y0, y1);

        out0[k] = y0;
        out1[k] = y1;

        if constexpr (routing == feedback)
            multieffect.processSample (y0, y1);

        const auto g = ramping ? feedbackGain.getNextValue() : settledG;
        const auto a = ramping ? directGain.getNextValue() : settledA;
        const auto x = ramping ? crossGain.getNextValue() : settledX;
        const auto fL = g * y0;
        const auto fR = g * y1;

        // A feedback path shorter than one sample must not circulate.
        auto v0 = d0 < 1.0 ? 0.0f : fL * a + fR * x;
        auto v1 = d1 < 1.0 ? 0.0f : fR * a + fL * x;

        if (std::abs (v0) <= feedbackFloor) v0 = 0.0f;
        if (std::abs (v1) <= feedbackFloor) v1 = 0.0f;

        // Feedback that overflowed (|feedback| > 1 with nothing saturating in the
        // loop) is dropped rather than written into the ring.
        const auto s0 = ring0[writeIndex] + v0;
        const auto s1 = ring1[writeIndex] + v1;
        ring0[writeIndex] = isFiniteSample (s0) ? s0 : ring0[writeIndex];
        ring1[writeIndex] = isFiniteSample (s1) ? s1 : ring1[writeIndex];

        if (++writeIndex == ringLength)
            writeIndex = 0;
    }
}
