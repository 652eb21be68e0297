/*
 * Checks how KeysHistory turns incoming note-ons and note-offs into the one note it announces. The
 * cases cover which held note wins under each priority, when a held note is announced again, how
 * glide marks overlapping notes with velocity 1/127, and which events empty the held list. Events
 * are written as Ev records, turned into a juce::MidiBuffer by toBuffer and rendered into the
 * fixture's output. The result is compared as describe strings against the strings expected builds
 * from the wanted events. The fixture keeps one KeysHistory across renders, so a later render sees
 * notes still held from earlier ones, while each render's output holds only that call's events.
 */
#include <gtest/gtest.h>

#include "dsp/KeysHistory.h"
#include "tests/support/AllocationCounter.h"

#include <string>
#include <vector>

namespace
{
// One MIDI event, compared in a readable form: "on 60 v100 @10", "off 64 @20".
struct Ev
{
    bool on;
    int note;
    int velocity; // 7-bit; ignored for note-offs
    int position;
};

// Formats a message exactly as expected formats an Ev, so two vectors match only when kind, note,
// velocity and sample position all agree. Anything that is neither a note-on nor a note-off gets
// an "other" prefix with JUCE's own description, so an unexpected message still reads clearly in a
// failure.
std::string describe (const juce::MidiMessage& m, int position)
{
    if (m.isNoteOn())
        return "on " + std::to_string (m.getNoteNumber()) + " v" + std::to_string (m.getVelocity()) + " @"
               + std::to_string (position);
    if (m.isNoteOff())
        return "off " + std::to_string (m.getNoteNumber()) + " @" + std::to_string (position);
    return "other " + m.getDescription().toStdString() + " @" + std::to_string (position);
}

// Note-offs leave out the velocity, as describe does, so the 0 written for note-offs in the tables
// is never compared.
std::vector<std::string> expected (const std::vector<Ev>& events)
{
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back (e.on ? "on " + std::to_string (e.note) + " v" + std::to_string (e.velocity) + " @"
                                  + std::to_string (e.position)
                            : "off " + std::to_string (e.note) + " @" + std::to_string (e.position));
    return out;
}

std::vector<std::string> describe (const juce::MidiBuffer& buffer)
{
    std::vector<std::string> out;
    for (const auto metadata : buffer)
        out.push_back (describe (metadata.getMessage(), metadata.samplePosition));
    return out;
}

// Every event goes to MIDI channel 1, and note-offs are built from the note alone, so Ev::velocity
// is used only for note-ons.
juce::MidiBuffer toBuffer (const std::vector<Ev>& events)
{
    juce::MidiBuffer buffer;
    for (const auto& e : events)
        buffer.addEvent (e.on ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) e.velocity)
                              : juce::MidiMessage::noteOff (1, e.note),
                         e.position);
    return buffer;
}

struct KeysHistoryTest : public ::testing::Test
{
    KeysHistory keys;
    juce::MidiBuffer output;

    // Builds the input from Ev records and returns the whole output described, so a test can
    // compare one block's announcements in a single expression.
    std::vector<std::string> render (const std::vector<Ev>& events)
    {
        auto input = toBuffer (events);
        keys.renderNewMidiMessages (input, output);
        return describe (output);
    }

    // Same as render, for a ready-made buffer, used for messages an Ev can't express, such as
    // controllers.
    std::vector<std::string> renderBuffer (juce::MidiBuffer input)
    {
        keys.renderNewMidiMessages (input, output);
        return describe (output);
    }
};
} // namespace

