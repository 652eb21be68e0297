#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Monophonic note allocator: keeps the held notes and rewrites each block's MIDI
// so that a note-on appears only when the chosen (priority) note changes.
//
// Threading: parameterChanged(), reset() and renderNewMidiMessages() are all
// called by the processor on the audio thread, parameter changes between blocks.
class KeysHistory : public juce::AudioProcessorValueTreeState::Listener
{
public:
    // Notes listed at once; reserved up front so note-ons never allocate.
    // When full, the oldest entry is dropped to make room for the new note.
    static constexpr int maxHeldNotes = 256;

    enum Priority
    {
        lowest = 0,
        highest = 1,
        oldest = 2,
        newest = 3
    };

    KeysHistory();
    ~KeysHistory() override = default;

    // "timeSmoothing" (legato), "timeUnit"/"midiImp" (clear), "voicesteal" (priority).
    void parameterChanged (const juce::String& id, float value) override;

    // Clears output, then fills it from input. Output must be pre-sized by the caller.
    void renderNewMidiMessages (juce::MidiBuffer& input, juce::MidiBuffer& output);

    // Held notes forgotten, firstNote = true. currentNote is kept on purpose.
    void reset();

    int getCurrentNote() const noexcept { return currentNote; }
    int getNumHeldNotes() const noexcept { return (int) heldNotes.size(); }

private:
    int priorityNote() const noexcept;
    void clearHeldNotes() noexcept;

    std::vector<int> heldNotes; // in arrival order; a key pressed twice is listed twice
    int currentNote = -1000;    // last note announced in the output
    float lastVelocity = 1.0f;  // velocity of the last incoming note-on
    int priority = newest;
    bool legato = false;
    bool firstNote = true; // no note was held when the last note-on arrived

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeysHistory)
};
