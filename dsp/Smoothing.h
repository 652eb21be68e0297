#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Ramps shared by every stage that smooths a gain, level or amount.
namespace Smoothing
{
using Linear = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

// 5 ms, as a single-precision constant: 220 steps at 44.1 kHz, 239 at 48 kHz.
constexpr float gainRampSeconds = 0.005f;

inline int rampSteps (double sampleRate, float seconds = gainRampSeconds) noexcept
{
    return (int) std::floor (seconds * sampleRate);
}

// JUCE 7 ignores only an exactly equal target; a target within rounding of the current
// one must not restart the ramp either.
template <typename Smoothed, typename Value>
void setTarget (Smoothed& smoothed, Value target) noexcept
{
    if (! juce::approximatelyEqual ((decltype (smoothed.getTargetValue())) target, smoothed.getTargetValue()))
        smoothed.setTargetValue (target);
}
} // namespace Smoothing