TEST_F (KeysHistoryTest, NotePriorityDecidesWhichHeldNoteIsAnnounced)
{
    // stillHeld is the count getNumHeldNotes must report after the block, which checks the list
    // itself and not only what was announced.
    struct Case
    {
        const char* name;
        int priority;
        std::vector<Ev> in;
        std::vector<Ev> out;
        int stillHeld;
    };

    // Example from the first case: releasing 64 at sample 20 leaves 60 as the only held note, so
    // 60 is announced again at that same position, right after the off for 64. In the unknown
    // note-off case, 70 was never held, so the list empties to 0 and the off for 70 is passed on.
    // The later off for 64 is also passed on.
    const std::vector<Case> cases = {
        { "Newest: each new note, then back to the remaining one",
          KeysHistory::newest,
          { { true, 60, 100, 0 }, { true, 64, 100, 10 }, { false, 64, 0, 20 }, { false, 60, 0, 30 } },
          { { true, 60, 100, 0 }, { true, 64, 100, 10 }, { false, 64, 0, 20 }, { true, 60, 100, 20 }, { false, 60, 0, 30 } },
          0 },
        { "Lowest: a higher note is only remembered",
          KeysHistory::lowest,
          { { true, 60, 100, 0 }, { true, 64, 100, 10 }, { false, 60, 0, 20 } },
          { { true, 60, 100, 0 }, { false, 60, 0, 20 }, { true, 64, 100, 20 } },
          1 },
        { "Highest: releasing a lower note announces nothing",
          KeysHistory::highest,
          { { true, 64, 100, 0 }, { true, 60, 100, 10 }, { false, 60, 0, 20 } },
          { { true, 64, 100, 0 }, { false, 60, 0, 20 } },
          1 },
        { "Oldest: the next oldest takes over",
          KeysHistory::oldest,
          { { true, 60, 100, 0 }, { true, 62, 100, 1 }, { true, 64, 100, 2 }, { false, 60, 0, 3 } },
          { { true, 60, 100, 0 }, { false, 60, 0, 3 }, { true, 62, 100, 3 } },
          2 },
        { "Newest: the same key twice is listed twice and needs two note-offs",
          KeysHistory::newest,
          { { true, 60, 100, 0 }, { true, 60, 90, 1 }, { false, 60, 0, 2 } },
          { { true, 60, 100, 0 }, { false, 60, 0, 2 } },
          1 },
        { "Returning note takes the velocity of the last played note",
          KeysHistory::newest,
          { { true, 60, 100, 0 }, { true, 64, 40, 1 }, { false, 64, 0, 2 } },
          { { true, 60, 100, 0 }, { true, 64, 40, 1 }, { false, 64, 0, 2 }, { true, 60, 40, 2 } },
          1 },
        { "Unknown note-off empties the list and is passed on",
          KeysHistory::newest,
          { { true, 60, 100, 0 }, { true, 64, 100, 1 }, { false, 70, 0, 2 }, { false, 64, 0, 3 } },
          { { true, 60, 100, 0 }, { true, 64, 100, 1 }, { false, 70, 0, 2 }, { false, 64, 0, 3 } },
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh KeysHistory per case keeps held notes from leaking between cases; the shared
        // output can be reused because each render leaves only its own events in it.
        KeysHistory fresh;
        // The priority arrives through the same parameterChanged path as a host parameter, as the
        // enum value converted to float.
        fresh.parameterChanged ("voicesteal", (float) c.priority);
        auto input = toBuffer (c.in);
        fresh.renderNewMidiMessages (input, output);
        EXPECT_EQ (describe (output), expected (c.out));
        EXPECT_EQ (fresh.getNumHeldNotes(), c.stillHeld);
    }
}

TEST_F (KeysHistoryTest, HeldNotesSurviveAcrossBlocks)
{
    keys.parameterChanged ("voicesteal", KeysHistory::lowest);
    // 60 stays held after this block, which is what the next two renders depend on.
    render ({ { true, 60, 100, 5 } });
    // Under lowest priority, 55, below the held 60, takes over and is announced.
    EXPECT_EQ (render ({ { true, 55, 80, 7 } }), expected ({ { true, 55, 80, 7 } }));
    // Releasing 55 in a later block brings 60 back at the release position 3, with velocity 80,
    // the last one played, not 60's own 100.
    EXPECT_EQ (render ({ { false, 55, 0, 3 } }), expected ({ { false, 55, 0, 3 }, { true, 60, 80, 3 } }));
    EXPECT_EQ (keys.getCurrentNote(), 60);
}

TEST_F (KeysHistoryTest, GlideMakesOverlappingNotesLegato)
{
    // With glide at 0.3, an overlapping note-on is sent with 7-bit velocity 1 instead of its own
    // value.
    keys.parameterChanged ("timeSmoothing", 0.3f);

    // Overlapping: the second note-on, and the return to the first, carry 1/127.
    EXPECT_EQ (
        render ({ { true, 60, 100, 0 }, { true, 64, 90, 10 }, { false, 64, 0, 20 }, { false, 60, 0, 30 } }),
        expected (
            { { true, 60, 100, 0 }, { true, 64, 1, 10 }, { false, 64, 0, 20 }, { true, 60, 1, 20 }, { false, 60, 0, 30 } }));

    // Released before the next press: both keep their played velocities.
    EXPECT_EQ (render ({ { true, 62, 70, 0 }, { false, 62, 0, 10 }, { true, 65, 50, 20 } }),
               expected ({ { true, 62, 70, 0 }, { false, 62, 0, 10 }, { true, 65, 50, 20 } }));

    // Glide back at 0: overlapping notes keep their velocities.
    keys.reset();
    // The reset empties the list first, so the second note overlaps only the first, and only the
    // glide value of 0 decides that it keeps velocity 20.
    keys.parameterChanged ("timeSmoothing", 0.0f);
    EXPECT_EQ (render ({ { true, 67, 33, 0 }, { true, 69, 20, 1 } }), expected ({ { true, 67, 33, 0 }, { true, 69, 20, 1 } }));
}

TEST_F (KeysHistoryTest, AllNotesOffAndAllSoundOffEmptyTheList)
{
    keys.parameterChanged ("timeSmoothing", 0.5f);

    // 123 is the MIDI all-notes-off controller and 120 is all-sound-off.
    for (int controller : { 123, 120 })
    {
        SCOPED_TRACE (controller);
        render ({ { true, 60, 100, 0 }, { true, 64, 100, 1 } });
        // ASSERT stops the pass here if the setup failed, so later checks don't report misleading
        // differences.
        ASSERT_EQ (keys.getNumHeldNotes(), 2);

        juce::MidiBuffer in;
        // The controller at 4 comes before the note-on at 5, so the list is already empty when 64
        // arrives; otherwise, with glide on, 64 would not be announced again as a new note.
        in.addEvent (juce::MidiMessage::controllerEvent (1, controller, 0), 4);
        in.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 77), 5);
        const auto out = renderBuffer (in);

        // The controller is passed on; the same note as before is announced again, with
        // its played velocity, because nothing was held when it arrived.
        ASSERT_EQ (out.size(), 2u);
        EXPECT_EQ (out[1], "on 64 v77 @5");
        EXPECT_EQ (keys.getNumHeldNotes(), 1);
        // Resetting between passes makes the second controller start from the same state as the
        // first.
        keys.reset();
    }
}

