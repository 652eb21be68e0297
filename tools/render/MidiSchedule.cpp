/*
 * Loads a standard MIDI file into one sorted sequence timed in seconds and hands the events to the
 * render block by block. load must succeed before the other methods give anything, since an empty
 * sequence yields no events and a last sample of -1. Both addEventsForBlock and lastEventSample
 * map seconds to samples through sampleOf, so a block and the render's length agree on where each
 * event falls.
 */
#include "tools/render/MidiSchedule.h"

#include <cmath>

RenderError MidiSchedule::load (const juce::File& file)
{
    const auto name = "\"" + file.getFullPathName() + "\"";
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return { ExitCode::unreadableFile, "cannot read MIDI file " + name + ": " + stream.getStatus().getErrorMessage() };

    juce::MidiFile midiFile;
    if (! midiFile.readFrom (stream, true))
        return { ExitCode::badMidiFile, "cannot parse MIDI file " + name + ": not a standard MIDI file, or damaged" };

    // Rejected here, before the tick-to-seconds conversion below, which needs a nonzero time
    // division.
    if (midiFile.getTimeFormat() == 0)
        return { ExitCode::badMidiFile, "cannot parse MIDI file " + name + ": its time division is 0" };

    midiFile.convertTimestampTicksToSeconds();

    // Clearing first means a second load replaces the schedule instead of adding to it.
    events.clear();
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (const auto* holder : *midiFile.getTrack (t))
            if (! holder->message.isMetaEvent())
                events.addEvent (holder->message);

    // Sorting interleaves the events of all tracks by time, which the index search in
    // addEventsForBlock depends on.
    events.sort();
    return RenderError::none();
}

juce::int64 MidiSchedule::sampleOf (double seconds, double sampleRate)
{
    // Negative times are clamped to sample 0; example: 0.5 s at 44100 Hz is sample 22050.
    return (juce::int64) std::llround (juce::jmax (0.0, seconds) * sampleRate);
}

void MidiSchedule::addEventsForBlock (juce::MidiBuffer& block, juce::int64 startSample, int numSamples, double sampleRate) const
{
    // round (t × rate) >= startSample exactly when t × rate >= startSample - 0.5.
    for (int i = events.getNextIndexAtTime ((startSample - 0.5) / sampleRate); i < events.getNumEvents(); ++i)
    {
        const auto* holder = events.getEventPointer (i);
        const auto sample = sampleOf (holder->message.getTimeStamp(), sampleRate);
        // The events are sorted, so the first one past the block ends the search.
        if (sample >= startSample + numSamples)
            break;
        // An event just before the block can still be returned by the time search when its rounded
        // sample is earlier; it is skipped here.
        if (sample >= startSample)
            block.addEvent (holder->message, (int) (sample - startSample));
    }
}

juce::int64 MidiSchedule::lastEventSample (double sampleRate) const
{
    // -1 tells the caller there is no event to wait for.
    if (events.getNumEvents() == 0)
        return -1;
    return sampleOf (events.getEndTime(), sampleRate);
}
