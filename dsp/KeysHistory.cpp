#include "dsp/KeysHistory.h"

#include "processor/PluginParameters.h"

#include <algorithm>

namespace
{
// Velocity of a note-on that overlaps a held note while legato is on: stored as 1/127,
// so it still counts as a note-on but a MIDI test impulse stays tiny.
constexpr float legatoVelocity = 0.008f;

// Messages are classified from their raw bytes, so long (sysex) events are never
// copied into a juce::MidiMessage, which could allocate.
bool isNoteOnBytes (const juce::uint8* d, int n) noexcept
{
    return n >= 3 && (d[0] & 0xf0) == 0x90 && d[2] > 0;
}
bool isNoteOffBytes (const juce::uint8* d, int n) noexcept
{
    return n >= 3 && ((d[0] & 0xf0) == 0x80 || ((d[0] & 0xf0) == 0x90 && d[2] == 0));
}
bool isAllOffBytes (const juce::uint8* d, int n) noexcept
{
    return n >= 3 && (d[0] & 0xf0) == 0xb0 && (d[1] == 123 || d[1] == 120);
}
} // namespace

KeysHistory::KeysHistory()
{
    heldNotes.reserve ((size_t) maxHeldNotes);
}

void KeysHistory::parameterChanged (const juce::String& id, float value)
{
    if (id == PluginParameters::TimeSmoothName)
        legato = value != 0.0f;

    if (id == PluginParameters::TimeUnitName || id == PluginParameters::midiImpulseName)
        clearHeldNotes();

    if (id == PluginParameters::stealName)
        priority = juce::roundToInt (value);
}

void KeysHistory::reset()
{
    clearHeldNotes();
}

void KeysHistory::clearHeldNotes() noexcept
{
    heldNotes.clear(); // keeps the reserved capacity
    firstNote = true;
}

int KeysHistory::priorityNote() const noexcept
{
    if (heldNotes.empty())
        return 0;

    switch (priority)
    {
        case lowest: return *std::min_element (heldNotes.begin(), heldNotes.end());
        case highest: return *std::max_element (heldNotes.begin(), heldNotes.end());
        case oldest: return heldNotes.front();
        case newest: return heldNotes.back();
        default: return 0;
    }
}

void KeysHistory::renderNewMidiMessages (juce::MidiBuffer& input, juce::MidiBuffer& output)
{
    output.clear();

    for (const auto metadata : input)
    {
        const auto* data = metadata.data;
        const int numBytes = metadata.numBytes;
        const int position = metadata.samplePosition;

        if (isNoteOnBytes (data, numBytes))
        {
            const int channel = (data[0] & 0x0f) + 1;
            firstNote = heldNotes.empty();
            lastVelocity = (float) data[2] * (1.0f / 127.0f);

            // Never grow past the reserved capacity: drop the oldest entry instead.
            if (heldNotes.size() >= heldNotes.capacity())
                heldNotes.erase (heldNotes.begin());

            heldNotes.push_back ((int) data[1]);

            if (heldNotes.size() > 1 && priorityNote() == currentNote)
                continue; // the new key is only remembered

            const float velocity = (! legato || firstNote) ? lastVelocity : legatoVelocity;
            currentNote = priorityNote();
            output.addEvent (juce::MidiMessage::noteOn (channel, currentNote, velocity), position);
        }
        else if (isNoteOffBytes (data, numBytes))
        {
            const int channel = (data[0] & 0x0f) + 1;
            const auto held = std::find (heldNotes.begin(), heldNotes.end(), (int) data[1]);

            if (held != heldNotes.end())
                heldNotes.erase (held);
            else
                heldNotes.clear(); // a key we never saw pressed: start afresh

            output.addEvent (data, numBytes, position);

            if (! heldNotes.empty() && priorityNote() != currentNote)
            {
                const float velocity = (legato && ! firstNote) ? legatoVelocity : lastVelocity;
                currentNote = priorityNote();
                output.addEvent (juce::MidiMessage::noteOn (channel, currentNote, velocity), position);
            }
        }
        else if (isAllOffBytes (data, numBytes))
        {
            output.addEvent (data, numBytes, position);
            clearHeldNotes();
        }
        else
        {
            output.addEvent (data, numBytes, position);
        }
    }
}