TEST_F (KeysHistoryTest, UnitChangeMidiImpulseAndResetEmptyTheList)
{
    // timeUnit and midiImp are parameter ids, while reset is the method call; all three must leave
    // nothing held.
    for (const char* id : { "timeUnit", "midiImp", "reset" })
    {
        SCOPED_TRACE (id);
        // Glide is set again on every pass, because the previous pass ended with reset().
        keys.parameterChanged ("timeSmoothing", 0.5f);
        render ({ { true, 60, 100, 0 }, { true, 64, 100, 1 } });
        ASSERT_EQ (keys.getNumHeldNotes(), 2);

        // The const char* is wrapped in juce::String so that == compares text; two raw pointers
        // would be compared by address.
        if (juce::String (id) == "reset")
            keys.reset();
        else
            keys.parameterChanged (id, 1.0f);

        EXPECT_EQ (keys.getNumHeldNotes(), 0);
        // firstNote again: a single note is announced with its own velocity even though
        // it equals the last announced note.
        EXPECT_EQ (render ({ { true, 64, 90, 0 } }), expected ({ { true, 64, 90, 0 } }));
        keys.reset();
    }
}

TEST_F (KeysHistoryTest, VelocityZeroNoteOnIsANoteOffAndOtherMessagesPassUnchanged)
{
    juce::MidiBuffer in;
    // Channel 3 rather than 1 shows that the channel of a note passes through unchanged.
    in.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 0);
    in.addEvent (juce::MidiMessage::controllerEvent (3, 1, 64), 2);
    // A sysex message must pass through with its full byte length.
    const juce::uint8 sysex[] = { 0xf0, 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xf7 };
    in.addEvent (sysex, (int) sizeof (sysex), 3);
    // A note-on with velocity 0 counts as a release: it must come out as a note-off for 60 at its
    // own position and leave nothing held.
    in.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 0), 4);

    keys.renderNewMidiMessages (in, output);

    std::vector<juce::MidiMessage> out;
    std::vector<int> positions;
    for (const auto m : output)
    {
        out.push_back (m.getMessage());
        positions.push_back (m.samplePosition);
    }

    ASSERT_EQ (out.size(), 4u);
    EXPECT_TRUE (out[0].isNoteOn());
    EXPECT_EQ (out[0].getChannel(), 3);
    EXPECT_TRUE (out[1].isControllerOfType (1));
    EXPECT_TRUE (out[2].isSysEx());
    EXPECT_EQ (out[2].getRawDataSize(), (int) sizeof (sysex));
    EXPECT_TRUE (out[3].isNoteOff());
    EXPECT_EQ (out[3].getNoteNumber(), 60);
    // Every message keeps its input sample position, whatever its kind.
    EXPECT_EQ (positions, (std::vector<int> { 0, 2, 3, 4 }));
    EXPECT_EQ (keys.getNumHeldNotes(), 0);
}

