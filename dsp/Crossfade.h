#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// A short fade from an old signal path to a new one, for settings that cannot ramp (a type,
// a routing, a switch, a jump of the read position). The gains follow a raised cosine and
// sum to one: both paths carry nearly the same signal, so an equal-power pair would lift
// the level by up to 3 dB halfway through.
class Crossfade
{
public:
    static constexpr float defaultSeconds = 0.01f;

    void prepare (double sampleRate, float seconds = defaultSeconds) noexcept
    {
        length = juce::jmax (1, (int) std::lround (seconds * sampleRate));
        finish();
    }

    // Starts from the old path; a fade that was running starts over.
    void start() noexcept { position = 0; }
    // Old and new swap places halfway through a fade: the level carries on from where it is.
    void reverse() noexcept { position = length - position; }
    void finish() noexcept { position = length; }
    bool isActive() const noexcept { return position < length; }

    // The new path's gain for the next sample (the old one's is 1 minus it); 1 once finished.
    float nextGain() noexcept
    {
        if (position >= length)
            return 1.0f;

        ++position;
        return (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) position / (double) length));
    }

private:
    int length = 1, position = 1;
};
