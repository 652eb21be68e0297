// The delay core through the whole processor: what a user hears from the default program,
// from feedback, and from the "MIDI" time unit.

#include "tests/processor/ProcessorFixture.h"

#include <cmath>

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

namespace
{
// Feeds an impulse of 1 into both inputs at the start of the next block, then records
// `length` samples of the left output (the impulse's own block included).
std::vector<float> recordImpulse (ProcessorRig& rig, int length, juce::MidiBuffer midiAtImpulse = {})
{
    std::vector<float> out;
    out.reserve ((size_t) length);
    bool first = true;
    while ((int) out.size() < length)
    {
        auto& block = rig.run (
            rig.blockSize,
            [&] (auto& b)
            {
                if (first)
                    for (int ch = 0; ch < 2; ++ch)
                        b.setSample (ch, 0, 1.0f);
            },
            first ? midiAtImpulse : juce::MidiBuffer {});
        first = false;
        for (int i = 0; i < block.getNumSamples(); ++i)
            out.push_back (block.getSample (0, i));
    }
    out.resize ((size_t) length);
    return out;
}

// Sum of the samples in [centre - 2, centre + 2]: an echo's level whatever its sub-sample position.
float energyAround (const std::vector<float>& x, double centre)
{
    float sum = 0.0f;
    for (int i = (int) std::floor (centre) - 2; i <= (int) std::ceil (centre) + 2; ++i)
        if (i >= 0 && i < (int) x.size())
            sum += x[(size_t) i];
    return sum;
}

const float dryGain = std::sqrt (0.5f);
const float wetGain = std::sqrt (0.5f);
} // namespace

TEST (DelayCore, DefaultProgramEchoesAfterHalfASecond)
{
    ProcessorRig rig;
    // The default glide starts from 0 s after preparation: let it settle first.
    for (int i = 0; i < 2 * 48000 / rig.blockSize; ++i)
        rig.runSilence (rig.blockSize);

    const auto out = recordImpulse (rig, 26000);
    EXPECT_NEAR (out[0], dryGain, 1e-5f);
    EXPECT_NEAR (energyAround (out, 24000.0), wetGain, 2e-3f);

    // Nothing else anywhere: no early echo, no second echo without feedback.
    for (size_t i = 1; i < out.size(); ++i)
        if (std::abs ((double) i - 24000.0) > 3.0)
        {
            ASSERT_NEAR (out[i], 0.0f, 1e-4f) << i;
        }
}

TEST (DelayCore, FeedbackHalfGivesAHalvingEchoTrain)
{
    ProcessorRig rig;
    rig.set ("timeMS", 100.0f); // 4800 samples
    rig.set ("timeSmoothing", 0.0f);
    rig.set ("feedback", 0.5f);
    rig.warmUp();

    const auto out = recordImpulse (rig, 5 * 4800 + 10);
    for (int k = 1; k <= 5; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_NEAR (out[(size_t) (k * 4800)], wetGain * std::pow (0.5f, (float) (k - 1)), 1e-4f);
        EXPECT_NEAR (out[(size_t) (k * 4800 - 1)], 0.0f, 1e-5f);
        EXPECT_NEAR (out[(size_t) (k * 4800 + 1)], 0.0f, 1e-5f);
    }
}

TEST (DelayCore, MidiUnitFollowsPlayedNotes)
{
    ProcessorRig rig;
    rig.set ("timeUnit", valueOf (Unit::midi));
    rig.set ("timeSmoothing", 0.0f);
    rig.warmUp();

    struct Case
    {
        int note;
        double periodSamples;
    };
    const Case cases[] = {
        { 69, 48000.0 / 440.0 }, // 109.09 samples
        { 57, 48000.0 / 220.0 }, // one octave down: twice the delay
        { 81, 48000.0 / 880.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100), 0);
        const auto out = recordImpulse (rig, 400, midi);
        EXPECT_NEAR (energyAround (out, c.periodSamples), wetGain, 2e-3f);

        // The strongest echo sample sits at the note's period.
        size_t peak = 1;
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i] > out[peak])
                peak = i;
        EXPECT_NEAR ((double) peak, c.periodSamples, 1.0);

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, c.note), 0);
        rig.run (
            rig.blockSize, [] (auto&) {}, off);
        rig.warmUp (2);
    }
}

TEST (DelayCore, NonFiniteInputDoesNotSilenceLaterEchoes)
{
    ProcessorRig rig;
    rig.set ("timeMS", 50.0f); // 2400 samples
    rig.set ("timeSmoothing", 0.0f);
    rig.set ("feedback", 0.9f);
    rig.warmUp();

    // A NaN and an infinity reach the input; both leave the output silent where they were.
    auto& poisoned = rig.run (rig.blockSize,
                              [] (auto& b)
                              {
                                  b.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
                                  b.setSample (1, 7, -std::numeric_limits<float>::infinity());
                              });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < poisoned.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (poisoned.getSample (ch, i)));

    for (int i = 0; i < 48000 / rig.blockSize; ++i)
        rig.runSilence (rig.blockSize);

    // A fresh impulse still comes back.
    rig.set ("feedback", 0.0f);
    rig.warmUp (1);
    const auto out = recordImpulse (rig, 2600);
    EXPECT_NEAR (out[2400], wetGain, 1e-3f);
}
