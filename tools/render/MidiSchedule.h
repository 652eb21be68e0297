#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "tools/render/RenderError.h"

// The events of a standard MIDI file on one time line, in seconds, handed out block by
// block at the render's sample rate.
class MidiSchedule
{
public:
    // Reads every track of the file (type 0 or 1, any tempo map); meta events are left out.
    RenderError load (const juce::File& file);

    // Adds the events that fall in [startSample, startSample + numSamples) to block, at
    // positions relative to startSample. An event at t seconds falls on sample round(t × rate).
    void addEventsForBlock (juce::MidiBuffer& block, juce::int64 startSample, int numSamples, double sampleRate) const;

    // The sample of the last event at this rate, or -1 when there is none.
    juce::int64 lastEventSample (double sampleRate) const;

    bool isEmpty() const noexcept { return events.getNumEvents() == 0; }

    static juce::int64 sampleOf (double seconds, double sampleRate);

private:
    juce::MidiMessageSequence events; // time stamps in seconds, sorted
};