TEST_F (KeysHistoryTest, LegatoVelocityReadsBackAsOneOver127)
{
    keys.parameterChanged ("timeSmoothing", 1.0f);
    // Only the second note overlaps a held one, so only it carries the legato marking.
    render ({ { true, 60, 100, 0 }, { true, 61, 100, 1 } });

    std::vector<float> velocities;
    for (const auto m : output)
        velocities.push_back (m.getMessage().getFloatVelocity());

    ASSERT_EQ (velocities.size(), 2u);
    // JUCE's float velocity divides the 7-bit value by 127, so a stored 1 reads back as exactly
    // 1/127.
    EXPECT_FLOAT_EQ (velocities[1], 1.0f / 127.0f);
}

TEST_F (KeysHistoryTest, FullListDropsTheOldestNoteWithoutAllocating)
{
    // Stuck keys or a controller that never sends note-offs must not make the list grow
    // on the audio thread: past the reserved capacity the oldest entry gives way.
    keys.parameterChanged ("voicesteal", KeysHistory::oldest);
    // Output space is reserved before counting starts, so growth of the output buffer isn't
    // counted as an allocation inside the measured call.
    output.ensureSize (64 * 1024);

    // Ten presses beyond capacity force ten oldest entries out; i % 128 keeps every note number in
    // the 7-bit range.
    const int presses = KeysHistory::maxHeldNotes + 10;
    juce::MidiBuffer in;
    for (int i = 0; i < presses; ++i)
        in.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100), i);
    // The input buffer is reserved for the same reason as output.
    in.ensureSize (64 * 1024);

    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;
        keys.renderNewMidiMessages (in, output);
        allocations = counter.allocations();
    }
    // The counter is not available in every build; when it isn't, only the behaviour below is
    // checked.
    if (allocation_counter::available())
    {
        EXPECT_EQ (allocations, 0u);
    }

    EXPECT_EQ (keys.getNumHeldNotes(), KeysHistory::maxHeldNotes);
    // Entries 0..9 were dropped; the oldest remaining is press 10 (note 10), so the
    // announcements were note 0, then 1, 2 ... 10 as each oldest entry gave way.
    EXPECT_EQ (keys.getCurrentNote(), 10);
    const auto out = describe (output);
    // Eleven announcements: one for the first press, and one each time one of the ten dropped
    // entries gave way; the other presses are only remembered.
    ASSERT_EQ (out.size(), 11u);
    EXPECT_EQ (out.front(), "on 0 v100 @0");
    // The last announcement falls on the final press's position, presses - 1, because that press
    // is the one that pushed out note 9.
    EXPECT_EQ (out.back(), "on 10 v100 @" + std::to_string (presses - 1));
}
